/*
 * Makes a uniquely named folder below the system's temporary folder, optionally works inside it
 * for the object's lifetime, and reads and writes whole files as raw bytes.
 */
#include "tests/fakes/temp_folder.h"

#include <fstream>
#include <random>
#include <sstream>

namespace testing_support {

TempFolder::TempFolder(bool enter) {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  // A name already taken makes create_directory return false, so another number is drawn and no
  // existing folder is adopted.
  do {
    path_ = base / ("box_test_" + std::to_string(random()));
  } while (!std::filesystem::create_directory(path_));
  if (enter) {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
  // Removal needs write access to this folder, which a test may have taken away.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> ReadLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::string content = ReadFile(file);
  std::size_t start = 0;
  for (std::size_t at; (at = content.find('\n', start)) != std::string::npos; start = at + 1) {
    lines.push_back(content.substr(start, at - start));
  }
  // A last line without its line feed still counts: "a\nb" gives two lines, "a\n" one.
  if (start < content.size()) lines.push_back(content.substr(start));
  return lines;
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

}  // namespace testing_support
