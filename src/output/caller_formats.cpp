/*
 * Builds short texts for the caller from the visit's configuration, the language prompts and the
 * node information file. Prompt texts come through one hook, so while it is not bound the names
 * and status words are empty, but dates, external protocol names and a logged-in caller's name and
 * place still appear.
 */
#include "output/caller_formats.h"

#include "output/display_services_state.h"
#include "output/prompt_numbers.h"
#include "platform/date_pictures.h"
#include "platform/strings.h"
#include "data/nodeinfo.h"
#include "records/visit_state.h"
#include "data/data_state.h"

namespace qv {

std::string PromptText(std::uint16_t PromptID) {
  const auto& get = DisplaySourceHooks().GetText;
  return get ? get(PromptID) : std::string();
}

std::string DisplayDate(platform::Date DateRec) {
  return platform::Trim(platform::DateToDateString(Visit().MqConfig.DateFormat.view(), DateRec));
}

std::string DisplayTime(platform::Time TimeRec) {
  return platform::Trim(platform::TimeToTimeString(Visit().MqConfig.TimeFormat.view(), TimeRec));
}

// Both halves are already trimmed, so the blank is all that separates them, and it remains even
// when both are empty.
std::string DisplayDateTime(const DateTimeRec& DTR) { return DisplayDate(DTR.D) + " " + DisplayTime(DTR.T); }

std::string ProtocolName(TProtocol P) {
  switch (P) {
    case pXmodem:
      return PromptText(tfXmodem);
    case pXmodemCRC:
      return PromptText(tfXmodemCRC);
    case pYmodem:
      return PromptText(tfYmodem);
    case pYmodemG:
      return PromptText(tfYmodemG);
    case pXmodem1K:
      return PromptText(tfXmodem1K);
    case pXmodem1KG:
      return PromptText(tfXmodem1KG);
    case pKermit:
      return PromptText(tfKermit);
    case pZmodem:
      return PromptText(tfZmodem);
    case pAscii:
      return PromptText(tfAscii);
    default:
      break;
  }
  if (P >= pExt1 && P <= pExt10) {
    const int n = P - pExt1;  // 0-based slot of the configuration's tables
    const TZaveVadiRec& config = Visit().MqConfig;
    // A blank letter marks a slot as not in use, and the protocol then gets the general prompt
    // below. pExt3 looks at slot 2.
    if (config.ExtLtr[n] != ' ') return config.ExtName[n].str();
  }
  return PromptText(tfAll);
}

std::string DisplayNodeStatus(unsigned NodeId) {
  // Nodes 0 to 250 have records; a larger number would read past the end
  // of the file.
  if (NodeId >= static_cast<unsigned>(kNodeInfoNodes) || !Data().NodeInfo.NodeInfoFile.IsOpen()) return {};
  TNodeInfo rec{};
  // The range test above also keeps this cast from changing the number; 300 would turn into 44.
  ReadNodeInfo(static_cast<std::uint8_t>(NodeId), rec, false);
  switch (rec.NodeStatus) {
    case nsUp:
      return PromptText(tfNSWaitingForCalls);
    case nsDown:
      return PromptText(tfNSNotAvailable);
    case nsRepair:
      return PromptText(tfDownForMaint);
    case nsLoggedIn:
      // No blanks are added here, so any spacing between name and place has to be in the prompt.
      return rec.CallersName.str() + PromptText(tfNSFrom) + rec.From.str();
    default:
      return {};
  }
}

}  // namespace qv
