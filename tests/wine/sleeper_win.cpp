// Stands for a loader that an update script starts and that would run long:
// writes its process id into the file named by its argument, then sleeps a
// minute.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) return 2;
  std::fprintf(file, "%lu", GetCurrentProcessId());
  std::fclose(file);
  Sleep(60000);
  return 0;
}
