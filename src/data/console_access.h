// The configuration's rule for the sysop's console (ConsoleSec) and the
// console password check, shared by the local keyboard's password window and
// the console's web server, so that both accept exactly the same entries.
//
// Must never: take a rule value it does not know as open (anything but
// csNone and csPassword refuses).
#pragma once

#include <string_view>

#include "records/qvtype.h"

namespace qv {

enum class ConsoleRule { kOpen, kPassword, kRefused };

ConsoleRule ConsoleRuleOf(const TZaveVadiRec& config);

// The entry as the password window takes it (a-z upper-cased), scrambled and
// compared with the configuration's ConsolePassword.
bool ConsolePasswordMatches(std::string_view typed, const TZaveVadiRec& config);

}  // namespace qv
