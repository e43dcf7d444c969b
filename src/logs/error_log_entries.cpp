// The log-line building blocks every error strength shares.
#include <string>

#include "platform/date_pictures.h"
#include "platform/dates.h"
#include "support/errprocs.h"
#include "logs/qvlog.h"

namespace qv {

std::string ErrorTimeDateStamp() {
  return "Error occurred at " + platform::CurrentTimeString("hh:mm") + " on " +
         platform::DateToDateString("mm/dd/yy", platform::Today());
}

// Opens a report: NoteInFile also adds a line to the activity log.
void WriteLogEnt(std::string_view Txt) {
  NoteOnPrinter(Txt);
  NoteInFile(Txt);
}

// Continues a report, so AddToFile is used and the activity log gets no second line.
void AddLogEnt(std::string_view Txt) {
  NoteOnPrinter(Txt);
  AddToFile(Txt);
}

}  // namespace qv
