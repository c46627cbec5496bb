/* The C contract of the HID access library (libHIDcontrol.so / HIDcontrol.dll).
 * Libraries that implement it include this header; the programs bind it at run
 * time through hid_library.h. A record is 1040 bytes, a report 64 bytes.
 * The whole contract: docs/hid-library.md. */
#pragma once

#include <stdint.h>

/* The vendor's 32-bit DLL may use stdcall; the build sets the convention. */
#ifndef HIDCONTROL_CALL
#define HIDCONTROL_CALL
#endif

#if defined(_WIN32)
#define HIDCONTROL_EXPORT __declspec(dllexport)
#else
#define HIDCONTROL_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HidControlRecord {
  uint8_t bytes[1040];
} HidControlRecord;

typedef void(HIDCONTROL_CALL* HIDscanForDevicesFn)(HidControlRecord* table, uint8_t* count, uint16_t vid,
                                                   uint16_t pid);
typedef uint8_t(HIDCONTROL_CALL* HIDreadDeviceFn)(HidControlRecord* record, uint8_t* report);
typedef uint8_t(HIDCONTROL_CALL* HIDwriteDeviceFn)(HidControlRecord* record, uint8_t* report);
/* Optional: when the last scan left out a matching device that this user may
 * not open, writes why (and the remedy) as text of at most `size` bytes with
 * its terminating zero and returns the text's length; otherwise returns 0.
 * Programs run the same without it. */
typedef uint32_t(HIDCONTROL_CALL* HIDscanProblemFn)(char* text, uint32_t size);

#ifdef __cplusplus
}
#endif
