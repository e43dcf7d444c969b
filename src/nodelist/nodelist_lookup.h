// The door's run-time view of the nodelist: where RURODOVU and its text file
// are, opening and closing them for one address dialogue, and the lookups
// the dialogue is built from (does an address exist, what does it cost, how
// is it described).
//
// Invariants:
//  1. The door only reads the nodelist files: it never creates, writes or
//     repairs either of them (a missing database is reported, not made).
//  2. Every lookup reads into the one record buffer NodeRec; a caller that
//     needs a record's fields across another lookup copies them first.
//  3. Lookups by key 1 leave key 1 positioned on the address looked up, so a
//     walk along key 1 that looks up the entry it stands on goes on from
//     there.
//  4. A description that cannot be read (line past the end of the text,
//     read error) is empty; it never makes the address invalid or unpriced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "data/databases.h"
#include "nodelist/nodelist_record.h"
#include "platform/text_file.h"
#include "records/qvtype_basic.h"

namespace qv {

// How GetAddress describes an address.
enum GetAddrType : std::uint8_t {
  gaShort = 0,   // the system name
  gaLong = 1,    // the system name filled to 31, then the location
  gaSearch = 2,  // the whole nodelist line
};

inline constexpr std::size_t kLongNameWidth = 31;
// Longest nodelist line the door reads; the rest of a longer line is skipped.
inline constexpr std::size_t kNodeLineMax = 255;

// Failure texts of the opening, as logged.
inline constexpr std::string_view kNoNodeListDb = "Unable to open nodelist database.";
inline constexpr std::string_view kNoNodeListName = "Unable to get nodelist name.";
inline constexpr std::string_view kNoNodeListFile = "Unable to open nodelist file.";

// The nodelist file block. It is opened only when it exists; should it vanish
// between that check and the open, creating it is refused (a record length of
// 0 fails before any file is touched), so the door never makes an empty
// nodelist of its own.
class TNodeListDB : public TFileBlock {
 public:
  void GetCreateInfo(std::int32_t& rec_len, int& num_keys, IsamIndDescr& keys) override;
};

// The directory of the nodelist files, ending in a backslash: QVNODELIST
// (a backslash added when it has none) or, when that is absent or empty, the
// configuration's NodeInfoPath as stored.
std::string GetNodeListPath();

// Field WordNum (from 0) of a comma-separated line; empty when the line has
// fewer fields.
std::string GetWord(std::string_view S, int WordNum);

// The origin address from QVFADDR, parsed by the address grammar into MAddr
// starting from its current value. An absent, empty or unparsable value
// leaves MAddr unchanged. The address is not looked up.
void GetOriginAddress(NodeAddressType& MAddr);

// The two open nodelist files and the record buffer of one dialogue.
class NodeListLookup {
 public:
  NodeListLookup() = default;
  ~NodeListLookup();
  NodeListLookup(const NodeListLookup&) = delete;
  NodeListLookup& operator=(const NodeListLookup&) = delete;

  // Opens the database and its text file and sets MAddr from QVFADDR. On
  // failure ShowUnavailable runs (the dialogue shows the caller
  // tfNetMailNotAvail), the reason is noted as a non-fatal error, whatever
  // was opened is closed, and the result is false.
  bool Open(NodeAddressType& MAddr);
  // Closes the text file (errors ignored), then the file block. Safe to call
  // when nothing is open.
  void Close();
  bool IsOpen() const { return FidoDB.IsOpen() && NodeListText != nullptr; }

  // zone:net/node (point 0) has a record under key 1.
  bool VerifyAddress(std::uint16_t Zone, std::uint16_t Net, std::uint16_t Node);
  // The record's Cost; false and Cost unchanged when there is none.
  bool GetCost(std::uint16_t Zone, std::uint16_t Net, std::uint16_t Node, std::int16_t& Cost);
  // The address described from its own line, underscores shown as blanks;
  // empty when it has no record or its line cannot be read.
  std::string GetAddress(std::uint16_t Zone, std::uint16_t Net, std::uint16_t Node, GetAddrType GetType);

  // What the caller is told when the nodelist cannot be used; empty: nothing.
  std::function<void()> ShowUnavailable;
  TNodeListDB FidoDB;
  std::unique_ptr<platform::TextFile> NodeListText;
  NodeListType NodeRec;

 private:
  // FindKey(1) of zone:net/node.0 and GetRec into NodeRec.
  bool ReadEntry(std::uint16_t Zone, std::uint16_t Net, std::uint16_t Node);
  // Runs ShowUnavailable, notes `why`, closes the file block; false.
  bool Fail(std::string_view why);
};

}  // namespace qv
