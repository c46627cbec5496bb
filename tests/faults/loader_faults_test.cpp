// Faults a user can meet while a loader runs, injected into the real
// programs: the device misbehaves, files and folders refuse writes, the disk
// is full, the image is not what it should be. Each run must end by itself,
// keep every line it did write whole, and leave a record of what went wrong.
#include <sys/mount.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/fakes/temp_folder.h"
#include "tests/faults/fault_fixture.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

struct Loader {
  const char* name;
  fs::path program;
  bool marker_in_parent;  // the basic loader leaves its marker in the start folder
};

const Loader kLoaders[] = {{"flash_loader", kFlashLoader, false}, {"flash_loader_basic", kBasicLoader, true}};

class LoaderFaults : public FaultStage {
 protected:
  fs::path Marker(const Loader& loader) const {
    return (loader.marker_in_parent ? root_ : work_) / "HID_Load.tmp";
  }

  // The first lines of a run that found the bootloader, exactly as written.
  void ExpectConnectionLines() const {
    const auto send = Lines(work_ / "HID_Send.log");
    ASSERT_GE(send.size(), 2u);
    EXPECT_EQ(send[0], "start HID:  PID=x572A VID=x483 F HID Bootloader");
    EXPECT_EQ(send[1], " StatusHID = HID_CONECT  1 ");
  }

  void ExpectCompletion(const Loader& loader, bool complete, const std::vector<std::string>& results) {
    EXPECT_EQ(Count(Lines(work_ / "HID_Load.log"), "STOP_LOAD  << "), complete ? 1u : 0u);
    EXPECT_EQ(Count(Lines(Marker(loader)), "> Flash Done !"), complete ? 1u : 0u);
    EXPECT_EQ(Count(results, "result=match"), complete ? 1u : 0u);
  }
};

// The check that keeps the unprivileged runs from failing with an unexplained
// 127 when the build lies in a folder others may not enter.
TEST(FaultStageReach, NamesTheFirstFolderOthersCannotPass) {
  testing_support::TempFolder scratch(false);
  const fs::path open = scratch.path() / "open";
  const fs::path closed = open / "closed";
  fs::create_directories(closed / "inner");
  const auto passable = fs::perms::owner_all | fs::perms::others_exec;
  fs::permissions(scratch.path(), passable);
  fs::permissions(open, passable);
  fs::permissions(closed, fs::perms::owner_all);
  fs::permissions(closed / "inner", passable);

  EXPECT_EQ(ClosedToOthers(open / "program"), std::nullopt);
  EXPECT_EQ(ClosedToOthers(closed), closed);
  EXPECT_EQ(ClosedToOthers(closed / "inner" / "program"), closed);
  fs::permissions(closed, fs::perms::owner_all | fs::perms::others_exec);
  EXPECT_EQ(ClosedToOthers(closed / "inner" / "program"), std::nullopt);
}

// The flash loader keeps trying a stalled transfer on every pass: 104 blocks
// of 25 failed writes and 5 ms each, for 1000 passes, which is some ten
// minutes before its pass limit ends the run (twelve on a busy machine).
// Those runs are left to a long session (BOX_LONG_FAULTS=1, with a time-out of
// an hour for this test); the short one covers the same faults with the basic
// loader and with the flash loader's commands.
bool LongFaultsWanted() {
  const char* wanted = std::getenv("BOX_LONG_FAULTS");
  return wanted != nullptr && std::string(wanted) == "1";
}

// The device side: it leaves mid-transfer, refuses every write, never
// acknowledges, or answers with noise.
TEST_F(LoaderFaults, DeviceFaultsEndTheRunWithTheirRecord) {
  const Loader& flash = kLoaders[0];
  const Loader& basic = kLoaders[1];
  const std::vector<std::string> with_image{"E,1,2,3", "fw.bin"};
  struct Case {
    const char* fault;
    const Loader* loader;
    std::vector<std::string> box_options;
    std::vector<std::string> args;
    bool completes;
    bool takes_long;
  };
  const Case cases[] = {
      {"vanishes mid-transfer", &basic, {"--vanish-after", "3"}, with_image, false, false},
      {"vanishes mid-transfer", &flash, {"--vanish-after", "3"}, with_image, false, true},
      {"refuses every write", &basic, {"--refuse-writes"}, with_image, false, false},
      {"refuses every write", &flash, {"--refuse-writes"}, {"E,1,2,3", "Tstart"}, false, false},
      {"refuses every write", &flash, {"--refuse-writes"}, with_image, false, true},
      {"never acknowledges", &basic, {"--ack-limit", "0"}, with_image, false, false},
      {"never acknowledges", &flash, {"--ack-limit", "0"}, with_image, true, false},
      {"answers garbage", &basic, {"--garbage"}, with_image, false, false},
      {"answers garbage", &flash, {"--garbage"}, with_image, true, false},
  };
  constexpr std::size_t kImage = 20000;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.loader->name) + ", device " + c.fault);
    if (c.takes_long && !LongFaultsWanted()) continue;
    Fresh();
    MakeImage(work_ / "fw.bin", kImage);
    StartBox(c.box_options, work_ / "fw.bin");
    RunLoader(c.loader->program, c.args, {},
              c.takes_long ? std::chrono::minutes(30) : std::chrono::milliseconds(kRunLimit));
    const auto results = StopBox();

    ExpectConnectionLines();
    std::vector<std::string> parameters;
    for (std::size_t i = 0; i < c.args.size(); ++i) {
      parameters.push_back(std::to_string(i + 1) + " " + c.args[i] +
                           " ParamCount=" + std::to_string(c.args.size()));
    }
    EXPECT_EQ(Lines(work_ / "HID_param.log"), parameters);
    if (c.args.back() == "fw.bin") {
      const auto load = Lines(work_ / "HID_Load.log");
      ASSERT_FALSE(load.empty());
      EXPECT_EQ(load[0], "read file \"fw.bin\" L=" + std::to_string(kImage + 1025) + " C_Load=0");
    }
    ExpectCompletion(*c.loader, c.completes, results);
    if (c.box_options[0] == "--refuse-writes") {
      EXPECT_GE(Count(Lines(work_ / "HID_Send.log"), "not HID Send  "), 1u);
    }
    ExpectWholeLines(work_);
    ExpectWholeLines(root_);
  }
}

// A log file that cannot be written loses its lines and nothing else: what it
// held stays as it was, the other logs and the transfer go on.
TEST_F(LoaderFaults, ReadOnlyLogKeepsItsContentAndTheRunGoesOn) {
  const auto user = UnprivilegedUser();
  for (const char* log : {"HID_Send.log", "HID_Load.log"}) {
    for (const auto& loader : kLoaders) {
      SCOPED_TRACE(std::string(loader.name) + ", read-only " + log);
      Fresh();
      GiveTo(root_, user);
      GiveTo(work_, user);
      MakeImage(work_ / "fw.bin", 3000);
      const std::string earlier = "an earlier line\n";
      std::ofstream(work_ / log) << earlier;
      fs::permissions(work_ / log, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      StartBox({}, work_ / "fw.bin");
      RunLoader(loader.program, {"fw.bin"}, As(user));
      const auto results = StopBox();

      EXPECT_EQ(Read(work_ / log), earlier);
      EXPECT_EQ(Count(results, "result=match"), 1u);
      EXPECT_EQ(Count(Lines(Marker(loader)), "> Flash Done !"), 1u);
      EXPECT_EQ(Lines(work_ / "HID_param.log"), (std::vector<std::string>{"1 fw.bin ParamCount=1"}));
      if (std::string(log) == "HID_Send.log") {
        EXPECT_EQ(Count(Lines(work_ / "HID_Load.log"), "STOP_LOAD  << 3072 "), 1u);
      } else {
        ExpectConnectionLines();
      }
      ExpectWholeLines(work_);
    }
  }
}

// A working folder, or its parent, that cannot be written: the lines meant
// for it are lost, the device still gets its image, and the run ends.
TEST_F(LoaderFaults, UnwritableFoldersLoseTheirLinesOnly) {
  const auto user = UnprivilegedUser();
  const auto read_only = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
  for (const auto& loader : kLoaders) {
    SCOPED_TRACE(std::string(loader.name) + ", working folder read-only");
    Fresh();
    MakeImage(work_ / "fw.bin", 3000);
    fs::permissions(work_, read_only);
    StartBox({}, work_ / "fw.bin");
    RunLoader(loader.program, {"fw.bin"}, As(user));
    EXPECT_EQ(Count(StopBox(), "result=match"), 1u);
    for (const char* name : {"HID_Send.log", "HID_Load.log", "HID_param.log", "HID_Load.tmp"}) {
      EXPECT_FALSE(fs::exists(work_ / name)) << name;
    }
  }
  for (const auto& loader : kLoaders) {
    SCOPED_TRACE(std::string(loader.name) + ", parent folder read-only");
    Fresh();
    GiveTo(work_, user);
    MakeImage(work_ / "fw.bin", 3000);
    fs::permissions(root_, read_only);
    StartBox({}, work_ / "fw.bin");
    RunLoader(loader.program, {"fw.bin"}, As(user));
    EXPECT_EQ(Count(StopBox(), "result=match"), 1u);
    ExpectConnectionLines();
    EXPECT_EQ(Count(Lines(work_ / "HID_Load.log"), "STOP_LOAD  << 3072 "), 1u);
    EXPECT_EQ(fs::exists(root_ / "HID_Load.tmp"), false);
    EXPECT_EQ(Count(Lines(Marker(loader)), "> Flash Done !"), loader.marker_in_parent ? 0u : 1u);
    ExpectWholeLines(work_);
  }
}

// A full disk under one log (the log is /dev/full): its lines are lost, the
// others are whole and the transfer completes.
TEST_F(LoaderFaults, FullDiskUnderTheLoadLogLosesOnlyItsLines) {
  for (const auto& loader : kLoaders) {
    SCOPED_TRACE(loader.name);
    Fresh();
    MakeImage(work_ / "fw.bin", 3000);
    fs::create_symlink("/dev/full", work_ / "HID_Load.log");
    StartBox({}, work_ / "fw.bin");
    RunLoader(loader.program, {"E,1,2,3", "fw.bin"});
    EXPECT_EQ(Count(StopBox(), "result=match"), 1u);
    ExpectConnectionLines();
    EXPECT_EQ(Lines(work_ / "HID_param.log").size(), 2u);
    EXPECT_EQ(Count(Lines(Marker(loader)), "> Flash Done !"), 1u);
    fs::remove(work_ / "HID_Load.log");
    ExpectWholeLines(work_);
  }
}

// The disk fills while the loader writes (an 8 KiB memory file system, where
// mounting is allowed): every line that made it is whole, and the run ends.
TEST_F(LoaderFaults, DiskFillingDuringTheRunKeepsEveryWrittenLineWhole) {
  if (mount("box_faults", work_.c_str(), "tmpfs", 0, "size=8k,mode=0777") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here; the /dev/full case stands for it";
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{work_};
  MakeImage(root_ / "fw.bin", 3000);
  std::vector<std::string> args(100, "E,1,2,3");
  args.push_back("../fw.bin");
  StartBox({});
  RunLoader(kFlashLoader, args);
  StopBox();
  const auto send = Lines(work_ / "HID_Send.log");
  ASSERT_GE(send.size(), 2u);
  EXPECT_EQ(send[0], "start HID:  PID=x572A VID=x483 F HID Bootloader");
  EXPECT_LT(Count(send, " HID Send  >"), 100u) << "the disk never filled";
  ExpectWholeLines(work_);
}

// Images that cannot be sent whole: empty, unreadable, or larger than the
// basic loader's passes can carry. No completion is ever claimed.
TEST_F(LoaderFaults, ImagesThatCannotBeSentNeverClaimCompletion) {
  const auto user = UnprivilegedUser();
  struct Case {
    const char* fault;
    std::size_t size;
    bool unreadable;
    const Loader* loader;
  };
  const Case cases[] = {
      {"empty", 0, false, &kLoaders[0]},
      {"empty", 0, false, &kLoaders[1]},
      {"unreadable", 3000, true, &kLoaders[0]},
      {"unreadable", 3000, true, &kLoaders[1]},
      {"larger than a run can send", 1100 * 1024 + 1, false, &kLoaders[1]},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.loader->name) + ", image " + c.fault);
    Fresh();
    GiveTo(root_, user);
    GiveTo(work_, user);
    MakeImage(work_ / "fw.bin", c.size);
    if (c.unreadable) fs::permissions(work_ / "fw.bin", fs::perms::none);
    StartBox({});
    RunLoader(c.loader->program, {"fw.bin"}, As(user));
    const auto results = StopBox();

    ExpectConnectionLines();
    EXPECT_EQ(Lines(work_ / "HID_param.log"), (std::vector<std::string>{"1 fw.bin ParamCount=1"}));
    const auto load = Lines(work_ / "HID_Load.log");
    EXPECT_EQ(Count(load, "read file "), c.size > 0 && !c.unreadable ? 1u : 0u);
    ExpectCompletion(*c.loader, false, results);
    ExpectWholeLines(work_);
  }
}

}  // namespace
}  // namespace faults
