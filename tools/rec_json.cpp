/*
 * Converts record bytes to JSON and back, guided by the field tables instead of by code for single
 * records. Dumping walks the table and turns the bytes of a field into a value; building starts
 * from zeros or from the bytes in "raw" and lays the given fields over them. Both directions
 * recurse through embedded records. The build compares a value with what a dump of the present
 * bytes would show and leaves them alone when they agree, so the two directions have to be changed
 * together.
 */
#include "rec_json.h"

#include <cstdint>
#include <limits>

#include "platform/cp437.h"
#include "rec_dates.h"

namespace qv::tool {

namespace {

// Goes from the last byte to the first, as the lowest comes first in the record: 34 12 gives
// 0x1234. Reading by bytes needs no alignment and does not depend on the host's byte order.
std::uint64_t ReadUnsigned(const std::uint8_t* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = n; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

// Flipping the sign bit and subtracting it again extends the sign from n bytes: FE FF reads as
// 0xFFFE, becomes 0x7FFE = 32766, and less 32768 gives -2.
std::int64_t ReadSigned(const std::uint8_t* p, std::size_t n) {
  const std::uint64_t u = ReadUnsigned(p, n);
  const std::uint64_t sign = std::uint64_t{1} << (8 * n - 1);
  return static_cast<std::int64_t>(u ^ sign) - static_cast<std::int64_t>(sign);
}

// Bits above n bytes are dropped, which is what stores negative numbers correctly: -2 widened to
// 64 bits and written with n = 2 leaves FE FF.
void WriteUnsigned(std::uint8_t* p, std::size_t n, std::uint64_t v) {
  for (std::size_t i = 0; i < n; ++i, v >>= 8) p[i] = static_cast<std::uint8_t>(v);
}

std::string Text(const std::uint8_t* p, std::size_t n) {
  return Cp437ToUtf8(std::string_view(reinterpret_cast<const char*>(p), n));
}

// The default form shows secrets and ISO dates; ApplyElement depends on it to compare a new value
// with the true content of the bytes.
Json ElementToJson(const FieldDesc& f, const std::uint8_t* p, const DumpForm& form = {true, false}) {
  if (!form.show_secrets && IsSecretField(f)) return std::string(kHiddenSecret);
  if (!form.numeric_dates) {
    // A value with no ISO form falls through to its number.
    std::optional<std::string> iso;
    if (f.kind == FieldKind::kDay) iso = IsoDate(static_cast<std::uint16_t>(ReadUnsigned(p, 2)));
    if (f.kind == FieldKind::kTimeOfDay) iso = IsoTime(static_cast<std::int32_t>(ReadSigned(p, 4)));
    if (f.kind == FieldKind::kDateTime) {
      // The day takes the first two bytes and the seconds the four after them, with no padding
      // between.
      iso = IsoDateTime(static_cast<std::uint16_t>(ReadUnsigned(p, 2)),
                        static_cast<std::int32_t>(ReadSigned(p + 2, 4)));
    }
    if (iso) return *iso;
  }
  switch (f.kind) {
    case FieldKind::kUnsigned:
    case FieldKind::kDay:
      return ReadUnsigned(p, f.elem_size);
    case FieldKind::kSigned:
    case FieldKind::kTimeOfDay:
      return ReadSigned(p, f.elem_size);
    case FieldKind::kChar:
      return Text(p, 1);
    case FieldKind::kBool:
      // A byte other than 0 or 1 is shown as the number it is.
      if (*p <= 1) return *p == 1;
      return *p;
    case FieldKind::kString:
      // The stored length may exceed the field; cutting it to str_max keeps the read inside. A
      // length byte of 200 in a 30-character field gives 30 characters.
      return Text(p + 1, std::min<std::size_t>(*p, f.str_max));
    case FieldKind::kEnum:
      // The byte can serve as an index because QV_ENUM has checked that entry i holds the value i.
      if (*p < f.enum_desc->values.size()) return f.enum_desc->values[*p].name;
      return *p;  // an ordinal this program does not know
    case FieldKind::kRecord:
    case FieldKind::kDateTime:  // a part without its ISO form: both as parts
      // Passing the form on keeps secrets hidden at every depth. A day of 65535 with 3600 seconds
      // comes out as D 65535 and T "01:00:00".
      return RecordToJson(*f.record, {p, f.elem_size}, form);
  }
  return nullptr;
}

// "nsDown, nsUp, ...": every name of an enumeration, for refusals.
std::string EnumNames(const EnumDesc& e) {
  std::string s;
  for (const EnumValue& v : e.values) {
    if (!s.empty()) s += ", ";
    s += v.name;
  }
  return s;
}

// The value of an integer JSON number within [lo, hi], or a problem text.
std::optional<std::string> IntegerIn(const Json& v, std::int64_t lo, std::uint64_t hi, std::int64_t& out) {
  if (!v.is_number_integer()) return "must be an integer";
  // The lower bound needs no test here, as the callers pass zero or less for it.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > hi)
      return "value " + std::to_string(u) + " out of range " + std::to_string(lo) + ".." + std::to_string(hi);
    out = static_cast<std::int64_t>(u);
    return std::nullopt;
  }
  const auto s = v.get<std::int64_t>();
  // The sign is tested before the cast, since a negative number would turn into a huge unsigned
  // one.
  if (s < lo || (s >= 0 && static_cast<std::uint64_t>(s) > hi)) {
    return "value " + std::to_string(s) + " out of range " + std::to_string(lo) + ".." + std::to_string(hi);
  }
  out = s;
  return std::nullopt;
}

// What a build knows of the whole record object.
struct BuildContext {
  bool has_raw = false;  // the bytes came from "raw", not from zeros
};

std::optional<FieldError> ApplyElement(const FieldDesc& f, const Json& v, std::uint8_t* p,
                                       const std::string& path, const BuildContext& ctx);

// Walks the keys given, not the table, so fields that are absent keep their bytes. It stops at the
// first error with earlier fields already written; after an error the buffer is not a usable
// record.
std::optional<FieldError> ApplyRecord(const RecordDesc& desc, const Json& obj, std::uint8_t* p,
                                      const std::string& prefix, const BuildContext& ctx) {
  if (!obj.is_object()) return FieldError{prefix, "must be an object of " + std::string(desc.name)};
  for (const auto& [key, value] : obj.items()) {
    // Only the outermost object may carry "raw"; deeper down it is reported as an unknown field.
    if (prefix.empty() && key == "raw") continue;
    const FieldDesc* f = desc.Find(key);
    const std::string path = prefix.empty() ? key : prefix + "." + key;
    if (!f) return FieldError{path, "no such field in " + std::string(desc.name)};
    if (!f->is_array) {
      if (auto e = ApplyElement(*f, value, p + f->offset, path, ctx)) return e;
      continue;
    }
    if (!value.is_array() || value.size() != f->count) {
      return FieldError{path, "must be an array of " + std::to_string(f->count) + " elements"};
    }
    for (std::size_t i = 0; i < f->count; ++i) {
      const std::string elem_path = path + "[" + std::to_string(i) + "]";
      if (auto e = ApplyElement(*f, value[i], p + f->offset + i * f->elem_size, elem_path, ctx)) return e;
    }
  }
  return std::nullopt;
}

std::optional<FieldError> ApplyElement(const FieldDesc& f, const Json& v, std::uint8_t* p,
                                       const std::string& path, const BuildContext& ctx) {
  if (f.kind == FieldKind::kRecord) return ApplyRecord(*f.record, v, p, path, ctx);
  // A date and time given by its parts: each part in its ISO form or as a number.
  if (f.kind == FieldKind::kDateTime && v.is_object()) return ApplyRecord(*f.record, v, p, path, ctx);
  auto fail = [&](std::string problem) { return FieldError{path, std::move(problem)}; };
  // A hidden secret keeps the bytes it stands for; with no "raw" there are
  // none, and building it would store an empty password without a word.
  if (IsSecretField(f) && v == kHiddenSecret) {
    if (ctx.has_raw) return std::nullopt;
    return fail("is " + std::string(kHiddenSecret) +
                " and the record has no \"raw\" bytes to keep it from: give the password itself "
                "(qvtool rec dump --show-secrets) or the record's \"raw\"");
  }
  // What the bytes already say is kept byte for byte.
  if (v == ElementToJson(f, p)) return std::nullopt;

  std::int64_t n = 0;
  switch (f.kind) {
    case FieldKind::kUnsigned: {
      // Two bytes give 65536 - 1 = 65535 as the highest value.
      const std::uint64_t hi = (std::uint64_t{1} << (8 * f.elem_size)) - 1;
      if (auto e = IntegerIn(v, 0, hi, n)) return fail(*e);
      WriteUnsigned(p, f.elem_size, static_cast<std::uint64_t>(n));
      return std::nullopt;
    }
    case FieldKind::kSigned: {
      // Two bytes give 32767, and -hi - 1 makes the lower end -32768.
      const std::int64_t hi = (std::int64_t{1} << (8 * f.elem_size - 1)) - 1;
      if (auto e = IntegerIn(v, -hi - 1, static_cast<std::uint64_t>(hi), n)) return fail(*e);
      WriteUnsigned(p, f.elem_size, static_cast<std::uint64_t>(n));
      return std::nullopt;
    }
    case FieldKind::kBool:
      if (v.is_boolean()) {
        *p = v.get<bool>() ? 1 : 0;
        return std::nullopt;
      }
      if (auto e = IntegerIn(v, 0, 255, n)) return fail("must be true, false or a byte value");
      *p = static_cast<std::uint8_t>(n);
      return std::nullopt;
    case FieldKind::kChar: {
      if (!v.is_string()) return fail("must be a one-character string");
      const auto c = Utf8ToCp437(v.get_ref<const std::string&>());
      if (!c) return fail("has a character with no code page 437 form");
      // Counted after conversion: an é takes two bytes in UTF-8 but one in code page 437.
      if (c->size() != 1) return fail("must be exactly one character");
      *p = static_cast<std::uint8_t>((*c)[0]);
      return std::nullopt;
    }
    case FieldKind::kString: {
      if (!v.is_string()) return fail("must be a string");
      const auto s = Utf8ToCp437(v.get_ref<const std::string&>());
      if (!s) return fail("has a character with no code page 437 form");
      if (s->size() > f.str_max) {
        return fail("too long: " + std::to_string(s->size()) + " characters, at most " +
                    std::to_string(f.str_max));
      }
      // Only the length and the characters change; the bytes past them stay.
      *p = static_cast<std::uint8_t>(s->size());
      std::copy(s->begin(), s->end(), p + 1);
      return std::nullopt;
    }
    case FieldKind::kEnum: {
      const auto& values = f.enum_desc->values;
      if (v.is_string()) {
        for (const EnumValue& ev : values) {
          if (ev.name == v.get_ref<const std::string&>()) {
            *p = static_cast<std::uint8_t>(ev.value);
            return std::nullopt;
          }
        }
        return fail("unknown value \"" + v.get<std::string>() + "\" of " +
                    std::string(f.enum_desc->type_name) + " (valid: " + EnumNames(*f.enum_desc) + ")");
      }
      // Ordinals without a name are accepted, because the dump writes unknown ones as numbers and
      // they must be able to come back.
      if (auto e = IntegerIn(v, 0, 255, n)) {
        return fail("must be a value name of " + std::string(f.enum_desc->type_name) +
                    " (valid: " + EnumNames(*f.enum_desc) + ", or an ordinal 0..255)");
      }
      *p = static_cast<std::uint8_t>(n);
      return std::nullopt;
    }
    case FieldKind::kDay: {
      if (v.is_string()) {
        const auto day = ParseIsoDate(v.get_ref<const std::string&>());
        if (!day) return fail("\"" + v.get<std::string>() + "\" is not a date: " + std::string(kIsoDateForm));
        WriteUnsigned(p, 2, *day);
        return std::nullopt;
      }
      // A number is the way to store a day that has no ISO form, such as 65535.
      if (auto e = IntegerIn(v, 0, 0xFFFF, n))
        return fail("must be a date " + std::string(kIsoDateForm) + ", or a day number 0..65535");
      WriteUnsigned(p, 2, static_cast<std::uint64_t>(n));
      return std::nullopt;
    }
    case FieldKind::kTimeOfDay: {
      if (v.is_string()) {
        const auto seconds = ParseIsoTime(v.get_ref<const std::string&>());
        if (!seconds)
          return fail("\"" + v.get<std::string>() + "\" is not a time: " + std::string(kIsoTimeForm));
        WriteUnsigned(p, 4, static_cast<std::uint64_t>(*seconds));
        return std::nullopt;
      }
      // Negative and oversized seconds are allowed as numbers, since a dump can contain them.
      if (auto e = IntegerIn(v, INT32_MIN, INT32_MAX, n)) {
        return fail("must be a time " + std::string(kIsoTimeForm) + ", or seconds since midnight");
      }
      WriteUnsigned(p, 4, static_cast<std::uint64_t>(n));
      return std::nullopt;
    }
    case FieldKind::kDateTime: {
      if (!v.is_string()) {
        return fail("must be a date and time " + std::string(kIsoDateTimeForm) +
                    ", or an object of its parts D and T");
      }
      const auto moment = ParseIsoDateTime(v.get_ref<const std::string&>());
      if (!moment) {
        return fail("\"" + v.get<std::string>() +
                    "\" is not a date and time: " + std::string(kIsoDateTimeForm));
      }
      WriteUnsigned(p, 2, moment->day);
      WriteUnsigned(p + 2, 4, static_cast<std::uint64_t>(moment->seconds));
      return std::nullopt;
    }
    case FieldKind::kRecord:
      // Embedded records have already gone to ApplyRecord at the top; the case is listed to keep
      // the switch complete.
      break;
  }
  return fail("cannot be set");
}

// Takes digits of either case and refuses an odd count. "4F" gives 4 * 16 + 15 = 79, and an empty
// string gives no bytes.
std::optional<std::vector<std::uint8_t>> FromHex(const std::string& s) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (s.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out(s.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = nibble(s[2 * i]), lo = nibble(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return out;
}

}  // namespace

std::string ToHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Goes by field name, so a new password field must be added here to be hidden in dumps and to have
// its placeholder recognised in builds.
bool IsSecretField(const FieldDesc& f) {
  return f.kind == FieldKind::kString && (f.name == "Password" || f.name == "ConsolePassword");
}

Json RecordToJson(const RecordDesc& desc, std::span<const std::uint8_t> bytes, bool show_secrets) {
  return RecordToJson(desc, bytes, DumpForm{show_secrets, false});
}

// The bytes must cover the whole of desc.size; offsets are followed without a check.
Json RecordToJson(const RecordDesc& desc, std::span<const std::uint8_t> bytes, const DumpForm& form) {
  Json obj = Json::object();
  for (const FieldDesc& f : desc.fields) {
    const std::uint8_t* p = bytes.data() + f.offset;
    if (!f.is_array) {
      obj[std::string(f.name)] = ElementToJson(f, p, form);
      continue;
    }
    Json arr = Json::array();
    for (std::size_t i = 0; i < f.count; ++i) arr.push_back(ElementToJson(f, p + i * f.elem_size, form));
    obj[std::string(f.name)] = std::move(arr);
  }
  return obj;
}

// The order matters: zeros first, then "raw", then the named fields, so a field wins over the same
// bytes in "raw". The caller supplies a buffer of desc.size bytes.
std::optional<FieldError> JsonToRecord(const RecordDesc& desc, const Json& obj,
                                       std::span<std::uint8_t> bytes) {
  std::fill(bytes.begin(), bytes.end(), 0);
  if (!obj.is_object()) return FieldError{"", "must be an object of " + std::string(desc.name)};
  BuildContext ctx;
  if (const auto raw = obj.find("raw"); raw != obj.end()) {
    ctx.has_raw = true;
    if (!raw->is_string()) return FieldError{"raw", "must be a string of hex digits"};
    const auto decoded = FromHex(raw->get<std::string>());
    if (!decoded) return FieldError{"raw", "must be a string of hex digits"};
    // Checked before copying, because the copy writes as many bytes as were decoded.
    if (decoded->size() != desc.size) {
      return FieldError{"raw", "holds " + std::to_string(decoded->size()) + " bytes, a " +
                                   std::string(desc.name) + " has " + std::to_string(desc.size)};
    }
    std::copy(decoded->begin(), decoded->end(), bytes.begin());
  }
  return ApplyRecord(desc, obj, bytes.data(), "", ctx);
}

}  // namespace qv::tool
