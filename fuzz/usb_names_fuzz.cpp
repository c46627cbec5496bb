// The registry lookup of the USB monitor: the interface name's splitting, the
// keys built from it, the storage walk with its mask, and values of any type.
// Input lines: the interface name, then registry content, one item a line:
//   K<path>                  a key
//   V<path>|<name>|<text>    a string value
//   N<path>|<name>           a value that is not a string
//   D<path>                  a key that refuses to open
// A path beginning with "U" stands under the USB enumeration key, one
// beginning with "S" under the storage key.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "box_update/logic/usb_monitor.h"
#include "tests/fakes/memory_registry.h"
#include "tests/fakes/work_folder.h"

namespace {

using fuzz::Check;

constexpr std::size_t kMaxItems = 64;

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size() && lines.size() <= kMaxItems) {
    const std::size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string KeyPath(std::string_view path) {
  if (!path.empty() && path[0] == 'U')
    return std::string(box_update::kUsbEnumKey) + "\\" + std::string(path.substr(1));
  if (!path.empty() && path[0] == 'S')
    return std::string(box_update::kUsbStorEnumKey) + "\\" + std::string(path.substr(1));
  return std::string(path);
}

std::string Field(std::string_view& rest) {
  const std::size_t bar = rest.find('|');
  std::string field(rest.substr(0, bar));
  rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
  return field;
}

void Fill(box_update::MemoryRegistry& registry, const std::vector<std::string>& lines) {
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty()) continue;
    std::string_view rest = std::string_view(lines[i]).substr(1);
    const std::string path = KeyPath(Field(rest));
    switch (lines[i][0]) {
      case 'K':
        registry.AddKey(path);
        break;
      case 'V': {
        const std::string name = Field(rest);
        registry.SetString(path, name, std::string(rest));
        break;
      }
      case 'N':
        registry.SetNonString(path, Field(rest));
        break;
      case 'D':
        registry.DenyAccess(path);
        break;
      default:
        break;
    }
  }
}

void CheckSplit(const std::string& name) {
  const box_update::InterfaceIds ids = box_update::SplitInterfaceName(name);
  Check(ids.DeviceId.find('#') == std::string::npos, "DeviceId holds a '#'");
  Check(ids.InstanceId.find('#') == std::string::npos, "InstanceId holds a '#'");
  Check(ids.DeviceId.size() <= 1026 && ids.InstanceId.size() <= 1026, "id longer than 1026");
  if (name.find('#') == std::string::npos) {
    Check(ids.DeviceId.empty() && ids.InstanceId.empty(), "ids from a name without '#'");
  }
  if (!ids.DeviceId.empty()) {
    Check(name.find("#" + ids.DeviceId + "#") != std::string::npos, "DeviceId not between '#'s");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = Lines(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string& name = lines[0];
  CheckSplit(name);

  box_update::MemoryRegistry registry;
  Fill(registry, lines);
  box_update::TUsbClass monitor(registry);
  std::string usb = "stale", stor = "stale", friendly = "stale";
  bool threw = false;
  try {
    monitor.ReadUsbNames(name, usb, stor, friendly);
  } catch (const box_update::LookupError&) {
    threw = true;
  }
  Check(registry.OpenKeyCount() == 0, "a registry key was left open");
  if (name.empty()) Check(usb.empty() && stor.empty() && friendly.empty(), "texts for no name");

  // Through the notification path the same lookup raises one event or none.
  int events = 0, errors = 0;
  monitor.OnUsbChange = [&](bool arrival, std::string, std::string, std::string) {
    Check(arrival, "arrival raised as removal");
    ++events;
  };
  monitor.OnLookupError = [&](const std::string&) { ++errors; };
  monitor.InterfaceChanged(true, name);
  Check(events + errors == 1, "a notification raised no event and no error, or both");
  Check((errors == 1) == threw, "lookup error reported differently on the second run");
  Check(registry.OpenKeyCount() == 0, "a registry key was left open by the event path");
  return 0;
}
