// qvtool console: the sysop's console of a running node, on this terminal.
//
//   qvtool console NODE|SOCKET [--watch] [--dir DIR]
//   qvtool console --list [DIR]
//   qvtool console --web [ADDR:]PORT [--dir DIR] [--token-file FILE] [--home DIR]
//
// NODE is a node number: its CONSOLE.<node>.sock is looked for in DIR (the
// current directory by default) and the node directories one level below.
// Attached, the node's screen is drawn here and the keys typed here are the
// node's local keyboard (F-keys are the sysop's functions) while this viewer
// holds it; another viewer holding it leaves this one watching. --watch never
// asks for the keyboard. Ctrl-] detaches; the node carries on. --web serves
// every running node's console to a browser instead (console_web.h).
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/console_curses.h"
#include "platform/console_protocol.h"
#include "platform/console_viewer.h"
#include "command_line.h"
#include "console_web.h"
#include "qvtool.h"

namespace qv::tool {
namespace {

namespace remote = platform::remote;

constexpr unsigned char kDetachChar = 0x1D;  // Ctrl-]

// At most five digits, so std::stoi in RunConsole cannot overflow. Longer digit strings are
// treated as a socket path.
bool IsNumber(const std::string& s) {
  return !s.empty() && s.size() < 6 && s.find_first_not_of("0123456789") == std::string::npos;
}

std::string FindNodeSocket(const std::string& dir, int node) {
  // The leading slash makes the comparison cover the whole file name, so a file whose name merely
  // ends the same way is not taken for the node's socket.
  const std::string name = "/" + platform::ConsoleSocketName(node);
  for (const std::string& path : platform::ListConsoleSockets(dir)) {
    if (path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0) return path;
  }
  return {};
}

// The node's picture drawn on the terminal console.
class Picture {
 public:
  // Keeps a reference, so the console has to outlive the picture; Attach declares them in that
  // order.
  explicit Picture(platform::Console& term) : term_(term) {}

  // Each decoder is tried until one accepts the frame, and a frame none of them accepts is
  // ignored. Screen and row frames draw at once, while keyboard and hello frames only update the
  // state.
  void Apply(const remote::Frame& f) {
    if (auto s = remote::DecodeScreen(f)) {
      // The font is switched only when the row counts differ. The terminal may still end up with
      // another height, so the loop below stops at the smaller of the two.
      if (s->rows != term_.ScreenRows()) term_.SelectFont8x8(s->rows > platform::kNormalRows);
      for (int r = 1; r <= s->rows && r <= term_.ScreenRows(); ++r) {
        // The cells lie row after row, so row 3 starts two screen widths into them.
        term_.WriteCells(r, 1, std::span(s->cells).subspan((r - 1) * platform::kScreenColumns, platform::kScreenColumns));
      }
      // Puts the cursor back at the node's last reported position after the drawing.
      term_.GotoXYAbs(cursor_.x, cursor_.y);
    } else if (auto row = remote::DecodeRow(f)) {
      term_.WriteCells(row->row, 1, row->cells);
      term_.GotoXYAbs(cursor_.x, cursor_.y);
    } else if (auto c = remote::DecodeCursor(f)) {
      cursor_ = *c;
      term_.GotoXYAbs(c->x, c->y);
      if (c->hidden) {
        term_.HiddenCursor();
      } else {
        term_.NormalCursor();
      }
    } else if (auto k = remote::DecodeKeyboard(f)) {
      keyboard_ = *k;
    } else if (auto h = remote::DecodeHello(f)) {
      hello_ = h;
    }
  }
  remote::KeyboardState keyboard() const { return keyboard_; }
  const std::optional<remote::Hello>& hello() const { return hello_; }

 private:
  platform::Console& term_;
  remote::CursorState cursor_;
  remote::KeyboardState keyboard_ = remote::KeyboardState::kFree;
  std::optional<remote::Hello> hello_;
};

int Attach(const std::string& path, bool watch) {
  platform::ConsoleViewerLink link;
  if (!link.Connect(path)) {
    std::fprintf(stderr, "qvtool console: no node listens on %s\n", path.c_str());
    return 2;
  }
  if (!watch && !link.Send(remote::EncodeTake())) return 2;
  std::string farewell = "qvtool console: detached\n";
  bool kept_keyboard = false;
  {
    std::unique_ptr<platform::Console> term = platform::OpenTerminalConsole();
    if (!term) {
      std::fprintf(stderr, "qvtool console: no terminal to draw on\n");
      return 2;
    }
    Picture picture(*term);
    int empty_wakeups = 0;
    // Keys typed before the node answered the request for its keyboard: sent
    // once it is ours, dropped if another viewer holds it.
    std::vector<platform::KeyWord> early_keys;
    for (;;) {
      std::vector<remote::Frame> frames;
      const bool open = link.Receive(frames);
      for (const remote::Frame& f : frames) picture.Apply(f);
      if (picture.keyboard() == remote::KeyboardState::kYours) {
        kept_keyboard = true;
        for (const platform::KeyWord k : early_keys) link.Send(remote::EncodeKey(k));
        early_keys.clear();
      } else if (picture.keyboard() == remote::KeyboardState::kOther) {
        early_keys.clear();
      }
      if (!open) {
        farewell = "qvtool console: the node closed the console\n";
        break;
      }
      bool detach = false;
      bool took_key = false;
      while (!detach && term->KeyPressed()) {
        const platform::KeyWord k = term->ReadKeyWord();
        took_key = true;
        if (platform::KeyChar(k) == kDetachChar) {
          detach = true;
        } else if (!watch && k != platform::kNoKey) {
          if (picture.keyboard() == remote::KeyboardState::kYours) {
            link.Send(remote::EncodeKey(k));
          } else if (picture.keyboard() == remote::KeyboardState::kFree && !kept_keyboard &&
                     early_keys.size() < 64) {
            early_keys.push_back(k);
          }
        }
      }
      if (detach) break;
      // A terminal gone away keeps its descriptor readable without keys.
      empty_wakeups = (frames.empty() && !took_key) ? empty_wakeups + 1 : 0;
      if (empty_wakeups > 100) {
        farewell = "qvtool console: the terminal went away\n";
        break;
      }
      const platform::WaitSource sources[] = {term->KeyWaitSource(), platform::WaitSource{link.fd(), nullptr}};
      platform::CurrentClock().WaitReadable(sources, -1);
    }
    if (!watch) link.Send(remote::EncodeRelease());
  }
  if (!watch && !kept_keyboard) farewell += "(another viewer held the keyboard: this one only watched)\n";
  std::fputs(farewell.c_str(), stderr);
  return 0;
}

}  // namespace

int RunConsole(const Args& args) {
  CLI::App app{"Attach to a running node's sysop console (the node's CONSOLE.<node>.sock): its screen here, "
               "its keyboard yours while you hold it. Ctrl-] detaches; the node carries on.",
               "qvtool console"};
  app.footer("NODE's socket CONSOLE.<NODE>.sock is looked for in DIR and the directories just below it.");
  std::string target;
  std::string dir = ".";
  bool watch = false;
  std::optional<std::string> list;
  app.add_option("NODE", target, "a node number (its socket is looked for under --dir) or a socket's path");
  app.add_option("--dir", dir, "where the nodes' work directories are (default: the current directory)");
  app.add_flag("--watch", watch, "only watch: never take the keyboard");
  app.add_option("--list", list, "list the sockets of running nodes under a directory")->expected(0, 1);
  ConsoleWebSettings web;
  app.add_option("--web", web.listen,
                 "serve the consoles of the nodes under --dir to a browser on [ADDR:]PORT (ADDR 127.0.0.1 by default)");
  app.add_option("--token-file", web.token_file, "with --web: the access token is this file's first line (else random)");
  app.add_option("--home", web.home,
                 "with --web: the BBS home whose ZAVEVADI.DAT decides the console's keys (else looked for above "
                 "each node's socket)");
  if (const std::optional<int> done = ParseCommandLine(app, args)) return *done;
  if (!web.listen.empty()) {
    if (!target.empty() || list || watch) return UsageError(app, "--web takes no NODE, --list or --watch");
    web.dir = dir;
    return ServeConsoleWeb(web);
  }
  if (list) {
    for (const std::string& path : platform::ListConsoleSockets(list->empty() ? dir : *list)) {
      std::printf("%s\n", path.c_str());
    }
    return 0;
  }
  if (target.empty()) return UsageError(app, "a node number or a socket's path is needed");
  std::string path = target;
  if (IsNumber(target)) {
    path = FindNodeSocket(dir, std::stoi(target));
    if (path.empty()) {
      std::fprintf(stderr, "qvtool console: node %s has no console socket under %s\n", target.c_str(), dir.c_str());
      return 2;
    }
  }
  return Attach(path, watch);
}

}  // namespace qv::tool
