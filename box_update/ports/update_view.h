// What the update window's logic (TForm1) asks of the toolkit that draws it.
// The logic decides every caption, visibility and text; the view only shows
// them and reports the state of the check boxes and radio buttons, which the
// user changes directly.
//
// Blocking: ShowMessage and ShowError are modal and return when the user has
// closed the box; a toolkit may run its event loop nested meanwhile (TForm1
// copes with handlers called from there). Every other operation returns at
// once. Failures: no operation throws; an operation a toolkit cannot carry out
// (focus for a hidden control, deleting a line of an empty text area) does
// nothing.
#pragma once

#include <string>

#include "box_update/ports/progress_display.h"

namespace box_update {

// The window's controls, by their names in the window's layout.
enum class Control {
  Form1,  // the window itself; its caption is the title
  Lab_USB,
  Lab_4,
  Label2,
  Lab_OK_4,
  ListBox1,   // never shown: the line buffer lives in TForm1
  RichEdit1,  // the text area
  But_D,
  ChBox_1,
  ChBox_B,
  GrBox_VER,
  RadBut_V_0,
  RadBut_V_1,
  RadBut_V_2,
};

class UpdateView {
 public:
  virtual ~UpdateView() = default;

  virtual std::string Caption(Control control) const = 0;
  virtual void SetCaption(Control control, const std::string& text) = 0;
  virtual void SetVisible(Control control, bool visible) = 0;
  // Checked state of a check box or radio button; false for other controls.
  virtual bool IsChecked(Control control) const = 0;
  virtual void SetFocus(Control control) = 0;

  // The text area. LoadText replaces its content with a file's bytes, shown as
  // rich text when they hold RTF and as plain text otherwise. Lines are the
  // toolkit's lines of the text area (paragraphs for a rich-text control).
  virtual void LoadText(const std::string& content) = 0;
  virtual void AppendLine(const std::string& text) = 0;
  virtual void DeleteFirstLine() = 0;
  virtual int LineCount() const = 0;
  virtual void SetTextFontSize(int points) = 0;
  // Docks the text area to the top of the client area, full width, following
  // the window's width, `height` pixels high.
  virtual void DockTextAreaTop(int height) = 0;

  // The modal message box.
  virtual void ShowMessage(const std::string& text) = 0;
  // The application's error display, for an error that ended a handler.
  virtual void ShowError(const std::string& text) = 0;

  // True while an update script runs: show that an update is under way and
  // take no input from the user (disable the controls) but the Stop button,
  // which is shown meanwhile and calls FormEvents::But_StopClick, and keep
  // repainting. While under way the view calls FormEvents::ProgressTick every
  // 250 ms.
  virtual void SetUpdateUnderWay(bool under_way) = 0;
  // The update's bar and label below the text area (progress_layout.h): a
  // busy bar while the stage is unknown, a determinate one while it is known,
  // none once the script has ended; the label joined from its pieces.
  virtual void ShowProgress(const ProgressDisplay& progress) = 0;
  // A short notice beside the progress while an update is under way, such as
  // a stall, or after it, a note on its verdict (kept until the next notice);
  // empty for none.
  virtual void ShowStallNotice(const std::string& text) = 0;
  // One line of the window's own, apart from the text area, that says whose
  // signature the package carries or that this build checks none; a screen
  // reader reads it with the window. Also written to the program's log (its
  // standard error). Empty for none.
  virtual void ShowPackageStatus(const std::string& text) = 0;
  // A modal question with Yes and No (modal like ShowMessage); true for Yes.
  virtual bool Confirm(const std::string& question) = 0;
  // Closes the window as the user would, once the current handler has
  // returned (FormEvents::FormCloseQuery is asked again then).
  virtual void CloseWindow() = 0;
};

}  // namespace box_update
