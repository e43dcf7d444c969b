/*
 * Runs a buffered text stream whose device functions decide where its bytes go. WriteText calls
 * InOutFunc when the buffer fills and EndWrite calls FlushFunc; on the serial device opened for
 * output both are SerialOutput, which hands the bytes to ScreenWrite and then calls ComOut.
 * AssignSerial has to precede OpenText, because opening installs those functions through OpenFunc.
 */
#include "output/output_device.h"

#include <algorithm>
#include <cstring>

#include "output/com_out.h"
#include "output/output_state.h"
#include "output/screen_writer.h"
#include "support/program_exit.h"

namespace qv {

void EchoFileRec::Flush() {
  if (Pending.empty()) return;
  if (File) File->Write(Pending.data(), Pending.size());
  Pending.clear();
}

void AssignSerial(TTextStream& f) {
  CloseEchoFile(f);
  f.Mode = fmClosed;
  f.BufSize = f.Buffer.size();
  f.BufPos = 0;
  f.BufPtr = f.Buffer.data();
  f.OpenFunc = SerialOpen;
  f.InOutFunc = nullptr;
  f.FlushFunc = nullptr;
  f.CloseFunc = nullptr;
}

void OpenText(TTextStream& f, TTextMode mode) {
  f.Mode = mode;
  f.BufPos = 0;
  if (f.OpenFunc) f.OpenFunc(f);
}

void SetTextBuf(TTextStream& f, char* buf, std::size_t size) {
  f.BufPtr = buf;
  f.BufSize = size;
  f.BufPos = 0;
}

int SerialIgnore(TTextStream& f) { return 0; }

int SerialOpen(TTextStream& f) {
  if (f.Mode == fmInput) {
    f.InOutFunc = SerialIgnore;
    f.FlushFunc = SerialIgnore;
  } else {
    f.Mode = fmOutput;
    f.InOutFunc = SerialOutput;
    f.FlushFunc = SerialOutput;
  }
  f.CloseFunc = SerialIgnore;
  return 0;
}

namespace {

// Counts the flushes in progress; when the outermost ends (also by a fatal
// exit unwinding through it) the capture file gets what was sent.
class SerialScope {
 public:
  explicit SerialScope(OutputState& o) : o_(o) { ++o_.Stream.SerialDepth; }
  ~SerialScope() {
    if (--o_.Stream.SerialDepth == 0 && o_.Stream.Output.EchoFile) o_.Stream.Output.EchoFile->Flush();
  }
  SerialScope(const SerialScope&) = delete;
  SerialScope& operator=(const SerialScope&) = delete;

 private:
  OutputState& o_;
};

}  // namespace

int SerialOutput(TTextStream& f) {
  // Comes before the copy because work holds 1024 bytes: 1023 pass, 1024 end the program.
  if (f.BufPos >= kMaxFlushBytes) TerminateProgram(kExitOutputTooLong);
  OutputState& o = Out();
  // The writer may re-enter this stream (an @-variable's handler, the
  // line-feed hook), so the bytes move to a work area of this call first.
  unsigned char work[kMaxFlushBytes];
  const std::size_t n = f.BufPos;
  std::memcpy(work, f.BufPtr, n);
  // Emptied before ScreenWrite, so a nested write starts with an empty buffer and does not send
  // these bytes again.
  f.BufPos = 0;
  SerialScope scope(o);
  // Whatever was left in the caller-bound buffer goes first.
  ComOut();
  // Without a hook the display counts as not stopped. When it is stopped, this flush's bytes skip
  // ScreenWrite and so are dropped.
  const bool stopped = o.Hooks.DisplayStoppedProc && o.Hooks.DisplayStoppedProc();
  if (stopped) {
    ComOutClear();
  } else {
    ScreenWrite(work, n);
    ComOut();
  }
  return 0;
}

void WriteText(TTextStream& f, std::string_view s) {
  // A buffer of size 0 would leave no room on each pass, and the loop below would not end.
  if (f.Mode != fmOutput || f.BufPtr == nullptr || f.BufSize == 0) return;
  while (!s.empty()) {
    const std::size_t room = f.BufSize - f.BufPos;
    const std::size_t m = std::min(room, s.size());
    std::memcpy(f.BufPtr + f.BufPos, s.data(), m);
    f.BufPos += m;
    s.remove_prefix(m);
    // With an empty 128-byte buffer, 300 characters go out as 128 and 128, and the last 44 wait
    // for EndWrite.
    if (f.BufPos == f.BufSize) {
      if (f.InOutFunc) {
        f.InOutFunc(f);
      }
      f.BufPos = 0;  // a device that keeps nothing
    }
  }
}

void EndWrite(TTextStream& f) {
  if (f.Mode == fmOutput && f.FlushFunc) f.FlushFunc(f);
}

// The old capture is closed first, so a failed open leaves f with none, and UseEchoFile keeps its
// value.
bool OpenEchoFile(TTextStream& f, std::string_view fn, bool apd) {
  CloseEchoFile(f);
  auto rec = std::make_unique<EchoFileRec>();
  platform::FileSystem& fs = platform::CurrentFs();
  int err = apd ? fs.Open(fn, platform::kOpenReadWrite, rec->File) : fs.Create(fn, rec->File);
  if (err == platform::kDosOk && apd) {
    std::uint64_t size = 0;
    err = rec->File->Size(size);
    if (err == platform::kDosOk) err = rec->File->Seek(size);
  }
  if (err != platform::kDosOk || !rec->File) return false;
  f.EchoFile = std::move(rec);
  Out().Stream.UseEchoFile = true;
  return true;
}

void CloseEchoFile(TTextStream& f) {
  if (!f.EchoFile) return;
  // Dropping the record does not write Pending by itself, so it is flushed first.
  f.EchoFile->Flush();
  f.EchoFile.reset();
}

}  // namespace qv
