// The device-change notification records, as the system hands them to a
// device-change source and the source hands them to the monitor: event codes,
// device types, and builders for sources that only know a device's name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace box_update {

// Event codes and device types of the notifications the monitor reads.
inline constexpr std::uint32_t kDeviceArrival = 0x8000;         // DBT_DEVICEARRIVAL
inline constexpr std::uint32_t kDeviceRemoveComplete = 0x8004;  // DBT_DEVICEREMOVECOMPLETE
inline constexpr std::uint32_t kDevTypeVolume = 2;              // DBT_DEVTYP_VOLUME
inline constexpr std::uint32_t kDevTypeDeviceInterface = 5;     // DBT_DEVTYP_DEVICEINTERFACE
inline constexpr std::uint32_t kWmDeviceChange = 0x0219;        // WM_DEVICECHANGE

// Where a record's fields lie: every record starts with its size (u32) and
// device type (u32); a volume record has its unit mask at 12, a
// device-interface record its class GUID at 12 and its name from 28.
inline constexpr std::size_t kTypeOffset = 4;
inline constexpr std::size_t kUnitMaskOffset = 12;
inline constexpr std::size_t kClassGuidOffset = 12;
inline constexpr std::size_t kNameOffset = 28;

// The 32-byte DEV_BROADCAST_DEVICEINTERFACE filter for USB device interfaces
// ({A5DCBF10-6530-11D2-901F-00C04FB951ED}), ready for
// RegisterDeviceNotificationA.
std::array<std::uint8_t, 32> UsbInterfaceFilter();

// Builds a device-interface notification record (as the system sends one)
// for `interface_name`; for adapters that only know the name, and for tests.
std::vector<std::uint8_t> DeviceInterfaceRecord(std::string_view interface_name);
// Builds a volume notification record for `unit_mask`.
std::vector<std::uint8_t> VolumeRecord(std::uint32_t unit_mask);

}  // namespace box_update
