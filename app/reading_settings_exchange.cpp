// Running the Reading Settings dialog and taking its choices: the mode, the colours and their pens,
// the instruments read side by side and their rows of reading controls.
#include "app/measurement_window.h"
#include "app/window_ids.h"
#include "core/instrument_naming.h"
#include "core/number_text.h"
#include "core/tables.h"
#include "framework/numbers.h"

#include <algorithm>

namespace {

// Zero-marker pictures of the first readings of slots 1 to 3.
constexpr int kSlotMarker[4] = {0, 1060, 1062, 1065};

// A display name that holds one of these model texts after its start is shown from that model
// number on.
QString CutDisplayName(const QString& name) {
    if (name.indexOf("MODEL 7400") > 0)
        return name.mid(name.indexOf("7400"));
    if (name.indexOf("ZRV-6490") > 0)
        return name.mid(name.indexOf("6490"));
    return name;
}

} // namespace

void CT8100A_APDlg::OnReadingSettings() {
    if (CheckConnectionChanged() == -1)
        return;
    // The window's mode and colours into the dialog.
    m_dlgSetDraw.m_nMode = m_bMultiDevice;
    for (int i = 0; i < 9; ++i)
        m_dlgSetDraw.m_crColor[i] = m_crColor[i];
    // OK and Esc lead to the same steps.
    m_dlgSetDraw.DoModal();
    m_nSelDevice = m_listDevice.GetCurSel();
    // Colours and their pens.
    for (int i = 0; i < 9; ++i) {
        m_crColor[i] = m_dlgSetDraw.m_crColor[i];
        m_pen[i] = QPen(m_crColor[i], 0, Qt::SolidLine);
    }
    DrawLegends();
    m_bMultiDevice = m_dlgSetDraw.m_nMode;
    // The rows of slots 1 to 3 are hidden; the row of slot 0 stays as it is.
    for (int k = 1; k < 4; ++k) {
        for (int id : {ids::kSlotName[k], ids::kSlotValue[k], ids::kSlotColor[k], ids::kSlotRadio[k],
                       ids::kSlotLabel[k], kSlotMarker[k]})
            ShowItem(id, false);
    }
    if (m_nDeviceCount == 0) {
        m_nSelIndex = ids::kNoSelection;
        return;
    }
    // The instruments chosen, in both modes. The map has four slots: a count outside 0 to 4
    // is never taken over.
    m_nDevice = std::clamp(m_dlgSetDraw.m_nSelCount, 0, static_cast<int>(m_nDeviceMap.size()));
    for (int k = 0; k < m_nDevice; ++k)
        m_nDeviceMap[k] = m_dlgSetDraw.m_nSelIndex[k];
    // One row of reading controls per slot.
    if (m_bMultiDevice == 1 && m_nDevice > 1) {
        for (int k = 0; k < m_nDevice; ++k) {
            const int i = m_nDeviceMap[k];
            if (i < 0 || i >= static_cast<int>(m_viDevice.size()))
                continue;
            // The display name of discovery: the model text is "T8120" for every instrument when a
            // T8120-class instrument is on the bus, and would name none of them.
            const QString name = m_strDevice[i];
            for (int id : {ids::kSlotRadio[k], ids::kSlotName[k], ids::kSlotLabel[k], ids::kSlotColor[k],
                           ids::kSlotValue[k]})
                ShowItem(id, true);
            if (k > 0)
                ShowItem(kSlotMarker[k], true);
            UpdateFunctionRangeDisplay(i);
            SetDlgItemText(ids::kSlotName[k], CutDisplayName(name));
        }
        OnSelchangeDeviceList();
    }
    // Single-device mode: the instrument selected in the list, with its graph scale.
    if (m_bMultiDevice == 0) {
        EnableItem(ids::kDeviceList, true);
        m_listDevice.SetCurSel(m_nSelDevice);
        m_nSelIndex = m_nSelDevice;
        m_nSeriesRadio = m_nSelDevice;
        if (m_nSelDevice >= 0 && m_nSelDevice < static_cast<int>(m_nScaleIndex.size())) {
            m_nCurScaleIndex = m_nScaleIndex[m_nSelDevice];
            if (m_nCurScaleIndex >= 0 && m_nCurScaleIndex < kScaleRows)
                m_strScaleText = g_scaleTable[m_nCurScaleIndex].label;
        }
        m_strOffsetText = TrimmedFixedText(0.0);
        UpdateData(false);
        ResetSeriesRadios();
    }
    if (m_nDeviceCount != 0) {
        UpdateFunctionRangeDisplay(m_nSelDevice);
        UpdateSecondValueDisplay();
        OnSelchangeDeviceList();
    }
    EnableItem(ids::kDeviceList, true);
    m_strRecordMessage.clear();
}
