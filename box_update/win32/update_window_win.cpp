#include "box_update/win32/update_window_win.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "box_update/ports/form_layout.h"
#include "box_update/win32/wide_text_win.h"
#include "rtf/rtf_reader.h"

namespace box_update::win32 {
namespace {

constexpr const wchar_t* kWindowClass = L"BoxUpdateWindow";
constexpr const wchar_t* kMessageCaption = L"box_update";
constexpr int kFirstControlId = 100;

int ControlId(Control control) { return kFirstControlId + static_cast<int>(control); }

bool IsCheckable(Control c) {
  const ControlKind kind = LayoutOf(c).kind;
  return kind == ControlKind::CheckBox || kind == ControlKind::RadioButton;
}

constexpr int kLabelFontPx = 19;   // the labels' larger face in the design
constexpr int kProgramIconId = 1;  // box_update.rc
// Room kept right of and below the lowest and rightmost controls.
constexpr int kClientMargin = 8;

FontRole FontRoleOf(const ControlLayout& layout) {
  if (layout.kind == ControlKind::RichEdit) return FontRole::TextArea;
  return layout.font_px == kLabelFontPx ? FontRole::Label : FontRole::Window;
}

// The RichEdit of MSFTEDIT.DLL where the system has it, else RichEdit 2.0.
const wchar_t* LoadRichEdit(HMODULE& library) {
  library = LoadLibraryExW(L"msftedit.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library != nullptr) return MSFTEDIT_CLASS;
  library = LoadLibraryExW(L"riched20.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return library != nullptr ? RICHEDIT_CLASSW : nullptr;
}

struct StreamSource {
  std::string_view bytes;
  std::size_t at;
};

DWORD CALLBACK ReadStream(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given) {
  auto* source = reinterpret_cast<StreamSource*>(cookie);
  const std::size_t left = source->bytes.size() - source->at;
  const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(wanted));
  std::copy_n(source->bytes.data() + source->at, n, buffer);
  source->at += n;
  *given = static_cast<LONG>(n);
  return 0;
}

// Programmatic changes of the text area, which the user cannot edit.
class Writable {
 public:
  explicit Writable(HWND text_area) : text_area_(text_area) {
    SendMessageW(text_area_, EM_SETREADONLY, FALSE, 0);
  }
  ~Writable() { SendMessageW(text_area_, EM_SETREADONLY, TRUE, 0); }
  Writable(const Writable&) = delete;
  Writable& operator=(const Writable&) = delete;

 private:
  HWND text_area_;
};

void ReplaceRange(HWND text_area, LONG first, LONG last, const std::wstring& text) {
  CHARRANGE range{first, last};
  SendMessageW(text_area, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  SendMessageW(text_area, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}
// A plain-text file's bytes: UTF-8 where they are that (a byte-order mark
// left out), else a file of the system's eight-bit code page, which is what
// such a file was written in.
std::wstring PlainText(const std::string& bytes) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const std::string text = bytes.rfind(kByteOrderMark, 0) == 0 ? bytes.substr(kByteOrderMark.size()) : bytes;
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0) > 0)
    return Widen(text);
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
  return wide;
}

}  // namespace

UpdateWindow::UpdateWindow() : layout_(kFormLayout[0].font_px, kLabelFontPx) {
  // A Unicode window throughout: its caption, its controls' texts and the
  // messages it gets carry UTF-16, never the ANSI code page.
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = &WndProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kProgramIconId));
  if (window_class.hIcon == nullptr) window_class.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
  window_class.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  window_class.lpszClassName = kWindowClass;
  RegisterClassExW(&window_class);

  const ControlLayout& form = kFormLayout[0];
  window_ = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, Widen(form.caption).c_str(),
                            WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, form.left, form.top,
                            form.width, form.height, nullptr, nullptr, instance, this);
  if (window_ == nullptr) throw std::runtime_error("The window cannot be created");
  CreateControls();
  ApplyDpi(WindowDpi(window_), nullptr);
}

UpdateWindow::~UpdateWindow() {
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (rich_edit_library_ != nullptr) FreeLibrary(rich_edit_library_);
}

void UpdateWindow::CreateControls() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const wchar_t* rich_edit_class = LoadRichEdit(rich_edit_library_);
  if (rich_edit_class == nullptr) throw std::runtime_error("No RichEdit control on this system");
  for (const ControlLayout& layout : kFormLayout) {
    const Control c = layout.control;
    if (c == Control::Form1) continue;
    // Controls inside the group box are the form's children, placed over the
    // box: a group box paints no background of its own for children.
    const ControlLayout& parent_layout = LayoutOf(layout.parent);
    const int left = layout.left + (layout.parent == Control::Form1 ? 0 : parent_layout.left);
    const int top = layout.top + (layout.parent == Control::Form1 ? 0 : parent_layout.top);
    DWORD style = WS_CHILD | (layout.visible ? WS_VISIBLE : 0);
    const DWORD ex_style = 0;
    const wchar_t* window_class = L"BUTTON";
    HWND handle = nullptr;
    const auto menu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(c)));
    const char* caption = layout.caption;
    if (const char* label = AccessibleLabel(c)) {
      NameLabel(label, left, top);
      if (layout.kind == ControlKind::ListBox) caption = label;
    }
    if (layout.kind == ControlKind::RichEdit) {
      style |= ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL;
      handle = CreateWindowExW(0, rich_edit_class, Widen(layout.caption).c_str(), style, left, top,
                               layout.width, layout.height, window_, menu, instance, nullptr);
    } else {
      switch (layout.kind) {
        case ControlKind::Label:
          window_class = L"STATIC";
          style |= SS_LEFT | SS_NOPREFIX;
          break;
        case ControlKind::ListBox:
          window_class = L"LISTBOX";
          style |= LBS_NOINTEGRALHEIGHT | WS_BORDER;
          break;
        case ControlKind::Button:
          style |= BS_PUSHBUTTON | WS_TABSTOP;
          break;
        case ControlKind::CheckBox:
          style |= BS_AUTOCHECKBOX | WS_TABSTOP;
          break;
        case ControlKind::GroupBox:
          // Lying under its radio buttons in tab order too, it ends their
          // group: the arrow keys go round the version buttons only.
          style |= BS_GROUPBOX | WS_GROUP;
          break;
        case ControlKind::RadioButton:
          // The first button starts the group and holds its tab stop.
          style |= BS_AUTORADIOBUTTON | (c == Control::RadBut_V_0 ? WS_GROUP | WS_TABSTOP : 0);
          break;
        case ControlKind::Form:
        case ControlKind::RichEdit:
          break;
      }
      handle = CreateWindowExW(ex_style, window_class, Widen(caption).c_str(), style, left, top, layout.width,
                               layout.height, window_, menu, instance, nullptr);
    }
    if (handle == nullptr) throw std::runtime_error("A control of the window cannot be created");
    controls_[c] = handle;
    layout_.Add(handle, {left, top, layout.width, layout.height}, FontRoleOf(layout));
    if (layout.checked) SendMessageW(handle, BM_SETCHECK, BST_CHECKED, 0);
  }
  // The group box lies under the radio buttons it frames.
  SetWindowPos(controls_.at(Control::GrBox_VER), HWND_BOTTOM, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  CreateProgressControls();
  const HWND text_area = controls_.at(Control::RichEdit1);
  SendMessageW(text_area, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
  SetWindowSubclass(text_area, &TextAreaProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

// A hidden label just before a control without a caption of its own: the
// system names such a control (an edit, a list, a progress bar) after the
// static text that comes before it in tab order.
void UpdateWindow::NameLabel(const char* name, int left, int top) {
  if (CreateWindowExW(0, L"STATIC", Widen(name).c_str(), WS_CHILD | SS_LEFT | SS_NOPREFIX, left, top, 0, 0,
                      window_, nullptr, GetModuleHandleW(nullptr), nullptr) == nullptr) {
    throw std::runtime_error("A label of the window cannot be created");
  }
}

HWND UpdateWindow::ControlHandle(Control control) const {
  if (control == Control::Form1) return window_;
  const auto found = controls_.find(control);
  return found == controls_.end() ? nullptr : found->second;
}

int UpdateWindow::ShowAndRun() {
  ShowWindow(window_, SW_SHOWNORMAL);
  ::UpdateWindow(window_);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageW(window_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

LRESULT CALLBACK UpdateWindow::WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<UpdateWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr || self->window_ == nullptr) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  try {
    return self->Handle(message, wparam, lparam);
  } catch (const std::exception& error) {
    // Nothing may unwind through the system's frames.
    self->ShowError(error.what());
    return 0;
  }
}

LRESULT UpdateWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      if (lparam != 0) OnCommand(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case WM_ACTIVATE: {
      // The default moves the focus to the window; the form's steps then
      // give it to the DONE button.
      const LRESULT result = DefWindowProcW(window_, message, wparam, lparam);
      if (LOWORD(wparam) != WA_INACTIVE && form_ != nullptr) form_->FormActivate();
      return result;
    }
    case WM_CHAR:
      if (form_ != nullptr) {
        char key = static_cast<char>(wparam);
        form_->FormKeyPress(key);
      }
      return 0;
    case WM_LBUTTONDBLCLK:
      if (form_ != nullptr) form_->FormDblClick();
      return 0;
    case WM_SIZE:
      LayOutTextArea();
      return 0;
    case kDpiChangedMessage:
      ApplyDpi(HIWORD(wparam), reinterpret_cast<const RECT*>(lparam));
      return 0;
    case WM_TIMER:
      OnTimer(wparam);
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // Labels, check boxes and radio buttons on the window's button face.
      const auto dc = reinterpret_cast<HDC>(wparam);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      SetTextColor(dc, TextColour(reinterpret_cast<HWND>(lparam)));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_CLOSE:
      if (form_ != nullptr && !form_->FormCloseQuery()) return 0;
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window_, message, wparam, lparam);
  }
}

LRESULT CALLBACK UpdateWindow::TextAreaProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                            UINT_PTR /*id*/, DWORD_PTR data) {
  auto* self = reinterpret_cast<UpdateWindow*>(data);
  if (message == WM_CHAR && self->form_ != nullptr) {
    char key = static_cast<char>(wparam);
    self->form_->RichEdit1KeyPress(key);
    if (key == 0) return 0;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

void UpdateWindow::OnCommand(int id, int code) {
  if (form_ == nullptr || code != BN_CLICKED) return;
  if (id == kStopButtonId) form_->But_StopClick();
  if (id == ControlId(Control::But_D)) form_->But_DClick();
  if (id == ControlId(Control::ChBox_1)) form_->ChBox_1Click();
  if (id == ControlId(Control::ChBox_B)) form_->ChBox_BClick();
}

std::string UpdateWindow::Caption(Control control) const {
  const HWND handle = ControlHandle(control);
  if (handle == nullptr) return {};
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(handle)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(handle, text.data(), static_cast<int>(text.size()))));
  return Narrow(text);
}

void UpdateWindow::SetCaption(Control control, const std::string& text) {
  if (control == Control::RichEdit1) return;  // its text is the content, set by LoadText
  if (const HWND handle = ControlHandle(control)) SetWindowTextW(handle, Widen(text).c_str());
}

void UpdateWindow::SetVisible(Control control, bool visible) {
  if (control == Control::ListBox1) return;  // the line buffer is never shown
  if (const HWND handle = ControlHandle(control)) ShowWindow(handle, visible ? SW_SHOW : SW_HIDE);
}

bool UpdateWindow::IsChecked(Control control) const {
  const HWND handle = ControlHandle(control);
  return IsCheckable(control) && handle != nullptr && SendMessageW(handle, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void UpdateWindow::SetFocus(Control control) {
  const HWND handle = ControlHandle(control);
  if (handle != nullptr && IsWindowVisible(handle) && IsWindowEnabled(handle)) ::SetFocus(handle);
}

void UpdateWindow::LoadText(const std::string& content) {
  const HWND text_area = controls_.at(Control::RichEdit1);
  const bool rtf = rtf::IsRtf(content);
  // RichEdit wants the RTF group first: white space before it is dropped.
  // Plain text goes in as UTF-16, read as the Qt window reads it.
  const std::wstring plain = rtf ? std::wstring() : PlainText(content);
  const std::string_view bytes =
      rtf ? std::string_view(content).substr(content.find('{'))
          : std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size() * sizeof(wchar_t));
  StreamSource source{bytes, 0};
  EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&source), 0, &ReadStream};
  const Writable writable(text_area);
  SendMessageW(text_area, EM_STREAMIN, rtf ? SF_RTF : SF_TEXT | SF_UNICODE,
               reinterpret_cast<LPARAM>(&stream));
  plain_text_ = !rtf;
  // Plain text takes the text area's font; rich text brings its own.
  if (plain_text_ && font_points_ > 0) ApplyFontSize(SCF_ALL);
}

void UpdateWindow::ApplyFontSize(WPARAM which) {
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  format.dwMask = CFM_SIZE;
  format.yHeight = font_points_ * 20;  // twips
  SendMessageW(controls_.at(Control::RichEdit1), EM_SETCHARFORMAT, which, reinterpret_cast<LPARAM>(&format));
}

std::wstring UpdateWindow::TextAreaText() const {
  const HWND text_area = controls_.at(Control::RichEdit1);
  GETTEXTLENGTHEX length_request{GTL_NUMCHARS | GTL_PRECISE, 1200};
  const LRESULT length =
      SendMessageW(text_area, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length_request), 0);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GETTEXTEX request{};
  request.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  request.flags = GT_DEFAULT;
  request.codepage = 1200;
  const LRESULT copied = SendMessageW(text_area, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&request),
                                      reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(std::max<LRESULT>(copied, 0)));
  return text;
}

// The text area's lines are its paragraphs; a paragraph mark at the very end
// adds no line.
int UpdateWindow::LineCount() const {
  const std::wstring text = TextAreaText();
  if (text.empty()) return 0;
  int count = 0;
  for (const wchar_t c : text) count += c == L'\r' ? 1 : 0;
  return text.back() == L'\r' ? count : count + 1;
}

void UpdateWindow::AppendLine(const std::string& line) {
  // Every appended line ends with its own paragraph mark, so that an empty
  // line stays a line of its own.
  const HWND text_area = controls_.at(Control::RichEdit1);
  const std::wstring text = TextAreaText();
  const bool at_line_start = text.empty() || text.back() == L'\r';
  const std::wstring added = (at_line_start ? L"" : L"\r") + Widen(line) + L"\r";
  const auto end = static_cast<LONG>(text.size());
  const Writable writable(text_area);
  ReplaceRange(text_area, end, end, added);
  PlainAppended(end, end + static_cast<LONG>(added.size()));
  ShowTextAreaEnd();
}

// An appended line would take the format of the text before it (the last
// paragraph of rich-text instructions, its spacing included); it is written
// in the text area's own font and size, as the verdict and the closing message
// are meant to be, without space between paragraphs.
void UpdateWindow::PlainAppended(LONG first, LONG last) {
  const HWND text_area = controls_.at(Control::RichEdit1);
  CHARRANGE range{first, last};
  SendMessageW(text_area, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | (font_points_ > 0 ? CFM_SIZE : 0);
  format.dwEffects = CFE_AUTOCOLOR;
  format.yHeight = font_points_ * 20;  // twips
  SendMessageW(text_area, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  PARAFORMAT2 paragraph{};
  paragraph.cbSize = sizeof paragraph;
  paragraph.dwMask = PFM_SPACEBEFORE | PFM_SPACEAFTER;
  SendMessageW(text_area, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&paragraph));
}

// The verdict is written at the end: keep the last line in sight at the
// bottom, with as much above it as fits. The empty paragraph after the last
// line's mark is left out of view, or it would take the verdict's place.
void UpdateWindow::ShowTextAreaEnd() {
  const HWND text_area = controls_.at(Control::RichEdit1);
  const std::wstring text = TextAreaText();
  const auto last = static_cast<LONG>(!text.empty() && text.back() == L'\r' ? text.size() - 1 : text.size());
  SendMessageW(text_area, WM_VSCROLL, SB_TOP, 0);
  CHARRANGE end{last, last};
  SendMessageW(text_area, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
  SendMessageW(text_area, EM_SCROLLCARET, 0, 0);
}

void UpdateWindow::DeleteFirstLine() {
  const HWND text_area = controls_.at(Control::RichEdit1);
  const std::wstring text = TextAreaText();
  const std::size_t mark = text.find(L'\r');
  const auto last = static_cast<LONG>(mark == std::wstring::npos ? text.size() : mark + 1);
  const Writable writable(text_area);
  ReplaceRange(text_area, 0, last, L"");
}

void UpdateWindow::SetTextFontSize(int points) {
  font_points_ = points;
  ApplyFontSize(SCF_DEFAULT);
  if (plain_text_) ApplyFontSize(SCF_ALL);
}

void UpdateWindow::DockTextAreaTop(int height) {
  text_area_docked_ = true;
  text_area_height_ = height;
  LayOutTextArea();
}

void UpdateWindow::LayOutTextArea() {
  if (!text_area_docked_) return;
  RECT client{};
  GetClientRect(window_, &client);
  MoveWindow(controls_.at(Control::RichEdit1), 0, 0, client.right - client.left,
             layout_.Scaled(text_area_height_), TRUE);
}

void UpdateWindow::ApplyDpi(int dpi, const RECT* suggested) {
  layout_.Apply(dpi);
  icons_.Apply(window_, dpi);
  ZoomTextArea(controls_.at(Control::RichEdit1), dpi);
  RECT placed{};
  if (suggested != nullptr) {
    placed = *suggested;
  } else {
    // The design's outer size left room for thinner frames than today's:
    // the client area is the design's, grown where a control would not fit.
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
    const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_EXSTYLE));
    const ControlLayout& form = kFormLayout[0];
    const SIZE frame = WindowSizeForClient({0, 0}, style, ex_style, kDesignDpi);
    const SIZE extent = layout_.DesignedExtent();
    const int width = std::max<int>(form.width - frame.cx, extent.cx + kClientMargin);
    const int height = std::max<int>(form.height - frame.cy, extent.cy + kClientMargin);
    const SIZE size =
        WindowSizeForClient({ScaleToDpi(width, dpi), ScaleToDpi(height, dpi)}, style, ex_style, dpi);
    RECT now{};
    GetWindowRect(window_, &now);
    placed = OnScreen({now.left, now.top}, size);
  }
  SetWindowPos(window_, nullptr, placed.left, placed.top, placed.right - placed.left,
               placed.bottom - placed.top, SWP_NOZORDER | SWP_NOACTIVATE);
  LayOutTextArea();
  InvalidateRect(window_, nullptr, TRUE);
}

void UpdateWindow::ShowMessage(const std::string& text) {
  MessageBoxW(window_, Widen(text).c_str(), kMessageCaption, MB_OK);
}

void UpdateWindow::ShowError(const std::string& text) {
  MessageBoxW(window_, Widen(text).c_str(), kMessageCaption, MB_OK | MB_ICONERROR);
}

void UpdateWindow::SetUpdateUnderWay(bool under_way) {
  under_way_ = under_way;
  // The user's controls take no input meanwhile; the Stop button does, and
  // the window goes on painting.
  for (Control control : {Control::But_D, Control::ChBox_1, Control::ChBox_B, Control::GrBox_VER,
                          Control::RadBut_V_0, Control::RadBut_V_1, Control::RadBut_V_2}) {
    EnableWindow(controls_.at(control), under_way ? FALSE : TRUE);
  }
  ShowUnderWay(under_way);
}

bool UpdateWindow::Confirm(const std::string& question) {
  return MessageBoxW(window_, Widen(question).c_str(), kMessageCaption,
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void UpdateWindow::CloseWindow() { PostMessageW(window_, WM_CLOSE, 0, 0); }

}  // namespace box_update::win32
