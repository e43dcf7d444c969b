// Storing a nodelist database plan through the ISAM engine; see
// nodelist_db_writer.h.
//
// The plan's key entries are sorted, so every key grows at its right edge:
// the engine's page buffer keeps the right-hand path of each tree and the
// writes stay sequential.
#include "nodelist/nodelist_db_writer.h"

#include "data/isam/isam.h"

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
  constexpr std::uint64_t kProgressEvery = 512;
  std::uint64_t total = plan.Records.size(), done = 0;
  for (const auto& key : plan.Keys) total += key.size();
  auto step = [&] {
    ++done;
    if (progress && (done % kProgressEvery == 0 || done == total)) progress(done, total);
  };
  // The compiler runs the engine only for as long as it writes; inside a
  // program that already runs it, it borrows the running engine.
  const bool own_engine = !IsamEngine().Initialized;
  if (own_engine && BTInitIsam(NoNet, 0x40000000, 0) == 0) {
    error = EngineError("cannot start the ISAM engine");
    return false;
  }
  auto finish = [&](bool ok) {
    if (own_engine) BTExitIsam();
    if (!ok) DeleteFileBlockFiles(name);
    return ok;
  };

  IsamIndDescr keys{};
  for (int k = 0; k < kNodeListNumKeys; ++k) {
    keys.Key[k].KeyL = static_cast<std::uint8_t>(kNodeListKeyLen[k]);
    keys.Key[k].AllowDupK = kNodeListKeyDups[k];
  }
  BTCreateFileBlock(name, kNodeListRecLen, kNodeListNumKeys, keys);
  if (!IsamOK) {
    error = EngineError("cannot create " + std::string(name));
    return finish(false);
  }

  IsamFileBlockPtr fb = nullptr;
  BTOpenFileBlock(fb, name, false, false, false, false);
  if (!IsamOK) {
    error = EngineError("cannot open " + std::string(name));
    return finish(false);
  }
  auto fail = [&](std::string message) {
    error = std::move(message);
    BTCloseFileBlock(fb);
    return finish(false);
  };

  for (std::size_t i = 0; i < plan.Records.size(); ++i) {
    std::int32_t ref = 0;
    BTAddRec(fb, ref,
             std::span(reinterpret_cast<const std::uint8_t*>(&plan.Records[i]), sizeof(NodeListType)));
    if (!IsamOK) return fail(EngineError("cannot add record " + std::to_string(i + 1)));
    // A fresh file block hands out 1, 2, 3 ...; the key entries rely on it.
    if (ref != static_cast<std::int32_t>(i + 1))
      return fail("record " + std::to_string(i + 1) + " was stored as " + std::to_string(ref));
    step();
  }
  for (int k = 1; k <= kNodeListNumKeys; ++k) {
    for (const NodeListKeyEntry& e : plan.Keys[k - 1]) {
      BTAddKey(fb, k, e.Ref, e.Key);
      if (!IsamOK)
        return fail(
            EngineError("cannot add key " + std::to_string(k) + " of record " + std::to_string(e.Ref)));
      step();
    }
  }
  BTCloseFileBlock(fb);
  if (!IsamOK) {
    error = EngineError("cannot close " + std::string(name));
    return finish(false);
  }
  return finish(true);
}

}  // namespace qv
