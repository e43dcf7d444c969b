// The lexical half of DOS path mapping: drive map, "." and "..", relative
// paths, the DOS form of a native directory. No disk involved.
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"

namespace qv::platform {
namespace {

DriveMap Map(std::string_view text) {
  DriveMap map;
  EXPECT_TRUE(ParseDriveMap(text, map)) << text;
  return map;
}

struct LexicalCase {
  const char* map;
  const char* cwd;
  const char* dos;
  int error;
  const char* native;  // JoinNative of the result
};

TEST(DosPath, MapsLexically) {
  const LexicalCase cases[] = {
      // drive letters through the map, any case, either slash
      {"C=/srv/bbs;D=/mnt/files", "/srv/bbs", "C:\\QVWORK\\NODE1\\SYSINFO.DAT", kDosOk,
       "/srv/bbs/QVWORK/NODE1/SYSINFO.DAT"},
      {"C=/srv/bbs;D=/mnt/files", "/srv/bbs", "d:/nodelist/x", kDosOk, "/mnt/files/nodelist/x"},
      {"C=/srv/bbs", "/srv/bbs", "C:\\", kDosOk, "/srv/bbs"},
      // relative to the current directory, ".." folded, never above the root
      {"C=/srv/bbs", "/srv/bbs/QVWORK/NODE3", "..\\..\\ZAVEVADI.DAT", kDosOk, "/srv/bbs/ZAVEVADI.DAT"},
      {"C=/srv/bbs", "/srv/bbs", "..\\..\\X", kDosOk, "/srv/bbs/X"},
      {"C=/srv/bbs", "/srv/bbs/A", "C:..\\..\\..\\X", kDosOk, "/srv/bbs/X"},
      {"C=/srv/bbs", "/srv/bbs/A", ".\\B\\.\\C", kDosOk, "/srv/bbs/A/B/C"},
      // a rooted path without a drive is on the current drive
      {"C=/srv/bbs;D=/mnt/files", "/mnt/files/sub", "\\X.DAT", kDosOk, "/mnt/files/X.DAT"},
      // drive-relative: the current directory when it is on that drive
      {"C=/srv/bbs;D=/mnt/files", "/srv/bbs/A", "C:B", kDosOk, "/srv/bbs/A/B"},
      {"C=/srv/bbs;D=/mnt/files", "/srv/bbs/A", "D:B", kDosOk, "/mnt/files/B"},
      // the longest root holding the current directory is the current drive
      {"C=/srv;D=/srv/bbs", "/srv/bbs/x", "\\Y", kDosOk, "/srv/bbs/Y"},
      // a trailing dot is dropped as DOS does; doubled separators collapse
      {"C=/srv/bbs", "/", "C:\\NAME.", kDosOk, "/srv/bbs/NAME"},
      {"C=/srv/bbs", "/", "C:\\\\A//B\\", kDosOk, "/srv/bbs/A/B"},
      // no map: native absolute paths stand for themselves, relative ones
      // hang off the current directory
      {"", "/home/x", "/tmp/a/b.dat", kDosOk, "/tmp/a/b.dat"},
      {"", "/home/x", "\\tmp\\a", kDosOk, "/tmp/a"},
      {"", "/home/x", "sub\\f", kDosOk, "/home/x/sub/f"},
      {"", "/", "..\\..", kDosOk, "/"},
      // a mapped drive exists only when mapped
      {"C=/srv/bbs", "/srv/bbs", "E:\\X", kDosInvalidDrive, ""},
      {"", "/", "C:\\X", kDosInvalidDrive, ""},
      // malformed names
      {"", "/", "", kDosPathNotFound, ""},
      {"", "/", "C*.DAT", kDosPathNotFound, ""},
  };
  for (const LexicalCase& c : cases) {
    SCOPED_TRACE(std::string(c.map) + " | " + c.cwd + " | " + c.dos);
    LexicalPath out;
    ASSERT_EQ(MapDosPathLexically(c.dos, Map(c.map), c.cwd, out), c.error);
    if (c.error == kDosOk) {
      EXPECT_EQ(JoinNative(out.root, out.components), c.native);
    }
  }
  // An embedded NUL would silently shorten the name at the OS boundary.
  LexicalPath out;
  EXPECT_EQ(MapDosPathLexically(std::string_view("A\0B", 3), DriveMap{}, "/", out), kDosPathNotFound);
}

TEST(DosPath, ParsesDriveMapAndReportsBadEntries) {
  DriveMap map;
  EXPECT_TRUE(ParseDriveMap(" c = /srv/bbs/ ; D=/ ;", map));
  EXPECT_EQ(map.root('C'), std::optional<std::string>("/srv/bbs"));
  EXPECT_EQ(map.root('d'), std::optional<std::string>(""));
  EXPECT_FALSE(map.root('E'));

  const char* bad[] = {"C", "CD=/x", "C=relative", "C=", "1=/x", "C=/a;c=/b"};
  for (const char* text : bad) {
    std::string problem;
    EXPECT_FALSE(ParseDriveMap(text, map, &problem)) << text;
    EXPECT_NE(problem.find("QVDRIVES"), std::string::npos) << text;
  }
  // The good entries of a partly bad map still count.
  EXPECT_FALSE(ParseDriveMap("C=/a;junk;D=/b", map));
  EXPECT_EQ(map.root('C'), std::optional<std::string>("/a"));
  EXPECT_EQ(map.root('D'), std::optional<std::string>("/b"));
  EXPECT_TRUE(ParseDriveMap("", map));
  EXPECT_TRUE(map.empty());
}

TEST(DosPath, DosFormOfNativeDirectory) {
  const DriveMap map = Map("C=/srv/bbs;D=/srv/bbs/files;E=/");
  EXPECT_EQ(DosFormOfNative("/srv/bbs", map), "C:\\");
  EXPECT_EQ(DosFormOfNative("/srv/bbs/QVWORK/NODE1", map), "C:\\QVWORK\\NODE1");
  EXPECT_EQ(DosFormOfNative("/srv/bbs/files/x", map), "D:\\x");
  EXPECT_EQ(DosFormOfNative("/srv/bbsx", map), "E:\\srv\\bbsx");  // a root matches whole components
  EXPECT_EQ(DosFormOfNative("/tmp/a", Map("C=/srv/bbs")), "\\tmp\\a");
  EXPECT_EQ(DosFormOfNative("/tmp/a", DriveMap{}), "\\tmp\\a");
  EXPECT_EQ(DosFormOfNative("/", DriveMap{}), "\\");
}

}  // namespace
}  // namespace qv::platform
