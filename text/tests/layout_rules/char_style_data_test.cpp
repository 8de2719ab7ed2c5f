/*
 * Exercises the reference-counted character style record, the styles that hold it and the table of
 * UI text styles. Ownership is checked by counting live metric tables while records are copied,
 * switched and destroyed, so the expected counts depend on the order of the steps. The style tests
 * then go through the setters, which create a record only on demand. Some cases change global
 * encodings or UI styles and put them back at the end, because later tests read the same globals.
 */
#include "text/layout_rules/char_style_data.h"
#include "text/encodings/script_manager.h"

#include "graphics/values/char_style_hooks.h"
#include "graphics/values/font_metric_table.h"
#include "graphics/values/style.h"
#include "text/layout_rules/text_layout_rules.h"
#include "text/styles/ui_text_styles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Raises the caller's counter when built and lowers it when destroyed. The private destructor
// rules out stack objects and plain delete here, so the counter falls only when the last reference
// is released.
class TCountedTable final : public TFMTable {
public:
    explicit TCountedTable(int* alive, uint8_t tableFlags = kMetricFlagsFromFont)
        : TFMTable(kMetricWidths, false), alive(alive) {
        ++*alive;
        SetFlags(tableFlags);
    }
    int32_t CheckAgainstFont(IVLUnknown*) override { return 0; }

private:
    ~TCountedTable() override { --*alive; }
    int* alive;
};

// Rules that change nothing.
class TTestLayoutRules final : public CTextLayoutRules {
public:
    void GetGlobalRules(TTextLayoutGlobalRules*) override {}
    void ModifyCharStyleMetric(TCharStyleMetric*, TCharStyleData*) override {}
    void GetCharacterRules(uint16_t, TTextLayoutCharacterRules*) override {}
};

TEST(CharStyleDataTest, TheTextStylesInstallTheirHooks) {
    EXPECT_NE(gCharStyleOps, nullptr);
    EXPECT_EQ(gUITextStyle, &UITextStyle);
    ASSERT_NE(gUITextStyleHandle, nullptr);
    // 1 and 24 are the two ends of the valid range. Index 0 gives null like any index outside it,
    // and the handle is the address of the array slot, so it is non-null even for an empty style.
    for (int32_t index : {1, 3, 24})
        EXPECT_EQ(gUITextStyleHandle(index), &gUITextStyles[index]) << index;
    for (int32_t index : {0, -1, 25})
        EXPECT_EQ(gUITextStyleHandle(index), nullptr) << index;
}

TEST(CharStyleDataTest, CopiesTakeTheirOwnReferences) {
    int alive = 0;
    auto* rules = new TTestLayoutRules;
    TCharStyleData* record = TCharStyleData::Init();
    record->SetLayoutRules(rules);
    record->cachedTables[0] = new TCountedTable(&alive);
    record->encodingCount = 1;
    record->encodings[0] = 0x200;
    // The flag decides what Copy does: this table is shared and its count rises to 2, while the
    // table in slot 0 has the from-font flags and is left out.
    record->cachedTables[1] = new TCountedTable(&alive, kMetricFlagAdapted);
    TCharStyleData* copy = TCharStyleData::Copy(*record);
    EXPECT_EQ(copy->layoutRules, rules);
    // A document table goes with the copy; one made from the installed font does not.
    EXPECT_EQ(copy->cachedTables[0], nullptr);
    EXPECT_EQ(record->cachedTables[0]->RefCount(), 1);
    EXPECT_EQ(copy->cachedTables[1]->RefCount(), 2);
    TCharStyleData::Destroy(copy);
    EXPECT_EQ(alive, 2);
    // Moves the one reference by hand, so the count does not change. Slot 1 must be cleared, or
    // destroying the record would release the same table twice.
    record->cachedTables[2] = record->cachedTables[1];
    record->cachedTables[1] = nullptr;
    copy = TCharStyleData::Copy(*record);
    copy->cachedTables[0] = new TCountedTable(&alive);
    // The records hold different tables in slot 0 by now, so cached tables do not count in this
    // comparison.
    EXPECT_TRUE(TCharStyleData::MayUseSameWidths(record, copy));
    TCharStyleData::Destroy(record);
    // Three tables were alive. The record's slot 0 table dies with it; the shared one survives
    // through the copy's reference, next to the copy's own slot 0 table.
    EXPECT_EQ(alive, 2);
    copy->KeyRecord(5, true)->value = 9;
    EXPECT_EQ(copy->KeyRecord(5, false)->value, 9);
    // Switching releases the runtime table and the key records; the document table stays.
    EXPECT_TRUE(copy->SetResolutionDependentAllowed(true));
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(copy->cachedTables[0], nullptr);
    EXPECT_NE(copy->cachedTables[2], nullptr);
    EXPECT_EQ(copy->KeyRecord(5, false), nullptr);
    // The setter reports whether the value changed, so repeating it gives false.
    EXPECT_FALSE(copy->SetResolutionDependentAllowed(true));
    EXPECT_FALSE(TCharStyleData::MayUseSameWidths(copy, nullptr));
    // The own encoding first, then every other one supported, then 0.
    using TCodes = std::vector<int16_t>;
    const auto encodingsOf = [](const TCharStyleData* r) {
        int16_t out[6];
        // Filling with -1 proves that the closing 0 was written by the call and was not there
        // before.
        std::fill(std::begin(out), std::end(out), int16_t(-1));
        const int32_t n = TCharStyleData::GetEncodings(r, out, 6);
        EXPECT_EQ(out[n], 0) << "ends with 0";
        return TCodes(out, out + n);
    };
    const auto unicode = static_cast<int16_t>(0x8000);
    // Supported: the default encoding (here Cyrillic) and Windows Western.
    const uint16_t systemBefore = gSystemEncoding, defaultBefore = gDefaultEncoding;
    gSystemEncoding = gDefaultEncoding = 0x2CC;
    // Must follow the change of the globals so that the supported encodings are set up from them;
    // the same call is repeated after they are restored.
    CScriptManager::SetupForScripts();
    EXPECT_EQ(encodingsOf(copy), (TCodes{0x200, 0x2CC})) << "every one, once";
    EXPECT_EQ(encodingsOf(nullptr), (TCodes{0x2CC, 0x200}));
    copy->encodings[0] = unicode;
    EXPECT_EQ(encodingsOf(copy), (TCodes{unicode, 0x2CC, 0x200}));
    int16_t two[2] = {};
    // The result is the full count, not the number written: of 0x8000, 0x2CC and 0x200 only the
    // first two are stored, with no closing 0. A caller must not use it as an index without
    // checking the room.
    EXPECT_EQ(TCharStyleData::GetEncodings(copy, two, 2), 3) << "room for two only";
    EXPECT_EQ(two[1], 0x2CC);
    gSystemEncoding = systemBefore;
    gDefaultEncoding = defaultBefore;
    CScriptManager::SetupForScripts();
    TCharStyleData::Destroy(copy);
    EXPECT_EQ(alive, 0);
    rules->Release();
}

TEST(CharStyleDataTest, KeyRecordsAreFoundOrAppendedAndTheFirstIsReusedWhileItHasNoKey) {
    TCharStyleData* record = TCharStyleData::Init();
    EXPECT_EQ(record->KeyRecord(3, false), nullptr);
    // Key 0 means no key, so this leaves a first record that the request for key 3 takes over. Key
    // 4 then finds it occupied and is appended, giving two records.
    record->KeyRecord(0, true);
    TCharStyleKeyRecord* three = record->KeyRecord(3, true);
    EXPECT_EQ(three, &record->keyRecords.front()); // the keyless first record taken again
    record->KeyRecord(4, true);
    EXPECT_EQ(record->keyRecords.size(), 2u);
    EXPECT_EQ(record->KeyRecord(4, false)->key, 4);
    TCharStyleData::Destroy(record);
}

TEST(CharStyleDataTest, AStyleMakesItsRecordOnlyWhenItMust) {
    RStyle s;
    s.SetResolutionDependentMetricAllowed(false); // empty stays empty
    EXPECT_EQ(s.Record(), nullptr);
    s.SetSize(kFixedOne);
    s.SetResolutionDependentMetricAllowed(false); // no record: none made for false
    EXPECT_EQ(s.Record()->charStyle, nullptr);
    const int16_t stamp = s.ChangeStamp();
    s.SetResolutionDependentMetricAllowed(true);
    ASSERT_NE(s.Record()->charStyle, nullptr);
    EXPECT_TRUE(s.IsResolutionDependentMetricAllowed());
    // Change stamps count downwards, one step for this change.
    EXPECT_EQ(s.ChangeStamp(), stamp - 1);

    auto* rules = new TTestLayoutRules;
    RStyle other;
    other.SetLayoutRules(rules);
    EXPECT_FALSE(s.MayUseSameWidths(other.Record()));
    s.SetLayoutRules(rules);
    // A record exists now, so false is stored in it. With the same rules and the same setting as
    // the other style, the widths may be shared.
    s.SetResolutionDependentMetricAllowed(false);
    EXPECT_TRUE(s.MayUseSameWidths(other.Record()));

    RStyle own(s, true); // the private copy copies the record
    ASSERT_NE(own.Record()->charStyle, nullptr);
    EXPECT_NE(own.Record()->charStyle, s.Record()->charStyle);
    EXPECT_EQ(own.Record()->charStyle->layoutRules, rules);
    rules->Release();
}

TEST(UITextStylesTest, IndicesOutsideTheRangeGiveStyleThree) {
    EXPECT_EQ(UITextStyle(0), nullptr);
    EXPECT_EQ(UITextStyle(3), nullptr); // empty until the typography start-up fills them
    gUITextStyles[3].SetSize(8 * kFixedOne);
    gUITextStyles[24].SetSize(7 * kFixedOne);
    // Unlike the handle function, which gives null outside 1 to 24, this lookup falls back to
    // style 3.
    EXPECT_EQ(UITextStyle(25), gUITextStyles[3].Record());
    EXPECT_EQ(UITextStyle(-1), gUITextStyles[3].Record());
    EXPECT_EQ(UITextStyle(24), gUITextStyles[24].Record());
    RStyle plain;
    // An empty style takes its size from style 3 too, hence 8 and not the 7 of style 24.
    EXPECT_EQ(plain.GetSize(), 8 * kFixedOne);
    EXPECT_EQ(plain.CharStyle(), nullptr); // style 3 has no record of its own either
    // The array is global, and the null checks at the top of this test hold only while style 3 is
    // empty.
    gUITextStyles[3].Dispose();
    gUITextStyles[24].Dispose();
}

} // namespace
