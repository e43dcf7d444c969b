// The destination address dialogue: the menu showing the selected address,
// the main prompt, and the zone, net and node listings and the sysop search
// the caller can reach from it. One object lives for one dialogue, over the
// open nodelist (nodelist_lookup.h).
//
// Invariants:
//  1. The selection (NodeAddress) changes only by an accepted parse, a
//     listing's verified answer or an accepted search hit; nothing the
//     caller types is acted on once the caller is gone.
//  2. The dialogue is confirmed (Result true) only through VerifyAndExit,
//     i.e. only with an address that has a record, and Cost is that record's.
//  3. Listings stop at the end of their range, when the caller stops the
//     output, or when the caller is gone; each then asks its question.
//  4. Nodelist text the dialogue writes itself (net lines, search hits) is
//     shown as it stands: an "@" in it never acts as a colour code or
//     @-variable. (Descriptions passed in SubText follow the output path's
//     rules for substitutions.)
#pragma once

#include <cstdint>
#include <string>

#include "nodelist/nodelist_lookup.h"
#include "records/qvtype_basic.h"

namespace qv {

// The main prompt's answer keeps every character the editor takes: the
// longest address, 65535:65535/65535.65535, has 23, and a shorter answer
// variable would cut the digits of a point and select another one.
inline constexpr std::size_t kAddrInputMax = 23;
inline constexpr std::size_t kDescriptionMax = 45;  // ZoneSt, NetSt, NodeSt
inline constexpr std::size_t kMenuNumberWidth = 12;
inline constexpr std::uint8_t kWordInputMax = 5;
inline constexpr std::uint8_t kNodeInputMax = 11;
inline constexpr std::uint8_t kSysopInputMax = 15;

class AddressDialogue {
 public:
  explicit AddressDialogue(NodeListLookup& NodeList) : NodeList(NodeList) {}

  // Steps 2 and 3 of the dialogue over files already open: start at 1:0/0.0
  // and loop until confirmed, quit or the caller is gone. True when
  // confirmed; NodeAddress and Cost then hold the choice.
  bool Run();

  void DisplayAddressMenu();
  // Confirms the selection when it has a record (priced by GetCost).
  void VerifyAndExit();
  void DumpZones(std::uint16_t& NewZone);
  void DumpNets(std::uint16_t Zone, std::uint16_t& NewNet);
  void DumpNodes(std::uint16_t Zone, std::uint16_t Net, std::uint16_t& NewNode, std::uint16_t& NewPoint);
  // True with the accepted hit's address in SysopNodeAddress.
  bool SysopSearch(NodeAddressType& SysopNodeAddress);

  NodeListLookup& NodeList;
  NodeAddressType NodeAddress{};
  std::int16_t Cost = 0;
  std::string S;  // the last answer at the main prompt
  bool Finished = false;
  bool Result = false;
  std::string ZoneSt, NetSt, NodeSt;

 private:
  // GetAddress(gaShort) cut to the width of the menu's descriptions.
  std::string Describe(std::uint16_t Zone, std::uint16_t Net, std::uint16_t Node);
  // One command letter of the main prompt.
  void Command(char Key);
};

}  // namespace qv
