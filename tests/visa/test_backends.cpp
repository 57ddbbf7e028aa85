// The USBTMC backend's resources from a fake sysfs tree and the USB resource strings. Its I/O
// over a stand-in driver is in test_usbtmc_io.cpp, the GPIB backend in test_gpib.cpp.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/usbtmc_driver_model.h"
#include "visa/sim_control.h"
#include "visa/usbtmc_backend.h"

namespace fs = std::filesystem;

namespace {

using usbtmcmodel::addSysfsDevice;

// Each test gets an empty directory under the test temp dir, named with the process id so that
// separate test processes never share one. It is wiped before the test and again after it.
class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(::testing::TempDir()) / ("ferro_sysfs_" + std::to_string(::getpid()));
        // Clearing the directory first removes what an earlier run with the same pid left behind,
        // so a scan sees only the devices this test adds.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

} // namespace

// The listing follows the usbtmc node number (0, 1, 3), not the order the devices were added.
// Well-formed devices show up there, and the other two entries are dropped.
TEST_F(FakeSysfs, UsbtmcDevicesBecomeResources) {
    // The colon and the space vanish from the resource name ("my:odd serial" gives "myoddserial"),
    // because "::" separates the fields.
    const std::string s1 = "TB30007", s2 = "my:odd serial";
    addSysfsDevice(root, 1, "1-2", "2f7a", "0e5a", &s1);
    addSysfsDevice(root, 0, "1-1", "6d24", "8120", &s2);
    // With no serial given, the name carries "0" as its serial. The interface "02" becomes a fifth
    // field "2", while interface 0 (names[0] and names[1]) adds no field.
    addSysfsDevice(root, 3, "1-4", "2f7a", "0e51", nullptr, "02");
    // Something that is no usbtmc device, and one with a broken vendor file.
    fs::create_directories(root / "class/usbmisc/hiddev0");
    std::string s3 = "X";
    // "zz" is not hexadecimal, so this device is skipped along with hiddev0. That is why the count
    // is 3, not 5.
    addSysfsDevice(root, 7, "1-7", "zz", "0e51", &s3);

    // The second argument is where the device nodes are looked for. root/dev is never created, so
    // every open below finds no file.
    visa::UsbtmcBackend backend(root.string(), (root / "dev").string());
    const auto devices = backend.scan();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].node, "usbtmc0");
    const auto names = backend.resources();
    ASSERT_EQ(names.size(), 3u);
    // Vendor and product are written as 0x plus four uppercase hex digits, whatever case sysfs
    // used.
    EXPECT_EQ(names[0], "USB0::0x6D24::0x8120::myoddserial::INSTR");
    EXPECT_EQ(names[1], "USB0::0x2F7A::0x0E5A::TB30007::INSTR");
    EXPECT_EQ(names[2], "USB0::0x2F7A::0x0E51::0::2::INSTR");

    // The device node is missing here: the open fails cleanly.
    ViStatus status = VI_SUCCESS;
    // The name matches a scanned device, but its node file is absent. The status is only required
    // to be some error, not a particular one.
    EXPECT_EQ(backend.open("USB0::0x2F7A::0x0E5A::TB30007::INSTR", status), nullptr);
    EXPECT_NE(status, VI_SUCCESS);
    // Unknown serials and names of another interface type both give VI_ERROR_RSRC_NFOUND.
    EXPECT_EQ(backend.open("USB0::0x2F7A::0x0E5A::NOSUCH::INSTR", status), nullptr);
    EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(backend.open("GPIB0::22::INSTR", status), nullptr);
    EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
}

// A device file the user may not open (no udev rule yet) is named once, on standard error and in
// the trace, with the file and the rule that mends it; a file that is simply missing is not.
TEST_F(FakeSysfs, ADeviceFileWithoutPermissionIsNamedOnce) {
    const std::string serial = "TB30007";
    addSysfsDevice(root, 0, "1-1", "2f7a", "0e5a", &serial);
    addSysfsDevice(root, 1, "1-2", "2f7a", "0e51", &serial);
    const std::string dev = (root / "dev").string();
    // The third argument replaces opening the device file. It reports EACCES for usbtmc0 and
    // ENOENT for anything else, and never returns a file.
    visa::UsbtmcBackend backend(root.string(), dev, [&](const std::string& path, int& error) {
        error = path == dev + "/usbtmc0" ? EACCES : ENOENT;
        return std::unique_ptr<visa::UsbtmcFile>();
    });
    std::vector<std::string> trace;
    visa::setTraceSink([&](const std::string& line) { trace.push_back(line); });

    const char* refused = "USB0::0x2F7A::0x0E5A::TB30007::INSTR";
    testing::internal::CaptureStderr();
    // Two rounds show the permission notice is written on the first refusal only, and that ENOENT
    // never produces one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ViStatus status = VI_SUCCESS;
        EXPECT_EQ(backend.open(refused, status), nullptr);
        // EACCES maps to VI_ERROR_SYSTEM_ERROR, while a missing file maps to VI_ERROR_RSRC_NFOUND.
        EXPECT_EQ(status, VI_ERROR_SYSTEM_ERROR);
        EXPECT_EQ(backend.open("USB0::0x2F7A::0x0E51::TB30007::INSTR", status), nullptr);
        EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string text = dev + "/usbtmc0 cannot be opened: permission denied. Install the udev rule "
                                   "packaging/60-ferrodesk-usbtmc.rules as the README says (\"A real "
                                   "instrument\"), then replug the instrument";
    EXPECT_EQ(said, "ferrodesk: " + text + "\n");
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_NE(trace[0].find(std::string(" open ") + refused + " " + text), std::string::npos) << trace[0];
    visa::resetForTests();
}

// A sysfs root that does not exist gives an empty list rather than an error.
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
    // Without a fifth field the interface number is 0.
    EXPECT_EQ(interfaceNumber, 0);
    // Keywords match in any case, and numbers may be decimal: 12154 is 0x2F7A and 3674 is 0x0E5A.
    ASSERT_TRUE(visa::UsbtmcBackend::parseResourceName("usb2::12154::3674::ab::1::instr", board, vid, pid,
                                                       serial, interfaceNumber));
    EXPECT_EQ(board, 2);
    EXPECT_EQ(vid, 12154);
    EXPECT_EQ(pid, 3674);
    EXPECT_EQ(interfaceNumber, 1);
    // Rejected: empty, no serial, RAW class, another interface type, a vendor over 16 bits, a
    // negative id, an empty serial and a non-numeric board.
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
    // The 260 characters go past the 200 the backend keeps, so the name carries exactly 200.
    const std::string serial(260, 'S');
    addSysfsDevice(root, 0, "1-1", "2f7a", "0e5a", &serial, "03");
    visa::UsbtmcBackend backend(root.string(), (root / "dev").string());
    const auto names = backend.resources();
    ASSERT_EQ(names.size(), 1u);
    const std::string& name = names[0];
    // The name must be strictly shorter than VI_FIND_BUFLEN, which leaves room for the terminating
    // null.
    EXPECT_LT(name.size(), std::size_t{VI_FIND_BUFLEN});
    EXPECT_EQ(name, "USB0::0x2F7A::0x0E5A::" + std::string(200, 'S') + "::3::INSTR");

    int board = -1, interfaceNumber = -1;
    std::uint16_t vid = 0, pid = 0;
    std::string parsed;
    ASSERT_TRUE(visa::UsbtmcBackend::parseResourceName(name, board, vid, pid, parsed, interfaceNumber));
    // The parsed serial equals the scanned one, so the shortened name still picks out this device.
    EXPECT_EQ(parsed, backend.scan().at(0).serial);
    EXPECT_EQ(interfaceNumber, 3);
}
