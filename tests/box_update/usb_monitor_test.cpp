// The monitor: notification records, name splitting, drive letters and the
// walk over an in-memory registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "box_update/logic/usb_monitor.h"
#include "tests/fakes/memory_registry.h"

namespace {

using box_update::kUsbEnumKey;
using box_update::kUsbStorEnumKey;

// The interface class of USB devices. The filter test further down spells out the same value as
// bytes.
const std::string kGuid = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
const std::string kUsb = std::string(kUsbEnumKey) + "\\";
const std::string kStor = std::string(kUsbStorEnumKey) + "\\";

// The parts are joined by "#", so the device is the second part and the instance the third, which
// is where SplitInterfaceName looks for them. The GUID after the last "#" is what closes the
// instance.
std::string Name(const std::string& device, const std::string& instance) {
  return "\\\\?\\USB#" + device + "#" + instance + "#" + kGuid;
}

// A monitor on an in-memory registry that writes down every event.
struct Monitor {
  // The handlers capture this, so a Monitor has to stay where it was built: in a copy they would
  // still write to the first object's lists.
  Monitor() {
    usb.OnUsbChange = [this](bool arrival, std::string desc, std::string stor_desc, std::string stor_name) {
      // One string holds the whole event, for example "+usb|disk desc|disk name". A text that was
      // not found leaves its place empty, as in "+usb||".
      events.push_back((arrival ? "+" : "-") + desc + "|" + stor_desc + "|" + stor_name);
    };
    usb.OnVolumeChange = [this](bool arrival, std::string drive) {
      events.push_back((arrival ? "+vol " : "-vol ") + drive);
    };
    usb.OnLookupError = [this](const std::string& text) { errors.push_back(text); };
  }
  // Adds one storage instance below the class key cls. The two values get different endings, so a
  // mix-up of description and friendly name shows in the event.
  void Storage(const std::string& cls, const std::string& instance, const std::string& desc) {
    registry.SetString(kStor + cls + "\\" + instance, "DeviceDesc", desc + " desc");
    registry.SetString(kStor + cls + "\\" + instance, "FriendlyName", desc + " name");
  }

  // Must stay above usb: members are built in the order of declaration, and usb is given the
  // registry.
  box_update::MemoryRegistry registry;
  box_update::TUsbClass usb{registry};
  std::vector<std::string> events;
  std::vector<std::string> errors;
};

TEST(UsbMonitorNames, SplitTakesSecondAndThirdPart) {
  struct Case {
    std::string name;
    std::string device_id;
    std::string instance_id;
  };
  // A part counts only if a "#" follows it: "a#b#c" gives the device b but no instance, as nothing
  // closes c. The long names probe the length limit. A device of 1000 characters leaves room for
  // the ten of the instance and its "#"; one of 1020 does not, so the device survives and the
  // instance comes back empty.
  const Case cases[] = {
      {"", "", ""},
      {"no hash at all", "", ""},
      {"a#b", "", ""},
      {"a#b#c", "b", ""},
      {Name("VID_0483&PID_572A", "0001"), "VID_0483&PID_572A", "0001"},
      {"a##c#d", "", "c"},
      {"x#" + std::string(2000, 'd') + "#i#g", "", ""},  // the rest is cut before its "#"
      {"x#" + std::string(1020, 'd') + "#" + std::string(10, 'i') + "#g", std::string(1020, 'd'), ""},
      {"x#" + std::string(1025, 'd') + "#i#g", std::string(1025, 'd'), ""},
      {"x#" + std::string(1000, 'd') + "#" + std::string(10, 'i') + "#g", std::string(1000, 'd'),
       std::string(10, 'i')},
  };
  for (const auto& c : cases) {
    const auto ids = box_update::SplitInterfaceName(c.name);
    EXPECT_EQ(ids.DeviceId, c.device_id) << c.name.substr(0, 40);
    EXPECT_EQ(ids.InstanceId, c.instance_id) << c.name.substr(0, 40);
  }
}

TEST(UsbMonitorNames, UnitMaskNamesOneDriveOnly) {
  struct Case {
    std::uint32_t mask;
    const char* drive;
  };
  // Bit 0 is A: and bit 25 is Z:. A mask with no bit, with two bits (0x6) or with a bit above 25
  // names no single drive, and the caller's string must then stay as it was.
  const Case cases[] = {{0x1, "A:"},        {0x2, "B:"},   {0x4, "C:"}, {1u << 25, "Z:"},
                        {1u << 26, "keep"}, {0x6, "keep"}, {0, "keep"}, {0x80000000u, "keep"}};
  for (const auto& c : cases) {
    std::string drive = "keep";
    box_update::UnitMaskToDrive(c.mask, drive);
    EXPECT_EQ(drive, c.drive) << c.mask;
  }
}

TEST(UsbMonitorRecords, DispatchByEventCodeAndDeviceType) {
  const auto interface = box_update::DeviceInterfaceRecord(Name("VID_1", "S1"));
  auto unterminated = interface;
  unterminated.pop_back();  // the name runs to the record's end
  auto undersized = interface;
  // The record's size is its first field, little-endian. The name starts at byte 28, after size,
  // type, a reserved field and the 16 bytes of the GUID, so 30 leaves two characters.
  undersized[0] = 30;  // the record claims to end two bytes into the name
  auto port = interface;
  port[4] = 3;  // DBT_DEVTYP_PORT
  // Seven bytes end inside the type field, so the 5 there must not be taken for a whole type.
  const std::vector<std::uint8_t> tiny{8, 0, 0, 0, 5, 0, 0};

  struct Case {
    std::uint32_t code;
    std::vector<std::uint8_t> record;
    std::vector<std::string> events;
  };
  // Only 0x8000 (arrival) and 0x8004 (removal) lead to events. The record cut to 27 bytes ends
  // just before the name, and the 14-byte volume record ends inside its mask, which starts at byte
  // 12; both are ignored. A volume mask with two bits still raises an event, with an empty drive.
  const Case cases[] = {
      {0x8000, interface, {"+usb one||"}},
      {0x8004, interface, {"-usb one||"}},
      {0x8000, unterminated, {"+usb one||"}},
      {0x8000, undersized, {"+||"}},  // two characters of name: no key, empty texts
      {0x8001, interface, {}},
      {0x8003, interface, {}},
      {0x0007, interface, {}},
      {0x8000, port, {}},
      {0x8000, tiny, {}},
      {0x8000, std::vector<std::uint8_t>(interface.begin(), interface.begin() + 27), {}},
      {0x8000, box_update::VolumeRecord(0x4), {"+vol C:"}},
      {0x8004, box_update::VolumeRecord(0x6), {"-vol "}},
      {0x8000, std::vector<std::uint8_t>{14, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 4, 0}, {}},
      {0x8000, {}, {}},
  };
  for (const auto& c : cases) {
    Monitor m;
    m.registry.SetString(kUsb + "VID_1\\S1", "DeviceDesc", "usb one");
    m.usb.DoDeviceChange(c.code, c.record);
    EXPECT_EQ(m.events, c.events) << std::hex << c.code << " size " << c.record.size();
    // Keys opened for the lookup have to be closed again on every path, also when the record was
    // ignored or nothing was found.
    EXPECT_EQ(m.registry.OpenKeyCount(), 0u);
  }
}

TEST(UsbMonitorRecords, FilterAsTheSystemExpectsIt) {
  const auto filter = box_update::UsbInterfaceFilter();
  // Size 32, type 5 and a reserved zero come first. In the GUID the first three fields are
  // little-endian, so a5dcbf10 is stored as 10 BF DC A5, while its last eight bytes keep their
  // written order. The closing zeros are the empty name and padding.
  const std::array<std::uint8_t, 32> expected{
      32,   0,    0,    0,    5,    0,    0,    0,    0,    0,    0,    0,    0x10, 0xBF, 0xDC, 0xA5,
      0x30, 0x65, 0xD2, 0x11, 0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED, 0,    0,    0,    0};
  EXPECT_EQ(filter, expected);
}

TEST(UsbMonitorRecords, LookupRunsWithoutHandler) {
  Monitor m;
  m.usb.OnUsbChange = nullptr;
  m.usb.DoDeviceChange(box_update::kDeviceArrival, box_update::DeviceInterfaceRecord(Name("V", "S")));
  // The lookup is made even if nobody listens. The key does not exist, so it ends after this one
  // request and never asks for the storage key.
  EXPECT_EQ(m.registry.open_requests, std::vector<std::string>{kUsb + "V\\S"});
  EXPECT_TRUE(m.events.empty());
}

// A source that describes the device itself (Linux) gets its texts through
// unchanged, and the registry, which there would know nothing, is not asked.
TEST(UsbMonitorRecords, DescribedDeviceSkipsTheRegistry) {
  Monitor m;
  // There is storage data to be found, so its absence from the events shows that no walk took
  // place.
  m.Storage("Disk", "S", "stale");
  m.usb.UsbDeviceChanged(true, {"hid text", "", ""});
  m.usb.UsbDeviceChanged(false, {"hid text", "", ""});
  EXPECT_EQ(m.events, (std::vector<std::string>{"+hid text||", "-hid text||"}));
  EXPECT_TRUE(m.registry.open_requests.empty());
}

TEST(UsbMonitorWalk, StorageTextsFromFirstClassWithMatch) {
  struct Case {
    const char* what;
    std::function<void(Monitor&)> registry;
    std::string instance;
    std::string event;
  };
  // The instance is a pattern for the start of a storage key's name: SER finds SER&0 and ser&0 but
  // not XSER&0, "?" stands for one character, and an empty instance fits every key. Within a class
  // the last match wins, and after a class with a match the walk goes no further: the empty
  // instance yields b, the last in Disk, and not c from Other.
  const Case cases[] = {
      {"no USB key", [](Monitor& m) { m.Storage("Disk", "SER&0", "disk"); }, "SER", "+||"},
      {"no storage key", [](Monitor&) {}, "SER", "+usb||"},
      {"storage match", [](Monitor& m) { m.Storage("Disk", "SER&0", "disk"); }, "SER",
       "+usb|disk desc|disk name"},
      {"case ignored", [](Monitor& m) { m.Storage("Disk", "ser&0", "disk"); }, "SER",
       "+usb|disk desc|disk name"},
      {"no match", [](Monitor& m) { m.Storage("Disk", "XSER&0", "disk"); }, "SER", "+usb||"},
      {"later match wins",
       [](Monitor& m) {
         m.Storage("Disk", "SER&0", "first");
         m.Storage("Disk", "OTHER", "other");
         m.Storage("Disk", "SER&1", "second");
       },
       "SER", "+usb|second desc|second name"},
      {"unopenable match ends walk",
       [](Monitor& m) {
         m.Storage("Disk", "SER&0", "hidden");
         // The denied key is the match itself. That ends the walk with empty texts, and SER&1 in
         // Other is not used.
         m.registry.DenyAccess(kStor + "Disk\\SER&0");
         m.Storage("Other", "SER&1", "later");
       },
       "SER", "+usb||"},
      {"unopenable class skipped",
       [](Monitor& m) {
         m.Storage("Disk", "SER&0", "hidden");
         // Here the class is denied, so its match is never seen and the walk goes on to Other.
         m.registry.DenyAccess(kStor + "Disk");
         m.Storage("Other", "SER&1", "later");
       },
       "SER", "+usb|later desc|later name"},
      {"empty instance matches all",
       [](Monitor& m) {
         m.registry.AddKey(kStor + "Empty");
         m.Storage("Disk", "A", "a");
         m.Storage("Disk", "B", "b");
         m.Storage("Other", "C", "c");
       },
       "", "+usb|b desc|b name"},
      {"wildcard in instance", [](Monitor& m) { m.Storage("Disk", "S1R&0", "disk"); }, "S?R",
       "+usb|disk desc|disk name"},
      {"missing values read empty", [](Monitor& m) { m.registry.AddKey(kStor + "Disk\\SER"); }, "SER",
       "+usb||"},
  };
  for (const auto& c : cases) {
    Monitor m;
    c.registry(m);
    // Without the USB key the storage texts must stay empty too, although that case has a storage
    // entry that would match.
    if (std::string(c.what) != "no USB key") {
      m.registry.SetString(kUsb + "VID_1\\" + c.instance, "DeviceDesc", "usb");
    }
    m.usb.InterfaceChanged(true, Name("VID_1", c.instance));
    m.usb.InterfaceChanged(false, Name("VID_1", c.instance));
    // The keys are still there on removal, so the same texts are expected and only the sign
    // changes: "+usb||" becomes "-usb||".
    const std::string removal = "-" + c.event.substr(1);
    EXPECT_EQ(m.events, (std::vector<std::string>{c.event, removal})) << c.what;
    EXPECT_EQ(m.registry.OpenKeyCount(), 0u) << c.what;
  }
}

TEST(UsbMonitorWalk, BadDataEndsOnlyThatNotification) {
  struct Case {
    const char* what;
    std::function<void(Monitor&)> registry;
    std::string instance;
  };
  // Two cases hold a value of the wrong type, one in the USB key and one in the storage key. In
  // the third, "[" opens a character set in the pattern that is never closed, so matching itself
  // fails.
  const Case cases[] = {
      {"description not a string",
       [](Monitor& m) { m.registry.SetNonString(kUsb + "VID_1\\SER", "DeviceDesc"); }, "SER"},
      {"friendly name not a string",
       [](Monitor& m) {
         m.Storage("Disk", "SER&0", "disk");
         m.registry.SetNonString(kStor + "Disk\\SER&0", "FriendlyName");
       },
       "SER"},
      {"unclosed set in instance", [](Monitor& m) { m.Storage("Disk", "SER&0", "disk"); }, "SE[R"},
  };
  for (const auto& c : cases) {
    Monitor m;
    m.registry.SetString(kUsb + "VID_1\\" + c.instance, "DeviceDesc", "usb");
    // Runs after the string was set, since the first case replaces that very DeviceDesc with a
    // value that is no string.
    c.registry(m);
    std::string desc, stor_desc, stor_name;
    // Called directly, the lookup throws and reports nothing. InterfaceChanged catches the same
    // error, passes it to OnLookupError and sends no event, hence exactly one error after both
    // calls.
    EXPECT_THROW(m.usb.ReadUsbNames(Name("VID_1", c.instance), desc, stor_desc, stor_name),
                 box_update::LookupError)
        << c.what;
    m.usb.InterfaceChanged(true, Name("VID_1", c.instance));
    EXPECT_TRUE(m.events.empty()) << c.what;
    EXPECT_EQ(m.errors.size(), 1u) << c.what;
    EXPECT_EQ(m.registry.OpenKeyCount(), 0u) << c.what;

    // A sound device on the same monitor must still get its event, so a failed lookup may leave
    // nothing behind that blocks the next one.
    m.registry.SetString(kUsb + "VID_2\\OK", "DeviceDesc", "fine");
    m.usb.InterfaceChanged(true, Name("VID_2", "OK"));
    EXPECT_EQ(m.events.size(), 1u) << c.what;
  }
}

}  // namespace
