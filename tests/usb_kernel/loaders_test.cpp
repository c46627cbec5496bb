// The real loaders with the real-USB libHIDcontrol.so (hidraw, udev
// enumeration over sysfs) against the virtual box's bootloader as an emulated
// kernel device.
#include <cstdlib>
#include <optional>

#include "tests/usb_kernel/kernel_stage.h"

namespace usb_kernel {
namespace {

const std::string kFlash = "./flash_loader";
const std::string kBasic = "./flash_loader_basic";

std::string Blocks(std::size_t bytes) { return std::to_string((bytes + 1023) / 1024 * 1024); }

using KernelLoaders = KernelStage;

TEST_F(KernelLoaders, ImagesArriveByteExact) {
  struct Case {
    std::string loader;
    std::size_t size;
  };
  // 200 000 bytes: more than one run of 104 blocks for the flash loader, two
  // hundred acknowledged blocks for the basic one.
  const Case cases[] = {{kFlash, 3000}, {kFlash, 200000}, {kBasic, 3000}, {kBasic, 200000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loader + ", " + std::to_string(c.size) + " bytes");
    Clean();
    MakeImage("fw.bin", c.size);
    const BoxRun run = Run({"--expect", (work_ / "fw.bin").string()}, {c.loader, "fw.bin"});
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_NE(run.results[0].find(" bytes=" + Blocks(c.size) + " result=match "), std::string::npos)
        << run.results[0];
    const auto load = Lines("HID_Load.log");
    ASSERT_FALSE(load.empty());
    EXPECT_EQ(load.front(), "read file \"fw.bin\" L=" + std::to_string(c.size + 1025) + " C_Load=0");
    EXPECT_EQ(Count(load, "STOP_LOAD  << " + Blocks(c.size) + " "), 1u);
    const auto marker = Lines(c.loader == kFlash ? work_ / "HID_Load.tmp" : root_ / "HID_Load.tmp");
    EXPECT_EQ(marker,
              (std::vector<std::string>{". " + Blocks(c.size) + " Bytes", "> Flash Done !", "> Finish "}));
    ExpectWholeLines(work_);
  }
}

// Each loader asks for its own product id first; with both on the bus (two
// hidraw nodes) it takes that one, and it finds the other alone.
TEST_F(KernelLoaders, BothProductIdsInEachLoadersSearchOrder) {
  const std::vector<std::string> kBoth{"--device", "572A:F HID Bootloader", "--device",
                                       "572B:F HID-2 Bootloader"};
  struct Case {
    std::string loader;
    std::vector<std::string> devices;
    std::string start_line;
    std::string flashed_pid;
  };
  const Case cases[] = {
      {kFlash, kBoth, "start HID:  PID=x572B VID=x483 F HID-2 Bootloader", "572B"},
      {kBasic, kBoth, "start HID:  PID=x572A VID=x483 F HID Bootloader", "572A"},
      {kFlash,
       {"--device", "572A:F HID Bootloader"},
       "start HID:  PID=x572A VID=x483 F HID Bootloader",
       "572A"},
      {kBasic,
       {"--device", "572B:F HID-2 Bootloader"},
       "start HID:  PID=x572B VID=x483 F HID-2 Bootloader",
       "572B"},
  };
  MakeImage("fw.bin", 2000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loader + " " + c.flashed_pid);
    Clean();
    std::vector<std::string> options = c.devices;
    options.insert(options.end(), {"--expect", (work_ / "fw.bin").string()});
    const BoxRun run = Run(options, {c.loader, "fw.bin"});
    EXPECT_EQ(run.exit_code, 0);
    const auto send = Lines("HID_Send.log");
    ASSERT_FALSE(send.empty());
    EXPECT_EQ(send[0], c.start_line);
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_NE(run.results[0].find(" pid=" + c.flashed_pid + " "), std::string::npos) << run.results[0];
    EXPECT_NE(run.results[0].find(" result=match "), std::string::npos) << run.results[0];
  }
}

TEST_F(KernelLoaders, CommandsWithSignatureAndGoAhead) {
  const BoxRun run = Run({"--device", "572B:F HID-2 Bootloader", "--signature", "10,20,30,40,50,60",
                          "--go-ahead", "--reply", "OK ready"},
                         {kFlash, "E,1,2,3", "-E", "Thello world"});
  EXPECT_EQ(run.exit_code, 0);
  const auto send = Lines("HID_Send.log");
  ASSERT_GE(send.size(), 2u);
  EXPECT_EQ(send[0], "start HID:  PID=x572B VID=x483 F HID-2 Bootloader");
  EXPECT_EQ(send[1], " StatusHID = HID_CONECT  1 ");
  EXPECT_EQ(Count(send, " CMD_SIGN_TMP =10, 20, 30, 40, 50, 60,  "), 1u);
  EXPECT_EQ(Count(send, " HID <<= \"OK; Sx1x; 10,20,30,40,50,60;\" "), 1u);
  EXPECT_EQ(Count(send, " HID <<= \"OK b_E=1  \" "), 1u);
  // One reply per command: each went out as one report and came back as one.
  EXPECT_EQ(Count(send, " HID <<= \"OK ready\" "), 3u);
  EXPECT_EQ(Count(send, "not HID Send"), 0u);
  EXPECT_TRUE(run.results.empty()) << "no image was sent";
  ExpectWholeLines(work_);
}

// The box is plugged in while the first loader searches, restarts after the
// image (unplugged at once, plugged in again as a new device 300 ms later)
// and the second loader, started while it is away, finds it again.
TEST_F(KernelLoaders, ADeviceThatComesBackIsFoundAgain) {
  MakeImage("fw.bin", 5000);
  const BoxRun run =
      Run({"--expect", (work_ / "fw.bin").string(), "--arrive-after-ms", "300", "--leave-ms", "0",
           "--restart-ms", "300"},
          {"sh", "-c", kFlash + " E,1,0,0 fw.bin && sleep 0.1 && " + kFlash + " E,1,0,0 fw.bin"});
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_EQ(run.results.size(), 2u);
  for (const auto& result : run.results) {
    EXPECT_NE(result.find(" result=match "), std::string::npos) << result;
  }
  EXPECT_EQ(Count(Lines("HID_Load.log"), "STOP_LOAD  << 5120 "), 2u);
  EXPECT_EQ(Count(Lines("HID_Send.log"), " StatusHID = HID_CONECT  1 "), 2u);
}

// The library itself across restarts of the box: calls while it is away
// fail at once, and a record taken before reaches the device that came back
// at the same node. An open handle keeps the node's number taken (as the
// kernel does), so the library closes the handle of a device that a scan no
// longer finds: after a restart seen only by scans, the device comes back at
// the same node too, and the old record still reaches it.
TEST_F(KernelLoaders, TheLibraryReachesTheDeviceAgainAfterARestart) {
  MakeImage("block.bin", 1024);
  const BoxRun run =
      Run({"--expect", (work_ / "block.bin").string(), "--leave-ms", "0", "--restart-ms", "300"},
          {USB_LIBRARY_PROBE, kUsbLibrary.string(), "block.bin", "probe.txt"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(Lines("probe.txt"), (std::vector<std::string>{
                                    "scan 1 F HID Bootloader",
                                    "first image sent 1",
                                    "gone 1",
                                    "while away write 0 read 0",
                                    "back 1",
                                    "second image sent 1",
                                    "gone 1",
                                    "back 1",
                                    "after return write 1 then 1",
                                    "rescan 1 write 1",
                                }));
  ASSERT_GE(run.results.size(), 2u);
  EXPECT_NE(run.results[0].find(" result=match "), std::string::npos) << run.results[0];
  EXPECT_NE(run.results[1].find(" result=match "), std::string::npos) << run.results[1];
}

// The device side misbehaves. Every run ends by itself with exit code 0 and
// whole log lines, and completion is claimed only for an image that arrived
// whole.
TEST_F(KernelLoaders, DeviceFaultsEndTheRunWithoutAFalseCompletion) {
  struct Case {
    const char* fault;
    std::string loader;
    std::vector<std::string> options;
    bool completes;
  };
  std::vector<Case> cases = {
      // Unplugged in the middle of the image: sysfs entries and uevents go,
      // reads fail with EIO and writes with ENODEV.
      {"vanishes mid-image", kBasic, {"--vanish-after", "3"}, false},
      {"refuses writes (EIO)", kBasic, {"--refuse-writes"}, false},
      {"answers garbage", kBasic, {"--garbage"}, false},
      // Reads of 4 bytes cut the acknowledge; reports of 100 bytes reach the
      // library as the 64 its buffer holds.
      {"short reports", kBasic, {"--report-bytes", "4"}, false},
      {"oversized reports", kBasic, {"--report-bytes", "100"}, true},
  };
  // The flash loader keeps trying a stalled transfer on every pass: 104
  // blocks of 25 failed writes for 1000 passes. Against the kernel device
  // each failed write reopens the node through umockdev's sockets, which
  // makes the run some thirty minutes here: left to a long session
  // (BOX_LONG_FAULTS=1, with a time-out of an hour for this test).
  const char* long_faults = std::getenv("BOX_LONG_FAULTS");
  if (long_faults != nullptr && std::string(long_faults) == "1") {
    cases.push_back({"vanishes mid-image", kFlash, {"--vanish-after", "3"}, false});
  }
  MakeImage("fw.bin", 20000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loader + ", device " + c.fault);
    Clean();
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--expect", (work_ / "fw.bin").string()});
    const BoxRun run = Run(options, {c.loader, "E,1,2,3", "fw.bin"},
                           c.loader == kFlash ? std::chrono::minutes(60) : kRunLimit);
    EXPECT_EQ(run.exit_code, 0);
    const auto send = Lines("HID_Send.log");
    ASSERT_GE(send.size(), 2u);
    EXPECT_EQ(send[1], " StatusHID = HID_CONECT  1 ");
    const std::filesystem::path marker = c.loader == kFlash ? work_ / "HID_Load.tmp" : root_ / "HID_Load.tmp";
    EXPECT_EQ(Count(Lines("HID_Load.log"), "STOP_LOAD  << "), c.completes ? 1u : 0u);
    EXPECT_EQ(Count(Lines(marker), "> Flash Done !"), c.completes ? 1u : 0u);
    EXPECT_EQ(Count(run.results, "result=match"), c.completes ? 1u : 0u);
    ExpectWholeLines(work_);
    ExpectWholeLines(root_);
  }
}

}  // namespace
}  // namespace usb_kernel
