// Field tables of the shared records, for qvtool rec: one table per record,
// read by both the JSON dump and the JSON build, so a field is described
// exactly once. The tables are made from the structs themselves (offsetof,
// sizeof and the member's type), so they cannot drift from the layouts.
//
// This module only describes; it never reads or writes record bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qv::tool {

enum class FieldKind : std::uint8_t {
  kUnsigned,   // little-endian unsigned integer of elem_size bytes
  kSigned,     // little-endian two's complement integer of elem_size bytes
  kChar,       // one CP437 character
  kBool,       // one byte, 0 or 1
  kString,     // length byte + str_max characters
  kEnum,       // one byte holding an ordinal of enum_desc
  kRecord,     // an embedded record described by record
  kDay,        // a day number (2 bytes, 0 = 1900-01-01), shown YYYY-MM-DD
  kTimeOfDay,  // seconds since midnight (4 bytes, signed), shown HH:MM:SS
  kDateTime,   // a DateTimeRec, shown YYYY-MM-DDTHH:MM:SS; record describes
               // its parts D (kDay) and T (kTimeOfDay)
};

struct EnumValue {
  int value;
  std::string_view name;
};

struct EnumDesc {
  std::string_view type_name;
  std::span<const EnumValue> values;  // values[i].value == i
};

struct RecordDesc;

struct FieldDesc {
  std::string_view name;
  std::size_t offset = 0;
  FieldKind kind = FieldKind::kUnsigned;
  std::size_t elem_size = 0;  // bytes of one element
  std::size_t count = 1;      // number of elements when is_array
  bool is_array = false;
  std::size_t str_max = 0;  // kString: the most characters
  const EnumDesc* enum_desc = nullptr;
  const RecordDesc* record = nullptr;

  std::size_t size() const { return elem_size * count; }
};

struct RecordDesc {
  std::string_view name;  // the struct's name, e.g. "TUserRec"
  std::size_t size = 0;
  std::span<const FieldDesc> fields;

  const FieldDesc* Find(std::string_view field_name) const;
};

// A record type as `qvtool rec` names it on the command line. A file of the
// type is an array of records of one size; the first record may have a
// layout of its own (NODEINFO.DAT: the system record, then node records).
struct RecordType {
  std::string_view name;  // "user", "config", "modem", "node", "lang", "msghdr"
  const RecordDesc* first;
  const RecordDesc* rest;

  const RecordDesc& At(std::size_t index) const { return index == 0 ? *first : *rest; }
  std::size_t record_size() const;
};

std::span<const RecordType> RecordTypes();
const RecordType* FindRecordType(std::string_view name);

// Every record layout the tables know, embedded ones included, for checks.
std::span<const RecordDesc* const> AllRecordDescs();

}  // namespace qv::tool
