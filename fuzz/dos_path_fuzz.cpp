// The DOS path layer on arbitrary input: a QVDRIVES value, a NUL byte, a DOS
// path, a NUL byte, the native current directory. The checks:
//   - the drive map's roots are absolute, without a trailing slash;
//   - a path that maps lands in a root of the map (or the native tree) with
//     no empty, ".", ".." or separator-holding component left;
//   - the DOS form of where it lands maps back to the same place (when the
//     current directory lies under no mapped root, or the place lies under
//     one).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dos_path.h"
#include "platform/file_system.h"

namespace {

using namespace qv::platform;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t a = input.find('\0');
  if (a == std::string_view::npos) return 0;
  const std::size_t b = input.find('\0', a + 1);
  if (b == std::string_view::npos) return 0;
  const std::string_view map_text = input.substr(0, a);
  const std::string_view dos_path = input.substr(a + 1, b - a - 1);
  // The current directory as the system gives it: absolute, no NUL. A
  // native directory name holding a backslash or a wildcard, or ending in a
  // dot, has no DOS form that maps back (a DOS path refuses wildcards and
  // drops a trailing dot), so the current directory holds no dots either.
  std::string cwd = "/" + std::string(input.substr(b + 1));
  for (char& c : cwd)
    if (c == '\0' || c == '\\' || c == '?' || c == '*' || c == '.') c = '_';

  DriveMap map;
  ParseDriveMap(map_text, map);
  for (const auto& root : map.roots) {
    if (!root) continue;
    Check(root->empty() || (root->front() == '/' && root->back() != '/'));
  }

  LexicalPath out;
  if (MapDosPathLexically(dos_path, map, cwd, out) != kDosOk) return 0;
  bool mapped_root = false;
  for (const auto& root : map.roots) mapped_root = mapped_root || (root && *root == out.root);
  Check(mapped_root || out.root.empty() || out.root.front() == '/');
  for (const std::string& c : out.components) {
    Check(!c.empty() && c != "." && c != ".." && c.find_first_of("\\/") == std::string::npos);
  }

  const std::string native = JoinNative(out.root, out.components);
  if (native.find('\0') != std::string::npos) return 0;
  const std::string dos = DosFormOfNative(native, map);
  const bool under_map = map.DriveOf(native) != 0;
  if (!under_map && map.DriveOf(cwd) != 0) return 0;
  LexicalPath back;
  Check(MapDosPathLexically(dos, map, cwd, back) == kDosOk);
  Check(JoinNative(back.root, back.components) == native);
  return 0;
}
