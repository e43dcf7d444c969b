/*
 * Derives a block's file names from one string: IsamSplitFileNames cuts it into parts,
 * IsamForceExtension finishes each, and one name that does not fit fails the whole set.
 */
#include "data/isam/isam_names.h"

#include "data/isam/isam_format.h"

namespace qv {

std::optional<std::string> IsamForceExtension(std::string_view name, std::string_view ext) {
  std::string result(name);
  const std::size_t dot = result.find_last_of('.');
  // A dot inside a directory name is kept: "A.B/C" becomes "A.B/C.DAT".
  if (dot != std::string::npos && result.find_first_of("\\/", dot) == std::string::npos) {
    result.resize(dot);
  }
  result += '.';
  result += ext;
  if (result.size() > IsamMaxFileNameLen) return std::nullopt;
  return result;
}

std::optional<IsamFileNames> IsamSplitFileNames(std::string_view name) {
  std::string compact;
  for (char c : name) {
    if (c != ' ') compact += c;
  }
  std::string data = compact;
  std::string index = compact;
  if (const std::size_t semi = compact.find(';'); semi != std::string::npos) {
    data = compact.substr(0, semi);
    index = compact.substr(semi + 1);
    // "A;B;C" yields data name A and index name B; the rest is dropped.
    if (const std::size_t second = index.find(';'); second != std::string::npos) index.resize(second);
  }
  auto dat = IsamForceExtension(data, DatExtension);
  auto ix = IsamForceExtension(index, IxExtension);
  auto dia = IsamForceExtension(data, DiaExtension);
  if (!dat || !ix || !dia) return std::nullopt;
  return IsamFileNames{*dat, *ix, *dia};
}

}  // namespace qv
