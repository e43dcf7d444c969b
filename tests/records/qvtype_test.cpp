// The shared records carry every byte through a read and write unchanged,
// and the visit state starts at zero.
#include "records/qvtype.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "door/msg_header.h"
#include "records/fido_address.h"
#include "records/visit_state.h"

namespace qv {
namespace {

// The same seed gives the same bytes on each run, so a failure reported with its seed can be
// repeated. Each 32-bit number from the generator contributes its low 8 bits.
std::vector<unsigned char> RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> v(n);
  for (auto& b : v) b = static_cast<unsigned char>(rng());
  return v;
}

// Bytes in, through a struct and a copy of it, bytes out: identical.
template <class Rec>
void ExpectCarriedThrough() {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    const auto in = RandomBytes(sizeof(Rec), seed);
    Rec read;
    std::memcpy(&read, in.data(), sizeof read);
    const Rec copy = read;
    // Starts from zeros, so a byte that the assignment failed to carry would differ from the
    // random input unless that was zero too.
    Rec assigned{};
    assigned = copy;
    std::vector<unsigned char> out(sizeof(Rec));
    std::memcpy(out.data(), &assigned, sizeof assigned);
    ASSERT_EQ(in, out) << "seed " << seed;
  }
}

TEST(QvTypeTest, EveryRecordCarriesAllBytesThrough) {
  ExpectCarriedThrough<TUserRec>();
  ExpectCarriedThrough<TZaveVadiRec>();
  ExpectCarriedThrough<TModemProfile>();
  ExpectCarriedThrough<TNodeInfo>();
  ExpectCarriedThrough<TMasterInfo>();
  ExpectCarriedThrough<TLangDesc>();
  ExpectCarriedThrough<TMsgHeader>();
}

TEST(QvTypeTest, ChangingOneFieldLeavesEveryOtherByte) {
  // Random contents make a stray write to a neighbouring field visible, where a zeroed record
  // could hide a stray zero.
  const auto in = RandomBytes(sizeof(TUserRec), 7);
  TUserRec u;
  std::memcpy(&u, in.data(), sizeof u);
  u.UserName = "BOB";
  u.NetMailBalance -= 25;
  std::array<unsigned char, sizeof(TUserRec)> out;
  std::memcpy(out.data(), &u, sizeof u);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // A string field is stored as a length byte followed by its characters, so "BOB" changes 4
    // bytes. The rest of the field's capacity must keep its old contents.
    const bool name = i >= offsetof(TUserRec, UserName) && i < offsetof(TUserRec, UserName) + 4;
    // The balance is a 4-byte number; subtracting may change any of them through the borrow, so
    // all 4 are left out of the comparison.
    const bool balance =
        i >= offsetof(TUserRec, NetMailBalance) && i < offsetof(TUserRec, NetMailBalance) + 4;
    if (!name && !balance) {
      ASSERT_EQ(in[i], out[i]) << "byte " << i;
    }
  }
  // The length byte comes first and holds 3 for "BOB".
  EXPECT_EQ(out[offsetof(TUserRec, UserName)], 3);
}

TEST(QvTypeTest, ZeroNodeRecordIsADownNodeWithNothingSet) {
  // The copy below takes as many bytes as the record has, so this array must be at least that
  // large; if TNodeInfo grows, it has to grow too.
  const std::array<unsigned char, 241> zeros{};
  TNodeInfo n;
  std::memcpy(&n, zeros.data(), sizeof n);
  EXPECT_EQ(n.NodeStatus, nsDown);
  EXPECT_EQ(+n.nFlags, 0);
  EXPECT_TRUE(n.CallersName.empty());
  EXPECT_TRUE(n.Security.empty());
  EXPECT_EQ(+n.TimeOff.D, 0);
}

TEST(QvTypeTest, AddressTypesShareOneLayout) {
  const TFidoAddress a{2, 234, 5, 0};
  NodeAddressType n;
  // A plain byte copy between the two types is valid only while they agree in size and in the
  // order of their fields.
  std::memcpy(&n, &a, sizeof n);
  EXPECT_EQ(n, a);
  // Four 16-bit numbers with the low byte first: 234 is stored as 234, 0. The order is that of a
  // little-endian machine.
  const unsigned char expect[8] = {2, 0, 234, 0, 5, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&a, expect, 8), 0);
}

TEST(QvTypeTest, AddressIsWrittenWithThePointOnlyWhenNotZero) {
  EXPECT_EQ(FidoAddressStr({1, 2, 3, 0}), "1:2/3");
  EXPECT_EQ(FidoAddressStr({2, 234, 5, 7}), "2:234/5.7");
  // The largest 16-bit values give the longest text and would come out negative if they were
  // treated as signed.
  EXPECT_EQ(FidoAddressStr({65535, 65535, 65535, 65535}), "65535:65535/65535.65535");
  EXPECT_EQ(FidoAddressStr({}), "0:0/0");
}

TEST(VisitStateTest, StartsAtZeroAndResetsToZero) {
  ResetVisitState();
  const std::vector<unsigned char> zeros(sizeof(TUserRec));
  // Looks at the record as raw memory, so bytes that no field comparison would reach are checked
  // as well.
  auto bytes_of = [](const auto& rec) {
    const auto* p = reinterpret_cast<const unsigned char*>(&rec);
    return std::vector<unsigned char>(p, p + sizeof rec);
  };
  // Gives fields in several records and in the state itself values other than their initial ones,
  // so the second reset has something to undo.
  Visit().User.NetMailBalance = 500;
  Visit().MqConfig.NodeId = 3;
  Visit().NInfo.nFlags = niCapture;
  Visit().GlobalFlags = 1;
  Visit().LogOff = loNoTime;
  Visit().HomePath = "C:\\QV\\";
  ResetVisitState();
  // The reference is taken after the reset, so the checks see the state that Visit returns from
  // then on.
  const VisitState& v = Visit();
  EXPECT_EQ(bytes_of(v.User), zeros);
  EXPECT_EQ(bytes_of(v.MqConfig), std::vector<unsigned char>(sizeof(TZaveVadiRec)));
  EXPECT_EQ(bytes_of(v.NInfo), std::vector<unsigned char>(sizeof(TNodeInfo)));
  EXPECT_EQ(bytes_of(v.MInfo), std::vector<unsigned char>(sizeof(TMasterInfo)));
  EXPECT_EQ(bytes_of(v.LangInfo), std::vector<unsigned char>(sizeof(TLangDesc)));
  EXPECT_EQ(v.GlobalFlags, 0);
  EXPECT_EQ(v.LogOff, loNormal);
  EXPECT_TRUE(v.HomePath.empty());
  EXPECT_TRUE(v.NodeDir.empty());
}

}  // namespace
}  // namespace qv
