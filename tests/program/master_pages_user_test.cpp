// The master pages of a new document's layout as a user meets them: the layout follows a master
// page from the start and keeps its text frame; a frame drawn on the master page shows on the
// pages; master pages are added and pages given another one to follow, each undone in one step;
// the views of the master pages show their parts; and all of it is saved with the document.
#include "core/kernel/data_exchange.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/fixed_list.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_tool.h"
#include "draw/tests/text_objects.h"
#include "draw/tools/mouse_create.h"
#include "draw/tools/text_tool.h"
#include "word/small_text.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/editing/undo_word.h"
#include "text/engine/tp_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "ui/views/container.h"
#include "ui/views/view_hit_test.h"
#include "core/strings/str.h"
#include "components/component_list/component_list.h"
#include "components/kernel/containers.h"
#include "components/kernel/tenants.h"
#include "layout/chains/master_pipe.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "layout/pages/pages_selection.h"
#include "layout/pages/pages_undoer.h"
#include "layout/views/layout_view.h"
#include "layout/views/page_view.h"
#include "product/mivo_app.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/mivo_document.h"
#include "storage/tests/document_file_fixture.h"
#include "components/tests/valid_components.h"
#include "tests/program/document_layout.h"
#include "tests/program/drawn_shapes.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace master_pages_user_test {

using components_testing::ValidComponentsOf;
using draw_testing::MakeTextObject;
using draw_testing::TextObjectPart;
using draw_testing::TextObjectWords;
using mivo_app_testing::MivoAppTest;
using program_testing::LayoutOf;
using program_testing::SettleMasterPages;

constexpr uint32_t kElemStartComponent = 0x145101A;
constexpr const char* kDocumentFileType = "C#+D";
constexpr uint32_t kDocumentClusterType = 0x6D042;
constexpr uint32_t kTypeFrameRect = 0x00074840;
constexpr uint32_t kFollowCommand = 0x014B5A34;

Fixed Points(int n) {
    return static_cast<Fixed>(n * 65536);
}

class MasterPagesUser : public TDocumentFileTest<MivoAppTest> {
protected:
    MasterPagesUser() : TDocumentFileTest("masters.vld", kDocumentFileType, kDocumentClusterType) {}

    void SetUp() override {
        TDocumentFileTest::SetUp();
        StartModules();
        // Undo steps are taken on the program's user-interface thread.
        mainThread = new CMainThread;
        loom = new CLoom(mainThread);
        mainThread->Release(); // the loom holds it
        document = NewDocument(true);
        TempRef<TRecord> record(new TRecord);
        TValue kind;
        app->StartWithPref(&kind);
        record->SetElement(kElemStartComponent, &kind, true);
        document->Initialize(nullptr, record.Get());
        layout = LayoutOf(document);
        ASSERT_NE(layout, nullptr);
        masters = layout->MasterPageList();
        ASSERT_NE(masters, nullptr);
        SettleMasterPages(app, layout);
    }

    // A rectangle on the drawing of the master page's right part, as the Draw menu's tools
    // make one; the pages learn of it as the program's idle time delivers the notices.
    void DrawOnMaster(CMasterPage* master) {
        auto* drawing = dynamic_cast<CDrawContents*>(master->Right()->Contents());
        ASSERT_NE(drawing, nullptr);
        const TRect bounds(Points(40), Points(20), Points(300), Points(36));
        TValue frameClass(kTypeTag, kCRectDToolClassTag);
        TValue value(kTypeFrameRect, &bounds, static_cast<int16_t>(sizeof bounds), false);
        TValue empty;
        TMessage create(kMsgCreateElement, nullptr, 0, 0);
        create.AddElement(kElemCreateClass, &frameClass, true);
        create.AddElement(kElemData, &value, true);
        create.AddElement(kElemResult, &empty, true);
        ASSERT_GE(drawing->Message(&create), 0);
        SettleMasterPages(app, layout);
    }

    static int32_t ObjectsOn(CPage* page) {
        auto* drawing = dynamic_cast<CDrawContents*>(page->Contents());
        return drawing ? drawing->Count() : -1;
    }

    // The master page the page follows once the master-page updater has done its pass.
    CMasterPage* Settled(CPage* page) {
        SettleMasterPages(app, layout);
        return FollowedBy(page);
    }

    static CMasterPage* FollowedBy(CPage* page) {
        CMPagePart* part = page->MasterPage(false);
        return part ? part->Master() : nullptr;
    }

    void TearDown() override {
        // The threads go before the document and the program they serve.
        if (loom) {
            loom->KillThreads();
            loom->Release();
            loom = nullptr;
        }
        TDocumentFileTest::TearDown();
    }

    // What follows is a command of its own, an undo step of its own.
    void NewStep() { mainThread->SetUndoGroupId(++undoGroup); }

    CUndoBehavior* Undo() const { return layout->UndoBehavior(); }

    CLoom* loom = nullptr;
    CMainThread* mainThread = nullptr;
    int16_t undoGroup = 100;
    CMivoDocument* document = nullptr;
    CPages* layout = nullptr;
    CMasterPages* masters = nullptr;
};

TEST_F(MasterPagesUser, ANewLayoutFollowsAMasterPageAndKeepsItsTextFrame) {
    ASSERT_GE(layout->PageCount(), 1);
    CPage* page = layout->PageAt(1);
    ASSERT_EQ(masters->PageCount(), 1);
    EXPECT_EQ(FollowedBy(page), masters->MasterPageAt(1));
    EXPECT_EQ(page->PageSize(), masters->MasterPageAt(1)->Right()->PageSize());
    EXPECT_GT(page->PageSize().x, 0);
    ASSERT_EQ(ObjectsOn(page), 1) << "the page's own text frame";
    auto* drawing = static_cast<CDrawContents*>(page->Contents());
    TDrawObjHeader frame{};
    ASSERT_TRUE(drawing->ObjectHead(1, &frame));
    EXPECT_NE(frame.tenant, 0) << "the frame holds the text chain";
    // A second layout of the document follows the same master pages.
    CComponentList* list = static_cast<CComponentList*>(document->ComponentList());
    RClusterItem second =
        list->CreateComponent(document, kCPagesClassTag, 0, nullptr, nullptr, nullptr);
    auto* other = dynamic_cast<CPages*>(second.ClusterHead());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->MasterPageList(), masters);
}

TEST_F(MasterPagesUser, AFrameDrawnOnTheMasterPageShowsOnThePage) {
    CPage* page = layout->PageAt(1);
    const int32_t before = ObjectsOn(page);
    DrawOnMaster(masters->MasterPageAt(1));
    EXPECT_EQ(ObjectsOn(page), before + 1) << "the page has its copy of the master's frame";
}

// The text of the page's copy of the master's object `index`, null for none.
CWordContents* PageTextOf(CDrawContents* drawing, int32_t index) {
    TDrawObjHeader head{};
    if (!drawing || !drawing->ObjectHead(index, &head) || head.tenant == 0) return nullptr;
    CObject* shown = TenantObjectOf(drawing->Tenants()->AddressAt(head.tenant));
    if (auto* chain = dynamic_cast<CPipeline*>(shown)) shown = chain->Contents();
    return dynamic_cast<CWordContents*>(shown);
}

// The page's copy of a master object: the object that names its master.
int32_t CopyOnPage(CDrawContents* drawing) {
    for (int32_t i = 1; drawing && i <= drawing->Count(); ++i) {
        TDrawObjHeader head{};
        if (drawing->ObjectHead(i, &head) && head.masterLink != 0) return i;
    }
    return 0;
}

std::u16string Words(CWordContents* text) {
    return text ? text->TextBlocks()->Text() : std::u16string();
}

TEST_F(MasterPagesUser, ATextFrameOnTheMasterPageShowsItsTextOnThePage) {
    CMPagePart* part = masters->MasterPageAt(1)->Right();
    TToken none;
    ASSERT_TRUE(part->CreateAutomaticFrame(&none, nullptr));
    auto* masterDrawing = dynamic_cast<CDrawContents*>(part->Contents());
    CWordContents* header = PageTextOf(masterDrawing, masterDrawing->Count());
    ASSERT_NE(header, nullptr);
    const TTextRange body = header->BodyRange();
    const TTextRange at{body.end, body.end, body.flags};
    header->ReplaceText(&at, nullptr, u"Report", 6, 0);
    SettleMasterPages(app, layout);
    CPage* page = layout->PageAt(1);
    auto* drawing = static_cast<CDrawContents*>(page->Contents());
    ASSERT_EQ(drawing->Count(), 2) << "the page's frame and the copy of the master's";
    CWordContents* shown = PageTextOf(drawing, CopyOnPage(drawing));
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, header) << "a copy of its own";
    EXPECT_EQ(Words(shown).substr(0, 6), u"Report");
    // What is typed on the master later reaches the page when the master pages say so.
    const TTextRange end{body.end, body.end, body.flags};
    header->ReplaceText(&end, nullptr, u" 2027", 5, 0);
    masters->NotifyDependents(nullptr, kMasterContentsChanged, 0);
    SettleMasterPages(app, layout);
    ASSERT_EQ(drawing->Count(), 2);
    EXPECT_EQ(Words(PageTextOf(drawing, CopyOnPage(drawing))).substr(0, 11), u"Report 2027");
}

// The page's copy of a master text frame is the page's object: a master change that leaves the
// master's text alone keeps it and what the page typed into it, and a change of the master's
// text reaches the same object, in its place and under the references that hold it.
TEST_F(MasterPagesUser, APageCopyOfAMasterTextFrameKeepsItsPlaceAndItsOwnText) {
    CMPagePart* part = masters->MasterPageAt(1)->Right();
    TToken none;
    ASSERT_TRUE(part->CreateAutomaticFrame(&none, nullptr));
    auto* masterDrawing = dynamic_cast<CDrawContents*>(part->Contents());
    CWordContents* header = PageTextOf(masterDrawing, masterDrawing->Count());
    ASSERT_NE(header, nullptr);
    const TTextRange body = header->BodyRange();
    const TTextRange at{body.end, body.end, body.flags};
    header->ReplaceText(&at, nullptr, u"Report", 6, 0);
    SettleMasterPages(app, layout);
    auto* drawing = static_cast<CDrawContents*>(layout->PageAt(1)->Contents());
    const int32_t copy = CopyOnPage(drawing);
    ASSERT_NE(copy, 0);
    const int32_t held = drawing->CreateObjectDataRef(copy, 0); // as a selection holds it
    CWordContents* shown = PageTextOf(drawing, copy);
    ASSERT_NE(shown, nullptr);
    const TTextRange pageBody = shown->BodyRange();
    const TTextRange pageEnd{pageBody.end, pageBody.end, pageBody.flags};
    shown->ReplaceText(&pageEnd, nullptr, u" (draft)", 8, 0);

    DrawOnMaster(masters->MasterPageAt(1));
    masters->NotifyDependents(nullptr, kMasterContentsChanged, 0);
    SettleMasterPages(app, layout);
    EXPECT_EQ(drawing->GetRefObject(held), copy) << "the same object, in the same place";
    EXPECT_EQ(PageTextOf(drawing, copy), shown);
    EXPECT_EQ(Words(PageTextOf(drawing, copy)).substr(0, 14), u"Report (draft)");

    const TTextRange end{header->BodyRange().end, header->BodyRange().end, body.flags};
    header->ReplaceText(&end, nullptr, u" 2027", 5, 0);
    masters->NotifyDependents(nullptr, kMasterContentsChanged, 0);
    SettleMasterPages(app, layout);
    EXPECT_EQ(drawing->GetRefObject(held), copy) << "the master's text came into the same object";
    EXPECT_EQ(Words(PageTextOf(drawing, copy)).substr(0, 11), u"Report 2027");
    drawing->RemoveObjectDataRef(copy, 0);
}

// A page deleted for good takes only what is its own: the master page keeps the header whose
// text each page copies and the shape text that its pages share, and the other page keeps its
// copy and its share.
TEST_F(MasterPagesUser, APageDeletedForGoodLeavesTheMasterAndTheOtherPageTheirTexts) {
    CMPagePart* part = masters->MasterPageAt(1)->Right();
    auto* masterDrawing = dynamic_cast<CDrawContents*>(part->Contents());
    ASSERT_NE(masterDrawing, nullptr);
    TToken none;
    ASSERT_TRUE(part->CreateAutomaticFrame(&none, nullptr));
    CWordContents* header = PageTextOf(masterDrawing, masterDrawing->Count());
    ASSERT_NE(header, nullptr);
    const int32_t shape =
        program_testing::DrawShape(masterDrawing, kCRectDToolClassTag,
                                   TRect(Points(20), Points(600), Points(300), Points(640)));
    ASSERT_GT(shape, 0);
    const TValue wordKind(kTypeTag, kCWordContentsClassTag);
    TempRef<TValue> code(masterDrawing->MakePartCode(shape, 0, 0));
    ASSERT_GE(masterDrawing->SetProperty(kPropContentKind, &wordKind, code.Get()), 0);
    auto* shared = dynamic_cast<CWordContents*>(masterDrawing->TenantObjectAt(shape));
    ASSERT_NE(shared, nullptr);
    for (auto [text, words] : {std::pair{header, u"Report"}, std::pair{shared, u"Shared"}}) {
        const TTextRange end{text->BodyRange().end, text->BodyRange().end, 0};
        text->ReplaceText(&end, nullptr, words, 6, 0);
    }
    masters->NotifyDependents(nullptr, kMasterContentsChanged, 0);
    {
        TPagesBracket bracket(layout);
        auto* second = new CPage(layout);
        layout->InsertPage(second, kNoPageIndex);
        second->Initialize(nullptr, nullptr);
        second->Release();
    }
    SettleMasterPages(app, layout);
    ASSERT_EQ(layout->VisiblePageCount(), 2);
    // What a page shows of the master: its copy of the header and its share of the shape text.
    auto pageTexts = [&](CPage* page) {
        std::vector<std::u16string> words;
        auto* drawing = static_cast<CDrawContents*>(page->Contents());
        for (int32_t i = 1; drawing && i <= drawing->Count(); ++i) {
            TDrawObjHeader head{};
            if (drawing->ObjectHead(i, &head) && head.masterLink != 0)
                words.push_back(Words(PageTextOf(drawing, i)).substr(0, 6));
        }
        std::sort(words.begin(), words.end());
        return words;
    };
    const std::vector<std::u16string> both = {u"Report", u"Shared"};
    ASSERT_EQ(pageTexts(layout->PageAt(2)), both);

    layout->DeletePage(layout->PageAt(2));
    SettleMasterPages(app, layout);
    ASSERT_EQ(layout->VisiblePageCount(), 1);
    ASSERT_NE(header->Containers(), nullptr);
    EXPECT_EQ(header->Containers()->Count(), 1) << "the master page still shows its header";
    ASSERT_NE(shared->Containers(), nullptr);
    EXPECT_EQ(shared->Containers()->Count(), 1) << "the master page still shows its shape text";
    EXPECT_EQ(Words(shared).substr(0, 6), u"Shared");
    EXPECT_EQ(pageTexts(layout->PageAt(1)), both) << "the other page keeps its texts";
}

// A text frame (Draw > Text) on the master page shows its words on the page, from a part of
// the page's own small text, and what the master's frame says later reaches the page.
TEST_F(MasterPagesUser, ATextObjectOnTheMasterPageShowsItsWordsOnThePage) {
    auto* master = dynamic_cast<CDrawContents*>(masters->MasterPageAt(1)->Right()->Contents());
    ASSERT_NE(master, nullptr);
    ASSERT_TRUE(MakeTextObject(master, u"Annual report"));
    SettleMasterPages(app, layout);
    const int32_t frame = master->Count();
    const uint32_t masterPart = TextObjectPart(master, frame);
    ASSERT_NE(masterPart, 0u);
    auto* page = static_cast<CDrawContents*>(layout->PageAt(1)->Contents());
    const int32_t copy = CopyOnPage(page);
    ASSERT_NE(copy, 0) << "the page has a copy of the frame";
    EXPECT_EQ(TextObjectWords(page, copy), u"Annual report");
    TempRef<CStr> laterWords;
    laterWords.Attach(new CStr(u"Annual report 2027"));
    TValue later;
    later.Set(laterWords.Get(), kTypeCStr);
    ASSERT_TRUE(master->GetSmallText(false)->SetDataForPart(masterPart, &later));
    masters->NotifyDependents(nullptr, kMasterContentsChanged, 0);
    SettleMasterPages(app, layout);
    ASSERT_EQ(CopyOnPage(page), copy);
    EXPECT_EQ(TextObjectWords(page, copy), u"Annual report 2027");
    EXPECT_EQ(TextObjectWords(master, frame), u"Annual report 2027") << "the master keeps its own";
}

// The words typed into a text frame of the master page, in the frame's edit session, reach the
// page's copy as they are typed, before the session ends.
TEST_F(MasterPagesUser, WordsTypedIntoAMasterTextObjectReachThePageAsTyped) {
    auto* master = dynamic_cast<CDrawContents*>(masters->MasterPageAt(1)->Right()->Contents());
    ASSERT_NE(master, nullptr);
    ASSERT_TRUE(MakeTextObject(master, u"Annual"));
    SettleMasterPages(app, layout);
    const int32_t frame = master->Count();
    const uint32_t part = TextObjectPart(master, frame);
    ASSERT_NE(part, 0u);
    auto* page = static_cast<CDrawContents*>(layout->PageAt(1)->Contents());
    const int32_t copy = CopyOnPage(page);
    ASSERT_NE(copy, 0);
    ASSERT_EQ(TextObjectWords(page, copy), u"Annual");

    CSmallText* words = master->GetSmallText(false);
    TempRef<CContainer> host(new CContainer(nullptr));
    const int32_t session = words->NewEditSession(part, TPoint(0, 0), host.Get(), 0, nullptr);
    ASSERT_GT(session, 0);
    TTextElemRecord record;
    ASSERT_TRUE(words->Partitions()->GetTextElem(part, &record));
    CTextBlockList* blocks = words->TextBlocks();
    const int32_t at = blocks->TPList()->CloneTP(record.head.range.end, 0, 0);
    const TTextRange caret{at, at, 0};
    words->ReplaceText(&caret, nullptr, u" report", 7, 0);
    blocks->FreeTP(at);
    SettleMasterPages(app, layout);
    EXPECT_EQ(TextObjectWords(page, CopyOnPage(page)), u"Annual report")
        << "while the session lasts";
    words->TerminateEditSession(session);
    SettleMasterPages(app, layout);
    EXPECT_EQ(TextObjectWords(page, CopyOnPage(page)), u"Annual report");
    EXPECT_EQ(TextObjectWords(master, frame), u"Annual report");
}

// What a text object's words answer for a format (empty for no answer).
TValue FormatOf(CDrawContents* drawing, int32_t index, uint32_t tag) {
    CSmallText* text = drawing->GetSmallText(false);
    TValue out;
    if (!text || text->GetPropertyForPart(TextObjectPart(drawing, index), tag, &out) < 0) return {};
    return out;
}

// Formats given to the words of a text object on the master page, as the Text menu gives them
// to the words selected in its edit session (a size, bold, a paragraph's indent), reach the
// page's copy. A pass for a master page whose text did not change copies nothing again: what
// the page did with its copy stays until the master's text changes.
TEST_F(MasterPagesUser, FormatsGivenToAMasterTextObjectReachThePageAndOnlyChangesAreCopied) {
    auto* master = dynamic_cast<CDrawContents*>(masters->MasterPageAt(1)->Right()->Contents());
    ASSERT_NE(master, nullptr);
    ASSERT_TRUE(MakeTextObject(master, u"Annual report"));
    SettleMasterPages(app, layout);
    const int32_t frame = master->Count();
    const uint32_t part = TextObjectPart(master, frame);
    ASSERT_NE(part, 0u);
    auto* page = static_cast<CDrawContents*>(layout->PageAt(1)->Contents());
    ASSERT_NE(CopyOnPage(page), 0);
    CSmallText* words = master->GetSmallText(false);

    const TOnOffStyleBits bold{kStyleBold, 0};
    const struct {
        const char* what;
        uint32_t tag;
        TValue value;
    } formats[] = {
        {"a size", kCharPropSize, TValue(kTypePoints, static_cast<uint32_t>(30 << 16))},
        {"bold", kCharPropStyleBits,
         TValue(kTypeOnOffStyleBits, &bold, int16_t{sizeof bold}, false)},
        {"a paragraph's indent", kParaPropLeftIndent,
         TValue(kTypePoints, static_cast<uint32_t>(36 << 16))},
        {"a paragraph's alignment", kParaPropAlignment,
         TValue(kTypeEnumeration, uintptr_t{kTabCodeRight})},
    };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.what);
        const auto before = FormatOf(page, CopyOnPage(page), format.tag);
        // The part's words, as the selection in its edit session names them.
        TempRef<TValue> range(words->BuildPartCode(part, 0, words->NumberOfChars(part)));
        ASSERT_GT(words->SetProperty(format.tag, &format.value, range.Get()), 0);
        SettleMasterPages(app, layout);
        const TValue want = FormatOf(master, frame, format.tag);
        ASSERT_FALSE(want.IsEmpty());
        EXPECT_FALSE(want.Equal(before)) << "the format changes the master's words";
        EXPECT_TRUE(FormatOf(page, CopyOnPage(page), format.tag).Equal(want))
            << "the page's copy takes the format";
        EXPECT_EQ(TextObjectWords(page, CopyOnPage(page)), u"Annual report");
    }

    // The page writes into its copy; passes for other changes leave it so.
    CSmallText* pageWords = page->GetSmallText(false);
    const int32_t copy = CopyOnPage(page);
    TempRef<CStr> own;
    own.Attach(new CStr(u"The page's own"));
    TValue ownWords;
    ownWords.Set(own.Get(), kTypeCStr);
    ASSERT_TRUE(pageWords->SetDataForPart(TextObjectPart(page, copy), &ownWords));
    const uint32_t copyPart = TextObjectPart(page, copy);
    const int64_t revision = pageWords->PartRevision(copyPart);
    masters->NotifyDependents(nullptr, kMasterContentsChanged, 0);
    SettleMasterPages(app, layout);
    EXPECT_EQ(TextObjectWords(page, copy), u"The page's own");
    EXPECT_EQ(TextObjectPart(page, copy), copyPart);
    EXPECT_EQ(pageWords->PartRevision(copyPart), revision) << "an unchanged master copies nothing";

    TValue later;
    TempRef<CStr> laterString;
    laterString.Attach(new CStr(u"Annual report 2027"));
    later.Set(laterString.Get(), kTypeCStr);
    ASSERT_TRUE(words->SetDataForPart(part, &later));
    masters->NotifyDependents(nullptr, kMasterContentsChanged, 0);
    SettleMasterPages(app, layout);
    EXPECT_EQ(TextObjectWords(page, CopyOnPage(page)), u"Annual report 2027")
        << "a change of the master's text reaches the copy";
    EXPECT_TRUE(FormatOf(page, CopyOnPage(page), kCharPropSize)
                    .Equal(FormatOf(master, frame, kCharPropSize)));
}

TEST_F(MasterPagesUser, TheViewsOfMasterPagesShowTheirParts) {
    TPageViewLayoutInfo info;
    masters->GetViewLayoutInfo(&info);
    EXPECT_EQ(info.rows, 1);
    EXPECT_EQ(info.columns, 2);
    CPage* shown[2] = {nullptr, nullptr};
    masters->GetPagesForViews(1, 2, shown);
    EXPECT_EQ(shown[0], masters->MasterPageAt(1)->Right()) << "a single part stands alone";
    EXPECT_EQ(shown[1], nullptr);
    masters->MasterPageAt(1)->AddPart(kPartAtBeginning);
    masters->GetPagesForViews(1, 2, shown);
    EXPECT_EQ(shown[0], masters->MasterPageAt(1)->Left());
    EXPECT_EQ(shown[1], masters->MasterPageAt(1)->Right());
    masters->GetPagesForViews(3, 2, shown);
    EXPECT_EQ(shown[0], nullptr) << "past the last master page";
}

TEST_F(MasterPagesUser, ANewMasterPageIsOneStepThatUndoTakesBack) {
    NewStep();
    TValue kind(kTypeTag, kCMasterPageClassTag);
    TValue none;
    TMessage create(kMsgCreateElement, nullptr, 0, 0);
    create.AddElement(kElemCreateClass, &kind, true);
    create.AddElement(kElemResult, &none, true);
    ASSERT_GE(masters->Message(&create), 0);
    ASSERT_EQ(masters->PageCount(), 2);
    EXPECT_EQ(masters->VisiblePageCount(), 2);
    ASSERT_NE(Undo(), nullptr);
    Undo()->Undo();
    EXPECT_EQ(masters->VisiblePageCount(), 1);
    Undo()->Redo();
    EXPECT_EQ(masters->VisiblePageCount(), 2);
}

TEST_F(MasterPagesUser, APageFollowsTheNextMasterPageUntilUndone) {
    CMasterPage* first = masters->MasterPageAt(1);
    CMasterPage* second = masters->NewMasterPage(kNoPageIndex, nullptr);
    CPage* page = layout->PageAt(1);
    ASSERT_EQ(Settled(page), first);
    EXPECT_FALSE(layout->FollowNextMasterPage(&page, 0, kFollowCommand)) << "no page given";
    NewStep();
    ASSERT_TRUE(layout->FollowNextMasterPage(&page, 1, kFollowCommand));
    EXPECT_EQ(Settled(page), second);
    EXPECT_TRUE(page->PageFlags() & kPageMasterExplicit);
    ASSERT_NE(Undo(), nullptr);
    Undo()->Undo();
    EXPECT_EQ(Settled(page), first);
    EXPECT_FALSE(page->PageFlags() & kPageMasterExplicit) << "back to the master pages' rules";
    Undo()->Redo();
    EXPECT_EQ(Settled(page), second);
    EXPECT_TRUE(page->PageFlags() & kPageMasterExplicit);
    NewStep();
    ASSERT_TRUE(layout->FollowNextMasterPage(&page, 1, kFollowCommand));
    EXPECT_EQ(Settled(page), first) << "after the last, the first again";
    Undo()->Undo();
    EXPECT_EQ(Settled(page), second);
    EXPECT_TRUE(page->PageFlags() & kPageMasterExplicit) << "chosen by hand before";
}

// A change that leaves the layout short of the pages its master pages' rules need (here a new
// master page for the last page beside one for the first) gets the page it needs from the
// request posted after it: the page joins the change's undo step, so undo takes both back and
// redo makes both again, and the history is kept. Requests that come late add no page.
TEST_F(MasterPagesUser, APageTheRulesAskForAfterAChangeIsUndoneWithIt) {
    const auto rule = [](CMasterPage* master, uint32_t kind) {
        const TValue value(kTypeEnumeration, kind);
        ASSERT_GE(master->SetProperty(kPropRuleKind, &value, nullptr), 0);
        const TValue one(kTypeInt16, 1u);
        ASSERT_GE(master->SetProperty(kPropRuleParam, &one, nullptr), 0);
    };
    rule(masters->MasterPageAt(1), kEnumRuleIndexStart);
    SettleMasterPages(app, layout);
    ASSERT_EQ(layout->VisiblePageCount(), 1);
    NewStep();
    TValue kind(kTypeTag, kCMasterPageClassTag);
    TValue none;
    TMessage create(kMsgCreateElement, nullptr, 0, 0);
    create.AddElement(kElemCreateClass, &kind, true);
    create.AddElement(kElemResult, &none, true);
    ASSERT_GE(masters->Message(&create), 0);
    ASSERT_EQ(masters->VisiblePageCount(), 2);
    rule(masters->MasterPageAt(2), kEnumRuleIndexEnd);
    ASSERT_EQ(layout->PagesTheMastersNeed(), 2);
    // The notices and the request they post arrive later, in a group of their own.
    NewStep();
    SettleMasterPages(app, layout);
    SettleMasterPages(app, layout);
    ASSERT_EQ(layout->VisiblePageCount(), 2) << "the page the rules ask for";
    ASSERT_TRUE(Undo()->CanUndo()) << "the history is kept";
    ASSERT_EQ(Undo()->Undoers().size(), 2u);
    EXPECT_EQ(Undo()->Undoers().back()->Kind(), kMsgCreateElement)
        << "the user's change stays the step's last, for a change that continues it";
    // The layout's own request arriving when its pages are there (a second notice posted one
    // too) adds none.
    const auto lateRequest = [&] {
        TMessage extend(kMsgExtendRequest, layout, 0, 0);
        layout->Message(&extend);
    };
    lateRequest();
    EXPECT_EQ(layout->VisiblePageCount(), 2) << "no page more than the rules ask for";
    EXPECT_EQ(Undo()->Undoers().size(), 2u);
    Undo()->Undo();
    // A request posted before the undo and arriving after it adds none either.
    lateRequest();
    // Nor does the master pages' flow, told it reaches only to the first page, take the
    // page the undo keeps hidden: the redo that brings it back stays.
    auto* first = new TValue(kPageRefValueType,
                             static_cast<uint32_t>(layout->GetVisiblePage(1)->MakePageRef(0)));
    TToken target;
    target.SetToken(kPageTokenType, layout, first);
    first->Release();
    TMessage shrink(kMsgShrinkRequest, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &target);
    layout->Message(&shrink);
    SettleMasterPages(app, layout);
    EXPECT_EQ(masters->VisiblePageCount(), 1) << "the user's change is undone";
    EXPECT_EQ(layout->VisiblePageCount(), 1) << "with the page it needed";
    ASSERT_TRUE(Undo()->CanRedo());
    Undo()->Redo();
    SettleMasterPages(app, layout);
    EXPECT_EQ(masters->VisiblePageCount(), 2);
    EXPECT_EQ(layout->VisiblePageCount(), 2);
    EXPECT_EQ(FollowedBy(layout->GetVisiblePage(2)), masters->MasterPageAt(2))
        << "the last page follows the last-page master page again";
}

// Text typed past the frame of a chain of the master pages asks for room itself and gets one page
// from the master pages, also when a pass of the master pages runs before the request arrives
// (it asks again while the text waits): the page joins the typing's undo step, so undo takes the
// text back and then the page, and redo brings the page and then the text; later passes add
// none while the text fits.
TEST_F(MasterPagesUser, TextTypedPastAMasterChainsFrameGetsAPageThatUndoAndRedoTakeWithIt) {
    CMPagePart* part = masters->MasterPageAt(1)->Right();
    TToken none;
    ASSERT_TRUE(part->CreateAutomaticFrame(&none, nullptr));
    auto* masterDrawing = dynamic_cast<CDrawContents*>(part->Contents());
    ASSERT_NE(masterDrawing, nullptr);
    TempRef<TValue> code(masterDrawing->MakePartCode(masterDrawing->Count(), false));
    TToken frame(masterDrawing, code.Get());
    TValueList containers(false);
    containers.AddElement(&frame, true);
    auto* components = static_cast<CComponentList*>(document->ComponentList());
    RClusterItem made = components->CreateComponent(document, kCMasterPipeClassTag, 0, &containers,
                                                    nullptr, nullptr);
    auto* masterChain = dynamic_cast<CMasterPipe*>(*made);
    ASSERT_NE(masterChain, nullptr);
    // The chain's text, which the pages' chain shows with it.
    RClusterItem words =
        components->CreateComponent(document, kCWordContentsClassTag, 0, nullptr, nullptr, nullptr);
    ASSERT_TRUE(masterChain->InstallContents(TToken(*words, nullptr)));
    SettleMasterPages(app, layout);
    CFixedItemList* subs = layout->SubChains();
    ASSERT_NE(subs, nullptr);
    ASSERT_EQ(subs->Count(), 1);
    auto* slave = dynamic_cast<CPipeline*>(TAddress(subs->At(1), 0).Object());
    ASSERT_NE(slave, nullptr);
    auto* text = dynamic_cast<CWordContents*>(slave->Contents());
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(layout->VisiblePageCount(), 1);
    // The page's own frame goes: lying over the page's copy of the master's frame, it would leave
    // the chain no room on the page (text flows around the objects over it). The pages of an
    // imported text have none.
    auto* pageDrawing = static_cast<CDrawContents*>(layout->PageAt(1)->Contents());
    ASSERT_EQ(pageDrawing->Count(), 2);
    const int32_t copy = CopyOnPage(pageDrawing);
    ASSERT_NE(copy, 0);
    pageDrawing->DeleteOne(copy == 1 ? 2 : 1, 0, nullptr);
    ASSERT_EQ(pageDrawing->Count(), 1);
    // The lines laid out and the requests and notices delivered, as idle time does.
    const auto settle = [&] {
        for (int round = 0; round < 4; ++round) {
            if (CReflowThread* thread = CReflowThread::Get(false)) thread->RunAll();
            SettleMasterPages(app, layout);
        }
    };
    // A pass of the master pages over the layout, as a change on a master page asks for.
    const auto pass = [&] {
        layout->MasterPagesChanged(nullptr, kUpdateAssignment, nullptr);
        TMessage wait(kMsgSynchronizeWithMaster, nullptr, 0, 0);
        layout->Message(&wait);
    };
    settle();
    std::u16string lines;
    for (int i = 1; i <= 70; ++i)
        lines += u"Line of the text that flows through the master pages' chain\r";
    NewStep();
    const TTextRange body = text->BodyRange();
    const TTextRange at{body.end, body.end, body.flags};
    ASSERT_NE(text->BeginTypingUndo(kUndoKindTyping, false, &at), nullptr);
    text->ReplaceText(&at, nullptr, lines.data(), static_cast<int32_t>(lines.size()), 0);
    // What the typing posted arrives in a group of its own; the lines are laid out and a pass
    // runs before the chain's request arrives.
    NewStep();
    if (CReflowThread* thread = CReflowThread::Get(false)) thread->RunAll();
    pass();
    settle();
    ASSERT_EQ(layout->VisiblePageCount(), 2) << "the text that does not fit gets one page";
    for (int i = 0; i < 2; ++i) {
        pass();
        settle();
    }
    EXPECT_EQ(layout->VisiblePageCount(), 2) << "later passes add none";
    ASSERT_TRUE(Undo()->CanUndo()) << "the history is kept";
    Undo()->Undo();
    settle();
    EXPECT_EQ(layout->VisiblePageCount(), 1) << "the page goes with the text";
    EXPECT_FALSE(Undo()->CanUndo()) << "the typing and its page were one step";
    ASSERT_TRUE(Undo()->CanRedo()) << "and comes again with it";
    Undo()->Redo();
    settle();
    pass();
    settle();
    EXPECT_EQ(layout->VisiblePageCount(), 2);
    EXPECT_TRUE(Undo()->CanUndo());
}

// The master pages' shrink request, arriving in a group of its own after the change that emptied
// the pages, hides the pages behind its target that hold only their master's copies in that
// change's step: the history stays and undo brings them back. (The pages' drawings never
// answered whether they held only master contents: the history went and the emptied page stayed.)
TEST_F(MasterPagesUser, PagesAMasterChainsTextLeavesGoInTheStepAndComeBackWithUndo) {
    CMPagePart* part = masters->MasterPageAt(1)->Right();
    TToken none;
    ASSERT_TRUE(part->CreateAutomaticFrame(&none, nullptr));
    SettleMasterPages(app, layout);
    for (int i = 0; i < 2; ++i)
        layout->AddPageFromMasters(nullptr);
    SettleMasterPages(app, layout);
    ASSERT_EQ(layout->VisiblePageCount(), 3);
    CPage* second = layout->PageAt(2);
    CPage* third = layout->PageAt(3);
    auto* drawing = static_cast<CDrawContents*>(third->Contents());
    ASSERT_NE(drawing, nullptr);
    ASSERT_EQ(drawing->Count(), 1);
    ASSERT_NE(CopyOnPage(drawing), 0);
    EXPECT_FALSE(layout->PageAt(1)->CheckContentsFromMaster()) << "the page's own frame";
    EXPECT_TRUE(third->CheckContentsFromMaster()) << "only the master's frame copy";
    // The user's change that emptied the pages, and the request it posted in a group of its own.
    NewStep();
    layout->RecordUndo(new CPagesUndoer(layout, kMsgDelete, kMsgDelete));
    ASSERT_TRUE(Undo()->CanUndo());
    NewStep();
    TToken target;
    layout->MakeToken(&target, layout->PageAt(1));
    TMessage shrink(kMsgShrinkRequest, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &target);
    EXPECT_EQ(layout->Message(&shrink), 0);
    EXPECT_EQ(layout->VisiblePageCount(), 1) << "the emptied pages go";
    EXPECT_TRUE(second->Hidden());
    EXPECT_TRUE(third->Hidden());
    // Last in the step, so undo shows the pages before the text flows back into them.
    CUndoer* last = Undo()->AcquireMostRecentUndoer();
    auto* pagesRecord = dynamic_cast<CPagesUndoer*>(last);
    ASSERT_NE(pagesRecord, nullptr);
    EXPECT_EQ(pagesRecord->HiddenPages().size(), 2u) << "the step's last record hides the pages";
    last->Release();
    ASSERT_TRUE(Undo()->CanUndo()) << "the history is kept";
    Undo()->Undo();
    EXPECT_EQ(layout->VisiblePageCount(), 3) << "undo brings them back";
    EXPECT_FALSE(Undo()->CanUndo()) << "the change and the pages were one step";
    Undo()->Redo();
    EXPECT_EQ(layout->VisiblePageCount(), 1);
}

// A page selected twice moves on one master page, and undo brings it back to the one it had.
TEST_F(MasterPagesUser, APageNamedTwiceFollowsTheNextMasterPageOnce) {
    CMasterPage* first = masters->MasterPageAt(1);
    CMasterPage* second = masters->NewMasterPage(kNoPageIndex, nullptr);
    masters->NewMasterPage(kNoPageIndex, nullptr);
    CPage* page = layout->PageAt(1);
    ASSERT_EQ(Settled(page), first);
    CPage* twice[] = {page, page};
    NewStep();
    ASSERT_TRUE(layout->FollowNextMasterPage(twice, 2, kFollowCommand));
    EXPECT_EQ(Settled(page), second);
    Undo()->Undo();
    EXPECT_EQ(Settled(page), first);
    Undo()->Redo();
    EXPECT_EQ(Settled(page), second);
}

// A request that names a page goes to the page only for what the page knows of itself; any
// other stays the layout's, also for a page the layout does not know.
TEST_F(MasterPagesUser, ARequestNamingAPageAsksThePageOnlyOfItself) {
    CPage* page = layout->PageAt(1);
    TValue named(kPageRefValueType, static_cast<uint32_t>(page->MakePageRef(0)));
    TValue unknown(kPageRefValueType, 0x7777u);
    TValue identity;
    ASSERT_GE(layout->GetProperty(kPropPageIdentity, &identity, &named, false), 0);
    EXPECT_EQ(identity.payload, 1u);
    EXPECT_EQ(layout->GetProperty(kPropPageIdentity, &identity, &unknown, false),
              kStatusBadPageData);
    for (const TValue* part : {&named, &unknown}) {
        TValue self;
        ASSERT_GE(layout->GetProperty(kPropSelf, &self, part, false), 0);
        EXPECT_EQ(self.ObjectPayload(), static_cast<CObject*>(layout)) << "the layout's answer";
    }
}

// A drag as the views under it meet it: the property it drops as, taken from the first dragged
// token as the program's drag takes it, and what the views decide.
class CPropertyDrag : public CObject, public IDropAcceptance, public IDropTypes {
public:
    explicit CPropertyDrag(uint32_t property) : property(property) {}
    const TTypesArray* DropTypes() const override { return nullptr; }
    uint32_t DropProperty() const override { return property; }
    void AcceptDropType(int32_t, bool) override {}
    void AcceptSourceSel() override {}
    void AcceptProperty() override { ++propertyTaken; }
    void SetTargetDrop() override {}
    void SetCantMove(bool) override {}
    void SetDefaultIsCopy(bool) override {}
    void SetCurrentDropData(const TValue*) override {}
    bool DragStartPoint(TPoint*) const override { return false; }
    CObject* SourceDocument() const override { return nullptr; }
    uint32_t property;
    int32_t propertyTaken = 0;
};

// The property a selection's first token drops as (0: none).
uint32_t DropPropertyOf(CSelection* selection) {
    TValue first;
    if (!selection->GetPropertyValue(&first) || !TToken::IsToken(&first)) return 0;
    const auto* token = static_cast<const TToken*>(&first);
    TValue property;
    if ((**token)->GetProperty(kPropDropProperty, &property, token->PartCode(), false) < 0)
        return 0;
    return property.GetTag();
}

// A master page dragged from the master pages' view onto a page of the layout: the page takes
// the drag (not the drawing on it), the drop names the page, and the page then follows the
// dropped master page, chosen by hand, in one step that undo takes back. Pages of the layout
// itself and master pages of a list the layout does not follow are not taken.
TEST_F(MasterPagesUser, AMasterPageDroppedOntoAPageIsFollowedUntilUndone) {
    CMasterPage* first = masters->MasterPageAt(1);
    CMasterPage* second = masters->NewMasterPage(kNoPageIndex, nullptr);
    {
        TPagesBracket bracket(layout);
        auto* another = new CPage(layout);
        layout->InsertPage(another, kNoPageIndex);
        another->Initialize(nullptr, nullptr);
        another->Release();
    }
    SettleMasterPages(app, layout);
    ASSERT_GE(layout->VisiblePageCount(), 2);
    CPage* page = layout->PageAt(2);
    ASSERT_EQ(Settled(page), first);

    const CObject* home = document->RuntimeOnlyHome();
    TempRef<CContainer> desk;
    desk.Attach(new CContainer(home));
    desk->SetSizeDirect(TPoint(Points(4000), Points(6000)));
    TempRef<CLayoutView> view;
    view.Attach(new CLayoutView(home, layout, nullptr, false, false, false));
    view->SetSizeDirect(TPoint(Points(1400), Points(4000)));
    desk->AddSubView(view.Get(), nullptr, 0);
    CPageView* row = view->FindPageViewOf(page);
    ASSERT_NE(row, nullptr);
    TPoint onPage = row->Location();
    if (row->RightPage() == page) onPage.x += row->PageRect(kPageTabRight).left;
    onPage.x += Points(50);
    onPage.y += Points(50);

    TempRef<CPagesSelection> dragged;
    dragged.Attach(new CPagesSelection(masters, masters, nullptr, nullptr));
    dragged->AddPage(second->Right());
    TempRef<CPagesSelection> pagesDragged;
    pagesDragged.Attach(new CPagesSelection(layout, layout, nullptr, nullptr));
    pagesDragged->AddPage(layout->PageAt(1));
    CMasterPages* otherList = static_cast<CMasterPages*>(
        *static_cast<CComponentList*>(document->ComponentList())
             ->CreateComponent(document, kCMasterPagesClassTag, 0, nullptr, nullptr, nullptr));
    ASSERT_NE(otherList, nullptr);
    TempRef<CPagesSelection> otherDragged;
    otherDragged.Attach(new CPagesSelection(otherList, otherList, nullptr, nullptr));
    otherDragged->AddPage(otherList->MasterPageAt(1)->Right());

    const uint32_t property = DropPropertyOf(dragged.Get());
    EXPECT_EQ(property, kPropFollowedMasterPage) << "a master page drops as what a page follows";
    struct TCase {
        const char* what;
        CPagesSelection* source;
        bool taken;
    };
    const TCase cases[] = {
        {"the layout's own pages", pagesDragged.Get(), false},
        {"another list's master page", otherDragged.Get(), false},
        {"a master page the layout follows", dragged.Get(), true},
    };
    TValue result;
    for (const TCase& c : cases) {
        CPropertyDrag drag(property);
        result.Dispose();
        TViewHitTest test;
        test.message = kHitTestDrag;
        test.dragger = &drag;
        test.source = c.source;
        test.result = &result;
        test.point = onPage;
        CView* found = view->FindViewAt(&test, 0x7FFFFFFF, 0);
        EXPECT_EQ(drag.propertyTaken > 0, c.taken) << c.what;
        EXPECT_EQ(test.dropHit, c.taken) << c.what;
        if (!c.taken) continue;
        EXPECT_EQ(found, static_cast<CView*>(row)) << "the page, not the drawing on it";
        EXPECT_EQ(test.dropTaker, static_cast<CView*>(view.Get()));
        TPageDropPosition position;
        ASSERT_TRUE(CLayoutView::ReadDropPosition(result, &position));
        EXPECT_EQ(position.page, page);
        EXPECT_EQ(position.code, kDropOnPage);
    }

    // The drop, as the drag delivers a dropped property to the place the view names.
    TToken target;
    view->GetHitToken(&target, result);
    ASSERT_EQ(*target, static_cast<CObject*>(layout));
    TValue dropped;
    ASSERT_TRUE(dragged->GetPropertyValue(&dropped));
    NewStep();
    TToken named(*target, property, const_cast<TValue*>(target.PartCode()));
    TMessage set(kMsgSelSetData, nullptr);
    set.AddElement(kElemDirectObject, &named, true);
    set.AddElement(kElemSelValue, &dropped, true);
    ASSERT_GE(layout->Message(&set), 0);
    EXPECT_EQ(Settled(page), second);
    EXPECT_TRUE(page->PageFlags() & kPageMasterExplicit);
    EXPECT_EQ(Settled(layout->PageAt(1)), first) << "the other page keeps its master page";
    ASSERT_NE(Undo(), nullptr);
    Undo()->Undo();
    EXPECT_EQ(Settled(page), first);
    EXPECT_FALSE(page->PageFlags() & kPageMasterExplicit) << "back to the master pages' rules";
    Undo()->Redo();
    EXPECT_EQ(Settled(page), second);
    // The same master page dropped again changes nothing and is no step: undo takes back the
    // drop before it.
    NewStep();
    ASSERT_GE(layout->Message(&set), 0);
    EXPECT_EQ(Settled(page), second);
    Undo()->Undo();
    EXPECT_EQ(Settled(page), first);
    desk->RemoveSubView(view.Get(), 0);
}

// Words given to a master text object just before the document is saved, while the pages have
// yet to take them, reach the pages when the document is opened again: a copy read from the
// file is taken again once.
TEST_F(MasterPagesUser, AMasterTextChangeStillToReachThePagesAtSaveReachesThemAfterOpening) {
    auto* master = dynamic_cast<CDrawContents*>(masters->MasterPageAt(1)->Right()->Contents());
    ASSERT_NE(master, nullptr);
    ASSERT_TRUE(MakeTextObject(master, u"Annual"));
    SettleMasterPages(app, layout);
    const uint32_t part = TextObjectPart(master, master->Count());
    auto* page = static_cast<CDrawContents*>(layout->PageAt(1)->Contents());
    ASSERT_EQ(TextObjectWords(page, CopyOnPage(page)), u"Annual");
    TempRef<CStr> typed;
    typed.Attach(new CStr(u"Annual report"));
    TValue words;
    words.Set(typed.Get(), kTypeCStr);
    ASSERT_TRUE(master->GetSmallText(false)->SetDataForPart(part, &words));
    // The layout hears of the change, but its pass has not run when the document is saved.
    app->DeliverNotifications();
    ASSERT_TRUE(layout->PagesFlags() & kPagesUpdatePending);
    Save(document);
    ASSERT_EQ(TextObjectWords(page, CopyOnPage(page)), u"Annual") << "saved before the pass";
    document = nullptr;
    CMivoDocument* back = Reopen();
    ASSERT_NE(back, nullptr);
    back->Opened(0);
    CPages* again = LayoutOf(back);
    ASSERT_NE(again, nullptr);
    SettleMasterPages(app, again);
    auto* copies = dynamic_cast<CDrawContents*>(again->PageAt(1)->Contents());
    ASSERT_NE(copies, nullptr);
    EXPECT_EQ(TextObjectWords(copies, CopyOnPage(copies)), u"Annual report");
}

// So does a change of a master text frame's text: the page's copy read from the file is as old
// as the save, and the pass still owed then brings it in line.
TEST_F(MasterPagesUser, AMasterFrameTextChangeStillToReachThePagesAtSaveReachesThemAfterOpening) {
    CMPagePart* part = masters->MasterPageAt(1)->Right();
    TToken none;
    ASSERT_TRUE(part->CreateAutomaticFrame(&none, nullptr));
    auto* masterDrawing = dynamic_cast<CDrawContents*>(part->Contents());
    CWordContents* header = PageTextOf(masterDrawing, masterDrawing->Count());
    ASSERT_NE(header, nullptr);
    const TTextRange body = header->BodyRange();
    const TTextRange at{body.end, body.end, body.flags};
    header->ReplaceText(&at, nullptr, u"Report", 6, 0);
    SettleMasterPages(app, layout);
    auto* drawing = static_cast<CDrawContents*>(layout->PageAt(1)->Contents());
    ASSERT_EQ(Words(PageTextOf(drawing, CopyOnPage(drawing))).substr(0, 6), u"Report");
    const TTextRange end{header->BodyRange().end, header->BodyRange().end, body.flags};
    header->ReplaceText(&end, nullptr, u" 2027", 5, 0);
    masters->NotifyDependents(nullptr, kMasterContentsChanged, 0);
    // The layout hears of the change, but its pass has not run when the document is saved.
    app->DeliverNotifications();
    ASSERT_TRUE(layout->PagesFlags() & kPagesUpdatePending);
    ASSERT_NE(Words(PageTextOf(drawing, CopyOnPage(drawing))).substr(0, 11), u"Report 2027")
        << "saved before the pass";
    Save(document);
    document = nullptr;
    CMivoDocument* back = Reopen();
    ASSERT_NE(back, nullptr);
    back->Opened(0);
    CPages* again = LayoutOf(back);
    ASSERT_NE(again, nullptr);
    SettleMasterPages(app, again);
    auto* copies = dynamic_cast<CDrawContents*>(again->PageAt(1)->Contents());
    ASSERT_NE(copies, nullptr);
    EXPECT_EQ(Words(PageTextOf(copies, CopyOnPage(copies))).substr(0, 11), u"Report 2027");
    EXPECT_FALSE(again->PageAt(1)->OwesCopies()) << "the pass took what the page owed";
}

// A layout saved while it owes its pages an update (a pass that failed, or one still to come)
// that leaves the masters' texts alone: after opening, the pass keeps the words the page typed
// into its copies of a master text object and of a master text frame; only a copy whose
// master's text changed before the save takes that text.
TEST_F(MasterPagesUser, APagesOwnWordsInItsMasterTextCopiesStayWhenSavedOwingAnUpdate) {
    auto* master = dynamic_cast<CDrawContents*>(masters->MasterPageAt(1)->Right()->Contents());
    ASSERT_NE(master, nullptr);
    ASSERT_TRUE(MakeTextObject(master, u"Annual"));
    const int32_t object = master->Count();
    ASSERT_TRUE(MakeTextObject(master, u"Summary"));
    const int32_t changed = master->Count();
    TToken none;
    ASSERT_TRUE(masters->MasterPageAt(1)->Right()->CreateAutomaticFrame(&none, nullptr));
    CWordContents* header = PageTextOf(master, master->Count());
    ASSERT_NE(header, nullptr);
    const TTextRange body = header->BodyRange();
    const TTextRange at{body.end, body.end, body.flags};
    header->ReplaceText(&at, nullptr, u"Report", 6, 0);
    SettleMasterPages(app, layout);
    auto* page = static_cast<CDrawContents*>(layout->PageAt(1)->Contents());
    // The page's copies, by the master object each copies.
    auto copyOf = [](CDrawContents* drawing, int32_t masterObject, CDrawContents* of) {
        TDrawObjHeader want{};
        if (!of->ObjectHead(masterObject, &want)) return 0;
        for (int32_t i = 1; i <= drawing->Count(); ++i) {
            TDrawObjHeader head{};
            if (drawing->ObjectHead(i, &head) &&
                head.masterLink == static_cast<uint32_t>(want.ownReference))
                return i;
        }
        return 0;
    };
    const int32_t objectCopy = copyOf(page, object, master);
    const int32_t changedCopy = copyOf(page, changed, master);
    const int32_t frameCopy = copyOf(page, master->Count(), master);
    ASSERT_NE(objectCopy, 0);
    ASSERT_NE(changedCopy, 0);
    ASSERT_NE(frameCopy, 0);
    TempRef<CStr> own;
    own.Attach(new CStr(u"The page's own"));
    TValue ownWords;
    ownWords.Set(own.Get(), kTypeCStr);
    ASSERT_TRUE(
        page->GetSmallText(false)->SetDataForPart(TextObjectPart(page, objectCopy), &ownWords));
    CWordContents* frameText = PageTextOf(page, frameCopy);
    ASSERT_NE(frameText, nullptr);
    const TTextRange frameEnd{frameText->BodyRange().end, frameText->BodyRange().end, 0};
    frameText->ReplaceText(&frameEnd, nullptr, u" (draft)", 8, 0);
    SettleMasterPages(app, layout);
    ASSERT_EQ(TextObjectWords(page, objectCopy), u"The page's own");
    // One master text changes, and the layout is told of it but saved before its pass.
    TempRef<CStr> later;
    later.Attach(new CStr(u"Summary 2027"));
    TValue laterWords;
    laterWords.Set(later.Get(), kTypeCStr);
    ASSERT_TRUE(
        master->GetSmallText(false)->SetDataForPart(TextObjectPart(master, changed), &laterWords));
    app->DeliverNotifications();
    ASSERT_TRUE(layout->PagesFlags() & kPagesUpdatePending);
    Save(document);
    document = nullptr;
    CMivoDocument* back = Reopen();
    ASSERT_NE(back, nullptr);
    back->Opened(0);
    CPages* again = LayoutOf(back);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->PageAt(1)->OwedCopies().size(), 1u) << "the changed text's copy alone";
    SettleMasterPages(app, again);
    auto* copies = dynamic_cast<CDrawContents*>(again->PageAt(1)->Contents());
    ASSERT_NE(copies, nullptr);
    EXPECT_EQ(TextObjectWords(copies, objectCopy), u"The page's own");
    EXPECT_EQ(Words(PageTextOf(copies, frameCopy)).substr(0, 14), u"Report (draft)");
    EXPECT_EQ(TextObjectWords(copies, changedCopy), u"Summary 2027");
    EXPECT_FALSE(again->PageAt(1)->OwesCopies());
    EXPECT_FALSE(again->PagesFlags() & kPagesUpdatePending);

    // Saved once more while it owes an update again, it keeps them after the next opening too.
    again->SetPagesFlags(static_cast<uint16_t>(again->PagesFlags() | kPagesUpdatePending));
    again->SetClusterDirty();
    Save(back);
    CMivoDocument* third = Reopen();
    ASSERT_NE(third, nullptr);
    third->Opened(0);
    CPages* last = LayoutOf(third);
    ASSERT_NE(last, nullptr);
    SettleMasterPages(app, last);
    auto* kept = dynamic_cast<CDrawContents*>(last->PageAt(1)->Contents());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(TextObjectWords(kept, objectCopy), u"The page's own");
    EXPECT_EQ(Words(PageTextOf(kept, frameCopy)).substr(0, 14), u"Report (draft)");
}

TEST_F(MasterPagesUser, APagesOwnWordsInItsMasterTextCopyStayAfterReopeningAndAnotherMasterChange) {
    auto* master = dynamic_cast<CDrawContents*>(masters->MasterPageAt(1)->Right()->Contents());
    ASSERT_NE(master, nullptr);
    ASSERT_TRUE(MakeTextObject(master, u"Annual"));
    SettleMasterPages(app, layout);
    auto* page = static_cast<CDrawContents*>(layout->PageAt(1)->Contents());
    const int32_t copy = CopyOnPage(page);
    ASSERT_NE(copy, 0);
    TempRef<CStr> own;
    own.Attach(new CStr(u"The page's own"));
    TValue ownWords;
    ownWords.Set(own.Get(), kTypeCStr);
    ASSERT_TRUE(page->GetSmallText(false)->SetDataForPart(TextObjectPart(page, copy), &ownWords));
    SettleMasterPages(app, layout);
    ASSERT_FALSE(layout->PagesFlags() & kPagesUpdatePending);
    ASSERT_EQ(TextObjectWords(page, copy), u"The page's own");
    Save(document);
    document = nullptr;
    CMivoDocument* back = Reopen();
    ASSERT_NE(back, nullptr);
    back->Opened(0);
    CPages* again = LayoutOf(back);
    ASSERT_NE(again, nullptr);
    auto* copies = dynamic_cast<CDrawContents*>(again->PageAt(1)->Contents());
    ASSERT_NE(copies, nullptr);
    EXPECT_EQ(TextObjectWords(copies, copy), u"The page's own") << "as read";
    SettleMasterPages(app, again);
    ASSERT_EQ(TextObjectWords(copies, copy), u"The page's own");

    // Another object drawn on the master brings the page up to date; the text's copy stays.
    CMasterPages* list = again->MasterPageList();
    ASSERT_NE(list, nullptr);
    const int32_t objects = copies->Count();
    layout = again;
    DrawOnMaster(list->MasterPageAt(1));
    SettleMasterPages(app, again);
    EXPECT_EQ(copies->Count(), objects + 1) << "the page took the master's new object";
    EXPECT_EQ(TextObjectWords(copies, copy), u"The page's own");

    // A change of the master's words still reaches the page.
    auto* masterAgain = dynamic_cast<CDrawContents*>(list->MasterPageAt(1)->Right()->Contents());
    ASSERT_NE(masterAgain, nullptr);
    int32_t frame = 0;
    for (int32_t i = 1; i <= masterAgain->Count() && frame == 0; ++i)
        if (TextObjectPart(masterAgain, i) != 0) frame = i;
    ASSERT_NE(frame, 0);
    TempRef<CStr> typed;
    typed.Attach(new CStr(u"Annual report"));
    TValue words;
    words.Set(typed.Get(), kTypeCStr);
    ASSERT_TRUE(masterAgain->GetSmallText(false)->SetDataForPart(TextObjectPart(masterAgain, frame),
                                                                 &words));
    app->DeliverNotifications();
    SettleMasterPages(app, again);
    EXPECT_EQ(TextObjectWords(copies, CopyOnPage(copies)), u"Annual report");
}

// Master texts changed right after opening, before any update has visited the pages, reach the
// pages' copies read from the file, of a text object and of a text frame: the master's drawing
// hears of its texts' changes from the start, and the copies were as their masters when read,
// not when changed.
TEST_F(MasterPagesUser, MasterTextsChangedRightAfterOpeningReachThePagesCopies) {
    auto* master = dynamic_cast<CDrawContents*>(masters->MasterPageAt(1)->Right()->Contents());
    ASSERT_NE(master, nullptr);
    ASSERT_TRUE(MakeTextObject(master, u"Annual"));
    TToken none;
    ASSERT_TRUE(masters->MasterPageAt(1)->Right()->CreateAutomaticFrame(&none, nullptr));
    CWordContents* header = PageTextOf(master, master->Count());
    ASSERT_NE(header, nullptr);
    const TTextRange body = header->BodyRange();
    const TTextRange at{body.end, body.end, body.flags};
    header->ReplaceText(&at, nullptr, u"Report", 6, 0);
    SettleMasterPages(app, layout);
    ASSERT_FALSE(layout->PagesFlags() & kPagesUpdatePending);
    Save(document);
    document = nullptr;
    CMivoDocument* back = Reopen();
    ASSERT_NE(back, nullptr);
    back->Opened(0);
    CPages* again = LayoutOf(back);
    ASSERT_NE(again, nullptr);
    CMasterPages* list = again->MasterPageList();
    ASSERT_NE(list, nullptr);
    auto* masterAgain = dynamic_cast<CDrawContents*>(list->MasterPageAt(1)->Right()->Contents());
    ASSERT_NE(masterAgain, nullptr);
    int32_t object = 0;
    for (int32_t i = 1; i <= masterAgain->Count() && object == 0; ++i)
        if (TextObjectPart(masterAgain, i) != 0) object = i;
    ASSERT_NE(object, 0);
    TempRef<CStr> typed;
    typed.Attach(new CStr(u"Annual report"));
    TValue words;
    words.Set(typed.Get(), kTypeCStr);
    ASSERT_TRUE(masterAgain->GetSmallText(false)->SetDataForPart(
        TextObjectPart(masterAgain, object), &words));
    CWordContents* headerAgain = PageTextOf(masterAgain, masterAgain->Count());
    ASSERT_NE(headerAgain, nullptr);
    const TTextRange end{headerAgain->BodyRange().end, headerAgain->BodyRange().end, 0};
    headerAgain->ReplaceText(&end, nullptr, u" 2027", 5, 0);
    // The master pages' drawing tells the pages itself, as it does before any save.
    app->DeliverNotifications();
    SettleMasterPages(app, again);
    auto* copies = dynamic_cast<CDrawContents*>(again->PageAt(1)->Contents());
    ASSERT_NE(copies, nullptr);
    std::vector<std::u16string> shown;
    for (int32_t i = 1; i <= copies->Count(); ++i) {
        TDrawObjHeader head{};
        if (!copies->ObjectHead(i, &head) || head.masterLink == 0) continue;
        if (TextObjectPart(copies, i) != 0)
            shown.push_back(TextObjectWords(copies, i));
        else
            shown.push_back(Words(PageTextOf(copies, i)).substr(0, 11));
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"Annual report", u"Report 2027"}));
}

TEST_F(MasterPagesUser, TheMasterPagesAndWhatThePagesFollowAreSaved) {
    CMasterPage* second = masters->NewMasterPage(kNoPageIndex, nullptr);
    DrawOnMaster(second);
    CPage* page = layout->PageAt(1);
    ASSERT_TRUE(layout->FollowNextMasterPage(&page, 1, kFollowCommand));
    const int32_t objects = ObjectsOn(page);
    Save(document);
    document = nullptr;
    CMivoDocument* back = Reopen();
    ASSERT_NE(back, nullptr);
    back->Opened(0);
    CPages* again = LayoutOf(back);
    ASSERT_NE(again, nullptr);
    CMasterPages* list = again->MasterPageList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->PageCount(), 2);
    CPage* kept = again->PageAt(1);
    EXPECT_EQ(FollowedBy(kept), list->MasterPageAt(2));
    EXPECT_TRUE(kept->PageFlags() & kPageMasterExplicit);
    EXPECT_EQ(ObjectsOn(kept), objects);
    EXPECT_EQ(ObjectsOn(list->MasterPageAt(2)->Right()), 1);
}

// A master page that goes for good, made and undone or deleted, once its undo step is let go,
// takes its part's drawing out of the document; while the step can be undone the drawing
// stays, and undo and redo bring the master page back and take it away. (The parts hold their
// master page: neither was taken out, and the drawing stayed, shown by no page.)
TEST_F(MasterPagesUser, AMasterPageThatGoesForGoodTakesItsDrawing) {
    const int32_t before = ValidComponentsOf(document);
    auto make = [&] {
        NewStep();
        TValue kind(kTypeTag, kCMasterPageClassTag);
        TValue none;
        TMessage create(kMsgCreateElement, nullptr, 0, 0);
        create.AddElement(kElemCreateClass, &kind, true);
        create.AddElement(kElemResult, &none, true);
        ASSERT_GE(masters->Message(&create), 0);
        ASSERT_EQ(masters->VisiblePageCount(), 2);
    };
    make();
    const int32_t made = ValidComponentsOf(document);
    EXPECT_GT(made, before);
    ASSERT_NE(Undo(), nullptr);
    Undo()->Undo();
    EXPECT_EQ(masters->VisiblePageCount(), 1);
    EXPECT_EQ(ValidComponentsOf(document), made) << "kept while the undo can be redone";
    Undo()->KillUndo();
    EXPECT_EQ(masters->PageCount(), 1);
    EXPECT_EQ(ValidComponentsOf(document), before) << "the undone master page's drawing goes";

    make();
    Undo()->KillUndo();
    ASSERT_EQ(ValidComponentsOf(document), made);
    CPage* second = masters->PageAt(2);
    NewStep();
    {
        TToken target;
        masters->MakeToken(&target, second);
        TMessage erase(kMsgDelete, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &target);
        ASSERT_EQ(masters->Message(&erase), 0);
    }
    EXPECT_EQ(masters->VisiblePageCount(), 1);
    Undo()->Undo();
    EXPECT_EQ(masters->VisiblePageCount(), 2) << "undone, the deleted master page is back";
    Undo()->Redo();
    EXPECT_EQ(masters->VisiblePageCount(), 1);
    EXPECT_EQ(ValidComponentsOf(document), made);
    Undo()->KillUndo();
    EXPECT_EQ(masters->PageCount(), 1);
    EXPECT_EQ(ValidComponentsOf(document), before) << "the deleted master page's drawing goes";
    EXPECT_EQ(FollowedBy(layout->PageAt(1)), masters->PageAt(1)) << "the page keeps its master";
}

// A chain that extends by itself, as the shrink request's sender.
class CAutoExtendingSender final : public CObject {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    static void RegisterClass() {}
    CAutoExtendingSender() : CObject(nullptr) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        constexpr uint32_t kPropExtendsAutomatically = 0x0146C0DA;
        if (tag != kPropExtendsAutomatically)
            return CObject::GetProperty(tag, out, parameter, flag);
        if (out) *out = TValue(kTypeBoolean, uintptr_t{1});
        return 0;
    }
};
TClass CAutoExtendingSender::sClass(::ClassId(0xF3A72), kCObjectClassTag, 0,
                                    &CAutoExtendingSender::RegisterClass);

// A page that holds only what its master page gives.
class CMasterContentsPage final : public CPage {
public:
    using CPage::CPage;
    bool CheckContentsFromMaster() override { return true; }
};

// A chain's shrink request that meets a deleted page still kept hidden for undo, holding only
// what its master page gives, lets the undo history go before it deletes anything: the page the
// history frees is never used after. (The history went in the middle of the walk, which then
// deleted the page it had just freed.)
TEST_F(MasterPagesUser, AShrinkRequestMeetingAPageKeptForUndoUsesNoFreedPage) {
    NewStep();
    {
        auto* page = new CMasterContentsPage(layout);
        layout->InsertPage(page, kNoPageIndex);
        auto* record = new CPagesUndoer(layout, kMsgDelete, kMsgDelete);
        layout->ShowHidePage(page, false, record);
        page->Release(); // the layout and the record hold it
        layout->RecordUndo(record);
    }
    ASSERT_EQ(layout->PageCount(), 2);
    ASSERT_TRUE(layout->PageAt(2)->Hidden());
    ASSERT_TRUE(Undo()->CanUndo());
    TempRef<CAutoExtendingSender> sender(new CAutoExtendingSender);
    TToken target;
    layout->MakeToken(&target, layout->PageAt(1));
    TMessage shrink(kMsgShrinkRequest, sender.Get(), 0, 1, kElemDirectObject, kEncodeCopy, &target);
    EXPECT_EQ(layout->Message(&shrink), 0);
    EXPECT_EQ(layout->PageCount(), 1) << "the deleted page has gone for good";
    EXPECT_EQ(layout->VisiblePageCount(), 1);
    EXPECT_FALSE(Undo()->CanUndo());
}

} // namespace master_pages_user_test
