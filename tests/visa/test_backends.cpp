// The USBTMC backend's resources from a fake sysfs tree and the USB resource strings. Its I/O
// over a stand-in driver is in test_usbtmc_io.cpp, the GPIB backend in test_gpib.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "visa/usbtmc_backend.h"

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// sys/devices/.../<usb device>/<interface> with the class link usbmisc/usbtmcN -> interface.
void addDevice(const fs::path& root, int minor, const std::string& usbName, const std::string& vid,
               const std::string& pid, const std::string* serial, const std::string& interfaceNumber = "00") {
    const fs::path device = root / "devices/pci0000:00/0000:00:14.0/usb1" / usbName;
    const fs::path interface = device / (usbName + ":1.0");
    writeFile(device / "idVendor", vid + "\n");
    writeFile(device / "idProduct", pid + "\n");
    if (serial)
        writeFile(device / "serial", *serial + "\n");
    writeFile(interface / "bInterfaceNumber", interfaceNumber + "\n");
    const fs::path classEntry = root / "class/usbmisc" / ("usbtmc" + std::to_string(minor));
    fs::create_directories(classEntry);
    fs::create_symlink(interface, classEntry / "device");
}

class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(::testing::TempDir()) / ("ferro_sysfs_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

} // namespace

TEST_F(FakeSysfs, UsbtmcDevicesBecomeResources) {
    const std::string s1 = "TB30007", s2 = "my:odd serial";
    addDevice(root, 1, "1-2", "2f7a", "0e5a", &s1);
    addDevice(root, 0, "1-1", "6d24", "8120", &s2);
    addDevice(root, 3, "1-4", "2f7a", "0e51", nullptr, "02");
    // Something that is no usbtmc device, and one with a broken vendor file.
    fs::create_directories(root / "class/usbmisc/hiddev0");
    std::string s3 = "X";
    addDevice(root, 7, "1-7", "zz", "0e51", &s3);

    visa::UsbtmcBackend backend(root.string(), (root / "dev").string());
    const auto devices = backend.scan();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].node, "usbtmc0");
    const auto names = backend.resources();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "USB0::0x6D24::0x8120::myoddserial::INSTR");
    EXPECT_EQ(names[1], "USB0::0x2F7A::0x0E5A::TB30007::INSTR");
    EXPECT_EQ(names[2], "USB0::0x2F7A::0x0E51::0::2::INSTR");

    // The device node is missing here: the open fails cleanly.
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(backend.open("USB0::0x2F7A::0x0E5A::TB30007::INSTR", status), nullptr);
    EXPECT_NE(status, VI_SUCCESS);
    EXPECT_EQ(backend.open("USB0::0x2F7A::0x0E5A::NOSUCH::INSTR", status), nullptr);
    EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(backend.open("GPIB0::22::INSTR", status), nullptr);
    EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
}

TEST_F(FakeSysfs, NoSysfsNoResources) {
    visa::UsbtmcBackend backend((root / "absent").string(), (root / "dev").string());
    EXPECT_TRUE(backend.resources().empty());
}

TEST(UsbtmcNames, ParseResourceStrings) {
    int board = -1, interfaceNumber = -1;
    std::uint16_t vid = 0, pid = 0;
    std::string serial;
    ASSERT_TRUE(visa::UsbtmcBackend::parseResourceName("USB0::0x2F7A::0x0E5A::TB30007::INSTR", board, vid,
                                                       pid, serial, interfaceNumber));
    EXPECT_EQ(board, 0);
    EXPECT_EQ(vid, 0x2F7A);
    EXPECT_EQ(pid, 0x0E5A);
    EXPECT_EQ(serial, "TB30007");
    EXPECT_EQ(interfaceNumber, 0);
    ASSERT_TRUE(visa::UsbtmcBackend::parseResourceName("usb2::12154::3674::ab::1::instr", board, vid, pid,
                                                       serial, interfaceNumber));
    EXPECT_EQ(board, 2);
    EXPECT_EQ(vid, 12154);
    EXPECT_EQ(pid, 3674);
    EXPECT_EQ(interfaceNumber, 1);
    for (const char* bad :
         {"", "USB0::0x2F7A::0x0E5A::INSTR", "USB0::0x2F7A::0x0E5A::S::RAW", "GPIB0::22::INSTR",
          "USB0::0x12345::0x0E5A::S::INSTR", "USB0::-1::0x0E5A::S::INSTR", "USB0::0x2F7A::0x0E5A::::INSTR",
          "USBX::0x2F7A::0x0E5A::S::INSTR"})
        EXPECT_FALSE(visa::UsbtmcBackend::parseResourceName(bad, board, vid, pid, serial, interfaceNumber))
            << bad;
    visa::UsbtmcDevice d;
    d.vendorId = 0xAABB;
    d.productId = 0xCCDD;
    d.serial = "LAB7";
    EXPECT_EQ(visa::UsbtmcBackend::resourceName(d), "USB0::0xAABB::0xCCDD::LAB7::INSTR");
}

// The longest serial sysfs gives (USB allows 126 characters; the backend takes up to 200) still
// makes a whole resource string that opens the same device.
TEST_F(FakeSysfs, LongSerialKeepsTheWholeResourceName) {
    const std::string serial(260, 'S');
    addDevice(root, 0, "1-1", "2f7a", "0e5a", &serial, "03");
    visa::UsbtmcBackend backend(root.string(), (root / "dev").string());
    const auto names = backend.resources();
    ASSERT_EQ(names.size(), 1u);
    const std::string& name = names[0];
    EXPECT_LT(name.size(), std::size_t{VI_FIND_BUFLEN});
    EXPECT_EQ(name, "USB0::0x2F7A::0x0E5A::" + std::string(200, 'S') + "::3::INSTR");

    int board = -1, interfaceNumber = -1;
    std::uint16_t vid = 0, pid = 0;
    std::string parsed;
    ASSERT_TRUE(visa::UsbtmcBackend::parseResourceName(name, board, vid, pid, parsed, interfaceNumber));
    EXPECT_EQ(parsed, backend.scan().at(0).serial);
    EXPECT_EQ(interfaceNumber, 3);
}
