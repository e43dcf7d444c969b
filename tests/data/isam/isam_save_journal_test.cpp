// The save-mode journal: what goes into the dialog file and in which order
// it is committed, undoing a failed operation at once, and repairing from a
// journal found by an opener or a reader.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "data/isam/isam_check.h"
#include "data/isam/isam_net.h"
#include "platform/clock.h"
#include "platform/fault_file_system.h"
#include "testsupport/isam_save_support.h"
#include "testsupport/isam_test_support.h"

namespace qv {
namespace {

using test::GetS32;
using test::GetU16;
using test::IsamContent;
using test::NumKey;

constexpr const char* kName = "C:\\DB\\JRN";
constexpr const char* kDat = "C:\\DB\\JRN.DAT";
constexpr const char* kIx = "C:\\DB\\JRN.IX";
constexpr const char* kDia = "C:\\DB\\JRN.DIA";
const std::vector<std::string> kFiles = {kDat, kIx, kDia};
// With kKeyLen 5 an item takes 14 bytes. The page images below are sliced in steps of this length,
// so it must follow the key length.
constexpr int kKeyLen = 5;  // key 1; key 2 has 3
constexpr std::size_t kItemLen = kKeyLen + 9;

// Every write, commit and truncation, in order, by file extension.
struct Event {
  // The extension after the last dot, such as "DIA".
  std::string file;
  char op;  // 'W' write, 'S' commit, 'T' truncate
  // Where the write starts, or the length a truncation leaves; 0 for a commit.
  std::uint64_t offset;
  std::vector<std::uint8_t> bytes;
};

// Logs each call that changes the disk before passing it on, so a write that the layer below then
// fails is in the log too.
class RecordingFile : public platform::File {
 public:
  // The log is held by reference and belongs to the RecordingFs, which must therefore outlive the
  // files it has opened.
  RecordingFile(std::string file, std::unique_ptr<platform::File> inner, std::vector<Event>& log)
      : file_(std::move(file)), inner_(std::move(inner)), log_(log) {}
  int Seek(std::uint64_t o) override { return inner_->Seek(o); }
  std::uint64_t Tell() const override { return inner_->Tell(); }
  int Size(std::uint64_t& s) override { return inner_->Size(s); }
  int Read(void* b, std::size_t n, std::size_t& got) override { return inner_->Read(b, n, got); }
  int Write(const void* b, std::size_t n) override {
    const auto* p = static_cast<const std::uint8_t*>(b);
    // The position is taken before the inner write moves it, and the bytes are copied because the
    // caller's buffer may be reused.
    log_.push_back({file_, 'W', inner_->Tell(), std::vector<std::uint8_t>(p, p + n)});
    return inner_->Write(b, n);
  }
  int Truncate() override {
    // A truncation cuts at the current position, so Tell gives the new file length.
    log_.push_back({file_, 'T', inner_->Tell(), {}});
    return inner_->Truncate();
  }
  int Lock(std::uint64_t o, std::uint64_t l) override { return inner_->Lock(o, l); }
  int Unlock(std::uint64_t o, std::uint64_t l) override { return inner_->Unlock(o, l); }
  int Sync() override {
    log_.push_back({file_, 'S', 0, {}});
    return inner_->Sync();
  }

 private:
  std::string file_;
  std::unique_ptr<platform::File> inner_;
  std::vector<Event>& log_;
};

class RecordingFs : public platform::FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  int Open(std::string_view p, std::uint8_t m, std::unique_ptr<platform::File>& out) override {
    // Wrap takes out by reference, so it sees the file that the inner Open has stored there by the
    // time its body runs.
    return Wrap(p, target().Open(p, m, out), out);
  }
  int Create(std::string_view p, std::unique_ptr<platform::File>& out) override {
    return Wrap(p, target().Create(p, out), out);
  }
  int CreateNew(std::string_view p, std::unique_ptr<platform::File>& out) override {
    return Wrap(p, target().CreateNew(p, out), out);
  }
  std::vector<Event> log;

 private:
  // On an error out stays as the inner call left it. On success the inner file moves into the
  // recorder that takes its place. A path without a dot gives npos + 1 = 0, so the whole path
  // becomes the name.
  int Wrap(std::string_view p, int rc, std::unique_ptr<platform::File>& out) {
    if (rc == platform::kDosOk) {
      out = std::make_unique<RecordingFile>(std::string(p.substr(p.rfind('.') + 1)), std::move(out), log);
    }
    return rc;
  }
};

// Parameter: under a network (MsNet, opened for network use) or not.
class IsamSaveJournalTest : public ::testing::TestWithParam<bool> {
 protected:
  bool net() const { return GetParam(); }

  // Creates an empty block with 30-byte records and two keys, of lengths 5 and 3, and leaves it
  // closed. The file system and the clock are already in place, since the members are built before
  // SetUp runs.
  void SetUp() override {
    IsamResetEngine();
    mem_.MakeDirs("C:\\DB");
    ASSERT_EQ(BTInitIsam(net() ? MsNet : NoNet, 0x40000000, 0), 8);
    IsamInstallNetModule();
    BTCreateFileBlock(kName, 30, 2, test::MakeIndDescr({{kKeyLen, false}, {3, true}}));
    ASSERT_TRUE(IsamOK);
  }
  void TearDown() override {
    // A failed assertion can leave a fault armed; it must be gone before the close writes
    // anything.
    fault_.Disarm();
    if (fb_) BTCloseFileBlock(fb_);
    IsamResetEngine();
  }

  void Open(bool save = true, bool read_only = false) {
    BTOpenFileBlock(fb_, kName, read_only, false, save, net());
    ASSERT_TRUE(IsamOK) << IsamError;
  }
  void Close() {
    BTCloseFileBlock(fb_);
    ASSERT_TRUE(IsamOK) << IsamError;
  }
  // Does nothing without a network, so that one test body serves both parameters. Unlock works the
  // same way.
  void Lock() {
    if (!net()) return;
    BTLockFileBlock(fb_);
    ASSERT_TRUE(IsamOK) << IsamError;
  }
  void Unlock() {
    if (!net()) return;
    BTUnLockFileBlock(fb_);
    ASSERT_TRUE(IsamOK) << IsamError;
  }
  // Records 1..n and key 1 entries NumKey(1..n); the block stays open.
  void Fill(int n) {
    Open();
    Lock();
    for (int i = 1; i <= n; ++i) {
      std::int32_t ref = 0;
      BTAddRec(fb_, ref, std::vector<std::uint8_t>(30, static_cast<std::uint8_t>(i)));
      ASSERT_TRUE(IsamOK) << IsamError;
      // The entry refers to i and not to ref, so Fill needs a newly created block, where record i
      // gets number i.
      BTAddKey(fb_, 1, i, NumKey(i));
      ASSERT_TRUE(IsamOK) << IsamError;
    }
    Unlock();
  }
  // Reads from mem_ directly, past the recording and fault layers.
  std::vector<std::uint8_t> Bytes(const char* path) {
    std::vector<std::uint8_t> b;
    mem_.ReadAll(path, b);
    return b;
  }

  // The declaration order matters: fault_ refers to mem_, rec_ to fault_ and scoped_fs_ to rec_. A
  // call by the engine goes through rec_, then fault_, then mem_, and the layers are taken down in
  // the reverse order.
  platform::MemoryFileSystem mem_;
  platform::FaultFileSystem fault_{mem_};
  RecordingFs rec_{fault_};
  platform::ScopedFs scoped_fs_{rec_};
  platform::FakeClock clock_;
  platform::ScopedClock scoped_clock_{clock_};
  IsamFileBlockPtr fb_ = nullptr;
};

TEST_P(IsamSaveJournalTest, BeforeImagesAreJournaledAndCommittedBeforeTheyAreWrittenOver) {
  Fill(5);
  // The index before the change; the journaled images are compared with these bytes.
  const std::vector<std::uint8_t> ix = Bytes(kIx);
  // A page is 6 bytes and 62 items of key length + 9, and 564 is 6 + 62 * 9. One block holds a
  // page of both keys: 874 bytes for key 1 and 750 for key 2, 1624 in all. Page 1 starts at that
  // offset, behind the block with the information records.
  const std::int64_t block_len = 2 * 564 + 62 * (kKeyLen + 3);
  Lock();
  // Cleared after the lock is taken, so that the log holds only what the insert and the unlock do.
  rec_.log.clear();
  BTAddKey(fb_, 1, 2, NumKey(6));  // into the root leaf, page 1
  ASSERT_TRUE(IsamOK) << IsamError;
  // Under a network the lock period is the unit: its unlock writes and
  // commits, then hands out the flag sets over the emptied journal.
  Unlock();
  std::vector<Event> log = rec_.log;
  if (net()) {
    ASSERT_GE(log.size(), 3u);
    const Event& flag_sets = log.back();
    EXPECT_EQ(flag_sets.file, "DIA");
    EXPECT_EQ(flag_sets.op, 'W');
    EXPECT_EQ(flag_sets.offset, 1u);
    EXPECT_EQ(flag_sets.bytes.size(), 253u);
    // With the flag sets taken off the end, the checks on the order below hold for both modes.
    log.pop_back();
  }
  EXPECT_EQ(Bytes(kDia).size(), net() ? 254u : 1u);  // the journal is empty again

  std::vector<const Event*> dia_writes;
  for (const Event& e : log) {
    // These pointers lead into log, and an index is worked out from one of them further down, so
    // log must not change from here on.
    if (e.file == "DIA" && e.op == 'W') dia_writes.push_back(&e);
  }
  ASSERT_EQ(dia_writes.size(), 2u);
  // The key's information record as it was, no free slot taken.
  const std::vector<std::uint8_t>& info = dia_writes[0]->bytes;
  // Byte 0 of the dialog file is not part of the journal; entries start at 1. This one has 2 + 2 +
  // 26 + 4 = 34 bytes, which puts the next at 35.
  EXPECT_EQ(dia_writes[0]->offset, 1u);
  ASSERT_EQ(info.size(), 34u);
  // 1000 stands where a page entry has its item count and marks an information record; the key
  // number follows.
  EXPECT_EQ(GetU16(info, 0), 1000);
  EXPECT_EQ(GetU16(info, 2), 1);
  EXPECT_EQ(std::vector<std::uint8_t>(info.begin() + 4, info.begin() + 30),
            std::vector<std::uint8_t>(ix.begin(), ix.begin() + 26));
  EXPECT_EQ(GetS32(info, 30), -2);
  // The page as it was: 5 items, key 1, page 1, a leaf.
  const std::vector<std::uint8_t>& page = dia_writes[1]->bytes;
  EXPECT_EQ(dia_writes[1]->offset, 35u);
  // Only the used items are journaled: 6 + 5 * 14 + 8 = 84 bytes, not the 874 of a whole page.
  ASSERT_EQ(page.size(), 6 + 5 * kItemLen + 8);
  EXPECT_EQ(GetU16(page, 0), 5);
  EXPECT_EQ(GetU16(page, 2), 1);
  const auto page_at = static_cast<std::size_t>(block_len);
  EXPECT_EQ(std::vector<std::uint8_t>(page.begin() + 6, page.begin() + 6 + 5 * kItemLen),
            std::vector<std::uint8_t>(ix.begin() + page_at + 6, ix.begin() + page_at + 6 + 5 * kItemLen));
  EXPECT_EQ(GetS32(page, 6 + 5 * kItemLen), 1);
  EXPECT_EQ(GetS32(page, 6 + 5 * kItemLen + 4), 0);

  // Order: journal, its commit, the index, the index's commit, then the
  // journal cut back to one byte and committed.
  auto find = [&](const std::string& file, char op, std::size_t from = 0) {
    for (std::size_t i = from; i < log.size(); ++i) {
      if (log[i].file == file && log[i].op == op) return i;
    }
    return log.size();
  };
  const std::size_t last_journal_write = static_cast<std::size_t>(dia_writes[1] - log.data());
  const std::size_t journal_commit = find("DIA", 'S', last_journal_write);
  const std::size_t first_ix_write = find("IX", 'W');
  ASSERT_LT(journal_commit, log.size());
  EXPECT_LT(journal_commit, first_ix_write);
  // The commit is looked for behind the last index write, because one between two writes would
  // leave the later write uncommitted when the journal is cut.
  std::size_t last_ix_write = first_ix_write;
  for (std::size_t i = first_ix_write; i < log.size(); ++i) {
    if (log[i].file == "IX" && log[i].op == 'W') last_ix_write = i;
  }
  const std::size_t ix_commit = find("IX", 'S', last_ix_write);
  const std::size_t cut = find("DIA", 'T', last_ix_write);
  ASSERT_LT(cut, log.size());
  EXPECT_LT(ix_commit, cut);
  EXPECT_EQ(log[cut].offset, 1u);
  EXPECT_EQ(find("DIA", 'S', cut), cut + 1);
  // The cut and its commit are the last two events, so no file is touched once the journal is
  // empty.
  EXPECT_EQ(cut + 2, log.size());
}

// A failed write anywhere in the operation: undone before it returns, with
// the save-mode code, and the block goes on working.
TEST_P(IsamSaveJournalTest, AFailedOperationIsUndoneAtOnce) {
  struct Case {
    const char* what;
    int filled;
    // Runs before the snapshot is taken, so its changes belong to the state that an undo must
    // bring back.
    std::function<void()> prepare;
    std::function<void()> op;
    // Expected when the write fails inside the operation; a failure at the unlock has a code of
    // its own.
    std::uint16_t code;
  };
  // 63 keys are one more than the 62 items of a page, so the tree has split. Deleting one leaves
  // 62, which fit into a single page again: that is the merge. Adding the key back splits once
  // more, now with the pages freed by the merge at hand.
  const Case cases[] = {
      {"leaf insert", 5, [] {}, [&] { BTAddKey(fb_, 1, 1, "X"); }, kIsamSaveModeAddKeyRepaired},
      {"delete", 5, [] {}, [&] { BTDeleteKey(fb_, 1, 3, NumKey(3)); }, kIsamSaveModeDeleteKeyRepaired},
      {"merge", 63, [] {}, [&] { BTDeleteKey(fb_, 1, 1, NumKey(1)); }, kIsamSaveModeDeleteKeyRepaired},
      {"split from the free chain", 63, [&] { BTDeleteKey(fb_, 1, 1, NumKey(1)); },
       [&] { BTAddKey(fb_, 1, 1, NumKey(1)); }, kIsamSaveModeAddKeyRepaired},
      {"record added", 3,
       [&] {
         // The key goes first, so that no entry of key 1 refers to record 2 once it is deleted.
         BTDeleteKey(fb_, 1, 2, NumKey(2));
         BTDeleteRec(fb_, 2);
       },
       [&] {
         std::int32_t ref = 0;
         BTAddRec(fb_, ref, std::vector<std::uint8_t>(30, 0xEE));
       },
       kIsamSaveModeAddRecRepaired},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The files of SetUp or of the case before are still there.
    for (const std::string& f : kFiles) mem_.Delete(f);
    BTCreateFileBlock(kName, 30, 2, test::MakeIndDescr({{kKeyLen, false}, {3, true}}));
    Fill(c.filled);
    Lock();
    c.prepare();
    ASSERT_TRUE(IsamOK) << IsamError;
    Unlock();
    Close();
    // Taken with the block closed, so that the three files hold the complete state.
    const test::FileSnapshot snapshot(mem_, kFiles);
    const IsamContent before = test::ReadIsamContent(kName);

    // There is no upper bound: the loop ends at the first n larger than the number of writes.
    for (std::uint64_t n = 1;; ++n) {
      snapshot.Restore(mem_, kFiles);
      Open();
      Lock();
      // Armed after the open and the lock, so that n counts only the writes of the operation and
      // its unlock.
      fault_.FailNth(platform::FsOp::kWrite, n, platform::kDosWriteFault);
      c.op();
      bool fired = fault_.fired();
      // Under a network the lock period is the unit: what the operation
      // changed is written at the unlock, and a failure there undoes it.
      const bool at_unlock = !fired && net();
      // The operation ran through without reaching write n, so the fault may still strike in the
      // unlock. The engine is called directly because Unlock would assert success.
      if (at_unlock) {
        BTUnLockFileBlock(fb_);
        fired = fault_.fired();
      }
      // The checks, the retry and the close below must run without faults.
      fault_.Disarm();
      if (!fired) {
        EXPECT_TRUE(IsamOK) << IsamError;
        if (!at_unlock) Unlock();
        Close();
        // At least three writes have failed by now; a loop that ended sooner would have tested
        // next to nothing.
        EXPECT_GT(n, 3u);
        break;
      }
      // Class 3 means the change was undone. Another class means that the failing write came after
      // the commit.
      if (at_unlock && BTIsamErrorClass() != 3) {
        // The flag sets go out after the commit: the change is made.
        EXPECT_NE(test::IsamContentOf(fb_), before) << "write " << n;
        Close();
        EXPECT_TRUE(IsamCheckFileBlock(kName).consistent()) << "write " << n;
        continue;
      }
      EXPECT_EQ(IsamError, at_unlock ? std::uint16_t{kIsamSaveModeCommitRepaired} : c.code) << "write " << n;
      EXPECT_EQ(BTIsamErrorClass(), 3);
      // An undo at the unlock leaves the flag sets in the file, 1 + 253 bytes. An undo inside the
      // operation leaves just the emptied journal, as the lock is still held.
      EXPECT_EQ(Bytes(kDia).size(), at_unlock ? 254u : 1u) << "write " << n;
      const IsamCheckReport r = CheckInvariants(*fb_);
      EXPECT_TRUE(r.consistent()) << "write " << n << (r.problems.empty() ? "" : ": " + r.problems.front());
      EXPECT_EQ(test::IsamContentOf(fb_), before) << "write " << n;
      // The failed unlock has ended the lock period, so the retry needs a new lock. After a
      // failure inside the operation the old one is still held.
      if (at_unlock) Lock();
      c.op();  // the retry succeeds
      EXPECT_TRUE(IsamOK) << "write " << n << ": " << IsamError;
      Unlock();
      Close();
      EXPECT_TRUE(IsamCheckFileBlock(kName).consistent()) << "write " << n;
      // Stops at the first n that fails; the later ones would mostly repeat the same messages.
      if (HasFailure()) return;
    }
  }
}

// An ordinary refusal is no failed save: it reports its own code with class 1, leaves the journal
// empty and changes nothing.
TEST_P(IsamSaveJournalTest, NotFoundAndDuplicateKeepTheirCodes) {
  Fill(5);
  const IsamContent before = test::IsamContentOf(fb_);
  Lock();
  BTDeleteKey(fb_, 1, 9, NumKey(9));
  EXPECT_EQ(IsamError, kIsamDeleteKeyNotFound);
  BTAddKey(fb_, 1, 2, NumKey(2));
  EXPECT_EQ(IsamError, kIsamDuplicateKey);
  EXPECT_EQ(BTIsamErrorClass(), 1);
  // Checked under the lock, while the file is a single byte in both modes; the unlock puts the
  // flag sets in.
  EXPECT_EQ(Bytes(kDia).size(), 1u);
  Unlock();
  EXPECT_EQ(test::IsamContentOf(fb_), before);
}

// Journals as another writer leaves them.
class IsamJournalRepairTest : public IsamSaveJournalTest {
 protected:
  // A block holding A, B, C in key 1; then D added behind the journal's back.
  void SetUpFiles() {
    Fill(3);
    Lock();
    for (const char* k : {"A", "B", "C"}) {
      BTAddKey(fb_, 1, 1, k);
      ASSERT_TRUE(IsamOK);
    }
    // Takes out the entries made by Fill, so that page 1 holds just A, B and C.
    for (int i = 1; i <= 3; ++i) {
      BTDeleteKey(fb_, 1, i, NumKey(i));
      ASSERT_TRUE(IsamOK);
    }
    Unlock();
    Close();
    // Read after the close and before D is added: these are the before images from which the tests
    // build their journals.
    const std::vector<std::uint8_t> ix = Bytes(kIx);
    info_ = std::vector<std::uint8_t>(ix.begin(), ix.begin() + 26);
    items_ = std::vector<std::uint8_t>(ix.begin() + kBlockLen + 6, ix.begin() + kBlockLen + 6 + 3 * kItemLen);
    Open();
    Lock();
    BTAddKey(fb_, 1, 2, "D");
    ASSERT_TRUE(IsamOK);
    Unlock();
    Close();
    // The files with D in them, to which the refusal test returns after each case.
    after_dat_ = Bytes(kDat);
    after_ix_ = Bytes(kIx);
  }
  // Builds a page image: item count, key number, two zero bytes, the items, the page number and
  // four zero bytes for a leaf. PageEntry(3, 1, items_, 1) has 6 + 42 + 8 = 56 bytes. The count is
  // not checked against the items, so the caller must keep them in step.
  static std::vector<std::uint8_t> PageEntry(int n, int key, const std::vector<std::uint8_t>& items,
                                             std::int32_t page) {
    std::vector<std::uint8_t> e(6 + items.size() + 8, 0);
    test::PutU16(e, 0, static_cast<std::uint16_t>(n));
    test::PutU16(e, 2, static_cast<std::uint16_t>(key));
    std::copy(items.begin(), items.end(), e.begin() + 6);
    test::PutS32(e, 6 + items.size(), page);
    return e;
  }
  // Builds the 34-byte image of a key's information record. bir must be 26 bytes long, or it would
  // run into sff; -2 there means that no free slot was taken.
  static std::vector<std::uint8_t> InfoEntry(int ind, const std::vector<std::uint8_t>& bir,
                                             std::int32_t sff) {
    std::vector<std::uint8_t> e(34, 0);
    test::PutU16(e, 0, 1000);
    test::PutU16(e, 2, static_cast<std::uint16_t>(ind));
    std::copy(bir.begin(), bir.end(), e.begin() + 4);
    test::PutS32(e, 30, sff);
    return e;
  }
  void WriteJournal(const std::vector<std::vector<std::uint8_t>>& entries) {
    // The byte in front of the first entry; the entries then follow without gaps.
    std::vector<std::uint8_t> dia{0};
    for (const auto& e : entries) dia.insert(dia.end(), e.begin(), e.end());
    mem_.WriteAll(kDia, dia);
  }
  std::vector<std::string> Key1() {
    std::vector<std::string> keys;
    const IsamContent c = test::ReadIsamContent(kName);
    // Without any key an empty list is returned, so the caller's comparison fails instead of
    // reading past the end.
    if (c.keys.empty()) return keys;
    for (const auto& [k, ref] : c.keys[0]) keys.push_back(k);
    return keys;
  }

  // The block length worked out in the first test, 1624: the offset of page 1.
  static constexpr std::size_t kBlockLen = 2 * 564 + 62 * (kKeyLen + 3);
  std::vector<std::uint8_t> info_;   // key 1's information record holding A, B, C
  std::vector<std::uint8_t> items_;  // page 1's three items A, B, C
  std::vector<std::uint8_t> after_dat_, after_ix_;
};

TEST_P(IsamJournalRepairTest, AnOpenerAppliesTheJournalInFileOrder) {
  SetUpFiles();
  const std::vector<std::uint8_t> only_a(items_.begin(), items_.begin() + kItemLen);
  // Page 1 twice: the later image wins. A torn entry at the end is ignored.
  std::vector<std::uint8_t> torn = PageEntry(3, 1, items_, 2);
  // What is left is the 6-byte head, announcing three items, and one item of 14 bytes; the page
  // number is gone.
  torn.resize(20);
  // Applied the other way round, the two images of page 1 would leave only A.
  WriteJournal({InfoEntry(1, info_, -2), PageEntry(1, 1, only_a, 1), PageEntry(3, 1, items_, 1), torn});
  Open();
  Close();
  EXPECT_EQ(Key1(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(IsamCheckFileBlock(kName).consistent());
  EXPECT_EQ(Bytes(kDia).size(), net() ? 254u : 1u);
}

TEST_P(IsamJournalRepairTest, AJournalThatDoesNotFitIsRefusedAndKept) {
  SetUpFiles();
  std::vector<std::uint8_t> wrong_len = info_;
  // The four bytes at offset 12 are the record length, which is 30 in this file.
  test::PutS32(wrong_len, 12, 999);
  // Read as a low byte and a high byte this is 7777, neither the 1000 of an information record nor
  // a count that a page of 62 items can have.
  const std::vector<std::uint8_t> bad_type{0x61, 0x1E, 0, 0};
  struct Case {
    const char* what;
    std::vector<std::vector<std::uint8_t>> entries;
    std::uint16_t code;
    bool read_only = false;
  };
  // The file has two keys, so an entry for key 3 fits nowhere. The first case puts a good entry
  // ahead of the bad one, so the opener meets the error only after an entry it knows.
  const Case cases[] = {
      {"unknown entry type", {InfoEntry(1, info_, -2), bad_type}, kIsamRepairFailed},
      {"page of key 3", {PageEntry(3, 3, items_, 1)}, kIsamRepairFailed},
      {"record of another length", {InfoEntry(1, wrong_len, -2)}, kIsamRepairFailed},
      {"re-link past NumRec", {InfoEntry(1, info_, 1)}, kIsamRepairFailed},  // FirstFree is -1
      {"read-only opener", {InfoEntry(1, info_, -2)}, kIsamNoRepairReadOnly, true},
  };
  for (const Case& c : cases) {
    WriteJournal(c.entries);
    const std::vector<std::uint8_t> dia = Bytes(kDia);
    // Called directly, because Open asserts success.
    BTOpenFileBlock(fb_, kName, c.read_only, false, true, net());
    EXPECT_EQ(IsamError, c.code) << c.what;
    EXPECT_EQ(fb_, nullptr) << c.what;
    // The journal must stay byte for byte as it was, so that a later opener can still use it.
    EXPECT_EQ(Bytes(kDia), dia) << c.what;
    if (c.code == kIsamNoRepairReadOnly) {
      EXPECT_EQ(Bytes(kIx), after_ix_) << c.what;
    }
    // A refused repair may have changed these files, so the next case gets them afresh.
    mem_.WriteAll(kDat, after_dat_);
    mem_.WriteAll(kIx, after_ix_);
  }
}

// Two first openers: this one finds no dialog file, and before it creates
// one, another node creates it and leaves a journal in it (it died in a
// save-mode operation). Creating must not cut that journal: the opener
// opens the other's file and applies the journal.
TEST_P(IsamJournalRepairTest, AFirstOpenerNeverCutsADialogFileAnotherJustCreated) {
  SetUpFiles();
  ASSERT_EQ(mem_.Delete(kDia), platform::kDosOk);
  class RacingFs : public platform::FileSystemWrapper {
   public:
    RacingFs(platform::FileSystem& target, std::function<void()> other_node)
        : FileSystemWrapper(target), other_node_(std::move(other_node)) {}
    int Open(std::string_view p, std::uint8_t m, std::unique_ptr<platform::File>& out) override {
      const int rc = target().Open(p, m, out);
      // The other node acts after the open has failed, so the caller still gets "not found" and
      // goes on to create a file that exists by then.
      if (rc == platform::kDosFileNotFound && p.ends_with(".DIA") && other_node_) {
        // Emptied before it is called, so it runs at most once.
        std::exchange(other_node_, nullptr)();
      }
      return rc;
    }

   private:
    std::function<void()> other_node_;
  };
  const std::vector<std::uint8_t> journal_items = items_;
  RacingFs racing(rec_, [&] { WriteJournal({InfoEntry(1, info_, -2), PageEntry(3, 1, journal_items, 1)}); });
  platform::ScopedFs use(racing);
  Open();
  // Had the journal been cut, the index would still hold D, as SetUpFiles left it.
  Close();
  EXPECT_EQ(Key1(), (std::vector<std::string>{"A", "B", "C"}));  // D was the unfinished operation
  EXPECT_TRUE(IsamCheckFileBlock(kName).consistent());
}

// The parameter false becomes NoNet and true MsNet in the test names.
INSTANTIATE_TEST_SUITE_P(Modes, IsamSaveJournalTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "MsNet" : "NoNet"; });
// The derived fixture is a suite of its own; its tests would not run without this line.
INSTANTIATE_TEST_SUITE_P(Modes, IsamJournalRepairTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "MsNet" : "NoNet"; });

// Under a network a reader that finds no valid flag sets repairs first, then
// everyone reloads everything.
TEST(IsamNetRepair, AReaderRepairsBeforeReadingAndRewritesTheFlagSets) {
  IsamResetEngine();
  platform::MemoryFileSystem mem;
  platform::ScopedFs use(mem);
  platform::FakeClock clock;
  platform::ScopedClock use_clock(clock);
  mem.MakeDirs("C:\\DB");
  ASSERT_GT(BTInitIsam(MsNet, 0x40000000, 0), 0);
  IsamInstallNetModule();
  BTCreateFileBlock(kName, 30, 1, test::MakeIndDescr({{kKeyLen, false}}));
  IsamFileBlockPtr a = nullptr;
  IsamFileBlockPtr b = nullptr;
  // Neither opener uses save mode, so the journal put in by hand below is the only one.
  BTOpenFileBlock(a, kName, false, false, false, true);
  BTOpenFileBlock(b, kName, false, false, false, true);
  ASSERT_TRUE(IsamOK);
  auto locked_add = [&](const char* k) {
    BTLockFileBlock(a);
    std::int32_t ref = 0;
    BTAddRec(a, ref, std::vector<std::uint8_t>(30, 1));
    BTAddKey(a, 1, ref, k);
    BTUnLockFileBlock(a);
    ASSERT_TRUE(IsamOK) << IsamError;
  };
  locked_add("A");
  std::vector<std::uint8_t> ix;
  mem.ReadAll(kIx, ix);
  const std::vector<std::uint8_t> info(ix.begin(), ix.begin() + 26);
  // With a single key a block is one page of 6 + 62 * 14 = 874 bytes, and page 1 starts there.
  const std::size_t block_len = 564 + 62 * kKeyLen;
  const std::vector<std::uint8_t> items(ix.begin() + block_len + 6, ix.begin() + block_len + 6 + kItemLen);
  // Without this read b would hold no old page, and the reload below would prove nothing.
  EXPECT_EQ(test::IsamContentOf(b).keys[0].size(), 1u);  // B caches page 1
  locked_add("B");
  // A journal in place of the flag sets, as a writer dying in save mode
  // leaves it: page 1 and key 1 as they were with "A" alone.
  std::vector<std::uint8_t> dia{0};
  // Low byte first: 1000 becomes E8 03.
  auto put16 = [&](std::uint16_t v) {
    dia.push_back(static_cast<std::uint8_t>(v & 0xFF));
    dia.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto put32 = [&](std::int32_t v) {
    // The shift works on the unsigned value, so that -2 gives its bit pattern, FE FF FF FF.
    for (int i = 0; i < 4; ++i)
      dia.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
  };
  put16(1000), put16(1);
  dia.insert(dia.end(), info.begin(), info.end());
  put32(-2);
  // One item, key 1, two zero bytes; the item, page number 1 and the 0 of a leaf follow. With the
  // entry before it the file has 1 + 34 + 28 = 63 bytes.
  put16(1), put16(1), put16(0);
  dia.insert(dia.end(), items.begin(), items.end());
  put32(1), put32(0);
  mem.WriteAll(kDia, dia);

  // This read finds the journal where the flag sets should be, and so does the repair before it
  // returns any keys.
  const IsamContent seen = test::IsamContentOf(b);
  ASSERT_EQ(seen.keys[0].size(), 1u);
  EXPECT_EQ(seen.keys[0][0].first, "A");
  std::vector<std::uint8_t> after;
  mem.ReadAll(kDia, after);
  ASSERT_EQ(after.size(), 254u);
  // 2000 right after the first byte tells flag sets from a journal.
  EXPECT_EQ(test::GetU16(after, 1), 2000);
  for (int w = 1; w <= 250; ++w) {
    // Workstations 1 to 250 have one byte each, at offsets 4 to 253. The one that repaired has
    // nothing left to reload, so its own byte is 0.
    EXPECT_EQ(after[static_cast<std::size_t>(3 + w)], w == b->NetRecord->LocalWSNr ? 0 : 0x07) << w;
  }
  EXPECT_EQ(test::IsamContentOf(a), seen);  // A reloads everything too
  BTCloseFileBlock(a);
  BTCloseFileBlock(b);
  EXPECT_TRUE(IsamCheckFileBlock(kName).consistent());
  // A plain TEST has no TearDown, so the engine is reset here, while the file system it was using
  // still exists.
  IsamResetEngine();
}

}  // namespace
}  // namespace qv
