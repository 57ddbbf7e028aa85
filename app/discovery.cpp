// Finding, opening and naming the instruments.
#include "app/measurement_window.h"
#include "app/window_ids.h"
#include "core/instrument_naming.h"
#include "core/instrument_query.h"
#include "core/language.h"
#include "core/models.h"
#include "framework/text.h"

#include <algorithm>

namespace {

// The instrument table holds this many resources and this many instruments; further resources
// are left alone.
constexpr int kMaxResources = 8;
constexpr int kMaxInstruments = 8;

} // namespace

void CT8100A_APDlg::DiscoverInstruments() {
    // Nothing found yet. The sessions of an earlier discovery are closed by now: their entries
    // are cleared so that nothing can reach them through a stale instrument index.
    m_nDevice = 0;
    m_nDeviceCount = 0;
    m_viRaw.fill(VI_NULL);
    m_viDevice.fill(VI_NULL);
    m_nRawIndex.fill(-1);
    bool t8120 = false;
    int r = 0;

    // One resource manager for the USB search, one for the GPIB search.
    viOpenDefaultRM(&m_viDefaultRM[0]);
    viOpenDefaultRM(&m_viDefaultRM[1]);

    // Every search writes its first descriptor here; a search that finds nothing counts 0.
    char descriptor[VI_FIND_BUFLEN] = {};
    auto search = [&](int manager, const char* pattern, int list) {
        m_nFound[list] = 0;
        m_viFindList[list] = VI_NULL;
        m_viStatus =
            viFindRsrc(m_viDefaultRM[manager], pattern, &m_viFindList[list], &m_nFound[list], descriptor);
        m_szDescriptor = descriptor;
        return m_viStatus;
    };

    // The resources of both buses.
    search(0, core::kUsbPattern, 0);
    search(1, core::kGpibPattern, 1);

    m_nDeviceCount = static_cast<int>(m_nFound[0] + m_nFound[1]);

    // Walk the resources, USB first; only the first eight are opened.
    const int walk = std::min(m_nDeviceCount, kMaxResources);
    for (int i = 0; i < walk; ++i) {
        // The descriptor of resource i: the first of the GPIB list, the first of the USB list
        // (after the T8120-class probes), or the next of the list in use.
        if (static_cast<ViUInt32>(i) == m_nFound[0]) {
            search(1, core::kGpibPattern, 1);
            r = 1;
        } else if (i == 0) {
            // A T8120-class resource makes every resource of this run a T8120.
            for (const char* probe : core::kT8120Probes)
                if (search(0, probe, 0) == VI_SUCCESS)
                    t8120 = true;
            search(0, core::kUsbPattern, 0);
            r = 0;
        }

        // Open it with a 20 s time-out.
        m_viRaw[i] = VI_NULL;
        m_viStatus = viOpen(m_viDefaultRM[r], m_szDescriptor.c_str(), VI_NO_LOCK, 0, &m_viRaw[i]);
        viSetAttribute(m_viRaw[i], VI_ATTR_TMO_VALUE, core::kNormalTimeoutMs);

        // Identify it by its resource index.
        m_strIdn = QueryInstrument(i, QStringLiteral("*IDN?\n"));

        // Keep a member of the family as instrument n.
        if ((models::Matches(models::Rule::FamilyIdentification, m_strIdn) || t8120) &&
            m_nDevice < kMaxInstruments) {
            const int n = m_nDevice;
            const QString resource = QString::fromStdString(m_szDescriptor);
            m_viDevice[n] = m_viRaw[i];
            m_strDevice[n] = DescribeInstrument(m_strIdn, resource);
            m_listDevice.AddString(m_strDevice[n]);
            m_dlgAssistant.m_vi[n] = m_viDevice[n];
            m_dlgRead2000.m_vi[n] = m_viDevice[n];
            m_dlgSetDevice.m_vi[n] = m_viDevice[n];
            m_dlgSetDraw.m_vi[n] = m_viDevice[n];
            m_dlgAssistant.m_strDevice[n] = m_strDevice[n];
            m_dlgRead2000.m_strDevice[n] = m_strDevice[n];
            m_dlgSetDraw.m_strDevice[n] = m_strDevice[n];
            m_strResource[n] = resource;
            m_dlgSetDevice.m_strResource[n] = resource;
            m_dlgSetDraw.m_strResource[n] = resource;
            m_strModel[n] = t8120 ? QStringLiteral("T8120") : m_strIdn;
            m_dlgSetDevice.m_strIdn[n] = m_strIdn;
            m_nRawIndex[n] = i;
            m_nDevice = n + 1;
        }

        // The next descriptor of the list in use.
        viFindNext(m_viFindList[r], descriptor);
        m_szDescriptor = descriptor;
    }

    // The instrument count, here and in the member dialogs.
    m_nDeviceCount = m_nDevice;
    m_dlgAssistant.m_nDeviceCount = m_nDevice;
    m_dlgSetDraw.m_nDeviceCount = m_nDevice;
    m_dlgRead2000.m_nDeviceCount = m_nDevice;
    m_dlgSetDevice.m_nDeviceCount = m_nDevice;
}

void CT8100A_APDlg::OnRefresh() {
    m_nDevice = 0;
    fw::WaitCursor wait;

    while (m_listDevice.GetCount() > 0)
        m_listDevice.DeleteString(0);

    // Close the sessions, then the resource managers, which ends everything opened through them.
    for (int i = 0; i < m_nDeviceCount && i < static_cast<int>(m_viRaw.size()); ++i)
        viClose(m_viRaw[i]);
    viClose(m_viDefaultRM[0]);
    viClose(m_viDefaultRM[1]);

    // The readout run below sets m_nDeviceCount to the instruments in use; what follows goes by
    // the instruments found.
    DiscoverInstruments();
    const int found = m_nDeviceCount;

    if (found > 0) {
        // The first instrument selected, the first slot's row shown, the others hidden.
        m_listDevice.SetCurSel(0);
        OnSelchangeDeviceList();
        for (int id : {ids::kSlotName[0], ids::kSlotColor[0], ids::kSlotValue[0], ids::kMainLabel})
            ShowItem(id, true);
        EnableItem(ids::kDeviceList, true);
        for (int k = 1; k < 4; ++k)
            for (int id : {ids::kSlotName[k], ids::kSlotValue[k], ids::kSlotColor[k], ids::kSlotRadio[k],
                           ids::kSlotLabel[k]})
                ShowItem(id, false);
        if (found >= 2)
            m_bMultiDevice = 0;
    } else {
        // The no-instrument state.
        const QString none = LanguageText(QStringLiteral("1000"), QStringLiteral("No Device Connected"));
        m_listDevice.AddString(none);
        m_szDeviceTip = fw::CutToBytes(none, 1023);
        for (int id : {ids::kMeasurementFunctionLabel, ids::kSecondMarkND, ids::kSecondMark2})
            ShowItem(id, false);
        ShowItem(ids::kSecondFunctionCombo, true);
        for (int id : {ids::kSlotName[0], ids::kSlotColor[0], ids::kSlotSecondColor[0], ids::kMainLabel,
                       ids::kSlotValue[0]})
            ShowItem(id, false);
        EnableItem(ids::kDeviceList, false);
        m_strFunctionText.clear();
        m_strRangeText.clear();
        UpdateData(false);
        m_nSelIndex = ids::kNoSelection;
    }

    // No second reading is shown after a new discovery; the displays start again at "0".
    // The zero markers of slots 2 to 4 go as well; slot 1 keeps its main marker.
    m_bSecondShown.fill(0);
    for (int k = 0; k < 4; ++k) {
        for (int id : {ids::kSlotSecondColor[k], ids::kSlotSecondValue[k], ids::kSlotSecondLabel[k],
                       ids::kSlotSecondRadio[k], ids::kSeriesMarker[4 + k], ids::kSlotSecondND[k]})
            ShowItem(id, false);
        if (k > 0)
            ShowItem(ids::kSeriesMarker[k], false);
    }
    for (int id : ids::kSlotValue)
        SetDlgItemText(id, QStringLiteral("0"));

    if (found == 0) {
        m_bNoDevice = 1;
    } else {
        m_bNoDevice = 0;
        OnSelchangeDeviceList();
    }

    // Series 0 is the current series again.
    ResetSeriesRadios();
}

int CT8100A_APDlg::CheckConnectionChanged() {
    const QString text = LanguageText(
        QStringLiteral("1031"), QStringLiteral("Connection status has changed.Please select \"Refresh\"."));
    if (m_bNoDevice == 1 && m_nDevice == 1) {
        MessageBox(text, QString(), fw::MsgButtons::Ok, fw::MsgIcon::Exclamation);
        return -1;
    }
    return 1;
}
