/*
 * Matches a product string against the marker table. The two loader tests stop at the first
 * applying row that has their flag, while the script lookup goes through the whole table and keeps
 * the last match.
 */
#include "contracts/bootloaders.h"

namespace contracts {
namespace {

bool Holds(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

bool MarkerApplies(const BootloaderMarker& row, std::string_view product) {
  return Holds(product, row.marker) && (row.with.empty() || Holds(product, row.with));
}

bool FlashLoaderTakes(std::string_view product) {
  for (const BootloaderMarker& row : kBootloaderMarkers) {
    if (row.flash_loader && MarkerApplies(row, product)) return true;
  }
  return false;
}

bool BasicLoaderTakes(std::string_view product) {
  for (const BootloaderMarker& row : kBootloaderMarkers) {
    if (row.basic_loader && MarkerApplies(row, product)) return true;
  }
  return false;
}

std::string_view ScriptFor(std::string_view product, std::string_view otherwise) {
  std::string_view script = otherwise;
  for (const BootloaderMarker& row : kBootloaderMarkers) {
    // For a string with both "F HID-2" and "KAVORIN #1", kScript2_2 is set first and kScript3 then
    // replaces it.
    if (row.script != nullptr && MarkerApplies(row, product)) script = row.script;
  }
  return script;
}

}  // namespace contracts
