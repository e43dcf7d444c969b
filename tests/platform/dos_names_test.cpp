/*
 * Checks the functions that build and split DOS path strings, which work on the text alone, and
 * ExistFile, which looks at the disk.
 */
#include "platform/dos_names.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"
#include "testsupport/temp_dir.h"

namespace qv::platform {
namespace {

TEST(DosNames, AddBackSlash) {
  EXPECT_EQ(AddBackSlash(""), "");
  EXPECT_EQ(AddBackSlash("C:"), "C:");
  EXPECT_EQ(AddBackSlash("C:\\BBS\\"), "C:\\BBS\\");
  EXPECT_EQ(AddBackSlash("C:\\BBS"), "C:\\BBS\\");
}

TEST(DosNames, TakesPathsApart) {
  // The extension starts at the last dot of the last component, so a dot in a directory name does
  // not count. JustPathname drops the closing backslash except for a root, where removing it would
  // change the meaning.
  struct Case {
    const char* path;
    const char* filename;
    const char* name;
    const char* extension;
    const char* pathname;
  } const cases[] = {
      {"C:\\BBS\\NODE1\\SYSINFO.DAT", "SYSINFO.DAT", "SYSINFO", "DAT", "C:\\BBS\\NODE1"},
      {"C:\\FILE.TXT", "FILE.TXT", "FILE", "TXT", "C:\\"},
      {"\\FILE", "FILE", "FILE", "", "\\"},
      {"C:FILE.X", "FILE.X", "FILE", "X", "C:"},
      {"FILE.", "FILE.", "FILE", "", ""},
      {"C:\\BBS.V2\\README", "README", "README", "", "C:\\BBS.V2"},
      {"ARC.TAR.GZ", "ARC.TAR.GZ", "ARC.TAR", "GZ", ""},
      {"C:\\BBS\\", "", "", "", "C:\\BBS"},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(JustFilename(c.path), c.filename);
    EXPECT_EQ(JustName(c.path), c.name);
    EXPECT_EQ(JustExtension(c.path), c.extension);
    EXPECT_EQ(JustPathname(c.path), c.pathname);
  }
}

TEST(DosNames, ForceExtension) {
  // An existing extension is replaced and a missing one added; a name ending in a dot gets no
  // second dot.
  EXPECT_EQ(ForceExtension("C:\\BBS\\ALLUSERS.DAT", "IX"), "C:\\BBS\\ALLUSERS.IX");
  EXPECT_EQ(ForceExtension("C:\\BBS\\ALLUSERS", "DAT"), "C:\\BBS\\ALLUSERS.DAT");
  EXPECT_EQ(ForceExtension("C:\\BBS.V2\\ALLUSERS", "DAT"), "C:\\BBS.V2\\ALLUSERS.DAT");
  EXPECT_EQ(ForceExtension("NAME.", "BBS"), "NAME.BBS");
}

TEST(DosNames, ExistFileAsksTheFileSystem) {
  test::TempDir dir;
  // The temporary directory gives ExistFile a real file to find, next to a name that was not
  // created.
  test::WriteBytes(dir / "ONE.DAT", {1});
  EXPECT_TRUE(ExistFile((dir / "ONE.DAT").string()));
  EXPECT_FALSE(ExistFile((dir / "TWO.DAT").string()));
  EXPECT_FALSE(ExistFile(dir.str()));  // a directory is no file
  EXPECT_FALSE(ExistFile(""));
}

}  // namespace
}  // namespace qv::platform
