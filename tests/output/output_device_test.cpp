// The standard output stream bound to the output device: the 1025-byte
// buffer and its exit code, the capture file, a stopped display.
#include "output/output_device.h"

#include <gtest/gtest.h>

#include <string>

#include "output/output_fixture.h"
#include "platform/memory_file_system.h"
#include "support/program_exit.h"

namespace qv {
namespace {

#define ESC "\x1b"

using OutputDeviceTest = test::OutputFixture;

// The limit applies to the whole statement, not to each piece: 600 + 423 = 1023 characters pass,
// while 600 + 424 = 1024 end the program with code 123.
TEST_F(OutputDeviceTest, OneWriteStatementMayNotReach1024Characters) {
  struct Case {
    std::vector<std::string> pieces;  // one write statement
    bool exits;
  };
  const std::vector<Case> cases = {
      {{std::string(1023, 'a')}, false},
      {{std::string(1024, 'a')}, true},
      {{std::string(5000, 'a')}, true},  // the buffer fills before the statement ends
      {{std::string(600, 'a'), std::string(424, 'b')}, true},
      {{std::string(600, 'a'), std::string(423, 'b')}, false},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh stream and an empty caller, since an exit leaves the previous
    // statement unfinished.
    SetUp();
    // Stays -1 when no exit is requested.
    int code = -1;
    try {
      // WriteText only adds to the statement; EndWrite completes it, so the pieces count together.
      for (const std::string& piece : c.pieces) WriteText(Out().Stream.Output, piece);
      EndWrite(Out().Stream.Output);
    } catch (const ExitRequest& e) {
      code = e.code;
    }
    std::size_t total = 0;
    for (const std::string& piece : c.pieces) total += piece.size();
    if (c.exits) {
      EXPECT_EQ(code, 123) << total;
      EXPECT_EQ(caller, "") << total;  // nothing of it was sent
    } else {
      EXPECT_EQ(code, -1) << total;
      EXPECT_EQ(caller.size(), total);
    }
  }
}

TEST_F(OutputDeviceTest, SmallInternalBufferFlushesAsItFills) {
  // Assigning again without SetTextBuf leaves the stream on its internal buffer. That one is
  // flushed whenever it fills, so 3000 characters pass where the display's buffer would have ended
  // the program.
  AssignSerial(Out().Stream.Output);  // without the display's OBuf
  OpenText(Out().Stream.Output, fmOutput);
  Write(Out().Stream.Output, std::string(3000, 'x'));
  EXPECT_EQ(caller, std::string(3000, 'x'));
}

TEST_F(OutputDeviceTest, StreamOpenedForInputIgnoresWrites) {
  AssignSerial(Out().Stream.Output);
  OpenText(Out().Stream.Output, fmInput);
  Write(Out().Stream.Output, "text");
  EXPECT_EQ(caller, "");
}

TEST_F(OutputDeviceTest, StoppedDisplayDiscardsEveryFlush) {
  bool stopped = true;
  // The hook captures stopped by reference, so changing the variable between the writes resumes
  // the display without installing the hook again.
  Out().Hooks.DisplayStoppedProc = [&] { return stopped; };
  Write(Out().Stream.Output, "dropped\r\n");
  stopped = false;
  Write(Out().Stream.Output, "shown");
  EXPECT_EQ(caller, "shown");
  // Row 0 shows that the discarded line feed did not move the mirror's cursor either.
  EXPECT_EQ(test::OutputFixture::Row(0), "shown");
}

TEST_F(OutputDeviceTest, PendingCallerBytesLeaveBeforeTheNextText) {
  // Attribute 1Fh is bright white on blue, hence 1, 37 and 44 after the reset 0. The sequence must
  // precede the x, or the character would appear in the old colour.
  SendAnsiColor(7, 0x1F);
  Write(Out().Stream.Output, "x");
  EXPECT_EQ(caller, ESC "[0;1;44;37mx");
}

class CaptureTest : public test::OutputFixture {
 protected:
  // fs must stay declared before scoped, which refers to it: members are destroyed in reverse
  // order, so the file system outlives its use.
  platform::MemoryFileSystem fs;
  platform::ScopedFs scoped{fs};
};

TEST_F(CaptureTest, ReceivesExactlyWhatTheCallerReceives) {
  ASSERT_TRUE(OpenEchoFile(Out().Stream.Output, "C:\\CAPTURE.3", false));
  // The literal is split after \x12 because a hex escape takes in every hex digit that follows,
  // and the 1 would become part of it.
  Write(Out().Stream.Output,
        "@1F@Menu: \x12"
        "1QQuit\x12\r\n");
  // The bell character appears in neither the caller's bytes nor the capture.
  WriteLn(Out().Stream.Output, "\aDone");
  EXPECT_EQ(caller, ESC "[0;1;44;37mMenu: Quit\r\nDone\r\n");
  EXPECT_EQ(fs.ReadText("C:\\CAPTURE.3"), caller);  // written by the end of each statement
  // Suspends capture while the file stays open; the text written next is missing from the final
  // content.
  Out().Stream.UseEchoFile = false;
  Write(Out().Stream.Output, "not captured");
  CloseEchoFile(Out().Stream.Output);
  EXPECT_EQ(fs.ReadText("C:\\CAPTURE.3"), ESC "[0;1;44;37mMenu: Quit\r\nDone\r\n");
}

TEST_F(CaptureTest, AppendKeepsTheOldContent) {
  ASSERT_EQ(fs.WriteAll("C:\\CAPTURE.3", std::string_view("old|")), 0);
  ASSERT_TRUE(OpenEchoFile(Out().Stream.Output, "C:\\CAPTURE.3", true));
  Write(Out().Stream.Output, "new");
  CloseEchoFile(Out().Stream.Output);
  EXPECT_EQ(fs.ReadText("C:\\CAPTURE.3"), "old|new");
  // With false as the last argument the existing "old|new" is replaced, not extended.
  ASSERT_TRUE(OpenEchoFile(Out().Stream.Output, "C:\\CAPTURE.3", false));  // created afresh
  Write(Out().Stream.Output, "x");
  CloseEchoFile(Out().Stream.Output);
  EXPECT_EQ(fs.ReadText("C:\\CAPTURE.3"), "x");
}

TEST_F(CaptureTest, FileThatCannotBeOpenedLeavesCaptureOff) {
  // Appending needs an existing file and does not create one; the next call fails because its
  // directory does not exist.
  EXPECT_FALSE(OpenEchoFile(Out().Stream.Output, "C:\\MISSING.CAP", true));
  EXPECT_FALSE(OpenEchoFile(Out().Stream.Output, "C:\\NODIR\\CAPTURE.3", false));
  EXPECT_EQ(Out().Stream.Output.EchoFile, nullptr);
  Write(Out().Stream.Output, "still sent");
  EXPECT_EQ(caller, "still sent");
}

TEST_F(CaptureTest, FatalExitStillLeavesTheCapturedBytes) {
  ASSERT_TRUE(OpenEchoFile(Out().Stream.Output, "C:\\CAPTURE.3", false));
  // The exit is raised in the middle of a statement, at its first line feed. The text up to and
  // including that line feed must already be in the file, though CloseEchoFile is never called;
  // "rest" is not reached.
  Out().Hooks.PostLineFeedProc = [] { TerminateProgram(1); };
  EXPECT_THROW(Write(Out().Stream.Output, "line\r\nrest"), ExitRequest);
  EXPECT_EQ(fs.ReadText("C:\\CAPTURE.3"), "line\r\n");
}

}  // namespace
}  // namespace qv
