/*
 * Builds a USB HID gadget by making folders, writing attribute files and linking the function into
 * a configuration under configfs. Create makes the object first and then runs Build, so when a
 * step fails the destructor removes whatever was already made. Build also finds the report node,
 * and Bind and Unbind then attach the gadget to a device controller and detach it. Errors travel
 * back as text that names the file or step concerned.
 */
#include "virtual_box/gadget_box/configfs_gadget.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "virtual_box/report_descriptor.h"

namespace gbox {
namespace fs = std::filesystem;
namespace {

// Pads to four digits, so 0x483 becomes "0x0483"; six characters and the terminator fit the
// buffer.
std::string Hex4(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(value));
  return text;
}

// configfs takes one write per attribute; a short or failed write is an error.
bool WriteAttribute(const fs::path& file, const std::string& value, std::string& error) {
  std::FILE* out = std::fopen(file.c_str(), "we");
  if (out == nullptr) {
    error = file.string() + ": " + std::strerror(errno);
    return false;
  }
  // Without buffering the value goes to the kernel inside fwrite, so a refusal shows up there and
  // not only at fclose.
  std::setvbuf(out, nullptr, _IONBF, 0);
  // An empty value is not written at all; the file is merely opened and closed.
  const bool written = value.empty() || std::fwrite(value.data(), 1, value.size(), out) == value.size();
  // Saved because fclose may overwrite the errno of a failed write.
  const int saved = errno;
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    error = file.string() + ": " + std::strerror(written ? errno : saved);
    return false;
  }
  return true;
}

// Makes one level only, so the parent must exist. A folder that is already there is no error.
bool MakeFolder(const fs::path& folder, std::string& error) {
  std::error_code code;
  fs::create_directory(folder, code);
  if (code) error = folder.string() + ": " + code.message();
  return !code;
}

void RemoveQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);  // configfs folders go with rmdir, links with unlink
}

}  // namespace

std::unique_ptr<ConfigfsGadget> ConfigfsGadget::Create(const std::string& name,
                                                       const GadgetIdentity& identity, std::string& error) {
  std::error_code code;
  if (!fs::is_directory(kGadgetRoot, code)) {
    error = kGadgetRoot.string() + " is missing (configfs mounted? libcomposite loaded?)";
    return nullptr;
  }
  std::unique_ptr<ConfigfsGadget> gadget(new ConfigfsGadget(kGadgetRoot / name));
  if (fs::exists(gadget->root_, code)) {
    error = gadget->root_.string() + " exists already";
    // An empty root_ makes the destructor return at once, which keeps it from taking apart a
    // gadget that someone else made.
    gadget->root_.clear();  // not ours to remove
    return nullptr;
  }
  if (!gadget->Build(identity, error)) return nullptr;
  return gadget;
}

bool ConfigfsGadget::Build(const GadgetIdentity& identity, std::string& error) {
  const fs::path strings = root_ / "strings/0x409";
  const fs::path config = root_ / "configs/c.1";
  const fs::path function = root_ / "functions/hid.usb0";
  std::string device_number;
  // The && chain stops at the first failure and keeps that step's error. Each folder comes before
  // its attributes because the kernel creates those files when the folder is made.
  const bool built =
      MakeFolder(root_, error) && WriteAttribute(root_ / "idVendor", Hex4(identity.vid), error) &&
      WriteAttribute(root_ / "idProduct", Hex4(identity.pid), error) &&
      WriteAttribute(root_ / "bcdDevice", "0x0200", error) &&
      WriteAttribute(root_ / "bcdUSB", "0x0200", error) && MakeFolder(strings, error) &&
      WriteAttribute(strings / "manufacturer", identity.manufacturer, error) &&
      WriteAttribute(strings / "product", identity.product, error) &&
      WriteAttribute(strings / "serialnumber", identity.serial, error) && MakeFolder(config, error) &&
      MakeFolder(config / "strings/0x409", error) &&
      WriteAttribute(config / "strings/0x409/configuration", "bootloader", error) &&
      WriteAttribute(config / "MaxPower", "100", error) && MakeFolder(function, error) &&
      WriteAttribute(function / "protocol", "0", error) &&
      WriteAttribute(function / "subclass", "0", error) &&
      WriteAttribute(function / "report_length", "64", error) &&
      WriteAttribute(
          function / "report_desc",
          std::string(reinterpret_cast<const char*>(vbox::kReportDescriptor), sizeof vbox::kReportDescriptor),
          error);
  if (!built) return false;
  // One report per 1 ms frame at full speed, where the kernel lets us choose.
  std::error_code code;
  if (fs::exists(function / "interval", code) && !WriteAttribute(function / "interval", "1", error)) {
    return false;
  }
  // The link comes after the function's attributes, since the kernel refuses to change them once
  // the function is part of a configuration.
  fs::create_symlink(function, config / "hid.usb0", code);
  if (code) {
    error = "linking the HID function: " + code.message();
    return false;
  }
  std::ifstream dev(function / "dev");
  std::string major;
  unsigned minor = 0;
  // The attribute reads "major:minor"; "236:0" leaves minor 0 and so the node /dev/hidg0. The
  // major number is read only to get past it.
  if (!std::getline(dev, major, ':') || !(dev >> minor)) {
    error = "the HID function has no device number";
    return false;
  }
  node_ = "/dev/hidg" + std::to_string(minor);
  return true;
}

ConfigfsGadget::~ConfigfsGadget() {
  if (root_.empty()) return;
  std::string ignored;
  if (bound_) Unbind(ignored);
  // A folder can go only when nothing made inside it is left, so the link comes first, then the
  // inner folders. The final empty entry is the gadget's own folder.
  for (const char* path : {"configs/c.1/hid.usb0", "configs/c.1/strings/0x409", "configs/c.1",
                           "functions/hid.usb0", "strings/0x409", ""}) {
    RemoveQuietly(root_ / path);
  }
}

bool ConfigfsGadget::Bind(const std::string& udc, std::string& error) {
  if (!WriteAttribute(root_ / "UDC", udc, error)) return false;
  bound_ = true;
  return true;
}

// An empty line detaches the gadget from its controller: the host sees a
// disconnect.
bool ConfigfsGadget::Unbind(std::string& error) {
  if (!bound_) return true;
  bound_ = false;
  // A bare newline is needed because WriteAttribute writes nothing for an empty value, and the
  // gadget would stay attached.
  return WriteAttribute(root_ / "UDC", "\n", error);
}

}  // namespace gbox
