/*
 * Moves a fuzzing process into a private temporary folder and gives it byte-exact file access. The
 * rewriting of arguments has to come before the move, because relative paths are resolved against
 * the folder the process is in at that moment. The folder's path is kept in one static, set on
 * entry and read by the exit handler that deletes the tree.
 */
#include "tests/fakes/work_folder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "contracts/file_names.h"

namespace fuzz {
namespace {

std::filesystem::path& Root() {
  static std::filesystem::path root;
  return root;
}

void RemoveRoot() {
  std::error_code ignored;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
  if (!Root().empty()) std::filesystem::remove_all(Root(), ignored);
}

constexpr const char* kPathOptions[] = {
    "-artifact_prefix=",    "-exact_artifact_path=", "-dict=",
    "-merge_control_file=", "-features_dir=",        "-load_coverage_file="};

std::string Absolute(const std::string& path) {
  // The ending slash is kept because libFuzzer puts the artifact prefix straight before the file
  // name: from /a, "out/" becomes "/a/out/".
  const bool folder = !path.empty() && path.back() == '/';
  std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
  if (folder && (absolute.empty() || absolute.back() != '/')) absolute += '/';
  return absolute;
}

}  // namespace

void EnterWorkFolderKeepingPaths(int* argc, char*** argv) {
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  bool has_artifact_prefix = false;
  for (int i = 0; i < *argc; ++i) {
    std::string argument = (*argv)[i];
    if (i > 0 && !argument.empty() && argument[0] != '-') {
      argument = Absolute(argument);
    }
    for (const char* option : kPathOptions) {
      const std::string prefix = option;
      // An option with nothing after its equals sign is left as it is.
      if (argument.rfind(prefix, 0) == 0 && argument.size() > prefix.size()) {
        argument = prefix + Absolute(argument.substr(prefix.size()));
        has_artifact_prefix = has_artifact_prefix || prefix == "-artifact_prefix=";
      }
    }
    texts.push_back(argument);
  }
  if (!has_artifact_prefix) texts.push_back("-artifact_prefix=" + Absolute("./"));
  // Pointers are taken only once texts has stopped growing, since a reallocation could move the
  // characters; both vectors are static because argv refers to them after the return.
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(texts.size());
  *argv = pointers.data();
  EnterWorkFolder();
}

const std::filesystem::path& EnterWorkFolder() {
  // The static initialiser runs once, so later calls return the path without entering the folder
  // again.
  static const std::filesystem::path work = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "box_fuzz_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot create a temporary folder");
    Root() = pattern;
    // Registered after Root() was constructed, so at exit the handler runs before that path is
    // destroyed.
    std::atexit(RemoveRoot);
    const auto folder = Root() / "work";
    std::filesystem::create_directory(folder);
    std::filesystem::current_path(folder);
    return folder;
  }();
  return work;
}

void ClearLoaderFiles() {
  std::error_code ignored;
  for (const char* name :
       {contracts::kSendLog, contracts::kLoadLog, contracts::kParamLog, contracts::kMarkerFile}) {
    std::filesystem::remove(name, ignored);
  }
  std::filesystem::remove(std::filesystem::path("..") / contracts::kMarkerFile, ignored);
}

std::string ReadFileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

}  // namespace fuzz
