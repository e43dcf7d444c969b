// The security-profile fixtures shared by the profile tests and the
// sysop's upgrade tests: a visit on node 3 with profiles in SECLEVEL.DAT, and
// one whose caller came on 20 minutes ago.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "data/isam/isam.h"
#include "data/nodeinfo.h"
#include "data/security_profiles.h"
#include "platform/dates.h"
#include "records/visit_state.h"
#include "testsupport/visit_install.h"

namespace qv::test {

constexpr const char* kProfileDat = "C:\\BBS\\QVWORK\\NODE3\\PROFILE.DAT";

class SecDbTest : public test::VisitTest {
 protected:
  void SetUp() override {
    VisitTest::SetUp();
    VisitState& v = Visit();
    v.HomePath = kHome;
    v.NodeDir = kNodeDir;
    v.MqConfig = config;
    v.MqConfig.NodeId = 3;
    v.User = user;
  }

  std::unique_ptr<TSecWrapper> Wrapper() {
    auto w = TSecWrapper::Init(kConfs, kFiles, &Visit().User);
    EXPECT_NE(w, nullptr);
    return w;
  }

  static TSecRec WithAccess(TSecRec r, std::uint8_t node_bits, std::uint16_t expires) {
    r.NodeAccess[0] = node_bits;
    r.DoorAccess[125] = node_bits;
    r.MenuItemAccess[7] = node_bits;
    r.ExpireDate = expires;
    return r;
  }
};

class ChangeSecTest : public SecDbTest {
 protected:
  void SetUp() override {
    SecDbTest::SetUp();
    ASSERT_GT(BTInitIsam(NoNet, 0x40000000, 0), 0);
    OpenNodeInfoFile();
    // The caller came on 20 minutes ago.
    ReadNInfo(true);
    Visit().NInfo.TimeCalled = {45000, 12 * 3600 - 20 * 60};
    WriteNInfo();
  }

  DateTimeRec Minutes(std::int32_t from_call) const {
    DateTimeRec t;
    platform::IncDateTime({45000, 12 * 3600 - 20 * 60}, t, 0, from_call * 60);
    return t;
  }
};

}  // namespace qv::test
