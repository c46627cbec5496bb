// The loaders' stage for the real-USB libHIDcontrol.so, run by
// usb_kernel_box against emulated kernel devices: the working folder is laid
// out as a user would (the loaders and the real-USB library beside each
// other).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fakes/loader_stage.h"

namespace usb_kernel {

using testing_support::kBasicLoader;
using testing_support::kFlashLoader;
inline const std::filesystem::path kUsbLibrary = USB_HID_LIBRARY;
inline const std::filesystem::path kKernelBox = USB_KERNEL_BOX_PROGRAM;
inline constexpr auto kRunLimit = testing_support::kLoaderRunLimit;

struct BoxRun {
  int exit_code = -1;                // the program's, through the box
  std::vector<std::string> results;  // the box's lines, one per transfer
  std::chrono::milliseconds took{};
};

class KernelStage : public testing_support::LoaderStage {
 protected:
  void SetUp() override;

  // Runs `command` ("./flash_loader ..." or any program) in `work` under
  // usb_kernel_box with these box options, and checks that it ended by itself
  // within the limit.
  BoxRun Run(const std::vector<std::string>& box_options, const std::vector<std::string>& command,
             std::chrono::milliseconds limit = kRunLimit);
};

}  // namespace usb_kernel
