#include "framework/clock.h"
#include "framework/controls.h"
#include "framework/data_exchange.h"
#include "framework/dialog.h"
#include "framework/value_controls.h"

#include <QByteArray>
#include <QMetaObject>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <vector>

using fw::ControlKind;

namespace {

enum : int { kAtTime = 1181, kInterval = 1183, kWaitButton = 10, kOtherButton = 11 };

fw::DialogTemplate PickerTemplate() {
    fw::DialogTemplate t;
    t.id = 530;
    t.cx = 351;
    t.cy = 200;
    t.fontFace = "Times New Roman";
    t.fontPoints = 10;
    t.controls = {
        {kAtTime, ControlKind::DateTimePicker, "", 85, 119, 80, 13},
        {kInterval, ControlKind::DateTimePicker, "HH : mm : ss", 258, 118, 55, 12},
        {kWaitButton, ControlKind::Button, "Wait", 5, 5, 40, 14},
        {kOtherButton, ControlKind::Button, "Other", 50, 5, 40, 14},
    };
    return t;
}

class PickerDialog : public fw::Dialog {
public:
    PickerDialog() : fw::Dialog(PickerTemplate()) {
        Map(fw::Notify::DateTimeChange, kAtTime, [this] { heard.push_back("at"); });
        Map(fw::Notify::DateTimeChange, kInterval, [this] { heard.push_back("interval"); });
        // A handler that waits a second, as a scan waits before it fetches its readings.
        Map(fw::Notify::Clicked, kWaitButton, [this] {
            heard.push_back("wait begins");
            fw::Wait(1000);
            heard.push_back("wait ends");
        });
        Map(fw::Notify::Clicked, kOtherButton, [this] {
            heard.push_back("other");
            otherAt = fw::LocalNow();
        });
    }
    void DoDataExchange(fw::DataExchange& dx) override {
        dx.Control(kAtTime, m_dtAtTime);
        dx.Control(kInterval, m_dtInterval);
    }
    fw::DateTimePicker m_dtAtTime;
    fw::DateTimePicker m_dtInterval;
    std::vector<std::string> heard;
    fw::LocalTime otherAt;
};

fw::LocalTime Fields(const fw::DateTimePicker& p) {
    return {p.GetYear(), p.GetMonth(), p.GetDay(), p.GetHour(), p.GetMinute(), p.GetSecond(), 0};
}

// A time zone with daylight saving (no zone files needed) for the test's scope.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* tz)
        : m_previous(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ")) {
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZoneScope() {
        if (m_had)
            setenv("TZ", m_previous.constData(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_had;
};

constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

} // namespace

// The pickers start at the clock's time and show it in their format; the scanner's opening sets
// the fields one by one from one reading of the clock (hour, minute, second, year, month, day).
TEST(DateTimePicker, ShowsItsFormatAndTakesItsFieldsFromTheProgram) {
    TimeZoneScope zone(kCentralEurope);
    fw::VirtualClock clock({2024, 1, 31, 23, 59, 58, 500});
    PickerDialog dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.GetDlgItemText(kAtTime), "2024/01/31 23:59:58");
    EXPECT_EQ(dlg.GetDlgItemText(kInterval), "23 : 59 : 58");

    clock.Advance(2000); // 2024/02/01 00:00:00.500
    const fw::LocalTime now = fw::LocalNow();
    fw::DateTimePicker& at = dlg.m_dtAtTime;
    for (fw::DateTimePicker* p : {&at, &dlg.m_dtInterval}) {
        EXPECT_TRUE(p->SetHour(now.hour));
        EXPECT_TRUE(p->SetMinute(now.minute));
        EXPECT_TRUE(p->SetSecond(now.second));
        EXPECT_TRUE(p->SetYear(now.year));
        EXPECT_TRUE(p->SetMonth(now.month)); // January 31 becomes February 29, not March 2
        EXPECT_EQ(p->GetDay(), 29);
        EXPECT_TRUE(p->SetDay(now.day));
    }
    at.SetCustomFormat("yyyy/MM/dd HH:mm:ss");
    EXPECT_EQ(at.GetCustomFormat(), "yyyy/MM/dd HH:mm:ss");
    EXPECT_EQ(dlg.GetDlgItemText(kAtTime), "2024/02/01 00:00:00");
    EXPECT_TRUE(dlg.m_dtInterval.SetSecond(10));
    EXPECT_EQ(dlg.GetDlgItemText(kInterval), "00 : 00 : 10");

    // Values outside a field's range are refused and change nothing.
    const struct {
        const char* what;
        bool (fw::DateTimePicker::*set)(int);
        int value;
    } refused[] = {
        {"month 13", &fw::DateTimePicker::SetMonth, 13},
        {"month 0", &fw::DateTimePicker::SetMonth, 0},
        {"day 30 of February", &fw::DateTimePicker::SetDay, 30},
        {"day 0", &fw::DateTimePicker::SetDay, 0},
        {"hour 24", &fw::DateTimePicker::SetHour, 24},
        {"minute 60", &fw::DateTimePicker::SetMinute, 60},
        {"second -1", &fw::DateTimePicker::SetSecond, -1},
        {"year 1600", &fw::DateTimePicker::SetYear, 1600},
        {"year 10000", &fw::DateTimePicker::SetYear, 10000},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE((at.*r.set)(r.value));
        EXPECT_EQ(Fields(at), (fw::LocalTime{2024, 2, 1, 0, 0, 0, 0}));
    }
    EXPECT_TRUE(dlg.heard.empty()) << "the program's changes run no handler";

    // Without controls the picker object does nothing.
    dlg.DestroyWindow();
    EXPECT_FALSE(at.SetHour(1));
    EXPECT_EQ(at.GetYear(), 0);
}

TEST(DateTimePicker, AUsersTypingAndKeysReachTheMessageMap) {
    PickerDialog dlg;
    ASSERT_TRUE(dlg.Create());
    fw::DateTimePicker& at = dlg.m_dtAtTime;
    EXPECT_TRUE(dlg.UserType(kAtTime, "2024/03/01 12:00:05"));
    EXPECT_EQ(Fields(at), (fw::LocalTime{2024, 3, 1, 12, 0, 5, 0}));
    EXPECT_EQ(dlg.heard, std::vector<std::string>{"at"});

    // What a picker cannot hold cannot be typed.
    EXPECT_FALSE(dlg.UserType(kAtTime, "2024/02/30 12:00:00"));
    EXPECT_FALSE(dlg.UserType(kAtTime, "12:00:00"));
    EXPECT_EQ(Fields(at), (fw::LocalTime{2024, 3, 1, 12, 0, 5, 0}));
    EXPECT_EQ(dlg.heard.size(), 1u);

    // A time-only picker keeps its date when a time is typed.
    const int year = dlg.m_dtInterval.GetYear();
    EXPECT_TRUE(dlg.UserType(kInterval, "01 : 02 : 03"));
    EXPECT_EQ(dlg.m_dtInterval.GetHour(), 1);
    EXPECT_EQ(dlg.m_dtInterval.GetSecond(), 3);
    EXPECT_EQ(dlg.m_dtInterval.GetYear(), year);

    // An arrow key steps the picker's field.
    dlg.heard.clear();
    EXPECT_TRUE(dlg.UserKey(kInterval, Qt::Key_Up));
    EXPECT_EQ(dlg.m_dtInterval.GetHour(), 2);
    EXPECT_EQ(dlg.heard, std::vector<std::string>{"interval"});
    dlg.EnableItem(kAtTime, false);
    EXPECT_FALSE(dlg.UserType(kAtTime, "2024/03/01 12:00:06"));
}

// Local time comes from the clock in force, to the millisecond; a virtual clock moves only when it
// is moved or the program waits.
TEST(Clock, LocalTimeWithMillisecondsFromTheInstalledClock) {
    TimeZoneScope zone(kCentralEurope);
    {
        fw::VirtualClock clock({2024, 5, 1, 9, 5, 3, 7});
        EXPECT_EQ(fw::InstalledClock(), &clock);
        EXPECT_EQ(fw::CurrentTime(), 1714547103); // 07:05:03 UTC: summer time
        EXPECT_EQ(fw::LocalNow(), (fw::LocalTime{2024, 5, 1, 9, 5, 3, 7}));
        clock.Advance(1994);
        EXPECT_EQ(fw::LocalNow(), (fw::LocalTime{2024, 5, 1, 9, 5, 5, 1}));
        EXPECT_EQ(fw::CurrentTimeMs(), 1714547105001);
        {
            fw::VirtualClock inner; // starts where the clock it replaces stands
            EXPECT_EQ(fw::CurrentTimeMs(), 1714547105001);
            inner.Advance(5);
        }
        EXPECT_EQ(fw::CurrentTimeMs(), 1714547105001);
    }
    EXPECT_EQ(fw::InstalledClock(), nullptr);
}

// In test mode the framework's own clock is virtual: a program that waits an hour in a test moves
// that clock on by an hour and returns at once (a real wait would exceed the test's time-out).
TEST(Clock, TestModeWaitsTakeNoRealTime) {
    ASSERT_TRUE(fw::IsTestMode());
    ASSERT_EQ(fw::InstalledClock(), nullptr);
    const qint64 before = fw::CurrentTimeMs();
    fw::Wait(3600 * 1000);
    EXPECT_EQ(fw::CurrentTimeMs() - before, 3600 * 1000);
}

// A wait inside a handler keeps the event loop running: a click that came in meanwhile is handled
// inside the wait, at the wait's end on the clock, and the waiting handler then goes on. Here it
// happens inside a modal run, whose script the driver must run.
TEST(Clock, AWaitDispatchesWhatCameInMeanwhile) {
    fw::VirtualClock clock({2024, 5, 1, 9, 5, 3, 0});
    PickerDialog dlg;
    fw::ModalDriver driver;
    driver.Push([&clock](fw::Dialog& d) {
        auto& p = static_cast<PickerDialog&>(d);
        QMetaObject::invokeMethod(&p, [&p] { p.UserClick(kOtherButton); }, Qt::QueuedConnection);
        EXPECT_TRUE(p.UserClick(kWaitButton));
        EXPECT_EQ(clock.waits, std::vector<int>{1000});
        p.UserEscape();
    });
    EXPECT_EQ(dlg.DoModal(), fw::IdCancel);
    EXPECT_EQ(dlg.heard, (std::vector<std::string>{"wait begins", "other", "wait ends"}));
    EXPECT_EQ(dlg.otherAt, (fw::LocalTime{2024, 5, 1, 9, 5, 4, 0}));
}

// A picker's fields become seconds as mktime makes them: fields out of range carry over and the
// time zone decides daylight saving, so the difference between two local times is true seconds.
TEST(Clock, LocalFieldsBecomeSecondsAsTheCLibraryReckonsThem) {
    TimeZoneScope zone(kCentralEurope);
    const qint64 base = fw::LocalToSeconds(2024, 5, 1, 9, 5, 3);
    EXPECT_EQ(base, 1714547103);
    const struct {
        const char* what;
        fw::LocalTime fields;
        qint64 seconds;
    } cases[] = {
        {"ten seconds later", {2024, 5, 1, 9, 5, 13}, base + 10},
        {"second 63 carries into the next minute", {2024, 5, 1, 9, 5, 63}, base + 60},
        {"month 13 is January of the next year",
         {2023, 13, 1, 0, 0, 0},
         fw::LocalToSeconds(2024, 1, 1, 0, 0, 0)},
        {"winter time: one hour less from UTC", {2024, 1, 15, 12, 0, 0}, 1705316400},
        {"the hour skipped in spring: 03:00 is one second after 01:59:59",
         {2024, 3, 31, 3, 0, 0},
         fw::LocalToSeconds(2024, 3, 31, 1, 59, 59) + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fw::LocalToSeconds(c.fields), c.seconds);
    }

    // And back to fields.
    EXPECT_EQ(fw::LocalTimeOf(base, 7), (fw::LocalTime{2024, 5, 1, 9, 5, 3, 7}));
    EXPECT_EQ(fw::LocalTimeOf(base + 3600 * 24 * 200), (fw::LocalTime{2024, 11, 17, 8, 5, 3, 0}));
    EXPECT_EQ(fw::LocalTimeOf(std::numeric_limits<qint64>::max() / 2).year, -1) << "beyond any calendar";

    // What the scanner asks: seconds from now to the picker's time.
    fw::VirtualClock clock({2024, 5, 1, 9, 5, 3, 900});
    PickerDialog dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.m_dtAtTime.SetSecond(13);
    const fw::LocalTime now = fw::LocalNow();
    EXPECT_EQ(fw::LocalToSeconds(Fields(dlg.m_dtAtTime)) - fw::LocalToSeconds(now), 10);
}
