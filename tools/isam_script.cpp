// qvtool isam run: one engine operation per script line on one open file
// block, one result line per operation.
#include <charconv>
#include <istream>
#include <map>
#include <ostream>
#include <sstream>
#include <vector>

#include "data/isam/isam.h"
#include "data/isam/isam_net.h"
#include "isam_tool.h"

namespace qv::tool::isam {

namespace {

// Describes the most recent engine call, so it has to follow the operation directly.
std::string Status() {
  if (IsamOK) return "IsamOK";
  return "IsamError " + std::to_string(IsamError) + " " + IsamErrorMessage(IsamError);
}

// Accepts only a complete 32-bit number; trailing characters and values out of range give nothing.
std::optional<std::int32_t> Int(const std::string& s) {
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Works on a block that RunScript opens and closes; only the positions are kept from line to line.
struct Runner {
  IsamFileBlockPtr fb = nullptr;
  // The caller's in-out key and reference of each key, as a program keeps
  // them between NextKey calls.
  std::map<int, std::pair<std::string, std::int32_t>> position;

  // Returns the result line, or nothing when the line is not understood.
  std::optional<std::string> Execute(const std::vector<std::string>& w) {
    // Needs at least one word, which RunScript ensures by skipping blank lines.
    const std::string& op = w[0];
    // A missing word and a malformed one both give nothing, so each operation can test its
    // arguments in one condition.
    auto arg_int = [&](std::size_t i) { return i < w.size() ? Int(w[i]) : std::nullopt; };
    auto arg_hex = [&](std::size_t i) { return i < w.size() ? FromHex(w[i]) : std::nullopt; };
    // Read for every operation but tested only by those that take a key number; for others the
    // first argument may be a record number or hex data.
    const auto k = arg_int(1);
    if (op == "add" || op == "del") {
      const auto key = arg_hex(2);
      const auto ref = arg_int(3);
      if (w.size() != 4 || !k || !key || !ref) return std::nullopt;
      if (op == "add") {
        BTAddKey(fb, *k, *ref, *key);
      } else {
        BTDeleteKey(fb, *k, *ref, *key);
      }
      return Status();
    }
    if (op == "find") {
      const auto key = arg_hex(2);
      if (w.size() != 3 || !k || !key) return std::nullopt;
      std::int32_t ref = 0;
      BTFindKey(fb, *k, ref, *key);
      // Stored even when the key is not found, so a following "next" starts from the key that was
      // asked for. "search" and "next" store only on success.
      position[*k] = {*key, ref};
      return IsamOK ? Status() + " ref " + std::to_string(ref) : Status();
    }
    if (op == "search" || op == "next") {
      std::string key;
      std::int32_t ref = 0;
      if (op == "search") {
        const auto hex = arg_hex(2);
        if (w.size() != 3 || !k || !hex) return std::nullopt;
        key = *hex;
        BTSearchKey(fb, *k, ref, key);
      } else {
        if (w.size() != 2 || !k) return std::nullopt;
        // The first "next" on a key with no stored position starts from an empty key and reference
        // 0, which the map creates here.
        std::tie(key, ref) = position[*k];
        BTNextKey(fb, *k, ref, key);
      }
      // Leaving here keeps the old position, so a "next" that fails at the end does not lose the
      // last entry.
      if (!IsamOK) return Status();
      position[*k] = {key, ref};
      return Status() + " key " + ToHex(key) + " ref " + std::to_string(ref);
    }
    if (op == "clear" || op == "used") {
      if (w.size() != 2 || !k) return std::nullopt;
      if (op == "clear") {
        BTClearKey(fb, *k);
        return Status();
      }
      const std::int32_t used = BTUsedKeys(fb, *k);
      return IsamOK ? Status() + " " + std::to_string(used) : Status();
    }
    if (op == "get" || op == "delrec") {
      const auto ref = arg_int(1);
      if (w.size() != 2 || !ref) return std::nullopt;
      if (op == "delrec") {
        BTDeleteRec(fb, *ref);
        return Status();
      }
      // The buffer must have the block's full record length before BTGetRec fills it.
      std::string data(static_cast<std::size_t>(BTDatLen(fb)), '\0');
      BTGetRec(fb, *ref, std::span(reinterpret_cast<std::uint8_t*>(data.data()), data.size()), false);
      return IsamOK ? Status() + " data " + ToHex(data) : Status();
    }
    if (op == "put" || op == "addrec") {
      const bool put = op == "put";
      // "addrec" takes no record number; the 0 only satisfies the shared test below, and the
      // engine supplies the real one.
      const auto ref = put ? arg_int(1) : std::optional<std::int32_t>(0);
      auto data = arg_hex(put ? 2 : 1);
      if (w.size() != (put ? 3u : 2u) || !ref || !data) return std::nullopt;
      // Data shorter than the record is padded with zeros.
      const auto len = static_cast<std::size_t>(BTDatLen(fb));
      // This is a result and not a misunderstood line, so the script's exit code stays as it is.
      // With records of 8 bytes, 9 bytes are refused and 2 are followed by 6 zeros.
      if (data->size() > len)
        return "refused: " + std::to_string(data->size()) + " bytes for a record of " + std::to_string(len);
      data->resize(len, '\0');
      const std::span bytes(reinterpret_cast<const std::uint8_t*>(data->data()), data->size());
      if (put) {
        BTPutRec(fb, *ref, bytes, false);
        return Status();
      }
      std::int32_t new_ref = 0;
      BTAddRec(fb, new_ref, bytes);
      return IsamOK ? Status() + " ref " + std::to_string(new_ref) : Status();
    }
    if (op == "lock" || op == "unlock") {
      if (w.size() != 1) return std::nullopt;
      if (op == "lock") {
        BTLockFileBlock(fb);
      } else {
        BTUnLockFileBlock(fb);
      }
      return Status();
    }
    return std::nullopt;
  }
};

}  // namespace

// An engine error in an operation shows only in its own result line. The exit code becomes
// kExitCannot when the open or close fails or a line is not understood, and the script continues
// after such a line.
int RunScript(const std::string& name, NetSupportType net, bool save, std::istream& script,
              std::ostream& out) {
  BTInitIsam(net, 0x40000000, 0);
  IsamInstallNetModule();
  Runner r;
  BTOpenFileBlock(r.fb, name, false, false, save, net != NoNet);
  if (!IsamOK) {
    out << "open: " << Status() << "\n";
    BTExitIsam();
    return kExitCannot;
  }
  int rc = kExitOk;
  std::string line;
  while (std::getline(script, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    // Words are split at white space, so none is empty and w[0][0] exists. This is also why empty
    // hex data has to be written as "-".
    if (w.empty() || w[0][0] == '#') continue;
    const auto result = r.Execute(w);
    if (!result) {
      out << line << ": not understood\n";
      rc = kExitCannot;
      continue;
    }
    out << line << ": " << *result << "\n";
  }
  BTCloseFileBlock(r.fb);
  // The status of the close is printed and tested before BTExitIsam, while it still belongs to the
  // close.
  out << "close: " << Status() << "\n";
  if (!IsamOK) rc = kExitCannot;
  BTExitIsam();
  return rc;
}

}  // namespace qv::tool::isam
