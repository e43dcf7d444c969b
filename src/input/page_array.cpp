/*
 * Keeps a bounded history of page starts: Init allocates and resets it, and AddTopPage advances
 * PagePos or, once full, shifts the records down.
 */
#include "input/page_array.h"

#include <algorithm>
#include <new>

#include "support/errprocs.h"

namespace qv {

void TPageArray::Init() {
  Pages.reset(new (std::nothrow) std::array<TPageRecord, MaxPageRecords>());
  if (!Pages) LogFatalError("Not enough memory for pagearray buffer", 0);
  ActivePages = 0;
  PagePos = 0;
  AtStartOfPage = true;
  UserRequestedPrevious = false;
}

void TPageArray::Done() { Pages.reset(); }

void TPageArray::AddTopPage(std::string_view Key, std::uint16_t Area, std::int32_t RefNr, bool Header) {
  if (!Pages) return;
  if (PagePos < MaxPageRecords) {
    ++PagePos;
    // Recording page 3 again while ActivePages is 10 leaves it at 10.
    if (PagePos > ActivePages) ActivePages = PagePos;
  } else {
    // PagePos stays 150, so the new page overwrites the last slot.
    std::move(Pages->begin() + 1, Pages->end(), Pages->begin());
  }
  TPageRecord& rec = Page(PagePos);
  rec.KeyStr = Key;
  rec.Area = Area;
  rec.RefNr = RefNr;
  rec.Header = Header;
}

}  // namespace qv
