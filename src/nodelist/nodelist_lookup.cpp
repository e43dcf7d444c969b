#include "nodelist/nodelist_lookup.h"

#include "data/isam/isam.h"
#include "nodelist/parse_node_input.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "support/errprocs.h"
#include "records/visit_state.h"

namespace qv {
namespace {

constexpr std::string_view kDataFileName = "RURODOVU.DAT";

// The header's file name must name a file in the nodelist directory: a name
// with a drive or directory part would send the door reading elsewhere.
bool PlainFileName(std::string_view name) {
  return !name.empty() && name.find_first_of(":\\/") == std::string_view::npos;
}

}  // namespace

void TNodeListDB::GetCreateInfo(std::int32_t& rec_len, int& num_keys, IsamIndDescr& keys) {
  rec_len = 0;
  num_keys = 0;
  keys = IsamIndDescr{};
}

std::string GetNodeListPath() {
  std::string path = platform::GetEnvironmentString("QVNODELIST");
  if (path.empty()) return Visit().MqConfig.NodeInfoPath.str();
  if (path.back() != '\\') path += '\\';
  return path;
}

std::string GetWord(std::string_view S, int WordNum) {
  if (WordNum < 0) return {};
  std::size_t start = 0;
  for (int i = 0; i < WordNum; ++i) {
    const std::size_t comma = S.find(',', start);
    if (comma == std::string_view::npos) return {};
    start = comma + 1;
  }
  const std::size_t end = S.find(',', start);
  return std::string(S.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

void GetOriginAddress(NodeAddressType& MAddr) {
  // The whole value is parsed: cutting it first could keep a different but
  // valid address ("21:1234/12345.12345" cut to 17 names point 123).
  const std::string value = platform::GetEnvironmentString("QVFADDR");
  if (!value.empty()) ParseNodeInput(value, MAddr, false);
}

NodeListLookup::~NodeListLookup() { Close(); }

bool NodeListLookup::Fail(std::string_view why) {
  if (ShowUnavailable) ShowUnavailable();
  NoteError(why);
  NodeListText.reset();
  if (FidoDB.IsOpen()) FidoDB.Done();
  return false;
}

bool NodeListLookup::Open(NodeAddressType& MAddr) {
  const std::string dir = GetNodeListPath();
  if (!platform::CurrentFs().Exists(dir + std::string(kDataFileName))) return Fail(kNoNodeListDb);

  const TZaveVadiRec& cfg = Visit().MqConfig;
  const bool opened = FidoDB.Init(dir + std::string(kNodeListDbName), cfg.DatabaseMode != dbNone,
                                  cfg.Network != NoNet, nodelist::ZoneNetNodeKey, kNodeListRecLen);
  if (!opened || !IsamOK || !FidoDB.IsOpen()) return Fail(kNoNodeListDb);
  // Another file block under this name (another record length, fewer keys)
  // is no nodelist: reading it would fail inside the lookups instead.
  if (BTDatLen(FidoDB.IFBPtr) != kNodeListRecLen || BTNrOfKeys(FidoDB.IFBPtr) < kNodeListNumKeys) {
    return Fail(kNoNodeListDb);
  }

  // A file block without record 1, or with record 1 on the free chain, has
  // no header to read.
  if (BTFileLen(FidoDB.IFBPtr) < kNodeListHeaderRef) return Fail(kNoNodeListName);
  FidoDB.GetRec(kNodeListHeaderRef, AsBuffer(NodeRec));
  if (!IsamOK || NodeRec.Status != 0) return Fail(kNoNodeListName);

  const std::string name = NodeRec.Header.NodeListFile.str();
  if (!PlainFileName(name) || platform::OpenTextFile(dir + name, NodeListText) != platform::kDosOk) {
    return Fail(kNoNodeListFile);
  }

  GetOriginAddress(MAddr);
  return true;
}

void NodeListLookup::Close() {
  NodeListText.reset();
  if (FidoDB.IsOpen()) FidoDB.Done();
}

bool NodeListLookup::ReadEntry(std::uint16_t Zone, std::uint16_t Net, std::uint16_t Node) {
  std::int32_t ref = 0;
  if (!FidoDB.FindKey(nodelist::ZoneNetNodeKey, ref, BuildZoneNetNodeKey(Zone, Net, Node))) return false;
  FidoDB.GetRec(ref, AsBuffer(NodeRec));
  return IsamOK;
}

bool NodeListLookup::VerifyAddress(std::uint16_t Zone, std::uint16_t Net, std::uint16_t Node) {
  std::int32_t ref = 0;
  return FidoDB.FindKey(nodelist::ZoneNetNodeKey, ref, BuildZoneNetNodeKey(Zone, Net, Node));
}

bool NodeListLookup::GetCost(std::uint16_t Zone, std::uint16_t Net, std::uint16_t Node, std::int16_t& Cost) {
  if (!ReadEntry(Zone, Net, Node)) return false;
  Cost = NodeRec.Entry.Cost;
  return true;
}

std::string NodeListLookup::GetAddress(std::uint16_t Zone, std::uint16_t Net, std::uint16_t Node,
                                       GetAddrType GetType) {
  if (!NodeListText || !ReadEntry(Zone, Net, Node)) return {};
  const std::int32_t offset = NodeRec.Entry.NodeOffset;
  if (offset < 0 || !platform::TextSeek(*NodeListText, static_cast<std::uint64_t>(offset))) return {};
  std::string line;
  if (!NodeListText->ReadLine(line, kNodeLineMax)) return {};
  for (char& c : line) {
    if (c == '_') c = ' ';
  }
  switch (GetType) {
    case gaShort:
      return GetWord(line, 2);
    case gaLong:
      return platform::Pad(GetWord(line, 2), kLongNameWidth) + GetWord(line, 3);
    case gaSearch:
      return line;
  }
  return {};
}

}  // namespace qv
