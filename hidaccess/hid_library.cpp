/*
 * Loads the library file, looks up its functions by name and passes each HidPort call on through
 * library_call, working directly on the caller's records and reports. Bind is the one way to get
 * an object, so Scan, Read and Write can rely on their addresses being set.
 */
#include "hidaccess/hid_library.h"

#include <algorithm>

#include "hidaccess/library_call.h"

namespace hid {
namespace {

// AsAbi only casts, so both types must have the same size: table[1] has to start at byte 1040 for
// either side.
static_assert(sizeof(HidControlRecord) == sizeof(DeviceRecord));

HidControlRecord* AsAbi(DeviceRecord& record) { return reinterpret_cast<HidControlRecord*>(&record); }

bool Resolve(const SharedLibrary& library, const char* name, void*& out, std::string& error) {
  out = library.Symbol(name);
  if (out == nullptr) error = "missing function " + std::string(name);
  return out != nullptr;
}

}  // namespace

std::unique_ptr<BoundHidLibrary> BoundHidLibrary::Bind(const std::filesystem::path& file,
                                                       std::string& error) {
  std::unique_ptr<BoundHidLibrary> bound(new BoundHidLibrary());
  bound->library_ = SharedLibrary::Open(file, error);
  if (!bound->library_) return nullptr;
  const SharedLibrary& library = *bound->library_;
  // The chain stops at the first missing name, so the error names that one. Returning null
  // destroys `bound`, which closes the library again.
  if (!Resolve(library, "HIDscanForDevices", bound->scan_, error) ||
      !Resolve(library, "HIDreadDevice", bound->read_, error) ||
      !Resolve(library, "HIDwriteDevice", bound->write_, error)) {
    error += " in " + file.string();
    return nullptr;
  }
  // May stay null without failing the bind; ScanProblem then answers with an empty string.
  bound->scan_problem_ = library.Symbol("HIDscanProblem");
  return bound;
}

void BoundHidLibrary::Scan(DeviceTable& table, std::uint8_t& count, std::uint16_t vid, std::uint16_t pid) {
  // Zeroed first, so a library that returns without setting it reports no devices.
  count = 0;
  library_call::Scan(scan_, AsAbi(table[0]), &count, vid, pid);
  // A library that claims more than the table holds must not lead us past it.
  count = static_cast<std::uint8_t>(std::min<std::size_t>(count, kTableSize));
}

bool BoundHidLibrary::Read(DeviceRecord& record, Report& report) {
  return library_call::Transfer(read_, AsAbi(record), report.data()) != 0;
}

std::string BoundHidLibrary::ScanProblem() {
  if (scan_problem_ == nullptr) return {};
  // Zero-filled, and the last byte is never returned: a claimed length of 600 gives 511
  // characters.
  char text[512] = {};
  const std::uint32_t length = library_call::ScanProblem(scan_problem_, text, sizeof text);
  // A library that claims more than the buffer holds must not lead us past it.
  return std::string(text, std::min<std::size_t>(length, sizeof text - 1));
}

bool BoundHidLibrary::Write(DeviceRecord& record, Report& report) {
  return library_call::Transfer(write_, AsAbi(record), report.data()) != 0;
}

}  // namespace hid
