// The Qt window as the logic's view, and the script runner, on Qt's offscreen
// platform (no display needed). The logic behind the window is tested in
// tests/box_update/window_logic_test.cpp.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <fstream>
#include <string>

#include "box_update/logic/usb_monitor.h"
#include "box_update/portable/no_registry.h"
#include "box_update/ports/form_layout.h"
#include "box_update/ports/progress_layout.h"
#include "box_update/qt/device_sources.h"
#include "box_update/qt/process_group.h"
#include "box_update/qt/process_runner_qt.h"
#include "box_update/qt/update_window_qt.h"
#include "contracts/presence_line.h"
#include "tests/fakes/form_fakes.h"
#include "tests/fakes/temp_folder.h"

namespace {

using box_update::Control;
using box_update::qt::UpdateWindow;

TEST(UpdateWindow, BuildsTheDesignedLayout) {
  UpdateWindow window;
  EXPECT_EQ(window.Caption(Control::Form1), box_update::kDesignedTitle);
  EXPECT_EQ(window.pos(), QPoint(421, 252));
  for (const auto& layout : box_update::kFormLayout) {
    // Form1 is the window itself, so findChild could not return it; its caption and position are
    // checked above.
    if (layout.control == Control::Form1) continue;
    SCOPED_TRACE(box_update::ControlName(layout.control));
    const auto* widget = window.findChild<QWidget*>(box_update::ControlName(layout.control));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), QRect(layout.left, layout.top, layout.width, layout.height));
    // The window is never shown here, so isVisible would be false throughout; isVisibleTo tells
    // whether the widget would appear along with the window.
    EXPECT_EQ(widget->isVisibleTo(&window), layout.visible);
    EXPECT_EQ(window.IsChecked(layout.control), layout.checked);
    if (layout.control != Control::RichEdit1 && layout.control != Control::ListBox1) {
      EXPECT_EQ(window.Caption(layout.control), layout.caption);
    }
    if (layout.font_px > 0) {
      EXPECT_EQ(widget->font().pixelSize(), layout.font_px);
    }
  }
  // The parent matters because a child's geometry counts from its parent's corner, and because
  // disabling the group box then disables the radio button too.
  EXPECT_EQ(window.findChild<QWidget*>("RadBut_V_1")->parentWidget(),
            window.findChild<QWidget*>("GrBox_VER"));
}

TEST(UpdateWindow, TextAreaLinesAreParagraphs) {
  UpdateWindow window;
  // \line breaks a line inside its paragraph, so this text has three paragraphs, the second being
  // "two" and "still two" together. The closing \par must not add an empty fourth.
  window.LoadText("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\b one\\b0\\par two\\line still two\\par three\\par}");
  EXPECT_EQ(window.LineCount(), 3);
  window.AppendLine(" verdict");
  EXPECT_EQ(window.LineCount(), 4);
  // The two deletions take away "one" and then both lines of the second paragraph, which leaves
  // "three" and the verdict.
  window.DeleteFirstLine();
  window.DeleteFirstLine();
  const auto* area = window.findChild<QTextEdit*>("RichEdit1");
  EXPECT_EQ(area->toPlainText(), QString("three\n verdict"));
  for (int i = 0; i < 5; ++i) window.DeleteFirstLine();  // more than there are
  EXPECT_EQ(window.LineCount(), 0);
  // A QTextDocument keeps one block even when it is empty. The new line has to fill that block;
  // starting another would put a blank line in front of it.
  window.AppendLine("first");
  EXPECT_EQ(area->toPlainText(), QString("first"));
}

TEST(UpdateWindow, PlainTextAndFontSize) {
  UpdateWindow window;
  // The bytes fc and df are ü and ß in Latin-1 but do not form valid UTF-8. The literal is split
  // because the "e" would otherwise be read as a further hex digit of \xdf.
  window.LoadText(
      "Gr\xfc\xdf"
      "e\r\nzwei");  // Latin-1, not UTF-8
  window.SetTextFontSize(19);
  const auto* area = window.findChild<QTextEdit*>("RichEdit1");
  EXPECT_EQ(area->toPlainText(), QString::fromUtf8("Grüße\nzwei"));
  EXPECT_EQ(area->document()->defaultFont().pointSize(), 19);
}

TEST(UpdateWindow, DockedTextAreaFollowsTheWidth) {
  UpdateWindow window;
  // A visible widget gets its resize event at once, while a hidden one gets it only when shown, so
  // the geometry below depends on this call.
  window.show();
  window.DockTextAreaTop(360);
  window.resize(800, 500);
  const auto* area = window.findChild<QTextEdit*>("RichEdit1");
  EXPECT_EQ(area->geometry(), QRect(0, 0, 800, 360));
}

TEST(UpdateWindow, UpdateUnderWayRefusesInputAndClosingAsTheLogicSays) {
  UpdateWindow window;
  box_update_test::FakeFormEvents logic;
  window.Bind(logic);
  logic.may_close = false;
  window.SetUpdateUnderWay(true);
  EXPECT_FALSE(window.findChild<QWidget*>("GrBox_VER")->isEnabled());
  EXPECT_FALSE(window.findChild<QWidget*>("But_D")->isEnabled());
  EXPECT_TRUE(window.findChild<QProgressBar*>("UpdateProgress")->isVisibleTo(&window));
  // Sending the event directly lets the test read the answer from it afterwards. A QCloseEvent
  // starts out accepted, so the refusal shows that the window asked the logic and then ignored the
  // event.
  QCloseEvent refused;
  QApplication::sendEvent(&window, &refused);
  EXPECT_FALSE(refused.isAccepted());
  EXPECT_EQ(logic.close_queries, 1);

  logic.may_close = true;
  window.SetUpdateUnderWay(false);
  EXPECT_TRUE(window.findChild<QWidget*>("GrBox_VER")->isEnabled());
  EXPECT_FALSE(window.findChild<QProgressBar*>("UpdateProgress")->isVisibleTo(&window));
  QCloseEvent accepted;
  QApplication::sendEvent(&window, &accepted);
  EXPECT_TRUE(accepted.isAccepted());
}

// After a success the verdict and the whole closing message are in sight
// together, below instructions that bring their own (smaller) sizes.
TEST(UpdateWindow, VerdictAndClosingMessageInSightTogether) {
  UpdateWindow window;
  window.show();
  window.DockTextAreaTop(360);
  window.SetTextFontSize(19);
  // RTF counts \fs in half points: \fs32 is 16 points and \fs24 is 12, both below the 19 set
  // before. The text has six paragraphs, "Verdict:" being the last.
  window.LoadText(
      "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\pard\\sa120\\fs32 Put the box into its bootloader\\par"
      "\\fs24 one\\par two\\par three\\par four\\par Verdict:\\par}");
  window.AppendLine("firmware: Y-ok ;T-ok ; Update successfully completed.");
  // Six paragraphs and the verdict make seven; after five deletions "Verdict:" and the verdict
  // line remain. The nine lines added next bring the area to eleven blocks, so blocks - 10 is
  // index 1, the verdict, and blocks - 1 is the last line.
  for (int i = 0; i < 5; ++i) window.DeleteFirstLine();
  for (const char* line :
       {"", " You have applied this update", " to this control box.", "",
        " If you have a 6DOF system, please perform", " the same procedure for each of your control boxes.",
        "", " Now you can proceed to:", "  https://example.com/control-box/tools"}) {
    window.AppendLine(line);
  }
  // Lets pending layout and scrolling happen before positions are measured.
  QApplication::processEvents();
  auto* area = window.findChild<QTextEdit*>("RichEdit1");
  const QRect view = area->viewport()->rect();
  // cursorRect answers in viewport coordinates, which is why it is compared with the viewport's
  // rectangle. Both ends of the block are tested, since a wrapped paragraph could start in sight
  // and end outside it.
  const auto in_sight = [&](int block) {
    QTextCursor cursor(area->document()->findBlockByNumber(block));
    const QRect first = area->cursorRect(cursor);
    cursor.movePosition(QTextCursor::EndOfBlock);
    const QRect last = area->cursorRect(cursor);
    return view.contains(first) && view.contains(last);
  };
  const int blocks = area->document()->blockCount();
  EXPECT_TRUE(in_sight(blocks - 10)) << "the verdict";
  EXPECT_TRUE(in_sight(blocks - 1)) << "the web address";
}

// The bar and label below the text area follow the logic's stages, and the
// update timer runs exactly while an update is under way.
TEST(UpdateWindow, ProgressBarLabelAndTimer) {
  UpdateWindow window;
  box_update_test::FakeFormEvents logic;
  window.Bind(logic);
  const auto* bar = window.findChild<QProgressBar*>("UpdateProgress");
  const auto* label = window.findChild<QLabel*>("ProgressLabel");
  auto* timer = window.findChild<QTimer*>();
  ASSERT_TRUE(bar && label && timer);
  EXPECT_FALSE(timer->isActive());

  window.SetUpdateUnderWay(true);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 250);
  // Fires the signal by hand, so exactly one tick is counted without waiting out the 250 ms
  // interval.
  QMetaObject::invokeMethod(timer, "timeout");
  EXPECT_EQ(logic.timer_ticks, 1);
  window.ShowProgress({});
  // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator in place of a
  // percentage.
  EXPECT_EQ(bar->maximum(), 0) << "busy while unknown";
  EXPECT_FALSE(label->isVisibleTo(&window));

  box_update::ProgressDisplay known;
  known.stage = box_update::ProgressStage::Known;
  known.percent = 37;
  known.label = {"box_fw.v108.bin", "37 %", "12 s left"};
  window.ShowProgress(known);
  EXPECT_EQ(bar->maximum(), 100);
  EXPECT_EQ(bar->value(), 37);
  EXPECT_TRUE(bar->isVisibleTo(&window));
  // The three label parts are joined by a middle dot with a space on either side; the single part
  // further down stands without any.
  EXPECT_EQ(label->text(), QString::fromUtf8("box_fw.v108.bin \u00B7 37 % \u00B7 12 s left"));
  EXPECT_TRUE(label->isVisibleTo(&window));

  window.SetUpdateUnderWay(false);
  EXPECT_FALSE(timer->isActive());
  box_update::ProgressDisplay ended;
  ended.stage = box_update::ProgressStage::Ended;
  ended.label = {"Update step ended."};
  window.ShowProgress(ended);
  // At the end the bar goes, but the label stays to carry the closing text.
  EXPECT_FALSE(bar->isVisibleTo(&window));
  EXPECT_EQ(label->text(), QString("Update step ended."));
}

// The stall notice shows only while it has something to say, in its colour of
// emphasis (the Win32 window draws the same one).
TEST(UpdateWindow, StallNoticeStandsOut) {
  UpdateWindow window;
  window.SetUpdateUnderWay(true);
  const auto* notice = window.findChild<QLabel*>(box_update::kStallNoticeLayout.name);
  ASSERT_NE(notice, nullptr);
  window.ShowStallNotice("No progress for 15 s.");
  EXPECT_TRUE(notice->isVisibleTo(&window));
  EXPECT_EQ(notice->text(), QString("No progress for 15 s."));
  const auto& colour = box_update::kStallNoticeColour;
  EXPECT_EQ(notice->palette().color(QPalette::WindowText), QColor(colour.red, colour.green, colour.blue));
  // An empty text is the way to take the notice away; there is no separate call for hiding it.
  window.ShowStallNotice("");
  EXPECT_FALSE(notice->isVisibleTo(&window));
  window.SetUpdateUnderWay(false);
}

// The permission notice carries its remedy at the end: all of it must show.
TEST(UpdateWindow, LongStallNoticeShowsWhole) {
  UpdateWindow window;
  window.SetUpdateUnderWay(true);
  const auto* notice = window.findChild<QLabel*>(box_update::kStallNoticeLayout.name);
  ASSERT_NE(notice, nullptr);
  const std::string text =
      "The box was found but could not be used: HID scan: no permission to open /dev/hidraw0 (USB "
      "0483:572a): install the udev rule 70-control-box.rules and plug the box in again";
  window.ShowStallNotice(text);
  // heightForWidth gives the height the wrapped text needs at the present width. The notice has to
  // grow past its designed height for that, yet stay within the window's lower edge.
  EXPECT_GE(notice->height(), notice->heightForWidth(notice->width()));
  EXPECT_GT(notice->height(), box_update::kStallNoticeLayout.height);
  EXPECT_LE(notice->geometry().bottom(), window.rect().bottom());
  window.SetUpdateUnderWay(false);
}

// A keyboard alone reaches DONE, then the version choice; while a script runs
// the focus is on Stop (the only control that takes input), and Alt+S presses it.
TEST(UpdateWindow, KeyboardReachesDoneTheVersionAndStop) {
  UpdateWindow window;
  window.show();
  // QApplication reports a focus widget only while one of its windows is active, so the window is
  // activated and the events are handled before focus is looked at.
  window.activateWindow();
  QApplication::processEvents();
  const auto focused = [] { return QApplication::focusWidget(); };
  window.SetFocus(Control::But_D);
  EXPECT_EQ(focused(), window.findChild<QWidget*>("But_D"));
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(focused(), &tab);
  EXPECT_EQ(focused(), window.findChild<QWidget*>("RadBut_V_0"));

  window.SetUpdateUnderWay(true);
  const auto* stop = window.findChild<QPushButton*>(box_update::kStopButtonLayout.name);
  EXPECT_EQ(focused(), stop);
  EXPECT_EQ(stop->shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
  window.SetUpdateUnderWay(false);
  // Stop is hidden again when the update ends, so the focus has to move to a control that can
  // still be seen.
  ASSERT_NE(focused(), nullptr);
  EXPECT_TRUE(focused()->isVisible()) << "the focus stays on a hidden Stop";
}

// The script can only finish once the event loop has run while Run waited:
// a timer posted before Run creates the file the script waits for.
TEST(QtProcessRunner, RunsTheScriptInItsFolderWhileTheLoopRuns) {
  testing_support::TempFolder folder(false);
  // The loop gives up after 1000 rounds of 0.01 s, some ten seconds. If the event loop never ran,
  // "result" would be missing and the test would fail, not hang.
  testing_support::WriteFile(folder.path() / "_load_2_tmp.bat",
                             "n=0\n"
                             "while [ ! -e go ] && [ $n -lt 1000 ]; do sleep 0.01; n=$((n+1)); done\n"
                             "[ -e go ] && pwd > result\n");
  // A timer of zero fires only when an event loop turns, and none turns between here and Run.
  QTimer::singleShot(0, [&] { testing_support::WriteFile(folder.path() / "go", ""); });
  box_update::qt::QtProcessRunner runner;
  EXPECT_TRUE(runner.Run({"_load_2_tmp.bat", folder.path(), true, true}));
  // canonical resolves links in the temporary folder's path, and the newline is the one pwd
  // prints.
  EXPECT_EQ(testing_support::ReadFile(folder.path() / "result"),
            std::filesystem::canonical(folder.path()).string() + "\n");
}

// Stop ends the script and what it started, while Run waits: a loader that
// would run for a minute is gone with its script, and Run returns.
TEST(QtProcessRunner, StopEndsTheScriptAndEveryProcessItStarted) {
  testing_support::TempFolder folder(false);
  // The background sleep stands for the loader, and `wait` holds the script open beside it. $$ is
  // the shell's own pid, which the check below uses as the number of the script's group.
  testing_support::WriteFile(folder.path() / "_load_2_tmp.bat",
                             "sleep 60 &\n"
                             "echo $$ > group\n"
                             "wait\n"
                             "echo finished > result\n");
  box_update::qt::QtProcessRunner runner;
  EXPECT_FALSE(runner.Stop()) << "nothing runs yet";
  bool stopped = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // The "group" file is written after the sleep was started, so its presence means there is a
    // second process to end. The flag keeps later ticks from calling Stop again after it
    // succeeded.
    if (!stopped && std::filesystem::exists(folder.path() / "group")) stopped = runner.Stop();
  });
  poll.start(10);
  EXPECT_TRUE(runner.Run({"_load_2_tmp.bat", folder.path(), true, true}));
  EXPECT_TRUE(stopped);
  // "result" would be written only if the script got past its `wait`, so its absence shows that
  // the shell was ended too.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "result"));
  const std::string group = testing_support::ReadFile(folder.path() / "group");
  EXPECT_EQ(box_update::qt::LiveProcessesInGroup(std::stoi(group)), 0)
      << "a process of the script's group is left";
  EXPECT_FALSE(runner.Stop()) << "nothing runs any more";
}

// The virtual box's event file: what was there before is history, a line is
// announced one poll after it was read (the box is reachable by then), and a
// file started afresh is read from its beginning.
TEST(VirtualBoxSource, AnnouncesNewLinesOnePollLater) {
  testing_support::TempFolder folder(false);
  const auto events = folder.path() / contracts::kPresenceFile;
  // This line exists before the source is created and attached, so it must never be heard.
  testing_support::WriteFile(events, "arrive 1 572A F HID Bootloader\n");
  box_update::NoRegistry registry;
  box_update::TUsbClass monitor(registry);
  std::vector<std::string> heard;
  monitor.OnUsbChange = [&](bool arrival, std::string desc, std::string, std::string) {
    heard.push_back((arrival ? "+ " : "- ") + desc);
  };
  box_update::qt::VirtualBoxSource source(folder.path());
  source.Attach(monitor);
  // Polling alone is not enough: announcements may sit in the event queue, so each round also
  // handles pending events.
  const auto poll = [&] {
    source.Poll();
    QCoreApplication::processEvents();
  };

  { std::ofstream(events, std::ios::app) << "leave 1 572A\narrive 2 572A F HID-2 Boot"; }
  // The first poll only reads the leave line, and the second announces it. The arrive line still
  // lacks its newline, so it is held back as unfinished.
  poll();
  EXPECT_TRUE(heard.empty());
  poll();
  const std::string hid = "@input.inf,%hid.devicedesc%;USB Input Device";
  EXPECT_EQ(heard, (std::vector<std::string>{"- " + hid}));
  { std::ofstream(events, std::ios::app) << "loader\ngarbage\n"; }
  // "loader" completes the arrive line begun earlier, which is then announced once. "garbage" is
  // no event and adds nothing, so the count is two, not three.
  poll();
  poll();
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard.back(), "+ " + hid);

  // Rewriting leaves the file shorter than what has already been read; that is the sign to start
  // again from its beginning.
  testing_support::WriteFile(events, "leave 2 572A\n");  // shorter: a new file
  poll();
  poll();
  EXPECT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard.back(), "- " + hid);
}

}  // namespace
