// The formats of a SYLK file with the "Keep cell formats" option: the pictures and fonts of P
// records, and the F records' fonts, pictures, alignment, borders, shading, row heights and
// column widths as the sheet's cells show them; damaged fields are passed over.
#include "extensions/tests/sylkio/sylk_import_fixture.h"
#include "core/kernel/ptr_stream.h"
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"

#include "calc/format/format_list.h"
#include "extensions/Spreadsheet/model/border_matrix.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "graphics/values/colour.h"
#include "storage/documents/mivo_document.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/style_codes.h"
#include "text/styles/text_styles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class SylkFormatsTest : public SylkImportTest {
protected:
    void SetUp() override {
        SylkImportTest::SetUp();
        formats = true;
    }
    CSpContents* ImportFormats(const std::string& records) {
        return Import("ID;PWXL;N;E\r\n" + records + "E\r\n");
    }
    CTextStyles* Styles(CSpContents* sheet) {
        return sheet && sheet->MivoDocument() ? sheet->MivoDocument()->TextStyles() : nullptr;
    }
    CCharStyle* CharStyle(CSpContents* sheet, int16_t col, int16_t row) {
        const int16_t index = sheet->CellStyleOf(T3DCoords(col, row, 1)).charStyle;
        CTextStyles* styles = Styles(sheet);
        return index > 0 && styles
                   ? dynamic_cast<CCharStyle*>(styles->StyleAt(index, kCCharStyleClassTag))
                   : nullptr;
    }
    uint32_t Alignment(CSpContents* sheet, int16_t col, int16_t row) {
        return sheet->CellStyleOf(T3DCoords(col, row, 1)).flags & kStyleAlignMask;
    }
    std::string Sides(CSpContents* sheet, int16_t col, int16_t row) {
        CSpMatrixBorderMgr* borders = sheet->BorderMatrixMgr();
        if (!borders) return {};
        const TSpAllBorders b = borders->BordersOfCell(T3DCoords(col, row, 1));
        return std::string(b.left.style ? "l" : "") + (b.right.style ? "r" : "") +
               (b.top.style ? "t" : "") + (b.bottom.style ? "b" : "");
    }
};

// The fonts of P records and the cells that name them by their M letters: 0 to 3 the first four
// fonts, from 5 on the font of that number.
TEST_F(SylkFormatsTest, FontsGiveTheCellsTheirSizesAndStyles) {
    CSpContents* sheet = ImportFormats("P;FArial;M200\r\n"
                                       "P;FArial;M280;SB\r\n"
                                       "P;EArial;M240;SIU\r\n"
                                       "F;SM1;Y1;X1\r\nC;K1\r\n"
                                       "F;SM2;X2\r\nC;K2\r\n"
                                       "F;SM0;X3\r\nC;K3\r\n"
                                       "F;SM9;X4\r\nC;K4\r\n"
                                       "C;X5;K5\r\n");
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(translator->FontStyles().size(), 0u); // given back at the end
    const struct {
        int16_t col;
        Fixed size;
        bool bold, italic;
    } cases[] = {
        {1, 14 << 16, true, false},
        {2, 12 << 16, false, true},
        {3, 10 << 16, false, false},
    };
    for (const auto& c : cases) {
        CCharStyle* style = CharStyle(sheet, c.col, 1);
        ASSERT_NE(style, nullptr) << c.col;
        const TRCharProp* info = style->GetStyleInfo(0);
        EXPECT_EQ(const_cast<RStyle&>(info->style).GetSize(), c.size) << c.col;
        EXPECT_EQ((info->styleBits & kStyleBold) != 0, c.bold) << c.col;
        EXPECT_EQ((info->styleBits & kStyleItalic) != 0, c.italic) << c.col;
    }
    // The U letter underlines (a style keeps its underline as a code).
    EXPECT_EQ(CharStyle(sheet, 2, 1)->GetStyleInfo(0)->underlineCode, kCodeUnderline);
    EXPECT_EQ(CharStyle(sheet, 1, 1)->GetStyleInfo(0)->underlineCode, kCodeNone);
    // A font number that names no font, and a cell without a format, keep the sheet's style.
    EXPECT_EQ(sheet->CellStyleOf(T3DCoords(4, 1, 1)).charStyle,
              sheet->CellStyleOf(T3DCoords(5, 1, 1)).charStyle);
    EXPECT_EQ(Number(sheet, 4, 1), 4);
    // A cell's own U letter underlines it over its font.
    CSpContents* lettered = ImportFormats("P;FArial;M200\r\nF;SM0U;Y1;X1\r\nC;K1\r\n");
    ASSERT_NE(lettered, nullptr);
    ASSERT_NE(CharStyle(lettered, 1, 1), nullptr);
    EXPECT_EQ(CharStyle(lettered, 1, 1)->GetStyleInfo(0)->underlineCode, kCodeUnderline);
}

TEST_F(SylkFormatsTest, AlignmentLettersAndTheDefaultAlignment) {
    CSpContents* sheet = ImportFormats("F;DG0L;M255\r\n"
                                       "F;FG0R;Y1;X1\r\nC;K1\r\n"
                                       "F;FG0L;X2\r\nC;K2\r\n"
                                       "F;FG0C;X3\r\nC;K3\r\n"
                                       "F;FG0D;X4\r\nC;K4\r\n"
                                       "F;FG0G;X5\r\nC;K5\r\n");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(translator->DefaultAlignment(), 0x6463416Cu); // back to 'dcAl' after the import
    EXPECT_EQ(Alignment(sheet, 1, 1), kStyleAlignRight);
    EXPECT_EQ(Alignment(sheet, 2, 1), kStyleAlignLeft);
    EXPECT_EQ(Alignment(sheet, 3, 1), 2u); // centred
    // D takes the sheet's default of the D field: left.
    EXPECT_EQ(Alignment(sheet, 4, 1), kStyleAlignLeft);
    EXPECT_EQ(Alignment(sheet, 5, 1), kStyleAlignGeneral);
}

TEST_F(SylkFormatsTest, RowHeightsAndColumnWidths) {
    CSpContents* sheet = ImportFormats("F;W2 4 15\r\nF;M300;R5\r\nF;C7;W7 7 3\r\nC;Y1;X1;K1\r\n");
    ASSERT_NE(sheet, nullptr);
    for (int16_t col = 2; col <= 4; ++col)
        EXPECT_EQ(sheet->GetWidth(col, false), 135 << 16) << col;
    EXPECT_NE(sheet->GetWidth(5, false), 135 << 16);
    EXPECT_EQ(sheet->GetWidth(7, false), 27 << 16);
    EXPECT_EQ(sheet->GetWidth(5, true), 15 << 16);
    EXPECT_NE(sheet->GetWidth(4, true), 15 << 16);
}

TEST_F(SylkFormatsTest, BordersAndShading) {
    CSpContents* sheet = ImportFormats("F;SLTRB;Y2;X2\r\nC;K1\r\n"
                                       "F;SB;X3\r\nC;K2\r\n"
                                       "F;SS;X4\r\nC;K3\r\n");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(Sides(sheet, 2, 2), "lrtb");
    EXPECT_EQ(Sides(sheet, 3, 2), "b");
    EXPECT_EQ(Sides(sheet, 1, 1), "");
    EXPECT_EQ(Sides(sheet, 4, 2), "");
    CSpMatrixBgStyleList* fills = sheet->BackgroundMatrixList();
    ASSERT_NE(fills, nullptr);
    EXPECT_NE(fills->BackgroundAt({4, 2, 1}), fills->BackgroundAt({1, 1, 1}));
    EXPECT_EQ(fills->BackgroundAt({3, 2, 1}), fills->BackgroundAt({1, 1, 1}));
}

// Pictures: the general ones give the general format, others a format of the document that the
// cells take; one no cell takes is gone after the import; a date picture reads numbers as dates.
TEST_F(SylkFormatsTest, PicturesBecomeTheCellsFormats) {
    CSpContents* sheet =
        ImportFormats("P;PGeneral\r\nP;P0.00;;-0.00\r\nP;PGEN\r\nP;P0.0000\"kg\"\r\n"
                      "P;Pdd/mm/yyyy\r\nP;P\r\n"
                      "F;P1;FG0R;Y1;X1\r\nC;K1.5\r\n"
                      "F;P0;X2\r\nC;K2\r\n"
                      "F;P4;X3\r\nC;K37000\r\n"
                      "F;P77;X4\r\nC;K4\r\n");
    ASSERT_NE(sheet, nullptr);
    CFormatList* list = sheet->MivoDocument()->FormatList();
    ASSERT_NE(list, nullptr);
    const int16_t picture = sheet->CellStyleOf(T3DCoords(1, 1, 1)).numberFormat;
    ASSERT_GT(picture, 1);
    CStr name;
    ASSERT_TRUE(list->Name(picture, &name));
    EXPECT_EQ(name.ToUTF16(), u"0.00;-0.00");
    EXPECT_EQ(Alignment(sheet, 1, 1), kStyleAlignRight);
    EXPECT_LE(sheet->CellStyleOf(T3DCoords(2, 1, 1)).numberFormat, 1);
    // The unused picture is gone.
    EXPECT_LT(list->FindNamedFormat(CStr(u"0.0000\"kg\"")), 1);
    EXPECT_EQ(Cell(sheet, 3, 1).Type(), kTypeDateTime);
    EXPECT_EQ(Number(sheet, 4, 1), 4);
}

// A font's colour reaches the drawn sheet: the cell's text is drawn in it, a cell in the sheet's
// own style in black.
TEST_F(SylkFormatsTest, AFontsColourShowsInTheDrawnSheet) {
    CSpContents* sheet = ImportFormats("P;FArial;M200\r\n"
                                       "P;FArial;M240;SB;L11\r\n"
                                       "F;SM1;Y1;X1\r\nC;K\"red\"\r\n"
                                       "C;Y2;X1;K\"plain\"\r\n");
    ASSERT_NE(sheet, nullptr);
    auto* view = new TNotingSpView(sheet->MivoDocument(), sheet, nullptr, nullptr,
                                   TRect(0, 0, Pt(200), Pt(100)), 0, false);
    view->focus = new TSheetFocus;
    view->Draw(view->focus, static_cast<uint16_t>(CView::kPassBefore | CView::kPassAfter |
                                                  CView::kPassOverSubView));
    std::optional<TDirectColor> red, plain;
    for (const TSheetFocus::TDrawn& d : view->focus->Texts()) {
        if (d.text == u"red") red = d.colour;
        if (d.text == u"plain") plain = d.colour;
    }
    view->Release();
    ASSERT_TRUE(red && plain);
    EXPECT_EQ(*red, TDirectColor(1, 0xFFFF, 0, 0, 0)); // entry 3 of the palette
    EXPECT_EQ(*plain, TDirectColor(1, 0, 0, 0, 0));
}

// A file from another program counts its colours from 8 on; the program's own from 1.
TEST_F(SylkFormatsTest, PaletteColoursByTheProgramOfTheFile) {
    // The translator keeps the ID record's program only during the import: read it directly.
    TempRef<TStream> bytes(new TPtrStream("ID;PWXL\r\n", 9));
    translator->BeginRead(bytes.Get(), nullptr, nullptr, false, true);
    translator->ReadRecords();
    const TDirectColor foreign = translator->PaletteColor(10);
    EXPECT_EQ(foreign, TDirectColor(1, 0xFFFF, 0xFFFF, 0xFFFF, 0)); // entry 2: white
    EXPECT_EQ(translator->PaletteColor(99), TDirectColor(1, 0, 0, 0, 0));
    TempRef<TStream> own(new TPtrStream("ID;PVL\r\n", 8));
    translator->BeginRead(own.Get(), nullptr, nullptr, false, true);
    translator->ReadRecords();
    EXPECT_EQ(translator->PaletteColor(10),
              TDirectColor(1, 0, 0x8080, 0, 0)); // entry 10: dark green
    translator->EndImport();
}

// Damaged fields are passed over: the values after them still come in.
TEST_F(SylkFormatsTest, DamagedFieldsArePassedOver) {
    const char* records[] = {
        "F;W\r\n",
        "F;W2\r\n",
        "F;W2 \r\n",
        "F;W99999 99999 99999\r\n",
        "F;P\r\n",
        "F;P99999999999\r\n",
        "F;F\r\n",
        "F;FG\r\n",
        "F;SM\r\n",
        "F;SM99999\r\n",
        "F;R0;M300\r\n",
        "F;C0\r\n",
        "F;R999999;M1\r\n",
        "F;N\r\n",
        "F;D\r\n",
        "F;;;;\r\n",
        "P\r\n",
        "P;\r\n",
        "P;P\r\n",
        "P;P\x1B\r\n",
        "P;P\"abc\r\n",
        "P;P[Red\r\n",
        "P;P\\\r\n",
        "P;F\r\n",
        "P;L99999999999;M99999999999\r\n",
        "P;SXYZ\r\n",
        "F;Y0;X0;SLTRB\r\n",
    };
    for (const char* record : records) {
        CSpContents* sheet = ImportFormats(std::string(record) + "C;Y1;X1;K7\r\n");
        ASSERT_NE(sheet, nullptr) << record;
        // A picture the default picture names may read the number as a date.
        EXPECT_FALSE(Cell(sheet, 1, 1).IsEmpty()) << record;
    }
}

// A formatted cell of a UTF-8 file reads its characters as UTF-8.
TEST_F(SylkFormatsTest, AFormattedCellKeepsTheFilesEncoding) {
    CSpContents* sheet = ImportFormats("F;FG0C;Y1;X1\r\nC;K\"gr\xC3\xBC\xC3\x9F\"\r\n");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(Text(sheet, 1, 1), "gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(Alignment(sheet, 1, 1), 2u);
}

// Without the option the formats are read and not applied.
TEST_F(SylkFormatsTest, WithoutTheOptionTheCellsKeepTheSheetsFormats) {
    formats = false;
    CSpContents* sheet = ImportFormats("P;FArial;M280;SB\r\nF;SM1;SLTRB;FG0R;Y1;X1\r\nC;K1\r\n"
                                       "F;W2 2 30\r\n");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(Alignment(sheet, 1, 1), kStyleAlignGeneral);
    EXPECT_EQ(Sides(sheet, 1, 1), "");
    EXPECT_NE(sheet->GetWidth(2, false), 270 << 16);
    EXPECT_EQ(Number(sheet, 1, 1), 1);
}

} // namespace
