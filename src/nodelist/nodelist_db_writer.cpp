// Storing a nodelist database plan; see nodelist_db_writer.h.
//
// The plan's records are the data file's slots in order and its key entries
// are sorted, so the file block is bulk-loaded (isam_bulk_load.h): the trees
// are built bottom-up and the files written in a few large writes, never one
// record or one page at a time.
#include "nodelist/nodelist_db_writer.h"

#include <array>
#include <span>
#include <vector>

#include "data/isam/isam.h"
#include "data/isam/isam_bulk_load.h"

namespace qv {
namespace {

std::string EngineError(std::string_view what) {
  return std::string(what) + ": ISAM error " + std::to_string(IsamError) + " (" +
         IsamErrorMessage(IsamError) + ")";
}

void DeleteFileBlockFiles(std::string_view name) {
  auto& fs = platform::CurrentFs();
  for (std::string_view ext : {".IX", ".DIA", ".DAT"}) {
    const std::string path = std::string(name) + std::string(ext);
    if (fs.Exists(path)) fs.Delete(path);
  }
}

}  // namespace

bool WriteNodeListDb(const NodeListDbPlan& plan, std::string_view name, std::string& error,
                     const NodeListWriteProgress& progress) {
  IsamIndDescr descr{};
  for (int k = 0; k < kNodeListNumKeys; ++k) {
    descr.Key[k].KeyL = static_cast<std::uint8_t>(kNodeListKeyLen[k]);
    descr.Key[k].AllowDupK = kNodeListKeyDups[k];
  }
  std::array<std::vector<IsamBulkKeyEntry>, kNodeListNumKeys> entries;
  std::array<std::span<const IsamBulkKeyEntry>, kNodeListNumKeys> keys;
  for (int k = 0; k < kNodeListNumKeys; ++k) {
    const auto& planned = plan.Keys[static_cast<std::size_t>(k)];
    auto& out = entries[static_cast<std::size_t>(k)];
    out.reserve(planned.size());
    for (const NodeListKeyEntry& e : planned) out.push_back({e.Key, e.Ref});
    keys[static_cast<std::size_t>(k)] = out;
  }
  static_assert(sizeof(NodeListType) == kNodeListRecLen);
  const std::span records(reinterpret_cast<const std::uint8_t*>(plan.Records.data()),
                          plan.Records.size() * sizeof(NodeListType));
  if (!IsamBulkLoadFileBlock(name, kNodeListRecLen, kNodeListNumKeys, descr, records, keys, progress)) {
    error = EngineError("cannot write " + std::string(name));
    DeleteFileBlockFiles(name);
    return false;
  }
  return true;
}

}  // namespace qv
