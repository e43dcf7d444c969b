// Cost table; see nodelist_cost.h.
#include "nodelist/nodelist_cost.h"

#include <algorithm>

namespace qv {
namespace {

// Turns the text of a cost table into lookup containers and answers what a netmail message to one
// address costs. Parse splits the text into lines and words, checks each rule and files it by
// kind, and CostOf then searches those containers from the most specific to the default. Both pack
// an address into an integer key in the same way, so a change to one packing must be made in the
// other. Parse returns a table only when it added no error, with the phone prefixes sorted as
// CostOf needs them.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    // The blanks just skipped may have ended the line. A ';' counts only where a word starts, so
    // "50;x" stays one word and is then refused as an amount.
    if (i >= line.size() || line[i] == ';') break;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::optional<std::uint16_t> ParseWord(std::string_view s) {
  // Five digits make at most 99999, so v cannot overflow, and the check after the loop refuses
  // 65536 to 99999.
  if (s.empty() || s.size() > 5) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (v > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

// "Z", "Z:N" or "Z:N/F" exactly, as `parts` numbers.
bool ParseAddress(std::string_view s, int parts, std::uint16_t out[3]) {
  const char seps[2] = {':', '/'};
  for (int i = 0; i < parts; ++i) {
    // The last part takes the whole rest, so "2:280/5/1" leaves "5/1" for the node, which
    // ParseWord refuses at the slash.
    std::size_t end = s.size();
    if (i + 1 < parts) {
      end = s.find(seps[i]);
      if (end == std::string_view::npos) return false;
    }
    const auto v = ParseWord(s.substr(0, end));
    if (!v) return false;
    out[i] = *v;
    s = end < s.size() ? s.substr(end + 1) : std::string_view{};
  }
  return true;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool IsUnpublished(std::string_view phone) { return Lower(phone) == Lower(kUnpublishedPhone); }

}  // namespace

std::optional<std::int16_t> ParseCostAmount(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  // The sign is already off, so "-32768" passes with its five digits and a lone "-" is refused as
  // empty.
  if (text.empty() || text.size() > 5) return std::nullopt;
  std::int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (negative) v = -v;
  if (v > kMaxNetMailCost || v < kMinNetMailCost) return std::nullopt;
  return static_cast<std::int16_t>(v);
}

CostTable CostTable::Uniform(std::int16_t amount) {
  CostTable t;
  t.default_ = amount;
  return t;
}

std::size_t CostTable::RuleCount() const {
  return node_.size() + net_.size() + zone_.size() + phone_.size() + (unpublished_ ? 1 : 0) + 1;
}

std::optional<CostTable> CostTable::Parse(std::string_view text, std::vector<CostTableError>& errors) {
  CostTable t;
  bool have_default = false;
  // The caller's vector may already hold errors, so success is judged by whether it grew.
  const std::size_t errors_before = errors.size();
  std::uint32_t number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    const std::string_view line = text.substr(pos, end - pos);
    // On a last line without a newline this is one past the size, which ends the loop.
    pos = end + 1;
    ++number;

    const auto words = Words(line);
    if (words.empty() || words[0].front() == '#') continue;
    auto error = [&](std::string message) { errors.push_back({number, std::move(message)}); };

    const std::string kw = Lower(words[0]);
    // The count includes the keyword itself.
    const std::size_t want = (kw == "default" || kw == "unpublished") ? 2 : 3;
    if (kw != "default" && kw != "unpublished" && kw != "zone" && kw != "net" && kw != "node" &&
        kw != "phone") {
      error("unknown rule \"" + std::string(words[0]) + "\"");
      continue;
    }
    if (words.size() != want) {
      error("\"" + kw + "\" takes " + std::to_string(want - 1) + (want == 2 ? " word" : " words") +
            " after it");
      continue;
    }
    const auto amount = ParseCostAmount(words.back());
    if (!amount) {
      error("amount \"" + std::string(words.back()) + "\" is not a whole number of hundredths in -32768..32767");
      continue;
    }
    auto duplicate = [&](bool inserted) {
      if (!inserted)
        error("a \"" + kw + "\" rule for " + std::string(want == 2 ? "it" : words[1]) + " is given twice");
    };

    std::uint16_t a[3] = {};
    if (kw == "default") {
      duplicate(!have_default);
      have_default = true;
      t.default_ = *amount;
    } else if (kw == "unpublished") {
      duplicate(!t.unpublished_);
      t.unpublished_ = *amount;
    } else if (kw == "phone") {
      const std::string prefix(words[1]);
      // Only an identical prefix is a duplicate; "1-" and "1-800-" may stand together, as the
      // longer one is tried first.
      const bool fresh =
          std::none_of(t.phone_.begin(), t.phone_.end(), [&](const auto& p) { return p.first == prefix; });
      duplicate(fresh);
      if (fresh) t.phone_.emplace_back(prefix, *amount);
    } else {
      const int parts = kw == "zone" ? 1 : kw == "net" ? 2 : 3;
      if (!ParseAddress(words[1], parts, a)) {
        static const char* kForms[] = {"ZONE", "ZONE:NET", "ZONE:NET/NODE"};
        error("\"" + std::string(words[1]) + "\" is not an address of the form " + kForms[parts - 1]);
        continue;
      }
      if (parts == 1) duplicate(t.zone_.emplace(a[0], *amount).second);
      // The zone fills the high 16 bits, so 2:280 becomes 2 * 65536 + 280 = 131352. It is widened
      // before the shift because a 16-bit value would be promoted to a signed int, too small for
      // high zones.
      if (parts == 2) duplicate(t.net_.emplace((std::uint32_t{a[0]} << 16) | a[1], *amount).second);
      if (parts == 3)
        duplicate(t.node_.emplace((std::uint64_t{a[0]} << 32) | (std::uint64_t{a[1]} << 16) | a[2], *amount)
                      .second);
    }
  }
  // Known only after the last line, so it carries line number 0, for the table as a whole.
  if (!have_default) errors.push_back({0, "the cost table has no \"default\" rule"});
  if (errors.size() != errors_before) return std::nullopt;
  // CostOf stops at the first prefix that matches, so longer ones must come first. The order among
  // equal lengths does not matter, since two different prefixes of one length cannot both match a
  // number.
  std::stable_sort(t.phone_.begin(), t.phone_.end(),
                   [](const auto& x, const auto& y) { return x.first.size() > y.first.size(); });
  return t;
}

std::int16_t CostTable::CostOf(std::uint16_t zone, std::uint16_t net, std::uint16_t node,
                               std::string_view phone) const {
  if (!node_.empty()) {
    const auto it = node_.find((std::uint64_t{zone} << 32) | (std::uint64_t{net} << 16) | node);
    if (it != node_.end()) return it->second;
  }
  if (!net_.empty()) {
    const auto it = net_.find((std::uint32_t{zone} << 16) | net);
    if (it != net_.end()) return it->second;
  }
  if (!zone_.empty()) {
    const auto it = zone_.find(zone);
    if (it != zone_.end()) return it->second;
  }
  for (const auto& [prefix, amount] : phone_)
    if (StartsWith(phone, prefix)) return amount;
  // Phone rules come first, so a rule for the prefix "-" takes "-Unpublished-" before this one is
  // reached.
  if (unpublished_ && IsUnpublished(phone)) return *unpublished_;
  return default_;
}

}  // namespace qv
