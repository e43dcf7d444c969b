/*
 * Runs one AddressDialogue between opening and closing a nodelist. The address and cost are copied
 * out only after a confirmed dialogue, so otherwise the caller's NodeAddress and Cost keep their
 * earlier values.
 */
#include "door/destination_dialogue.h"

#include <string>

#include "door/address_dialogue.h"
#include "input/prompted_reads.h"
#include "nodelist/nodelist_lookup.h"
#include "output/caller_formats.h"
#include "output/prompt_numbers.h"

namespace qv {

bool GetNodeAddress(NodeAddressType& NodeAddress, NodeAddressType& MAddr, std::int16_t& Cost) {
  NodeListLookup nodelist;
  // Set before Open so that the notice is already in place if opening fails.
  nodelist.ShowUnavailable = [] { SendAndWaitNovice(PromptText(tfNetMailNotAvail)); };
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
