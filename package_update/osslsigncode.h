// The signing tool's port over the real osslsigncode: a child process started
// with an argument vector (no shell), its bytes staged in a private
// temporary folder that is removed afterwards.
#pragma once

#include <string>

#include "package_update/signing_tool.h"

namespace package {

class Osslsigncode : public SigningToolPort {
 public:
  // `program`: found on PATH when it holds no '/'.
  explicit Osslsigncode(std::string program = "osslsigncode") : program_(std::move(program)) {}
  ToolOutcome Run(const ToolRun& run) override;

 private:
  std::string program_;
};

}  // namespace package
