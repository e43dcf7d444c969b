#include "input/field_editor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "comm/caller_ops.h"
#include "records/flags.h"
#include "input/field_editor_text.h"
#include "input/field_keys.h"
#include "input/key_reader.h"
#include "output/at_str_length.h"
#include "output/caller_formats.h"
#include "output/display_services_state.h"
#include "output/output_device.h"
#include "output/output_state.h"
#include "output/paging.h"
#include "output/prompt_numbers.h"
#include "output/display_services.h"
#include "output/prompt_file.h"
#include "output/local_view.h"
#include "output/scrollback.h"
#include "records/visit_state.h"
#include "input/input_state.h"

namespace qv {

namespace {

// Ticks the editor waits for the rest of a cursor-key escape sequence, and
// for the carriage return a RIP terminal sends after a hot-key click.
constexpr std::uint16_t kEscapeWaitTics = 4;
constexpr std::uint16_t kRipCrWaitTics = 2;

constexpr unsigned char kEnter = 13;
constexpr unsigned char kRefusedEnter = 255;

// This door never loads a conference, so the current conference's flags,
// cfHighAscii among them, are all clear.
bool ConferenceAllowsHighAscii() { return false; }

std::string CursorSequence(int n, char final_byte) {
  if (n <= 0) return {};
  if (n == 1) return std::string("\x1b[") + final_byte;
  return "\x1b[" + std::to_string(n) + final_byte;
}

// Cursor moves by any distance: the longest picture needs 256 columns,
// which a byte count could not say.
void MoveLeft(int n) {
  if (n > 0) WriteStripAt(CursorSequence(n, 'D'));
}
void MoveRight(int n) {
  if (n > 0) WriteStripAt(CursorSequence(n, 'C'));
}
// The caller's cursor alone (the local screen is redrawn separately).
void MoveSerialLeft(int n) {
  if (n > 0) AsyncWrite(CursorSequence(n, 'D'));
}

class FieldEditor {
 public:
  FieldEditor(std::string_view prompt, std::string_view picture, std::uint16_t options,
              const platform::CharSet& read_chars)
      : prompt_(prompt),
        picture_(picture.substr(0, MaxStringLen)),
        len_(static_cast<int>(picture_.size())),
        options_(options),
        read_chars_(read_chars),
        ansi_(Out().Display.AnsiEnable) {}

  std::string Run(const std::string& initial);

 private:
  bool Opt(std::uint16_t bit) const { return (options_ & bit) != 0; }
  bool Editable(int p) const { return p >= 1 && p <= len_ && pflags_[p]; }
  char& At(int p) { return st_[p - 1]; }
  char At(int p) const { return st_[p - 1]; }
  bool OneChar() const { return len_ == 1; }
  // A picture of literals only has nothing to move over or edit.
  bool HasField() const { return st_bgn_ != 0; }

  bool CharOk(int pos, unsigned char ch) const;
  void InitPictureFlagsAndMerge(const std::string& s);
  void CalcBeginEnd();
  void CalcStLen();
  int EndOfSubField() const;
  int AdvanceCursor();
  std::string ReturnSubRange(int start, int count) const;
  void WriteSubRange(int start, int count) const { WriteShowAt(ReturnSubRange(start, count)); }

  void CursorHome();
  void CursorEnd();
  void CursorLeft();
  void CursorRight();
  void NextWord();
  void LastWord();
  void DeleteChar();
  void CursorDel();
  void CursorBackSpace();
  void OverWrite(unsigned char ch);
  void InsertChar(unsigned char ch);
  void ClearField();

  void DrawPrompt();
  void DrawStPrompt();
  void StartFieldOnOneRow(int width);
  void RepositionDisplayCursor();

  void Act(FieldKey key);
  void HandleKey();
  void HandleEscape();
  void HandlePrintable();

  std::string prompt_;
  std::string picture_;
  int len_;
  std::uint16_t options_;
  const platform::CharSet& read_chars_;
  bool ansi_;

  std::string st_;
  std::vector<bool> pflags_;  // 1-based, pflags_[0] unused
  int st_bgn_ = 0, st_end_ = 0, st_len_ = 0;
  int cur_pos_ = 0;
  bool insert_mode_ = false;
  bool first_char_ = true;
  unsigned char last_char_ = 255;
  unsigned char ch_ = 0;
};

bool FieldEditor::CharOk(int pos, unsigned char ch) const {
  if (!Editable(pos)) return false;
  if (Opt(efStackCommands)) return true;
  const TLangDesc& lang = Visit().LangInfo;
  switch (picture_[pos - 1]) {
    case 'X':
      return true;
    case '9':
      return ch >= '0' && ch <= '9';
    case 'Y':
      return ch == static_cast<unsigned char>(lang.YesChar) || ch == static_cast<unsigned char>(lang.NoChar);
    case 'R':
      return read_chars_.test(ch);
    default:  // 'E' takes nothing
      return false;
  }
}

void FieldEditor::InitPictureFlagsAndMerge(const std::string& s) {
  pflags_.assign(len_ + 1, false);
  int editable = 0;
  for (int p = 1; p <= len_; ++p) {
    pflags_[p] = PictureChars.find(picture_[p - 1]) != std::string_view::npos;
    if (pflags_[p]) ++editable;
  }
  if (s.size() <= static_cast<std::size_t>(editable)) {
    st_.assign(picture_);
    std::size_t next = 0;
    for (int p = 1; p <= len_; ++p) {
      if (pflags_[p]) At(p) = next < s.size() ? s[next++] : ' ';
    }
  } else {
    // A value that does not fit the editable positions is taken as the
    // whole field text, literals included (a value stored formatted).
    st_ = s.substr(0, len_);
    st_.resize(len_, ' ');
  }
}

void FieldEditor::CalcBeginEnd() {
  st_bgn_ = st_end_ = 0;
  for (int p = 1; p <= len_; ++p) {
    if (!pflags_[p]) continue;
    if (st_bgn_ == 0) st_bgn_ = p;
    st_end_ = p;
  }
}

void FieldEditor::CalcStLen() {
  int p = st_end_;
  while (p > 0 && (!pflags_[p] || At(p) == ' ')) --p;
  st_len_ = p;
}

int FieldEditor::EndOfSubField() const {
  int p = std::min(cur_pos_, len_);
  while (p < len_ && pflags_[p + 1]) ++p;
  return p;
}

int FieldEditor::AdvanceCursor() {
  const int from = cur_pos_;
  ++cur_pos_;
  while (cur_pos_ < st_end_ && !pflags_[cur_pos_]) ++cur_pos_;
  return cur_pos_ - from;
}

std::string FieldEditor::ReturnSubRange(int start, int count) const {
  std::string out;
  for (int p = start; p < start + count && p <= len_; ++p) {
    if (p < 1) continue;
    const char c = At(p);
    out += Opt(efSecurity) && c != ' ' ? '*' : c;
  }
  return out;
}

void FieldEditor::CursorHome() {
  if (!HasField() || cur_pos_ <= st_bgn_) return;
  MoveLeft(cur_pos_ - st_bgn_);
  cur_pos_ = st_bgn_;
}

void FieldEditor::CursorEnd() {
  if (!HasField()) return;
  int target = std::min(st_len_ + 1, st_end_);
  while (target < st_end_ && !pflags_[target]) ++target;
  if (target > cur_pos_) {
    MoveRight(target - cur_pos_);
  } else {
    MoveLeft(cur_pos_ - target);
  }
  cur_pos_ = target;
}

void FieldEditor::CursorLeft() {
  if (!HasField() || cur_pos_ <= st_bgn_) return;
  int p = cur_pos_ - 1;
  while (p > st_bgn_ && !pflags_[p]) --p;
  MoveLeft(cur_pos_ - p);
  cur_pos_ = p;
}

void FieldEditor::CursorRight() {
  if (cur_pos_ >= st_end_) return;
  MoveRight(AdvanceCursor());
}

void FieldEditor::NextWord() {
  bool passed_gap = false;
  for (int p = cur_pos_; p <= st_end_; ++p) {
    if (!pflags_[p] || At(p) == ' ') {
      passed_gap = true;
    } else if (passed_gap) {
      MoveRight(p - cur_pos_);
      cur_pos_ = p;
      return;
    }
  }
}

void FieldEditor::LastWord() {
  // The scan starts left of the cursor, so that a cursor at the start of a
  // word goes on to the word before it.
  bool seen_word = false;
  for (int p = cur_pos_ - 1; p >= st_bgn_ && p >= 1; --p) {
    const bool letter = pflags_[p] && At(p) != ' ';
    if (letter) {
      seen_word = true;
      if (p == st_bgn_) {
        MoveLeft(cur_pos_ - p);
        cur_pos_ = p;
        return;
      }
    } else if (seen_word) {
      MoveLeft(cur_pos_ - (p + 1));
      cur_pos_ = p + 1;
      return;
    }
  }
}

void FieldEditor::DeleteChar() {
  if (!Editable(cur_pos_)) return;
  const int e = EndOfSubField();
  for (int p = cur_pos_; p < e; ++p) At(p) = At(p + 1);
  At(e) = ' ';
  CalcStLen();
}

void FieldEditor::CursorDel() {
  // A picture of literals only has nothing to delete, and the cursor must
  // not be sent back over the prompt.
  if (!HasField() || cur_pos_ > st_len_) return;
  DeleteChar();
  const int n = EndOfSubField() - cur_pos_ + 1;
  WriteSubRange(cur_pos_, n);
  MoveLeft(n);
}

void FieldEditor::CursorBackSpace() {
  if (!HasField() || cur_pos_ <= st_bgn_) return;
  int e = 0;
  if (ansi_) {
    e = EndOfSubField();
    while (e >= 1 && pflags_[e] && At(e) == ' ') --e;
  }
  const int from = cur_pos_;
  --cur_pos_;
  while (cur_pos_ > st_bgn_ && !pflags_[cur_pos_]) --cur_pos_;
  const int moved = from - cur_pos_;
  DeleteChar();
  if (ansi_) {
    MoveLeft(moved);
    if (e >= cur_pos_) {
      const int n = e - cur_pos_ + 1;
      WriteSubRange(cur_pos_, n);
      MoveLeft(n);
    }
  } else {
    std::string rubout;
    for (int i = 0; i < moved; ++i) rubout += "\b \b";
    WriteStripAt(rubout);
  }
}

void FieldEditor::OverWrite(unsigned char ch) {
  if (cur_pos_ > st_end_ || cur_pos_ < 1) return;
  At(cur_pos_) = static_cast<char>(ch);
  st_len_ = std::max(st_len_, cur_pos_);
  WriteShowAt(std::string(1, Opt(efSecurity) && ch != ' ' ? '*' : static_cast<char>(ch)));
  if (ansi_ && OneChar()) {
    MoveLeft(1);
    return;
  }
  const int k = AdvanceCursor();
  if (k > 1) {
    if (ansi_) {
      MoveRight(k - 1);
    } else {
      WriteSubRange(cur_pos_ - k + 1, k - 1);
    }
  }
}

void FieldEditor::InsertChar(unsigned char ch) {
  if (cur_pos_ > st_end_ || cur_pos_ < 1) return;
  if (!Editable(cur_pos_ + 1)) {
    OverWrite(ch);
    return;
  }
  const int end = EndOfSubField();
  int e = end;
  while (e > cur_pos_ && At(e - 1) == ' ') --e;
  for (int p = end; p > cur_pos_; --p) At(p) = At(p - 1);
  At(cur_pos_) = static_cast<char>(ch);
  WriteSubRange(cur_pos_, e - cur_pos_ + 1);
  MoveLeft(e - cur_pos_);
  CalcStLen();
  AdvanceCursor();
}

void FieldEditor::ClearField() {
  if (!HasField()) return;
  for (int p = st_bgn_; p >= 1 && p <= st_end_; ++p) {
    if (pflags_[p]) At(p) = ' ';
  }
  if (ansi_) {
    MoveLeft(cur_pos_ - 1);
    WriteSubRange(1, len_);
    MoveLeft(len_ - (st_bgn_ - 1));
  }
  cur_pos_ = st_bgn_;
  CalcStLen();
}

void FieldEditor::DrawStPrompt() {
  if (Opt(efAutoColor)) WritePrompt(tfDefPromptChColor);
  WriteSubRange(1, len_);
  if (Opt(efAutoColor)) WritePrompt(tfDefPromptColor);
}

void FieldEditor::DrawPrompt() {
  OutputState& o = Out();
  const bool rip = Out().Display.RipEnable;
  if (!ansi_) {
    Write(o.Stream.Output, prompt_);
    StartFieldOnOneRow(len_);
    if (Opt(efDisplayLimits)) {
      // Only what lies before the cursor: the terminal cannot move back.
      if (cur_pos_ > 1) WriteSubRange(1, cur_pos_ - 1);
    } else {
      WriteShowAt(TrimTrailBlanks(ReturnSubRange(1, len_)));
    }
    return;
  }
  if (Opt(efAutoColor) && !prompt_.starts_with('@')) WritePrompt(tfDefPromptColor);
  if (Opt(efDisplayLimits)) {
    const FieldMarkers markers = SplitFieldMarkers(PromptText(tfDefPromptChar));
    Write(o.Stream.Output, prompt_);
    StartFieldOnOneRow(AtStrLength(markers.Left) + len_ + AtStrLength(markers.Right));
    Write(o.Stream.Output, rip ? "\x12"
                          "0" +
                              markers.Left
                        : markers.Left);
    DrawStPrompt();
    Write(o.Stream.Output, rip ? markers.Right + "\x12" : markers.Right);
    // Back from behind the right marker to the cursor's position. Where the
    // text ends before a literal, or the field begins with literals, the
    // cursor starts past them: it is drawn where it stands. (A picture of
    // literals only has no position for it.)
    if (HasField()) {
      MoveLeft(len_ + 2 - cur_pos_);
    } else {
      MoveLeft(len_ + 2);
    }
    WritePrompt(tfDefPromptChColor);
  } else {
    Write(o.Stream.Output, prompt_);
    StartFieldOnOneRow(len_);
    WritePrompt(tfDefPromptChColor);
    const std::string shown = TrimTrailBlanks(ReturnSubRange(1, len_));
    WriteShowAt(shown);
    // From behind the text to the cursor's position (literals after the
    // text are written, leading literals are passed over).
    const int after = static_cast<int>(shown.size()) + 1;
    if (!HasField() || after == cur_pos_) return;
    if (after > cur_pos_) {
      MoveLeft(after - cur_pos_);
    } else {
      MoveRight(cur_pos_ - after);
    }
  }
}

// Every cursor move of the editor stays on the row it starts on (a
// terminal's ESC[nD stops at the first column), and a character written in
// the last column leaves a DOS screen on the next row but a VT100 still on
// the same one. So the whole field, its markers and the cursor after it (at
// most the last column) must fit on the row: when the rest of the row cannot
// hold them, the field starts on a new line. A field wider than a row
// (none of the door's prompts has one) starts on a new line and still wraps.
void FieldEditor::StartFieldOnOneRow(int width) {
  const int column = Out().Mirror.x;
  if (column > 0 && column + width >= kScreenCols) WriteLn(Out().Stream.Output);
}

void FieldEditor::RepositionDisplayCursor() {
  if (!ansi_ || gfFlagSet(gfOnLocally)) return;
  if (Opt(efDisplayLimits)) {
    int back = Opt(efCursorEndField) ? len_ - st_len_ + 1 : len_ + 1;
    if (OneChar() && st_len_ != 0) ++back;
    MoveSerialLeft(back);
  } else if (!Opt(efCursorEndField)) {
    MoveSerialLeft(st_len_);
  }
}

void FieldEditor::Act(FieldKey key) {
  switch (key) {
    case FieldKey::Home:
      CursorHome();
      break;
    case FieldKey::Left:
      CursorLeft();
      break;
    case FieldKey::Right:
      CursorRight();
      break;
    case FieldKey::End:
      CursorEnd();
      break;
    case FieldKey::Insert:
      insert_mode_ = !insert_mode_;
      break;
    case FieldKey::Delete:
      CursorDel();
      break;
    case FieldKey::WordLeft:
      LastWord();
      break;
    case FieldKey::WordRight:
      NextWord();
      break;
    case FieldKey::None:
      break;
  }
}

// The rest of a terminal's key sequence, taken whole whatever it is: an
// unknown key (or one without a meaning here) is dropped, never typed. An
// ESC whose sequence does not come within the wait is a key of its own,
// without a meaning. Without ANSI the keys are read the same way, so that
// their bytes are never typed either, but they do nothing there.
void FieldEditor::HandleEscape() {
  EscapeReader sequence;
  char next = 0;
  do {
    if (!GetKeyTimeOut(next, kEscapeWaitTics)) return;
  } while (!sequence.Add(static_cast<unsigned char>(next)));
  if (ansi_) Act(sequence.Key());
}

void FieldEditor::HandlePrintable() {
  unsigned char ch = ch_;
  if (Opt(efStackCommands)) ch = static_cast<unsigned char>(platform::Upcase(static_cast<char>(ch)));
  if (!CharOk(cur_pos_, ch)) {
    ch = static_cast<unsigned char>(platform::Upcase(static_cast<char>(ch)));
    if (!CharOk(cur_pos_, ch)) return;
  }
  ch_ = ch;
  if (first_char_ && Opt(efClearFirstChar)) ClearField();
  if (insert_mode_ && ansi_) {
    InsertChar(ch);
  } else {
    OverWrite(ch);
  }
  if (Opt(efHotKey) && ch != ' ') ch_ = kEnter;
}

void FieldEditor::HandleKey() {
  if (last_char_ == 0) {
    // The second half of an extended key: its scan code.
    if (ansi_) Act(ScanCodeKey(ch_));
    return;
  }
  switch (ch_) {
    case 0:
      break;  // an extended key follows
    case kEnter:
      // A one-character field must hold an acceptable answer first.
      if (OneChar() && !CharOk(1, static_cast<unsigned char>(At(1)))) ch_ = kRefusedEnter;
      break;
    case 17:  // Ctrl-Q: prefix of Ctrl-S and Ctrl-D
      break;
    case 27:
      HandleEscape();
      break;
    case 4:  // Ctrl-D
      if (ansi_) last_char_ == 17 ? CursorEnd() : CursorRight();
      break;
    case 19:  // Ctrl-S
      if (ansi_) last_char_ == 17 ? CursorHome() : CursorLeft();
      break;
    case 127:
      // Today's terminals send DEL for their Backspace key (Delete has its
      // own sequence), so for a remote caller it is Backspace, unless the
      // sysop keeps its old meaning (QVDELKEY=delete).
      if (!gfFlagSet(gfOnLocally) && DelIsBackspace()) {
        CursorBackSpace();
        break;
      }
      [[fallthrough]];
    case 7:
      if (ansi_) CursorDel();
      break;
    case 8:
      CursorBackSpace();
      break;
    case 25:  // Ctrl-Y
      if (ansi_) ClearField();
      break;
    case 22:  // Ctrl-V
      insert_mode_ = !insert_mode_;
      break;
    default:
      if (ch_ < 32) break;
      if (ch_ >= 128 && !ConferenceAllowsHighAscii()) break;
      HandlePrintable();
      break;
  }
}

std::string FieldEditor::Run(const std::string& initial) {
  VisitState& v = Visit();
  const InputHooks& hooks = KeyReaderHooks();
  if (!gfFlagSet(gfReadingPages) && v.NInfo.RequestNode > 0 &&
      (v.NInfo.UserStatus == usNone || v.NInfo.UserStatus == usDChat)) {
    gfFlagOn(gfReadingPages);
    if (hooks.ReadUserPages) hooks.ReadUserPages();
    WriteLn(Out().Stream.Output);
    gfClearFlag(gfReadingPages);
  }
  if (Out().Prompts.DebugMode && hooks.RefreshSysopWindow) hooks.RefreshSysopWindow();

  DisplayState& d = Out().Display;
  const bool check_stop = d.DispCheckStop;
  d.DispCheckStop = false;
  d.DisplayStopped = false;

  if (!ansi_) options_ |= efClearFirstChar;
  if (v.User.ScreenDisplay == sdNoColor) options_ &= static_cast<std::uint16_t>(~efAutoColor);

  InitPictureFlagsAndMerge(initial);
  CalcBeginEnd();
  CalcStLen();
  if (ansi_ && Opt(efCursorEndField)) {
    if (OneChar()) {
      cur_pos_ = 1;
    } else {
      cur_pos_ = st_len_ + 1;
      while (cur_pos_ < len_ && !pflags_[cur_pos_]) ++cur_pos_;
    }
  } else {
    cur_pos_ = st_bgn_;
  }
  DrawPrompt();
  if (d.RipEnable) Out().Rip.OutputRipRegions();

  do {
    char key = 0;
    if (!GetKey(key)) {
      // A redraw request; for a caller who is gone there is nothing to draw.
      // Without ANSI the cursor stays where it is: the redrawn line ends
      // where the cursor stands, so what the caller sees still matches.
      if (Online()) {
        RepositionDisplayCursor();
        DrawPrompt();
      }
    } else {
      ch_ = static_cast<unsigned char>(key);
      HandleKey();
      last_char_ = ch_;
      first_char_ = false;
    }
    UpdateScreen();
  } while (ch_ != kEnter && Online());

  d.DispCheckStop = check_stop;
  std::string result = st_;
  if (Opt(efTrimBlanks)) result = TrimBlanks(result);
  if (Opt(efForceUpper)) result = platform::StUpcase(result);

  ResetPage();
  if (Opt(efWriteLn)) {
    WriteLn(Out().Stream.Output);
    ResetPage();
  } else if (ansi_) {
    MoveRight(len_ - cur_pos_ + 2);
  } else {
    const int pad = len_ - cur_pos_ + 2;
    if (pad > 0) Write(Out().Stream.Output, std::string(pad, ' '));
  }
  Out().Rip.ClearRipRegions();
  if (d.RipEnable && Opt(efHotKey) && WaitForCallerChar(kRipCrWaitTics)) {
    char waiting = 0;
    if (CharWaiting(waiting) && waiting == '\r') CharIn();
  }
  if (Online() && Opt(efAutoColor)) WritePrompt(tfDefPromptEndColor);
  return result;
}

}  // namespace

void MoveCursorLeft(std::uint8_t Spaces) { MoveLeft(Spaces); }
void MoveCursorRight(std::uint8_t Spaces) { MoveRight(Spaces); }

void EditStringPrim(std::string_view Prompt, std::string_view Picture, std::uint16_t Options,
                    const platform::CharSet& ReadCharSet, std::string& S, std::size_t SMax) {
  FieldEditor editor(Prompt, Picture, Options, ReadCharSet);
  std::string result = editor.Run(S);
  if (result.size() > SMax) result.resize(SMax);
  S = std::move(result);
}

}  // namespace qv
