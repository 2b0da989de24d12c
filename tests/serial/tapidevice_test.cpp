/*
 * Covers device discovery and the device component that picks a device for a com port and opens
 * it. The DeviceList tests build a fake sysfs tree and a by-id tree inside the test folder. The
 * TapiDeviceTest fixture links a com port and a device under one owner, feeds them a fixed device
 * list, and counts open and close events. Those events arrive only through the event loop, which
 * pumpUntil drives.
 */
#include "base/adexcept_codes.h"
#include "platform/devices/devicelist.h"
#include "platform/devices/tapidevice.h"
#include "platform/platformerror.h"
#include "platform/serial/comport.h"
#include "ptypair.h"
#include "serialtestenv.h"

#include "testapp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Runs ConfigAndOpen and returns the PlatformError code it raised, or 0 when it succeeded.
int configError(TApdTapiDevice& device)
{
    try {
        device.ConfigAndOpen();
    } catch (const PlatformError& e) {
        return e.Code();
    }
    return 0;
}

} // namespace

TEST(DeviceList, ListsHardwarePortsByTheirIdAndSkipsEmptyLegacyPorts)
{
    SerialTestDir dir;
    const fs::path sys = dir.Path("sys"), byId = dir.Path("by-id");
    // tty0 gets no device subfolder and ttyS1 reports type 0, so only ttyS0, ttyUSB0 and ttyACM0
    // are expected; ttyACM0 has no type file at all and still counts.
    for (const char* tty : {"ttyS0", "ttyS1", "ttyUSB0", "tty0", "ttyACM0"})
        fs::create_directories(sys / tty);
    for (const char* tty : {"ttyS0", "ttyS1", "ttyUSB0", "ttyACM0"})
        fs::create_directories(sys / tty / "device");
    std::ofstream(sys / "ttyS0" / "type") << "4\n";
    std::ofstream(sys / "ttyS1" / "type") << "0\n"; // no UART behind it
    fs::create_directories(byId);
    // The by-id link supplies the readable name for ttyUSB0.
    fs::create_symlink("../../ttyUSB0", byId / "usb-Acme_Fax_Modem-if00");

    const auto devices = ListSerialDevices({sys.string(), byId.string(), "/dev"});
    ASSERT_EQ(devices.size(), 3u);
    // Results come sorted by device path.
    EXPECT_EQ(devices[0].Path, "/dev/ttyACM0");
    EXPECT_EQ(devices[0].Name, "ttyACM0");
    EXPECT_EQ(devices[1].Path, "/dev/ttyS0");
    EXPECT_EQ(devices[2].Path, "/dev/ttyUSB0");
    EXPECT_EQ(devices[2].Name, "usb-Acme_Fax_Modem-if00");
}

TEST(DeviceList, ConfiguredVirtualModemsComeFirst)
{
    ::setenv("TELVANE_DEVICES", "Virtual modem=/tmp/vmodem0;;/tmp/vmodem1", 1);
    const auto modems = ListConfiguredModems();
    ::unsetenv("TELVANE_DEVICES");
    ASSERT_EQ(modems.size(), 2u);
    // Entries are separated by ';' and empty ones are skipped; name=path gives an entry a name,
    // while a bare path serves as its own name.
    EXPECT_EQ(modems[0].Name, "Virtual modem");
    EXPECT_EQ(modems[0].Path, "/tmp/vmodem0");
    EXPECT_EQ(modems[1].Name, "/tmp/vmodem1");
}

TEST(TapiDevice, TranslateAddressKeepsOnlyWhatAModemDials)
{
    // Only digits, the characters ',', 'W', '*' and '#', and a leading '+' survive; other letters,
    // punctuation, spaces and control characters are dropped, so 12+34 loses its inner '+'.
    const std::pair<const char*, const char*> cases[] = {
        {"+1 (555) 123-4567", "+15551234567"},
        {"9,555 0100", "9,5550100"},
        {"555;ATH\r", "555"}, // cannot end the dial
                              // command or add one
        {"5550100 ext. 12", "555010012"},
        {"*70W555#", "*70W555#"},
        {"12+34", "1234"},
        {"", ""},
    };
    for (const auto& [number, dialable] : cases)
        EXPECT_EQ(TApdTapiDevice::TranslateAddress(number), dialable) << number;
}

class TapiDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApp();
        // Auto-open is off, so the port opens only when the device tells it to.
        port.SetAutoOpen(false);
        device.SetComPort(&port);
        device.OnTapiPortOpen = [this](TApdTapiDevice*) { ++opened; };
        device.OnTapiPortClose = [this](TApdTapiDevice*) { ++closed; };
    }
    void Devices(std::vector<TDeviceInfo> list)
    {
        // The list is captured by value, so the source keeps answering the same devices after the
        // argument is gone.
        device.SetDeviceSource([list] { return list; });
    }

    SerialTestDir dir;
    PtyPair pty;
    TApdBaseComponent owner;
    TApdComPort& port = *new TApdComPort(&owner);
    TApdTapiDevice& device = *new TApdTapiDevice(&owner);
    int opened = 0, closed = 0;
};

TEST_F(TapiDeviceTest, TheOnlyDeviceIsTakenWithoutAskingAndOpenIsRaisedFromTheLoop)
{
    Devices({{"modem", pty.SlavePath()}});
    // With a single device the chooser must not be consulted; reaching it records a failure.
    device.SetDeviceChooser([](auto&, auto&) -> std::optional<std::string> {
        ADD_FAILURE() << "asked";
        return std::nullopt;
    });
    device.ConfigAndOpen();
    EXPECT_TRUE(port.Open());
    EXPECT_EQ(device.SelectedDevice(), "modem");
    // The open event is posted rather than raised inside ConfigAndOpen, so the count changes only
    // once the loop runs.
    EXPECT_EQ(opened, 0) << "not from inside ConfigAndOpen";
    EXPECT_TRUE(pumpUntil([&] { return opened == 1; }));

    EXPECT_TRUE(device.CancelCall());
    EXPECT_FALSE(port.Open());
    EXPECT_TRUE(pumpUntil([&] { return closed == 1; }));
    EXPECT_FALSE(device.CancelCall()) << "nothing left to end";
}

TEST_F(TapiDeviceTest, SeveralDevicesAskAndACancelRaises)
{
    Devices({{"first", dir.Path("ttyNone")}, {"second", pty.SlavePath()}});
    int asked = 0;
    device.SetDeviceChooser(
        [&](const std::vector<TDeviceInfo>& list, const std::string&) -> std::optional<std::string> {
            ++asked;
            EXPECT_EQ(list.size(), 2u);
            return std::nullopt;
        });
    // A nullopt from the chooser is treated as a cancel: ConfigAndOpen raises ecNoPortSelected and
    // keeps no selection.
    EXPECT_EQ(configError(device), ecNoPortSelected);
    EXPECT_EQ(device.SelectedDevice(), "");
    device.SetDeviceChooser([&](auto&, auto&) { return std::optional<std::string>("second"); });
    device.ConfigAndOpen();
    // The second chooser does not count, so 1 shows the first one ran exactly once.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(device.SelectedDevice(), "second");
    EXPECT_EQ(port.DeviceName(), pty.SlavePath());
}

TEST_F(TapiDeviceTest, NoDeviceOrNoPortRaises)
{
    Devices({});
    EXPECT_EQ(configError(device), ecNoPortSelected);
    // Devices is still empty, so getting ecPortNotAssigned here shows that the missing port is
    // reported before the missing device.
    device.SetComPort(nullptr);
    EXPECT_EQ(configError(device), ecPortNotAssigned);
}

TEST_F(TapiDeviceTest, SearchComPortFindsTheFirstPortAlsoInOwnedComponents)
{
    EXPECT_EQ(SearchComPort(&owner), &port);
    TApdBaseComponent form;
    auto* panel = new TApdBaseComponent(&form);
    new TApdTapiDevice(&form);
    auto* inner = new TApdComPort(panel);
    new TApdComPort(&form);
    // form's own port was created after panel's inner port, yet inner is expected: children are
    // searched in creation order, descending into panel before reaching later direct children.
    EXPECT_EQ(SearchComPort(&form), inner);
    TApdBaseComponent empty;
    EXPECT_EQ(SearchComPort(&empty), nullptr);
}

TEST_F(TapiDeviceTest, TheLinkToAFreedPortIsCleared)
{
    // Deleting the port must clear the device's link to it rather than leave it dangling.
    delete &port;
    EXPECT_EQ(device.ComPort(), nullptr);
}
