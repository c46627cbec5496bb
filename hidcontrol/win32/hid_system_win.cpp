// The Windows HID stack behind the HidSystem port: setupapi finds the HID
// interfaces, hid.dll asks a device for its ids, product string and report
// lengths, and overlapped file I/O moves reports with a bounded wait.
#include <windows.h>
#include <setupapi.h>
// mingw-w64's hid headers declare no C linkage of their own.
extern "C" {
#include <hidsdi.h>
}

#include <algorithm>
#include <vector>

#include "hidaccess/record_layout.h"
#include "hidcontrol/win32/hid_system_win.h"

namespace hidcontrol {
namespace {

// How long a called-off transfer may take to come back before its buffers
// are given up as the system's.
constexpr DWORD kCancelWaitMs = 1000;
// USB string descriptors hold at most 126 characters.
constexpr ULONG kProductChars = 256;

struct CloseFile {
  void operator()(HANDLE handle) const {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using Handle = std::unique_ptr<void, CloseFile>;

Handle Own(HANDLE handle) { return Handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle); }

struct DestroyInfoList {
  void operator()(HDEVINFO list) const { SetupDiDestroyDeviceInfoList(list); }
};
using InfoList = std::unique_ptr<void, DestroyInfoList>;

struct FreePreparsed {
  void operator()(PHIDP_PREPARSED_DATA data) const { HidD_FreePreparsedData(data); }
};
using Preparsed = std::unique_ptr<_HIDP_PREPARSED_DATA, FreePreparsed>;

std::string ToUtf8(const wchar_t* text) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
  out.pop_back();
  return out;
}

// Empty for bytes that are no UTF-8.
std::wstring FromUtf8(const std::string& text) {
  const int length = static_cast<int>(text.size());
  const int chars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (chars <= 0) return {};
  std::wstring out(static_cast<std::size_t>(chars), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), chars);
  return out;
}

// Shared with every other program, so that opening never locks anyone out.
Handle OpenPath(const std::string& path, DWORD access, DWORD flags) {
  const std::wstring wide = FromUtf8(path);
  if (wide.empty()) return nullptr;
  return Own(CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         flags, nullptr));
}

class Transfer {
 public:
  Transfer() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  bool Ready() const { return event_ != nullptr; }

  // Starts the transfer with `start` and waits at most `wait_ms` for it.
  template <typename Start>
  IoResult Run(HANDLE file, unsigned wait_ms, DWORD& done, Start start) {
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_.get();
    ResetEvent(event_.get());
    if (!start(&overlapped_) && GetLastError() != ERROR_IO_PENDING) return IoResult::kFailed;
    bool timed_out = false;
    if (WaitForSingleObject(event_.get(), wait_ms) != WAIT_OBJECT_0) {
      timed_out = true;
      CancelIoEx(file, &overlapped_);
      if (WaitForSingleObject(event_.get(), kCancelWaitMs) != WAIT_OBJECT_0) return IoResult::kStuck;
    }
    // It may have finished just before the cancel took: then it counts.
    if (GetOverlappedResult(file, &overlapped_, &done, FALSE)) return IoResult::kDone;
    const DWORD error = GetLastError();
    return timed_out && error == ERROR_OPERATION_ABORTED ? IoResult::kNothing : IoResult::kFailed;
  }

 private:
  Handle event_;
  OVERLAPPED overlapped_{};
};

class WindowsChannel final : public DeviceChannel {
 public:
  WindowsChannel(Handle file, ReportLengths lengths)
      : file_(std::move(file)), lengths_(lengths), input_(lengths.input) {}
  bool Ready() const { return reading_.Ready() && writing_.Ready(); }

  ReportLengths Lengths() const override { return lengths_; }

  IoResult Write(std::span<const std::uint8_t> framed, unsigned wait_ms) override {
    output_.assign(framed.begin(), framed.end());
    DWORD sent = 0;
    const IoResult result = writing_.Run(file_.get(), wait_ms, sent, [this](OVERLAPPED* overlapped) {
      return WriteFile(file_.get(), output_.data(), static_cast<DWORD>(output_.size()), nullptr, overlapped);
    });
    if (result == IoResult::kDone && sent != output_.size()) return IoResult::kFailed;
    return result;
  }

  IoResult Read(std::span<std::uint8_t> out, unsigned wait_ms, std::size_t& got) override {
    // The system fills our own buffer, which lives as long as this channel,
    // so a read it never gives back cannot write into the caller's memory.
    input_.assign(std::max(lengths_.input, out.size()), 0);
    DWORD read = 0;
    const IoResult result = reading_.Run(file_.get(), wait_ms, read, [this](OVERLAPPED* overlapped) {
      return ReadFile(file_.get(), input_.data(), static_cast<DWORD>(input_.size()), nullptr, overlapped);
    });
    if (result != IoResult::kDone) return result;
    got = std::min<std::size_t>({read, input_.size(), out.size()});
    std::copy_n(input_.begin(), got, out.begin());
    return IoResult::kDone;
  }

 private:
  Handle file_;
  ReportLengths lengths_;
  Transfer reading_;
  Transfer writing_;
  std::vector<std::uint8_t> input_;
  std::vector<std::uint8_t> output_;
};

std::optional<ReportLengths> LengthsOf(HANDLE file) {
  PHIDP_PREPARSED_DATA raw = nullptr;
  if (!HidD_GetPreparsedData(file, &raw)) return std::nullopt;
  Preparsed data(raw);
  HIDP_CAPS caps{};
  if (HidP_GetCaps(data.get(), &caps) != HIDP_STATUS_SUCCESS) return std::nullopt;
  return ReportLengths{caps.InputReportByteLength, caps.OutputReportByteLength};
}

class WindowsHidSystem final : public HidSystem {
 public:
  std::vector<std::string> InterfacePaths() override {
    std::vector<std::string> paths;
    GUID hid_class;
    HidD_GetHidGuid(&hid_class);
    HDEVINFO raw = SetupDiGetClassDevsW(&hid_class, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (raw == INVALID_HANDLE_VALUE) return paths;
    InfoList list(raw);
    SP_DEVICE_INTERFACE_DATA entry{};
    entry.cbSize = sizeof entry;
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces(raw, nullptr, &hid_class, index, &entry); ++index) {
      std::string path = PathOf(raw, entry);
      if (!path.empty()) paths.push_back(std::move(path));
    }
    return paths;
  }

  std::optional<DeviceIds> Ids(const std::string& path) override {
    // No access asked: enough for the attributes, even of a device that
    // another program holds exclusively (keyboards, mice).
    Handle file = OpenPath(path, 0, 0);
    if (!file) return std::nullopt;
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    if (!HidD_GetAttributes(file.get(), &attributes)) return std::nullopt;
    return DeviceIds{attributes.VendorID, attributes.ProductID};
  }

  std::string Product(const std::string& path) override {
    Handle file = OpenPath(path, 0, 0);
    if (!file) return {};
    std::vector<wchar_t> text(kProductChars + 1, L'\0');
    if (!HidD_GetProductString(file.get(), text.data(), kProductChars * sizeof(wchar_t))) return {};
    text.back() = L'\0';  // the call does not promise an ending
    return hid::NarrowTo8Bit(text.data());
  }

  std::unique_ptr<DeviceChannel> Open(const std::string& path) override {
    Handle file = OpenPath(path, GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
    if (!file) return nullptr;
    const std::optional<ReportLengths> lengths = LengthsOf(file.get());
    if (!lengths) return nullptr;
    auto channel = std::make_unique<WindowsChannel>(std::move(file), *lengths);
    if (!channel->Ready()) return nullptr;
    return channel;
  }

 private:
  static std::string PathOf(HDEVINFO list, SP_DEVICE_INTERFACE_DATA& entry) {
    DWORD needed = 0;
    SetupDiGetDeviceInterfaceDetailW(list, &entry, nullptr, 0, &needed, nullptr);
    if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return {};
    // DWORD-aligned storage for the variable-length structure.
    std::vector<DWORD> storage(needed / sizeof(DWORD) + 2, 0);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(list, &entry, detail, needed, nullptr, nullptr)) return {};
    return ToUtf8(detail->DevicePath);
  }
};

}  // namespace

std::unique_ptr<HidSystem> MakeWindowsHidSystem() { return std::make_unique<WindowsHidSystem>(); }

}  // namespace hidcontrol
