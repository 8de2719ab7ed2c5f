// The walks of search and replace, the spelling check and hyphenation over the cells: each match
// is reported once, in order, with the piece's place in the cell's text; a number is found as
// its format shows it; turning at an end starts over from the other; the ranges of the token
// bound the walk; texts in cells are handed to the traversal to descend into.
#include "calc/format/format_list.h"
#include "components/kernel/traversal.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_sar_iterator.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "storage/item_addresses/address.h"
#include "text/search/hyphenate_handler.h"
#include "text/search/search_and_replace.h"
#include "text/search/spell_check_handler.h"
#include "word/small_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct TMatch {
    T3DCoords cell;
    int16_t start;
    int16_t length;
    bool operator==(const TMatch&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TMatch& m) {
    return os << "(" << m.cell.col << "," << m.cell.row << "," << m.cell.plane << " @" << m.start
              << "+" << m.length << ")";
}

// The match a token names: the cell of its range, the start and the length.
TMatch MatchOf(const TToken& token) {
    const TValue* part = token.PartCode();
    if (!part || part->Type() != kTypeSpSaRMatch || part->size != kSpSaRMatchBytes) return {};
    uint8_t bytes[kSpSaRMatchBytes];
    std::memcpy(bytes, reinterpret_cast<const void*>(part->payload), sizeof bytes);
    T3DRange range;
    std::memcpy(static_cast<void*>(&range), bytes, sizeof range);
    TMatch m{T3DCoords(range.colStart, range.rowStart, range.planeStart), 0, 0};
    std::memcpy(&m.start, bytes + 12, 2);
    std::memcpy(&m.length, bytes + 14, 2);
    return m;
}

// A spelling check that questions the words of a list.
class TListSpeller final : public CSpellCheckHandler {
public:
    explicit TListSpeller(std::vector<std::string> wrong)
        : CSpellCheckHandler(nullptr), questioned(std::move(wrong)) {}
    int32_t DoSpellAction(const uint8_t* text, int32_t length, uint16_t) override {
        asked.emplace_back(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
        for (const std::string& w : questioned)
            if (w == asked.back()) return -1;
        return 0;
    }
    std::vector<std::string> questioned;
    std::vector<std::string> asked;
};

class SpTextWalksTest : public SheetDispatchTest {
protected:
    SpTextWalksTest() : SheetDispatchTest(false, kSpCurrentRecordFormat) {}

    void Text(int16_t col, int16_t row, const std::u16string& text) {
        TValue v(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2), false);
        ASSERT_GT(sheet->SetCellValue(T3DCoords(col, row, 1), &v), 0);
    }
    // A rich text of several lines in the cell; its part in the sheet's rich-text server.
    uint32_t RichText(int16_t col, int16_t row, const std::u16string& text) {
        Text(col, row, text);
        const T3DCoords cell(col, row, 1);
        sheet->MakeMultilineText(sheet->GetValueIndex(cell), cell);
        TExtendedDataParams record;
        sheet->GetCellViaIndex(sheet->GetValueIndex(cell), &record);
        const uint32_t part = record.value1;
        EXPECT_EQ(record.Kind(), kCellKindSmallText2);
        FreeExtendedData(&record);
        return part;
    }
    // Every match of a search over the token's cells, in the direction.
    std::vector<TMatch> SearchAll(const std::u16string& text, uint16_t options, bool backwards,
                                  const TToken* token = nullptr) {
        auto* saR = new CSaR(nullptr);
        TToken whole(sheet, nullptr);
        saR->SetScope(token ? token : &whole, true);
        saR->SetSearchText(CStr(text.c_str()));
        saR->SetSearchOptions(options);
        std::vector<TMatch> found;
        TToken at;
        while (found.size() < 20 && saR->FindNext(backwards, &at))
            found.push_back(MatchOf(at));
        saR->Release();
        return found;
    }
    // The sheet's own iterator of the kind, asked for as a traversal asks.
    TIterator* Iterator(uint32_t kind, TToken* token, CObject* sender = nullptr) {
        TIterator* made = nullptr;
        TMessage walk(kMsgCreateTIterator, sender);
        walk.SetElement(kElemDirectObject, token, true);
        TValue k(kTypeTag, kind);
        walk.SetElement(kElemIteratorKind, &k, true);
        TValue out(kTypeIteratorOut, reinterpret_cast<uintptr_t>(&made));
        walk.SetElement(kElemIteratorOut, &out, true);
        sheet->Message(&walk);
        return made;
    }
    // One step of a search walk on the iterator: the match, or an empty one at the end.
    static std::optional<TMatch> Step(TIterator* walk, CStr* text, bool backwards) {
        TTraversalData data;
        data.text = text;
        data.backwards = backwards;
        if (!walk->UPlusPlus(&data)) return std::nullopt;
        TToken at;
        if (!walk->UCurrentPos(&at)) return TMatch{};
        return MatchOf(at);
    }
};

TEST_F(SpTextWalksTest, EachMatchOfACellIsReportedInTurnWithItsStart) {
    Text(1, 1, u"abc xabc");
    Text(3, 1, u"no");
    Text(2, 2, u"ABC");
    const std::vector<TMatch> forwards{
        {T3DCoords(1, 1, 1), 0, 3}, {T3DCoords(1, 1, 1), 5, 3}, {T3DCoords(2, 2, 1), 0, 3}};
    EXPECT_EQ(SearchAll(u"abc", 0, false), forwards);
    // Backwards the same matches come last to first.
    EXPECT_EQ(SearchAll(u"abc", 0, true),
              (std::vector<TMatch>{forwards[2], forwards[1], forwards[0]}));
    // Matching case leaves the capitals; whole words leave "xabc".
    EXPECT_EQ(SearchAll(u"abc", kSearchMatchCase, false),
              (std::vector<TMatch>{forwards[0], forwards[1]}));
    EXPECT_EQ(SearchAll(u"abc", kSearchWholeWords, false),
              (std::vector<TMatch>{forwards[0], forwards[2]}));
}

TEST_F(SpTextWalksTest, ANumberIsFoundAsItsFormatShowsItUnlessReplacingAll) {
    CFormatList* formats = document->FormatList();
    ASSERT_NE(formats, nullptr);
    CStr twoDecimals(u"0.00");
    TCellStyle style;
    style.numberFormat = formats->AddFormat(&twoDecimals, 1, nullptr);
    ASSERT_GT(style.numberFormat, 0);
    if (!sheet->CellStyleMatrixList()) sheet->CreateCellStyleMatrixList(&style);
    sheet->CellStyleMatrixList()->SetDefault(style);
    Set(T3DCoords(2, 1, 1), 2.5);

    const TMatch shown{T3DCoords(2, 1, 1), 0, 4};
    EXPECT_EQ(SearchAll(u"2.50", 0, false), std::vector<TMatch>{shown});
    EXPECT_TRUE(SearchAll(u"2.50", kSearchReplacingAll, false).empty());
    // What the number's own text holds is found once, not again in the shown text.
    EXPECT_EQ(SearchAll(u"2.5", 0, false), (std::vector<TMatch>{{T3DCoords(2, 1, 1), 0, 3}}));
}

TEST_F(SpTextWalksTest, TurningAtAnEndStartsOverFromTheOtherEnd) {
    Text(1, 1, u"x1");
    Text(3, 2, u"x2");
    const TMatch first{T3DCoords(1, 1, 1), 0, 1};
    const TMatch last{T3DCoords(3, 2, 1), 0, 1};
    CStr x(u"x");
    TToken whole(sheet, nullptr);
    TIterator* walk = Iterator(kCSaRClassTag, &whole);
    ASSERT_NE(walk, nullptr);
    // At the first cell, backwards: from the last one.
    EXPECT_EQ(Step(walk, &x, true), last);
    EXPECT_EQ(Step(walk, &x, true), first);
    EXPECT_EQ(Step(walk, &x, true), std::nullopt);
    // After the walk ran out at the start, forwards: from the first cell.
    EXPECT_EQ(Step(walk, &x, false), first);
    EXPECT_EQ(Step(walk, &x, false), last);
    EXPECT_EQ(Step(walk, &x, false), std::nullopt);
    // After the last, backwards: from the end again.
    EXPECT_EQ(Step(walk, &x, true), last);
    walk->Release();

    // The traversal begins at the first cell: a first step backwards finds the last match.
    EXPECT_EQ(SearchAll(u"x", 0, true), (std::vector<TMatch>{last, first}));
}

TEST_F(SpTextWalksTest, TheTokensRangesBoundTheWalk) {
    Text(1, 1, u"a");
    Text(2, 3, u"a");
    Text(4, 4, u"a");
    struct TCase {
        const char* what;
        T3DRange range;
        std::vector<TMatch> found;
    } cases[] = {
        {"inside", T3DRange::Of(1, 2, 1, 3, 5, 2), {{T3DCoords(2, 3, 1), 0, 1}}},
        {"whole rows",
         T3DRange::Of(kSpWholeStart, 3, 1, kSpWholeEnd, 5, 2),
         {{T3DCoords(2, 3, 1), 0, 1}, {T3DCoords(4, 4, 1), 0, 1}}},
        {"beyond the sheet", T3DRange::Of(16002, 1, 1, 16010, 5, 2), {}},
        {"another plane", T3DRange::Of(1, 1, 2, 5, 5, 3), {}},
    };
    for (const TCase& c : cases) {
        T3DRange r = c.range;
        TValue part(kTypeT3DRange, &r, kT3DRangeBytes, false);
        TToken token(sheet, &part);
        EXPECT_EQ(SearchAll(u"a", 0, false, &token), c.found) << c.what;
    }
    // A token without ranges: the whole sheet.
    EXPECT_EQ(SearchAll(u"a", 0, false).size(), 3u);
}

TEST_F(SpTextWalksTest, ASheetWithoutValuesEndsAtOnce) {
    EXPECT_TRUE(SearchAll(u"a", 0, false).empty());
    EXPECT_TRUE(SearchAll(u"a", 0, true).empty());
    TToken whole(sheet, nullptr);
    auto* speller = new TListSpeller({});
    for (const uint32_t kind :
         {kCSaRClassTag, kCSpellCheckHandlerClassTag, kCHyphenateHandlerClassTag}) {
        TIterator* walk = Iterator(kind, &whole, speller);
        ASSERT_NE(walk, nullptr) << std::hex << kind;
        CStr a(u"a");
        TTraversalData data;
        data.text = &a;
        EXPECT_FALSE(walk->UPlusPlus(&data)) << std::hex << kind;
        EXPECT_FALSE(walk->UCurrentPos(nullptr));
        walk->Release();
    }
    speller->Release();
    // Other traversals get no iterator of the sheet.
    EXPECT_EQ(Iterator(0x1488042, &whole), nullptr);
}

TEST_F(SpTextWalksTest, TextsInCellsAreHandedToTheTraversalToDescendInto) {
    Text(1, 1, u"a");
    const uint32_t part = RichText(2, 1, u"rich a");
    ASSERT_NE(sheet->RichTextServer(), nullptr);
    TToken whole(sheet, nullptr);
    CStr a(u"a");
    for (const uint32_t kind : {kCSaRClassTag, kCHyphenateHandlerClassTag}) {
        TIterator* walk = Iterator(kind, &whole);
        ASSERT_NE(walk, nullptr);
        TAddress address;
        TTraversalData data;
        data.text = &a;
        data.address = &address;
        if (kind == kCSaRClassTag) {
            // The plain cell's own text first.
            ASSERT_TRUE(walk->UPlusPlus(&data));
            EXPECT_TRUE(address.IsEmpty());
        }
        ASSERT_TRUE(walk->UPlusPlus(&data)) << std::hex << kind;
        EXPECT_EQ(address.Part(), part);
        EXPECT_FALSE(address.IsEmpty());
        EXPECT_TRUE(data.place); // a piece of the rich-text server, not a component
        address = TAddress();
        EXPECT_FALSE(walk->UPlusPlus(&data));
        walk->Release();
    }
}

TEST_F(SpTextWalksTest, TheSpellingCheckStopsAtEachQuestionedWordOfTextCells) {
    Text(1, 1, u"the teh cat teh");
    Set(T3DCoords(2, 1, 1), 5);
    Text(1, 2, u"teh");
    auto* speller = new TListSpeller({"teh"});
    TToken whole(sheet, nullptr);
    speller->SetScope(&whole, true);
    std::vector<TMatch> found;
    TToken at;
    while (found.size() < 10 && speller->CheckNext(&at))
        found.push_back(MatchOf(at));
    EXPECT_EQ(found, (std::vector<TMatch>{{T3DCoords(1, 1, 1), 4, 3},
                                          {T3DCoords(1, 1, 1), 12, 3},
                                          {T3DCoords(1, 2, 1), 0, 3}}));
    // Only the words of text cells were asked about.
    EXPECT_EQ(speller->asked, (std::vector<std::string>{"the", "teh", "cat", "teh", "teh"}));
    speller->Release();
}

} // namespace

// What a step of a walk with wanted attributes found: the range (a cell, or an area of a
// format search) and whether it is a text in a cell to descend into.
struct TFound {
    T3DRange range;
    bool object = false;
};

class SpFormatWalksTest : public SpTextWalksTest {
protected:
    static constexpr uint32_t kRight = 0x72676874; // 'rght'
    void SetUp() override {
        SpTextWalksTest::SetUp();
        TValue right(kTypeEnumeration, uintptr_t{kRight});
        wanted.AddElement(kPropCellHorizontalAlign, &right, true);
        TCellStyle plain;
        sheet->CreateCellStyleMatrixList(&plain);
    }
    void Align(const T3DRange& range) {
        TCellStyle style;
        style.SetCellStyleAsEnum(kRight);
        sheet->CellStyleMatrixList()->SetRangeStyle(range, style);
    }
    // Every step of the search for the text (empty: formats alone) with the wanted attributes.
    std::vector<TFound> Walk(const std::u16string& text, bool backwards) {
        TToken whole(sheet, nullptr);
        TIterator* walk = Iterator(kCSaRClassTag, &whole);
        EXPECT_NE(walk, nullptr);
        if (!walk) return {};
        CStr pattern(text.c_str());
        std::vector<TFound> steps;
        for (;;) {
            TAddress address;
            TTraversalData data;
            data.text = &pattern;
            data.backwards = backwards;
            data.formats = &wanted;
            data.address = &address;
            if (steps.size() >= 20 || !walk->UPlusPlus(&data)) break;
            TToken at;
            EXPECT_TRUE(walk->UCurrentPos(&at));
            const TValue* part = at.PartCode();
            TFound found;
            if (part && part->size == kSpSaRMatchBytes)
                std::memcpy(static_cast<void*>(&found.range),
                            reinterpret_cast<const void*>(part->payload), sizeof found.range);
            found.object = !address.IsEmpty();
            steps.push_back(found);
        }
        walk->Release();
        return steps;
    }
    TRecord wanted;
};

TEST_F(SpFormatWalksTest, AFormatSearchReportsTheAreasOfTheWantedStyleAndTheTextsBeforeThem) {
    Align(T3DRange::Of(2, 2, 1, 4, 4, 2)); // B2:C3
    Align(T3DRange::Of(5, 5, 1, 6, 7, 2)); // E5:E6
    RichText(1, 1, u"before");            // A1, outside the areas
    RichText(3, 3, u"inside");            // C3, taken out of its area
    Text(2, 2, u"plain");                 // a value in an area changes nothing
    for (const bool backwards : {false, true}) {
        const std::vector<TFound> steps = Walk(u"", backwards);
        std::vector<T3DCoords> objects, cells;
        int64_t last = backwards ? INT64_MAX : -1;
        for (const TFound& f : steps) {
            // Each step lies further on in the walk's direction than the one before.
            const T3DRange& r = f.range;
            const T3DCoords anchor =
                backwards ? T3DCoords(static_cast<int16_t>(r.colEnd - 1),
                                      static_cast<int16_t>(r.rowEnd - 1),
                                      static_cast<int16_t>(r.planeEnd - 1))
                          : T3DCoords(r.colStart, r.rowStart, r.planeStart);
            const int64_t key = (int64_t{anchor.plane} * 20000 + anchor.row) * 20000 + anchor.col;
            EXPECT_TRUE(backwards ? key < last : key > last) << backwards;
            last = key;
            if (f.object) {
                objects.push_back(anchor);
                continue;
            }
            for (int16_t p = r.planeStart; p < r.planeEnd; ++p)
                for (int16_t row = r.rowStart; row < r.rowEnd; ++row)
                    for (int16_t col = r.colStart; col < r.colEnd; ++col)
                        cells.emplace_back(col, row, p);
        }
        std::vector<T3DCoords> wantObjects{{1, 1, 1}, {3, 3, 1}};
        if (backwards) std::swap(wantObjects[0], wantObjects[1]);
        EXPECT_EQ(objects, wantObjects) << backwards;
        auto order = [](const T3DCoords& a, const T3DCoords& b) {
            return std::tie(a.plane, a.row, a.col) < std::tie(b.plane, b.row, b.col);
        };
        std::sort(cells.begin(), cells.end(), order);
        EXPECT_EQ(cells, (std::vector<T3DCoords>{{2, 2, 1}, {3, 2, 1}, {2, 3, 1}, {5, 5, 1},
                                                 {5, 6, 1}}))
            << backwards;
    }
    // Without wanted attributes an empty text looks for nothing.
    wanted = TRecord();
    EXPECT_TRUE(Walk(u"", false).empty());
}

TEST_F(SpFormatWalksTest, ATextIsFoundOnlyInCellsOfTheWantedStyle) {
    Align(T3DRange::Of(2, 1, 1, 3, 2, 2)); // B1
    Text(1, 1, u"abc");
    Text(2, 1, u"abc");
    Text(3, 1, u"abc");
    const std::vector<TFound> steps = Walk(u"abc", false);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_TRUE(steps[0].range == T3DRange::Of(2, 1, 1, 3, 2, 2));
    EXPECT_FALSE(steps[0].object);
}
