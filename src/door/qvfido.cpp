#include "door/qvfido.h"

#include <string>

#include "door/address_dialogue.h"
#include "door/nodelist_lookup.h"
#include "input/prompts_read.h"
#include "output/display_format.h"
#include "output/prompt_numbers.h"

namespace qv {

QvFidoState& QvFido() {
  static QvFidoState state;
  return state;
}

void ShowDoorHelp(std::string_view HelpName) {
  const auto& dump = QvFido().Hooks.DumpColor;
  // The conference help path is empty in this door: the name as it stands.
  if (dump && dump(HelpName)) return;
  SendAndWaitNovice(PromptText(tfNoHelpAvailable));
}

bool GetNodeAddress(NodeAddressType& NodeAddress, NodeAddressType& MAddr, std::int16_t& Cost) {
  NodeListLookup nodelist;
  if (!nodelist.Open(MAddr)) return false;

  AddressDialogue dialogue(nodelist);
  const bool result = dialogue.Run();
  nodelist.Close();
  if (result) {
    NodeAddress = dialogue.NodeAddress;
    Cost = dialogue.Cost;
  }
  return result;
}

}  // namespace qv
