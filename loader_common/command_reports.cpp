/*
 * Turns numeric command arguments such as "c,1,2,3" into device reports and log text.
 * ReadNumericFields parses signed 32-bit numbers and NumericReport packs bytes, so FitBytes has to
 * be asked in between: converted unchecked, 256 would wrap to 0.
 */
#include "loader_common/command_reports.h"

#include <algorithm>

#include "loader_common/append_log.h"
#include "loader_common/text_helpers.h"
#include "loader_common/tokens.h"

namespace loader {

bool IsImageArgument(std::string_view argument) { return Contains(argument, ".bin"); }

bool NumericFields::FitBytes() const {
  return std::all_of(numbers.begin(), numbers.end(), [](std::int32_t n) { return n >= 0 && n <= 255; });
}

NumericFields ReadNumericFields(const std::string& argument) {
  NumericFields fields;
  fields.rest = argument;
  NextNumber(fields.rest, ',');
  // The calls share `rest`, each going on from what the one before left, so their order decides
  // which number is which.
  for (auto& number : fields.numbers) number = NextNumber(fields.rest, ',');
  return fields;
}

hid::Report NumericReport(char command, std::uint8_t first, std::uint8_t second, std::uint8_t third) {
  hid::Report report{};
  // Copies just the six characters "WeAct:"; the prefix's seventh byte, 0x02, gives way to the
  // command character.
  std::copy_n(kCommandPrefix.begin(), 6, report.begin());
  report[6] = static_cast<std::uint8_t>(command);
  report[7] = first;
  report[8] = second;
  report[9] = third;
  return report;
}

std::string NumericCommandText(char command, std::int32_t first, std::int32_t second, std::int32_t third) {
  // Going through unsigned char keeps a character above 127 from turning into a huge number where
  // char is signed. The command 'c' with 1, 2 and 3 reads "c" (99),1,2,3 and a blank.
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
  AppendLogLine(kParamLog, std::to_string(number) + " " + argument + " ParamCount=" + std::to_string(count));
}

}  // namespace loader
