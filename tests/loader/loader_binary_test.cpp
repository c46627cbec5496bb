// The real loader programs, started as processes in a temporary folder with a
// HID library beside them.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fakes/loader_stage.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ReadLines;
using testing_support::WriteFile;

struct Result {
  int exit_code;
  std::string stderr_text;
};

// <tmp>/bin/<program> + libHIDcontrol.so, and <tmp>/work/_tmp_ as the
// working folder, so the basic loader's marker lands in <tmp>/work.
class LoaderBinary : public testing_support::LoaderStage {
 protected:
  LoaderBinary() : LoaderStage(fs::path("work") / "_tmp_") {}

  // A null `library` leaves bin without one, which gives a test a program with nothing to load.
  // fs::copy_file throws when its target exists, so a test calls this once.
  void Install(const char* program, const char* library) {
    fs::create_directories(root_ / "bin");
    program_ = root_ / "bin" / fs::path(program).filename();
    fs::copy_file(program, program_);
    if (library != nullptr) fs::copy_file(library, root_ / "bin" / "libHIDcontrol.so");
  }
  const fs::path& work() const { return work_; }

  Result Run(const std::vector<std::string>& args) {
    // The error text is kept in the root folder, since a test below expects the working folder to
    // stay empty. A run that yields no exit code is given as -1, so it cannot pass for the 0 of a
    // good run.
    const fs::path err = root_ / "stderr.txt";
    const auto outcome =
        testing_support::RunProgram(program_, args, work_, testing_support::kLoaderRunLimit, {{}, err});
    return {outcome.exit_code.value_or(-1), ReadFile(err)};
  }

  fs::path program_;
};

std::string Image(std::size_t size) {
  std::string bytes(size, '\0');
  // 13 is odd, so 256 bytes in a row are all different, and a 64-byte report that is lost or
  // swapped with its neighbour shows in the comparison.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 + 5);
  return bytes;
}

TEST_F(LoaderBinary, FlashLoaderSendsAnImageEndToEnd) {
  Install(FLASH_LOADER_PROGRAM, RECORDING_LIB);
  WriteFile(work() / "fw.bin", Image(1500));
  const Result result = Run({"", "E,1,2,3", "fw.bin"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.stderr_text, "");
  const std::string written = ReadFile(work() / "device_writes.bin");
  // The command takes a 64-byte report of its own; the 1500 image bytes are then filled up with
  // 548 bytes of 0xFF to two blocks of 1024.
  ASSERT_EQ(written.size(), 64u + 2048u);
  EXPECT_EQ(written.substr(0, 10), std::string("WeAct:E\x01\x02\x03", 10));
  EXPECT_EQ(written.substr(64), Image(1500) + std::string(548, '\xFF'));
  // The empty first argument is neither logged nor counted, hence 2 and not 3.
  EXPECT_EQ(ReadLines(work() / "HID_param.log"),
            (std::vector<std::string>{"1 E,1,2,3 ParamCount=2", "2 fw.bin ParamCount=2"}));
  const auto load = ReadLines(work() / "HID_Load.log");
  ASSERT_GE(load.size(), 2u);
  EXPECT_EQ(load[0], "read file \"fw.bin\" L=2525 C_Load=0");
  EXPECT_EQ(load[1], "STOP_LOAD  << 2048 ");
  EXPECT_EQ(ReadFile(work() / "HID_Load.tmp"), ". 2048 Bytes\n> Flash Done !\n> Finish \n");
}

TEST_F(LoaderBinary, BasicLoaderWritesItsMarkerIntoTheParentFolder) {
  Install(FLASH_LOADER_BASIC_PROGRAM, RECORDING_LIB);
  WriteFile(work() / "fw.bin", Image(3000));
  const Result result = Run({"fw.bin"});
  EXPECT_EQ(result.exit_code, 0);
  // 3000 bytes are filled up to three blocks of 1024, and as no command was given the image starts
  // at the first byte written.
  EXPECT_EQ(ReadFile(work() / "device_writes.bin"), Image(3000) + std::string(72, '\xFF'));
  EXPECT_EQ(ReadFile(work().parent_path() / "HID_Load.tmp"), ". 3072 Bytes\n> Flash Done !\n> Finish \n");
  EXPECT_FALSE(fs::exists(work() / "HID_Load.tmp"));
}

class LoaderBinaryStart : public LoaderBinary, public ::testing::WithParamInterface<const char*> {};

TEST_P(LoaderBinaryStart, AMissingLibraryOrFunctionStopsTheStartAndIsNamed) {
  Install(GetParam(), nullptr);
  Result result = Run({"fw.bin"});
  EXPECT_NE(result.exit_code, 0);
  EXPECT_NE(result.stderr_text.find("libHIDcontrol.so"), std::string::npos) << result.stderr_text;

  fs::copy_file(INCOMPLETE_LIB, program_.parent_path() / "libHIDcontrol.so");
  result = Run({"fw.bin"});
  EXPECT_NE(result.exit_code, 0);
  EXPECT_NE(result.stderr_text.find("HIDwriteDevice"), std::string::npos) << result.stderr_text;
  // The test puts no image there, and nothing is cleared between the two runs, so one check at the
  // end covers both.
  EXPECT_TRUE(fs::is_empty(work())) << "nothing may be written before the library is bound";
}

INSTANTIATE_TEST_SUITE_P(BothLoaders, LoaderBinaryStart,
                         ::testing::Values(FLASH_LOADER_PROGRAM, FLASH_LOADER_BASIC_PROGRAM));

TEST_F(LoaderBinary, TheLibraryIsNeverTakenFromTheWorkingFolder) {
  // Nothing lies beside the program, so the complete library put into the working folder is the
  // only one this test supplies.
  Install(FLASH_LOADER_PROGRAM, nullptr);
  fs::copy_file(RECORDING_LIB, work() / "libHIDcontrol.so");
  const Result result = Run({"fw.bin"});
  EXPECT_NE(result.exit_code, 0);
  EXPECT_FALSE(fs::exists(work() / "device_writes.bin"));
}

}  // namespace
