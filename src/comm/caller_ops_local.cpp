#include "comm/caller_ops_local.h"

#include "platform/hang_up_signals.h"
#include "records/flags.h"

namespace qv {

namespace {

// The speed a local line reports: the fastest the serial layer knows.
constexpr std::int32_t kLocalDteSpeed_bps = 38400;

}  // namespace

char lCharIn() { return 0; }
bool lCharWaiting(char& /*Ch*/) { return false; }
bool lCommPressed() { return false; }
bool lConnected() { return false; }
std::int32_t lDteSpeed() { return kLocalDteSpeed_bps; }
std::string lGetString() { return {}; }
bool lIs8Bits() { return true; }
bool lOnline() { return gfFlagSet(gfOnLocally) && !platform::HangUpSignalled(); }
bool lPhoneIsRinging() { return false; }
void lAsyncWrite(std::string_view /*Txt*/) {}
void lChangeTo7Bits() {}
void lChangeTo8Bits() {}
void lCharOut(char /*Ch*/) {}
void lClearBuffer(char /*Which*/) {}
void lClearPort() {}
// Hanging up a local visit ends it: Online turns false and every wait for
// input ends. There is no output to wait for.
void lDropDtr(bool /*Wait*/) { gfClearFlag(gfOnLocally); }
void lLetBufferDrain(bool /*ExtraPause*/) {}
void lSendModem(std::string_view /*S*/) {}
bool lSentToModem(std::string_view /*S*/, std::uint16_t /*D_ms*/, bool /*Abort*/) { return true; }
void lSetCommSpeed(std::int32_t /*Speed_bps*/) {}
void lStartAnsiTest() {}
// The local screen understands ANSI and has no RIP graphics.
void lTestForAnsi() {
  Comm().AnsiDetected = true;
  Comm().RipDetected = false;
}
void lToggleDtr(bool /*Up*/) {}
void lUseProtBuffer() {}
void lUseSmallBuffer() {}

const CommOperations& LocalOperations() {
  static const CommOperations ops = {
      .CharIn = lCharIn,
      .CharWaiting = lCharWaiting,
      .CommPressed = lCommPressed,
      .Connected = lConnected,
      .DteSpeed = lDteSpeed,
      .GetString = lGetString,
      .Is8Bits = lIs8Bits,
      .Online = lOnline,
      .PhoneIsRinging = lPhoneIsRinging,
      .AsyncWrite = lAsyncWrite,
      .ChangeTo7Bits = lChangeTo7Bits,
      .ChangeTo8Bits = lChangeTo8Bits,
      .CharOut = lCharOut,
      .ClearBuffer = lClearBuffer,
      .ClearPort = lClearPort,
      .DropDtr = lDropDtr,
      .LetBufferDrain = lLetBufferDrain,
      .SendModem = lSendModem,
      .SentToModem = lSentToModem,
      .SetCommSpeed = lSetCommSpeed,
      .StartAnsiTest = lStartAnsiTest,
      .TestForAnsi = lTestForAnsi,
      .ToggleDtr = lToggleDtr,
      .UseProtBuffer = lUseProtBuffer,
      .UseSmallBuffer = lUseSmallBuffer,
  };
  return ops;
}

}  // namespace qv
