// What a sheet selection answers of the properties of the cells it covers: every value met (a
// mixed selection answers several), the kinds of contents, merged cells counted once, and the
// cache going stale when the selection or its cells change; and a selection that points at
// cells for a formula, telling the formula each reference.
#include "calc/reference/reference_desc.h"
#include "calc/reference/reference_sink.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/sel_prop_cache.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"
#include "storage/item_addresses/address.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kPropAlignment = 0x0147501A;
constexpr uint32_t kPropEntryKind = 0x016451CA;
constexpr uint32_t kPropFormulaFormat = 0x016450AA;
constexpr uint32_t kPropProtection = 0x016450DA;
constexpr uint32_t kPropColumnWidths = 0x014608CA;
constexpr uint32_t kPropColumnSize = 0x0146089A;
constexpr uint32_t kTypeColumnWidthValue = 0x014B4040;
constexpr int32_t kAskedOnly = static_cast<int32_t>(0x8003C098);
constexpr uint32_t kLeft = 0x6C656674, kRight = 0x72676874, kGeneral = 0x676E726C;
constexpr uint32_t kAuto = 0x4175746F, kText = 0x54657874;
constexpr uint32_t kModf = 0x6D6F6466, kFormatProtected = 0x466F5072;
constexpr uint32_t kNumb = 0x4E756D62, kStrg = 0x53747267;

class SpSelectionPropertiesTest : public SpViewTest {
protected:
    void SetUp() override {
        SpViewTest::SetUp();
        sheet->CreateCellStyleMatrixList(nullptr);
        selection = new CSpSelection(sheet, 0, nullptr, 0);
    }
    void TearDown() override {
        selection->Release();
        SpViewTest::TearDown();
    }
    static T3DRange R(int16_t cs, int16_t rs, int16_t ce, int16_t re) {
        return T3DRange::Of(cs, rs, 1, ce, re, 2);
    }
    void Style(const T3DRange& r, uint32_t flags) {
        TCellStyle style;
        style.flags = flags;
        sheet->CellStyleMatrixList()->SetRangeStyle(r, style);
    }
    void Number(const T3DCoords& cell, double d) {
        TValue v(kTypeDouble, &d, 8, false);
        ASSERT_GT(sheet->SetCellValue(cell, &v), 0);
    }
    void Text(const T3DCoords& cell, const std::u16string& text) {
        TValue v(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2), false);
        ASSERT_GT(sheet->SetCellValue(cell, &v), 0);
    }
    void Select(const T3DRange& r) {
        selection->ClearRanges(0);
        selection->AddRange(r);
    }
    // The values the selection answers for the property, and its status.
    std::vector<uint32_t> Ask(uint32_t tag, int32_t* status = nullptr) {
        TValue out;
        const int32_t s = selection->GetProperty(tag, &out, nullptr, false);
        if (status) *status = s;
        std::vector<uint32_t> got;
        if (out.IsEmpty()) return got;
        if (out.Kind() != kKindList) {
            got.push_back(static_cast<uint32_t>(out.payload));
            return got;
        }
        auto& list = static_cast<TValueList&>(out);
        for (int32_t i = 1; i <= list.ElementCount(); ++i) {
            TValue* v = list.NthElement(i);
            got.push_back(static_cast<uint32_t>(v->payload));
            v->Release();
        }
        return got;
    }
    CSpSelection* selection = nullptr;
};

TEST_F(SpSelectionPropertiesTest, CellsThatDifferAnswerEveryValueTheyHave) {
    Style(R(1, 1, 2, 3), 1 /* left */ | kStyleFormulaFormat | kStyleFormatProtected);
    Style(R(2, 1, 3, 3), 3 /* right */ | kStyleValueTypeText);
    struct Case {
        T3DRange range;
        uint32_t tag;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {R(1, 1, 2, 2), kPropAlignment, {kLeft}},
        {R(1, 1, 3, 2), kPropAlignment, {kLeft, kRight}},
        // Column C keeps the default style.
        {R(2, 1, 4, 2), kPropAlignment, {kGeneral, kRight}},
        {R(1, 1, 3, 2), kPropFormulaFormat, {1, 0}},
        {R(1, 1, 2, 2), kPropFormulaFormat, {1}},
        {R(2, 2, 3, 3), kPropFormulaFormat, {0}},
        {R(1, 1, 3, 3), kPropEntryKind, {kAuto, kText}},
        {R(1, 1, 3, 3), kPropProtection, {kModf, kFormatProtected}},
    };
    for (const Case& c : cases) {
        Select(c.range);
        int32_t status = -1;
        EXPECT_EQ(Ask(c.tag, &status), c.want) << c.range.colStart << " " << c.range.colEnd;
        EXPECT_EQ(status, 0);
    }
}

TEST_F(SpSelectionPropertiesTest, KindsOfContentsAndMergedCellsCountedOnce) {
    Number({1, 1, 1}, 4);
    Text({2, 1, 1}, u"x");
    // A range without a used cell has only the kind of no contents, and the plain-cell value.
    TSpSelPropCache empty;
    TRangeList far;
    far.Add(R(10, 10, 12, 12));
    sheet->CollectCellProps(far, &empty);
    EXPECT_EQ(empty.kinds, 1u << kCellKindNone);
    EXPECT_EQ(static_cast<uint32_t>(empty.values.payload), kSpPlainCellValue);

    Select(R(1, 1, 3, 2));
    EXPECT_EQ(Ask(kPropSpCellContentKinds), (std::vector<uint32_t>{kNumb, kStrg}));
    Select(R(1, 1, 4, 2));
    EXPECT_EQ(Ask(kPropSpCellContentKinds), (std::vector<uint32_t>{kNumb, kStrg, 0}));

    // A1:C1 merged over the number: the merged cell is its first cell, whose style alone
    // counts, however the other cells of the union are styled.
    Style(R(2, 1, 4, 2), 3);
    TRefRange u;
    u.InitFrom(R(1, 1, 4, 2));
    sheet->CreateUnionList()->AddReference(u);
    TSpSelPropCache merged;
    TRangeList one;
    one.Add(R(1, 1, 4, 2));
    sheet->CollectCellProps(one, &merged);
    EXPECT_EQ(merged.kinds, 1u << kCellKindDouble);
    EXPECT_TRUE(merged.seen[0]);  // 'gnrl' of A1
    EXPECT_FALSE(merged.seen[3]); // not 'rght' of B1:C1
}

TEST_F(SpSelectionPropertiesTest, TheCacheFollowsTheSelectionAndItsCells) {
    Style(R(1, 1, 2, 2), 1);
    Select(R(1, 1, 2, 2));
    EXPECT_EQ(Ask(kPropAlignment), std::vector<uint32_t>{kLeft});
    // Another range selected answers its own cells.
    Select(R(5, 5, 6, 6));
    EXPECT_EQ(Ask(kPropAlignment), std::vector<uint32_t>{kGeneral});
    // The cells changed under the same selection: the sheet's change notice makes it stale.
    Style(R(5, 5, 6, 6), 3);
    const T3DRange changed = R(5, 5, 6, 6);
    selection->RangesChanged(kPropAlignment, &changed, true, false);
    EXPECT_EQ(Ask(kPropAlignment), std::vector<uint32_t>{kRight});
}

TEST_F(SpSelectionPropertiesTest, LinePropertiesAndAskingOnly) {
    Width(1, 30);
    Width(2, 50);
    Select(R(1, 1, 3, 2));
    TValue out;
    EXPECT_EQ(selection->GetCellProperty(kPropAlignment, &out, false, true, true, true),
              kAskedOnly);
    EXPECT_TRUE(out.IsEmpty());
    // Columns of two widths answer as mixed; the widths of the range add up.
    EXPECT_EQ(Ask(kPropColumnSize).size(), 2u);
    Select(R(2, 1, 3, 2));
    EXPECT_EQ(Ask(kPropColumnSize), std::vector<uint32_t>{50u << 16});
    TValue widths;
    ASSERT_EQ(selection->GetProperty(kPropColumnWidths, &widths, nullptr, false), 0);
    EXPECT_EQ(widths.Type(), kTypeColumnWidthValue);
    double points = 0;
    ASSERT_EQ(widths.size, static_cast<int16_t>(sizeof points));
    std::memcpy(&points, reinterpret_cast<const void*>(widths.payload), sizeof points);
    EXPECT_DOUBLE_EQ(points, 50.0);
    // A title line selects no cells.
    selection->SelectTitleLine(2);
    TValue none;
    EXPECT_EQ(selection->GetCellProperty(kPropAlignment, &none, false, false, true, true),
              kStatusSpNothingSelected);
}

} // namespace

namespace {

// A formula field's side of pointing: what it was told, as the reference's words and marks.
class TFormulaSink final : public RAVudoro::IReferenceSink {
public:
    struct TTold {
        CObject* object;
        std::vector<int16_t> words;
        uint16_t flags;
        bool startNew;
    };
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return ++refs; }
    int32_t Release() override { return --refs; }
    void InsertReference(CObject* object, uintptr_t part, bool startNew) override {
        const auto* desc = reinterpret_cast<const TReferenceDesc*>(part);
        uint16_t size = 0;
        const uint8_t* data = desc->GetDataPtr(&size);
        std::vector<int16_t> words(size / 2);
        std::memcpy(words.data(), data, words.size() * 2);
        told.push_back({object, words, desc->flags, startNew});
    }
    void InsertReferenceNoSelect(CObject* object, uintptr_t part, bool startNew) override {
        InsertReference(object, part, startNew);
    }
    void CommitReference() override { ++commits; }
    CObject* ReferenceOwner() override { return owner; }

    int32_t refs = 1;
    int32_t commits = 0;
    CObject* owner = nullptr;
    std::vector<TTold> told;
};

constexpr int32_t kNotHandled = static_cast<int32_t>(0x8003B028);
constexpr uint32_t kMsgSpecialFormula = 0x015E09F0;

TEST_F(SpSelectionPropertiesTest, PointingAtCellsTellsTheFormulaEachReference) {
    struct Case {
        bool ownFormula; // the formula belongs to the sheet itself
        uint16_t range;  // the marks of a range reference
        uint16_t cell;   // of a cell reference (no second corner)
    } const cases[] = {{true, 0, 0}, {false, 27, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ownFormula);
        TFormulaSink sink;
        sink.owner = c.ownFormula ? static_cast<CObject*>(sheet) : nullptr;
        auto* pointing = new CSpSelection(sheet, sheet, 0, nullptr, 0, &sink);
        EXPECT_EQ(sink.refs, 2);
        pointing->AddRange(R(2, 2, 3, 3));
        pointing->ReplaceRange(1, R(2, 2, 4, 5));
        ASSERT_EQ(sink.told.size(), 2u);
        EXPECT_EQ(sink.told[0].object, sheet);
        EXPECT_EQ(sink.told[0].words, (std::vector<int16_t>{2, 2, 1}));
        EXPECT_EQ(sink.told[0].flags, c.cell);
        EXPECT_TRUE(sink.told[0].startNew);
        // The reference follows the pointer: the range in place of the cell.
        EXPECT_EQ(sink.told[1].words, (std::vector<int16_t>{4, 5, 2, 2, 1, 2}));
        EXPECT_EQ(sink.told[1].flags, c.range);
        EXPECT_FALSE(sink.told[1].startNew);
        pointing->EndPointing();
        EXPECT_EQ(sink.commits, 1);
        // Cells pointed at are no place for formulas of their own.
        TMessage special(kMsgSpecialFormula, nullptr);
        EXPECT_EQ(pointing->InsertSpecialFormula(&special, 1), kNotHandled);
        EXPECT_EQ(pointing->FormulaPaletteHook(nullptr), kNotHandled);
        pointing->Release();
        EXPECT_EQ(sink.refs, 1);
    }
    // An ordinary selection tells no one.
    selection->AddRange(R(1, 1, 2, 2));
    EXPECT_EQ(selection->ReferenceSink(), nullptr);
}

} // namespace

namespace {

TEST_F(SpSelectionPropertiesTest, APressOnACellInsertsItsReference) {
    TNotingSpView* view = View();
    TRect b2;
    view->RangeToRect(R(2, 2, 3, 3), &b2);
    const TPoint inB2((b2.left + b2.right) / 2, (b2.top + b2.bottom) / 2);
    TFormulaSink sink;
    sink.owner = sheet;
    auto* pointing = new CSpSelection(sheet, sheet, 0, nullptr, 0, &sink);
    // Without a view to point in, or for a context click, nothing is pointed at.
    EXPECT_EQ(pointing->PointAtCells(view, 0, inB2, 0, nullptr), 0);
    pointing->SetFocusView(view);
    EXPECT_EQ(pointing->PointAtCells(view, 0x2, inB2, 0, nullptr), 0);
    EXPECT_TRUE(sink.told.empty());
    // The view lies in no window, so no mouse can be followed: the cell pressed is still
    // told, and the sink keeps it before the failure passes on.
    int32_t status = 0;
    try {
        pointing->PointAtCells(view, 0, inB2, 0, nullptr);
    } catch (CException* e) {
        status =
            e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
        e->Release();
    }
    EXPECT_EQ(status, static_cast<int32_t>(0x80041018));
    ASSERT_EQ(sink.told.size(), 1u);
    EXPECT_EQ(sink.told[0].words, (std::vector<int16_t>{2, 2, 1}));
    EXPECT_TRUE(sink.told[0].startNew);
    EXPECT_EQ(sink.commits, 1);
    // An ordinary selection points at nothing.
    selection->SetFocusView(view);
    EXPECT_EQ(selection->PointAtCells(view, 0, inB2, 0, nullptr), 0);
    pointing->Release();
}

} // namespace

namespace {

constexpr uint32_t kPropReferenceOwner = 0x0145A02A;
constexpr uint32_t kTypeAddressValue = 0x01452040;

TEST_F(SpSelectionPropertiesTest, TheSheetsTrackerPointsAtTheCellPressedForAFormulaField) {
    TNotingSpView* view = View();
    TRect b2;
    view->RangeToRect(R(2, 2, 3, 3), &b2);
    const TPoint inB2((b2.left + b2.right) / 2, (b2.top + b2.bottom) / 2);
    TFormulaSink sink;
    sink.owner = sheet;
    TempRef<RAVudoro::IReferenceTrackerFactory> factory(
        static_cast<RAVudoro::IReferenceTrackerFactory*>(
            sheet->AcquireInterface(RAVudoro::IID_IReferenceTrackerFactory)));
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory->AcquireReferenceTracker(nullptr), nullptr);
    TempRef<RAVudoro::IReferenceTracker> tracker(factory->AcquireReferenceTracker(&sink));
    ASSERT_TRUE(tracker);
    EXPECT_EQ(sink.refs, 2) << "the tracker holds the sink while it tracks";
    // A press outside a sheet view is not the tracker's.
    EXPECT_EQ(tracker->TrackMouse(nullptr, inB2, 0), 0);
    // The view lies in no window, so no mouse can be followed: the cell pressed is told and
    // committed before the failure passes on.
    int32_t status = 0;
    try {
        tracker->TrackMouse(view, inB2, 0);
    } catch (CException* e) {
        status =
            e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
        e->Release();
    }
    EXPECT_EQ(status, static_cast<int32_t>(0x80041018));
    ASSERT_EQ(sink.told.size(), 1u);
    EXPECT_EQ(sink.told[0].object, sheet);
    EXPECT_EQ(sink.told[0].words, (std::vector<int16_t>{2, 2, 1}));
    EXPECT_TRUE(sink.told[0].startNew);
    EXPECT_EQ(sink.commits, 1);
    tracker->EndTracking();
    EXPECT_EQ(sink.refs, 1) << "the end of tracking lets the sink go";
    EXPECT_EQ(tracker->TrackMouse(view, inB2, 0), 0) << "and nothing is told after it";
    EXPECT_EQ(sink.told.size(), 1u);
}

TEST_F(SpSelectionPropertiesTest, TheEditCellIsTheOwnerOfPickedReferences) {
    TValue owner;
    EXPECT_EQ(selection->GetProperty(kPropReferenceOwner, &owner, nullptr, false),
              static_cast<int32_t>(0x80087818))
        << "no range, no edit cell";
    Select(R(2, 3, 3, 4));
    ASSERT_EQ(selection->GetProperty(kPropReferenceOwner, &owner, nullptr, false), 0);
    ASSERT_EQ(owner.Type(), kTypeAddressValue);
    const TAddress* address = TAddress::FromValue(owner);
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->Object(), sheet);
    EXPECT_NE(address->Part(), 0u);
    // The edit cell's formula text is the selection's property: none here.
    TValue text;
    EXPECT_GE(selection->GetProperty(kTagOrdinaryFormula, &text, nullptr, false), 0);
    TempRef<CStr> shown(text.IsEmpty() ? new CStr : text.AcquireStr());
    EXPECT_TRUE(shown->IsEmpty());
}

} // namespace

namespace {

// The selection's own properties, asked with a range of B2:C3 selected, with nothing selected
// and with column B's title: the status of each, and the number it answers where it has one.
TEST_F(SpSelectionPropertiesTest, TheSelectionsOwnPropertiesWithARangeWithoutAndWithATitle) {
    constexpr int32_t kNothing = static_cast<int32_t>(0x80087818);
    constexpr int32_t kNotHere = static_cast<int32_t>(0x8003B038);
    constexpr int32_t kNone = -1; // no number in the answer
    struct State {
        int32_t status;
        int64_t number;
    };
    const struct {
        uint32_t tag;
        const char* what;
        State range, none, title;
    } cases[] = {
        {0x0148701A, "has ranges", {0, kNone}, {kNothing, kNone}, {kNothing, kNone}},
        {0x0007D08A,
         "value class",
         {0, 0x01653840},
         {kStatusPropertyRefused, kNone},
         {kStatusPropertyRefused, kNone}},
        {0x0008787A, "piece class", {0, 0x01653840}, {kNothing, kNone}, {kNothing, kNone}},
        {0x0008789A, "range count", {0, 1}, {0, 0}, {0, 0}},
        {0x0008786A, "element class", {0, 0x01660097}, {0, 0x01660097}, {0, 0x01660097}},
        {0x014548BA, "kinds", {0, 2}, {0, 2}, {0, 2}},
        {0x0007D35A, "refused here", {kNotHere, kNone}, {kNotHere, kNone}, {kNotHere, kNone}},
        {0x0148702A, "current copyable", {0, kNone}, {kNothing, kNone}, {kNothing, kNone}},
        {0x0007D3AA, "can copy", {0, kNone}, {0, kNone}, {kNothing, kNone}},
        {0x0164C03A, "edit plane", {0, 1}, {kStatusPropertyRefused, kNone}, {0, 1}},
        {0x0164C09A, "largest count", {0, 4}, {0, 0}, {0, 0}},
        {0x0164C0CA, "current rows", {0, 2}, {kNothing, kNone}, {kNothing, kNone}},
        {0x0164C0DA, "current columns", {0, 2}, {kNothing, kNone}, {kNothing, kNone}},
        {0x0164C12A, "hidden columns", {0, 1}, {kNothing, kNone}, {kNothing, kNone}},
        {0x0164C0FA,
         "hidden column near",
         {0, kNone},
         {kStatusPropertyRefused, kNone},
         {kStatusPropertyRefused, kNone}},
        {0x0164C0BA,
         "whole rows",
         {kStatusPropertyRefused, kNone},
         {kStatusPropertyRefused, kNone},
         {kStatusPropertyRefused, kNone}},
        {0x0164C10A,
         "title rows",
         {kStatusPropertyRefused, kNone},
         {kStatusPropertyRefused, kNone},
         {0, 0}},
        {0x0164C08A,
         "touches merged",
         {kStatusPropertyRefused, kNone},
         {kStatusPropertyRefused, kNone},
         {kStatusPropertyRefused, kNone}},
    };
    // Column C is hidden; the edit cell is B2 in the first state and stays for the title.
    TColRowForm form;
    sheet->GetColRowForm(3, false, &form, false);
    form.flags |= kColRowHidden;
    sheet->SetColRowForm(3, 4, false, form);
    for (int state = 0; state < 3; ++state) {
        SCOPED_TRACE(state == 0 ? "range" : state == 1 ? "none" : "title");
        selection->ClearRanges(1);
        if (state == 0) selection->AddRange(R(2, 2, 4, 4));
        if (state == 1) selection->SetEditCellCoords(T3DCoords(0, 0, 0));
        if (state == 2) {
            selection->SetEditCellCoords(T3DCoords(2, 2, 1));
            selection->SelectTitleLine(2);
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const State& want = state == 0 ? c.range : state == 1 ? c.none : c.title;
            TValue out;
            EXPECT_EQ(selection->GetProperty(c.tag, &out, nullptr, false), want.status);
            if (want.number == kNone || want.status < 0) continue;
            ASSERT_FALSE(out.IsEmpty());
            TempRef<TValue> first(
                TValueList::CountOf(&out) > 0 && out.Kind() == kKindList
                    ? static_cast<TValueList*>(static_cast<TSimpleValue*>(&out))->NthElement(1)
                    : nullptr);
            const TValue* got = first ? first.Get() : &out;
            EXPECT_EQ(static_cast<int64_t>(got->payload), want.number);
        }
    }
    // Asking only whether the plane can be had answers so, without a value.
    selection->ClearRanges(1);
    selection->AddRange(R(2, 2, 3, 3));
    TValue out;
    EXPECT_EQ(selection->GetProperty(0x0164C03A, &out, nullptr, true), kAskedOnly);
    EXPECT_TRUE(out.IsEmpty());
}

// The edit cell's address in the sheet's notation, and a token of the edit cell.
TEST_F(SpSelectionPropertiesTest, TheEditCellsAddressAndToken) {
    selection->AddRange(R(4, 5, 5, 6)); // D5
    TValue out;
    ASSERT_EQ(selection->GetProperty(0x0164C02A, &out, nullptr, false), 0);
    TempRef<TValue> first(
        out.Kind() == kKindList
            ? static_cast<TValueList*>(static_cast<TSimpleValue*>(&out))->NthElement(1)
            : nullptr);
    TempRef<CStr> text((first ? first.Get() : &out)->AcquireStr());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->ToUTF16(), u"D5");
    TValue token;
    ASSERT_EQ(selection->GetProperty(0x0164C01A, &token, nullptr, false), 0);
    EXPECT_FALSE(token.IsEmpty());
}

} // namespace

namespace {

// Scripts count the selection's cells with a merged cell counted once, and pick the cells in
// order, columns fastest, the merged cell as a whole.
TEST_F(SpSelectionPropertiesTest, ScriptsCountAndPickCellsWithMergedCellsOnce) {
    TRefRange u;
    u.InitFrom(R(1, 1, 3, 2)); // A1:B1 merged
    sheet->CreateUnionList()->AddReference(u);
    selection->AddRange(R(1, 1, 3, 3)); // A1:B2
    const auto count = [&](uint32_t kind) {
        TTokCountParams p{nullptr, kind, -1};
        EXPECT_EQ(selection->TokenAccessor(kTokRequestCount, &p), 0);
        return p.count;
    };
    EXPECT_EQ(count(0x01653840), 3); // cells
    EXPECT_EQ(count(0x01652840), 2); // columns
    EXPECT_EQ(count(0x01653040), 2); // rows
    EXPECT_EQ(count(0x01659840), 1); // ranges
    const struct {
        int32_t position;
        uint32_t type;
        T3DRange element;
    } cases[] = {
        {1, 0x01659840, R(1, 1, 3, 2)},
        {2, 0x01653840, R(1, 2, 2, 3)},
        {3, 0x01653840, R(2, 2, 3, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        TValue index(kTypeInt32, static_cast<uintptr_t>(c.position));
        TValue result;
        TTokGetElementParams p{};
        p.elementClass = 0x01653840;
        p.keyForm = kKeyFormIndex;
        p.keyData = &index;
        p.result = &result;
        ASSERT_EQ(selection->TokenAccessor(kTokRequestGetElement, &p), 0);
        ASSERT_TRUE(TToken::IsToken(&result));
        const TValue* part = static_cast<TToken*>(&result)->PartCode();
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->Type(), c.type);
        T3DRange got;
        std::memcpy(&got, reinterpret_cast<const void*>(part->payload), sizeof got);
        EXPECT_TRUE(got == c.element);
    }
}

} // namespace
