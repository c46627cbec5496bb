// Binds the HID access library at run time, all or nothing, into a HidPort.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "hidaccess/hid_port.h"
#include "hidaccess/hidcontrol_abi.h"
#include "hidaccess/shared_library.h"

namespace hid {

class BoundHidLibrary final : public HidPort {
 public:
  // Binds all three functions from `file`. On failure returns null and
  // `error` names the missing file or symbol.
  static std::unique_ptr<BoundHidLibrary> Bind(const std::filesystem::path& file, std::string& error);

  void Scan(DeviceTable& table, std::uint8_t& count, std::uint16_t vid, std::uint16_t pid) override;
  bool Read(DeviceRecord& record, Report& report) override;
  bool Write(DeviceRecord& record, Report& report) override;
  std::string ScanProblem() override;

 private:
  BoundHidLibrary() = default;
  std::unique_ptr<SharedLibrary> library_;
  // Called through library_call, whatever the library's calling convention.
  void* scan_ = nullptr;
  void* read_ = nullptr;
  void* write_ = nullptr;
  void* scan_problem_ = nullptr;  // optional
};

}  // namespace hid
