// The Qt window's progress: the bar and label under the text area, and the
// timer that asks the logic for the loader's progress while a script runs.
#include <algorithm>

#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "box_update/ports/progress_layout.h"
#include "box_update/qt/rich_text.h"
#include "box_update/qt/update_window_qt.h"

namespace box_update::qt {
namespace {

QRect Geometry(const ProgressControlLayout& layout) {
  return QRect(layout.left, layout.top, layout.width, layout.height);
}

QString JoinedLabel(const std::vector<std::string>& pieces) {
  QStringList texts;
  for (const auto& piece : pieces) texts << FromEightBit(piece);
  return texts.join(QString::fromUtf16(kLabelSeparator));
}

}  // namespace

void UpdateWindow::BuildProgressControls() {
  // The bar takes the hidden DONE button's place.
  progress_bar_ = new QProgressBar(this);
  progress_bar_->setObjectName(QString::fromLatin1(kProgressBarLayout.name));
  progress_bar_->setRange(0, 0);
  progress_bar_->setTextVisible(false);  // the label says it, with the image's name
  progress_bar_->setGeometry(Geometry(kProgressBarLayout));
  progress_bar_->setAccessibleName(QString::fromLatin1(kProgressBarLayout.accessible_label));
  progress_bar_->setToolTip(QStringLiteral("Update under way"));
  progress_bar_->setVisible(false);

  progress_label_ = new QLabel(this);
  progress_label_->setObjectName(QString::fromLatin1(kProgressLabelLayout.name));
  progress_label_->setGeometry(Geometry(kProgressLabelLayout));
  // Selectable, so that its text can be copied (and read by the GUI test).
  progress_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  progress_label_->setVisible(false);

  stop_ = new QPushButton(QString::fromLatin1(kStopCaption), this);
  stop_->setObjectName(QString::fromLatin1(kStopButtonLayout.name));
  stop_->setGeometry(Geometry(kStopButtonLayout));
  stop_->setVisible(false);

  stall_notice_ = new QLabel(this);
  stall_notice_->setObjectName(QString::fromLatin1(kStallNoticeLayout.name));
  stall_notice_->setGeometry(Geometry(kStallNoticeLayout));
  stall_notice_->setWordWrap(true);
  QPalette emphasis = stall_notice_->palette();
  emphasis.setColor(QPalette::WindowText,
                    QColor(kStallNoticeColour.red, kStallNoticeColour.green, kStallNoticeColour.blue));
  stall_notice_->setPalette(emphasis);
  stall_notice_->setVisible(false);

  package_status_ = new QLabel(this);
  package_status_->setObjectName(QString::fromLatin1(kPackageStatusLayout.name));
  package_status_->setGeometry(Geometry(kPackageStatusLayout));
  package_status_->setWordWrap(true);
  package_status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  package_status_->setVisible(false);

  update_timer_ = new QTimer(this);
  update_timer_->setInterval(static_cast<int>(kUpdateTimerInterval.count()));
  connect(update_timer_, &QTimer::timeout, this, [this] {
    if (form_ != nullptr) form_->ProgressTick();
  });
}

// A notice that names its remedy (the permission problem with the rule to
// install) runs to several lines: the label grows downwards, the package
// status moves down under it, and the window grows with them, so that no word
// of the fix is cut off.
void UpdateWindow::FitNotices() {
  const QRect notice = Geometry(kStallNoticeLayout);
  const int notice_height = std::max(notice.height(), stall_notice_->heightForWidth(notice.width()));
  stall_notice_->setGeometry(notice.x(), notice.y(), notice.width(), notice_height);
  int bottom = stall_notice_->isVisibleTo(this) ? notice.y() + notice_height : notice.y();
  const QRect status = Geometry(kPackageStatusLayout);
  const int status_top = std::max(status.y(), bottom + (status.y() - notice.bottom() - 1));
  const int status_height = std::max(status.height(), package_status_->heightForWidth(status.width()));
  package_status_->setGeometry(status.x(), status_top, status.width(), status_height);
  if (package_status_->isVisibleTo(this)) bottom = status_top + status_height;
  constexpr int kMarginBelow = 4;
  if (bottom + kMarginBelow > height()) resize(width(), bottom + kMarginBelow);
}

// Runs while an update is under way; the runner's nested event loop
// dispatches it while the script runs.
void UpdateWindow::SetUpdateTimer(bool under_way) {
  if (under_way) {
    update_timer_->start();
  } else {
    update_timer_->stop();
  }
}

void UpdateWindow::ShowProgress(const ProgressDisplay& progress) {
  switch (progress.stage) {
    case ProgressStage::Unknown:
      progress_bar_->setRange(0, 0);
      break;
    case ProgressStage::Known:
      progress_bar_->setRange(0, 100);
      progress_bar_->setValue(progress.percent);
      break;
    case ProgressStage::Ended:
      progress_bar_->setVisible(false);
      break;
  }
  progress_label_->setText(JoinedLabel(progress.label));
  progress_label_->setVisible(!progress.label.empty());
}

}  // namespace box_update::qt
