// The bookkeeping of the reading loop: which instrument each reading slot reads, and the store of
// the series its readings go to.
//
// Up to four instruments are read side by side, each in a reading slot k. In single-device mode
// slot 0 is the instrument selected in the device list and its readings go to series n and n + 4
// (n its position in the list, 0 to 7); in multi-device mode slot k reads the k-th instrument
// chosen in Reading Settings into series k and k + 4.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

// Sixteen series of 2000 readings; series s + 4 holds the second reading of series s. A stored 0.0
// means "no reading".
class SeriesStore {
public:
    static constexpr int kSeries = 16;
    static constexpr int kPoints = 2000;
    using Series = std::array<double, kPoints>;

    Series& operator[](std::size_t s) { return m_series[s]; }
    const Series& operator[](std::size_t s) const { return m_series[s]; }
    std::size_t size() const { return m_series.size(); }
    auto begin() { return m_series.begin(); }
    auto end() { return m_series.end(); }

    // Every series empty.
    void Clear() {
        for (Series& s : m_series)
            s.fill(0.0);
    }
    // Series s moves one place to the front over its first `points` points: the oldest goes, the
    // last place is left for the newest. A series outside the store is left alone.
    void Scroll(int s, int points) {
        if (s < 0 || s >= kSeries)
            return;
        points = std::clamp(points, 0, kPoints);
        if (points > 1)
            std::copy(m_series[s].begin() + 1, m_series[s].begin() + points, m_series[s].begin());
    }

private:
    std::array<Series, kSeries> m_series{};
};

// The slots as the window's members hold them: its mode, its count of slots in use, the
// instrument of each slot in multi-device mode and the selected instrument in single-device mode.
class ReadingSlots {
public:
    static constexpr int kMaxSlots = 4;
    static constexpr int kInstruments = 8;

    ReadingSlots(const int& multiDevice, int& count, std::array<int, kMaxSlots>& map, const int& selected)
        : m_multiDevice(multiDevice), m_count(count), m_map(map), m_selected(selected) {}
    ReadingSlots(const ReadingSlots&) = delete;
    ReadingSlots& operator=(const ReadingSlots&) = delete;

    // Multi-device mode: the slots read the instruments chosen in Reading Settings, at most four
    // whatever count it holds.
    template <std::size_t N> void Take(int chosenCount, const std::array<int, N>& chosen) {
        m_count = std::clamp(chosenCount, 0, std::min<int>(kMaxSlots, static_cast<int>(N)));
        for (int k = 0; k < m_count; ++k)
            m_map[k] = chosen[k];
    }
    // How many slots are in use (0 to 4).
    int Count() const { return std::clamp(m_count, 0, kMaxSlots); }
    // The instrument slot k reads.
    int Instrument(int k) const {
        if (m_multiDevice == 0)
            return m_selected;
        return k >= 0 && k < kMaxSlots ? m_map[k] : -1;
    }
    // The series of slot k's first reading (its second reading is 4 further), or -1 when the
    // instrument is not one of the eight.
    int Series(int k) const {
        if (m_multiDevice != 0)
            return k >= 0 && k < kMaxSlots ? k : -1;
        return IsInstrument(m_selected) ? m_selected : -1;
    }
    static bool IsInstrument(int n) { return n >= 0 && n < kInstruments; }

private:
    const int& m_multiDevice;
    int& m_count;
    std::array<int, kMaxSlots>& m_map;
    const int& m_selected;
};
