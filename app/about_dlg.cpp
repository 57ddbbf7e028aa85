#include "app/about_dlg.h"

#include "app/window_ids.h"
#include "core/language.h"
#include "core/tables.h"
#include "framework/data_exchange.h"
#include "framework/platform.h"

#include <QFontMetrics>
#include <QWidget>

namespace {

constexpr int kIcon = 1122;
constexpr int kTitle = 1116;
constexpr int kVersion = 1032;
constexpr int kNotice = 1034;
constexpr int kLink = 1117;
constexpr int kTabs = 1121;
constexpr int kLanguageCombo = 1149;
constexpr int kAboutPage[] = {kIcon, kTitle, kVersion, kNotice, kLink};

// Makes the title font: 25 pixels high, characters about 10 pixels wide on average, black
// weight, in the face the templates use for Times New Roman.
QFont TitleFont() {
    QFont font = fw::TemplateFont("Times New Roman", 10);
    font.setPixelSize(25);
    font.setWeight(QFont::Black);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setStyleHint(QFont::TypeWriter);
    QFontMetrics fm(font);
    const int average = fm.averageCharWidth();
    if (average > 0)
        font.setStretch(qBound(50, 1000 / average, 200));
    return font;
}

} // namespace

fw::DialogTemplate AboutTemplate() {
    using fw::ControlKind;
    fw::DialogTemplate t;
    t.id = ids::kAboutTemplate;
    t.caption = "About Benchwick";
    t.cx = 240;
    t.cy = 128;
    t.controls = {
        {kTabs, ControlKind::Tab, "", 7, 6, 226, 14},
        {kIcon, ControlKind::Picture, "", 14, 30, 24, 22, fw::CenterImage, {}, ids::kProgramIcon},
        {kTitle, ControlKind::Static, "T81XXA AP", 46, 30, 186, 19, fw::NoWrap},
        {kVersion, ControlKind::Static, "     Version  2.04\n\n     Linux", 46, 50, 186, 28},
        {kNotice, ControlKind::Static, "(C) The ferrodesk developers", 14, 82, 218, 9, fw::NoWrap},
        {kLink, ControlKind::Static, "https://ferrodesk.example.org/", 14, 94, 140, 9, fw::NoWrap},
        {kLanguageCombo,
         ControlKind::ComboList,
         "",
         46,
         40,
         110,
         60,
         fw::Hidden,
         {"English(U.S)", "Chinese(T.C)", "Chinese(S.C)"}},
        {fw::IdOk, ControlKind::DefButton, "OK", 183, 108, 50, 14, fw::Group},
    };
    return t;
}

CAboutDlg::CAboutDlg(QWidget* parent) : fw::Dialog(AboutTemplate(), parent) {
    Map(fw::Notify::SelChange, kTabs, &CAboutDlg::OnSelchangeTab);
    Map(fw::Notify::SelChange, kLanguageCombo, &CAboutDlg::OnSelchangeLanguage);
}

void CAboutDlg::DoDataExchange(fw::DataExchange& dx) {
    dx.Control(kLanguageCombo, m_comboLanguage);
    dx.Control(kTabs, m_tabPages);
    dx.Control(kLink, m_staticLink);
    dx.Control(kTitle, m_staticTitle);
}

bool CAboutDlg::OnInitDialog() {
    fw::Dialog::OnInitDialog();
    m_fontTitle = TitleFont();
    SetItemFont(kTitle, m_fontTitle);
    m_staticTitle.SetWindowText("Tessivo T81XXA AP");
    m_hCursorArrow = Qt::ArrowCursor;
    m_hCursorHand = Qt::PointingHandCursor;
    // Pointer moves over the About page's texts reach the box, which watches the link.
    for (int id : kAboutPage)
        if (QWidget* w = GetDlgItem(id))
            w->setMouseTracking(true);
    SetDlgItemText(fw::IdOk, LanguageText("07", "OK"));
    UpdateData(false);
    return true;
}

void CAboutDlg::OnShowWindow() {
    if (m_tabPages.GetItemCount() > 0)
        return; // shown once per opening
    // The tab titles come in the language in force when the box opens.
    m_tabPages.InsertItem(0, LanguageText("200", "About"));
    m_tabPages.InsertItem(1, LanguageText("201", "Language"));
    // The language starts again from the system locale, as at program start.
    const int locale = fw::SystemLocaleId();
    if (locale == fw::LocaleChineseTraditional) {
        m_comboLanguage.SelectString(1, "Chinese(T.C)");
        g_language = kLanguageTraditional;
    } else if (locale == fw::LocaleChineseSimplified) {
        m_comboLanguage.SelectString(2, "Chinese(S.C)");
        g_language = kLanguageSimplified;
    } else {
        m_comboLanguage.SelectString(0, "English(U.S)");
        g_language = kLanguageEnglish;
    }
}

void CAboutDlg::OnSelchangeTab() {
    const bool aboutPage = m_tabPages.GetCurSel() == 0;
    for (int id : kAboutPage)
        ShowItem(id, aboutPage);
    ShowItem(kLanguageCombo, !aboutPage);
}

void CAboutDlg::OnSelchangeLanguage() {
    switch (m_comboLanguage.GetCurSel()) {
    case 1:
        g_language = kLanguageTraditional;
        break;
    case 2:
        g_language = kLanguageSimplified;
        break;
    default:
        g_language = kLanguageEnglish;
        break;
    }
}

bool CAboutDlg::IsOverLink(const QPoint& client) const {
    const QRect r = ItemRect(kLink);
    if (r.isNull() || !IsItemVisible(kLink))
        return false;
    // Right and bottom are the first pixels outside the link, as a window rectangle has them.
    const int right = r.x() + r.width();
    const int bottom = r.y() + r.height();
    return r.x() < client.x() && client.x() < right && r.y() < client.y() && client.y() < bottom;
}

void CAboutDlg::OnMouseMove(const QPoint& client) {
    SetCursorShape(IsOverLink(client) ? m_hCursorHand : m_hCursorArrow);
}

void CAboutDlg::OnLButtonDown(const QPoint& client) {
    // The address opened is the one the link shows; a failure leaves the box as it is.
    if (IsOverLink(client))
        fw::Ui().OpenUrl(m_staticLink.GetWindowText());
}
