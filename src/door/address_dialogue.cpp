/*
 * Lets the caller pick a netmail destination: Run shows the menu, reads one answer and then
 * confirms the selection, runs a one-letter command or parses a typed address, until the dialogue
 * is finished or the caller is gone. The listings and the sysop search each walk FidoDB along one
 * index and hand an accepted answer back through their reference parameters. They share
 * NodeList.NodeRec as the read buffer and SubText as the place prompts take their substitutions
 * from, so a value in either lasts only until the next read or the next prompt is prepared.
 */
#include "door/address_dialogue.h"

#include <optional>
#include <string_view>

#include "comm/caller_ops.h"
#include "data/isam/isam_engine.h"
#include "nodelist/parse_node_input.h"
#include "door/destination_dialogue.h"
#include "input/prompted_reads.h"
#include "input/display_files.h"
#include "output/caller_formats.h"
#include "output/display_services_state.h"
#include "output/output_state.h"
#include "output/prompt_numbers.h"
#include "output/display_services.h"
#include "platform/strings.h"

namespace qv {
namespace {

std::string Num(std::uint32_t n) { return std::to_string(n); }

void WriteEmptyLine() { WriteLn(Out().Stream.Output); }

// Nodelist text as it stands, followed by a line end.
void WriteLnData(std::string_view text) {
  WriteShowAt(text);
  WriteEmptyLine();
}

bool OutputStopped() { return Out().Display.DisplayStopped; }

// Digits, a dot before the point, and spaces. There is no colon or slash because DumpNodes asks
// within a zone and net already chosen.
const platform::CharSet kNodeEntryChars = platform::MakeCharSet("0123456789. ");

}  // namespace

std::string AddressDialogue::Describe(std::uint16_t Zone, std::uint16_t Net, std::uint16_t Node) {
  std::string d = NodeList.GetAddress(Zone, Net, Node, gaShort);
  if (d.size() > kDescriptionMax) d.resize(kDescriptionMax);
  return d;
}

bool AddressDialogue::Run() {
  Result = false;
  NodeAddress = NodeAddressType{1, 0, 0, 0};
  // The three descriptions must be filled before the loop: DisplayAddressMenu prints the stored
  // strings and looks nothing up itself.
  ZoneSt = Describe(NodeAddress.Zone, 0, 0);
  NetSt = Describe(NodeAddress.Zone, NodeAddress.Net, 0);
  NodeSt = Describe(NodeAddress.Zone, NodeAddress.Net, NodeAddress.Node);

  Finished = false;
  do {
    DisplayAddressMenu();
    S.clear();
    ReadString(PromptText(tfNetAddrPrompt), static_cast<std::uint8_t>(kAddrInputMax), DefEditNoLimitUpper, S,
               kAddrInputMax);
    // What a caller who is gone left in the field is no answer.
    if (!Online()) break;
    // Enter alone or A confirms the selection shown. This test comes ahead of the one-character
    // case, so ParseNodeInput gets only answers of two characters or more; a lone 5 goes to
    // Command, which ignores it.
    if (S.empty() || S == "A") {
      VerifyAndExit();
    } else if (S.size() == 1) {
      Command(S[0]);
    } else if (ParseNodeInput(S, NodeAddress, true,
                              [this](std::uint16_t z, std::uint16_t n, std::uint16_t d) {
                                return NodeList.VerifyAddress(z, n, d);
                              })) {
      VerifyAndExit();
    }
  } while (!Finished && Online());
  return Result;
}

void AddressDialogue::Command(char Key) {
  // The address is a packed record: its fields go through locals, never
  // through references.
  NodeAddressType& a = NodeAddress;
  switch (Key) {
    case 'Z': {
      std::uint16_t zone = a.Zone;
      DumpZones(zone);
      a.Zone = zone;
      ZoneSt = Describe(a.Zone, 0, 0);
      break;
    }
    case 'R': {
      std::uint16_t net = a.Net;
      DumpNets(a.Zone, net);
      a.Net = net;
      NetSt = Describe(a.Zone, a.Net, 0);
      break;
    }
    case 'N': {
      std::uint16_t node = a.Node, point = a.Point;
      DumpNodes(a.Zone, a.Net, node, point);
      a.Node = node;
      a.Point = point;
      NodeSt = Describe(a.Zone, a.Net, a.Node);
      break;
    }
    case 'S':
      // An accepted hit is confirmed at once, without another pass through the menu.
      if (SysopSearch(a)) VerifyAndExit();
      break;
    case 'H':
      DumpHelp(kNetMailHelpFile);
      break;
    case 'Q':
      Finished = true;
      break;
    default:
      break;  // not a command (a single digit included): the menu again
  }
}

// On failure neither flag changes and no message is written here, so the loop in Run shows the
// menu again and the caller can choose another address.
void AddressDialogue::VerifyAndExit() {
  if (NodeList.GetCost(NodeAddress.Zone, NodeAddress.Net, NodeAddress.Node, Cost)) {
    Result = true;
    Finished = true;
  }
}

void AddressDialogue::DisplayAddressMenu() {
  TSubTexts& sub = Out().Display.SubText;
  WriteEmptyLine();
  // The three menu lines all take their text from sub[1], so each value has to be set directly
  // before its own prompt is written.
  sub[1] = platform::Pad(Num(NodeAddress.Zone), kMenuNumberWidth) + ZoneSt;
  WriteLnPrompt(tfNetZoneP);
  sub[1] = platform::Pad(Num(NodeAddress.Net), kMenuNumberWidth) + NetSt;
  WriteLnPrompt(tfNetNetP);
  std::string node = Num(NodeAddress.Node);
  // Node 12 with point 3 shows as 12.3, with point 0 as plain 12. The longest text, 65535.65535,
  // has 11 characters and fits the column of 12.
  if (NodeAddress.Point != 0) node += "." + Num(NodeAddress.Point);
  if (node.size() > kMenuNumberWidth) node.resize(kMenuNumberWidth);
  sub[1] = platform::Pad(node, kMenuNumberWidth) + NodeSt;
  WriteLnPrompt(tfNetNodeP);
  WriteEmptyLine();
}

void AddressDialogue::DumpZones(std::uint16_t& NewZone) {
  TSubTexts& sub = Out().Display.SubText;
  WriteLnPrompt(tfListZones);
  WriteEmptyLine();

  TFileBlock& db = NodeList.FidoDB;
  std::int32_t ref = 0;
  std::string key;
  db.ClearKey(nodelist::ZoneKey);
  // The step in the loop header also runs on continue, so a record that cannot be read is passed
  // over instead of being tried again.
  for (bool more = db.NextKey(nodelist::ZoneKey, ref, key); more && !OutputStopped() && Online();
       more = db.NextKey(nodelist::ZoneKey, ref, key)) {
    db.GetRec(ref, AsBuffer(NodeList.NodeRec));
    if (!IsamOK) continue;
    const std::uint16_t zone = NodeList.NodeRec.Entry.Zone;
    sub[1] = platform::Pad(Num(zone), 5);
    sub[2] = NodeList.GetAddress(zone, 0, 0, gaLong);
    WriteLnPrompt(tfZoneName);
  }

  WriteEmptyLine();
  // The current zone goes in as the starting answer. NewZone is assigned only after VerifyAddress
  // accepts the number, so a failed read, a lost caller or an unknown zone leaves the selection as
  // it was.
  std::uint16_t answer = NewZone;
  if (!ReadWord(PromptText(tfGetZone), kWordInputMax, 0, 0xFFFF, answer) || !Online()) return;
  if (NodeList.VerifyAddress(answer, 0, 0)) {
    NewZone = answer;
  } else {
    WriteLnPrompt(tfInvalidZone);
  }
}

void AddressDialogue::DumpNets(std::uint16_t Zone, std::uint16_t& NewNet) {
  Out().Display.SubText[1] = Num(Zone);
  WriteLnPrompt(tfNetNodeList);
  WriteEmptyLine();

  TFileBlock& db = NodeList.FidoDB;
  const std::string zone_key = WordToKey(Zone);
  std::int32_t ref = 0;
  std::string key = BuildZoneNetKey(Zone, 0);
  // Starting from net 0 lands on the first entry of the zone, or on a later zone when this one has
  // none. The key found comes back in key, and comparing its first two bytes with the zone ends
  // the list at the zone boundary.
  db.SearchKey(nodelist::ZoneNetKey, ref, key);
  for (bool more = IsamOK; more && key.compare(0, 2, zone_key) == 0 && !OutputStopped() && Online();
       more = db.NextKey(nodelist::ZoneNetKey, ref, key)) {
    db.GetRec(ref, AsBuffer(NodeList.NodeRec));
    if (!IsamOK) continue;
    // Copied out before GetAddress runs on the same NodeList, so the fields used below do not
    // depend on what that lookup leaves in NodeRec.
    const NodeListEntryLayout e = NodeList.NodeRec.Entry;
    WritePrompt(e.NodeMode == ntNet ? tfFidoNet : tfFidoRegion);
    WriteLnData(platform::Pad(Num(e.Net), 6) + NodeList.GetAddress(Zone, e.Net, 0, gaLong));
  }

  WriteEmptyLine();
  std::uint16_t answer = NewNet;
  if (!ReadWord(PromptText(tfGetNet), kWordInputMax, 0, 0xFFFF, answer) || !Online()) return;
  if (NodeList.VerifyAddress(Zone, answer, 0)) {
    NewNet = answer;
  } else {
    WriteLnPrompt(tfInvalidNet);
  }
}

void AddressDialogue::DumpNodes(std::uint16_t Zone, std::uint16_t Net, std::uint16_t& NewNode,
                                std::uint16_t& NewPoint) {
  TSubTexts& sub = Out().Display.SubText;
  sub[1] = Num(Zone);
  sub[2] = Num(Net);
  WriteLnPrompt(tfListZoneNode);
  WriteEmptyLine();

  TFileBlock& db = NodeList.FidoDB;
  // Four bytes, two for the zone and two for the net, bound the listing: for 2:280 the walk ends
  // at the first key of 2:281 or beyond.
  const std::string prefix = BuildZoneNetKey(Zone, Net);
  std::int32_t ref = 0;
  std::string key = BuildZoneNetNodeKey(Zone, Net, 0, 0);
  db.SearchKey(nodelist::ZoneNetNodeKey, ref, key);
  for (bool more = IsamOK; more && key.compare(0, 4, prefix) == 0 && !OutputStopped() && Online();
       more = db.NextKey(nodelist::ZoneNetNodeKey, ref, key)) {
    db.GetRec(ref, AsBuffer(NodeList.NodeRec));
    if (!IsamOK) continue;
    const std::uint16_t node = NodeList.NodeRec.Entry.Node;
    // Looking the entry up again leaves key 1 on it, so NextKey goes on
    // from here.
    const std::string description = NodeList.GetAddress(Zone, Net, node, gaLong);
    if (description.empty()) continue;
    sub[1] = platform::Pad(Num(node), 6);
    sub[2] = description;
    WriteLnPrompt(tfFidoNode);
  }

  WriteEmptyLine();
  // Unlike the zone and net questions this one starts empty, so Enter alone leaves node and point
  // unchanged.
  std::string entry;
  ReadStringCustom(PromptText(tfGetNode), kNodeInputMax, DefEdit, kNodeEntryChars, entry, kNodeInputMax);
  if (!Online() || entry.empty()) return;

  // The point starts as the current one and is replaced only when a dot is typed: with point 3
  // selected, 12 gives 12.3, while 12.0 gives node 12 without a point.
  std::optional<std::uint16_t> node, point = NewPoint;
  const std::size_t dot = entry.find('.');
  if (dot == std::string::npos) {
    node = ToWord(entry);
  } else {
    node = ToWord(std::string_view(entry).substr(0, dot));
    point = ToWord(std::string_view(entry).substr(dot + 1));
  }
  // Both numbers must convert before the nodelist is asked. Only zone, net and node are looked up;
  // the point is taken as typed.
  if (node && point && NodeList.VerifyAddress(Zone, Net, *node)) {
    NewNode = *node;
    NewPoint = *point;
  } else {
    WriteLnPrompt(tfInvalidNode);
  }
}

bool AddressDialogue::SysopSearch(NodeAddressType& SysopNodeAddress) {
  WriteEmptyLine();
  std::string name;
  ReadString(PromptText(tfGetFidoSysop), kSysopInputMax, DefEditUpCase, name, kSysopInputMax);
  name = platform::StUpcase(name);  // a stacked answer comes as typed
  if (!Online() || name.empty()) return false;
  WriteEmptyLine();

  TFileBlock& db = NodeList.FidoDB;
  std::int32_t ref = 0;
  std::string key = BuildSysopKey(name);
  db.SearchKey(nodelist::SysopKey, ref, key);
  bool more = IsamOK;
  // Captures key by reference, so each call tests the entry SearchKey or NextKey found last. The
  // name may stand anywhere in the unpacked key, but the walk begins at the name's place in the
  // index and ends at the first key without it, so matches elsewhere in the index are not reached.
  const auto matches = [&] { return Unpack6BitKeyUC(key).find(name) != std::string::npos; };
  if (!more || !matches()) {
    Out().Display.SubText[1] = name;
    WriteLnPrompt(tfNetNameNotFound);
    return false;
  }

  bool accepted = false;
  while (!accepted && more) {
    if (!matches() || !Online()) break;
    db.GetRec(ref, AsBuffer(NodeList.NodeRec));
    if (IsamOK) {
      const NodeListEntryLayout e = NodeList.NodeRec.Entry;
      const std::string line = NodeList.GetAddress(e.Zone, e.Net, e.Node, gaSearch);
      WriteEmptyLine();
      WritePrompt(tfFoundNode);
      // The sysop and the system are set apart by ", ": run together they
      // would read as one name.
      WriteLnData(Num(e.Zone) + ":" + Num(e.Net) + "/" + Num(e.Node) + " - " + GetWord(line, 4) + ", " +
                  platform::Pad(GetWord(line, 2), kLongNameWidth) + GetWord(line, 3));
      // A yes counts only while the caller is still there. Any other outcome leaves accepted
      // false, and the walk moves on to the next entry.
      if (ReadYesNo(PromptText(tfCorrectBoard), false) && Online()) {
        SysopNodeAddress = NodeAddressType{e.Zone, e.Net, e.Node, e.Point};
        accepted = true;
      }
    }
    // Also reached after a failed read, which skips that record. When the entries run out the
    // search ends with false and SysopNodeAddress untouched.
    if (!accepted) more = db.NextKey(nodelist::SysopKey, ref, key);
  }
  return accepted;
}

}  // namespace qv
