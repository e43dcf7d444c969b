// The cost table: what a netmail message to a destination costs, read by the
// nodelist compiler and stored in each record's Cost. No I/O.
//
// Text format (COST.CFG), one rule a line, words separated by blanks, keywords
// in any case; empty lines and lines starting with ';' or '#' are ignored, and
// a word starting with ';' ends the line:
//
//   node ZONE:NET/NODE AMOUNT   one address (NODE 0: a net's or region's own record)
//   net ZONE:NET AMOUNT         every record of a net or region
//   zone ZONE AMOUNT            every record of a zone
//   phone PREFIX AMOUNT         records whose phone number begins with PREFIX
//   unpublished AMOUNT          records whose phone is -Unpublished-
//   default AMOUNT              everything else; required
//
// The most specific rule that matches wins, in the order above; among phone
// rules the longest matching prefix. AMOUNT is a whole number of hundredths
// of the currency unit, -32768..32767 (a signed 16-bit field in the database;
// a negative cost credits the caller, which the door honours). Each rule may be given once. Every error carries its line number,
// and a table with any error is refused as a whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

inline constexpr std::int16_t kMaxNetMailCost = 32767;
inline constexpr std::int16_t kMinNetMailCost = -32768;
inline constexpr std::string_view kUnpublishedPhone = "-Unpublished-";

struct CostTableError {
  std::uint32_t LineNumber = 0;  // 0: the table as a whole
  std::string Message;
};

class CostTable {
 public:
  // Every destination at one amount.
  static CostTable Uniform(std::int16_t amount);
  // Parses the text format; nullopt and at least one error when it is not valid.
  static std::optional<CostTable> Parse(std::string_view text, std::vector<CostTableError>& errors);

  std::int16_t CostOf(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                      std::string_view phone) const;

  std::int16_t DefaultCost() const { return default_; }
  std::size_t RuleCount() const;

 private:
  std::unordered_map<std::uint64_t, std::int16_t> node_;
  std::unordered_map<std::uint32_t, std::int16_t> net_;
  std::unordered_map<std::uint16_t, std::int16_t> zone_;
  std::vector<std::pair<std::string, std::int16_t>> phone_;  // longest prefix first
  std::optional<std::int16_t> unpublished_;
  std::int16_t default_ = 0;
};

// A cost amount as the cost file and the command line write it: an optional
// "-" and decimal digits, -32768..32767.
std::optional<std::int16_t> ParseCostAmount(std::string_view text);

}  // namespace qv
