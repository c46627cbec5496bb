// The parts of the loaders' lines that box_update's verdict reads: the loaders
// write them, the verdict looks for them. The rest of each line is the
// loaders' own.
#pragma once

namespace contracts {

// In the load log: the image read ("... C_Load=<position>"; position 0 is a
// transfer from the start) and its end ("STOP_LOAD  << <bytes> ").
inline constexpr const char* kLoadPosition = "C_Load=";
inline constexpr const char* kLoadStop = "STOP_LOAD  <<";
// An acknowledge of the device, written between and after the transfer lines.
inline constexpr const char* kAcknowledgeLine = " HID << CMD_Ack ";
// In a marker file: the image was sent whole.
inline constexpr const char* kFlashDone = "> Flash Done !";
// In the send log, at the start of a line: the loader has found a bootloader
// and takes it ("start HID:  PID=x... VID=x... <product string>").
inline constexpr const char* kBoxTaken = "start HID:";
// In the send log: what kept the HID library from offering a box it saw
// (such as a device node this user may not open), with the fix; box_update
// shows it after the script.
inline constexpr const char* kScanProblem = "HID scan: ";

}  // namespace contracts
