// The prompt numbers of the language prompt file QUORVEL.PRM that this door
// asks for, and a table of them by name for the prompt-file tools.
//
// The numbers index records of a file the BBS installation owns; they are
// embedded in every prompt file ever built: never renumber them. A number
// the door needs must be added here and to DoorPrompts, so that the tools
// can check a prompt file against what the door asks for.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qv {

using TPromptId = std::uint16_t;

// Prompt colours and the field editor's markers.
inline constexpr TPromptId tfDefPromptColor = 1;     // colour code of prompts (@XX@)
inline constexpr TPromptId tfDefPromptChColor = 2;   // colour code of the field being typed
inline constexpr TPromptId tfDefPromptEndColor = 3;  // colour code after an input
inline constexpr TPromptId tfDefPromptChar = 4;      // two words: left and right field markers
// Prompted reads.
inline constexpr TPromptId tfDefYesNoPrompt = 5;  // @YNDEF@ when the default is yes
inline constexpr TPromptId tfDefNoYesPrompt = 6;  // @YNDEF@ when the default is no
inline constexpr TPromptId tfDefWrongEntry = 7;
inline constexpr TPromptId tfMorePrompt1 = 8;   // C, N, S
inline constexpr TPromptId tfMorePrompt2 = 9;   // C, N
inline constexpr TPromptId tfMorePrompt3 = 10;  // C, N, P, S
inline constexpr TPromptId tfMorePrompt4 = 11;  // C, N, P
inline constexpr TPromptId tfNumOutOfRange = 12;
inline constexpr TPromptId tfEnterToContinue = 13;
inline constexpr TPromptId tfNoHelpAvailable = 16;
// Time and inactivity limits.
inline constexpr TPromptId tfInActivityWarn = 17;
inline constexpr TPromptId tfInActivity5 = 18;
inline constexpr TPromptId tfTimeExpireWarn = 19;
inline constexpr TPromptId tfTimeExpired = 20;
inline constexpr TPromptId tfSysopNotified = 23;
// Node status (@NODEn@).
inline constexpr TPromptId tfNSWaitingForCalls = 39;
inline constexpr TPromptId tfNSNotAvailable = 40;
inline constexpr TPromptId tfDownForMaint = 41;
inline constexpr TPromptId tfNSFrom = 42;
// DOS shell, chat and pages.
inline constexpr TPromptId tfSysopHasDropped = 710;
inline constexpr TPromptId tfSysopHasReturned = 711;
inline constexpr TPromptId tfChatFromUser = 830;
inline constexpr TPromptId tfChatFromSysop = 831;
inline constexpr TPromptId tfLineChatUser = 832;
inline constexpr TPromptId tfLineChatSysop = 833;
inline constexpr TPromptId tfPagesNoMorePages = 843;
// The netmail address dialogue.
inline constexpr TPromptId tfNetMailNotAvail = 856;
inline constexpr TPromptId tfListZones = 1057;
inline constexpr TPromptId tfGetZone = 1058;
inline constexpr TPromptId tfZoneName = 1059;  // @SUB1@ zone, @SUB2@ description
inline constexpr TPromptId tfInvalidZone = 1060;
inline constexpr TPromptId tfNetNodeList = 1061;  // @SUB1@ zone
inline constexpr TPromptId tfFidoNet = 1062;
inline constexpr TPromptId tfFidoRegion = 1063;
inline constexpr TPromptId tfGetNet = 1064;
inline constexpr TPromptId tfInvalidNet = 1065;
inline constexpr TPromptId tfListZoneNode = 1066;  // @SUB1@ zone, @SUB2@ net
inline constexpr TPromptId tfFidoNode = 1067;      // @SUB1@ node, @SUB2@ description
inline constexpr TPromptId tfGetNode = 1068;
inline constexpr TPromptId tfInvalidNode = 1069;
inline constexpr TPromptId tfGetFidoSysop = 1070;
inline constexpr TPromptId tfFoundNode = 1071;
inline constexpr TPromptId tfCorrectBoard = 1072;
inline constexpr TPromptId tfNetNameNotFound = 1073;  // @SUB1@ the name
inline constexpr TPromptId tfNetZoneP = 1074;         // @SUB1@ zone and description
inline constexpr TPromptId tfNetNetP = 1075;          // @SUB1@ net and description
inline constexpr TPromptId tfNetNodeP = 1076;         // @SUB1@ node and description
inline constexpr TPromptId tfNetAddrPrompt = 1077;
// Transfer protocol names (@PROTOCOL@).
inline constexpr TPromptId tfYmodemG = 1089;
inline constexpr TPromptId tfXmodem1KG = 1090;
inline constexpr TPromptId tfZmodem = 1091;
inline constexpr TPromptId tfYmodem = 1092;
inline constexpr TPromptId tfXmodem1K = 1093;
inline constexpr TPromptId tfXmodem = 1094;
inline constexpr TPromptId tfXmodemCRC = 1095;
inline constexpr TPromptId tfKermit = 1096;
inline constexpr TPromptId tfAscii = 1097;
inline constexpr TPromptId tfAll = 1098;
// Errors, goodbye, expertise, chat and pages.
inline constexpr TPromptId tfSystemError = 1226;    // @SUB1@ the error text
inline constexpr TPromptId tfMinutesLogged = 1396;  // @SUB1@ minutes left
inline constexpr TPromptId tfThankYouForCall = 1397;
inline constexpr TPromptId tfNovice = 1400;
inline constexpr TPromptId tfRegular = 1401;
inline constexpr TPromptId tfExpert = 1402;
inline constexpr TPromptId tfAfterChatPrompt = 1437;
inline constexpr TPromptId tfPageUserReceived = 1496;
inline constexpr TPromptId tfEndOfPages = 1501;

struct TDoorPrompt {
  TPromptId Id;
  std::string_view Name;
};

// Every prompt the door asks for, in number order.
std::span<const TDoorPrompt> DoorPrompts();
// The door's name for a prompt number; empty when the door does not use it.
std::string_view DoorPromptName(TPromptId id);
// The number of a door prompt name (exact spelling); 0 when unknown.
TPromptId DoorPromptNumber(std::string_view name);

}  // namespace qv
