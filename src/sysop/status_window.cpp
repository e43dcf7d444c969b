/*
 * Draws the sysop's status window on the bottom rows of the local screen and keeps its values
 * current. InitSysopWindow splits the screen, draws the fixed labels and records the style it
 * built; UpdateSysopWindow rebuilds the window when that style no longer fits, then fills in the
 * values and the switches. Both share Sysop().Window, whose FirstRow and swTAttr place and colour
 * every write, so the colours must be selected and the window built before values are drawn. The
 * values come from the visit's records.
 */
#include "sysop/status_window.h"

#include <array>
#include <string>
#include <string_view>

#include "records/flags.h"
#include "data/security_profiles.h"
#include "output/caller_formats.h"
#include "output/number_format.h"
#include "output/prompt_numbers.h"
#include "output/prompt_file.h"
#include "output/local_view.h"
#include "platform/memory_info.h"
#include "platform/strings.h"
#include "support/timedate.h"
#include "data/nodeinfo.h"
#include "records/visit_state.h"
#include "data/data_state.h"
#include "sysop/sysop_state.h"
#include "output/output_state.h"

namespace qv {

namespace {

// Attribute markers placed inside the text for FlexWrite, which is given swTAttr with it. Widths
// such as PutValue's do not count them.
constexpr char kHigh = '\x01';
constexpr char kValue = '\x02';
constexpr char kNormal = '\x03';
// The last of these rows holds the lower edge of the switch boxes, which puts the switches on row
// 17.
constexpr int kBigWindowRows = 18;

// Code page 437 frame pieces.
constexpr char kBar = '\xB3';
constexpr char kDblVert = '\xBA';
constexpr char kDblHorz = '\xCD';
constexpr char kDblTopLeft = '\xC9', kDblTopTee = '\xCB', kDblTopRight = '\xBB';
constexpr char kDblBottomLeft = '\xC8', kDblBottomTee = '\xCA', kDblBottomRight = '\xBC';

// The five switch boxes, the column each is written at (screen column + 1).
struct SwitchBox {
  // The node flag tested by UpdateFlags.
  std::int32_t flag;
  std::string_view label;
  int col;
};
// Columns advance by four: three for the label and one for the bar after it. The first label
// stands one column right of the opening bar at kBoxesCol.
constexpr std::array<SwitchBox, 5> kSwitches{{
    {niKybd, "Key", 50},
    {niLptr, "Prn", 54},
    {niPage, "Pag", 58},
    {niBell, "Bel", 62},
    {niCapture, "Cap", 66},
}};
constexpr int kBoxesCol = 49;
// The boxes take 21 columns, 49 to 69, so the after-call text starts directly behind them and
// fills 70 to 79.
constexpr int kAfterCallCol = 70;
constexpr std::size_t kAfterCallWidth = 10;

// Read from the node record at each call, so it may differ from BuiltStyle, the style on the
// screen.
TSysWindow Style() { return Visit().NInfo.SysWindow; }

// The window row of the switches: the last, or the one above it in the big
// window.
int FlagRow(TSysWindow style) { return style == swBigWindow ? kBigWindowRows - 1 : SysopWindowRows(style); }

// Rows count from 1 inside the window and FirstRow is the number of screen rows above it. With a
// two-row window on 25 rows FirstRow is 23, so row 1 is screen row 24. Columns shift by one: col 1
// is screen column 2.
void Put(int row, int col, std::string_view text) {
  platform::CurrentConsole().FlexWrite(text, Sysop().Window.FirstRow + row, col + 1, Sysop().Window.swTAttr);
}

// A value in the value attribute, cut or padded to its width.
void PutValue(int row, int col, std::string_view text, std::size_t width) {
  std::string s(1, kValue);
  s += platform::Pad(text.substr(0, width), width);
  Put(row, col, s);
}

// One left edge and five cells of three fill characters plus a divider, 21 characters in all; the
// fifth divider is the right edge.
std::string BoxLine(char left, char mid, char right, char fill) {
  std::string s(1, left);
  for (int i = 0; i < 5; ++i) {
    s += std::string(3, fill);
    s += i == 4 ? right : mid;
  }
  return s;
}

// The local flag wins over a stored rate, so a local caller shows as "Local" even when BaudRate is
// not zero.
std::string BaudText() {
  const std::int32_t baud = Visit().NInfo.BaudRate;
  return baud == 0 || gfFlagSet(gfOnLocally) ? std::string("Local") : std::to_string(baud);
}
std::string NodeText() { return std::to_string(Visit().MqConfig.NodeId); }
std::string MinutesText() { return std::to_string(MinutesRemaining()); }
std::string SecText() { return Visit().User.SecLevel.str(); }
// "NO " carries a blank so that both answers are three wide.
std::string YesNo(std::int32_t uflag) { return uFlagSet(uflag) ? "YES" : "NO "; }
// An unbound hook gives an empty text, which PutValue turns into blanks.
std::string LastDispFileText() { return StatusWindowHooks().LastDispFile ? StatusWindowHooks().LastDispFile() : std::string(); }

std::string EditorName(TEditor e) {
  switch (e) {
    case ePrompt:
      return "Ask";
    case eNormal:
      return "Line Editor";
    case eFullScreen:
      return "Full Screen";
    default:
      return "";
  }
}

// Built-in protocols index the name table directly; external ones take their name from the
// configuration. The third external protocol, pExt1 + 2, shows as "External 3" when its name is
// empty. A value outside both groups gives an empty text.
std::string ProtocolText(TProtocol p) {
  static constexpr std::array<std::string_view, 10> kNames{"No default", "Xmodem",    "Xmodem CRC",  "Ymodem",
                                                           "Ymodem-G",   "Xmodem-1K", "Xmodem-1K-G", "Kermit",
                                                           "Zmodem",     "ASCII"};
  if (p < kNames.size()) return std::string(kNames[p]);
  const int ext = p - pExt1;
  if (ext >= 0 && ext < 10) {
    const std::string name = Visit().MqConfig.ExtName[ext].str();
    return name.empty() ? "External " + std::to_string(ext + 1) : name;
  }
  return "";
}

std::string ExpertText(TExpertiseLevel level) {
  static constexpr std::array<std::string_view, 3> kFixed{"Novice", "Regular", "Expert"};
  // Guards the index into kFixed, which has only three names.
  if (level > elExpert) return "";
  // The caller's language names the levels; while the prompt file is
  // closed (around a DOS shell) the window falls back to its own names.
  if (Out().Prompts.PromptMode == pfNone) return std::string(kFixed[level]);
  // Relies on the three level prompts being numbered in a row from tfNovice, in the order of the
  // levels.
  const std::string prompt = PromptText(static_cast<std::uint16_t>(tfNovice + level));
  return prompt.empty() ? std::string(kFixed[level]) : prompt;
}

std::string ScreenText(TScrnDisplay sd) {
  switch (sd) {
    case sdNoColor:
      return "NONE";
    case sdColor:
      return "ANSI";
    case sdRip:
      return "RIP";
    case sdAuto:
      return "AUTO";
    default:
      return "";
  }
}

// During a script event the name in the user record is not shown.
std::string CallerName() {
  return gfFlagSet(gfScriptEvent) ? std::string("Event Script") : Visit().User.UserName.str();
}

// Only the empty boxes are fixed in this style; the values carry no labels, and UpdateFlags writes
// the switch names.
void DrawSingleFixed() {
  std::string boxes(1, kBar);
  for (int i = 0; i < 5; ++i) boxes += std::string("   ") + kBar;
  Put(1, kBoxesCol, boxes);
}

void DrawOrigFixed() {
  Put(1, 1, std::string(1, kHigh) + "Name" + kNormal);
  Put(1, 54, "Age");
  Put(1, 63, "File");
  Put(2, 1, "Node     Baud         Time       Sec");
  std::string boxes(1, kBar);
  for (int i = 0; i < 5; ++i) boxes += std::string("   ") + kBar;
  Put(2, kBoxesCol, boxes);
}

// Labels and values are placed separately: moving a label here means moving its PutValue in
// UpdateBig too.
void DrawBigFixed() {
  struct Label {
    int row, col;
    std::string_view text;
  };
  static constexpr Label kLabels[] = {
      {1, 3, "Name:"},           {1, 37, "Age:"},         {1, 45, "Title:"},        {1, 62, "File:"},
      {2, 3, "From:"},           {2, 45, "Acct bal:"},    {3, 3, "City:"},          {3, 45, "Mail bal:"},
      {4, 3, "Phone:"},          {4, 45, "Protocol:"},    {5, 3, "Data:"},          {5, 45, "Editor:"},
      {6, 3, "St/Zip:"},         {6, 45, "Chat page:"},   {6, 65, "Page:"},         {7, 3, "Alias:"},
      {7, 45, "Hot key:"},       {7, 65, "Help:"},        {8, 3, "Computer:"},      {8, 45, "Locked out:"},
      {8, 65, "Dnlds:"},         {9, 3, "Company:"},      {9, 45, "Scrn display:"}, {9, 65, "Uplds:"},
      {10, 3, "Address 1:"},     {10, 45, "Sysop flag:"}, {10, 65, "Calls:"},       {11, 3, "Address 2:"},
      {11, 45, "Never delete:"}, {11, 65, "Msgs:"},       {12, 3, "Comment 1:"},    {12, 45, "Since:"},
      {12, 65, "Exp:"},          {13, 3, "Comment 2:"},   {13, 45, "Last on:"},     {13, 65, "DOB:"},
      {14, 3, "Conf:"},          {14, 45, "Files:"},      {14, 65, "Memo:"},        {16, 3, "Node"},
      {16, 12, "Baud"},          {16, 24, "Time"},        {16, 35, "Sec"},
  };
  for (const Label& l : kLabels) Put(l.row, l.col, l.text);
  const int row = FlagRow(swBigWindow);
  // The frame covers window rows 16 to 18, around the switches on row 17. UpdateFlags later writes
  // each label between the bars.
  Put(row - 1, kBoxesCol, BoxLine(kDblTopLeft, kDblTopTee, kDblTopRight, kDblHorz));
  Put(row, kBoxesCol, BoxLine(kDblVert, kDblVert, kDblVert, ' '));
  Put(row + 1, kBoxesCol, BoxLine(kDblBottomLeft, kDblBottomTee, kDblBottomRight, kDblHorz));
}

// The fields must not overlap: the name fills columns 2 to 21, the node number starts at 22, and
// the security level ends at 47, short of the boxes at 49.
void UpdateSingle() {
  PutValue(1, 2, CallerName(), 20);
  PutValue(1, 22, NodeText(), 3);
  PutValue(1, 26, MinutesText(), 5);
  PutValue(1, 31, BaudText(), 6);
  PutValue(1, 38, SecText(), 10);
}

void UpdateOrig() {
  const TUserRec& u = Visit().User;
  // Name and city share one field of 42 columns, 7 to 48, so a long name leaves less room for the
  // city.
  PutValue(1, 7, CallerName() + ", " + u.City.str(), 42);
  PutValue(1, 59, Age(u.BirthDate), 3);
  PutValue(1, 68, LastDispFileText(), 12);
  PutValue(2, 7, NodeText(), 3);
  PutValue(2, 16, BaudText(), 6);
  PutValue(2, 29, MinutesText(), 5);
  // Ten columns from 39 end at 48, directly before the first bar at 49.
  PutValue(2, 39, SecText(), 10);
}

void UpdateBig() {
  const TUserRec& u = Visit().User;
  // May be null; the sysop flag then reads "NO ".
  const TSecWrapper* sec = Data().SecDb.UserSec.get();
  PutValue(1, 14, CallerName(), 22);
  PutValue(1, 41, Age(u.BirthDate), 3);
  PutValue(1, 51, u.Title.view(), 10);
  PutValue(1, 67, LastDispFileText(), 12);
  PutValue(2, 14, u.From.view(), 30);
  PutValue(2, 56, AddDecimal(u.SubScriptionBalance), 9);
  PutValue(3, 14, u.City.view(), 30);
  PutValue(3, 56, AddDecimal(u.NetMailBalance), 9);
  PutValue(4, 14, u.PhoneNumber.view(), 15);
  PutValue(4, 56, ProtocolText(u.TransferMethod), 12);
  PutValue(5, 14, u.DataNumber.view(), 15);
  PutValue(5, 56, EditorName(u.Editor), 12);
  PutValue(6, 14, u.State.str() + "," + u.Zip.str(), 15);
  PutValue(6, 59, YesNo(ufChatPage), 3);
  PutValue(6, 73, std::to_string(u.LinesPerPage), 3);
  PutValue(7, 14, u.Alias.view(), 25);
  PutValue(7, 59, YesNo(ufHotKey), 3);
  PutValue(7, 73, ExpertText(u.Xpert), 7);
  PutValue(8, 14, u.ComputerType.view(), 15);
  PutValue(8, 59, YesNo(ufLockedOut), 3);
  PutValue(8, 73, AddComma(u.Downloads), 5);
  PutValue(9, 14, u.Company.view(), 30);
  PutValue(9, 59, ScreenText(u.ScreenDisplay), 4);
  PutValue(9, 73, std::to_string(u.Uploads), 5);
  PutValue(10, 14, u.Address1.view(), 30);
  PutValue(10, 59, sec != nullptr && sec->SysopStatus != saNo ? "YES" : "NO ", 3);
  PutValue(10, 73, std::to_string(u.TimesOn), 5);
  PutValue(11, 14, u.Address2.view(), 30);
  PutValue(11, 59, YesNo(ufNeverDelete), 3);
  PutValue(11, 73, std::to_string(u.MsgsWritten), 5);
  PutValue(12, 14, u.Comment[0].view(), 30);
  PutValue(12, 54, DisplayDate(u.UserSince), 10);
  PutValue(12, 71, DisplayDate(u.ExpireDate), 8);
  PutValue(13, 14, u.Comment[1].view(), 30);
  PutValue(13, 54, DisplayDate(u.LastCall.D), 10);
  PutValue(13, 71, DisplayDate(u.BirthDate), 8);
  // No conference record is loaded by this program: the name stays empty.
  PutValue(14, 14, "", 30);
  PutValue(14, 54, DisplayDate(u.LastNewFiles.D), 10);
  PutValue(14, 71, DisplayDate(u.MemoDate), 8);
  PutValue(16, 8, NodeText(), 3);
  PutValue(16, 17, BaudText(), 6);
  PutValue(16, 29, MinutesText(), 5);
  PutValue(16, 39, SecText(), 10);
}

// The first flag set wins: with both niSysopNext and niStayDown on, the answer is "Sysop Next".
// The debug figure appears only when none of the four is set. Without debug mode the answer is
// blanks, which erase an earlier text.
std::string AfterCallText() {
  if (niFlagSet(niSysopNext)) return "Sysop Next";
  if (niFlagSet(niLocalNext)) return "Local Next";
  if (niFlagSet(niBringDown)) return "DOS Next  ";
  if (niFlagSet(niStayDown)) return "Maint Next";
  if (Sysop().Window.DebugMode) {
    // Free memory as the platform tells it; there is no separate stack
    // figure to show on this platform.
    return "m" + std::to_string(platform::FreeMemoryBytes() / 1024) + "k";
  }
  return std::string(kAfterCallWidth, ' ');
}

}  // namespace

SysWinHooks& StatusWindowHooks() {
  static SysWinHooks hooks;
  return hooks;
}

// A result of 0 means no window; InitSysopWindow then draws nothing and UpdateFlags returns at
// once.
int SysopWindowRows(TSysWindow style) {
  switch (style) {
    case swSingleWindow:
      return 1;
    case swOrigWindow:
      return 2;
    case swBigWindow:
      return kBigWindowRows;
    default:
      return 0;
  }
}

// Redraws nothing itself; the new attributes show with the next writes.
void SelectSysopWindowColors(bool color_screen) { Sysop().Window.swTAttr = color_screen ? ColorAttrs : MonoAttrs; }

// Can be called again at any time to rebuild the window. The order matters: the font settles the
// number of rows, the node record the style, and both together where the window starts.
void InitSysopWindow() {
  platform::Console& con = platform::CurrentConsole();
  const bool vga = niFlagSet(niUseVgaMode);
  // Must precede ScreenRows, since the smaller font fits more rows on the screen. The font is left
  // alone when it is already the right one.
  if (vga != con.Font8x8Selected()) con.SelectFont8x8(vga);
  // Comes before Style(), which looks at the node record.
  ReadNInfo(false);

  const int rows = con.ScreenRows();
  const TSysWindow style = Style();
  // What is now on the screen; UpdateSysopWindow compares these two with the current settings to
  // see whether a rebuild is due.
  Sysop().Window.BuiltStyle = style;
  Sysop().Window.BuiltVga = vga;
  const int height = SysopWindowRows(style);
  // With 25 rows and the big window this is 7, so the window takes screen rows 8 to 25. Without a
  // window it equals the full row count.
  Sysop().Window.FirstRow = rows - height;
  InitScreen(rows - height);
  if (height > 0) {
    // Limits ClrScr to the status rows, so the caller's part above is not wiped.
    con.Window(1, Sysop().Window.FirstRow + 1, platform::kScreenColumns, rows);
    con.SetTextAttr(Sysop().Window.swTAttr[0]);
    con.ClrScr();
    switch (style) {
      case swSingleWindow:
        DrawSingleFixed();
        break;
      case swOrigWindow:
        DrawOrigFixed();
        break;
      // Only the big window gets here, because a style without rows has height 0.
      default:
        DrawBigFixed();
        break;
    }
  }
  // Console output that is not the caller's mirror stays above the window
  // (the whole screen without one).
  con.Window(1, 1, platform::kScreenColumns, Sysop().Window.FirstRow);
  con.SetTextAttr(platform::kDefaultAttr);
}

// A switch that is on is written with the high marker, one that is off without it; the label
// itself stays the same.
void UpdateFlags() {
  const TSysWindow style = Style();
  if (SysopWindowRows(style) == 0) return;
  const int row = FlagRow(style);
  for (const SwitchBox& box : kSwitches) {
    Put(row, box.col,
        niFlagSet(box.flag) ? std::string(1, kHigh) + std::string(box.label) : std::string(box.label));
  }
  // The debug text varies in length, so it is cut and padded to exactly ten columns.
  Put(row, kAfterCallCol, platform::Pad(AfterCallText().substr(0, kAfterCallWidth), kAfterCallWidth));
}

// Refreshes values only, unless the window on the screen no longer matches the settings.
void UpdateSysopWindow() {
  if (!niFlagSet(niScreenWrite)) return;
  const SysWinState& w = Sysop().Window;
  // A negative BuiltStyle marks a window that has not been built, which does not count as stale.
  const bool stale = w.BuiltStyle >= 0 && (w.BuiltStyle != Style() || w.BuiltVga != niFlagSet(niUseVgaMode));
  // Rebuilding reads the node record, so it waits while that file is closed, as it is around a DOS
  // shell.
  if (stale && Data().NodeInfo.NodeInfoFile.IsOpen()) InitSysopWindow();
  // Style() is asked again here because a rebuild may just have read a new record.
  switch (Style()) {
    case swSingleWindow:
      UpdateSingle();
      break;
    case swOrigWindow:
      UpdateOrig();
      break;
    case swBigWindow:
      UpdateBig();
      break;
    default:
      return;
  }
  UpdateFlags();
}

}  // namespace qv
