// Finding the instruments: discovery at start-up and on Refresh, and the connection check.
#include "app/window_ids.h"
#include "core/instrument_naming.h"
#include "tests/app/app_fixture.h"
#include "visa/sim_control.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using sim::Model;

// Helpers over the fixture's bench m_sim and main window, used to build expected list texts and to
// count identification queries.
class DiscoveryTest : public AppTest {
protected:
    // The list text expected for bench position i, built by DescribeInstrument from that meter's
    // identification and resource name.
    QString Name(std::size_t i) const {
        return DescribeInstrument(QString::fromStdString(m_sim->meter(i)->identification()),
                                  QString::fromStdString(m_sim->attachments()[i].resourceName()));
    }
    QStringList ListItems(const CT8100A_APDlg& w) const {
        QStringList items;
        for (int i = 0; i < w.ItemCount(ids::kDeviceList); ++i)
            items << w.GetItemString(ids::kDeviceList, i);
        return items;
    }
    // Counts the writes that equal "*IDN?\n". Each accepted session is expected to have been asked
    // exactly once.
    static int IdnQueries(const sim::Multimeter& m) {
        int count = 0;
        for (const std::string& s : m.writes())
            count += s == "*IDN?\n";
        return count;
    }
};

TEST_F(DiscoveryTest, ScenariosOfTheSearchAndTheAcceptRule) {
    struct Scenario {
        const char* name;
        std::function<void(sim::Bench&)> attach;
        std::vector<int> accepted; // bench positions, in list order
        std::vector<int> rawIndex; // resource index of each instrument
        bool allT8120;             // every model text is "T8120"
    } scenarios[] = {
        {"USB 8100 and GPIB 8110",
         [](sim::Bench& b) {
             // The GPIB instrument is attached first but listed second. accepted {1, 0} with
             // rawIndex {0, 1} means resource 0 is the USB T8100A at bench position 1.
             b.addGpib(Model::T8110A, 9);
             b.addUsb(Model::T8100A);
         },
         {1, 0},
         {0, 1},
         false},
        {"GPIB only", [](sim::Bench& b) { b.addGpib(Model::T8111A, 22); }, {0}, {0}, false},
        // Another maker's instrument first: the next one becomes instrument 0, identified by its
        // own resource index.
        {"another maker first",
         [](sim::Bench& b) {
             // The other maker's reply is refused. The T8110A becomes instrument 0 but keeps
             // resource index 1, so its session is m_viRaw[1].
             b.addUsb(Model::T8100A)->setIdentification("Othermaker,DM3000,A1,1.0");
             b.addUsb(Model::T8110A);
         },
         {1},
         {1},
         false},
        // The model number must follow something: a reply that begins with it does not count.
        {"reply beginning with 8110",
         [](sim::Bench& b) {
             // "8110,..." starts with the model number and is refused. "X8111" has a character
             // before the number and is accepted at resource index 1.
             b.addGpib(Model::T8110A, 5)->setIdentification("8110,T8110A,A1,1.0");
             b.addGpib(Model::T8111A, 6)->setIdentification("X8111");
         },
         {1},
         {1},
         false},
        // A T8120-class resource found by either probe: everything is accepted as a T8120, also
        // on GPIB, also a reply naming no model of the family.
        {"first T8120 probe",
         [](sim::Bench& b) {
             // With a T8120 among the resources, all three are accepted and every model text
             // becomes "T8120", even the GPIB T8111A's.
             b.addUsb(Model::T8100A);
             b.addUsb(Model::T8120);
             b.addGpib(Model::T8111A, 3);
         },
         {0, 1, 2},
         {0, 1, 2},
         true},
        {"second T8120 probe",
         [](sim::Bench& b) {
             b.addUsb(Model::T8120, "", 0xAABB, 0xCCDD);
             b.addGpib(Model::T8120, 4);
         },
         {0, 1},
         {0, 1},
         true},
        // A silent resource holds the walk for its time-out and is left out.
        {"silent resource",
         [](sim::Bench& b) {
             // The silent instrument never answers and is left out. The T8100A after it is
             // accepted at resource index 1.
             b.addUsb(Model::T8110A)->setFault({sim::FaultKind::Silent, 0});
             b.addUsb(Model::T8100A);
         },
         {1},
         {1},
         false},
    };
    for (const Scenario& sc : scenarios) {
        SCOPED_TRACE(sc.name);
        // Each scenario gets a fresh bench, and the window is destroyed and reset at the end, so
        // every scenario runs discovery from the start.
        UseBench(std::make_shared<sim::Bench>());
        sc.attach(*m_sim);
        CT8100A_APDlg& w = StartWindow();

        const int count = static_cast<int>(sc.accepted.size());
        EXPECT_EQ(w.m_nDevice, count);
        EXPECT_EQ(w.m_dlgSetDevice.m_nDeviceCount, count);
        QStringList names;
        for (int b : sc.accepted)
            names << Name(b);
        EXPECT_EQ(ListItems(w), names);
        for (int n = 0; n < count; ++n) {
            const int b = sc.accepted[n];
            const QString idn = QString::fromStdString(m_sim->meter(b)->identification());
            EXPECT_EQ(w.m_nRawIndex[n], sc.rawIndex[n]) << n;
            EXPECT_EQ(w.m_strModel[n], sc.allT8120 ? QString("T8120") : idn) << n;
            EXPECT_EQ(w.m_strResource[n], QString::fromStdString(m_sim->attachments()[b].resourceName()))
                << n;
            // List position n reaches its session through m_nRawIndex: m_viDevice[n] is m_viRaw at
            // that resource index.
            EXPECT_EQ(w.m_viDevice[n], w.m_viRaw[sc.rawIndex[n]]) << n;
            // Every session was identified once, by its own resource index.
            EXPECT_EQ(IdnQueries(*m_sim->meter(b)), 1) << n;
        }
        // Each session keeps the discovery's 20 s time-out.
        for (int n = 0; n < count; ++n) {
            ViUInt32 timeout = 0;
            viGetAttribute(w.m_viDevice[n], VI_ATTR_TMO_VALUE, &timeout);
            EXPECT_EQ(timeout, 20000u);
        }
        m_window->DestroyWindow();
        m_window.reset();
    }
}

TEST_F(DiscoveryTest, ASilentResourceIsWaitedForOnTheVirtualClock) {
    m_sim->addUsb(Model::T8110A)->setFault({sim::FaultKind::Silent, 0});
    const auto before = m_sim->clock()->nowMicros();
    StartWindow();
    // The virtual clock moves exactly 20000000 microseconds, the 20 s time-out of one unanswered
    // identification, and no instrument is accepted.
    EXPECT_EQ(m_sim->clock()->nowMicros() - before, 20000000);
    EXPECT_EQ(m_window->m_nDevice, 0);
}

TEST_F(DiscoveryTest, TheDemoBenchIsListedWithItsNamesAndHandedToTheMemberDialogs) {
    UseBench(sim::Bench::demo());
    CT8100A_APDlg& w = StartWindow();

    const QStringList items = ListItems(w);
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[0].startsWith("T8110A-USBTMC-")) << items[0].toStdString();
    EXPECT_TRUE(items[1].startsWith("T8100A-USBTMC-")) << items[1].toStdString();
    EXPECT_EQ(items[2], "T8111A-GPIB-22");
    EXPECT_EQ(w.m_bNoDevice, 0);
    EXPECT_TRUE(w.IsItemEnabled(ids::kDeviceList));

    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const QString resource = QString::fromStdString(m_sim->attachments()[n].resourceName());
        const QString idn = QString::fromStdString(m_sim->meter(n)->identification());
        // Each member dialog holds the same session as the window at each index. The three dialogs
        // with names hold the list text, and two of them also hold the resource string.
        for (ViSession vi : {w.m_dlgAssistant.m_vi[n], w.m_dlgRead2000.m_vi[n], w.m_dlgSetDevice.m_vi[n],
                             w.m_dlgSetDraw.m_vi[n]})
            EXPECT_EQ(vi, w.m_viDevice[n]);
        for (const QString& name :
             {w.m_dlgAssistant.m_strDevice[n], w.m_dlgRead2000.m_strDevice[n], w.m_dlgSetDraw.m_strDevice[n]})
            EXPECT_EQ(name, items[n]);
        EXPECT_EQ(w.m_dlgSetDevice.m_strResource[n], resource);
        EXPECT_EQ(w.m_dlgSetDraw.m_strResource[n], resource);
        EXPECT_EQ(w.m_dlgSetDevice.m_strIdn[n], idn);
    }
    for (int count : {w.m_dlgAssistant.m_nDeviceCount, w.m_dlgRead2000.m_nDeviceCount,
                      w.m_dlgSetDevice.m_nDeviceCount, w.m_dlgSetDraw.m_nDeviceCount})
        EXPECT_EQ(count, 3);

    // The GPIB instrument was opened through the second resource manager: closing it ends that
    // session and no other.
    viClose(w.m_viDefaultRM[1]);
    // 6 is the length of "*IDN?\n" without the terminating zero. After the second manager is
    // closed, only the GPIB session fails, with VI_ERROR_INV_OBJECT.
    const ViByte query[] = "*IDN?\n";
    EXPECT_EQ(viWrite(w.m_viDevice[2], query, 6, nullptr), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viWrite(w.m_viDevice[0], query, 6, nullptr), VI_SUCCESS);
}

TEST_F(DiscoveryTest, AtMostEightResourcesAreOpenedAndListed) {
    // Ten USB meters are attached; only the first eight are opened and asked, so meters 8 and 9
    // have no writes.
    for (int i = 0; i < 10; ++i)
        m_sim->addUsb(Model::T8100A);
    CT8100A_APDlg& w = StartWindow();

    EXPECT_EQ(w.m_nDevice, 8);
    EXPECT_EQ(w.ItemCount(ids::kDeviceList), 8);
    EXPECT_EQ(w.m_dlgSetDraw.m_nDeviceCount, 8);
    // The ninth and tenth were never opened or asked.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(m_sim->meter(i)->writes().empty(), i >= 8) << i;
}

TEST_F(DiscoveryTest, RefreshWithoutInstrumentsShowsTheNoDeviceState) {
    m_sim->addUsb(Model::T8110A);
    CT8100A_APDlg& w = StartWindow();
    ASSERT_EQ(w.m_nDevice, 1);

    // Refresh with an empty bench: every count becomes 0 and the list shows only its disabled
    // placeholder.
    UseBench(std::make_shared<sim::Bench>());
    EXPECT_TRUE(w.UserCommand(ids::kCmdRefresh));

    EXPECT_EQ(w.m_nDeviceCount, 0);
    EXPECT_EQ(w.m_nDevice, 0);
    for (int count : {w.m_dlgAssistant.m_nDeviceCount, w.m_dlgRead2000.m_nDeviceCount,
                      w.m_dlgSetDevice.m_nDeviceCount, w.m_dlgSetDraw.m_nDeviceCount})
        EXPECT_EQ(count, 0);
    EXPECT_EQ(ListItems(w), QStringList{"No Device Connected"});
    EXPECT_FALSE(w.IsItemEnabled(ids::kDeviceList));
    EXPECT_EQ(w.m_szDeviceTip, "No Device Connected");
    EXPECT_EQ(w.m_bNoDevice, 1);
    EXPECT_EQ(w.m_nSelIndex, 10);
    for (int id : {ids::kMeasurementFunctionLabel, ids::kSecondMarkND, ids::kSecondMark2, ids::kSlotName[0],
                   ids::kSlotColor[0], ids::kSlotSecondColor[0], ids::kMainLabel, ids::kSlotValue[0]})
        EXPECT_FALSE(w.IsItemVisible(id)) << id;
    EXPECT_TRUE(w.IsItemVisible(ids::kSecondFunctionCombo));
    EXPECT_EQ(w.GetDlgItemText(ids::kFunctionText), "");
    EXPECT_EQ(w.GetDlgItemText(ids::kRangeText), "");
    // The old sessions are closed and no new one was opened: the two resource managers remain.
    EXPECT_EQ(visa::openObjectCount(), 2u);
}

TEST_F(DiscoveryTest, RefreshFromThreeInstrumentsToOne) {
    for (Model m : {Model::T8110A, Model::T8100A, Model::T8111A})
        m_sim->addUsb(m);
    CT8100A_APDlg& w = StartWindow();
    ASSERT_EQ(w.m_nDevice, 3);
    // Copies taken before Refresh, to show that the member dialogs keep entries 1 and 2 after the
    // count drops to 1.
    const auto oldSessions = w.m_dlgSetDraw.m_vi;
    const auto oldNames = w.m_dlgSetDraw.m_strDevice;
    w.m_bMultiDevice = 1;
    for (int k = 1; k < 4; ++k)
        for (int id : {ids::kSlotName[k], ids::kSlotValue[k], ids::kSlotColor[k], ids::kSlotRadio[k]})
            w.ShowItem(id, true);
    // Sets up a four-slot display in multi-device mode, with second rows marked shown and a value
    // in slot 2, so the Refresh below has something to reset.
    w.m_bSecondShown = {1, 1, 1, 1, 0, 0, 0, 0};
    w.SetDlgItemText(ids::kSlotValue[1], "1.5");

    auto remaining = std::make_shared<sim::Bench>();
    remaining->addUsb(Model::T8100A);
    UseBench(remaining);
    EXPECT_TRUE(w.UserCommand(ids::kCmdRefresh));

    EXPECT_EQ(w.m_nDevice, 1);
    for (int count : {w.m_dlgAssistant.m_nDeviceCount, w.m_dlgRead2000.m_nDeviceCount,
                      w.m_dlgSetDevice.m_nDeviceCount, w.m_dlgSetDraw.m_nDeviceCount})
        EXPECT_EQ(count, 1);
    EXPECT_EQ(ListItems(w), QStringList{Name(0)});
    // The member dialogs keep the entries beyond the new count.
    for (int n = 1; n < 3; ++n) {
        EXPECT_EQ(w.m_dlgSetDraw.m_vi[n], oldSessions[n]);
        EXPECT_EQ(w.m_dlgSetDraw.m_strDevice[n], oldNames[n]);
    }
    // The window itself keeps no session of the earlier discovery.
    for (int n = 1; n < 8; ++n) {
        EXPECT_EQ(w.m_viDevice[n], static_cast<ViSession>(VI_NULL)) << n;
        EXPECT_EQ(w.m_viRaw[n], static_cast<ViSession>(VI_NULL)) << n;
    }
    // With one instrument the mode stays; the rows of slots 2 to 4 and every second row are hidden.
    EXPECT_EQ(w.m_bMultiDevice, 1);
    for (int k = 1; k < 4; ++k)
        for (int id : {ids::kSlotName[k], ids::kSlotValue[k], ids::kSlotColor[k], ids::kSlotRadio[k],
                       ids::kSlotLabel[k], ids::kSlotSecondValue[k], ids::kSlotSecondColor[k]})
            EXPECT_FALSE(w.IsItemVisible(id)) << id;
    for (int id : {ids::kSlotName[0], ids::kSlotColor[0], ids::kSlotValue[0], ids::kMainLabel})
        EXPECT_TRUE(w.IsItemVisible(id)) << id;
    EXPECT_EQ(w.m_bSecondShown, (std::array<int, 8>{}));
    // The value of slot 2 is reset to "0" along with its hidden row.
    EXPECT_EQ(w.GetDlgItemText(ids::kSlotValue[1]), "0");
    EXPECT_EQ(w.m_bNoDevice, 0);
    EXPECT_TRUE(w.IsDlgButtonChecked(ids::kSeriesRadio[0]));

    // Two instruments found: back to single-device mode.
    remaining->addUsb(Model::T8110A);
    EXPECT_TRUE(w.UserCommand(ids::kCmdRefresh));
    EXPECT_EQ(w.m_nDevice, 2);
    EXPECT_EQ(w.m_bMultiDevice, 0);
}

TEST_F(DiscoveryTest, TheConnectionCheckRefusesOnlyAfterNoDeviceWithOneSelected) {
    CT8100A_APDlg& w = StartWindow();
    const struct {
        unsigned char noDevice;
        int device;
        int result;
    } cases[] = {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 2, 1}, {1, 1, -1}};
    for (const auto& c : cases) {
        m_ui.Clear();
        w.m_bNoDevice = c.noDevice;
        w.m_nDevice = c.device;
        EXPECT_EQ(w.CheckConnectionChanged(), c.result) << int(c.noDevice) << " " << c.device;
        if (c.result == -1) {
            ASSERT_EQ(m_ui.messages.size(), 1u);
            // The text has no space after the period, and the comparison is exact.
            EXPECT_EQ(m_ui.Last().text, "Connection status has changed.Please select \"Refresh\".");
            EXPECT_EQ(m_ui.Last().caption, "");
            EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Exclamation);
            EXPECT_EQ(m_ui.Last().buttons, fw::MsgButtons::Ok);
        } else {
            EXPECT_TRUE(m_ui.messages.empty());
        }
    }
}

} // namespace
