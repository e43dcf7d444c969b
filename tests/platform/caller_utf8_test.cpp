// The UTF-8 caller: code page 437 out as UTF-8, UTF-8 in as code page 437,
// controls unchanged, never half a character either way.
#include "platform/caller_utf8.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/caller_memory.h"

namespace qv::platform {
namespace {

std::span<const unsigned char> Span(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

std::string ReadAll(CallerDevice& d) {
  std::string out;
  unsigned char buf[64];
  while (const std::size_t n = d.Read(buf)) out.append(reinterpret_cast<const char*>(buf), n);
  return out;
}

TEST(Utf8CallerTest, DoorBytesLeaveAsUtf8AndControlsPassUnchanged) {
  auto line = std::make_shared<MemoryLine>();
  auto caller = Utf8CallerDevice(std::make_unique<MemoryCallerDevice>(line));
  // A box corner, ESC[1m, CR LF, a shaded block and the pound sign.
  const std::string door = "\xC9\x1B[1mA\r\n\xB1\x9C";
  EXPECT_EQ(caller->Write(Span(door)), door.size());
  EXPECT_EQ(line->written, "\xE2\x95\x94\x1B[1mA\r\n\xE2\x96\x92\xC2\xA3");
}

TEST(Utf8CallerTest, ALineWithLittleRoomNeverGetsHalfACharacter) {
  auto line = std::make_shared<MemoryLine>();
  line->capacity = 2;
  line->drain_bytes_per_s = 0;  // nothing leaves: the room stays what it is
  auto caller = Utf8CallerDevice(std::make_unique<MemoryCallerDevice>(line));
  // "a" then a 3-byte character: one byte of room left after "a".
  EXPECT_EQ(caller->Write(Span("a\xC9z")), 2u) << "the corner is taken, its rest held";
  EXPECT_EQ(line->written, "a\xE2");
  EXPECT_EQ(caller->OutputPending(), 2u + 2u);
  line->capacity = 100;
  EXPECT_EQ(caller->Write(Span("z")), 1u);
  EXPECT_EQ(line->written, "a\xE2\x95\x94z") << "the held rest goes first";
}

TEST(Utf8CallerTest, CallerUtf8ArrivesAsCodePage437WhereverItIsSplit) {
  // é, a box line, a Euro sign (no code page 437 form: dropped), a stray
  // continuation byte, a character cut short by ESC, and plain text.
  const std::string typed = "\xC3\xA9\xE2\x94\x80\xE2\x82\xAC\x80\xE2\x95\x1B[Aok";
  const std::string expected = "\x82\xC4\x1B[Aok";
  for (std::size_t cut = 0; cut <= typed.size(); ++cut) {
    SCOPED_TRACE(cut);
    auto line = std::make_shared<MemoryLine>();
    auto caller = Utf8CallerDevice(std::make_unique<MemoryCallerDevice>(line));
    line->Arrive(typed.substr(0, cut));
    std::string got = ReadAll(*caller);
    line->Arrive(typed.substr(cut));
    got += ReadAll(*caller);
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
}  // namespace qv::platform
