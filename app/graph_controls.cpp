// The series radios, Y-scale, shift and offset controls of the graph.
//
// Every series has its own scale row, data offset and zero marker. The controls act on the
// current series chosen with the eight radios. The offset of series s is its marker term
// (shift steps times the scale value) plus the typed part shown in the Data Offset field, so the
// typed value lies where the marker has been moved.
#include "app/measurement_window.h"
#include "app/window_ids.h"
#include "core/number_text.h"
#include "core/tables.h"
#include "framework/numbers.h"

#include <algorithm>

namespace {

constexpr int kScaleRowTop = 0;     // "100M"
constexpr int kScaleRowBottom = 40; // "200 n"
constexpr int kMarkerStep = 33;     // pixels per shift step
constexpr int kMarkerHighest = 100; // a marker whose top is here or higher moves no further up
constexpr int kMarkerLowest = 330;  // a marker whose top is here or lower moves no further down

bool IsSeries(int s) {
    return s >= 0 && s < 8;
}

} // namespace

void CT8100A_APDlg::RepaintWindow() {
    // Repaint everything at once; the paint handler puts the last drawing of the graph back.
    repaint();
    OnPaint();
}

void CT8100A_APDlg::OnSeriesRadio(int series) {
    if (!IsSeries(series))
        return;
    m_nCurSeries = series;
    ShowSeriesScale(series);
}

void CT8100A_APDlg::ShowSeriesScale(int s) {
    if (!IsSeries(s) || !IsSeries(m_nCurSeries))
        return;
    const int c = m_nCurSeries;
    UpdateData(true);
    m_nCurScaleIndex = m_nScaleIndex[s];
    if (m_nCurScaleIndex >= 0 && m_nCurScaleIndex < kScaleRows)
        m_strScaleText = g_scaleTable[m_nCurScaleIndex].label;
    m_strOffsetText = TrimmedFixedText(m_dOffset[s] - m_nShiftStep[c] * m_dSeriesScale[c]);
    UpdateData(false);
}

void CT8100A_APDlg::ResetSeriesRadios() {
    for (int i = 1; i < 8; ++i)
        CheckDlgButton(ids::kSeriesRadio[i], 0);
    CheckDlgButton(ids::kSeriesRadio[0], 1);
    OnSeriesRadio(0);
}

void CT8100A_APDlg::OnYScaleUp() {
    if (m_nCurScaleIndex > kScaleRowTop)
        --m_nCurScaleIndex;
    ApplyScaleRow();
}

void CT8100A_APDlg::OnYScaleDown() {
    if (m_nCurScaleIndex < kScaleRowBottom)
        ++m_nCurScaleIndex;
    ApplyScaleRow();
}

void CT8100A_APDlg::ApplyScaleRow() {
    if (!IsSeries(m_nCurSeries))
        return;
    const int c = m_nCurSeries;
    UpdateData(true);
    const double typed = fw::AtoF(m_strOffsetText);
    m_nCurScaleIndex = std::clamp(m_nCurScaleIndex, kScaleRowTop, kScaleRowBottom);
    m_strScaleText = g_scaleTable[m_nCurScaleIndex].label;
    m_nScaleIndex[c] = m_nCurScaleIndex;
    ParseScaleLabel();
    m_dOffset[c] = m_nShiftStep[c] * m_dSeriesScale[c] + typed;
    UpdateData(false);
    // The curve takes the new scale when it is next drawn.
    RepaintWindow();
}

void CT8100A_APDlg::ParseScaleLabel() {
    if (!IsSeries(m_nCurSeries))
        return;
    const int c = m_nCurSeries;
    m_strSeriesScale[c] = ScaleLabelNumberText(m_strScaleText);
    m_dSeriesScale[c] = fw::AtoF(m_strSeriesScale[c]);
}

void CT8100A_APDlg::OnShiftUp() {
    ShiftMarker(-1);
}

void CT8100A_APDlg::OnShiftDown() {
    ShiftMarker(1);
}

void CT8100A_APDlg::ShiftMarker(int direction) {
    if (!IsSeries(m_nCurSeries))
        return;
    const int c = m_nCurSeries;
    // The typed part as last taken into the member: text typed but not applied does not count.
    const double typed = fw::AtoF(m_strOffsetText);
    if (QWidget* marker = GetDlgItem(ids::kSeriesMarker[c])) {
        const QRect r = marker->geometry();
        const bool canMove = direction < 0 ? r.top() > kMarkerHighest : r.top() < kMarkerLowest;
        if (canMove) {
            marker->move(r.left(), r.top() + direction * kMarkerStep);
            marker->repaint();
            ParseScaleLabel();
            UpdateData(true);
            m_nShiftStep[c] += direction;
            m_dOffset[c] = m_nShiftStep[c] * m_dSeriesScale[c] + typed;
            UpdateData(false);
        }
    }
    RepaintWindow();
}

void CT8100A_APDlg::OnSetOffset() {
    if (!IsSeries(m_nCurSeries))
        return;
    const int c = m_nCurSeries;
    UpdateData(true);
    // One message at most; the number at the start of the text is applied all the same.
    const QString error = QStringLiteral("The value of \"Offset\" is error.");
    switch (CheckOffsetText(m_strOffsetText)) {
    case OffsetTextCheck::BadCharacter:
        MessageBox(error, QString(), fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
        break;
    case OffsetTextCheck::Repeated:
        MessageBox(error, QStringLiteral("."), fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
        break;
    case OffsetTextCheck::Ok:
        break;
    }
    UpdateData(true);
    ParseScaleLabel();
    const double typed = fw::AtoF(m_strOffsetText);
    m_strOffsetText = TrimmedFixedText(typed);
    m_dOffset[c] = m_nShiftStep[c] * m_dSeriesScale[c] + typed;
    UpdateData(false);
    RepaintWindow();
}

void CT8100A_APDlg::OnOK() {
    // Enter applies the typed offset alone, without the marker term, when the Data Offset field
    // has the focus; otherwise it does nothing and never closes the window.
    QWidget* field = GetDlgItem(ids::kOffsetEdit);
    if (!field || focusWidget() != field || !IsSeries(m_nCurSeries))
        return;
    const int c = m_nCurSeries;
    UpdateData(true);
    const double typed = fw::AtoF(m_strOffsetText);
    m_strOffsetText = TrimmedFixedText(typed);
    m_dOffset[c] = typed;
    UpdateData(false);
}
