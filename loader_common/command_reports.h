// The command reports both loaders build from the command line's arguments,
// and the log lines about those arguments.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hidaccess/hid_port.h"

namespace loader {

inline constexpr std::string_view kCommandPrefix = "WeAct:\x02";
inline constexpr std::string_view kAckMarker = "WeAct:\x03";

bool IsImageArgument(std::string_view argument);

// The three numbers of a numeric command "c,n1,n2,n3": four NextNumber calls
// on the argument, the first result dropped. `rest` is what the calls leave.
struct NumericFields {
  std::array<std::int32_t, 3> numbers{};
  std::string rest;
  bool FitBytes() const;
};
NumericFields ReadNumericFields(const std::string& argument);

// "WeAct:", the command character and three bytes, then zeros.
hid::Report NumericReport(char command, std::uint8_t first, std::uint8_t second, std::uint8_t third);
// "\"c\" (code),n1,n2,n3 " with its trailing blank.
std::string NumericCommandText(char command, std::int32_t first, std::int32_t second, std::int32_t third);

// A command the report cannot carry never reaches the device cut or wrapped:
// it is logged to the send log as not sent, with the reason.
void LogRefusedCommand(const std::string& argument, std::string_view reason);
inline constexpr std::string_view kNumberOutOfRange = "number outside 0 to 255";

void LogParameter(std::size_t number, const std::string& argument, std::size_t count);

}  // namespace loader
