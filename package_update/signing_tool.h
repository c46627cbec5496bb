// The port to the tool that makes and verifies Authenticode signatures
// (osslsigncode). The tool works on files; the port stages the bytes it
// needs in a private folder of its own and reads its result back, so the
// logic keeps working on a package in memory.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace package {

struct ToolArgument {
  std::string text;
  bool staged = false;  // `text` names a staged file: the tool gets that file's path
};

struct ToolRun {
  std::vector<ToolArgument> arguments;        // after the tool's own name
  std::map<std::string, std::string> staged;  // file name -> bytes, written before the tool starts
  std::string result;                         // a staged name read back afterwards; empty: none
  std::chrono::seconds limit{60};             // the tool is stopped after this long
};

struct ToolOutcome {
  enum class Ended { Exited, NotStarted, TimedOut } ended = Ended::Exited;
  int exit_code = -1;
  std::string output;                 // standard output and error together, the start of them
  std::optional<std::string> result;  // the result file's bytes, when the tool wrote it
};

class SigningToolPort {
 public:
  virtual ~SigningToolPort() = default;
  virtual ToolOutcome Run(const ToolRun& run) = 0;
};

}  // namespace package
