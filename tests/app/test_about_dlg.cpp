// The About box: its page of program facts and link, its language page, and the measurement
// window's re-application of the language after a box opened from the menu.
#include "app/about_dlg.h"
#include "app/window_ids.h"
#include "core/language.h"
#include "core/tables.h"
#include "framework/profile.h"
#include "tests/app/app_fixture.h"
#include "tests/support/layout_check.h"
#include "tests/support/locale_scope.h"

#include <QApplication>
#include <QFontInfo>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

constexpr int kTabs = 1121;
constexpr int kCombo = 1149;
constexpr int kLink = 1117;
constexpr int kAboutPage[] = {1122, 1116, 1032, 1034, 1117};

// A pointer event at `client` (box client coordinates), sent to the control under it, as the
// window system would.
void Mouse(fw::Dialog& d, QEvent::Type type, const QPoint& client) {
    QWidget* body = d.GetDlgItem(kLink)->parentWidget();
    QWidget* target = body->childAt(client);
    if (!target)
        target = body;
    QPoint local = target->mapFrom(body, client);
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, button, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

Qt::CursorShape CursorOverBox(fw::Dialog& d) {
    return d.GetDlgItem(kLink)->parentWidget()->cursor().shape();
}

} // namespace

class AboutTest : public AppTest {
protected:
    // Runs an About box opened from nowhere: shown, then `script`, then closed with Esc.
    void RunBox(std::function<void(CAboutDlg&)> script) {
        m_modal.Push([script](fw::Dialog& d) {
            ASSERT_EQ(d.Template().id, ids::kAboutTemplate);
            d.show();
            script(static_cast<CAboutDlg&>(d));
        });
        CAboutDlg box;
        box.DoModal();
    }
};

TEST_F(AboutTest, TheAboutPageShowsTheProgram) {
    WriteLanguageFile("[English(U.S)]\n07=Close\n");
    g_language = kLanguageEnglish;
    RunBox([](CAboutDlg& d) {
        EXPECT_EQ(d.GetWindowText(), "About Benchwick");
        EXPECT_EQ(d.GetDlgItemText(1116), "Tessivo T81XXA AP");
        QFont title = d.GetDlgItem(1116)->font();
        EXPECT_EQ(title.pixelSize(), 25);
        EXPECT_EQ(title.weight(), QFont::Black);
        QString version = d.GetDlgItemText(1032);
        EXPECT_TRUE(version.contains("Version  2.04"));
        EXPECT_TRUE(version.contains("Linux"));
        EXPECT_FALSE(version.contains("Windows"));
        EXPECT_TRUE(d.GetDlgItemText(kLink).startsWith("https://"));
        EXPECT_EQ(d.GetDlgItemText(fw::IdOk), "Close");
        // Two tab pages; the About page is showing, the language choice hidden.
        EXPECT_EQ(d.ItemCount(kTabs), 2);
        EXPECT_EQ(d.GetItemCurSel(kTabs), 0);
        for (int id : kAboutPage)
            EXPECT_TRUE(d.IsItemVisible(id)) << id;
        EXPECT_FALSE(d.IsItemVisible(kCombo));
        EXPECT_EQ(d.ItemCount(kCombo), 3);

        EXPECT_TRUE(d.UserSelect(kTabs, 1));
        for (int id : kAboutPage)
            EXPECT_FALSE(d.IsItemVisible(id)) << id;
        EXPECT_TRUE(d.IsItemVisible(kCombo));
        EXPECT_TRUE(d.UserSelect(kTabs, 0));
        for (int id : kAboutPage)
            EXPECT_TRUE(d.IsItemVisible(id)) << id;
        EXPECT_FALSE(d.IsItemVisible(kCombo));
    });
}

TEST_F(AboutTest, ShowingTheBoxResetsTheLanguageToTheLocaleAndTheComboChangesIt) {
    InstallShippedLanguageFile();
    struct Case {
        const char* locale;
        int item;
        QString language;
    } locales[] = {
        {"zh_TW.UTF-8", 1, kLanguageTraditional},
        {"zh_CN.UTF-8", 2, kLanguageSimplified},
        {"en_US.UTF-8", 0, kLanguageEnglish},
        {"C", 0, kLanguageEnglish},
    };
    for (const Case& c : locales) {
        SCOPED_TRACE(c.locale);
        LocaleScope locale(c.locale);
        // Before the box opens the language is another one: the tab titles still come in it.
        g_language = c.item == 2 ? kLanguageTraditional : kLanguageSimplified;
        const QString tabTitle = c.item == 2 ? QString::fromUtf8("關於") : QString::fromUtf8("关于");
        RunBox([&](CAboutDlg& d) {
            EXPECT_EQ(d.GetItemString(kTabs, 0), tabTitle);
            EXPECT_EQ(d.GetItemCurSel(kCombo), c.item);
            EXPECT_EQ(g_language, c.language);
        });
        EXPECT_EQ(g_language, c.language);
    }

    LocaleScope locale("en_US.UTF-8");
    struct Pick {
        int item;
        QString language;
    } picks[] = {{1, kLanguageTraditional}, {2, kLanguageSimplified}, {0, kLanguageEnglish}};
    for (const Pick& p : picks) {
        RunBox([&](CAboutDlg& d) {
            EXPECT_FALSE(d.UserSelect(kCombo, p.item)); // hidden on the About page
            d.UserSelect(kTabs, 1);
            EXPECT_TRUE(d.UserSelect(kCombo, p.item));
            EXPECT_EQ(g_language, p.language);
        });
        // Closed with Esc: the choice stays.
        EXPECT_EQ(g_language, p.language) << p.item;
    }
}

TEST_F(AboutTest, BothPagesHoldEveryLanguage) {
    InstallShippedLanguageFile();
    const std::pair<const char*, QString> languages[] = {{"en_US.UTF-8", kLanguageEnglish},
                                                         {"zh_TW.UTF-8", kLanguageTraditional},
                                                         {"zh_CN.UTF-8", kLanguageSimplified}};
    for (const auto& [locale, section] : languages) {
        // The program's language follows the locale; the box's texts come in it.
        LocaleScope scope(locale);
        g_language = section;
        RunBox([&](CAboutDlg& d) {
            ASSERT_EQ(d.GetItemString(kTabs, 1), LanguageText("201", "Language"));
            const std::string where = section.toStdString() + ", ";
            ExpectCleanLayout(d, where + "About page");
            ASSERT_TRUE(d.UserSelect(kTabs, 1));
            ExpectCleanLayout(d, where + "Language page");
        });
    }
}

TEST_F(AboutTest, TheLinkReactsStrictlyInsideItsRectangle) {
    RunBox([&](CAboutDlg& d) {
        const QRect r = d.ItemRect(kLink);
        const QString address = d.GetDlgItemText(kLink);
        struct Case {
            const char* where;
            QPoint at;
            bool inside;
        } cases[] = {
            {"middle", r.center(), true},
            {"just inside the top left", r.topLeft() + QPoint(1, 1), true},
            {"just inside the bottom right", QPoint(r.x() + r.width() - 1, r.y() + r.height() - 1), true},
            {"left border", QPoint(r.x(), r.center().y()), false},
            {"top border", QPoint(r.center().x(), r.y()), false},
            {"right edge", QPoint(r.x() + r.width(), r.center().y()), false},
            {"bottom edge", QPoint(r.center().x(), r.y() + r.height()), false},
            {"title", d.ItemRect(1116).center(), false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.where);
            m_ui.openedUrls.clear();
            Mouse(d, QEvent::MouseMove, c.at);
            EXPECT_EQ(CursorOverBox(d), c.inside ? Qt::PointingHandCursor : Qt::ArrowCursor);
            Mouse(d, QEvent::MouseButtonPress, c.at);
            EXPECT_EQ(m_ui.openedUrls, c.inside ? QStringList{address} : QStringList{});
        }
        // A failed opening shows nothing and leaves the box open.
        m_ui.openUrlResult = false;
        Mouse(d, QEvent::MouseButtonPress, r.center());
        EXPECT_TRUE(m_ui.messages.empty());
        EXPECT_TRUE(d.IsRunning());
        // On the language page the hidden link does not react.
        d.UserSelect(kTabs, 1);
        m_ui.openedUrls.clear();
        Mouse(d, QEvent::MouseButtonPress, r.center());
        EXPECT_TRUE(m_ui.openedUrls.isEmpty());
    });
}

TEST_F(AboutTest, TheMenuReappliesTheLanguageAfterTheBox) {
    InstallShippedLanguageFile();
    LocaleScope locale("en_US.UTF-8");
    CT8100A_APDlg& w = StartWindow();
    ASSERT_EQ(w.m_nDeviceCount, 0);
    ASSERT_EQ(w.MenuPopupTitle(0), "Settings");

    // Simplified Chinese picked, the box closed with Esc: menus, tooltips, labels and the
    // no-instrument text (the search is repeated) change.
    m_modal.Push([](fw::Dialog& d) {
        d.show();
        d.UserSelect(kTabs, 1);
        d.UserSelect(kCombo, 2);
        d.UserEscape();
    });
    EXPECT_TRUE(w.UserCommand(ids::kCmdAbout));
    EXPECT_EQ(g_language, kLanguageSimplified);
    EXPECT_EQ(w.MenuPopupTitle(0), QString::fromUtf8("设置"));
    EXPECT_EQ(w.MenuItemText(4, 0), QString::fromUtf8("关于"));
    EXPECT_EQ(w.m_szTipStop, QString::fromUtf8("停止"));
    EXPECT_EQ(w.GetDlgItemText(ids::kLabelXMax), QString::fromUtf8("X 轴长度"));
    EXPECT_EQ(w.GetItemString(ids::kDeviceList, 0), QString::fromUtf8("未连接仪器"));
    EXPECT_EQ(fw::GetProfileString(m_settings.File("FERRODESK.ini"), "Information", "LanguageID", "?"),
              kLanguageSimplified);

    // Opened again and closed at once: back to the locale's language.
    m_modal.Push([](fw::Dialog& d) { d.show(); });
    EXPECT_TRUE(w.UserCommand(ids::kCmdAbout));
    EXPECT_EQ(g_language, kLanguageEnglish);
    EXPECT_EQ(w.MenuPopupTitle(0), "Settings");
    EXPECT_EQ(w.GetItemString(ids::kDeviceList, 0), "No Device Connected");
    EXPECT_EQ(fw::GetProfileString(m_settings.File("FERRODESK.ini"), "Information", "LanguageID", "?"),
              kLanguageEnglish);
}
