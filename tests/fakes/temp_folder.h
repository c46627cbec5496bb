// A fresh temporary folder that is the working folder while the object lives.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

class TempFolder {
 public:
  // With `enter`, the working folder moves into it (and back at the end).
  explicit TempFolder(bool enter = true);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

std::string ReadFile(const std::filesystem::path& file);
std::vector<std::string> ReadLines(const std::filesystem::path& file);  // split on 0x0A
void WriteFile(const std::filesystem::path& file, const std::string& bytes);

}  // namespace testing_support
