// Where the window shows an update's progress, beside the designed controls
// (form_layout.h): the bar where the hidden DONE button was, left of the USB
// label, and the label on the row above them, under the text area. Pixels at
// 96 dpi in the window's client area; the label uses the window font.
#pragma once

namespace box_update {

struct ProgressControlLayout {
  const char* name;  // the widget's name, for tests and accessibility tools
  int left, top, width, height;
};

inline constexpr ProgressControlLayout kProgressBarLayout{"UpdateUnderWay", 264, 388, 130, 18};
inline constexpr ProgressControlLayout kProgressLabelLayout{"ProgressLabel", 264, 362, 366, 22};

}  // namespace box_update
