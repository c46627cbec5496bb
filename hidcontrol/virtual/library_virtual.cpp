// libHIDcontrol.so (and HIDcontrol.dll) for the virtual box: the same three
// functions as any HID library, answered by the box over the loopback link.
#include <algorithm>
#include <cstring>

#include "hidaccess/record_layout.h"
#include "hidcontrol/virtual/box_link.h"

namespace {

namespace loopback = hidcontrol::loopback;

void FillRecord(HidControlRecord& record, const loopback::FoundDevice& device) {
  std::memset(record.bytes, 0, sizeof record.bytes);
  std::copy(loopback::kRecordMark.begin(), loopback::kRecordMark.end(), record.bytes);
  for (std::size_t i = 0; i < 4; ++i) {
    record.bytes[loopback::kRecordIdOffset + i] = static_cast<std::uint8_t>(device.id >> (8 * i));
  }
  hid::WriteProductString(hid::BytesOf(record), device.product);
}

// The device id a record names; false for a record this library did not fill.
bool RecordId(const HidControlRecord* record, std::uint32_t& id) {
  if (record == nullptr ||
      !std::equal(loopback::kRecordMark.begin(), loopback::kRecordMark.end(), record->bytes)) {
    return false;
  }
  id = vbox::GetU32(record->bytes + loopback::kRecordIdOffset);
  return true;
}

}  // namespace

extern "C" {

HIDCONTROL_EXPORT void HIDCONTROL_CALL HIDscanForDevices(HidControlRecord* table, uint8_t* count,
                                                         uint16_t vid, uint16_t pid) {
  if (count == nullptr) return;
  *count = 0;
  if (table == nullptr) return;
  const auto found = loopback::TheLink().Scan(vid, pid);
  const std::size_t n = std::min(found.size(), hid::kTableSize);
  for (std::size_t i = 0; i < n; ++i) FillRecord(table[i], found[i]);
  *count = static_cast<uint8_t>(n);
}

HIDCONTROL_EXPORT uint8_t HIDCONTROL_CALL HIDreadDevice(HidControlRecord* record, uint8_t* report) {
  std::uint32_t id = 0;
  if (report == nullptr || !RecordId(record, id)) return 0;
  vbox::ReportBytes bytes;
  if (!loopback::TheLink().Read(id, bytes)) return 0;
  std::memcpy(report, bytes.data(), bytes.size());
  return 1;
}

HIDCONTROL_EXPORT uint8_t HIDCONTROL_CALL HIDwriteDevice(HidControlRecord* record, uint8_t* report) {
  std::uint32_t id = 0;
  if (report == nullptr || !RecordId(record, id)) return 0;
  vbox::ReportBytes bytes;
  std::memcpy(bytes.data(), report, bytes.size());
  return loopback::TheLink().Write(id, bytes) ? 1 : 0;
}

}  // extern "C"
