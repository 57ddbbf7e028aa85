// The About box: the program's title, version and the project's web address on one tab page, the
// choice of the language of the program's texts on the other.
#pragma once

#include "framework/controls.h"
#include "framework/dialog.h"

#include <QFont>
#include <QPoint>

class CAboutDlg : public fw::Dialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    void DoDataExchange(fw::DataExchange& dx) override;
    bool OnInitDialog() override;
    void OnShowWindow() override;
    void OnMouseMove(const QPoint& client) override;
    void OnLButtonDown(const QPoint& client) override;

    void OnSelchangeTab();
    void OnSelchangeLanguage();

    fw::ComboBox m_comboLanguage; // 1149
    fw::TabCtrl m_tabPages;       // 1121
    fw::Static m_staticLink;      // 1117
    fw::Static m_staticTitle;     // 1116
    QFont m_fontTitle;
    Qt::CursorShape m_hCursorHand = Qt::PointingHandCursor;
    Qt::CursorShape m_hCursorArrow = Qt::ArrowCursor;

private:
    // True when `client` lies strictly inside the link's rectangle.
    bool IsOverLink(const QPoint& client) const;
};

fw::DialogTemplate AboutTemplate();
