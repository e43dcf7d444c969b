/*
 * Composes the drop-file text and a fresh message header purely in memory, and puts finished bytes
 * on disk through the current DOS file system. The composing functions touch no file, so a caller
 * hands their result to WriteDosFile, or to WriteDosRecord for a record. Both stamp the current
 * date and time.
 */
#include "handoff_files.h"

#include <memory>
#include <vector>

#include "platform/date_pictures.h"
#include "platform/dates.h"
#include "platform/file_system.h"
#include "platform/path_reason.h"

namespace qv::tool {

std::string SysInfoText(const SysInfoFields& f) {
  // Position is meaning: an unused line must stay as an empty string, or the later ones move up. A
  // remote visit at 38400 starts with COM1 and 38400; Speed_bps is ignored when Local is set.
  const std::vector<std::string> lines = {
      f.Local ? "COM0" : "COM1",                        // 1
      f.Local ? "LOCAL" : std::to_string(f.Speed_bps),  // 2
      "8",                                              // 3: data bits
      "Y",                                              // 4: ANSI
      f.CallerName,                                     // 5
      std::to_string(f.MinutesLeft),                    // 6: minutes left
      "0",                                              // 7: banked minutes
      "",
      "",   // 8, 9
      "N",  // 10
      "",
      "",
      "",
      "",
      "",           // 11-15
      f.TypeAhead,  // 16
      "",           // 17
      f.Language,   // 18
      platform::TimeToTimeString("hh:mm", platform::CurrentTime()) + " " +
          platform::DateToDateString("mm/dd/yy", platform::Today()),  // 19: last new files
  };
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

TMsgHeader NewMessageHeader(const std::string& from, std::int32_t from_id, const std::string& to,
                            const std::string& subject) {
  TMsgHeader m{};
  m.MagicNumber = 0x4D534748;
  m.MsgNumber = 1;
  m.Orig = from;
  m.OrigUserID = from_id;
  m.Dest = to;
  m.Subject = subject;
  m.Network = "FidoNet";
  m.MsgTime.D = platform::Today();
  m.MsgTime.T = platform::CurrentTime();
  // BadDate and -1 keep the unread message from carrying a read time that looks real.
  m.ReadTime.D = platform::BadDate;
  m.ReadTime.T = -1;
  m.mFlags = mfPrivate;
  m.MsgBytes = 120;
  return m;
}

std::string WriteDosFile(const std::string& dos_path, const void* data, std::size_t size) {
  std::unique_ptr<platform::File> f;
  if (int rc = platform::CurrentFs().Create(dos_path, f); rc != platform::kDosOk)
    return "cannot create " + platform::FileErrorDetail(dos_path, rc) + " (DOS error " + std::to_string(rc) +
           ")";
  // Nothing here removes the file Create made when the write fails.
  if (int rc = f->Write(data, size); rc != platform::kDosOk)
    return "cannot write " + platform::FileErrorDetail(dos_path, rc) + " (DOS error " + std::to_string(rc) +
           ")";
  return "";
}

}  // namespace qv::tool
