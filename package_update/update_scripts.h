// The update scripts a package holds: box_update runs one, in _tmp_, when the
// bootloader arrives, and judges the update by what it leaves (the markers
// _load_Y.tmp and _load_T.tmp for _load_2_tmp.bat, the load log for the
// others). Windows scripts are .bat files with CR LF line ends; Linux scripts
// are /bin/sh scripts under the same names.
#pragma once

#include <string>

#include "package_update/description.h"

namespace package {

struct ScriptPlan {
  std::string name;     // one of kScriptNames with its version prefix
  std::string image;    // the image's name in the package
  std::string version;  // "0", "-1" or "-2", for the comment
  bool windows = false;
  LoaderChoice loader = LoaderChoice::Flash;
  // Version 0 judges a second transfer: v_107_5_enc.bin when the package has
  // it; a script judged by the load log otherwise sends the image twice.
  bool second_transfer = false;
  bool has_second_image = false;
};

// The script's text. Its second line always names the image between double
// quotes, where box_update reads the label.
std::string ScriptText(const ScriptPlan& plan);

// Seconds a script waits after a complete image before the next loader run:
// the box restarts after an image, and a loader started at once meets the
// bootloader that is leaving. The loader's own search then waits for the box
// to come back.
inline constexpr int kRestartPauseSeconds = 2;

}  // namespace package
