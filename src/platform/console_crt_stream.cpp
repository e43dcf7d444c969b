#include "platform/console_crt_stream.h"

#include <string>

#include "platform/console.h"

namespace qv::platform {

CrtStreamBuf::int_type CrtStreamBuf::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  const char c = traits_type::to_char_type(ch);
  xsputn(&c, 1);
  return ch;
}

std::streamsize CrtStreamBuf::xsputn(const char* s, std::streamsize n) {
  std::string out;
  out.reserve(static_cast<std::size_t>(n) + 8);
  for (std::streamsize i = 0; i < n; ++i) {
    if (s[i] == '\n' && !last_was_cr_) out.push_back('\r');
    out.push_back(s[i]);
    last_was_cr_ = s[i] == '\r';
  }
  Console& con = CurrentConsole();
  con.WriteChars(out, con.TextAttr());
  return n;
}

std::streambuf* AssignCrt(std::ostream& os) {
  // The buffer holds only the CR seen last, shared by every stream routed
  // here; all of them write to the one console.
  static CrtStreamBuf crt;
  return os.rdbuf(&crt);
}

}  // namespace qv::platform
