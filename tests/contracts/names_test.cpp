// The names and line parts the programs hand to one another. Each is read by
// a program or script built apart from the one that writes it (the package's
// scripts, an older box_update), so a change here breaks packages in the
// field: these spell them out once more, on purpose.
#include <gtest/gtest.h>

#include <string>

#include "contracts/file_names.h"
#include "contracts/log_lines.h"
#include "contracts/presence_line.h"
#include "contracts/script_label.h"

namespace contracts {
namespace {

TEST(Contracts, NamesStayAsPackagesExpectThem) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {kTmpFolder, "_tmp_"},
      {kSendLog, "HID_Send.log"},
      {kLoadLog, "HID_Load.log"},
      {kParamLog, "HID_param.log"},
      {kMarkerFile, "HID_Load.tmp"},
      {kImageMarker, "_load_Y.tmp"},
      {kSecondImageMarker, "_load_T.tmp"},
      {kCheckHidLog, "_CheckHid.log"},
      {kD1, "D1.txt"},
      {kD3, "D3.txt"},
      {kSecondImage, "v_107_5_enc.bin"},
      {kScriptNames[0], "_load_2_tmp.bat"},
      {kScriptNames[1], "_load_2-2_tmp.bat"},
      {kScriptNames[2], "_load_3_tmp.bat"},
      {kScriptMask, "_load_*_tmp.bat"},
      {kLoadPosition, "C_Load="},
      {kLoadStop, "STOP_LOAD  <<"},
      {kAcknowledgeLine, " HID << CMD_Ack "},
      {kFlashDone, "> Flash Done !"},
      {kPresenceFile, "virtual_box.events"},
  };
  for (const auto& c : cases) EXPECT_STREQ(c.name, c.expected);
}

TEST(Contracts, ScriptLabelIsThePartBetweenTheFullStops) {
  const struct {
    const char* line;
    const char* label;
  } cases[] = {
      {"IMAGE=\"box_fw.v108.bin\"", "v108"},
      {"set IMAGE=\"box_fw.v108.bin\"", "v108"},
      {"loader \"fw.rev7.bin\" more", "rev7"},
      {"IMAGE=\"fw.v1.2.bin\"", "v1"},  // a full stop in the label cuts it
      {"IMAGE=\"fw.x.bin\"", ""},       // one character is no label
      {"IMAGE=\"fw.bin\"", ""},         // no label at all
      {"IMAGE=\"fw.v108.img\"", ""},    // no .bin
      {"IMAGE=fw.v108.bin", ""},        // no quote: nothing follows it
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ScriptLabel(c.line), c.label) << c.line;
}

}  // namespace
}  // namespace contracts
