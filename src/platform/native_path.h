// DOS paths to native Linux paths on the real disk: the lexical mapping of
// dos_path.h, then each component matched case-insensitively against the
// directory entries that exist.
//
// Matching rule per component: an entry of exactly that name wins; otherwise
// the entry equal to it ignoring ASCII case (when several differ only in case,
// the first in byte order, so the choice is stable); otherwise the component
// and everything after it keep the case written (a new file takes the case
// written). Nothing is created or changed here.
#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

struct NativePath {
  std::string path;  // absolute, matched to what exists
  // The same path with its last component as written: a rename that only
  // changes the case of a name needs it.
  std::string path_as_written;
};

// kDosOk, kDosInvalidDrive, kDosPathNotFound (a malformed path, or no current
// directory) or another DOS error of the current-directory lookup.
int ResolveDosPath(std::string_view dos_path, NativePath& out);

// The process's current directory, absolute and native; kDosOk or an error.
int NativeCurrentDir(std::string& out);

}  // namespace qv::platform
