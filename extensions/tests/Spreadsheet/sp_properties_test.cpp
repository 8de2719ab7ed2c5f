// The sheet's property setter and the properties of a range's columns and rows: the dispatch
// by target and tag, what goes to the base class, the change notice over the changed area, and
// the answers gathered from the forms of many lines.
#include "components/kernel/containers.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/gradient_fill.h"
#include "graphics/values/colour.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "extensions/Spreadsheet/contents/col_row_form_state.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/name_dict.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/model/plane_list.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "graphics/tests/gdiplus/offscreen_focus.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/undo/undo_behavior.h"
#include "extensions/tests/Spreadsheet/ref_parser_support.h"
#include "extensions/tests/Spreadsheet/sheet_cluster.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"
#include "word/small_text.h"
#include "core/kernel/application_hooks.h"
#include "text/styles/char_style.h"
#include "text/style_records/style_bits.h"
#include "text/styles/std_style_commands.h"
#include "text/styles/font_descriptor.h"
#include "core/dictionaries/tagged_access.h"
#include "text/tests/styles/fake_fonts.h"
#include "text/styles/text_styles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kShowGrid = 0x0146086A;
constexpr uint32_t kShownPlane = 0x0164C03A;
constexpr uint32_t kCellContents = 0x0007D0CA;
constexpr uint32_t kOneValue = 0x0007D19A;
constexpr uint32_t kSetColumnWidth = 0x014608CA;
constexpr uint32_t kCellSizes = 0x015FA04A;

class SpPropertiesTest : public SheetDispatchTest {
protected:
    SpPropertiesTest() : SheetDispatchTest(false) {}
    static TValue Range(const T3DRange& r) { return TValue(kTypeT3DRange, &r, sizeof r, false); }
    std::vector<uint32_t> Answer(const T3DRange& r, bool rows, uint32_t tag, int32_t* status) {
        const TColRowFormState state = GetCRProperties(sheet, r, rows);
        TValueList out;
        out.SetList(4);
        *status = state.GetProperty(tag, &out);
        std::vector<uint32_t> got;
        for (int32_t i = 1; i <= out.ElementCount(); ++i) {
            TValue* v = out.NthElement(i);
            got.push_back(static_cast<uint32_t>(v->payload));
            types.push_back(v->Type());
            v->Release();
        }
        return got;
    }
    void SetColumnForm(int16_t col, Fixed size, uint16_t flags) {
        TColRowForm f;
        sheet->GetColRowForm(col, false, &f, false);
        f.size = size;
        f.flags = flags;
        sheet->SetColRowForm(col, static_cast<int16_t>(col + 1), false, f);
    }

    std::vector<uint32_t> types;
};

TEST_F(SpPropertiesTest, EqualWidthsAnswerOneValueAndDifferentWidthsOneAndTwo) {
    const T3DRange cols = T3DRange::Of(1, kSpWholeStart, 1, 4, kSpWholeEnd, 2);
    int32_t status = 0;
    const std::vector<uint32_t> same = Answer(cols, false, kPropColumnWidth, &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0], static_cast<uint32_t>(sheet->GetWidth(1, false)));
    EXPECT_EQ(types[0], kTypeColumnSize);
    SetColumnForm(2, 99 * kFixedOne, 0);
    EXPECT_EQ(Answer(cols, false, kPropColumnWidth, &status), (std::vector<uint32_t>{1, 2}));
}

TEST_F(SpPropertiesTest, SizeModesBreaksAndRefusedTags) {
    const T3DRange cols = T3DRange::Of(1, kSpWholeStart, 1, 3, kSpWholeEnd, 2);
    SetColumnForm(1, 50 * kFixedOne, 0);
    SetColumnForm(2, 50 * kFixedOne, kColRowAutomatic | kColRowPageBreak);
    int32_t status = 0;
    EXPECT_EQ(Answer(cols, false, kPropColumnSizeMode, &status),
              (std::vector<uint32_t>{kSizeModeFixed, kSizeModeAuto}));
    // Both states occur, then the first line's own flag 8 (clear).
    EXPECT_EQ(Answer(cols, false, kPropPageBreak, &status), (std::vector<uint32_t>{0, 1, 0}));
    EXPECT_EQ(Answer(cols, false, 0x12345678, &status), std::vector<uint32_t>{});
    EXPECT_EQ(status, kStatusPropertyRefused);
}

TEST_F(SpPropertiesTest, TheGridFlagAndThePlaneGoToTheBaseClassWhenRefused) {
    const TValue on(kTypeBoolean, static_cast<uintptr_t>(1)), off(kTypeBoolean, uintptr_t{0});
    const TValue target = Range(T3DRange::Of(1, 1, 1, 2, 2, 2));
    EXPECT_EQ(sheet->SetProperty(kShowGrid, &off, &target), 0);
    EXPECT_EQ(sheet->SetProperty(kShowGrid, &on, &target), kStatusSpRepaired);
    EXPECT_TRUE(sheet->SpreadsheetFlags() & kSpFlagShowGrid);
    // Without a target an unchanged flag is refused and the base class answers.
    EXPECT_EQ(sheet->SetProperty(kShowGrid, &on, nullptr),
              sheet->CMivoComponent::SetProperty(kShowGrid, &on, nullptr));
    const TValue zero(kTypeInt16, uintptr_t{0});
    EXPECT_EQ(sheet->SetProperty(kShownPlane, &zero, nullptr),
              sheet->CMivoComponent::SetProperty(kShownPlane, &zero, nullptr));
}

TEST_F(SpPropertiesTest, WholeSheetFlagsAnswerAChangeOnceAndTheSheetShownAgain) {
    const TValue on(kTypeBoolean, static_cast<uintptr_t>(1)), off(kTypeBoolean, uintptr_t{0});
    struct Case {
        uint32_t tag;
        uint32_t bit;
        int32_t answer; // of the change itself
    };
    const Case cases[] = {
        {0x014548DA, 0x20, kStatusSpRepaired},     {0x0164523A, 0x20, kStatusSpRepaired},
        {0x0164503A, 0x02, kStatusSpCellsChanged}, {0x0164504A, 0x08, kStatusSpCellsChanged},
        {0x0164505A, 0x04, kStatusSpCellsChanged}, {0x0164510A, 0x80, kStatusSpRepaired},
        {0x016451DA, 0x40, kStatusSpRepaired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(sheet->SetWholeSpProperty(c.tag, &on), c.answer);
        EXPECT_TRUE(sheet->SpreadsheetFlags() & c.bit);
        EXPECT_EQ(sheet->SetWholeSpProperty(c.tag, &on), 0);
        // Through the setter the sheet shown again is a change.
        EXPECT_EQ(sheet->SetProperty(c.tag, &off, nullptr), kStatusSpRepaired);
        EXPECT_FALSE(sheet->SpreadsheetFlags() & c.bit);
    }
    // Shown as printed, the print flags show the whole sheet again.
    document->SetShowAsPrinted(true);
    EXPECT_EQ(sheet->SetWholeSpProperty(0x0164510A, &on), kStatusSpCellsChanged);
    document->SetShowAsPrinted(false);
    // Accepted without effect, refused, unknown.
    const uint32_t before = sheet->SpreadsheetFlags();
    EXPECT_EQ(sheet->SetWholeSpProperty(0x016451FA, &on), 0);
    EXPECT_EQ(sheet->SetWholeSpProperty(0x0164521A, &on), 0);
    EXPECT_EQ(sheet->SetWholeSpProperty(0x014608BA, &on), kStatusPropertyRefused);
    EXPECT_EQ(sheet->SetWholeSpProperty(0x12345678, &on), kStatusPropertyRefused);
    EXPECT_EQ(sheet->SpreadsheetFlags(), before);
}

TEST_F(SpPropertiesTest, TheVisibilityOfCellContentsTakesThreeValues) {
    constexpr uint32_t kVisibility = 0x016450EA;
    const auto code = [](uint32_t c) {
        return TValue(kTypeEnumeration, static_cast<uintptr_t>(c));
    };
    struct Case {
        uint32_t value;
        int32_t answer;
        uint32_t bits;
    };
    const Case cases[] = {
        {0x6E6F5768, kStatusSpCellsChanged, 0x300}, // 'noWh'
        {0x6E6F5768, 0, 0x300},
        {0x6F6E5363, kStatusSpCellsChanged, 0x100}, // 'onSc'
        {0x6F536950, kStatusSpCellsChanged, 0},     // 'oSiP'
        {0x61626364, kStatusPropertyRefused, 0},    // any other
    };
    for (const Case& c : cases) {
        const TValue v = code(c.value);
        EXPECT_EQ(sheet->SetWholeSpProperty(kVisibility, &v), c.answer);
        EXPECT_EQ(sheet->SpreadsheetFlags() & 0x300u, c.bits);
    }
}

TEST_F(SpPropertiesTest, CellStylePropertiesReachEveryCellOfTheRangeInOneUndoStep) {
    // Zero values left empty: a cell-style switch that every cell takes (the wrap flag is
    // for multi-line cells only).
    constexpr uint32_t kWrap = kPropZeroAsEmpty;
    constexpr uint32_t kStyleWrap = kStyleZeroAsEmpty;
    const TValue on(kTypeBoolean, static_cast<uintptr_t>(1));
    const TValue target = Range(T3DRange::Of(2, 2, 1, 4, 4, 2)); // B2:C3
    TRangeList b2(T3DRange::Of(2, 2, 1, 3, 3, 2));
    sheet->CreateCellStyleMatrixList(nullptr);
    CSpMatrixCellStyleList* styles = sheet->CellStyleMatrixList();
    TCellStyle locked;
    locked.flags = kStyleContentsProtected;
    styles->SetRangeStyle(T3DRange::Of(3, 3, 1, 4, 4, 2), locked); // C3
    TRefRange u;
    u.InitFrom(T3DRange::Of(2, 5, 1, 4, 7, 2)); // B5:C6 merged
    sheet->CreateUnionList()->AddReference(u);
    auto* undo = new CUndoBehavior;
    sheet->AttachBehavior(undo);
    main->SetUndoGroupId(7);
    const auto flags = [&](int16_t col, int16_t row) {
        return styles->CellStyleAt({col, row, 1}).flags;
    };

    EXPECT_EQ(sheet->SetProperty(kWrap, &on, &target), kStatusSpRepaired);
    EXPECT_EQ(flags(2, 2), kStyleWrap);
    EXPECT_EQ(flags(3, 3), kStyleWrap | kStyleContentsProtected);
    EXPECT_EQ(flags(4, 4), 0u);
    // Undo is one step: the styles as they were, and again as set.
    undo->Undo();
    EXPECT_EQ(flags(2, 2), 0u);
    EXPECT_EQ(flags(3, 3), kStyleContentsProtected);
    undo->Redo();
    EXPECT_EQ(flags(3, 3), kStyleWrap | kStyleContentsProtected);
    // Set again: nothing changes.
    main->SetUndoGroupId(8);
    EXPECT_EQ(sheet->SetRangesProperty(b2, kWrap, &on, 0), 0);
    // A cell of a merged cell gives its property to the whole merged cell.
    main->SetUndoGroupId(9);
    TRangeList b5(T3DRange::Of(2, 5, 1, 3, 6, 2));
    EXPECT_EQ(sheet->SetRangesProperty(b5, kWrap, &on, 0), kStatusSpRepaired);
    EXPECT_EQ(flags(3, 6), kStyleWrap);
    undo->Undo();
    EXPECT_EQ(flags(3, 6), 0u);
    EXPECT_EQ(flags(2, 2), kStyleWrap);

    // No cell here is multi-line: the wrap flag reaches none of them.
    EXPECT_EQ(sheet->SetProperty(0x0147552A, &on, &target), 0);
    EXPECT_EQ(flags(2, 2) & ::kStyleWrap, 0u);
    // Entry kinds are four codes; anything else is thrown back.
    const TValue text(kTypeEnumeration, static_cast<uintptr_t>(0x54657874)); // 'Text'
    const TValue bad(kTypeEnumeration, static_cast<uintptr_t>(0x61626364));
    EXPECT_EQ(sheet->SetRangesProperty(b2, 0x016451CA, &text, 0), kStatusSpRepaired);
    EXPECT_EQ(flags(2, 2) & kStyleValueTypeMask, kStyleValueTypeText);
    try {
        sheet->SetRangesProperty(b2, 0x016451CA, &bad, 0);
        ADD_FAILURE() << "an unknown entry kind was taken";
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), static_cast<int32_t>(0x8007D118));
        e->Release();
    }
    // Text running vertically takes no baseline alignment; the cell keeps its style.
    EXPECT_EQ(sheet->SetRangesProperty(b2, 0x014608BA, &on, 0), kStatusSpRepaired);
    const uint32_t before = flags(2, 2);
    const TValue baseline(kTypeEnumeration, static_cast<uintptr_t>(0x56426173)); // 'VBas'
    EXPECT_EQ(sheet->SetRangesProperty(b2, 0x0164522A, &baseline, 0),
              kStatusCellStyleVerticalBaseline);
    EXPECT_EQ(flags(2, 2), before);
    // Protection of a master-locked document, and tags the cell styles do not keep, are left to
    // the base class.
    const TValue modf(kTypeEnumeration, static_cast<uintptr_t>(0x6D6F6466));
    document->SetMasterLock(1);
    EXPECT_EQ(sheet->SetRangesProperty(b2, 0x016450DA, &modf, 0), kStatusPropertyRefused);
    document->SetMasterLock(0);
    EXPECT_EQ(sheet->SetRangesProperty(b2, 0x12345678, &on, 0), kStatusPropertyRefused);

    undo->KillUndo();
    undo->Remove();
    undo->Release();
    main->SetUndoGroupId(0);
}

TEST_F(SpPropertiesTest, AColumnPropertyWithoutTargetCoversTheWholeSheet) {
    const TValue hidden(kTypeBoolean, static_cast<uintptr_t>(1));
    EXPECT_EQ(sheet->SetProperty(kPropColumnHidden, &hidden, nullptr), kStatusSpRepaired);
    EXPECT_TRUE(sheet->IsHiddenColRow(1, false));
    EXPECT_TRUE(sheet->IsHiddenColRow(16000, false));
    EXPECT_FALSE(sheet->IsHiddenColRow(1, true));
    // A range outside the sheet answers at once.
    const TValue outside = Range(T3DRange::Of(1, 1, 1, 16002, 2, 2));
    EXPECT_EQ(sheet->SetProperty(kPropColumnHidden, &hidden, &outside), kStatusSpBadRange);
}

TEST_F(SpPropertiesTest, TheHiddenAndSizeModeTagsNameTheirOwnAxis) {
    // As the formats, the rulers and the importers write them: 0x0164535A hides columns and
    // 0x0164534A rows; 0x0164512A is the columns' size mode and 0x0164511A the rows'.
    const TValue hidden(kTypeBoolean, static_cast<uintptr_t>(1));
    const TValue rows = Range(T3DRange::Of(kSpWholeStart, 3, 1, kSpWholeEnd, 4, 2));
    EXPECT_EQ(sheet->SetProperty(0x0164534A, &hidden, &rows), kStatusSpRepaired);
    EXPECT_TRUE(sheet->IsHiddenColRow(3, true));
    EXPECT_FALSE(sheet->IsHiddenColRow(3, false));
    const TValue columns = Range(T3DRange::Of(5, kSpWholeStart, 1, 6, kSpWholeEnd, 2));
    EXPECT_EQ(sheet->SetProperty(0x0164535A, &hidden, &columns), kStatusSpRepaired);
    EXPECT_TRUE(sheet->IsHiddenColRow(5, false));
    EXPECT_FALSE(sheet->IsHiddenColRow(5, true));
    EXPECT_EQ(kPropColumnSizeMode, 0x0164512Au);
    EXPECT_EQ(kPropRowSizeMode, 0x0164511Au);
}

TEST_F(SpPropertiesTest, EmptyContentsClearAndReportOtherValuesGoToTheBase) {
    Set({1, 1, 1}, 1);
    Set({2, 2, 1}, 2);
    const TValue target = Range(T3DRange::Of(1, 1, 1, 3, 3, 2));
    const TValue empty;
    EXPECT_EQ(sheet->SetProperty(kCellContents, &empty, &target), kStatusSpRepaired);
    EXPECT_EQ(Number({1, 1, 1}), -1);
    EXPECT_EQ(Number({2, 2, 1}), -1);
    EXPECT_EQ(sheet->LastChangedArea(), T3DRange::Of(1, 1, 1, 3, 3, 2));
    const TValue number(kTypeInt32, static_cast<uintptr_t>(3));
    EXPECT_EQ(sheet->SetProperty(kCellContents, &number, &target),
              sheet->CMivoComponent::SetProperty(kCellContents, &number, &target));
}

TEST_F(SpPropertiesTest, OneValueReachesOnlyTheFirstPlaneButTheAreaCoversAll) {
    sheet->AddPlane();
    const T3DRange r = T3DRange::Of(1, 1, 1, 3, 2, 3);
    const TValue target = Range(r);
    const double d = 7;
    const TValue seven(kTypeDouble, &d, 8, false);
    EXPECT_EQ(sheet->SetProperty(kOneValue, &seven, &target), kStatusSpRepaired);
    EXPECT_EQ(Number({1, 1, 1}), 7);
    EXPECT_EQ(Number({2, 1, 1}), 7);
    EXPECT_EQ(Number({1, 1, 2}), -1);
    EXPECT_EQ(sheet->LastChangedArea(), r);
}

TEST_F(SpPropertiesTest, AnEqualColumnWidthGivesDeltaZeroAndCellSizesCanBePosted) {
    const TValue target = Range(T3DRange::Of(2, kSpWholeStart, 1, 3, kSpWholeEnd, 2));
    const double now = static_cast<double>(sheet->GetWidth(2, false)) / kFixedOne;
    const TValue same(kTypeDouble, &now, 8, false);
    sheet->SetProperty(kSetColumnWidth, &same, &target);
    EXPECT_EQ(sheet->LastResizeDelta(), 0);
    const double wider = now + 10;
    const TValue more(kTypeDouble, &wider, 8, false);
    sheet->SetProperty(kSetColumnWidth, &more, &target);
    EXPECT_EQ(sheet->LastResizeDelta(), 10 * kFixedOne);
    EXPECT_EQ(sheet->GetWidth(2, false), static_cast<Fixed>(wider * kFixedOne));
    // While a window waits, the cell sizes are recalculated later.
    sheet->SetDeferCellSizes(true);
    const TValue cell = Range(T3DRange::Of(1, 1, 1, 2, 2, 2));
    EXPECT_EQ(sheet->SetProperty(kCellSizes, nullptr, &cell), 0);
    ASSERT_EQ(sheet->PostedNotices().size(), 1u);
    EXPECT_EQ(sheet->PostedNotices()[0].first, 0x016450B4u);
    sheet->SetDeferCellSizes(false);
}

TEST_F(SpPropertiesTest, APageBreakSetToItsStateAnswersZero) {
    const TValue target = Range(T3DRange::Of(3, kSpWholeStart, 1, 4, kSpWholeEnd, 2));
    const TValue off(kTypeBoolean, uintptr_t{0}), on(kTypeBoolean, static_cast<uintptr_t>(1));
    EXPECT_EQ(sheet->SetProperty(kPropPageBreak, &off, &target), 0);
    EXPECT_EQ(sheet->SetProperty(kPropPageBreak, &on, &target), kStatusSpRepaired);
    TColRowForm f;
    sheet->GetColRowForm(3, false, &f, false);
    EXPECT_TRUE(f.flags & kColRowPageBreak);
    const TValue block = Range(T3DRange::Of(3, 3, 1, 4, 4, 2));
    EXPECT_EQ(sheet->SetProperty(kPropPageBreak, &on, &block), kStatusSpBadAddress);
}

TEST_F(SpPropertiesTest, TextPartsOfOtherSheetsOrSeveralCellsAreRefused) {
    struct TPart {
        T3DRange range;
        int16_t start;
        int16_t length;
    };
    TPart part{T3DRange::Of(1, 1, 1, 3, 2, 2), 0, 2};
    TValue several(kTargetTextPart, &part, sizeof part, false);
    EXPECT_EQ(
        [&] {
            try {
                sheet->SetProperty(kOneValue, nullptr, &several);
            } catch (CException* e) {
                const int32_t s = (e->IsA(kCErrorExceptionClassTag)
                                       ? static_cast<CErrorException*>(e)->ErrorCode()
                                       : -1);
                e->Release();
                return s;
            }
            return 0;
        }(),
        kStatusSpBadTarget);
    RClusterItem otherCluster;
    CSpContents* other = NewSheetCluster(store, &otherCluster);
    auto* code = new TValue(kTargetTextPart, &part, sizeof part, false);
    TToken foreign(other, code);
    code->Release();
    EXPECT_EQ(
        [&] {
            try {
                sheet->SetProperty(kOneValue, nullptr, &foreign);
            } catch (CException* e) {
                const int32_t s = (e->IsA(kCErrorExceptionClassTag)
                                       ? static_cast<CErrorException*>(e)->ErrorCode()
                                       : -1);
                e->Release();
                return s;
            }
            return 0;
        }(),
        kStatusSpBadAddress);
    otherCluster.DisposeClusterObjects();
}

} // namespace

namespace {

// The error code a call throws, or 0.
template <class F>
int32_t ThrownCode(F f) {
    try {
        f();
    } catch (CException* e) {
        const int32_t s =
            e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
        e->Release();
        return s;
    }
    return 0;
}

TEST_F(SpPropertiesTest, ANameReachedByItsIndexIsRenamedAndPointedAtANewRange) {
    const TRefParserScope parsers;
    constexpr uint32_t kName = 0x0007D01A;
    constexpr uint32_t kNameTarget = 0x0145487A;
    const TValue first(kTypeSpNameElement, static_cast<uintptr_t>(1));
    const TValue costs(kTypeUnicodeText, u"Costs", 10, false);
    // Without names the sheet refuses at once.
    EXPECT_EQ(sheet->SetProperty(kName, &costs, &first), kStatusPropertyRefused);

    TRefRange named;
    named.InitFrom(T3DRange::Of(2, 2, 1, 4, 4, 2)); // B2:C3
    ASSERT_EQ(sheet->CreateMarker(named, CStr(u"Sales")), 1);
    CSpNameDict* names = sheet->NameDict(false);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(sheet->SetProperty(kName, &costs, &first), kStatusSpRepaired);
    EXPECT_EQ(names->FindName(CStr(u"Costs")), 1);
    EXPECT_EQ(names->FindName(CStr(u"Sales")), 0);
    // A value without a text renames nothing, and still answers the change.
    const T3DRange r = T3DRange::Of(1, 1, 1, 2, 2, 2);
    const TValue noText(kTypeT3DRange, &r, sizeof r, false);
    EXPECT_EQ(sheet->SetProperty(kName, &noText, &first), kStatusSpRepaired);
    EXPECT_EQ(names->FindName(CStr(u"Costs")), 1);

    // The name lost its range; its dependency stays with the reference the new text gives.
    const uint32_t entry = names->ReferenceAt(1) & kSpNameReferenceMask;
    CSpReferenceList* refs = sheet->ReferenceList();
    TRefRange broken;
    ASSERT_TRUE(refs->GetAt(static_cast<int32_t>(entry), &broken));
    broken.SetRefKind(kRefKindInvalid);
    broken.SetDependencyIndex(5);
    refs->ReplaceAt(static_cast<int32_t>(entry), broken);
    const TValue invalid(kTypeInt32, static_cast<uintptr_t>(entry | kSpNameInvalid));
    names->VReplaceAt(1, &invalid);
    const TValue text(kTypeUnicodeText, u"D4:E6", 10, false);
    EXPECT_EQ(sheet->SetProperty(kNameTarget, &text, &first), kStatusSpRepaired);
    EXPECT_EQ(names->ReferenceAt(1), entry);
    TRefRange now;
    ASSERT_TRUE(refs->GetAt(static_cast<int32_t>(entry), &now));
    EXPECT_EQ(now.range, T3DRange::Of(4, 4, 1, 6, 7, 2));
    EXPECT_EQ(now.RefKind(), kRefKindRange);
    EXPECT_EQ(now.DependencyIndex(), 5u);
    EXPECT_EQ(now.tag, broken.tag);
    // One cell reads as its range; a text that is no reference is refused and changes nothing.
    const TValue one(kTypeUnicodeText, u"B7", 4, false);
    EXPECT_EQ(sheet->SetProperty(kNameTarget, &one, &first), kStatusSpRepaired);
    ASSERT_TRUE(refs->GetAt(static_cast<int32_t>(entry), &now));
    EXPECT_EQ(now.range, T3DRange::Of(2, 7, 1, 3, 8, 2));
    for (const char16_t* bad : {u"B7 and more", u"?!"}) {
        const std::u16string s = bad;
        const TValue v(kTypeUnicodeText, s.data(), static_cast<int16_t>(s.size() * 2), false);
        EXPECT_EQ(sheet->SetProperty(kNameTarget, &v, &first), kStatusPropertyRefused);
    }
    ASSERT_TRUE(refs->GetAt(static_cast<int32_t>(entry), &now));
    EXPECT_EQ(now.range, T3DRange::Of(2, 7, 1, 3, 8, 2));
    // An index outside the names throws.
    const TValue second(kTypeSpNameElement, static_cast<uintptr_t>(2));
    EXPECT_NE(ThrownCode([&] { sheet->SetProperty(kName, &costs, &second); }), 0);
}

} // namespace

namespace {

// Cells of styled text named by address data become plain text when their text has one style
// (the styled text going); text of several styles, a selection's address and a null address
// are left alone.
TEST_F(SpPropertiesTest, StyledTextOfOneStyleBecomesPlainText) {
    constexpr uint32_t kPlainText = 0x015FA0AA;
    constexpr uint32_t kAddressData = 0x0147B000;
    // Two character styles of the document for the runs.
    CCharStyle::RegisterClass();
    auto* texts = new CTextStyles(nullptr, nullptr, 0, 0);
    texts->SetStyleDocument(document);
    document->SetTextStyles(texts);
    const CStr bodyName(u"Body"), noteName(u"Note");
    const auto body =
        static_cast<int16_t>(texts->AddStyleElement(kCCharStyleClassTag, 0, &bodyName, nullptr, 0));
    const auto note =
        static_cast<int16_t>(texts->AddStyleElement(kCCharStyleClassTag, 0, &noteName, nullptr, 0));
    CSmallText* server = sheet->CreateRichTextServer();
    ASSERT_NE(server, nullptr);
    const auto part = [&](const char16_t* text, int16_t style) {
        const uint32_t p = server->NewPart(0, 0, nullptr, false);
        const std::u16string s = text;
        const TValue v(kTypeUnicodeText, s.data(), static_cast<int16_t>(s.size() * 2), false);
        server->SetDataForPart(p, &v);
        server->SetPartStyle(p, style);
        return p;
    };
    const uint32_t one = part(u"xy", body);
    const uint32_t two = part(u"ab", body);
    server->InsertPartAfter(two, part(u"cd", note));
    ASSERT_EQ(server->NumberOfRuns(two), 2);
    const auto styled = [&](const T3DCoords& cell, uint32_t p) {
        TExtendedDataParams record;
        record.flags = kCellKindSmallText;
        record.value1 = p;
        sheet->ValueTree()->NewCell(cell, &record);
        return kAddrCell | static_cast<uint32_t>(sheet->GetValueIndex(cell));
    };
    const uint32_t first = styled({1, 1, 1}, one);
    const uint32_t second = styled({2, 1, 1}, two);
    TValueList list;
    list.SetList(4);
    for (const uint32_t address : {first, 0u, second, kAddrEditCell | 1u}) {
        TValue element(kAddressData, address);
        list.AddElement(&element, true);
    }
    const TValue none(kTypeEmpty, 0u);
    EXPECT_EQ(sheet->SetProperty(kPlainText, &none, &list), 0);
    const auto kind = [&](const T3DCoords& cell) {
        TExtendedDataParams record;
        sheet->GetCellViaIndex(sheet->GetValueIndex(cell), &record);
        const uint16_t k = record.Kind();
        FreeExtendedData(&record);
        return k;
    };
    EXPECT_EQ(kind({1, 1, 1}), kCellKindText);
    TValue text;
    sheet->GetCell({1, 1, 1}, &text);
    ASSERT_EQ(text.size, 4);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text.payload), 2), u"xy");
    EXPECT_EQ(kind({2, 1, 1}), kCellKindSmallText);
    // Without an undo step to keep it, the styled text A1 no longer names is gone.
    EXPECT_FALSE(server->PartExists(one));
    EXPECT_TRUE(server->PartExists(two));
    document->SetTextStyles(nullptr);
    texts->Release();
}

} // namespace

namespace {

// The print range is set by a token of the sheet or by a range name, stored as address data of
// a range reference, released when replaced or cleared; what names no range of this sheet is
// refused and keeps the range there was.
TEST_F(SpPropertiesTest, ThePrintRangeIsSetByATokenOrANameAndCleared) {
    constexpr uint32_t kHasPrintRange = 0x0164520A;
    constexpr uint32_t kPrintRange = 0x016452BA;
    const auto stored = [&] {
        TRefRange ref;
        return sheet->PrintRange() && sheet->ResolveAddressData(sheet->PrintRange(), &ref) > 0
                   ? ref.range
                   : T3DRange();
    };
    const T3DRange b2 = T3DRange::Of(2, 2, 1, 5, 6, 2); // B2:D5
    auto* code = new TValue(kTypeT3DRange, &b2, sizeof b2, false);
    const TToken token(sheet, code);
    code->Release();
    EXPECT_EQ(sheet->SetProperty(kPrintRange, &token, nullptr), kStatusSpRepaired);
    EXPECT_EQ(stored(), b2);
    const uint32_t first = sheet->PrintRange();

    TRefRange named;
    named.InitFrom(T3DRange::Of(7, 1, 1, 9, 3, 2)); // G1:H2
    ASSERT_EQ(sheet->CreateMarker(named, CStr(u"Area")), 1);
    const TValue name(kTypeUnicodeText, u"Area", 8, false);
    EXPECT_EQ(sheet->SetProperty(kPrintRange, &name, nullptr), kStatusSpRepaired);
    EXPECT_EQ(stored(), named.range);
    EXPECT_NE(sheet->PrintRange(), 0u);
    // The first range's reference was given back.
    TRefRange gone;
    EXPECT_FALSE(
        sheet->ReferenceList()->GetRefAt(static_cast<int32_t>(first & kAddrIndexMask), &gone) &&
        gone.range == b2);

    const TValue unknown(kTypeUnicodeText, u"None", 8, false);
    const TValue number(kTypeInt32, 5u);
    RClusterItem otherCluster;
    CSpContents* other = NewSheetCluster(store, &otherCluster);
    auto* otherCode = new TValue(kTypeT3DRange, &b2, sizeof b2, false);
    const TToken foreign(other, otherCode);
    otherCode->Release();
    for (const TValue* refused :
         {static_cast<const TValue*>(&unknown), &number, static_cast<const TValue*>(&foreign)}) {
        EXPECT_EQ(sheet->SetWholeSpProperty(kPrintRange, refused), kStatusSpBadAddress);
        EXPECT_EQ(stored(), named.range);
    }
    otherCluster.DisposeClusterObjects();

    // Asked to keep it, or to clear none, nothing changes; cleared, it is gone.
    const TValue yes(kTypeBoolean, 1u), no(kTypeBoolean, 0u);
    EXPECT_EQ(sheet->SetProperty(kHasPrintRange, &yes, nullptr), 0);
    EXPECT_EQ(stored(), named.range);
    EXPECT_EQ(sheet->SetProperty(kHasPrintRange, &no, nullptr), kStatusSpRepaired);
    EXPECT_EQ(sheet->PrintRange(), 0u);
    EXPECT_EQ(sheet->SetProperty(kHasPrintRange, &no, nullptr), 0);
    const TValue empty;
    EXPECT_EQ(sheet->SetProperty(kPrintRange, &token, nullptr), kStatusSpRepaired);
    EXPECT_EQ(sheet->SetProperty(kPrintRange, &empty, nullptr), kStatusSpRepaired);
    EXPECT_EQ(sheet->PrintRange(), 0u);
}

} // namespace

namespace {

// A changed property of the whole sheet reaches the sheet's selections; connecting the
// containers marks each plain container's record connected with the end cell it shows.
TEST_F(SpPropertiesTest, WholeSheetChangesReachTheSelectionsAndContainersAreConnected) {
    auto* selection = new CSpSelection(sheet, 0, nullptr, 0);
    sheet->SetSelections(selection);
    constexpr uint32_t kConnect = 0x0146F81A;
    const TValue on(kTypeBoolean, static_cast<uintptr_t>(1)), off(kTypeBoolean, uintptr_t{0});
    EXPECT_EQ(sheet->SetProperty(0x0164503A, &on, nullptr), kStatusSpRepaired);
    EXPECT_EQ(selection->LastSheetProperty(), 0x0164503Au);
    // A flag at its value changes nothing and tells no one.
    EXPECT_EQ(sheet->SetProperty(0x0164504A, &off, nullptr), 0);
    EXPECT_EQ(selection->LastSheetProperty(), 0x0164503Au);

    // Without containers there is nothing to connect.
    EXPECT_EQ(sheet->SetWholeSpProperty(kConnect, &on), 0);
    EXPECT_EQ(selection->LastSheetProperty(), 0x0164503Au);
    CContainers* list = sheet->MakeContainers(kTypeSpContainerData);
    TSpContainerData record;
    record.plane = 1;
    record.start = T2DCoords{3, 2};
    uint8_t element[2 + sizeof record] = {}; // the flag word, then the sheet's record
    std::memcpy(element + 2, &record, sizeof record);
    ASSERT_EQ(list->InsertBefore(1, nullptr, element, sizeof element, true), 1);
    EXPECT_EQ(sheet->SetWholeSpProperty(kConnect, &on), kStatusSpRepaired);
    EXPECT_EQ(selection->LastSheetProperty(), kConnect);
    TSpContainerData now;
    ASSERT_TRUE(sheet->ContainerRecord(1, &now));
    EXPECT_EQ(now.flags, kSpContainerConnected);
    // A container without host has no extent: its cells end where they start.
    EXPECT_EQ(now.end, T3DCoords(3, 2, 0));
    bool connected = false;
    EXPECT_EQ(sheet->ContainerConnected(1, &connected), 0);
    EXPECT_TRUE(connected);
    // Asked again, the state stands and the answer is still the change.
    EXPECT_EQ(sheet->ConnectToContainer(1, true), kStatusSpRepaired);
    EXPECT_EQ(sheet->ConnectToContainer(1, false), kStatusSpRepaired);
    ASSERT_TRUE(sheet->ContainerRecord(1, &now));
    EXPECT_EQ(now.flags, 0);
    EXPECT_EQ(now.end, T3DCoords());
    EXPECT_EQ(now.start, (T2DCoords{3, 2}));
    EXPECT_EQ(sheet->ConnectToContainer(2, true), kStatusPropertyRefused);
    EXPECT_EQ(sheet->ContainerConnected(0, &connected), kStatusSpNotHandledContainer);

    // The lines a connected container's extent covers: what is left shows one line more
    // when it reaches the rest.
    const Fixed w = sheet->GetWidth(1, false);
    EXPECT_EQ(sheet->EndOfExtent(1, 2 * w + w / 2, false, w), 3);
    EXPECT_EQ(sheet->EndOfExtent(1, 2 * w + w / 2, false, w / 2), 4);
    const Fixed h = sheet->GetWidth(1, true);
    EXPECT_EQ(sheet->EndOfExtent(15999, 5 * h, true, 1), kSpEndLine);

    selection->DisconnectFromOwner();
    selection->Release();
}

} // namespace

namespace {

// A character property of the document's text styles gives every cell style of the range the
// variant of its text style with the property, in one undo step; the styled texts of the range
// take it too: one of a single style becomes plain text, one of two styles keeps both changed.
// Cells outside the range and the named styles stay as they were.
TEST_F(SpPropertiesTest, CharacterPropertiesReachTheCellsTextStylesAndStyledTexts) {
    CCharStyle::RegisterClass();
    auto* texts = new CTextStyles(nullptr, nullptr, 0, 0);
    texts->SetStyleDocument(document);
    document->SetTextStyles(texts);
    const CStr bodyName(u"Body"), noteName(u"Note");
    const int32_t body = texts->AddStyleElement(kCCharStyleClassTag, 0, &bodyName, nullptr, 0);
    const int32_t note = texts->AddStyleElement(kCCharStyleClassTag, 0, &noteName, nullptr, 0);
    const auto sizeOf = [&](int32_t index) {
        auto* style = dynamic_cast<CCharStyle*>(texts->StyleAt(index, kCCharStyleClassTag));
        return style ? const_cast<RStyle&>(style->GetStyleInfo(0)->style).GetSize() : -1;
    };
    const Fixed bodySize = sizeOf(body);
    sheet->CreateCellStyleMatrixList(nullptr);
    CSpMatrixCellStyleList* styles = sheet->CellStyleMatrixList();
    TCellStyle plain;
    plain.charStyle = static_cast<int16_t>(body);
    styles->SetDefault(plain);
    CSmallText* server = sheet->CreateRichTextServer();
    const auto part = [&](const char16_t* text, int16_t style) {
        const uint32_t p = server->NewPart(0, 0, nullptr, false);
        const std::u16string s = text;
        const TValue v(kTypeUnicodeText, s.data(), static_cast<int16_t>(s.size() * 2), false);
        server->SetDataForPart(p, &v);
        server->SetPartStyle(p, style);
        return p;
    };
    const uint32_t one = part(u"xy", static_cast<int16_t>(body));
    const uint32_t two = part(u"ab", static_cast<int16_t>(body));
    server->InsertPartAfter(two, part(u"cd", static_cast<int16_t>(note)));
    const uint32_t outside = part(u"zz", static_cast<int16_t>(body));
    const auto styled = [&](const T3DCoords& cell, uint32_t p) {
        TExtendedDataParams record;
        record.flags = kCellKindSmallText;
        record.value1 = p;
        sheet->ValueTree()->NewCell(cell, &record);
    };
    styled({2, 2, 1}, one);
    styled({3, 2, 1}, two);
    styled({5, 5, 1}, outside);
    const auto kind = [&](const T3DCoords& cell) {
        TExtendedDataParams record;
        sheet->GetCellViaIndex(sheet->GetValueIndex(cell), &record);
        const uint16_t k = record.Kind();
        FreeExtendedData(&record);
        return k;
    };
    auto* undo = new CUndoBehavior;
    sheet->AttachBehavior(undo);
    main->SetUndoGroupId(7);

    const TValue size(kTypePoints, static_cast<uintptr_t>(0x140000)); // 20 points
    const TRangeList b2c3(T3DRange::Of(2, 2, 1, 4, 4, 2));
    EXPECT_EQ(sheet->SetRangesProperty(b2c3, kCharPropSize, &size, 0), kStatusSpRepaired);
    const int16_t variant = styles->CellStyleAt({2, 2, 1}).charStyle;
    EXPECT_NE(variant, body);
    EXPECT_EQ(sizeOf(variant), 0x140000);
    EXPECT_EQ(styles->CellStyleAt({3, 3, 1}).charStyle, variant);
    EXPECT_EQ(styles->CellStyleAt({4, 4, 1}).charStyle, body);
    EXPECT_EQ(sizeOf(body), bodySize);
    // B2's text of one style is plain text now; C2 keeps its two styles, both changed.
    EXPECT_EQ(kind({2, 2, 1}), kCellKindText);
    TValue text;
    sheet->GetCell({2, 2, 1}, &text);
    ASSERT_EQ(text.size, 4);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text.payload), 2), u"xy");
    EXPECT_EQ(kind({3, 2, 1}), kCellKindSmallText);
    const std::vector<CSmallText::TRun> runs = server->Runs(two);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].style, variant);
    EXPECT_NE(runs[1].style, note);
    EXPECT_EQ(sizeOf(runs[1].style), 0x140000);
    EXPECT_EQ(server->Runs(outside)[0].style, body);
    EXPECT_EQ(kind({5, 5, 1}), kCellKindSmallText);
    // Undo gives the cells their text style back; the variant stays usable for redo.
    undo->Undo();
    EXPECT_EQ(styles->CellStyleAt({2, 2, 1}).charStyle, body);
    undo->Redo();
    EXPECT_EQ(styles->CellStyleAt({2, 2, 1}).charStyle, variant);
    EXPECT_EQ(sizeOf(variant), 0x140000);
    // A tag the text styles do not know goes on to the base class.
    EXPECT_EQ(sheet->SetRangesProperty(b2c3, 0x12345678, &size, 0), kStatusPropertyRefused);

    undo->KillUndo();
    undo->Remove();
    undo->Release();
    main->SetUndoGroupId(0);
    document->SetTextStyles(nullptr);
    texts->Release();
}

} // namespace

namespace {

// The application as the rest of the program sees it, with the symbol-font mapping setting
// `mode`; the setting read before is forgotten on both ends.
class TSymbolMappingHooks final : public IApplicationHooks {
public:
    explicit TSymbolMappingHooks(uint32_t mode) : next(gApplicationHooks), mode(mode) {
        gApplicationHooks = this;
        ForgetMappingForSymbolFontsState();
    }
    ~TSymbolMappingHooks() {
        gApplicationHooks = next;
        ForgetMappingForSymbolFontsState();
    }
    TSymbolMappingHooks(const TSymbolMappingHooks&) = delete;
    TSymbolMappingHooks& operator=(const TSymbolMappingHooks&) = delete;
    CObject* Application() override { return next ? next->Application() : nullptr; }
    int AlertLevel() override { return next ? next->AlertLevel() : kDefaultAlertLevel; }
    int32_t GetPropertyPreference(uint32_t property, TValue* into) override {
        if (property == kPrefSymbolFontMapping) {
            into->Set(kTypeEnumeration, static_cast<uintptr_t>(mode));
            return 0;
        }
        return next ? next->GetPropertyPreference(property, into) : kStatusNoPreferences;
    }
    void PoseAlert(uint32_t id, const CStr* text, CObject* context, bool flag) override {
        if (next) next->PoseAlert(id, text, context, flag);
    }
    void SetWhyInfo(CException* exception, TMessage* message) override {
        if (next) next->SetWhyInfo(exception, message);
    }
    void PostNotification(TMessage* message, CObject* receiver) override {
        if (next) next->PostNotification(message, receiver);
    }
    void RemoveNotis(CObject* sender, CObject* receiver) override {
        if (next) next->RemoveNotis(sender, receiver);
    }

private:
    IApplicationHooks* next;
    uint32_t mode;
};

// Giving cells a symbol font maps the characters of their texts to the font's encoding when the
// setting says yes: the text cells of the range are mapped (a to z become A to Z with the test
// font), a formula and cells outside the range are not; with the setting no, or while it asks
// and no product application is there to ask, nothing is mapped. The cells take the font
// either way.
TEST_F(SpPropertiesTest, ASymbolFontMapsTheTextsOfTheRangeWhenTheSettingSaysYes) {
    CCharStyle::RegisterClass();
    CFontDescriptor::RegisterClass();
    text_test::TRegisteredFakeFonts fonts;
    for (auto& face : fonts.fonts->faces)
        face->mapsCharacters = face->symbol;
    auto* texts = new CTextStyles(nullptr, nullptr, 0, 0);
    texts->SetStyleDocument(document);
    document->SetTextStyles(texts);
    const CStr bodyName(u"Body");
    const int32_t body = texts->AddStyleElement(kCCharStyleClassTag, 0, &bodyName, nullptr, 0);
    sheet->CreateCellStyleMatrixList(nullptr);
    TCellStyle plain;
    plain.charStyle = static_cast<int16_t>(body);
    sheet->CellStyleMatrixList()->SetDefault(plain);
    const auto put = [&](const T3DCoords& cell, const std::u16string& s) {
        const TValue v(kTypeUnicodeText, s.data(), static_cast<int16_t>(s.size() * 2), false);
        sheet->SetCellValue(cell, &v);
    };
    const auto text = [&](const T3DCoords& cell) {
        TValue v;
        sheet->GetCell(cell, &v);
        if (v.Type() != kTypeUnicodeText) return std::u16string(u"?");
        return std::u16string(reinterpret_cast<const char16_t*>(v.payload), v.size / 2);
    };
    text_test::TFontName symbol(u"Symbol");
    const TRangeList b2c3(T3DRange::Of(2, 2, 1, 4, 4, 2));
    struct Case {
        uint32_t mode;
        const char16_t* mapped;
    };
    const Case cases[] = {{0x6E6F2020, u"abc1"},  // 'no  '
                          {0x61736B20, u"abc1"},  // 'ask ': nobody to ask here
                          {0x79657320, u"ABC1"}}; // 'yes '
    for (const Case& c : cases) {
        put({2, 2, 1}, u"abc1");
        put({3, 3, 1}, u"xy");
        put({5, 5, 1}, u"out");
        TSymbolMappingHooks hooks(c.mode);
        EXPECT_EQ(sheet->SetRangesProperty(b2c3, kCharPropFont, &symbol.value, 0),
                  kStatusSpRepaired)
            << std::hex << c.mode;
        EXPECT_EQ(text({2, 2, 1}), c.mapped) << std::hex << c.mode;
        EXPECT_EQ(text({3, 3, 1}), c.mode == 0x79657320 ? u"XY" : u"xy");
        EXPECT_EQ(text({5, 5, 1}), u"out");
        EXPECT_NE(sheet->CellStyleMatrixList()->CellStyleAt({2, 2, 1}).charStyle, body);
        EXPECT_EQ(sheet->CellStyleMatrixList()->CellStyleAt({5, 5, 1}).charStyle, body);
        // The next case starts from the plain style again.
        sheet->CellStyleMatrixList()->PutPatches({});
    }
    // Cells that have the symbol font already: a text put in since is re-encoded when the font
    // is given again, a change the document counts (a quit asks) and Edit > Undo takes back.
    {
        TSymbolMappingHooks hooks(0x79657320); // 'yes '
        EXPECT_EQ(sheet->SetRangesProperty(b2c3, kCharPropFont, &symbol.value, 0),
                  kStatusSpRepaired);
        put({3, 3, 1}, u"xy");
        auto* undo = new CUndoBehavior;
        sheet->AttachBehavior(undo);
        main->SetUndoGroupId(7);
        document->DocuResetDirty();
        EXPECT_EQ(sheet->SetRangesProperty(b2c3, kCharPropFont, &symbol.value, 0),
                  kStatusSpRepaired);
        EXPECT_EQ(text({3, 3, 1}), u"XY");
        EXPECT_GT(document->ChangeCount(), 0) << "asks to be saved";
        EXPECT_EQ(undo->StepGroup(), 7) << "an undo step";
        undo->Undo();
        EXPECT_EQ(text({3, 3, 1}), u"xy") << "undone";
        undo->KillUndo();
        undo->Remove();
        undo->Release();
        main->SetUndoGroupId(0);
    }
    document->SetTextStyles(nullptr);
    texts->Release();
}

} // namespace

namespace {

// A new entry kind gives the cells of the range its value type: numbers of the text type
// become their texts, and back under the automatic type texts that read as numbers become
// numbers again; a formula, cells outside the range and protected cells of a master-locked
// document keep theirs. Undo puts the numbers back.
TEST_F(SpPropertiesTest, ANewEntryKindGivesTheCellsItsValueType) {
    sheet->CreateCellStyleMatrixList(nullptr);
    Set({2, 2, 1}, 12);
    Set({3, 2, 1}, 5);
    Set({5, 5, 1}, 7);
    TCellStyle locked;
    locked.flags = kStyleContentsProtected;
    sheet->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(3, 2, 1, 4, 3, 2), locked); // C2
    document->SetMasterLock(1);
    const auto kindAt = [&](const T3DCoords& cell) {
        TExtendedDataParams record;
        sheet->GetCellViaIndex(sheet->GetValueIndex(cell), &record);
        const uint16_t k = record.Kind();
        FreeExtendedData(&record);
        return k;
    };
    const auto textAt = [&](const T3DCoords& cell) {
        TValue v;
        sheet->GetCell(cell, &v);
        if (v.Type() != kTypeUnicodeText) return std::u16string(u"?");
        return std::u16string(reinterpret_cast<const char16_t*>(v.payload), v.size / 2);
    };
    auto* undo = new CUndoBehavior;
    sheet->AttachBehavior(undo);
    main->SetUndoGroupId(7);
    const TRangeList b2c3(T3DRange::Of(2, 2, 1, 4, 4, 2));
    const TValue text(kTypeEnumeration, static_cast<uintptr_t>(0x54657874)); // 'Text'
    EXPECT_EQ(sheet->SetRangesProperty(b2c3, 0x016451CA, &text, 0), kStatusSpRepaired);
    EXPECT_EQ(kindAt({2, 2, 1}), kCellKindText);
    EXPECT_EQ(textAt({2, 2, 1}), u"12");
    EXPECT_EQ(Number({3, 2, 1}), 5); // protected
    EXPECT_EQ(Number({5, 5, 1}), 7); // outside
    undo->Undo();
    EXPECT_EQ(Number({2, 2, 1}), 12);
    undo->Redo();
    EXPECT_EQ(textAt({2, 2, 1}), u"12");
    main->SetUndoGroupId(8);
    const TValue automatic(kTypeEnumeration, static_cast<uintptr_t>(0x4175746F)); // 'Auto'
    EXPECT_EQ(sheet->SetRangesProperty(b2c3, 0x016451CA, &automatic, 0), kStatusSpRepaired);
    EXPECT_EQ(Number({2, 2, 1}), 12);
    // Set again, nothing is left to change.
    main->SetUndoGroupId(9);
    EXPECT_EQ(sheet->SetRangesProperty(b2c3, 0x016451CA, &automatic, 0), 0);

    document->SetMasterLock(0);
    undo->KillUndo();
    undo->Remove();
    undo->Release();
    main->SetUndoGroupId(0);
}

// The alignment follows the entry kind: multi-line cells do not align 'gnrl' or 'dcAl', cells
// that stop being multi-line lose the wrap flag and 'fful' and go back from the left alignment
// they had as multi-line cells; a styled text of several lines stays multi-line.
TEST_F(SpPropertiesTest, TheAlignmentOfCellsFollowsTheirEntryKind) {
    sheet->CreateCellStyleMatrixList(nullptr);
    CSpMatrixCellStyleList* styles = sheet->CellStyleMatrixList();
    const auto one = [](T3DCoords c) {
        return T3DRange::Of(c.col, c.row, c.plane, c.col + 1, c.row + 1, c.plane + 1);
    };
    const auto style = [&](T3DCoords c, uint32_t flags) {
        TCellStyle s;
        s.flags = flags;
        styles->SetRangeStyle(one(c), s);
    };
    const auto align = [&](T3DCoords c) { return styles->CellStyleAt(c).flags & kStyleAlignMask; };
    const auto wraps = [&](T3DCoords c) {
        return (styles->CellStyleAt(c).flags & kStyleWrap) != 0;
    };
    style({1, 1, 1}, kStyleAlignGeneral);
    style({2, 1, 1}, kStyleAlignDecimal);
    style({3, 1, 1}, kStyleAlignFilled | kStyleWrap);
    style({4, 1, 1}, kStyleAlignLeft);
    // D2: a styled text of several lines (its text part plays no part here).
    TExtendedDataParams multi;
    multi.flags = kCellKindSmallText2;
    sheet->ValueTree()->NewCell({4, 2, 1}, &multi);
    const TRangeList row1(T3DRange::Of(1, 1, 1, 4, 2, 2));                      // A1:C1
    const TValue wrapped(kTypeEnumeration, static_cast<uintptr_t>(0x57547874)); // 'WTxt'
    const TValue text(kTypeEnumeration, static_cast<uintptr_t>(0x54657874));    // 'Text'
    EXPECT_EQ(sheet->SetRangesProperty(row1, 0x016451CA, &wrapped, 0), kStatusCellStyleChanged);
    EXPECT_EQ(align({1, 1, 1}), kStyleAlignLeft);
    EXPECT_EQ(align({2, 1, 1}), kStyleAlignRight);
    EXPECT_EQ(align({3, 1, 1}), kStyleAlignFilled);
    EXPECT_TRUE(wraps({3, 1, 1}));
    EXPECT_EQ(sheet->SetRangesProperty(row1, 0x016451CA, &text, 0), kStatusCellStyleChanged);
    EXPECT_EQ(align({1, 1, 1}), kStyleAlignGeneral);
    EXPECT_EQ(align({2, 1, 1}), kStyleAlignRight);
    EXPECT_EQ(align({3, 1, 1}), kStyleAlignGeneral);
    EXPECT_FALSE(wraps({3, 1, 1}));
    // D1's left alignment is its own, not one it had as a multi-line cell. D2 stays
    // multi-line (a master lock keeps its text as it is), E2 does not.
    // F2, a text whose record alone carries the wrapped type, is kept by the lock as well and
    // stays multi-line.
    const TRangeList d1e2(T3DRange::Of(4, 1, 1, 7, 3, 2));
    style({4, 2, 1},
          kStyleValueTypeWrapped | kStyleAlignLeft | kStyleWrap | kStyleContentsProtected);
    style({5, 2, 1}, kStyleValueTypeWrapped | kStyleAlignLeft | kStyleWrap);
    sheet->ValueTree()->NewCell({5, 2, 1}, &multi);
    style({6, 2, 1},
          kStyleValueTypeWrapped | kStyleAlignLeft | kStyleWrap | kStyleContentsProtected);
    TExtendedDataParams recordOnly;
    recordOnly.flags = kCellKindText;
    const T3DCoords f2{6, 2, 1};
    sheet->ValueTree()->CellData()->ChangeFlags(sheet->ValueTree()->NewCell(f2, &recordOnly),
                                                kCellValueTypeMask, kCellValueTypeMask, nullptr,
                                                &f2);
    document->SetMasterLock(1);
    EXPECT_EQ(sheet->SetRangesProperty(d1e2, 0x016451CA, &text, 0), kStatusCellStyleChanged);
    document->SetMasterLock(0);
    EXPECT_EQ(align({4, 1, 1}), kStyleAlignLeft);
    EXPECT_EQ(align({4, 2, 1}), kStyleAlignLeft);
    EXPECT_TRUE(wraps({4, 2, 1}));
    EXPECT_EQ(styles->CellStyleAt({4, 2, 1}).ValueTypeBits(), kStyleValueTypeText);
    EXPECT_EQ(align({5, 2, 1}), kStyleAlignGeneral);
    EXPECT_FALSE(wraps({5, 2, 1}));
    EXPECT_EQ(align({6, 2, 1}), kStyleAlignLeft);
    EXPECT_TRUE(wraps({6, 2, 1}));
}

// Under the wrapped entry kind a text becomes a styled text of several lines and a styled
// text one of several lines; under another kind they go back, a text of one style to a plain
// text. Undo puts the cells back.
TEST_F(SpPropertiesTest, TextsAreMultiLineExactlyUnderTheWrappedEntryKind) {
    sheet->CreateCellStyleMatrixList(nullptr);
    const auto kindAt = [&](const T3DCoords& cell) {
        TCellDataSp d;
        sheet->ValueTree()->CellData()->GetCellData(sheet->GetValueIndex(cell), &d);
        return d.flags & kCellKindMask;
    };
    // The plain text, or the styled text's characters.
    const auto textAt = [&](const T3DCoords& cell) {
        TCellDataSp d;
        sheet->ValueTree()->CellData()->GetCellData(sheet->GetValueIndex(cell), &d);
        if ((d.flags & kCellKindMask) >= kCellKindSmallText)
            return sheet->RichTextServer()->Text(d.value1);
        TValue v;
        sheet->GetCell(cell, &v);
        if (v.Type() != kTypeUnicodeText) return std::u16string(u"?");
        return std::u16string(reinterpret_cast<const char16_t*>(v.payload), v.size / 2);
    };
    const std::u16string ab = u"ab";
    TValue plain(kTypeUnicodeText, ab.data(), static_cast<uint32_t>(ab.size() * 2), false);
    ASSERT_GT(sheet->SetCellValue({1, 1, 1}, &plain), 0);
    // B1: a styled text of one style.
    CSmallText* server = sheet->CreateRichTextServer();
    const uint32_t part = server->NewPart(0, 0, nullptr, false);
    server->SetDataForPart(part, &plain);
    TExtendedDataParams styled;
    styled.flags = kCellKindSmallText;
    styled.value1 = part;
    sheet->ValueTree()->NewCell({2, 1, 1}, &styled);
    auto* undo = new CUndoBehavior;
    sheet->AttachBehavior(undo);
    main->SetUndoGroupId(7);
    const TRangeList a1b1(T3DRange::Of(1, 1, 1, 3, 2, 2));
    const TValue wrapped(kTypeEnumeration, static_cast<uintptr_t>(0x57547874)); // 'WTxt'
    const TValue text(kTypeEnumeration, static_cast<uintptr_t>(0x54657874));    // 'Text'
    EXPECT_EQ(sheet->SetRangesProperty(a1b1, 0x016451CA, &wrapped, 0), kStatusCellStyleChanged);
    EXPECT_EQ(kindAt({1, 1, 1}), kCellKindSmallText2);
    EXPECT_EQ(kindAt({2, 1, 1}), kCellKindSmallText2);
    EXPECT_EQ(textAt({1, 1, 1}), u"ab");
    undo->Undo();
    EXPECT_EQ(kindAt({1, 1, 1}), kCellKindText);
    EXPECT_EQ(kindAt({2, 1, 1}), kCellKindSmallText);
    undo->Redo();
    EXPECT_EQ(kindAt({1, 1, 1}), kCellKindSmallText2);
    main->SetUndoGroupId(8);
    EXPECT_EQ(sheet->SetRangesProperty(a1b1, 0x016451CA, &text, 0), kStatusCellStyleChanged);
    EXPECT_EQ(kindAt({1, 1, 1}), kCellKindText);
    EXPECT_EQ(kindAt({2, 1, 1}), kCellKindText);
    EXPECT_EQ(textAt({1, 1, 1}), u"ab");
    EXPECT_EQ(textAt({2, 1, 1}), u"ab");
    undo->Undo();
    EXPECT_EQ(kindAt({1, 1, 1}), kCellKindSmallText2);
    EXPECT_EQ(kindAt({2, 1, 1}), kCellKindSmallText2);
    EXPECT_EQ(textAt({2, 1, 1}), u"ab");
    undo->KillUndo();
    undo->Remove();
    undo->Release();
    main->SetUndoGroupId(0);
}

// A style change recalculates the formulas whose dependency word asks for it (its top bit
// set), and only those; a master lock keeps its protected cells as they are.
TEST_F(SpPropertiesTest, AStyleChangeRecalculatesTheFormulasThatFollowTheirCellsStyle) {
    struct TRoute final : ISpFormulaRoute {
        bool DeleteFormula(CSpContents*, uint32_t) override { return true; }
        void TriggerRecalc(CSpContents*, int32_t index, uint32_t) override {
            triggered.push_back(index);
        }
        std::vector<int32_t> triggered;
    } route;
    ISpFormulaRoute* before = sheet->SetFormulaRoute(&route);
    sheet->CreateCellStyleMatrixList(nullptr);
    Set({1, 1, 1}, 1);
    Set({2, 1, 1}, 2);
    Set({3, 1, 1}, 3);
    Set({4, 1, 1}, 4);
    CCellDataList* data = sheet->ValueTree()->CellData();
    const int32_t a1 = sheet->GetValueIndex({1, 1, 1});
    const int32_t d1 = sheet->GetValueIndex({4, 1, 1});
    data->SetDependency(a1, 0x80000005);
    data->SetDependency(sheet->GetValueIndex({2, 1, 1}), 5);
    data->SetDependency(d1, 0x80000007);
    TCellStyle fixed;
    fixed.flags = 0x80; // a cell that a master lock keeps
    sheet->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(4, 1, 1, 5, 2, 2), fixed);
    const TValue yes(kTypeBoolean, static_cast<uintptr_t>(1));
    const TRangeList row(T3DRange::Of(1, 1, 1, 5, 2, 2));
    route.triggered.clear(); // the cells' own writes
    EXPECT_EQ(sheet->SetRangesProperty(row, 0x016450FA, &yes, 0), kStatusCellStyleChanged);
    EXPECT_EQ(route.triggered, (std::vector<int32_t>{a1, d1}));
    route.triggered.clear();
    document->SetMasterLock(1);
    const TValue no(kTypeBoolean, static_cast<uintptr_t>(0));
    EXPECT_EQ(sheet->SetRangesProperty(row, 0x016450FA, &no, 0), kStatusCellStyleChanged);
    EXPECT_EQ(route.triggered, (std::vector<int32_t>{a1}));
    document->SetMasterLock(0);
    sheet->SetFormulaRoute(before);
}

// Fill properties reach the background matrix: equal fills of one call change into one
// variant, a gradient ties the cells of each range into a patch of its own, the whole sheet
// changes the default fill too, and undo puts the fills back. A selection's ranges take no
// fill property.
TEST_F(SpPropertiesTest, FillPropertiesReachTheBackgroundsAndGradientsSpanTheirRange) {
    CDrawStyleList::RegisterClass();
    auto* styles = new CDrawStyleList(nullptr, document);
    const TDirectColor blue{kColorRGB, 0, 0, 0xFFFF};
    const TDirectColor red{kColorRGB, 0xFFFF, 0, 0};
    TTaggedMallocAccess elements(0);
    elements.SetTypedData(kFillPropColor, kTypeDirectColor, &blue, sizeof blue);
    const auto fill = static_cast<int16_t>(styles->AddStyleElement(
        kCFillStyleClassTag, -2, nullptr, elements.Buffer(), elements.BufferSize()));
    ASSERT_GT(fill, 0);
    sheet->CreateBgMatrixList(fill);
    CSpMatrixBgStyleList* fills = sheet->BackgroundMatrixList();
    auto* undo = new CUndoBehavior;
    sheet->AttachBehavior(undo);
    main->SetUndoGroupId(7);

    const TValue redValue(kTypeDirectColor, &red, sizeof red, false);
    const TRangeList b2d3(T3DRange::Of(2, 2, 1, 5, 4, 2));
    EXPECT_EQ(sheet->SetRangesProperty(b2d3, kFillPropColor, &redValue, 0), kStatusStyleChanged);
    const int16_t variant = fills->BackgroundAt({2, 2, 1});
    EXPECT_NE(variant, fill);
    EXPECT_EQ(fills->BackgroundAt({4, 3, 1}), variant);
    EXPECT_EQ(fills->BackgroundAt({1, 1, 1}), fill);
    undo->Undo();
    EXPECT_EQ(fills->BackgroundAt({2, 2, 1}), fill);
    undo->Redo();
    EXPECT_EQ(fills->BackgroundAt({2, 2, 1}), variant);

    // Two ranges, two patches; the counter keeps the last id given out.
    main->SetUndoGroupId(8);
    TRangeList rows(T3DRange::Of(2, 2, 1, 4, 3, 2));
    rows.Add(T3DRange::Of(2, 3, 1, 4, 4, 2));
    const TValue radial(kTypeEnumeration, static_cast<uintptr_t>(kCodeGradientRadial));
    EXPECT_EQ(sheet->SetRangesProperty(rows, kGradientPropKind, &radial, kExtraOtherRange),
              kStatusStyleChanged);
    const auto patchAt = [&](T3DCoords c) {
        const TBackgroundPatches& p = fills->Patches();
        for (auto i = p.rbegin(); i != p.rend(); ++i)
            if (i->first.Contains(c)) return i->second.patch;
        return int16_t(0);
    };
    EXPECT_EQ(patchAt({2, 2, 1}), 1);
    EXPECT_EQ(patchAt({3, 2, 1}), 1);
    EXPECT_EQ(patchAt({2, 3, 1}), 2);
    EXPECT_EQ(patchAt({4, 3, 1}), 0); // outside both ranges, a plain fill
    EXPECT_EQ(fills->PatchCounter(), 2);
    CStyle* gradient = styles->StyleAt(fills->BackgroundAt({2, 2, 1}), 0);
    ASSERT_NE(gradient, nullptr);
    EXPECT_TRUE(gradient->IsA(kCGradientFillClassTag));

    // The whole sheet: the default fill changes as well, and undo brings it back.
    main->SetUndoGroupId(9);
    const TRangeList all(gMaxRangeSp);
    EXPECT_EQ(sheet->SetRangesProperty(all, kFillPropColor, &redValue, 0), kStatusStyleChanged);
    EXPECT_NE(fills->Default(), fill);
    EXPECT_EQ(fills->BackgroundAt({9, 9, 1}), fills->Default());
    undo->Undo();
    EXPECT_EQ(fills->Default(), fill);

    // The ranges of a selection take cell properties only.
    main->SetUndoGroupId(10);
    EXPECT_EQ(sheet->SetRangesProperty(b2d3, kFillPropColor, &redValue, kExtraSelRange),
              kStatusPropertyRefused);
    EXPECT_EQ(fills->Default(), fill);
    undo->KillUndo();
    undo->Remove();
    undo->Release();
    main->SetUndoGroupId(0);
    document->SetDrawStyleList(nullptr);
    styles->Release();
}

// The refusals of a cell style's protection bits, for the changes asked.
TEST(SpCellStyleProtection, AStyleRefusesTheChangesItsBitsProtect) {
    struct TCase {
        uint32_t flags, what, found;
        int32_t status;
    };
    const TCase cases[] = {
        {0, 0x3C0, 0, 0},
        {0x080, 0x080, 0x080, kStatusCellFormatProtected},
        {0x080, 0x100, 0, 0},
        {0x100, 0x300, 0x100, kStatusCellFormulaProtected},
        {0x180, 0x3C0, 0x180, kStatusCellFormatFormulaProtected},
        {0x380, 0x080, 0x080, kStatusCellFormatProtected},
        {0x380, 0x300, 0x300, kStatusCellProtected},
        {0x200 | kStyleWrap, 0x200, 0x200, kStatusCellProtected},
    };
    for (const TCase& c : cases) {
        TCellStyle style;
        style.flags = c.flags;
        uint32_t found = 0xFFFF;
        EXPECT_EQ(style.CheckProtection(c.what, &found), c.status) << std::hex << c.flags;
        EXPECT_EQ(found, c.found) << std::hex << c.flags;
        EXPECT_EQ(style.CheckProtection(c.what, nullptr), c.status);
    }
}

// In a master-locked document the cells whose style protects their formatting keep their fills
// and cell styles; the other cells of the ranges change, every protected part is counted in the
// note, a range that is protected throughout answers the refusal, and a later style over part
// of a protected one frees those cells again.
TEST_F(SpPropertiesTest, AMasterLockKeepsTheFormattingOfProtectedCells) {
    CDrawStyleList::RegisterClass();
    auto* styles = new CDrawStyleList(nullptr, document);
    const TDirectColor blue{kColorRGB, 0, 0, 0xFFFF};
    const TDirectColor red{kColorRGB, 0xFFFF, 0, 0};
    TTaggedMallocAccess elements(0);
    elements.SetTypedData(kFillPropColor, kTypeDirectColor, &blue, sizeof blue);
    const auto fill = static_cast<int16_t>(styles->AddStyleElement(
        kCFillStyleClassTag, -2, nullptr, elements.Buffer(), elements.BufferSize()));
    ASSERT_GT(fill, 0);
    sheet->CreateBgMatrixList(fill);
    sheet->CreateCellStyleMatrixList(nullptr);
    CSpMatrixBgStyleList* fills = sheet->BackgroundMatrixList();
    CSpMatrixCellStyleList* cellStyles = sheet->CellStyleMatrixList();
    TCellStyle kept;
    kept.flags = kStyleFormatProtected;
    cellStyles->SetRangeStyle(T3DRange::Of(3, 3, 1, 5, 5, 2), kept);         // C3:D4
    cellStyles->SetRangeStyle(T3DRange::Of(4, 4, 1, 5, 5, 2), TCellStyle{}); // D4 free again
    std::vector<T3DRange> parts;
    EXPECT_EQ(cellStyles->ProtectedParts(gMaxRangeSp, kStyleFormatProtected, &parts),
              kStatusCellFormatProtected);
    int32_t cells = 0;
    for (const T3DRange& p : parts)
        cells += (p.colEnd - p.colStart) * (p.rowEnd - p.rowStart) * (p.planeEnd - p.planeStart);
    EXPECT_EQ(cells, 3);
    EXPECT_EQ(cellStyles->ProtectedParts(gMaxRangeSp, kStyleFormulaProtected, nullptr), 0);
    // Only the styles in force count: D4's later style frees it.
    EXPECT_FALSE(cellStyles->AnyWithFlags(T3DRange::Of(4, 4, 1, 5, 5, 2), kStyleFormatProtected));
    EXPECT_TRUE(cellStyles->AnyWithFlags(T3DRange::Of(4, 3, 1, 5, 5, 2), kStyleFormatProtected));

    ASSERT_NE(gLoom, nullptr);
    TNoteCountRecord summary;
    TNoteAlert note(summary);
    TNoteAlert* previous = gLoom->SetCurrentNoteAlert(&note);
    document->SetMasterLock(1);
    const TValue redValue(kTypeDirectColor, &red, sizeof red, false);
    const TRangeList b2e5(T3DRange::Of(2, 2, 1, 6, 6, 2));
    EXPECT_EQ(sheet->SetRangesProperty(b2e5, kFillPropColor, &redValue, 0), kStatusStyleChanged);
    const int16_t variant = fills->BackgroundAt({2, 2, 1});
    EXPECT_NE(variant, fill);
    for (const T3DCoords c : {T3DCoords{3, 3, 1}, T3DCoords{4, 3, 1}, T3DCoords{3, 4, 1}})
        EXPECT_EQ(fills->BackgroundAt(c), fill) << c.col << "," << c.row;
    for (const T3DCoords c : {T3DCoords{4, 4, 1}, T3DCoords{5, 3, 1}, T3DCoords{3, 5, 1}})
        EXPECT_EQ(fills->BackgroundAt(c), variant) << c.col << "," << c.row;
    EXPECT_EQ(note.CodeAt(0), kStatusCellFormatProtected);
    EXPECT_EQ(note.CountAt(0), 3);

    // A cell-style property: the protected cells keep their styles.
    const TValue yes(kTypeBoolean, static_cast<uintptr_t>(1));
    EXPECT_EQ(sheet->SetRangesProperty(b2e5, kPropZeroAsEmpty, &yes, 0), kStatusCellStyleChanged);
    EXPECT_EQ(cellStyles->CellStyleAt({3, 3, 1}).flags, kStyleFormatProtected);
    EXPECT_TRUE(cellStyles->CellStyleAt({4, 4, 1}).flags & kStyleZeroAsEmpty);
    EXPECT_TRUE(cellStyles->CellStyleAt({2, 2, 1}).flags & kStyleZeroAsEmpty);

    // Protected throughout: the refusal, nothing changed.
    const TRangeList c3(T3DRange::Of(3, 3, 1, 4, 4, 2));
    EXPECT_EQ(sheet->SetRangesProperty(c3, kFillPropColor, &redValue, 0),
              kStatusCellFormatProtected);
    EXPECT_EQ(sheet->SetRangesProperty(c3, kPropZeroAsEmpty, &yes, 0), kStatusCellFormatProtected);
    EXPECT_EQ(fills->BackgroundAt({3, 3, 1}), fill);
    EXPECT_EQ(cellStyles->CellStyleAt({3, 3, 1}).flags, kStyleFormatProtected);
    gLoom->SetCurrentNoteAlert(previous);

    // Without the lock every cell takes it.
    document->SetMasterLock(0);
    EXPECT_EQ(sheet->SetRangesProperty(c3, kFillPropColor, &redValue, 0), kStatusStyleChanged);
    EXPECT_NE(fills->BackgroundAt({3, 3, 1}), fill);
    document->SetDrawStyleList(nullptr);
    styles->Release();
}

// A styled text made for a cell that becomes multi-line stays while an undo step can bring it
// back, and goes with the step once the cell no longer names it; a text that a cell still names
// stays.
TEST_F(SpPropertiesTest, AStyledTextOnlyAnUndoStepNamesGoesWithTheStep) {
    sheet->CreateCellStyleMatrixList(nullptr);
    const std::u16string ab = u"ab";
    TValue plain(kTypeUnicodeText, ab.data(), static_cast<uint32_t>(ab.size() * 2), false);
    ASSERT_GT(sheet->SetCellValue({1, 1, 1}, &plain), 0);
    ASSERT_GT(sheet->SetCellValue({2, 1, 1}, &plain), 0);
    const auto partAt = [&](const T3DCoords& cell) {
        TCellDataSp d;
        sheet->ValueTree()->CellData()->GetCellData(sheet->GetValueIndex(cell), &d);
        const uint16_t kind = d.flags & kCellKindMask;
        return kind == kCellKindSmallText2 ? d.value1 : 0u;
    };
    auto* undo = new CUndoBehavior;
    sheet->AttachBehavior(undo);
    const TValue wrapped(kTypeEnumeration, static_cast<uintptr_t>(0x57547874)); // 'WTxt'
    // A1 made multi-line, then undone: its text waits in the step for a redo.
    main->SetUndoGroupId(7);
    EXPECT_EQ(sheet->SetRangesProperty(TRangeList(T3DRange::Of(1, 1, 1, 2, 2, 2)), 0x016451CA,
                                       &wrapped, 0),
              kStatusCellStyleChanged);
    const uint32_t a1 = partAt({1, 1, 1});
    ASSERT_NE(a1, 0u);
    undo->Undo();
    EXPECT_EQ(partAt({1, 1, 1}), 0u);
    EXPECT_TRUE(sheet->RichTextServer()->PartExists(a1));
    undo->Redo();
    EXPECT_EQ(partAt({1, 1, 1}), a1);
    undo->Undo();
    // B1 made multi-line: the undone step goes, and A1's text with it.
    main->SetUndoGroupId(8);
    EXPECT_EQ(sheet->SetRangesProperty(TRangeList(T3DRange::Of(2, 1, 1, 3, 2, 2)), 0x016451CA,
                                       &wrapped, 0),
              kStatusCellStyleChanged);
    const uint32_t b1 = partAt({2, 1, 1});
    ASSERT_NE(b1, 0u);
    EXPECT_FALSE(sheet->RichTextServer()->PartExists(a1));
    // Dropping the steps keeps the text B1 names.
    undo->KillUndo();
    EXPECT_TRUE(sheet->RichTextServer()->PartExists(b1));
    EXPECT_EQ(sheet->RichTextServer()->Text(b1), u"ab");
    undo->Remove();
    undo->Release();
    main->SetUndoGroupId(0);
}

// The multi-line cells of a range come from their cell styles (wrapped text) and from their
// records alone; the general and decimal alignments pass them over, the justified alignments
// and the wrap flag reach only them, and the cells passed over are counted in the note.
TEST_F(SpPropertiesTest, AlignmentsForOneOrSeveralLinesReachTheirOwnCells) {
    sheet->CreateCellStyleMatrixList(nullptr);
    CSpMatrixCellStyleList* cellStyles = sheet->CellStyleMatrixList();
    TCellStyle wrapped;
    wrapped.flags = kStyleValueTypeWrapped;
    cellStyles->SetRangeStyle(T3DRange::Of(2, 2, 1, 3, 3, 2), wrapped); // B2
    Set({1, 2, 1}, 1);
    Set({3, 2, 1}, 3);
    const T3DCoords c2{3, 2, 1};
    const int32_t index = sheet->GetValueIndex(c2);
    ASSERT_GT(index, 0);
    sheet->ValueTree()->CellData()->ChangeFlags(index, kCellValueTypeMask, kCellValueTypeMask,
                                                nullptr, &c2);
    const T3DRange a2d2 = T3DRange::Of(1, 2, 1, 5, 3, 2);
    int32_t multi = -1;
    int32_t kind9 = -1;
    std::vector<T3DRange> cells;
    EXPECT_EQ(sheet->GetMultilineCells({a2d2}, &multi, &kind9, &cells), 4);
    EXPECT_EQ(multi, 2);
    EXPECT_EQ(kind9, 0);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0], T3DRange::Of(2, 2, 1, 3, 3, 2));
    EXPECT_EQ(cells[1], T3DRange::Of(3, 2, 1, 4, 3, 2));

    ASSERT_NE(gLoom, nullptr);
    const auto align = [&](T3DCoords c) {
        return cellStyles->CellStyleAt(c).flags & kStyleAlignMask;
    };
    const TRangeList row(a2d2);
    struct TCase {
        uint32_t tag, code;
        uint32_t a2, b2, c2, d2; // the alignment bits afterwards, or the wrap flag
        int32_t note, count;
    };
    const TCase cases[] = {
        {0x0147501A, 0x6463416C, 4, 0, 0, 4, static_cast<int32_t>(0x81645258), 2}, // 'dcAl'
        {0x0147501A, 0x66756C6C, 4, 5, 5, 4, static_cast<int32_t>(0x81645268), 2}, // 'full'
        {0x0147501A, 0x676E726C, 0, 5, 5, 0, static_cast<int32_t>(0x81645258), 2}, // 'gnrl'
        {0x0147501A, 0x72676874, 3, 3, 3, 3, 0, 0},                                // 'rght'
        {0x0147552A, 1, 0, kStyleWrap, kStyleWrap, 0, static_cast<int32_t>(0x81645268), 2},
    };
    for (const TCase& c : cases) {
        TNoteCountRecord summary;
        TNoteAlert note(summary);
        TNoteAlert* previous = gLoom->SetCurrentNoteAlert(&note);
        const TValue v(c.tag == 0x0147552A ? kTypeBoolean : kTypeEnumeration,
                       static_cast<uintptr_t>(c.code));
        EXPECT_EQ(sheet->SetRangesProperty(row, c.tag, &v, 0), kStatusCellStyleChanged)
            << std::hex << c.code;
        gLoom->SetCurrentNoteAlert(previous);
        const auto got = [&](T3DCoords at) {
            return c.tag == 0x0147552A ? cellStyles->CellStyleAt(at).flags & kStyleWrap : align(at);
        };
        EXPECT_EQ(got({1, 2, 1}), c.a2) << std::hex << c.code;
        EXPECT_EQ(got({2, 2, 1}), c.b2) << std::hex << c.code;
        EXPECT_EQ(got({3, 2, 1}), c.c2) << std::hex << c.code;
        EXPECT_EQ(got({4, 2, 1}), c.d2) << std::hex << c.code;
        EXPECT_EQ(note.CodeAt(0), c.note) << std::hex << c.code;
        EXPECT_EQ(note.CountAt(0), c.count) << std::hex << c.code;
    }
}

// A view draws the fills of the cells under their cells and nowhere else.
TEST_F(SpPropertiesTest, AViewDrawsTheFillsUnderTheirCells) {
    CDrawStyleList::RegisterClass();
    auto* styles = new CDrawStyleList(nullptr, document);
    const TDirectColor red{kColorRGB, 0xFFFF, 0, 0};
    TTaggedMallocAccess elements(0);
    elements.SetTypedData(kFillPropColor, kTypeDirectColor, &red, sizeof red);
    const auto fill = static_cast<int16_t>(styles->AddStyleElement(
        kCFillStyleClassTag, -2, nullptr, elements.Buffer(), elements.BufferSize()));
    ASSERT_GT(fill, 0);
    sheet->CreateBgMatrixList(0);
    sheet->BackgroundMatrixList()->SetRangeBackground(T3DRange::Of(2, 2, 1, 4, 4, 2), fill);
    auto* view = new CSpView(document, sheet, nullptr, nullptr,
                             TRect(0, 0, IntToFixed(200), IntToFixed(100)), 0, false);
    constexpr uint32_t kPaper = 0xFFFFFFFF;
    constexpr uint32_t kRed = 0xFFFF0000;
    TOffscreenFocus canvas(256, kPaper);
    view->Draw(canvas.focus, CView::kPassBefore);
    const auto middle = [&](int16_t col, int16_t row) {
        T2DRange r;
        r.colStart = col;
        r.rowStart = row;
        r.colEnd = static_cast<int16_t>(col + 1);
        r.rowEnd = static_cast<int16_t>(row + 1);
        TRect rect;
        view->RangeToRect(r, &rect);
        return canvas.Pixel(((rect.left + rect.right) / 2) >> 16,
                            ((rect.top + rect.bottom) / 2) >> 16);
    };
    EXPECT_EQ(middle(2, 2), kRed);
    EXPECT_EQ(middle(3, 3), kRed);
    EXPECT_EQ(middle(1, 1), kPaper);
    EXPECT_EQ(middle(4, 2), kPaper);
    EXPECT_EQ(middle(2, 4), kPaper);
    view->Release();
    document->SetDrawStyleList(nullptr);
    styles->Release();
}

} // namespace

namespace {

// The character formatting of the selected cells: what the Text menu, its shortcuts and the
// formatting palette set through the selection and read back from it.
class SpSelectionCharactersTest : public SpPropertiesTest {
protected:
    void SetUp() override {
        SpPropertiesTest::SetUp();
        CCharStyle::RegisterClass();
        texts = new CTextStyles(nullptr, nullptr, 0, 0);
        texts->SetStyleDocument(document);
        document->SetTextStyles(texts);
        // The document's default character style, which cells without a text style show.
        const CStr name(u"Standard");
        standard = texts->AddStyleElement(kCCharStyleClassTag, 0, &name, nullptr, 0);
        texts->SetDefaultCharStyle(standard);
        sheet->CreateCellStyleMatrixList(nullptr);
        undo = new CUndoBehavior;
        sheet->AttachBehavior(undo);
        selection = new CSpSelection(sheet, 0, nullptr, 0);
    }
    void TearDown() override {
        selection->Release();
        undo->KillUndo();
        undo->Remove();
        undo->Release();
        main->SetUndoGroupId(0);
        document->SetTextStyles(nullptr);
        texts->Release();
        SpPropertiesTest::TearDown();
    }
    void Select(const T3DRange& r) {
        selection->ClearRanges(0);
        selection->AddRange(r);
    }
    CTextStyles* texts = nullptr;
    int32_t standard = 0;
    CUndoBehavior* undo = nullptr;
    CSpSelection* selection = nullptr;
};

// The bits every selected cell has on.
uint32_t BitsOn(const TValue& answer) {
    return StyleBitsOnThroughout(answer) & (kStyleBold | kStyleItalic | kStyleUnderline);
}

TEST_F(SpSelectionCharactersTest, ARangeTakesEachCharacterPropertyInOneUndoStepAndAnswersIt) {
    const T3DRange a1b2 = T3DRange::Of(1, 1, 1, 3, 3, 2);
    Select(a1b2);
    const auto ask = [&](uint32_t tag, TValue* out) {
        out->Dispose();
        return selection->GetProperty(tag, out, nullptr, false);
    };
    // Cells without a text style of their own answer the document's default style.
    TValue answer;
    ASSERT_EQ(ask(kCharPropSize, &answer), 0);
    const uintptr_t standardSize = answer.payload;
    EXPECT_NE(standardSize, 0u);
    ASSERT_EQ(ask(kCharPropStyleBits, &answer), 0);
    EXPECT_EQ(BitsOn(answer) & (kStyleBold | kStyleItalic), 0u);

    const auto bits = [](uint32_t on, uint32_t off) {
        const TOnOffStyleBits pair{on, off};
        return TValue(kTypeOnOffStyleBits, &pair, sizeof pair, false);
    };
    struct Case {
        const char* what;
        uint32_t tag;
        TValue value;
        uint32_t bitsWanted; // for the style bits: the bits on afterwards
    };
    const Case cases[] = {
        {"bold", kCharPropStyleBits, bits(kStyleBold, 0), kStyleBold},
        {"italic too", kCharPropStyleBits, bits(kStyleItalic, 0), kStyleBold | kStyleItalic},
        {"underline, bold off", kCharPropStyleBits, bits(kStyleUnderline, kStyleBold),
         kStyleItalic | kStyleUnderline},
        {"20 points", kCharPropSize, TValue(kTypePoints, static_cast<uintptr_t>(0x140000)), 0},
    };
    int32_t group = 10;
    for (const Case& c : cases) {
        main->SetUndoGroupId(++group);
        EXPECT_GE(selection->SetProperty(c.tag, &c.value, nullptr), 0) << c.what;
        EXPECT_FALSE(undo->Undoers().empty()) << c.what << ": an undo step";
        ASSERT_EQ(ask(c.tag, &answer), 0) << c.what;
        if (c.tag == kCharPropStyleBits) {
            EXPECT_EQ(BitsOn(answer), c.bitsWanted) << c.what;
        } else {
            EXPECT_EQ(answer.payload, c.value.payload) << c.what;
        }
    }
    // Aimed at the cells' characters (a part code), a property reaches them the same way.
    const TValue characters(kTypeSelProperty, static_cast<uintptr_t>(0x00057840));
    const TValue sixteen(kTypePoints, static_cast<uintptr_t>(0x100000));
    main->SetUndoGroupId(++group);
    EXPECT_GE(selection->SetProperty(kCharPropSize, &sixteen, &characters), 0);
    answer.Dispose();
    ASSERT_EQ(selection->GetProperty(kCharPropSize, &answer, &characters, false), 0);
    EXPECT_EQ(answer.payload, 0x100000u);
    main->SetUndoGroupId(++group);
    const TValue twenty(kTypePoints, static_cast<uintptr_t>(0x140000));
    EXPECT_GE(selection->SetProperty(kCharPropSize, &twenty, nullptr), 0);
    // Every cell of the range took the same style; the cells beside it kept none.
    CSpMatrixCellStyleList* styles = sheet->CellStyleMatrixList();
    const int16_t made = styles->CellStyleAt({1, 1, 1}).charStyle;
    EXPECT_GT(made, 0);
    EXPECT_NE(made, standard);
    EXPECT_EQ(styles->CellStyleAt({2, 2, 1}).charStyle, made);
    EXPECT_EQ(styles->CellStyleAt({3, 1, 1}).charStyle, 0);
    EXPECT_EQ(styles->CellStyleAt({1, 3, 1}).charStyle, 0);
    // The standard style itself is left as it was.
    Select(T3DRange::Of(3, 3, 1, 4, 4, 2));
    ASSERT_EQ(ask(kCharPropSize, &answer), 0);
    EXPECT_EQ(answer.payload, standardSize);

    // Undo takes back the last change alone; redo makes it again.
    Select(a1b2);
    undo->Undo();
    ASSERT_EQ(ask(kCharPropSize, &answer), 0);
    EXPECT_EQ(answer.payload, 0x100000u);
    ASSERT_EQ(ask(kCharPropStyleBits, &answer), 0);
    EXPECT_EQ(BitsOn(answer), kStyleItalic | kStyleUnderline);
    undo->Redo();
    Select(a1b2);
    ASSERT_EQ(ask(kCharPropSize, &answer), 0);
    EXPECT_EQ(answer.payload, 0x140000u);
}

TEST_F(SpSelectionCharactersTest, TheFirstChangeOfPlainCellsIsUndoneToNoStyleOfTheirOwn) {
    Select(T3DRange::Of(2, 2, 1, 4, 3, 2));
    const TOnOffStyleBits bold{kStyleBold, 0};
    const TValue on(kTypeOnOffStyleBits, &bold, sizeof bold, false);
    main->SetUndoGroupId(30);
    ASSERT_GE(selection->SetProperty(kCharPropStyleBits, &on, nullptr), 0);
    CSpMatrixCellStyleList* styles = sheet->CellStyleMatrixList();
    const int16_t made = styles->CellStyleAt({2, 2, 1}).charStyle;
    ASSERT_GT(made, 0);
    EXPECT_EQ(styles->CellStyleAt({3, 2, 1}).charStyle, made);
    undo->Undo();
    EXPECT_EQ(styles->CellStyleAt({2, 2, 1}).charStyle, 0);
    EXPECT_EQ(styles->CellStyleAt({3, 2, 1}).charStyle, 0);
    TValue answer;
    ASSERT_EQ(selection->GetProperty(kCharPropStyleBits, &answer, nullptr, false), 0);
    EXPECT_EQ(BitsOn(answer), 0u);
}

// A larger size (the palette's or the Text menu's) makes the rows of the cells taller, also a
// row whose cells are empty (their own character style sets its line), and a smaller one gives
// the height back; each change is one undo step with its heights, and a row whose height was
// set by hand keeps it.
TEST_F(SpSelectionCharactersTest, RowsFollowTheSizeOfTheirCellsTextAsOneUndoStepEach) {
    const std::u16string word = u"Tall";
    const TValue text(kTypeUnicodeText, word.data(), static_cast<uint32_t>(word.size() * 2), false);
    ASSERT_GT(sheet->SetCellValue({2, 2, 1}, &text), 0); // B2
    ASSERT_GT(sheet->SetCellValue({2, 6, 1}, &text), 0); // B6, in a row set by hand
    const auto height = [&](int16_t row) { return sheet->GetWidth(row, true); };
    const Fixed standard = height(2);
    TColRowForm fixed;
    sheet->GetColRowForm(6, true, &fixed, false);
    fixed.size = standard + (4 << 16);
    fixed.flags &= ~kColRowAutomatic;
    sheet->SetColRowForm(6, 7, true, fixed);
    const auto size = [&](int32_t points, const T3DRange& r, int32_t group) {
        Select(r);
        main->SetUndoGroupId(group);
        const TValue v(kTypePoints, static_cast<uintptr_t>(points << 16));
        return selection->SetProperty(kCharPropSize, &v, nullptr);
    };
    ASSERT_GE(size(36, T3DRange::Of(2, 2, 1, 3, 5, 2), 11), 0); // B2:B4
    const Fixed tall = height(2);
    EXPECT_GE(tall, standard + (20 << 16)) << "a line of 36 points";
    EXPECT_EQ(height(3), tall) << "an empty cell's own style sets its row's line too";
    EXPECT_EQ(height(4), tall);
    EXPECT_EQ(height(1), standard);
    EXPECT_EQ(height(5), standard) << "the row below the cells";
    // Undo takes the change back with its heights, redo makes it again.
    undo->Undo();
    for (const int16_t row : {2, 3, 4})
        EXPECT_EQ(height(row), standard) << row;
    undo->Redo();
    for (const int16_t row : {2, 3, 4})
        EXPECT_EQ(height(row), tall) << row;
    ASSERT_GE(size(36, T3DRange::Of(2, 6, 1, 3, 7, 2), 12), 0); // B6
    EXPECT_EQ(height(6), fixed.size) << "a row set by hand keeps its height";
    // A smaller size gives the height back, and its undo takes it again.
    ASSERT_GE(size(9, T3DRange::Of(2, 2, 1, 3, 3, 2), 13), 0);
    EXPECT_EQ(height(2), standard);
    EXPECT_EQ(height(3), tall);
    undo->Undo();
    EXPECT_EQ(height(2), tall);
    undo->Redo();
    EXPECT_EQ(height(2), standard);
}

TEST_F(SpSelectionCharactersTest, CellsThatDifferAnswerBothAndACaretAnswersItsCell) {
    // A1 bold, B1 plain; A1:B1 selected with A1 the edit cell.
    Select(T3DRange::Of(1, 1, 1, 2, 2, 2));
    const TOnOffStyleBits bold{kStyleBold, 0};
    const TValue on(kTypeOnOffStyleBits, &bold, sizeof bold, false);
    main->SetUndoGroupId(20);
    ASSERT_GE(selection->SetProperty(kCharPropStyleBits, &on, nullptr), 0);
    selection->ClearRanges(1);
    selection->SetEditCellCoords(T3DCoords(1, 1, 1));
    selection->AddRange(T3DRange::Of(1, 1, 1, 3, 2, 2));
    TValue answer;
    ASSERT_EQ(selection->GetProperty(kCharPropStyleBits, &answer, nullptr, false), 0);
    EXPECT_EQ(BitsOn(answer), 0u) << "bold and plain";
    // Typing in A1: the caret answers A1's style alone.
    selection->PrepareEditCellText();
    selection->HandleKeyInput(nullptr);
    ASSERT_TRUE(selection->EditSessionRuns());
    answer.Dispose();
    ASSERT_EQ(selection->GetProperty(kCharPropStyleBits, &answer, nullptr, false), 0);
    EXPECT_EQ(BitsOn(answer), kStyleBold);
    selection->CancelEditSession();
}

} // namespace
