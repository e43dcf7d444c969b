/*
 * Answers the command-line words that begin with two dashes and leaves the others to the door's
 * start-up. FennickLongOptions goes through the arguments in order, stops at the first such word,
 * writes the answer to the stream it was handed and returns an exit code. FennickProgram calls it
 * before anything else and returns that code at once; an empty result lets the door run. Nothing
 * is kept between calls.
 */
#include "door/long_options.h"

#include <ostream>

namespace qv {
namespace {

// The size test comes first, so both indexes stay inside the string, and it leaves a bare "--"
// out: "--x" passes, "--" and "-?" do not.
bool IsLongOption(const std::string& arg) { return arg.size() > 2 && arg[0] == '-' && arg[1] == '-'; }

// Shared by the help text and the usage error, so both show the same line; it brings its own line
// end.
constexpr const char* kUsageLine = "Usage: fennick [/?] [--help] [--version]\n";

}  // namespace

std::string FennickVersionText() { return "fennick 4.00\n"; }

std::string FennickUsageText() {
  // The std::string is needed here: a char pointer and a literal cannot be joined with +.
  return std::string(kUsageLine) +
         "\n"
         "Fennick is the netmail door of the BBS. The BBS starts it from REZIVEZO.BAT while\n"
         "a caller writes a FidoNet netmail message: it takes the visit over from the\n"
         "hand-off files in the node's work directory (SYSINFO.DAT, USERREC.BIN and the\n"
         "message header REZIVEZO.DAT), lets the caller choose the destination from the\n"
         "compiled nodelist, charges the netmail credit and hands the visit back.\n"
         "\n"
         "It runs in the node's work directory HOME/QVWORK/NODE<n>, or in the BBS's home\n"
         "directory with QVNODEID=<n> (QVNODEID=A takes a free node from AUTONODE.DAT).\n"
         "\n"
         "Options:\n"
         "  /?, -?      the door's own help text, as the BBS's sysop knows it\n"
         "  --help      this text\n"
         "  --version   the version\n"
         "  Other arguments starting with / or - are ignored; other words are taken as a\n"
         "  user name to log in at the node's keyboard, which this door refuses.\n"
         "\n"
         "Environment:\n"
         "  QVNODEID    node number 0..250, or A for a free node from AUTONODE.DAT\n"
         "  QVDRIVES    DOS drive letters to Linux directories: C=/srv/bbs;D=/mnt/files\n"
         "  QVSOCKET    descriptor of the caller's connected telnet socket\n"
         "  QVSTDIO     1: the caller is on standard input and output\n"
         "  QVCOMDEV    the caller's serial device (default /dev/ttyS<CommPort-1>)\n"
         "  QVCONSOLE   none: no local screen even on a terminal\n"
         "  QVCHARSET   cp437, utf8 or auto (probe the terminal): the caller's character set;\n"
         "              default auto on a telnet socket, cp437 otherwise\n"
         "  QVPAGELENGTH record or terminal: page length from the user record (default) or\n"
         "              from the window height the caller's telnet client reports\n"
         "  QVMDM, QVPORTID, QVBASEID, QVIRQID   modem profile and port overrides\n"
         "  QVNODELIST  nodelist directory; QVFADDR origin address; QVPROMPT prompt directory\n"
         "  QVPRINTER   printer device or file for printer logging\n"
         "  QVPWTABLE   the installation's own password scramble table\n"
         "  QVSYSLOG    user, daemon, local0..local7 (1: user): logs to the system journal\n"
         "\n"
         "Exit status: 0 after a visit (message sent, refused for credit or cancelled), after\n"
         "the help, when no automatic node is free or the port cannot be opened; 1 after a\n"
         "fatal error (ERROR.LOG tells which); 2 wrong usage; 123 when one write to the\n"
         "caller exceeds 1023 characters.\n"
         "See fennick(1) and fennick-files(5).\n";
}

std::optional<int> FennickLongOptions(const std::vector<std::string>& args, std::ostream& out,
                                      std::ostream& err) {
  // The first long option decides and later ones are not looked at: "--version --bad" prints the
  // version and gives 0, "--bad --version" gives 2.
  for (const std::string& arg : args) {
    if (!IsLongOption(arg)) continue;
    if (arg == "--help") {
      out << FennickUsageText();
      out.flush();
      return 0;
    }
    if (arg == "--version") {
      out << FennickVersionText();
      out.flush();
      return 0;
    }
    // The matches above are exact, case included, so "--Help" and "--help=all" end up here too.
    err << "fennick: unknown option " << arg << "\n" << kUsageLine << "Run 'fennick --help' for more.\n";
    err.flush();
    return kFennickUsageExit;
  }
  return std::nullopt;
}

}  // namespace qv
