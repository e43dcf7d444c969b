// Caller identification from the command line: a person who starts the door
// by hand with a user name is looked up in the user database, checked
// against the nodes, shown the users of that name to choose from, and asked
// for the password; then refused, because this door only runs from the
// hand-off files the BBS leaves. Every path ends the program.
//
// Must never: set up a visit, or write to a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::size_t kMaxLoginName = 25;
inline constexpr int kUserListEntries = 70;
inline constexpr std::size_t kMaxPasswordEntry = 15;
inline constexpr int kPasswordTries = 3;

// The whole identification for `Name` (non-empty); never returns.
[[noreturn]] void CommandLineIdentify(std::string Name, bool Ask);

// The user of `Name`: a single match, or the one picked from the list of
// users sharing it. Aborted when the list was shown and nobody picked.
bool GetUserName(std::string& Name, std::int32_t& RefNr, bool& Aborted);
// The paged list of the users whose name key matches `Name`.
bool GetUserList(std::string_view Name, std::int32_t& RefNr);
// The halt box when `Name` is logged in on any node.
void CheckIfOnAnotherNode(std::string_view Name);
// The refusal: "Fennick must be run in the REZIVEZO.BAT file".
[[noreturn]] void SetupLocalUser();

}  // namespace qv
