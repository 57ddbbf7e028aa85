#include "framework/dialog.h"

#include "framework/canvas.h"
#include "framework/data_exchange.h"
#include "framework/resources.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace fw {
namespace {

bool g_testMode = false;
ModalDriver* g_driver = nullptr;
ModalDriver::UnrunReport g_unrunReport;

const char* const kIdProperty = "fwControlId";
const char* const kSortedProperty = "fwSorted";

int ControlIdOf(const QObject* o) {
    QVariant v = o->property(kIdProperty);
    return v.isValid() ? v.toInt() : 0;
}

// Sorted combo and list boxes insert at the place that keeps the order (case-insensitive, as
// the classic controls sort); others append.
int SortedPosition(const QStringList& items, const QString& text) {
    int i = 0;
    while (i < items.size() && items[i].compare(text, Qt::CaseInsensitive) <= 0)
        ++i;
    return i;
}

QStringList ComboItems(const QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

QStringList ListItems(const QListWidget* l) {
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

int FindIn(const QStringList& items, int startAfter, const QString& text, bool exact) {
    int n = items.size();
    if (n == 0)
        return -1;
    int start = (startAfter < -1 || startAfter >= n) ? -1 : startAfter;
    for (int k = 1; k <= n; ++k) {
        int i = (start + k) % n;
        bool hit = exact ? items[i].compare(text, Qt::CaseInsensitive) == 0
                         : items[i].startsWith(text, Qt::CaseInsensitive);
        if (hit)
            return i;
    }
    return -1;
}

} // namespace

// The client area of a dialog: forwards mouse events in client coordinates.
class DialogBody : public QWidget {
public:
    DialogBody(Dialog* owner) : QWidget(owner), m_owner(owner) { setMouseTracking(true); }

protected:
    void mouseMoveEvent(QMouseEvent* e) override { m_owner->OnMouseMove(e->position().toPoint()); }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton)
            m_owner->OnLButtonDown(e->position().toPoint());
    }

private:
    Dialog* m_owner;
};

ModalDriver::ModalDriver() : m_previous(g_driver) {
    g_driver = this;
}
ModalDriver::~ModalDriver() {
    g_driver = m_previous;
    // A script that never ran checked nothing: whoever relied on it has to hear of it.
    if (Pending() == 0)
        return;
    if (g_unrunReport)
        g_unrunReport(*this);
    else
        qWarning("fw::ModalDriver: %d modal script(s) never ran", Pending());
}

ModalDriver::UnrunReport ModalDriver::SetUnrunReport(UnrunReport report) {
    UnrunReport previous = std::move(g_unrunReport);
    g_unrunReport = std::move(report);
    return previous;
}

void ModalDriver::RunNext(Dialog& dialog) {
    if (m_scripts.empty())
        return;
    Script script = std::move(m_scripts.front());
    m_scripts.erase(m_scripts.begin());
    script(dialog);
}

void SetTestMode(bool on) {
    g_testMode = on;
}
bool IsTestMode() {
    return g_testMode;
}

void PumpMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

WaitCursor::WaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
WaitCursor::~WaitCursor() {
    QApplication::restoreOverrideCursor();
}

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
    QFontMetrics fm(font);
    // The average width of the 52 letters, rounded, and the line height: the dialog base units.
    int cx =
        (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 +
         1) /
        2;
    int cy = fm.height();
    auto mulDiv = [](int a, int b, int c) {
        return static_cast<int>((static_cast<long long>(a) * b * 2 + c) / (2 * c));
    };
    return QRect(mulDiv(du.x(), cx, 4), mulDiv(du.y(), cy, 8), mulDiv(du.width(), cx, 4),
                 mulDiv(du.height(), cy, 8));
}

Dialog::Dialog(const DialogTemplate& tmpl, QWidget* parent)
    : QDialog(parent), m_template(tmpl), m_font(TemplateFont(tmpl.fontFace, tmpl.fontPoints)) {
    setFont(m_font);
    setWindowTitle(tmpl.caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

Dialog::~Dialog() {
    for (auto& [id, t] : m_timers)
        delete t.timer;
    m_timers.clear();
}

QRect Dialog::DialogUnitsToClient(const QRect& du) const {
    return DialogUnitsToPixels(m_font, du);
}

void Dialog::CreateControls() {
    DestroyControls();
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (this->layout())
        delete this->layout();
    setLayout(layout);

    if (!m_template.menu.empty()) {
        m_menuBar = new QMenuBar(this);
        for (const PopupSpec& popup : m_template.menu) {
            QMenu* menu = m_menuBar->addMenu(popup.title);
            std::vector<QAction*> actions;
            for (const MenuItemSpec& item : popup.items) {
                QAction* a = item.id == 0 ? menu->addSeparator() : menu->addAction(item.text);
                a->setProperty(kIdProperty, item.id);
                if (item.id != 0) {
                    int id = item.id;
                    connect(a, &QAction::triggered, this, [this, id] { Dispatch(Notify::Command, id); });
                }
                actions.push_back(a);
            }
            m_popups.emplace_back(menu, actions);
        }
        layout->setMenuBar(m_menuBar);
    }

    m_body = new DialogBody(this);
    QRect client = DialogUnitsToClient(QRect(0, 0, m_template.cx, m_template.cy));
    m_body->setFixedSize(client.size());
    layout->addWidget(m_body);

    int group = 0;
    std::vector<QWidget*> groupBoxes;
    for (const ControlSpec& spec : m_template.controls) {
        if (spec.style & fw::Group)
            ++group;
        QWidget* w = MakeControl(spec, m_body);
        if (!w)
            continue;
        QRect geometry = DialogUnitsToClient(QRect(spec.x, spec.y, spec.cx, spec.cy));
        // A combo box's template height includes its drop-down list; the field itself is one line.
        if (auto* combo = qobject_cast<QComboBox*>(w))
            geometry.setHeight(std::min(geometry.height(), combo->sizeHint().height()));
        w->setGeometry(geometry);
        w->setProperty(kIdProperty, spec.id);
        w->installEventFilter(this);
        if (spec.style & fw::Hidden)
            w->hide();
        if (spec.style & fw::Disabled)
            w->setEnabled(false);
        if (spec.kind == ControlKind::GroupBox)
            groupBoxes.push_back(w);
        if (spec.kind == ControlKind::Radio)
            m_radioGroup[spec.id] = group;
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
        Qt::Alignment h = (spec.style & fw::Center)  ? Qt::AlignHCenter
                          : (spec.style & fw::Right) ? Qt::AlignRight
                                                     : Qt::AlignLeft;
        l->setAlignment(h | Qt::AlignTop);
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
        if (spec.resource != 0) {
            QPixmap pm = Bitmap(spec.resource);
            if (pm.isNull())
                pm = Icon(spec.resource).pixmap(32, 32);
            c->SetPixmap(pm);
        }
        return c;
    }
    case ControlKind::GroupBox:
        return new QGroupBox(spec.text, parent);
    case ControlKind::Button:
    case ControlKind::DefButton: {
        auto* b = new QPushButton(spec.text, parent);
        b->setAutoDefault(false);
        b->setDefault(spec.kind == ControlKind::DefButton);
        b->setFlat(spec.style & fw::Flat);
        return b;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(spec.text, parent);
    case ControlKind::Radio: {
        auto* r = new QRadioButton(spec.text, parent);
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
            e->setReadOnly(spec.style & fw::ReadOnly);
            return e;
        }
    case ControlKind::ComboList:
    case ControlKind::ComboEdit: {
        auto* c = new QComboBox(parent);
        c->setEditable(spec.kind == ControlKind::ComboEdit);
        c->setProperty(kSortedProperty, bool(spec.style & fw::Sorted));
        c->setMaxVisibleItems(20);
        if (c->isEditable())
            c->setInsertPolicy(QComboBox::NoInsert);
        for (const QString& item : spec.items) {
            if (spec.style & fw::Sorted)
                c->insertItem(SortedPosition(ComboItems(c), item), item);
            else
                c->addItem(item);
        }
        c->setCurrentIndex(-1);
        return c;
    }
    case ControlKind::ListBox: {
        auto* l = new QListWidget(parent);
        l->setProperty(kSortedProperty, bool(spec.style & fw::Sorted));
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
    case ControlKind::Custom:
        return nullptr;
    }
    return nullptr;
}

void Dialog::ConnectControl(int id, QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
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
        connect(c, &QComboBox::activated, this, [this, id] { Dispatch(Notify::SelChange, id); });
        if (c->isEditable() && c->lineEdit())
            connect(c->lineEdit(), &QLineEdit::textEdited, this,
                    [this, id] { Dispatch(Notify::EditChange, id); });
    } else if (auto* l = qobject_cast<QListWidget*>(w)) {
        connect(l, &QListWidget::itemSelectionChanged, this, [this, id] { Dispatch(Notify::SelChange, id); });
        connect(l, &QListWidget::itemDoubleClicked, this, [this, id] { Dispatch(Notify::DblClick, id); });
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        connect(e, &QLineEdit::textEdited, this, [this, id] { Dispatch(Notify::EditChange, id); });
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        connect(p, &QPlainTextEdit::textChanged, this, [this, id] { Dispatch(Notify::EditChange, id); });
    } else if (auto* t = qobject_cast<QTabBar*>(w)) {
        connect(t, &QTabBar::currentChanged, this, [this, id] { Dispatch(Notify::SelChange, id); });
    }
}

void Dialog::ApplyRadioClick(int id) {
    auto it = m_radioGroup.find(id);
    if (it == m_radioGroup.end())
        return;
    // An automatic radio button: the clicked one is checked, the others of its group cleared.
    for (const auto& [other, group] : m_radioGroup) {
        if (group != it->second)
            continue;
        if (auto* r = qobject_cast<QAbstractButton*>(GetDlgItem(other))) {
            QSignalBlocker block(r);
            r->setChecked(other == id);
        }
    }
}

int Dialog::RadioGroupOf(int id) const {
    auto it = m_radioGroup.find(id);
    return it == m_radioGroup.end() ? -1 : it->second;
}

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

void Dialog::Map(Notify what, int id, Handler handler) {
    m_map.push_back({what, id, std::move(handler)});
}

bool Dialog::Dispatch(Notify what, int id) {
    for (const MapEntry& e : m_map) {
        if (e.what == what && e.id == id) {
            Handler h = e.handler; // the handler may end the dialog
            h();
            return true;
        }
    }
    return false;
}

int Dialog::DoModal() {
    if (m_running)
        return -1;
    CreateControls();
    m_running = true;
    m_modal = true;
    m_endRequested = false;
    m_result = fw::IdCancel;
    OnInitDialog();
    if (g_driver) {
        g_driver->opened.push_back(m_template.id);
        if (!m_endRequested)
            g_driver->RunNext(*this);
        if (!m_endRequested)
            OnCancel();
        if (!m_endRequested)
            m_result = fw::IdCancel;
    } else if (g_testMode) {
        if (!m_endRequested)
            OnCancel();
    } else if (!m_endRequested) {
        exec();
    }
    Teardown();
    return m_result;
}

bool Dialog::Create() {
    if (m_body)
        return false;
    CreateControls();
    m_running = true;
    m_modal = false;
    m_endRequested = false;
    OnInitDialog();
    return true;
}

void Dialog::Teardown() {
    for (auto& [id, t] : m_timers) {
        delete t.timer;
        t.timer = nullptr;
    }
    m_timers.clear();
    OnDestroy();
    hide();
    DestroyControls();
    m_running = false;
    m_modal = false;
}

void Dialog::EndDialog(int result) {
    m_result = result;
    m_endRequested = true;
    if (m_modal) {
        if (isVisible())
            done(result);
    } else if (m_body) {
        Teardown();
    }
}

void Dialog::DestroyWindow() {
    if (m_body)
        Teardown();
}

bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void Dialog::OnOK() {
    if (!UpdateData(true))
        return;
    EndDialog(fw::IdOk);
}

void Dialog::OnCancel() {
    EndDialog(fw::IdCancel);
}

void Dialog::OnClose() {
    OnCancel();
}

bool Dialog::UpdateData(bool saveAndValidate) {
    DataExchange dx(*this, saveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

QWidget* Dialog::GetDlgItem(int id) const {
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

Canvas* Dialog::CanvasItem(int id) const {
    return qobject_cast<Canvas*>(GetDlgItem(id));
}

void Dialog::SetDlgItemText(int id, const QString& text) {
    QWidget* w = GetDlgItem(id);
    if (!w)
        return;
    QSignalBlocker block(w);
    if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        QString t = text;
        t.replace("\r\n", "\n");
        p->setPlainText(t);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(text);
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->isEditable()) {
            c->setEditText(text);
        } else {
            // A drop-down list shows a text only as one of its items: select a matching item,
            // else show the text over an empty selection.
            int found = c->findText(text, Qt::MatchFixedString);
            c->setCurrentIndex(found);
            if (found < 0)
                c->setPlaceholderText(text);
        }
    } else {
        w->setWindowTitle(text);
        w->update();
    }
}

QString Dialog::GetDlgItemText(int id) const {
    QWidget* w = GetDlgItem(id);
    if (!w)
        return {};
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        return p->toPlainText();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentIndex() < 0 && !c->isEditable() ? QString() : c->currentText();
    return w->windowTitle();
}

void Dialog::SetDlgItemInt(int id, int value) {
    SetDlgItemText(id, QString::number(value));
}

void Dialog::ShowItem(int id, bool show) {
    if (QWidget* w = GetDlgItem(id))
        w->setHidden(!show);
}

bool Dialog::IsItemVisible(int id) const {
    QWidget* w = GetDlgItem(id);
    return w && !w->isHidden();
}

void Dialog::EnableItem(int id, bool enable) {
    if (QWidget* w = GetDlgItem(id))
        w->setEnabled(enable);
}

bool Dialog::IsItemEnabled(int id) const {
    QWidget* w = GetDlgItem(id);
    return w && w->isEnabled();
}

void Dialog::CheckDlgButton(int id, int state) {
    if (auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id))) {
        QSignalBlocker block(b);
        b->setChecked(state != 0);
    }
}

int Dialog::IsDlgButtonChecked(int id) const {
    auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(id));
    return b && b->isChecked() ? 1 : 0;
}

void Dialog::CheckRadioButton(int firstId, int lastId, int checkId) {
    for (const ControlSpec& spec : m_template.controls) {
        if (spec.id >= firstId && spec.id <= lastId)
            CheckDlgButton(spec.id, spec.id == checkId ? 1 : 0);
    }
}

void Dialog::SetItemFont(int id, const QFont& font) {
    if (QWidget* w = GetDlgItem(id))
        w->setFont(font);
}

void Dialog::SetItemFocus(int id) {
    if (QWidget* w = GetDlgItem(id))
        w->setFocus();
}

QRect Dialog::ItemRect(int id) const {
    QWidget* w = GetDlgItem(id);
    return w ? w->geometry() : QRect();
}

int Dialog::AddItemString(int id, const QString& text) {
    QWidget* w = GetDlgItem(id);
    if (!w)
        return -1;
    QSignalBlocker block(w);
    bool sorted = w->property(kSortedProperty).toBool();
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        int at = sorted ? SortedPosition(ComboItems(c), text) : c->count();
        int keep = c->currentIndex();
        c->insertItem(at, text);
        if (keep < 0)
            c->setCurrentIndex(-1);
        return at;
    }
    if (auto* l = qobject_cast<QListWidget*>(w)) {
        int at = sorted ? SortedPosition(ListItems(l), text) : l->count();
        l->insertItem(at, text);
        return at;
    }
    return -1;
}

int Dialog::InsertItemString(int id, int index, const QString& text) {
    QWidget* w = GetDlgItem(id);
    if (!w)
        return -1;
    QSignalBlocker block(w);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        int at = (index < 0 || index > c->count()) ? c->count() : index;
        int keep = c->currentIndex();
        c->insertItem(at, text);
        if (keep < 0)
            c->setCurrentIndex(-1);
        return at;
    }
    if (auto* l = qobject_cast<QListWidget*>(w)) {
        int at = (index < 0 || index > l->count()) ? l->count() : index;
        l->insertItem(at, text);
        return at;
    }
    return -1;
}

int Dialog::DeleteItemString(int id, int index) {
    QWidget* w = GetDlgItem(id);
    if (!w)
        return -1;
    QSignalBlocker block(w);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (index < 0 || index >= c->count())
            return -1;
        c->removeItem(index);
        return c->count();
    }
    if (auto* l = qobject_cast<QListWidget*>(w)) {
        if (index < 0 || index >= l->count())
            return -1;
        delete l->takeItem(index);
        return l->count();
    }
    return -1;
}

void Dialog::ResetItemContent(int id) {
    QWidget* w = GetDlgItem(id);
    if (!w)
        return;
    QSignalBlocker block(w);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->clear();
        if (c->isEditable())
            c->setEditText(QString());
    } else if (auto* l = qobject_cast<QListWidget*>(w)) {
        l->clear();
    }
}

int Dialog::ItemCount(int id) const {
    QWidget* w = GetDlgItem(id);
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->count();
    if (auto* l = qobject_cast<QListWidget*>(w))
        return l->count();
    if (auto* t = qobject_cast<QTabBar*>(w))
        return t->count();
    return 0;
}

int Dialog::GetItemCurSel(int id) const {
    QWidget* w = GetDlgItem(id);
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentIndex();
    if (auto* l = qobject_cast<QListWidget*>(w)) {
        if (l->selectionMode() == QAbstractItemView::SingleSelection) {
            auto sel = l->selectedItems();
            return sel.isEmpty() ? -1 : l->row(sel.front());
        }
        // Several selections: the item with the focus rectangle.
        return l->currentRow();
    }
    if (auto* t = qobject_cast<QTabBar*>(w))
        return t->currentIndex();
    return -1;
}

int Dialog::SetItemCurSel(int id, int index) {
    QWidget* w = GetDlgItem(id);
    if (!w)
        return -1;
    QSignalBlocker block(w);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (index < 0 || index >= c->count()) {
            c->setCurrentIndex(-1);
            return -1;
        }
        c->setCurrentIndex(index);
        return index;
    }
    if (auto* l = qobject_cast<QListWidget*>(w)) {
        if (index < 0 || index >= l->count()) {
            l->clearSelection();
            return -1;
        }
        if (l->selectionMode() == QAbstractItemView::SingleSelection)
            l->clearSelection();
        l->setCurrentRow(index, QItemSelectionModel::Select);
        return index;
    }
    if (auto* t = qobject_cast<QTabBar*>(w)) {
        if (index < 0 || index >= t->count())
            return -1;
        t->setCurrentIndex(index);
        return index;
    }
    return -1;
}

QString Dialog::GetItemString(int id, int index) const {
    QWidget* w = GetDlgItem(id);
    if (auto* c = qobject_cast<QComboBox*>(w))
        return (index >= 0 && index < c->count()) ? c->itemText(index) : QString();
    if (auto* l = qobject_cast<QListWidget*>(w))
        return (index >= 0 && index < l->count()) ? l->item(index)->text() : QString();
    if (auto* t = qobject_cast<QTabBar*>(w))
        return (index >= 0 && index < t->count()) ? t->tabText(index) : QString();
    return {};
}

int Dialog::FindItemString(int id, int startAfter, const QString& prefix) const {
    QWidget* w = GetDlgItem(id);
    if (auto* c = qobject_cast<QComboBox*>(w))
        return FindIn(ComboItems(c), startAfter, prefix, false);
    if (auto* l = qobject_cast<QListWidget*>(w))
        return FindIn(ListItems(l), startAfter, prefix, false);
    return -1;
}

int Dialog::FindItemStringExact(int id, int startAfter, const QString& text) const {
    QWidget* w = GetDlgItem(id);
    if (auto* c = qobject_cast<QComboBox*>(w))
        return FindIn(ComboItems(c), startAfter, text, true);
    if (auto* l = qobject_cast<QListWidget*>(w))
        return FindIn(ListItems(l), startAfter, text, true);
    return -1;
}

bool Dialog::GetItemSel(int id, int index) const {
    auto* l = qobject_cast<QListWidget*>(GetDlgItem(id));
    return l && index >= 0 && index < l->count() && l->item(index)->isSelected();
}

void Dialog::SetItemSel(int id, int index, bool selected) {
    auto* l = qobject_cast<QListWidget*>(GetDlgItem(id));
    if (!l)
        return;
    QSignalBlocker block(l);
    if (index == -1) {
        for (int i = 0; i < l->count(); ++i)
            l->item(i)->setSelected(selected);
    } else if (index >= 0 && index < l->count()) {
        l->item(index)->setSelected(selected);
    }
}

std::vector<int> Dialog::GetItemSelItems(int id) const {
    std::vector<int> out;
    if (auto* l = qobject_cast<QListWidget*>(GetDlgItem(id)))
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->isSelected())
                out.push_back(i);
    return out;
}

int Dialog::InsertTabItem(int id, int index, const QString& text) {
    auto* t = qobject_cast<QTabBar*>(GetDlgItem(id));
    if (!t)
        return -1;
    QSignalBlocker block(t);
    return t->insertTab(index, text);
}

bool Dialog::HasMenu() const {
    return m_menuBar != nullptr;
}

int Dialog::MenuPopupCount() const {
    return static_cast<int>(m_popups.size());
}

QString Dialog::MenuPopupTitle(int pos) const {
    if (pos < 0 || pos >= MenuPopupCount())
        return {};
    return m_popups[pos].first->title();
}

void Dialog::SetMenuPopupTitle(int pos, const QString& text) {
    if (pos >= 0 && pos < MenuPopupCount())
        m_popups[pos].first->setTitle(text);
}

int Dialog::MenuItemCount(int pos) const {
    if (pos < 0 || pos >= MenuPopupCount())
        return 0;
    return static_cast<int>(m_popups[pos].second.size());
}

int Dialog::MenuItemId(int pos, int item) const {
    if (item < 0 || item >= MenuItemCount(pos))
        return 0;
    return m_popups[pos].second[item]->property(kIdProperty).toInt();
}

QString Dialog::MenuItemText(int pos, int item) const {
    if (item < 0 || item >= MenuItemCount(pos))
        return {};
    return m_popups[pos].second[item]->text();
}

void Dialog::SetMenuItemText(int pos, int item, const QString& text) {
    if (item < 0 || item >= MenuItemCount(pos))
        return;
    QAction* a = m_popups[pos].second[item];
    if (!a->isSeparator())
        a->setText(text);
}

QAction* Dialog::MenuAction(int commandId) const {
    for (const auto& [menu, actions] : m_popups)
        for (QAction* a : actions)
            if (!a->isSeparator() && a->property(kIdProperty).toInt() == commandId)
                return a;
    return nullptr;
}

void Dialog::EnableMenuItem(int commandId, bool enable) {
    if (QAction* a = MenuAction(commandId))
        a->setEnabled(enable);
}

bool Dialog::IsMenuItemEnabled(int commandId) const {
    QAction* a = MenuAction(commandId);
    return a && a->isEnabled();
}

void Dialog::CreateToolBar(const std::vector<ToolButtonSpec>& buttons, const QSize& iconSize) {
    if (!m_body)
        return;
    delete m_toolBar;
    m_toolIds.clear();
    m_toolBar = new QToolBar(m_body);
    m_toolBar->setIconSize(iconSize);
    m_toolBar->setMovable(false);
    for (const ToolButtonSpec& b : buttons) {
        m_toolIds.push_back(b.id);
        if (b.id == 0) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction* a = m_toolBar->addAction(b.icon, QString());
        a->setProperty(kIdProperty, b.id);
        int id = b.id;
        connect(a, &QAction::triggered, this, [this, id] { Dispatch(Notify::Command, id); });
        if (QWidget* w = m_toolBar->widgetForAction(a)) {
            w->setProperty(kIdProperty, id);
            w->installEventFilter(this);
        }
    }
    m_toolBar->setGeometry(0, 0, m_body->width(), m_toolBar->sizeHint().height());
    m_toolBar->show();
}

void Dialog::EnableToolBarButton(int index, bool enable) {
    if (!m_toolBar || index < 0 || index >= static_cast<int>(m_toolIds.size()))
        return;
    QList<QAction*> actions = m_toolBar->actions();
    if (index < actions.size())
        actions[index]->setEnabled(enable);
}

bool Dialog::IsToolBarButtonEnabled(int index) const {
    if (!m_toolBar || index < 0 || index >= static_cast<int>(m_toolIds.size()))
        return false;
    QList<QAction*> actions = m_toolBar->actions();
    return index < actions.size() && actions[index]->isEnabled();
}

int Dialog::ToolBarButtonId(int index) const {
    if (index < 0 || index >= static_cast<int>(m_toolIds.size()))
        return 0;
    return m_toolIds[index];
}

void Dialog::SetTimer(int id, int milliseconds) {
    TimerEntry& t = m_timers[id];
    t.interval = milliseconds;
    if (!t.timer) {
        t.timer = new QTimer(this);
        connect(t.timer, &QTimer::timeout, this, [this, id] { FireTimer(id); });
    }
    t.timer->stop();
    if (!g_testMode)
        t.timer->start(milliseconds);
}

void Dialog::KillTimer(int id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    if (it->second.running) {
        // Killed from its own tick: stop it now, forget it when the tick returns.
        it->second.timer->stop();
        it->second.interval = -1;
        return;
    }
    delete it->second.timer;
    m_timers.erase(it);
}

bool Dialog::HasTimer(int id) const {
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second.interval >= 0;
}

int Dialog::TimerInterval(int id) const {
    auto it = m_timers.find(id);
    return it == m_timers.end() ? 0 : std::max(0, it->second.interval);
}

void Dialog::FireTimer(int id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end() || it->second.running || it->second.interval < 0)
        return;
    it->second.running = true;
    OnTimer(id);
    // The tick may have killed the timer, or the dialog may have been torn down.
    it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    it->second.running = false;
    if (it->second.interval < 0) {
        delete it->second.timer;
        m_timers.erase(it);
    }
}

int Dialog::MessageBox(const QString& text, const QString& caption, MsgButtons buttons, MsgIcon icon) {
    return Ui().MessageBox(this, text, caption, buttons, icon);
}

void Dialog::SetWindowText(const QString& caption) {
    setWindowTitle(caption);
}

void Dialog::SetIcon(const QIcon& icon) {
    setWindowIcon(icon);
}

void Dialog::SetCursorShape(Qt::CursorShape shape) {
    if (m_body)
        m_body->setCursor(shape);
}

bool Dialog::UserClick(int id) {
    QWidget* w = GetDlgItem(id);
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (!b || b->isHidden() || !b->isEnabled())
        return false;
    if (qobject_cast<QCheckBox*>(b)) {
        QSignalBlocker block(b);
        b->setChecked(!b->isChecked());
    }
    emit b->clicked(b->isChecked());
    return true;
}

bool Dialog::UserSelect(int id, int index) {
    QWidget* w = GetDlgItem(id);
    if (!w || w->isHidden() || !w->isEnabled())
        return false;
    if (index < 0 || index >= ItemCount(id))
        return false;
    if (auto* l = qobject_cast<QListWidget*>(w)) {
        {
            QSignalBlocker block(l);
            l->clearSelection();
            l->setCurrentRow(index, QItemSelectionModel::Select);
        }
        Dispatch(Notify::SelChange, id);
        return true;
    }
    SetItemCurSel(id, index);
    Dispatch(Notify::SelChange, id);
    return true;
}

bool Dialog::UserSelectMany(int id, const std::vector<int>& indexes) {
    auto* l = qobject_cast<QListWidget*>(GetDlgItem(id));
    if (!l || l->isHidden() || !l->isEnabled())
        return false;
    {
        QSignalBlocker block(l);
        l->clearSelection();
        for (int i : indexes)
            if (i >= 0 && i < l->count())
                l->item(i)->setSelected(true);
        if (!indexes.empty() && indexes.back() >= 0 && indexes.back() < l->count())
            l->setCurrentRow(indexes.back(), QItemSelectionModel::NoUpdate);
    }
    Dispatch(Notify::SelChange, id);
    return true;
}

bool Dialog::UserDoubleClick(int id, int index) {
    if (!UserSelect(id, index))
        return false;
    Dispatch(Notify::DblClick, id);
    return true;
}

bool Dialog::UserType(int id, const QString& text) {
    QWidget* w = GetDlgItem(id);
    if (!w || w->isHidden() || !w->isEnabled())
        return false;
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->isReadOnly())
            return false;
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (!c->isEditable())
            return false;
    }
    SetDlgItemText(id, text);
    Dispatch(Notify::EditChange, id);
    return true;
}

bool Dialog::UserCommand(int commandId) {
    bool available = false;
    if (QAction* a = MenuAction(commandId))
        available = available || a->isEnabled();
    for (size_t i = 0; i < m_toolIds.size(); ++i)
        if (m_toolIds[i] == commandId && IsToolBarButtonEnabled(static_cast<int>(i)))
            available = true;
    if (!available)
        return false;
    return Dispatch(Notify::Command, commandId);
}

void Dialog::UserEnter() {
    OnOK();
}

void Dialog::UserEscape() {
    OnCancel();
}

void Dialog::UserCloseBox() {
    OnClose();
}

void Dialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Enter presses the focused push button, otherwise it is the dialog's OK.
        if (auto* b = qobject_cast<QPushButton*>(focusWidget())) {
            b->click();
            return;
        }
        OnOK();
        return;
    }
    case Qt::Key_Escape:
        OnCancel();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void Dialog::closeEvent(QCloseEvent* event) {
    // The close box asks; the dialog ends only through EndDialog.
    event->ignore();
    if (m_running)
        OnClose();
}

void Dialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        OnShowWindow();
}

bool Dialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        int id = ControlIdOf(watched);
        auto* help = static_cast<QHelpEvent*>(event);
        bool handled = false;
        QString text = OnToolTipText(id, handled);
        if (handled && !text.isEmpty())
            QToolTip::showText(help->globalPos(), text, qobject_cast<QWidget*>(watched));
        else
            QToolTip::hideText();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace fw
