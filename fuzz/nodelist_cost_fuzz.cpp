// The cost table reader on arbitrary COST.CFG text. The checks:
//   - a table is refused exactly when there is an error, and every error's
//     line number is a line of the text;
//   - the order of the lines does not matter: the text with its lines
//     reversed is refused or accepted alike and, accepted, costs every probe
//     the same;
//   - an accepted table costs every probe what a plain reading of its rules
//     says: node, then net, then zone, then the longest phone prefix, then
//     -Unpublished-, then the default;
//   - every amount written in decimal reads back as itself.
// The probes are the addresses and phone prefixes the rules name, their
// neighbours, and a few fixed ones.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "nodelist/nodelist_cost.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return lines;
}

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::string w;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    const char c = i < line.size() ? line[i] : ' ';
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!w.empty()) words.push_back(w);
      w.clear();
      continue;
    }
    if (w.empty() && c == ';') break;
    w += c;
  }
  return words;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  return s;
}

unsigned Num(std::string_view s) {
  unsigned v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

struct Probe {
  std::uint16_t zone, net, node;
  std::string phone;
};

// The rules of an accepted table, read plainly.
struct Model {
  std::map<std::tuple<unsigned, unsigned, unsigned>, int> node;
  std::map<std::pair<unsigned, unsigned>, int> net;
  std::map<unsigned, int> zone;
  std::map<std::string, int> phone;
  std::optional<int> unpublished;
  int fallback = 0;

  int CostOf(const Probe& p) const {
    if (auto it = node.find({p.zone, p.net, p.node}); it != node.end()) return it->second;
    if (auto it = net.find({p.zone, p.net}); it != net.end()) return it->second;
    if (auto it = zone.find(p.zone); it != zone.end()) return it->second;
    const std::string* best = nullptr;
    int cost = 0;
    for (const auto& [prefix, amount] : phone) {
      if (p.phone.starts_with(prefix) && (!best || prefix.size() > best->size())) best = &prefix, cost = amount;
    }
    if (best) return cost;
    if (unpublished && Lower(p.phone) == "-unpublished-") return *unpublished;
    return fallback;
  }
};

void Read(std::string_view text, Model& m, std::vector<Probe>& probes) {
  for (std::string_view line : SplitLines(text)) {
    const std::vector<std::string> w = Words(line);
    if (w.empty() || w[0][0] == '#') continue;
    const std::string kw = Lower(w[0]);
    const int amount = std::stoi(w.back());
    if (kw == "default") {
      m.fallback = amount;
    } else if (kw == "unpublished") {
      m.unpublished = amount;
    } else if (kw == "phone") {
      m.phone[w[1]] = amount;
      probes.push_back({1, 1, 1, w[1]});
      probes.push_back({1, 1, 1, w[1] + "5"});
      probes.push_back({1, 1, 1, w[1].substr(0, w[1].size() - 1)});
    } else {
      const std::string& a = w[1];
      const std::size_t colon = a.find(':'), slash = a.find('/');
      const unsigned z = Num(a.substr(0, colon));
      const unsigned n = colon == std::string::npos ? 0 : Num(a.substr(colon + 1, slash - colon - 1));
      const unsigned f = slash == std::string::npos ? 0 : Num(a.substr(slash + 1));
      if (kw == "zone") m.zone[z] = amount;
      if (kw == "net") m.net[{z, n}] = amount;
      if (kw == "node") m.node[{z, n, f}] = amount;
      for (unsigned d : {0u, 1u}) {
        probes.push_back({static_cast<std::uint16_t>(z), static_cast<std::uint16_t>(n),
                          static_cast<std::uint16_t>(f + d), "-Unpublished-"});
        probes.push_back({static_cast<std::uint16_t>(z), static_cast<std::uint16_t>(n + d),
                          static_cast<std::uint16_t>(f), "1-555"});
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> lines = SplitLines(text);

  std::vector<qv::CostTableError> errors;
  const std::optional<qv::CostTable> table = qv::CostTable::Parse(text, errors);
  Check(table.has_value() == errors.empty());
  for (const auto& e : errors) Check(e.LineNumber <= lines.size() && !e.Message.empty());

  std::string reversed;
  for (std::size_t i = lines.size(); i-- > 0;) (reversed += lines[i]) += '\n';
  std::vector<qv::CostTableError> reversed_errors;
  const std::optional<qv::CostTable> other = qv::CostTable::Parse(reversed, reversed_errors);
  Check(other.has_value() == table.has_value());
  Check(reversed_errors.size() == errors.size());

  for (int v = -32768; v <= 32767; v += 4093) Check(qv::ParseCostAmount(std::to_string(v)) == v);
  if (const auto a = qv::ParseCostAmount(text)) Check(qv::ParseCostAmount(std::to_string(*a)) == a);

  if (!table) return 0;
  Model model;
  std::vector<Probe> probes = {{0, 0, 0, ""}, {1, 1, 1, "-unpublished-"}, {65535, 65535, 65535, "9"}};
  Read(text, model, probes);
  Check(table->DefaultCost() == model.fallback);
  Check(table->RuleCount() == model.node.size() + model.net.size() + model.zone.size() + model.phone.size() +
                                  (model.unpublished ? 1 : 0) + 1);
  for (const Probe& p : probes) {
    const int cost = table->CostOf(p.zone, p.net, p.node, p.phone);
    Check(cost == model.CostOf(p));
    Check(other->CostOf(p.zone, p.net, p.node, p.phone) == cost);
  }
  return 0;
}
