// The VISA exchanges of every search for instruments, as the trace shows them: the window's
// discovery, the T8120-class searches of Device Settings and Multiple Readings, and the scanner
// dialog's own discovery and its closing.
#include "app/window_ids.h"
#include "tests/app/app_fixture.h"
#include "visa/sim_control.h"

#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace {

using sim::Model;
using Lines = std::vector<std::string>;

// A resource as the searches return it, with its identification reply ("" when it answers
// nothing).
struct Resource {
    std::string name;
    std::string idn;
};

Lines Concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Lines Repeat(const std::string& line, int times) {
    return Lines(static_cast<std::size_t>(times), line);
}

const std::string kOpenManager = "open resource-manager VI_SUCCESS";
const std::string kCloseManager = "close resource-manager";

std::string ReplyLine(const Resource& r) {
    if (r.idn.empty())
        return "read " + r.name + " \"\" 0 VI_ERROR_TMO";
    return "read " + r.name + " \"" + r.idn + "\\n\" " + std::to_string(r.idn.size() + 1) + " VI_SUCCESS";
}

// Each resource opened with a 20 s time-out and identified.
Lines WindowExchange(const std::vector<Resource>& resources) {
    Lines lines = Repeat(kOpenManager, 2);
    for (const Resource& r : resources)
        lines.insert(lines.end(), {"open " + r.name + " VI_SUCCESS", "timeout " + r.name + " 20000 ms",
                                   "write " + r.name + " \"*IDN?\\n\" 6 VI_SUCCESS", ReplyLine(r)});
    return lines;
}

// Each resource opened with a 30 s time-out, sent "L0" and identified; at Exit every session is
// closed, then both resource managers.
Lines ScannerExchange(const std::vector<Resource>& resources) {
    Lines lines = Repeat(kOpenManager, 2);
    for (const Resource& r : resources)
        lines.insert(lines.end(), {"open " + r.name + " VI_SUCCESS", "timeout " + r.name + " 30000 ms",
                                   "write " + r.name + " \"L0\\n\" 3 VI_SUCCESS",
                                   "write " + r.name + " \"*IDN?\\n\" 6 VI_SUCCESS", ReplyLine(r)});
    for (const Resource& r : resources)
        lines.push_back("close " + r.name);
    return Concat({lines, Repeat(kCloseManager, 2)});
}

// A T8120-class search: a resource manager of its own, closed when the search ends.
Lines ClassSearches(int searches) {
    Lines lines;
    for (int i = 0; i < searches; ++i)
        lines.insert(lines.end(), {kOpenManager, kCloseManager});
    return lines;
}

class InstrumentSearchTest : public AppTest {
protected:
    // Trace lines without their time and handle, leaving out the exchanges that are not part of a
    // search: what is written beside "*IDN?" and "L0", and its replies.
    Lines Take() {
        Lines kept;
        static const std::regex line(R"(^\S+ \S+ (#\d+ )?(.*)$)");
        bool identifying = false;
        for (const std::string& raw : m_trace) {
            std::smatch m;
            if (!std::regex_match(raw, m, line))
                continue;
            const std::string event = m[2];
            if (event.rfind("write ", 0) == 0)
                identifying = event.find("\"*IDN?\\n\"") != std::string::npos ||
                              event.find("\"L0\\n\"") != std::string::npos;
            if ((event.rfind("write ", 0) != 0 && event.rfind("read ", 0) != 0) || identifying)
                kept.push_back(event);
        }
        m_trace.clear();
        return kept;
    }

    Lines m_trace;
};

TEST_F(InstrumentSearchTest, EachDialogSearchesAsItsOwnRulesSay) {
    const std::string usbA = "USB0::0x2F7A::0x0E51::SA1::INSTR";
    const std::string usbOther = "USB0::0x2F7A::0x0E5A::SC3::INSTR";
    const std::string usbSilent = "USB0::0x2F7A::0x0E5B::SD4::INSTR";
    const std::string usbClass = "USB0::0x6D24::0x8120::PA1::INSTR";
    struct Row {
        const char* name;
        std::function<void(sim::Bench&)> attach;
        std::vector<Resource> window;  // resources the window opens, in order
        int settingsSearches;          // T8120-class searches while each instrument is selected
        std::vector<Resource> scanner; // resources the scanner dialog opens, in order
    };
    const Resource a{usbA, "Tessivo,T8100A,SA1,1.0"};
    const Resource other{usbOther, "Othermaker,DM3000,A1,1.0"};
    const Resource silent{usbSilent, ""};
    const Resource gpib9{"GPIB0::9::INSTR", "Tessivo,T8110A,G9,2.0"};
    const Resource t8120{usbClass, "Tessivo,T8120,PA1,1.1"};
    const Resource gpib7{"GPIB0::7::INSTR", "Tessivo,T8111A,G7,2.0"};
    std::vector<Resource> nine;
    for (int k = 1; k <= 6; ++k)
        nine.push_back({"USB0::0x2F7A::0x0E51::U" + std::to_string(k) + "::INSTR",
                        "Tessivo,T8100A,U" + std::to_string(k) + ",1.0"});
    for (int address : {11, 12, 13})
        nine.push_back({"GPIB0::" + std::to_string(address) + "::INSTR",
                        "Tessivo,T8100A,G" + std::to_string(address) + ",1.0"});
    const std::vector<Resource> firstEight(nine.begin(), nine.begin() + 8);

    const Row rows[] = {
        {"nothing connected", [](sim::Bench&) {}, {}, 0, {}},
        // USB before GPIB, each in the order the library lists them; another maker's instrument
        // and one that answers nothing are opened and asked, not kept.
        {"USB and GPIB",
         [](sim::Bench& b) {
             auto card = b.addUsb(Model::T8100A, "SA1");
             card->setScannerCard(10);
             card->setIdentification("Tessivo,T8100A,SA1,1.0");
             b.addGpib(Model::T8110A, 9)->setIdentification("Tessivo,T8110A,G9,2.0");
             b.addUsb(Model::T8110A, "SC3")->setIdentification("Othermaker,DM3000,A1,1.0");
             b.addUsb(Model::T8111A, "SD4")->setFault({sim::FaultKind::Silent, 0});
         },
         {a, other, silent, gpib9},
         0,
         {a, other, silent, gpib9}},
        // Device Settings searches for the T8120 class only for the identification that names
        // none of 8100, 8110 and 8111.
        {"a T8120-class instrument",
         [](sim::Bench& b) {
             b.addUsb(Model::T8120, "PA1")->setIdentification("Tessivo,T8120,PA1,1.1");
             b.addGpib(Model::T8111A, 7)->setIdentification("Tessivo,T8111A,G7,2.0");
         },
         {t8120, gpib7},
         1,
         {t8120, gpib7}},
        // The window's table holds eight resources; the scanner dialog opens every one.
        {"more than eight resources",
         [](sim::Bench& b) {
             for (int k = 1; k <= 6; ++k)
                 b.addUsb(Model::T8100A, "U" + std::to_string(k))
                     ->setIdentification("Tessivo,T8100A,U" + std::to_string(k) + ",1.0");
             for (int address : {11, 12, 13})
                 b.addGpib(Model::T8100A, address)
                     ->setIdentification("Tessivo,T8100A,G" + std::to_string(address) + ",1.0");
         },
         firstEight, 0, nine},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UseBench(std::make_shared<sim::Bench>());
        row.attach(*m_sim);
        visa::setTraceSink([this](const std::string& l) { m_trace.push_back(l); });

        CT8100A_APDlg& w = StartWindow();
        EXPECT_EQ(Take(), WindowExchange(row.window));

        m_modal.Push([](fw::Dialog& d) {
            for (int i = 1; i < d.ItemCount(1007); ++i)
                d.UserSelect(1007, i);
        });
        ASSERT_TRUE(w.UserCommand(ids::kCmdDeviceSettings));
        EXPECT_EQ(Take(), ClassSearches(row.settingsSearches));

        ASSERT_TRUE(w.UserCommand(ids::kCmdMultipleReadings));
        EXPECT_EQ(Take(), ClassSearches(1));

        ASSERT_TRUE(w.UserCommand(ids::kCmdScannerSettings));
        EXPECT_EQ(Take(), ScannerExchange(row.scanner));

        visa::setTraceSink(nullptr);
        m_window->DestroyWindow();
        m_window.reset();
    }
}

} // namespace
