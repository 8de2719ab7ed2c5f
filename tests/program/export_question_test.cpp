// File > Export… over the program's own selections and translators: the menu's question and
// the export then made agree, in a page's text, on a selected page and on a selected frame.
#include "components/kernel/tenants.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/exception_expect.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_selection.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "layout/pages/pages_selection.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/hooks/selection_export.h"
#include "storage/documents/mivo_document.h"
#include "tests/program/document_layout.h"
#include "text/editing/text_sel_list.h"
#include "text/engine/text_block_list.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

using mivo_app_testing::MivoAppTest;
using program_testing::LayoutOf;

CWordContents* FrameText(CPage* page) {
    auto* drawing = page ? dynamic_cast<CDrawContents*>(page->Contents()) : nullptr;
    if (!drawing || drawing->Count() < 1) return nullptr;
    TDrawObjHeader frame{};
    if (!drawing->ObjectHead(1, &frame) || !frame.tenant) return nullptr;
    auto* chain =
        dynamic_cast<CPipeline*>(TenantObjectOf(drawing->Tenants()->AddressAt(frame.tenant)));
    return chain ? dynamic_cast<CWordContents*>(chain->Contents()) : nullptr;
}

// Over each selection the question's answer and the export agree: what is offered is written
// into the file, and what is not offered writes nothing. The choice among several formats takes
// the first, as a script's export does. The EPS writer is an extension this test program does
// not load: a page and a frame find no format here, asked or exported.
TEST_F(MivoAppTest, TheExportQuestionAndTheExportAgreeOverTheProgramsSelections) {
    StartModules();
    ASSERT_NE(CTranslators::List(), nullptr);
    TMessage nothing(kMsgNothingNamed, app);
    ASSERT_EQ(app->Message(&nothing), 0);
    auto* document = static_cast<CMivoDocument*>(app->DocumentList().back());
    CPages* pages = LayoutOf(document);
    ASSERT_NE(pages, nullptr);
    CWordContents* text = FrameText(pages->PageAt(1));
    ASSERT_NE(text, nullptr);
    {
        CTextBlockList* blocks = text->TextBlocks();
        int32_t at = blocks->NewTPAt(0, kTPTemporary);
        const std::u16string typed = u"Exported";
        blocks->ReplaceRange(typed.data(), static_cast<int32_t>(typed.size()), at, at);
        blocks->DisposeTP(&at);
    }
    auto* drawing = dynamic_cast<CDrawContents*>(pages->PageAt(1)->Contents());
    ASSERT_NE(drawing, nullptr);
    const int16_t suppression = app->DialogSuppression();
    app->SetDialogSuppression(32);
    struct TCase {
        const char* name;
        std::function<CSelection*()> make;
        bool offered;
    };
    const TCase cases[] = {
        {"a page's text",
         [&]() -> CSelection* {
             return new CTextSelList(text, nullptr, nullptr, 0, nullptr, nullptr, 0);
         },
         true},
        {"a selected page",
         [&]() -> CSelection* {
             auto* s = new CPagesSelection(nullptr, pages, nullptr, nullptr);
             s->AddPage(pages->PageAt(1));
             return s;
         },
         false},
        {"no page selected",
         [&]() -> CSelection* { return new CPagesSelection(nullptr, pages, nullptr, nullptr); },
         false},
        {"a selected frame",
         [&]() -> CSelection* {
             auto* s = new CDrawSelection(drawing, nullptr);
             s->AddToSelection(1);
             return s;
         },
         false},
    };
    int n = 0;
    for (const TCase& c : cases) {
        const std::string path = temp.path + "/export" + std::to_string(++n);
        TempRef<CSelection> selection;
        selection.Attach(c.make());
        TMessage query(kMsgExportSelection | kMsgQueryBit, nullptr);
        const auto asked = static_cast<int32_t>(selection->Message(&query));
        EXPECT_EQ(asked >= 0, c.offered) << c.name << std::hex << " " << asked;
        TMessage request(kMsgExportSelection, nullptr);
        TFileSpec spec;
        spec.SetNativePath(path);
        TValue file(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
        request.AddElement(kElemExportTargetFile, &file, true);
        int32_t answer = 0;
        const int32_t thrown =
            ErrorStatusOf([&] { answer = static_cast<int32_t>(selection->Message(&request)); });
        EXPECT_EQ(thrown == 0 && answer >= 0, c.offered)
            << c.name << std::hex << " " << thrown << " " << answer;
        // The file is named with the format's extension.
        bool written = false;
        const std::string stem = "export" + std::to_string(n);
        for (const auto& e : std::filesystem::directory_iterator(temp.path))
            written = written || (e.path().stem().string() == stem && e.file_size() > 0);
        EXPECT_EQ(written, c.offered) << c.name;
    }
    app->SetDialogSuppression(suppression);
    document->AddRef();
    app->RemoveDocument(document);
    document->CloseDocument();
    document->Release();
}

} // namespace
