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
  // What a screen reader calls a control without a caption of its own (see
  // AccessibleLabel in form_layout.h); null where its text names it.
  const char* accessible_label;
};

inline constexpr ProgressControlLayout kProgressBarLayout{"UpdateProgress", 264, 388, 130, 18,
                                                          "Update progress"};
inline constexpr ProgressControlLayout kProgressLabelLayout{"ProgressLabel", 264, 362, 366, 22, nullptr};
// Stop ends a running update; right of the USB label, shown while one runs.
// Alt+S presses it, and it takes the focus while it shows.
inline constexpr ProgressControlLayout kStopButtonLayout{"But_Stop", 475, 388, 90, 26, nullptr};
inline constexpr const char* kStopCaption = "&Stop";
// The stall notice: one line under the bottom row, in a dark red that
// draws the eye to a box that has stopped taking bytes.
inline constexpr ProgressControlLayout kStallNoticeLayout{"StallNotice", 16, 419, 600, 20, nullptr};
// The package status (UpdateView::ShowPackageStatus): one line under the
// stall notice, kept apart from the text area, whose lines are the design's.
inline constexpr ProgressControlLayout kPackageStatusLayout{"PackageStatus", 16, 441, 600, 20, nullptr};
struct TextColour {
  unsigned char red, green, blue;
};
inline constexpr TextColour kStallNoticeColour{0xA0, 0x00, 0x00};

}  // namespace box_update
