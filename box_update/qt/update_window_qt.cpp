/*
 * Puts the form's controls on a Qt window and carries calls both ways between them and the logic.
 * The constructor makes the widgets from the layout table, keeps them in a map keyed by Control,
 * then connects the buttons, whose handlers reach the logic through form_. In the other direction
 * the logic reads and changes captions, text and state by Control, and SetUpdateUnderWay switches
 * the window between idle and busy. Typed characters reach the logic by two paths: the window's
 * own key handler and an event filter on the text area.
 */
#include "box_update/qt/update_window_qt.h"

#include <iostream>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include "box_update/ports/form_layout.h"
#include "box_update/ports/progress_layout.h"
#include "box_update/qt/rich_text.h"

namespace box_update::qt {
namespace {

constexpr const char* kWindowFontFamily = "MS Sans Serif";
constexpr const char* kBoxCaption = "box_update";
// The layout's window size is the outer size of a window with a 4-pixel frame
// and a 23-pixel title bar; Qt sizes the client area.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 31;

// Sized in pixels like the layout's coordinates, so the text keeps its proportion to the controls
// whatever the screen's resolution. The style hint asks for a sans serif face where the named
// family is missing.
QFont WindowFont(int pixels) {
  QFont font(kWindowFontFamily);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  return font;
}

// The new widget belongs to `parent`, which deletes it. A Form yields null; BuildControls deals
// with Form1 before it gets here.
QWidget* MakeControl(ControlKind kind, QWidget* parent) {
  switch (kind) {
    case ControlKind::Label:
      return new QLabel(parent);
    case ControlKind::ListBox:
      return new QListWidget(parent);
    case ControlKind::RichEdit:
      return new QTextEdit(parent);
    case ControlKind::Button:
      return new QPushButton(parent);
    case ControlKind::CheckBox:
      return new QCheckBox(parent);
    case ControlKind::GroupBox:
      return new QGroupBox(parent);
    case ControlKind::RadioButton:
      return new QRadioButton(parent);
    case ControlKind::Form:
      break;
  }
  return nullptr;
}

// True when the key gives exactly one printable UTF-16 unit without Ctrl, Alt or Meta. Backspace
// (0x08), Enter (0x0D) and Delete (0x7F) do not count, nor does a character that takes two units.
bool IsTypedCharacter(const QKeyEvent& event) {
  const QString text = event.text();
  return text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() != 0x7F &&
         (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
}

// A plain top-level QWidget is exposed as a "filler" that a screen reader
// does not announce; this window is a frame with a title.
QAccessibleInterface* WindowAccessible(const QString& /*class_name*/, QObject* object) {
  auto* window = dynamic_cast<UpdateWindow*>(object);
  // Null leaves other objects to Qt's remaining factories.
  return window != nullptr ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

// Call it only after IsTypedCharacter, since it reads the first unit unchecked. é (0xE9) stays one
// byte, while € (0x20AC) becomes '?'.
char EightBit(const QKeyEvent& event) {
  const char16_t c = event.text()[0].unicode();
  return c < 0x100 ? static_cast<char>(c) : '?';
}

}  // namespace

UpdateWindow::UpdateWindow() : QWidget(nullptr, Qt::Window) {
  // The static's initialiser runs once per process, so a second window would not install the
  // factory again.
  static const bool kAnnouncedAsWindow = [] {
    QAccessible::installFactory(&WindowAccessible);
    return true;
  }();
  (void)kAnnouncedAsWindow;
  // CustomizeWindowHint drops the default title bar set, so minimise and maximise are not asked
  // for.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  // ConnectEvents uses the button widgets and stop_, so they must exist before it runs.
  BuildControls();
  ConnectEvents();
}

// Follows the order of kFormLayout, so a parent has to stand there before its children: Widget()
// gives null for one not made yet, and the child would become a window of its own.
void UpdateWindow::BuildControls() {
  for (const ControlLayout& layout : kFormLayout) {
    if (layout.control == Control::Form1) {
      widgets_[Control::Form1] = this;
      setObjectName(QString::fromLatin1(ControlName(Control::Form1)));
      setWindowTitle(QString::fromLatin1(layout.caption));
      setFont(WindowFont(layout.font_px));
      move(layout.left, layout.top);
      // An outer size of 400 by 300 gives a client area of 392 by 269.
      resize(layout.width - kFrameWidth, layout.height - kFrameHeight);
      continue;
    }
    QWidget* widget = MakeControl(layout.kind, Widget(layout.parent));
    widgets_[layout.control] = widget;
    widget->setObjectName(QString::fromLatin1(ControlName(layout.control)));
    widget->setGeometry(layout.left, layout.top, layout.width, layout.height);
    // A control without a size of its own inherits its parent's font.
    if (layout.font_px > 0) widget->setFont(WindowFont(layout.font_px));
    if (const char* label = AccessibleLabel(layout.control)) {
      widget->setAccessibleName(QString::fromLatin1(label));
    }
    SetCaption(layout.control, layout.caption);
    if (auto* radio = qobject_cast<QRadioButton*>(widget)) radio->setChecked(layout.checked);
    if (!layout.visible) widget->setVisible(false);
  }
  text_area_ = static_cast<QTextEdit*>(Widget(Control::RichEdit1));
  text_area_->setFrameShape(QFrame::NoFrame);
  text_area_->setReadOnly(true);
  text_area_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // With the focus in the text area, key presses go there first; the filter lets the logic see
  // them before it does.
  text_area_->installEventFilter(this);
  text_area_->setPlainText(QStringLiteral("RichEdit1"));
  static_cast<QListWidget*>(Widget(Control::ListBox1))->setStyleSheet("QListWidget::item { height: 20px; }");
  BuildProgressControls();
}

void UpdateWindow::ConnectEvents() {
  // form_ is looked up at each click, not here, so the buttons can be connected before a form is
  // bound.
  const auto on_click = [this](Control control, void (FormEvents::*handler)()) {
    connect(static_cast<QAbstractButton*>(Widget(control)), &QAbstractButton::clicked, this, [this, handler] {
      if (form_ != nullptr) (form_->*handler)();
    });
  };
  on_click(Control::But_D, &FormEvents::But_DClick);
  on_click(Control::ChBox_1, &FormEvents::ChBox_1Click);
  on_click(Control::ChBox_B, &FormEvents::ChBox_BClick);
  connect(stop_, &QPushButton::clicked, this, [this] {
    if (form_ != nullptr) form_->But_StopClick();
  });
}

// Null for a control the layout did not create.
QWidget* UpdateWindow::Widget(Control control) const {
  const auto found = widgets_.find(control);
  return found != widgets_.end() ? found->second : nullptr;
}

// Each Qt class keeps its caption under another name, hence the casts. A control without one, such
// as the list box, gives an empty string; the text area gives its whole text. The result is UTF-8,
// even where SetCaption was given Latin-1.
std::string UpdateWindow::Caption(Control control) const {
  QWidget* widget = Widget(control);
  QString text;
  if (widget == this) {
    text = windowTitle();
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    text = label->text();
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    text = button->text();
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    text = group->title();
  } else if (widget == text_area_) {
    text = text_area_->toPlainText();
  }
  return text.toStdString();
}

// Unlike Caption, this has no branch for the text area: its content goes through LoadText and the
// line methods.
void UpdateWindow::SetCaption(Control control, const std::string& caption) {
  QWidget* widget = Widget(control);
  const QString text = FromEightBit(caption);
  if (widget == this) {
    setWindowTitle(text);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    group->setTitle(text);
  }
}

// The window itself is left out: RunBoxUpdate shows it and CloseWindow closes it.
void UpdateWindow::SetVisible(Control control, bool visible) {
  if (QWidget* widget = Widget(control); widget != nullptr && widget != this) {
    widget->setVisible(visible);
  }
}

// False for a control that is missing or is not a checkable button.
bool UpdateWindow::IsChecked(Control control) const {
  const auto* button = qobject_cast<const QAbstractButton*>(Widget(control));
  return button != nullptr && button->isCheckable() && button->isChecked();
}

void UpdateWindow::SetFocus(Control control) {
  QWidget* widget = Widget(control);
  // isVisibleTo(this) also holds before the window is shown, so the logic can choose the focus
  // that early.
  if (widget != nullptr && widget->isVisibleTo(this) && widget->isEnabled()) widget->setFocus();
}

void UpdateWindow::LoadText(const std::string& content) {
  LoadInto(*text_area_->document(), content);
  // Shows the text from its beginning, wherever the cursor stood.
  text_area_->moveCursor(QTextCursor::Start);
}

void UpdateWindow::AppendLine(const std::string& text) {
  QTextDocument* document = text_area_->document();
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  // An empty document already has a block to write into; a new one would leave a blank line on
  // top. The default formats keep the style of the last paragraph from carrying over.
  if (!document->isEmpty()) cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  cursor.insertText(FromEightBit(text), QTextCharFormat());
  // The verdict is written at the end: keep it in sight.
  text_area_->setTextCursor(cursor);
  text_area_->ensureCursorVisible();
}

void UpdateWindow::DeleteFirstLine() {
  QTextDocument* document = text_area_->document();
  if (document->isEmpty()) return;
  QTextCursor cursor(document->firstBlock());
  // Selecting up to the next block takes the line break along, so the line goes entirely. A sole
  // block has no next one and is only emptied.
  cursor.movePosition(document->blockCount() > 1 ? QTextCursor::NextBlock : QTextCursor::EndOfBlock,
                      QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

// Qt counts one block even in an empty document, which is reported as 0 here. A line wrapped on
// the screen counts once.
int UpdateWindow::LineCount() const {
  const QTextDocument* document = text_area_->document();
  return document->isEmpty() ? 0 : document->blockCount();
}

void UpdateWindow::SetTextFontSize(int points) {
  QFont font = text_area_->font();
  font.setPointSize(points);
  text_area_->setFont(font);  // the document's default font: plain text and unsized runs
}

void UpdateWindow::DockTextAreaTop(int height) {
  // Kept for resizeEvent, which applies it again at each new width.
  docked_height_ = height;
  text_area_->setGeometry(0, 0, width(), docked_height_);
}

void UpdateWindow::ShowMessage(const std::string& text) {
  QMessageBox::information(this, QString::fromLatin1(kBoxCaption), FromEightBit(text));
}

void UpdateWindow::ShowError(const std::string& text) {
  QMessageBox::critical(this, QString::fromLatin1(kBoxCaption), FromEightBit(text));
}

void UpdateWindow::ShowStallNotice(const std::string& text) {
  stall_notice_->setText(FromEightBit(text));
  stall_notice_->setVisible(!text.empty());
  // Comes last because it measures the new text and asks which labels are visible. It is needed
  // for an empty text too, so that the package status moves back up.
  FitNotices();
}

void UpdateWindow::ShowPackageStatus(const std::string& text) {
  if (!text.empty()) std::cerr << "box_update: " << text << '\n';
  package_status_->setText(QString::fromStdString(text));
  package_status_->setVisible(!text.empty());
  FitNotices();
}

// Only a chosen Yes gives true: No is the default button, and Escape answers No as well.
bool UpdateWindow::Confirm(const std::string& question) {
  return QMessageBox::question(this, QString::fromLatin1(kBoxCaption), FromEightBit(question),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

// Closes from the event loop, so the handler that asked for it can return before closeEvent runs.
void UpdateWindow::CloseWindow() {
  QTimer::singleShot(0, this, [this] { close(); });
}

void UpdateWindow::SetUpdateUnderWay(bool under_way) {
  // Repeated calls are dropped, which keeps the override cursor balanced: Qt stacks them, so two
  // starts and one end would leave the busy cursor on.
  if (under_way == under_way_) return;
  under_way_ = under_way;
  for (Control control : {Control::But_D, Control::ChBox_1, Control::ChBox_B, Control::GrBox_VER}) {
    // Disabling the group box also disables the widgets inside it, so they need no entry of their
    // own.
    Widget(control)->setEnabled(!under_way);
  }
  // The empty range makes Qt show a busy bar, in place of a percentage left from an earlier
  // update.
  if (under_way) progress_bar_->setRange(0, 0);
  progress_bar_->setVisible(under_way);
  SetUpdateTimer(under_way);
  // On the way back the controls above are enabled first, so that the focus has somewhere to go
  // when Stop disappears.
  stop_->setVisible(under_way);
  // The other controls are disabled: Stop is the one a keyboard can reach.
  // Hidden again, Qt hands the focus on to the next control.
  if (under_way) stop_->setFocus();
  if (!under_way) stall_notice_->setVisible(false);
  if (under_way) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

// Called from both showEvent and changeEvent, so FormActivate has to bear being called more than
// once.
void UpdateWindow::Activated() {
  if (form_ != nullptr) form_->FormActivate();
}

void UpdateWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window manager may never make the window active (or there may be none).
  QTimer::singleShot(0, this, [this] { Activated(); });
}

void UpdateWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The same event type also reports the loss of activation, which is filtered out here.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) Activated();
}

void UpdateWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (docked_height_ > 0) text_area_->setGeometry(0, 0, width(), docked_height_);
}

void UpdateWindow::closeEvent(QCloseEvent* event) {
  // The logic may refuse; ignoring the event then keeps the window open. A close asked for by
  // CloseWindow passes through here too.
  if (form_ != nullptr && !form_->FormCloseQuery()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void UpdateWindow::keyPressEvent(QKeyEvent* event) {
  if (form_ != nullptr && IsTypedCharacter(*event)) {
    char key = EightBit(*event);
    // `key` is not looked at afterwards, unlike in eventFilter.
    form_->FormKeyPress(key);
  }
  QWidget::keyPressEvent(event);
}

void UpdateWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (form_ != nullptr) form_->FormDblClick();
  QWidget::mouseDoubleClickEvent(event);
}

bool UpdateWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == text_area_ && event->type() == QEvent::KeyPress && form_ != nullptr) {
    const auto& key_event = static_cast<const QKeyEvent&>(*event);
    if (IsTypedCharacter(key_event)) {
      char key = EightBit(key_event);
      form_->RichEdit1KeyPress(key);
      // A typed character is never 0 at first, so 0 means the logic has swallowed it, and true
      // keeps it from the text area. Otherwise the text area handles the key, and one it ignores
      // goes on to keyPressEvent.
      if (key == 0) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace box_update::qt
