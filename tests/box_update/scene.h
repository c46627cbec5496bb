// One program start in a fresh folder: a start folder with "_tmp_" in it, the
// fakes around the window's logic, and helpers to lay out files and to plug
// devices in through the monitor.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "box_update/logic/unit1.h"
#include "box_update/portable/memory_registry.h"
#include "files/file_system.h"
#include "files/std_file_system.h"
#include "tests/fakes/fake_clocks.h"
#include "tests/fakes/fake_hid.h"
#include "tests/fakes/form_fakes.h"
#include "tests/fakes/temp_folder.h"

namespace box_update_test {

inline constexpr const char* kHidDesc = "@input.inf,%hid.devicedesc%;USB Input Device";

struct Scene {
  explicit Scene(bool with_tmp = true) {
    if (with_tmp) std::filesystem::create_directory(tmp());
  }

  std::filesystem::path tmp() const { return root.path() / "_tmp_"; }
  // Writes a file in "_tmp_" (or, with a "../" start, in the start folder).
  void Put(const std::string& name, const std::string& content = "x") const {
    testing_support::WriteFile(tmp() / name, content);
  }
  bool Has(const std::string& name) const { return std::filesystem::exists(tmp() / name); }
  void Stamp(const std::string& name, std::chrono::system_clock::time_point time) const {
    std::filesystem::last_write_time(tmp() / name, std::chrono::file_clock::from_sys(time));
  }

  // Creation and activation, as at program start.
  void Start() {
    form.FormCreate();
    form.FormActivate();
  }
  // A device arrives or leaves; the system reports it by interface name.
  void Device(bool arrival, const std::string& description, const std::string& serial = "0001") {
    const std::string id = "VID_0483&PID_572A";
    registry.SetString(std::string(box_update::kUsbEnumKey) + "\\" + id + "\\" + serial, "DeviceDesc",
                       description);
    source.monitor->InterfaceChanged(
        arrival, "\\\\?\\USB#" + id + "#" + serial + "#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
  }

  testing_support::TempFolder root;
  FakeView view;
  box_update::StdFileSystem files;
  FakeRunner runner;
  testing_support::FakeHid hid;
  box_update::MemoryRegistry registry;
  FakeSource source;
  FixedTimeFormat time_format;
  testing_support::ManualClock clock;
  box_update::TForm1 form{{view, files, runner, hid, registry, source, time_format, clock}};
};

// Started with the main script and its instructions, DONE pressed: the next
// HID arrival runs the script.
inline void ArmMainScript(Scene& scene) {
  scene.Put("_load_2_tmp.bat", "@echo off\nloader \"fw.rev7.bin\"\n");
  scene.Put("D1.txt", "d1");
  scene.Put("D3.txt", "1\n2\n3\n4\n5\n");
  scene.Start();
  scene.form.But_DClick();
}

// A second line of the main script that names an image, and a script with it.
inline std::string Script(const std::string& image = "fw.rev7.bin") {
  return "@echo off\r\nflash_loader.exe -w \"" + image + "\" -go\r\n";
}

}  // namespace box_update_test
