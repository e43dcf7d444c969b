// Pages other nodes left for the caller: shown in order and consumed under
// the node record's lock, the run ending at the first number without a
// page, and the page numbers found in a node's work directory.
#include "sysop/user_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "output/display_services_state.h"
#include "records/visit_state.h"
#include "sysop/sysop_fixture.h"
#include "testsupport/remote_line.h"
#include "testsupport/visit_install.h"

namespace qv {
namespace {

class PagesTest : public test::SysopTest {
 protected:
  void Page(int n, const std::string& text) {
    ASSERT_EQ(fs.WriteAll(std::string(kNodeDir) + "PAGE" + std::to_string(n) + ".TXT", text + "\r\n"), 0);
  }
  bool PageLeft(int n) { return fs.Exists(std::string(kNodeDir) + "PAGE" + std::to_string(n) + ".TXT"); }
  void Waiting(std::int16_t count) {
    OtherProgram([count](TNodeInfo& n) { n.RequestNode = count; });
  }
};

TEST_F(PagesTest, TwoPagesAreShownWithTheirNumbersAndConsumed) {
  Page(1, "first page @SUB1@ of @SUB2@");
  Page(2, "second page @SUB1@ of @SUB2@");
  Waiting(2);
  line->Type("\r\r");  // the two pauses: after page 1, after "no more pages"
  ReadUserPages();
  const std::string& sent = line->sent;
  const std::size_t paged = sent.find("PAGED:"), first = sent.find("first page 1 of 2"),
                    second = sent.find("second page 2 of 2"), none = sent.find("NO MORE PAGES"),
                    end = sent.find("END OF PAGES");
  ASSERT_NE(end, std::string::npos) << sent;
  EXPECT_TRUE(paged < first && first < second && second < none && none < end) << sent;
  EXPECT_FALSE(PageLeft(1));
  EXPECT_FALSE(PageLeft(2));
  EXPECT_EQ(+OnDisk().RequestNode, 0);
  EXPECT_TRUE(line->incoming.empty()) << "both pauses waited for the caller";
}

TEST_F(PagesTest, AGapEndsTheRunAndTheLaterPageStays) {
  Page(3, "page three");
  Page(5, "page five");
  Waiting(2);
  line->Type("\r");
  ReadUserPages();
  EXPECT_NE(line->sent.find("page three"), std::string::npos);
  EXPECT_EQ(line->sent.find("page five"), std::string::npos);
  EXPECT_FALSE(PageLeft(3));
  EXPECT_TRUE(PageLeft(5));
  EXPECT_EQ(line->sent.find("NO MORE PAGES"), std::string::npos) << "one page shown";
  EXPECT_EQ(+OnDisk().RequestNode, 0) << "page 3 and the missing page 4 were both taken off the count";
}

TEST_F(PagesTest, WhatAnotherNodeWritesMeanwhileIsKept) {
  Page(1, "first page");
  Waiting(1);
  // While "PAGED:" is shown another node leaves page 2 and turns paging on.
  bool written = false;
  DisplaySourceHooks().GetText = [&](std::uint16_t n) {
    if (n == 1496 && !written) {
      written = true;
      Page(2, "late page");
      OtherProgram([](TNodeInfo& r) {
        r.RequestNode += 1;
        r.nFlags |= niPage;
      });
    }
    return prompts[n];
  };
  line->Type("\r\r");
  ReadUserPages();
  EXPECT_NE(line->sent.find("late page"), std::string::npos);
  EXPECT_FALSE(PageLeft(2));
  const TNodeInfo n = OnDisk();
  EXPECT_EQ(+n.RequestNode, 0);
  EXPECT_TRUE(n.nFlags & niPage) << "the other node's change survived every removal";
}

TEST_F(PagesTest, PageNumbersOfANodesDirectory) {
  EXPECT_EQ(HiLowPage(3, false), 0) << "none";
  for (const char* name : {"PAGE12.TXT", "page4.txt", "PAGEX.TXT", "PAGE.TXT", "PAGE300.TXT", "PAGE9.BAK"}) {
    ASSERT_EQ(fs.WriteAll(std::string(kNodeDir) + name, std::string("x")), 0);
  }
  ASSERT_EQ(fs.MakeDirs(std::string(kNodeDir) + "PAGE2.TXT"), 0);  // a directory is no page
  EXPECT_EQ(HiLowPage(3, false), 4);
  EXPECT_EQ(HiLowPage(3, true), 12);
  EXPECT_EQ(HiLowPage(9, true), 0) << "a node without a work directory";
}

}  // namespace
}  // namespace qv
