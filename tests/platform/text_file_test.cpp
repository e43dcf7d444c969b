/*
 * Drives the buffered line reader over an in-memory file, so that buffer size, file contents and
 * read failures are all under the test's control. Small buffers push line ends and the Ctrl-Z mark
 * across buffer fills, and the results must not depend on that. Further tests cover positions and
 * seeking, the cut of long lines, and errors that last until the next seek. The last test opens a
 * real file in a temporary directory.
 */
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "testsupport/temp_dir.h"

namespace qv::platform {
namespace {

// A read-only file over a string; can fail the n-th read.
class StringFile : public File {
 public:
  // With the default of 0 no read fails, because the counter is already 1 when the first read
  // compares it.
  explicit StringFile(std::string data, int fail_read = 0) : data_(std::move(data)), fail_read_(fail_read) {}
  int Seek(std::uint64_t offset) override {
    // Any offset is accepted, even one past the end; Read then delivers nothing.
    pos_ = offset;
    return kDosOk;
  }
  std::uint64_t Tell() const override { return pos_; }
  int Size(std::uint64_t& size) override {
    size = data_.size();
    return kDosOk;
  }
  int Read(void* buf, std::size_t n, std::size_t& got) override {
    got = 0;
    // Only the read with this number fails. It leaves the position alone, and later reads work
    // again.
    if (++reads_ == fail_read_) return kDosReadFault;
    if (pos_ < data_.size()) got = std::min<std::size_t>(n, data_.size() - pos_);
    // The offset is clamped to the size, so a position past the end still gives a valid pointer
    // for a copy of zero bytes.
    std::memcpy(buf, data_.data() + std::min<std::size_t>(pos_, data_.size()), got);
    pos_ += got;
    return kDosOk;
  }
  int Write(const void*, std::size_t) override { return kDosAccessDenied; }
  int Truncate() override { return kDosAccessDenied; }
  int Lock(std::uint64_t, std::uint64_t) override { return kDosOk; }
  int Unlock(std::uint64_t, std::uint64_t) override { return kDosOk; }
  int Sync() override { return kDosOk; }

 private:
  std::string data_;
  std::uint64_t pos_ = 0;
  int fail_read_;
  int reads_ = 0;
};

// Reads to the end and also checks that the loop stopped because of the end of the file and not
// because of an error.
std::vector<std::string> AllLines(const std::string& data, std::size_t buffer_size) {
  TextFile f(std::make_unique<StringFile>(data), buffer_size);
  std::vector<std::string> lines;
  std::string line;
  while (f.ReadLine(line)) lines.push_back(line);
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ(f.error(), kDosOk);
  return lines;
}

TEST(TextFile, LineEndsAndEndOfFileAtEveryBufferSize) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string data;
    Lines want;
  } const cases[] = {
      {"", {}},
      {"one\r\ntwo\nthree", {"one", "two", "three"}},
      {"one\r\n\r\n", {"one", ""}},
      {"a\rb\r\n", {"a\rb"}},  // a CR without LF is text
      {"last\r", {"last"}},    // a CR right before the end is a line end
      {"one\r\ntwo\r\n\x1A", {"one", "two"}},
      {"one\x1Atrailing junk\r\n", {"one"}},
      {"\x1A", {}},
      {std::string("nul\0byte\n", 9), {std::string("nul\0byte", 8)}},
  };
  for (const Case& c : cases) {
    // With 1 to 3 bytes per fill, a CR and its LF, or a CR and the end of the file, fall into
    // different fills.
    for (std::size_t buffer_size : {1u, 2u, 3u, 4096u}) {
      EXPECT_EQ(AllLines(c.data, buffer_size), c.want) << "buffer " << buffer_size;
    }
  }
}

TEST(TextFile, PositionsNameTheNextByteAndSeekRereads) {
  const std::string data = "first\r\nsecond\nthird\r\n";
  for (std::size_t buffer_size : {1u, 4u, 4096u}) {
    TextFile f(std::make_unique<StringFile>(data), buffer_size);
    std::string line;
    EXPECT_EQ(TextPos(f), 0u);
    ASSERT_TRUE(f.ReadLine(line));
    // "first" and its CR LF take 7 bytes. "second" with a lone LF takes another 7, giving 14
    // below. The position counts bytes handed out as lines, not bytes already buffered.
    EXPECT_EQ(TextPos(f), 7u);
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ(TextPos(f), 14u);
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ(TextPos(f), data.size());
    EXPECT_FALSE(f.ReadLine(line));

    ASSERT_TRUE(TextSeek(f, 7));  // back, after reaching the end
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ(line, "second");
    ASSERT_TRUE(TextSeek(f, 2));  // into the middle of a line
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ(line, "rst");
    ASSERT_TRUE(TextSeek(f, 1000));  // past the end reads nothing
    EXPECT_FALSE(f.ReadLine(line));
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.error(), kDosOk);
  }
}

TEST(TextFile, PositionStaysOnTheCtrlZ) {
  TextFile f(
      std::make_unique<StringFile>("ab\r\n\x1A"
                                   "cd"));
  std::string line;
  ASSERT_TRUE(f.ReadLine(line));
  EXPECT_FALSE(f.ReadLine(line));
  // The line "ab" and its CR LF take offsets 0 to 3. The failed read does not step over the Ctrl-Z
  // at offset 4.
  EXPECT_EQ(TextPos(f), 4u);
}

TEST(TextFile, LongLineIsCutAndTheRestSkipped) {
  // A 16-byte buffer makes both the 255 characters kept and the 45 dropped span several fills.
  TextFile f(std::make_unique<StringFile>(std::string(300, 'x') + "\r\nnext\r\n"), 16);
  std::string line;
  ASSERT_TRUE(f.ReadLine(line, 255));
  EXPECT_EQ(line, std::string(255, 'x'));
  ASSERT_TRUE(f.ReadLine(line, 255));
  EXPECT_EQ(line, "next");
}

TEST(TextFile, ReadErrorIsReportedAndClearedBySeek) {
  TextFile f(std::make_unique<StringFile>("one\r\ntwo\r\n", 2), 4);
  std::string line;
  // The first fill holds "one" and the CR. Whether that CR ends the line depends on the next byte,
  // which the failing second fill should have brought.
  EXPECT_FALSE(f.ReadLine(line));  // the second buffer fill fails mid-line
  EXPECT_EQ(f.error(), kDosReadFault);
  // The file itself would read again now, so this failure comes from the error the reader still
  // holds.
  EXPECT_FALSE(f.ReadLine(line));
  // Offset 5 is the start of "two", right after "one" and its CR LF.
  ASSERT_TRUE(TextSeek(f, 5));
  ASSERT_TRUE(f.ReadLine(line));
  EXPECT_EQ(line, "two");
}

TEST(TextFile, OpensThroughTheFileSystem) {
  test::TempDir dir;
  test::WriteBytes(dir / "NODELIST.TXT", {'a', '\r', '\n', 'b', '\r', '\n', 0x1A});
  std::unique_ptr<TextFile> f;
  ASSERT_EQ(OpenTextFile((dir / "NODELIST.TXT").string(), f), kDosOk);
  std::string line;
  ASSERT_TRUE(TextSeek(*f, 3));
  ASSERT_TRUE(f->ReadLine(line));
  EXPECT_EQ(line, "b");
  // The end is already reported before another read is tried, since only the Ctrl-Z follows "b".
  EXPECT_TRUE(f->Eof());
  EXPECT_EQ(OpenTextFile((dir / "MISSING.TXT").string(), f), kDosFileNotFound);
}

}  // namespace
}  // namespace qv::platform
