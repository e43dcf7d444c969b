/*
 * Turns DOS path text into a native root plus folded components, and native paths back into DOS
 * form, by string work alone. MapDosPathLexically ties the pieces together: SplitDosPath takes the
 * text apart, the DriveMap supplies the root, SplitNative supplies the current directory's
 * components for a relative path, and AppendComponents folds the dots. JoinNative can then make
 * one native path of the result. Roots carry no trailing slash, so the native "/" is the empty
 * string, and the prefix tests and joins here depend on that form.
 */
#include "platform/dos_path.h"

#include <cstdlib>

#include "platform/file_system.h"

namespace qv::platform {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// True when `path` is `root` itself or lies below it.
bool IsUnder(std::string_view path, std::string_view root) {
  // The empty root stands for "/", which holds every absolute path; an empty or relative path is
  // not under it.
  if (root.empty()) return !path.empty() && path.front() == '/';
  if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) return false;
  // The match must end at a component boundary: "/srv/bbs2" is not under "/srv/bbs". Testing the
  // sizes first keeps the index within the path.
  return path.size() == root.size() || path[root.size()] == '/';
}

}  // namespace

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

int SplitDosPath(std::string_view dos_path, DosPathParts& parts) {
  parts = {};
  if (dos_path.empty()) return kDosPathNotFound;
  for (char c : dos_path) {
    if (c == '\0' || c == '*' || c == '?') return kDosPathNotFound;
  }
  std::string_view rest = dos_path;
  if (rest.size() >= 2 && IsLetter(rest[0]) && rest[1] == ':') {
    parts.drive = UpperAscii(rest[0]);
    rest.remove_prefix(2);
  }
  // Tested after the drive is cut off, so "C:\X" is rooted while "C:X" is relative.
  parts.rooted = !rest.empty() && (rest.front() == '\\' || rest.front() == '/');
  std::size_t start = 0;
  // `<=` allows a last pass with `start` at the end of the text; the empty name it yields after a
  // trailing separator is dropped below.
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = rest.size();
    std::string name(rest.substr(start, end - start));
    // "." and ".." must keep their dots, or they would shrink to nothing and be dropped before
    // AppendComponents could fold them. A name of three dots does shrink to nothing and is
    // dropped.
    if (name != "." && name != "..") {
      while (!name.empty() && name.back() == '.') name.pop_back();
    }
    if (!name.empty()) parts.components.push_back(std::move(name));
    start = end + 1;
  }
  return kDosOk;
}

void AppendComponents(std::vector<std::string>& base, const std::vector<std::string>& more) {
  for (const std::string& name : more) {
    if (name == ".") continue;
    if (name == "..") {
      if (!base.empty()) base.pop_back();
      continue;
    }
    base.push_back(name);
  }
}

bool DriveMap::empty() const {
  for (const auto& r : roots) {
    if (r) return false;
  }
  return true;
}

const std::optional<std::string>& DriveMap::root(char drive) const {
  // Static because a reference is returned; a character that is no letter gets this empty value
  // instead of indexing outside `roots`.
  static const std::optional<std::string> kNone;
  char d = UpperAscii(drive);
  if (d < 'A' || d > 'Z') return kNone;
  return roots[static_cast<std::size_t>(d - 'A')];
}

char DriveMap::DriveOf(std::string_view native_abs) const {
  char best = 0;
  std::size_t best_len = 0;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (!roots[i] || !IsUnder(native_abs, *roots[i])) continue;
    std::size_t len = roots[i]->size() + 1;  // +1 so that "/" (kept as "") beats no match
    // Strictly greater, so on equal roots the lower letter, visited first, stays. With C=/srv and
    // D=/srv/bbs, "/srv/bbs/X" scores 5 for C and 9 for D, giving 'D'.
    if (len > best_len) {
      best = static_cast<char>('A' + i);
      best_len = len;
    }
  }
  return best;
}

bool ParseDriveMap(std::string_view text, DriveMap& map, std::string* problem) {
  map = {};
  bool ok = true;
  auto complain = [&](std::string_view entry, const char* why) {
    // `ok` is still true only at the first complaint, so it must be tested before it is cleared
    // below.
    if (ok && problem) *problem = "QVDRIVES entry \"" + std::string(entry) + "\": " + why;
    ok = false;
  };
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view entry = Trim(text.substr(start, end - start));
    // Advanced before the `continue`s below; otherwise a blank or malformed entry would be parsed
    // again forever.
    start = end + 1;
    if (entry.empty()) continue;
    std::size_t eq = entry.find('=');
    std::string_view letter = eq == std::string_view::npos ? entry : Trim(entry.substr(0, eq));
    if (eq == std::string_view::npos || letter.size() != 1 || !IsLetter(letter[0])) {
      complain(entry, "expected a drive letter, '=' and a root directory");
      continue;
    }
    std::string root(Trim(entry.substr(eq + 1)));
    // Checked before the trailing slashes are stripped, because "/" becomes "" there and is a
    // valid root.
    if (root.empty() || root.front() != '/') {
      complain(entry, "the root must be an absolute path");
      continue;
    }
    while (!root.empty() && root.back() == '/') root.pop_back();
    auto& slot = map.roots[static_cast<std::size_t>(UpperAscii(letter[0]) - 'A')];
    // The first entry for a letter wins. A root kept as "" still fills the slot, so it counts as
    // given.
    if (slot) {
      complain(entry, "drive letter given twice");
      continue;
    }
    slot = std::move(root);
  }
  return ok;
}

DriveMap DriveMapFromEnvironment() {
  DriveMap map;
  // Malformed entries are dropped silently here; CheckDriveMapEnvironment is the call that
  // describes them.
  if (const char* text = std::getenv("QVDRIVES")) ParseDriveMap(text, map);
  return map;
}

bool CheckDriveMapEnvironment(std::string& problem) {
  problem.clear();
  const char* text = std::getenv("QVDRIVES");
  if (!text) return true;
  DriveMap map;
  return ParseDriveMap(text, map, &problem);
}

std::string JoinNative(std::string_view root, const std::vector<std::string>& components) {
  std::string out(root);
  for (const std::string& name : components) {
    out += '/';
    out += name;
  }
  // Only the root "" without components gets here empty, and it means "/".
  if (out.empty()) out.push_back('/');
  return out;
}

std::vector<std::string> SplitNative(std::string_view native_abs) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= native_abs.size()) {
    std::size_t end = native_abs.find('/', start);
    if (end == std::string_view::npos) end = native_abs.size();
    if (end > start) out.emplace_back(native_abs.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string DosFormOfNative(std::string_view native_abs, const DriveMap& map) {
  std::string out;
  std::string_view rest = native_abs;
  if (char drive = map.DriveOf(native_abs)) {
    // What remains is empty or starts with '/', so "/srv/bbs/A" under C=/srv/bbs becomes "C:" plus
    // "\A".
    rest.remove_prefix(map.root(drive)->size());
    out += drive;
    out += ':';
  }
  for (char c : rest) out += c == '/' ? '\\' : c;
  // A path equal to its root leaves just "C:", which in DOS means the current directory of that
  // drive; the backslash makes it the root.
  if (out.empty() || out.back() == ':') out += '\\';
  return out;
}

int MapDosPathLexically(std::string_view dos_path, const DriveMap& map, std::string_view cwd_native,
                        LexicalPath& out) {
  out = {};
  DosPathParts parts;
  if (int err = SplitDosPath(dos_path, parts)) return err;

  // The drive the path is on: the one it names, else the one holding the
  // current directory (none when the map does not cover it).
  char drive = parts.drive;
  if (drive) {
    if (!map.root(drive)) return kDosInvalidDrive;
  } else {
    drive = map.DriveOf(cwd_native);
  }
  // DriveOf returns mapped letters only and a named drive was checked above, so the optional holds
  // a value. With no drive the root stays "", the native tree.
  if (drive) out.root = *map.root(drive);

  std::vector<std::string> components;
  if (!parts.rooted) {
    // Relative to the current directory when that lies on this drive, else
    // to the drive's root (the only directory of it we know).
    if (IsUnder(cwd_native, out.root)) {
      components = SplitNative(cwd_native.substr(out.root.size()));
    }
  }
  // The root is not among the components, so ".." cannot climb above it. With C=/srv/bbs and the
  // current directory /srv/bbs/NODE1, "..\X.DAT" starts from {"NODE1"} and ends as {"X.DAT"}.
  AppendComponents(components, parts.components);
  out.components = std::move(components);
  return kDosOk;
}

}  // namespace qv::platform
