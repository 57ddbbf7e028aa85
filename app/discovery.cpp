// Finding, opening and naming the instruments.
#include "app/measurement_window.h"
#include "app/window_ids.h"
#include "core/instrument_naming.h"
#include "core/instrument_search.h"
#include "core/language.h"
#include "core/models.h"
#include "framework/text.h"

namespace {

// The window identifies every resource of the family's USB ids and every GPIB resource with a
// 20 s time-out, and keeps those whose identification names a model of the family, or all of them
// when a T8120-class USB resource is present. Its table holds eight resources.
constexpr const char* kIdentify[] = {"*IDN?\n"};
const core::DiscoveryRules kWindowDiscovery = {
    .patterns = {core::kUsbPattern, core::kGpibPattern},
    .order = core::WalkOrder::SearchAgain,
    .classProbes = core::kT8120Probes,
    .timeoutMs = core::kNormalTimeoutMs,
    .commands = kIdentify,
    .keep = models::Rule::FamilyIdentification,
    .maxResources = core::kMaxInstruments,
};

} // namespace

void CT8100A_APDlg::DiscoverInstruments() {
    // Nothing found yet. The sessions of an earlier discovery are closed by now: their entries
    // are cleared so that nothing can reach them through a stale instrument index.
    m_nDevice = 0;
    m_nDeviceCount = 0;
    m_viRaw.fill(VI_NULL);
    m_viDevice.fill(VI_NULL);
    m_nRawIndex.fill(-1);

    core::DiscoverySteps steps;
    steps.opened = [this](int i, ViSession vi) { m_viRaw[i] = vi; };
    // An identification goes to the resource index.
    steps.ask = [this](int i, const QString& command) {
        core::Reply reply = Query(i, command);
        m_strIdn = reply.text;
        return reply;
    };
    // A member of the family becomes instrument n, here and in the member dialogs.
    steps.keep = [this](int i, const QString& idn, const std::string& descriptor, bool t8120) {
        const int n = m_nDevice;
        if (n >= core::kMaxInstruments)
            return;
        const QString resource = QString::fromStdString(descriptor);
        m_viDevice[n] = m_viRaw[i];
        m_strDevice[n] = DescribeInstrument(idn, resource);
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
        m_strModel[n] = t8120 ? QStringLiteral("T8120") : idn;
        m_dlgSetDevice.m_strIdn[n] = idn;
        m_nRawIndex[n] = i;
        m_nDevice = n + 1;
    };
    const core::Discovery walk = core::DiscoverResources(kWindowDiscovery, steps);

    m_viDefaultRM = walk.managers;
    m_viFindList = walk.lists;
    m_nFound = walk.counts;
    m_szDescriptor = walk.descriptor;
    m_viStatus = walk.status;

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
