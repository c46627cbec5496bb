/*
 * Each raw record is bounds-checked and routed by its device type, to VolumeChanged with a unit
 * mask or to InterfaceChanged with a name. For an interface, ReadUsbNames takes the description
 * from the USB enumeration key, then StorageNames searches the storage classes for the same
 * instance id. An error in that lookup ends in InterfaceChanged, which then raises no change
 * event. A key that cannot be opened is no error: the texts it would have given stay empty and the
 * event is still raised.
 */
#include "box_update/logic/usb_monitor.h"

#include <algorithm>

#include "util/byte_order.h"
#include "util/file_mask.h"

namespace box_update {
namespace {

// An instance id that is no valid mask is bad registry data like any other:
// it must reach the caller as the lookup's own error.
bool InstanceMatches(const std::string& instance, const std::string& mask) {
  try {
    return MatchesMask(instance, mask);
  } catch (const InvalidMask& error) {
    throw LookupError(error.what());
  }
}

}  // namespace

void UnitMaskToDrive(std::uint32_t UnitMask, std::string& Drive) {
  for (int bit = 0; bit <= 25; ++bit) {
    // Equality, not a bit test: 0x4 gives "C:", while 0x5 has two bits set, matches no round and
    // leaves Drive alone.
    if (UnitMask == (std::uint32_t{1} << bit)) {
      Drive = std::string{static_cast<char>('A' + bit), ':'};
      return;
    }
  }
}

void TUsbClass::DoDeviceChange(std::uint32_t event_code, std::span<const std::uint8_t> record) {
  if (event_code != kDeviceArrival && event_code != kDeviceRemoveComplete) return;
  const bool arrival = event_code == kDeviceArrival;
  // The record's own size field bounds it when it claims less than we were given.
  if (record.size() >= 4) record = record.first(std::min<std::size_t>(record.size(), ReadU32(record, 0)));
  // Must follow the trim above: a record that claims a size of 0 is empty by now, and reading its
  // type would run past the end.
  if (record.size() < kTypeOffset + 4) return;
  switch (ReadU32(record, kTypeOffset)) {
    case kDevTypeVolume:
      if (record.size() >= kUnitMaskOffset + 4) VolumeChanged(arrival, ReadU32(record, kUnitMaskOffset));
      break;
    case kDevTypeDeviceInterface: {
      if (record.size() < kNameOffset) return;
      const auto name = record.subspan(kNameOffset);
      // Without a terminating zero the search ends at the record's end, so the name is then all
      // the bytes that are left.
      const auto end = std::find(name.begin(), name.end(), std::uint8_t{0});
      InterfaceChanged(arrival, std::string(name.begin(), end));
      break;
    }
    default:
      break;
  }
}

void TUsbClass::VolumeChanged(bool arrival, std::uint32_t unit_mask) {
  if (!OnVolumeChange) return;
  // Starts empty, so a mask that is not exactly one drive letter's bit is reported with an empty
  // drive.
  std::string Drive;
  UnitMaskToDrive(unit_mask, Drive);
  OnVolumeChange(arrival, Drive);
}

void TUsbClass::InterfaceChanged(bool arrival, std::string_view interface_name) {
  std::string UsbDesc, StorDesc, StorName;
  try {
    ReadUsbNames(std::string(interface_name), UsbDesc, StorDesc, StorName);
  } catch (const std::exception& error) {
    if (OnLookupError) OnLookupError(error.what());
    return;
  }
  // Outside the try block, so that an exception from the handler is not reported as a lookup
  // error.
  if (OnUsbChange) OnUsbChange(arrival, UsbDesc, StorDesc, StorName);
}

std::string TUsbClass::ReadText(RegistryKey key, const std::string& name) {
  StringValue value = registry_.ReadString(key, name);
  // Only a wrong type throws; otherwise the text is passed on as the registry gave it.
  if (value.kind == ValueRead::WrongType) {
    throw LookupError("Invalid data type for '" + name + "'");
  }
  return std::move(value.text);
}

void TUsbClass::ReadUsbNames(const std::string& DeviceName, std::string& UsbDesc, std::string& StorDesc,
                             std::string& StorName) {
  UsbDesc.clear();
  StorDesc.clear();
  StorName.clear();
  if (DeviceName.empty()) return;
  const InterfaceIds ids = SplitInterfaceName(DeviceName);
  {
    const auto key =
        registry_.OpenKeyForReading(std::string(kUsbEnumKey) + "\\" + ids.DeviceId + "\\" + ids.InstanceId);
    if (!key) return;
    const OpenRegistryKey open(registry_, *key);
    UsbDesc = ReadText(open.get(), "DeviceDesc");
  }
  StorageNames(ids.InstanceId, StorDesc, StorName);
}

void TUsbClass::StorageNames(const std::string& InstanceId, std::string& StorDesc, std::string& StorName) {
  std::vector<std::string> classes;
  {
    const auto key = registry_.OpenKeyForReading(kUsbStorEnumKey);
    if (!key) return;
    const OpenRegistryKey open(registry_, *key);
    classes = registry_.ListSubKeys(open.get());
  }
  const std::string mask = InstanceId + "*";
  for (const auto& class_key : classes) {
    const std::string class_path = std::string(kUsbStorEnumKey) + "\\" + class_key;
    std::vector<std::string> instances;
    {
      const auto key = registry_.OpenKeyForReading(class_path);
      if (!key) continue;
      const OpenRegistryKey open(registry_, *key);
      instances = registry_.ListSubKeys(open.get());
    }
    bool found = false;
    for (const auto& instance : instances) {
      if (!InstanceMatches(instance, mask)) continue;
      // Set before the key is opened: a match ends the search with this class even if its key
      // cannot be read. Within the class the loop goes on, so a later match overwrites the texts
      // of an earlier one.
      found = true;
      const auto key = registry_.OpenKeyForReading(class_path + "\\" + instance);
      if (!key) continue;
      const OpenRegistryKey open(registry_, *key);
      StorDesc = ReadText(open.get(), "DeviceDesc");
      StorName = ReadText(open.get(), "FriendlyName");
    }
    if (found) return;
  }
}

}  // namespace box_update
