// Whole files read by their native path for the tools: a regular file
// whole; anything that is no file of data refused at once, never waited on
// or read without end.
#include "platform/native_file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "testsupport/temp_dir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

TEST(NativeFileIoTest, OnlyARegularFileIsRead) {
  test::TempDir dir;
  test::WriteBytes(dir.path() / "data.bin", {1, 2, 3});
  fs::create_directory(dir.path() / "a_dir");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.path() / "zeros");
  const struct {
    const char* name;
    int err;
  } cases[] = {{"data.bin", 0}, {"missing", ENOENT}, {"a_dir", EISDIR}, {"fifo", ENOENT}, {"zeros", ENOENT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = "old";
    EXPECT_EQ(ReadNativeWhole((dir.path() / c.name).string(), data), c.err);
    EXPECT_EQ(data, c.err == 0 ? std::string("\x01\x02\x03") : std::string());
  }
  std::string problem;
  EXPECT_FALSE(ReadNativeFile((dir.path() / "fifo").string(), problem));
  EXPECT_EQ(problem, (dir.path() / "fifo").string() + ": No such file or directory");
}

}  // namespace
}  // namespace qv::platform
