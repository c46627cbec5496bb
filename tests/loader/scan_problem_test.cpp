// A box the library found but this user may not open reaches the send log
// once, whichever product id it answers, and leaves a normal search as it was.
#include <gtest/gtest.h>

#include "contracts/bootloaders.h"
#include "loader_common/append_log.h"
#include "loader_common/bootloader_search.h"
#include "tests/loader/loader_fixture.h"

namespace loader {
namespace {

using testing_support::ReadLines;
using Lines = std::vector<std::string>;

bool AnyProduct(std::string_view) { return true; }

class ScanProblemTest : public ::testing::Test, public testing_support::LoaderFixture {};

TEST_F(ScanProblemTest, SaidOnceForEitherProductId) {
  for (const std::uint16_t denied_pid : {contracts::kProductIdA, contracts::kProductIdB}) {
    SCOPED_TRACE(denied_pid);
    std::filesystem::remove(kSendLog);
    hid.scan_problems = {{denied_pid, "no permission to open /dev/hidraw0"}};
    auto& session = Session();
    for (int pass = 0; pass < 3; ++pass)
      SearchForBootloader(session, contracts::kBasicLoaderSearch, AnyProduct);
    // A pass that meets no node at all in between (the device was re-made).
    const auto problems = hid.scan_problems;
    hid.scan_problems.clear();
    SearchForBootloader(session, contracts::kBasicLoaderSearch, AnyProduct);
    hid.scan_problems = problems;
    SearchForBootloader(session, contracts::kBasicLoaderSearch, AnyProduct);
    EXPECT_EQ(ReadLines(kSendLog), (Lines{"HID scan: no permission to open /dev/hidraw0"}));
    // Once the rule is in place the box is found, as it always was.
    hid.scan_problems.clear();
    hid.AddDevice(denied_pid, "F HID Bootloader");
    SearchForBootloader(session, contracts::kBasicLoaderSearch, AnyProduct);
    EXPECT_TRUE(session.connected);
    hid.devices.clear();
  }
}

TEST_F(ScanProblemTest, ANormalSearchLogsNothingNew) {
  auto& session = Session();
  SearchForBootloader(session, contracts::kFlashLoaderSearch, AnyProduct);
  EXPECT_FALSE(std::filesystem::exists(kSendLog));
}

}  // namespace
}  // namespace loader
