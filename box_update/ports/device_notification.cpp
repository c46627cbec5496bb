/*
 * Builds the byte records of device-change notifications: a filter for registering, and the
 * interface and volume records a source can deliver. Each builder starts from zeroed bytes, so
 * fields it does not write stay zero, then puts size, type and payload at the header's offsets.
 */
#include "box_update/ports/device_notification.h"

#include <algorithm>

#include "util/byte_order.h"

namespace box_update {
namespace {

// {A5DCBF10-6530-11D2-901F-00C04FB951ED}, the USB device interface class.
constexpr std::array<std::uint8_t, 16> kUsbDeviceClass{0x10, 0xBF, 0xDC, 0xA5, 0x30, 0x65, 0xD2, 0x11,
                                                       0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED};

}  // namespace

std::array<std::uint8_t, 32> UsbInterfaceFilter() {
  std::array<std::uint8_t, 32> filter{};
  WriteU32(filter.data(), 32);
  WriteU32(filter.data() + kTypeOffset, kDevTypeDeviceInterface);
  std::copy(kUsbDeviceClass.begin(), kUsbDeviceClass.end(), filter.begin() + kClassGuidOffset);
  return filter;
}

std::vector<std::uint8_t> DeviceInterfaceRecord(std::string_view interface_name) {
  // The extra byte stays zero and ends the name: for "abc" the record is 28 + 3 + 1 = 32 bytes,
  // which is also the size written at its start.
  std::vector<std::uint8_t> record(kNameOffset + interface_name.size() + 1, 0);
  WriteU32(record.data(), static_cast<std::uint32_t>(record.size()));
  WriteU32(record.data() + kTypeOffset, kDevTypeDeviceInterface);
  std::copy(kUsbDeviceClass.begin(), kUsbDeviceClass.end(), record.begin() + kClassGuidOffset);
  std::copy(interface_name.begin(), interface_name.end(), record.begin() + kNameOffset);
  return record;
}

std::vector<std::uint8_t> VolumeRecord(std::uint32_t unit_mask) {
  std::vector<std::uint8_t> record(18, 0);
  WriteU32(record.data(), static_cast<std::uint32_t>(record.size()));
  WriteU32(record.data() + kTypeOffset, kDevTypeVolume);
  WriteU32(record.data() + kUnitMaskOffset, unit_mask);
  return record;
}

}  // namespace box_update
