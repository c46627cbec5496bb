// Where the window shows an update's progress, beside the designed controls
// (form_layout.h): the bar where the hidden DONE button was, left of the USB
// label, and the label on the row above them, under the text area; the Stop
// button right of the USB label and a stall notice under the bottom row. Pixels at
// 96 dpi in the window's client area; the label uses the window font.
#pragma once

namespace box_update {

struct ProgressControlLayout {
  const char* name;  // the widget's name, for tests and accessibility tools
  int left, top, width, height;
};

inline constexpr ProgressControlLayout kProgressBarLayout{"UpdateProgress", 264, 388, 130, 18};
inline constexpr ProgressControlLayout kProgressLabelLayout{"ProgressLabel", 264, 362, 366, 22};
// Stop ends a running update; right of the USB label, shown while one runs.
inline constexpr ProgressControlLayout kStopButtonLayout{"But_Stop", 475, 388, 90, 26};
inline constexpr const char* kStopCaption = "Stop";
// The stall notice: one line under the bottom row, in a dark red that
// draws the eye to a box that has stopped taking bytes.
inline constexpr ProgressControlLayout kStallNoticeLayout{"StallNotice", 16, 419, 600, 20};
struct TextColour {
  unsigned char red, green, blue;
};
inline constexpr TextColour kStallNoticeColour{0xA0, 0x00, 0x00};

}  // namespace box_update
