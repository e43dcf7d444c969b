/*
 * Wraps another console so that viewers on a Unix socket see its screen and can type on it. A
 * screen operation goes to the wrapped console first; Publish then compares its cells with the
 * last picture sent and queues the differences. Key calls run Service, which accepts viewers,
 * reads their frames and sends waiting output without blocking. One viewer at a time, holder_, may
 * type, and its keys wait in keys_. Failed viewers are only noted in dead_ and are removed later
 * by DropDead, so loops over viewers_ stay valid.
 */
#include "platform/console_shared.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace qv::platform {

namespace {
constexpr std::size_t kReadChunk = 4096;
}

// inner_ is taken from owned_, so owned_ must be declared before it. In the constructor below
// nothing is owned, and the wrapped console has to outlive this object.
SharedConsole::SharedConsole(std::unique_ptr<Console> inner) : owned_(std::move(inner)), inner_(owned_.get()) {
  Init();
}

SharedConsole::SharedConsole(Console& inner) : inner_(&inner) { Init(); }

void SharedConsole::Init() {
  epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
  WatchInnerKeys();
}

SharedConsole::~SharedConsole() {
  for (const auto& v : viewers_) ::close(v->fd);
  // The path is removed only if Listen succeeded, so an object that never listened leaves the file
  // system alone.
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(path_.c_str());
  }
  if (epoll_fd_ >= 0) ::close(epoll_fd_);
}

// The wrapped keyboard's descriptor joins the set, so one descriptor tells
// a waiting caller about a key from either side.
void SharedConsole::WatchInnerKeys() {
  const int fd = inner_->KeyWaitSource().fd;
  // Does nothing when the descriptor is unchanged, so it can be called again after each
  // reinitialisation.
  if (fd == inner_key_fd_ || epoll_fd_ < 0) return;
  if (inner_key_fd_ >= 0) epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, inner_key_fd_, nullptr);
  inner_key_fd_ = fd;
  if (fd < 0) return;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = 0;  // 0: the wrapped keyboard
  // On failure the field goes back to -1, so it names only a descriptor that is really in the set.
  if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) != 0) inner_key_fd_ = -1;
}

bool SharedConsole::Listen(const std::string& path, int node) {
  if (epoll_fd_ < 0 || listen_fd_ >= 0) return false;
  sockaddr_un addr{};
  // One byte must remain for the terminating zero that the copy below includes.
  if (path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ::unlink(path.c_str());  // a socket left by a node that ended without cleaning up
  // bind creates the socket file under the umask, so group and others have no access even before
  // chmod sets the exact mode. The umask belongs to the whole process and is restored right after.
  const mode_t old_mask = ::umask(0077);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  ::umask(old_mask);
  if (bound != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return false;
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = ~std::uint64_t{0};  // the listening socket
  if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return false;
  }
  // The fields are set only when every step has succeeded; until then a further Listen call is
  // still possible.
  listen_fd_ = fd;
  path_ = path;
  node_ = node;
  return true;
}

SharedConsole::Viewer* SharedConsole::Find(int id) {
  for (auto& v : viewers_) {
    if (v->id == id) return v.get();
  }
  return nullptr;
}

// Handles what is ready and returns without waiting. True means there was socket activity, which
// need not have brought a key.
bool SharedConsole::Service() {
  if (epoll_fd_ < 0) return false;
  bool any = false;
  std::array<epoll_event, 16> events{};
  for (;;) {
    const int n = epoll_wait(epoll_fd_, events.data(), static_cast<int>(events.size()), 0);
    // A signal only interrupted the call, so it is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bool progress = false;
    for (int i = 0; i < n; ++i) {
      const std::uint64_t tag = events[i].data.u64;
      // Not counted as progress: the key stays unread here, so the descriptor stays ready and the
      // loop would spin on it.
      if (tag == 0) continue;  // the wrapped keyboard: its own key test reads it
      progress = true;
      if (tag == ~std::uint64_t{0}) {
        Accept();
        continue;
      }
      Viewer* v = Find(static_cast<int>(tag));
      if (v == nullptr) continue;
      // Hangups and errors go to ReadFrom as well, where recv reports them and the viewer is
      // marked dead.
      if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) ReadFrom(*v);
      if ((events[i].events & EPOLLOUT) && Find(static_cast<int>(tag)) != nullptr) Flush(*v);
    }
    // Waits for the end of the batch, since removing a viewer earlier would leave the pointers
    // used above dangling.
    DropDead();
    any = any || progress;
    // Fewer than 16 events means the set was emptied; a full array may have left some for another
    // round.
    if (!progress || n < static_cast<int>(events.size())) break;
  }
  return any;
}

// Takes connections until accept4 has no more to give.
void SharedConsole::Accept() {
  for (;;) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    auto v = std::make_unique<Viewer>();
    // Events carry this id, not the descriptor, because the system reuses descriptor numbers after
    // a close. It must never be 0, which stands for the wrapped keyboard in the tags and for
    // nobody in holder_.
    v->id = next_id_++;
    v->fd = fd;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = static_cast<std::uint64_t>(v->id);
    if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
      ::close(fd);
      continue;
    }
    if (viewers_.empty()) {
      // The first viewer: from now on the picture sent is kept to compare.
      shown_rows_ = inner_->ScreenRows();
      shown_.assign(static_cast<std::size_t>(shown_rows_ * kScreenColumns), Cell{});
      for (int r = 1; r <= shown_rows_; ++r) {
        for (int c = 1; c <= kScreenColumns; ++c) shown_[(r - 1) * kScreenColumns + (c - 1)] = inner_->CellAt(r, c);
      }
      shown_cursor_ = {inner_->WhereXAbs(), inner_->WhereYAbs(), inner_->CursorHidden()};
    }
    viewers_.push_back(std::move(v));
    Viewer& added = *viewers_.back();
    Queue(added, remote::EncodeHello(node_, shown_rows_));
    // A later viewer also gets the stored picture, not a fresh reading. All viewers then share one
    // starting point, and the row changes Publish sends next fit each of them.
    QueueWholeScreen(added);
    Flush(added);
  }
}

void SharedConsole::QueueWholeScreen(Viewer& v) {
  Queue(v, remote::EncodeScreen(shown_rows_, shown_));
  Queue(v, remote::EncodeCursor(shown_cursor_.x, shown_cursor_.y, shown_cursor_.hidden));
  // The state depends on the receiver: with holder_ at 3, viewer 3 is told kYours and the others
  // kOther.
  const auto state = holder_ == 0 ? remote::KeyboardState::kFree
                     : holder_ == v.id ? remote::KeyboardState::kYours
                                       : remote::KeyboardState::kOther;
  Queue(v, remote::EncodeKeyboard(state));
}

void SharedConsole::ReadFrom(Viewer& v) {
  std::array<char, kReadChunk> buf{};
  for (;;) {
    const ssize_t got = ::recv(v.fd, buf.data(), buf.size(), MSG_DONTWAIT);
    if (got > 0) {
      v.in.append(buf.data(), static_cast<std::size_t>(got));
      // More than one frame of the largest size is now buffered, so TakeFrames can take one or
      // refuse it. From an empty buffer, four full chunks give 16384, still within 16387; the
      // fifth ends the loop. Bytes left in the socket make epoll report it again.
      if (v.in.size() > remote::kMaxPayload + remote::kFrameHeader) break;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    dead_.push_back(v.id);  // closed, or broken
    break;
  }
  std::vector<remote::Frame> frames;
  // Frames that arrived before the close or the refused length are still handled below; the viewer
  // is removed afterwards.
  if (!remote::TakeFrames(v.in, frames)) dead_.push_back(v.id);
  for (const remote::Frame& f : frames) {
    switch (static_cast<remote::MsgType>(f.type)) {
      case remote::MsgType::kKey:
        // Keys from a viewer without the keyboard are dropped. kNoKey is dropped too, since
        // ReadString takes it as the end of input.
        if (holder_ == v.id) {
          if (const auto k = remote::DecodeKey(f); k && *k != kNoKey) keys_.push_back(*k);
        }
        break;
      case remote::MsgType::kTake:
        // A free keyboard goes to the first who asks, and everybody is told. If it is taken, only
        // the asker gets an answer; the holder asking again gets none.
        if (holder_ == 0) {
          holder_ = v.id;
          SendKeyboardStates();
        } else if (holder_ != v.id) {
          Queue(v, remote::EncodeKeyboard(remote::KeyboardState::kOther));
          Flush(v);
        }
        break;
      case remote::MsgType::kRelease:
        if (holder_ == v.id) {
          holder_ = 0;
          SendKeyboardStates();
        }
        break;
      default:
        break;  // unknown messages are skipped
    }
  }
}

// Called after each change of holder_. Flush may mark a viewer dead but does not remove it, so the
// loop stays valid.
void SharedConsole::SendKeyboardStates() {
  for (auto& v : viewers_) {
    const auto state = holder_ == 0 ? remote::KeyboardState::kFree
                       : holder_ == v->id ? remote::KeyboardState::kYours
                                          : remote::KeyboardState::kOther;
    Queue(*v, remote::EncodeKeyboard(state));
    Flush(*v);
  }
}

// queued counts the bytes not yet sent, and front_sent those already sent of the first frame. Only
// the queue changes here; the caller runs Flush.
void SharedConsole::Queue(Viewer& v, std::string frame) {
  if (v.resend_screen) return;  // it gets the whole screen once it drains
  if (v.queued + frame.size() > kMaxQueued) {
    // Too far behind: keep only the rest of the frame being sent, so the
    // stream stays whole, and send the screen afresh later.
    if (v.front_sent > 0) {
      while (v.out.size() > 1) v.out.pop_back();
      // With 1000 bytes of a 4005-byte frame already sent, 3005 remain. Dropping them would make
      // the viewer read the next header as cell data.
      v.queued = v.out.front().size() - v.front_sent;
    } else {
      v.out.clear();
      v.queued = 0;
    }
    v.resend_screen = true;
    // Publish skips a viewer that waits for room, so the socket's write event must be on to bring
    // Service back to it.
    WatchWrite(v, true);
    return;
  }
  v.queued += frame.size();
  v.out.push_back(std::move(frame));
}

// Sends until the queue is empty or the socket is full. When it empties with resend_screen set,
// the current picture is queued and the loop goes round again.
void SharedConsole::Flush(Viewer& v) {
  for (;;) {
    while (!v.out.empty()) {
      const std::string& f = v.out.front();
      // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE could end the
      // process.
      const ssize_t sent = ::send(v.fd, f.data() + v.front_sent, f.size() - v.front_sent, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          WatchWrite(v, true);
          return;
        }
        dead_.push_back(v.id);
        return;
      }
      v.front_sent += static_cast<std::size_t>(sent);
      v.queued -= static_cast<std::size_t>(sent);
      // A partial send leaves the frame in front, and the next send goes on at front_sent.
      if (v.front_sent == f.size()) {
        v.out.pop_front();
        v.front_sent = 0;
      }
    }
    if (!v.resend_screen) break;
    // Cleared first, because Queue discards everything while it is set. kMaxQueued must have room
    // for a whole picture, 8015 bytes at 50 rows with cursor and keyboard frames, or the flag
    // would be set again without end.
    v.resend_screen = false;
    QueueWholeScreen(v);
  }
  // With nothing left to send the write event must be off, since a socket with room is always
  // writable and would end every wait at once.
  WatchWrite(v, false);
}

void SharedConsole::WatchWrite(Viewer& v, bool on) {
  if (v.want_write == on) return;
  v.want_write = on;
  epoll_event ev{};
  // EPOLL_CTL_MOD replaces the whole entry, so the read event and the id are given again.
  ev.events = EPOLLIN | (on ? EPOLLOUT : 0u);
  ev.data.u64 = static_cast<std::uint64_t>(v.id);
  epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, v.fd, &ev);
}

// Queues without sending, so the rows and the cursor of one operation leave together when Publish
// flushes.
void SharedConsole::Broadcast(const std::string& frame) {
  for (auto& v : viewers_) Queue(*v, frame);
}

void SharedConsole::Drop(int id) {
  const auto it = std::find_if(viewers_.begin(), viewers_.end(), [id](const auto& v) { return v->id == id; });
  // An id can be in dead_ more than once, for example after a failed read and a failed send; the
  // second time finds nothing.
  if (it == viewers_.end()) return;
  epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, (*it)->fd, nullptr);
  ::close((*it)->fd);
  viewers_.erase(it);
  if (holder_ == id) {
    // Follows the erase, so the news of the free keyboard goes to the remaining viewers only.
    holder_ = 0;
    SendKeyboardStates();
  }
  // Without viewers the picture is no longer kept up to date; Accept reads it anew for the next
  // first viewer.
  if (viewers_.empty()) shown_.clear();
}

void SharedConsole::DropDead() {
  while (!dead_.empty()) {
    const int id = dead_.back();
    // Taken off before Drop, which can add further ids when its keyboard messages fail to send.
    // The loop runs until none are left.
    dead_.pop_back();
    Drop(id);
  }
}

// Brings shown_ and the viewers up to date with the wrapped console. It must follow each operation
// that can change the screen or cursor; without viewers it returns at once.
void SharedConsole::Publish() {
  if (viewers_.empty()) return;
  const int rows = inner_->ScreenRows();
  // After a change of the row count the old picture has the wrong size, so the whole screen is
  // sent instead of rows.
  if (rows != shown_rows_) {
    shown_rows_ = rows;
    shown_.assign(static_cast<std::size_t>(rows * kScreenColumns), Cell{});
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= kScreenColumns; ++c) shown_[(r - 1) * kScreenColumns + (c - 1)] = inner_->CellAt(r, c);
    }
    Broadcast(remote::EncodeScreen(rows, shown_));
  } else {
    for (int r = 1; r <= rows; ++r) {
      bool changed = false;
      Cell* row = &shown_[static_cast<std::size_t>((r - 1) * kScreenColumns)];
      for (int c = 1; c <= kScreenColumns; ++c) {
        const Cell now = inner_->CellAt(r, c);
        // One differing cell sends its whole row, a frame of 165 bytes: 3 of header, 2 of position
        // and 160 of cells.
        if (!(now == row[c - 1])) {
          row[c - 1] = now;
          changed = true;
        }
      }
      if (changed) Broadcast(remote::EncodeRow(r, std::span<const Cell>(row, kScreenColumns)));
    }
  }
  const remote::CursorState cursor{inner_->WhereXAbs(), inner_->WhereYAbs(), inner_->CursorHidden()};
  if (cursor.x != shown_cursor_.x || cursor.y != shown_cursor_.y || cursor.hidden != shown_cursor_.hidden) {
    shown_cursor_ = cursor;
    Broadcast(remote::EncodeCursor(cursor.x, cursor.y, cursor.hidden));
  }
  for (auto& v : viewers_) {
    if (!v->want_write) Flush(*v);  // a viewer waiting for room is flushed when its socket says so
  }
  // Stands outside the loop above because removal changes viewers_.
  DropDead();
}

// --- screen operations: the wrapped console's, then what changed ---

void SharedConsole::Window(int x1, int y1, int x2, int y2) {
  inner_->Window(x1, y1, x2, y2);
  Publish();
}
void SharedConsole::ClrScr() {
  inner_->ClrScr();
  Publish();
}
void SharedConsole::ClrEol() {
  inner_->ClrEol();
  Publish();
}
void SharedConsole::WriteChars(std::string_view s, std::uint8_t attr) {
  inner_->WriteChars(s, attr);
  Publish();
}
void SharedConsole::GotoXYAbs(int x, int y) {
  inner_->GotoXYAbs(x, y);
  Publish();
}
void SharedConsole::GotoXY(int x, int y) {
  inner_->GotoXY(x, y);
  Publish();
}
void SharedConsole::NormalCursor() {
  inner_->NormalCursor();
  Publish();
}
void SharedConsole::HiddenCursor() {
  inner_->HiddenCursor();
  Publish();
}
void SharedConsole::WriteCells(int row, int col, std::span<const Cell> cells) {
  inner_->WriteCells(row, col, cells);
  Publish();
}
bool SharedConsole::DisplayWindow(PopupId id) {
  // The result is held so that Publish runs before the return, also when the call reports false.
  const bool ok = inner_->DisplayWindow(id);
  Publish();
  return ok;
}
std::optional<PopupId> SharedConsole::EraseTopWindow() {
  const auto id = inner_->EraseTopWindow();
  Publish();
  return id;
}
bool SharedConsole::DisposeWindow(PopupId id) {
  const bool ok = inner_->DisposeWindow(id);
  Publish();
  return ok;
}
bool SharedConsole::SelectFont8x8(bool on) {
  const bool ok = inner_->SelectFont8x8(on);
  Publish();
  return ok;
}
void SharedConsole::ReInitCrt() {
  inner_->ReInitCrt();
  // The keyboard's descriptor may be another one after reinitialising, so the epoll set is brought
  // in line.
  WatchInnerKeys();
  Publish();
}

// --- keyboard: the viewer's keys first, then the wrapped console's ---

bool SharedConsole::KeyPressed() {
  Service();
  return !keys_.empty() || inner_->KeyPressed();
}

bool SharedConsole::CheckKbd(KeyWord& key) {
  Service();
  if (!keys_.empty()) {
    // The key stays in the queue; ReadKeyWord is what removes it.
    key = keys_.front();
    return true;
  }
  return inner_->CheckKbd(key);
}

// Serves queued viewer keys first, then a key ready on the wrapped console, and otherwise waits
// for either side and starts over.
KeyWord SharedConsole::ReadKeyWord() {
  for (;;) {
    Service();
    if (!keys_.empty()) {
      const KeyWord k = keys_.front();
      keys_.pop_front();
      return k;
    }
    if (inner_->KeyPressed()) return inner_->ReadKeyWord();
    // A keyboard without a descriptor (headless, scripted) and no viewer
    // typing: the wrapped console's read says whether a key can come.
    const WaitSource inner_source = inner_->KeyWaitSource();
    if (inner_source.fd < 0 && holder_ == 0) return inner_->ReadKeyWord();
    // The epoll descriptor becomes readable when something in its set is ready, so one entry
    // covers the listening socket and the viewers.
    const std::array<WaitSource, 2> sources{WaitSource{epoll_fd_, nullptr}, inner_source};
    // Any result but kReady is passed to the wrapped console, whose read decides what the caller
    // gets.
    if (CurrentClock().WaitReadable(sources, -1) != WaitResult::kReady) return inner_->ReadKeyWord();
    // Woken, but by neither socket nor key: the wrapped console decides
    // (a terminal gone away ends its keys there).
    if (!Service() && keys_.empty() && !inner_->KeyPressed() && inner_source.fd >= 0) {
      return inner_->ReadKeyWord();
    }
  }
}

WaitSource SharedConsole::KeyWaitSource() {
  // The descriptor also wakes for a new viewer or other traffic without a key, so the test does
  // the socket work and tells whether a key is there. It holds this and must not be used after the
  // object is gone.
  return WaitSource{epoll_fd_, [this] { return KeyPressed(); }};
}

}  // namespace qv::platform
