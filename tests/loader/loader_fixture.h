// A loader session on a scripted device and a recording sleeper, in a fresh
// working folder (with a parent folder of its own for the basic loader's
// marker file).
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "contracts/bootloaders.h"
#include "loader_common/append_log.h"
#include "loader_common/loader_state.h"
#include "tests/fakes/fake_clocks.h"
#include "tests/fakes/fake_hid.h"
#include "tests/fakes/temp_folder.h"

namespace testing_support {

class LoaderFixture {
 public:
  LoaderFixture() : folder_(false) {
    std::filesystem::create_directory(folder_.path() / "work");
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path() / "work");
  }
  ~LoaderFixture() { std::filesystem::current_path(previous_); }

  loader::LoaderSession& Session(std::vector<std::string> arguments = {}) {
    session_ = std::make_unique<loader::LoaderSession>(hid, sleeper, std::move(arguments));
    return *session_;
  }
  // A session that has already recognised a bootloader.
  loader::LoaderSession& ConnectedSession(std::vector<std::string> arguments = {}) {
    auto& session = Session(std::move(arguments));
    session.state = loader::LoaderState::Listening;
    session.connected = true;
    session.step = 1;
    session.step_limit = loader::kConnectedStepLimit;
    return session;
  }

  static std::string Image(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    return bytes;
  }

  FakeHid hid;
  RecordingSleeper sleeper;

 private:
  TempFolder folder_;
  std::filesystem::path previous_;
  std::unique_ptr<loader::LoaderSession> session_;
};

inline const std::string kAck = std::string("WeAct:\x03", 7);

// One row of a search table: the devices on offer and what the search makes of them.
struct SearchCase {
  std::string product_a;  // device on 0x572A, "" for none
  std::string product_b;  // device on 0x572B, "" for none
  loader::LoaderState state;
  std::vector<std::uint16_t> scans;
  std::string line;
};
inline void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.product_a + "|" + c.product_b; }

// One search of `Loader` over the row's devices: both loaders keep the same
// state, pauses and log line, and differ only in their rows.
template <typename Loader>
void CheckSearch(LoaderFixture& fixture, const SearchCase& c) {
  if (!c.product_a.empty()) fixture.hid.AddDevice(contracts::kProductIdA, c.product_a);
  if (!c.product_b.empty()) fixture.hid.AddDevice(contracts::kProductIdB, c.product_b);
  auto& session = fixture.Session();
  Loader(session).FindBootloader();
  EXPECT_EQ(session.state, c.state);
  EXPECT_EQ(session.connected, c.state == loader::LoaderState::Connected);
  EXPECT_EQ(fixture.hid.scanned_pids, c.scans);
  EXPECT_EQ(fixture.sleeper.sleeps, (std::vector<int>{25, 25}));
  const std::vector<std::string> lines = ReadLines(loader::kSendLog);
  EXPECT_EQ(lines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
}

}  // namespace testing_support
