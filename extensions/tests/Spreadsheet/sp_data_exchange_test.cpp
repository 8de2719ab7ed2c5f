// What a sheet hands to the outside and takes from it: converters fill it through the importer,
// walk it span by span with its formatting, and the plain-text export writes its cells as lines
// of tab-separated texts.
#include "calc/format/format_list.h"
#include "core/kernel/exception.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/scan_value_info.h"
#include "core/kernel/message.h"
#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/value_list.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/stream_test_medium.h"
#include "extensions/Spreadsheet/contents/sp_all_iterator.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/Spreadsheet/contents/sp_text_exporter.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/matrix_iterators.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/tests/Spreadsheet/formula_sheet_fixture.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "extensions/tests/Spreadsheet/sheet_fixture.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"
#include "word/small_text.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "transfer/translator_registry/translator_registry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// A property the importer's tests set: the number format of cells.
constexpr uint32_t kPropNumberFormatTag = 0x0145A01A;

// The status the call answers, or the one it throws.
int32_t ExchangeStatusOf(const std::function<int32_t()>& call) {
    // A status that was thrown wins over one that was returned. If the call throws, `answer` is
    // still 0, so the returned value is used just when nothing was thrown.
    int32_t answer = 0;
    const int32_t thrown = ErrorStatusOf([&] { answer = call(); });
    return thrown ? thrown : answer;
}

// Wraps one range as the part of a token on the sheet. The function gives up its own reference to
// the part once the token is built, so the caller has nothing but the token to look after.
TToken SheetRangeToken(CSpContents* sheet, const T3DRange& range) {
    auto* part = new TValue(kTypeT3DRange, &range, sizeof range, false);
    TToken token(sheet, part);
    part->Release();
    return token;
}

// A token of the sheet naming the ranges one after the other.
TToken RangesToken(CSpContents* sheet, std::initializer_list<T3DRange> ranges) {
    // The ranges go into one list in the order given, and that order is the order in which the
    // export writes them. `part` lasts for one pass of the loop, so the list must not rely on its
    // address afterwards.
    auto* parts = new TValueList;
    for (const T3DRange& r : ranges) {
        TValue part(kTypeT3DRange, &r, sizeof r, false);
        parts->AddElement(&part, true);
    }
    TToken token(sheet, parts);
    parts->Release();
    return token;
}

// Goes through the range's assignment from a cell, so a caller comparing ranges doesn't have to
// work out the exclusive ends itself.
T3DRange CellRange(const T3DCoords& cell) {
    T3DRange r;
    r = cell;
    return r;
}

// The string starts with a reference that belongs to this function. It is given up after `Set`,
// which leaves the returned value as the one to keep the string alive.
TValue TextValue(const std::u16string& text) {
    CStr* s = new CStr(text.c_str());
    TValue v;
    v.Set(s, kTypeCStr);
    s->Release();
    return v;
}

// The 8 is the size in bytes of the double that is passed by address.
TValue NumberValue(double d) {
    return TValue(kTypeDouble, &d, 8, false);
}

// The text the sheet shows for the cell, empty for an empty one.
std::u16string ShownText(CSpContents* sheet, const T3DCoords& cell) {
    // Index 0 stands for a cell with no stored value, and such a cell must not be looked up. The
    // text comes from `Data2CStr`, which also gets the cell, so this is the formatted text and not
    // the raw content. The record filled on the way has to be freed here.
    const int32_t index = sheet->GetValueIndex(cell);
    if (!index) return u"";
    TExtendedDataParams record;
    sheet->GetCellViaIndex(index, &record);
    CStr text;
    sheet->Data2CStr(&record, &cell, &text);
    FreeExtendedData(&record);
    return text.ToUTF16();
}

// Reads the stored record straight from the cell data, without formatting it. The same flags word
// also carries other bits, such as the overflow directions, so it is masked before a test compares
// kinds.
uint16_t CellKindOf(CSpContents* sheet, const T3DCoords& cell) {
    const int32_t index = sheet->GetValueIndex(cell);
    if (!index) return kCellKindNone;
    TCellDataSp record;
    sheet->Tree()->CellData()->GetCellData(index, &record);
    return record.flags & kCellKindMask;
}

// Sends the translate request for the token into the stream; the status answered or thrown.
int32_t ExportToken(const TValue* token, TStream* stream) {
    // The request has two elements, the token to read from and the object to write to. Both ways
    // of failing, a returned status and a thrown one, come back as the same number through
    // `ExchangeStatusOf`.
    CSpTextExporter exporter;
    TMessage request(kMsgTranslate, nullptr, 0, 2, kElemTranslateSourceToken, kEncodeCopy, token,
                     kElemTranslateTargetObject, kEncodeObject, stream, 0u);
    return ExchangeStatusOf([&] { return exporter.Message(&request); });
}

std::string StreamBytes(const TVectorStream& stream) {
    return std::string(stream.bytes.begin(), stream.bytes.end());
}

// What the export writes for the token into a stream in memory; "failed" when it fails.
std::string ExportedText(const TValue* token) {
    // The texts the tests expect are either empty or end in a carriage return, so the word
    // "failed" can't be mistaken for a good export.
    TempRef<TVectorStream> stream(new TVectorStream);
    if (ExportToken(token, stream.Get()) != 0) return "failed";
    return StreamBytes(*stream.Get());
}

class SpImporterTest : public SheetTest {};

TEST_F(SpImporterTest, ARangeTakesItsCellsRowByRowAndACellTheFirstValue) {
    // Ten values are offered to a range of six cells, so the test also covers a list that is
    // longer than its target.
    TValueList values;
    for (int n = 1; n <= 10; ++n) {
        TValue v = NumberValue(n);
        values.AddElement(&v, true);
    }
    // For the importer, a token without a part stands for the whole sheet.
    TToken whole(sheet, nullptr);
    {
        TSpImporter importer(&whole, nullptr, false);
        // Range ends are exclusive: columns 2 to 4 and rows 2 to 3 make six cells. The values 1,
        // 2, 3 land in row 2 and 4, 5, 6 in row 3, while 7 to 10 are dropped.
        const T3DRange b2d3 = T3DRange::Of(2, 2, 1, 5, 4, 2);
        EXPECT_EQ(importer.SetImpVal(&b2d3, kImpPartRange, &values, 0, 0), 0);
        const T3DCoords f9(6, 9, 1);
        // A cell as target takes the first value of the list and does not spill, which is why the
        // cell below it, row 10, is expected to be empty.
        EXPECT_EQ(importer.SetImpVal(&f9, kImpPartCell, &values, 0, 0), 0);
        // No value at all is answered with a status of its own. The cell keeps the 1 it got from
        // the call before.
        EXPECT_EQ(importer.SetImpVal(&f9, kImpPartCell, nullptr, 0, 0), kStatusImpNoValues);
    }
    // Besides the filled cells the table looks just past the range, at column 5 and at row 4,
    // where a wrong end would leave a value.
    const struct {
        T3DCoords cell;
        std::u16string shown;
    } cells[] = {{{2, 2, 1}, u"1"}, {{3, 2, 1}, u"2"}, {{4, 2, 1}, u"3"}, {{2, 3, 1}, u"4"},
                 {{3, 3, 1}, u"5"}, {{4, 3, 1}, u"6"}, {{5, 2, 1}, u""},  {{2, 4, 1}, u""},
                 {{6, 9, 1}, u"1"}, {{6, 10, 1}, u""}};
    for (const auto& c : cells)
        EXPECT_EQ(ShownText(sheet, c.cell), c.shown) << c.cell.col << "," << c.cell.row;
}

// Rich-text parts need a sheet in a document, where its rich-text server lives.
// Rich-text parts need a sheet in a document, where its rich-text server lives, and a style
// sheet whose default paragraph style gives the parts their paragraph properties.
class SpImporterRichTextTest : public SheetDispatchTest {
protected:
    SpImporterRichTextTest() : SheetDispatchTest(false, kSpCurrentRecordFormat) {}
    void SetUp() override {
        // The base fixture has to run first, because `document` is used below to link the style
        // sheet.
        SheetDispatchTest::SetUp();
        // Both style classes are registered before any style is added, since the styles below are
        // created by their class tags.
        CCharStyle::RegisterClass();
        CParaStyle::RegisterClass();
        styles = new CTextStyles(nullptr, nullptr, 0, 0);
        styles->SetStyleDocument(document);
        document->SetTextStyles(styles);
        CStr charName(u"Body Text"), paraName(u"Body");
        const int32_t bodyText =
            styles->AddStyleElement(kCCharStyleClassTag, 0, &charName, nullptr, 0);
        // The paragraph style names its character style by index, so the character style must be
        // added first. The access object builds the property buffer that `AddStyleElement` is
        // given below, and it has to live until that call returns.
        TTaggedMallocAccess access(0);
        access.SetTypedData(kParaPropCharStyle, kTypeTextStyleRef, &bodyText, sizeof bodyText);
        styles->UseFreeAt(bodyText, true);
        styles->SetDefaultParaStyle(
            styles->AddStyleElement(kCParaStyleClassTag, 0, &paraName, access.Buffer(),
                                    static_cast<uint32_t>(access.BufferSize())));
    }
    void TearDown() override {
        // The document holds the style sheet from here on.
        styles->Release();
        SheetDispatchTest::TearDown();
    }
    // Created in `SetUp` with one reference held by the fixture, which `TearDown` gives back
    // before the base fixture is torn down.
    CTextStyles* styles = nullptr;
};

TEST_F(SpImporterRichTextTest, RichTextPartsBringTheirLayoutIntoTheirCells) {
    TToken whole(sheet, nullptr);
    TSpImporter importer(&whole, nullptr, false);
    // The parts must be made in the server the importer itself uses, because what is handed to
    // `SetImpVal` later is just a part code.
    CSmallText* server = importer.GetSmallTextComponent();
    ASSERT_NE(server, nullptr);
    // Makes an empty part, appends the text to it and returns the code by which the server knows
    // it.
    auto part = [&](const std::u16string& text) {
        const uint32_t code = server->NewPart(0, 0, nullptr, true);
        server->Concat(code, text.data(), static_cast<int32_t>(text.size()), 0);
        return code;
    };
    // Rich text travels as an integer holding the part code. The value type passed to `SetImpVal`,
    // area or line, is what tells the importer to treat that integer as a part and not as a
    // number.
    auto list = [](uint32_t code) {
        TValueList values;
        TValue v(kTypeInt32, static_cast<int32_t>(code));
        values.AddElement(&v, true);
        return values;
    };
    // A text area is laid out in a frame of 2200 points square.
    const uint32_t area = part(u"area");
    TValueList areas = list(area);
    const T3DCoords b1(2, 1, 1), c1(3, 1, 1);
    ASSERT_EQ(importer.SetImpVal(&b1, kImpPartCell, &areas, kImpValuesRichArea, 0), 0);
    EXPECT_EQ(CellKindOf(sheet, b1), kCellKindSmallText);
    TPoint size;
    server->CalcAreaSize(area, &size);
    // The size is in fixed-point units with 16 fraction bits: 0x898 is 2200, and shifted left by
    // 16 it gives 0x8980000.
    EXPECT_EQ(size, TPoint(0x8980000, 0x8980000));

    // A text of several lines, aligned right and with its wrap flag off, makes its wrapped,
    // left-aligned cell right-aligned and unwrapped.
    const uint32_t lines = part(u"one");
    // The property is set on a stretch of characters, so the code is built for the whole part,
    // from 0 to its length, which is 3 for "one".
    TempRef<TValue> code(server->BuildPartCode(lines, 0, server->NumberOfChars(lines)));
    const TValue right(kTypeEnumeration, uintptr_t{0x72676874}); // 'rght'
    EXPECT_EQ(server->SetProperty(kPropCellHorizontalAlign, &right, code.Get()), 0x3C028);
    // The cell first gets the opposite of what the text carries, wrapped and aligned left. Without
    // that, the checks on the style could pass although the import had changed nothing.
    TCellStyle wrapped;
    wrapped.flags = kStyleWrap | kStyleAlignLeft;
    importer.SetImpCellStyle(&c1, kImpPartCell, &wrapped);
    TValueList several = list(lines);
    ASSERT_EQ(importer.SetImpVal(&c1, kImpPartCell, &several, kImpValuesRichLine, 0), 0);
    EXPECT_EQ(CellKindOf(sheet, c1), kCellKindSmallText2);
    const TCellStyle now = sheet->CellStyleOf(c1);
    EXPECT_EQ(now.flags & kStyleAlignMask, kStyleAlignRight);
    EXPECT_EQ(now.flags & kStyleWrap, 0u);
    // The neighbour keeps its style.
    EXPECT_EQ(sheet->CellStyleOf(T3DCoords(4, 1, 1)).flags & kStyleAlignMask, kStyleAlignGeneral);
    // Its lines wrap within the cell's margins, where the cell places them: a right-aligned
    // line ends at the inner right, not beyond it.
    TColRowForm column, row;
    // The second argument chooses between column and row: 3 with false is the column of C1, 1 with
    // true is its row.
    sheet->GetColRowForm(3, false, &column, false);
    sheet->GetColRowForm(1, true, &row, false);
    // `size` still holds the square of the text area from above, so it is read again for this
    // part.
    server->CalcAreaSize(lines, &size);
    EXPECT_EQ(size, TPoint(column.size - column.leadMargin - column.trailMargin,
                           row.size - row.leadMargin - row.trailMargin));
}

TEST_F(SpImporterTest, TextValuesStayTextsAndTextsReadAsNumbersOnlyWhenAsked) {
    TToken whole(sheet, nullptr);
    TSpImporter importer(&whole, nullptr, false);
    // The value type and the mode work against each other. Mode 1 lets the text "42" be read as a
    // number, but `kImpValuesTexts` wins over it, as the last case shows, and it also turns the
    // number 2.5 into a text.
    struct TCase {
        T3DCoords cell;
        TValue value;
        uint32_t valueType;
        uint16_t mode;
        uint16_t kind;
    } cases[] = {
        {{1, 1, 1}, NumberValue(2.5), kImpValuesTexts, 0, kCellKindText},
        {{1, 2, 1}, NumberValue(2.5), 0, 0, kCellKindDouble},
        {{1, 3, 1}, TextValue(u"42"), 0, 1, kCellKindDouble},
        {{1, 4, 1}, TextValue(u"42"), 0, 0, kCellKindText},
        {{1, 5, 1}, TextValue(u"42"), kImpValuesTexts, 1, kCellKindText},
    };
    for (TCase& c : cases) {
        EXPECT_EQ(importer.SetImpVal(&c.cell, kImpPartCell, &c.value, c.valueType, c.mode), 0);
        EXPECT_EQ(CellKindOf(sheet, c.cell), c.kind) << c.cell.row;
    }
    // The number that was stored as a text must still show the digits of its value.
    EXPECT_EQ(ShownText(sheet, {1, 1, 1}), u"2.5");
}

TEST_F(SpImporterTest, CellsAndRangesOutsideTheSheetAreRefusedBeforeAnythingIsWritten) {
    TToken whole(sheet, nullptr);
    TSpImporter importer(&whole, nullptr, false);
    TValue one = NumberValue(1);
    // The first two cells lie on either side of the columns 1 to 16000, the third has a row below
    // 1. Planes 0 and 2 are both refused, because the sheet of this test has one plane.
    const T3DCoords cells[] = {{0, 1, 1}, {16001, 1, 1}, {1, -5, 1}, {1, 1, 0}, {1, 1, 2}};
    for (const T3DCoords& c : cells) {
        EXPECT_EQ(
            ExchangeStatusOf([&] { return importer.SetImpVal(&c, kImpPartCell, &one, 0, 0); }),
            kStatusSpRangeOutside)
            << c.col << "," << c.row << "," << c.plane;
        // Properties are checked against the sheet's bounds as well, so the same bad cell is tried
        // on both entry points.
        TValue style = NumberValue(1);
        EXPECT_EQ(ExchangeStatusOf([&] {
                      return importer.SetImpProp(&c, kImpPartCell, kPropNumberFormatTag, &style);
                  }),
                  kStatusSpRangeOutside);
    }
    // An exclusive end of 16002 takes in column 16001, one too many. The second range is turned
    // round, starting at column 3 and ending at 2, and the third starts on plane 2, which doesn't
    // exist.
    const T3DRange ranges[] = {T3DRange::Of(1, 1, 1, 16002, 2, 2), T3DRange::Of(3, 1, 1, 2, 2, 2),
                               T3DRange::Of(1, 1, 2, 2, 2, 3)};
    for (const T3DRange& r : ranges)
        EXPECT_EQ(
            ExchangeStatusOf([&] { return importer.SetImpVal(&r, kImpPartRange, &one, 0, 0); }),
            kStatusSpRangeOutside);
    // An empty tree shows that the refusals came before any value was stored, also for ranges that
    // lie partly inside the sheet.
    EXPECT_TRUE(Tree()->IsEmpty());
}

TEST_F(SpImporterTest, ATargetThatNamesNoSheetIsRefused) {
    // A plain object serves as a token's object that exists but is no sheet. The other target
    // tried is no token at all.
    auto* other = new CObject;
    TToken notASheet(other, nullptr);
    // The cast is needed so that both entries have one type. With a bare `nullptr` the element
    // type of the braced list could not be deduced.
    for (TToken* target : {&notASheet, static_cast<TToken*>(nullptr)})
        EXPECT_EQ(ExchangeStatusOf([&] {
                      // The constructor is what refuses the target, so the `return 0` is reached
                      // just when it accepts.
                      TSpImporter importer(target, nullptr, false);
                      return 0;
                  }),
                  kStatusSpBadRange);
    other->Release();
}

TEST_F(SpImporterTest, KeepingTheContentsChangesNothingBeforeTheFirstValue) {
    TValue five = NumberValue(5);
    const T3DCoords a1(1, 1, 1), b2(2, 2, 1), d4(4, 4, 1);
    for (const T3DCoords& c : {a1, b2, d4})
        sheet->SetCellValue(c, &five);
    // The range ends before column 4 and row 4, so it covers A1 and B2 but leaves D4 outside as
    // the control cell.
    TToken a1c3 = SheetRangeToken(sheet, T3DRange::Of(1, 1, 1, 4, 4, 2));
    {
        // The third argument set to true keeps the contents. The importer holds the sheet's reflow
        // lock as long as it lives, so the lock must be gone after the closing brace.
        TSpImporter importer(&a1c3, nullptr, true);
        EXPECT_TRUE(sheet->ReflowLocked());
        EXPECT_EQ(ShownText(sheet, a1), u"5");
        EXPECT_EQ(ShownText(sheet, b2), u"5");
    }
    EXPECT_FALSE(sheet->ReflowLocked());
    {
        // Without it the target range is cleared, and only it.
        TSpImporter importer(&a1c3, nullptr, false);
        // No value has been set through this importer yet, so the clearing must have happened in
        // its constructor.
        EXPECT_EQ(ShownText(sheet, a1), u"");
        EXPECT_EQ(ShownText(sheet, b2), u"");
        EXPECT_EQ(ShownText(sheet, d4), u"5");
    }
    {
        // With the whole sheet as target, the clearing also reaches D4, which the range above had
        // spared.
        TToken whole(sheet, nullptr);
        TSpImporter importer(&whole, nullptr, false);
        EXPECT_EQ(ShownText(sheet, d4), u"");
    }
}

TEST_F(SpImporterTest, ACellStyleReachesTheRangeOrTheWholeSheet) {
    TToken whole(sheet, nullptr);
    TSpImporter importer(&whole, nullptr, true);
    TCellStyle bold;
    bold.charStyle = 7;
    // This covers B2 to C3. The cell C3 is the last one inside and D4 the first one outside on the
    // diagonal, and these are the two cells the checks compare.
    const T3DRange b2c3 = T3DRange::Of(2, 2, 1, 4, 4, 2);
    importer.SetImpCellStyle(&b2c3, kImpPartRange, &bold);
    EXPECT_EQ(sheet->CellStyleOf({3, 3, 1}).charStyle, 7);
    EXPECT_EQ(sheet->CellStyleOf({4, 4, 1}).charStyle, 0);
    TCellStyle other;
    other.charStyle = 9;
    importer.SetImpCellStyle(&b2c3, 0x1234, &other); // a part of another kind does nothing
    EXPECT_EQ(sheet->CellStyleOf({3, 3, 1}).charStyle, 7);
    // No part, with part kind 0, means the whole target, so D4 takes the new style although it was
    // never named.
    importer.SetImpCellStyle(nullptr, 0, &other);
    EXPECT_EQ(sheet->CellStyleOf({4, 4, 1}).charStyle, 9);
}

// A sheet in a document that notes the parameters its properties are set with.
class TPropertySheet final : public CSpContents {
public:
    using CSpContents::CSpContents;
    // An entry is added on every call and stays empty when there is no target, so the index of an
    // entry is the number of the call. It is noted before the base class runs, which keeps it even
    // if the base class then throws.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* target) override {
        parameters.emplace_back();
        if (target) parameters.back().Set(const_cast<TValue*>(target), true);
        return CSpContents::SetProperty(tag, value, target);
    }
    // One entry per call, in call order. Tests clear it just before the calls they want to look
    // at.
    std::vector<TValue> parameters;
};

class SpImporterSubscriberTest : public FormulaSheetTest {
protected:
    void SetUp() override {
        // The base fixture provides `world`, whose container the new cluster is made in, so it
        // must be set up first.
        FormulaSheetTest::SetUp();
        CObject* placeholder = nullptr;
        // The cluster is made around a placeholder, which the sheet's constructor takes. The
        // finished sheet then replaces it as the cluster's head.
        noted = RClusterItem(world->container, &placeholder, kCSpContentsClassTag, 1);
        target = new TPropertySheet(placeholder, 0);
        noted.SetClusterHead(target, &placeholder);
        // The test gives up its own reference here and goes on using the pointer, so from now on
        // the sheet lives through its cluster. This must not move above `SetClusterHead`.
        target->Release();
        target->Initialize(nullptr, nullptr, nullptr, false, nullptr);
    }
    void TearDown() override {
        // The objects are disposed of and the item is emptied while the container still exists, so
        // both steps come before the base fixture's teardown.
        noted.DisposeClusterObjects();
        noted = RClusterItem();
        FormulaSheetTest::TearDown();
    }
    RClusterItem noted;
    // A plain pointer without a reference, good from `SetUp` until the cluster's objects are
    // disposed of.
    TPropertySheet* target = nullptr;
};

TEST_F(SpImporterSubscriberTest, ALinkedImportSubscribesAtItsFirstCallAndNamesItsSection) {
    TValue file = TextValue(u"imported.csv");
    TValue yes(kTypeBoolean, 1);
    // The request asks for a link and names the source file. The importer reads both when it is
    // constructed.
    TMessage request(kMsgTranslate, nullptr, 0, 2, kElemImpSubscribe, kEncodeCopy, &yes,
                     kElemImpSourceFile, kEncodeCopy, &file);
    TToken a1c3 = SheetRangeToken(target, T3DRange::Of(1, 1, 1, 4, 4, 2));
    TSpImporter importer(&a1c3, &request, false);
    // Constructing the importer just notes that a subscription is wanted. There is no section yet,
    // and index 0 says so.
    EXPECT_TRUE(importer.SubscriberPending());
    EXPECT_EQ(importer.SectionIndex(), 0);
    TValue one = NumberValue(1);
    const T3DCoords b2(2, 2, 1);
    // The first value is what creates the subscriber. From here on the importer has a section with
    // an index above 0.
    EXPECT_EQ(importer.SetImpVal(&b2, kImpPartCell, &one, 0, 0), 0);
    EXPECT_FALSE(importer.SubscriberPending());
    const int32_t section = importer.SectionIndex();
    ASSERT_GT(section, 0);

    TValue format = NumberValue(0);
    // Whatever was noted during setup and subscription is dropped, so that the first entry is the
    // one from the call below.
    target->parameters.clear();
    // The status is ignored on purpose: the parameter is noted before the base class handles the
    // property, and that parameter is what the test is about.
    ExchangeStatusOf(
        [&] { return importer.SetImpProp(&b2, kImpPartCell, kPropNumberFormatTag, &format); });
    ASSERT_FALSE(target->parameters.empty());
    const TValue& parameter = target->parameters.front();
    ASSERT_EQ(parameter.Type(), kImpParamRefRange);
    // The size is checked before the copy, because reading a whole `TRefRange` out of a shorter
    // payload would run past its end.
    ASSERT_GE(parameter.size, static_cast<int16_t>(sizeof(TRefRange)));
    TRefRange ref;
    std::memcpy(static_cast<void*>(&ref), reinterpret_cast<const void*>(parameter.payload),
                sizeof ref);
    // The reference names the section by its index, and its range is the cell B2 that was passed,
    // not the section's full range A1 to C3.
    EXPECT_EQ(ref.RefKind(), kRefKindSection);
    EXPECT_EQ(static_cast<int32_t>(ref.DependencyIndex()), section);
    EXPECT_TRUE(ref.range == CellRange(b2));
}

TEST_F(SpImporterSubscriberTest, AnImportWithoutLinkPassesItsPartsAsCellsAndRanges) {
    TToken whole(target, nullptr);
    TSpImporter importer(&whole, nullptr, true);
    TValue format = NumberValue(0);
    const T3DCoords b2(2, 2, 1);
    const T3DRange b2c3 = T3DRange::Of(2, 2, 1, 4, 4, 2);
    // The bytes not listed are zero. The content doesn't matter to the test, just that a part of
    // this kind arrives with its type and length unchanged.
    const uint8_t passed[kImpPassThroughBytes] = {1, 2, 3};
    // After this the entries 0 to 3 belong to the four calls below, in order: a cell, a range, a
    // pass-through part and no part.
    target->parameters.clear();
    ExchangeStatusOf(
        [&] { return importer.SetImpProp(&b2, kImpPartCell, kPropNumberFormatTag, &format); });
    ExchangeStatusOf(
        [&] { return importer.SetImpProp(&b2c3, kImpPartRange, kPropNumberFormatTag, &format); });
    ExchangeStatusOf([&] {
        return importer.SetImpProp(passed, kImpPartPassThrough, kPropNumberFormatTag, &format);
    });
    ExchangeStatusOf(
        [&] { return importer.SetImpProp(nullptr, 0, kPropNumberFormatTag, &format); });
    ASSERT_EQ(target->parameters.size(), 4u);
    EXPECT_EQ(target->parameters[0].Type(), kImpParamCell);
    EXPECT_EQ(target->parameters[1].Type(), kImpParamRange);
    EXPECT_EQ(target->parameters[2].Type(), kImpPartPassThrough);
    EXPECT_EQ(target->parameters[2].size, kImpPassThroughBytes);
    // Without a part the sheet's property is set with no parameter, which the noting sheet records
    // as an empty entry.
    EXPECT_TRUE(target->parameters[3].IsEmpty());
}

// ---- the plain-text export ----

class SpTextExportTest : public SheetTest {
protected:
    // Stores the string as a text value through the sheet, without having it read as typed input.
    void Put(const T3DCoords& cell, const std::u16string& text) {
        TValue v = TextValue(text);
        sheet->SetCellValue(cell, &v);
    }
};

TEST_F(SpTextExportTest, RowsAreLinesOfTabSeparatedCellsWithQuotedTabsAndApostrophes) {
    // Three columns give two tabs and a closing carriage return, also when all cells are empty. In
    // the case of 'q' the two inner apostrophes are doubled and two more enclose the text, which
    // makes three on either side. A double quote or a comma alone doesn't cause any quoting.
    struct TCase {
        std::vector<std::u16string> cells; // one row of three columns
        std::string bytes;
    } cases[] = {
        {{u"", u"abc", u""}, "\tabc\t\r"},
        {{u"a", u"", u"c"}, "a\t\tc\r"},
        {{u"", u"", u""}, "\t\t\r"},
        {{u"a\tb", u"", u""}, "'a\tb'\t\t\r"},
        {{u"it's", u"x", u""}, "'it''s'\tx\t\r"},
        {{u"", u"", u"'q'"}, "\t\t'''q'''\r"},
        {{u"say \"hi\"", u"a,b", u""}, "say \"hi\"\ta,b\t\r"},
    };
    for (const TCase& c : cases) {
        // The cases share row 4, so what the last one left has to go before the next is filled in.
        sheet->ClearWholeSp(0);
        // Empty strings are not stored, so these cells really hold nothing and are not cells with
        // an empty text.
        for (int16_t col = 1; col <= 3; ++col)
            if (!c.cells[col - 1].empty()) Put({col, 4, 1}, c.cells[col - 1]);
        TToken token = SheetRangeToken(sheet, T3DRange::Of(1, 4, 1, 4, 5, 2));
        EXPECT_EQ(ExportedText(&token), c.bytes);
    }
    // A given stream is marked as plain text in the system's encoding before it is written.
    TempRef<TVectorStream> stream(new TVectorStream);
    // The stream starts with an encoding that differs from the system's, so the check below can
    // tell that the export set it.
    stream->SetEncoding(static_cast<uint16_t>(gSystemEncoding + 1));
    TToken token = SheetRangeToken(sheet, T3DRange::Of(1, 4, 1, 4, 5, 2));
    ASSERT_EQ(ExportToken(&token, stream.Get()), 0);
    EXPECT_EQ(stream->TextType(), kTextTypeSniffed);
    EXPECT_EQ(stream->Encoding(), gSystemEncoding);
}

TEST_F(SpTextExportTest, RangesFollowOneAnotherAndPlanesWithoutSeparator) {
    // A second plane has to exist before cells are put on it and before a range may include it.
    sheet->SetLastPlane(2, false);
    Put({1, 1, 1}, u"p1");
    Put({2, 1, 2}, u"p2");
    Put({1, 3, 1}, u"low");
    // The first range is A1 to B1 on planes 1 and 2, which gives "p1", tab, return and then tab,
    // "p2", return. The second is the single cell A3. Nothing marks the step from plane to plane
    // or from range to range.
    TToken token =
        RangesToken(sheet, {T3DRange::Of(1, 1, 1, 3, 2, 3), T3DRange::Of(1, 3, 1, 2, 4, 2)});
    EXPECT_EQ(ExportedText(&token), "p1\t\r\tp2\rlow\r");
}

TEST_F(SpTextExportTest, WholeLinesEndAtTheLastUsedCell) {
    // These two cells set the used area: the last used column is 2, although row 1 itself ends at
    // column 1. That is why the line for row 1 still closes with a tab.
    Put({2, 3, 1}, u"b3");
    Put({1, 1, 1}, u"a1");
    struct TCase {
        T3DRange range;
        std::string bytes;
    } cases[] = {
        // Columns A and B, all rows: three lines.
        {T3DRange::Of(1, kSpWholeStart, 1, 3, kSpWholeEnd, 2), "a1\t\r\t\r\tb3\r"},
        // Row 1, all columns: two columns.
        {T3DRange::Of(kSpWholeStart, 1, 1, kSpWholeEnd, 2, 2), "a1\t\r"},
        // The whole sheet.
        {T3DRange::Of(kSpWholeStart, kSpWholeStart, kSpWholeStart, kSpWholeEnd, kSpWholeEnd,
                      kSpWholeEnd),
         "a1\t\r\t\r\tb3\r"},
    };
    for (const TCase& c : cases) {
        TToken token = SheetRangeToken(sheet, c.range);
        EXPECT_EQ(ExportedText(&token), c.bytes);
    }
}

TEST_F(SpTextExportTest, WholeLinesOfAnEmptySheetExportNoUsedCell) {
    // An open end has no used cell to stop at here and shrinks to nothing. Columns A and B with
    // open rows give no line at all, whereas row 1 is named outright and still gives its line end.
    struct TCase {
        T3DRange range;
        std::string bytes;
    } cases[] = {
        {T3DRange::Of(kSpWholeStart, kSpWholeStart, kSpWholeStart, kSpWholeEnd, kSpWholeEnd,
                      kSpWholeEnd),
         ""},
        {T3DRange::Of(1, kSpWholeStart, 1, 3, kSpWholeEnd, 2), ""},
        // The row asked for is one line, of no column.
        {T3DRange::Of(kSpWholeStart, 1, 1, kSpWholeEnd, 2, 2), "\r"},
    };
    for (const TCase& c : cases) {
        TToken token = SheetRangeToken(sheet, c.range);
        EXPECT_EQ(ExportedText(&token), c.bytes) << c.range.colStart << " " << c.range.rowStart;
    }
}

TEST_F(SpTextExportTest, WhatNamesNoSheetRangeExportsNothingOrIsRefused) {
    Put({1, 1, 1}, u"a1");
    auto* stream = new TVectorStream;
    // Unlike the importer, the export does not take a token without a part for the whole sheet. It
    // succeeds and writes nothing.
    TToken bare(sheet, nullptr);
    EXPECT_EQ(ExportToken(&bare, stream), 0);
    const T3DCoords a1(1, 1, 1);
    // The part does name a cell of the sheet, but as coordinates and not as a range, and the
    // export leaves that alone too.
    TValue coords(kTypeT3DCoords, &a1, sizeof a1, false);
    TToken ofCoords(sheet, &coords);
    EXPECT_EQ(ExportToken(&ofCoords, stream), 0);
    EXPECT_TRUE(stream->bytes.empty());

    // The stream doubles as an object that is no sheet. A wrong object, or a value that is no
    // token, is an error, in contrast to the two tokens above.
    TToken notASheet(stream, nullptr);
    EXPECT_EQ(ExportToken(&notASheet, stream), kStatusSpBadRange);
    TValue number = NumberValue(1);
    EXPECT_EQ(ExportToken(&number, stream), kStatusSpBadRange);
    // Without a file or a stream nothing is written.
    CSpTextExporter exporter;
    TToken token = SheetRangeToken(sheet, T3DRange::Of(1, 1, 1, 2, 2, 2));
    // This request carries one element, the source, and no target of either kind.
    TMessage request(kMsgTranslate, nullptr, 0, 1, kElemTranslateSourceToken, kEncodeCopy, &token);
    EXPECT_EQ(exporter.Message(&request), 0);
    // A range outside the sheet is refused.
    TToken outside = SheetRangeToken(sheet, T3DRange::Of(1, 1, 1, 16005, 2, 2));
    EXPECT_EQ(ExportToken(&outside, stream), kStatusSpRangeOutside);
    // All the calls above that had a target wrote into this one stream, so a single check covers
    // them, the refused range included.
    EXPECT_TRUE(stream->bytes.empty());
    stream->Release();
}

TEST_F(SpTextExportTest, AFileTargetIsWrittenAsATextFile) {
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs at the same time apart. Leftovers under the same
    // name are removed first, because the test counts the files it finds.
    const fs::path folder =
        fs::temp_directory_path() / ("vorlano-sp-export-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    Put({1, 1, 1}, u"a1");
    Put({2, 2, 1}, u"b2");
    TFileSpec spec;
    // The name is given without an extension. The check further down expects the written file to
    // end in ".txt".
    CStr path((folder / "cells").u16string().c_str());
    ASSERT_GE(spec.Set(&path), 0);
    TValue file(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
    TToken token = SheetRangeToken(sheet, T3DRange::Of(1, 1, 1, 3, 3, 2));
    CSpTextExporter exporter;
    TMessage request(kMsgTranslate, nullptr, 0, 2, kElemTranslateSourceToken, kEncodeCopy, &token,
                     kElemTranslateTargetFile, kEncodeCopy, &file);
    EXPECT_EQ(ExchangeStatusOf([&] { return exporter.Message(&request); }), 0);
    // The folder is listed instead of opening a fixed name, which also shows that exactly one file
    // was made.
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(folder))
        written.push_back(entry.path());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written.front().extension(), ".txt");
    // Binary mode keeps the carriage returns as they were written, so the bytes can be compared
    // one for one.
    std::ifstream in(written.front(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "a1\t\r\tb2\r");
    fs::remove_all(folder);
}

// A stream whose medium runs a step when it is first written to.
class TSteppingStream final : public TStream {
public:
    // The stream must be marked as writable and allowed to grow, as it starts out with no bytes.
    TSteppingStream() : TStream(4) { flags |= kStreamWritable | kStreamMayGrow; }
    // The bytes are kept first and the step runs afterwards, so the write that sets it off is
    // complete in `bytes`.
    void BSWrite(int32_t count, int32_t, const void* source) override {
        bytes.append(static_cast<const char*>(source), static_cast<size_t>(count));
        // `std::exchange` empties `step` before the call is made, so it runs once, even if it
        // leads to another write.
        if (step) std::exchange(step, nullptr)();
    }
    int32_t BSRead(int32_t, int32_t, void*) override { return 0; }
    int32_t BSEoF() override { return static_cast<int32_t>(bytes.size()); }
    std::string bytes;
    // Set by a test, and empty again once it has run, which the test uses to see that it did.
    std::function<void()> step;
};

TEST_F(SpTextExportTest, ASheetDeletedDuringTheExportEndsItAndTheStreamIsReleased) {
    // This sheet stands outside any document, and the reference from `new` is the test's own to
    // give up.
    auto* doomed = new CSpContents(nullptr, 0);
    TValue v = TextValue(u"first row of cells");
    doomed->SetCellValue({1, 1, 1}, &v);
    TToken token =
        RangesToken(doomed, {T3DRange::Of(1, 1, 1, 2, 2, 2), T3DRange::Of(1, 2, 1, 2, 3, 2)});
    auto* stream = new TSteppingStream;
    // The release happens in the middle of the export, from inside the stream's write. The
    // exporter has to notice that its sheet is gone and must not read on from it.
    stream->step = [&] { doomed->Release(); };
    EXPECT_EQ(ExportToken(&token, stream), kStatusSpExportSourceGone);
    // An empty function shows that the step did run, and so that the status came from the
    // deletion.
    EXPECT_FALSE(stream->step);
    // The count goes from 1 to 2 if the exporter has let go of the stream. The first release below
    // undoes this call, the second one frees the stream.
    EXPECT_EQ(stream->AddRef(), 2); // only the test holds it
    stream->Release();
    stream->Release();
}

// A sheet of numbers, dates and plain texts in its document's number formats, byte for byte. The
// table gives each cell's bytes by the export's own rule: texts as they are, enclosed in
// apostrophes (inner ones doubled) only when they hold a tab or an apostrophe. Exporters that
// quote with double quotes write the cases marked `ownQuoting` otherwise: they leave an
// apostrophe alone and enclose a double quote (doubled) instead.
class SpDocumentExportTest : public FormulaSheetTest {
protected:
    // Adds the picture to the document's own format list and returns its index, the number that a
    // cell style refers to.
    int16_t AddFormat(const char16_t* picture) {
        CStr text(picture);
        return world->document->FormatList()->AddFormat(&text, 1, nullptr);
    }
    // The text typed into the cell, as the sheet's entry stores it.
    int32_t Type(const T3DCoords& cell, const std::u16string& typed) {
        // Builds a text record and passes it on with `kSetCellApplyType`, so the text is read as
        // an entry and may become a number or a date. The payload size is in bytes, two for each
        // UTF-16 unit: "42" gives 4.
        TExtendedDataParams record;
        record.flags = kCellKindText;
        record.SetPayload(typed.data(), static_cast<uint32_t>(typed.size() * 2));
        TUpdACellUpdParams p;
        p.record = &record;
        const int32_t index = sheet->SetSpCell(0, &cell, &p, 0, 0, kSetCellApplyType, nullptr);
        FreeExtendedData(&record);
        return index;
    }
};

TEST_F(SpDocumentExportTest, NumbersDatesAndTextsAreWrittenAsTheCellsShowThem) {
    CFormatList* formats = world->document->FormatList();
    ASSERT_NE(formats, nullptr);
    CStr twoDecimals(u"0.00"), day(u"dd/mm/yyyy");
    const int16_t two = formats->AddFormat(&twoDecimals, 1, nullptr);
    const int16_t date = formats->AddFormat(&day, 1, nullptr);
    // Index 0 is what a cell without a number format carries, so a format that was really added
    // must lie above it.
    ASSERT_GT(two, 0);
    ASSERT_GT(date, 0);
    struct TCell {
        TValue value;
        int16_t format;
        const char* bytes;
        bool ownQuoting;
    } cells[] = {
        {NumberValue(2.345678), two, "2.35", false},
        {NumberValue(-17), 0, "-17", false},
        {NumberValue(0.5), 0, "0.5", false},
        {TValue(), date, "21/08/1924", false},
        {TextValue(u"plain"), 0, "plain", false},
        {TextValue(u"two words"), 0, "two words", false},
        {TextValue(u"a,b;c"), 0, "a,b;c", false},
        {TextValue(u"it's"), 0, "'it''s'", true},
        {TextValue(u"say \"hi\""), 0, "say \"hi\"", true},
    };
    const double day7538 = 7538;
    // The date is filled in after the table, because it is passed as the address of a double. The
    // 3 is its place in the table and must follow if rows are moved. Day 0 is 1 January 1904, so
    // day 7538 falls on 21 August 1924.
    cells[3].value.Set(kTypeDateTime, &day7538, 8, false);
    std::string expected;
    int16_t row = 1;
    for (TCell& c : cells) {
        const T3DCoords a(1, row, 1), b(2, row, 1);
        TCellStyle style;
        style.numberFormat = c.format;
        // The style goes in through the matrix list for this one cell before its value is stored.
        sheet->CellStyleMatrixList()->SetRangeStyle(CellRange(a), style);
        ASSERT_GT(sheet->SetCellValue(a, &c.value), 0) << row;
        // The marker in column 2 puts a known text behind the cell under test, so stray bytes at
        // its end would show.
        TValue mark = TextValue(u"x");
        ASSERT_GT(sheet->SetCellValue(b, &mark), 0);
        expected += std::string(c.bytes) + "\tx\r";
        ++row;
    }
    // After the loop `row` is one past the last filled row, 10 for the nine cells, which is just
    // what the exclusive row end needs.
    TToken token = SheetRangeToken(sheet, T3DRange::Of(1, 1, 1, 3, row, 2));
    EXPECT_EQ(ExportedText(&token), expected);
}

// ---- the walk of cells with their formatting ----

// Text typed into a cell reads through the cell's number format: a date in a date format, a
// percentage, a number with thousands separators; a cell without a format takes the document's
// format that reads the text, unless its style keeps its formatting.
TEST_F(SpDocumentExportTest, TypedTextReadsThroughTheCellsFormat) {
    CFormatList* formats = world->document->FormatList();
    ASSERT_NE(formats, nullptr);
    const int16_t day = AddFormat(u"dd/mm/yyyy"), percent = AddFormat(u"0.0%"),
                  grouped = AddFormat(u"#,##0");
    // 3 April 2021 is day 42827 when 1 January 1904 is day 0, which also shows that the day is
    // read before the month. A `formatAfter` of -1 leaves the exact index open.
    const struct {
        int16_t format;
        const char16_t* typed;
        uint16_t kind;
        double value;
        int16_t formatAfter;
    } cases[] = {
        {day, u"03/04/2021", kCellKindDate, 42827, day},
        {percent, u"12.5%", kCellKindDouble, 0.125, percent},
        {grouped, u"1,234,567", kCellKindDouble, 1234567, grouped},
        {0, u"7.5%", kCellKindDouble, 0.075, percent},    // the format that reads it
        {0, u"3,500", kCellKindDouble, 3500, -1},         // a grouped format of the document
        {0, u"42", kCellKindDouble, 42, 0},               // a plain number keeps the cell as it is
        {grouped, u"2.5", kCellKindDouble, 2.5, grouped}, // the scanner reads a plain number
        {day, u"soon", kCellKindText, 0, day},
    };
    int16_t row = 1;
    for (const auto& c : cases) {
        const T3DCoords cell(1, row++, 1);
        const std::u16string typedText = c.typed;
        SCOPED_TRACE(std::string(typedText.begin(), typedText.end()));
        TCellStyle style;
        style.numberFormat = c.format;
        sheet->CellStyleMatrixList()->SetRangeStyle(CellRange(cell), style);
        ASSERT_GT(Type(cell, typedText), 0);
        TExtendedDataParams stored;
        sheet->GetCellViaIndex(sheet->GetValueIndex(cell), &stored);
        EXPECT_EQ(stored.Kind(), c.kind);
        // A text has no number to compare, so its value in the table is a filler.
        if (c.kind != kCellKindText) {
            EXPECT_NEAR(stored.Double(), c.value, 1e-9);
        }
        FreeExtendedData(&stored);
        const int16_t taken = sheet->CellStyleOf(cell).numberFormat;
        if (c.formatAfter >= 0) {
            EXPECT_EQ(taken, c.formatAfter);
        } else {
            CStr shown;
            // The document may have several formats that group thousands. The test therefore turns
            // the value back into text with the format the cell took: 3500 has to come out as
            // "3,500" again.
            formats->ValueToText(taken, c.value, &shown);
            EXPECT_EQ(shown.ToUTF16(), typedText);
        }
    }
    // A style that keeps its formatting reads the text but keeps its format.
    const T3DCoords kept(2, 1, 1);
    TCellStyle protectedStyle;
    // In the table above the same text, "7.5%", gave an unformatted cell the percent format. With
    // this flag set the format stays 0.
    protectedStyle.flags = kStyleFormatProtected;
    sheet->CellStyleMatrixList()->SetRangeStyle(CellRange(kept), protectedStyle);
    ASSERT_GT(Type(kept, u"7.5%"), 0);
    EXPECT_EQ(sheet->CellStyleOf(kept).numberFormat, 0);
}

// Where numbers are read with a decimal comma, "2,5" is a plain number that leaves the cell's
// format as it is, and "1.234" is grouped text that a grouped format reads; a reading the
// cell cannot take (a duration) changes neither the value the scanner read nor the format.
TEST_F(SpDocumentExportTest, TypedTextReadsWithTheDecimalSignNumbersAreReadWith) {
    CFormatList* formats = world->document->FormatList();
    ASSERT_NE(formats, nullptr);
    // These settings are shared by the whole application and not tied to the sheet, so a change
    // made here would reach other tests.
    TScanValueInfo* settings = TArithmetic::ApplScanInfo();
    ASSERT_NE(settings, nullptr);
    // The application's characters come back however the test ends.
    struct TRestore {
        // The copy is taken when `restore` is set up, so that must stay above the two assignments
        // that change the separators. The destructor also runs when an `ASSERT` leaves the test
        // early.
        TScanValueInfo* settings;
        TScanValueInfo saved;
        ~TRestore() { *settings = saved; }
    } restore{settings, *settings};
    settings->decimalSeparator = u',';
    settings->thousandsSeparator = u'.';
    const int16_t decimals = AddFormat(u"0.0"), grouped = AddFormat(u"#,##0"),
                  hours = AddFormat(u"h:mm");
    // With the comma as decimal sign, "2,5" is 2.5 and "1.234" is 1234. The first two are plain
    // numbers and keep format 0, the third takes a format.
    const struct {
        const char16_t* typed;
        double value;
        int16_t formatAfter;
    } cases[] = {
        {u"2,5", 2.5, 0},
        {u"-0,75", -0.75, 0},
        {u"1.234", 1234, -1}, // a grouped format of the document
    };
    int16_t row = 1;
    for (const auto& c : cases) {
        const T3DCoords cell(3, row++, 1);
        const std::u16string typedText = c.typed;
        SCOPED_TRACE(std::string(typedText.begin(), typedText.end()));
        ASSERT_GT(Type(cell, typedText), 0);
        TExtendedDataParams stored;
        sheet->GetCellViaIndex(sheet->GetValueIndex(cell), &stored);
        EXPECT_EQ(stored.Kind(), kCellKindDouble);
        EXPECT_NEAR(stored.Double(), c.value, 1e-9);
        FreeExtendedData(&stored);
        const int16_t taken = sheet->CellStyleOf(cell).numberFormat;
        if (c.formatAfter >= 0) {
            EXPECT_EQ(taken, c.formatAfter);
        } else {
            EXPECT_GT(taken, 0);
            // The format taken must not be the one for decimals, which would mean that "1.234" had
            // been matched as a fraction.
            EXPECT_NE(taken, decimals);
        }
    }
    EXPECT_GT(grouped, 0);
    // A picture of hours and minutes only reads "3:15" as a duration, which a cell does not
    // hold: the cell keeps the time the scanner read.
    const T3DCoords elapsed(3, row, 1);
    ASSERT_GT(Type(elapsed, u"3:15"), 0);
    TExtendedDataParams stored;
    sheet->GetCellViaIndex(sheet->GetValueIndex(elapsed), &stored);
    EXPECT_EQ(stored.Kind(), kCellKindTime);
    // A time is kept as a part of a day: 3:15 is 3.25 hours, and divided by 24 that is about
    // 0.1354.
    EXPECT_NEAR(stored.Double(), 3.25 / 24, 1e-9);
    FreeExtendedData(&stored);
    EXPECT_GT(hours, 0);
}

// Walks a range of the sheet and collects the spans, so that a test can compare the whole walk
// with one list.
class SpAllIteratorTest : public SheetTest {
protected:
    // A stretch of one row from `first` up to, but not including, `end`. `value` is the index of
    // the stored value, or 0 for a stretch without one.
    struct TSpan {
        int row, first, end;
        int32_t value;
        bool operator==(const TSpan&) const = default;
    };
    // The outputs that are not wanted are passed as null. The limit of 1000 spans makes a walk
    // that doesn't end fail the comparison and not hang the test.
    std::vector<TSpan> Spans(const T3DRange& range) {
        TSpAllIterator walk(sheet, range);
        std::vector<TSpan> spans;
        TSpan s{};
        TExtendedDataParams data;
        while (
            walk.PlusPlus(nullptr, nullptr, nullptr, &data, &s.value, &s.row, &s.first, &s.end) &&
            spans.size() < 1000)
            spans.push_back(s);
        // One record serves all the steps of the walk, so it is freed once, after the last.
        FreeExtendedData(&data);
        return spans;
    }
    // Returns the index of the stored value, the same number the walk reports for that cell.
    int32_t Put(const T3DCoords& cell, double d) {
        TValue v = NumberValue(d);
        return sheet->SetCellValue(cell, &v);
    }
};

TEST_F(SpAllIteratorTest, WithoutMatricesSpansEndOnlyAtValueCellsAndRowEnds) {
    // In row 1 the cells at columns 3 and 5 cut the columns 1 to 5 into four spans. A value cell
    // is a span of its own, and empty stretches don't run on into the next row.
    const int32_t c1 = Put({3, 1, 1}, 1), e1 = Put({5, 1, 1}, 2), a2 = Put({1, 2, 1}, 3);
    const std::vector<TSpan> expected = {{1, 1, 3, 0},  {1, 3, 4, c1}, {1, 4, 5, 0}, {1, 5, 6, e1},
                                         {2, 1, 2, a2}, {2, 2, 6, 0},  {3, 1, 6, 0}};
    EXPECT_EQ(Spans(T3DRange::Of(1, 1, 1, 6, 4, 2)), expected);
    // A sheet without values gives one span a row.
    sheet->ClearWholeSp(0);
    EXPECT_EQ(Spans(T3DRange::Of(2, 5, 1, 4, 7, 2)),
              (std::vector<TSpan>{{5, 2, 4, 0}, {6, 2, 4, 0}}));
    // Start and end column are both 2, so the range holds no column and the walk ends before its
    // first span.
    EXPECT_TRUE(Spans(T3DRange::Of(2, 5, 1, 2, 7, 2)).empty());
}

TEST_F(SpAllIteratorTest, ARangeOfSeveralPlanesYieldsItsFirstPlaneOnly) {
    sheet->SetLastPlane(3, false);
    // The value on plane 2 is the one that has to show up. The values in A1 on planes 1 and 3
    // would change the first span if the walk read a wrong plane or went on to the next.
    const int32_t b1 = Put({2, 1, 2}, 1);
    Put({1, 1, 3}, 2);
    Put({1, 1, 1}, 3);
    EXPECT_EQ(Spans(T3DRange::Of(1, 1, 2, 3, 2, 4)),
              (std::vector<TSpan>{{1, 1, 2, 0}, {1, 2, 3, b1}}));
}

TEST_F(SpAllIteratorTest, StylesBackgroundsAndBordersReadSpanBySpan) {
    TCellStyle plain, marked;
    marked.charStyle = 4;
    // All three matrices are created here, so a span may now also end where the style or the fill
    // changes. The 2 is the fill that cells read where no other has been set.
    sheet->CreateCellStyleMatrixList(&plain);
    sheet->CreateBgMatrixList(2);
    sheet->CreateMatrixBorderMgr(0);
    // The style covers columns 2 and 3 in rows 1 and 2, the fill columns 3 and 4 in row 1. Row 1
    // therefore breaks before columns 2, 3, 4 and 5, while row 2 breaks just where the style
    // starts and ends.
    sheet->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(2, 1, 1, 4, 3, 2), marked);
    sheet->BackgroundMatrixList()->SetRangeBackground(T3DRange::Of(3, 1, 1, 5, 2, 2), 6);
    const int32_t d1 = Put({4, 1, 1}, 7);
    struct TStep {
        int row, first, end;
        int16_t charStyle, fill;
        int32_t value;
    };
    const TStep expected[] = {
        {1, 1, 2, 0, 2, 0}, {1, 2, 3, 4, 2, 0}, {1, 3, 4, 4, 6, 0}, {1, 4, 5, 0, 6, d1},
        {1, 5, 6, 0, 2, 0}, {2, 1, 2, 0, 2, 0}, {2, 2, 4, 4, 2, 0}, {2, 4, 6, 0, 2, 0},
    };
    TSpAllIterator walk(sheet, T3DRange::Of(1, 1, 1, 6, 3, 2));
    TCellStyle style;
    TBackgroundData background;
    // The borders, like `value` below, start with something other than the expected result, so the
    // walk has to overwrite them to pass.
    TSpAllBorders borders{{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    TExtendedDataParams data;
    T3DRange shown;
    int32_t value = -1;
    int row = 0, first = 0, end = 0;
    for (const TStep& e : expected) {
        ASSERT_TRUE(walk.ExtendedPlusPlus(&style, &background, &borders, &data, &value, &row,
                                          &first, &end, &shown));
        EXPECT_EQ(row, e.row);
        EXPECT_EQ(first, e.first);
        EXPECT_EQ(end, e.end) << e.row << "," << e.first;
        EXPECT_EQ(style.charStyle, e.charStyle) << e.row << "," << e.first;
        EXPECT_EQ(background.fill, e.fill) << e.row << "," << e.first;
        EXPECT_EQ(borders, TSpAllBorders{});
        EXPECT_EQ(value, e.value);
        // The record and the text range are looked at just for the span that holds a value. A
        // number doesn't run on, so its range is the cell itself.
        if (e.value) {
            EXPECT_EQ(data.Kind(), kCellKindDouble);
            EXPECT_EQ(data.Double(), 7);
            EXPECT_TRUE(shown == CellRange(T3DCoords(4, 1, 1)));
        }
    }
    // Eight spans are all there is, and a further call must report the end.
    EXPECT_FALSE(walk.ExtendedPlusPlus(&style, &background, &borders, &data, &value, &row, &first,
                                       &end, &shown));
    FreeExtendedData(&data);
}

} // namespace

// A value cell's text range: the cell and the covered neighbours its text runs into, and only
// for the kinds that run on.
class SpTextDisplayRangeTest : public SpAllIteratorTest {
protected:
    // A record of the kind at the cell, with the overflow bits (directions and axis) given.
    int32_t Record(const T3DCoords& cell, uint16_t kind, uint16_t overflow, uint32_t value = 0) {
        // The record goes straight into the value tree, so a test can set overflow bits of its
        // choice without any text being measured.
        TExtendedDataParams record;
        record.flags = static_cast<uint16_t>(kind | overflow);
        record.value1 = value;
        const int32_t index = sheet->ValueTree()->NewCell(cell, &record);
        // A record written over another keeps the other's overflow bits: set them as given.
        sheet->Tree()->CellData()->ChangeFlags(index, record.flags,
                                               kCellKindMask | kCellKeptBitsMask, nullptr, &cell);
        return index;
    }
    // Marks a cell as covered by another. On axis 0 the cover runs along the row and `owner` is a
    // column, on axis 1 it runs down the column and `owner` is a row.
    void Covered(int16_t col, int16_t row, uint16_t axis, int16_t owner) {
        Record({col, row, 1}, kCellKindCovered,
               static_cast<uint16_t>(axis << kCellOverflowAxisShift), static_cast<uint32_t>(owner));
    }
    T3DRange Shown(const T3DCoords& cell) {
        // The range starts with values that no case expects, so a call that leaves it untouched is
        // noticed. With no record passed, the one stored at the cell is used.
        T3DRange out = T3DRange::Of(9, 9, 9, 9, 9, 9);
        sheet->CalcTextDisplayRange(0, &cell, nullptr, &out);
        return out;
    }
};

TEST_F(SpTextDisplayRangeTest, ATextIsShownOverTheNeighboursItCovers) {
    constexpr uint16_t kBoth = kCellOverflowBefore | kCellOverflowAfter;
    constexpr uint16_t kDown = 1 << kCellOverflowAxisShift;
    // Along row 2 the cells 2, 4 and 5 are covered by column 3, column 6 by another owner;
    // along column 3 row 3 is covered by row 2, and row 4 along the other axis.
    Covered(2, 2, 0, 3);
    Covered(4, 2, 0, 3);
    Covered(5, 2, 0, 3);
    Covered(6, 2, 0, 9);
    Covered(3, 3, 1, 2);
    Covered(3, 4, 0, 2);
    const T3DCoords owner(3, 2, 1);
    // Going forward from column 3, the cells 4 and 5 belong to it and 6 belongs to column 9, so
    // the range ends at 6, exclusive. Going back it takes in column 2. Down the column, row 3
    // counts, but row 4 is covered along the other axis and stops the range at 4.
    struct TCase {
        const char* what;
        uint16_t kind, overflow;
        T3DRange shown;
    } cases[] = {
        {"text, after", kCellKindText, kCellOverflowAfter, T3DRange::Of(3, 2, 1, 6, 3, 2)},
        {"text, both sides", kCellKindText, kBoth, T3DRange::Of(2, 2, 1, 6, 3, 2)},
        {"date, before", kCellKindDate, kCellOverflowBefore, T3DRange::Of(2, 2, 1, 4, 3, 2)},
        {"styled text, after", kCellKindSmallText, kCellOverflowAfter,
         T3DRange::Of(3, 2, 1, 6, 3, 2)},
        {"text, down the column", kCellKindText, kDown | kBoth, T3DRange::Of(3, 2, 1, 4, 4, 2)},
        {"text without a direction", kCellKindText, 0, CellRange(owner)},
        {"a number never runs on", kCellKindDouble, kBoth, CellRange(owner)},
        {"nor a styled text of several lines", kCellKindSmallText2, kBoth, CellRange(owner)},
        {"nor an unknown axis", kCellKindText, (3 << kCellOverflowAxisShift) | kBoth,
         CellRange(owner)},
    };
    for (const TCase& c : cases) {
        // Each case writes the owner's record anew, while the covered cells around it stay the
        // same.
        Record(owner, c.kind, c.overflow);
        EXPECT_TRUE(Shown(owner) == c.shown) << c.what;
    }
    // A record given is read as it is; an empty cell is itself; no cell gives no range.
    TCellDataSp given;
    // The cell's stored record is still that of the last case, which gives the cell alone. A range
    // up to column 6 can thus come from the given record only.
    given.flags = kCellKindTime | kCellOverflowAfter;
    T3DRange out;
    sheet->CalcTextDisplayRange(0, &owner, &given, &out);
    EXPECT_TRUE(out == T3DRange::Of(3, 2, 1, 6, 3, 2));
    EXPECT_TRUE(Shown({8, 8, 1}) == CellRange({8, 8, 1}));
    // Without a cell the result is reset to an empty range, although `out` still held the one from
    // before.
    sheet->CalcTextDisplayRange(0, nullptr, nullptr, &out);
    EXPECT_TRUE(out == T3DRange());

    // The walk of cells hands the same range with the value cell.
    Record(owner, kCellKindText, kCellOverflowAfter);
    TSpAllIterator walk(sheet, T3DRange::Of(1, 2, 1, 8, 3, 2));
    TExtendedDataParams data;
    T3DRange shown;
    int32_t value = 0;
    int row = 0, first = 0, end = 0;
    // The loop stops at the span that starts in the owner's column, so that `shown` still holds
    // the range of this cell when it is checked.
    while (
        walk.ExtendedPlusPlus(nullptr, nullptr, nullptr, &data, &value, &row, &first, &end, &shown))
        if (first == owner.col) break;
    EXPECT_TRUE(shown == T3DRange::Of(3, 2, 1, 6, 3, 2));
    FreeExtendedData(&data);
}
