// The cells as text runs: one run per cell, its text as shown and a tab or, at the row's end, a
// carriage return; ranges are cut to the used cells; a rich text of several lines keeps its tabs
// only for a reader of its cell alone; a rich text's URL references, cross references, names and
// formulas reach the reader through the sheet's iterators of those kinds while its runs are
// read; a component in a cell is its run's floating object, handed out once; footnotes are
// never offered; a deleted sheet ends the reading; and a word text imports a sheet range
// through it.
#include "components/cell_data/cell_data_interface.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_scrap.h"
#include "extensions/Spreadsheet/contents/sp_text_access.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "runtime/application/threads/ui_thread.h"
#include "text/calculated/calculated_text.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "transfer/tokens/token_data.h"
#include "word/small_text.h"
#include "word/testing/typing_place.h"
#include "word/word_contents.h"
#include "word/word_sequential_access.h"
#include "word/word_text_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using TRuns = std::vector<std::u16string>;

// Reading starts at the run after the access's present one, so a second reading of the same access
// needs a Reset first. This form is given an offset with each request, so the loop carries `at`
// itself.
TRuns RunsOf(CTextAccess* access) {
    TRuns runs;
    TTextRunDesc run;
    // The bound of 100 keeps an access that never ends from hanging the test: it comes back with
    // 100 runs and fails the comparison instead.
    while (runs.size() < 100 && access->PlusPlus(&run)) {
        std::u16string text;
        // Four units are fewer than many runs hold, so a run has to be gathered piece by piece.
        // "plain\r" comes as 4 units at offset 0, 2 at offset 4, then 0 at offset 6, which ends
        // the loop.
        uint16_t buffer[4];
        int32_t at = 0;
        for (int32_t n; (n = access->GetCharacters(at, buffer, 4)) > 0; at += n)
            text.append(buffer, buffer + n);
        EXPECT_EQ(static_cast<int32_t>(text.size()), run.length);
        runs.push_back(text);
    }
    return runs;
}

// Here GetCharacters takes no offset: the access remembers how far its run has been read. The
// length is therefore asked for before any characters are drawn, and the text gathered is held
// against it.
TRuns RunsOf(ISorvexTextAccess* access) {
    TRuns runs;
    while (runs.size() < 100 && access->NextRun()) {
        std::u16string text;
        char16_t buffer[4];
        const int32_t length = access->RunLength();
        for (int32_t n; (n = access->GetCharacters(buffer, 4)) > 0;)
            text.append(buffer, buffer + n);
        EXPECT_EQ(static_cast<int32_t>(text.size()), length);
        runs.push_back(text);
    }
    return runs;
}

class SpTextAccessTest : public SheetDispatchTest {
protected:
    SpTextAccessTest() : SheetDispatchTest(false, kSpCurrentRecordFormat) {}

    // TValue takes its size in bytes, two for each UTF-16 unit, narrowed to int16_t, so a text
    // must stay below 16384 units. A failed ASSERT leaves only this helper, not the test that
    // called it.
    void Text(int16_t col, int16_t row, const std::u16string& text, int16_t plane = 1) {
        TValue v(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2), false);
        ASSERT_GT(sheet->SetCellValue(T3DCoords(col, row, plane), &v), 0);
    }
    // Both accesses' runs over the range, which must agree.
    TRuns Runs(const T3DRange& range) {
        // The classic access gets its range in a separate call after construction, the interface
        // in its constructor. Both are given up through Release, not delete.
        auto* classic = new CSpTextAccess(sheet);
        classic->Initialize(range);
        const TRuns runs = RunsOf(classic);
        classic->Release();
        auto* face = new XMivoSpTextAccessInterface(sheet, range);
        // Comparing here lets each caller state its expected runs once and have them hold for both
        // accesses.
        EXPECT_EQ(RunsOf(face), runs);
        face->Release();
        return runs;
    }
};

TEST_F(SpTextAccessTest, EveryCellGivesOneRunEndedByItsSeparator) {
    Text(1, 1, u"a");
    Set(T3DCoords(3, 3, 1), 7); // the used area reaches past the ranges below
    // Of takes the first column, row and plane, then the column, row and plane just past the last.
    // Of(1, 1, 1, 3, 3, 2) is thus columns 1 and 2 of rows 1 and 2 on plane 1. Cells are read
    // along a row before the next row: A tab follows the first cell of each row and a carriage
    // return the second, even where the cell is empty.
    struct TCase {
        const char* what;
        T3DRange range;
        TRuns runs;
    } cases[] = {
        {"2 x 2, one value", T3DRange::Of(1, 1, 1, 3, 3, 2), {u"a\t", u"\r", u"\t", u"\r"}},
        {"one cell", T3DRange::Of(1, 1, 1, 2, 2, 2), {u"a\r"}},
        {"a number", T3DRange::Of(3, 3, 1, 4, 4, 2), {u"7\r"}},
        {"beyond the last column", T3DRange::Of(4, 1, 1, 6, 3, 2), {}},
        {"beyond the last row", T3DRange::Of(1, 4, 1, 3, 6, 2), {}},
        {"beyond the last plane", T3DRange::Of(1, 1, 2, 3, 3, 3), {}},
        {"whole rows, cut to the used columns",
         T3DRange::Of(kSpWholeStart, 3, 1, kSpWholeEnd, 4, 2),
         {u"\t", u"\t", u"7\r"}},
    };
    // The value at column 3, row 3 makes the used area 3 by 3. Row 3 taken whole therefore gives
    // three runs, the range starting at column 4 gives none, and no range at all gives 3 * 3 = 9.
    for (const TCase& c : cases)
        EXPECT_EQ(Runs(c.range), c.runs) << c.what;
    // No range: the used sheet.
    EXPECT_EQ(Runs(T3DRange()).size(), 9u);
}

// The units are cells: four in a 2 by 2 range, and one fewer with each PlusPlus. The loop never
// asks for characters, so both the count and the advance must depend on the runs taken, not on the
// text read.
TEST_F(SpTextAccessTest, TheClassicAccessCountsWhatIsLeftAndEndsWithTheLastCell) {
    Text(2, 2, u"b");
    auto* access = new CSpTextAccess(sheet);
    access->Initialize(T3DRange::Of(1, 1, 1, 3, 3, 2));
    EXPECT_EQ(access->ProgressUnitsRemaining(), 4);
    TTextRunDesc run;
    for (int32_t left = 3; left >= 0; --left) {
        EXPECT_TRUE(access->More());
        ASSERT_TRUE(access->PlusPlus(&run));
        EXPECT_EQ(access->ProgressUnitsRemaining(), left);
        EXPECT_TRUE(access->InfoSupported(kTextRunStyles));
        // The 5 put in beforehand makes the check mean something: a call that returned true
        // without writing the field would leave 5, not 0.
        TStylesRunInfo info;
        info.paraStyle = 5;
        EXPECT_TRUE(access->GetRunInfo(kTextRunStyles, &info));
        EXPECT_EQ(info.paraStyle, 0);
        EXPECT_EQ(info.size, sizeof(TStylesRunInfo));
    }
    EXPECT_FALSE(access->More());
    EXPECT_FALSE(access->PlusPlus(&run));
    // Options change nothing; a reset reads the range again.
    access->SetOptions(0xFFFF);
    access->Reset();
    EXPECT_EQ(RunsOf(access), (TRuns{u"\t", u"\r", u"\t", u"b\r"}));
    access->Release();
}

TEST_F(SpTextAccessTest, ARichTextOfSeveralLinesKeepsItsTabsOnlyForAReaderOfItsCell) {
    Text(1, 1, u"x\ty");
    const T3DCoords cell(1, 1, 1);
    // The conversion works on the value index the cell already has, so the text must be set first.
    sheet->MakeMultilineText(sheet->GetValueIndex(cell), cell);
    Text(2, 1, u"z");
    TExtendedDataParams record;
    sheet->GetCellViaIndex(sheet->GetValueIndex(cell), &record);
    // Without this check the test could pass on a cell that had stayed plain text and never touch
    // the rich text's path. The record filled by GetCellViaIndex is then freed here by the caller.
    ASSERT_EQ(record.Kind(), kCellKindSmallText2);
    FreeExtendedData(&record);

    // A rich text may be split into several runs of its own, so the expectations are on the text
    // put together and not on the number of runs.
    auto joined = [](const TRuns& runs) {
        std::u16string all;
        for (const std::u16string& r : runs)
            all += r;
        return all;
    };
    // With two columns asked for, a tab inside the first cell would look like the end of a cell.
    // It comes out as a space, "x y", and the one tab left in the row separates the cells. A
    // single cell has no neighbour to confuse it with, so there "x\ty" stays as it is.
    auto* several = new XMivoSpTextAccessInterface(sheet, T3DRange::Of(1, 1, 1, 3, 2, 2));
    EXPECT_EQ(joined(RunsOf(several)), u"x y\tz\r");
    several->Release();
    auto* single = new XMivoSpTextAccessInterface(sheet, T3DRange::Of(1, 1, 1, 2, 2, 2));
    EXPECT_EQ(joined(RunsOf(single)), u"x\ty\r");
    single->Release();
    // The classic reader takes the text as a line of its own everywhere.
    auto* classic = new CSpTextAccess(sheet);
    classic->Initialize(T3DRange::Of(1, 1, 1, 2, 2, 2));
    EXPECT_EQ(joined(RunsOf(classic)), u"x y\r");
    // The rich text's own runs tell their styles in the one record of that kind: the word
    // text's character style as it wrote it, the paragraph style cleared.
    classic->Reset();
    TTextRunDesc run;
    bool sawNested = false;
    while (classic->PlusPlus(&run)) {
        TStylesRunInfo info;
        // The -7 is a value neither field may keep: afterwards charStyle must be 0 or more and
        // paraStyle exactly 0, so both must have been written.
        info.charStyle = info.paraStyle = -7;
        if (!classic->GetRunInfo(kTextRunStyles, &info)) continue;
        EXPECT_EQ(info.size, sizeof(TStylesRunInfo));
        EXPECT_GE(info.charStyle, 0);
        EXPECT_EQ(info.paraStyle, 0);
        sawNested = sawNested || run.length > 0;
    }
    // Runs without style information are skipped in the loop, so if every call had returned false,
    // nothing would have been checked. The flag makes sure that at least one run with characters
    // was.
    EXPECT_TRUE(sawNested);
    classic->Release();
}

TEST_F(SpTextAccessTest, FootnotesAreNeverOfferedAndEachKindHasOneIterator) {
    Text(1, 1, u"a");
    auto* face = new XMivoSpTextAccessInterface(sheet, T3DRange());
    for (const TGUID* kind : {&kTextnotesRangeKind, &kFootnotesRangeKind, &kEndnotesRangeKind})
        EXPECT_EQ(face->AcquireRangeIterator(*kind, IID_ISorvexTextRangeIterator), nullptr);
    // The kind is one that has an iterator, but the interface asked for is not the iterator's, so
    // the answer is null as well.
    EXPECT_EQ(face->AcquireRangeIterator(kURLRefRangeKind, IID_ISorvexTextAccess), nullptr);
    for (const TGUID* kind :
         {&kURLRefRangeKind, &kXRefRangeKind, &kNameRangeKind, &kIndexEntryRangeKind,
          &kFormulaRangeKind, &kFloatingObjectRangeKind}) {
        ISorvexTextRangeIterator* one =
            face->AcquireRangeIterator(*kind, IID_ISorvexTextRangeIterator);
        // A second request for a kind gives the same object, so its holders share one reading
        // position. Each request still brings its own reference, hence the two releases. The null
        // check comes before the comparison because two nulls would be equal too.
        ISorvexTextRangeIterator* two =
            face->AcquireRangeIterator(*kind, IID_ISorvexTextRangeIterator);
        ASSERT_NE(one, nullptr);
        EXPECT_EQ(one, two);
        // A cell's own text holds no ranges.
        EXPECT_EQ(one->AcquireNext(), nullptr);
        one->Release();
        two->Release();
    }
    // Having iterators of all these kinds acquired and drawn from must not move the reading: the
    // cell's run is still to come.
    EXPECT_EQ(RunsOf(face), TRuns{u"a\r"});
    face->Release();
}

TEST_F(SpTextAccessTest, ADeletedSheetEndsTheReading) {
    // A sheet of the test's own is used because it has to be released halfway, which the fixture's
    // sheet cannot be.
    auto* alone = new CSpContents(nullptr, 0);
    TValue v(kTypeUnicodeText, u"ab", 4, false);
    ASSERT_GT(alone->SetCellValue(T3DCoords(1, 1, 1), &v), 0);
    // The second cell leaves a run still due when the sheet goes. With one cell only, More and
    // NextRun would be false anyway and prove nothing.
    ASSERT_GT(alone->SetCellValue(T3DCoords(1, 2, 1), &v), 0);
    auto* classic = new CSpTextAccess(alone);
    auto* face = new XMivoSpTextAccessInterface(alone, T3DRange());
    TTextRunDesc run;
    ASSERT_TRUE(classic->PlusPlus(&run));
    ASSERT_TRUE(face->NextRun());
    // Both accesses stand on their first run, with its characters unread. They do not keep the
    // sheet alive, so from here each question must be answered with zero or false without reaching
    // into the sheet, and the accesses themselves must still be releasable.
    alone->Release();
    uint16_t units[4];
    char16_t chars[4];
    EXPECT_EQ(classic->GetCharacters(0, units, 4), 0);
    EXPECT_FALSE(classic->More());
    EXPECT_FALSE(classic->PlusPlus(&run));
    EXPECT_FALSE(classic->GetRunInfo(kTextRunStyles, &run));
    EXPECT_EQ(classic->ProgressUnitsRemaining(), 0);
    EXPECT_EQ(face->RunLength(), 0);
    EXPECT_EQ(face->GetCharacters(chars, 4), 0);
    EXPECT_FALSE(face->NextRun());
    EXPECT_EQ(face->ProgressUnitsRemaining(), 0);
    classic->Release();
    face->Release();
}

TEST_F(SpTextAccessTest, TheSheetAnswersBothAccessesForARangeAndRefusesNoSheet) {
    Text(1, 1, u"a");
    Text(2, 2, u"b");
    T3DRange second = T3DRange::Of(1, 2, 1, 3, 3, 2);
    TValue range(kTypeT3DRange, &second, kT3DRangeBytes, false);
    TValue out;
    // The third argument narrows the answer: with the range of row 2 the access gives two runs,
    // while the null passed for the classic access below gives all four cells of the used 2 by 2
    // area.
    ASSERT_EQ(sheet->GetProperty(kPropTextAccess, &out, &range, false), 0);
    TempRef<ISorvexTextAccess> face;
    // AcquireInterface hands over a reference and Attach takes charge of it, so there is no
    // Release in the test.
    face.Attach(static_cast<ISorvexTextAccess*>(out.AcquireInterface(IID_ISorvexTextAccess)));
    ASSERT_TRUE(face);
    EXPECT_EQ(RunsOf(face.Get()), (TRuns{u"\t", u"b\r"}));
    TValue classic;
    ASSERT_EQ(sheet->GetProperty(kCTextAccessClassTag, &classic, nullptr, false), 0);
    // The object belongs to the value `classic`, so it is read while that value lives and is not
    // released here. Its class is checked before the cast that relies on it.
    CObject* object = classic.ObjectPayload();
    ASSERT_TRUE(CObject::IsA(object, kCSpTextAccessClassTag));
    EXPECT_EQ(RunsOf(static_cast<CTextAccess*>(object)), (TRuns{u"a\t", u"\r", u"\t", u"b\r"}));

    int32_t status = 0;
    try {
        (new XMivoSpTextAccessInterface(nullptr, T3DRange()))->Release();
    } catch (CException* e) {
        // Exceptions are thrown as pointers and released by whoever catches them. The status tells
        // the outcomes apart: 0 if the constructor threw nothing, -1 for an exception of another
        // class, otherwise the error code it carries.
        status =
            e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
        e->Release();
    }
    EXPECT_EQ(status, kStatusSpNoContents);
}

TEST_F(SpTextAccessTest, AWordTextImportsASheetRangeThroughIt) {
    Text(1, 1, u"one");
    Text(2, 1, u"two");
    Set(T3DCoords(1, 2, 1), 3);
    Text(3, 3, u"not asked");
    auto* typing = new word_testing::TTypingPlace(main);
    CWordContents* text = typing->Text();
    // Columns 1 and 2 of rows 1 and 2: "one" tab "two" return, then 3 tab, and the empty fourth
    // cell gives only its return. The text at column 3, row 3 widens the used area but lies
    // outside the range, so it must not arrive.
    T3DRange asked = T3DRange::Of(1, 1, 1, 3, 3, 2);
    TValue part(kTypeT3DRange, &asked, kT3DRangeBytes, false);
    TToken source(sheet, &part);
    TToken target(text, nullptr);
    TPutDataOptions options;
    main->OpenGroup(true);
    // This is an EXPECT and not an ASSERT, so that a failed import still reaches CloseGroup and
    // the group opened above does not stay open.
    EXPECT_EQ(text->PutData(&target, &source, kPutTextAccess, options), 0);
    main->CloseGroup(true);
    EXPECT_EQ(typing->Chars(), u"one\ttwo\r3\t\r");
    delete typing;
}

// Copied cells pasted as text: the clipboard sheet gives its copied block, from its first cell,
// and says it gives text.
TEST_F(SpTextAccessTest, AClipboardSheetGivesItsCopiedCellsAsText) {
    auto* scrap = new CSpScrap(nullptr, 0);
    // Each literal is an array of its own length, but std::pair deduces a plain pointer from it,
    // so the three pairs share a type and can stand in one list.
    for (const auto& [cell, text] :
         {std::pair{T3DCoords(2, 2, 1), u"b2"}, std::pair{T3DCoords(3, 3, 1), u"c3"},
          std::pair{T3DCoords(1, 1, 1), u"outside"}}) {
        const std::u16string s(text);
        TValue v(kTypeUnicodeText, s.data(), static_cast<int16_t>(s.size() * 2), false);
        ASSERT_GT(scrap->SetCellValue(cell, &v), 0);
    }
    TRangeList copied;
    copied.Add(T3DRange::Of(2, 2, 1, 4, 4, 2));
    // The copied block is columns 2 and 3 of rows 2 and 3, while the used area starts at column 1,
    // row 1. Asked without a range, this sheet must answer with the block's 4 cells; the used area
    // would give 9 runs, "outside" among them.
    scrap->SetRanges(copied);
    TValue face;
    ASSERT_EQ(scrap->GetProperty(kPropTextAccess, &face, nullptr, false), 0);
    TempRef<ISorvexTextAccess> access;
    access.Attach(static_cast<ISorvexTextAccess*>(face.AcquireInterface(IID_ISorvexTextAccess)));
    ASSERT_TRUE(access);
    EXPECT_EQ(RunsOf(access.Get()), (TRuns{u"b2\t", u"\r", u"\t", u"c3\r"}));
    TValue classic;
    ASSERT_EQ(scrap->GetProperty(kCTextAccessClassTag, &classic, nullptr, false), 0);
    ASSERT_TRUE(CObject::IsA(classic.ObjectPayload(), kCSpTextAccessClassTag));
    EXPECT_EQ(RunsOf(static_cast<CTextAccess*>(classic.ObjectPayload())).size(), 4u);
    // What it gives: the cells for a chart and as text first, then what every sheet gives.
    TValue given;
    ASSERT_EQ(scrap->GetProperty(kPropGivenFlavors, &given, nullptr, false), 0);
    ASSERT_EQ(given.Kind(), kKindList);
    const auto& list = static_cast<const TValueList&>(given);
    // The first two tags are read by position further down, so a shorter list has to end the test
    // here.
    ASSERT_GE(list.ElementCount(), 3);
    std::vector<uint32_t> tags;
    // List elements count from 1 and the vector from 0, so element 1 becomes tags[0]. A null
    // element is entered as 0 to keep the later ones in their places.
    for (int32_t i = 1; i <= list.ElementCount(); ++i) {
        TempRef<TValue> element(list.NthElement(i));
        tags.push_back(element ? element->GetTag() : 0);
    }
    EXPECT_EQ(tags[0], kCCellDataInterfaceClassTag);
    EXPECT_EQ(tags[1], kCTextAccessClassTag);
    EXPECT_NE(std::find(tags.begin(), tags.end(), kCSpScrapClassTag), tags.end());
    classic.Dispose();
    face.Dispose();
    access.Attach(nullptr);
    scrap->Release();
}

// The text services read the ranges of a rich-text cell through the sheet's own iterators,
// which pass to the rich text's iterators of the same kinds while its runs are read.
TEST_F(SpTextAccessTest, ARichTextsRangesReachTheReaderWhileItsRunsAreRead) {
    Text(1, 1, u"ab");
    const T3DCoords cell(1, 1, 1);
    sheet->MakeMultilineText(sheet->GetValueIndex(cell), cell);
    Text(1, 2, u"plain");
    CSmallText* server = sheet->RichTextServer();
    ASSERT_NE(server, nullptr);
    CTextBlockList* blocks = server->TextBlocks();
    // The URL and cross references live in the same list and differ only in kElemSubKind. Elements
    // are not removed between cases, so when the cross references are read, the URL reference
    // still covers the same two characters. The count of exactly one shows that the iterator sorts
    // them by that flag.
    struct TCase {
        const char* what;
        const TGUID* kind;
        CCalculatedText* list;
        uint16_t flags;
    } cases[] = {
        {"URL reference", &kURLRefRangeKind, server->HyperLinks(true), 0},
        {"cross reference", &kXRefRangeKind, server->HyperLinks(true), kElemSubKind},
        {"name", &kNameRangeKind, server->TextMarkers(true), kElemSubKind},
        {"formula", &kFormulaRangeKind, server->Formulas(true), 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // An element over the rich text's characters.
        TTextElemRecord record;
        // The element runs from position 0 to position 2, just past the last character of "ab", so
        // it covers the whole rich text.
        record.head.range.start = blocks->NewTPAt(0, 0);
        record.head.range.end = blocks->NewTPAt(2, 0);
        record.head.flags = c.flags;
        const uint32_t code = c.list->CreateTextElem(&record);
        c.list->PrepareForPassiveStorage(&record);
        // The URL reference leads to an address, whatever its characters.
        if (c.kind == &kURLRefRangeKind) {
            TempRef<CStr> address(CStr::Create("https://example.org/"));
            const TValue value(address.Get(), kTypeCStr);
            static_cast<CHyperLinks*>(c.list)->SetElementProperty(code, kPropLinkURL, &value);
        }

        auto* face = new XMivoSpTextAccessInterface(sheet, T3DRange::Of(1, 1, 1, 2, 3, 2));
        ISorvexTextRangeIterator* ranges =
            face->AcquireRangeIterator(*c.kind, IID_ISorvexTextRangeIterator);
        ASSERT_NE(ranges, nullptr);
        // Run by run: whether the run has ranges, and the ranges handed out in it.
        std::vector<std::pair<bool, int>> seen;
        std::u16string all;
        while (seen.size() < 20 && face->NextRun()) {
            // The flag is taken before the ranges are drawn, so it speaks of the run as it was
            // reached. AcquireNext gives the ranges of the present run and then null, which is why
            // it is drained anew after each NextRun.
            const bool has = face->RunHasRanges();
            int given = 0;
            while (ISorvexTextRange* range = ranges->AcquireNext()) {
                EXPECT_EQ(range->RunStartOffset(), 0);
                range->Release();
                ++given;
            }
            char16_t buffer[16];
            for (int32_t n; (n = face->GetCharacters(buffer, 16)) > 0;)
                all.append(buffer, buffer + n);
            seen.emplace_back(has, given);
        }
        EXPECT_EQ(all, u"ab\rplain\r");
        // The rich text, its separator and the plain cell make at least three runs. The check also
        // protects front() from an empty vector.
        ASSERT_GE(seen.size(), 3u);
        // The rich text's run holds the range; its closing separator and the next cell none.
        EXPECT_EQ(seen.front(), std::make_pair(true, 1));
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], std::make_pair(false, 0)) << i;
        ranges->Release();
        face->Release();
    }
}

// A sheet whose cells of a component hold the components given them by value index.
class TComponentSheet final : public CSpContents {
public:
    using CSpContents::CSpContents;
    // The pointer is handed out without an added reference, and an index not in the map gives
    // null, as for a cell without a component.
    CObject* CellComponentOfIndex(int32_t valueIndex) override {
        auto it = components.find(valueIndex);
        return it == components.end() ? nullptr : it->second;
    }
    // The map does not own its components. Whoever fills it must keep them alive for as long as
    // the sheet may be asked for them.
    std::map<int32_t, CObject*> components;
};

class SpTextFloaterTest : public SpTextAccessTest {
protected:
    void SetUp() override {
        SpTextAccessTest::SetUp();
        own = new TComponentSheet(nullptr, 0);
        component = new CSpContents(nullptr, 0);
    }
    // A test may release the sheet itself and must then set `own` to null, or it would be released
    // twice. The component goes after the sheet, whose map still points to it.
    void TearDown() override {
        if (own) own->Release();
        component->Release();
        SpTextAccessTest::TearDown();
    }
    // The cell holds the component (a record of that kind, the component found by its index).
    int32_t ComponentCell(const T3DCoords& cell) {
        // The number is only there to get the cell a value index. The record under that index is
        // then replaced by one of the component kind, and the same index becomes the map's key, so
        // the steps cannot change places.
        const double one = 1;
        TValue v(kTypeDouble, &one, 8, false);
        const int32_t index = own->SetCellValue(cell, &v);
        TExtendedDataParams record;
        record.flags = kCellKindTenant;
        record.value1 = 1;
        own->ValueTree()->CellData()->ReplaceCellData(index, &record);
        own->components[index] = component;
        return index;
    }
    void PutText(const T3DCoords& cell, const std::u16string& text) {
        TValue v(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2), false);
        ASSERT_GT(own->SetCellValue(cell, &v), 0);
    }

    TComponentSheet* own = nullptr;
    CSpContents* component = nullptr;
};

TEST_F(SpTextFloaterTest, ACellsComponentIsItsRunsFloatingObjectHandedOutOnce) {
    PutText(T3DCoords(1, 1, 1), u"a");
    ComponentCell(T3DCoords(2, 1, 1));
    PutText(T3DCoords(1, 2, 1), u"b");
    auto* face = new XMivoSpTextAccessInterface(own, T3DRange());
    ISorvexTextRangeIterator* floaters =
        face->AcquireRangeIterator(kFloatingObjectRangeKind, IID_ISorvexTextRangeIterator);
    ASSERT_NE(floaters, nullptr);
    struct TRun {
        std::u16string text;
        bool hasRanges;
        int given;
        // EXPECT_EQ on the two vectors needs the elements to be comparable.
        bool operator==(const TRun&) const = default;
    };
    std::vector<TRun> runs;
    ISorvexTextRange* kept = nullptr;
    while (runs.size() < 10 && face->NextRun()) {
        TRun run{{}, face->RunHasRanges(), 0};
        while (ISorvexTextRange* range = floaters->AcquireNext()) {
            ++run.given;
            // While its cell's run is the present one, the range lies in it with start and end
            // both 0: it takes up no characters and stands before the separator.
            EXPECT_EQ(range->RunRelation(), 1);
            EXPECT_EQ(range->RunStartOffset(), 0);
            EXPECT_EQ(range->RunEndOffset(), 0);
            // Each range drawn comes with a reference. Only the last one is kept, to be questioned
            // after the reading has moved past its cell.
            if (kept) kept->Release();
            kept = range;
        }
        char16_t buffer[8];
        for (int32_t n; (n = face->GetCharacters(buffer, 8)) > 0;)
            run.text.append(buffer, buffer + n);
        runs.push_back(run);
    }
    // The component stands for the cell's text: its run is the separator alone.
    EXPECT_EQ(runs,
              (std::vector<TRun>{
                  {u"a\t", false, 0}, {u"\r", true, 1}, {u"b\t", false, 0}, {u"\r", false, 0}}));
    ASSERT_NE(kept, nullptr);
    // Its cell is read: the range lies nowhere any longer.
    EXPECT_EQ(kept->RunRelation(), 0);
    EXPECT_EQ(kept->RunStartOffset(), -1);
    EXPECT_EQ(kept->RunEndOffset(), -1);
    kept->Release();
    kept = nullptr;

    // Read again up to the component's cell, then its iterator reset: the range comes once
    // more, before the run.
    face->Reset();
    ASSERT_TRUE(face->NextRun());
    // The first run is "a" with its tab, the second the component's cell.
    ASSERT_TRUE(face->NextRun());
    ISorvexTextRange* first = floaters->AcquireNext();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(floaters->AcquireNext(), nullptr);
    // Only the iterator goes back; the access stays on its run. The iterator then gives the same
    // object again with a further reference, so `first` and `again` are released separately.
    floaters->Reset();
    ISorvexTextRange* again = floaters->AcquireNext();
    ASSERT_EQ(again, first);
    EXPECT_EQ(again->RunRelation(), 5);
    EXPECT_EQ(again->RunStartOffset(), -1);
    EXPECT_EQ(again->RunEndOffset(), -1);
    EXPECT_EQ(floaters->AcquireNext(), nullptr);
    // Null from AcquireNext and More being true go together here, so a null must not be taken to
    // mean that More is false.
    EXPECT_TRUE(floaters->More());
    first->Release();
    again->Release();
    floaters->Release();
    face->Release();
}

TEST_F(SpTextFloaterTest, WithoutTheFloatingObjectsAskedForTheCellGivesItsTextAsShown) {
    ComponentCell(T3DCoords(1, 1, 1));
    auto* face = new XMivoSpTextAccessInterface(own, T3DRange());
    ASSERT_TRUE(face->NextRun());
    EXPECT_FALSE(face->RunHasRanges());
    // RunsOf begins with NextRun, so the run already reached is not counted, and a sheet of one
    // cell has no other. After the Reset that cell's run is read, and its text as shown is empty.
    EXPECT_EQ(RunsOf(face), TRuns{});
    face->Reset();
    EXPECT_EQ(RunsOf(face), TRuns{u"\r"});
    face->Release();
    auto* classic = new CSpTextAccess(own);
    EXPECT_EQ(RunsOf(classic), TRuns{u"\r"});
    classic->Release();
}

TEST_F(SpTextFloaterTest, TheFloatingObjectAnswersTheCellsSizeAndTheComponentsProperties) {
    const int32_t index = ComponentCell(T3DCoords(2, 3, 1));
    auto* face = new XMivoSpTextAccessInterface(own, T3DRange::Of(2, 3, 1, 3, 4, 2));
    ISorvexTextRangeIterator* floaters =
        face->AcquireRangeIterator(kFloatingObjectRangeKind, IID_ISorvexTextRangeIterator);
    ASSERT_TRUE(face->NextRun());
    ISorvexTextRange* range = floaters->AcquireNext();
    ASSERT_NE(range, nullptr);
    TempRef<IVLTextAccessFloatingObjectAccess> object;
    object.Attach(static_cast<IVLTextAccessFloatingObjectAccess*>(
        range->AcquireInterface(IID_IVLTextAccessFloatingObjectAccess)));
    ASSERT_TRUE(object);

    // The bounds: the cell's size.
    TValue bounds;
    ASSERT_EQ(object->GetProperty(0x7D0BA, &bounds, nullptr, false), 0);
    ASSERT_EQ(bounds.Type(), 0x74840u);
    // The payload is an address held as a number. Its size is checked before the bytes are copied
    // out as a TRect.
    ASSERT_GE(bounds.size, static_cast<int16_t>(sizeof(TRect)));
    TRect rect;
    std::memcpy(&rect, reinterpret_cast<const void*>(bounds.payload), sizeof rect);
    // The rectangle starts at 0, 0 whatever the cell's place, so only the size is compared. The
    // width must be above 0, or an empty rectangle could pass.
    const TPoint size = own->RangeSize(T3DRange::Of(2, 3, 1, 3, 4, 2));
    EXPECT_GT(size.x, 0);
    EXPECT_EQ(rect, TRect(0, 0, size.x, size.y));
    // A cell among merged cells: their size together.
    const T3DRange merged = T3DRange::Of(2, 3, 1, 4, 5, 2);
    // The merge happens after the object was acquired, so the bounds have to be worked out at each
    // request. The greater width checked below makes sure a remembered answer would fail.
    own->CreateUnion(merged, true);
    ASSERT_GT(own->IsCellInUnion(T3DCoords(2, 3, 1), nullptr), 0);
    ASSERT_EQ(object->GetProperty(0x7D0BA, &bounds, nullptr, false), 0);
    std::memcpy(&rect, reinterpret_cast<const void*>(bounds.payload), sizeof rect);
    const TPoint whole = own->RangeSize(merged);
    EXPECT_GT(whole.x, size.x);
    EXPECT_EQ(rect, TRect(0, 0, whole.x, whole.y));
    // The component answers its own token, and its class for the component a copy makes.
    TValue token;
    ASSERT_EQ(object->GetProperty(0x7D0CA, &token, nullptr, false), 0);
    ASSERT_TRUE(TToken::IsToken(&token));
    EXPECT_EQ(*static_cast<const TToken&>(token), component);
    TValue kind;
    ASSERT_EQ(object->GetProperty(0x145181A, &kind, nullptr, false), 0);
    TValue classTag;
    component->GetProperty(kPropClassTag, &classTag, nullptr, false);
    EXPECT_EQ(kind.payload, classTag.payload);
    // Nothing is changed through it.
    bool refused = false;
    // `refused` stays false both when nothing is thrown and when the exception is of another
    // class. Reading reports failure by its status, whereas writing throws.
    try {
        object->SetProperty(0x7D0CA, &token, nullptr);
    } catch (CException* e) {
        refused = e->IsA(kCNotSupportedExceptionClassTag);
        e->Release();
    }
    EXPECT_TRUE(refused);
    // A cell that no longer holds the component, and a deleted sheet, answer nothing.
    own->components.erase(index);
    EXPECT_EQ(object->GetProperty(0x7D0BA, &bounds, nullptr, false), kStatusRefused);
    // The component is put back so that the last refusal comes from the sheet's end and not from
    // the empty map.
    own->components[index] = component;
    range->Release();
    floaters->Release();
    face->Release();
    // `object` still holds its own reference after the range, iterator, access and sheet are given
    // up, so it can be asked once more.
    own->Release();
    own = nullptr;
    EXPECT_EQ(object->GetProperty(0x7D0CA, &token, nullptr, false), kStatusRefused);
}

} // namespace
