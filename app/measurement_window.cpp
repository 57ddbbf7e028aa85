// The measurement window: construction, data exchange, start-up and the message map.
#include "app/measurement_window.h"

#include "app/resources.h"
#include "app/window_ids.h"
#include "core/language.h"
#include "core/tables.h"
#include "database/record_database.h"
#include "framework/canvas.h"
#include "framework/data_exchange.h"
#include "framework/platform.h"
#include "framework/resources.h"
#include "framework/text.h"

CT8100A_APDlg::CT8100A_APDlg(QWidget* parent) : fw::Dialog(MeasurementWindowTemplate(), parent) {
    m_hIcon = fw::Icon(ids::kProgramIcon);
    // A title bar with the close and minimise boxes; the window has its own place in the task bar.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    BuildMessageMap();
}

CT8100A_APDlg::~CT8100A_APDlg() = default;

void CT8100A_APDlg::BuildMessageMap() {
    using fw::Notify;
    Map(Notify::Command, ids::kCmdStart, &CT8100A_APDlg::OnStartReading);
    Map(Notify::Command, ids::kCmdMenuStartReading, &CT8100A_APDlg::OnMenuStartReading);
    Map(Notify::Command, ids::kCmdStop, &CT8100A_APDlg::OnStopReading);
    Map(Notify::Command, ids::kCmdMenuStopReading, &CT8100A_APDlg::OnMenuStopReading);
    Map(Notify::Command, ids::kCmdDeviceSettings, &CT8100A_APDlg::OnDeviceSettings);
    Map(Notify::Command, ids::kCmdSetDevice, &CT8100A_APDlg::OnToolbarDeviceSettings);
    Map(Notify::Command, ids::kCmdReadingSettings, &CT8100A_APDlg::OnReadingSettings);
    Map(Notify::Command, ids::kCmdViewRecord, &CT8100A_APDlg::OnViewRecord);
    Map(Notify::Command, ids::kCmdChartRecord, &CT8100A_APDlg::OnChartRecord);
    Map(Notify::Command, ids::kCmdMultipleReadings, &CT8100A_APDlg::OnMultipleReadings);
    Map(Notify::Command, ids::kCmdCommandControl, &CT8100A_APDlg::OnCommandControl);
    Map(Notify::Command, ids::kCmdScannerSettings, &CT8100A_APDlg::OnScannerSettings);
    Map(Notify::Command, ids::kCmdAbout, &CT8100A_APDlg::OnAbout);
    Map(Notify::Command, ids::kCmdRefresh, &CT8100A_APDlg::OnRefresh);
    Map(Notify::Command, ids::kCmdExit, &CT8100A_APDlg::OnExit);
    Map(Notify::SelChange, ids::kDeviceList, &CT8100A_APDlg::OnSelchangeDeviceList);
    Map(Notify::SelChange, ids::kSpeedCombo, &CT8100A_APDlg::OnSelchangeReadingSpeed);
    Map(Notify::SelChange, ids::kXMaxCombo, &CT8100A_APDlg::OnSelchangeXMax);
    Map(Notify::SelChange, ids::kSecondFunctionCombo, &CT8100A_APDlg::OnSelchangeSecondFunction);
    Map(Notify::Clicked, ids::kShiftUp, &CT8100A_APDlg::OnShiftUp);
    Map(Notify::Clicked, ids::kShiftDown, &CT8100A_APDlg::OnShiftDown);
    Map(Notify::Clicked, ids::kYScaleUp, &CT8100A_APDlg::OnYScaleUp);
    Map(Notify::Clicked, ids::kYScaleDown, &CT8100A_APDlg::OnYScaleDown);
    Map(Notify::Clicked, ids::kSetOffset, &CT8100A_APDlg::OnSetOffset);
    for (int s = 0; s < 8; ++s)
        Map(Notify::Clicked, ids::kSeriesRadio[s], [this, s] { OnSeriesRadio(s); });
    for (int id : ids::kFunctionButtons)
        Map(Notify::Clicked, id, [this, id] { OnFunctionButton(id); });
}

QWidget* CT8100A_APDlg::CreateCustomControl(const fw::ControlSpec& spec, QWidget* parent) {
    if (spec.kind == fw::ControlKind::Custom)
        return new CVtxButton(spec.text, parent);
    return nullptr;
}

void CT8100A_APDlg::DoDataExchange(fw::DataExchange& dx) {
    dx.Control(ids::kSeriesRadio[0], m_radioSeries);
    for (int i = 0; i < 7; ++i)
        dx.Control(ids::kBoundMarkers[i], m_picMarker[i]);
    dx.Control(ids::kSecondFunctionCombo, m_comboSecondFunction);
    dx.Control(ids::kDeviceList, m_listDevice);
    dx.Control(ids::kMainMarker, m_picMainMarker);
    dx.Control(ids::kGraph, m_picGraph);
    dx.Control(ids::kXMaxCombo, m_comboXMax);
    dx.Control(ids::kSpeedCombo, m_comboSpeed);
    dx.Text(ids::kFunctionText, m_strFunctionText);
    dx.Text(ids::kRangeText, m_strRangeText);
    dx.Text(ids::kIntervalText, m_strIntervalText);
    dx.Text(ids::kXMaxText, m_strXMaxText);
    dx.Text(ids::kScaleEdit, m_strScaleText);
    dx.Radio(ids::kSeriesRadio[0], m_nSeriesRadio);
    dx.Text(ids::kOffsetEdit, m_strOffsetText);
    dx.Control(ids::kShiftUp, m_btnShiftUp);
    dx.Control(ids::kShiftDown, m_btnShiftDown);
    // Function buttons in member order: DCI, DCV, ACI, ACV, 4W, 2W, PERIOD, FREQ, DIODE, CONT,
    // TCOUPL, TEMP, CAP.
    const int buttons[13] = {ids::kBtnDCI,    ids::kBtnDCV,    ids::kBtnACI,  ids::kBtnACV,   ids::kBtn4W,
                             ids::kBtn2W,     ids::kBtnPERIOD, ids::kBtnFREQ, ids::kBtnDIODE, ids::kBtnCONT,
                             ids::kBtnTCOUPL, ids::kBtnTEMP,   ids::kBtnCAP};
    if (!dx.Failed())
        for (int i = 0; i < 13; ++i)
            m_btnFunction[i] = Item<CVtxButton>(buttons[i]);
}

bool CT8100A_APDlg::OnInitDialog() {
    // Base start-up: the template's combo lists are filled, the first exchange runs.
    fw::Dialog::OnInitDialog();
    // No instrument selected.
    m_nSelIndex = ids::kNoSelection;
    // The system menu and COM have no counterpart here; the About box is in the menu bar.
    // The window's icon.
    SetIcon(m_hIcon);
    // The language file must be in the settings folder.
    CheckLanguageFile();
    // Toolbar: Start, Stop, a separator, Set Device; Stop starts disabled.
    CreateToolBar({{ids::kCmdStart, ToolbarIcon(ids::kCmdStart)},
                   {ids::kCmdStop, ToolbarIcon(ids::kCmdStop)},
                   {0, QIcon()},
                   {ids::kCmdSetDevice, ToolbarIcon(ids::kCmdSetDevice)}},
                  QSize(16, 15));
    EnableToolBarButton(1, false);
    // The function buttons get rounded ends (DCI, DCV, ACI, ACV, 4W, 2W, PERIOD, FREQ, DIODE,
    // CONT, TCOUPL, TEMP, CAP).
    for (CVtxButton* b : m_btnFunction)
        if (b)
            b->SetShape(3);
    // Stop Reading is greyed until reading starts.
    EnableMenuItem(ids::kCmdMenuStopReading, false);
    // The language of the system locale.
    g_language = LanguageForLocale(fw::SystemLocaleId());
    ApplyLanguage(g_language);
    // Reading speed 25 ms; the timer is not started.
    m_comboSpeed.SetCurSel(0);
    m_strIntervalText = "Trigger Interval : 25ms";
    m_nInterval = 25;
    // The second-reading legend of slot 1 is hidden; second readings are off.
    ShowItem(ids::kSlotSecondColor[0], false);
    // Each reading display paints its own background, the window's colour: a new reading
    // repaints the display alone, not the window behind it.
    for (int k = 0; k < 4; ++k)
        for (int id : {ids::kSlotValue[k], ids::kSlotSecondValue[k]})
            if (QWidget* display = GetDlgItem(id))
                display->setAutoFillBackground(true);
    m_dlgSetDraw.m_bDual = 0;
    // Find the instruments.
    DiscoverInstruments();
    if (m_nDeviceCount > 0) {
        // Select the first instrument and show the slot-1 row.
        m_nSelIndex = 0;
        m_listDevice.SetCurSel(0);
        OnSelchangeDeviceList();
        ShowItem(ids::kSlotColor[0], true);
        ShowItem(ids::kSlotValue[0], true);
        ShowItem(ids::kMainLabel, true);
        m_bNoDevice = 0;
    } else {
        // No instrument.
        QString none = LanguageText("1000", "No Device Connected");
        m_listDevice.AddString(none);
        m_szDeviceTip = fw::CutToBytes(none, 1023);
        for (int id : {ids::kSlotName[0], ids::kSlotColor[0], ids::kSlotSecondColor[0], ids::kSlotValue[0],
                       ids::kMainLabel})
            ShowItem(id, false);
        EnableItem(ids::kDeviceList, false);
        for (int id :
             {ids::kMeasurementFunctionLabel, ids::kSeriesRadio[0], ids::kSecondMarkND, ids::kSecondMark2})
            ShowItem(id, false);
        m_bNoDevice = 1;
    }
    // Series radio 1 marked; single-device mode.
    CheckDlgButton(ids::kSeriesRadio[0], 1);
    m_bMultiDevice = 0;
    // The graph area takes the size of its bitmap.
    if (fw::Canvas* graph = CanvasItem(ids::kGraph)) {
        QPixmap background = graph->Pixmap();
        if (!background.isNull())
            graph->resize(background.size());
    }
    // Every series starts on scale row 20 ("1"), offset 0.
    m_nCurScaleIndex = kStartScaleRow;
    m_nScaleIndex.fill(kStartScaleRow);
    m_strScaleText = g_scaleTable[kStartScaleRow].label;
    m_nSeriesRadio = 0;
    m_strOffsetText = "0";
    // 100 readings across the graph.
    m_comboXMax.SetCurSel(1);
    m_nXMax = 100;
    m_strXMaxText = QString::number(m_nXMax);
    // Series colours and their pens. Colours 5 to 8 have no start value of their own in the
    // window's start-up; they get further distinct colours so that every series is visible.
    m_crColor[0] = QColor(0, 0, 255);
    m_crColor[1] = QColor(0, 255, 0);
    m_crColor[2] = QColor(255, 0, 0);
    m_crColor[3] = QColor(0, 0, 0);
    m_crColor[4] = QColor(0, 0, 255);
    m_crColor[5] = QColor(0, 160, 160);
    m_crColor[6] = QColor(160, 0, 160);
    m_crColor[7] = QColor(255, 128, 0);
    m_crColor[8] = QColor(128, 128, 128);
    for (int i = 0; i < 9; ++i)
        m_pen[i] = QPen(m_crColor[i], 0, Qt::SolidLine);
    // Members into the controls.
    UpdateData(false);
    // No logging chosen yet; no offsets.
    m_dlgSetDraw.m_nRecord.fill(0);
    m_dlgSetDraw.m_bSave.fill(0);
    m_dOffset.fill(0.0);
    // No record message is pending.
    m_strRecordMessage.clear();
    return true;
}
