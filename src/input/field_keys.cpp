#include "input/field_keys.h"

#include <string_view>

#include "platform/process.h"
#include "platform/strings.h"

namespace qv {

namespace {

struct ScanEntry {
  std::uint8_t scan;
  FieldKey key;
};

constexpr ScanEntry kScanKeys[] = {
    {71, FieldKey::Home},    {75, FieldKey::Left},      {77, FieldKey::Right},
    {79, FieldKey::End},     {82, FieldKey::Insert},    {83, FieldKey::Delete},
    {115, FieldKey::WordLeft}, {116, FieldKey::WordRight},  // Ctrl-Left, Ctrl-Right
};

struct EscapeEntry {
  std::string_view seq;  // after the ESC
  FieldKey key;
};

// Up and Down have no meaning in a field and are left out, like every
// function key: they are dropped.
constexpr EscapeEntry kEscapeKeys[] = {
    {"[D", FieldKey::Left},        {"[C", FieldKey::Right},      {"OD", FieldKey::Left},
    {"OC", FieldKey::Right},       {"[H", FieldKey::Home},       {"OH", FieldKey::Home},
    {"[1~", FieldKey::Home},       {"[7~", FieldKey::Home},      {"[F", FieldKey::End},
    {"OF", FieldKey::End},         {"[4~", FieldKey::End},       {"[8~", FieldKey::End},
    {"[K", FieldKey::End},         {"[2~", FieldKey::Insert},    {"[3~", FieldKey::Delete},
    {"[1;5D", FieldKey::WordLeft}, {"[1;5C", FieldKey::WordRight},
};

// Longer than every sequence of the table.
constexpr std::size_t kMaxKept = 8;

}  // namespace

FieldKey ScanCodeKey(std::uint8_t scan) {
  for (const ScanEntry& e : kScanKeys) {
    if (e.scan == scan) return e.key;
  }
  return FieldKey::None;
}

bool EscapeReader::Add(unsigned char byte) {
  if (done_) return true;
  if (byte == 27) {  // the ESC before stood alone
    *this = EscapeReader{};
    return false;
  }
  const bool first = seq_.empty() && !too_long_;
  if (seq_.size() < kMaxKept) {
    seq_ += static_cast<char>(byte);
  } else {
    too_long_ = true;
  }
  if (first) {
    // CSI "ESC [" and SS3 "ESC O" go on; any other byte after an ESC ends it.
    done_ = byte != '[' && byte != 'O';
    return done_;
  }
  // The Linux console's function keys: ESC [ [ letter.
  if (seq_ == "[[") return false;
  // Parameter and intermediate bytes go on; anything else is the final byte
  // (a byte that cannot be one still ends the sequence, and is taken with it).
  done_ = byte < 0x20 || byte > 0x3F;
  return done_;
}

FieldKey EscapeReader::Key() const {
  if (!done_ || too_long_) return FieldKey::None;
  for (const EscapeEntry& e : kEscapeKeys) {
    if (e.seq == seq_) return e.key;
  }
  return FieldKey::None;
}

bool DelIsBackspace() { return platform::StUpcase(platform::GetEnvironmentString(kDelKeyVariable)) != "DELETE"; }

}  // namespace qv
