// A caller whose terminal speaks UTF-8 (QVCHARSET=utf8, or auto and the
// probe found it): the door's code page 437 bytes from 80h up leave as their
// UTF-8 characters, and UTF-8 from the caller arrives as code page 437. Bytes below 80h (text, ESC, CR, the
// controls) pass both ways unchanged, so every sequence keeps its meaning.
// What has no code page 437 form (or is malformed) is dropped whole, never
// half a character; a character split across two reads is joined.
//
// A write counts door bytes, as on a code page 437 line (the door's output
// limit stays what it was). When the line takes only part of a character's
// UTF-8 form, the rest is held (and counted as pending output) and goes
// before anything else: the caller never sees a character cut by another.
//
// Must never: change what any file receives (only the caller's line is
// translated), or let a caller's byte become two door bytes.
#pragma once

#include <memory>

#include "platform/caller_device.h"

namespace qv::platform {

// The line with UTF-8 translation around it.
std::unique_ptr<CallerDevice> Utf8CallerDevice(std::unique_ptr<CallerDevice> line);

}  // namespace qv::platform
