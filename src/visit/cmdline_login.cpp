/*
 * Works out which user a typed login name means and, where the console security calls for it,
 * checks the password at the local keyboard. CommandLineIdentify drives the steps in order:
 * GetUserName turns the name into a record number, with GetUserList offering a choice among users
 * who share it, CheckIfOnAnotherNode compares the resulting name with the active nodes, and the
 * record is then read into Visit().User, where AskPassword finds the stored password. List text
 * goes through StdWrite and StdWriteLn, while keys are read from and echoed to the local console.
 */
#include "visit/cmdline_login.h"

#include <array>
#include <memory>
#include <vector>

#include "comm/caller_ops.h"
#include "records/flags.h"
#include "data/isam/isam_engine.h"
#include "data/isam/isam_errors.h"
#include "data/isam/key_encodings.h"
#include "data/user_database.h"
#include "output/display_services_state.h"
#include "output/output_device.h"
#include "output/output_state.h"
#include "output/paging.h"
#include "platform/console.h"
#include "platform/strings.h"
#include "support/errprocs.h"
#include "visit/startup_state.h"
#include "data/nodeinfo.h"
#include "records/visit_state.h"
#include "data/data_state.h"

namespace qv {

namespace {

constexpr char kEnter = 13;
constexpr char kBackspace = 8;
constexpr std::size_t kSelectLineMax = 80;

// Text on the standard output: the output path once it is bound, the local
// console before that. Lines written to the console count against the page
// as the output path's line feeds would.
void StdWrite(std::string_view text) {
  TTextStream& out = Out().Stream.Output;
  if (out.Mode == fmOutput) {
    Write(out, text);
    return;
  }
  platform::CurrentConsole().Write(text);
}
void StdWriteLn(std::string_view text) {
  TTextStream& out = Out().Stream.Output;
  if (out.Mode == fmOutput) {
    WriteLn(out, text);
    return;
  }
  platform::CurrentConsole().WriteLn(text);
  // GetUserList ends a page by LinesRemaining, so lines written straight to the console must lower
  // it too; it stops at 0.
  if (std::int16_t& left = Out().Display.LinesRemaining; left > 0) --left;
}

std::string NamePart(std::string_view key) { return platform::Trim(key.substr(0, kMaxLoginName)); }

// A line typed at the local keyboard, echoed; ends at Enter or when the
// keyboard has no more keys.
std::string ReadLocalLine() {
  platform::Console& con = platform::CurrentConsole();
  std::string line;
  for (;;) {
    const platform::KeyWord k = con.ReadKeyWord();
    const char ch = static_cast<char>(platform::KeyChar(k));
    if (k == platform::kNoKey || ch == kEnter) break;
    if (ch == kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        con.Write("\b \b");
      }
    } else if (static_cast<unsigned char>(ch) >= ' ' && line.size() < kSelectLineMax) {
      line += ch;
      con.Write(std::string_view(&line.back(), 1));
    }
  }
  con.WriteLn("");
  return line;
}

// The number at the start of the answer (blanks skipped); 0 for a word.
int LeadingNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int value = 0;
  bool digits = false;
  // The limit is tested before each digit, so value never exceeds 999999 and cannot overflow:
  // 1234567 is read as 123456.
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && value < 100000; ++i) {
    value = value * 10 + (s[i] - '0');
    digits = true;
  }
  if (!digits) return 0;
  return negative ? -value : value;
}

// Brings the typed entry into the form the user record holds, so that AskPassword can compare the
// two directly. A bound scrambler is used whatever mqEncryptPasswords says; the plain entry comes
// back only when there is no scrambler and the flag is off.
std::string EncryptUserPassword(std::string_view entry) {
  const auto& scrambler = StartupHooks().EncryptUserPassword;
  if (scrambler) return scrambler(entry);
  // Stored passwords are scrambled and there is no scrambler to compare
  // with: the entry can never match (an unprintable marker no entry holds).
  if (mqFlagSet(mqEncryptPasswords)) return std::string(1, '\0');
  return std::string(entry);
}

// The password, typed at the local keyboard: at most 15 characters, upper
// case, each echoed as "*".
std::string ReadPassword() {
  platform::Console& con = platform::CurrentConsole();
  con.Write("Password: ");
  std::string entry;
  for (;;) {
    const platform::KeyWord k = con.ReadKeyWord();
    if (k == platform::kNoKey) break;  // nobody at the keyboard: the entry as it stands
    const char ch = static_cast<char>(platform::KeyChar(k));
    if (ch == kEnter) break;
    if (ch == kBackspace) {
      if (!entry.empty()) {
        entry.pop_back();
        con.Write("\b \b");
      }
    } else if (static_cast<unsigned char>(ch) >= ' ' && entry.size() < kMaxPasswordEntry) {
      entry += platform::Upcase(ch);
      con.Write("*");
    }
  }
  con.WriteLn("");
  return entry;
}

void AskPassword() {
  const TUserRec& user = Visit().User;
  // A wrong entry counts as a failure even when the keyboard gave no key, so the loop cannot run
  // on: two failures each bring another try, the third ends the program.
  for (int failures = 0;;) {
    if (EncryptUserPassword(ReadPassword()) == user.Password.view()) return;
    if (++failures >= kPasswordTries) FatalError("Incorrect password entered");
    platform::CurrentConsole().WriteLn("Incorrect password, try again...");
  }
}

}  // namespace

void CommandLineIdentify(std::string Name, bool Ask) {
  VisitState& v = Visit();
  Name = platform::StUpcase(Name);
  if (Name == "SYSOP") Name = platform::StUpcase(v.MqConfig.SysopName.view());
  std::int32_t ref = 0;
  bool aborted = false;
  if (!GetUserName(Name, ref, aborted)) FatalError("Could not find \"" + Name + "\" in user database");
  CheckIfOnAnotherNode(Name);
  TUserDatabase* db = Data().UserDb.UserDb.get();
  TUserRec rec;
  if (db != nullptr) db->GetRec(ref, AsBuffer(rec));
  if (db == nullptr || !IsamOK) FatalError("Error reading user database: " + IsamErrorMessage(IsamError));
  // User is filled only after the record was read without error, and before AskPassword, which
  // compares with Visit().User.
  v.User = rec;
  if (v.MqConfig.ConsoleSec > csNone && !Ask) AskPassword();
  SetupLocalUser();
}

// The list is shown only when UserInDataBase finds no single user and MultipleNames reports the
// name as shared. After a pick, Name becomes that user's name from the database, which
// CommandLineIdentify then passes to the node check. False with Aborted clear means the name led
// to nobody; false with Aborted set means the list gave no user.
bool GetUserName(std::string& Name, std::int32_t& RefNr, bool& Aborted) {
  Aborted = false;
  if (UserInDataBase(Name, RefNr)) return true;
  std::int32_t count = 0;
  if (!MultipleNames(Name, count)) return false;
  if (GetUserList(Name, RefNr)) {
    Name = GetUserRefName(RefNr).substr(0, kMaxLoginName);
    return true;
  }
  Aborted = true;
  return false;
}

bool GetUserList(std::string_view Name, std::int32_t& RefNr) {
  TUserDatabase* db = Data().UserDb.UserDb.get();
  std::unique_ptr<TUserRec> work(new (std::nothrow) TUserRec);
  if (!work) LogFatalError("Could not allocate memory for user record", 0);
  // Slot 0 stays unused, so the number printed beside a user is also its index, 1 to 70.
  std::unique_ptr<std::array<std::int32_t, kUserListEntries + 1>> table(
      new (std::nothrow) std::array<std::int32_t, kUserListEntries + 1>);
  if (!table) LogFatalError("Could not allocate memory for user array", 0);
  if (db == nullptr) return false;

  StdWriteLn("Users matching login name:");
  StdWriteLn("");
  std::string key = BuildUserNameKey(Name, 0);
  // Taken before the search, because the calls below reuse key, and the loop ends at the first key
  // with another name part.
  const std::string wanted = NamePart(key);
  ResetPage();
  int k = 0;
  bool heading = true;
  std::int32_t ref = 0;
  db->SearchKey(UserNameKey, ref, key);
  while (IsamOK && Online()) {
    if (NamePart(key) != wanted) break;
    (*table)[static_cast<std::size_t>(++k)] = ref;
    GetUserInfo(ref, *work);
    if (heading) {
      StdWriteLn("     Name                        User ID     From");
      heading = false;
    }
    std::string entry = "[" + platform::LeftPad(std::to_string(k), 2) + "] ";
    entry += platform::Pad(work->UserName.view(), 28);
    entry += platform::Pad(std::to_string(work->UserID), 10);
    entry += "  " + work->From.str();
    StdWriteLn(entry);

    db->NextKey(UserNameKey, ref, key);
    // The following key is fetched before the prompt, so the last page is known as such: there an
    // answer that picks nobody ends the list, while on an earlier page it leads on to the next
    // users, numbered from 1 again.
    const bool complete = !IsamOK || NamePart(key) != wanted;
    // A page also ends when the table is full, however long the screen.
    if (Out().Display.LinesRemaining < 3 || complete || k == kUserListEntries) {
      StdWriteLn("");
      StdWrite("Select: ");
      const int pick = LeadingNumber(ReadLocalLine());
      // Only numbers on the current page can be picked; a word reads as 0 and -2 stays negative,
      // so neither chooses anyone.
      if (pick >= 1 && pick <= k) {
        RefNr = (*table)[static_cast<std::size_t>(pick)];
        return true;
      }
      if (complete) return false;
      ResetPage();
      k = 0;
      heading = true;
    }
  }
  return false;
}

// An active bit alone does not refuse the caller: the node's own record must also carry the name,
// compared in capitals, and the status nsLoggedIn.
void CheckIfOnAnotherNode(std::string_view Name) {
  VisitState& v = Visit();
  ReadMInfo(false);
  const std::string wanted = platform::StUpcase(Name);
  for (int node = 0; node < kNodeInfoNodes; ++node) {
    if (!bsBitIsSet(v.MInfo.ActiveNodes, node)) continue;
    TNodeInfo info;
    ReadNodeInfo(static_cast<std::uint8_t>(node), info, false);
    if (platform::StUpcase(info.CallersName.view()) == wanted && info.NodeStatus == nsLoggedIn) {
      HaltNode("Access denied, you are already logged in on node " + std::to_string(node), "");
    }
  }
}

void SetupLocalUser() { FatalError("Fennick must be run in the REZIVEZO.BAT file"); }

}  // namespace qv
