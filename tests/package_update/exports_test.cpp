#include <gtest/gtest.h>

#include "package_update/exports.h"
#include "tests/fakes/library_images.h"
#include "tests/fakes/temp_folder.h"

namespace {

using testing_support::ElfLibrary;
using testing_support::HidFunctions;
using testing_support::PeLibrary;
using Names = std::set<std::string>;

// Both formats, both widths; and every cut of each file reads as nothing
// or as a table of names the file holds, never beyond its bytes.
TEST(Exports, ReadsNamedExportsAndNothingBeyondTheBytes) {
  const Names hid = {"HIDscanForDevices", "HIDreadDevice", "HIDwriteDevice"};
  struct Case {
    const char* what;
    std::string bytes;
    Names names;
  };
  const Case cases[] = {
      {"ELF 64", ElfLibrary(64, HidFunctions()), hid},
      {"ELF 32", ElfLibrary(32, {"HIDreadDevice"}), {"HIDreadDevice"}},
      {"ELF without symbols", ElfLibrary(64, {}), {}},
      {"PE32+", PeLibrary(0x8664, HidFunctions()), hid},
      {"PE32", PeLibrary(0x014C, {"_HIDscanForDevices@16"}), {"_HIDscanForDevices@16"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(package::ExportedFunctions(c.bytes), c.names);
    for (std::size_t size = 0; size < c.bytes.size(); ++size) {
      const auto cut = package::ExportedFunctions(c.bytes.substr(0, size));
      if (!cut) continue;
      for (const auto& name : *cut) EXPECT_TRUE(c.names.count(name)) << size << ": " << name;
    }
  }
  EXPECT_FALSE(package::ExportedFunctions("not a library"));
}

#ifdef BUILT_HID_LIBRARY
// The HID library this build makes, as the linker wrote it.
TEST(Exports, TheBuiltHidLibraryExportsTheThreeFunctions) {
  const auto exported = package::ExportedFunctions(testing_support::ReadFile(BUILT_HID_LIBRARY));
  ASSERT_TRUE(exported);
  for (const auto& name : HidFunctions()) EXPECT_TRUE(exported->count(name)) << name;
}
#endif

}  // namespace
