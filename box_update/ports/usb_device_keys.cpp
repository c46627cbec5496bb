#include "box_update/ports/usb_device_keys.h"

namespace box_update {
namespace {

constexpr std::size_t kRestLimit = 1026;

// The text after the first "#" (or all of it without one), at most 1026 long.
std::string_view AfterHash(std::string_view text) {
  const std::size_t hash = text.find('#');
  return text.substr(hash == std::string_view::npos ? 0 : hash + 1, kRestLimit);
}

std::string_view BeforeHash(std::string_view text) {
  const std::size_t hash = text.find('#');
  return hash == std::string_view::npos ? std::string_view{} : text.substr(0, hash);
}

}  // namespace

InterfaceIds SplitInterfaceName(std::string_view DeviceName) {
  InterfaceIds ids;
  std::string_view rest = AfterHash(DeviceName);
  ids.DeviceId = BeforeHash(rest);
  rest = AfterHash(rest);
  ids.InstanceId = BeforeHash(rest);
  return ids;
}

}  // namespace box_update
