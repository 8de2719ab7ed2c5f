// Cells copied from a sheet's selection to the clipboard and pasted from there into another
// sheet: the clipboard document and its clipboard sheet, held by the program's clipboard
// service between the copy and the paste.
#include "core/kernel/exception.h"
#include "core/tests/exception_expect.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "components/kernel/containers.h"
#include "core/kernel/token.h"
#include "core/services/service_registry.h"
#include "desktop/services/mivo_data_object.h"
#include "desktop/services/scrap_service.h"
#include "transfer/ole/ole_manager.h"
#include "extensions/Spreadsheet/contents/sp_scrap.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/clipboard_scope.h"
#include "extensions/tests/Spreadsheet/formula_sheet_fixture.h"
#include "extensions/tests/Spreadsheet/sheet_dispatch_fixture.h"
#include "extensions/tests/Spreadsheet/sp_recorder_fixture.h"
#include "extensions/tests/Spreadsheet/sp_view_fixture.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/selections/selection.h"
#include "storage/documents/docu_scrap.h"
#include "ui/views/windows/window.h"
#include "storage/documents/mivo_scrap_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr uint32_t kMsgCopy = 0x7D194;
constexpr int16_t kModePaste = 16;

T3DRange CellBlock(int16_t c, int16_t r, int16_t columns, int16_t rows) {
    return T3DRange::Of(c, r, 1, static_cast<int16_t>(c + columns), static_cast<int16_t>(r + rows),
                        2);
}

class SpCopyToScrapTest : public FormulaSheetTest {
protected:
    void SetUp() override {
        FormulaSheetTest::SetUp();
        clipboard.emplace();
        service = clipboard->service;
        other = NewSheetCluster(world->container, &otherCluster);
        selection = new CSpSelection(sheet, 0, nullptr, 0);
    }
    void TearDown() override {
        selection->Release();
        clipboard.reset();
        otherCluster.DisposeClusterObjects();
        otherCluster = RClusterItem();
        FormulaSheetTest::TearDown();
    }
    int32_t Copy(bool query = false) {
        TMessage m(kMsgCopy, nullptr);
        if (query) m.MakeQuery();
        int32_t status = 0;
        const int32_t thrown = ErrorStatusOf([&] { status = selection->Message(&m); });
        return thrown ? thrown : status;
    }
    // The clipboard sheet the clipboard holds, or null.
    CSpScrap* Held() {
        TValue data;
        if (service->GetData(&data) != 0 || !TToken::IsToken(&data)) return nullptr;
        CObject* object = static_cast<TToken&>(data).Object();
        return CObject::IsA(object, kCSpScrapClassTag) ? static_cast<CSpScrap*>(object) : nullptr;
    }
    // What the clipboard holds pasted into the sheet with its first cell at `at`, as a paste
    // reaches the sheet.
    int32_t Paste(CSpContents* into, const T3DCoords& at) {
        TValue data;
        const int32_t got = service->GetData(&data);
        if (got < 0) return got;
        const T3DRange cell = CellBlock(at.col, at.row, 1, 1);
        TValue target(kTypeT3DRange, &cell, static_cast<int16_t>(sizeof cell), false);
        int16_t mode = kModePaste;
        int32_t status = 0;
        const int32_t thrown = ErrorStatusOf([&] {
            status = into->SetDataFromToken(nullptr, &target, &data, kCSpScrapClassTag, &mode,
                                            false, nullptr, nullptr, kSpDirBottom, nullptr, false);
        });
        return thrown ? thrown : status;
    }
    static std::u16string FormulaIn(CSpContents* s, const T3DCoords& cell) {
        TValue out;
        if (s->GetFormulaText(cell, &out, 0) != 0 || out.Type() != kTypeCStr || !out.payload)
            return u"";
        return reinterpret_cast<CStr*>(out.payload)->ToUTF16();
    }
    static std::u16string TextIn(CSpContents* s, const T3DCoords& cell) {
        TValue out;
        s->GetCell(cell, &out);
        if (out.Type() != kTypeUnicodeText || !out.payload) return u"";
        return std::u16string(reinterpret_cast<const char16_t*>(out.payload),
                              static_cast<size_t>(out.size) / sizeof(char16_t));
    }
    void SetText(const T3DCoords& cell, const std::u16string& text) {
        TValue v(kTypeUnicodeText, text.data(), static_cast<int16_t>(text.size() * 2), false);
        ASSERT_GT(sheet->SetCellValue(cell, &v), 0);
    }
    // A1:B2 of the sheet: a number in a number format, a text and a formula over the number.
    void FillSourceBlock() {
        SetNumber({1, 1, 1}, 2);
        SetText({1, 2, 1}, u"label");
        SetFormula({2, 1, 1}, u"=A1*10");
        sheet->CreateCellStyleMatrixList(nullptr);
        TCellStyle style;
        style.numberFormat = 2;
        sheet->CellStyleMatrixList()->SetRangeStyle(CellBlock(1, 1, 1, 1), style);
        Run();
    }
    // That block in the other sheet from D5 on, its formula following it and calculated.
    void ExpectSourceBlockAtD5() {
        EXPECT_EQ(NumberIn(other, {4, 5, 1}), 2);
        EXPECT_EQ(other->CellStyleOf({4, 5, 1}).numberFormat, 2);
        EXPECT_EQ(TextIn(other, {4, 6, 1}), u"label");
        EXPECT_EQ(FormulaIn(other, {5, 5, 1}), u"D5*10");
        EXPECT_EQ(NumberIn(other, {5, 5, 1}), 20);
    }

    std::optional<TClipboardScope> clipboard;
    Sorvex::Win::TWinScrapService* service = nullptr; // the clipboard's
    RClusterItem otherCluster;
    CSpContents* other = nullptr; // its cluster holds it
    CSpSelection* selection = nullptr;
};

TEST_F(SpCopyToScrapTest, CellsTravelThroughTheClipboardWithFormatsAndFormulas) {
    FillSourceBlock();
    ASSERT_EQ(NumberIn(sheet, {2, 1, 1}), 20);
    selection->AddRange(CellBlock(1, 1, 2, 2));

    EXPECT_EQ(Copy(true), 0);
    EXPECT_FALSE(service->HasData()) << "a query copies nothing";
    ASSERT_EQ(Copy(), 0);
    CSpScrap* clip = Held();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Source(), sheet);
    std::vector<T3DRange> ranges;
    ASSERT_TRUE(clip->Ranges(&ranges));
    EXPECT_EQ(ranges, std::vector<T3DRange>{CellBlock(1, 1, 2, 2)});
    // The clipboard sheet lives in the clipboard document, a document of its own.
    TempRef<CObject> scrap(service->AcquireScrap());
    ASSERT_TRUE(CObject::IsA(scrap.Get(), kCDocuScrapClassTag));
    CDocument* document = static_cast<CDocuScrap*>(scrap.Get())->RealScrap();
    ASSERT_TRUE(CObject::IsA(document, kCMivoScrapDocuClassTag));
    EXPECT_EQ(clip->Document(), document);
    EXPECT_NE(document, sheet->Document());

    ASSERT_EQ(Paste(other, {4, 5, 1}), 0);
    Run();
    ExpectSourceBlockAtD5();
    // The source keeps its cells; the clipboard keeps them for the next paste.
    EXPECT_EQ(NumberIn(sheet, {1, 1, 1}), 2);
    ASSERT_EQ(Paste(other, {1, 10, 1}), 0);
    EXPECT_EQ(NumberIn(other, {1, 10, 1}), 2);
}

// Copied cells go to other programs as text: the data object over the clipboard sheet offers
// Unicode and 8-bit text, rows on lines and cells apart by tabs, as a sheet's text reads.
TEST_F(SpCopyToScrapTest, CopiedCellsAreOfferedToOtherProgramsAsText) {
    FillSourceBlock();
    selection->AddRange(CellBlock(1, 1, 2, 2));
    ASSERT_EQ(Copy(), 0);
    TValue data;
    ASSERT_EQ(service->GetData(&data), 0);
    // The program's clipboard formats of text, in place of the table of the resource files.
    uint16_t* formatsBefore = COleMgr::fClipboardFormats;
    uint32_t* tagsBefore = COleMgr::fMivoTags;
    COleMgr::fClipboardFormats = new uint16_t[3]{CF_UNICODETEXT, CF_TEXT, 0};
    COleMgr::fMivoTags = new uint32_t[3]{kTypeUnicodeText, kKindText, 0};
    auto* object = new Sorvex::Win::CMivoDataObject;
    object->AddRef();
    object->SetSource(&data);
    std::vector<uint16_t> listed;
    IEnumFORMATETC* formats = nullptr;
    ASSERT_EQ(object->EnumFormatEtc(DATADIR_GET, &formats), kSOK);
    FORMATETC f;
    while (formats->Next(1, &f, nullptr) == kSOK)
        listed.push_back(f.cfFormat);
    formats->Release();
    EXPECT_EQ(listed, (std::vector<uint16_t>{CF_UNICODETEXT, CF_TEXT}));
    std::u16string text;
    FORMATETC asked;
    COleMgr::SetSimpleFormatEtc(&asked, CF_UNICODETEXT, TYMED_HGLOBAL);
    STGMEDIUM given{};
    ASSERT_EQ(object->GetData(&asked, &given), kSOK);
    const auto* units = static_cast<const char16_t*>(GlobalLock(given.hGlobal));
    text.assign(units);
    GlobalUnlock(given.hGlobal);
    ReleaseStgMedium(&given);
    object->Release();
    COleMgr::DisposeFormatTable();
    COleMgr::fClipboardFormats = formatsBefore;
    COleMgr::fMivoTags = tagsBefore;
    EXPECT_EQ(text, u"2\t20\r\nlabel\t\r\n");
}

// Edit > Copy in one sheet's selection and Edit > Paste in another's, as the desktop sends them.
TEST_F(SpCopyToScrapTest, ThePasteCommandOfAnotherSheetsSelectionTakesTheCopiedCells) {
    TScopedSpRecorder recorder; // gives the test an application, whose clipboard is the service's
    FillSourceBlock();
    selection->AddRange(CellBlock(1, 1, 2, 2));
    // The other sheet shown in a view, whose selection takes the paste.
    TempRef<TNotingSpView> shown(new TNotingSpView(other->Document(), other, nullptr, nullptr,
                                                   TRect(0, 0, 200 << 16, 100 << 16), 0, false));
    shown->focus = new TSheetFocus;
    TempRef<CWindow> window(new CWindow(nullptr, 0));
    window->SetSizeDirect({200 << 16, 100 << 16});
    window->AddSubView(shown.Get(), nullptr, 0);
    TempRef<CSpSelection> into(new CSpSelection(other, 0, shown.Get(), 0));
    into->AddRange(CellBlock(4, 5, 1, 1));
    const auto command = [](CSelection* s, uint32_t tag, bool query) {
        TMessage m(tag, nullptr);
        if (query) m.MakeQuery();
        int32_t status = 0;
        const int32_t thrown = ErrorStatusOf([&] { status = s->Message(&m); });
        return thrown ? thrown : status;
    };
    EXPECT_EQ(command(into.Get(), kMsgSelPaste, true), kStatusSelScrapEmpty);
    const uint16_t clipboardChanges = gTempSelTargeteer.ChangeCount();
    ASSERT_EQ(command(selection, kMsgSelCopy, false), 0);
    EXPECT_NE(gTempSelTargeteer.ChangeCount(), clipboardChanges)
        << "the application hears that the clipboard changed";
    TValue ignored;
    EXPECT_EQ(into->GetProperty(0x0008785A, &ignored, nullptr, false), 0);
    EXPECT_EQ(command(into.Get(), kMsgSelPaste, true), 0);
    EXPECT_TRUE(std::isnan(NumberIn(other, {4, 5, 1}))) << "a query pastes nothing";

    ASSERT_EQ(command(into.Get(), kMsgSelPaste, false), 0);
    Run();
    ExpectSourceBlockAtD5();
    EXPECT_EQ(NumberIn(sheet, {1, 1, 1}), 2) << "the source keeps its cells";
    window->RemoveSubView(shown.Get(), 0);
}

// The Edit menu asks the selection whether Cut, Copy and Clear apply before it offers them
// (and Ctrl+C is not sent when Copy does not apply): selected cells say yes, a title line no.
TEST_F(SpCopyToScrapTest, CutCopyAndClearApplyToSelectedCellsButNotToATitleLine) {
    const auto asked = [&](uint32_t tag) {
        TMessage m(tag, nullptr);
        m.MakeQuery();
        int32_t status = 0;
        const int32_t thrown = ErrorStatusOf([&] { status = selection->Message(&m); });
        return thrown ? thrown : status;
    };
    FillSourceBlock();
    selection->AddRange(CellBlock(1, 1, 3, 1));
    for (uint32_t tag : {kMsgSelCopy, kMsgSelCut, kMsgSelDelete})
        EXPECT_EQ(asked(tag), 0) << std::hex << "query of 0x" << tag;
    EXPECT_FALSE(service->HasData()) << "the queries copy nothing";
    TValue ignored;
    for (uint32_t tag : {kPropSelCanCopy, kPropSelCanDelete, kPropSelCanInsert, kPropSelHasRange})
        EXPECT_EQ(selection->GetProperty(tag, &ignored, nullptr, false), 0) << std::hex << tag;

    selection->SelectTitleLine(2);
    for (uint32_t tag : {kPropSelCanCopy, kPropSelCanDelete, kPropSelCanInsert, kPropSelHasRange})
        EXPECT_EQ(selection->GetProperty(tag, &ignored, nullptr, false), kErrNothingSelected)
            << std::hex << tag;
    EXPECT_EQ(asked(kMsgSelCopy), kErrNothingSelected);
}

// Edit > Select All: its query answers yes and selects nothing; the command selects the whole
// plane, and a copy then takes every filled cell.
TEST_F(SpCopyToScrapTest, SelectAllSelectsEveryCellOfThePlane) {
    FillSourceBlock();
    selection->AddRange(CellBlock(2, 2, 1, 1));
    TMessage query(kMsgSelSelectAll, nullptr);
    query.MakeQuery();
    EXPECT_EQ(selection->Message(&query), 0);
    T3DRange r;
    ASSERT_EQ(selection->RangeCount(), 1);
    selection->GetRange(1, &r);
    EXPECT_EQ(r, CellBlock(2, 2, 1, 1)) << "a query selects nothing";

    TMessage all(kMsgSelSelectAll, nullptr);
    EXPECT_EQ(selection->Message(&all), 0);
    ASSERT_EQ(selection->RangeCount(), 1);
    selection->GetRange(1, &r);
    EXPECT_EQ(r, T3DRange::Of(kSpWholeStart, kSpWholeStart, 1, kSpWholeEnd, kSpWholeEnd, 2));
    ASSERT_EQ(Copy(), 0);
    ASSERT_NE(Held(), nullptr);
}

TEST_F(SpCopyToScrapTest, ANewCopyReusesTheClipboardDocumentAndReplacesItsPiece) {
    SetNumber({1, 1, 1}, 1);
    SetNumber({3, 3, 1}, 3);
    selection->AddRange(CellBlock(1, 1, 1, 1));
    ASSERT_EQ(Copy(), 0);
    TempRef<CObject> first(service->AcquireScrap());
    CSpScrap* firstPiece = Held();
    ASSERT_NE(firstPiece, nullptr);
    // Held, so that a new piece cannot take its place in memory.
    firstPiece->AddRef();
    TempRef<CSpScrap> firstHeld(firstPiece);
    selection->ReplaceRange(1, CellBlock(3, 3, 1, 1));
    ASSERT_EQ(Copy(), 0);
    TempRef<CObject> second(service->AcquireScrap());
    EXPECT_EQ(first.Get(), second.Get());
    ASSERT_NE(Held(), nullptr);
    EXPECT_NE(Held(), firstPiece);
    ASSERT_EQ(Paste(other, {1, 1, 1}), 0);
    EXPECT_EQ(NumberIn(other, {1, 1, 1}), 3);
}

// The merged cell of the edit cell travels whole: alone when only its first cell is selected,
// after the selected ranges when they cut it.
TEST_F(SpCopyToScrapTest, TheEditCellsMergedCellIsCopiedWhole) {
    SetNumber({2, 2, 1}, 5);
    TRefRange u;
    u.InitFrom(CellBlock(2, 2, 2, 2));
    sheet->CreateUnionList()->AddReference(u);
    struct {
        T3DRange selected;
        std::vector<T3DRange> copied;
    } const cases[] = {
        {CellBlock(2, 2, 1, 1), {CellBlock(2, 2, 2, 2)}},
        {CellBlock(1, 1, 2, 2), {CellBlock(1, 1, 2, 2), CellBlock(2, 2, 2, 2)}},
        {CellBlock(1, 1, 4, 4), {CellBlock(1, 1, 4, 4)}},
    };
    for (const auto& c : cases) {
        selection->ClearRanges(1);
        selection->AddRange(c.selected);
        selection->SetEditCellCoords({2, 2, 1});
        ASSERT_GT(selection->MergedCellIndex(), 0);
        ASSERT_EQ(Copy(), 0);
        CSpScrap* clip = Held();
        ASSERT_NE(clip, nullptr);
        std::vector<T3DRange> ranges;
        ASSERT_TRUE(clip->Ranges(&ranges));
        EXPECT_EQ(ranges, c.copied);
    }
    ASSERT_EQ(Paste(other, {5, 5, 1}), 0);
    EXPECT_EQ(NumberIn(other, {6, 6, 1}), 5);
}

TEST_F(SpCopyToScrapTest, RefusedCopiesLeaveTheClipboardAsItWas) {
    SetNumber({1, 1, 1}, 1);
    // Nothing selected, and a title line: nothing to copy.
    EXPECT_EQ(Copy(), kStatusSpNothingSelected);
    selection->AddRange(CellBlock(1, 1, 1, 1));
    ASSERT_EQ(Copy(), 0);
    CSpScrap* held = Held();
    ASSERT_NE(held, nullptr);
    // A range reaching past the sheet's last column is no range of the sheet.
    selection->ReplaceRange(1, T3DRange::Of(15999, 1, 1, 16100, 3, 2));
    T3DRange stored;
    selection->GetRange(1, &stored);
    ASSERT_GT(stored.colEnd, kSpEndLine);
    EXPECT_EQ(Copy(), kStatusSpRangeOutside);
    EXPECT_EQ(Held(), held);
    // A token of a part of the selection is no target of its copy.
    const T3DRange cell = CellBlock(1, 1, 1, 1);
    TValue part(kTypeT3DRange, &cell, static_cast<int16_t>(sizeof cell), false);
    TToken piece(selection, &part);
    TMessage m(kMsgCopy, nullptr);
    m.SetElement(kElemContTarget, &piece, true);
    EXPECT_LT(ErrorStatusOf([&] { selection->Message(&m); }), 0);
    EXPECT_EQ(Held(), held);
    // Without a clipboard service nothing can be copied.
    clipboard->End();
    service = nullptr;
    selection->ReplaceRange(1, CellBlock(1, 1, 1, 1));
    EXPECT_EQ(Copy(), kStatusServiceMissing);
}

TEST_F(SpCopyToScrapTest, TheClipboardServiceAnswersNothingOnceEnded) {
    SetNumber({1, 1, 1}, 1);
    selection->AddRange(CellBlock(1, 1, 1, 1));
    ASSERT_EQ(Copy(), 0);
    EXPECT_TRUE(service->HasData());
    service->SetScrap(nullptr);
    EXPECT_FALSE(service->HasData());
    TValue data;
    EXPECT_EQ(service->GetData(&data), kStatusRefused);
    ASSERT_EQ(Copy(), 0);
    service->Terminate();
    EXPECT_EQ(service->GetData(&data), kStatusRefused);
    EXPECT_EQ(service->AcquireScrap(), nullptr);
}

// Edit > Copy and Edit > Paste as the selections take them.
class SpSelectionPasteTest : public SheetDispatchTest {
protected:
    void SetUp() override {
        SheetDispatchTest::SetUp();
        clipboard.emplace();
        service = clipboard->service;
        other = NewSheetCluster(store, &otherCluster);
    }
    void TearDown() override {
        clipboard.reset();
        otherCluster.DisposeClusterObjects();
        otherCluster = RClusterItem();
        SheetDispatchTest::TearDown();
    }
    static int32_t Command(CSelection* s, uint32_t tag) {
        TMessage m(tag, nullptr);
        int32_t status = 0;
        const int32_t thrown = ErrorStatusOf([&] { status = s->Message(&m); });
        return thrown ? thrown : status;
    }

    std::optional<TClipboardScope> clipboard;
    Sorvex::Win::TWinScrapService* service = nullptr; // the clipboard's
    RClusterItem otherCluster;
    CSpContents* other = nullptr; // its cluster holds it
};

TEST_F(SpSelectionPasteTest, TheCopyCommandFillsTheClipboardThatThePasteCommandReads) {
    Set({1, 1, 1}, 7);
    TempRef<CSpSelection> from(new CSpSelection(sheet, 0, nullptr, 0));
    from->AddRange(CellBlock(1, 1, 2, 1));
    TempRef<CSpSelection> into(new CSpSelection(other, 0, nullptr, 0));
    into->AddRange(CellBlock(3, 3, 1, 1));
    // Nothing copied yet: the paste finds the clipboard empty.
    EXPECT_EQ(Command(into.Get(), kMsgSelPaste), kStatusSelScrapEmpty);
    ASSERT_EQ(Command(from.Get(), kMsgSelCopy), 0);
    TValue data;
    ASSERT_EQ(service->GetData(&data), 0);
    ASSERT_TRUE(TToken::IsToken(&data));
    CObject* clip = static_cast<TToken&>(data).Object();
    ASSERT_TRUE(CObject::IsA(clip, kCSpScrapClassTag));
    EXPECT_EQ(static_cast<CSpScrap*>(clip)->Source(), sheet);
}

} // namespace
