// DOS path syntax and the drive map, with no I/O: splitting a DOS path into
// drive, root flag and components, folding ".." and ".", the QVDRIVES map
// from drive letters to native roots, and the DOS form of a native path.
//
// Both file systems (the real one and the in-memory one) use this layer, so a
// path means the same thing to both. It never touches the disk and never
// truncates a path: length limits belong to the records that store paths.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// A DOS path taken apart. "C:\BBS\..\X.DAT" gives drive 'C', rooted, and the
// components {"BBS", "..", "X.DAT"}; "QVWORK\NODE1" gives no drive, relative.
struct DosPathParts {
  char drive = 0;  // upper-case letter, or 0 when the path names none
  bool rooted = false;
  std::vector<std::string> components;
};

// Splits `dos_path` (backslashes or slashes, any case). Empty components
// ("\\" doubled) are dropped and a trailing dot of a name is removed, as DOS
// does ("NAME." is "NAME"). Returns kDosPathNotFound for an empty path or one
// holding a NUL byte or a wildcard, else kDosOk.
int SplitDosPath(std::string_view dos_path, DosPathParts& parts);

// Appends `more` to `base`, folding "." and "..". A ".." at the root stays at
// the root, as in DOS.
void AppendComponents(std::vector<std::string>& base, const std::vector<std::string>& more);

// ASCII case folding, the only folding DOS file names get here.
char UpperAscii(char c);
std::string UpperAscii(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Drive letters mapped to native roots, from "C=/srv/bbs;D=/mnt/files".
// Roots are absolute and kept without a trailing slash ("/" is kept as "").
struct DriveMap {
  std::array<std::optional<std::string>, 26> roots;

  bool empty() const;
  const std::optional<std::string>& root(char drive) const;  // drive 'A'..'Z'
  // The drive whose root holds `native_abs` (the longest root wins, then the
  // lowest letter); 0 when none does.
  char DriveOf(std::string_view native_abs) const;
};

// Parses a QVDRIVES value. Entries are separated by ';', blanks around them
// are ignored. A malformed entry (no single letter before '=', a root that is
// not absolute, a letter given twice) is skipped and described in `problem`
// (the first one found); the well-formed entries still count. Returns false
// when any entry was malformed.
bool ParseDriveMap(std::string_view text, DriveMap& map, std::string* problem = nullptr);

// The map in force: QVDRIVES as it is at the moment of the call (unset or
// empty: no map). Read on every call so that a changed environment (tests, a
// shell) takes effect at once; the value is a few dozen bytes.
DriveMap DriveMapFromEnvironment();

// Checks QVDRIVES for start-up, which can report a bad value through the
// program's error log. True when the value is absent or well-formed.
bool CheckDriveMapEnvironment(std::string& problem);

// Joins a native root and components: "/srv/bbs" + {"A","B"} = "/srv/bbs/A/B".
std::string JoinNative(std::string_view root, const std::vector<std::string>& components);

// Splits an absolute native path into components ("/a/b" gives {"a","b"}).
std::vector<std::string> SplitNative(std::string_view native_abs);

// The DOS form of an absolute native path: through the map ("C:\QVWORK" for
// /srv/bbs/QVWORK with C=/srv/bbs), or, when no mapped root holds it, the
// native path with backslashes and no drive letter.
std::string DosFormOfNative(std::string_view native_abs, const DriveMap& map);

// Where a DOS path lies before the file system is consulted: a native root and
// the folded components under it. `cwd_native` is the process's absolute
// current directory. A path without a drive letter is on the current drive:
// the mapped drive holding the current directory, or, when none does, the
// native tree itself ("\tmp\x" is /tmp/x). Returns kDosInvalidDrive for a
// drive letter the map does not name, or SplitDosPath's error.
struct LexicalPath {
  std::string root;  // native, no trailing slash; "" is "/"
  std::vector<std::string> components;
};
int MapDosPathLexically(std::string_view dos_path, const DriveMap& map, std::string_view cwd_native,
                        LexicalPath& out);

}  // namespace qv::platform
