// What the program puts on the system clipboard for a copy: a data object over the scrap's
// value that lists the clipboard formats of the copied data and renders one only when asked.
#include "core/kernel/message.h"
#include "core/kernel/transfer.h"
#include "core/kernel/types_array.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "desktop/services/mivo_data_object.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_selection.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/selections/selection.h"
#include "runtime/tests/scrap_stand_in.h"
#include "storage/documents/mivo_document.h"
#include "tests/program/document_layout.h"
#include "tests/program/drawn_shapes.h"
#include "draw/tools/rect_tool.h"
#include "text/engine/text_block_list.h"
#include "transfer/ole/ole_manager.h"
#include "word/word_contents.h"
#include "components/kernel/tenants.h"
#include "draw/drawings/draw_object.h"
#include "layout/chains/pipeline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using mivo_app_testing::MivoAppTest;
using program_testing::LayoutOf;
using Sorvex::Win::CMivoDataObject;

class TSystemClipboardScrap final : public TScrapServiceStandIn {
public:
    bool HasData() override { return Kept() != nullptr; }
    int32_t GetData(TValue* out) override {
        if (!Kept()) return kStatusRefused;
        return Kept()->GetProperty(kPropScrapValue, out, nullptr, false);
    }
};

CWordContents* PageFrameText(CPage* page) {
    auto* drawing = page ? dynamic_cast<CDrawContents*>(page->Contents()) : nullptr;
    if (!drawing || drawing->Count() < 1) return nullptr;
    TDrawObjHeader frame{};
    if (!drawing->ObjectHead(1, &frame) || !frame.tenant) return nullptr;
    auto* chain =
        dynamic_cast<CPipeline*>(TenantObjectOf(drawing->Tenants()->AddressAt(frame.tenant)));
    return chain ? dynamic_cast<CWordContents*>(chain->Contents()) : nullptr;
}

std::vector<FORMATETC> OfferedFormats(IDataObject* object) {
    std::vector<FORMATETC> all;
    IEnumFORMATETC* e = nullptr;
    if (object->EnumFormatEtc(DATADIR_GET, &e) != kSOK || !e) return all;
    FORMATETC f;
    while (e->Next(1, &f, nullptr) == kSOK)
        all.push_back(f);
    e->Release();
    return all;
}

TEST_F(MivoAppTest, ExploreFormats) {
    StartModules();
    COleMgr::BuildFormatTable();
    TSystemClipboardScrap clipboard;
    TMessage nothing(kMsgNothingNamed, app);
    ASSERT_EQ(app->Message(&nothing), 0);
    auto* document = static_cast<CMivoDocument*>(app->DocumentList().back());
    CPages* pages = LayoutOf(document);
    ASSERT_NE(pages, nullptr);
    CWordContents* text = PageFrameText(pages->PageAt(1));
    ASSERT_NE(text, nullptr);
    CTextBlockList* blocks = text->TextBlocks();
    int32_t at = blocks->NewTPAt(0, kTPTemporary);
    const std::u16string typed = u"Hello page";
    blocks->ReplaceRange(typed.data(), static_cast<int32_t>(typed.size()), at, at);
    blocks->DisposeTP(&at);
    {
        TToken token(text, nullptr);
        auto* object = new CMivoDataObject;
        object->AddRef();
        object->SetSource(&token);
        for (int i = 0; COleMgr::fMivoTags && COleMgr::fMivoTags[i]; ++i) std::printf("table %x %x\n", COleMgr::fClipboardFormats[i], COleMgr::fMivoTags[i]);
        {
            TempRef<CTransfer> t(object->AcquireTransfer());
            TTypesArray types;
            if (t) std::printf("avail %d class %x\n", t->AddAvailableTypes(&types), t->ClassTag());
            for (int i = 0; i < types.Count(); ++i) std::printf("type %x\n", types[i].type);
        }
        for (const FORMATETC& f : OfferedFormats(object)) {
            std::printf("text format %u tymed %u tag %x\n", f.cfFormat, f.tymed, COleMgr::ClipFormat2Tag(f.cfFormat));
            FORMATETC asked = f;
            STGMEDIUM m{};
            HRESULT r = object->GetData(&asked, &m);
            std::printf("  -> %x size %zu\n", (unsigned)r, r == kSOK && m.tymed == TYMED_HGLOBAL ? GlobalSize(m.hGlobal) : 0);
            if (r == kSOK && m.tymed == TYMED_HGLOBAL) {
                auto* b = static_cast<const uint8_t*>(GlobalLock(m.hGlobal));
                for (size_t i = 0; i < GlobalSize(m.hGlobal) && i < 40; ++i) std::printf("%02x ", b[i]);
                std::printf("\n");
                GlobalUnlock(m.hGlobal);
            }
            if (r == kSOK) ReleaseStgMedium(&m);
        }
        object->Release();
    }
    {
        auto* drawing = static_cast<CDrawContents*>(pages->PageAt(1)->Contents());
        const int32_t rect = program_testing::DrawShape(drawing, kCRectDToolClassTag, TRect(program_testing::Points(10), program_testing::Points(10), program_testing::Points(60), program_testing::Points(40)));
        std::printf("rect %d\n", rect);
        TempRef<CDrawSelection> selection(new CDrawSelection(drawing, nullptr));
        selection->AddToSelection(rect);
        TMessage copy(kMsgSelCopy, nullptr);
        EXPECT_EQ(selection->Message(&copy), 0);
        TValue value;
        ASSERT_EQ(clipboard.GetData(&value), 0);
        auto* object = new CMivoDataObject;
        object->AddRef();
        object->SetSource(&value);
        for (const FORMATETC& f : OfferedFormats(object)) {
            std::printf("draw format %u tymed %u tag %x\n", f.cfFormat, f.tymed, COleMgr::ClipFormat2Tag(f.cfFormat));
            FORMATETC asked = f;
            STGMEDIUM m{};
            HRESULT r = object->GetData(&asked, &m);
            std::printf("  -> %x\n", (unsigned)r);
            if (r == kSOK) ReleaseStgMedium(&m);
        }
        object->Release();
    }
    clipboard.SetScrap(nullptr);
    COleMgr::DisposeFormatTable();
    document->AddRef();
    app->RemoveDocument(document);
    document->CloseDocument();
    document->Release();
}

} // namespace
