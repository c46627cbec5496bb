// The update window's Win32 view: captions, check states, the RichEdit text
// area as lines, docking, and the state while a script runs.
#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "box_update/ports/form_layout.h"
#include "box_update/ports/progress_layout.h"
#include "box_update/win32/update_window_win.h"
#include "tests/fakes/form_fakes.h"

namespace box_update {
namespace {

class UpdateWindowTest : public ::testing::Test {
 protected:
  win32::UpdateWindow window;
};

TEST_F(UpdateWindowTest, StartsAsDesigned) {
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

TEST_F(UpdateWindowTest, CheckBoxesAndRadioButtonsFollowClicks) {
  window.SetVisible(Control::ChBox_1, true);
  window.SetVisible(Control::RadBut_V_1, true);
  SendMessageA(window.ControlHandle(Control::ChBox_1), BM_CLICK, 0, 0);
  SendMessageA(window.ControlHandle(Control::RadBut_V_1), BM_CLICK, 0, 0);
  EXPECT_TRUE(window.IsChecked(Control::ChBox_1));
  EXPECT_TRUE(window.IsChecked(Control::RadBut_V_1));
  EXPECT_FALSE(window.IsChecked(Control::RadBut_V_0));
}

TEST_F(UpdateWindowTest, TextAreaLinesAreParagraphs) {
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

// RTF is told by the same rule as in the Qt window: white space (an editor's
// byte-order-free blank line) may come before the group.
TEST_F(UpdateWindowTest, RichTextIsReadNotShownAsCode) {
  for (const char* before : {"", " \r\n"}) {
    SCOPED_TRACE(testing::PrintToString(before));
    window.LoadText(std::string(before) +
                    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\b Bold\\b0  plain\\par second\\par}");
    // The last \par is the text area's own final paragraph mark.
    EXPECT_EQ(window.TextAreaText(), L"Bold plain\rsecond");
    EXPECT_EQ(window.LineCount(), 2);
    window.AppendLine("verdict");
    EXPECT_EQ(window.TextAreaText(), L"Bold plain\rsecond\rverdict\r");
  }
}

TEST_F(UpdateWindowTest, TypingChangesNothing) {
  window.LoadText("fixed");
  const HWND text_area = window.ControlHandle(Control::RichEdit1);
  SendMessageW(text_area, WM_CHAR, L'x', 0);
  SendMessageW(text_area, WM_CHAR, VK_BACK, 0);
  SendMessageW(text_area, WM_PASTE, 0, 0);
  EXPECT_EQ(window.TextAreaText(), L"fixed");
}

TEST_F(UpdateWindowTest, DockedTextAreaSpansTheClientWidth) {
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
TEST_F(UpdateWindowTest, WhileAScriptRunsOnlyStopTakesInputAndTheWindowStaysOpen) {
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
  // The notice is drawn in its colour of emphasis, other labels in the system's.
  const HDC dc = CreateCompatibleDC(nullptr);
  const auto text_colour = [&](HWND control) {
    SendMessageA(window.Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(control));
    return GetTextColor(dc);
  };
  EXPECT_EQ(text_colour(window.StallNotice()),
            RGB(kStallNoticeColour.red, kStallNoticeColour.green, kStallNoticeColour.blue));
  EXPECT_EQ(text_colour(window.ControlHandle(Control::Lab_USB)), GetSysColor(COLOR_BTNTEXT));
  DeleteDC(dc);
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
TEST_F(UpdateWindowTest, ProgressBarLabelAndTimer) {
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

// Every text reaches the window from UTF-8, the program's own encoding: an
// image named in Cyrillic and Chinese letters shows as such in the progress
// label, not as its bytes read in the ANSI code page ("Ð¿Ñ€Ð¾...").
TEST_F(UpdateWindowTest, TextsComeFromUtf8) {
  const std::string name = "прошивка 固件.v109.bin";
  const std::wstring wide = L"прошивка 固件.v109.bin";
  const auto text_of = [](HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
  };
  window.SetUpdateUnderWay(true);
  ProgressDisplay known;
  known.stage = ProgressStage::Known;
  known.percent = 16;
  known.label = {name, "16 %"};
  window.ShowProgress(known);
  EXPECT_EQ(text_of(window.ProgressLabelHandle()), wide + L" \u00B7 16 %");

  for (const Control control : {Control::Form1, Control::Lab_USB, Control::ChBox_1}) {
    SCOPED_TRACE(static_cast<int>(control));
    window.SetCaption(control, name);
    EXPECT_EQ(text_of(window.ControlHandle(control)), wide);
    EXPECT_EQ(window.Caption(control), name) << "read back as UTF-8 too";
  }
  window.LoadText("");
  window.AppendLine(name);
  EXPECT_EQ(window.TextAreaText(), wide + L"\r");

  // Instructions in plain text: UTF-8, with or without a byte-order mark;
  // bytes that are not UTF-8 are a file of the system's code page, each one
  // letter.
  window.LoadText(name);
  EXPECT_EQ(window.TextAreaText(), wide);
  window.LoadText("\xEF\xBB\xBF" + name);
  EXPECT_EQ(window.TextAreaText(), wide);
  window.LoadText("caf\xE9");
  EXPECT_EQ(window.TextAreaText().substr(0, 3), L"caf");
  EXPECT_EQ(window.TextAreaText().size(), 4U);
}

// The name Windows gives a control: its own text for buttons, check boxes,
// radio buttons, group boxes and labels (a mnemonic's '&' left out); for an
// edit, a list or a progress bar the text of the label just before it in tab
// order.
std::wstring DerivedName(HWND control) {
  char class_name[32] = {};
  GetClassNameA(control, class_name, sizeof class_name);
  const std::string kind = class_name;
  const bool named_by_label = kind == "LISTBOX" || kind == PROGRESS_CLASSA ||
                              kind.find("RichEdit") != std::string::npos ||
                              kind.find("RICHEDIT") != std::string::npos;
  HWND named_by = control;
  if (named_by_label) {
    named_by = GetWindow(control, GW_HWNDPREV);
    GetClassNameA(named_by, class_name, sizeof class_name);
    if (std::string(class_name) != "Static") return L"(no label before it)";
  }
  wchar_t text[256] = {};
  GetWindowTextW(named_by, text, 256);
  std::wstring name = text;
  if (const auto amp = name.find(L'&'); amp != std::wstring::npos) name.erase(amp, 1);
  return name;
}

// What MSAA itself says a control is called (Wine's proxies read the window
// text, so only for controls named by their own text).
std::wstring MsaaName(HWND control) {
  IAccessible* accessible = nullptr;
  if (const HRESULT result =
          AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                     reinterpret_cast<void**>(&accessible));
      FAILED(result)) {
    return L"(no accessible object: " + std::to_wstring(static_cast<unsigned long>(result)) + L")";
  }
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  accessible->get_accName(self, &name);
  std::wstring result = name != nullptr ? name : L"";
  SysFreeString(name);
  accessible->Release();
  return result;
}

// Every control that takes input or names a part of the window has a name a
// screen reader can say.
TEST_F(UpdateWindowTest, EveryControlHasTheNameWindowsDerives) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  const struct {
    HWND control;
    const wchar_t* name;
    bool own_text;
  } cases[] = {
      {window.ControlHandle(Control::But_D), L"DONE", true},
      {window.ControlHandle(Control::GrBox_VER), L"   firmware version ", true},
      {window.ControlHandle(Control::RadBut_V_0), L"0", true},
      {window.ControlHandle(Control::RadBut_V_1), L"-1", true},
      {window.ControlHandle(Control::RadBut_V_2), L"-2", true},
      {window.ControlHandle(Control::ChBox_1), L"1", true},
      {window.ControlHandle(Control::ChBox_B), L"A", true},
      {window.ControlHandle(Control::Lab_USB), L"USB :   ", true},
      {window.ControlHandle(Control::RichEdit1), L"Instructions", false},
      {window.ControlHandle(Control::ListBox1), L"Script lines", false},
      {window.ProgressBarHandle(), L"Update progress", false},
      {window.StopButton(), L"Stop", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
    EXPECT_EQ(DerivedName(c.control), c.name);
    if (c.own_text) {
      EXPECT_EQ(MsaaName(c.control), c.name);
    }
  }
  CoUninitialize();
}

// A keyboard alone reaches DONE and the version choice, and, while a script
// runs, Stop (Alt+S); the arrow keys stay among the version buttons.
TEST_F(UpdateWindowTest, KeyboardReachesDoneTheVersionAndStop) {
  ShowWindow(window.Handle(), SW_SHOWNA);
  window.SetVisible(Control::RadBut_V_1, true);
  const auto tab_stops = [this] {
    std::vector<HWND> stops;
    const HWND first = GetNextDlgTabItem(window.Handle(), nullptr, FALSE);
    for (HWND at = first; at != nullptr && stops.size() < 20;) {
      stops.push_back(at);
      at = GetNextDlgTabItem(window.Handle(), at, FALSE);
      if (at == first) break;
    }
    return stops;
  };
  const HWND done = window.ControlHandle(Control::But_D);
  const HWND version_0 = window.ControlHandle(Control::RadBut_V_0);
  const HWND version_1 = window.ControlHandle(Control::RadBut_V_1);
  EXPECT_EQ(tab_stops(), (std::vector<HWND>{done, version_0}));
  EXPECT_EQ(GetNextDlgGroupItem(window.Handle(), version_0, FALSE), version_1);
  EXPECT_EQ(GetNextDlgGroupItem(window.Handle(), version_1, FALSE), version_0);

  window.SetUpdateUnderWay(true);
  EXPECT_EQ(tab_stops(), (std::vector<HWND>{window.StopButton()}));
  char caption[16] = {};
  GetWindowTextA(window.StopButton(), caption, sizeof caption);
  EXPECT_STREQ(caption, "&Stop");
  window.SetUpdateUnderWay(false);
  EXPECT_EQ(tab_stops(), (std::vector<HWND>{done, version_0}));
}

// Lines appended under rich-text instructions are written in the text area's
// own size, not in the size of the instructions' last paragraph.
TEST_F(UpdateWindowTest, AppendedLinesTakeTheTextAreasSize) {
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
