// The README's menu paths ("Settings / Device Settings", "the Operation menu") are the menus the
// English window shows: read from the window started with the shipped language file, not from the
// template, whose texts the language step renames.
#include "tests/app/app_fixture.h"
#include "tests/support/locale_scope.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

using ReadmeMenusTest = AppTest;

TEST_F(ReadmeMenusTest, EveryMenuPathInTheReadmeIsOnScreen) {
    InstallShippedLanguageFile();
    LocaleScope locale("en_US.UTF-8");
    const CT8100A_APDlg& w = StartWindow();
    QMap<QString, QStringList> menus; // popup title: its items
    for (int i = 0; i < w.MenuPopupCount(); ++i) {
        QStringList& items = menus[w.MenuPopupTitle(i)];
        for (int j = 0; j < w.MenuItemCount(i); ++j)
            if (w.MenuItemId(i, j) != 0)
                items << w.MenuItemText(i, j);
    }
    ASSERT_FALSE(menus.isEmpty());

    QFile file(FERRODESK_SOURCE_DIR "/README.md");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Lines joined, so that a path broken over two lines reads as one.
    const QString readme = QString::fromUtf8(file.readAll()).simplified();

    // "Title / Item" (or "Title > Item"): a popup of the window and one of its items, whole words.
    int paths = 0;
    const QRegularExpression path("\\b([A-Z][A-Za-z]*) [/>] ([A-Z].{0,60})");
    for (auto match = path.globalMatch(readme); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        const QString title = found.captured(1);
        const QString rest = found.captured(2);
        ++paths;
        if (!menus.contains(title)) {
            ADD_FAILURE() << "no menu \"" << title.toStdString() << "\": " << found.captured(0).toStdString();
            continue;
        }
        bool item = false;
        for (const QString& text : menus[title])
            item |= rest.startsWith(text) && (rest.size() == text.size() || !rest.at(text.size()).isLetter());
        EXPECT_TRUE(item) << "the " << title.toStdString() << " menu has no item at \""
                          << found.captured(0).toStdString()
                          << "\"; it has: " << menus[title].join(", ").toStdString();
    }
    EXPECT_GT(paths, 0) << "no menu path found in the README";

    // "the Operation menu".
    const QRegularExpression named("\\b([A-Z][A-Za-z]*) menu\\b");
    for (auto match = named.globalMatch(readme); match.hasNext();) {
        const QString title = match.next().captured(1);
        EXPECT_TRUE(menus.contains(title)) << "no menu \"" << title.toStdString() << "\"";
    }
}
