// Every harness runs inside a private temporary folder: the code under test
// writes its log files into the working folder (and one marker into its
// parent), and those must neither pile up nor land in the repository.
#pragma once

#include <filesystem>
#include <string>

namespace fuzz {

// Creates <tmp>/box_fuzz_XXXXXX/work on the first call, enters it, and removes
// the whole folder when the process exits normally. Returns the work folder.
const std::filesystem::path& EnterWorkFolder();

// For LLVMFuzzerInitialize of the harnesses that write files: makes the
// paths among libFuzzer's arguments (corpus folders, inputs, artifact and
// dictionary files) absolute, and puts crash artifacts into the folder the
// run was started in, then enters the work folder. Without this, entering
// the work folder would send libFuzzer's own files there as well.
void EnterWorkFolderKeepingPaths(int* argc, char*** argv);

// Removes the loaders' log files and markers, so each input starts clean and
// the files stay small however long the run.
void ClearLoaderFiles();

// The file's bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes);

// Aborts with `what` on stderr: a broken invariant is a finding, as a crash is.
[[noreturn]] void Fail(const char* what);
inline void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

}  // namespace fuzz
