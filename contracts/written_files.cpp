#include "contracts/written_files.h"

#include <set>

#include "contracts/file_names.h"
#include "contracts/presence_line.h"
#include "contracts/progress_format.h"

namespace contracts {

bool WrittenByThePrograms(const std::string& path) {
  static const std::set<std::string> kWritten = [] {
    std::set<std::string> names;
    for (const char* name :
         {kSendLog, kLoadLog, kParamLog, kMarkerFile, kImageMarker, kSecondImageMarker, kCheckHidLog,
          kPresenceFile, progress::kProgressFile, progress::kProgressTempFile}) {
      names.insert(std::string(kTmpFolder) + "/" + name);
    }
    // flash_loader_basic leaves its marker in the folder above its own, and a
    // failed run leaves it there.
    names.insert(kMarkerFile);
    return names;
  }();
  return kWritten.count(path) > 0;
}

}  // namespace contracts
