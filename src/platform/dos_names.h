// Taking DOS path names apart as text: "C:\BBS\NODE1\FILE.DAT".
//
// Pure string work on the path as written (backslash separators, ":" after a
// drive letter); nothing here touches the disk or changes case. The
// extension is what follows the last dot of the file-name part, so a dot in
// a directory name ("C:\BBS.V2\FILE") is no extension.
#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

// Adds a trailing "\" unless the path is empty or ends in "\" or ":".
std::string AddBackSlash(std::string_view path);
// Replaces the extension, or appends "." and `ext` when there is none.
std::string ForceExtension(std::string_view name, std::string_view ext);
// The extension without the dot; empty when there is none.
std::string JustExtension(std::string_view name);
// The file name with its extension: everything after the last "\" or ":".
std::string JustFilename(std::string_view path);
// The file name without its extension.
std::string JustName(std::string_view path);
// The directory part: "C:\BBS" of "C:\BBS\FILE", "C:\" of "C:\FILE", "C:" of
// "C:FILE", "" of "FILE". A root keeps its backslash; others lose it.
std::string JustPathname(std::string_view path);

// True when `name` is an existing file (not a directory), through the
// current file system.
bool ExistFile(std::string_view name);

}  // namespace qv::platform
