// The reading slots (which instrument each slot reads and which series it fills) and the series
// store, as tables.
#include "app/reading_slots.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The window's members the slots look at.
struct Members {
    // Zero selects single-instrument reading, with one slot that reads `selected`; nonzero selects
    // multi-device reading, where `count` and `map` decide the slots.
    int multiDevice = 0;
    int count = 0;
    // One instrument per slot in multi-device reading; only the first `count` entries are read,
    // with at most `kMaxSlots` of them.
    std::array<int, ReadingSlots::kMaxSlots> map{};
    int selected = 0;
};

// In single mode the series is the selected instrument, or -1 when it is kNone. In multi mode the
// series is the slot index. A count of 6 gives only 4 slots, and a count of 0 gives none even with
// an instrument selected.
TEST(ReadingSlots, ModeCountMapAndSelectionNameEachSlotsInstrumentAndSeries) {
    constexpr int kNone = 10; // the window's "no instrument selected"
    struct Case {
        const char* name;
        Members m;
        int count;
        // Instrument and series of the slots in use.
        std::vector<int> instrument;
        std::vector<int> series;
    } cases[] = {
        {"single, first instrument", {0, 1, {3, 2, 1, 0}, 0}, 1, {0}, {0}},
        {"single, last instrument", {0, 1, {}, 7}, 1, {7}, {7}},
        {"single, none selected", {0, 1, {}, kNone}, 1, {10}, {-1}},
        {"multi, two instruments", {1, 2, {1, 3, 0, 0}, 5}, 2, {1, 3}, {0, 1}},
        {"multi, four instruments", {1, 4, {7, 6, 5, 4}, 0}, 4, {7, 6, 5, 4}, {0, 1, 2, 3}},
        {"multi, a slot without an instrument", {1, 2, {2, kNone, 0, 0}, 2}, 2, {2, 10}, {0, 1}},
        {"multi, count beyond four", {1, 6, {0, 1, 2, 3}, 0}, 4, {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"single, no count yet", {0, 0, {}, 4}, 0, {}, {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The slots get the members themselves, not their current values, which the next test
        // relies on.
        ReadingSlots readingSlots(c.m.multiDevice, c.m.count, c.m.map, c.m.selected);
        EXPECT_EQ(readingSlots.Count(), c.count);
        std::vector<int> instrument, series;
        for (int k = 0; k < readingSlots.Count(); ++k) {
            instrument.push_back(readingSlots.Instrument(k));
            series.push_back(readingSlots.Series(k));
        }
        EXPECT_EQ(instrument, c.instrument);
        EXPECT_EQ(series, c.series);
    }
}

// The slots read the members at each call, so changes made after construction show up without
// building the slots again.
TEST(ReadingSlots, TheSlotsFollowTheWindowsMembers) {
    Members m{0, 1, {}, 2};
    ReadingSlots readingSlots(m.multiDevice, m.count, m.map, m.selected);
    EXPECT_EQ(readingSlots.Instrument(0), 2);
    m.selected = 5;
    EXPECT_EQ(readingSlots.Instrument(0), 5);
    EXPECT_EQ(readingSlots.Series(0), 5);
    // Switching to multi-device reading: slot 1 now reads map[1] = 6 and fills series 1, its own
    // index, no longer the selected instrument.
    m.multiDevice = 1;
    m.count = 3;
    m.map = {4, 6, 1, 0};
    EXPECT_EQ(readingSlots.Count(), 3);
    EXPECT_EQ(readingSlots.Instrument(1), 6);
    EXPECT_EQ(readingSlots.Series(1), 1);
}

// Take writes the count into the window's member, capped at four and at the array's length. It
// copies only that many map entries, e.g. Take(3, {5, 6}) gives count 2 and map {5, 6, 9, 9}.
TEST(ReadingSlots, TakeKeepsToFourSlotsAndToTheChosenInstruments) {
    struct Case {
        const char* name;
        std::function<void(ReadingSlots&)> take;
        int count;
        std::array<int, 4> map; // the map starts as {9, 9, 9, 9}
    } cases[] = {
        {"two of four", [](ReadingSlots& s) { s.Take(2, std::array<int, 4>{1, 3, 0, 0}); }, 2, {1, 3, 9, 9}},
        {"four", [](ReadingSlots& s) { s.Take(4, std::array<int, 4>{7, 0, 5, 2}); }, 4, {7, 0, 5, 2}},
        {"a count beyond four",
         [](ReadingSlots& s) { s.Take(6, std::array<int, 4>{0, 1, 2, 3}); },
         4,
         {0, 1, 2, 3}},
        {"a count beyond a shorter array",
         [](ReadingSlots& s) { s.Take(3, std::array<int, 2>{5, 6}); },
         2,
         {5, 6, 9, 9}},
        {"none", [](ReadingSlots& s) { s.Take(0, std::array<int, 4>{1, 2, 3, 4}); }, 0, {9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The map starts at 9 everywhere so that entries Take leaves alone stay visible.
        Members m{1, 1, {9, 9, 9, 9}, 0};
        ReadingSlots readingSlots(m.multiDevice, m.count, m.map, m.selected);
        c.take(readingSlots);
        EXPECT_EQ(m.count, c.count);
        EXPECT_EQ(readingSlots.Count(), c.count);
        EXPECT_EQ(m.map, c.map);
    }
}

// Every series of the store holds values of its own: series t point j is t * 10000 + j + 1.
void FillDistinct(SeriesStore& store) {
    // The +1 keeps every value nonzero, so a point that Clear missed still counts as non-zero.
    for (int t = 0; t < SeriesStore::kSeries; ++t)
        for (int j = 0; j < SeriesStore::kPoints; ++j)
            store[t][j] = t * 10000 + j + 1;
}

TEST(SeriesStore, ClearEmptiesEverySeries) {
    SeriesStore store;
    ASSERT_EQ(store.size(), 16u);
    FillDistinct(store);
    store.Clear();
    int nonZero = 0;
    for (const SeriesStore::Series& s : store)
        for (double v : s)
            nonZero += v != 0.0;
    EXPECT_EQ(nonZero, 0);
}

// Scroll(series, points) gives each of the first points - 1 values the value after it, moving at
// most 1999. A series outside 0..15 changes nothing, and 0 or 1 points move nothing.
TEST(SeriesStore, ScrollMovesOneSeriesOnePlaceOverItsPoints) {
    struct Case {
        int series;
        int points;
        int moved; // the leading points of the series that took their successor's value
    } cases[] = {
        {0, 5, 4}, {15, 2000, 1999}, {3, 2, 1},   {3, 1, 0},
        {3, 0, 0}, {3, 2500, 1999},  {-1, 50, 0}, {16, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "series " << c.series << ", points " << c.points);
        SeriesStore store;
        FillDistinct(store);
        store.Scroll(c.series, c.points);
        for (int t = 0; t < SeriesStore::kSeries; ++t) {
            int wrong = 0;
            for (int j = 0; j < SeriesStore::kPoints; ++j) {
                // A moved point holds its successor's old value, one more than its own. E.g.
                // series 0 with 5 points: points 0..3 become 2..5, and point 4 stays 5.
                const int shift = t == c.series && j < c.moved ? 1 : 0;
                wrong += store[t][j] != t * 10000 + j + 1 + shift;
            }
            EXPECT_EQ(wrong, 0) << "series " << t;
        }
    }
}

} // namespace
