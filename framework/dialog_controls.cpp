// The dialog base: a run's controls, made from the template (dialog units to pixels, the kinds of
// control, radio groups, the user-originated signals of each control) and destroyed again.
#include "framework/dialog.h"

#include "framework/canvas.h"
#include "framework/dialog_internal.h"
#include "framework/grid.h"
#include "framework/item_list.h"
#include "framework/resources.h"
#include "framework/text_baseline.h"
#include "framework/value_controls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace fw {

// CreateControls sets the property on every widget it makes, so 0 here means an object that never
// got it or a control whose template id is 0.
int internal::ControlIdOf(const QObject* o) {
    QVariant v = o->property(kIdProperty);
    return v.isValid() ? v.toInt() : 0;
}

// The client area of a dialog: forwards mouse events in client coordinates.
class DialogBody : public QWidget {
public:
    // Mouse tracking delivers moves without a button held; positions are relative to the body,
    // which sits below any menu bar.
    DialogBody(Dialog* owner) : QWidget(owner), m_owner(owner) { setMouseTracking(true); }

protected:
    void mouseMoveEvent(QMouseEvent* e) override { m_owner->OnMouseMove(e->position().toPoint()); }
    // Only the left button is forwarded; other presses are dropped.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton)
            m_owner->OnLButtonDown(e->position().toPoint());
    }

private:
    Dialog* m_owner;
};

// Faces not listed pass through unchanged.
QFont TemplateFont(const QString& face, int points) {
    QString family = face;
    if (face == "MS Shell Dlg" || face == "MS Shell Dlg 2" || face == "MS Sans Serif" ||
        face == "Microsoft Sans Serif" || face == "Tahoma" || face == "Arial")
        family = "Liberation Sans";
    else if (face == "Times New Roman")
        family = "Liberation Serif";
    else if (face == "Courier New")
        family = "Liberation Mono";
    QFont font(family);
    font.setPointSize(points);
    return font;
}

QRect DialogUnitsToPixels(const QFont& font, const QRect& du) {
    // Example: if the 52 letters span 338 pixels, 338 / 26 = 13 is twice the average of 6.5, and
    // (13 + 1) / 2 rounds it up to cx = 7.
    QFontMetrics fm(font);
    // The average width of the 52 letters, rounded, and the line height: the dialog base units.
    int cx =
        (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 +
         1) /
        2;
    int cy = fm.height();
    // a * b / c rounded to nearest, computed in long long. Example: 10 units, cx 7, c 4 gives (140
    // + 4) / 8 = 18 pixels for an exact 17.5.
    auto mulDiv = [](int a, int b, int c) {
        return static_cast<int>((static_cast<long long>(a) * b * 2 + c) / (2 * c));
    };
    // A base width spans 4 horizontal dialog units and a base height spans 8 vertical ones.
    return QRect(mulDiv(du.x(), cx, 4), mulDiv(du.y(), cy, 8), mulDiv(du.width(), cx, 4),
                 mulDiv(du.height(), cy, 8));
}

QRect Dialog::DialogUnitsToClient(const QRect& du) const {
    return DialogUnitsToPixels(m_font, du);
}

// Destroys the previous run's controls first, so each run starts from the template alone.
void Dialog::CreateControls() {
    DestroyControls();
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The old layout is deleted first because QWidget::setLayout does not replace a layout a
    // widget already has. SetFixedSize makes the dialog take the size of its menu bar and body.
    if (this->layout())
        delete this->layout();
    setLayout(layout);

    CreateMenuBar();
    if (m_menuBar)
        layout->setMenuBar(m_menuBar);

    m_body = new DialogBody(this);
    QRect client = DialogUnitsToClient(QRect(0, 0, m_template.cx, m_template.cy));
    m_body->setFixedSize(client.size());
    layout->addWidget(m_body);

    // Each control with the Group style opens a new radio group. Example: A(Group), radio 101,
    // radio 102, B(Group), radio 201 gives 101 and 102 group 1 and 201 group 2; radios before any
    // Group control share group 0.
    int group = 0;
    std::vector<QWidget*> groupBoxes;
    // Updated for every template entry, including one that made no widget, so an up-down right
    // after such an entry gets a null buddy.
    QWidget* previous = nullptr; // the control made just before, with its id
    int previousId = 0;
    for (const ControlSpec& spec : m_template.controls) {
        if (spec.style & fw::Group)
            ++group;
        QWidget* w = MakeControl(spec, m_body);
        // An up-down control takes the edit made just before it as its buddy.
        if (auto* spin = qobject_cast<UpDownWidget*>(w))
            spin->SetBuddy(qobject_cast<QLineEdit*>(previous), previousId);
        previous = w;
        previousId = spec.id;
        // A control without a widget gets no geometry, no id property and no m_items entry.
        if (!w)
            continue;
        QRect geometry = DialogUnitsToClient(QRect(spec.x, spec.y, spec.cx, spec.cy));
        // A combo box's template height includes its drop-down list; the field itself is one line.
        if (auto* combo = qobject_cast<QComboBox*>(w))
            geometry.setHeight(std::min(geometry.height(), combo->sizeHint().height()));
        w->setGeometry(geometry);
        // A static keeps its template's size. Held fixed, a new text does not post its parent a
        // layout request (the dialog has no layout to redo), which a reading display would do
        // on every tick.
        if (qobject_cast<QLabel*>(w))
            w->setFixedSize(geometry.size());
        // Every made widget carries its id, whatever that id is, so the tooltip filter can name
        // it.
        w->setProperty(internal::kIdProperty, spec.id);
        w->installEventFilter(this);
        if (spec.style & fw::Hidden)
            w->hide();
        if (spec.style & fw::Disabled)
            w->setEnabled(false);
        if (spec.kind == ControlKind::GroupBox)
            groupBoxes.push_back(w);
        // Radio groups are recorded for every radio, even one whose id is not kept in m_items
        // below.
        if (spec.kind == ControlKind::Radio)
            m_radioGroup[spec.id] = group;
        // Only these ids enter m_items and get signal connections; other controls are placed but
        // run no handlers.
        if (spec.id > 0 || spec.id == fw::IdOk || spec.id == fw::IdCancel) {
            m_items.emplace(spec.id, w); // the first control of an id wins
            ConnectControl(spec.id, w);
        }
    }
    // Group boxes are frames behind the controls they surround.
    for (QWidget* g : groupBoxes)
        g->lower();
}

QWidget* Dialog::MakeControl(const ControlSpec& spec, QWidget* parent) {
    if (QWidget* custom = CreateCustomControl(spec, parent))
        return custom;
    switch (spec.kind) {
    case ControlKind::Static: {
        auto* l = new QLabel(spec.text, parent);
        l->setWordWrap(!(spec.style & fw::NoWrap));
        // Center wins over Right when both are set; the text starts at the top in every case.
        Qt::Alignment h = (spec.style & fw::Center)  ? Qt::AlignHCenter
                          : (spec.style & fw::Right) ? Qt::AlignRight
                                                     : Qt::AlignLeft;
        l->setAlignment(h | Qt::AlignTop);
        // Sunken wins over Border.
        if (spec.style & fw::Sunken)
            l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        else if (spec.style & fw::Border)
            l->setFrameStyle(QFrame::Box | QFrame::Plain);
        return l;
    }
    case ControlKind::Picture: {
        auto* c = new Canvas(parent);
        c->SetFramed(spec.style & (fw::Border | fw::Sunken));
        c->SetCenterImage(spec.style & fw::CenterImage);
        // The resource is tried as a bitmap first and, when none loads, as an icon drawn at 32 by
        // 32 pixels.
        if (spec.resource != 0) {
            QPixmap pm = Bitmap(spec.resource);
            if (pm.isNull())
                pm = Icon(spec.resource).pixmap(32, 32);
            c->SetPixmap(pm);
        }
        return c;
    }
    case ControlKind::GroupBox: {
        auto* g = new QGroupBox(spec.text, parent);
        g->setStyle(BaselineStyle());
        return g;
    }
    case ControlKind::Button:
    case ControlKind::DefButton: {
        auto* b = new QPushButton(spec.text, parent);
        b->setStyle(BaselineStyle());
        // Not auto-default, so focusing a button does not make it the default; Enter is handled by
        // keyPressEvent.
        b->setAutoDefault(false);
        b->setDefault(spec.kind == ControlKind::DefButton);
        b->setFlat(spec.style & fw::Flat);
        return b;
    }
    case ControlKind::CheckBox: {
        auto* c = new QCheckBox(spec.text, parent);
        c->setStyle(BaselineStyle());
        return c;
    }
    case ControlKind::Radio: {
        auto* r = new QRadioButton(spec.text, parent);
        r->setStyle(BaselineStyle());
        // Qt's auto-exclusion groups radio buttons by parent, and every control here shares the
        // body as parent; ApplyRadioClick clears by template group instead.
        r->setAutoExclusive(false);
        return r;
    }
    case ControlKind::Edit:
        if (spec.style & fw::Multiline) {
            auto* e = new QPlainTextEdit(parent);
            e->setReadOnly(spec.style & fw::ReadOnly);
            e->setPlainText(spec.text);
            e->setVerticalScrollBarPolicy((spec.style & fw::VScroll) ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAsNeeded);
            return e;
        } else {
            auto* e = new QLineEdit(spec.text, parent);
            KeepEditBaseline(e);
            e->setReadOnly(spec.style & fw::ReadOnly);
            if (spec.style & fw::Right)
                e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (spec.style & fw::Number)
                MakeDigitsOnly(e);
            return e;
        }
    case ControlKind::ComboList:
    case ControlKind::ComboEdit: {
        auto* c = new QComboBox(parent);
        c->setStyle(BaselineStyle());
        c->setEditable(spec.kind == ControlKind::ComboEdit);
        KeepEditBaseline(c->lineEdit());
        c->setProperty(internal::kSortedProperty, bool(spec.style & fw::Sorted));
        c->setMaxVisibleItems(20);
        // With NoInsert, Enter in the edit field does not add the typed text as a new item.
        if (c->isEditable())
            c->setInsertPolicy(QComboBox::NoInsert);
        internal::ItemList items(c);
        for (const QString& item : spec.items)
            items.Insert(items.AddPosition(item), item);
        // Starts with no current item, even after the template's items were added.
        c->setCurrentIndex(-1);
        return c;
    }
    case ControlKind::ListBox: {
        auto* l = new QListWidget(parent);
        l->setProperty(internal::kSortedProperty, bool(spec.style & fw::Sorted));
        if (spec.style & fw::MultiSel)
            l->setSelectionMode(QAbstractItemView::MultiSelection);
        else if (spec.style & fw::ExtendedSel)
            l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        else
            l->setSelectionMode(QAbstractItemView::SingleSelection);
        for (const QString& item : spec.items)
            l->addItem(item);
        return l;
    }
    case ControlKind::Tab: {
        auto* t = new QTabBar(parent);
        t->setDrawBase(true);
        t->setExpanding(false);
        return t;
    }
    case ControlKind::Grid:
        return new GridWidget(parent);
    case ControlKind::DateTimePicker: {
        auto* p = new DateTimePickerWidget(parent);
        if (!spec.text.isEmpty())
            p->setDisplayFormat(spec.text);
        return p;
    }
    case ControlKind::Spin:
        return new UpDownWidget(parent);
    case ControlKind::Slider: {
        auto* s = new QSlider(Qt::Horizontal, parent);
        // Starts on the range 0 to 100, as the progress bar below does.
        s->setRange(0, 100);
        s->setTickPosition(QSlider::NoTicks);
        return s;
    }
    case ControlKind::Progress: {
        auto* p = new QProgressBar(parent);
        p->setRange(0, 100);
        p->setValue(0);
        p->setTextVisible(false);
        return p;
    }
    case ControlKind::Custom:
        return nullptr;
    }
    return nullptr;
}

void Dialog::ConnectControl(int id, QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // The radio group is updated before the handler, so a handler reads the new checked state;
        // an OK or Cancel button with no mapped handler falls back to OnOK or OnCancel.
        connect(b, &QAbstractButton::clicked, this, [this, id] {
            ApplyRadioClick(id);
            if (!Dispatch(Notify::Clicked, id)) {
                if (id == fw::IdOk)
                    OnOK();
                else if (id == fw::IdCancel)
                    OnCancel();
            }
        });
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // activated fires only for a user's choice, not for setCurrentIndex.
        connect(c, &QComboBox::activated, this, [this, id] { Dispatch(Notify::SelChange, id); });
        if (c->isEditable() && c->lineEdit())
            connect(c->lineEdit(), &QLineEdit::textEdited, this,
                    [this, id] { Dispatch(Notify::EditChange, id); });
    } else if (auto* l = qobject_cast<QListWidget*>(w)) {
        connect(l, &QListWidget::itemSelectionChanged, this, [this, id] { Dispatch(Notify::SelChange, id); });
        connect(l, &QListWidget::itemDoubleClicked, this, [this, id] { Dispatch(Notify::DblClick, id); });
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // textEdited, unlike textChanged, is not emitted by setText.
        connect(e, &QLineEdit::textEdited, this, [this, id] { Dispatch(Notify::EditChange, id); });
        // Input is also refused for other reasons (a validator); only a full edit reports it.
        connect(e, &QLineEdit::inputRejected, this, [this, id, e] {
            // Example: with a limit of 10 and 10 characters already in, refused input reports
            // MaxText; with 9 characters in, it reports nothing.
            if (e->text().size() >= e->maxLength())
                Dispatch(Notify::MaxText, id);
        });
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        connect(p, &QPlainTextEdit::textChanged, this, [this, id] { Dispatch(Notify::EditChange, id); });
    } else if (auto* t = qobject_cast<QTabBar*>(w)) {
        connect(t, &QTabBar::currentChanged, this, [this, id] { Dispatch(Notify::SelChange, id); });
    } else if (auto* s = qobject_cast<QSlider*>(w)) {
        // The framework's setters block the slider's signals: a change that arrives is the user's.
        connect(s, &QSlider::valueChanged, this, [this, id] { Dispatch(Notify::PositionChange, id); });
    } else if (auto* p = qobject_cast<DateTimePickerWidget*>(w)) {
        connect(p, &QDateTimeEdit::dateTimeChanged, this,
                [this, id] { Dispatch(Notify::DateTimeChange, id); });
    } else if (auto* u = qobject_cast<UpDownWidget*>(w)) {
        // A step writes the buddy's text first (its change reaches the buddy's handler), then moves.
        connect(u, &UpDownWidget::userStepped, this, [this, id, u](bool textChanged, bool positionChanged) {
            const int buddy = u->BuddyId();
            // An up-down with no buddy id (0 or below) reports only its position change.
            if (textChanged && buddy > 0)
                Dispatch(Notify::EditChange, buddy);
            if (positionChanged)
                Dispatch(Notify::PositionChange, id);
        });
    }
}

// Ids outside m_radioGroup, such as check boxes and push buttons, return at once.
void Dialog::ApplyRadioClick(int id) {
    auto it = m_radioGroup.find(id);
    if (it == m_radioGroup.end())
        return;
    // An automatic radio button: the clicked one is checked, the others of its group cleared.
    for (const auto& [other, group] : m_radioGroup) {
        // Every radio of the clicked one's group is visited, in id order since m_radioGroup is
        // ordered. Example: group {101, 102, 103} with 102 clicked leaves 102 checked and clears
        // 101 and 103.
        if (group != it->second)
            continue;
        if (auto* r = qobject_cast<QAbstractButton*>(GetDlgItem(other))) {
            // Blocked so the programmatic change emits no toggled signal.
            QSignalBlocker block(r);
            r->setChecked(other == id);
        }
    }
}

// The tables are cleared before the widgets go: deleting m_body also deletes the controls made
// with it as parent, whose pointers would otherwise remain in them.
void Dialog::DestroyControls() {
    m_items.clear();
    m_radioGroup.clear();
    m_popups.clear();
    m_toolIds.clear();
    delete m_toolBar;
    m_toolBar = nullptr;
    delete m_body;
    m_body = nullptr;
    if (m_menuBar) {
        delete m_menuBar;
        m_menuBar = nullptr;
    }
}

} // namespace fw
