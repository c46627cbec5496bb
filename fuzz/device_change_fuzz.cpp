// The notification record dispatch of the USB monitor and the drive letter of
// a volume's unit mask. Input: the event code (4 bytes, little-endian), a
// flags byte (bit 0: volume handler attached, bit 1: USB handler attached),
// then the record's bytes as the system would hand them over.
#include <bit>
#include <cstdint>
#include <span>
#include <string>

#include "box_update/logic/usb_monitor.h"
#include "tests/fakes/memory_registry.h"
#include "tests/fakes/work_folder.h"

namespace {

using fuzz::Check;

std::uint32_t ReadU32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
         std::uint32_t{at[3]} << 24;
}

void CheckDrive(std::uint32_t mask) {
  std::string drive;
  box_update::UnitMaskToDrive(mask, drive);
  if (std::popcount(mask) == 1 && mask <= (1U << 25)) {
    Check(drive.size() == 2 && drive[1] == ':' && mask == 1U << static_cast<unsigned>(drive[0] - 'A'),
          "one drive bit gave the wrong letter");
  } else {
    Check(drive.empty(), "a mask without exactly one drive gave a letter");
  }
  std::string kept = "kept";
  box_update::UnitMaskToDrive(mask, kept);
  Check(kept == (drive.empty() ? "kept" : drive), "drive text not left as it was");
}

// A fresh one per input: the registry records every request, and memory that
// grows across inputs would make libFuzzer hunt for leaks after each one.
void FillRegistry(box_update::MemoryRegistry& r) {
  const std::string usb = std::string(box_update::kUsbEnumKey) + "\\VID_0483&PID_572A\\0001";
  r.SetString(usb, "DeviceDesc", "@input.inf,%hid.devicedesc%;USB Input Device");
  const std::string stor = std::string(box_update::kUsbStorEnumKey) + "\\Disk&Ven_X\\0001&0";
  r.SetString(stor, "DeviceDesc", "Disk drive");
  r.SetString(stor, "FriendlyName", "X USB Device");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::uint32_t event_code = ReadU32(data);
  const std::uint8_t flags = data[4];
  const std::span<const std::uint8_t> record(data + 5, size - 5);
  if (record.size() >= 16) CheckDrive(ReadU32(record.data() + 12));
  if (record.size() >= 4) CheckDrive(ReadU32(record.data()));

  box_update::MemoryRegistry registry;
  FillRegistry(registry);
  box_update::TUsbClass monitor(registry);
  int events = 0;
  if (flags & 1) {
    monitor.OnVolumeChange = [&](bool arrival, std::string drive) {
      Check(arrival == (event_code == box_update::kDeviceArrival), "volume: wrong direction");
      Check(drive.empty() || (drive.size() == 2 && drive[1] == ':'), "volume: odd drive text");
      ++events;
    };
  }
  if (flags & 2) {
    monitor.OnUsbChange = [&](bool arrival, std::string, std::string, std::string) {
      Check(arrival == (event_code == box_update::kDeviceArrival), "usb: wrong direction");
      ++events;
    };
  }
  monitor.OnLookupError = [&](const std::string&) { ++events; };
  monitor.DoDeviceChange(event_code, record);
  if (event_code != box_update::kDeviceArrival && event_code != box_update::kDeviceRemoveComplete) {
    Check(events == 0, "an unhandled event code raised an event");
  }
  Check(events <= 1, "one notification raised several events");
  Check(registry.OpenKeyCount() == 0, "a registry key was left open");
  return 0;
}
