// The selection of a text: its records (sticky ends, order, merging and splitting, the part
// range), the typing style at the caret, the counts it insists on, the text going away, and
// the stored bytes of its records in either byte order.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/tests/cluster_item_bytes.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/hooks/selection_export.h"
#include "storage/item_addresses/address.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_sel_list.h"
#include "text/engine/tp_list.h"
#include "word/testing/styled_text_place.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

class TextSelectionListTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        text = place->Text();
        blocks = text->TextBlocks();
        tps = blocks->TPList();
    }
    void TearDown() override {
        if (selection) selection->Release();
        delete place;
        KernelTest::TearDown();
    }
    CTextSelList* Make(const TSimpleTextSelection* part = nullptr) {
        selection = new CTextSelList(text, part, nullptr, 0, nullptr, nullptr);
        return selection;
    }
    TTextSelection Record(int32_t from, int32_t to) {
        TTextSelection r;
        r.range.start = blocks->NewTPAt(from, 0);
        r.range.end = blocks->NewTPAt(to, 0);
        return r;
    }
    std::pair<int32_t, int32_t> Span(const TTextSelection& r) {
        return {blocks->PosOfTP(r.range.start), blocks->PosOfTP(r.range.end)};
    }
    std::vector<std::pair<int32_t, int32_t>> Spans(CTextSelList* of = nullptr) {
        std::vector<std::pair<int32_t, int32_t>> spans;
        TTextSelListIter it((of ? of : selection)->WordSelection());
        TTextSelection r;
        while (it.NextSelection(&r))
            spans.push_back(Span(r));
        return spans;
    }
    void TypeAt(int32_t position, const std::u16string& chars) {
        int32_t at = blocks->NewTPAt(position, kTPTemporary);
        const TTextRange r{at, at, 0};
        text->ReplaceText(&r, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
        blocks->DisposeTP(&at);
    }
    bool Sticky(int32_t pointer) { return (tps->TPFlags(pointer) & kTPAfter) != 0; }

    TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
    CTPList* tps = nullptr;
    CTextSelList* selection = nullptr;
};

// What the export hooks of the tests were asked, and whether a format takes the text.
struct TExportAsked {
    int questions = 0;
    int exports = 0;
    CObject* named = nullptr; // the object the last token named
    bool whole = false;       // that token had no part
    bool takes = true;
} sExportAsked;

void NoteToken(const TToken* source) {
    sExportAsked.named = source ? source->Object() : nullptr;
    sExportAsked.whole = source && source->PartCode() == nullptr;
}

bool FormatTakesText(const TToken* source, TMessage*) {
    ++sExportAsked.questions;
    NoteToken(source);
    return sExportAsked.takes;
}

void ExportText(const TToken* source, CObject*, TMessage*) {
    ++sExportAsked.exports;
    NoteToken(source);
}

// File > Export… in a text asks whether a format takes the whole text, as the export then
// looks: it is greyed where none does or the translators are not there, and the question
// exports nothing.
TEST_F(TextSelectionListTest, TheExportQuestionAsksWhetherAFormatTakesTheWholeText) {
    place->Insert(0, u"abc");
    Make();
    const TExportSelection exportBefore = SelectionExport();
    const TExportAvailable availableBefore = SelectionExportAvailable();
    SetSelectionExport(&ExportText);
    struct TCase {
        const char* name;
        TExportAvailable available;
        bool takes;
        bool offered;
    };
    const TCase cases[] = {
        {"a format takes it", &FormatTakesText, true, true},
        {"no format takes it", &FormatTakesText, false, false},
        {"no translators", nullptr, true, false},
    };
    for (const TCase& c : cases) {
        sExportAsked = TExportAsked{};
        sExportAsked.takes = c.takes;
        SetSelectionExportAvailable(c.available);
        TMessage query(kMsgExportSelection | kMsgQueryBit, nullptr);
        const auto answer = static_cast<int32_t>(selection->Message(&query));
        EXPECT_EQ(answer >= 0, c.offered) << c.name << std::hex << " " << answer;
        if (!c.offered) {
            EXPECT_EQ(answer, kStatusNotAvailable) << c.name;
        }
        EXPECT_EQ(sExportAsked.exports, 0) << c.name;
        if (c.available) {
            EXPECT_EQ(sExportAsked.questions, 1) << c.name;
            EXPECT_EQ(sExportAsked.named, text) << c.name;
            EXPECT_TRUE(sExportAsked.whole) << c.name;
        }
    }
    sExportAsked = TExportAsked{};
    TMessage request(kMsgExportSelection, nullptr);
    selection->Message(&request);
    EXPECT_EQ(sExportAsked.exports, 1);
    EXPECT_EQ(sExportAsked.named, text);
    EXPECT_TRUE(sExportAsked.whole);
    SetSelectionExport(exportBefore);
    SetSelectionExportAvailable(availableBefore);
}

TEST_F(TextSelectionListTest, ACaretIsStickyOnBothEndsARangeOnItsEndOnly) {
    place->Insert(0, u"abcdefgh");
    Make();
    ASSERT_EQ(selection->Count(), 1);
    const TTextSelection caret = selection->RecordAt(1);
    EXPECT_EQ(Span(caret), std::make_pair(0, 0));
    EXPECT_TRUE(Sticky(caret.range.start));
    EXPECT_TRUE(Sticky(caret.range.end));
    EXPECT_TRUE(selection->WordSelection()->IsSelectionValid(nullptr, false));
    selection->RemoveAllSelections();
    EXPECT_EQ(selection->AddSelection(Record(2, 5), false), 1);
    const TTextSelection range = selection->RecordAt(1);
    EXPECT_FALSE(Sticky(range.range.start));
    EXPECT_TRUE(Sticky(range.range.end));
    EXPECT_TRUE(selection->WordSelection()->IsSingleRange(nullptr, false));
    // The start without the flag stays in front of what is typed there, the end with it
    // moves behind what is typed at it.
    TypeAt(2, u"x");
    EXPECT_EQ(Spans(), (std::vector<std::pair<int32_t, int32_t>>{{2, 6}}));
    TypeAt(6, u"y");
    EXPECT_EQ(Spans(), (std::vector<std::pair<int32_t, int32_t>>{{2, 7}}));
    EXPECT_EQ(selection->ChangesTold(), 1);
}

TEST_F(TextSelectionListTest, TheViewsOptionsDecideWhichKeysTheSelectionKeeps) {
    const struct {
        uint16_t options;
        uint16_t flags;
        uint32_t rulerKey;
    } cases[] = {
        {0, kSelTakesText | kSelKeepsReturn | kSelKeepsTab, kTextSelRulerKey},
        {kViewOptionTextField | kViewOptionReturnLeaves, kSelTakesText | kSelKeepsTab,
         kTextSelRulerKey},
        {kViewOptionTextField | kViewOptionTabLeaves, kSelTakesText | kSelKeepsReturn,
         kTextSelRulerKey},
        {kViewOptionReturnLeaves | kViewOptionTabLeaves,
         kSelTakesText | kSelKeepsReturn | kSelKeepsTab, kTextSelRulerKey},
        {kViewOptionNoRulers, kSelTakesText | kSelKeepsReturn | kSelKeepsTab, 0},
    };
    for (const auto& c : cases) {
        auto* s = new CTextSelList(text, nullptr, nullptr, kNoContainerIndex, nullptr, nullptr,
                                   c.options);
        const uint16_t mask = kSelTakesText | kSelKeepsReturn | kSelKeepsTab;
        EXPECT_EQ(s->SelFlags() & mask, c.flags) << std::hex << c.options;
        EXPECT_EQ(s->RulerKey(), c.rulerKey) << std::hex << c.options;
        EXPECT_EQ(s->ContainerNumber(), 0);
        // Return is wanted unless it leaves the field.
        const uint32_t events = 0xC | ((c.flags & kSelKeepsReturn) ? 0x10 : 0);
        EXPECT_EQ(s->NeededEvents() & 0x1C, events) << std::hex << c.options;
        s->Release();
    }
}

// In a field that Tab leaves, the selection that owns the field chooses the next field.
TEST_F(TextSelectionListTest, TabInAFieldThatItLeavesGoesToTheOwningSelection) {
    struct TOwner final : CSelection {
        TOwner() : CSelection(nullptr) {}
        bool SelectNext(bool backwards) override {
            asked.push_back(backwards);
            return true;
        }
        std::vector<bool> asked;
    };
    auto* owner = new TOwner;
    for (const uint16_t options :
         {uint16_t(kViewOptionTextField | kViewOptionTabLeaves), uint16_t(0)}) {
        auto* s =
            new CTextSelList(text, nullptr, nullptr, kNoContainerIndex, nullptr, nullptr, options);
        s->SetOwnerObject(owner);
        s->SelectNext(true);
        s->SetOwnerObject(nullptr);
        s->Release();
    }
    EXPECT_EQ(owner->asked, std::vector<bool>{true}) << "only the field that Tab leaves asks";
    owner->Release();
}

TEST_F(TextSelectionListTest, ABackwardsRecordIsStoredInOrderWithItsSidesSwapped) {
    place->Insert(0, u"abcdefgh");
    Make();
    selection->RemoveAllSelections();
    TTextSelection r = Record(6, 2);
    r.startAffinity = 1;
    r.endAffinity = 2;
    r.backwards = false;
    r.lastFlag = true;
    selection->AddSelection(r, true);
    const TTextSelection stored = selection->RecordAt(1);
    EXPECT_EQ(Span(stored), std::make_pair(2, 6));
    EXPECT_EQ(stored.startAffinity, 2);
    EXPECT_EQ(stored.endAffinity, 1);
    EXPECT_TRUE(stored.backwards);
    EXPECT_TRUE(stored.lastFlag);
}

TEST_F(TextSelectionListTest, TouchingRangesMergeAndOverlappingOnesSplit) {
    place->Insert(0, u"abcdefghijklmnop");
    using Spans_ = std::vector<std::pair<int32_t, int32_t>>;
    const struct {
        std::pair<int32_t, int32_t> first, second;
        Spans_ after;
    } cases[] = {
        {{2, 5}, {5, 8}, {{2, 8}}},           // touching
        {{5, 8}, {2, 5}, {{2, 8}}},           // touching, added before
        {{2, 6}, {4, 9}, {{2, 4}, {6, 9}}},   // overlapping: the shared part leaves
        {{2, 10}, {4, 6}, {{2, 4}, {6, 10}}}, // one inside the other
        {{2, 4}, {7, 9}, {{2, 4}, {7, 9}}},   // apart
        {{3, 3}, {3, 7}, {{3, 7}}},           // a caret at a range's start
    };
    for (const auto& c : cases) {
        Make();
        selection->RemoveAllSelections();
        selection->AddSelection(Record(c.first.first, c.first.second), true);
        const int32_t at = selection->AddSelection(Record(c.second.first, c.second.second), true);
        selection->MergeSelections(at);
        EXPECT_EQ(Spans(), c.after) << c.first.first << ".." << c.first.second << " + "
                                    << c.second.first << ".." << c.second.second;
        selection->Release();
        selection = nullptr;
    }
}

TEST_F(TextSelectionListTest, NoRecordWithoutStartAndEveryRecordInsideThePartRange) {
    place->Insert(0, u"abcdefghij");
    TSimpleTextSelection part;
    part.start = blocks->NewTPAt(2, 0);
    part.end = blocks->NewTPAt(8, 0);
    Make(&part);
    // The caret made at 0 lies at the part's start.
    EXPECT_EQ(Spans(), (std::vector<std::pair<int32_t, int32_t>>{{2, 2}}));
    TTextSelection none;
    none.range.end = blocks->NewTPAt(4, 0);
    EXPECT_EQ(selection->AddSelection(none, false), 0);
    EXPECT_EQ(selection->Count(), 1);
    selection->RemoveAllSelections();
    selection->AddSelection(Record(0, 10), false);
    EXPECT_EQ(Spans(), (std::vector<std::pair<int32_t, int32_t>>{{2, 8}}));
    // The part range keeps copies: the given pointers are the caller's.
    TSimpleTextSelection copy;
    selection->PartRangeRecord(&copy);
    EXPECT_NE(copy.start, part.start);
    EXPECT_FALSE(Sticky(copy.start));
    EXPECT_TRUE(Sticky(copy.end));
    tps->DisposeTP(part.start);
    tps->DisposeTP(part.end);
}

TEST_F(TextSelectionListTest, RandomAddsCoverWhatAToggledSetOfPositionsCovers) {
    constexpr int32_t kLength = 48;
    place->Insert(0, std::u16string(kLength, u'a'));
    Make();
    selection->RemoveAllSelections();
    std::mt19937 random(134);
    std::set<int32_t> covered;
    for (int step = 0; step < 400; ++step) {
        int32_t from = static_cast<int32_t>(random() % (kLength + 1));
        int32_t to = static_cast<int32_t>(random() % (kLength + 1));
        if (from > to) std::swap(from, to);
        for (int32_t p = from; p < to; ++p)
            if (!covered.erase(p)) covered.insert(p);
        const int32_t at = selection->AddSelection(Record(from, to), true);
        selection->MergeSelections(at);
        std::set<int32_t> seen;
        int32_t lastEnd = -1;
        for (const auto& [s, e] : Spans()) {
            ASSERT_LE(s, e);
            // No two records overlap or touch.
            ASSERT_GT(s, lastEnd) << "step " << step;
            lastEnd = e;
            for (int32_t p = s; p < e; ++p)
                seen.insert(p);
        }
        ASSERT_EQ(seen, covered) << "step " << step;
    }
}

TEST_F(TextSelectionListTest, TheTypingStyleFollowsTheCaret) {
    // "ab cd ef": the paragraph style from 0, Emphasis over "cd", Body Text from 5.
    place->Insert(0, u"ab cd ef");
    place->AddRun(3, place->emphasis);
    place->AddRun(5, place->bodyText);
    Make();
    CMivoWordSelection* list = selection->WordSelection();
    const struct {
        int32_t at;
        int32_t style;
        const char* what;
    } cases[] = {
        {3, place->emphasis, "between a space and a word in another style: the word's"},
        {5, place->emphasis, "after the last letter of a word: that letter's"},
        {0, place->bodyText, "at 0: the first run's (its paragraph style's character style)"},
        {1, place->bodyText, "inside a word"},
        {6, place->bodyText, "after a space"},
    };
    for (const auto& c : cases) {
        selection->RemoveAllSelections();
        selection->AddSelection(Record(c.at, c.at), false);
        EXPECT_EQ(list->TypingStyle(), c.style) << c.what;
        EXPECT_FALSE(list->MixedParaStyles()) << c.what;
        ASSERT_NE(list->TypingCharStyle(), nullptr);
    }
}

TEST_F(TextSelectionListTest, TheTypingStyleHoldsOneUseOfItsCharacterStyle) {
    place->Insert(0, u"abc");
    Make();
    CMivoWordSelection* list = selection->WordSelection();
    ASSERT_EQ(list->TypingStyle(), place->bodyText);
    const int32_t uses = place->sheet->UseCountAt(place->bodyText);
    const int32_t emphasisUses = place->sheet->UseCountAt(place->emphasis);
    // The paragraph style stands for its character style: nothing changes.
    EXPECT_FALSE(list->SetTypingStyle(static_cast<int16_t>(place->body)));
    EXPECT_EQ(list->TypingStyle(), place->bodyText);
    EXPECT_EQ(place->sheet->UseCountAt(place->bodyText), uses);
    EXPECT_TRUE(list->SetTypingStyle(static_cast<int16_t>(place->emphasis)));
    EXPECT_EQ(place->sheet->UseCountAt(place->bodyText), uses - 1);
    EXPECT_EQ(place->sheet->UseCountAt(place->emphasis), emphasisUses + 1);
    EXPECT_FALSE(list->SetTypingStyle(static_cast<int16_t>(place->emphasis)));
    EXPECT_TRUE(list->SetTypingStyle(0));
    EXPECT_EQ(place->sheet->UseCountAt(place->emphasis), emphasisUses);
    EXPECT_EQ(list->TypingCharStyle(), nullptr);
}

TEST_F(TextSelectionListTest, WithoutRunsACaretTakesTheParagraphStylesCharacterStyle) {
    place->Insert(0, u"abc");
    while (place->Runs()->Runs() > 0)
        place->Runs()->RemoveRun(1, false);
    Make();
    EXPECT_EQ(selection->WordSelection()->TypingStyle(), place->bodyText);
}

TEST_F(TextSelectionListTest, ARangeOverTwoParagraphStylesIsMixedACaretNever) {
    place->Insert(0, u"ab\rcd\ref");
    const int32_t heading = place->AddStyle(kCParaStyleClassTag, u"Heading", place->emphasis);
    place->AddRun(3, heading);
    Make();
    CMivoWordSelection* list = selection->WordSelection();
    const struct {
        int32_t from, to;
        bool mixed;
    } cases[] = {{1, 4, true},  {4, 4, false}, {0, 2, false},
                 {3, 5, false}, {3, 3, false}, {1, 7, true}};
    for (const auto& c : cases) {
        selection->RemoveAllSelections();
        selection->AddSelection(Record(c.from, c.to), false);
        EXPECT_EQ(list->MixedParaStyles(), c.mixed) << c.from << ".." << c.to;
    }
}

TEST_F(TextSelectionListTest, OperationsOnOneRangeRefuseTwoAndAnEmptyListHasNoTypingStyle) {
    place->Insert(0, u"abcdef");
    Make();
    EXPECT_EQ(selection->RequireSingleSelection(), 0);
    selection->AddSelection(Record(4, 5), true);
    EXPECT_ERROR_STATUS(selection->RequireSingleSelection(), kStatusNeedsSingleSelection);
    CMivoWordSelection* list = selection->WordSelection();
    selection->RemoveAllSelections();
    EXPECT_NE(list->TypingStyle(), 0);
    list->UpdateSelection(nullptr);
    EXPECT_EQ(list->TypingStyle(), 0);
    EXPECT_EQ(list->StartRun(), 0);
    EXPECT_EQ(selection->MarkerAtCaret(), -1);
    EXPECT_EQ(selection->LinkAtCaret(), -1);
}

TEST_F(TextSelectionListTest, ADeletedTextLeavesTheSelectionWithoutItsText) {
    place->Insert(0, u"abcdef");
    Make();
    CMivoWordSelection* list = selection->WordSelection();
    // Another object's deletion only drops the typing style.
    EXPECT_EQ(list->ChangeNotice(place->document, kNoticeDeleted), 0);
    EXPECT_EQ(list->TypingStyle(), 0);
    EXPECT_EQ(list->ChangeNotice(text, 0x3C029), kStatusNotHandled);
    EXPECT_NE(selection->Text(), nullptr);
    text->NotifyDelete();
    EXPECT_EQ(selection->Text(), nullptr);
    EXPECT_EQ(list->Text(), nullptr);
    // Every later use finds no text.
    EXPECT_GT(selection->AddSelection(Record(1, 2), false), 0);
    EXPECT_FALSE(selection->MergeSelections(1));
    EXPECT_FALSE(list->UpdateSelection(nullptr));
    selection->PrepareForPassiveStorage(true);
    EXPECT_EQ(selection->CloneRecord(selection->RecordAt(1)).range.start, 0);
}

TEST_F(TextSelectionListTest, TheStyleListIsFetchedAgainAfterReading) {
    Make();
    CMivoWordSelection* list = selection->WordSelection();
    EXPECT_EQ(list->TextStyles(), place->sheet);
    list->SetTextStyles(nullptr);
    list->RefetchTextStyles();
    EXPECT_EQ(list->TextStyles(), place->sheet);
}

TEST_F(TextSelectionListTest, PassiveStorageAndBackSetTheRecordsStickyFlags) {
    place->Insert(0, u"abcdefgh");
    Make();
    selection->RemoveAllSelections();
    selection->AddSelection(Record(2, 5), true);
    const TTextSelection r = selection->RecordAt(1);
    selection->PrepareForPassiveStorage(true);
    EXPECT_TRUE(Sticky(r.range.start));
    EXPECT_FALSE(Sticky(r.range.end));
    selection->PrepareForPassiveStorage(false);
    EXPECT_TRUE(Sticky(r.range.start));
    EXPECT_TRUE(Sticky(r.range.end));
    const TTextSelection copy = selection->CloneRecord(r);
    EXPECT_NE(copy.range.start, r.range.start);
    EXPECT_EQ(Span(copy), Span(r));
    EXPECT_EQ(tps->TPFlags(copy.range.end) & kTPAfter, tps->TPFlags(r.range.end) & kTPAfter);
    tps->DisposeTP(copy.range.start);
    tps->DisposeTP(copy.range.end);
}

TEST_F(TextSelectionListTest, RecordsAreStoredExactlyInEitherByteOrder) {
    TTextSelection r;
    r.range = {0x01020304, 0x0A0B0C0D, -2, 5};
    r.startAffinity = 1;
    r.endAffinity = 2;
    r.backwards = true;
    r.lastFlag = false;
    const uint8_t lo[14] = {4, 3, 2, 1, 0x0D, 0x0C, 0x0B, 0x0A, 0xFE, 5, 1, 2, 1, 0};
    // The ":HiLo" form, as a machine that writes high byte first stores it.
    const uint8_t hi[14] = {1, 2, 3, 4, 0x0A, 0x0B, 0x0C, 0x0D, 0xFE, 5, 1, 2, 1, 0};
    uint8_t out[14] = {};
    StoreTextSelection(r, out, false);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 14), std::vector<uint8_t>(lo, lo + 14));
    StoreTextSelection(r, out, true);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 14), std::vector<uint8_t>(hi, hi + 14));
    for (const uint8_t* bytes : {lo, hi}) {
        const TTextSelection back = LoadTextSelection(bytes, bytes == hi);
        EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
    }
    uint8_t turned[28];
    std::memcpy(turned, hi, 14);
    std::memcpy(turned + 14, hi, 14);
    TurnTextSelections(turned, 2);
    EXPECT_EQ(std::memcmp(turned, &r, 14), 0);
    EXPECT_EQ(std::memcmp(turned + 14, &r, 14), 0);
    const TSimpleTextSelection range = LoadSimpleSelection(hi, true);
    EXPECT_EQ(range.start, r.range.start);
    EXPECT_EQ(range.kind, -2);
    uint8_t ten[10];
    StoreSimpleSelection(range, ten, false);
    EXPECT_EQ(std::memcmp(ten, lo, 10), 0);
}

TEST_F(TextSelectionListTest, StoredRecordsNamingNoPointerOrBackwardsAreDropped) {
    place->Insert(0, u"abcdefgh");
    Make();
    CMivoWordSelection* list = selection->WordSelection();
    selection->RemoveAllSelections();
    selection->AddSelection(Record(1, 2), true);
    selection->AddSelection(Record(4, 6), true);
    // As a stored list may hold them: a dead pointer, a record lying backwards.
    TTextSelection dead = list->RecordAt(1);
    const int32_t deadStart = dead.range.start;
    dead.range.start = 0x7FFFF0;
    list->ReplaceAt(1, &dead);
    TTextSelection backwards = Record(7, 3);
    list->InsertBefore(3, &backwards, true);
    // Pointers another holder has: one record's end as another's start, one pointer for both
    // ends, the part range's end. Removing such a record would free the other holder's.
    const TTextSelection second = list->RecordAt(2);
    TTextSelection sharing = Record(0, 0);
    tps->DisposeTP(sharing.range.start);
    sharing.range.start = second.range.end;
    list->InsertBefore(list->Count() + 1, &sharing, true);
    TTextSelection single = Record(7, 7);
    tps->DisposeTP(single.range.end);
    single.range.end = single.range.start;
    list->InsertBefore(list->Count() + 1, &single, true);
    TTextSelection part = Record(1, 1);
    tps->DisposeTP(part.range.end);
    part.range.end = selection->PartRange().end;
    list->InsertBefore(list->Count() + 1, &part, true);
    EXPECT_EQ(list->DropUnsoundRecords(), 6);
    EXPECT_TRUE(Spans().empty()) << "the record that shares its end goes too";
    // Dropped records free nothing: their pointers go here.
    for (int32_t p :
         {backwards.range.start, backwards.range.end, deadStart, dead.range.end, second.range.start,
          second.range.end, sharing.range.end, single.range.start, part.range.start})
        tps->DisposeTP(p);
}

// Written with its text and read back with it, a selection keeps its records and its part: the
// text's pointers are read after the selection, and the records are checked against them once
// the whole text is read.
TEST_F(TextSelectionListTest, ASelectionStoredWithItsTextReadsBackItsRecordsAndItsPart) {
    place->Insert(0, u"one two three");
    Make();
    selection->RemoveAllSelections();
    selection->AddSelection(Record(4, 7), true);
    selection->AddSelection(Record(10, 10), true);
    // Two records: no typing style, which would hold a use in the style sheet that the text
    // read back shares with the one written.
    selection->WordSelection()->UpdateSelection(nullptr);
    ASSERT_EQ(selection->WordSelection()->TypingStyle(), 0);
    const auto spans = Spans();
    ASSERT_EQ(spans.size(), 2u);
    // A third record whose end names no pointer of the text, as a damaged file may have it: it
    // is dropped once the text's pointers are read.
    selection->AddSelection(Record(12, 13), true);
    ASSERT_EQ(selection->Count(), 3);
    TTextSelection dead = selection->RecordAt(3);
    tps->DisposeTP(dead.range.end);
    dead.range.end = 0x7FFFF0;
    selection->WordSelection()->ReplaceAt(3, &dead);
    const auto part = Span(TTextSelection{selection->PartRange()});
    // The text keeps the selection, as it keeps a window's selection when its document is
    // saved; the text written goes, and the one read back gives the selection read with it.
    TAddress saved;
    text->MakeGenericAddr(&saved, selection, nullptr);
    gClassList->FlattenCluster(&place->cluster);
    selection->TextGone();
    place->cluster.DisposeClusterObjects();
    ASSERT_EQ(cluster_item_bytes::ReadError(place->cluster), 0);
    text = place->Text();
    blocks = text->TextBlocks();
    tps = blocks->TPList();
    CObject* kept = text->ResolveGenericAddr(saved);
    ASSERT_TRUE(CObject::IsA(kept, kCTextSelListClassTag));
    auto* read = static_cast<CTextSelList*>(kept);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Component(), text);
    EXPECT_TRUE(tps->IsLiveTP(read->PartRange().start));
    EXPECT_TRUE(tps->IsLiveTP(read->PartRange().end));
    EXPECT_EQ(Span(TTextSelection{read->PartRange()}), part);
    EXPECT_EQ(Spans(read), spans);
}

// A damaged file may have a stored selection name pointers that other holders of its text have:
// the text's body end, an element's start, a record of another stored selection. Such records
// are dropped when the text is read, so that removing them later frees nothing of the others.
TEST_F(TextSelectionListTest, StoredRecordsNamingPointersOfOtherHoldersAreDroppedNotFreed) {
    place->Insert(0, u"one two three four");
    auto* markers = static_cast<CCalculatedText*>(text->ElementList(kListTextMarkers, true));
    TTextElemRecord marker;
    marker.head.range.start = blocks->NewTPAt(14, 0);
    marker.head.range.end = blocks->NewTPAt(18, 0);
    markers->PrepareForPassiveStorage(&marker);
    markers->CreateTextElem(&marker);
    Make();
    auto* other = new CTextSelList(text, nullptr, nullptr, 0, nullptr, nullptr);
    for (CTextSelList* s : {selection, other}) {
        s->RemoveAllSelections();
        s->WordSelection()->UpdateSelection(nullptr);
    }
    CMivoWordSelection* list = selection->WordSelection();
    selection->AddSelection(Record(4, 7), true);
    const TTextSelection own = list->RecordAt(1);
    // As the damaged file has them, unchecked: each names a pointer of another holder.
    TTextSelection body = Record(9, 9);
    tps->DisposeTP(body.range.end);
    body.range.end = text->BodyRange().end;
    TTextSelection element = Record(12, 12);
    tps->DisposeTP(element.range.end);
    element.range.end = marker.head.range.start;
    for (const TTextSelection* r : {&body, &element})
        list->InsertBefore(list->Count() + 1, r, true);
    other->WordSelection()->InsertBefore(1, &own, true);
    TAddress saved;
    TAddress savedOther;
    text->MakeGenericAddr(&saved, selection, nullptr);
    text->MakeGenericAddr(&savedOther, other, nullptr);
    gClassList->FlattenCluster(&place->cluster);
    for (CTextSelList* s : {selection, other})
        s->TextGone();
    other->Release();
    place->cluster.DisposeClusterObjects();
    ASSERT_EQ(cluster_item_bytes::ReadError(place->cluster), 0);
    text = place->Text();
    blocks = text->TextBlocks();
    tps = blocks->TPList();
    CObject* first = text->ResolveGenericAddr(saved);
    CObject* second = text->ResolveGenericAddr(savedOther);
    ASSERT_TRUE(CObject::IsA(first, kCTextSelListClassTag));
    ASSERT_TRUE(CObject::IsA(second, kCTextSelListClassTag));
    auto* readFirst = static_cast<CTextSelList*>(first);
    auto* readSecond = static_cast<CTextSelList*>(second);
    // One of the two keeps the record both name; nothing else survives.
    auto spans = Spans(readFirst);
    for (const auto& span : Spans(readSecond))
        spans.push_back(span);
    EXPECT_EQ(spans, (std::vector<std::pair<int32_t, int32_t>>{{4, 7}}));
    for (CTextSelList* s : {readFirst, readSecond})
        s->RemoveAllSelections();
    std::vector<int32_t> held;
    text->AddHeldPointers(&held);
    ASSERT_FALSE(held.empty());
    for (int32_t p : held)
        EXPECT_TRUE(tps->IsLiveTP(p)) << "pointer " << p;
    EXPECT_EQ(blocks->PosOfTP(text->BodyRange().end), 18);
    TTextElemRecord readMarker;
    ASSERT_TRUE(static_cast<CCalculatedText*>(text->ElementList(kListTextMarkers, false))
                    ->GetTextElem(ElementCode(kElemKindMarker, 1), &readMarker));
    EXPECT_EQ(blocks->PosOfTP(readMarker.head.range.start), 14);
}

} // namespace
