// The list engine: entries inserted and removed with the selection and top following them,
// search by prefix, and variable heights deciding the last top, hit testing, showing an entry
// and the key moves.
#include "host/window/controls/list_engine.h"

#include <gtest/gtest.h>

namespace {

using TKey = THostListEngine::TKey;

// Entries "e0" ... with heights 10, 20, 30, 10, 20, 30 ...
THostListEngine Varied(int32_t count, int32_t view) {
    THostListEngine list;
    for (int32_t i = 0; i < count; ++i)
        list.Insert(-1, u"e" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)),
                    static_cast<uintptr_t>(100 + i), 10 * (1 + i % 3));
    list.SetViewHeight(view);
    return list;
}

TEST(ListEngine, SelectionAndTopFollowTheirEntries) {
    THostListEngine list = Varied(6, 1000);
    EXPECT_TRUE(list.Select(3));
    EXPECT_FALSE(list.Select(3));
    EXPECT_EQ(list.Insert(1, u"new", 7, 10), 1);
    EXPECT_EQ(list.Selection(), 4);
    EXPECT_EQ(list.Data(4), 103u);
    EXPECT_TRUE(list.Remove(0));
    EXPECT_EQ(list.Selection(), 3);
    EXPECT_TRUE(list.Remove(3));
    EXPECT_EQ(list.Selection(), THostListEngine::kNone);
    EXPECT_FALSE(list.Remove(99));
    EXPECT_EQ(list.Text(99), u"");
    EXPECT_FALSE(list.SetHeight(-1, 5));
    EXPECT_TRUE(list.SetHeight(0, 9999));
    EXPECT_EQ(list.Height(0), THostListEngine::kTallestEntry);
}

TEST(ListEngine, FindsByPrefixOrWholeTextAfterAnEntry) {
    THostListEngine list;
    for (const char16_t* text : {u"Apple", u"apricot", u"Banana", u"APRICOT"})
        list.Insert(-1, text, 0, 10);
    const struct {
        std::u16string text;
        int32_t after;
        bool exact;
        int32_t found;
    } cases[] = {
        {u"ap", -1, false, 0},      {u"ap", 0, false, 1},   {u"ap", 3, false, 0},
        {u"apricot", 1, true, 3},   {u"apr", -1, true, -1}, {u"banana", 2, true, 2},
        {u"cherry", -1, false, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.Find(c.text, c.after, c.exact), c.found);
}

TEST(ListEngine, HeightsDecideScrollingAndHitTesting) {
    // Heights 10 20 30 10 20 30: tops at 0 10 30 60 70 90, 120 in all.
    THostListEngine list = Varied(6, 50);
    EXPECT_EQ(list.TotalHeight(), 120);
    EXPECT_EQ(list.LastTop(), 4) << "entries 4 and 5 fill the last 50 pixels";
    list.SetTop(99);
    EXPECT_EQ(list.Top(), 4);
    list.SetTop(1);
    const struct {
        int32_t y, entry;
    } hits[] = {{0, 1}, {19, 1}, {20, 2}, {49, 2}, {50, 3}, {89, 5}, {110, -1}, {-1, -1}};
    for (const auto& h : hits)
        EXPECT_EQ(list.HitTest(h.y), h.entry) << "y " << h.y;
    EXPECT_EQ(list.YOf(3), 50);
    EXPECT_EQ(list.ShownCount(), 2);
    // Showing entry 4 (70 to 90) needs a top at 40 or more: entry 3.
    list.ShowEntry(4);
    EXPECT_EQ(list.Top(), 3);
    list.ShowEntry(0);
    EXPECT_EQ(list.Top(), 0);
    // A change of height moves what follows.
    list.SetHeight(0, 40);
    EXPECT_EQ(list.HitTest(45), 1);
}

TEST(ListEngine, KeysMoveBySteppingAndByPage) {
    THostListEngine list = Varied(9, 40);
    EXPECT_EQ(list.Target(TKey::kDown), 0) << "with no selection the first";
    list.Select(4);
    const struct {
        TKey key;
        int32_t target;
    } cases[] = {{TKey::kUp, 3},  {TKey::kDown, 5},     {TKey::kHome, 0},
                 {TKey::kEnd, 8}, {TKey::kPageDown, 5}, {TKey::kPageUp, 3}};
    // From the top, 10 + 20 fit in 40: a page is two entries, and a page key moves one less.
    for (const auto& c : cases)
        EXPECT_EQ(list.Target(c.key), c.target) << static_cast<int>(c.key);
    THostListEngine empty;
    EXPECT_EQ(empty.Target(TKey::kEnd), THostListEngine::kNone);
    EXPECT_EQ(empty.HitTest(0), THostListEngine::kNone);
}

} // namespace
