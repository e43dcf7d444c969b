// The readable source form of a language prompt file, as `qvtool prompts`
// builds from and dumps to. One prompt per line:
//
//   NUMBER [NAME] "TEXT"     ; an optional comment
//
//   NUMBER  the prompt number, 1 to 65535, in decimal.
//   NAME    optional: the prompt's tf name (tfMorePrompt1). A name the door
//           knows must stand with the door's number for it, and a number the
//           door knows takes no other name. Names are not stored in the file;
//           a dump gives the door's names back.
//   TEXT    in double quotes, at most 160 characters once the escapes are
//           read: \" a quote, \\ a backslash, \xHH any byte (controls such as
//           the hot-region markers \x12, code page 437 characters above 127).
//           Every other character must be printable ASCII (32-126), so that
//           an editor's character set can never slip into the file unseen.
//           Colour codes (@0E@) and @-variables (@SUB1@) are plain text.
//
// Lines that are empty or begin with ";" are comments. A number may appear
// once. Only what is quoted counts, so trailing blanks of a text are safe.
//
// This module is pure text in, entries out: no files, no output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::tool {

struct PromptEntry {
  std::uint16_t number = 0;
  std::string name;  // may be empty
  std::string text;  // the bytes as they go into the record
  int line = 0;      // source line, for messages
};

// Parses a whole source. False with `error` = "line N: what is wrong" on the
// first problem; `entries` then holds nothing useful.
bool ParsePromptSource(std::string_view source, std::vector<PromptEntry>& entries, std::string& error);

// One source line (without line end) for a prompt; `name` may be empty.
std::string FormatPromptEntry(std::uint16_t number, std::string_view name, std::string_view text);

}  // namespace qv::tool
