/*
 * Turns a umockdev description template into the text for one appearance of a device and picks out
 * the paths it names. Describe goes line by line: FillLine replaces the @NAME@ fields with values
 * prepared by Fields, and the filled line is then searched for devices, drivers and the node.
 * Paths are read after filling because they may contain fields themselves.
 */
#include "virtual_box/kernel_box/description.h"

#include <cstdio>
#include <map>

namespace kbox {
namespace {

std::string Hex(unsigned value, const char* format) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Attribute and property values are one line each; umockdev reads "\\" and
// "\n" escapes in attributes, so a product string cannot break a line.
std::string OneLine(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n' || c == '\r') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// The product id comes in three spellings: 0x1a2b gives 1a2b, 1A2B and, low byte first, 2b1a. SEQ
// keeps the low 16 bits, so it stays at four digits and 0x10001 becomes 0001.
std::map<std::string, std::string> Fields(const Appearance& a) {
  return {
      {"PORT", std::to_string(a.port)},     {"PID", Hex(a.pid, "%04x")},
      {"PID_UPPER", Hex(a.pid, "%04X")},    {"PID_LE", Hex(a.pid & 0xFFu, "%02x") + Hex(a.pid >> 8, "%02x")},
      {"PRODUCT", OneLine(a.product)},      {"SEQ", Hex(a.hid_seq & 0xFFFFu, "%04X")},
      {"HIDRAW", std::to_string(a.hidraw)}, {"DEVNUM", std::to_string(a.devnum)},
  };
}

bool FillLine(std::string_view line, const std::map<std::string, std::string>& fields, std::string& out,
              std::string& error) {
  for (std::size_t at = 0; at < line.size();) {
    const auto open = line.find('@', at);
    if (open == std::string_view::npos) {
      out.append(line.substr(at));
      break;
    }
    out.append(line.substr(at, open - at));
    const auto close = line.find('@', open + 1);
    // An "@" without a partner and an unknown name both end up as fields.end(), so a template line
    // cannot hold a literal "@". Inserted values are not scanned again, so a product string may
    // contain one.
    const auto field = close == std::string_view::npos
                           ? fields.end()
                           : fields.find(std::string(line.substr(open + 1, close - open - 1)));
    if (field == fields.end()) {
      error = "unknown field in: " + std::string(line);
      return false;
    }
    out += field->second;
    at = close + 1;
  }
  out += '\n';
  return true;
}

}  // namespace

std::optional<Description> Describe(std::string_view file_text, const Appearance& appearance,
                                    std::string& error) {
  const auto fields = Fields(appearance);
  Description description;
  std::size_t start = 0;
  while (start < file_text.size()) {
    auto end = file_text.find('\n', start);
    if (end == std::string_view::npos) end = file_text.size();
    const std::string_view raw = file_text.substr(start, end - start);
    // For a last line without a newline this lands past the end of the text, which ends the loop.
    start = end + 1;
    // umockdev wants the text to begin with a device.
    if ((!raw.empty() && raw.front() == '#') || (raw.empty() && description.text.empty())) continue;
    std::string line;
    if (!FillLine(raw, fields, line, error)) return std::nullopt;
    description.text += line;
    // The text needed the newline, the paths below must not have it.
    line.pop_back();
    if (line.rfind("P: ", 0) == 0) description.devices.push_back({"/sys" + line.substr(3), false});
    // A driver line belongs to the latest "P: " line before it.
    if (line.rfind("E: DRIVER=", 0) == 0 && !description.devices.empty()) {
      description.devices.back().bound = true;
    }
    // For "N: hidraw0=00" the "=" is at 10, so 7 characters from 3 on give /dev/hidraw0. Without
    // "=" the rest of the line is taken; with several such lines the last one counts.
    if (line.rfind("N: ", 0) == 0) description.node = "/dev/" + line.substr(3, line.find('=') - 3);
  }
  if (description.devices.empty() || description.node.empty()) {
    error = "the description names no device (P:) or no node (N:)";
    return std::nullopt;
  }
  return description;
}

}  // namespace kbox
