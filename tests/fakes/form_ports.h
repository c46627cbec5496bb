// The update window's logic with every port held in memory: files in a map,
// the fake view, runner, source and clock of form_fakes.h, a HID port fed
// from fuzz input.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "box_update/logic/unit1.h"
#include "tests/fakes/fake_clocks.h"
#include "tests/fakes/form_fakes.h"
#include "tests/fakes/fuzz_hid.h"
#include "tests/fakes/memory_registry.h"

namespace fuzz {

class MemoryFiles final : public box_update::FileSystem {
 public:
  bool IsFile(const std::filesystem::path& name) const override;
  std::optional<box_update::FoundEntry> FindFirst(const std::string& pattern) const override;
  std::optional<std::chrono::system_clock::time_point> LastWriteTime(
      const std::filesystem::path& name) const override;
  bool Remove(const std::filesystem::path& name) override;
  std::filesystem::path CurrentDirectory() const override { return "/start"; }
  void SetCurrentDirectory(const std::filesystem::path&) override {}
  std::optional<std::string> ReadBytes(const std::filesystem::path& name) const override;
  void WriteBytes(const std::filesystem::path& name, const std::string& bytes) override;
  std::optional<std::vector<box_update::FoundEntry>> ListFiles(const std::filesystem::path&) const override {
    return std::vector<box_update::FoundEntry>{};
  }

  std::map<std::string, std::string> files;  // by name as the logic spells it
};

// A window over in-memory ports.
struct MemoryForm {
  MemoryFiles files;
  box_update_test::FakeView view;
  box_update_test::FakeRunner runner;
  FuzzHid hid;
  box_update::MemoryRegistry registry;
  box_update_test::FakeSource source;
  box_update_test::FixedTimeFormat time;
  testing_support::ManualClock clock;
  box_update::TForm1 form{box_update::FormPorts{view, files, runner, hid, registry, source, time, clock}};
};

}  // namespace fuzz
