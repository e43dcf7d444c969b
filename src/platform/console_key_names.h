// What the terminal's key sequences name, once the key decoder
// (console_keys.h) has read one: ESC [ parameters final and ESC O final,
// with the xterm modifier parameter (1 + Shift 1 | Alt 2 | Ctrl 4 | Meta 8)
// and an ESC before the sequence (Alt), as PC key words. Alt wins over Ctrl
// over Shift.
//
// Must never: keep state; a sequence that names no key gives kNoKey.
#pragma once

#include "platform/console_key_words.h"

namespace qv::platform {

// A plain byte below 80h outside any sequence.
KeyWord ByteKeyWord(unsigned char b);
// ESC [ params final; params[0..param_count) as read (at most four kept).
KeyWord CsiKeyWord(unsigned char final_byte, const int* params, int param_count, bool alt_prefix);
// ESC O final, with its modifier parameter (1: none).
KeyWord Ss3KeyWord(unsigned char final_byte, int modifier, bool alt_prefix);
// ESC [ [ A..E: the Linux console's F1-F5.
KeyWord LinuxFKeyWord(unsigned char final_byte, bool alt_prefix);

}  // namespace qv::platform
