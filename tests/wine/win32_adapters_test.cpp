// The Win32 adapters against the real system calls (under Wine in CI): the
// HID library binding, the registry port, the hidden notification window and
// the script runner.
#include <windows.h>
#include <dbt.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "box_update/logic/usb_monitor.h"
#include "box_update/win32/device_source_win.h"
#include "box_update/win32/process_runner_win.h"
#include "box_update/win32/registry_win.h"
#include "hidaccess/hid_library.h"
#include "platform/program_folder.h"
#include "tests/fakes/memory_registry.h"
#include "tests/fakes/temp_folder.h"

namespace box_update {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

const std::string kGuid = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

std::string InterfaceName(const std::string& device, const std::string& instance) {
  return "\\\\?\\USB#" + device + "#" + instance + "#" + kGuid;
}

// ---- HID library binding ----

TEST(HidBinding, BindsTheLibraryBesideTheProgram) {
  std::string error;
  EXPECT_TRUE(hid::BoundHidLibrary::Bind(platform::ProgramFolder() / VIRTUAL_LIBRARY, error)) << error;
}

TEST(HidBinding, NamesWhatIsMissing) {
  struct Case {
    fs::path file;
    const char* named;
  };
  const Case cases[] = {
      {platform::ProgramFolder() / INCOMPLETE_LIBRARY, "HIDwriteDevice"},
      {platform::ProgramFolder() / "no_such_folder" / "HIDcontrol.dll", "no_such_folder"},
      // A bare name would be searched for (working directory, PATH): refused.
      {"HIDcontrol.dll", "not an absolute path"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(hid::BoundHidLibrary::Bind(c.file, error)) << c.file;
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
}

// ---- the hidden notification window ----

struct Notifications {
  explicit Notifications(RegistryPort& registry) : monitor(registry) {
    monitor.OnUsbChange = [this](bool arrival, std::string desc, std::string stor_desc,
                                 std::string stor_name) {
      events.push_back((arrival ? "+" : "-") + desc + "|" + stor_desc + "|" + stor_name);
    };
    monitor.OnVolumeChange = [this](bool arrival, std::string drive) {
      events.push_back((arrival ? "+" : "-") + drive);
    };
    source.Attach(monitor);
  }

  void Send(WPARAM code, const std::vector<std::uint8_t>& record) {
    SendMessageA(source.WndHandle(), WM_DEVICECHANGE, code,
                 record.empty() ? 0 : reinterpret_cast<LPARAM>(record.data()));
  }

  TUsbClass monitor;
  win32::WindowsDeviceSource source;
  std::vector<std::string> events;
};

TEST(DeviceSource, IsAHiddenTopLevelToolWindow) {
  MemoryRegistry registry;
  Notifications n(registry);
  const HWND window = n.source.WndHandle();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetParent(window), nullptr);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_TRUE(GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  // Every other message gets the default handling.
  EXPECT_TRUE(SetWindowTextA(window, "probe"));
  char text[16] = {};
  EXPECT_EQ(GetWindowTextA(window, text, sizeof text), 5);
}

TEST(DeviceSource, HandsDeviceChangesToTheMonitor) {
  MemoryRegistry registry;
  registry.SetString(std::string(kUsbEnumKey) + "\\VID_0483&PID_572A\\0001", "DeviceDesc",
                     "@input.inf,%hid.devicedesc%;USB Input Device");
  Notifications n(registry);
  const auto record = DeviceInterfaceRecord(InterfaceName("VID_0483&PID_572A", "0001"));
  n.Send(DBT_DEVICEARRIVAL, record);
  n.Send(DBT_DEVICEQUERYREMOVE, record);  // not handled
  n.Send(DBT_DEVNODES_CHANGED, {});       // no record at all
  n.Send(DBT_DEVICEREMOVECOMPLETE, record);
  n.Send(DBT_DEVICEARRIVAL, VolumeRecord(0x4));
  EXPECT_EQ(n.events, (std::vector<std::string>{"+@input.inf,%hid.devicedesc%;USB Input Device||",
                                                "-@input.inf,%hid.devicedesc%;USB Input Device||", "+C:"}));
}

// ---- the registry port, against keys the test stage wrote into the registry ----

class SystemRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("BOX_WINE_REGISTRY_KEYS") == nullptr) {
      GTEST_SKIP() << "the keys are written by scripts/test.d/wine.sh";
    }
  }
  win32::WindowsRegistry registry;
};

TEST_F(SystemRegistry, ReadsStringsListsKeysAndClosesThem) {
  const auto key = registry.OpenKeyForReading(std::string(kUsbEnumKey) + "\\VID_0483&PID_572A");
  ASSERT_TRUE(key);
  EXPECT_EQ(registry.ListSubKeys(*key), std::vector<std::string>{"BOXTEST01"});
  registry.CloseKey(*key);

  const auto device = registry.OpenKeyForReading(std::string(kUsbEnumKey) + "\\vid_0483&pid_572a\\boxtest01");
  ASSERT_TRUE(device);
  const StringValue desc = registry.ReadString(*device, "devicedesc");
  EXPECT_EQ(desc.kind, ValueRead::String);
  EXPECT_EQ(desc.text, "@input.inf,%hid.devicedesc%;USB Input Device");
  EXPECT_EQ(registry.ReadString(*device, "Capabilities").kind, ValueRead::WrongType);
  EXPECT_EQ(registry.ReadString(*device, "NoSuchValue").kind, ValueRead::Missing);
  EXPECT_TRUE(registry.ListSubKeys(*device).empty());
  registry.CloseKey(*device);

  EXPECT_FALSE(registry.OpenKeyForReading(std::string(kUsbEnumKey) + "\\VID_FFFF&PID_FFFF"));
}

TEST_F(SystemRegistry, TheMonitorFindsDeviceAndStorageTexts) {
  TUsbClass monitor(registry);
  std::string desc, stor_desc, stor_name;
  monitor.ReadUsbNames(InterfaceName("VID_0483&PID_572A", "BOXTEST01"), desc, stor_desc, stor_name);
  EXPECT_EQ(desc, "@input.inf,%hid.devicedesc%;USB Input Device");
  EXPECT_EQ(stor_desc, "");
  monitor.ReadUsbNames(InterfaceName("VID_1234&PID_0001", "STOR77"), desc, stor_desc, stor_name);
  EXPECT_EQ(desc, "@usbstor.inf,%usbstor.devicedesc%;USB Mass Storage Device");
  EXPECT_EQ(stor_desc, "@disk.inf,%disk_devdesc%;Disk drive");
  EXPECT_EQ(stor_name, "Box Test USB Device");
}

TEST_F(SystemRegistry, ANotificationCarriesTheRegistryText) {
  Notifications n(registry);
  n.Send(DBT_DEVICEARRIVAL, DeviceInterfaceRecord(InterfaceName("VID_0483&PID_572A", "BOXTEST01")));
  EXPECT_EQ(n.events, std::vector<std::string>{"+@input.inf,%hid.devicedesc%;USB Input Device||"});
}

// ---- the script runner ----

// A window whose messages, once dispatched, let the script go on.
class Doorbell {
 public:
  explicit Doorbell(fs::path file) : file_(std::move(file)) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = &Proc;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.lpszClassName = "BoxTestDoorbell";
    RegisterClassA(&window_class);
    window_ = CreateWindowExA(0, "BoxTestDoorbell", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              window_class.hInstance, nullptr);
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~Doorbell() { DestroyWindow(window_); }
  void Ring() { PostMessageA(window_, WM_APP, 0, 0); }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_APP) {
      auto* self = reinterpret_cast<Doorbell*>(GetWindowLongPtrA(window, GWLP_USERDATA));
      WriteFile(self->file_, "go");
      return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
  }
  fs::path file_;
  HWND window_ = nullptr;
};

TEST(ProcessRunner, RunsTheScriptInItsFolderAndDispatchesMessagesWhileWaiting) {
  TempFolder folder(false);
  // The script waits (for a bounded number of rounds) for a file that only a
  // dispatched window message creates, then says whether it came.
  WriteFile(folder.path() / "wait.bat",
            "@echo off\r\n"
            "set /a n=0\r\n"
            ":wait\r\n"
            "if exist go.txt goto seen\r\n"
            "set /a n+=1\r\n"
            "if %n% lss 20000 goto wait\r\n"
            "echo timeout> result.txt\r\n"
            "goto :eof\r\n"
            ":seen\r\n"
            "echo seen> result.txt\r\n");
  Doorbell doorbell(folder.path() / "go.txt");
  doorbell.Ring();
  const fs::path previous = fs::current_path();
  fs::current_path(folder.path());
  win32::WindowsProcessRunner runner;
  const bool started = runner.Run({"wait.bat", folder.path(), true, true});
  fs::current_path(previous);
  EXPECT_TRUE(started);
  EXPECT_EQ(ReadFile(folder.path() / "result.txt"), "seen\r\n");
}

// The runner a timer stops once the sleeper has written its process id; a
// named CALLBACK function, as the 32-bit timer procedure must be stdcall.
win32::WindowsProcessRunner* g_running = nullptr;
fs::path g_pid_file;

void CALLBACK StopOnceTheSleeperRuns(HWND, UINT, UINT_PTR, DWORD) {
  std::error_code error;
  if (g_running != nullptr && fs::file_size(g_pid_file, error) > 0 && !error && g_running->Stop()) {
    g_running = nullptr;
  }
}

// Stop, while Run waits, ends the script and the program it started: the
// sleeper would otherwise run for a minute.
TEST(ProcessRunner, StopEndsTheScriptAndTheProgramsItStarted) {
  TempFolder folder(false);
  // The sleeper beside the script, named without a folder: cmd reads a .bat
  // in the OEM code page, which a checkout's folder name may not fit.
  fs::copy_file(platform::ProgramFolder() / "win_sleeper.exe", folder.path() / "win_sleeper.exe");
  WriteFile(folder.path() / "stop.bat",
            "@echo off\r\nwin_sleeper.exe sleeper.pid\r\necho finished> result.txt\r\n");
  win32::WindowsProcessRunner runner;
  EXPECT_FALSE(runner.Stop()) << "nothing runs yet";
  g_running = &runner;
  g_pid_file = folder.path() / "sleeper.pid";
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, &StopOnceTheSleeperRuns);
  const fs::path previous = fs::current_path();
  fs::current_path(folder.path());  // as box_update runs them: from _tmp_
  EXPECT_TRUE(runner.Run({"stop.bat", folder.path(), true, true}));
  fs::current_path(previous);
  KillTimer(nullptr, timer);
  EXPECT_EQ(g_running, nullptr) << "Stop never succeeded";
  g_running = nullptr;
  EXPECT_FALSE(fs::exists(folder.path() / "result.txt")) << "the script went on";
  const DWORD pid = static_cast<DWORD>(std::stoul(ReadFile(g_pid_file)));
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process != nullptr) {
    EXPECT_EQ(WaitForSingleObject(process, 5000), WAIT_OBJECT_0) << "the sleeper is left";
    CloseHandle(process);
  }
  EXPECT_FALSE(runner.Stop()) << "nothing runs any more";
}

TEST(ProcessRunner, AScriptThatCannotStartIsReported) {
  TempFolder folder;
  win32::WindowsProcessRunner runner;
  EXPECT_FALSE(runner.Run({"missing.bat", folder.path(), true, true}));
}

}  // namespace
}  // namespace box_update
