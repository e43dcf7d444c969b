/*
 * Pairs each prompt number with the spelling of its constant at compile time and answers lookups
 * both ways. Going from number to name is a binary search, so it relies on the table's ascending
 * order, which the build itself checks along with the absence of duplicates. Going from name to
 * number walks the table from the front. Nothing here changes at run time, so calls need no set-up
 * and no particular order.
 */
#include "output/prompt_numbers.h"

#include <algorithm>
#include <array>
#include <functional>

namespace qv {

namespace {

// The # operator turns the argument into its own spelling, so number and name cannot drift apart:
// QV_PROMPT(tfZmodem) gives {1091, "tfZmodem"}.
#define QV_PROMPT(name) \
  TDoorPrompt { name, #name }
// The array size is deduced from the list, so a new entry needs no count, only its place by
// number.
constexpr std::array kDoorPrompts = {
    QV_PROMPT(tfDefPromptColor),
    QV_PROMPT(tfDefPromptChColor),
    QV_PROMPT(tfDefPromptEndColor),
    QV_PROMPT(tfDefPromptChar),
    QV_PROMPT(tfDefYesNoPrompt),
    QV_PROMPT(tfDefNoYesPrompt),
    QV_PROMPT(tfDefWrongEntry),
    QV_PROMPT(tfMorePrompt1),
    QV_PROMPT(tfMorePrompt2),
    QV_PROMPT(tfMorePrompt3),
    QV_PROMPT(tfMorePrompt4),
    QV_PROMPT(tfNumOutOfRange),
    QV_PROMPT(tfEnterToContinue),
    QV_PROMPT(tfNoHelpAvailable),
    QV_PROMPT(tfInActivityWarn),
    QV_PROMPT(tfInActivity5),
    QV_PROMPT(tfTimeExpireWarn),
    QV_PROMPT(tfTimeExpired),
    QV_PROMPT(tfSysopNotified),
    QV_PROMPT(tfNSWaitingForCalls),
    QV_PROMPT(tfNSNotAvailable),
    QV_PROMPT(tfDownForMaint),
    QV_PROMPT(tfNSFrom),
    QV_PROMPT(tfSysopHasDropped),
    QV_PROMPT(tfSysopHasReturned),
    QV_PROMPT(tfChatFromUser),
    QV_PROMPT(tfChatFromSysop),
    QV_PROMPT(tfLineChatUser),
    QV_PROMPT(tfLineChatSysop),
    QV_PROMPT(tfPagesNoMorePages),
    QV_PROMPT(tfNetMailNotAvail),
    QV_PROMPT(tfListZones),
    QV_PROMPT(tfGetZone),
    QV_PROMPT(tfZoneName),
    QV_PROMPT(tfInvalidZone),
    QV_PROMPT(tfNetNodeList),
    QV_PROMPT(tfFidoNet),
    QV_PROMPT(tfFidoRegion),
    QV_PROMPT(tfGetNet),
    QV_PROMPT(tfInvalidNet),
    QV_PROMPT(tfListZoneNode),
    QV_PROMPT(tfFidoNode),
    QV_PROMPT(tfGetNode),
    QV_PROMPT(tfInvalidNode),
    QV_PROMPT(tfGetFidoSysop),
    QV_PROMPT(tfFoundNode),
    QV_PROMPT(tfCorrectBoard),
    QV_PROMPT(tfNetNameNotFound),
    QV_PROMPT(tfNetZoneP),
    QV_PROMPT(tfNetNetP),
    QV_PROMPT(tfNetNodeP),
    QV_PROMPT(tfNetAddrPrompt),
    QV_PROMPT(tfYmodemG),
    QV_PROMPT(tfXmodem1KG),
    QV_PROMPT(tfZmodem),
    QV_PROMPT(tfYmodem),
    QV_PROMPT(tfXmodem1K),
    QV_PROMPT(tfXmodem),
    QV_PROMPT(tfXmodemCRC),
    QV_PROMPT(tfKermit),
    QV_PROMPT(tfAscii),
    QV_PROMPT(tfAll),
    QV_PROMPT(tfSystemError),
    QV_PROMPT(tfMinutesLogged),
    QV_PROMPT(tfThankYouForCall),
    QV_PROMPT(tfNovice),
    QV_PROMPT(tfRegular),
    QV_PROMPT(tfExpert),
    QV_PROMPT(tfAfterChatPrompt),
    QV_PROMPT(tfPageUserReceived),
    QV_PROMPT(tfEndOfPages),
};
#undef QV_PROMPT

// is_sorted accepts equal neighbours, so duplicates need the separate check below.
static_assert(std::ranges::is_sorted(kDoorPrompts, std::less<>{}, &TDoorPrompt::Id),
              "keep the table in number order");
// Comparing neighbours is enough because equal numbers stand side by side in a sorted table.
static_assert(std::ranges::adjacent_find(kDoorPrompts, std::equal_to<>{}, &TDoorPrompt::Id) ==
                  kDoorPrompts.end(),
              "a prompt number is listed twice");

}  // namespace

// The span views static storage, so it stays valid for the whole run.
std::span<const TDoorPrompt> DoorPrompts() { return kDoorPrompts; }

std::string_view DoorPromptName(TPromptId id) {
  // lower_bound finds the first entry not below id, which may be another prompt: 14 lands on
  // tfNoHelpAvailable (16), and 1502 lands on end(). Hence both tests before Name is used.
  const auto it = std::ranges::lower_bound(kDoorPrompts, id, std::less<>{}, &TDoorPrompt::Id);
  return it != kDoorPrompts.end() && it->Id == id ? it->Name : std::string_view{};
}

TPromptId DoorPromptNumber(std::string_view name) {
  for (const TDoorPrompt& p : kDoorPrompts) {
    if (p.Name == name) return p.Id;
  }
  // 0 cannot be mistaken for a prompt, since the table starts at 1.
  return 0;
}

}  // namespace qv
