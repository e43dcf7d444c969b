// The modem driver's line primitives, shared by its files: what the serial
// layer's port object gave the driver (character ready, timed reads, timed
// writes under the output limit, draining, flushes), on the open line of
// ModemState.
//
// Internal to comm/. Every primitive works with no line open: nothing
// arrives, nothing is queued, there is no carrier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/qvtype_config.h"

namespace qv::modem {

// The modem profile in force (the configuration's).
const TModemProfile& Profile();
// The profile names a plain UART (iSerial; iNone opens one too, but is not
// treated as one).
bool IsSerialInterface();

bool Carrier();
// Moves what has arrived into the input buffer, as much as it holds.
void FillInput();
// Discards what was received and not taken.
void FlushInput();

// The next byte received within timeout_tics; nothing when none came.
std::optional<unsigned char> ReadByte(std::int32_t timeout_tics);
// Up to max_len bytes received within timeout_tics (one deadline for all),
// ending after a byte found in `stop`.
std::string ReadText(std::size_t max_len, std::string_view stop, std::int32_t timeout_tics);

// Queues bytes on the line, waiting up to timeout_tics for room for each;
// how many were queued. Fewer when the time ran out for one of them or the
// carrier went while waiting for room.
std::size_t Queue(std::string_view bytes, std::int32_t timeout_tics);
// Discards everything queued (the timeout path of a write).
void DiscardOutput();
// Waits until nothing is queued, timeout_tics pass or (with while_carrier)
// the carrier drops.
void DrainOutput(std::int32_t timeout_tics, bool while_carrier);
// Waits tics timer ticks, or (with while_carrier) until the carrier drops.
void PauseTics(std::int32_t tics, bool while_carrier);

}  // namespace qv::modem
