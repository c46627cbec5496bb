/*
 * Turns the command line into a BoxOptions, or into one error message at the first argument it
 * cannot use. ParseOptions walks the arguments once, and the small parsers before it each turn one
 * text into a number, a device, a signature or a file's bytes, returning false on failure. They
 * write straight into the options being built, which is why a failure drops the half-filled
 * options and returns nullopt. An option given twice keeps its last value, except --device, which
 * adds another device.
 */
#include "virtual_box/box_options.h"

#include <charconv>
#include <fstream>
#include <iterator>

namespace vbox {
namespace {

// Takes the whole text or nothing: from_chars skips no leading spaces, takes no plus sign or 0x
// prefix, and must stop exactly at the end. With base 16, "572A" gives 0x572A, while "0x572A"
// stops at the x and fails. A number too big for T fails as well, so a signature byte ends at 255
// and a port at 65535.
template <typename T>
bool ParseNumber(const std::string& text, T& value, int base = 10) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  return ec == std::errc() && ptr == end;
}

// Only the first colon separates, so the product text may hold colons itself or be empty. "572A:F
// HID Bootloader" gives pid 0x572A and product "F HID Bootloader".
bool ParseDevice(const std::string& text, DeviceSpec& device) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) return false;
  // The comma expression stores the product and yields true; && keeps it from running when the id
  // is not a hex number.
  return ParseNumber(text.substr(0, colon), device.pid, 16) &&
         (device.product = text.substr(colon + 1), true);
}

bool ParseSignature(const std::string& text, std::array<std::uint8_t, 6>& bytes) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto comma = text.find(',', start);
    const bool last = i + 1 == bytes.size();
    // A comma must follow each of the first five numbers and none may follow the sixth, so
    // "1,2,3,4,5" fails at its fifth number and "1,2,3,4,5,6,7" at its sixth.
    if ((comma == std::string::npos) != last) return false;
    if (!ParseNumber(text.substr(start, last ? std::string::npos : comma - start), bytes[i])) {
      return false;
    }
    start = comma + 1;
  }
  return true;
}

bool ReadWholeFile(const std::string& name, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

// The defaults are typed out in this text, not derived from the code, so a changed default must be
// changed here too.
const char* const kUsage =
    "usage: virtual_box [options]\n"
    "  --port N             listen on 127.0.0.1:N (0: any free port; default from VIRTUAL_BOX_PORT or "
    "47211)\n"
    "  --port-file FILE     write the port listened on to FILE\n"
    "  --device PID:TEXT    a device with this hex product id and product string (repeatable;\n"
    "                       default 572A:F HID Bootloader)\n"
    "  --expect FILE        the image the transfer must deliver (filled with 0xFF to whole blocks)\n"
    "  --signature A,B,C,D,E,F  answer the first command with \"OK; Sx1x; A,B,C,D,E,F;\"\n"
    "  --go-ahead           answer a '-' command with \"OK b_E=1  \"\n"
    "  --reply TEXT         answer every command with TEXT\n"
    "  --refuse-writes      refuse every output report\n"
    "  --ack-limit N        acknowledge at most N blocks\n"
    "  --vanish-after N     leave the bus for good after N image blocks\n"
    "  --bounce-after N     leave the bus after N image blocks, back as a fresh bootloader (once)\n"
    "  --bounce-ms N        time off the bus for --bounce-after (default 500)\n"
    "  --garbage            answer everything with random bytes\n"
    "  --pace-ms N          accept at most one output report per N ms\n"
    "  --leave-ms N         time on the bus after a complete image (default 100)\n"
    "  --restart-ms N       then time off the bus before coming back (default 200)\n"
    "  --events FILE        append a line per arrival and removal\n"
    "  --result FILE        append a line per transfer\n"
    "  --exit-after-image   end once the first transfer has ended and the device left the bus\n"
    "  --run-ms N           end after N ms\n";

std::optional<BoxOptions> ParseOptions(const std::vector<std::string>& args, std::uint16_t default_port,
                                       std::string& error) {
  BoxOptions options;
  options.port = default_port;
  Behaviour& b = options.behaviour;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Refers to the option's own element, so the error messages still name the option after
    // value() has moved i on.
    const std::string& name = args[i];
    // Takes the next argument whatever it looks like: "--reply --garbage" makes "--garbage" the
    // reply text.
    const auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string text;
    bool ok = true;
    // Options without a value must be tested first, because the value(text) test after them uses
    // up the next argument for any name that reaches it.
    if (name == "--go-ahead") {
      b.go_ahead = true;
    } else if (name == "--refuse-writes") {
      b.refuse_writes = true;
    } else if (name == "--garbage") {
      b.garbage = true;
    } else if (name == "--exit-after-image") {
      options.exit_after_image = true;
    } else if (!value(text)) {
      ok = false;
    } else if (name == "--port") {
      ok = ParseNumber(text, options.port);
    } else if (name == "--port-file") {
      options.port_file = text;
    } else if (name == "--events") {
      options.events_file = text;
    } else if (name == "--result") {
      options.result_file = text;
    } else if (name == "--device") {
      options.devices.emplace_back();
      ok = ParseDevice(text, options.devices.back());
    } else if (name == "--expect") {
      b.expected.emplace();
      ok = ReadWholeFile(text, *b.expected);
    } else if (name == "--signature") {
      b.signature.emplace();
      ok = ParseSignature(text, *b.signature);
    } else if (name == "--reply") {
      b.reply_text = text;
    } else if (name == "--ack-limit") {
      b.ack_limit.emplace();
      ok = ParseNumber(text, *b.ack_limit);
    } else if (name == "--vanish-after") {
      b.vanish_after_blocks.emplace();
      ok = ParseNumber(text, *b.vanish_after_blocks);
    } else if (name == "--bounce-after") {
      b.bounce_after_blocks.emplace();
      // Zero blocks is refused here, though --vanish-after accepts it.
      ok = ParseNumber(text, *b.bounce_after_blocks) && *b.bounce_after_blocks > 0;
    } else if (name == "--bounce-ms") {
      ok = ParseNumber(text, b.bounce_ms) && b.bounce_ms >= 0;
    } else if (name == "--pace-ms") {
      ok = ParseNumber(text, b.pace_ms) && b.pace_ms >= 0;
    } else if (name == "--leave-ms") {
      ok = ParseNumber(text, b.leave_ms) && b.leave_ms >= 0;
    } else if (name == "--restart-ms") {
      ok = ParseNumber(text, b.restart_ms) && b.restart_ms >= 0;
    } else if (name == "--run-ms") {
      ok = ParseNumber(text, options.run_ms) && options.run_ms >= 0;
    } else {
      error = "unknown option " + name;
      return std::nullopt;
    }
    if (!ok) {
      error = "bad or missing value for " + name;
      return std::nullopt;
    }
  }
  if (options.devices.empty()) options.devices.emplace_back();
  return options;
}

}  // namespace vbox
