// A stage for the real loaders with the real-USB libHIDcontrol.so, run by
// usb_kernel_box against emulated kernel devices: a temporary folder with the
// loaders' working folder "work" inside, laid out as a user would (the
// loaders and the real-USB library beside each other).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fakes/temp_folder.h"

namespace usb_kernel {

inline const std::filesystem::path kFlashLoader = FLASH_LOADER_PROGRAM;
inline const std::filesystem::path kBasicLoader = FLASH_LOADER_BASIC_PROGRAM;
inline const std::filesystem::path kUsbLibrary = USB_HID_LIBRARY;
inline const std::filesystem::path kKernelBox = USB_KERNEL_BOX_PROGRAM;

// Every run ends by itself well within this (a run that meets a fault ends at
// its pass limit in seconds); one that does not is killed and fails its test.
inline constexpr std::chrono::seconds kRunLimit{90};

struct BoxRun {
  int exit_code = -1;                // the program's, through the box
  std::vector<std::string> results;  // the box's lines, one per transfer
  std::chrono::milliseconds took{};
};

class KernelStage : public ::testing::Test {
 protected:
  void SetUp() override;

  // Runs `command` ("./flash_loader ..." or any program) in `work` under
  // usb_kernel_box with these box options, and checks that it ended by itself
  // within the limit.
  BoxRun Run(const std::vector<std::string>& box_options, const std::vector<std::string>& command,
             std::chrono::milliseconds limit = kRunLimit);

  // A file of random bytes in `work`.
  void MakeImage(const std::string& name, std::size_t size);
  std::vector<std::string> Lines(const std::filesystem::path& file) const;  // split on 0x0A
  static std::size_t Count(const std::vector<std::string>& lines, const std::string& text);
  // Every loader file in `folder` ends with its line feed.
  void ExpectWholeLines(const std::filesystem::path& folder) const;
  // Removes what a run left, so that the next one starts clean.
  void Clean();

  testing_support::TempFolder folder_{false};
  std::filesystem::path root_;  // the basic loader's marker lands here
  std::filesystem::path work_;
};

}  // namespace usb_kernel
