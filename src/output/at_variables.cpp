#include "output/at_variables.h"

#include <functional>
#include <string>
#include <type_traits>

#include "records/flags.h"
#include "data/user_database.h"
#include "output/colour_codes.h"
#include "output/caller_formats.h"
#include "output/display_services_state.h"
#include "output/number_format.h"
#include "output/output_state.h"
#include "output/paging.h"
#include "output/prompt_numbers.h"
#include "output/display_services.h"
#include "platform/dates.h"
#include "support/timedate.h"
#include "records/visit_state.h"

namespace qv {

namespace {

// Decimal, no padding; byte and word fields unsigned, 32-bit fields signed.
template <typename N>
std::string Num(N n) {
  static_assert(std::is_integral_v<N>);
  return std::to_string(n);
}

// A hook's value; the value of program start while it is not bound.
template <typename R>
R Value(const std::function<R()>& f) {
  return f ? f() : R{};
}

TSecLimits UserSec() { return Value(DisplaySourceHooks().UserSec); }

// The configured sysop as the user database knows them. The current
// conference is never loaded, so its use-alias switch is off and the stored
// user name is shown.
std::string AtSysopName() {
  const std::string name = GetUserRealName(Visit().MqConfig.SysopName.view());
  return name.empty() ? "SYSOP" : name;
}

std::string PartOfName(bool FirstPart) {
  const auto& part = DisplaySourceHooks().PartName;
  const std::string name = Visit().User.UserName.str();
  return part ? part(name, FirstPart) : name;
}

// Only while a display file is shown.
bool InFileDisplay() { return gfFlagSet(gfInFileDisp); }

// Runs an action variable's action when allowed; the expansion is empty.
template <typename A>
std::string Act(bool DoStuff, A action) {
  if (DoStuff) action();
  return {};
}

std::string Expand(std::uint16_t At, bool DoStuff) {
  const TUserRec& u = Visit().User;
  const TZaveVadiRec& cfg = Visit().MqConfig;
  const TNodeInfo& ni = Visit().NInfo;
  const TMasterInfo& mi = Visit().MInfo;
  DisplayState& d = Out().Display;
  const DisplaySources& src = DisplaySourceHooks();

  if (At >= 62 && At <= 71) return d.SubText[At - 61].str();  // SUB1 .. SUB10
  if (At >= 82 && At <= 84) return u.Comment[At - 80].str();  // MEMO3 .. MEMO5
  switch (At) {
    case 0:  // ACCBAL
      return AddDecimal(u.SubScriptionBalance);
    case 1:  // ADDR1
      return u.Address1.str();
    case 2:  // ADDR2
      return u.Address2.str();
    case 3:  // ALIAS
      return u.Alias.str();
    case 4:  // BAUD
      return Num(Visit().ConnectRate);
    case 5:  // BBS
      return cfg.BBSName.str();
    case 6:  // BDATE
      return DisplayDate(u.BirthDate);
    case 7:  // BELL
      return Act(DoStuff, Beep);
    case 8:  // CALLS
      return Num(u.TimesOn);
    case 9:  // CITY
      return u.City.str();
    case 10:  // CLS
      return Act(DoStuff, ClearWholeScreen);
    case 11:  // COMPANY
      return u.Company.str();
    case 12:  // CONF: the current conference is never loaded
    case 13:  // CONFOP: nor its operator
      return {};
    case 14:  // CPU
      return u.ComputerType.str();
    case 15:  // DATA
      return u.DataNumber.str();
    case 16:  // DATE
      return DisplayDate(platform::Today());
    case 17:  // DAYBYTES
      return Num(u.DailyDK);
    case 18:  // DLKLIMIT
      return Num(UserSec().MaxDK);
    case 19:  // DOWNK
      return Num(u.TotalDK);
    case 20:  // DOWNS
      return Num(u.Downloads);
    case 21:  // EXDATE
      return DisplayDate(u.ExpireDate);
    case 22:  // EXPDAYS: 16-bit, so an expired account shows a large number
      return Num(static_cast<std::uint16_t>(u.ExpireDate - platform::Today()));
    case 23:  // FIRST
      return PartOfName(true);
    case 24:  // LAST
      return PartOfName(false);
    case 25:  // FROM
      return u.From.str();
    case 26:  // KBLEFT
      return Num(static_cast<std::int32_t>(UserSec().MaxDK) - u.DailyDK);
    case 27:  // LASTCALL
      return DisplayDateTime(ni.PrevLogOff);
    case 28:  // LASTNEW
      return DisplayDate(u.LastNewFiles.D);
    case 29:  // LASTON
      return DisplayDateTime(u.LastCall);
    case 30:  // LEFT
      return Num(MinutesRemaining());
    case 31:  // MAXDK
      return Num(UserSec().MaxDK);
    case 32:  // MAXDL
      return Num(UserSec().MaxDL);
    case 33:  // MAXRATIO
      return Num(unsigned{UserSec().MaxRatio});
    case 34:  // MEMO
      return DisplayDate(u.MemoDate);
    case 35:  // MEMO1
      return u.Comment[0].str();
    case 36:  // MEMO2
      return u.Comment[1].str();
    case 37:  // MSGSLEFT
      return Num(u.MsgsWritten);
    case 38:  // NETBAL
      return AddDecimal(u.NetMailBalance);
    case 39:  // NODE
      return Num(unsigned{cfg.NodeId});
    case 40:  // NOPAUSE
      return Act(DoStuff, [&d] { d.TempNonStop = true; });
    case 41:  // NOSTOP
      return Act(DoStuff && InFileDisplay(), [&d] { d.AllowStop = false; });
    case 42:  // PAUSE
      return Act(DoStuff, DisplayMorePrompt);
    case 43:  // PHONE
      return u.PhoneNumber.str();
    case 44:  // PREVON
      return ni.PrevCaller.str();
    case 45:  // PROTOCOL
      return ProtocolName(u.TransferMethod);
    case 46:  // SEC
      return u.SecLevel.str();
    case 47:  // SINCE
      return DisplayDate(u.UserSince);
    case 48:  // STATE
      return u.State.str();
    case 49:  // STOP
      return Act(DoStuff && InFileDisplay(), [&d] { d.AllowStop = true; });
    case 50:  // SYSOP
      return AtSysopName();
    case 51:  // TCALLS
      return Num(mi.TotalCalls);
    case 52:  // TFILE
      return Num(mi.TotalFiles);
    case 53:  // TIME
      return DisplayTime(platform::CurrentTime());
    case 54:  // TIMEON
      return Num(TimeOn());
    case 55:  // TMSG
      return Num(mi.TotalMessages);
    case 56:  // TUSER
      return Num(mi.TotalUsers);
    case 57:  // UPK
      return Num(u.TotalUK);
    case 58:  // UPS
      return Num(u.Uploads);
    case 59:  // USER
      return u.UserName.str();
    case 60:  // VER
      return kAtVersion;
    case 61:  // ZIP
      return u.Zip.str();
    case 72:  // ID
      return cfg.PacketId.str();
    case 73:  // ENTER
      return Act(DoStuff && src.QvContinue, src.QvContinue);
    case 74:  // LOGOFF: only from a display file
      return Act(DoStuff && Value(src.AllowAtLogoff), [] { SayBye(loAtCmd); });
    case 75:  // XX
      return PromptText(tfDefPromptColor);
    case 76:  // NOPREV
      return Act(DoStuff && src.DisallowPrevious, src.DisallowPrevious);
    case 77:  // CONNECT
      return Value(src.ConnectString);
    case 78:  // MODEM
      return cfg.ModemProfile.ModemName.str();
    case 79:  // USERID
      return Num(u.UserID);
    case 80:  // INCHAT
      return Num(unsigned{mi.ChatCount});
    case 81:  // NOCODE
      return Act(DoStuff && InFileDisplay(), [] { Out().Stream.AtColorAction = acPassThru; });
    case 85:  // CALLID
      return Value(src.CallerIdString);
    case 86:  // YNDEF
      return Value(src.YNDefString);
    case 87:  // FAX
      return u.FaxNumber.str();
    case AtNodeVarNumber:  // NODEn
      return DisplayNodeStatus(Out().Stream.AtNodeAtNumber);
    default:
      return {};
  }
}

}  // namespace

std::string ProcessAtCodes(std::uint16_t At, bool DoStuff) {
  if (!Out().Display.AtCodesEnabled) return {};
  std::string s = Expand(At, DoStuff);
  if (s.size() > 80) s.resize(80);
  return s;
}

}  // namespace qv
