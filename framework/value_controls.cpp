/*
 * Implements the single-value controls. The up-down widget steps a clamped position and keeps it
 * matched with a buddy QLineEdit. A QDateTimeEdit subclass holds wall-clock fields in UTC, so no
 * zone shifts them. A filter keeps line edits to digits. The up-down widget watches its buddy
 * through an event filter for the Up and Down keys, and reads the buddy's text before each step.
 * Writes to the buddy and the program's date changes run under QSignalBlocker, so only a user's
 * steps and typing send signals. The digits-only mark is both an event filter and a dynamic
 * property that IsDigitsOnly reads.
 */
#include "framework/value_controls.h"

#include "framework/clock.h"
#include "framework/numbers.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimeZone>
#include <QToolButton>
#include <QValidator>
#include <algorithm>

namespace fw {
namespace {

// Dynamic property set by MakeDigitsOnly, so IsDigitsOnly can tell a marked edit without finding
// its filter.
constexpr const char* kDigitsOnlyProperty = "fwDigitsOnly";

// Only printable characters count, so Backspace, Ctrl+C, other control characters and the empty
// text of the arrow keys all pass. One refused character refuses the whole text: a committed "12a"
// is dropped entirely. Digits of other scripts are printable and lie outside '0' to '9', so they
// are refused too.
bool HasRefusedCharacter(const QString& typed) {
    for (QChar c : typed)
        if (c.isPrint() && (c < u'0' || c > u'9'))
            return true;
    return false;
}

// Drops every typed character but the digits 0 to 9, from keys and from input methods alike; the
// edit's own key handling (cursor keys, deleting, the clipboard keys) goes on as usual.
class DigitsOnlyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true swallows the event before the edit sees it. Every other event type passes on.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            return HasRefusedCharacter(static_cast<QKeyEvent*>(event)->text());
        if (event->type() == QEvent::InputMethod)
            return HasRefusedCharacter(static_cast<QInputMethodEvent*>(event)->commitString());
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

UpDownWidget::UpDownWidget(QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    // Auto-repeat makes a held arrow emit clicked again and again, one step each time. NoFocus
    // keeps the keyboard focus in the buddy while the arrows are clicked.
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void UpDownWidget::resizeEvent(QResizeEvent*) {
    // The down button takes the rest, so an odd height of 21 gives the up button 10 pixels and the
    // down button 11.
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}

void UpDownWidget::SetBuddy(QLineEdit* buddy, int buddyId) {
    // The old buddy loses the filter, so its keys no longer step this control. The new buddy's
    // text is not rewritten here. m_buddy is a QPointer, so it reads as null once the buddy is
    // destroyed.
    if (m_buddy)
        m_buddy->removeEventFilter(this);
    m_buddy = buddy;
    m_buddyId = buddyId;
    if (m_buddy)
        m_buddy->installEventFilter(this);
}

void UpDownWidget::SetRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    // The ends may come in either order. The buddy is not rewritten, so it can show a number
    // outside the new range until the next write.
    m_pos = Clamp(m_pos);
}

int UpDownWidget::Clamp(int value) const {
    // The smaller end is always the lower bound: for a range 100 to 0, 150 clamps to 100 and -5
    // clamps to 0.
    return std::clamp(value, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
}

void UpDownWidget::SetPos(int pos) {
    m_pos = Clamp(pos);
    WriteBuddy();
}

int UpDownWidget::Pos() const {
    int number = 0;
    // A number outside the range is not clamped here: with 0 to 100, a buddy showing 150 gives the
    // stored m_pos instead.
    if (m_buddy && ParseInt(m_buddy->text(), number) && number == Clamp(number))
        return number;
    return m_pos;
}

void UpDownWidget::WriteBuddy() {
    if (!m_buddy)
        return;
    // Blocking the buddy's signals keeps this write from looking like a user's edit.
    const QSignalBlocker block(m_buddy);
    m_buddy->setText(QString::number(m_pos));
}

void UpDownWidget::Step(int direction) {
    if (!isEnabled() || direction == 0)
        return;
    const int before = m_pos;
    const QString textBefore = m_buddy ? m_buddy->text() : QString();
    // The step starts from the number the buddy shows, when it shows one.
    int base = m_pos;
    // The buddy's number is clamped before the step, so a buddy showing 150 in 0 to 100 steps up
    // from 100.
    if (int number = 0; m_buddy && ParseInt(textBefore, number))
        base = Clamp(number);
    // Up moves towards m_upper even when it is the smaller end: with lower 100 and upper 0, up
    // from 50 gives 49.
    const int towardsUpper = m_upper >= m_lower ? 1 : -1;
    m_pos = Clamp(base + (direction > 0 ? 1 : -1) * towardsUpper);
    WriteBuddy();
    // The text can change while the position does not. At 100 in 0 to 100, a step up clamps back
    // to 100, yet a buddy that showed "0100" is rewritten as "100". Nothing is sent only when
    // neither changed.
    const bool textChanged = m_buddy && m_buddy->text() != textBefore;
    if (textChanged || m_pos != before)
        emit userStepped(textChanged, m_pos != before);
}

bool UpDownWidget::eventFilter(QObject* watched, QEvent* event) {
    // The event's type first: a buddy being destroyed still sends events, and is no QLineEdit then.
    if (event->type() == QEvent::KeyPress && watched == m_buddy) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // The key is consumed, so the line edit does not also handle it.
            Step(key == Qt::Key_Up ? +1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

DateTimePickerWidget::DateTimePickerWidget(QWidget* parent) : QDateTimeEdit(parent) {
    // The fields are kept as set: no time zone, so no daylight-saving gap moves them. Qt 6.7 gave
    // the editor a time zone in place of the time spec, which Qt 6.8 deprecates.
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    setTimeZone(QTimeZone::utc());
#else
    setTimeSpec(Qt::UTC);
#endif
    // These dates match the year limits 1601 and 9999 that Set and SetAll check.
    setMinimumDate(QDate(1601, 1, 1));
    setMaximumDate(QDate(9999, 12, 31));
    setDisplayFormat(QString::fromLatin1(kDefaultFormat));
    setCalendarPopup(true); // shown only when the format has a date
    const LocalTime now = LocalNow();
    // The initial value is set with signals blocked, so building the picker sends no
    // dateTimeChanged.
    const QSignalBlocker block(this);
    setDateTime(QDateTime(QDate(now.year, now.month, now.day), QTime(now.hour, now.minute, now.second),
                          QTimeZone::utc()));
}

int DateTimePickerWidget::Get(Field field) const {
    const QDateTime value = dateTime();
    switch (field) {
    case Field::Year:
        return value.date().year();
    case Field::Month:
        return value.date().month();
    case Field::Day:
        return value.date().day();
    case Field::Hour:
        return value.time().hour();
    case Field::Minute:
        return value.time().minute();
    case Field::Second:
        return value.time().second();
    }
    // Reached only for a value outside the enum.
    return 0;
}

bool DateTimePickerWidget::Set(Field field, int value) {
    // All six fields are read and one is replaced, so the others keep their values.
    const QDateTime now = dateTime();
    int year = now.date().year(), month = now.date().month(), day = now.date().day();
    int hour = now.time().hour(), minute = now.time().minute(), second = now.time().second();
    switch (field) {
    case Field::Year:
        year = value;
        break;
    case Field::Month:
        month = value;
        break;
    case Field::Day:
        // The day is checked against the current month and year: 31 in April is refused, not moved
        // to the 30th.
        if (value < 1 || !QDate::isValid(year, month, value))
            return false;
        day = value;
        break;
    case Field::Hour:
        hour = value;
        break;
    case Field::Minute:
        minute = value;
        break;
    case Field::Second:
        second = value;
        break;
    }
    // Checked before QDate(year, month, 1) is built, whose daysInMonth needs a real month.
    if (year < 1601 || year > 9999 || month < 1 || month > 12)
        return false;
    // A day that the new month lacks becomes its last: January 31 with the month set to 2 in 2023
    // gives February 28. Hour, minute and second are checked only by the QTime in SetAll, so an
    // hour of 24 is refused there.
    day = std::min(day, QDate(year, month, 1).daysInMonth());
    return SetAll(year, month, day, hour, minute, second);
}

bool DateTimePickerWidget::SetAll(int year, int month, int day, int hour, int minute, int second) {
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // The year is checked again because QDate itself accepts years outside the picker's range.
    if (!date.isValid() || !time.isValid() || year < 1601 || year > 9999)
        return false;
    const QSignalBlocker block(this);
    setDateTime(QDateTime(date, time, QTimeZone::utc()));
    return true;
}

bool DateTimePickerWidget::TypeText(const QString& text) {
    QString input = text;
    int pos = 0;
    // A text that the picker would have to correct (February 30) is none of its values.
    if (validate(input, pos) != QValidator::Acceptable || input != text)
        return false;
    const QDateTime typed = dateTimeFromText(input);
    // The round trip must give the same text back, so a text that parses but would be shown
    // differently is refused.
    if (!typed.isValid() || textFromDateTime(typed) != text)
        return false;
    // Signals are not blocked here, so QDateTimeEdit sends dateTimeChanged when the value differs.
    setDateTime(typed);
    return true;
}

void MakeDigitsOnly(QLineEdit* edit) {
    // The filter has the edit as its parent, so it is deleted with the edit.
    edit->installEventFilter(new DigitsOnlyFilter(edit));
    edit->setProperty(kDigitsOnlyProperty, true);
}

bool IsDigitsOnly(const QLineEdit* edit) {
    // A null edit counts as not digits-only.
    return edit && edit->property(kDigitsOnlyProperty).toBool();
}

} // namespace fw
