// A HID library with one bootloader that takes every write, keeps what it got
// in device_writes.bin of the working folder and acknowledges every 1024
// bytes, so the real loader binaries can run end to end without a device.
#include <cstdio>
#include <cstring>

#include "hidaccess/hidcontrol_abi.h"

namespace {
int pending_acks = 0;
int writes = 0;
}  // namespace

extern "C" {

HIDCONTROL_EXPORT void HIDscanForDevices(HidControlRecord* table, uint8_t* count, uint16_t vid, uint16_t) {
  *count = 0;
  if (vid != 0x0483) return;
  std::memset(table[0].bytes, 0, sizeof table[0].bytes);
  const char product[] = "F HID Bootloader";
  table[0].bytes[526] = sizeof product - 1;
  std::memcpy(table[0].bytes + 527, product, sizeof product - 1);
  *count = 1;
}

HIDCONTROL_EXPORT uint8_t HIDreadDevice(HidControlRecord*, uint8_t* report) {
  if (pending_acks == 0) return 0;
  --pending_acks;
  std::memcpy(report, "WeAct:\x03", 7);
  return 1;
}

HIDCONTROL_EXPORT uint8_t HIDwriteDevice(HidControlRecord*, uint8_t* report) {
  std::FILE* out = std::fopen("device_writes.bin", "ab");
  if (out == nullptr) return 0;
  const bool written = std::fwrite(report, 1, 64, out) == 64;
  std::fclose(out);
  if (written && ++writes % 16 == 0) ++pending_acks;
  return written ? 1 : 0;
}
}
