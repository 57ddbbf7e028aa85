// The Reading Settings dialog: single- or multi-device reading, the instruments read side by side,
// their colours, and per reading slot the record the readings are logged into.
//
// The dialog is a member of the measurement window and keeps its fields from one opening to the
// next; its controls are made anew at every opening. Handlers store what the user chooses at once,
// so ending the dialog with Esc keeps it; only OK runs the final checks.
#pragma once

#include "framework/controls.h"
#include "framework/dialog.h"
#include "visa/visa.h"

#include <QColor>
#include <QString>
#include <array>
#include <string>

class CSetDrawDlg : public fw::Dialog {
    Q_OBJECT
public:
    explicit CSetDrawDlg(QWidget* parent = nullptr);

    void DoDataExchange(fw::DataExchange& dx) override;
    bool OnInitDialog() override;
    void OnOK() override;

    // Handlers.
    void OnBnClickedSingleDevice();
    void OnBnClickedMultiDevice();
    void OnBnClickedPrevDevice();
    void OnBnClickedNextDevice();
    void OnPaint();
    void OnBnClickedChangeColorMulti();
    void OnBnClickedSaveMulti();
    void OnBnClickedSaveSingle();
    void OnCbnSelchangeRecordSingle();
    void OnCbnSelchangeRecordMulti();
    void OnBnClickedChangeColorSingle();
    void OnBnClickedChangeColor2ndSingle();
    void OnBnClickedChangeColor2ndMulti();
    void OnBnClickedDualMeasure();
    void OnBnClickedSelectDevices();

    // Fills both record lists with the ten records and their dates.
    void FillRecordLists();
    // Lists the instruments found by discovery.
    void FillDeviceList();
    // Paints swatch 1 to 4 (controls 1038, 1035, 1040, 1042) in `colour`.
    void PaintColorSwatch(const QColor& colour, int swatch);
    // Shows the second-colour controls of the multi page for an instrument with a second reading.
    void UpdateSecondColorControls();
    // False (after its message) when the record chosen in list 1054 is the record of another
    // logging slot.
    bool IsRecordFree(int slot);
    // Writes `command` to the instrument of a slot and, for a query, returns its trimmed reply.
    QString QueryInstrument(int slot, const QString& command);
    // The display name of the instrument of a slot.
    QString DescribeInstrument(int slot);

    std::array<int, 10> m_nItemRecord{}; // record number of each item of lists 1053 and 1054
    std::array<int, 4> m_nRecord{};      // per reading slot: record 1 to 10, 0 none
    std::array<int, 4> m_bSave{};        // per reading slot: 1 when its readings are logged
    std::array<QColor, 9> m_crColor{};
    int m_nDeviceCount = 0;
    int m_nMultiCount = 0;                   // instruments taken by the last accepted Select: paging's bound
    std::array<ViSession, 9> m_viSelected{}; // session of each selected instrument, by slot
    std::array<ViSession, 8> m_vi{};
    ViUInt32 m_nRetCount = 0;
    std::string m_szCommand; // the command last sent (at most 99 bytes)
    std::string m_szReply;   // the reply last read (at most 1024 bytes)
    int m_bDual = 0;
    std::array<QString, 9> m_strSelResource{}; // resource string of each selected instrument
    std::array<QString, 9> m_strResource{};
    std::array<int, 4> m_nSelIndex{}; // per reading slot: instrument index (multi-device mode)
    std::array<QString, 20> m_strDevice{};
    int m_nSelCount = 0; // instruments taken by the last accepted Select (2 to 4), 0 before one
    fw::Button m_checkDual;
    fw::ComboBox m_comboRecordMulti;
    fw::ComboBox m_comboRecordSingle;
    fw::Button m_checkSaveMulti;
    fw::Button m_checkSaveSingle;
    fw::Static m_staticColorMulti;
    int m_nMode = -1; // 0 single-device, 1 multi-device
    QString m_strCurDevice;
    fw::ListBox m_listDevice;
    int m_nCurDevice = 0; // current slot of the multi page

private:
    // The placeholder of a record list without a chosen record.
    static QString Placeholder();
    // The item of a record list that names a record: the selected item, when the edit field still
    // shows its text; -1 when no record is chosen (placeholder, typed text, no selection).
    int ChosenRecordItem(int listId) const;
    // Shows record `record` (1 to 10) in a record list, or the placeholder.
    void ShowRecordChoice(int listId, int record);
    // The current slot of the multi page: its name, swatches, save box and record.
    void ShowCurrentSlot(bool askName);
    // The colour swatches, save box and record choice of slot `cur` on the multi page.
    void ShowSlotChoices(int cur);
    // The checks of paging and OK on the multi page: a logging slot needs a free record.
    bool CurrentSlotRecordOk();
    void ChangeColor(int entry, int swatch);
    void ApplyDualRule();
    // True when the session is one that the present discovery opened.
    bool IsPresentSession(ViSession vi) const;

    bool m_bRecordListsFilled = false; // the record folder was found at this opening
};

fw::DialogTemplate ReadingSettingsTemplate();
