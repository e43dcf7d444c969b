// Opens a file block made of arbitrary bytes and does everything a program
// does with it: walks, finds, searches, adds, deletes, allocates and checks.
// Any crash, sanitizer report or hang is a fault; engine errors are fine.
//
// Input: byte 0 flags (bit 0 read-only, bit 1 modify), u32 length of the
// data file, the data file, then the index file.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/isam/isam.h"
#include "data/isam/isam_check.h"
#include "platform/memory_file_system.h"

namespace {

constexpr const char* kName = "C:\\F";

void Exercise(qv::IsamFileBlockPtr fb, bool modify, const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  const int keys = BTNrOfKeys(fb);
  std::vector<std::pair<std::string, std::int32_t>> seen;
  for (int k = 1; k <= keys && k <= 8; ++k) {
    BTClearKey(fb, k);
    std::string key;
    std::int32_t ref = 0;
    for (int i = 0; i < 20000; ++i) {
      BTNextKey(fb, k, ref, key);
      if (!IsamOK) break;
      if (seen.size() < 64) seen.emplace_back(key, ref);
    }
    for (std::size_t i = 0; i + 4 <= size && i < 64; i += 4) {
      std::string probe(reinterpret_cast<const char*>(data + i), 4);
      std::int32_t r = 0;
      BTFindKey(fb, k, r, probe);
      BTSearchKey(fb, k, r, probe);
      BTNextKey(fb, k, r, probe);
    }
    BTUsedKeys(fb, k);
    if (!modify) continue;
    for (std::size_t i = 0; i < seen.size(); i += 2) BTDeleteKey(fb, k, seen[i].second, seen[i].first);
    for (int i = 0; i < 80; ++i) BTAddKey(fb, k, 1 + i, "F" + std::to_string(i * 37 % 101));
    for (int i = 0; i < 80; i += 3) BTDeleteKey(fb, k, 1 + i, "F" + std::to_string(i * 37 % 101));
  }
  if (modify && BTDatLen(fb) <= 4096) {
    std::vector<std::uint8_t> rec(static_cast<std::size_t>(BTDatLen(fb)), 0x5A);
    std::int32_t ref = 0;
    BTAddRec(fb, ref, rec);
    BTDeleteRec(fb, 1);
    BTPutRec(fb, 1, rec, false);
    BTGetRec(fb, 1, rec, false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::uint8_t flags = data[0];
  std::uint32_t dat_len = 0;
  std::memcpy(&dat_len, data + 1, 4);
  data += 5;
  size -= 5;
  dat_len = static_cast<std::uint32_t>(std::min<std::size_t>(dat_len, size));

  qv::platform::MemoryFileSystem fs;
  qv::platform::ScopedFs use(fs);
  fs.WriteAll("C:\\F.DAT", std::span(data, dat_len));
  fs.WriteAll("C:\\F.IX", std::span(data + dat_len, size - dat_len));

  qv::IsamResetEngine();
  qv::BTInitIsam(qv::NoNet, 0x40000000, 0);
  qv::IsamFileBlockPtr fb = nullptr;
  qv::BTOpenFileBlock(fb, kName, (flags & 1) != 0, false, false, false);
  if (fb) {
    Exercise(fb, (flags & 2) != 0, data, size);
    qv::CheckInvariants(*fb);
    qv::BTCloseFileBlock(fb);
  }
  qv::IsamCheckFileBlock(kName);
  qv::IsamResetEngine();
  return 0;
}
