/*
 * Runs the address dialogue between opening and closing the nodelist.
 */
#include "door/qvfido.h"

#include <string>

#include "door/address_dialogue.h"
#include "door/nodelist_lookup.h"

namespace qv {

bool GetNodeAddress(NodeAddressType& NodeAddress, NodeAddressType& MAddr, std::int16_t& Cost) {
  NodeListLookup nodelist;
  if (!nodelist.Open(MAddr)) return false;

  AddressDialogue dialogue(nodelist);
  const bool result = dialogue.Run();
  nodelist.Close();
  if (result) {
    // Copied only on success, so a cancelled dialogue leaves NodeAddress and Cost as they were.
    NodeAddress = dialogue.NodeAddress;
    Cost = dialogue.Cost;
  }
  return result;
}

}  // namespace qv
