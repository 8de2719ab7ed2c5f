// Rich texts and cell fonts of the Excel import. rich-text-biff8.xls is LibreOffice's export of
// rich-text.fods (soffice --headless --convert-to xls:"MS Excel 97"): A1 "plain bold and red"
// with a bold and a red run, B1 "Big blue small" in 16 pt italic blue then plain, A2 bold green
// on yellow, B2 1234.5 as "#,##0.00", A3 14 pt underlined, B3 plain text.
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"
#include "extensions/tests/xlsio/xcl_import_fixture.h"

#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/xlsio/xcl_formats.h"
#include "extensions/xlsio/xcl_text_access.h"
#include "graphics/values/colour.h"
#include "storage/documents/mivo_document.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/style_codes.h"
#include "text/styles/text_styles.h"
#include "word/small_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Checks the import of rich texts and fonts at two levels. The upper tests translate a real
// workbook, take its first sheet, cut a cell's text into runs and follow each run's style index
// into the document's text styles, or draw the sheet and compare colours. The lower tests feed
// hand-built bytes straight to the text access, and font and palette records to the translator's
// tables. Set formatsOn before calling Translate, which reads it while it builds the request.
class XclRichTextTest : public XclImportTest {
protected:
    // Gives null for a null sheet or one without a document, so StyleInfo passes a missing sheet
    // on as a null result instead of dereferencing it.
    CTextStyles* Styles(CSpContents* sheet) {
        return sheet && sheet->MivoDocument() ? sheet->MivoDocument()->TextStyles() : nullptr;
    }
    // An index of zero or below counts as no style, and an entry that is not a character style
    // fails the cast. Both give null, so tests assert the result before they read its fields.
    const TRCharProp* StyleInfo(CSpContents* sheet, int32_t index) {
        CTextStyles* styles = Styles(sheet);
        auto* style = index > 0 && styles
                          ? dynamic_cast<CCharStyle*>(styles->StyleAt(index, kCCharStyleClassTag))
                          : nullptr;
        return style ? style->GetStyleInfo(0) : nullptr;
    }
    // The runs of a cell that holds a part of the sheet's rich text; none for another cell.
    std::vector<CSmallText::TRun> Runs(CSpContents* sheet, int16_t col, int16_t row) {
        TExtendedDataParams record;
        sheet->GetCellViaIndex(sheet->GetValueIndex(T3DCoords(col, row, 1)), &record);
        // Kind and part are copied out first, because the record must not be read once
        // FreeExtendedData has run.
        const uint16_t kind = record.flags & kCellKindMask;
        const uint32_t part = record.value1;
        FreeExtendedData(&record);
        CSmallText* server = sheet->RichTextServer();
        // Either small text kind counts as rich text. An empty result therefore means another kind
        // of cell or a sheet with no text server, which is how the tests recognise a plain text.
        if ((kind != kCellKindSmallText2 && kind != kCellKindSmallText) || !server) return {};
        std::vector<CSmallText::TRun> runs;
        // The part's end is no run of its text.
        for (CSmallText::TRun& run : server->Runs(part)) {
            // Loops because several end marks may follow each other at the end of a run.
            while (!run.text.empty() &&
                   (run.text.back() == kSpecialReturn || run.text.back() == kPrivateParagraphEnd))
                run.text.pop_back();
            // A run made up only of end marks is empty by now and is dropped, so run counts in the
            // tests cover visible text only.
            if (!run.text.empty()) runs.push_back(run);
        }
        return runs;
    }
    // The colours the drawn sheet gives the texts of its first rows.
    std::vector<std::pair<std::u16string, TDirectColor>> DrawnTexts(CSpContents* sheet,
                                                                    int16_t rows) {
        // The ends lie one past the last cell: with rows = 2, rowEnd is 3 and colEnd is 3, so the
        // range covers A1 to B2. Its measured height becomes the height of the view.
        T2DRange shown;
        shown.colStart = 1;
        shown.colEnd = 3;
        shown.rowStart = 1;
        shown.rowEnd = static_cast<int16_t>(rows + 1);
        const TPoint size = sheet->RangeSize(shown);
        auto* view = new TNotingSpView(sheet->MivoDocument(), sheet, nullptr, nullptr,
                                       TRect(0, 0, Pt(400), size.y), 0, false);
        view->focus = new TSheetFocus;
        view->Draw(view->focus, static_cast<uint16_t>(CView::kPassBefore | CView::kPassAfter |
                                                      CView::kPassOverSubView));
        std::vector<std::pair<std::u16string, TDirectColor>> out;
        // The texts are copied out before the view is released, since the focus that recorded them
        // is reached through the view.
        for (const TSheetFocus::TDrawn& d : view->focus->Texts())
            out.emplace_back(d.text, d.colour);
        view->Release();
        return out;
    }
};

TEST_F(XclRichTextTest, RichStringsBecomeRichTextsWithTheirRunsStyles) {
    formatsOn = true;
    ASSERT_EQ(Translate(std::string(VORLANO_XLSIO_DATA_DIR) + "/rich-text-biff8.xls"), 0);
    CSpContents* sheet = Sheet(0);
    ASSERT_NE(sheet, nullptr);
    const std::vector<CSmallText::TRun> a1 = Runs(sheet, 1, 1);
    // Stops the test here on a wrong count, as the lines below index all four runs.
    ASSERT_EQ(a1.size(), 4u);
    EXPECT_EQ(a1[0].text, u"plain ");
    EXPECT_EQ(a1[1].text, u"bold");
    EXPECT_EQ(a1[2].text, u" and ");
    EXPECT_EQ(a1[3].text, u"red");
    const TRCharProp* plain = StyleInfo(sheet, a1[0].style);
    const TRCharProp* bold = StyleInfo(sheet, a1[1].style);
    ASSERT_TRUE(plain && bold);
    EXPECT_FALSE(plain->styleBits & kStyleBold);
    EXPECT_TRUE(bold->styleBits & kStyleBold);
    // Sizes are fixed-point with 16 fraction bits, so 10 pt is 10 << 16, or 655360.
    EXPECT_EQ(const_cast<RStyle&>(plain->style).GetSize(), 10 << 16);
    // The text returns to the first font after the bold word, and equal formatting must lead back
    // to the same style index, not to a second equal style.
    EXPECT_EQ(a1[2].style, a1[0].style);
    const std::vector<CSmallText::TRun> b1 = Runs(sheet, 2, 1);
    ASSERT_EQ(b1.size(), 2u);
    EXPECT_EQ(b1[0].text, u"Big blue");
    EXPECT_EQ(b1[1].text, u" small");
    const TRCharProp* big = StyleInfo(sheet, b1[0].style);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(const_cast<RStyle&>(big->style).GetSize(), 16 << 16);
    EXPECT_TRUE(big->styleBits & kStyleItalic);
    // Texts of one format stay plain texts of their cells.
    EXPECT_TRUE(Runs(sheet, 1, 2).empty());
    EXPECT_EQ(Text(sheet, 1, 2), "Green on yellow");
    EXPECT_EQ(Text(sheet, 2, 3), "Plain text");
}

TEST_F(XclRichTextTest, CellFontsFillsAndNumberFormatsReachTheCells) {
    formatsOn = true;
    ASSERT_EQ(Translate(std::string(VORLANO_XLSIO_DATA_DIR) + "/rich-text-biff8.xls"), 0);
    CSpContents* sheet = Sheet(0);
    ASSERT_NE(sheet, nullptr);
    const TRCharProp* green = StyleInfo(sheet, sheet->CellStyleOf(T3DCoords(1, 2, 1)).charStyle);
    const TRCharProp* underlined =
        StyleInfo(sheet, sheet->CellStyleOf(T3DCoords(1, 3, 1)).charStyle);
    ASSERT_TRUE(green && underlined);
    EXPECT_TRUE(green->styleBits & kStyleBold);
    EXPECT_EQ(const_cast<RStyle&>(underlined->style).GetSize(), 14 << 16);
    EXPECT_EQ(underlined->underlineCode, kCodeUnderline);
    // The contrast with A2 shows that the underline belongs to A3 and was not given to every cell.
    EXPECT_NE(green->underlineCode, kCodeUnderline);
    CSpMatrixBgStyleList* fills = sheet->BackgroundMatrixList();
    ASSERT_NE(fills, nullptr);
    // Compares A2's fill with that of the unfilled A1. This proves that the fill arrived, not that
    // it is yellow.
    EXPECT_NE(fills->BackgroundAt({1, 2, 1}), fills->BackgroundAt({1, 1, 1}));
    EXPECT_GT(sheet->CellStyleOf(T3DCoords(2, 2, 1)).numberFormat, 1);
    EXPECT_EQ(Number(sheet, 2, 2), 1234.5);
    // The drawn sheet shows the colours of the fonts and runs (the rows above the underlined
    // text, whose line the test's fonts cannot measure).
    std::optional<TDirectColor> red, cellGreen, blue, plain;
    // Looks for a word inside each drawn text, and a later match replaces an earlier one. Were A1
    // drawn as a single text, "red" would come together with "and", red would stay unset and the
    // assertion after the loop would fail.
    for (const auto& [text, colour] : DrawnTexts(sheet, 2)) {
        if (text.find(u"red") != std::u16string::npos && text.find(u"and") == std::u16string::npos)
            red = colour;
        if (text.find(u"Green") != std::u16string::npos) cellGreen = colour;
        if (text.find(u"Big") != std::u16string::npos) blue = colour;
        if (text.find(u"plain") != std::u16string::npos) plain = colour;
    }
    ASSERT_TRUE(red && cellGreen && blue && plain);
    EXPECT_EQ(*red, TDirectColor(1, 0xFFFF, 0, 0, 0));
    // Colour channels have 16 bits: the 8-bit value 0x80 is repeated in both bytes and becomes
    // 0x8080, just as 0xFF becomes 0xFFFF.
    EXPECT_EQ(*cellGreen, TDirectColor(1, 0, 0x8080, 0, 0));
    EXPECT_EQ(*blue, TDirectColor(1, 0, 0, 0xFFFF, 0));
    EXPECT_EQ(*plain, TDirectColor(1, 0, 0, 0, 0));
}

// Without the cell formats a rich string is the cell's plain text.
TEST_F(XclRichTextTest, WithoutTheFormatsRichStringsArePlainTexts) {
    formatsOn = false;
    ASSERT_EQ(Translate(std::string(VORLANO_XLSIO_DATA_DIR) + "/rich-text-biff8.xls"), 0);
    CSpContents* sheet = Sheet(0);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(Runs(sheet, 1, 1).empty());
    EXPECT_EQ(Text(sheet, 1, 1), "plain bold and red");
}

// ---- the text access over one source ----

std::vector<uint8_t> Source8(const std::u16string& text, std::vector<std::pair<int, int>> runs,
                             int64_t count = -1) {
    std::vector<uint8_t> b;
    // Layout: 32-bit character count, 32-bit run count, 16-bit characters, then a 16-bit start and
    // font for each run. "Hello" with one run takes 4 + 4 + 10 + 4 = 22 bytes. A count of zero or
    // more replaces the true length, so a source can claim more text than it holds.
    TBIFFWriter::Add32(b, static_cast<uint32_t>(count < 0 ? text.size() : count));
    TBIFFWriter::Add32(b, static_cast<uint32_t>(runs.size()));
    for (char16_t c : text)
        TBIFFWriter::Add16(b, c);
    for (auto [first, font] : runs) {
        TBIFFWriter::Add16(b, static_cast<uint16_t>(first));
        TBIFFWriter::Add16(b, static_cast<uint16_t>(font));
    }
    return b;
}

// The BIFF5 layout is narrower: a 16-bit length, one byte per character, a one-byte run count and
// one byte each for start and font. "Hello" with one run takes 2 + 5 + 1 + 2 = 10 bytes. Starts,
// fonts and run counts above 255 would be cut to their low byte.
std::vector<uint8_t> Source5(const std::string& text, std::vector<std::pair<int, int>> runs) {
    std::vector<uint8_t> b;
    TBIFFWriter::Add16(b, static_cast<uint16_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(static_cast<uint8_t>(runs.size()));
    for (auto [first, font] : runs) {
        b.push_back(static_cast<uint8_t>(first));
        b.push_back(static_cast<uint8_t>(font));
    }
    return b;
}

// The pieces an access delivers, each as "font:text".
std::vector<std::string> Pieces(XExcelTextAccess* access) {
    std::vector<std::string> out;
    access->Reset();
    while (access->NextRun()) {
        std::string piece = std::to_string(access->PieceFont()) + ":";
        // Smaller than most test texts on purpose of the loop below: a five-character piece such
        // as "Hello" needs more than one read, so continuing within a piece is covered too.
        char16_t buffer[4];
        for (int32_t n; (n = access->GetCharacters(buffer, 4)) > 0;)
            for (int32_t i = 0; i < n; ++i)
                piece += buffer[i] < 0x80 ? static_cast<char>(buffer[i]) : '#';
        // Pieces without text are kept as well, which is why results such as "3:" can be expected.
        out.push_back(piece);
    }
    // Uses up the caller's reference, so an access can be created directly in the call and must
    // not be touched afterwards.
    access->Release();
    return out;
}

class XclTextAccessTest : public XclImportTest {
protected:
    // The font table only needs to exist: the pieces' fonts are what the tests look at.
    XExcelTextAccess* Access(std::vector<uint8_t> source, bool formats = true,
                             uint16_t version = kBIFF8) {
        // The tables have to exist before FontTable() is handed over. The 3 passed below is the
        // font of the text ahead of the first run, and the caller releases the access returned.
        translator.MakeFormatTables();
        return new XExcelTextAccess(std::move(source), nullptr, translator.FontTable(), 3, formats,
                                    version, 0x0200);
    }
};

TEST_F(XclTextAccessTest, TheRunsCutTheTextIntoPiecesOfTheirFonts) {
    const struct {
        const char* name;
        std::vector<uint8_t> source;
        bool formats;
        uint16_t version;
        // A run at 0 still leaves an empty piece in font 3 before it. Three runs for two
        // characters are all ignored. With starts 4 then 1, font 5 gets no text because the next
        // start lies behind it, and font 6 begins again at 1, so "ell" is delivered twice. Font
        // 0x105 keeps only its low byte, 5.
        std::vector<std::string> pieces;
    } cases[] = {
        {"one run", Source8(u"Hello", {{2, 7}}), true, kBIFF8, {"3:He", "7:llo"}},
        {"run at 0", Source8(u"Hello", {{0, 7}}), true, kBIFF8, {"3:", "7:Hello"}},
        {"more runs than characters",
         Source8(u"Hi", {{0, 5}, {1, 6}, {1, 7}}),
         true,
         kBIFF8,
         {"3:Hi"}},
        {"formats off", Source8(u"Hello", {{2, 7}}), false, kBIFF8, {"3:Hello"}},
        {"runs out of order",
         Source8(u"Hello", {{4, 5}, {1, 6}}),
         true,
         kBIFF8,
         {"3:Hell", "5:", "6:ello"}},
        {"font index high byte dropped",
         Source8(u"ab", {{1, 0x105}}),
         true,
         kBIFF8,
         {"3:a", "5:b"}},
        {"replacement character", Source8(u"a\uFFFD", {}), true, kBIFF8, {"3:a#"}},
        {"optional hyphen left out",
         Source8(u"a\x1F"
                 u"b",
                 {}),
         true,
         kBIFF8,
         {"3:ab"}},
        {"count beyond the source", Source8(u"abc", {}, 40000), true, kBIFF8, {"3:abc"}},
        {"BIFF5", Source5("Hello", {{2, 7}}), true, kBIFF5, {"3:He", "7:llo"}},
        {"BIFF5 cut short", {5, 0, 'a', 'b'}, true, kBIFF5, {"3:a"}},
        {"empty source", {}, true, kBIFF8, {"3:"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Pieces(Access(c.source, c.formats, c.version)), c.pieces) << c.name;
}

TEST_F(XclTextAccessTest, SoftHyphensAndTheCountsItFound) {
    // The literal is split because a hexadecimal escape takes every hex digit that follows, so
    // "\x1Fb" would be read as one character.
    XExcelTextAccess* access = Access(Source8(u"a\x1F"
                                              u"b",
                                              {}));
    access->SetSoftHyphens(true);
    ASSERT_TRUE(access->NextRun());
    char16_t buffer[8];
    EXPECT_EQ(access->GetCharacters(buffer, 8), 3);
    EXPECT_EQ(buffer[1], 0x1F);
    // Still 3 although the buffer has already taken all three characters, so this is no count of
    // unread characters.
    EXPECT_EQ(access->ProgressUnitsRemaining(), 3);
    access->Release();
    access = Access(Source8(u"abc", {}, 40000));
    // The claimed 40000 is cut to the three characters held. No Reset or NextRun comes first, so
    // the counts are settled on construction.
    EXPECT_EQ(access->CharacterCount(), 3);
    EXPECT_EQ(access->RunCount(), 0);
    access->Release();
}

// Fonts: BIFF has no font index 4, so 5 is the fifth FONT record; a palette record replaces the
// default colours; the automatic colour is black for lines and white for fills.
TEST_F(XclTextAccessTest, FontIndexesAndPaletteColours) {
    translator.SetVersion(kBIFF8);
    translator.MakeFormatTables();
    translator.FontTable()->Bind(&translator);
    // Each height identifies its record: indexes 0 to 3 give 100 to 400, 4 gives nothing, 5 gives
    // 500, 6 gives 600, and 7 is past the end.
    for (uint16_t height : {100, 200, 300, 400, 500, 600}) {
        std::vector<uint8_t> b;
        TBIFFWriter::Add16(b, height);
        TBIFFWriter::Add16(b, 0);
        TBIFFWriter::Add16(b, 10);
        b.insert(b.end(), 10, 0);
        TBIFFRecord record;
        record.id = 0x0031;
        record.body = b;
        translator.FontTable()->ReadFont(record);
    }
    TXclFont font;
    ASSERT_TRUE(translator.FontTable()->Font(3, &font));
    EXPECT_EQ(font.height, 400);
    EXPECT_FALSE(translator.FontTable()->Font(4, &font));
    ASSERT_TRUE(translator.FontTable()->Font(5, &font));
    EXPECT_EQ(font.height, 500);
    EXPECT_FALSE(translator.FontTable()->Font(7, &font));
    translator.FontTable()->Unbind();

    EXPECT_EQ(translator.ColorRGB(8, true), 0x000000u);
    EXPECT_EQ(translator.ColorRGB(10, true), 0xFF0000u);
    EXPECT_EQ(translator.ColorRGB(1, true), 0xFFFFFFu);
    // The flag matters for the automatic index 64: true asks for the line colour, false for the
    // fill colour. Index 0x7FFF is black even when asked for as a fill.
    EXPECT_EQ(translator.ColorRGB(64, true), 0x000000u);
    EXPECT_EQ(translator.ColorRGB(64, false), 0xFFFFFFu);
    EXPECT_EQ(translator.ColorRGB(0x7FFF, false), 0x000000u);
    TBIFFRecord palette;
    palette.id = 0x0092;
    // Two entries of four bytes follow, red, green and blue first; the fourth byte does not show
    // in the result. They land at indexes 8 and 9, as the palette starts at 8.
    TBIFFWriter::Add16(palette.body, 2);
    for (uint8_t byte : {0x12, 0x34, 0x56, 0, 0xAB, 0xCD, 0xEF, 0})
        palette.body.push_back(byte);
    translator.ReadPalette(&palette);
    EXPECT_EQ(translator.ColorRGB(8, true), 0x123456u);
    EXPECT_EQ(translator.ColorRGB(9, true), 0xABCDEFu);
    // Index 10 was red by default. The two-entry palette does not reach it, and it turns black, so
    // a palette record replaces the defaults as a whole and is not merged into them.
    EXPECT_EQ(translator.ColorRGB(10, true), 0x000000u);
}

} // namespace
