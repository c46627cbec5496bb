/*
 * Finds names that Windows would refuse or change. A path is checked folder by folder and the
 * first problem met is returned, with the folder named when it is not the last part. Collisions
 * are sought separately, over the whole list of paths, since a single name cannot show them.
 */
#include "package_update/windows_names.h"

#include <map>

#include "util/fold_case.h"

namespace package {
namespace {

// CON, PRN, AUX, NUL, COM1-9, LPT1-9: with any extension ("CON.bat") and in
// any case, Windows opens the device of that name.
bool IsDeviceName(const std::string& part) {
  // Cut at the first dot, then stripped of blanks: "con .tar.gz" is judged as "con". "COM0" and
  // "COM10" are not devices here, as one digit from 1 to 9 must follow.
  std::string base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  base = box_update::Folded(base);
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '1' &&
         base[3] <= '9';
}

std::optional<std::string> PartProblem(const std::string& part) {
  for (const char c : part) {
    // Without the cast, bytes of UTF-8 letters would be negative where char is signed and would
    // count as control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) return std::string("holds a control character, which a Windows name cannot hold");
    if (std::string("<>:\"|?*\\").find(c) != std::string::npos) {
      return std::string("holds the character '") + c + "', which a Windows name cannot hold";
    }
  }
  if (!part.empty() && (part.back() == '.' || part.back() == ' ')) {
    return std::string("ends with a ") + (part.back() == '.' ? "full stop" : "blank") +
           ", which Windows drops from a name";
  }
  if (IsDeviceName(part)) {
    return "uses the name of the Windows device " + box_update::Folded(part.substr(0, part.find('.'))) +
           ": Windows opens the device instead of the file";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> WindowsNameProblem(const std::string& path) {
  std::size_t start = 0;
  while (true) {
    const auto end = path.find('/', start);
    const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (auto problem = PartProblem(part)) {
      if (end == std::string::npos) return problem;
      return "its folder \"" + part + "\" " + *problem;
    }
    if (end == std::string::npos) return std::nullopt;
    start = end + 1;
  }
}

std::vector<CaseCollision> CaseCollisions(const std::vector<std::string>& paths) {
  std::vector<CaseCollision> collisions;
  std::map<std::string, std::string> seen;
  for (const auto& path : paths) {
    // The first spelling stays in the map, so three spellings of one path give two collisions,
    // both naming the first. An exact repeat counts too.
    const auto [it, fresh] = seen.emplace(box_update::Folded(path), path);
    if (!fresh) collisions.push_back({it->second, path});
  }
  return collisions;
}

}  // namespace package
