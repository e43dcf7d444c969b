// A text stream on the local console: what the door's standard output is
// bound to while it shows text on the local screen only (fatal errors,
// shutdown, the DOS shell's status lines).
//
// Bytes go to the console in force through its teletype write in the current
// text attribute; a line feed not preceded by a carriage return is written as
// CR LF, as a text device does. Never buffers: what is written is on the
// screen when the write returns.
#pragma once

#include <ostream>
#include <streambuf>

namespace qv::platform {

class CrtStreamBuf final : public std::streambuf {
 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  bool last_was_cr_ = false;
};

// Routes `os` to the console (AssignCrt); returns the stream buffer it had.
std::streambuf* AssignCrt(std::ostream& os);

}  // namespace qv::platform
