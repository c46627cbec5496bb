/*
 * Gathers the text tests, the numeric command reports with their log lines, and the search for a
 * bootloader. A numeric argument goes through ReadNumericFields, is checked by FitBytes and is
 * then packed by NumericReport, which takes bytes and cannot detect a number out of range itself.
 * The search works on the shared LoaderSession and leaves there the selected device and the state
 * that decides whether the run goes on.
 */
#include "loader_common/commands.h"

#include <algorithm>

#include "loader_common/append_log.h"
#include "loader_common/tokens.h"

namespace loader {

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool ContainsAfterFirst(std::string_view text, std::string_view part) {
  // Only the first occurrence counts: a text that begins with `part` gives false even if `part`
  // comes again later.
  const std::size_t at = text.find(part);
  return at != std::string_view::npos && at >= 1;
}

bool IsImageArgument(std::string_view argument) { return Contains(argument, ".bin"); }

std::string UpperHex(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // The body runs before the test so that 0 gives "0" and not an empty string. Digits come lowest
  // first and are put in front, without padding: 1155 leaves remainders 3, 8 and 4 and gives
  // "483".
  do {
    out.insert(out.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return out;
}

bool NumericFields::FitBytes() const {
  return std::all_of(numbers.begin(), numbers.end(),
                     [](std::int32_t n) { return n >= 0 && n <= 255; });
}

NumericFields ReadNumericFields(const std::string& argument) {
  NumericFields fields;
  fields.rest = argument;
  // Consumes the command field, whose value is dropped; for "c,1,2,3" the loop then reads 1, 2 and
  // 3.
  NextNumber(fields.rest, ',');
  for (auto& number : fields.numbers) number = NextNumber(fields.rest, ',');
  return fields;
}

hid::Report NumericReport(char command, std::uint8_t first, std::uint8_t second,
                          std::uint8_t third) {
  // The braces zero the whole report, so the bytes after the third number go out as zeros.
  hid::Report report{};
  std::copy_n(kCommandPrefix.begin(), 6, report.begin());
  report[6] = static_cast<std::uint8_t>(command);
  report[7] = first;
  report[8] = second;
  report[9] = third;
  return report;
}

std::string NumericCommandText(char command, std::int32_t first, std::int32_t second,
                               std::int32_t third) {
  const unsigned code = static_cast<unsigned char>(command);
  std::string text = "\"";
  text += command;
  text += "\" (" + std::to_string(code) + ")";
  for (const std::int32_t number : {first, second, third}) text += "," + std::to_string(number);
  text += ' ';
  return text;
}

void LogRefusedCommand(const std::string& argument, std::string_view reason) {
  AppendLogLine(kSendLog, "not HID Send  " + argument + " : refused, " + std::string(reason));
}

void LogParameter(std::size_t number, const std::string& argument, std::size_t count) {
  AppendLogLine(kParamLog,
                std::to_string(number) + " " + argument + " ParamCount=" + std::to_string(count));
}

// Tries the second product id only when the first finds nothing, so `product_id` ends as the id
// last scanned, which the log line reports. When both find nothing the state is left alone, and a
// searching loader can simply call again.
void SearchForBootloader(LoaderSession& session, std::uint16_t first_pid,
                         std::uint16_t second_pid, ProductCheck recognised) {
  session.connected = false;
  session.vendor_id = hid::kVendorId;
  session.product_id = first_pid;
  session.hid.Scan(session.table, session.count, session.vendor_id, session.product_id);
  session.sleeper.SleepMs(25);
  if (session.count == 0) {
    session.product_id = second_pid;
    session.hid.Scan(session.table, session.count, session.vendor_id, session.product_id);
  }
  // Runs whether or not the second scan did, so a search pauses 50 ms in total either way.
  session.sleeper.SleepMs(25);
  if (session.count == 0) return;

  session.selected = session.table[0];
  const std::string product = session.selected.ProductString();
  // Set before the check, so a device that `recognised` turns down keeps this state, which makes
  // LoaderSession::Running false and ends the run.
  session.state = LoaderState::Unrecognised;
  if (recognised(product)) {
    session.state = LoaderState::Connected;
    session.connected = true;
  }
  AppendLogLine(kSendLog, "start HID:  PID=x" + UpperHex(session.product_id) + " VID=x" +
                              UpperHex(session.vendor_id) + " " + product);
}

}  // namespace loader
