// The text ruler: where the selected paragraphs' indents and tabs lie on the strip at each zoom,
// which marker the mouse finds, where a drag leads, and the paragraph changes a drag or a new
// tab makes, each one undo step.
#include "word/rulers/word_ruler.h"

#include "word/rulers/open_word_ruler.h"
#include "word/rulers/ruler_objects_feedback.h"
#include "word/rulers/tab_indent_settings.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/collections/default_value.h"
#include "core/collections/property_dict.h"
#include "core/tests/exception_expect.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/generic_threads/generic_thread.h"
#include "runtime/hooks/application_files.h"
#include "runtime/tests/dispatch_fixture.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/text_selection.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/styles/para_style.h"
#include "text/styles/tab_list.h"
#include "ui/views/layout/layouter.h"
#include "word/testing/typing_place.h"
#include "word/word_contents.h"
#include "word/word_style_properties.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr Fixed kPt = 0x10000;

int32_t SetData(CObject* to, uint32_t tag, const TValue* value) {
    TToken property(to, tag, nullptr);
    TMessage m(kMsgSetData, nullptr);
    m.SetElement(kElemDirectObject, &property, true);
    m.SetElement(kElemSetDataValue, const_cast<TValue*>(value), true);
    return static_cast<int32_t>(to->Message(&m));
}

class WordRulerTest : public DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        app->SetUndoLevel(1);
        typing = new word_testing::TTypingPlace(main);
        text = typing->Text();
        blocks = typing->Blocks();
        previousCalls = SetStylePropertyCalls(TStylePropertyCalls());
        CWordContents::InstallEditingWorkers();
    }
    void TearDown() override {
        ruler = TempRef<CWordRuler>();
        SetStylePropertyCalls(previousCalls);
        if (selection) selection->Release();
        loom->KillThreads();
        CTimedAction::FlushCache();
        delete typing;
        DispatchTest::TearDown();
    }
    // The text "one\rtwo\rthree" selected from `from` to `to`, a ruler for the selection with
    // a column of `length` points shown at `zoom`.
    void Make(int32_t from, int32_t to, float zoom = 1.0f, float length = 300) {
        typing->place.Insert(0, u"one\rtwo\rthree");
        TTextSelection r;
        r.range.start = blocks->NewTPAt(from, 0);
        r.range.end = blocks->NewTPAt(to, 0);
        selection = new CTextSelList(text, nullptr, nullptr, 0, nullptr, &r, 0);
        selection->SetNextActor(text);
        ruler.Attach(new CWordRuler(nullptr, selection));
        Show(zoom, length);
    }
    void Show(float zoom, float length) {
        ruler->SetZoom(zoom);
        ruler->SetColumnLength(length * zoom);
        ruler->Resize(0, 0, static_cast<Fixed>(length * zoom * kPt), kWordRulerBreadth, 0);
        ruler->ItemsChanged();
    }
    // A paragraph setting of the paragraph at `position` alone.
    void SetParagraph(int32_t position, uint32_t tag, Fixed value) {
        const TValue v(kTypeParaPoints, static_cast<uintptr_t>(static_cast<uint32_t>(value)));
        const TTextRange at{blocks->NewTPAt(position, 0), blocks->NewTPAt(position, 0), 0};
        ASSERT_GE(text->ApplyParagraphStyle(tag, &v, &at), 0);
        blocks->FreeTP(at.start);
        blocks->FreeTP(at.end);
        ruler->ItemsChanged();
    }
    // A tab added to the selected paragraphs.
    void AddTab(Fixed position, uint32_t kind = kTabCodeLeft) {
        TRecord record(kTypeRecord);
        TValue where(kTypeParaSigned, static_cast<uintptr_t>(static_cast<uint32_t>(position)));
        TValue code(kTypeEnumeration, kind);
        record.SetElement(kTabElementPosition, &where, true);
        record.SetElement(kTabElementKind, &code, true);
        main->OpenGroup(true);
        ASSERT_GE(SetData(selection, kParaPropTabChange, &record), 0);
        main->CloseGroup(true);
        ruler->ItemsChanged();
    }
    CParaStyle* ParaAt(int32_t position) {
        const int32_t at = blocks->NewTPAt(position, 0);
        TFoundRun found;
        text->StyleRuns()->FindRun(at, &found);
        blocks->FreeTP(at);
        return text->StyleRuns()->ParaStyleAt(found.run);
    }
    const TRParaProp* PropAt(int32_t position) {
        CParaStyle* para = ParaAt(position);
        return para ? para->GetStyleInfo(0) : nullptr;
    }
    std::vector<TWordRulerItem> ItemsOf(int16_t kind) {
        std::vector<TWordRulerItem> out;
        for (const TWordRulerItem& item : ruler->Items())
            if (item.kind == kind) out.push_back(item);
        return out;
    }
    const TWordRulerItem* Find(int16_t kind, Fixed value) {
        for (const TWordRulerItem& item : ruler->Items())
            if (item.kind == kind && item.value == value) return &item;
        return nullptr;
    }
    std::vector<Fixed> TabValues(int32_t position) {
        std::vector<Fixed> out;
        if (const TRParaProp* prop = PropAt(position))
            for (const TRTabInfo& tab : prop->tabs)
                out.push_back(tab.position);
        return out;
    }

    word_testing::TTypingPlace* typing = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
    CTextSelList* selection = nullptr;
    TempRef<CWordRuler> ruler;
    TStylePropertyCalls previousCalls;
};

// Where each marker lies: the column's left edge plus the value times the zoom, the right
// indent from the right edge, a tab counted from the right from the right indent; the column
// may start later in the strip (a text's own window widens the band).
TEST_F(WordRulerTest, MarkersLieAtTheirValuesTimesTheZoomFromTheColumnsEdges) {
    Make(1, 1);
    SetParagraph(1, kParaPropFirstIndent, 18 * kPt);
    SetParagraph(1, kParaPropLeftIndent, 36 * kPt);
    SetParagraph(1, kParaPropRightIndent, 5 * kPt);
    AddTab(72 * kPt);
    AddTab(-20 * kPt, kTabCodeRight);
    struct Case {
        float zoom;
        float start; // where the column starts in the strip
        bool open;   // widened by 3 points in a text's own window
    } cases[] = {{1, 0, false}, {2, 0, false}, {1, 10, true}, {2, 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " start " << c.start);
        Show(c.zoom, 300);
        ruler->SetStartOffset(c.start);
        ruler->SetInOpenRuler(c.open, c.open ? kOpenRulerBandWidening : 0);
        ruler->ItemsChanged();
        const double z = c.zoom;
        const Fixed origin = static_cast<Fixed>(c.start * kPt) + (c.open ? 3 * kPt : 0);
        // The band's widening moves the column's start, not its end.
        const Fixed right = static_cast<Fixed>(c.start * kPt) + static_cast<Fixed>(300 * z * kPt);
        const auto at = [&](double points) { return static_cast<Fixed>(points * z * kPt); };
        ASSERT_NE(Find(kRulerItemFirstIndent, 18 * kPt), nullptr);
        EXPECT_EQ(Find(kRulerItemFirstIndent, 18 * kPt)->position, origin + at(18));
        EXPECT_EQ(Find(kRulerItemLeftIndent, 36 * kPt)->position, origin + at(36));
        EXPECT_EQ(Find(kRulerItemRightIndent, 5 * kPt)->position, right - at(5));
        ASSERT_NE(Find(kRulerItemTab, 72 * kPt), nullptr);
        EXPECT_EQ(Find(kRulerItemTab, 72 * kPt)->position, origin + at(72));
        EXPECT_EQ(Find(kRulerItemTab, 72 * kPt)->alignment, kTabLeft);
        ASSERT_NE(Find(kRulerItemTab, -20 * kPt), nullptr);
        EXPECT_EQ(Find(kRulerItemTab, -20 * kPt)->position, right - at(5) - at(20));
        EXPECT_EQ(Find(kRulerItemTab, -20 * kPt)->alignment, kTabRight);
        // Default tabs every 36 points, only right of every indent and tab and left of the
        // right indent: 288 alone (the right-based tab lies at 275).
        const std::vector<TWordRulerItem> defaults = ItemsOf(kRulerItemDefaultTab);
        ASSERT_EQ(defaults.size(), 1u);
        EXPECT_EQ(defaults[0].value, 288 * kPt);
        EXPECT_EQ(defaults[0].position, origin + at(288));
        EXPECT_EQ(ruler->StylesRead(), 1);
    }
}

// Two paragraphs of the same left indent and different first-line indents: one left-indent
// marker for both, a first-line marker for each, the first linked to the left indent while
// both were its paragraph's alone.
TEST_F(WordRulerTest, ParagraphsSharingASettingShareItsMarker) {
    Make(1, 6);
    SetParagraph(1, kParaPropLeftIndent, 36 * kPt);
    SetParagraph(5, kParaPropLeftIndent, 36 * kPt);
    SetParagraph(1, kParaPropFirstIndent, 10 * kPt);
    SetParagraph(5, kParaPropFirstIndent, 20 * kPt);
    EXPECT_EQ(ruler->StylesRead(), 0) << "nothing read before the items are asked for";
    const std::vector<TWordRulerItem> left = ItemsOf(kRulerItemLeftIndent);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].count, 2);
    const std::vector<TWordRulerItem> first = ItemsOf(kRulerItemFirstIndent);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].count, 1);
    EXPECT_EQ(first[1].count, 1);
    EXPECT_EQ(ruler->StylesRead(), 2);
    const auto& all = ruler->Items();
    const auto leftIndex =
        std::find_if(all.begin(), all.end(),
                     [](const TWordRulerItem& i) { return i.kind == kRulerItemLeftIndent; }) -
        all.begin();
    EXPECT_EQ(first[0].link, leftIndex);
    EXPECT_EQ(first[1].link, -1);
    // The same tab in both paragraphs is one marker of both.
    AddTab(20 * kPt);
    ASSERT_NE(Find(kRulerItemTab, 20 * kPt), nullptr);
    EXPECT_EQ(Find(kRulerItemTab, 20 * kPt)->count, 2);
}

// The mouse finds the nearest marker within its catch area; default tabs are never found.
TEST_F(WordRulerTest, TheNearestMarkerIsFoundAndDefaultTabsNever) {
    Make(1, 1, 2.0f);
    SetParagraph(1, kParaPropFirstIndent, 18 * kPt);
    SetParagraph(1, kParaPropLeftIndent, 30 * kPt);
    AddTab(100 * kPt);
    const Fixed y = 5 * kPt;
    struct Case {
        Fixed x;
        int16_t kind; // 0: nothing
    } cases[] = {
        {36 * kPt + kPt, kRulerItemFirstIndent},    // at 2 x 18
        {60 * kPt - 2 * kPt, kRulerItemLeftIndent}, // at 2 x 30
        {40 * kPt, kRulerItemFirstIndent},          // within the first-line indent's reach
        {200 * kPt + 4 * kPt, kRulerItemTab},       // at 2 x 100
        {200 * kPt + 30 * kPt, 0},                  // beyond the catch area
        {2 * 252 * kPt, 0},                         // a default tab
        {120 * kPt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x / 65536.0);
        ASSERT_NE(Find(kRulerItemDefaultTab, 252 * kPt), nullptr);
        TWordRulerItem* hit = ruler->ItemAt(TPoint(c.x, y));
        if (c.kind == 0) {
            EXPECT_EQ(hit, nullptr);
        } else {
            ASSERT_NE(hit, nullptr);
            EXPECT_EQ(hit->kind, c.kind);
        }
    }
}

// Where a drag leads: the value follows the mouse divided by the zoom; the dragged group stays
// on the column; a tab counted from the right stays at least a point from the right indent; off
// the strip upwards a tab is removed, below it nothing changes, and an indent is never removed.
TEST_F(WordRulerTest, ADragFollowsTheMouseWithinTheColumn) {
    Make(1, 1, 2.0f);
    SetParagraph(1, kParaPropLeftIndent, 30 * kPt);
    SetParagraph(1, kParaPropFirstIndent, 30 * kPt);
    AddTab(-10 * kPt);
    AddTab(50 * kPt);
    TWordRulerItem* left = const_cast<TWordRulerItem*>(Find(kRulerItemLeftIndent, 30 * kPt));
    ASSERT_NE(left, nullptr);
    const Fixed startX = left->position;
    const Fixed y = 5 * kPt;
    TRulerDragGeometry g = ruler->DragGeometry(*left, true, startX);
    Fixed delta = 0;
    EXPECT_EQ(g.Move(*left, false, TPoint(startX + 20 * kPt, y), &delta), kRulerDragMoved);
    EXPECT_EQ(delta, 10 * kPt) << "20 points on the strip are 10 in the text at 200%";
    EXPECT_EQ(g.Move(*left, false, TPoint(-15 * kPt, y), &delta), kRulerDragMoved);
    EXPECT_EQ(delta, -30 * kPt) << "not left of the column";
    EXPECT_EQ(g.Move(*left, false, TPoint(startX, -20 * kPt), &delta), kRulerDragNothing)
        << "an indent is never removed";
    EXPECT_EQ(g.Move(*left, false, TPoint(startX, 30 * kPt), &delta), kRulerDragNothing);

    TWordRulerItem* tab = const_cast<TWordRulerItem*>(Find(kRulerItemTab, 50 * kPt));
    ASSERT_NE(tab, nullptr);
    g = ruler->DragGeometry(*tab, true, tab->position);
    EXPECT_EQ(g.Move(*tab, true, TPoint(tab->position, -20 * kPt), &delta), kRulerDragRemoved);
    EXPECT_EQ(g.Move(*tab, true, TPoint(tab->position, 30 * kPt), &delta), kRulerDragNothing)
        << "below the strip the tab stays";
    EXPECT_EQ(g.Move(*tab, true, TPoint(2000 * kPt, y), &delta), kRulerDragRemoved)
        << "right of the zone";

    TWordRulerItem* fromRight = const_cast<TWordRulerItem*>(Find(kRulerItemTab, -10 * kPt));
    ASSERT_NE(fromRight, nullptr);
    g = ruler->DragGeometry(*fromRight, true, fromRight->position);
    EXPECT_EQ(g.Move(*fromRight, true, TPoint(fromRight->position + 40 * kPt, y), &delta),
              kRulerDragMoved);
    EXPECT_EQ(fromRight->value + delta, -kPt);
}

// A drag of the left indent is one undo step; undone and redone it takes the paragraphs back
// and forth, and the ruler shows each state.
TEST_F(WordRulerTest, MovingTheLeftIndentIsOneUndoStep) {
    Make(1, 6);
    SetParagraph(1, kParaPropLeftIndent, 36 * kPt);
    SetParagraph(5, kParaPropLeftIndent, 36 * kPt);
    const TWordRulerItem left = *Find(kRulerItemLeftIndent, 36 * kPt);
    const size_t undoers = typing->undo->Undoers().size();
    ruler->ApplyItemChange(left, kRulerDragMoved, 12 * kPt, false);
    EXPECT_EQ(PropAt(1)->leftIndent, 48 * kPt);
    EXPECT_EQ(PropAt(5)->leftIndent, 48 * kPt);
    EXPECT_EQ(PropAt(10)->leftIndent, 0) << "the third paragraph is not selected";
    EXPECT_NE(Find(kRulerItemLeftIndent, 48 * kPt), nullptr);
    EXPECT_EQ(typing->undo->Undoers().size(), undoers + 1);
    typing->undo->Undo();
    EXPECT_EQ(PropAt(1)->leftIndent, 36 * kPt);
    EXPECT_EQ(PropAt(5)->leftIndent, 36 * kPt);
    ruler->Update();
    EXPECT_NE(Find(kRulerItemLeftIndent, 36 * kPt), nullptr) << "the ruler follows the undo";
    typing->undo->Redo();
    EXPECT_EQ(PropAt(1)->leftIndent, 48 * kPt);
}

// The first-line indent takes its linked left indent along, unless it moves alone.
TEST_F(WordRulerTest, TheFirstLineIndentTakesItsLeftIndentAlongUnlessAlone) {
    Make(1, 1);
    SetParagraph(1, kParaPropLeftIndent, 36 * kPt);
    SetParagraph(1, kParaPropFirstIndent, 18 * kPt);
    const TWordRulerItem first = *Find(kRulerItemFirstIndent, 18 * kPt);
    ASSERT_GE(first.link, 0);
    ruler->ApplyItemChange(first, kRulerDragMoved, 6 * kPt, false);
    EXPECT_EQ(PropAt(1)->firstIndent, 24 * kPt);
    EXPECT_EQ(PropAt(1)->leftIndent, 42 * kPt);
    const TWordRulerItem moved = *Find(kRulerItemFirstIndent, 24 * kPt);
    ruler->ApplyItemChange(moved, kRulerDragMoved, 6 * kPt, true);
    EXPECT_EQ(PropAt(1)->firstIndent, 30 * kPt);
    EXPECT_EQ(PropAt(1)->leftIndent, 42 * kPt);
}

// A new tab placed by a click, moved, then dragged off the ruler; each step undone and redone.
TEST_F(WordRulerTest, ANewTabIsPlacedMovedAndRemovedEachOneUndoStep) {
    Make(1, 1);
    ruler->ApplyNewTab(kTabCodeCentred, u' ', 40 * kPt);
    ASSERT_EQ(TabValues(1), std::vector<Fixed>{40 * kPt});
    EXPECT_EQ(PropAt(1)->tabs[0].kind, kTabCentred);
    const TWordRulerItem* placed = Find(kRulerItemTab, 40 * kPt);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->alignment, kTabCentred);

    ruler->ApplyItemChange(*placed, kRulerDragMoved, 20 * kPt, false);
    EXPECT_EQ(TabValues(1), std::vector<Fixed>{60 * kPt});
    EXPECT_EQ(PropAt(1)->tabs[0].kind, kTabCentred) << "a moved tab keeps its alignment";
    const TWordRulerItem moved = *Find(kRulerItemTab, 60 * kPt);
    ruler->ApplyItemChange(moved, kRulerDragRemoved, 0, false);
    EXPECT_TRUE(TabValues(1).empty());
    EXPECT_EQ(Find(kRulerItemTab, 60 * kPt), nullptr);

    typing->undo->Undo();
    EXPECT_EQ(TabValues(1), std::vector<Fixed>{60 * kPt});
    typing->undo->Redo();
    EXPECT_TRUE(TabValues(1).empty());
}

// The tab and indent window's fields: what the selected paragraphs share is shown, what
// differs is left empty; each field changed reaches every selected paragraph, all of it one
// undo step, and a field left alone keeps each paragraph's own value.
TEST_F(WordRulerTest, TheTabAndIndentWindowSetsTheChangedFieldsAsOneUndoStep) {
    Make(1, 6);
    SetParagraph(1, kParaPropLeftIndent, 36 * kPt);
    SetParagraph(5, kParaPropLeftIndent, 36 * kPt);
    SetParagraph(1, kParaPropRightIndent, 10 * kPt);
    const TRecord shown = TabIndentRecord(ruler.Get());
    auto text = [](const TRecord& record, uint32_t tag) {
        TempRef<TValue> value(record.LookupElement(tag));
        TempRef<CStr> string(value ? value->AcquireStr() : nullptr);
        return string ? string->ToUTF16() : std::u16string(u"(none)");
    };
    EXPECT_EQ(text(shown, kParaPropLeftIndent), u"36 pt");
    EXPECT_EQ(text(shown, kParaPropRightIndent), u"") << "the paragraphs differ";
    EXPECT_EQ(text(shown, kParaPropLineSpacing), u"1 line");
    EXPECT_EQ(text(shown, kParaPropSpaceBefore), u"0 pt") << "a plain paragraph adds nothing";

    TRecord confirmed = TabIndentRecord(ruler.Get());
    auto put = [&](uint32_t tag, const char16_t* value) {
        TSafeObjPtr string(new CStr(value));
        TValue v(string.Get(), kCStrClassTag);
        confirmed.SetElement(tag, &v, true);
    };
    put(kParaPropFirstIndent, u"1 cm");
    put(kParaPropLineSpacing, u"1,5");
    put(kParaPropSpaceBefore, u" 6 pt ");
    put(kParaPropSpaceAfter, u"0.5 lines");
    ApplyTabIndentRecord(ruler.Get(), shown, confirmed);
    for (const int32_t at : {1, 5}) {
        EXPECT_EQ(PropAt(at)->leftIndent, 36 * kPt) << at;
        EXPECT_NEAR(PropAt(at)->firstIndent, std::lround(72.0 / 2.54 * kPt), 1) << at;
        EXPECT_EQ(PropAt(at)->lineSpacing, (TRLineInfo{kSpacingFraction, 0x18000})) << at;
        EXPECT_EQ(PropAt(at)->spaceBefore, (TRLineInfo{kSpacingPoints, 6 * kPt})) << at;
        EXPECT_EQ(PropAt(at)->spaceAfter, (TRLineInfo{kSpacingRelative, 0x18000})) << at;
    }
    EXPECT_EQ(text(TabIndentRecord(ruler.Get()), kParaPropSpaceAfter), u"0.5 lines");
    EXPECT_EQ(PropAt(1)->rightIndent, 10 * kPt) << "an empty field changes nothing";
    EXPECT_EQ(PropAt(5)->rightIndent, 0);
    EXPECT_EQ(PropAt(10)->lineSpacing, TRLineInfo{}) << "the third paragraph is not selected";
    typing->undo->Undo();
    for (const int32_t at : {1, 5}) {
        EXPECT_EQ(PropAt(at)->firstIndent, 0) << "one undo takes every field back";
        EXPECT_EQ(PropAt(at)->lineSpacing, TRLineInfo{});
        EXPECT_EQ(PropAt(at)->spaceBefore, PropAt(10)->spaceBefore);
    }
    typing->undo->Redo();
    EXPECT_NE(PropAt(5)->firstIndent, 0);
    EXPECT_EQ(PropAt(5)->lineSpacing, (TRLineInfo{kSpacingFraction, 0x18000}));
    EXPECT_EQ(PropAt(5)->spaceBefore, (TRLineInfo{kSpacingPoints, 6 * kPt}));
}

// A left indent typed with the first-line field left as it was moves the whole paragraph: the
// first line keeps its distance from the left indent (never left of the column's edge); a
// first-line indent typed too is taken as typed, and one the paragraphs do not share (an empty
// field) is left to each.
TEST_F(WordRulerTest, TheTabAndIndentWindowsLeftIndentTakesTheFirstLineAlong) {
    const struct {
        const char* what;
        Fixed left1, first1, left5, first5; // the paragraphs before
        const char16_t* left;               // typed
        const char16_t* first;              // typed, or null
        Fixed wantFirst1, wantFirst5;
    } cases[] = {
        {"an even paragraph", 0, 0, 0, 0, u"20 pt", nullptr, 20 * kPt, 20 * kPt},
        {"a first line further in", 10 * kPt, 25 * kPt, 10 * kPt, 25 * kPt, u"30 pt", nullptr,
         45 * kPt, 45 * kPt},
        {"a hanging first line", 30 * kPt, 10 * kPt, 30 * kPt, 10 * kPt, u"20 pt", nullptr, 0, 0},
        {"a hanging first line not past the edge", 30 * kPt, 10 * kPt, 30 * kPt, 10 * kPt, u"5 pt",
         nullptr, 0, 0},
        {"a first line typed too", 0, 0, 0, 0, u"20 pt", u"4 pt", 4 * kPt, 4 * kPt},
        {"first lines that differ", 0, 5 * kPt, 0, 8 * kPt, u"20 pt", nullptr, 5 * kPt, 8 * kPt},
    };
    Make(1, 6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetParagraph(1, kParaPropLeftIndent, c.left1);
        SetParagraph(1, kParaPropFirstIndent, c.first1);
        SetParagraph(5, kParaPropLeftIndent, c.left5);
        SetParagraph(5, kParaPropFirstIndent, c.first5);
        ruler->ItemsChanged();
        const TRecord shown = TabIndentRecord(ruler.Get());
        TRecord confirmed = TabIndentRecord(ruler.Get());
        auto put = [&](uint32_t tag, const char16_t* value) {
            TSafeObjPtr string(new CStr(value));
            TValue v(string.Get(), kCStrClassTag);
            confirmed.SetElement(tag, &v, true);
        };
        put(kParaPropLeftIndent, c.left);
        if (c.first) put(kParaPropFirstIndent, c.first);
        ApplyTabIndentRecord(ruler.Get(), shown, confirmed);
        EXPECT_EQ(PropAt(1)->firstIndent, c.wantFirst1);
        EXPECT_EQ(PropAt(5)->firstIndent, c.wantFirst5);
        EXPECT_EQ(PropAt(10)->firstIndent, 0) << "the third paragraph is not selected";
        typing->undo->Undo();
        EXPECT_EQ(PropAt(1)->firstIndent, c.first1) << "one undo takes the first line back too";
        EXPECT_EQ(PropAt(1)->leftIndent, c.left1);
    }
}

// A text that is no length (or a negative one where none is allowed) changes nothing at all,
// not even the fields before it, and is reported.
TEST_F(WordRulerTest, TheTabAndIndentWindowRefusesATextThatIsNoLength) {
    Make(1, 1);
    const TRecord shown = TabIndentRecord(ruler.Get());
    for (const auto& [tag, bad] :
         std::vector<std::pair<uint32_t, const char16_t*>>{{kParaPropRightIndent, u"wide"},
                                                           {kParaPropRightIndent, u"-4 pt"},
                                                           {kParaPropFirstIndent, u"-1 pt"},
                                                           {kParaPropSpaceAfter, u"-1 lines"},
                                                           {kParaPropLineSpacing, u"3 furlongs"},
                                                           {kParaPropLineSpacing, u"1e9"},
                                                           {kParaPropLineSpacing, u"0"},
                                                           {kParaPropLineSpacing, u"0 pt"},
                                                           {kParaPropLeftIndent, u"99999 pt"}}) {
        TRecord confirmed = TabIndentRecord(ruler.Get());
        TSafeObjPtr first(new CStr(u"20 pt"));
        TValue good(first.Get(), kCStrClassTag);
        confirmed.SetElement(kParaPropLeftIndent, &good, true);
        TSafeObjPtr string(new CStr(bad));
        TValue v(string.Get(), kCStrClassTag);
        confirmed.SetElement(tag, &v, true);
        EXPECT_ERROR_STATUS(ApplyTabIndentRecord(ruler.Get(), shown, confirmed),
                            kStatusBadParameter);
        EXPECT_EQ(PropAt(1)->leftIndent, 0) << std::string(bad, bad + 1);
    }
}

// The lengths the fields take: points, mm, cm and inches, a decimal comma; lines only where
// a line spacing is typed.
TEST(TabIndentLengths, UnitsAndLines) {
    struct Case {
        const char16_t* text;
        bool linesAllowed;
        bool ok;
        int32_t value;
        bool lines;
    } cases[] = {
        {u"12", false, true, 12 * kPt, false},
        {u"12 pt", true, true, 12 * kPt, false},
        {u"1 in", false, true, 72 * kPt, false},
        {u"25.4 mm", false, true, 72 * kPt, false},
        {u"2", true, true, 2 * kPt, true},
        {u"1.5 lines", true, true, 0x18000, true},
        {u"1 line", false, false, 0, false},
        {u"", false, false, 0, false},
        {u"pt", false, false, 0, false},
        {u"1..2", false, false, 0, false},
        {u"3 feet", false, false, 0, false},
        {u"5000", false, false, 0, false},
        // The texts every length field takes: a plus sign, a no-break space before the unit.
        {u"+3", false, true, 3 * kPt, false},
        {u"3\u00A0mm", false, true, 557314, false},
        {u"1-2", false, false, 0, false},
    };
    for (const Case& c : cases) {
        TParaTypedLength got;
        const std::u16string text(c.text);
        ASSERT_EQ(ParseParaLength(text, c.linesAllowed, &got), c.ok)
            << std::string(text.begin(), text.end());
        if (!c.ok) continue;
        EXPECT_NEAR(got.value, c.value, 1) << std::string(text.begin(), text.end());
        EXPECT_EQ(got.lines, c.lines);
    }
}

// Converting a tab between counting from the left and from the right keeps its place; with
// paragraphs of different right indents it is refused.
TEST_F(WordRulerTest, ATabConvertsBetweenLeftAndRightCountingInPlace) {
    Make(1, 6);
    SetParagraph(1, kParaPropRightIndent, 20 * kPt);
    SetParagraph(5, kParaPropRightIndent, 20 * kPt);
    AddTab(100 * kPt);
    TWordRulerItem* tab = const_cast<TWordRulerItem*>(Find(kRulerItemTab, 100 * kPt));
    ASSERT_NE(tab, nullptr);
    ruler->ConvertTab(tab);
    EXPECT_EQ(tab->value, -180 * kPt) << "300 - 20 - 100 from the right indent";
    ruler->ConvertTab(tab);
    EXPECT_EQ(tab->value, 100 * kPt);

    SetParagraph(5, kParaPropRightIndent, 30 * kPt);
    tab = const_cast<TWordRulerItem*>(Find(kRulerItemTab, 100 * kPt));
    ASSERT_NE(tab, nullptr);
    EXPECT_ERROR_STATUS(ruler->ConvertTab(tab), kStatusRulerRightIndentsDiffer);
}

// In a text's own window the word ruler lies below the scale, as wide as the window's ruler; it
// stays there when the selection changes, its band widened by 3 points at both ends, and the
// ruler's start moves by those 3 points.
TEST_F(WordRulerTest, TheRulerOfATextsOwnWindowHoldsTheWordRulerBelowItsScale) {
    Make(1, 1);
    SetParagraph(1, kParaPropLeftIndent, 36 * kPt);
    TempRef<COpenWordRuler> open(new COpenWordRuler(nullptr, nullptr));
    // Before a scale height is set the ruler is as high as a plain ruler's band and the strip.
    TLayoutPB plain;
    open->DesiredSizeSelf(&plain);
    EXPECT_EQ(plain.desired.y,
              static_cast<Fixed>(std::lround(open->Breadth() * 65536.0)) + 3 * kPt);
    EXPECT_GT(open->Breadth(), 0) << "a window's ruler is never only its strip";
    open->SetScaleHeight(20);
    open->Resize(0, 0, 500 * kPt, 40 * kPt, 0);
    TLayoutPB alone;
    open->DesiredSizeSelf(&alone);
    EXPECT_EQ(alone.desired, TPoint(10000 * kPt, 23 * kPt));
    const Fixed plainStart = open->CRuler::RulerStartOffset(TPoint());

    open->LayoutIsClean();
    open->AddSubRuler(ruler.Get());
    EXPECT_TRUE(open->LayoutIsDirty()) << "the window lays out the grown ruler again";
    EXPECT_EQ(open->HeldRuler(), ruler.Get());
    EXPECT_TRUE(ruler->InOpenRuler());
    EXPECT_EQ(ruler->BandWidening(), kOpenRulerBandWidening);
    EXPECT_EQ(ruler->MainRuler(), open.Get());
    EXPECT_EQ(ruler->Location(), TPoint(0, 20 * kPt));
    EXPECT_EQ(ruler->Size(), TPoint(500 * kPt, kWordRulerBreadth));
    TLayoutPB held;
    open->DesiredSizeSelf(&held);
    EXPECT_EQ(held.desired.y, 23 * kPt + kWordRulerBreadth + kPt);
    EXPECT_EQ(open->RulerStartOffset(TPoint()), plainStart + 3 * kPt);

    ruler->UpdateSize(false, nullptr, nullptr);
    ruler->FixLocation();
    EXPECT_EQ(ruler->Location(), TPoint(0, 20 * kPt)) << "the selection does not move it";
    // The column starts behind the widening.
    ruler->SetColumnLength(300);
    ruler->ItemsChanged();
    ASSERT_NE(Find(kRulerItemLeftIndent, 36 * kPt), nullptr);
    EXPECT_EQ(Find(kRulerItemLeftIndent, 36 * kPt)->position, 3 * kPt + 36 * kPt);
    // Taken away, the strip is forgotten by the ruler that held it, which shrinks again.
    open->LayoutIsClean();
    ruler->Remove();
    EXPECT_EQ(open->HeldRuler(), nullptr);
    EXPECT_TRUE(open->LayoutIsDirty());
    EXPECT_EQ(ruler->SuperView(), nullptr);
}

// The strip of a text running down is the horizontal one turned a quarter: a marker's place
// along it runs down the strip, and across it stays within the strip's breadth.
TEST_F(WordRulerTest, TheStripOfATextRunningDownIsTurned) {
    Make(1, 1);
    SetParagraph(1, kParaPropLeftIndent, 36 * kPt);
    TempRef<CWordVertRuler> down(new CWordVertRuler(nullptr, selection));
    down->SetColumnLength(300);
    down->Resize(0, 0, kWordRulerBreadth, 300 * kPt, 0);
    down->ItemsChanged();
    down->CalcGeometry();
    EXPECT_TRUE(down->HasMapping());
    EXPECT_EQ(down->ItemRect(), TRect(0, 0, 300 * kPt, kWordRulerBreadth));
    const TWordRulerItem* left = nullptr;
    for (const TWordRulerItem& item : down->Items())
        if (item.kind == kRulerItemLeftIndent) left = &item;
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->position, 36 * kPt);
    const TPoint shown = TPoint(left->position, 2 * kPt) * down->Mapping();
    EXPECT_NEAR(shown.y, 36 * kPt, 2);
    EXPECT_GE(shown.x, 0);
    EXPECT_LE(shown.x, kWordRulerBreadth);
    // The mouse on the turned strip finds the marker.
    const TPoint mouse =
        TPoint(left->position + left->hotSpot.x, left->hotSpot.y) * down->Mapping();
    TWordRulerItem* hit = down->ItemAt(mouse);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->kind, kRulerItemLeftIndent);
}

// The preferred kind of a new tab: a kind stored with the leader's type is kept as a plain kind
// and turns the space leader off, and reads back with that type; any other kind turns it on.
// The filter serves its own preference only.
TEST_F(WordRulerTest, ThePreferredTabKindRemembersWhetherItsLeaderIsASpace) {
    TempRef<CPropertyDict> prefs(new CPropertyDict(nullptr, true));
    prefs->SetDefaults(&gGlobalDefaults);
    prefs->SetFilters(&gPropPrefFilters);
    // Each read into a value of its own (a read adds to a value that holds one).
    const auto get = [&](uint32_t tag) {
        TValue out;
        EXPECT_GE(prefs->GetProperty(tag, &out, nullptr, false), 0);
        return std::make_pair(out.Type(), static_cast<uint32_t>(out.payload));
    };
    const auto stored = [&](uint32_t tag) {
        TValue out;
        EXPECT_EQ(prefs->GetDictProperty(tag, &out), 0);
        return std::make_pair(out.Type(), static_cast<uint32_t>(out.payload));
    };
    EXPECT_EQ(get(kPrefNewTabSpaceLeader).second, 1u) << "a space by default";

    const TValue dotted(kTypeNewTabKindWithLeader, kTabCodeDecimal);
    ASSERT_GE(prefs->SetProperty(kPrefNewTabKind, &dotted, nullptr), 0);
    EXPECT_EQ(stored(kPrefNewTabKind), std::make_pair(kTypeEnumeration, kTabCodeDecimal));
    EXPECT_EQ(stored(kPrefNewTabSpaceLeader).second, 0u);
    EXPECT_EQ(get(kPrefNewTabKind), std::make_pair(kTypeNewTabKindWithLeader, kTabCodeDecimal));

    const TValue centred(kTypeEnumeration, kTabCodeCentred);
    ASSERT_GE(prefs->SetProperty(kPrefNewTabKind, &centred, nullptr), 0);
    EXPECT_EQ(get(kPrefNewTabKind), std::make_pair(kTypeEnumeration, kTabCodeCentred));
    EXPECT_EQ(stored(kPrefNewTabSpaceLeader).second, 1u);

    TValue other;
    EXPECT_EQ(NewTabKindPrefFilter(prefs.Get(), kFilterGet, kPrefNewTabSpaceLeader, &other, nullptr,
                                   false, kPrefNewTabKind, 0),
              kStatusRefused);
    EXPECT_EQ(NewTabKindPrefFilter(prefs.Get(), kFilterAttached, kPrefNewTabKind, &other, nullptr,
                                   false, kPrefNewTabKind, 0),
              kStatusBadParameter);
}

// A dragged first-line indent takes its linked left indent along in the feedback too; the guide
// line follows the drag, and the feedback labels the value.
TEST_F(WordRulerTest, TheFeedbackShowsTheDraggedGroupAtTheDraggedPlace) {
    Make(1, 1, 2.0f);
    SetParagraph(1, kParaPropLeftIndent, 36 * kPt);
    SetParagraph(1, kParaPropFirstIndent, 18 * kPt);
    const auto& items = ruler->Items();
    const auto first =
        std::find_if(items.begin(), items.end(),
                     [](const TWordRulerItem& i) { return i.kind == kRulerItemFirstIndent; }) -
        items.begin();
    const std::vector<int> group = ruler->Group(static_cast<int>(first), false);
    ASSERT_EQ(group.size(), 2u);
    EXPECT_EQ(items[static_cast<size_t>(group[1])].kind, kRulerItemLeftIndent);
    EXPECT_EQ(ruler->Group(static_cast<int>(first), true).size(), 1u);
    std::vector<TWordRulerItem> dragged;
    for (int i : group)
        dragged.push_back(items[static_cast<size_t>(i)]);
    TempRef<XRulerObjectsFeedback> feedback(
        new XRulerObjectsFeedback(ruler.Get(), ruler.Get(), dragged));
    EXPECT_EQ(feedback->DraggedCount(), 2u);
    const CStr label(u"27 pt");
    feedback->SetDelta(18 * kPt, &label);
    EXPECT_EQ(feedback->GuideAt(), 36 * kPt + 18 * kPt);
}

// The icons of the tab markers by alignment, origin, leader and default.
TEST(WordRulerIcons, TabIconsFollowAlignmentOriginLeaderAndDefault) {
    struct Case {
        int16_t kind, alignment, leader;
        bool fromRight;
        int16_t id;
    } cases[] = {
        {kRulerItemTab, kTabLeft, 0, false, 5230},
        {kRulerItemTab, kTabCentred, u' ', false, 5234},
        {kRulerItemTab, kTabRight, u'.', false, 5240},
        {kRulerItemTab, kTabDecimal, 0, true, 5254},
        {kRulerItemTab, kTabDecimal, u'.', true, 5255},
        {kRulerItemTab, kTabJustified, u'.', false, 5246},
        {kRulerItemDefaultTab, kTabLeft, 0, false, 5231},
        {kRulerItemDefaultTab, kTabRight, u'-', false, 5241},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CWordRuler::TabIconId(c.kind, c.alignment, c.leader, c.fromRight), c.id)
            << c.kind << " " << c.alignment << " " << c.leader;
}

} // namespace

namespace {

// The message a click beside the markers amounts to reaches the ruler's placing of a new tab:
// it wants the kind, the start point and the modifiers. Without a window to drag in, nothing
// is placed.
TEST_F(WordRulerTest, ThePlaceNewTabMessageReachesTheRuler) {
    Make(1, 1);
    TValue kind(kTypeEnumeration, kTabCodeCentred);
    const TPoint at(40 * kPt, 4 * kPt);
    TValue start(kTypePoint, &at, static_cast<int16_t>(sizeof at), false);
    TValue modifiers(kTypeInt16, 0u);
    TMessage place(kMsgPlaceNewTab, nullptr, 0, 3, kElemNewTabKind, kEncodeCopy, &kind,
                   kElemNewTabStart, kEncodeCopy, &start, kElemNewTabModifiers, kEncodeCopy,
                   &modifiers);
    EXPECT_EQ(ruler->Message(&place), 0);
    EXPECT_TRUE(TabValues(1).empty()) << "no window: the new tab is never dragged out";
    TMessage partial(kMsgPlaceNewTab, nullptr, 0, 2, kElemNewTabKind, kEncodeCopy, &kind,
                     kElemNewTabModifiers, kEncodeCopy, &modifiers);
    EXPECT_EQ(ruler->Message(&partial), kStatusNotHandled) << "the start point is wanted";
}

} // namespace
