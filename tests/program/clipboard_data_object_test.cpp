// What the program puts on the system clipboard for a copy: a data object over the scrap's
// value that lists the clipboard formats of the copied data and renders one only when another
// program asks; and what becomes of the program's scrap when another program copies.
#include "components/kernel/tenants.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "desktop/services/convert_to_png.h"
#include "desktop/services/data_object_transfer.h"
#include "desktop/services/mivo_data_object.h"
#include "desktop/services/scrap_service.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_tool.h"
#include "graphics/values/colour.h"
#include "host/graphics/graphics_bitmap.h"
#include "host/graphics/image_codec.h"
#include "host/window/clipboard/clipboard.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/selections/selection.h"
#include "runtime/tests/scrap_stand_in.h"
#include "storage/documents/mivo_document.h"
#include "tests/program/document_layout.h"
#include "tests/program/drawn_shapes.h"
#include "text/engine/text_block_list.h"
#include "transfer/ole/ole_clipboard.h"
#include "transfer/ole/ole_manager.h"
#include "transfer/translator_registry/translator_registry.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using mivo_app_testing::MivoAppTest;
using program_testing::LayoutOf;
using Sorvex::Win::CMivoDataObject;

// The scrap of the tests: its value is a token of the object it names.
class CTokenScrap final : public CObject {
public:
    explicit CTokenScrap(CObject* piece) : piece(piece) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropScrapValue) return CObject::GetProperty(tag, out, parameter, flag);
        TToken token(piece, nullptr);
        out->Set(&token, true);
        return 0;
    }

private:
    CObject* piece;
};

// The clipboard service of a test that keeps the last scrap.
class TKeptScrap final : public TScrapServiceStandIn {
public:
    bool HasData() override { return Kept() != nullptr; }
    int32_t GetData(TValue* out) override {
        if (!Kept()) return kStatusRefused;
        return Kept()->GetProperty(kPropScrapValue, out, nullptr, false);
    }
};

CWordContents* TextOfFirstFrame(CPage* page) {
    auto* drawing = page ? dynamic_cast<CDrawContents*>(page->Contents()) : nullptr;
    if (!drawing || drawing->Count() < 1) return nullptr;
    TDrawObjHeader frame{};
    if (!drawing->ObjectHead(1, &frame) || !frame.tenant) return nullptr;
    auto* chain =
        dynamic_cast<CPipeline*>(TenantObjectOf(drawing->Tenants()->AddressAt(frame.tenant)));
    return chain ? dynamic_cast<CWordContents*>(chain->Contents()) : nullptr;
}

std::vector<uint16_t> ListedFormats(IDataObject* object) {
    std::vector<uint16_t> all;
    IEnumFORMATETC* formats = nullptr;
    if (object->EnumFormatEtc(DATADIR_GET, &formats) != kSOK || !formats) return all;
    FORMATETC f;
    while (formats->Next(1, &f, nullptr) == kSOK) {
        EXPECT_EQ(f.tymed, TYMED_HGLOBAL);
        all.push_back(f.cfFormat);
    }
    formats->Release();
    return all;
}

std::vector<uint8_t> Rendered(IDataObject* object, uint16_t format) {
    FORMATETC asked;
    COleMgr::SetSimpleFormatEtc(&asked, format, TYMED_HGLOBAL);
    STGMEDIUM given{};
    if (object->GetData(&asked, &given) != kSOK) return {};
    const auto* p = static_cast<const uint8_t*>(GlobalLock(given.hGlobal));
    std::vector<uint8_t> bytes(p, p + GlobalSize(given.hGlobal));
    GlobalUnlock(given.hGlobal);
    ReleaseStgMedium(&given);
    return bytes;
}

std::vector<uint8_t> Utf16Z(const std::u16string& text) {
    std::vector<uint8_t> bytes;
    for (const char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

class ClipboardDataObjectTest : public MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        StartModules();
        COleMgr::BuildFormatTable();
        TMessage nothing(kMsgNothingNamed, app);
        ASSERT_EQ(app->Message(&nothing), 0);
        document = static_cast<CMivoDocument*>(app->DocumentList().back());
        pages = LayoutOf(document);
        ASSERT_NE(pages, nullptr);
        text = TextOfFirstFrame(pages->PageAt(1));
        ASSERT_NE(text, nullptr);
        CTextBlockList* blocks = text->TextBlocks();
        int32_t at = blocks->NewTPAt(0, kTPTemporary);
        blocks->ReplaceRange(kTyped.data(), static_cast<int32_t>(kTyped.size()), at, at);
        blocks->DisposeTP(&at);
    }
    void TearDown() override {
        if (document) {
            document->AddRef();
            app->RemoveDocument(document);
            document->CloseDocument();
            document->Release();
        }
        COleMgr::DisposeFormatTable();
        MivoAppTest::TearDown();
    }

    const std::u16string kTyped = u"Grüße, page";
    CMivoDocument* document = nullptr;
    CPages* pages = nullptr;
    CWordContents* text = nullptr;
};

// A copied text is offered as Unicode text and as 8-bit text, each rendered when asked with
// its terminator; nothing else is offered.
TEST_F(ClipboardDataObjectTest, ATextIsOfferedAsUnicodeAndEightBitText) {
    TToken token(text, nullptr);
    TempRef<CMivoDataObject> object(new CMivoDataObject);
    object->AddRef(); // the data object's count starts at 0
    object->SetSource(&token);
    EXPECT_EQ(ListedFormats(object.Get()), (std::vector<uint16_t>{CF_UNICODETEXT, CF_TEXT}));
    EXPECT_EQ(Rendered(object.Get(), CF_UNICODETEXT), Utf16Z(kTyped));
    const std::vector<uint8_t> latin1 = {'G', 'r', 0xFC, 0xDF, 'e', ',', ' ',
                                         'p', 'a', 'g',  'e',  0,   0};
    EXPECT_EQ(Rendered(object.Get(), CF_TEXT), latin1);
    EXPECT_TRUE(Rendered(object.Get(), CF_ENHMETAFILE).empty());
    object.Forget()->Release();
}

// Copied drawing objects reach other programs as a PNG picture of them ("image/png", made only
// when asked for), and stay for pasting inside the program, into another document's drawing
// too.
TEST_F(ClipboardDataObjectTest,
       ADrawingSelectionOffersAPictureToOtherProgramsAndPastesIntoAnotherDrawing) {
    TKeptScrap clipboard;
    auto* drawing = static_cast<CDrawContents*>(pages->PageAt(1)->Contents());
    const int32_t rect =
        program_testing::DrawShape(drawing, kCRectDToolClassTag,
                                   TRect(program_testing::Points(10), program_testing::Points(10),
                                         program_testing::Points(60), program_testing::Points(40)));
    ASSERT_GT(rect, 0);
    TempRef<CDrawSelection> selection(new CDrawSelection(drawing, nullptr));
    selection->AddToSelection(rect);
    const TDirectColor red(kColorRGB, 0xFFFF, 0, 0);
    const TValue fill(kTypeDirectColor, &red, kColorRecordBytes, false);
    ASSERT_GE(selection->SetProperty(kFillPropColor, &fill, nullptr), 0);
    TMessage copy(kMsgSelCopy, nullptr);
    ASSERT_EQ(selection->Message(&copy), 0);
    TValue value;
    ASSERT_EQ(clipboard.GetData(&value), 0);
    TempRef<CMivoDataObject> object(new CMivoDataObject);
    object->AddRef();
    object->SetSource(&value);
    TempRef<CTransfer> channel(object->AcquireTransfer());
    ASSERT_TRUE(channel) << "the copy is a channel";
    const auto png = static_cast<uint16_t>(RegisterClipboardFormatW(u"image/png"));
    ASSERT_NE(png, 0);
    EXPECT_EQ(ListedFormats(object.Get()), std::vector<uint16_t>{png}) << "a picture, no text";
    EXPECT_TRUE(Rendered(object.Get(), CF_TEXT).empty());
    const std::vector<uint8_t> picture = Rendered(object.Get(), png);
    const std::vector<uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GE(picture.size(), 24u);
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), picture.begin()));
    // One point to a pixel: the 50 by 30 point rectangle with 2 points of room left of it and
    // above, 1 point right of it and below; around it the picture is transparent.
    std::unique_ptr<HostGraphics::TBitmap> bitmap;
    ASSERT_EQ(HostGraphics::DecodePng(picture.data(), picture.size(), &bitmap),
              HostGraphics::TGraphicsStatus::kOk);
    EXPECT_EQ(bitmap->Width(), 53u);
    EXPECT_EQ(bitmap->Height(), 33u);
    uint32_t corner = 0, inside = 0;
    bitmap->GetPixel(0, 0, &corner);
    bitmap->GetPixel(27, 17, &inside);
    EXPECT_EQ(corner >> 24, 0u) << "transparent beside the rectangle";
    EXPECT_EQ(inside, 0xFFFF0000u) << "the rectangle's red fill";
    object.Forget()->Release();

    // Edit > Paste in the page of another document: the copy lands there at the duplication
    // offset, selected; the source drawing keeps its objects.
    TMessage nothing(kMsgNothingNamed, app);
    ASSERT_EQ(app->Message(&nothing), 0);
    auto* second = static_cast<CMivoDocument*>(app->DocumentList().back());
    ASSERT_NE(second, document);
    CPages* otherPages = LayoutOf(second);
    ASSERT_NE(otherPages, nullptr);
    auto* into = static_cast<CDrawContents*>(otherPages->PageAt(1)->Contents());
    const int32_t before = into->Count();
    {
        TempRef<CDrawSelection> target(new CDrawSelection(into, nullptr));
        TMessage paste(kMsgSelPaste, nullptr);
        ASSERT_EQ(target->Message(&paste), 0);
        ASSERT_EQ(into->Count(), before + 1);
        TDrawObjHeader source{}, pasted{};
        ASSERT_TRUE(drawing->ObjectHead(rect, &source));
        ASSERT_TRUE(into->ObjectHead(into->Count(), &pasted));
        const TPoint offset = CDrawModule::GetDuplOffset(target.Get());
        TRect expected = source.bounds;
        expected.Offset(offset.x, offset.y);
        EXPECT_EQ(pasted.bounds, expected);
        EXPECT_EQ(target->Selected(), std::vector<int32_t>{into->Count()});
    }
    EXPECT_EQ(drawing->Count(), rect);
    clipboard.SetScrap(nullptr);
    second->AddRef();
    app->RemoveDocument(second);
    second->CloseDocument();
    second->Release();
}

// The PNG picture the clipboard makes of a drawing writes into a stream it is handed, never
// into a file: File > Export… lists it not, so that choosing it cannot end in no file.
TEST_F(ClipboardDataObjectTest, TheClipboardsPictureOfADrawingIsNoFormatOfTheExport) {
    auto* drawing = static_cast<CDrawContents*>(pages->PageAt(1)->Contents());
    CTranslators* list = CTranslators::List();
    ASSERT_NE(list, nullptr);
    bool offered = false;
    for (int32_t i = 1; i <= list->TranslatorCount(); ++i)
        offered = offered || list->Header(i).classId == kCConvert2PNGClassTag;
    ASSERT_TRUE(offered) << "the clipboard's picture is a translator of the program";
    TMatchParams p;
    p.flags = kMatchSourceToken | kMatchTargetFile | kMatchTargetObject; // the export dialog's
    p.mode = 3;
    p.options = 0xFF;
    p.listMask = 0xFFFF;
    const TToken whole(drawing, nullptr);
    p.sourceToken = new TValue(whole);
    p.GetMatchInfo();
    p.MoreSources(false);
    list->Lookup(&p);
    if (p.matchList) {
        for (const int32_t i : *p.matchList)
            EXPECT_NE(list->Header(i).classId, kCConvert2PNGClassTag) << "entry " << i;
    }
}

// Through the program's clipboard service: a copy's text reaches the system clipboard, and when
// another program takes the clipboard over, the program's scrap turns to what it put there.
TEST_F(ClipboardDataObjectTest, ACopyReachesTheSystemClipboardUntilAnotherProgramCopies) {
    Sorvex::Win::InstallScrapService();
    {
        TempRef<IScrapService> service(
            static_cast<IScrapService*>(FindScrapService(IID_IScrapService)));
        ASSERT_TRUE(service);
        auto* scrap = new CTokenScrap(text);
        service->SetScrap(nullptr); // as every copy empties the clipboard first
        service->SetScrap(scrap);
        scrap->Release();
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(HostGetClipboardData(CF_UNICODETEXT, &bytes));
        EXPECT_EQ(bytes, Utf16Z(kTyped));
        ASSERT_TRUE(HostGetClipboardData(CF_TEXT, &bytes));
        EXPECT_EQ(bytes.size(), kTyped.size() + 2);
        {
            TempRef<CObject> held;
            held.Attach(service->AcquireScrap());
            EXPECT_EQ(held.Get(), scrap) << "pastes inside the program take the copy itself";
        }
        // Another program copies a text.
        ASSERT_TRUE(HostOpenClipboard(nullptr));
        ASSERT_TRUE(HostEmptyClipboard());
        const std::u16string other = u"from elsewhere";
        ASSERT_TRUE(HostSetClipboardData(CF_UNICODETEXT, Utf16Z(other)));
        ASSERT_TRUE(HostCloseClipboard());
        TempRef<CObject> now;
        now.Attach(service->AcquireScrap());
        ASSERT_TRUE(CObject::IsA(now.Get(), Sorvex::Win::kCDataObjectTransferClassTag))
            << "the scrap is the other program's clipboard";
        RItem item = static_cast<CTransfer*>(now.Get())->GetFlavorData(kTypeUnicodeText);
        ASSERT_FALSE(item.IsEmpty());
        std::vector<uint8_t> marked = {0xFF, 0xFE};
        const std::vector<uint8_t> units = Utf16Z(other);
        marked.insert(marked.end(), units.begin(), units.end() - 2);
        THandle h;
        item.Lock(&h, false);
        EXPECT_EQ(std::vector<uint8_t>(h.Lock(), h.Lock() + item.Size()), marked);
        item.Unlock(&h, false);
        // A copy of the other program's data: at most the room, and nothing without a block to
        // copy into.
        auto* channel = static_cast<CTransfer*>(now.Get());
        uint8_t some[4] = {};
        EXPECT_EQ(channel->GetData(kTypeUnicodeText, THandle(some), 4), 4);
        EXPECT_EQ(std::vector<uint8_t>(some, some + 4),
                  std::vector<uint8_t>(marked.begin(), marked.begin() + 4));
        for (const THandle& none : {THandle(), THandle(nullptr)})
            EXPECT_EQ(channel->GetData(kTypeUnicodeText, none, 4), 0);
    }
    Sorvex::Win::RemoveScrapService();
    ASSERT_TRUE(HostOpenClipboard(nullptr));
    HostEmptyClipboard();
    HostCloseClipboard();
}

// Edit > Copy of a frame and a shape, then File > Quit: the quit leaves the copy's picture on
// the clipboard for other programs, drawn while the drawing tools it draws with still live.
TEST_F(ClipboardDataObjectTest, AQuitLeavesTheCopiedDrawingsPictureDrawnWhileItsToolsLive) {
    Sorvex::Win::InstallScrapService();
    auto* drawing = static_cast<CDrawContents*>(pages->PageAt(1)->Contents());
    TDrawObjHeader frame{};
    ASSERT_TRUE(drawing->ObjectHead(1, &frame));
    ASSERT_NE(frame.tenant, 0u) << "the page's text frame";
    const int32_t rect =
        program_testing::DrawShape(drawing, kCRectDToolClassTag,
                                   TRect(program_testing::Points(10), program_testing::Points(10),
                                         program_testing::Points(60), program_testing::Points(40)));
    ASSERT_GT(rect, 0);
    {
        TempRef<CDrawSelection> selection(new CDrawSelection(drawing, nullptr));
        selection->AddToSelection(1);
        selection->AddToSelection(rect);
        TMessage copy(kMsgSelCopy, nullptr);
        ASSERT_EQ(selection->Message(&copy), 0);
    }
    const auto png = RegisterClipboardFormatW(u"image/png");
    ASSERT_TRUE(HostIsClipboardFormatAvailable(png)) << "promised, drawn only when asked for";
    // The quit: the documents close, then the program ends its modules and its desktop.
    document->AddRef();
    app->RemoveDocument(document);
    document->CloseDocument();
    document->Release();
    document = nullptr;
    app->QuitDown(false);
    app->Release();
    app = nullptr;
    std::vector<uint8_t> picture;
    ASSERT_TRUE(HostGetClipboardData(png, &picture)) << "the picture outlives the program";
    std::unique_ptr<HostGraphics::TBitmap> bitmap;
    ASSERT_EQ(HostGraphics::DecodePng(picture.data(), picture.size(), &bitmap),
              HostGraphics::TGraphicsStatus::kOk);
    EXPECT_GT(bitmap->Width(), 53u) << "the frame and the rectangle";
    ASSERT_TRUE(HostOpenClipboard(nullptr));
    HostEmptyClipboard();
    HostCloseClipboard();
}

} // namespace
