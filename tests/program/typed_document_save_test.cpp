// A document typed and saved by the program, opened again, edited and saved over itself: the
// save keeps every value the file held and writes the edit, and the file opens with it. A copy
// of its frames to the clipboard changes nothing that the next save writes.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/tests/exception_expect.h"
#include "draw/drawings/document_texts_walk.h"
#include "components/kernel/tenants.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_selection.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/tests/scrap_stand_in.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "testing/test_paths.h"
#include "tests/program/document_layout.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace typed_document_save_test {

using mivo_app_testing::MivoAppTest;
using program_testing::LayoutOf;

std::u16string Chars(CWordContents* text) {
    CTextBlockList* blocks = text->TextBlocks();
    const TTextRange body = text->BodyRange();
    const int32_t from = blocks->PosOfTP(body.start), to = blocks->PosOfTP(body.end);
    std::u16string out(static_cast<size_t>(to - from), u'\0');
    TBlockCursor cursor(blocks, from);
    out.resize(static_cast<size_t>(cursor.ProcessRange(out.data(), to - from, nullptr)));
    return out;
}

class TypedDocumentSaveTest : public MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        auto* main = new CMainThread;
        loom = new CLoom(main);
        main->Release();
        InstallDocumentTextsWalk();
        StartModules();
        path = temp.path + "/typed.vld";
        std::filesystem::copy_file(TestSourcePath("fuzz/corpus/search_filter/typed_document.vld"),
                                   path);
    }
    void TearDown() override {
        Close();
        if (loom) {
            loom->KillThreads();
            loom->Release();
        }
        MivoAppTest::TearDown();
    }
    CMivoDocument* Open() {
        TFileSpec spec;
        spec.SetNativePath(path);
        document = CMivoDocuTranslator::OpenFile(spec, 0, nullptr);
        return document;
    }
    void Close() {
        if (!document) return;
        app->RemoveDocument(document);
        document->CloseDocument();
        document->Release();
        document = nullptr;
    }
    // The first text of the document's walk.
    CWordContents* FirstText() {
        for (CObject* component : DocumentTexts(document))
            if (auto* text = dynamic_cast<CWordContents*>(component)) return text;
        return nullptr;
    }

    CLoom* loom = nullptr;
    CMivoDocument* document = nullptr;
    std::string path;
};

TEST_F(TypedDocumentSaveTest, AnEditedCopyIsSavedOverItselfAndOpensWithItsEdit) {
    ASSERT_NE(Open(), nullptr);
    CWordContents* text = FirstText();
    ASSERT_NE(text, nullptr);
    const std::u16string before = Chars(text);
    ASSERT_NE(before.find(u"Searchable words"), std::u16string::npos);
    TTextRange at = text->BodyRange();
    at.end = at.start;
    text->ReplaceText(&at, nullptr, u"X", 1, 0);
    ASSERT_EQ(Chars(text), u"X" + before);
    TMessage save(kMsgSaveRequest, nullptr);
    EXPECT_EQ(ErrorStatusOf([&] { document->HandleSave(&save); }), 0);
    Close();

    ASSERT_NE(Open(), nullptr);
    text = FirstText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Chars(text), u"X" + before);
}

// The program's clipboard for the test: it keeps what the last copy put there.
class TKeptClipboard final : public TScrapServiceStandIn {
public:
    bool HasData() override { return Kept() != nullptr; }
    int32_t GetData(TValue* out) override {
        if (!Kept()) return kStatusRefused;
        return Kept()->GetProperty(kPropScrapValue, out, nullptr, false);
    }
};

// The text the drawing's first frame shows (its chain's), or null.
CWordContents* FrameText(CDrawContents* drawing) {
    TDrawObjHeader frame{};
    if (!drawing->ObjectHead(1, &frame) || !frame.tenant) return nullptr;
    auto* chain =
        dynamic_cast<CPipeline*>(TenantObjectOf(drawing->Tenants()->AddressAt(frame.tenant)));
    return chain ? dynamic_cast<CWordContents*>(chain->Contents()) : nullptr;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Edit > Select All on the first page's drawing (the page's text frame), with or without Edit >
// Copy, then File > Save: a copy only reads its source, so the two saves write the same bytes
// (the copy made and let go of text positions in the frame's text, which stayed in its list).
TEST_F(TypedDocumentSaveTest, ACopyOfAllFramesLeavesTheSavedFileAsItWas) {
    TKeptClipboard clipboard;
    const std::string original = path + ".original";
    std::filesystem::copy_file(path, original);
    std::string saved[2];
    for (const bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "copied" : "not copied");
        std::filesystem::copy_file(original, path,
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_NE(Open(), nullptr);
        CPages* pages = LayoutOf(document);
        ASSERT_NE(pages, nullptr);
        auto* drawing = dynamic_cast<CDrawContents*>(pages->PageAt(1)->Contents());
        ASSERT_NE(drawing, nullptr);
        ASSERT_GE(drawing->Count(), 1);
        // The frame's text read, as its window shows it before the user selects.
        CWordContents* shown = FrameText(drawing);
        ASSERT_NE(shown, nullptr);
        ASSERT_NE(shown->TextBlocks()->TPList(), nullptr);
        {
            TempRef<CDrawSelection> selection;
            selection.Attach(new CDrawSelection(drawing, nullptr));
            TMessage all(kMsgSelectAll, nullptr);
            selection->Message(&all);
            ASSERT_EQ(selection->CountSelection(), drawing->Count());
            if (copied) {
                TMessage copy(kMsgSelCopy, nullptr);
                ASSERT_EQ(selection->Message(&copy), 0);
                ASSERT_NE(clipboard.Kept(), nullptr);
            }
        }
        document->DocuIncDirty();
        TMessage save(kMsgSaveRequest, nullptr);
        ASSERT_EQ(ErrorStatusOf([&] { document->HandleSave(&save); }), 0);
        Close();
        saved[copied ? 1 : 0] = FileBytes(path);
    }
    ASSERT_FALSE(saved[0].empty());
    EXPECT_EQ(saved[0].size(), saved[1].size());
    EXPECT_TRUE(saved[0] == saved[1]) << "the file saved after the copy differs";
}

} // namespace typed_document_save_test
