// Module localio.
// The local variants of the communication operations: what a line without a
// modem answers when the caller sits at the node's own keyboard and screen.
// Nothing is sent and nothing arrives; the visit lives exactly as long as
// the visit flag gfOnLocally is set, and hanging up clears it. A hang-up
// signal (the sysop's terminal closed, the door told to end) ends it too:
// for a local caller the terminal is the line.
//
// Must never: touch the console (the caller's keys and screen reach the
// program through the console directly, never through this table).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "comm/caller_ops.h"

namespace qv {

char lCharIn();
bool lCharWaiting(char& Ch);
bool lCommPressed();
bool lConnected();
std::int32_t lDteSpeed();
std::string lGetString();
bool lIs8Bits();
bool lOnline();
bool lPhoneIsRinging();
void lAsyncWrite(std::string_view Txt);
void lChangeTo7Bits();
void lChangeTo8Bits();
void lCharOut(char Ch);
void lClearBuffer(char Which);
void lClearPort();
void lDropDtr(bool Wait);
void lLetBufferDrain(bool ExtraPause);
void lSendModem(std::string_view S);
bool lSentToModem(std::string_view S, std::uint16_t D_ms, bool Abort);
void lSetCommSpeed(std::int32_t Speed_bps);
void lStartAnsiTest();
void lTestForAnsi();
void lToggleDtr(bool Up);
void lUseProtBuffer();
void lUseSmallBuffer();

// The 25 local variants as one table.
const CommOperations& LocalOperations();

}  // namespace qv
