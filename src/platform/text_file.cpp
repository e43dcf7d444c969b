// Buffered DOS text-file reader; see text_file.h.
#include "platform/text_file.h"

namespace qv::platform {
namespace {

constexpr char kCtrlZ = 26;

}  // namespace

TextFile::TextFile(std::unique_ptr<File> file, std::size_t buffer_size)
    : file_(std::move(file)), buf_(buffer_size == 0 ? 1 : buffer_size) {
  if (file_ != nullptr) buf_start_ = file_->Tell();
}

bool TextFile::Fill() {
  // After a failed read or seek the file's position is not known; nothing is
  // read until a Seek succeeds.
  if (at_end_ || error_ != kDosOk) return false;
  if (file_ == nullptr) {
    error_ = kDosInvalidHandle;
    at_end_ = true;
    return false;
  }
  buf_start_ += buf_len_;
  buf_len_ = buf_pos_ = 0;
  std::size_t got = 0;
  const int rc = file_->Read(buf_.data(), buf_.size(), got);
  if (rc != kDosOk) {
    error_ = rc;
    at_end_ = true;
    return false;
  }
  buf_len_ = got;
  if (got == 0) at_end_ = true;
  return got > 0;
}

int TextFile::Peek() {
  if (buf_pos_ >= buf_len_ && !Fill()) return -1;
  const char c = buf_[buf_pos_];
  if (c == kCtrlZ) {
    at_end_ = true;  // the position stays on the ^Z
    return -1;
  }
  return static_cast<unsigned char>(c);
}

bool TextFile::Eof() { return Peek() < 0; }

bool TextFile::ReadLine(std::string& line, std::size_t max_chars) {
  line.clear();
  if (error_ != kDosOk) return false;
  int c = Peek();
  if (c < 0) return false;
  bool pending_cr = false;  // a CR is text only when no LF follows it
  auto keep = [&](char ch) {
    if (line.size() < max_chars) line += ch;
  };
  while (c >= 0) {
    ++buf_pos_;
    if (c == '\n') return true;
    if (pending_cr) keep('\r');
    pending_cr = c == '\r';
    if (!pending_cr) keep(static_cast<char>(c));
    c = Peek();
  }
  // The last line of a file may lack its line end; a CR alone before the end
  // is taken as one. A line cut short by a read error is not handed out.
  if (error_ != kDosOk) line.clear();
  return error_ == kDosOk;
}

bool TextFile::Seek(std::uint64_t pos) {
  // After an error the file may stand anywhere: seek it for real.
  const bool file_pos_known = error_ == kDosOk;
  error_ = kDosOk;
  at_end_ = false;
  if (file_pos_known && pos >= buf_start_ && pos <= buf_start_ + buf_len_) {
    buf_pos_ = static_cast<std::size_t>(pos - buf_start_);
    return true;
  }
  if (file_ == nullptr) {
    error_ = kDosInvalidHandle;
    return false;
  }
  const int rc = file_->Seek(pos);
  if (rc != kDosOk) {
    error_ = rc;
    buf_len_ = buf_pos_ = 0;
    return false;
  }
  buf_start_ = pos;
  buf_len_ = buf_pos_ = 0;
  return true;
}

int OpenTextFile(std::string_view dos_path, std::unique_ptr<TextFile>& out, std::uint8_t dos_mode) {
  std::unique_ptr<File> file;
  const int rc = CurrentFs().Open(dos_path, dos_mode, file);
  if (rc != kDosOk) return rc;
  out = std::make_unique<TextFile>(std::move(file));
  return kDosOk;
}

std::uint64_t TextPos(const TextFile& f) { return f.Pos(); }

bool TextSeek(TextFile& f, std::uint64_t pos) { return f.Seek(pos); }

}  // namespace qv::platform
