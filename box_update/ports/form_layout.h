// The update window as designed, for the toolkits that build it: positions and
// sizes in pixels at 96 dpi (left and top relative to the parent's client
// area), initial captions and visibility. The window font is a sans-serif face
// of 16 px; the window has a system menu only (no minimise or maximise box),
// the system button-face colour, and can be resized.
#pragma once

#include <array>

#include "box_update/ports/update_view.h"

namespace box_update {

inline constexpr const char* kDesignedTitle = "DOF Kavorin STM update v.15 ";

// What kind of control each one is, as the class library names them.
enum class ControlKind { Form, Label, ListBox, RichEdit, Button, CheckBox, GroupBox, RadioButton };

struct ControlLayout {
  Control control;
  ControlKind kind;
  Control parent;  // Form1 for the window's own controls
  int left, top, width, height;
  const char* caption;
  bool visible;
  int font_px;  // 0: the window font
  bool checked;
};

inline constexpr std::array<ControlLayout, 14> kFormLayout{{
    {Control::Form1, ControlKind::Form, Control::Form1, 421, 252, 639, 472, kDesignedTitle, true, 16, false},
    {Control::Lab_USB, ControlKind::Label, Control::Form1, 400, 384, 62, 24, "USB :   ", true, 19, false},
    {Control::Lab_4, ControlKind::Label, Control::Form1, 32, 232, 5, 24, "", false, 19, false},
    {Control::Label2, ControlKind::Label, Control::Form1, 8, 376, 48, 20, "Label2", false, 0, false},
    {Control::Lab_OK_4, ControlKind::Label, Control::Form1, 130, 260, 5, 24, "", false, 19, false},
    {Control::ListBox1, ControlKind::ListBox, Control::Form1, 400, 144, 97, 41, "", false, 0, false},
    {Control::RichEdit1, ControlKind::RichEdit, Control::Form1, 0, 152, 586, 201, "RichEdit1", false, 0,
     false},
    {Control::But_D, ControlKind::Button, Control::Form1, 264, 376, 123, 41, "DONE", true, 0, false},
    {Control::ChBox_1, ControlKind::CheckBox, Control::Form1, 528, 384, 57, 17, "1", false, 0, false},
    {Control::ChBox_B, ControlKind::CheckBox, Control::Form1, 96, 384, 57, 17, "A", false, 0, false},
    {Control::GrBox_VER, ControlKind::GroupBox, Control::Form1, 16, 364, 241, 53, "   firmware version ",
     true, 0, false},
    {Control::RadBut_V_0, ControlKind::RadioButton, Control::GrBox_VER, 8, 24, 89, 17, "0", true, 0, true},
    {Control::RadBut_V_1, ControlKind::RadioButton, Control::GrBox_VER, 112, 24, 41, 17, "-1", false, 0,
     false},
    {Control::RadBut_V_2, ControlKind::RadioButton, Control::GrBox_VER, 176, 24, 41, 17, "-2", false, 0,
     false},
}};

// A control's row of the layout.
constexpr const ControlLayout& LayoutOf(Control control) {
  for (const ControlLayout& layout : kFormLayout) {
    if (layout.control == control) return layout;
  }
  return kFormLayout[0];
}

// The name a screen reader says for a control that shows no caption to be
// named by (a text area, a list); null where the control's own caption names
// it. Qt sets it as the accessible name; the Win32 window puts it in a hidden
// label just before the control, where Windows looks for such a control's name.
constexpr const char* AccessibleLabel(Control control) {
  switch (control) {
    case Control::ListBox1:
      return "Script lines";
    case Control::RichEdit1:
      return "Instructions";
    default:
      return nullptr;
  }
}

// The controls' names, which the toolkits give their widgets so that tests
// and accessibility tools find each control.
constexpr const char* ControlName(Control control) {
  switch (control) {
    case Control::Form1:
      return "Form1";
    case Control::Lab_USB:
      return "Lab_USB";
    case Control::Lab_4:
      return "Lab_4";
    case Control::Label2:
      return "Label2";
    case Control::Lab_OK_4:
      return "Lab_OK_4";
    case Control::ListBox1:
      return "ListBox1";
    case Control::RichEdit1:
      return "RichEdit1";
    case Control::But_D:
      return "But_D";
    case Control::ChBox_1:
      return "ChBox_1";
    case Control::ChBox_B:
      return "ChBox_B";
    case Control::GrBox_VER:
      return "GrBox_VER";
    case Control::RadBut_V_0:
      return "RadBut_V_0";
    case Control::RadBut_V_1:
      return "RadBut_V_1";
    case Control::RadBut_V_2:
      return "RadBut_V_2";
  }
  return "";
}

}  // namespace box_update
