// A document typed and saved by the program, opened again, edited and saved over itself: the
// save keeps every value the file held and writes the edit, and the file opens with it.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/tests/exception_expect.h"
#include "draw/drawings/document_texts_walk.h"
#include "layout/pages/pages.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "testing/test_paths.h"
#include "text/engine/text_block_list.h"
#include "tests/program/document_layout.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace typed_document_save_test {

using mivo_app_testing::MivoAppTest;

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

// A layout the program saved while one of its pages was selected (a click on the page's tab):
// its cluster keeps the page selection, as a component's cluster keeps its selections, and the
// layout is read back with it. The selection had no stored form to be read from, which refused
// the layout, and the document did not open ("An unexpected error occurred"). The fixture is a
// new layout turned to Landscape, with a second master page that its page follows, two
// rectangles drawn on the page and the page's tab clicked, saved with File > Save.
TEST_F(TypedDocumentSaveTest, ALayoutSavedWithItsPageSelectedOpensAgain) {
    path = temp.path + "/page_selected.vld";
    std::filesystem::copy_file(TestSourcePath("tests/data/layout/page_selected.vld"), path);
    ASSERT_NE(Open(), nullptr);
    CPages* layout = nullptr;
    EXPECT_EQ(ErrorStatusOf([&] { layout = program_testing::LayoutOf(document); }), 0);
    ASSERT_NE(layout, nullptr) << "the layout is read back";
    EXPECT_EQ(layout->PageCount(), 1);

    // Saved again, the selection read back is written in the form it is read from.
    TMessage save(kMsgSaveRequest, nullptr);
    EXPECT_EQ(ErrorStatusOf([&] { document->HandleSave(&save); }), 0);
    Close();
    ASSERT_NE(Open(), nullptr) << "the layout saved again opens";
    layout = nullptr;
    EXPECT_EQ(ErrorStatusOf([&] { layout = program_testing::LayoutOf(document); }), 0);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->PageCount(), 1);
}

} // namespace typed_document_save_test
