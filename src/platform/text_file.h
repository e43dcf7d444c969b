// Reading DOS text files line by line, with byte positions.
//
// Lines end in CR LF or a lone LF; a CR elsewhere is text. A ^Z (26) ends the
// file wherever it stands, as DOS editors leave one at the end. The reader
// buffers, yet TextPos always names the byte the next read starts at, so a
// position taken before a ReadLine can be handed to TextSeek to read the same
// line again (the nodelist index stores such offsets).
//
// The reader only reads: it never writes to or changes the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace qv::platform {

class TextFile {
 public:
  static constexpr std::size_t kDefaultBufferSize = 4096;
  // Lines longer than this are cut (the rest of the line is skipped), which
  // bounds the memory a damaged file can take.
  static constexpr std::size_t kMaxLineLen = 65535;

  // Reads `file` from its current position.
  explicit TextFile(std::unique_ptr<File> file, std::size_t buffer_size = kDefaultBufferSize);

  // The next line without its line end. False at the end of the file (no
  // characters left before it or before a ^Z) and on a read error (error()).
  // Characters past `max_chars` are dropped, the line end is still consumed.
  bool ReadLine(std::string& line, std::size_t max_chars = kMaxLineLen);
  // True when nothing but the end of the file (or a ^Z) is left.
  bool Eof();
  // The DOS error of the last failed read or seek; kDosOk when none.
  int error() const { return error_; }

  std::uint64_t Pos() const { return buf_start_ + buf_pos_; }
  // Moves the read position; a position past the end reads as end of file.
  bool Seek(std::uint64_t pos);

 private:
  // The next byte (or -1 at the end, a ^Z or an error), without consuming it.
  int Peek();
  bool Fill();

  std::unique_ptr<File> file_;
  std::vector<char> buf_;
  std::uint64_t buf_start_ = 0;  // file offset of buf_[0]; the file stands at buf_start_ + buf_len_
  std::size_t buf_len_ = 0;
  std::size_t buf_pos_ = 0;
  bool at_end_ = false;  // end of data or a ^Z reached; cleared by Seek
  int error_ = kDosOk;
};

// Opens a DOS text file through the current file system (shared read by
// default). Returns the DOS error; `out` is set only on success.
int OpenTextFile(std::string_view dos_path, std::unique_ptr<TextFile>& out,
                 std::uint8_t dos_mode = kModeSharedRead);

// The byte position of the read position, and moving it.
std::uint64_t TextPos(const TextFile& f);
bool TextSeek(TextFile& f, std::uint64_t pos);

}  // namespace qv::platform
