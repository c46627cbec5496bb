// The update window's Win32 view: captions, check states, the RichEdit text
// area as lines, docking, and the state while a script runs.
#include <windows.h>

#include <commctrl.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include "box_update/ports/form_layout.h"
#include "box_update/win32/form_window_win.h"
#include "tests/fakes/form_fakes.h"

namespace box_update {
namespace {

class FormWindowTest : public ::testing::Test {
 protected:
  win32::FormWindow window;
};

TEST_F(FormWindowTest, StartsAsDesigned) {
  EXPECT_EQ(window.Caption(Control::Form1), kDesignedTitle);
  EXPECT_EQ(window.Caption(Control::GrBox_VER), "   firmware version ");
  EXPECT_EQ(window.Caption(Control::Lab_USB), "USB :   ");
  EXPECT_TRUE(window.IsChecked(Control::RadBut_V_0));
  EXPECT_FALSE(window.IsChecked(Control::RadBut_V_1));
  EXPECT_FALSE(window.IsChecked(Control::But_D));
  EXPECT_FALSE(IsWindowVisible(window.ControlHandle(Control::RichEdit1)));
  EXPECT_FALSE(IsWindowVisible(window.ControlHandle(Control::RadBut_V_2)));
  window.SetCaption(Control::Lab_USB, " - - -");
  EXPECT_EQ(window.Caption(Control::Lab_USB), " - - -");
}

TEST_F(FormWindowTest, CheckBoxesAndRadioButtonsFollowClicks) {
  window.SetVisible(Control::ChBox_1, true);
  window.SetVisible(Control::RadBut_V_1, true);
  SendMessageA(window.ControlHandle(Control::ChBox_1), BM_CLICK, 0, 0);
  SendMessageA(window.ControlHandle(Control::RadBut_V_1), BM_CLICK, 0, 0);
  EXPECT_TRUE(window.IsChecked(Control::ChBox_1));
  EXPECT_TRUE(window.IsChecked(Control::RadBut_V_1));
  EXPECT_FALSE(window.IsChecked(Control::RadBut_V_0));
}

TEST_F(FormWindowTest, TextAreaLinesAreParagraphs) {
  window.LoadText("one\r\ntwo\nthree\n");
  EXPECT_EQ(window.LineCount(), 3);
  window.AppendLine("");
  window.AppendLine("four");
  EXPECT_EQ(window.LineCount(), 5);
  EXPECT_EQ(window.TextAreaText(), L"one\rtwo\rthree\r\rfour\r");
  window.DeleteFirstLine();
  window.DeleteFirstLine();
  EXPECT_EQ(window.TextAreaText(), L"three\r\rfour\r");

  window.LoadText("no line end");
  window.AppendLine("added");
  EXPECT_EQ(window.TextAreaText(), L"no line end\radded\r");
  EXPECT_EQ(window.LineCount(), 2);

  window.LoadText("");
  EXPECT_EQ(window.LineCount(), 0);
  window.DeleteFirstLine();
  EXPECT_EQ(window.LineCount(), 0);
  window.AppendLine("x");
  EXPECT_EQ(window.LineCount(), 1);
}

TEST_F(FormWindowTest, RichTextIsReadNotShownAsCode) {
  window.LoadText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\b Bold\\b0  plain\\par second\\par}");
  // The last \par is the text area's own final paragraph mark.
  EXPECT_EQ(window.TextAreaText(), L"Bold plain\rsecond");
  EXPECT_EQ(window.LineCount(), 2);
  window.AppendLine("verdict");
  EXPECT_EQ(window.TextAreaText(), L"Bold plain\rsecond\rverdict\r");
}

TEST_F(FormWindowTest, TypingChangesNothing) {
  window.LoadText("fixed");
  const HWND text_area = window.ControlHandle(Control::RichEdit1);
  SendMessageW(text_area, WM_CHAR, L'x', 0);
  SendMessageW(text_area, WM_CHAR, VK_BACK, 0);
  SendMessageW(text_area, WM_PASTE, 0, 0);
  EXPECT_EQ(window.TextAreaText(), L"fixed");
}

TEST_F(FormWindowTest, DockedTextAreaSpansTheClientWidth) {
  window.DockTextAreaTop(360);
  const auto area = [this] {
    RECT rect{};
    GetWindowRect(window.ControlHandle(Control::RichEdit1), &rect);
    MapWindowPoints(nullptr, window.Handle(), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  };
  RECT client{};
  GetClientRect(window.Handle(), &client);
  EXPECT_EQ(area().left, 0);
  EXPECT_EQ(area().top, 0);
  EXPECT_EQ(area().right, client.right);
  EXPECT_EQ(area().bottom, 360);
  SetWindowPos(window.Handle(), nullptr, 0, 0, 800, 500, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(window.Handle(), &client);
  EXPECT_EQ(area().right, client.right);
}

// While a script runs only Stop takes input; closing is the logic's question.
TEST_F(FormWindowTest, WhileAScriptRunsOnlyStopTakesInputAndTheWindowStaysOpen) {
  box_update_test::FakeFormEvents logic;
  logic.may_close = false;
  window.Bind(logic);
  window.SetUpdateUnderWay(true);
  for (Control c : {Control::But_D, Control::ChBox_1, Control::GrBox_VER, Control::RadBut_V_0}) {
    EXPECT_FALSE(IsWindowEnabled(window.ControlHandle(c)));
  }
  EXPECT_TRUE(IsWindowVisible(window.StopButton()) || !IsWindowVisible(window.Handle()));
  EXPECT_TRUE(IsWindowEnabled(window.StopButton()));
  SendMessageA(window.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window.StopButton()), BN_CLICKED),
               reinterpret_cast<LPARAM>(window.StopButton()));
  EXPECT_EQ(logic.stop_clicks, 1);
  window.ShowStallNotice("stalled");
  char text[64] = {};
  GetWindowTextA(window.StallNotice(), text, sizeof text);
  EXPECT_STREQ(text, "stalled");
  SendMessageA(window.Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(window.Handle()));
  EXPECT_EQ(logic.close_queries, 1);
  window.SetUpdateUnderWay(false);
  EXPECT_TRUE(IsWindowEnabled(window.ControlHandle(Control::But_D)));
  EXPECT_FALSE(IsWindowVisible(window.StopButton()));
  EXPECT_FALSE(IsWindowVisible(window.StallNotice()));
}

// The bar and label under the text area follow the logic's stages; the update
// timer is the window's own and reaches the logic while a script runs.
TEST_F(FormWindowTest, ProgressBarLabelAndTimer) {
  box_update_test::FakeFormEvents logic;
  window.Bind(logic);
  const HWND label = window.ProgressLabelHandle();
  const HWND bar = window.ProgressBarHandle();
  const auto label_text = [label] {
    wchar_t text[128] = {};
    GetWindowTextW(label, text, 128);
    return std::wstring(text);
  };
  window.SetUpdateUnderWay(true);
  EXPECT_NE(GetWindowLongPtrA(bar, GWL_STYLE) & WS_VISIBLE, 0);
  SendMessageA(window.Handle(), WM_TIMER, 1, 0);
  EXPECT_EQ(logic.timer_ticks, 1);

  ProgressDisplay known;
  known.stage = ProgressStage::Known;
  known.percent = 37;
  known.label = {"box_fw.v108.bin", "37 %", "12 s left"};
  window.ShowProgress(known);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 37);
  EXPECT_EQ(label_text(), L"box_fw.v108.bin \u00B7 37 % \u00B7 12 s left");

  window.SetUpdateUnderWay(false);
  SendMessageA(window.Handle(), WM_TIMER, 1, 0);
  EXPECT_EQ(logic.timer_ticks, 2) << "a late tick is the logic's to ignore";
  ProgressDisplay ended;
  ended.stage = ProgressStage::Ended;
  ended.label = {"Update step ended."};
  window.ShowProgress(ended);
  EXPECT_EQ(GetWindowLongPtrA(bar, GWL_STYLE) & WS_VISIBLE, 0);
  EXPECT_EQ(label_text(), L"Update step ended.");
}

// Lines appended under rich-text instructions are written in the text area's
// own size, not in the size of the instructions' last paragraph.
TEST_F(FormWindowTest, AppendedLinesTakeTheTextAreasSize) {
  window.SetTextFontSize(19);
  window.LoadText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24\\b Verdict:\\b0\\par}");
  window.AppendLine("firmware: Y-ok ;");
  const HWND text_area = window.ControlHandle(Control::RichEdit1);
  CHARRANGE verdict{9, 12};
  SendMessageW(text_area, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&verdict));
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  SendMessageW(text_area, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  EXPECT_EQ(format.yHeight, 19 * 20);
  EXPECT_EQ(format.dwEffects & CFE_BOLD, 0u);
}

}  // namespace
}  // namespace box_update
