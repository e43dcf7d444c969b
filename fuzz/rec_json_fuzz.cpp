// The record dump and build of `qvtool rec` on arbitrary record bytes. The
// first byte chooses the record type (user, config, modem, node, lang,
// msghdr), whether it is the file's first record or a later one, and whether
// secrets are shown; the rest, cut or padded with zeros to the record's
// size, is the record. The checks:
//   - bytes -> JSON text -> build gives the same bytes, with secrets shown
//     or hidden;
//   - building from the named fields alone (no "raw") and dumping again
//     shows the same fields.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "rec_fields.h"
#include "rec_json.h"

namespace {

using qv::tool::Json;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto types = qv::tool::RecordTypes();
  const qv::tool::RecordType& type = types[(data[0] >> 2) % types.size()];
  const qv::tool::RecordDesc& desc = type.At(data[0] & 1);
  const bool show_secrets = (data[0] & 2) != 0;

  std::vector<std::uint8_t> rec(desc.size, 0);
  std::copy_n(data + 1, std::min(size - 1, desc.size), rec.begin());

  Json obj = qv::tool::RecordToJson(desc, rec, show_secrets);
  obj["raw"] = qv::tool::ToHex(rec);
  const Json parsed = Json::parse(obj.dump(2));
  std::vector<std::uint8_t> built(desc.size, 0xA5);
  const auto error = qv::tool::JsonToRecord(desc, parsed, built);
  Check(!error);
  Check(built == rec);

  if (!show_secrets) return 0;
  Json fields = parsed;
  fields.erase("raw");
  std::vector<std::uint8_t> from_fields(desc.size, 0);
  Check(!qv::tool::JsonToRecord(desc, fields, from_fields));
  Json again = qv::tool::RecordToJson(desc, from_fields, true);
  again.erase("raw");
  Check(again == fields);
  return 0;
}
