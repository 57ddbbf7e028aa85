// The Device Settings dialog: reads an instrument's measurement configuration back and applies a
// new one (function, range, resolution or integration time, bandwidth, aperture, unit, temperature
// transducer and its coefficients, and on the models with a second display the second function
// with its range and option). The measurement window owns it, writes the instruments into it and
// shares its range-AUTO flags.
//
// The handlers pass selections and read-back results to one another through the file-scope
// integers below and through the controls' positions; the selected instrument's model is decided
// afresh at every selection in the device list.
#pragma once

#include "core/vtx_button.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "settings/device_settings_tables.h"
#include "visa/visa.h"

#include <QPointer>
#include <QString>
#include <array>
#include <string>

// File-scope state of the dialog: it serves every opening and every instrument, starts at 0
// and keeps its values while the dialog is closed.
extern int g_readFunction;        // function index found by the read-back
extern int g_transducerWiring;    // TEMP transducer: 0 two-wire (RTD, THER), 1 four-wire (FRTD, FTH)
extern int g_transducerSelection; // selection of combo 1208 taken by Submit
extern int g_optionIndex;         // option position Submit applies
extern int g_rangeIndex;          // range entry Submit applies
extern int g_readRangeIndex;      // range, sensor or thermocouple entry found by the read-back
extern int g_capRangeExtended;    // 1 when the instrument has the 1 mF and 10 mF ranges
extern int g_readOptionIndex;     // option position found by the read-back
extern int g_rangeEntryCount;     // range entries walked by the last fill of the Range combo

class CSetDeviceDlg : public fw::Dialog {
    Q_OBJECT
public:
    explicit CSetDeviceDlg(QWidget* parent = nullptr);

    void DoDataExchange(fw::DataExchange& dx) override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    // Handlers (message map).
    void OnSet();
    void OnSelchangeDeviceList();
    void OnSelchangeFunctionList();
    void OnGetMultimeterSetting();
    void OnSelchangeRange();
    void OnSelchangeSecondFunction();
    void OnEditchangeSecondRange();

    // Reading back.
    void ReadPrimarySettings();
    void ReadSecondFunctionState();
    void FillSecondFunctionLists();
    void ApplySecondFunction();

    // Writes `command` as it is to instrument `device` and, when it is a query, returns its reply
    // with trailing white space removed. "*IDN?" is never sent; neither is anything to a position
    // that holds no instrument of the present discovery.
    QString QueryInstrument(int device, const QString& command);

    // Shared with the measurement window and its discovery.
    QString m_model;                             // "0", "8100", "8110", "8111" or "8120"
    std::array<QString, 6> m_models;             // "8100", "8110", "8111", "7400", "7430", "8120"
    std::array<unsigned char, 8> m_bRangeAuto{}; // per instrument: 1 while its range is AUTO
    std::array<ViSession, 8> m_vi{};
    std::array<QString, 8> m_strIdn{};
    std::array<QString, 8> m_strResource{};
    std::array<QString, 8> m_strDescription{};
    // The T8120-class search of the selected instrument; closed right after it.
    ViSession m_viSearchRM = VI_NULL;
    ViStatus m_searchStatus = VI_SUCCESS;
    ViFindList m_searchList = VI_NULL;
    ViUInt32 m_nRetCount = 0;
    ViUInt32 m_nSearchCount = 0;
    std::string m_szSearchDescriptor; // the resource the search matched (at most 99 bytes)
    std::string m_szCommand;          // the command last written (at most 99 bytes)
    std::string m_szReply;            // the reply last read (at most 1024 bytes)
    int m_nSelDevice = 0;
    int m_nDeviceCount = 0;
    double m_dOptionReply = 0;
    fw::ComboBox m_comboSecondRange;      // 1017
    fw::ComboBox m_comboSecondOption;     // 1016
    fw::ComboBox m_comboSecondFunction;   // 1015
    fw::ListBox m_listFunction;           // 1110
    fw::ComboBox m_comboResolution;       // 1086: resolution, NPLC, bandwidth, aperture or unit
    fw::ComboBox m_comboRange;            // 1010: range, sensor or thermocouple type
    fw::ComboBox m_comboTransducerA;      // 1208: wiring sent as the transducer
    fw::ComboBox m_comboTransducerB;      // 1210: wiring of the type and thermistor commands
    fw::ListBox m_listDevice;             // 1007
    QPointer<CVtxButton> m_btnSet;        // 1014 Submit
    QPointer<CVtxButton> m_btnGetSetting; // 1111 Get Multimeter Setting (hidden)
    // Temperature coefficients, named after the template's labels; their meaning follows the
    // sensor (USER: Alpha, Beta, Delta, R-zero; SPRTD: R-zero, A4, B4, A7, B7, C7; NTCT: A, B, C).
    double m_dBeta = 0;
    double m_dDelta = 0;
    double m_dRzero = 0;
    double m_dAlpha = 0;
    double m_dB7 = 0;
    double m_dC7 = 0;
    QString m_strConfCommand;  // the last "CONF:" command of Submit
    QString m_strCommand;      // the last command Submit formatted
    int m_readBackDepth = 0;   // read-back scopes open
    bool m_submitting = false; // Submit is sending its configuration
    // An exchange of the read-back or of the Submit under way failed: nothing more is asked.
    bool m_exchangeFailed = false;
    FunctionRecords m_functionRecords;

    // One read-back of the instrument, however many of the handlers above it runs through: the
    // outermost scope ends it. Its first exchange that fails ends it all: nothing more is asked,
    // nothing half-read stays shown, and "Check Device Connection" says why.
    class ReadBackScope {
    public:
        explicit ReadBackScope(CSetDeviceDlg& dlg);
        ~ReadBackScope();
        ReadBackScope(const ReadBackScope&) = delete;
        ReadBackScope& operator=(const ReadBackScope&) = delete;

    private:
        CSetDeviceDlg& m_dlg;
    };
    // True once an exchange of the read-back under way has failed.
    bool ReadBackFailed() const { return m_readBackDepth > 0 && m_exchangeFailed; }

protected:
    QWidget* CreateCustomControl(const fw::ControlSpec& spec, QWidget* parent) override;

private:
    bool IsModel(int entry) const { return m_model == m_models[entry]; }
    bool Is8100() const { return IsModel(0); }
    bool Is8110() const { return IsModel(1); }
    bool Is8111() const { return IsModel(2); }
    bool Is8120() const { return IsModel(5); }
    // A reply as the read-back and the confirmations compare it: without double quotes and line
    // feeds.
    static QString Cleaned(QString reply);
    // True when `device` is a position of the device list that holds an instrument.
    bool IsInstrument(int device) const;
    // The function index of a Function list position (-1 for none).
    int FunctionOfPosition(int position) const;
    // Range variant of the Range combo, of the read-back and of Submit.
    int RangeVariantInUse() const;
    // Selects `index` in a combo or list box, or its first item when it holds no such item.
    void SelectOrFirst(int id, int index);
    // Shows, hides and labels the coefficient controls for Function list position `position` and
    // sensor `sensor`.
    void LayOutCoefficients(int position, int sensor);
    // Reads the coefficients of a sensor from the instrument into their values and edits.
    void ReadCoefficients(int sensor);
    void HideCoefficients();
    // After a failed read-back: no function chosen, the lists it fills empty and their controls
    // hidden, the read-back positions back at their start; then the message.
    void EndFailedReadBack();
    // "Check Device Connection": an exchange with the instrument failed.
    void ReportLostConnection();
    // The T8120-class search: true when one of the resources it finds is the selected
    // instrument's own. Its resource manager and find list are closed before it returns.
    bool SearchT8120();
    // The TEMP transducer's wiring: 1 for a four-wire reply, else 0.
    int QueryTransducerWiring();
    void FillRangeCombo(int function);
    void AddOptionTexts(const QStringList& texts);
    // What Submit applies, taken from the controls before anything is sent.
    struct SubmitChoices {
        int device = -1;
        int function = -1;
        int variant = -1;
        int rangeChoice = -1; // the Range combo's selection
        int rangeIndex = -1;  // the entry of the function's list applied
        int transducer = -1;  // combo 1208
        int wiring = -1;      // combo 1210; on an 8120 the instrument's own
        int option = -1;
        int r2 = -1;          // the second range (or unit) combo
        QString s2;           // the second function chosen (8110, 8111)
        bool legacy = false;  // the 8100's other resolution steps
        bool dciRule = false; // DC current below 1 A with a second function
    };
    // Takes the choices; returns the label of the first choice that is missing, 0 when none is.
    int TakeChoices(SubmitChoices& c);
    // Says which choice is missing, by the text of its label.
    void RefuseMissingChoice(int label);
    // Steps of Submit; each false after the message that ends it.
    // The word Submit sends for a position of an option row of the model.
    QString OptionWord(int row, int position) const;
    QString SendCommand(int device, const QString& command);
    void WriteDirect(int device, const QString& command);
    int Refuse(const char* text);
    // The outcome of a confirming query: true when the setting was taken. A setting the instrument
    // did not take is refused with `refusal`; a confirmation that never came refuses nothing, the
    // exchange failed.
    bool Confirmed(bool taken, const char* refusal);
    // Sends the configuration chosen; true when the run calls for the read-back.
    bool SendConfiguration();
    bool ApplyRange(int device, int function, int variant, bool autoChosen);
    bool ApplyTemperature(int device, const QString& s2, int r2);
    bool ApplyCoefficients(int device, int sensor);
    bool ApplyThermocouple(int device, const QString& s2, int r2);
    bool ApplyTemperatureOption(int device, const QString& s2, int r2);
    bool ApplyUnit(int device, int position, bool secondUnit, bool repeat);
};

fw::DialogTemplate DeviceSettingsTemplate();
