// The presence lines are what the window's Linux device source and the kernel
// and gadget boxes follow the virtual box by: what it writes must read back,
// and anything else is no change.
#include "contracts/presence_line.h"

#include <gtest/gtest.h>

namespace contracts {
namespace {

TEST(PresenceLine, WhatTheBoxWritesReadsBack) {
  const struct {
    Presence presence;
    const char* line;
  } cases[] = {
      {{true, 7, 0x572B, "Control Box F HID-2 Bootloader"}, "arrive 7 572B Control Box F HID-2 Bootloader"},
      {{true, 4294967295u, 0x572A, "F HID Bootloader"}, "arrive 4294967295 572A F HID Bootloader"},
      {{false, 7, 0x572A, ""}, "leave 7 572A"},
      {{false, 0, 0xF, ""}, "leave 0 F"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PresenceLine(c.presence), c.line);
    const auto read = ParsePresenceLine(c.line);
    ASSERT_TRUE(read) << c.line;
    EXPECT_EQ(read->arrival, c.presence.arrival) << c.line;
    EXPECT_EQ(read->id, c.presence.id) << c.line;
    EXPECT_EQ(read->pid, c.presence.pid) << c.line;
    EXPECT_EQ(read->product, c.presence.product) << c.line;
  }
}

TEST(PresenceLine, ReadsLowerCaseIdsAndLooseSpaces) {
  const auto read = ParsePresenceLine("arrive  12 572b   Box");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->id, 12u);
  EXPECT_EQ(read->pid, 0x572B);
  EXPECT_EQ(read->product, "Box");
  EXPECT_EQ(ParsePresenceLine("leave 3 572a")->pid, 0x572A);
}

TEST(PresenceLine, AnythingElseIsNoChange) {
  for (const char* junk :
       {"", "arrive", "arrive x 572A", "arrive 1 zz", "stay 1 572a", "come 7 572A", "leave 7", "leave 7 zz",
        "arrive 99999999999 572A", "arrive 1 1572A", "arrive -1 572A", "arrive 1 572Ax"}) {
    EXPECT_FALSE(ParsePresenceLine(junk)) << junk;
  }
}

}  // namespace
}  // namespace contracts
