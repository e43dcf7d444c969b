// DOS path names as text; see dos_names.h.
#include "platform/dos_names.h"

namespace qv::platform {
namespace {

// Index just past the last "\" or ":", i.e. where the file name begins.
std::size_t NameStart(std::string_view path) {
  const std::size_t sep = path.find_last_of("\\:");
  return sep == std::string_view::npos ? 0 : sep + 1;
}

// Index of the extension's dot, or npos.
std::size_t ExtensionDot(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < NameStart(path)) return std::string_view::npos;
  return dot;
}

}  // namespace

std::string AddBackSlash(std::string_view path) {
  std::string out(path);
  if (!out.empty() && out.back() != '\\' && out.back() != ':') out += '\\';
  return out;
}

std::string ForceExtension(std::string_view name, std::string_view ext) {
  const std::size_t dot = ExtensionDot(name);
  std::string out(name.substr(0, dot));
  out += '.';
  out += ext;
  return out;
}

std::string JustExtension(std::string_view name) {
  const std::size_t dot = ExtensionDot(name);
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

std::string JustFilename(std::string_view path) { return std::string(path.substr(NameStart(path))); }

std::string JustName(std::string_view path) {
  const std::string file = JustFilename(path);
  const std::size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

std::string JustPathname(std::string_view path) {
  const std::size_t start = NameStart(path);
  if (start == 0) return {};
  const std::size_t sep = start - 1;
  // "C:" and a root ("\" or "C:\") are kept whole; a directory loses its "\".
  if (path[sep] == ':' || sep == 0 || path[sep - 1] == ':') return std::string(path.substr(0, start));
  return std::string(path.substr(0, sep));
}

}  // namespace qv::platform
