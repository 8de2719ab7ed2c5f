// The references of a sheet as its cells move: the rules that move, resize or break a
// referenced range, the entries they change and report, entries shared by use count, the
// sheet's range names with their texts and tokens, the list of largest used cells per
// requester, and the pages on which names are printed.
#include "core/kernel/interfaces.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/name_dict.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/views/sp_page_refs.h"
#include "extensions/tests/Spreadsheet/sheet_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Exercises what happens to references when cells of a sheet move, from the bare rule on one range
// up to names and printed pages. CheckRangeForMove decides for a single range, ChangeRefRanges
// applies this to the entries of a sheet's list and reports to the formula route, and names keep
// their address in such entries. The fixtures build on each other: the list fixture adds a
// reporting route, the name fixture adds names, the page fixture adds a component index and three
// placed names. Separate tests cover the list of flagged coordinates, whose positions count from
// 1.
constexpr int16_t kWhole = kSpWholeStart, WE = kSpWholeEnd, E = kSpEndLine;

// Cells of plane 1, columns and rows 1-based with exclusive ends.
T3DRange Block(int16_t c1, int16_t r1, int16_t c2, int16_t r2) {
    // The arguments name the last column and row inside the block, and adding one makes the
    // exclusive end: Block(2, 2, 3, 3) is B2:C3, stored as 2,2,1 to 4,4,2. The sum is an int,
    // hence the casts back.
    return T3DRange::Of(c1, r1, 1, static_cast<int16_t>(c2 + 1), static_cast<int16_t>(r2 + 1), 2);
}
// Columns from `c` to the sheet's end, all rows, plane 1.
T3DRange ColumnsFrom(int16_t c) {
    // Serves as the block that moves when columns are inserted or removed. ColumnsFrom(5) with an
    // offset of -2 shifts column 5 and those after it left, over columns 3 and 4.
    return T3DRange::Of(c, kWhole, 1, E, WE, 2);
}

// Result 0 means the range stays as it is, 1 that it was changed, and 2 that it is broken; a
// broken range keeps its old coordinates, so `after` then repeats `reference`.
struct TMoveCase {
    const char* what;
    T3DRange reference;
    T3DRange block;
    T3DCoords offset;
    int result;
    T3DRange after;
};

// With columns from 5 moved by -2, columns 3 and 4 are overwritten. B:D loses C and D and shrinks
// to B; B:F keeps B and gets E and F moved up, so it ends at D. C:D vanishes whole, and D:F loses
// its start, so both break. In "A1 start moves" the block lands on columns 5 and 6 of a reference
// over 5 to 8, which leaves 7 and 8.
TEST(SpReferenceMoves, EachRuleMovesResizesOrBreaksTheReference) {
    // Rows 2 to 4 over all columns. Shifting columns within them leaves the same rows referenced,
    // so the result is 0.
    const T3DRange wholeRows = T3DRange::Of(kWhole, 2, 1, WE, 5, 2);
    const TMoveCase cases[] = {
        {"inside the block", Block(3, 3, 5, 5), ColumnsFrom(3), {1, 0, 0}, 1, Block(4, 3, 6, 5)},
        {"A4 end grows", Block(1, 1, 4, 1), ColumnsFrom(3), {1, 0, 0}, 1, Block(1, 1, 5, 1)},
        {"B1 end shrinks", Block(2, 1, 4, 1), ColumnsFrom(5), {-2, 0, 0}, 1, Block(2, 1, 2, 1)},
        {"B3 end moves", Block(2, 1, 6, 1), ColumnsFrom(5), {-2, 0, 0}, 1, Block(2, 1, 4, 1)},
        {"overwritten", Block(3, 1, 4, 1), ColumnsFrom(5), {-2, 0, 0}, 2, Block(3, 1, 4, 1)},
        {"cut", Block(4, 1, 6, 1), ColumnsFrom(5), {-2, 0, 0}, 2, Block(4, 1, 6, 1)},
        {"the block", Block(2, 2, 3, 3), Block(2, 2, 3, 3), {3, 0, 0}, 1, Block(5, 2, 6, 3)},
        {"in the block", Block(2, 2, 2, 2), Block(2, 2, 3, 3), {3, 0, 0}, 1, Block(5, 2, 5, 2)},
        {"over the block", Block(1, 2, 3, 3), Block(2, 2, 3, 3), {3, 0, 0}, 2, Block(1, 2, 3, 3)},
        {"A3 start moves", Block(2, 2, 4, 3), Block(2, 2, 3, 3), {1, 0, 0}, 1, Block(3, 2, 4, 3)},
        {"A1 start moves", Block(5, 2, 8, 3), Block(2, 2, 3, 3), {3, 0, 0}, 1, Block(7, 2, 8, 3)},
        {"whole rows", wholeRows, ColumnsFrom(3), {1, 0, 0}, 0, wholeRows},
        {"around", Block(1, 1, 26, 100), Block(2, 2, 3, 3), {1, 0, 0}, 0, Block(1, 1, 26, 100)},
        {"no move", Block(3, 3, 5, 5), ColumnsFrom(3), {0, 0, 0}, 0, Block(3, 3, 5, 5)},
        {"out of the sheet",
         Block(15999, 1, 16000, 1),
         ColumnsFrom(2),
         {1, 0, 0},
         2,
         Block(15999, 1, 16000, 1)},
    };
    for (const TMoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        // CheckRangeForMove writes into the range it is given, so each case works on a copy.
        T3DRange r = c.reference;
        EXPECT_EQ(CSpReferenceList::CheckRangeForMove(&r, c.block, c.offset), c.result);
        EXPECT_EQ(r, c.after);
    }
}

TEST(SpReferenceMoves, ARangeOutsideTheSheetIsBroken) {
    // Column 0 lies before the first column, which is 1. The range breaks for that reason,
    // although the moving block covers its other columns.
    T3DRange r = T3DRange::Of(0, 1, 1, 3, 2, 2);
    EXPECT_EQ(CSpReferenceList::CheckRangeForMove(&r, ColumnsFrom(1), {1, 0, 0}), 2);
}

// Notes the references the sheet reports to its formulas.
class TReportRoute final : public ISpFormulaRoute {
public:
    // The tests give the sheet no formulas to delete or recalculate, so these two answers are mere
    // stubs.
    bool DeleteFormula(CSpContents*, uint32_t) override { return false; }
    void TriggerRecalc(CSpContents*, int32_t, uint32_t) override {}
    void ReferenceChanged(CSpContents*, int32_t reference) override {
        // Kept in the order of the calls, since a test compares the whole sequence.
        reported.push_back(reference);
    }
    std::vector<int32_t> reported;
};

class SpReferenceListTest : public SheetTest {
protected:
    void SetUp() override {
        SheetTest::SetUp();
        // The route set before is kept, because TearDown has to hand it back.
        before = sheet->SetFormulaRoute(&route);
        list = sheet->CreateReferenceList();
    }
    void TearDown() override {
        // Must come before the base class tears down: the route is a member of this fixture, and
        // the sheet would otherwise keep its address.
        sheet->SetFormulaRoute(before);
        SheetTest::TearDown();
    }
    // A reference owned by a name (tag), so that moves change it.
    int32_t Add(const T3DRange& range, uint16_t tag = 1) {
        // The tag is part of what makes an entry unique: the same range under another tag gets an
        // entry of its own. Tag 0 means that no name owns it.
        TRefRange ref;
        ref.InitFrom(range);
        ref.tag = tag;
        return list->AddReference(ref);
    }
    TRefRange At(int32_t i) {
        TRefRange ref;
        // Invalid entries can be read as well; the tests rely on this to see the kind and old
        // range of a broken reference.
        EXPECT_TRUE(list->GetAt(i, &ref));
        return ref;
    }

    TReportRoute route;
    ISpFormulaRoute* before = nullptr;
    CSpReferenceList* list = nullptr;
};

// The first pass keeps cut parts, so the two references that would break stay untouched while B:D
// shrinks to B. The second pass makes the same move without keeping them, and both turn invalid.
// The order matters, as entries already invalid would prove nothing about the first mode.
TEST_F(SpReferenceListTest, RemovedCellsMakeCutReferencesInvalidUnlessPartsAreKept) {
    const int32_t shrinks = Add(Block(2, 1, 4, 1), 1);
    const int32_t overwritten = Add(Block(3, 1, 4, 1), 2);
    const int32_t cut = Add(Block(4, 1, 6, 1), 3);
    const int32_t free = Add(Block(4, 1, 6, 1), 0); // no owner, no dependency: left alone
    list->ChangeRefRanges(ColumnsFrom(5), {-2, 0, 0}, true);
    EXPECT_EQ(At(overwritten).RefKind(), kRefKindRange);
    EXPECT_EQ(At(cut).range, Block(4, 1, 6, 1));
    EXPECT_EQ(At(shrinks).range, Block(2, 1, 2, 1));
    list->ChangeRefRanges(ColumnsFrom(5), {-2, 0, 0}, false);
    EXPECT_EQ(At(overwritten).RefKind(), kRefKindInvalid);
    EXPECT_EQ(At(cut).RefKind(), kRefKindInvalid);
    // Turning invalid changes the kind of the entry but leaves its coordinates.
    EXPECT_EQ(At(cut).range, Block(4, 1, 6, 1));
    EXPECT_EQ(At(free).RefKind(), kRefKindRange);
    EXPECT_EQ(At(free).range, Block(4, 1, 6, 1));
}

TEST_F(SpReferenceListTest, NoDisplacementChangesNothingAndReportsOnlyTouchedReferences) {
    const int32_t inside = Add(Block(3, 3, 5, 5), 1);
    Add(Block(1, 1, 2, 2), 2);
    const int32_t crossing = Add(Block(2, 1, 4, 1), 3);
    // Forgets anything reported while the entries were added, so the comparison sees the reports
    // of the move alone.
    route.reported.clear();
    // A zero offset serves to announce changed contents. Columns 3 to 5 and 2 to 4 meet the block
    // and are reported, columns 1 to 2 do not; no range changes.
    list->ChangeRefRanges(ColumnsFrom(3), {0, 0, 0}, false);
    EXPECT_EQ(route.reported, (std::vector<int32_t>{inside, crossing}));
    EXPECT_EQ(At(inside).range, Block(3, 3, 5, 5));
    EXPECT_EQ(At(crossing).range, Block(2, 1, 4, 1));
}

// The second Add returns the first index and raises its use count to 2. Every Add therefore needs
// its own release, and the entry stays valid until the count has run out.
TEST_F(SpReferenceListTest, AddingTheSameRangeTwiceSharesOneEntryUntilBothUsesGo) {
    const int32_t first = Add(Block(1, 1, 2, 2), 4);
    EXPECT_EQ(Add(Block(1, 1, 2, 2), 4), first);
    EXPECT_NE(Add(Block(1, 1, 2, 2), 5), first); // another owner
    EXPECT_EQ(list->UseCountAt(first), 2);
    // Passing false gives one use back.
    list->UseFreeReference(first, false);
    EXPECT_TRUE(list->ElementValid(first));
    list->UseFreeReference(first, false);
    EXPECT_FALSE(list->ElementValid(first));
}

TEST_F(SpReferenceListTest, TheFirstIntersectingEntryTellsWhetherItsOwnerIsTheSame) {
    Add(Block(1, 1, 2, 2), 4);
    const int32_t second = Add(Block(5, 5, 6, 6), 7);
    TRefRange probe;
    // Meets the second entry, 5,5 to 6,6, in the single cell 6,6. That is enough for Intersects
    // but not for OnlyOneRangeContained, which wants the entry wholly inside.
    probe.InitFrom(Block(6, 6, 9, 9));
    probe.tag = 7;
    int32_t at = -1;
    bool same = false;
    EXPECT_TRUE(list->Intersects(probe, kRefKindRange, &at, &same));
    EXPECT_EQ(at, second);
    EXPECT_TRUE(same);
    uint16_t owner = 0;
    EXPECT_FALSE(list->OnlyOneRangeContained(probe, 0, &at, &owner)); // only in part inside
    probe.InitFrom(Block(4, 4, 9, 9));
    EXPECT_TRUE(list->OnlyOneRangeContained(probe, 0, &at, &owner));
    EXPECT_EQ(owner, 7);
    // Now both entries lie wholly inside, so there is no single owner to name and the answer is
    // false.
    probe.InitFrom(Block(1, 1, 9, 9));
    EXPECT_FALSE(list->OnlyOneRangeContained(probe, 0, &at, &owner)); // two inside
}

TEST_F(SpReferenceListTest, ANameFollowsInsertedColumnsAndListsItsNewAddress) {
    TRefRange named;
    named.InitFrom(Block(2, 2, 3, 3));
    const int32_t index = sheet->CreateMarker(named, CStr(u"Sales"));
    // Column 1 and all after it move right by one, as if a column had been inserted in front:
    // B2:C3 becomes C2:D3.
    list->ChangeRefRanges(ColumnsFrom(1), {1, 0, 0}, false);
    TRefRange now;
    ASSERT_TRUE(sheet->ResolveOrCreateName(CStr(u"Sales"), &now));
    EXPECT_EQ(now.range, Block(3, 2, 4, 3));
    // The reference of a name carries the name's index as its tag, which leads from a moved entry
    // back to its owner.
    EXPECT_EQ(now.tag, index);
    CStr text;
    sheet->NameDict(false)->NameText(index, false, &text);
    EXPECT_EQ(text.ToUTF16(), u"C2:D3");
}

class SpNamesTest : public SpReferenceListTest {
protected:
    int32_t Name(const char16_t* name, const T3DRange& range) {
        TRefRange ref;
        ref.InitFrom(range);
        return sheet->CreateMarker(ref, CStr(name));
    }
    // Needs at least one name in the sheet: NameDict(false) does not make a dictionary and answers
    // null without one.
    std::u16string Text(int32_t index, bool rc) {
        CStr text;
        sheet->NameDict(false)->NameText(index, rc, &text);
        return text.ToUTF16();
    }
};

// A one-cell range is listed as a single address, A1 and not A1:A1. The R1C1 form has no bracketed
// offsets, so it does not depend on where it is read.
TEST_F(SpNamesTest, NamesListTheirAddressInEitherNotation) {
    const int32_t cell = Name(u"Corner", Block(1, 1, 1, 1));
    const int32_t block = Name(u"Block", Block(2, 2, 3, 3));
    EXPECT_EQ(Text(cell, false), u"A1");
    EXPECT_EQ(Text(cell, true), u"R1C1");
    EXPECT_EQ(Text(block, false), u"B2:C3");
    EXPECT_EQ(Text(block, true), u"R2C2:R3C3");
}

TEST_F(SpNamesTest, ANameWhoseCellsWentListsTheErrorTextAndKeepsItsKey) {
    const int32_t index = Name(u"Gone", Block(3, 1, 4, 1));
    // Columns 3 and 4, the whole of the named range, are overwritten by those from 5 on, which
    // makes the reference invalid.
    list->ChangeRefRanges(ColumnsFrom(5), {-2, 0, 0}, false);
    CStr error;
    TArithmetic::ErrorToText(kSpNameErrorText, &error);
    // Without this check an empty error text would match an empty name text, and the next
    // comparison would pass for the wrong reason.
    EXPECT_FALSE(error.IsEmpty());
    EXPECT_EQ(Text(index, false), error.ToUTF16());
    EXPECT_EQ(sheet->NameDict(false)->FindName(CStr(u"Gone")), index);
}

TEST_F(SpNamesTest, TheFilterGivesAnEntrysTokenAndTextAndNothingElse) {
    Name(u"First", Block(1, 1, 1, 1));
    // The second name is asked for, so an answer that ignored the index and took the first entry
    // would fail.
    const int32_t index = Name(u"Second", Block(2, 2, 3, 3));
    CSpNameDict* names = sheet->NameDict(false);
    TValue token;
    TListFilterData give;
    give.code = kFilterGetElementProperty;
    give.list = names;
    give.index = index;
    give.value = &token;
    give.tag = kSpNamePropToken;
    ASSERT_TRUE(CSpNameDict::FilterProc(&give));
    ASSERT_EQ(token.Type(), kTypeToken);
    // TToken is a view on the same value, valid because the type was checked just before.
    const auto& t = static_cast<const TToken&>(token);
    EXPECT_EQ(t.Object(), sheet);
    ASSERT_NE(t.PartCode(), nullptr);
    EXPECT_EQ(t.PartCode()->Type(), kTypeSpNameElement);
    // The token does not hold the address of the name, only the sheet and the name's index within
    // it, so it has to be resolved through the dictionary.
    EXPECT_EQ(static_cast<int32_t>(t.PartCode()->payload), index);

    TValue texts;
    give.value = &texts;
    give.tag = kSpNamePropText;
    ASSERT_TRUE(CSpNameDict::FilterProc(&give));
    ASSERT_EQ(texts.Type(), kTypeCStr);
    // For a text the payload is a pointer to a CStr; the notation given is A1.
    EXPECT_EQ(reinterpret_cast<CStr*>(texts.payload)->ToUTF16(), u"B2:C3");

    // Two refusals, one condition at a time: first an unknown property under the right code, then
    // a known property under another code.
    give.tag = 0x12345;
    EXPECT_FALSE(CSpNameDict::FilterProc(&give));
    give.tag = kSpNamePropText;
    give.code = kFilterCompare;
    EXPECT_FALSE(CSpNameDict::FilterProc(&give));
    // Without a result the filter only says that it answers.
    give.code = kFilterGetElementProperty;
    give.value = nullptr;
    EXPECT_TRUE(CSpNameDict::FilterProc(&give));
}

TEST_F(SpNamesTest, DeletingTheLastNameRemovesTheDictionaryAndItsReference) {
    const int32_t a = Name(u"A", Block(1, 1, 1, 1));
    const int32_t b = Name(u"B", Block(2, 2, 2, 2));
    // Counted with both names in place, so each deletion should lower it by exactly one.
    const int32_t used = list->UsedCount();
    sheet->DeleteName(a);
    EXPECT_NE(sheet->NameDict(false), nullptr);
    EXPECT_EQ(list->UsedCount(), used - 1);
    // The index of b still holds after a is gone, so deleting a name does not renumber the others.
    sheet->DeleteName(b);
    EXPECT_EQ(sheet->NameDict(false), nullptr);
    EXPECT_EQ(sheet->GetPropertyList(kSpNameListKey), nullptr);
    EXPECT_EQ(list->UsedCount(), used - 2);
}

TEST_F(SpNamesTest, DeletingANameOutsideTheDictionaryThrows) {
    Name(u"A", Block(1, 1, 1, 1));
    bool thrown = false;
    try {
        // Index 5 was never given out. The dictionary must throw before it changes anything, which
        // the lookup at the end confirms.
        sheet->NameDict(false)->DeleteName(5);
    } catch (CException* e) {
        thrown = true;
        // The exception arrives as a pointer to a counted object, so whoever catches it has to
        // release it.
        e->Release();
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(sheet->NameDict(false)->FindName(CStr(u"A")), 1);
}

TEST_F(SpNamesTest, ANameNoComponentKnowsBecomesAnInvalidPlaceholderAtA1) {
    TRefRange made;
    // The call answers true even for an unknown name, because it makes an entry. Callers have to
    // look at RefKind to tell a placeholder from a real range.
    ASSERT_TRUE(sheet->ResolveOrCreateName(CStr(u"Unknown"), &made));
    EXPECT_EQ(made.RefKind(), kRefKindInvalid);
    EXPECT_EQ(made.range, Block(1, 1, 1, 1));
    EXPECT_GT(sheet->NameDict(false)->FindName(CStr(u"Unknown")), 0);
}

// Find answers a position from 1, or 0 when nothing matches. From hint 2 the search passes over
// the match at 1 and finds 3; from hint 3 the entry at 2 is no longer reached. The target for the
// coordinates may be null.
TEST(SpFlaggedCoordinates, FindStartsAtTheHintAndNeverWraps) {
    TFlag3DCoordsList list;
    list.AddCoordsWithFlags(0x10001, {1, 2, 3});
    list.AddCoordsWithFlags(0x2000E, {4, 5, 6});
    list.AddCoordsWithFlags(0x10001, {7, 8, 9});
    T3DCoords found;
    EXPECT_EQ(list.Find(0x10001, &found, 0), 1);
    EXPECT_EQ(found, T3DCoords(1, 2, 3));
    EXPECT_EQ(list.Find(0x10001, &found, 2), 3);
    EXPECT_EQ(found, T3DCoords(7, 8, 9));
    EXPECT_EQ(list.Find(0x2000E, nullptr, 3), 0);
    EXPECT_EQ(list.Find(0x4000F, nullptr, 0), 0);
    // Replaces the coordinates and keeps the flags, as the last Find shows. It answers the
    // position it changed, or 0 outside the list.
    EXPECT_EQ(list.SetCoordsAt(2, {9, 9, 9}), 2);
    EXPECT_EQ(list.SetCoordsAt(4, {9, 9, 9}), 0);
    EXPECT_EQ(list.Find(0x2000E, &found, 1), 2);
    EXPECT_EQ(found, T3DCoords(9, 9, 9));
}

// Capacity follows the count one place at a time, 1 and then 2. Removing the sole entry leaves 0
// of 1 in use and keeps the block, while removing one of two leaves 1 of 2 in use and shrinks it
// to 1. Clear is what brings the capacity to 0.
TEST(SpFlaggedCoordinates, TheBlockGrowsByOneAndShrinksWhileAFifthIsInUse) {
    TFlag3DCoordsList list;
    TFlag3DCoords e;
    e.flags = 0x10001;
    EXPECT_EQ(list.Append(e), 1);
    EXPECT_EQ(list.Capacity(), 1);
    list.RemoveAt(1);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 1);
    EXPECT_EQ(list.Append(e), 1);
    EXPECT_EQ(list.Append(e), 2);
    EXPECT_EQ(list.Capacity(), 2);
    list.RemoveAt(3); // outside: nothing
    list.RemoveAt(0);
    EXPECT_EQ(list.Count(), 2);
    list.RemoveAt(1);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Capacity(), 1);
    list.Clear();
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(SpFlaggedCoordinates, GetAtOutsideTheListAnswersNullAndCopiesNothing) {
    TFlag3DCoordsList list;
    list.AddCoordsWithFlags(0x4000F, {1, 2, 3});
    TFlag3DCoords out;
    // A marker that no entry carries, so a copy made in spite of the null answer would show.
    out.flags = 77;
    EXPECT_EQ(list.GetAt(0, &out), nullptr);
    EXPECT_EQ(list.GetAt(2, &out), nullptr);
    EXPECT_EQ(out.flags, 77);
    ASSERT_NE(list.GetAt(1, &out), nullptr);
    EXPECT_EQ(out.flags, 0x4000F);
    // Compared through the base type, so that the coordinates are checked apart from the flags.
    EXPECT_EQ(static_cast<T3DCoords&>(out), T3DCoords(1, 2, 3));
}

// A printing focus with a flatten state and a page number, or a screen focus without either.
class TPageFocus final : public IFocusFlattenState, public IVLProperty {
public:
    explicit TPageFocus(bool flattens) : flattens(flattens) {}
    // A screen focus refuses every interface, which is how the recording code learns that nothing
    // is being printed. The casts choose the base whose pointer is handed out, since the object
    // has two interface bases.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!flattens || (iid != IID_IFocusFlattenState && iid != IID_IVLProperty)) return nullptr;
        ++uses;
        if (iid == IID_IVLProperty) return static_cast<IVLProperty*>(this);
        return static_cast<IFocusFlattenState*>(this);
    }
    int32_t AddRef() override { return ++uses; }
    // Never deletes, because the tests keep the focus on the stack. The count starts at 1, so
    // reading 1 again at the end proves that uses were balanced.
    int32_t Release() override { return --uses; }
    IFlattenStore* Store() override { return &store; }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue*, bool) override {
        if (tag != kFocusPropPageNumber) return -1;
        out->Set(kTypeInt32, static_cast<uint32_t>(page));
        return 0;
    }
    int32_t SetProperty(uint32_t, const TValue*, const TValue*) override { return -1; }
    // Looks the list up without making one; null therefore tells that nothing was recorded. The
    // pointer is borrowed and lasts as long as the table holds the list.
    IPageRefList* List() {
        IKeyedObjectTable* table = store.Table(kFlattenLevelOutput);
        IVLUnknown* stored =
            table->FetchObject(table->KeyOfName(kPageRefListKey), IID_IPageRefList);
        if (stored) stored->Release(); // the table keeps it
        return static_cast<IPageRefList*>(stored);
    }
    std::vector<TPageRef> Entries() {
        std::vector<TPageRef> all;
        if (IPageRefList* list = List())
            for (int32_t i = 0; i < list->PageRefCount(); ++i)
                all.push_back(list->PageRefAt(i));
        return all;
    }

    bool flattens;
    int32_t page = 3;
    int32_t uses = 1;
    TFlattenStore store;
};

class SpPageRefsTest : public SpNamesTest {
protected:
    void SetUp() override {
        SpNamesTest::SetUp();
        // This index becomes the first number of each page entry, followed by the index of the
        // name and the page.
        sheet->SetComponentIndex(6);
        inside = Name(u"Inside", Block(2, 2, 3, 3));
        Name(u"Before", Block(1, 1, 3, 3)); // starts above the drawn cells, reaches into them
        Name(u"Elsewhere", Block(20, 20, 21, 21));
    }
    int32_t inside = 0;
};

TEST_F(SpPageRefsTest, ANameIsNotedOnThePageWhereItsRangeStarts) {
    TPageFocus focus(true);
    // Of the three names only Inside starts within the drawn cells 2,2 to 10,10. Before starts at
    // 1,1 and Elsewhere at 20,20, so neither is noted.
    RecordNamePageRefs(sheet, Block(2, 2, 10, 10), static_cast<IFocusFlattenState*>(&focus));
    EXPECT_EQ(focus.Entries(), (std::vector<TPageRef>{{6, inside, 3}}));
    // The same cells drawn again on the page note the name again.
    RecordNamePageRefs(sheet, Block(2, 2, 10, 10), static_cast<IFocusFlattenState*>(&focus));
    EXPECT_EQ(focus.Entries(), (std::vector<TPageRef>{{6, inside, 3}, {6, inside, 3}}));
    EXPECT_EQ(focus.uses, 1); // every interface taken is given back
}

TEST_F(SpPageRefsTest, TheScreenNotesNothingAndMakesNoList) {
    TPageFocus screen(false);
    // The drawn cells include the starts of Inside and Before, so the missing list is due to the
    // screen and not to a lack of names.
    RecordNamePageRefs(sheet, Block(1, 1, 10, 10), static_cast<IFocusFlattenState*>(&screen));
    EXPECT_EQ(screen.List(), nullptr);
}

// The list the text component stores when it prints first: the same entries, the same
// interface.
class TTextPageRefs final : public IPageRefList {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_IVLUnknown && iid != IID_IPageRefList) return nullptr;
        ++uses;
        return this;
    }
    int32_t AddRef() override { return ++uses; }
    int32_t Release() override { return --uses; }
    void AddPageRef(int32_t c, int32_t i, int32_t p) override { entries.push_back({c, i, p}); }
    int32_t PageRefCount() override { return static_cast<int32_t>(entries.size()); }
    // Throws outside the list, unlike XSPPageRefList, which answers an entry of zeros.
    TPageRef PageRefAt(int32_t i) override { return entries.at(static_cast<size_t>(i)); }
    std::vector<TPageRef> entries;
    int32_t uses = 1;
};

TEST_F(SpPageRefsTest, ATextAndASheetPrintedIntoOneOutputShareOneList) {
    TPageFocus focus(true);
    TTextPageRefs text;
    text.AddPageRef(2, 1, 1);
    IKeyedObjectTable* table = focus.store.Table(kFlattenLevelOutput);
    // Stored before the sheet records, so the sheet finds a list under the key and appends to it;
    // its entry follows the one already there.
    table->StoreObject(table->KeyOfName(kPageRefListKey), &text);
    focus.page = 2;
    RecordNamePageRefs(sheet, Block(2, 2, 10, 10), static_cast<IFocusFlattenState*>(&focus));
    EXPECT_EQ(text.entries, (std::vector<TPageRef>{{2, 1, 1}, {6, inside, 2}}));
    EXPECT_EQ(focus.List(), &text);
    // Takes the list out of the table again. It was declared after the focus and is destroyed
    // before it, so the table would be left with a pointer to a dead object.
    table->StoreObject(table->KeyOfName(kPageRefListKey), nullptr);
    EXPECT_EQ(text.uses, 1);
}

TEST_F(SpPageRefsTest, TheSheetsOwnListCountsItsReferences) {
    auto* list = new XSPPageRefList;
    // A refused interface must not raise the count; otherwise the releases below would not answer
    // 1 and then 0.
    EXPECT_EQ(list->AcquireInterface(IID_IVLProperty), nullptr);
    IVLUnknown* again = list->AcquireInterface(IID_IVLUnknown);
    EXPECT_EQ(again, list);
    EXPECT_EQ(list->Release(), 1);
    list->AddPageRef(1, 2, 3);
    EXPECT_EQ(list->PageRefAt(0), (TPageRef{1, 2, 3}));
    EXPECT_EQ(list->PageRefAt(1), (TPageRef{0, 0, 0}));
    EXPECT_EQ(list->Release(), 0);
}

} // namespace
