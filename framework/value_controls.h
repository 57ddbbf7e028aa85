// Controls that hold one value: the up-down control with its buddy edit, the date-time picker and
// the digits-only edit. The dialog base makes them from templates (ControlKind::Spin,
// ControlKind::DateTimePicker, ControlKind::Edit with the Number style); dialogs reach them through
// the control objects of controls.h.
#pragma once

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QToolButton;

namespace fw {

// An up-down control: two arrow buttons that step a position inside a range. Up moves towards the
// upper end of the range. With a buddy edit it writes each new position into the buddy as a
// number, takes its position from the buddy's number before each step, and steps with the Up and
// Down keys pressed in the buddy. The program's changes (range, position) send nothing; a user's
// step sends userStepped.
class UpDownWidget : public QWidget {
    Q_OBJECT
public:
    explicit UpDownWidget(QWidget* parent = nullptr);

    void SetBuddy(QLineEdit* buddy, int buddyId);
    QLineEdit* Buddy() const { return m_buddy; }
    int BuddyId() const { return m_buddyId; }

    // The range, lower and upper end (0 to 100 at first); the position moves inside it.
    void SetRange(int lower, int upper);
    int Lower() const { return m_lower; }
    int Upper() const { return m_upper; }
    // Sets the position (kept inside the range) and writes it into the buddy.
    void SetPos(int pos);
    // The buddy's number when it holds one inside the range, else the last position set or stepped.
    int Pos() const;

    // One click of a user on an arrow (+1 up, -1 down), or an arrow key in the buddy. Does
    // nothing while the control is disabled.
    void Step(int direction);

signals:
    // After a user's step: whether the buddy's text changed and whether the position changed.
    void userStepped(bool textChanged, bool positionChanged);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int Clamp(int value) const;
    void WriteBuddy();

    QToolButton* m_up;
    QToolButton* m_down;
    QPointer<QLineEdit> m_buddy;
    int m_buddyId = 0;
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
};

// The date-time picker: a date and a time to the second, shown in a custom format whose letters
// are those of the dialogs' picker formats (yyyy, MM, dd, HH, mm, ss: "yyyy/MM/dd HH:mm:ss",
// "HH : mm : ss"). It holds the wall clock's fields as they are set, with no time zone applied.
// The program's changes send nothing; a user's change sends dateTimeChanged.
class DateTimePickerWidget : public QDateTimeEdit {
    Q_OBJECT
public:
    enum class Field { Year, Month, Day, Hour, Minute, Second };
    static constexpr const char* kDefaultFormat = "yyyy/MM/dd HH:mm:ss";

    explicit DateTimePickerWidget(QWidget* parent = nullptr);

    int Get(Field field) const;
    // Sets one field; refused (false) when the value is out of its range (years 1601 to 9999, a
    // day past the month's end). A day that the new month or year does not have becomes the
    // month's last day.
    bool Set(Field field, int value);
    // Sets every field at once (false, and nothing changed, when they make no valid date).
    bool SetAll(int year, int month, int day, int hour, int minute, int second);
    // What a user's typing does: the text becomes the value (false when it is not a value written
    // exactly as the picker shows one). Sends dateTimeChanged when the value changed.
    bool TypeText(const QString& text);
};

// Marks an edit as digits-only: a user can type nothing but the digits 0 to 9 into it (each other
// typed character is refused as it comes). The program can still set any text, and what is pasted
// is not filtered: the data exchange of the number checks the text.
void MakeDigitsOnly(QLineEdit* edit);
bool IsDigitsOnly(const QLineEdit* edit);

} // namespace fw
