// The virtual box's libHIDcontrol.so, bound as the loaders bind it, against a
// box served in this process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "hidaccess/hid_library.h"
#include "virtual_box/box_server.h"

namespace vbox {
namespace {

// Binds the library anew for each test and serves the box from the same process. The two meet only
// through the port in the environment, so a test calls Serve before its first Scan. The server is
// declared after the box it works on and is therefore destroyed before it.
class BoxLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    library_ = hid::BoundHidLibrary::Bind(VIRTUAL_HID_LIBRARY, error);
    ASSERT_TRUE(library_) << error;
  }

  // The old server has to go first, since replacing box_ destroys the box it serves. Port 0 lets
  // the system pick a free port, which is known only after Listen and is then put into the
  // environment for the library.
  void Serve(std::vector<DeviceSpec> devices, Behaviour behaviour = {}) {
    server_.reset();
    box_ = std::make_unique<VirtualBox>(std::move(devices), std::move(behaviour));
    box_->PowerOn();
    std::string error;
    server_ = BoxServer::Listen(*box_, 0, error);
    ASSERT_TRUE(server_) << error;
    setenv(kPortVariable, std::to_string(server_->port()).c_str(), 1);
    server_->Start();
  }

  // The count starts at 99, a value no test expects, so a scan that leaves it untouched is
  // noticed.
  std::uint8_t Scan(std::uint16_t pid) {
    count_ = 99;
    library_->Scan(table_, count_, 0x0483, pid);
    return count_;
  }

  std::unique_ptr<hid::BoundHidLibrary> library_;
  std::unique_ptr<VirtualBox> box_;
  std::unique_ptr<BoxServer> server_;
  hid::DeviceTable table_{};
  std::uint8_t count_ = 0;
};

// Both devices share one product id, so only the contents of the record can tell them apart. The
// command sent through a copy of the second record must show up at device 1 and leave device 0
// without any.
TEST_F(BoxLibraryTest, ACopiedRecordReachesTheDevice) {
  Serve({{0x572B, "F HID-2 Bootloader"}, {0x572B, "second"}}, [] {
    Behaviour b;
    b.reply_text = "OK";
    return b;
  }());
  ASSERT_EQ(Scan(0x572B), 2);
  EXPECT_EQ(table_[0].ProductString(), "F HID-2 Bootloader");
  EXPECT_EQ(table_[1].ProductString(), "second");
  EXPECT_EQ(Scan(0x572A), 0);

  hid::DeviceRecord copy = table_[1];
  hid::Report command{'W', 'e', 'A', 'c', 't', ':', 'E'};
  ASSERT_TRUE(library_->Write(copy, command));
  hid::Report reply{};
  ASSERT_TRUE(library_->Read(copy, reply));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data())), "OK");
  server_->With([&](VirtualBox& box) {
    EXPECT_TRUE(box.commands(0).empty());
    EXPECT_EQ(box.commands(1).size(), 1u);
    return 0;
  });
}

TEST_F(BoxLibraryTest, ReadWithNothingWaitingReturnsAtOnce) {
  Serve({{}});
  ASSERT_EQ(Scan(0x572A), 1);
  hid::Report reply{};
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(library_->Read(table_[0], reply));
  // A generous bound: a waiting read would take at least a second here.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(BoxLibraryTest, ForeignRecordsAndAMissingBoxFailQuietly) {
  Serve({{}});
  ASSERT_EQ(Scan(0x572A), 1);
  // This record has a plausible product string but did not come from a scan, so the name alone
  // must not reach a device.
  hid::DeviceRecord foreign{};
  foreign.SetProductString("F HID Bootloader");
  hid::Report report{};
  EXPECT_FALSE(library_->Write(foreign, report));
  EXPECT_FALSE(library_->Read(foreign, report));

  hid::DeviceRecord kept = table_[0];
  const std::uint16_t port = server_->port();
  server_.reset();
  EXPECT_EQ(Scan(0x572A), 0);
  EXPECT_FALSE(library_->Write(kept, report));
  EXPECT_FALSE(library_->Read(kept, report));

  // The same bound library has to find the new server, whose port may differ from the first one.
  Serve({{0x572A, "back"}});
  EXPECT_NE(server_->port(), 0);
  (void)port;
  ASSERT_EQ(Scan(0x572A), 1);
  EXPECT_EQ(table_[0].ProductString(), "back");
}

TEST_F(BoxLibraryTest, ScanNeverFillsMoreThan32Records) {
  // Forty devices match, and the eight beyond the limit are left out of the count.
  Serve(std::vector<DeviceSpec>(40, DeviceSpec{}));
  EXPECT_EQ(Scan(0x572A), 32);
}

}  // namespace
}  // namespace vbox
