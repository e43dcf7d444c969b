// The program's standard output stream and the output device it is bound to.
//
// Everything the door writes for its caller goes into one buffered text
// stream. Each write statement ends with a flush, and a full buffer flushes
// too; bound to the output device, a flush (SerialOutput) runs the bytes
// through the screen writer, which feeds the local mirror and the
// caller-bound buffer. The device's buffer is OBuf, 1025 bytes: one write
// statement may produce at most 1023 characters, and a flush of 1024 or more
// ends the program with exit code 123.
//
// The stream is a small device record with replaceable device functions, so
// that it can be bound to another device (the local console while a DOS
// shell runs) and back.
//
// Must never: write to the caller, the console or a file itself; that is the
// screen writer's and the caller-bound buffer's business.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace qv {

// The capture file: every byte sent to the caller (after the RIP filter),
// collected and written at the end of each flush of the stream.
struct EchoFileRec {
  std::unique_ptr<platform::File> File;
  std::vector<unsigned char> Pending;  // bytes not yet written

  void Append(const unsigned char* p, std::size_t n) { Pending.insert(Pending.end(), p, p + n); }
  // Writes what is pending; errors are not reported (capture is best effort).
  void Flush();
};

enum TTextMode : std::uint8_t { fmClosed, fmInput, fmOutput };

// One text stream (the device record of a text file).
struct TTextStream {
  using DeviceFunc = int (*)(TTextStream& f);

  TTextMode Mode = fmClosed;
  std::size_t BufSize = 0;
  std::size_t BufPos = 0;
  char* BufPtr = nullptr;
  DeviceFunc OpenFunc = nullptr;
  DeviceFunc InOutFunc = nullptr;  // called when the buffer is full
  DeviceFunc FlushFunc = nullptr;  // called at the end of every write statement
  DeviceFunc CloseFunc = nullptr;
  // ExtraData: the capture file (none when capture is off).
  std::unique_ptr<EchoFileRec> EchoFile;
  void* UserData = nullptr;  // for devices other than ours
  std::array<char, 128> Buffer{};

  TTextStream() = default;
  TTextStream(const TTextStream&) = delete;
  TTextStream& operator=(const TTextStream&) = delete;
};

// Size of OBuf, the buffer the display initialisation gives the stream.
inline constexpr std::size_t kOBufSize = 1025;
// A flush of this many bytes or more ends the program.
inline constexpr std::size_t kMaxFlushBytes = 1024;
inline constexpr int kExitOutputTooLong = 123;

// Binds f to the output device: closed, the 128-byte internal buffer, open
// function SerialOpen. A capture file still open is closed first.
void AssignSerial(TTextStream& f);
// Opens f for output (Rewrite) or input through its open function.
void OpenText(TTextStream& f, TTextMode mode);
// Gives f another buffer (SetTextBuf); the buffer must outlive the binding.
void SetTextBuf(TTextStream& f, char* buf, std::size_t size);
int SerialOpen(TTextStream& f);
int SerialIgnore(TTextStream& f);
// Flushes f's buffer through the screen writer (see the header comment).
int SerialOutput(TTextStream& f);

// Adds text to f's buffer, calling InOutFunc whenever it fills.
void WriteText(TTextStream& f, std::string_view s);
// Ends a write statement: FlushFunc.
void EndWrite(TTextStream& f);

// One write statement of any number of pieces; WriteLn adds CR LF.
template <typename... Pieces>
void Write(TTextStream& f, const Pieces&... pieces) {
  (WriteText(f, std::string_view(pieces)), ...);
  EndWrite(f);
}
template <typename... Pieces>
void WriteLn(TTextStream& f, const Pieces&... pieces) {
  (WriteText(f, std::string_view(pieces)), ...);
  WriteText(f, "\r\n");
  EndWrite(f);
}

// Opens the capture file for f: with apd the existing file fn is continued
// at its end, otherwise fn is created or truncated. False (capture stays
// off) when it cannot be opened; true sets UseEchoFile.
bool OpenEchoFile(TTextStream& f, std::string_view fn, bool apd);
void CloseEchoFile(TTextStream& f);

}  // namespace qv
