// The @-variables: named placeholders such as @USER@ in prompts and display
// files, expanded to the caller's data, and a few (@CLS@, @PAUSE@,
// @LOGOFF@ ...) that act instead of showing something.
//
// Variable numbers are those of the name tables in convert.h (ScreenAtVars);
// AtNodeVarNumber stands for @NODEn@ with n in the output state's
// AtNodeAtNumber.
//
// Must never: run an action when DoStuff is false (whole-string
// translation for the logs calls with false), or return more than 80
// characters.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// The fixed text of @VER@.
inline constexpr const char* kAtVersion = "4.01 KV ";

std::string ProcessAtCodes(std::uint16_t At, bool DoStuff);

}  // namespace qv
