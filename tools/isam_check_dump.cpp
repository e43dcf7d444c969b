// qvtool isam check / dump / create.
#include <charconv>
#include <iostream>
#include <vector>

#include "data/isam/isam.h"
#include "data/isam/isam_check.h"
#include "command_line.h"
#include "isam_tool.h"

namespace qv::tool::isam {

namespace {

std::optional<long> ParseNumber(std::string_view s) {
  long v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string EngineStatus() {
  return "IsamError " + std::to_string(IsamError) + " " + IsamErrorMessage(IsamError);
}

}  // namespace

int Check(const std::string& name, std::ostream& out) {
  const IsamCheckReport r = IsamCheckFileBlock(name);
  for (const auto& p : r.problems) out << p << "\n";
  if (r.problems_found > static_cast<std::int64_t>(r.problems.size())) {
    out << "... and " << r.problems_found - static_cast<std::int64_t>(r.problems.size())
        << " more problems\n";
  }
  if (r.unreadable) {
    out << name << ": cannot be read\n";
    return kExitCannot;
  }
  if (!r.consistent()) {
    out << name << ": " << r.problems_found << " problems\n";
    return kExitProblems;
  }
  out << name << ": consistent";
  for (std::size_t k = 0; k < r.entries.size(); ++k) out << (k == 0 ? ", entries " : " ") << r.entries[k];
  out << "\n";
  return kExitOk;
}

int Dump(const std::string& name, std::optional<int> key, std::ostream& out) {
  BTInitIsam(NoNet, 0x40000000, 0);
  IsamFileBlockPtr fb = nullptr;
  BTOpenFileBlock(fb, name, true, false, false, false);
  if (!IsamOK) {
    out << name << ": " << EngineStatus() << "\n";
    BTExitIsam();
    return kExitCannot;
  }
  int rc = kExitOk;
  const int keys = BTNrOfKeys(fb);
  if (key && (*key < 1 || *key > keys)) {
    out << name << ": no key " << *key << " (the file block has " << keys << ")\n";
    rc = kExitCannot;
  }
  for (int k = key.value_or(1); rc == kExitOk && k <= (key ? *key : keys); ++k) {
    BTClearKey(fb, k);
    std::string entry;
    std::int32_t ref = 0;
    for (;;) {
      BTNextKey(fb, k, ref, entry);
      if (!IsamOK) break;
      out << k << " " << ToHex(entry) << " " << ref << "\n";
    }
    if (IsamError != kIsamNoLargerKey) {
      out << name << ": key " << k << ": " << EngineStatus() << "\n";
      rc = kExitCannot;
    }
  }
  BTCloseFileBlock(fb);
  BTExitIsam();
  return rc;
}

void DefineCreate(CLI::App& app, CreateRequest& request) {
  app.add_option("NAME", request.Name, "the file block's name without extension")->required();
  app.add_option("--reclen", request.RecLen, "the data record length, at least " + std::to_string(IsamMinRecLen))
      ->required();
  app.add_option("--key", request.Keys, "a key of LEN bytes, LEN:dup when it allows duplicates; once per key")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

int Create(const Args& args, std::ostream& err) {
  CLI::App app{"Creates an empty ISAM file block: NAME.DAT and NAME.IX.", "qvtool isam create"};
  CreateRequest request;
  DefineCreate(app, request);
  if (const auto rc = ParseCommandLine(app, args, std::cout, err)) return *rc;
  return Create(request, err);
}

int Create(const CreateRequest& request, std::ostream& err) {
  const std::optional<long> reclen = ParseNumber(request.RecLen);
  if (!reclen) {
    err << "qvtool isam create: bad record length '" << request.RecLen << "'\n";
    return kExitCannot;
  }
  std::vector<std::pair<int, bool>> keys;
  for (std::string value : request.Keys) {
    bool dup = false;
    if (const auto colon = value.find(':'); colon != std::string::npos) {
      if (value.substr(colon + 1) != "dup") {
        err << "qvtool isam create: bad key '" << value << "' (LEN or LEN:dup)\n";
        return kExitCannot;
      }
      dup = true;
      value.resize(colon);
    }
    const auto len = ParseNumber(value);
    if (!len || *len < 1 || *len > MaxKeyLen) {
      err << "qvtool isam create: key length '" << value << "' outside 1.." << MaxKeyLen << "\n";
      return kExitCannot;
    }
    keys.emplace_back(static_cast<int>(*len), dup);
  }
  if (*reclen < IsamMinRecLen || *reclen > 0x7FFFFFFF) {
    err << "qvtool isam create: --reclen of at least " << IsamMinRecLen << " is required\n";
    return kExitCannot;
  }
  if (keys.size() > static_cast<std::size_t>(MaxNrOfKeys)) {
    err << "qvtool isam create: at most " << MaxNrOfKeys << " keys\n";
    return kExitCannot;
  }
  IsamIndDescr descr{};
  for (std::size_t k = 0; k < keys.size(); ++k) {
    descr.Key[k].KeyL = static_cast<std::uint8_t>(keys[k].first);
    descr.Key[k].AllowDupK = keys[k].second;
  }
  BTCreateFileBlock(request.Name, static_cast<std::int32_t>(*reclen), static_cast<int>(keys.size()), descr);
  if (!IsamOK) {
    err << request.Name << ": " << EngineStatus() << "\n";
    return kExitCannot;
  }
  return kExitOk;
}

}  // namespace qv::tool::isam
