// File names of a file block: blank removal, the "data;index" split and the
// forced extensions .DAT, .IX and .DIA.
//
// Pure string work; never touches a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

struct IsamFileNames {
  std::string DatName;
  std::string IxName;
  std::string DiaName;
};

// Replaces an existing extension or appends one. A name has an extension
// when it has a dot with no path separator after the last dot. Both "\" and
// "/" separate path components (DOS accepts both; native paths use "/").
// Returns nothing when the result would be longer than 64 characters: a cut
// name would name another file.
std::optional<std::string> IsamForceExtension(std::string_view name, std::string_view ext);

// The three names of a file block given by "name" or "data;index".
// Nothing when a name is too long (error 9900).
std::optional<IsamFileNames> IsamSplitFileNames(std::string_view name);

}  // namespace qv
