// qvtool isam check / dump / create.
#include <charconv>
#include <memory>
#include <ostream>
#include <utility>
#include <iostream>
#include <vector>

#include "data/isam/isam.h"
#include "data/isam/isam_check.h"
#include "data/isam/isam_names.h"
#include "data/isam/isam_net.h"
#include "command_line.h"
#include "isam_tool.h"
#include "platform/file_system.h"
#include "platform/memory_file_system.h"

namespace qv::tool::isam {

namespace {

// The whole string must be the number: "12x" stops at the x and gives nothing, as do "" and a
// leading space. "-5" does parse, so callers check the range themselves.
std::optional<long> ParseNumber(std::string_view s) {
  long v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Reads the engine's global error, so it must be called before another engine call can change it.
std::string EngineStatus() {
  return "IsamError " + std::to_string(IsamError) + " " + IsamErrorMessage(IsamError);
}

// Entry counts follow key order: two keys with 5 and 7 entries give "consistent, entries 5 7", and
// a block without keys gives just "consistent".
std::string CheckSummary(const IsamCheckReport& r) {
  if (!r.consistent()) {
    std::string s = std::to_string(r.problems_found) + " problems";
    if (!r.problems.empty()) s += ", the first: " + r.problems.front();
    return s;
  }
  std::string s = "consistent";
  for (std::size_t k = 0; k < r.entries.size(); ++k)
    s += (k == 0 ? ", entries " : " ") + std::to_string(r.entries[k]);
  return s;
}

// The whole of a file, through the file layer in force.
bool ReadWhole(const std::string& name, std::vector<std::uint8_t>& bytes) {
  std::unique_ptr<platform::File> f;
  if (platform::CurrentFs().Open(name, platform::kModeSharedRead, f) != platform::kDosOk) return false;
  std::uint64_t size = 0;
  if (f->Size(size) != platform::kDosOk) return false;
  bytes.assign(static_cast<std::size_t>(size), 0);
  std::size_t got = 0;
  return f->Read(bytes.data(), bytes.size(), got) == platform::kDosOk && got == bytes.size();
}

// What the repair of the next opener would leave: the engine applies the
// journal to copies of the three files in memory, exactly as it would to
// the files, and the copies are checked. The files themselves are only read.
std::string RepairPreview(const std::string& name) {
  const auto names = IsamSplitFileNames(name);
  if (!names) return "cannot be tried (the name is too long)";
  platform::MemoryFileSystem copies;
  const std::string copy = "C:\\BLOCK";
  const std::pair<std::string, const char*> files[] = {
      {names->DatName, ".DAT"}, {names->IxName, ".IX"}, {names->DiaName, ".DIA"}};
  std::vector<std::uint8_t> bytes;
  for (const auto& [from, ext] : files) {
    // No index file: the block has no keys, or the opener refuses it.
    if (!ReadWhole(from, bytes)) {
      if (std::string_view(ext) == ".IX") continue;
      return "cannot be tried (" + from + " cannot be read)";
    }
    if (copies.WriteAll(copy + ext, bytes) != platform::kDosOk) return "cannot be tried (not enough memory)";
  }
  // From here on CurrentFs() is the memory copy. The real files must therefore be read before this
  // line, and the engine's repair writes cannot reach them after it.
  platform::ScopedFs use(copies);
  if (BTInitIsam(NoNet, 0x40000000, 0) == 0) return "cannot be tried (" + EngineStatus() + ")";
  IsamInstallNetModule();
  IsamFileBlockPtr fb = nullptr;
  // Opened for writing, since the repair has to change the copies, with save mode on and network
  // use off.
  BTOpenFileBlock(fb, copy, false, false, true, false);
  std::string result;
  if (IsamOK) {
    BTCloseFileBlock(fb);
    // The close is tested as well, because the check runs on the closed copy and would mean little
    // if closing had failed.
    if (IsamOK) {
      const IsamCheckReport r = IsamCheckFileBlock(copy);
      result = CheckSummary(r);
      // A repair that loses a slot says so.
      if (r.slots_on_no_chain > 0) {
        result += ", " + std::to_string(r.slots_on_no_chain) + " data slots on no free chain (the first: " +
                  std::to_string(r.first_slot_on_no_chain) + ")";
      }
    } else {
      result = "the block is not closed cleanly (" + EngineStatus() + ")";
    }
  } else {
    result = "none, the opener refuses the block (" + EngineStatus() + ")";
  }
  // The engine is reset while the memory file system is still in force; `use` and `copies` go away
  // only as the function returns.
  IsamResetEngine();
  return result;
}

}  // namespace

// The exit code follows a fixed order: kExitCannot for an unreadable block, then kExitProblems,
// then kExitOk. The notes about lost slots and unindexed records never change it.
int Check(const std::string& name, std::ostream& out, bool slots) {
  const IsamCheckReport r = IsamCheckFileBlock(name);
  for (const auto& p : r.problems) out << p << "\n";
  // What the format cannot call a problem: slots that look deleted but that
  // no chain reaches (lost), and, when asked, live records in no index.
  if (r.slots_on_no_chain > 0) {
    out << "note: " << r.slots_on_no_chain
        << " data slots are on no free chain and in no index though they hold a free-chain link "
           "(deleted records lost from the chain?), the first: "
        << r.first_slot_on_no_chain << "\n";
  }
  if (slots && r.records_in_no_index > 0) {
    out << "note: " << r.records_in_no_index << " records are in no index, the first: "
        << r.first_record_in_no_index << "\n";
  }
  // The list may hold fewer problems than were counted: with 130 found and 100 listed, this
  // reports 30 more.
  if (r.problems_found > static_cast<std::int64_t>(r.problems.size())) {
    out << "... and " << r.problems_found - static_cast<std::int64_t>(r.problems.size())
        << " more problems\n";
  }
  // Leaves before the repair preview, which needs to read the same files.
  if (r.unreadable) {
    out << name << ": cannot be read\n";
    return kExitCannot;
  }
  // The preview is information only. A block that the repair would make consistent still returns
  // kExitProblems if its files are inconsistent as they stand.
  if (r.journal_entries > 0) {
    out << name
        << ": the next opener, or under a network the next reader, repairs the file block from the journal "
           "first; after that repair: "
        << RepairPreview(name) << "\n";
  }
  if (!r.consistent()) {
    out << name << ": " << r.problems_found << " problems\n";
    return kExitProblems;
  }
  out << name << ": " << CheckSummary(r) << "\n";
  return kExitOk;
}

// Prints one line per index entry in key order: key number, key string in hex, data reference. An
// entry "AB" of key 1 with reference 7 becomes "1 4142 7".
int Dump(const std::string& name, std::optional<int> key, std::ostream& out) {
  BTInitIsam(NoNet, 0x40000000, 0);
  IsamFileBlockPtr fb = nullptr;
  // Read-only, so that a dump leaves the block as it found it.
  BTOpenFileBlock(fb, name, true, false, false, false);
  if (!IsamOK) {
    out << name << ": " << EngineStatus() << "\n";
    BTExitIsam();
    return kExitCannot;
  }
  int rc = kExitOk;
  const int keys = BTNrOfKeys(fb);
  // Keys count from 1. A bad number only sets rc, which keeps the loop below from starting while
  // the block is still closed at the end.
  if (key && (*key < 1 || *key > keys)) {
    out << name << ": no key " << *key << " (the file block has " << keys << ")\n";
    rc = kExitCannot;
  }
  // With a key given, both bounds are that key and the loop runs once; without one it covers 1 to
  // keys, and a block with no keys prints nothing.
  for (int k = key.value_or(1); rc == kExitOk && k <= (key ? *key : keys); ++k) {
    // Puts the key's position before its first entry, so the first BTNextKey delivers the smallest
    // one.
    BTClearKey(fb, k);
    std::string entry;
    std::int32_t ref = 0;
    for (;;) {
      BTNextKey(fb, k, ref, entry);
      if (!IsamOK) break;
      out << k << " " << ToHex(entry) << " " << ref << "\n";
    }
    // Running out of larger keys is the normal end of the walk. With any other error the listing
    // is incomplete, so the dump stops and returns kExitCannot.
    if (IsamError != kIsamNoLargerKey) {
      out << name << ": key " << k << ": " << EngineStatus() << "\n";
      rc = kExitCannot;
    }
  }
  BTCloseFileBlock(fb);
  BTExitIsam();
  return rc;
}

// Lengths are taken as strings, so the number checks and their messages stay in Create.
void DefineCreate(CLI::App& app, CreateRequest& request) {
  app.add_option("NAME", request.Name, "the file block's name without extension")->required();
  app.add_option("--reclen", request.RecLen, "the data record length, at least " + std::to_string(IsamMinRecLen))
      ->required();
  // One value per --key, with repeats collected in order. Without expected(1) the vector option
  // could also swallow the words after it, such as NAME in "--key 10 NAME".
  app.add_option("--key", request.Keys, "a key of LEN bytes, LEN:dup when it allows duplicates; once per key")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

int Create(const Args& args, std::ostream& err) {
  CLI::App app{"Creates an empty ISAM file block: NAME.DAT and NAME.IX.", "qvtool isam create"};
  CreateRequest request;
  DefineCreate(app, request);
  // A value here means that the run ends with that exit code; an empty result means the request is
  // filled.
  if (const auto rc = ParseCommandLine(app, args, std::cout, err)) return *rc;
  return Create(request, err);
}

// Every argument is checked before the engine is called, so a refused request creates no files.
int Create(const CreateRequest& request, std::ostream& err) {
  const std::optional<long> reclen = ParseNumber(request.RecLen);
  if (!reclen) {
    err << "qvtool isam create: bad record length '" << request.RecLen << "'\n";
    return kExitCannot;
  }
  std::vector<std::pair<int, bool>> keys;
  for (std::string value : request.Keys) {
    bool dup = false;
    // "10:dup" splits into length 10 and dup = true. The loop variable is a copy, so cutting it
    // leaves the request as it was.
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
  // Both bounds must hold before the value is narrowed to 32 bits for the engine.
  if (*reclen < IsamMinRecLen || *reclen > 0x7FFFFFFF) {
    err << "qvtool isam create: --reclen of at least " << IsamMinRecLen << " is required\n";
    return kExitCannot;
  }
  // Tested before the loop below uses the count to index descr.Key.
  if (keys.size() > static_cast<std::size_t>(MaxNrOfKeys)) {
    err << "qvtool isam create: at most " << MaxNrOfKeys << " keys\n";
    return kExitCannot;
  }
  IsamIndDescr descr{};
  // The descriptor counts from 0 and dump from 1, so the first --key is Key[0] here and key 1
  // there.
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
