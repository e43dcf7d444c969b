/*
 * Finds a node's page files by their names and shows this node's pages to the caller one after
 * another. ReadUserPages takes the count and the lowest page number in one locked step, then walks
 * upward from that number, displaying each file and having RemovePage delete it and lower
 * RequestNode. HiLowPage scans the directory, and PageNumber decides which names count as pages.
 */
#include "sysop/user_pages.h"

#include <string>
#include <vector>

#include "data/nodeinfo.h"
#include "input/display_files.h"
#include "input/prompted_reads.h"
#include "output/display_services.h"
#include "output/display_services_state.h"
#include "output/local_view.h"
#include "output/output_device.h"
#include "output/output_state.h"
#include "output/prompt_numbers.h"
#include "platform/file_system.h"
#include "platform/strings.h"
#include "records/visit_state.h"

namespace qv {

namespace {

std::string NodeWorkDir(std::uint8_t node) {
  return Visit().HomePath + "QVWORK\\NODE" + std::to_string(node) + "\\";
}

std::string PageFile(int page) { return Visit().NodeDir + "PAGE" + std::to_string(page) + ".TXT"; }

// The number of a page file's name ("PAGE12.TXT" is 12); -1 for any other
// name.
int PageNumber(const std::string& file_name) {
  const std::string name = platform::StUpcase(file_name);
  // PAGE and .TXT together take 8 characters, so a name must be longer to hold a number: PAGE.TXT
  // is refused.
  if (name.size() <= 8 || name.rfind("PAGE", 0) != 0 || name.substr(name.size() - 4) != ".TXT") return -1;
  const std::string digits = name.substr(4, name.size() - 8);
  int n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
    // Giving up here keeps n from overflowing on a long row of digits and lets HiLowPage return it
    // in a byte.
    if (n > 255) return -1;
  }
  return n;
}

// The page is gone: its file deleted (errors ignored) and one page less
// waiting.
void RemovePage(int page) {
  UpdateNInfo([page](TNodeInfo& n) {
    if (page > 0) platform::CurrentFs().Delete(PageFile(page));
    if (n.RequestNode > 0) --n.RequestNode;
  });
}

}  // namespace

std::uint8_t HiLowPage(std::uint8_t NodeId, bool Hi) {
  std::vector<std::string> names;
  if (platform::CurrentFs().ListFiles(NodeWorkDir(NodeId), names) != platform::kDosOk) return 0;
  int found = -1;
  for (const std::string& name : names) {
    const int n = PageNumber(name);
    if (n <= 0) continue;
    if (found < 0 || (Hi ? n > found : n < found)) found = n;
  }
  return static_cast<std::uint8_t>(found < 0 ? 0 : found);
}

void ReadUserPages() {
  std::int16_t waiting = 0;
  int page = 0;
  UpdateNInfo([&](TNodeInfo& n) {
    waiting = n.RequestNode;
    page = HiLowPage(Visit().MqConfig.NodeId, false);
  });
  WritePrompt(tfPageUserReceived);
  int shown = 0;
  DisplayState& d = Out().Display;
  for (;;) {
    WriteLn(Out().Stream.Output);
    d.SubText[1] = std::to_string(page);
    d.SubText[2] = std::to_string(waiting);
    const bool was_shown = page > 0 && DisplayFile(PageFile(page), false);
    RemovePage(page);
    if (!was_shown) break;
    ++page;
    ++shown;
    // With 3 waiting, the pause follows pages 1 and 2, and the last one comes after the
    // no-more-pages text; a single page pauses here, because that text needs more than one page
    // shown.
    if (shown < waiting || waiting == 1) QvContinue();
  }
  if (shown > 1) {
    WriteLnPrompt(tfPagesNoMorePages);
    WriteLn(Out().Stream.Output);
    QvContinue();
  }
  WritePrompt(tfEndOfPages);
  UpdateScreen();
}

}  // namespace qv
