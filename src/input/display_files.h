// Module qvdisplay.
// Display files: prepared screens (help texts, sysop messages, chat
// banners) kept per language and in up to three forms, RIP (RIP graphics),
// SCR (ANSI colour) and BBS (plain text with @-codes). This module finds
// the variant for the caller's terminal and language, shows it line by line
// through the output path, honours the @IFSEC= blocks (display_conditions.h)
// and, where offered, lets the caller page back at the "more" prompt.
//
// Displays nest (a file shown while another is being shown, through an
// @-variable or a "<<" prompt) to four levels, each with its own page
// history; a fifth is the fatal error "Too many simultaneous text files
// displayed".
//
// A missing file shows nothing and the entry point returns false; a read
// error ends that display quietly (what was shown stays); a caller who is
// gone ends it at the next line.
//
// Must never: write to a display file, show a directive line, or leave the
// more prompt, the @-code mode, the stop state or the nesting depth changed
// when an entry point returns.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "input/page_array.h"

namespace qv {

inline constexpr int MaxDisplayNesting = 4;
inline constexpr std::size_t MaxDispPath = 79;
inline constexpr std::size_t MaxDispFileName = 12;
inline constexpr std::size_t MaxDispLine = 255;

struct DisplayFileState {
  // The page history of nesting level n (1..4) is TextFilePageArrays[n - 1].
  std::array<TPageArray, MaxDisplayNesting> TextFilePageArrays;
  std::uint8_t TextFilePageArrayIndex = 0;  // the current nesting depth, 0..4
  bool AllowPrevious = true;                // paging back is offered
  bool AllowAtLogoff = false;               // set while a file is shown (@LOGOFF@ acts)
  std::string LastDispFile;                 // file name (no path) of the file shown last
  // The current conference's display and help directories. This door never
  // loads a conference, so both stay empty and names are looked up in the
  // current directory (the node work directory).
  std::string ConfDisplayPath;
  std::string ConfHelpPath;

  void Reset() { *this = DisplayFileState{}; }
};

// Replaces FName by the path of the variant to show, when one exists: in
// the language's subdirectory of FName's directory first, then in the
// directory itself; in each, for a colour caller and a name with a dot, the
// RIP form (RIP enabled) and the SCR form (ANSI enabled), then the BBS
// form. Otherwise FName stays as it is.
void LocateDispFile(std::string& FName);

// Shows the file DispFile as it is named (no lookup). The last line gets no
// line end when LastCr is false. False when the name is empty or the file
// cannot be opened.
bool DisplayFile(std::string_view DispFile, bool LastCr);
// LocateDispFile (unless DirectPath), then the file with the page-back more
// prompt when Prev; @LOGOFF@ may act meanwhile.
bool DisplayTextFile(std::string_view FName, bool Prev, bool DirectPath);
// A display file standing for a language prompt: the plain more prompt, and
// the cursor left at the end of the file's last line.
bool DumpPrompt(std::string_view FName);
// A colour screen with paging back offered.
bool DumpColor(std::string_view FName);
// A help file from the conference's help directory; "no help available"
// when there is none.
void DumpHelp(std::string_view HelpName);
// A file from the conference's display directory, with the plain more
// prompt.
bool DirectDisplayFile(std::string_view FileName);

// The more prompt while a file is shown with paging back: C continue, N
// non-stop, S stop (while stopping is allowed), P previous page (from the
// second page on, while AllowPrevious).
void TextFilePrompts();

}  // namespace qv
