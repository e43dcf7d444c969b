// qvtool rec: the BBS's record files as JSON and back.
//
//   qvtool rec dump TYPE FILE [--show-secrets] [--numeric-dates]
//                                               JSON array of the records of FILE on stdout
//   qvtool rec build TYPE IN.json OUT           write the records of IN.json to OUT
//
// TYPE is user, config, modem, node, lang or msghdr. A dump built back gives
// the identical file. Anything refused (a file that is not a whole number of
// records, a value that does not fit its field) is reported with the file,
// the record index and the field, exits with 2 and writes nothing.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "platform/native_file_io.h"
#include "platform/path_reason.h"
#include "qvtool.h"
#include "rec_fields.h"
#include "rec_json.h"

namespace qv::tool {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitRefused = 2;

int Refuse(const std::string& message) {
  std::fprintf(stderr, "qvtool rec: %s\n", message.c_str());
  return kExitRefused;
}

int Dump(const RecordType& type, const std::string& file, const DumpForm& form) {
  std::string problem;
  const auto data = platform::ReadNativeFile(file, problem);
  if (!data) return Refuse(problem);
  const std::size_t rec_size = type.record_size();
  if (data->size() % rec_size != 0) {
    const std::size_t cut = data->size() / rec_size;
    return Refuse(file + ": " + std::to_string(data->size()) + " bytes is not a whole number of " +
                  std::to_string(rec_size) + "-byte records: record " + std::to_string(cut) +
                  " is cut short (" + std::to_string(data->size() % rec_size) + " bytes)");
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data->data());
  Json out = Json::array();
  for (std::size_t i = 0; i < data->size() / rec_size; ++i) {
    const std::span<const std::uint8_t> rec(bytes + i * rec_size, rec_size);
    Json obj = RecordToJson(type.At(i), rec, form);
    obj["raw"] = ToHex(rec);
    out.push_back(std::move(obj));
  }
  std::cout << out.dump(2) << '\n';
  std::cout.flush();
  return std::cout ? kExitOk : Refuse("cannot write the dump");
}

int Build(const RecordType& type, const std::string& in_file, const std::string& out_file) {
  std::string problem;
  const auto text = platform::ReadNativeFile(in_file, problem);
  if (!text) return Refuse(problem);
  Json doc;
  try {
    doc = Json::parse(*text);
  } catch (const Json::parse_error& e) {
    return Refuse(in_file + ": not valid JSON: " + e.what());
  }
  if (!doc.is_array()) return Refuse(in_file + ": must hold a JSON array of records");

  const std::size_t rec_size = type.record_size();
  std::vector<std::uint8_t> out(doc.size() * rec_size);
  for (std::size_t i = 0; i < doc.size(); ++i) {
    const std::span<std::uint8_t> rec(out.data() + i * rec_size, rec_size);
    if (auto e = JsonToRecord(type.At(i), doc[i], rec)) {
      const std::string where = in_file + ": record " + std::to_string(i);
      return Refuse(e->field.empty() ? where + ": " + e->problem
                                     : where + ": field " + e->field + ": " + e->problem);
    }
  }

  // Written beside the target and renamed over it, so a failed write never
  // leaves a half-written record file behind.
  std::string failed;
  if (const int err = platform::WriteNativeReplacing(out_file, out, failed)) {
    return Refuse(platform::PathErrno(failed, err) + "; nothing written");
  }
  return kExitOk;
}

}  // namespace

int RunRec(const Args& args) {
  CLI::App app{"Dumps the BBS's record files as JSON and builds them back, byte for byte.", "qvtool rec"};
  app.require_subcommand(1);
  app.footer(
      "TYPE: user (USERREC.BIN, ALLUSERS records), config (ZAVEVADI.DAT), modem (*.MDM),\n"
      "node (NODEINFO.DAT), lang (LANGDESC.DAT), msghdr (REZIVEZO.DAT).");
  std::string type, file, in_file, out_file;
  DumpForm form;
  CLI::App* dump = app.add_subcommand("dump", "a JSON array of the records of FILE on standard output");
  dump->add_option("TYPE", type, "the record type")->required();
  dump->add_option("FILE", file, "the record file")->required();
  dump->add_flag("--show-secrets", form.show_secrets,
                 "show passwords instead of " + std::string(kHiddenSecret));
  dump->add_flag("--numeric-dates", form.numeric_dates,
                 "dates and times as the stored numbers (day numbers, seconds) instead of ISO 8601");
  CLI::App* build = app.add_subcommand("build", "write the records of a JSON array to OUT");
  build->add_option("TYPE", type, "the record type")->required();
  build->add_option("IN", in_file, "the JSON array, as dump writes it")->required();
  build->add_option("OUT", out_file, "the record file to write")->required();
  if (const auto rc = ParseCommandLine(app, args)) return *rc;

  const RecordType* record_type = FindRecordType(type);
  if (!record_type) {
    std::string valid;
    for (const RecordType& t : RecordTypes()) valid += (valid.empty() ? "" : ", ") + std::string(t.name);
    return UsageError(app, "unknown record type '" + type + "' (valid: " + valid + ")");
  }
  if (dump->parsed()) return Dump(*record_type, file, form);
  return Build(*record_type, in_file, out_file);
}

}  // namespace qv::tool
