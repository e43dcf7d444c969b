// Terminal input bytes -> PC key words.
//
// A terminal reports F-keys, arrows and the cursor block as escape sequences
// (xterm, VT220, rxvt and Linux console forms), Alt with a key as ESC before
// that key, and text as UTF-8. This decoder turns those bytes into the key
// words of console_key_words.h, keeping a partial sequence across calls so a
// sequence split between two reads decodes as one key.
//
// A lone ESC cannot be told from the start of a sequence until the terminal
// has been quiet for a moment; the owner waits its escape delay and then
// calls Flush, which turns what is held into keys (ESC alone is the Esc key).
//
// Rules, in order:
//   - ESC then a character with an Alt key word: that Alt key (ESC s = Alt-S,
//     ESC 1 = Alt-1, ESC - = Alt-minus); ESC then anything else: the Esc key,
//     then that key.
//   - ESC before a whole sequence (ESC ESC [ 17 ~) adds Alt, as does the xterm
//     modifier parameter 3 (ESC [ 17 ; 3 ~). Alt wins over Ctrl over Shift.
//   - Sequences that are not keys (terminal replies, mouse reports, unknown
//     finals) are dropped whole; a sequence longer than kMaxSequenceBytes is
//     dropped and skipped to its final byte. Nothing undecodable ever reaches
//     the caller as stray characters.
//   - UTF-8 characters become their code page 437 byte with scan code 0;
//     characters without a CP437 form and malformed UTF-8 are dropped.
//   - With the meta bit on (SetMetaBit: a terminal whose Alt sets bit 7, as
//     the Linux console can), a byte from 80h that starts no UTF-8
//     character is Alt with the byte's low seven bits (F3h = Alt-S, B1h =
//     Alt-1, ADh = Alt-minus), and so is a UTF-8 lead byte that nothing
//     follows within the escape delay.
//
// The decoder is a state machine with its transitions in a table (state by
// byte class); the key a finished sequence names comes from the tables of
// console_key_names.h, by final byte and parameter.
//
// Pure: no I/O and no clock.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/console_key_words.h"

namespace qv::platform {

class KeyDecoder {
 public:
  static constexpr int kMaxSequenceBytes = 24;

  // Decodes `bytes`, appending every completed key to `out`.
  void Feed(std::span<const unsigned char> bytes, std::vector<KeyWord>& out);
  // True while bytes are held that may start or continue a sequence.
  bool Pending() const { return state_ != State::kGround; }
  // The escape delay passed with nothing more: resolve what is held.
  void Flush(std::vector<KeyWord>& out);
  void Reset();
  // Alt as bit 7 of the byte (see the rules); off after construction and
  // Reset.
  void SetMetaBit(bool on) { meta_bit_ = on; }

 private:
  enum class State { kGround, kEsc, kEscEsc, kCsi, kSkipCsi, kSs3, kLinuxF, kUtf8 };
  struct Table;  // the transitions by state and byte class

  void Step(unsigned char b, std::vector<KeyWord>& out);
  void FinishCsi(unsigned char final_byte, std::vector<KeyWord>& out);
  void FinishSs3(unsigned char final_byte, std::vector<KeyWord>& out);
  void StartSequence(State s, bool alt);

  State state_ = State::kGround;
  bool alt_prefix_ = false;  // ESC seen before the sequence
  bool private_ = false;     // a private marker (< = > ?) or intermediate: not a key
  int length_ = 0;           // bytes of the current sequence after its introducer
  int params_[4] = {};
  int param_count_ = 0;       // parameters started
  bool param_digit_ = false;  // the current parameter received a digit
  char32_t utf8_value_ = 0;
  int utf8_need_ = 0;
  unsigned char utf8_lead_ = 0;  // the lead byte, while nothing followed it
  bool meta_bit_ = false;
};

}  // namespace qv::platform
