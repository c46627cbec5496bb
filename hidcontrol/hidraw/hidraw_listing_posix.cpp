/*
 * Answers the listing's questions from the live file system: folder names, resolved links,
 * attribute text and device numbers, looked up afresh on every call with nothing cached. Failures
 * come back as missing or shorter results, not exceptions, because the filesystem calls are given
 * an error_code.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "hidcontrol/hidraw/file_descriptor_posix.h"
#include "hidcontrol/hidraw/hidraw_listing.h"

namespace hidcontrol {
namespace {

// Attribute files hold a line or two; anything longer is no attribute we read.
constexpr std::size_t kMaxAttribute = 4096;

class PosixSysfs final : public SysfsPort {
 public:
  std::vector<std::string> Entries(const std::string& folder) override {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened gives the end iterator at once; an error midway ends the loop
    // and keeps the names gathered so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
      names.push_back(it->path().filename().string());
    }
    return names;
  }

  std::optional<std::string> Resolve(const std::string& link) override {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(link, error);
    if (error) return std::nullopt;
    return real.string();
  }

  std::optional<std::string> Read(const std::string& file) override {
    const Descriptor fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    std::string content(kMaxAttribute, '\0');
    // A device that leaves after the open makes the read fail (ENODEV).
    const ssize_t got = read(fd.get(), content.data(), content.size());
    if (got < 0) return std::nullopt;
    content.resize(static_cast<std::size_t>(got));
    return content;
  }

  std::optional<std::string> CharDevice(const std::string& node) override {
    struct stat info {};
    // stat follows links, and st_rdev is the device the node stands for, not the file system that
    // holds it; major 240 and minor 3 give "240:3".
    if (stat(node.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return std::nullopt;
    return std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
  }
};

}  // namespace

SysfsPort& SystemSysfs() {
  static PosixSysfs sysfs;
  return sysfs;
}

}  // namespace hidcontrol
