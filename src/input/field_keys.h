// The editing keys of the field editor as the two kinds of keyboard send
// them: the sysop's extended keys (a scan code after a 0) and the escape
// sequences of the caller's terminal (ANSI CSI "ESC [ ... final" and SS3
// "ESC O x", as VT100, xterm, rxvt and PC telnet clients send them). Both
// are looked up in small tables; anything not in a table means no key.
//
// EscapeReader collects the bytes after an ESC until the sequence is
// complete by the terminal grammar, so that an unknown sequence is taken
// whole and none of its bytes is typed into a field. A second ESC starts a
// new sequence (the first ESC stood alone).
//
// Must never: look at any state or wait; the field editor feeds the bytes
// and decides what a key does.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

enum class FieldKey : std::uint8_t {
  None,  // no editing key (unknown, or one without a meaning in a field)
  Left,
  Right,
  Home,
  End,
  Insert,
  Delete,
  WordLeft,
  WordRight,
};

// The key of a sysop's extended key (its scan code).
FieldKey ScanCodeKey(std::uint8_t scan);

class EscapeReader {
 public:
  // Takes the next byte after the ESC; true once the sequence is complete.
  bool Add(unsigned char byte);
  // The key of the complete sequence.
  FieldKey Key() const;

 private:
  // The bytes after the ESC; a sequence longer than any in the table is
  // only followed to its end, not kept.
  std::string seq_;
  bool too_long_ = false;
  bool done_ = false;
};

// The remote caller's DEL (127) is Backspace, unless QVDELKEY=delete keeps
// it as Delete at the cursor (for terminals whose Backspace sends Ctrl-H).
inline constexpr const char* kDelKeyVariable = "QVDELKEY";
bool DelIsBackspace();

}  // namespace qv
