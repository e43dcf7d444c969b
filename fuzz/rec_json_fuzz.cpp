// The record dump and build of `qvtool rec` on arbitrary record bytes. The
// first byte chooses the record type (user, config, modem, node, lang,
// msghdr), whether it is the file's first record or a later one, whether
// secrets are shown and whether dates are dumped as ISO 8601 texts or as
// the stored numbers; the rest, cut or padded with zeros to the record's
// size, is the record. The checks:
//   - bytes -> JSON text -> build gives the same bytes, in every form;
//   - building from the named fields alone (no "raw") and dumping again
//     shows the same fields, the dates in either form; the one refusal is a
//     password that reads "<hidden>", which has no bytes to come from;
//   - the ISO form and the numeric form of the fields build the same bytes.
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

// A password shown as "<hidden>" (hidden, or one that is that text).
bool HasHiddenSecret(const qv::tool::RecordDesc& desc, const Json& obj) {
  for (const qv::tool::FieldDesc& f : desc.fields) {
    if (qv::tool::IsSecretField(f) && obj[std::string(f.name)] == qv::tool::kHiddenSecret) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto types = qv::tool::RecordTypes();
  const qv::tool::RecordType& type = types[(data[0] >> 3) % types.size()];
  const qv::tool::RecordDesc& desc = type.At(data[0] & 1);
  const qv::tool::DumpForm form{(data[0] & 2) != 0, (data[0] & 4) != 0};

  std::vector<std::uint8_t> rec(desc.size, 0);
  std::copy_n(data + 1, std::min(size - 1, desc.size), rec.begin());

  Json obj = qv::tool::RecordToJson(desc, rec, form);
  obj["raw"] = qv::tool::ToHex(rec);
  const Json parsed = Json::parse(obj.dump(2));
  std::vector<std::uint8_t> built(desc.size, 0xA5);
  const auto error = qv::tool::JsonToRecord(desc, parsed, built);
  Check(!error);
  Check(built == rec);

  Json fields = parsed;
  fields.erase("raw");
  std::vector<std::uint8_t> from_fields(desc.size, 0);
  const auto fields_error = qv::tool::JsonToRecord(desc, fields, from_fields);
  if (HasHiddenSecret(desc, fields)) {
    Check(fields_error.has_value());
    return 0;
  }
  Check(!fields_error);
  Json again = qv::tool::RecordToJson(desc, from_fields, form);
  Check(again == fields);

  // The other form of the dates, from the same bytes, builds the same record.
  const qv::tool::DumpForm other{true, !form.numeric_dates};
  Json other_fields = qv::tool::RecordToJson(desc, from_fields, other);
  std::vector<std::uint8_t> from_other(desc.size, 0);
  Check(!qv::tool::JsonToRecord(desc, other_fields, from_other));
  Check(from_other == from_fields);
  return 0;
}
