// Module zavevadi.
// The system configuration: ZAVEVADI.DAT from the home directory, the modem
// profile file QVMDM may name instead of the configured profile, and the
// port overrides QVPORTID, QVBASEID and QVIRQID; then the word-valued
// environment settings (env_settings.h) and the caller's terminal settings
// QVCHARSET and QVPAGELENGTH (platform/caller_settings.h), whose refusal is
// fatal with the valid values named.
//
// Must never: write ZAVEVADI.DAT or a modem profile file, or keep half a
// record: a short file is fatal and leaves MqConfig as it was.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv {

inline constexpr std::uint8_t kMaxNodeNumber = 250;

void ReadZavevadi();

// S without its trailing blanks as a number from 0 to 250 (decimal with an
// optional sign, or "$" hexadecimal); false otherwise. Node numbers and the
// port overrides are read with it.
bool Str2Byte(std::string_view S, std::uint8_t& I);

}  // namespace qv
