#include "tests/support/layout_check.h"

#include "core/vtx_button.h"
#include "framework/dialog.h"
#include "framework/text_fit.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegion>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <algorithm>
#include <array>
#include <gtest/gtest.h>

namespace {

// The offscreen platform says at every window shown and every drop-down list opened that it cannot
// do some of what a window system does (raise, grab, propagate size hints).
class QuietPopups {
public:
    QuietPopups() { s_previous = qInstallMessageHandler(&Filter); }
    ~QuietPopups() { qInstallMessageHandler(s_previous); }
    QuietPopups(const QuietPopups&) = delete;
    QuietPopups& operator=(const QuietPopups&) = delete;

private:
    static void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.startsWith(QLatin1String("This plugin does not support")))
            return;
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

QString IdOf(const QWidget& w) {
    return w.property("fwControlId").toString();
}

// The caption's ink, placed as the button centres it, lies inside the innermost ring.
void ShapedButtonFaults(const QWidget& body, QStringList& faults) {
    for (QObject* child : body.children()) {
        auto* button = qobject_cast<CVtxButton*>(child);
        if (!button || !button->isVisibleTo(&body) || button->text().isEmpty())
            continue;
        const QFontMetrics fm(button->font());
        const QRect rc = button->rect();
        const int left = rc.width() / 2 - fm.horizontalAdvance(button->text()) / 2 - 1;
        const int top = rc.height() / 2 - fm.height() / 2 - 1;
        const QRect ink = fm.tightBoundingRect(button->text()).translated(left, top + fm.ascent());
        CVtxPolygons rings = button->Polygons();
        if (!QRegion(ink).subtracted(rings.GetRegion(CVtxPolygons::kRings - 1)).isEmpty())
            faults << QStringLiteral("CVtxButton %1 \"%2\": the caption leaves the innermost ring")
                          .arg(IdOf(*button), button->text());
    }
}

// A drop-down list depends only on its items, the font and the combo's width: one opened clean is
// not opened again.
QString DropDownKey(const QComboBox& combo) {
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    return QStringLiteral("%1|%2|%3|%4")
        .arg(combo.width())
        .arg(combo.isEditable())
        .arg(combo.font().key(), items.join(QChar(0)));
}

bool MenuStyle(const QComboBox& combo) {
    QStyleOptionComboBox opt;
    opt.initFrom(&combo);
    opt.editable = combo.isEditable();
    return combo.style()->styleHint(QStyle::SH_ComboBox_Popup, &opt, &combo) != 0;
}

// The width of a combo whose field holds every item of `combo`.
int ComboHoldingWidestItem(const QComboBox& combo) {
    int widest = 0;
    for (int i = 0; i < combo.count(); ++i) {
        const fw::TextFit fit = fw::FitOfText(combo, combo.itemText(i));
        widest = std::max(widest, combo.width() - fit.room.width() + fit.needed.width());
    }
    return widest;
}

// Each drop-down list a user can open, opened, is as wide as its widest item.
void DropDownFaults(const QWidget& body, QStringList& faults) {
    static QSet<QString> clean;
    for (QObject* child : body.children()) {
        auto* combo = qobject_cast<QComboBox*>(child);
        if (!combo || !combo->isVisibleTo(&body) || !combo->isEnabled() || combo->count() == 0)
            continue;
        const QString key = DropDownKey(*combo);
        if (clean.contains(key))
            continue;
        combo->showPopup();
        // A menu-style list stands in for the combo: its items sit where the field's text would,
        // so the list is as wide as a combo whose field holds the widest item. A plain list shows
        // each item as its view sizes it.
        const bool menuStyle = MenuStyle(*combo);
        const int shown = menuStyle ? combo->view()->window()->width() : combo->view()->viewport()->width();
        combo->hidePopup();
        const int widest = menuStyle ? ComboHoldingWidestItem(*combo) : fw::WidestComboItem(*combo);
        if (shown < widest)
            faults << QStringLiteral("QComboBox %1: the drop-down list is %2 wide, its widest item needs %3")
                          .arg(IdOf(*combo))
                          .arg(shown)
                          .arg(widest);
        else
            clean.insert(key);
    }
}

QWidget* ClientAreaOf(const fw::Dialog& dialog) {
    for (const fw::ControlSpec& spec : dialog.Template().controls)
        if (QWidget* w = dialog.GetDlgItem(spec.id))
            return w->parentWidget();
    return nullptr;
}

} // namespace

QStringList DialogLayoutFaults(const fw::Dialog& dialog) {
    QWidget* body = ClientAreaOf(dialog);
    if (!body)
        return {QStringLiteral("the dialog has no controls")};
    const QuietPopups quiet;
    QWidget* window = body->window();
    const bool hidden = !window->isVisible();
    if (hidden)
        window->show();
    QStringList faults = fw::LayoutFaults(*body);
    ShapedButtonFaults(*body, faults);
    DropDownFaults(*body, faults);
    if (hidden)
        window->hide();
    return faults;
}

void ExpectCleanLayout(const fw::Dialog& dialog, const std::string& where) {
    const QStringList faults = DialogLayoutFaults(dialog);
    EXPECT_TRUE(faults.isEmpty()) << where << ":\n" << faults.join(QChar('\n')).toStdString();
}

QRect TextInk(const QWidget& control) {
    // Where the text may lie: beside a box's indicator, inside an edit's frame.
    const QWidget* painted = &control;
    QRect area;
    if (auto* combo = qobject_cast<const QComboBox*>(&control); combo && combo->lineEdit())
        painted = combo->lineEdit();
    if (auto* edit = qobject_cast<const QLineEdit*>(painted)) {
        QStyleOptionFrame opt;
        opt.initFrom(edit);
        opt.lineWidth =
            edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
        area = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
    } else if (auto* group = qobject_cast<const QGroupBox*>(painted)) {
        QStyleOptionGroupBox opt;
        opt.initFrom(group);
        opt.text = group->title();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        // The title's rectangle, with room above and below for a line drawn taller than it.
        const QRect label =
            group->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, group);
        area = label.adjusted(0, -label.height() / 2, 0, label.height() / 2);
    } else if (qobject_cast<const QCheckBox*>(painted) || qobject_cast<const QRadioButton*>(painted)) {
        QStyleOptionButton opt;
        opt.initFrom(painted);
        const bool check = qobject_cast<const QCheckBox*>(painted) != nullptr;
        area = painted->style()->subElementRect(
            check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &opt, painted);
    } else {
        return {};
    }
    // Ink: the pixels nearer the darkest of the area than its ground, the grey most of it shows (a
    // disabled control's grey text included).
    const QImage picture = const_cast<QWidget*>(painted)->grab().toImage();
    area &= picture.rect();
    std::array<int, 256> count{};
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++count[static_cast<std::size_t>(qGray(picture.pixel(x, y)))];
    const int ground = static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());
    const int darkest = static_cast<int>(
        std::find_if(count.begin(), count.end(), [](int n) { return n > 0; }) - count.begin());
    if (ground - darkest < 32)
        return {};
    const int threshold = (ground + darkest) / 2;
    int top = -1, bottom = -1, left = area.right() + 1, right = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(picture.pixel(x, y)) < threshold) {
                if (top < 0)
                    top = y;
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x);
            }
    if (top < 0)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom))
        .translated(painted->mapTo(control.parentWidget(), QPoint()));
}
