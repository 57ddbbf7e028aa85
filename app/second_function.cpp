// The second function and the second readings.
//
// The models with a second display measure a second function beside the primary one and return
// two values per reading. Each of the four reading slots has a second row for that reading; combo
// 1019 offers the second functions that the selected instrument's primary function allows.
#include "app/measurement_window.h"
#include "app/window_helpers.h"
#include "app/window_ids.h"
#include "core/models.h"
#include "core/second_functions.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

using core::kNoSecondFunction;
using core::kSecondFunctionNames;
using core::SecondFunctionName;

// The second functions each primary function allows, by the primary's key in the readout's
// function text (models other than a T8120).
struct AllowedSeconds {
    const char* key;
    std::vector<const char*> seconds; // ending with "NONE"
};

const std::vector<AllowedSeconds>& AllowedTable() {
    static const std::vector<AllowedSeconds> table = {
        {"DCV", {"DCI", "ACV", "FREQ", "PERIOD", "TCOUPL", "NONE"}},
        {"ACV", {"DCV", "DCI", "FREQ", "PERIOD", "TCOUPL", "NONE"}},
        {"DCI", {"DCV", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "TCOUPL", "NONE"}},
        {"ACI", {"DCI", "CURR FREQ", "CURR PERIOD", "TCOUPL", "NONE"}},
        {"2W", {"TCOUPL", "NONE"}},
        {"4W", {"TCOUPL", "NONE"}},
        {"CAP", {"TCOUPL", "NONE"}},
        {"FREQ", {"DCV", "DCI", "ACV", "PERIOD", "TCOUPL", "NONE"}},
        {"PER", {"DCV", "DCI", "ACV", "FREQ", "TCOUPL", "NONE"}},
        {"TCOUPL",
         {"DCV", "DCI", "RES", "FRES", "ACV", "ACI", "FREQ", "PERIOD", "CURR FREQ", "CURR PERIOD", "CAP",
          "TEMP", "NONE"}},
        {"TEMP", {"TCOUPL", "NONE"}},
    };
    return table;
}

// The T8120's own list: its keys and its choices at once.
constexpr std::array<const char*, 12> kT8120Seconds = {"DCV", "ACV",  "DCI",    "ACI",    "2W",   "4W",
                                                       "CAP", "FREQ", "PERIOD", "TCOUPL", "TEMP", "NONE"};

// The entry of a function name as an instrument reports it; kNoSecondFunction when none.
int LookupScpi(QString reply) {
    reply.remove('\n');
    reply.remove('"');
    for (int i = 0; i < kNoSecondFunction; ++i)
        if (reply == QLatin1String(kSecondFunctionNames[i].scpi))
            return i;
    return kNoSecondFunction;
}

// The entry of a display name; kNoSecondFunction when none.
int LookupDisplay(const QString& name, bool variantW) {
    for (int i = 0; i < kNoSecondFunction; ++i) {
        const SecondFunctionName& e = kSecondFunctionNames[i];
        if (name == QLatin1String(variantW ? e.buttonName : e.name))
            return i;
    }
    return kNoSecondFunction;
}

QString DisplayName(int entry, bool variantW) {
    const SecondFunctionName& e = kSecondFunctionNames[entry];
    return QString::fromLatin1(variantW ? e.buttonName : e.name);
}

} // namespace

bool IsSecondFunctionName(const QString& reply) {
    for (const auto& e : kSecondFunctionNames)
        if (reply == QLatin1String(e.scpi))
            return true;
    return false;
}

void CT8100A_APDlg::UpdateSecondValueDisplay() {
    // Every second row hidden; no second readings until one is found.
    for (int k = 0; k < 4; ++k)
        for (int id : {ids::kSlotSecondValue[k], ids::kSlotSecondLabel[k], ids::kSlotSecondColor[k],
                       ids::kSlotSecondRadio[k], ids::kSlotSecondND[k], ids::kSeriesMarker[4 + k]})
            ShowItem(id, false);
    m_dlgSetDraw.m_bDual = 0;
    // The rows of the instruments being read.
    if (m_bMultiDevice == 0) {
        m_nDeviceCount = 1;
        UpdateSecondValueSingle(1);
    } else {
        m_nDeviceCount = m_dlgSetDraw.m_nSelCount;
        UpdateSecondValueMulti(m_nDeviceCount);
    }
}

void CT8100A_APDlg::UpdateSecondValueSingle(int count) {
    const int n = m_nSelDevice;
    if (count == 0 || !IsInstrument(n))
        return;
    const QString& model = m_strModel[n];
    m_bSecondShown[n] = 0;
    SetDlgItemText(ids::kSlotLabel[0],
                   DisplayName(LookupScpi(QueryInstrument(n, QStringLiteral("func?\n"))), false));
    if (!models::Matches(models::Rule::TwoValueReadings, model))
        return;
    const int second = LookupScpi(QueryInstrument(n, QStringLiteral("func2?\n")));
    if (second == kNoSecondFunction)
        return;
    m_dlgSetDraw.m_bDual = 1;
    m_bSecondShown[n] = 1;
    SetDlgItemText(ids::kSlotSecondLabel[0], DisplayName(second, false));
    for (int id : {ids::kSlotSecondValue[0], ids::kSlotSecondLabel[0], ids::kSlotSecondColor[0],
                   ids::kSlotSecondRadio[0], ids::kSlotSecondND[0], ids::kSeriesMarker[4]})
        ShowItem(id, true);
}

void CT8100A_APDlg::UpdateSecondValueMulti(int count) {
    // The Reading Settings dialog reads up to four instruments; a count beyond that has no slots.
    const int slotCount = std::min(count, static_cast<int>(m_nDeviceMap.size()));
    for (int k = 0; k < slotCount; ++k) {
        const int n = m_nDeviceMap[k];
        if (!IsInstrument(n))
            continue;
        const QString& model = m_strModel[n];
        m_bSecondShown[k] = 0;
        SetDlgItemText(ids::kSlotLabel[k],
                       DisplayName(LookupScpi(QueryInstrument(n, QStringLiteral("func?\n"))), false));
        if (!models::Matches(models::Rule::MultiDeviceSecondRow, model))
            continue;
        const int second = LookupScpi(QueryInstrument(n, QStringLiteral("func2?\n")));
        if (second == kNoSecondFunction)
            continue;
        m_dlgSetDraw.m_bDual = 1;
        m_bSecondShown[k] = 1;
        SetDlgItemText(ids::kSlotSecondLabel[k], DisplayName(second, false));
        for (int id : {ids::kSlotSecondValue[k], ids::kSlotSecondLabel[k], ids::kSlotSecondColor[k],
                       ids::kSlotSecondRadio[k], ids::kSlotSecondND[k], ids::kSeriesMarker[4 + k]})
            ShowItem(id, true);
    }
}

void CT8100A_APDlg::UpdateSecondFunctionChoices() {
    const int n = m_nSelDevice;
    if (!IsInstrument(n))
        return;
    const QString model = m_strModel[n];
    const int combo = ids::kSecondFunctionCombo;

    if (models::Matches(models::Rule::T8120Text, model)) {
        // The primary: the first entry of the list that the function text names.
        const char* primary = "NONE";
        for (const char* entry : kT8120Seconds) {
            primary = entry;
            if (m_strFunctionText.contains(QLatin1String(entry)))
                break;
        }
        if (QLatin1String(primary) == QLatin1String("NONE")) {
            // No second function beside this primary; the combo keeps its items.
            EnableItem(combo, false);
        } else {
            // The fixed list, with the instrument's present second function chosen.
            EnableItem(combo, true);
            const QString d = DisplayName(LookupScpi(QueryInstrument(n, QStringLiteral("func2?\n"))), true);
            ResetItemContent(combo);
            for (const char* entry : kT8120Seconds)
                AddItemString(combo, QString::fromLatin1(entry));
            int select = FindItemStringExact(combo, -1, QStringLiteral("NONE"));
            for (int i = 0; i < ItemCount(combo); ++i)
                if (GetItemString(combo, i).contains(d)) {
                    select = i;
                    break;
                }
            SetItemCurSel(combo, select);
        }
        // The second rows follow the instrument.
        UpdateSecondValueDisplay();
        return;
    }

    // The primary's row of the allowed pairs.
    ResetItemContent(combo);
    const AllowedSeconds* row = nullptr;
    for (const AllowedSeconds& r : AllowedTable())
        if (m_strFunctionText.contains(QLatin1String(r.key))) {
            row = &r;
            break;
        }
    const bool t8111 = models::ModelOfName(model) == models::Model::T8111A;
    // The T8111A has no second function beside 2W, 4W, CAP and TEMP.
    if (!row || (t8111 && QLatin1String(row->seconds.front()) == QLatin1String("TCOUPL"))) {
        EnableItem(combo, false);
    } else {
        // The allowed second functions, with the instrument's present one chosen.
        EnableItem(combo, true);
        const QString d = DisplayName(LookupScpi(QueryInstrument(n, QStringLiteral("func2?\n"))), false);
        for (const char* entry : row->seconds)
            if (!(t8111 && QLatin1String(entry) == QLatin1String("TCOUPL")))
                AddItemString(combo, QString::fromLatin1(entry));
        int select = -1;
        if (d != QLatin1String(row->key)) {
            select = FindItemStringExact(combo, -1, d);
            if (select < 0)
                select = FindItemStringExact(combo, -1, QStringLiteral("NONE"));
        }
        SetItemCurSel(combo, select);
    }
    // The second rows follow the instrument.
    UpdateSecondValueDisplay();
}

void CT8100A_APDlg::OnSelchangeSecondFunction() {
    const int n = m_nSelDevice;
    const int sel = GetItemCurSel(ids::kSecondFunctionCombo);
    if (!IsInstrument(n) || sel < 0)
        return;
    const QString model = m_strModel[n];
    // The SCPI name of the chosen entry.
    const QString chosen = GetItemString(ids::kSecondFunctionCombo, sel);
    const QString scpi = QString::fromLatin1(
        kSecondFunctionNames[LookupDisplay(chosen, models::Matches(models::Rule::T8120Text, model))].scpi);
    // Without a second function the second series have nothing to show.
    if (scpi == QLatin1String("NONE"))
        ResetSeriesRadios();
    // Switch the instrument.
    QueryInstrument(n, QStringLiteral("Function2 \"%1\"\n").arg(scpi));
    // Read the second function back.
    if (models::Matches(models::Rule::TwoValueReadings, model))
        UpdateSecondFunctionChoices();
}
