// The word module document of a document in a file: undo stores left in the file go when it
// opens (judged from their stored flag word, in either byte order, without loading them), the
// generated index and table-of-contents texts are made once, closing takes the texts off the
// reflow thread, and a purge gives back the lines of idle reflows.
#include "components/component_list/component_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/persistence/docu_class_list.h"
#include "storage/documents/index_list.h"
#include "storage/item_addresses/address.h"
#include "storage/sections/section_list.h"
#include "text/engine/text_block_list.h"
#include "text/calculated/text_element_kinds.h"
#include "storage/tests/document_file_fixture.h"
#include "runtime/tests/dispatch_fixture.h"
#include "runtime/application/undo/undo_behavior.h"
#include "text/editing/undo_word.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/text_reflow.h"
#include "word/word_contents.h"
#include "word/text_selection_value.h"
#include "word/word_module.h"
#include "word/word_text_copy.h"
#include "core/tests/exception_expect.h"
#include "components/kernel/mivo_component.h"
#include "components/tests/failing_copy_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class WordModuleDocumentTest : public DocumentFileTest {
protected:
    WordModuleDocumentTest() : DocumentFileTest("words.vld", "C#+D", 0x6D042) {}
    void TearDown() override {
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        DocumentFileTest::TearDown();
    }
    static CComponentList* List(CMivoDocument* document) {
        return static_cast<CComponentList*>(document->ComponentList());
    }
    // A new text of the document's component list; its entry index.
    static int32_t MakeText(CMivoDocument* document, uint32_t flags = 0) {
        CComponentList* list = List(document);
        const RClusterItem item =
            list->CreateComponent(document, kCWordContentsClassTag, 0, nullptr, nullptr, nullptr);
        auto* text = static_cast<CWordContents*>(item.ClusterHead());
        text->SetTextFlags(flags, flags);
        text->SetAutoDelete(false); // kept without a container
        return list->IndexOfItem(item);
    }
    static CWordContents* TextAt(CMivoDocument* document, int32_t index) {
        CObject* o = List(document)->ComponentObjectAt(index);
        return CObject::IsA(o, kCWordContentsClassTag) ? static_cast<CWordContents*>(o) : nullptr;
    }
    static bool Loaded(CMivoDocument* document, int32_t index) {
        return List(document)->ComponentItemAt(index).ClusterHead() != nullptr;
    }
    static bool Kept(CMivoDocument* document, int32_t index) {
        CComponentList* list = List(document);
        return list->ComponentValid(index) &&
               list->ComponentClassAt(index) == kCWordContentsClassTag;
    }
    static CWordModuleDocument* Module(CMivoDocument* document) {
        CModuleDocument* m = document->LookupModuleDocument(kCWordModuleDocumentClassTag);
        return m ? static_cast<CWordModuleDocument*>(m) : NewWordModuleDocument(document);
    }
};

TEST_F(WordModuleDocumentTest, OpeningDeletesTheUndoStoresLeftInTheFile) {
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    const int32_t plain = MakeText(document);
    const int32_t store = MakeText(document, kTextFlagUndoStore | kTextFlagFixedKinds);
    const int32_t loadedStore = MakeText(document, kTextFlagUndoStore);
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    EXPECT_FALSE(Loaded(document, store));
    EXPECT_TRUE(Loaded(document, loadedStore) || TextAt(document, loadedStore));
    CWordModuleDocument* module = Module(document);
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(module->Opened(0));
    EXPECT_TRUE(Kept(document, plain));
    EXPECT_FALSE(Loaded(document, plain)) << "a text that is no undo store is not loaded";
    EXPECT_FALSE(Kept(document, store));
    EXPECT_FALSE(Kept(document, loadedStore));
}

TEST_F(WordModuleDocumentTest, ARunKeptForUndoWithItsEditionLeavesNoSectionAfterReopening) {
    // "two" subscribed, then copied into a kept text as an undo record keeps a deleted run.
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    CWordContents* text = TextAt(document, MakeText(document));
    ASSERT_NE(text, nullptr);
    CTextBlockList* blocks = text->TextBlocks();
    ASSERT_NE(blocks, nullptr);
    const std::u16string chars = u"one two three";
    const TTextRange start{blocks->NewTPAt(0, 0), blocks->NewTPAt(0, 0), 0};
    text->ReplaceText(&start, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
    CSectionList* sections = document->SectionList();
    TSectionRecord record;
    record.kind = kSectionSubscriber;
    const int32_t model = sections->AddSection(TAddress(), record);
    TTextRange run{blocks->NewTPAt(4, 0), blocks->NewTPAt(7, 0), 0};
    TempRef<TValue> where(text->SelectionValue(&run, nullptr, 0));
    TToken at(text, where.Get());
    const int32_t own = sections->CloneSection(sections, model, &at, 0);
    sections->DeleteAt(model);
    ASSERT_GT(own, 0);
    auto* kept = static_cast<CWordContents*>(text->NewScrapText());
    ASSERT_NE(kept, nullptr);
    const int32_t end = kept->TextBlocks()->NewTPAt(0, 0);
    kept->CopyTextFrom({end, end, 0}, text, run);
    int32_t live = 0;
    for (int32_t i = 1; i <= sections->Count(); ++i)
        if (sections->ReadSection(i, &record)) ++live;
    ASSERT_EQ(live, 2) << "the kept run holds a section of its own";
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(Module(document)->Opened(0));
    sections = document->SectionList();
    live = 0;
    for (int32_t i = 1; i <= sections->Count(); ++i)
        if (sections->ReadSection(i, &record)) ++live;
    EXPECT_EQ(live, 1);
    EXPECT_TRUE(sections->ReadSection(own, &record)) << "the text's own section stays";
}

TEST_F(WordModuleDocumentTest, TheStoredFlagWordIsReadInEitherByteOrder) {
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    const int32_t index = MakeText(document, kTextFlagUndoStore);
    const uint32_t flags = TextAt(document, index)->TextFlags();
    Save(document);
    RClusterItem item = List(document)->ComponentItemAt(index);
    Sorvex::IItemRecord* record = item.Item().Record();
    ASSERT_NE(record, nullptr);
    std::vector<uint8_t> bytes(static_cast<size_t>(record->Size()));
    ASSERT_EQ(record->Read(0, bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
    CDocuClassList* dict = container->DocuClassList();
    const uint8_t* head = bytes.data() + 8;
    const auto size = static_cast<int32_t>(bytes.size()) - 8;
    uint32_t read = 0;
    ASSERT_TRUE(StoredWordTextFlags(head, size, false, dict, &read));
    EXPECT_EQ(read, flags);
    // The same word written high byte first.
    std::vector<uint8_t> turned(head, head + size);
    size_t at = 0;
    for (size_t i = 0; i + 4 <= turned.size(); ++i)
        if (turned[i] == (flags & 0xFF) && turned[i + 1] == ((flags >> 8) & 0xFF) &&
            turned[i + 2] == ((flags >> 16) & 0xFF) && turned[i + 3] == (flags >> 24)) {
            at = i;
            break;
        }
    ASSERT_GT(at, 0u);
    std::reverse(turned.begin() + static_cast<std::ptrdiff_t>(at),
                 turned.begin() + static_cast<std::ptrdiff_t>(at + 4));
    ASSERT_TRUE(StoredWordTextFlags(turned.data(), size, true, dict, &read));
    EXPECT_EQ(read, flags);
    // Too short, or the head of another class, says nothing.
    EXPECT_FALSE(StoredWordTextFlags(head, 31, false, dict, &read));
    std::vector<uint8_t> other(head, head + size);
    other[0] = 0x7F; // a class index the dictionary does not know
    EXPECT_FALSE(StoredWordTextFlags(other.data(), size, false, dict, &read));
}

TEST_F(WordModuleDocumentTest, ATemporaryContainerKeepsItsUndoStores) {
    container = new CBentoContainer(nullptr, "C#+D");
    container->OpenNew(nullptr);
    ASSERT_TRUE(container->IsTemporary());
    CObject* placeholder = nullptr;
    cluster = RClusterItem(container, &placeholder, 0x6D042, 1);
    auto* document = new CMivoDocument(placeholder, false);
    cluster.SetClusterHead(document, &placeholder);
    document->Release();
    container->SetRootItem(cluster.Item().Record());
    document->Initialize(nullptr, nullptr);
    const int32_t store = MakeText(document, kTextFlagUndoStore);
    EXPECT_TRUE(Module(document)->Opened(0));
    EXPECT_TRUE(Kept(document, store));
}

TEST_F(WordModuleDocumentTest, TheIndexAndTheTableOfContentsAreMadeOnceEach) {
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    CWordModuleDocument* module = Module(document);
    const int32_t before = List(document)->Count();
    CWordContents* index = module->IndexText();
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(module->IndexText(), index);
    CWordContents* toc = module->TocText();
    ASSERT_NE(toc, nullptr);
    EXPECT_NE(toc, index);
    EXPECT_EQ(module->TocText(), toc);
    EXPECT_EQ(List(document)->Count(), before + 2);
    EXPECT_TRUE(index->TextFlags() & kTextFlagGenerated);
    EXPECT_FALSE(index->ComponentFlags() & kCompAutoDelete);
    // Named from the resources.
    std::vector<std::string> names;
    for (int32_t i = 1; i <= List(document)->Count(); ++i) {
        CObject* o = List(document)->ComponentObjectAt(i);
        if (o != index && o != toc) continue;
        CStr name;
        names.push_back(List(document)->GetComponentName(i, &name)->ToUTF8());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Index", "Table of Contents"}));
}

TEST_F(WordModuleDocumentTest, TheGeneratedTextsAreKeptWithTheDocument) {
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    CWordModuleDocument* module = Module(document);
    module->IndexText()->SetTextFlags(0x400, 0x400);
    module->TocText();
    const int32_t count = List(document)->Count();
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    CModuleDocument* stored = document->LookupModuleDocument(kCWordModuleDocumentClassTag);
    ASSERT_NE(stored, nullptr);
    module = static_cast<CWordModuleDocument*>(stored);
    CWordContents* index = module->IndexText();
    ASSERT_NE(index, nullptr);
    EXPECT_TRUE(index->TextFlags() & 0x400) << "the same text, read back";
    EXPECT_NE(module->TocText(), index);
    EXPECT_EQ(List(document)->Count(), count) << "no text made anew";
}

// A generated text made after a save that left the document's cluster clean is written by the
// next save alone (which flattens nothing it was not told of): read back, it is there.
TEST_F(WordModuleDocumentTest, AGeneratedTextMadeAloneIsWrittenByTheNextSave) {
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    Module(document);
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    const auto saveAlone = [&] {
        TMessage save(kMsgSaveRequest, nullptr);
        document->HandleSave(&save);
    };
    saveAlone();
    ASSERT_EQ(document->Flags() & kObjClusterDirty, 0);
    CModuleDocument* read = document->LookupModuleDocument(kCWordModuleDocumentClassTag);
    ASSERT_NE(read, nullptr);
    CWordContents* toc = static_cast<CWordModuleDocument*>(read)->TocText();
    ASSERT_NE(toc, nullptr);
    const int32_t count = List(document)->Count();
    saveAlone();
    document = Reopen();
    ASSERT_NE(document, nullptr);
    read = document->LookupModuleDocument(kCWordModuleDocumentClassTag);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(List(document)->Count(), count);
    EXPECT_NE(static_cast<CWordModuleDocument*>(read)->TocText(), nullptr);
    EXPECT_EQ(List(document)->Count(), count) << "the text read back, not made anew";
}

TEST_F(WordModuleDocumentTest, APurgeGivesBackTheLinesOfIdleReflowsOnly) {
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    CWordContents* text = TextAt(document, MakeText(document));
    CWordModuleDocument* module = Module(document);
    auto* head = new CTextReflow(text, 1, 1);
    auto* below = new CTextReflow(text, 1, 2, head);
    head->SetNext(below);
    text->AddReflow(head);
    head->DoReflow(1, nullptr);
    below->DoReflow(1, nullptr);
    CReflowThread::Get(true)->RunAll();
    // The head's share holds the whole text: the reflow below it is left empty.
    ASSERT_EQ(head->LineCount(), 1);
    EXPECT_TRUE(below->Flags() & kReflowEmpty);
    const int32_t chars = head->LineAt(kFirstLinePosition)->Run(0).storedCount;
    // Every reflow busy: nothing is given back.
    below->Enter();
    EXPECT_EQ(module->Purge(kWordPurgeEnough), 0);
    EXPECT_EQ(head->LineCount(), 1);
    below->Leave();
    EXPECT_EQ(module->Purge(0), 0) << "asked for nothing";
    const int32_t freed = module->Purge(kWordPurgeEnough);
    EXPECT_EQ(freed, kReflowLinesOverhead + kLineListBytes +
                         TComposedLine::AllocationBytes(kComposedLineHeaderSize, 1) + 2 * chars);
    EXPECT_EQ(head->LineCount(), 0);
    EXPECT_EQ(below->LineCount(), 0);
    EXPECT_EQ(module->Purge(kWordPurgeEnough), 0);
    // A text that keeps its lines is passed over.
    head->DoReflow(1, nullptr);
    CReflowThread::Get(false)->RunAll();
    text->SetTextFlags(kTextFlagNoPurge, kTextFlagNoPurge);
    EXPECT_EQ(module->Purge(kWordPurgeEnough), 0);
}

TEST_F(WordModuleDocumentTest, ClosingTakesTheTextsOffTheReflowThread) {
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    CWordContents* text = TextAt(document, MakeText(document));
    auto* reflow = new CTextReflow(text, 1, 1);
    text->AddReflow(reflow);
    CReflowThread::Get(true)->Enqueue(reflow, kReflowWorkPending);
    ASSERT_TRUE(CReflowThread::Get(false)->HasWorkFor(text));
    Module(document)->CloseDocument();
    EXPECT_FALSE(CReflowThread::Get(false)->HasWorkFor(text));
    EXPECT_EQ(reflow->BusyCount(), 0);
}

// A text read back from its file, laid out with work still queued, is taken off the reflow
// thread when its document closes, as a new one is: nothing queued reaches it, its document or
// its style sheet afterwards.
TEST_F(WordModuleDocumentTest, ClosingADocumentReadBackDropsItsTextsQueuedWork) {
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    const int32_t index = MakeText(document);
    Save(document);
    for (const bool readBack : {false, true}) {
        SCOPED_TRACE(readBack ? "read back" : "new");
        if (readBack) document = Reopen();
        ASSERT_NE(document, nullptr);
        CWordContents* text = TextAt(document, index);
        ASSERT_NE(text, nullptr);
        auto* reflow = new CTextReflow(text, 1, 1);
        text->AddReflow(reflow);
        CReflowThread::Get(true)->Enqueue(reflow, kReflowWorkPending);
        ASSERT_TRUE(CReflowThread::Get(false)->HasWorkFor(text));
        Close();
        EXPECT_EQ(CReflowThread::Get(false)->QueuedEntries(), 0);
        CReflowThread::Get(false)->RunAll();
    }
}

// A text's first index entry, and a copy of a text's markers, give the document an index
// component (made once, a fixed component listing its own entries) that the document keeps
// when stored.
TEST_F(WordModuleDocumentTest, IndexEntriesGiveTheirDocumentAStoredIndexComponent) {
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    CWordContents* text = TextAt(document, MakeText(document));
    ASSERT_NE(text, nullptr);
    int32_t at = text->TextBlocks()->NewTPAt(0, kTPTemporary);
    text->TextBlocks()->ReplaceRange(u"index me", 8, at, at);
    text->TextBlocks()->DisposeTP(&at);
    int32_t a = text->TextBlocks()->NewTPAt(0, 0), b = text->TextBlocks()->NewTPAt(5, 0);
    ASSERT_NE(text->CreateINDEXEntry({a, b, 0}, 0, 0), 0u);
    text->TextBlocks()->FreeTP(a);
    text->TextBlocks()->FreeTP(b);
    CObject* first = document->INDEXComponent(false);
    ASSERT_NE(first, nullptr) << "the entry makes it";

    CTextMarkersList* markers = text->TextMarkers(false);
    TClonePB make;
    make.destination = text;
    CObject* copy = markers->Clone(&make);
    ASSERT_NE(copy, nullptr);
    TClonePB transfer;
    transfer.phase = kClonePassTransfer;
    transfer.value1 = kClonePurposePiece;
    transfer.destination = markers;
    transfer.result = copy;
    copy->Clone(&transfer);
    CObject* index = document->INDEXComponent(false);
    ASSERT_EQ(index, first);
    EXPECT_TRUE(CObject::IsA(index, CMivoDocument::kCINDEXComponentClassTag));
    EXPECT_EQ(static_cast<CMivoComponent*>(index)->ComponentFlags() & 0x480, 0x480);
    copy->Clone(&transfer);
    EXPECT_EQ(document->INDEXComponent(true), index) << "one per document";
    copy->Release();

    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    CObject* read = document->INDEXComponent(false);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(CObject::IsA(read, CMivoDocument::kCINDEXComponentClassTag));
}

// A text in a document of a file, typed into and undone as the program does: the document
// keeps the undo records.
class WordModuleUndoFileTest : public TDocumentFileTest<DispatchTest> {
protected:
    WordModuleUndoFileTest() : TDocumentFileTest("undone.vld", "C#+D", 0x6D042) {}
    void SetUp() override {
        TDocumentFileTest::SetUp();
        app->SetUndoLevel(1);
    }
    void TearDown() override {
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        TDocumentFileTest::TearDown();
    }
    // The document with "one two three" in a text whose "two" is a subscribed run.
    CWordContents* MakeText(CMivoDocument* document, int32_t* own) {
        document->Initialize(nullptr, nullptr);
        auto* list = static_cast<CComponentList*>(document->ComponentList());
        const RClusterItem item =
            list->CreateComponent(document, kCWordContentsClassTag, 0, nullptr, nullptr, nullptr);
        auto* text = static_cast<CWordContents*>(item.ClusterHead());
        text->SetAutoDelete(false);
        CTextBlockList* blocks = text->TextBlocks();
        const std::u16string chars = u"one two three";
        const TTextRange start{blocks->NewTPAt(0, 0), blocks->NewTPAt(0, 0), 0};
        text->ReplaceText(&start, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
        CSectionList* sections = document->SectionList();
        TSectionRecord record;
        record.kind = kSectionSubscriber;
        const int32_t model = sections->AddSection(TAddress(), record);
        TTextRange run{blocks->NewTPAt(4, 0), blocks->NewTPAt(7, 0), 0};
        TempRef<TValue> where(text->SelectionValue(&run, nullptr, 0));
        TToken at(text, where.Get());
        *own = sections->CloneSection(sections, model, &at, 0);
        sections->DeleteAt(model);
        return text;
    }
    // One key event replacing [from, to) by the characters, with its undo record.
    void Key(CWordContents* text, int32_t from, int32_t to, const std::u16string& chars) {
        CTextBlockList* blocks = text->TextBlocks();
        main->OpenGroup(true);
        const TTextRange r{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        text->BeginTypingUndo(kUndoKindTyping, true, &r);
        text->ReplaceText(&r, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
        main->CloseGroup(true);
    }
    static int32_t Live(CSectionList* sections) {
        int32_t n = 0;
        TSectionRecord record;
        for (int32_t i = 1; sections && i <= sections->Count(); ++i)
            if (sections->ReadSection(i, &record)) ++n;
        return n;
    }
    static CUndoBehavior* Undo(CMivoDocument* document) {
        return static_cast<CUndoBehavior*>(document->FindBehavior(kCUndoBehaviorClassTag));
    }
};

// Undo before a save brings a deleted run's section back; the save ends the history first, and
// the record's kept text with the section it held, so the file keeps none for the run.
TEST_F(WordModuleUndoFileTest, ADeletedRunsSectionIsNotSavedButUndoBeforeTheSaveBringsItBack) {
    CMivoDocument* document = NewDocument(true);
    int32_t own = 0;
    CWordContents* text = MakeText(document, &own);
    ASSERT_GT(own, 0);
    CSectionList* sections = document->SectionList();
    // The section in the live text, when it is there.
    const auto inText = [&] {
        for (int32_t i = 1; i <= sections->Count(); ++i)
            if (sections->ReadSection(i, nullptr) && sections->SectionPlace(i).Object() == text)
                return true;
        return false;
    };
    Key(text, 3, 8, u" ");
    EXPECT_EQ(text->TextBlocks()->TextLength(), 10);
    EXPECT_FALSE(inText());
    EXPECT_EQ(Live(sections), 1) << "the undo record's kept run holds the section";
    ASSERT_NE(Undo(document), nullptr);
    Undo(document)->Undo();
    EXPECT_EQ(text->TextBlocks()->TextLength(), 14);
    EXPECT_TRUE(inText()) << "Undo brings the section back";
    EXPECT_EQ(Live(sections), 1);
    Undo(document)->Redo();
    EXPECT_FALSE(inText());
    Save(document);
    EXPECT_EQ(Live(sections), 0) << "the save ended the history, and the record's copy with it";
    document = Reopen();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Live(document->ExistingSectionList()), 0) << "the file keeps no section for it";
}

// A text whose piece copies into a place made for them fail while the switch is on, as the copy
// of a damaged text's characters would.
class CFailingPieceText final : public CWordContents {
public:
    using CWordContents::CWordContents;
    CObject* Clone(TClonePB* pb) override {
        if (sFails && pb->phase == kClonePassMake && pb->value1 == kClonePurposePiece &&
            pb->result) {
            // With drops failing too, the new text's own drop fails in its turn.
            if (failing_copy_list::CFailingCopyList::sDropsFail)
                failing_copy_list::CFailingCopyList::ChainInto(pb->result);
            ThrowError(kStatusMissing);
        }
        return CWordContents::Clone(pb);
    }
    static inline bool sFails = false;
    // Makes the copies fail while it lives.
    struct TFails {
        TFails() { sFails = true; }
        ~TFails() { sFails = false; }
        TFails(const TFails&) = delete;
        TFails& operator=(const TFails&) = delete;
    };
};

// A copy of a whole text (a page's own copy of a master's text, in its own clone operation or
// in one under way) whose filling fails: the failure is passed on, and the new text made for it
// leaves the document (no entry of its list names it, no object stays for it in the file).
TEST_F(WordModuleDocumentTest, AWholeTextCopyWhoseFillingFailsLeavesNoHalfCopy) {
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    // The source is made, entered and given its storage as every new text is.
    CObject* placeholder = nullptr;
    RClusterItem item(container, &placeholder, kCWordContentsClassTag, 1);
    auto* source = new CFailingPieceText(placeholder, 0);
    item.SetClusterHead(source, &placeholder);
    source->Release(); // the cluster holds its head
    List(document)->AddComponent(item);
    bool used = false;
    source->Initialize(nullptr, &used, nullptr, true, nullptr);
    source->SetInitializing(false);
    ASSERT_NE(source->TextBlocks(), nullptr);
    const auto entries = [&] {
        std::vector<Sorvex::IItemRecord*> records;
        for (int32_t i = 1; i <= List(document)->Count(); ++i)
            if (List(document)->ComponentValid(i))
                records.push_back(List(document)->ComponentItemAt(i).Item().Record());
        return records;
    };
    Save(document);
    const int32_t objects = FileObjects();
    const std::vector<Sorvex::IItemRecord*> before = entries();
    for (const bool underWay : {false, true}) {
        SCOPED_TRACE(underWay);
        int32_t status = 0;
        {
            const CFailingPieceText::TFails fails;
            if (underWay) document->CloneControl(kClonePhaseBegin, kCloneKindPieceCopy, nullptr);
            status = ErrorCodeOf([&] {
                if (underWay)
                    CopyWordTextInClone(source, document);
                else
                    CopyWholeWordText(source);
            });
            if (underWay) document->CloneControl(kClonePhaseFailed, kCloneKindPieceCopy, nullptr);
        }
        EXPECT_EQ(status, kStatusMissing);
        EXPECT_EQ(entries(), before) << "the half copy stays entered";
        Save(document);
        EXPECT_EQ(FileObjects(), objects) << "the half copy stays in the file";
    }
    // A drop that fails in its turn: the copy's own failure is the one passed on.
    int32_t status = 0;
    {
        const CFailingPieceText::TFails fails;
        const failing_copy_list::CFailingCopyList::TDropsFail dropsFail;
        status = ErrorCodeOf([&] { CopyWholeWordText(source); });
    }
    EXPECT_EQ(status, kStatusMissing) << "the drop's failure replaced the copy's";
}

// A piece copied on its own (a copy for the clipboard) whose element names no text of the
// source: the failure is passed on, and the new text made for it leaves the document.
TEST_F(WordModuleDocumentTest, APieceCopiedOnItsOwnThatNamesNoTextLeavesNoNewText) {
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    CWordContents* source = TextAt(document, MakeText(document));
    CWordContents* other = TextAt(document, MakeText(document));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(other, nullptr);
    const auto entries = [&] {
        std::vector<Sorvex::IItemRecord*> records;
        for (int32_t i = 1; i <= List(document)->Count(); ++i)
            if (List(document)->ComponentValid(i))
                records.push_back(List(document)->ComponentItemAt(i).Item().Record());
        return records;
    };
    Save(document);
    const int32_t objects = FileObjects();
    const std::vector<Sorvex::IItemRecord*> before = entries();
    // The element is the other text's body.
    const TTextRange body = other->BodyRange();
    CTPList* pointers = other->TextBlocks()->TPList();
    const TTextRange own{pointers->CloneTP(body.start, 0, 0),
                         pointers->CloneTP(body.end, kTPAfter, 0), 0};
    TempRef<TValue> element(other->SelectionValue(&own, nullptr, 0));
    TClonePB pb;
    pb.value1 = kClonePurposePiece;
    pb.destination = document;
    pb.element = element.Get();
    const int32_t status = ErrorCodeOf([&] {
        if (CObject* made = source->Clone(&pb)) made->Release();
    });
    EXPECT_EQ(status, kStatusNoTextRange);
    EXPECT_EQ(entries(), before) << "the new text stays entered";
    Save(document);
    EXPECT_EQ(FileObjects(), objects) << "the new text stays in the file";
}

} // namespace
