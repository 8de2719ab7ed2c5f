// Pages of a new document copied and pasted as the user does it with Edit > Copy and Edit >
// Paste on a selected page: the typed text of the page's frame stays, and the copy carries it.
// The page's frame copied alone, selected as a drawing object, takes its text with it.
#include "components/kernel/containers.h"
#include "components/kernel/tenants.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/transfer.h"
#include "core/kernel/temp_ref.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_tool.h"
#include "draw/tools/rect_tool.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "layout/pages/pages_selection.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/selections/selection.h"
#include "runtime/tests/scrap_stand_in.h"
#include "storage/documents/mivo_document.h"
#include "text/editing/text_sel_list.h"
#include "tests/program/document_layout.h"
#include "tests/program/drawn_shapes.h"
#include "text/engine/text_block_list.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mivo_app_testing::MivoAppTest;
using program_testing::LayoutOf;

// The program's clipboard for the test: it holds what the last copy put there.
class TProgramClipboard final : public TScrapServiceStandIn {
public:
    bool HasData() override { return Kept() != nullptr; }
    int32_t GetData(TValue* out) override {
        if (!Kept()) return kStatusRefused;
        return Kept()->GetProperty(kPropScrapValue, out, nullptr, false);
    }
};

// The text shown by the page's first frame, or null.
CWordContents* FrameText(CPage* page) {
    auto* drawing = page ? dynamic_cast<CDrawContents*>(page->Contents()) : nullptr;
    if (!drawing || drawing->Count() < 1) return nullptr;
    TDrawObjHeader frame{};
    if (!drawing->ObjectHead(1, &frame) || !frame.tenant) return nullptr;
    auto* chain =
        dynamic_cast<CPipeline*>(TenantObjectOf(drawing->Tenants()->AddressAt(frame.tenant)));
    return chain ? dynamic_cast<CWordContents*>(chain->Contents()) : nullptr;
}

// The characters of the text before its closing mark.
std::u16string Typed(CWordContents* text) {
    CTextBlockList* blocks = text ? text->TextBlocks() : nullptr;
    if (!blocks) return u"<no text>";
    std::u16string all = blocks->Text();
    if (!all.empty()) all.pop_back();
    return all;
}

// Edit > Copy of the selected first page, then Edit > Paste in place of it or at an insertion
// mark after it: the frame's text is on every visible page, the original's text untouched and
// the copy's a text of its own.
TEST_F(MivoAppTest, APageCopiedAndPastedKeepsTheTextOfItsFrame) {
    StartModules();
    TProgramClipboard clipboard;
    for (const bool atMark : {false, true}) {
        SCOPED_TRACE(atMark ? "pasted at an insertion mark" : "pasted over the selection");
        TMessage nothing(kMsgNothingNamed, app);
        ASSERT_EQ(app->Message(&nothing), 0);
        auto* document = static_cast<CMivoDocument*>(app->DocumentList().back());
        CPages* pages = LayoutOf(document);
        ASSERT_NE(pages, nullptr);
        CWordContents* text = FrameText(pages->PageAt(1));
        ASSERT_NE(text, nullptr);
        CTextBlockList* blocks = text->TextBlocks();
        int32_t at = blocks->NewTPAt(0, kTPTemporary);
        const std::u16string typed = u"Hello page";
        blocks->ReplaceRange(typed.data(), static_cast<int32_t>(typed.size()), at, at);
        blocks->DisposeTP(&at);
        ASSERT_EQ(Typed(text), typed);
        {
            TempRef<CPagesSelection> selection;
            selection.Attach(new CPagesSelection(nullptr, pages, nullptr, nullptr));
            selection->AddPage(pages->PageAt(1));
            TMessage copy(kMsgSelCopy, nullptr);
            EXPECT_EQ(selection->Message(&copy), 0);
            if (atMark) selection->SetInsertMark(pages->PageAt(1), kPageRefAfter);
            TMessage paste(kMsgSelPaste, nullptr);
            EXPECT_EQ(selection->Message(&paste), 0);
        }
        EXPECT_EQ(pages->VisiblePageCount(), atMark ? 2 : 1);
        std::vector<CWordContents*> shown;
        for (int16_t i = 1; i <= pages->VisiblePageCount(); ++i) {
            CWordContents* each = FrameText(pages->GetVisiblePage(i));
            EXPECT_EQ(Typed(each), typed) << "visible page " << i;
            shown.push_back(each);
        }
        if (atMark) {
            EXPECT_EQ(shown.front(), text) << "the original stays";
            EXPECT_NE(shown.back(), text) << "the copy has a text of its own";
        }
        clipboard.SetScrap(nullptr);
        for (CWordContents* each : shown)
            EXPECT_EQ(Typed(each), typed) << "the clipboard gone";
        document->AddRef();
        app->RemoveDocument(document);
        document->CloseDocument();
        document->Release();
    }
}

// A page copied within its document (a page dragged with Ctrl held) takes a text of its own
// for its frame: typing into the copy leaves the original's text as it was.
TEST_F(MivoAppTest, APageCopiedInItsDocumentHasAFrameTextOfItsOwn) {
    StartModules();
    TMessage nothing(kMsgNothingNamed, app);
    ASSERT_EQ(app->Message(&nothing), 0);
    auto* document = static_cast<CMivoDocument*>(app->DocumentList().back());
    CPages* pages = LayoutOf(document);
    ASSERT_NE(pages, nullptr);
    CWordContents* text = FrameText(pages->PageAt(1));
    ASSERT_NE(text, nullptr);
    const std::u16string typed = u"Original";
    {
        CTextBlockList* blocks = text->TextBlocks();
        int32_t at = blocks->NewTPAt(0, kTPTemporary);
        blocks->ReplaceRange(typed.data(), static_cast<int32_t>(typed.size()), at, at);
        blocks->DisposeTP(&at);
    }
    CPage* copy = pages->CloneOnePage(pages->PageAt(1), kModeCopy, nullptr, 2);
    ASSERT_NE(copy, nullptr);
    CWordContents* copied = FrameText(copy);
    copy->Release();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, text);
    EXPECT_EQ(Typed(copied), typed);
    CTextBlockList* blocks = copied->TextBlocks();
    int32_t at = blocks->NewTPAt(0, kTPTemporary);
    const std::u16string more = u"Copy of ";
    blocks->ReplaceRange(more.data(), static_cast<int32_t>(more.size()), at, at);
    blocks->DisposeTP(&at);
    EXPECT_EQ(Typed(copied), u"Copy of Original");
    EXPECT_EQ(Typed(text), typed) << "the original's text stays";

    document->AddRef();
    app->RemoveDocument(document);
    document->CloseDocument();
    document->Release();
}

// Edit > Paste with the caret in the page's frame while the clipboard holds the page: the text
// takes nothing of the pages and says so in words of its own (not the generic error), and the
// text and the layout stay as they were.
TEST_F(MivoAppTest, PagesOnTheClipboardAreRefusedByATextWithAClearReason) {
    StartModules();
    TProgramClipboard clipboard;
    TMessage nothing(kMsgNothingNamed, app);
    ASSERT_EQ(app->Message(&nothing), 0);
    auto* document = static_cast<CMivoDocument*>(app->DocumentList().back());
    CPages* pages = LayoutOf(document);
    ASSERT_NE(pages, nullptr);
    CWordContents* text = FrameText(pages->PageAt(1));
    ASSERT_NE(text, nullptr);
    CTextBlockList* blocks = text->TextBlocks();
    {
        int32_t at = blocks->NewTPAt(0, kTPTemporary);
        const std::u16string typed = u"Hello page";
        blocks->ReplaceRange(typed.data(), static_cast<int32_t>(typed.size()), at, at);
        blocks->DisposeTP(&at);
    }
    {
        TempRef<CPagesSelection> pagesSelection;
        pagesSelection.Attach(new CPagesSelection(nullptr, pages, nullptr, nullptr));
        pagesSelection->AddPage(pages->PageAt(1));
        TMessage copy(kMsgSelCopy, nullptr);
        ASSERT_EQ(pagesSelection->Message(&copy), 0);
    }
    TTextSelection caret;
    caret.range.start = blocks->NewTPAt(5, 0);
    caret.range.end = blocks->NewTPAt(5, 0);
    TempRef<CTextSelList> typing(new CTextSelList(text, nullptr, nullptr, 0, nullptr, &caret));
    TMessage paste(kMsgSelPaste, nullptr);
    int32_t refused = 0;
    try {
        typing->Message(&paste);
    } catch (CException* e) {
        if (auto* error = dynamic_cast<CErrorException*>(e)) refused = error->ErrorCode();
        e->Release();
    }
    EXPECT_EQ(refused, kStatusTypeNotOffered) << "the pages are in no form the text takes";
    // The texts of the program's resources, whatever an earlier test left in the dictionary.
    CException::ClearErrorTexts();
    CException::LoadErrorTexts();
    auto textOf = [](int32_t code) {
        CStr* s = CErrorException::LookupError(code, 0);
        const std::string t = s ? s->ToUTF8() : "<none>";
        if (s) s->Release();
        return t;
    };
    constexpr int32_t kCodeWithoutText = static_cast<int32_t>(0x80ABF018);
    EXPECT_NE(textOf(refused), textOf(kCodeWithoutText)) << "with a reason of its own";
    EXPECT_EQ(Typed(text), u"Hello page");
    EXPECT_EQ(pages->VisiblePageCount(), 1);

    typing.Clear();
    clipboard.SetScrap(nullptr);
    document->AddRef();
    app->RemoveDocument(document);
    document->CloseDocument();
    document->Release();
}

// Edit > Copy of a drawing object, then Edit > Paste with the caret in another document's text:
// the text places no component of another document and says so in words of its own (it said
// only that the request was refused), and the text stays as it was.
TEST_F(MivoAppTest, DrawingObjectsOnTheClipboardAreRefusedByATextWithAClearReason) {
    StartModules();
    TProgramClipboard clipboard;
    TMessage nothing(kMsgNothingNamed, app);
    ASSERT_EQ(app->Message(&nothing), 0);
    auto* source = static_cast<CMivoDocument*>(app->DocumentList().back());
    CPages* sourcePages = LayoutOf(source);
    ASSERT_NE(sourcePages, nullptr);
    auto* drawing = dynamic_cast<CDrawContents*>(sourcePages->PageAt(1)->Contents());
    ASSERT_NE(drawing, nullptr);
    {
        TempRef<CDrawSelection> selection;
        selection.Attach(new CDrawSelection(drawing, nullptr));
        selection->AddToSelection(1);
        TMessage copy(kMsgSelCopy, nullptr);
        ASSERT_EQ(selection->Message(&copy), 0);
    }
    ASSERT_EQ(app->Message(&nothing), 0);
    auto* document = static_cast<CMivoDocument*>(app->DocumentList().back());
    ASSERT_NE(document, source);
    CWordContents* text = FrameText(LayoutOf(document)->PageAt(1));
    ASSERT_NE(text, nullptr);
    CTextBlockList* blocks = text->TextBlocks();
    {
        int32_t at = blocks->NewTPAt(0, kTPTemporary);
        const std::u16string typed = u"Hello page";
        blocks->ReplaceRange(typed.data(), static_cast<int32_t>(typed.size()), at, at);
        blocks->DisposeTP(&at);
    }
    TTextSelection caret;
    caret.range.start = blocks->NewTPAt(5, 0);
    caret.range.end = blocks->NewTPAt(5, 0);
    TempRef<CTextSelList> typing(new CTextSelList(text, nullptr, nullptr, 0, nullptr, &caret));
    TMessage paste(kMsgSelPaste, nullptr);
    int32_t refused = 0;
    try {
        typing->Message(&paste);
    } catch (CException* e) {
        if (auto* error = dynamic_cast<CErrorException*>(e)) refused = error->ErrorCode();
        e->Release();
    }
    EXPECT_EQ(refused, kStatusTypeNotOffered) << "the objects are in no form the text takes";
    CException::ClearErrorTexts();
    CException::LoadErrorTexts();
    auto textOf = [](int32_t code) {
        CStr* s = CErrorException::LookupError(code, 0);
        const std::string t = s ? s->ToUTF8() : "<none>";
        if (s) s->Release();
        return t;
    };
    constexpr int32_t kCodeWithoutText = static_cast<int32_t>(0x80ABF018);
    EXPECT_NE(textOf(refused), textOf(kCodeWithoutText)) << "with a reason of its own";
    EXPECT_EQ(Typed(text), u"Hello page");

    typing.Clear();
    clipboard.SetScrap(nullptr);
    for (CMivoDocument* d : {document, source}) {
        d->AddRef();
        app->RemoveDocument(d);
        d->CloseDocument();
        d->Release();
    }
}

// The text shown by object `index` of a drawing that shows a text itself (not through a chain),
// or null.
CWordContents* ShownText(CDrawContents* drawing, int32_t index) {
    TDrawObjHeader head{};
    if (!drawing || !drawing->ObjectHead(index, &head) || !head.tenant) return nullptr;
    return dynamic_cast<CWordContents*>(TenantObjectOf(drawing->Tenants()->AddressAt(head.tenant)));
}

// Edit > Copy with the page's frame selected as a drawing object, then Edit > Paste on the page:
// the copy is a frame of its own that shows a copy of the chain's text, the original frame and
// its chain untouched. (The copy of the chain's container threw, and nothing was copied.)
TEST_F(MivoAppTest, APagesFrameCopiedAsADrawingObjectTakesTheTextOfItsChain) {
    StartModules();
    TProgramClipboard clipboard;
    for (const bool typedFirst : {true, false}) {
        SCOPED_TRACE(typedFirst ? "a frame with text" : "a frame whose chain holds nothing yet");
        TMessage nothing(kMsgNothingNamed, app);
        ASSERT_EQ(app->Message(&nothing), 0);
        auto* document = static_cast<CMivoDocument*>(app->DocumentList().back());
        CPages* pages = LayoutOf(document);
        ASSERT_NE(pages, nullptr);
        auto* drawing = dynamic_cast<CDrawContents*>(pages->PageAt(1)->Contents());
        ASSERT_NE(drawing, nullptr);
        CWordContents* text = FrameText(pages->PageAt(1));
        const std::u16string typed = typedFirst ? u"Hello frame" : u"";
        if (typedFirst) {
            ASSERT_NE(text, nullptr);
            CTextBlockList* blocks = text->TextBlocks();
            int32_t at = blocks->NewTPAt(0, kTPTemporary);
            blocks->ReplaceRange(typed.data(), static_cast<int32_t>(typed.size()), at, at);
            blocks->DisposeTP(&at);
        } else if (text) {
            // The new document's chain holds a text from the start: the empty case is a chain
            // whose text is let go.
            TDrawObjHeader frame{};
            ASSERT_TRUE(drawing->ObjectHead(1, &frame));
            auto* chain = dynamic_cast<CPipeline*>(
                TenantObjectOf(drawing->Tenants()->AddressAt(frame.tenant)));
            ASSERT_NE(chain, nullptr);
            chain->DeInstallContents(false);
            ASSERT_FALSE(chain->HasContents());
        }
        {
            TempRef<CDrawSelection> selection;
            selection.Attach(new CDrawSelection(drawing, nullptr));
            selection->AddToSelection(1);
            TMessage copy(kMsgSelCopy, nullptr);
            EXPECT_EQ(selection->Message(&copy), 0);
            TMessage paste(kMsgSelPaste, nullptr);
            EXPECT_EQ(selection->Message(&paste), 0);
        }
        ASSERT_EQ(drawing->Count(), 2) << "the frame and its copy";
        CWordContents* copied = ShownText(drawing, 2);
        ASSERT_NE(copied, nullptr) << "the copy shows a text of its own";
        EXPECT_NE(copied, FrameText(pages->PageAt(1)));
        EXPECT_EQ(Typed(copied), typed);
        if (typedFirst) {
            EXPECT_EQ(Typed(FrameText(pages->PageAt(1))), typed) << "the original's";
        }
        clipboard.SetScrap(nullptr);
        EXPECT_EQ(Typed(copied), typed) << "the clipboard gone";
        document->AddRef();
        app->RemoveDocument(document);
        document->CloseDocument();
        document->Release();
    }
}

// The drawing that the page's last object (a drawing's frame) shows, or null.
CDrawContents* FramedDrawing(CPage* page) {
    auto* drawing = page ? dynamic_cast<CDrawContents*>(page->Contents()) : nullptr;
    if (!drawing || drawing->Count() < 1) return nullptr;
    return dynamic_cast<CDrawContents*>(drawing->TenantObjectAt(drawing->Count()));
}

// A page holding a drawing's frame (Draw > Drawing Frame) with an oval drawn in it, copied in
// its document (a page dragged with Ctrl held) and with Edit > Copy and Edit > Paste into
// another document: each copy's frame shows a drawing of its own, of the copy's document, with
// the oval in it, and the drawing knows that frame as its container, so that its view there
// shows it. (The copies' frames showed nothing, and a page with a drawing's frame could not be
// copied to the clipboard at all: the drawing made no copy of itself for a frame's copy.)
TEST_F(MivoAppTest, APageCopiedWithADrawingsFrameShowsACopyOfTheDrawing) {
    StartModules();
    TProgramClipboard clipboard;
    TMessage nothing(kMsgNothingNamed, app);
    ASSERT_EQ(app->Message(&nothing), 0);
    auto* source = static_cast<CMivoDocument*>(app->DocumentList().back());
    CPages* pages = LayoutOf(source);
    ASSERT_NE(pages, nullptr);
    auto* page = dynamic_cast<CDrawContents*>(pages->PageAt(1)->Contents());
    ASSERT_NE(page, nullptr);
    using program_testing::Points;
    ASSERT_GT(program_testing::DrawShape(page, kCRectDToolClassTag,
                                         TRect(Points(60), Points(500), Points(260), Points(600)),
                                         kCDrawContentsClassTag),
              0);
    CDrawContents* original = FramedDrawing(pages->PageAt(1));
    ASSERT_NE(original, nullptr) << "the frame shows a new drawing";
    ASSERT_GT(program_testing::DrawShape(original, kCOvalDToolClassTag,
                                         TRect(Points(10), Points(10), Points(90), Points(50))),
              0);
    ASSERT_EQ(original->Count(), 1);

    // The drawing a pasted page's frame shows: a copy of the original's in `document`, with its
    // oval, whose container entry names the frame.
    const auto expectCopy = [&](CPage* copy, CMivoDocument* document) {
        CDrawContents* shown = FramedDrawing(copy);
        ASSERT_NE(shown, nullptr) << "the copy's frame shows a drawing";
        EXPECT_NE(shown, original) << "a drawing of its own";
        EXPECT_EQ(shown->MivoDocument(), document);
        EXPECT_EQ(shown->Count(), 1) << "with the oval";
        auto* frames = dynamic_cast<CDrawContents*>(copy->Contents());
        TDrawObjHeader frame{};
        ASSERT_TRUE(frames->ObjectHead(frames->Count(), &frame));
        ASSERT_NE(shown->Containers(), nullptr);
        ASSERT_EQ(shown->Containers()->Count(), 1);
        EXPECT_EQ(shown->Containers()->AddressAt(1), frames->Tenants()->TenantAddress(frame.tenant))
            << "its container entry names the copy's frame";
    };
    {
        SCOPED_TRACE("copied in its document");
        CPage* copy = pages->CloneOnePage(pages->PageAt(1), kModeCopy, nullptr, 2);
        ASSERT_NE(copy, nullptr);
        expectCopy(copy, source);
        copy->Release();
        EXPECT_EQ(original->Count(), 1) << "the original keeps its oval";
    }
    {
        TempRef<CPagesSelection> selection;
        selection.Attach(new CPagesSelection(nullptr, pages, nullptr, nullptr));
        selection->AddPage(pages->PageAt(1));
        TMessage copy(kMsgSelCopy, nullptr);
        ASSERT_EQ(selection->Message(&copy), 0) << "the page goes onto the clipboard";
    }
    ASSERT_EQ(app->Message(&nothing), 0);
    auto* other = static_cast<CMivoDocument*>(app->DocumentList().back());
    ASSERT_NE(other, source);
    CPages* otherPages = LayoutOf(other);
    ASSERT_NE(otherPages, nullptr);
    {
        TempRef<CPagesSelection> selection;
        selection.Attach(new CPagesSelection(nullptr, otherPages, nullptr, nullptr));
        selection->SetInsertMark(otherPages->PageAt(1), kPageRefAfter);
        TMessage paste(kMsgSelPaste, nullptr);
        EXPECT_EQ(selection->Message(&paste), 0);
    }
    ASSERT_EQ(otherPages->VisiblePageCount(), 2);
    {
        SCOPED_TRACE("pasted into another document");
        expectCopy(otherPages->GetVisiblePage(2), other);
    }
    clipboard.SetScrap(nullptr);
    EXPECT_EQ(FramedDrawing(otherPages->GetVisiblePage(2))->Count(), 1) << "the clipboard gone";
    for (CMivoDocument* d : {other, source}) {
        d->AddRef();
        app->RemoveDocument(d);
        d->CloseDocument();
        d->Release();
    }
}

} // namespace
