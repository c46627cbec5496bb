// The flash verdict's reading of the load log and the script's tmp files.
// Input: a flags byte, then the contents of HID_Load.log, _load_Y.tmp and
// _load_T.tmp, separated by zero bytes.
//   bits 0-1: the script that ran (_load_2, _load_2-2, _load_3, 1_load_3)
//   bit 2:    version "0" chosen      bit 3: v_107_5_enc.bin present
//   bits 4-6: which of the three files exist
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/file_names.h"
#include "tests/fakes/form_ports.h"
#include "tests/fakes/work_folder.h"

namespace {

using fuzz::Check;

// The order is part of the input format: entry i belongs to flag bit 4 + i and to part i of the
// text.
constexpr const char* kFiles[] = {contracts::kLoadLog, contracts::kImageMarker,
                                  contracts::kSecondImageMarker};
// Indexed by flag bits 0-1, so reordering the entries changes what stored inputs mean.
const std::string kScripts[] = {contracts::kMainScript, contracts::kScript2_2, contracts::kScript3,
                                std::string("1") + contracts::kScript3};

std::vector<std::string> Parts(std::string_view text) {
  // There are three parts whatever the input holds, so indexing by file number stays in range;
  // text that was not given is empty.
  std::vector<std::string> parts(3);
  std::size_t part = 0;
  for (const char c : text) {
    // Only the first two zero bytes separate. Later ones belong to the third file, so "a", 0, "b",
    // 0, "c", 0, "d" ends with a part of three bytes.
    if (c == '\0' && part < 2) {
      ++part;
    } else {
      parts[part].push_back(c);
    }
  }
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const auto parts = Parts(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

  fuzz::MemoryForm window;
  window.view.checked[box_update::Control::RadBut_V_0] = (flags & 4) != 0;
  if (flags & 8) window.files.files[contracts::kSecondImage] = "image";
  for (int i = 0; i < 3; ++i) {
    // A missing file and an empty one are different cases: a clear bit drops the file even if text
    // was given, a set bit with no text creates it empty. Flags 0x50 create the first and the
    // third.
    if (flags & (16 << i)) window.files.files[kFiles[i]] = parts[static_cast<std::size_t>(i)];
  }
  // Taken before the removal, because handling it may delete files and the checks below ask what
  // there was to read.
  const auto before = window.files.files;
  // The removal is judged only against an open run, so the flag and the script name must be set
  // before UsbChange.
  window.form.Run_Flag = true;
  window.form.Bat_Run = kScripts[flags & 3];

  // Six lines, which the line counts checked below build on.
  window.view.lines = {"instructions 1", "2", "3", "4", "5", "6"};
  window.form.UsbChange(false, "", "", "");
  Check(window.view.errors.empty(), "the verdict raised an error");
  Check(!window.view.appended.empty(), "no verdict line");
  const std::string& verdict = window.view.appended.front();
  const bool failed = verdict.find("-??") != std::string::npos;
  if (failed) {
    // Six instruction lines plus the verdict make 7.
    Check(window.view.appended.size() == 1 && window.view.lines.size() == 7,
          "a failed verdict added more than its line, or removed one");
  } else {
    Check(verdict.find(" Update successfully completed.") != std::string::npos,
          "a good verdict without its closing words");
    // The verdict was appended at index 6, so finding it at index 1 means five lines left from the
    // top. One instruction line, the verdict and nine closing lines make 11.
    Check(window.view.lines.size() == 11 && window.view.lines[1] == verdict,
          "the verdict did not stay under the last instruction line");
    Check(window.view.lines.back().find(box_update::ClosingWebAddress()) != std::string::npos,
          "closing message without the web page");
    bool any_read = false;
    // Looks in the earlier snapshot, since a file that was read may be gone by now.
    for (const char* file : kFiles) any_read = any_read || before.count(file) > 0;
    Check(any_read, "success judged without any file to read");
  }
  // The main script, index 0, is left out: this rule is checked for the other three only.
  // Comparing counts also catches a log that appears where none was.
  if (failed && (flags & 3) != 0) {
    Check(window.files.files.count(contracts::kLoadLog) == before.count(contracts::kLoadLog),
          "the load log of a failed update was deleted");
  }
  Check(!window.form.Run_Flag && window.form.Bat_Run.empty(), "the run was not closed");

  const std::size_t lines = window.view.appended.size();
  // The first removal closed the run, so a repeated one must find nothing left to judge.
  window.form.UsbChange(false, "", "", "");
  Check(window.view.appended.size() == lines, "a second removal added a second verdict");
  return 0;
}
