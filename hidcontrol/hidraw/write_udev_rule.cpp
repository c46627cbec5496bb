// Writes the udev rule into the file its argument names; the build runs it so
// that the rule installed beside the HID library is the bootloader table's.
#include <fstream>
#include <iostream>

#include "hidcontrol/hidraw/udev_rule.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_udev_rule FILE\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << hidcontrol::UdevRule();
  out.close();
  if (!out) {
    std::cerr << "write_udev_rule: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
