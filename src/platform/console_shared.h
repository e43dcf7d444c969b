// The shared console: the node's local console (the terminal, or headless)
// published on a Unix socket so that viewers on other terminals see the same
// screen and may type on its keyboard (docs/console-protocol.md).
//
// Every Console operation goes to the wrapped console; after each one that
// may have changed the screen, the rows and cursor that differ from what the
// viewers last got are sent to them. A viewer that connects gets the whole
// screen first. At most one viewer holds the keyboard; its keys arrive in
// this console's key queue before the wrapped console's own keys, so an F-key
// from a viewer is a sysop function like one typed on the node's keyboard.
//
// Never blocks on a viewer: writes are non-blocking, and a viewer that
// falls more than kMaxQueued bytes behind loses its queue and gets the whole
// screen again once its socket drains. With no viewer attached nothing is
// compared and nothing runs: the listening socket, the viewers and the
// wrapped keyboard are behind one descriptor (KeyWaitSource) that the
// caller's single poll watches.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/console_protocol.h"

namespace qv::platform {

class SharedConsole final : public Console {
 public:
  static constexpr std::size_t kMaxQueued = 64 * 1024;

  explicit SharedConsole(std::unique_ptr<Console> inner);
  explicit SharedConsole(Console& inner);  // not owned (tests)
  ~SharedConsole() override;
  SharedConsole(const SharedConsole&) = delete;
  SharedConsole& operator=(const SharedConsole&) = delete;

  // Listens on `path` (a stale socket there is replaced), mode 0600. False,
  // and the console stays local only, when the socket cannot be made.
  bool Listen(const std::string& path, int node);
  const std::string& socket_path() const { return path_; }
  int viewers() const { return static_cast<int>(viewers_.size()); }
  bool keyboard_held() const { return holder_ != 0; }
  // Accepts, reads and writes whatever the sockets have ready, without
  // waiting; true when anything happened. Every key test does it too.
  bool Service();

  Console& inner() { return *inner_; }

  // --- Console ---
  int ScreenRows() const override { return inner_->ScreenRows(); }
  Cell CellAt(int row, int col) const override { return inner_->CellAt(row, col); }
  ScreenRect CurrentWindow() const override { return inner_->CurrentWindow(); }
  std::uint8_t TextAttr() const override { return inner_->TextAttr(); }
  void SetTextAttr(std::uint8_t attr) override { inner_->SetTextAttr(attr); }
  bool IsColorDisplay() const override { return inner_->IsColorDisplay(); }
  bool HasScreen() const override { return inner_->HasScreen(); }
  void Window(int x1, int y1, int x2, int y2) override;
  void ClrScr() override;
  void ClrEol() override;
  void WriteChars(std::string_view s, std::uint8_t attr) override;
  void GotoXYAbs(int x, int y) override;
  void GotoXY(int x, int y) override;
  int WhereXAbs() const override { return inner_->WhereXAbs(); }
  int WhereYAbs() const override { return inner_->WhereYAbs(); }
  void NormalCursor() override;
  void HiddenCursor() override;
  bool CursorHidden() const override { return inner_->CursorHidden(); }
  void WriteCells(int row, int col, std::span<const Cell> cells) override;
  void SetFrameChars(const FrameChars& f) override { inner_->SetFrameChars(f); }
  FrameChars GetFrameChars() const override { return inner_->GetFrameChars(); }
  std::optional<PopupId> MakeWindow(const PopupWindow& win) override { return inner_->MakeWindow(win); }
  bool DisplayWindow(PopupId id) override;
  std::optional<PopupId> EraseTopWindow() override;
  bool DisposeWindow(PopupId id) override;
  int DisplayedWindows() const override { return inner_->DisplayedWindows(); }
  bool KeyPressed() override;
  KeyWord ReadKeyWord() override;
  bool CheckKbd(KeyWord& key) override;
  WaitSource KeyWaitSource() override;
  void Sound(int hz) override { inner_->Sound(hz); }
  void NoSound() override { inner_->NoSound(); }
  bool Font8x8Selected() const override { return inner_->Font8x8Selected(); }
  bool Font8x8Available() const override { return inner_->Font8x8Available(); }
  bool SelectFont8x8(bool on) override;
  void ReleaseScreen() override { inner_->ReleaseScreen(); }
  void ReInitCrt() override;
  int TerminalFd() const override { return inner_->TerminalFd(); }

 private:
  struct Viewer {
    int id = 0;
    int fd = -1;
    std::string in;
    std::deque<std::string> out;  // whole frames; the front one partly sent
    std::size_t front_sent = 0;
    std::size_t queued = 0;
    bool resend_screen = false;
    bool want_write = false;
  };

  void Init();
  void Publish();  // sends what changed since the viewers' last picture
  void Accept();
  void ReadFrom(Viewer& v);
  void Flush(Viewer& v);
  void Queue(Viewer& v, std::string frame);
  void QueueWholeScreen(Viewer& v);
  void Broadcast(const std::string& frame);
  void SendKeyboardStates();
  void Drop(int id);
  void DropDead();
  void WatchWrite(Viewer& v, bool on);
  void WatchInnerKeys();
  Viewer* Find(int id);

  std::unique_ptr<Console> owned_;
  Console* inner_;
  int epoll_fd_ = -1;
  int listen_fd_ = -1;
  int inner_key_fd_ = -1;
  std::string path_;
  int node_ = 0;
  std::vector<std::unique_ptr<Viewer>> viewers_;
  std::vector<int> dead_;
  int next_id_ = 1;
  int holder_ = 0;  // the viewer holding the keyboard; 0: none
  std::deque<KeyWord> keys_;
  // What the viewers were last sent (kept only while any is attached).
  int shown_rows_ = 0;
  std::vector<Cell> shown_;
  remote::CursorState shown_cursor_;
};

}  // namespace qv::platform
