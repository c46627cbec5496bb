// The update window in Qt Widgets: the controls of the window's layout, drawn
// where and as the logic (FormEvents) says, with the window's events handed to it.
#pragma once

#include <QWidget>
#include <map>

#include "box_update/ports/form_events.h"
#include "box_update/ports/form_layout.h"
#include "box_update/ports/update_view.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QTimer;

namespace box_update::qt {

class UpdateWindow final : public QWidget, public UpdateView {
 public:
  UpdateWindow();

  // The logic that handles this window's events; set once, before show().
  void Bind(FormEvents& form) { form_ = &form; }

  // UpdateView
  std::string Caption(Control control) const override;
  void SetCaption(Control control, const std::string& text) override;
  void SetVisible(Control control, bool visible) override;
  bool IsChecked(Control control) const override;
  void SetFocus(Control control) override;
  void LoadText(const std::string& content) override;
  void AppendLine(const std::string& text) override;
  void DeleteFirstLine() override;
  int LineCount() const override;
  void SetTextFontSize(int points) override;
  void DockTextAreaTop(int height) override;
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  void SetUpdateUnderWay(bool under_way) override;
  void ShowProgress(const ProgressDisplay& progress) override;
  void ShowStallNotice(const std::string& text) override;
  void ShowPackageStatus(const std::string& text) override;
  bool Confirm(const std::string& question) override;
  void CloseWindow() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void ConnectEvents();
  QWidget* Widget(Control control) const;
  void Activated();
  void BuildProgressControls();
  // Stacks the stall notice and the package status under the bottom row and
  // grows the window so that neither is cut off.
  void FitNotices();
  void SetUpdateTimer(bool under_way);

  FormEvents* form_ = nullptr;
  std::map<Control, QWidget*> widgets_;
  QTextEdit* text_area_ = nullptr;
  QProgressBar* progress_bar_ = nullptr;  // busy while the stage is unknown, else how far the loader is
  QLabel* progress_label_ = nullptr;
  QPushButton* stop_ = nullptr;
  QLabel* stall_notice_ = nullptr;
  QLabel* package_status_ = nullptr;
  QTimer* update_timer_ = nullptr;
  int docked_height_ = 0;  // 0 while the text area keeps its designed place
  bool under_way_ = false;
};

}  // namespace box_update::qt
