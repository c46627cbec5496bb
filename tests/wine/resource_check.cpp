// Reads back what Explorer shows of the built programs and DLLs: the version
// resource of each (the version in numbers and as text, the product's name, a
// description, the copyright, the file's own name) and, of box_update, the
// icon in the sizes the title bar, the taskbar and Explorer pick from and the
// manifest's per-monitor DPI awareness.
//   resource_check VERSION [--window] FILE [[--window] FILE]...
// (--window: the next file is the window's program)
// Prints what it read, one line a file, and each fault; ends with 0 when
// there is none.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kProduct = L"Control box firmware updater";
// The sizes a multi-size icon must hold: title bar and taskbar from 100 % to
// 200 %, and Explorer's large views.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 256};

int faults = 0;

void Fault(const std::string& file, const std::string& what) {
  std::printf("FAULT %s: %s\n", file.c_str(), what.c_str());
  ++faults;
}

// Paths are kept as UTF-8 (printed as they are) and widened for each call:
// a checkout's folder may hold letters outside the ANSI code page.
std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string Utf8(const wchar_t* wide) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), size, nullptr, nullptr);
  utf8.resize(std::strlen(utf8.c_str()));
  return utf8;
}

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (const wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::wstring StringValue(const std::vector<char>& block, const wchar_t* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) return {};
  return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

void CheckVersion(const std::string& file, const std::string& version) {
  const std::wstring wide = Widen(file);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
  if (size == 0) return Fault(file, "no version resource");
  std::vector<char> block(size);
  if (!GetFileVersionInfoW(wide.c_str(), 0, size, block.data()))
    return Fault(file, "unreadable version resource");
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
      length < sizeof *fixed) {
    return Fault(file, "no fixed file version");
  }
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "%lu.%lu.%lu",
                static_cast<unsigned long>(HIWORD(fixed->dwFileVersionMS)),
                static_cast<unsigned long>(LOWORD(fixed->dwFileVersionMS)),
                static_cast<unsigned long>(HIWORD(fixed->dwFileVersionLS)));
  if (numbers != version || LOWORD(fixed->dwFileVersionLS) != 0)
    Fault(file, std::string("file version ") + numbers);
  if (fixed->dwProductVersionMS != fixed->dwFileVersionMS ||
      fixed->dwProductVersionLS != fixed->dwFileVersionLS) {
    Fault(file, "product version differs from the file version");
  }
  const std::wstring product = StringValue(block, L"ProductName");
  const std::wstring description = StringValue(block, L"FileDescription");
  const std::wstring text_version = StringValue(block, L"FileVersion");
  const std::wstring copyright = StringValue(block, L"LegalCopyright");
  const std::wstring original = StringValue(block, L"OriginalFilename");
  if (product != kProduct) Fault(file, "product name \"" + Narrow(product) + "\"");
  if (description.empty()) Fault(file, "no file description");
  if (text_version != Widen(version) || StringValue(block, L"ProductVersion") != Widen(version)) {
    Fault(file, "version text \"" + Narrow(text_version) + "\"");
  }
  if (copyright.rfind(L"Copyright", 0) != 0) Fault(file, "copyright \"" + Narrow(copyright) + "\"");
  if (_wcsicmp(original.c_str(), Widen(BaseName(file)).c_str()) != 0) {
    Fault(file, "original file name \"" + Narrow(original) + "\"");
  }
  std::printf("%s: %s, \"%s\", %s, %s\n", BaseName(file).c_str(), numbers, Narrow(description).c_str(),
              Narrow(product).c_str(), Narrow(copyright).c_str());
}

// The icon group's sizes (a 0 in the directory is 256), bounds checked
// against the resource's own size.
std::set<int> IconSizes(HMODULE module, const std::string& file) {
  std::set<int> sizes;
  const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  if (found == nullptr) {
    Fault(file, "no icon group 1");
    return sizes;
  }
  const DWORD size = SizeofResource(module, found);
  const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
  constexpr DWORD kHeader = 6;
  constexpr DWORD kEntry = 14;
  if (bytes == nullptr || size < kHeader) {
    Fault(file, "an empty icon group");
    return sizes;
  }
  const DWORD count = bytes[4] | static_cast<DWORD>(bytes[5]) << 8;
  if (size < kHeader + count * kEntry) {
    Fault(file, "an icon group shorter than its entries");
    return sizes;
  }
  for (DWORD i = 0; i < count; ++i) {
    const int width = bytes[kHeader + i * kEntry];
    sizes.insert(width == 0 ? 256 : width);
  }
  return sizes;
}

std::string Manifest(HMODULE module) {
  const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  if (found == nullptr) return {};
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
  return bytes == nullptr ? std::string() : std::string(bytes, SizeofResource(module, found));
}

void CheckWindowProgram(const std::string& file) {
  const HMODULE module =
      LoadLibraryExW(Widen(file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return Fault(file, "cannot be read for its icon");
  const std::set<int> sizes = IconSizes(module, file);
  const std::string manifest = Manifest(module);
  FreeLibrary(module);
  if (manifest.find(">PerMonitorV2") == std::string::npos ||
      manifest.find(">true/pm<") == std::string::npos) {
    Fault(file, "the manifest declares no per-monitor DPI awareness");
  }
  std::string listed;
  for (const int size : sizes) listed += " " + std::to_string(size);
  for (const int wanted : kIconSizes) {
    if (sizes.count(wanted) == 0)
      Fault(file, "no " + std::to_string(wanted) + " px icon (has" + listed + ")");
  }
  std::printf("%s: icon sizes%s\n", BaseName(file).c_str(), listed.c_str());
}

}  // namespace

int main() {
  // The wide command line: the ANSI one turns the folder's other letters into '?'.
  int argc = 0;
  wchar_t** wide_argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> argv;
  for (int i = 0; i < argc; ++i) argv.push_back(Utf8(wide_argv[i]));
  LocalFree(wide_argv);
  if (argc < 3) {
    std::fprintf(stderr, "usage: resource_check VERSION [--window] FILE...\n");
    return 2;
  }
  const std::string version = argv[1];
  bool window = false;
  for (int i = 2; i < argc; ++i) {
    if (argv[i] == "--window") {
      window = true;
      continue;
    }
    CheckVersion(argv[i], version);
    if (window) CheckWindowProgram(argv[i]);
    window = false;
  }
  std::printf(faults == 0 ? "RESOURCES OK\n" : "RESOURCES FAILED\n");
  return faults == 0 ? 0 : 1;
}
