/*
 * Counts a process group's live members by parsing the stat line of each process under /proc.
 */
#include "box_update/qt/process_group.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace box_update::qt {

int LiveProcessesInGroup(pid_t group) {
  int live = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Entries without a readable stat, such as /proc/meminfo or a process that has just gone, are
    // skipped.
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid pgrp ...": comm may hold blanks and parentheses.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    // From "7 (a) b) S 1 7" this reads state S, parent 1 and group 7.
    std::istringstream fields(line.substr(close + 1));
    char state = 0;
    long parent = 0;
    long process_group = 0;
    if (fields >> state >> parent >> process_group && process_group == group && state != 'Z' &&
        state != 'X') {
      ++live;
    }
  }
  return live;
}

}  // namespace box_update::qt
