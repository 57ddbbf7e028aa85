// The real-bus backends, as far as they can be tested without hardware: USBTMC resources from a
// fake sysfs tree, resource-string parsing, and GPIB with an absent or a stand-in library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "visa/gpib_backend.h"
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

TEST(Gpib, AbsentLibraryGivesNoResources) {
    visa::GpibBackend backend(std::vector<std::string>{"/nonexistent/libgpib.so.0"});
    EXPECT_FALSE(backend.available());
    EXPECT_TRUE(backend.resources().empty());
    ViStatus status = VI_SUCCESS;
    EXPECT_EQ(backend.open("GPIB0::22::INSTR", status), nullptr);
    EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND);
}

namespace {

// A stand-in for libgpib: board 0 has listeners at 9 and 22, board 1 is absent.
struct FakeGpib {
    static inline int lastErr = 0;
    static inline long lastCount = 0;
    static inline std::string written;
    static inline std::string reply;
    static inline int timeoutCode = -1;
    static inline bool cleared = false;
    static int ibdev(int board, int pad, int, int, int, int) {
        return board == 0 && (pad == 9 || pad == 22) ? 100 + pad : -1;
    }
    static int ibonl(int, int) { return 0; }
    static int ibwrt(int, const void* buf, long count) {
        written.assign(static_cast<const char*>(buf), static_cast<std::size_t>(count));
        lastCount = count;
        if (written == "*IDN?\n")
            reply = "Tessivo,T8111A,TC30021,2.04\n";
        return 0x100;
    }
    static int ibrd(int, void* buf, long count) {
        if (reply.empty()) {
            lastCount = 0;
            lastErr = 6; // EABO
            return 0x8000 | 0x4000;
        }
        const long n = std::min<long>(count, static_cast<long>(reply.size()));
        std::memcpy(buf, reply.data(), static_cast<std::size_t>(n));
        reply.erase(0, static_cast<std::size_t>(n));
        lastCount = n;
        return reply.empty() ? 0x2000 | 0x100 : 0x100;
    }
    static int ibclr(int) {
        cleared = true;
        reply.clear();
        return 0x100;
    }
    static int ibtmo(int, int code) {
        timeoutCode = code;
        return 0x100;
    }
    static int ibln(int board, int pad, int, short* found) {
        if (board != 0)
            return 0x8000;
        *found = (pad == 9 || pad == 22) ? 1 : 0;
        return 0x100;
    }
    static long count() { return lastCount; }
    static int error() { return lastErr; }
};

} // namespace

TEST(Gpib, StandInLibrary) {
    visa::GpibApi api;
    api.ibdev = FakeGpib::ibdev;
    api.ibonl = FakeGpib::ibonl;
    api.ibwrt = FakeGpib::ibwrt;
    api.ibrd = FakeGpib::ibrd;
    api.ibclr = FakeGpib::ibclr;
    api.ibtmo = FakeGpib::ibtmo;
    api.ibln = FakeGpib::ibln;
    api.count = FakeGpib::count;
    api.error = FakeGpib::error;
    visa::GpibBackend backend(api);
    ASSERT_TRUE(backend.available());
    EXPECT_EQ(backend.resources(), (std::vector<std::string>{"GPIB0::9::INSTR", "GPIB0::22::INSTR"}));

    ViStatus status = VI_ERROR_IO;
    auto c = backend.open("GPIB0::22::INSTR", status);
    ASSERT_TRUE(c);
    EXPECT_EQ(status, VI_SUCCESS);
    c->setTimeout(20000);
    EXPECT_EQ(FakeGpib::timeoutCode, 14); // T30s
    std::size_t n = 0;
    EXPECT_EQ(c->write(reinterpret_cast<const ViByte*>("*IDN?\n"), 6, n), VI_SUCCESS);
    EXPECT_EQ(n, 6u);
    ViByte buffer[10];
    EXPECT_EQ(c->read(buffer, sizeof buffer, n), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(n, 10u);
    ViByte rest[64];
    EXPECT_EQ(c->read(rest, sizeof rest, n), VI_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rest), n), "111A,TC30021,2.04\n");
    EXPECT_EQ(c->read(rest, sizeof rest, n), VI_ERROR_TMO);
    EXPECT_EQ(c->clear(), VI_SUCCESS);
    EXPECT_TRUE(FakeGpib::cleared);
    EXPECT_EQ(backend.open("GPIB0::23::INSTR", status), nullptr);
    EXPECT_EQ(backend.open("GPIB1::22::INSTR", status), nullptr);
}

TEST(Gpib, NamesAndTimeoutSteps) {
    int board = -1, pad = -1, sad = -2;
    ASSERT_TRUE(visa::GpibBackend::parseResourceName("GPIB0::22::INSTR", board, pad, sad));
    EXPECT_EQ(board, 0);
    EXPECT_EQ(pad, 22);
    EXPECT_EQ(sad, -1);
    ASSERT_TRUE(visa::GpibBackend::parseResourceName("gpib1::5::3::instr", board, pad, sad));
    EXPECT_EQ(sad, 3);
    for (const char* bad :
         {"GPIB0::31::INSTR", "GPIB0::INSTR", "GPIB0::x::INSTR", "USB0::1::2::3::INSTR", "GPIB0::22::INTFC"})
        EXPECT_FALSE(visa::GpibBackend::parseResourceName(bad, board, pad, sad)) << bad;
    EXPECT_EQ(visa::GpibBackend::timeoutCode(VI_TMO_INFINITE), 0);
    EXPECT_EQ(visa::GpibBackend::timeoutCode(0), 1);
    EXPECT_EQ(visa::GpibBackend::timeoutCode(1), 5);
    EXPECT_EQ(visa::GpibBackend::timeoutCode(1000), 11);
    EXPECT_EQ(visa::GpibBackend::timeoutCode(1001), 12);
    EXPECT_EQ(visa::GpibBackend::timeoutCode(2000000), 17);
}
