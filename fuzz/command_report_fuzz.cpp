// The command report builders of both loaders. Input: command arguments, one
// per line, as an update script passes them.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "flash_loader/flash_loader.h"
#include "flash_loader_basic/basic_loader.h"
#include "loader_common/command_reports.h"
#include "tests/fakes/fuzz_hid.h"
#include "tests/fakes/work_folder.h"

namespace {

using fuzz::Check;

// Bounds the work for one input, as each argument is run through both loaders.
constexpr std::size_t kMaxArguments = 16;

// Empty lines are kept as empty arguments, so "A\n\nB" gives "A", "" and "B", and empty input
// gives one empty argument. Input past the sixteenth argument is ignored.
std::vector<std::string> Lines(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < size && lines.size() < kMaxArguments; ++i) {
    if (data[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(data[i]));
    }
  }
  if (lines.size() < kMaxArguments) lines.push_back(line);
  return lines;
}

bool StartsWithPrefix(const hid::Report& report) {
  return std::equal(report.begin(), report.begin() + 6, "WeAct:");
}

// With `first` at the report's size the range is empty and the answer is true, as happens after a
// text of 63 characters.
bool ZeroFrom(const hid::Report& report, std::size_t first) {
  return std::all_of(report.begin() + static_cast<std::ptrdiff_t>(first), report.end(),
                     [](std::uint8_t b) { return b == 0; });
}

// Each argument gets a new device and session, so write_calls counts the writes of this one alone.
// FindBootloader has to run first, since SendCommand sends nothing while unconnected.
void CheckBasic(const std::string& argument) {
  fuzz::FuzzHid hid;
  fuzz::NoSleep sleeper;
  loader::LoaderSession session(hid, sleeper, {});
  loader::BasicLoader basic(session);
  basic.FindBootloader();
  basic.SendCommand(argument);
  if (argument.empty()) {
    Check(hid.write_calls == 0, "basic: empty argument was sent");
    return;
  }
  // The expected numbers come from the same parser the loader uses, so this tests where they are
  // put and whether they are refused, not how they are read.
  const loader::NumericFields fields = loader::ReadNumericFields(argument);
  if (!fields.FitBytes()) {
    Check(hid.write_calls == 0, "basic: number outside a byte was sent");
    return;
  }
  Check(hid.write_calls == 1, "basic: one command, not one write");
  const hid::Report& r = hid.last_written;
  Check(StartsWithPrefix(r), "basic: report lacks the prefix");
  Check(r[6] == static_cast<std::uint8_t>(argument[0]), "basic: wrong command character");
  for (std::size_t i = 0; i < 3; ++i) {
    Check(r[7 + i] == fields.numbers[i], "basic: number not in its byte");
  }
  // The prefix takes six bytes, the command one and the numbers three, so the rest starts at byte
  // 10.
  Check(ZeroFrom(r, 10), "basic: bytes after the numbers not zero");
}

// A new loader has no signature yet, so the prefix of a numeric report must still be in place.
void CheckFlash(const std::string& argument) {
  fuzz::FuzzHid hid;
  fuzz::NoSleep sleeper;
  loader::LoaderSession session(hid, sleeper, {});
  loader::FlashLoader flash(session);
  flash.FindBootloader();
  flash.SendCommand(argument);
  if (argument.empty()) {
    Check(hid.write_calls == 0, "flash: empty argument was sent");
    return;
  }
  const hid::Report& r = hid.last_written;
  if (argument[0] == 'T' || argument[0] == 't') {
    const std::string_view text = std::string_view(argument).substr(1);
    if (text.size() > 63) {
      Check(hid.write_calls == 0, "flash: text too long for a report was sent");
      return;
    }
    Check(hid.write_calls == 1, "flash: text command not written once");
    // Characters are compared as unsigned bytes; where char is signed, one above 127 would be
    // negative and never equal its byte.
    Check(std::equal(text.begin(), text.end(), r.begin(),
                     [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; }),
          "flash: text not at the start");
    if (!text.empty()) Check(r[text.size()] == 0x0A, "flash: text not ended by a line feed");
    // For "Tab" the text takes bytes 0 and 1 and the line feed byte 2, so zeros start at byte 3. A
    // lone "T" has no line feed and must be zero from the start.
    Check(ZeroFrom(r, text.empty() ? 0 : text.size() + 1), "flash: text report not zero-filled");
    return;
  }
  if (hid.write_calls == 0) {
    // Only a number outside a byte, in an argument with a comma, excuses a missing write; an
    // argument without a comma is always sent.
    Check(argument.find(',') != std::string::npos && !loader::ReadNumericFields(argument).FitBytes(),
          "flash: numeric command not sent without cause");
    return;
  }
  Check(StartsWithPrefix(r), "flash: report lacks the prefix");
  Check(r[6] == static_cast<std::uint8_t>(argument[0]), "flash: wrong command character");
  Check(ZeroFrom(r, 10), "flash: bytes after the numbers not zero");
  if (argument[0] == '-') {
    Check(session.state == loader::LoaderState::AwaitingGo, "flash: '-' did not await go");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::EnterWorkFolderKeepingPaths(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The loaders append to their logs, so the files of the previous input are cleared first.
  fuzz::ClearLoaderFiles();
  for (const std::string& argument : Lines(data, size)) {
    CheckBasic(argument);
    CheckFlash(argument);
  }
  return 0;
}
