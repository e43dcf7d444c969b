// Records as JSON objects and back, driven by the field tables of
// rec_fields.h. A record object holds every field under its name (numbers as
// numbers, strings as UTF-8 text decoded from code page 437, enumerations by
// value name, embedded records as objects, arrays as arrays) and "raw", the
// record's bytes in hex. Day numbers, times of day and date-time stamps show
// in ISO 8601 form (rec_dates.h) where the value has one.
//
// Building starts from "raw" (or zeros) and applies the named fields on top;
// a field whose value already reads back as given is left alone, so the
// bytes past a string's length, and values the dump could only show as
// numbers, survive a dump and build unchanged. No I/O here.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>

#include "rec_fields.h"

namespace qv::tool {

using Json = nlohmann::ordered_json;

// A refused value: the field's path inside the record ("UserName",
// "Packer[2].Description", "raw") and what is wrong with it.
struct FieldError {
  std::string field;
  std::string problem;
};

// Passwords are never shown in the clear: the dump writes this text in their
// place (their bytes stay in "raw"), and a build given it keeps the bytes.
inline constexpr std::string_view kHiddenSecret = "<hidden>";
bool IsSecretField(const FieldDesc& f);

// How a dump shows what has more than one form.
struct DumpForm {
  bool show_secrets = false;   // passwords in the clear instead of kHiddenSecret
  bool numeric_dates = false;  // day numbers and seconds instead of ISO 8601 texts
};

// `bytes` holds exactly desc.size bytes. Secret fields show as kHiddenSecret
// unless `show_secrets`; dates and times as ISO 8601 texts where they have one.
Json RecordToJson(const RecordDesc& desc, std::span<const std::uint8_t> bytes, bool show_secrets = false);
Json RecordToJson(const RecordDesc& desc, std::span<const std::uint8_t> bytes, const DumpForm& form);

// Fills `bytes` (desc.size bytes) from a record object. Dates and times are
// taken in either form of the dump. A secret given as kHiddenSecret keeps
// the bytes "raw" holds; without "raw" it is refused. On a refusal `bytes`
// holds a partly built record and must not be used.
std::optional<FieldError> JsonToRecord(const RecordDesc& desc, const Json& obj,
                                       std::span<std::uint8_t> bytes);

std::string ToHex(std::span<const std::uint8_t> bytes);

}  // namespace qv::tool
