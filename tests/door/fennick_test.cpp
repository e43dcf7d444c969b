// The main flow over stand-in collaborators: the credit rule, what is written
// to REZIVEZO.DAT, what is deleted, and the fatal paths.
#include "door/fennick.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <random>

#include "platform/file_system.h"
#include "support/program_exit.h"
#include "testsupport/recording_reporter.h"
#include "testsupport/temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// One row of the credit table: the balance before, the cost asked, whether ChargeNetMail should
// accept it, and the balance it should leave. A refused charge must change nothing, so in those
// rows `after` repeats `balance`.
struct CreditCase {
  std::int32_t balance;
  std::int16_t cost;
  bool passes;
  std::int32_t after;
};

// A charge is refused when the balance is below the cost, or when taking off a negative cost would
// carry the result above INT_MAX. The last rows sit on that edge: INT_MAX - 32768 with cost -32768
// lands exactly on INT_MAX and passes, while a balance one higher is refused.
TEST(ChargeNetMail, SignedCreditRule) {
  const CreditCase cases[] = {
      {100, 100, true, 0},           // exactly the balance
      {99, 100, false, 99},          // a hundredth short
      {0, 0, true, 0},               // free with no credit
      {-1, 0, false, -1},            // a negative balance refuses even cost 0
      {50, -20, true, 70},           // a negative cost raises the balance
      {-30, -40, true, 10},          // ... when the balance is at least the cost
      {-50, -40, false, -50},        //
      {32766, 32767, false, 32766},  // the cost is widened, never wrapped
      {INT_MAX, 32767, true, INT_MAX - 32767},
      {INT_MIN, -32768, false, INT_MIN},
      // A negative cost must not carry the balance past the field: such a
      // charge is refused, the balance kept.
      {INT_MAX, -32768, false, INT_MAX},
      {INT_MAX, -1, false, INT_MAX},
      {INT_MAX - 32767, -32768, false, INT_MAX - 32767},
      {INT_MAX - 32768, -32768, true, INT_MAX},
      {INT_MAX, 0, true, INT_MAX},
  };
  for (const auto& c : cases) {
    // ChargeNetMail changes its argument in place, so it gets a copy; c.balance stays intact for
    // the failure messages.
    std::int32_t balance = c.balance;
    EXPECT_EQ(ChargeNetMail(balance, c.cost), c.passes) << c.balance << " " << c.cost;
    EXPECT_EQ(balance, c.after) << c.balance << " " << c.cost;
  }
}

// The second character alone decides: "/?x" and "x?" ask for help, while a lone "?" has no second
// character and does not.
TEST(ProcessCommands, OnlyAQuestionMarkSecondShowsHelp) {
  const struct {
    const char* arg;
    bool help;
  } cases[] = {{"/?", true}, {"-?", true}, {"??", true}, {"/?x", true}, {"/x", false},
               {"?", false}, {"-", false}, {"/", false}, {"x?", true}};
  for (const auto& c : cases) {
    bool ask = false;
    testing::internal::CaptureStdout();
    // Asking for help ends in an ExitRequest with code 0, so the start value -1 stands for a
    // normal return and cannot be confused with it.
    int code = -1;
    try {
      ProcessCommands(c.arg, ask);
    } catch (const ExitRequest& e) {
      code = e.code;
    }
    // The exception is caught before this line so that the capture ends in both cases; GoogleTest
    // allows one stdout capture at a time, and the next row starts another.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, c.help ? 0 : -1) << c.arg;
    EXPECT_EQ(out, c.help ? FennickHelpText() : "") << c.arg;
    EXPECT_FALSE(ask);
  }
  // The rows compare the output with FennickHelpText() itself and would accept any wording; this
  // check pins the version number in it.
  EXPECT_NE(FennickHelpText().find("4.00"), std::string::npos);
}

// A node work directory with a REZIVEZO.DAT of random bytes, and collaborators
// that record what the flow asked of them.
class DoorFlow : public testing::Test {
 protected:
  void SetUp() override {
    // The current directory belongs to the whole process. It is noted before the flow runs and put
    // back in TearDown, before dir_ is destroyed and its directory with it.
    old_cwd_ = fs::current_path();
    work_ = dir_.path() / "QVWORK" / "NODE1";
    fs::create_directories(work_);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated. Varied bytes
    // also make a stray write to the header show up, which a header of zeros could hide.
    std::mt19937 rng(7);
    original_.resize(sizeof(TMsgHeader));
    for (auto& b : original_) b = static_cast<unsigned char>(rng());
    test::WriteBytes(work_ / "REZIVEZO.DAT", original_);

    door_.InitQuorvelDoor = [this](const CommandLineProc& clp, const std::string& prompt) {
      calls_ += "init;";
      EXPECT_TRUE(clp);
      EXPECT_EQ(prompt, "");
    };
    door_.QvWorkDir = [this] { return work_.string(); };
    door_.GetNodeAddress = [this](NodeAddressType& n, NodeAddressType& m, std::int16_t& cost) {
      calls_ += "dialogue;";
      n = chosen_;
      m = origin_;
      cost = cost_;
      return found_;
    };
    door_.Write = [this](std::string_view s) { calls_ += "write:" + std::string(s) + ";"; };
    door_.SendAndWait = [this](std::string_view s) { calls_ += "wait:" + std::string(s) + ";"; };
    door_.DoneQuorvelDoor = [this] { calls_ += "done;"; };
    door_.NetMailBalance = [this] { return balance_; };
    door_.SetNetMailBalance = [this](std::int32_t balance) { balance_ = balance; };
  }
  void TearDown() override { fs::current_path(old_cwd_); }

  fs::path HeaderPath() const { return work_ / "REZIVEZO.DAT"; }

  // Runs the flow; returns the exit code when it ended the program, else -1.
  int Run(DoorOutcome* outcome = nullptr) {
    try {
      // A fresh state for each run. When the flow ends in an ExitRequest, `outcome` is left as the
      // caller set it.
      DoorState state;
      DoorOutcome o = RunFennick(door_, state);
      if (outcome) *outcome = o;
      return -1;
    } catch (const ExitRequest& e) {
      return e.code;
    }
  }

  test::TempDir dir_;
  fs::path old_cwd_, work_;
  std::vector<unsigned char> original_;
  DoorCollaborators door_;
  std::string calls_;
  // These defaults describe a message that can be sent: 100 from a balance of 150 leaves 50. A
  // test changes just the values its case is about.
  NodeAddressType chosen_{2, 234, 5, 0};
  NodeAddressType origin_{};
  std::int16_t cost_ = 100;
  bool found_ = true;
  std::int32_t balance_ = 150;
};

TEST_F(DoorFlow, SentMessageChangesOnlyTheAddressBytes) {
  origin_ = {1, 2, 3, 4};
  DoorOutcome outcome{};
  ASSERT_EQ(Run(&outcome), -1);
  EXPECT_EQ(outcome, DoorOutcome::kSent);
  EXPECT_EQ(balance_, 50);
  EXPECT_EQ(calls_, "init;write:@0E@;dialogue;done;");

  const auto written = test::ReadBytes(HeaderPath());
  ASSERT_EQ(written.size(), original_.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    // Bytes 274 to 289 hold the two addresses, 8 bytes each: the origin from 274, the destination
    // from 282. Everything outside must equal the header as it was written in SetUp.
    if (i < 274 || i > 289) {
      EXPECT_EQ(written[i], original_[i]) << "byte " << i;
    }
  }
  // Four 16-bit numbers, low byte first: zone, net, node, point. Net 234 is therefore the pair
  // 234, 0.
  const unsigned char from[8] = {1, 0, 2, 0, 3, 0, 4, 0};
  const unsigned char to[8] = {2, 0, 234, 0, 5, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(&written[274], from, 8));
  EXPECT_EQ(0, std::memcmp(&written[282], to, 8));
}

// origin_ stays all zero here. The header held random bytes at this place, so finding zeros shows
// that an empty origin is written out and not skipped.
TEST_F(DoorFlow, WithoutAnOriginFidoFromIsZero) {
  ASSERT_EQ(Run(), -1);
  const auto written = test::ReadBytes(HeaderPath());
  for (int i = 274; i < 282; ++i) EXPECT_EQ(written[i], 0) << i;
}

TEST_F(DoorFlow, QuitOrDroppedCallerLeavesNoHeaderButShutdownRuns) {
  found_ = false;
  DoorOutcome outcome{};
  ASSERT_EQ(Run(&outcome), -1);
  EXPECT_EQ(outcome, DoorOutcome::kCancelled);
  EXPECT_FALSE(fs::exists(HeaderPath()));
  EXPECT_EQ(balance_, 150);
  EXPECT_EQ(calls_, "init;write:@0E@;dialogue;done;");
}

TEST_F(DoorFlow, TooLittleCreditCancelsWithTheMessage) {
  balance_ = 99;
  DoorOutcome outcome{};
  ASSERT_EQ(Run(&outcome), -1);
  EXPECT_EQ(outcome, DoorOutcome::kNoCredit);
  EXPECT_FALSE(fs::exists(HeaderPath()));
  EXPECT_EQ(balance_, 99);
  EXPECT_EQ(calls_,
            "init;write:@0E@;dialogue;wait:@0E@You do not have enough credit to send a message there.;done;");
}

TEST_F(DoorFlow, ACreditTheFieldCannotHoldIsRefusedLikeTooLittleCredit) {
  balance_ = INT_MAX;
  cost_ = -32768;
  DoorOutcome outcome{};
  ASSERT_EQ(Run(&outcome), -1);
  EXPECT_EQ(outcome, DoorOutcome::kNoCredit);
  EXPECT_FALSE(fs::exists(HeaderPath()));
  EXPECT_EQ(balance_, INT_MAX);
  EXPECT_EQ(calls_,
            "init;write:@0E@;dialogue;wait:@0E@You do not have enough credit to send a message there.;done;");
}

// The exit code is 1 in each row; `code` is the separate number that goes to the reporter with the
// text.
TEST_F(DoorFlow, FatalPathsEndWithOneAndSkipShutdown) {
  struct {
    const char* name;
    std::function<void()> damage;
    const char* text;
    int code;
  } cases[] = {
      {"no work dir", [&] { door_.QvWorkDir = [&] { return (dir_.path() / "NOPE").string(); }; },
       "Error finding node directory", 0},
      {"no header", [&] { fs::remove(HeaderPath()); }, "Error opening REZIVEZO.DAT", 2},
      {"short header",
       [&] { test::WriteBytes(HeaderPath(), std::vector<unsigned char>(original_.begin(), original_.end() - 1)); },
       "Error reading REZIVEZO.DAT", 100},
  };
  for (auto& c : cases) {
    // Called by hand for each row, on top of GoogleTest's own call: it binds the collaborators
    // again, which undoes the first row's QvWorkDir, and writes a whole header. The damage has to
    // follow it or it would be repaired.
    SetUp();
    c.damage();
    test::RecordingReporter reporter;
    EXPECT_EQ(Run(), 1) << c.name;
    // An ASSERT, because reports[0] is read next and does not exist when nothing was reported.
    ASSERT_EQ(reporter.reports.size(), 1u) << c.name;
    EXPECT_EQ(reporter.reports[0].kind, "logfatal");
    EXPECT_EQ(reporter.reports[0].text, c.text);
    EXPECT_EQ(reporter.reports[0].code, c.code) << c.name;
    // SetUp resets neither calls_ nor balance_, so these two checks also cover the rows already
    // run.
    EXPECT_EQ(calls_.find("done"), std::string::npos) << c.name;
    EXPECT_EQ(balance_, 150);
    TearDown();
  }
}

}  // namespace
}  // namespace qv
