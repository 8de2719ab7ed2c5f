// Picture files dragged from another program onto a page of a layout or onto a drawing, let go
// through the window's drop target as the platform hands the drop over: the view under the
// pointer takes them at the point they are let go (on the page's text frame too), and the posted
// drop reads each file through the picture translators into a new frame showing the picture, its
// top-left corner at that point and as large as the picture, as one step that undo takes back
// and redo puts back. A file that no translator makes a picture of is not taken, and a damaged
// picture file places nothing and gives the error alert.
#include "components/component_list/component_list.h"
#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "components/kernel/tenants.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/types_array.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "desktop/drag_drop/drop_target.h"
#include "desktop/drag_drop/win_dragger.h"
#include "desktop/tests/drag_drop/file_list_data.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/draw_tool.h"
#include "host/text/utf_text.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "layout/pages/pages_selection.h"
#include "layout/views/layout_view.h"
#include "layout/views/page_view.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/tests/dispatch_fixture.h"
#include "runtime/tests/scrap_stand_in.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/application.h"
#include "runtime/application/dde_server.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/clean_clusters_check.h"
#include "storage/tests/document_file_fixture.h"
#include "components/tests/valid_components.h"
#include "testing/test_paths.h"
#include "tests/program/document_layout.h"
#include "tests/program/drawing_view_bits.h"
#include "tests/program/drawn_shapes.h"
#include "transfer/translator_registry/translator_registry.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/text_reflow.h"
#include "ui/views/windows/window.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace picture_drop_test {

using components_testing::ValidComponentsOf;
using drop_testing::TFileListData;
using mivo_app_testing::MivoAppTest;
using program_testing::LayoutOf;
using program_testing::OnlyViewBitsOfADrawing;
using program_testing::SettleMasterPages;

constexpr uint32_t kElemStartComponent = 0x145101A;
constexpr const char* kDocumentFileType = "C#+D";
constexpr uint32_t kDocumentClusterType = 0x6D042;
// The picture component's class.
constexpr uint32_t kPictureClassTag = 0x170C842;
// The sheet component's class, and the type of a part that names a range of its cells.
constexpr uint32_t kSheetClassTag = 0x01645042;
constexpr uint32_t kTypeSheetCellPart = 0x01653840;
// The flags a drop's posted messages run with: later, in a thread of the user's.
constexpr uint16_t kPostDropForUser = 17;

Fixed Points(int n) {
    return static_cast<Fixed>(n * 65536);
}

class PictureDrop : public TDocumentFileTest<MivoAppTest> {
protected:
    PictureDrop() : TDocumentFileTest("pictures.vld", kDocumentFileType, kDocumentClusterType) {}

    void SetUp() override {
        TDocumentFileTest::SetUp();
        StartModules();
        // The picture module, whose library the test program links, started as the program
        // starts its extensions, with its readers among the translators.
        domains.emplace(ProgramResourceFolder());
        pictures =
            dlopen(TestBuildPath("program/Extensions/Picture.vlx").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(pictures, nullptr) << "the test program links the picture module";
        start = reinterpret_cast<TModuleStart>(dlsym(pictures, "__QuibExtInit"));
        ASSERT_NE(start, nullptr);
        start(domains->Add("Picture", TestBuildPath("program/Resources")));
        if (CTranslators* list = CTranslators::List()) list->RebuildList();
        // The test's thread is the program's main thread; the drops are posted to the
        // dispatcher and run on a user thread, each in an undo group of its own.
        mainThread = new CMainThread;
        mainThread->SetPriority(kMainThreadPriority);
        loom = new CLoom(mainThread);
        mainThread->Release(); // the loom holds it
        app->SetLoom(loom);
        app->MakeDispatchers();
        app->MsgDispatcher()->Start();
        document = NewDocument(true);
        TempRef<TRecord> record(new TRecord);
        TValue kind;
        app->StartWithPref(&kind);
        record->SetElement(kElemStartComponent, &kind, true);
        document->Initialize(nullptr, record.Get());
        layout = LayoutOf(document);
        ASSERT_NE(layout, nullptr);
        SettleMasterPages(app, layout);
        window = new CWindow(nullptr, 0);
        window->Resize(0, 0, Points(1400), Points(2000), 0);
    }

    void TearDown() override {
        if (shown) {
            window->RemoveSubView(shown, 0);
            shown->Release();
        }
        if (window) window->Release();
        if (loom) {
            if (CMsgDispatcher* dispatcher = app->MsgDispatcher()) dispatcher->FlushQueue();
            loom->KillThreads();
            app->SetLoom(nullptr);
            loom->Release();
            loom = nullptr;
        }
        // The document, which holds the pictures the module made, closes while the module
        // still runs. Then the module goes back to its state before the test (no test of this
        // program starts it but this one, so that is unstarted), the program's resources are
        // found as they were, and the translators are listed anew without the module's.
        Close();
        if (start) start(nullptr);
        if (pictures) dlclose(pictures);
        domains.reset();
        if (CTranslators* list = CTranslators::List()) list->RebuildList();
        TDocumentFileTest::TearDown();
    }

    void Show(CView* view) {
        shown = view;
        window->AddSubView(view, nullptr, 0);
    }

    // Another program's drag of the file hovering at the point of the window, and the place
    // the drop is then made at (empty when nothing takes it there).
    TToken DropPlace(const std::string& path, POINT at, bool* taken) {
        TFileListData data({HostText::Utf8ToUtf16(path)});
        TempRef<CWinDragger> dragger(new CWinDragger(nullptr));
        EXPECT_TRUE(dragger->SetupForeignDrag(data));
        dragger->TrackDropPosition(window, at, 0);
        *taken = dragger->CanDrop();
        TToken place;
        if (*taken && dragger->PrepareDrop(false))
            if (const TToken* target = TToken::Verify(&dragger->TargetToken())) place = *target;
        CWinDragger::EndForeignDrag();
        return place;
    }

    // Another program's drag of the file let go at the point of the window, through the
    // window's drop target, and the drop's posted messages run to their end: the effect the
    // platform is told (none when nothing took the file).
    uint32_t DropFile(const std::string& path, POINT at) { return DropFiles({path}, at); }
    // The same for a drag of several files at once.
    uint32_t DropFiles(const std::vector<std::string>& paths, POINT at) {
        std::vector<std::u16string> wide;
        for (const std::string& path : paths)
            wide.push_back(HostText::Utf8ToUtf16(path));
        TFileListData data(wide);
        TSorvexDropTarget target(window);
        uint32_t effect = target.DragEnter(data, 0, at, kDropEffectCopy);
        if (effect != kDropEffectNone)
            effect = target.Drop(data, 0, at, kDropEffectCopy);
        else
            target.DragLeave();
        EXPECT_TRUE(SettleDispatcher(app->MsgDispatcher(), mainThread, loom));
        return effect;
    }

    // The entries of the document's component list.
    int32_t ComponentCount() const {
        return static_cast<CComponentList*>(document->ComponentList())->Count();
    }
    // The pictures among the document's components, as its list names them.
    int32_t PictureCount() const {
        auto* list = static_cast<CComponentList*>(document->ComponentList());
        int32_t n = 0;
        for (int32_t i = 1; i <= list->Count(); ++i)
            if (list->ComponentValid(i) && list->ComponentClassAt(i) == kPictureClassTag) ++n;
        return n;
    }
    // The layout's view shown in the window, and the row of the layout's first page in it (null
    // for none).
    CPageView* ShowLayout() {
        TempRef<CLayoutView> layoutView;
        layoutView.Attach(
            new CLayoutView(document->RuntimeOnlyHome(), layout, nullptr, false, false, false));
        layoutView->SetSizeDirect(TPoint(Points(1400), Points(2000)));
        layoutView->AddRef();
        Show(layoutView.Get());
        return layoutView->FindPageViewOf(layout->PageAt(1));
    }

    using TModuleStart = CDomain* (*)(CDomain*);
    std::optional<TTestDomainList> domains;
    void* pictures = nullptr;
    TModuleStart start = nullptr;
    CLoom* loom = nullptr;
    CMainThread* mainThread = nullptr;
    CMivoDocument* document = nullptr;
    CPages* layout = nullptr;
    CWindow* window = nullptr;
    CView* shown = nullptr;
};

// The picture a drawing's object shows, null for none.
CObject* PictureOf(CDrawContents* drawing, int32_t index) {
    TDrawObjHeader head{};
    if (!drawing->ObjectHead(index, &head) || head.tenant == 0) return nullptr;
    CObject* shown = TenantObjectOf(drawing->Tenants()->AddressAt(head.tenant));
    return CObject::IsA(shown, kPictureClassTag) ? shown : nullptr;
}

// The shown object of the drawing whose frame has its top-left corner at the point and shows a
// picture; 0 for none.
int32_t ShownPictureAt(CDrawContents* drawing, TPoint at) {
    for (int32_t i = drawing->Count(); i >= 1; --i) {
        TDrawObjHeader head{};
        if (drawing->ObjectHead(i, &head) && !(head.flags & kDrawObjHidden) &&
            TPoint(head.bounds.left, head.bounds.top) == at && PictureOf(drawing, i))
            return i;
    }
    return 0;
}

// The objects of the drawing that are shown (undo hides a new object until its step is
// forgotten).
int32_t ShownCount(CDrawContents* drawing) {
    int32_t n = 0;
    for (int32_t i = 1; i <= drawing->Count(); ++i) {
        TDrawObjHeader head{};
        if (drawing->ObjectHead(i, &head) && !(head.flags & kDrawObjHidden)) ++n;
    }
    return n;
}

struct TPictureFile {
    const char* path;    // in the checkout
    Fixed width, height; // the picture's size in points
};

// Every kind of picture file the translators place, each of its own size in points (the
// pictures are of 72 pixels an inch, or say no resolution).
const TPictureFile kPictureFiles[] = {
    {"tests/data/pict/gradient.png", Points(6), Points(4)},
    {"tests/data/pict/grey.jpg", Points(8), Points(8)},
    {"tests/data/pict/sample.tif", Points(160), Points(100)},
    {"tests/data/pict/sample.bmp", Points(160), Points(100)},
    {"tests/data/pict/sample.wmf", Points(72), Points(36)},
};

// Each picture file dropped where it is let go on a page, over its text frame and beside it:
// one frame more, showing the picture there, as large as the picture, and one picture component
// more; one undo takes the frame away again and redo puts it back.
TEST_F(PictureDrop, APictureFileDroppedOnAPageIsPlacedWhereItIsLetGo) {
    CPage* page = layout->PageAt(1);
    auto* pageDrawing = dynamic_cast<CDrawContents*>(page->Contents());
    ASSERT_NE(pageDrawing, nullptr);
    CUndoBehavior* undo = pageDrawing->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    // The layout's view, and the page's place in it.
    CPageView* row = ShowLayout();
    ASSERT_NE(row, nullptr);
    const TPoint corner = row->Location();

    struct TWhere {
        const char* what;
        TPoint onPage; // the drop's point on the page
    };
    // Beside the text frame (in the margin) and over the frame's text.
    const TWhere places[] = {{"the page's margin", TPoint(Points(10), Points(200))},
                             {"the page's text frame", TPoint(Points(200), Points(200))}};
    for (const TPictureFile& picture : kPictureFiles) {
        const std::string path = TestSourcePath(picture.path);
        for (const TWhere& where : places) {
            SCOPED_TRACE(std::string(picture.path) + " on " + where.what);
            const POINT at{(corner.x + where.onPage.x) >> 16, (corner.y + where.onPage.y) >> 16};
            bool taken = false;
            const TToken place = DropPlace(path, at, &taken);
            ASSERT_TRUE(taken) << "the page takes the picture";
            ASSERT_EQ(*place, static_cast<CObject*>(pageDrawing))
                << "the page's drawing, not the text";

            const int32_t objects = ShownCount(pageDrawing), components = ComponentCount();
            ASSERT_EQ(ShownPictureAt(pageDrawing, where.onPage), 0);
            ASSERT_EQ(DropFile(path, at), kDropEffectCopy);
            const int32_t made = ShownPictureAt(pageDrawing, where.onPage);
            ASSERT_GT(made, 0) << "a frame showing the picture where it was let go";
            EXPECT_EQ(ShownCount(pageDrawing), objects + 1);
            EXPECT_EQ(ComponentCount(), components + 1);
            TDrawObjHeader head{};
            ASSERT_TRUE(pageDrawing->ObjectHead(made, &head));
            EXPECT_EQ(head.bounds.right - head.bounds.left, picture.width);
            EXPECT_EQ(head.bounds.bottom - head.bounds.top, picture.height);
            EXPECT_TRUE(app->alerts.empty());
            // One step: the frame and its picture go with the first undo, and come back.
            ASSERT_TRUE(undo->CanUndo());
            undo->Undo();
            EXPECT_EQ(ShownPictureAt(pageDrawing, where.onPage), 0) << "undone, the frame is gone";
            EXPECT_EQ(ShownCount(pageDrawing), objects);
            ASSERT_TRUE(undo->CanRedo());
            undo->Redo();
            EXPECT_GT(ShownPictureAt(pageDrawing, where.onPage), 0) << "redone, it is back";
            EXPECT_EQ(ShownCount(pageDrawing), objects + 1);
            EXPECT_EQ(ComponentCount(), components + 1);
            // Undone and forgotten, the frame leaves the drawing.
            undo->Undo();
            undo->KillUndo();
            EXPECT_EQ(pageDrawing->Count(), objects);
            EXPECT_EQ(ComponentCount(), components) << "and its picture the document";
        }
    }
}

// A picture file opened as the program opens a file: the import makes its new document, fills
// it and makes its window while the open goes on, other work running meanwhile (a quit among
// it). By then the import counts no change, so a quit asks nothing; the document can be saved
// at once, and a change after the open counts and is asked about on closing.
TEST_F(PictureDrop, AnOpenedPictureFileCountsNoChangeWhileItsWindowIsMade) {
    mivo_app_testing::TCountsAtWindows windows;
    ASSERT_TRUE(windows.MakesWindows());
    TMessage open(kMsgOpenDocument, nullptr);
    CActor* result =
        app->OpenDocument(TFilePath(TestSourcePath("tests/data/pict/gradient.png")), &open, 0);
    // The answer is the picture, shown in its window; its document is the import's.
    ASSERT_TRUE(CObject::IsA(result, kCMivoComponentClassTag));
    CMivoDocument* opened = static_cast<CMivoComponent*>(result)->MivoDocument();
    ASSERT_NE(opened, nullptr);
    ASSERT_NE(opened, document);
    // The application lists the document, never the picture: a quit asks each listed one to
    // close, which a picture cannot.
    const std::vector<CActor*>& listed = app->DocumentList();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), result), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), opened), 1);
    EXPECT_EQ(windows.counts, std::vector<int32_t>{0});
    EXPECT_EQ(opened->ChangeCount(), 0);
    EXPECT_TRUE(opened->IsChanged()) << "it can be saved at once";
    auto* list = static_cast<CComponentList*>(opened->ComponentList());
    ASSERT_NE(list, nullptr);
    EXPECT_GE(list->Count(), 1) << "the picture is the document's";
    opened->DocuIncDirty();
    EXPECT_EQ(opened->ChangeCount(), 1) << "a change after the open counts";
    mivo_app_testing::TAskedQuestions questions;
    opened->AddRef();
    TMessage close(kMsgDeleteObject, opened);
    EXPECT_EQ(opened->Message(&close), 0);
    EXPECT_EQ(questions.asked.size(), 1u) << "the change is asked about";
    app->RemoveDocument(opened);
    opened->Release();
}

// Picture files dropped one after the other on a drawing of its own, at two points by turns:
// each in a frame of its own at the point it is let go, beside the earlier ones.
TEST_F(PictureDrop, APictureFileDroppedOnADrawingIsPlacedWhereItIsLetGo) {
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    RClusterItem item =
        list->CreateComponent(document, kCDrawContentsClassTag, 0, nullptr, nullptr, nullptr);
    auto* drawing = dynamic_cast<CDrawContents*>(item.ClusterHead());
    ASSERT_NE(drawing, nullptr);
    const TRect frame(0, 0, Points(600), Points(600));
    auto* view = new CDrawView(document->RuntimeOnlyHome(), drawing, 0, nullptr, &frame);
    Show(view);
    const POINT points[] = {{120, 80}, {300, 200}};
    int32_t turn = 0;
    for (const TPictureFile& picture : kPictureFiles) {
        for (const POINT at : points) {
            SCOPED_TRACE(std::string(picture.path) + " at " + std::to_string(at.x));
            const int32_t before = drawing->Count();
            ASSERT_EQ(DropFile(TestSourcePath(picture.path), at), kDropEffectCopy);
            ASSERT_EQ(drawing->Count(), before + 1) << "a frame more";
            const int32_t made = ShownPictureAt(drawing, TPoint(Points(at.x), Points(at.y)));
            EXPECT_EQ(made, before + 1) << "the new frame shows the picture where it was let go";
            // The earlier pictures stay, each in its own frame.
            for (int32_t i = 1; i <= before; ++i)
                EXPECT_NE(PictureOf(drawing, i), nullptr) << "frame " << i;
            ++turn;
        }
    }
    EXPECT_EQ(drawing->Count(), turn);
    EXPECT_TRUE(app->alerts.empty());
}

// The program's clipboard for a test: it holds what the last copy put there.
class TProgramClipboard final : public TScrapServiceStandIn {
public:
    bool HasData() override { return Kept() != nullptr; }
    int32_t GetData(TValue* out) override {
        if (!Kept()) return kStatusRefused;
        return Kept()->GetProperty(kPropScrapValue, out, nullptr, false);
    }
};

// The pictures among a document's components.
int32_t PicturesOf(CMivoDocument* document) {
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    int32_t n = 0;
    for (int32_t i = 1; list && i <= list->Count(); ++i)
        if (list->ComponentValid(i) && list->ComponentClassAt(i) == kPictureClassTag) ++n;
    return n;
}

// A page holding a picture's frame copied in its document (a page dragged with Ctrl held) and
// with Edit > Copy and Edit > Paste into another document: each copy's frame, where the
// original stands, shows a picture of its own in the copy's document, and the copy in the same
// document is saved and read back with it. (The copies' frames showed nothing.)
TEST_F(PictureDrop, APageCopiedWithAPicturesFrameShowsACopyOfThePicture) {
    auto* pageDrawing = dynamic_cast<CDrawContents*>(layout->PageAt(1)->Contents());
    ASSERT_NE(pageDrawing, nullptr);
    CPageView* row = ShowLayout();
    ASSERT_NE(row, nullptr);
    const TPoint corner = row->Location();
    const TPoint at(Points(10), Points(200));
    ASSERT_EQ(DropFile(TestSourcePath(kPictureFiles[0].path),
                       POINT{(corner.x + at.x) >> 16, (corner.y + at.y) >> 16}),
              kDropEffectCopy);
    const int32_t frame = ShownPictureAt(pageDrawing, at);
    ASSERT_GT(frame, 0);
    CObject* original = PictureOf(pageDrawing, frame);
    const int32_t pictures = PictureCount();

    CPage* copy = layout->CloneOnePage(layout->PageAt(1), kModeCopy, nullptr, 2);
    ASSERT_NE(copy, nullptr);
    auto* copyDrawing = dynamic_cast<CDrawContents*>(copy->Contents());
    copy->Release();
    ASSERT_NE(copyDrawing, nullptr);
    const int32_t copied = ShownPictureAt(copyDrawing, at);
    ASSERT_GT(copied, 0) << "the copy's frame shows a picture";
    EXPECT_NE(PictureOf(copyDrawing, copied), original) << "a copy of its own";
    EXPECT_EQ(PictureOf(pageDrawing, frame), original) << "the original keeps its picture";
    EXPECT_EQ(PictureCount(), pictures + 1);

    {
        TProgramClipboard clipboard;
        {
            TempRef<CPagesSelection> selection;
            selection.Attach(new CPagesSelection(nullptr, layout, nullptr, nullptr));
            selection->AddPage(layout->PageAt(1));
            TMessage copyPages(kMsgSelCopy, nullptr);
            ASSERT_EQ(selection->Message(&copyPages), 0);
        }
        TMessage nothing(kMsgNothingNamed, app);
        ASSERT_EQ(app->Message(&nothing), 0);
        auto* other = static_cast<CMivoDocument*>(app->DocumentList().back());
        ASSERT_NE(other, document);
        CPages* otherPages = LayoutOf(other);
        ASSERT_NE(otherPages, nullptr);
        const int32_t before = PicturesOf(other);
        {
            TempRef<CPagesSelection> selection;
            selection.Attach(new CPagesSelection(nullptr, otherPages, nullptr, nullptr));
            selection->SetInsertMark(otherPages->PageAt(1), kPageRefAfter);
            TMessage paste(kMsgSelPaste, nullptr);
            EXPECT_EQ(selection->Message(&paste), 0);
        }
        // What the paste posted (the pasted page's selection) runs before the document goes.
        EXPECT_TRUE(SettleDispatcher(app->MsgDispatcher(), mainThread, loom));
        ASSERT_EQ(otherPages->VisiblePageCount(), 2);
        auto* pasted = dynamic_cast<CDrawContents*>(otherPages->GetVisiblePage(2)->Contents());
        ASSERT_NE(pasted, nullptr);
        const int32_t placed = ShownPictureAt(pasted, at);
        EXPECT_GT(placed, 0) << "the pasted page's frame shows a picture";
        EXPECT_EQ(PicturesOf(other), before + 1) << "a picture of the other document";
        clipboard.SetScrap(nullptr);
        EXPECT_EQ(ShownPictureAt(pasted, at), placed) << "the clipboard gone";
        // Edit > Undo takes the pasted page away; Edit > Redo brings it back, its frame
        // showing the copied picture.
        CUndoBehavior* undo = otherPages->UndoBehavior();
        ASSERT_NE(undo, nullptr);
        ASSERT_TRUE(undo->CanUndo());
        undo->Undo();
        EXPECT_EQ(otherPages->VisiblePageCount(), 1) << "undone, the page is gone";
        ASSERT_TRUE(undo->CanRedo());
        undo->Redo();
        ASSERT_EQ(otherPages->VisiblePageCount(), 2);
        auto* again = dynamic_cast<CDrawContents*>(otherPages->GetVisiblePage(2)->Contents());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(ShownPictureAt(again, at), placed) << "redone, the frame shows its picture";
        EXPECT_EQ(PicturesOf(other), before + 1);
        other->AddRef();
        app->RemoveDocument(other);
        other->CloseDocument();
        other->Release();
    }
    EXPECT_EQ(PictureCount(), pictures + 1) << "the document's own pictures stay";

    window->RemoveSubView(shown, 0);
    shown->Release();
    shown = nullptr;
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    layout = LayoutOf(document);
    ASSERT_NE(layout, nullptr);
    SettleMasterPages(app, layout);
    ASSERT_GE(layout->VisiblePageCount(), 2);
    for (int16_t i = 1; i <= 2; ++i) {
        auto* again = dynamic_cast<CDrawContents*>(layout->GetVisiblePage(i)->Contents());
        ASSERT_NE(again, nullptr);
        EXPECT_GT(ShownPictureAt(again, at), 0) << "read back, page " << i << " shows its picture";
    }
    EXPECT_EQ(PictureCount(), pictures + 1);
}

// A page holding a sheet's frame, copied in its document: the copy's frame shows a sheet of its
// own, whose slot names that frame, so that its view there has its record and shows its cells.
// (The copy's frame was blank: the sheet's copy got no slot.) A slot whose data has a size no
// slot can have (a damaged file) is not carried: the copy is made without it.
TEST_F(PictureDrop, APageCopiedWithASheetsFrameShowsACopyOfTheSheet) {
    void* sheets =
        dlopen(TestBuildPath("program/Extensions/Spreadsheet.vlx").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(sheets, nullptr) << dlerror();
    const auto startSheets = reinterpret_cast<TModuleStart>(dlsym(sheets, "__QuibExtInit"));
    ASSERT_NE(startSheets, nullptr);
    startSheets(domains->Add("Spreadsheet", TestBuildPath("program/Resources")));
    struct TAtEnd {
        std::function<void()> run;
        ~TAtEnd() { run(); }
    } atEnd{[this, startSheets] {
        Close();
        document = nullptr;
        startSheets(nullptr);
    }};
    auto* pageDrawing = dynamic_cast<CDrawContents*>(layout->PageAt(1)->Contents());
    ASSERT_NE(pageDrawing, nullptr);
    using program_testing::Points;
    const int32_t frame = program_testing::DrawShape(
        pageDrawing, kCRectDToolClassTag, TRect(Points(60), Points(500), Points(260), Points(600)),
        kSheetClassTag);
    ASSERT_GT(frame, 0);
    // The new frame's selection, posted, is made before the page is copied.
    ASSERT_TRUE(SettleDispatcher(app->MsgDispatcher(), mainThread, loom));
    auto* original = dynamic_cast<CMivoComponent*>(pageDrawing->TenantObjectAt(frame));
    ASSERT_NE(original, nullptr);
    ASSERT_TRUE(original->IsA(kSheetClassTag));
    ASSERT_NE(original->Containers(), nullptr);
    // The sheet a page copy's frame shows, and whether its one slot names that frame.
    const auto copied = [&](bool* named) -> CMivoComponent* {
        CPage* copy = layout->CloneOnePage(layout->PageAt(1), kModeCopy, nullptr, 2);
        if (!copy) return nullptr;
        auto* frames = dynamic_cast<CDrawContents*>(copy->Contents());
        copy->Release();
        TDrawObjHeader head{};
        if (!frames || !frames->ObjectHead(frames->Count(), &head)) return nullptr;
        auto* shown = dynamic_cast<CMivoComponent*>(frames->TenantObjectAt(frames->Count()));
        CContainers* slots = shown ? shown->Containers() : nullptr;
        *named = slots && slots->Count() == 1 &&
                 slots->AddressAt(1) == frames->Tenants()->TenantAddress(head.tenant);
        return shown;
    };
    bool named = false;
    CMivoComponent* sheet = copied(&named);
    ASSERT_NE(sheet, nullptr) << "the copy's frame shows a sheet";
    EXPECT_NE(sheet, original) << "a sheet of its own";
    EXPECT_TRUE(sheet->IsA(kSheetClassTag));
    EXPECT_TRUE(named) << "its slot names the copy's frame";

    original->Containers()->SetElementSize(1, 40000);
    sheet = copied(&named);
    ASSERT_NE(sheet, nullptr) << "the damaged slot is copied without its data";
    EXPECT_NE(sheet, original);
    EXPECT_FALSE(named);
}

// A file that no translator makes a picture of is not taken by a page; a damaged picture file
// with a picture's signature is taken, and its drop fails with the error alert and leaves no
// frame and no picture behind.
TEST_F(PictureDrop, FilesThatAreNoPictureArePlacedNowhere) {
    CPage* page = layout->PageAt(1);
    auto* pageDrawing = dynamic_cast<CDrawContents*>(page->Contents());
    ASSERT_NE(pageDrawing, nullptr);
    CPageView* row = ShowLayout();
    ASSERT_NE(row, nullptr);
    const POINT at{(row->Location().x >> 16) + 10, (row->Location().y >> 16) + 200};
    const int32_t objects = pageDrawing->Count(), components = ComponentCount();

    const std::string notes = temp.path + "/notes.xyz";
    std::ofstream(notes) << "no picture\n";
    EXPECT_EQ(DropFile(notes, at), kDropEffectNone) << "the page has no place for it";
    EXPECT_TRUE(app->alerts.empty());

    const std::string damaged = temp.path + "/damaged.png";
    std::ofstream(damaged, std::ios::binary) << "\x89PNG\r\n\x1a\n" << std::string(64, '\x5A');
    EXPECT_EQ(DropFile(damaged, at), kDropEffectCopy) << "by its signature a picture";
    EXPECT_EQ(app->alerts.size(), 1u) << "the failed drop is told";
    EXPECT_EQ(pageDrawing->Count(), objects);
    EXPECT_EQ(ComponentCount(), components) << "no picture is left behind";
}

// A component dragged inside the program over a page's text frame below the text's lines, where
// the frame shows no text: the page's drawing takes it at that point, not the text.
TEST_F(PictureDrop, AComponentDraggedBelowAFramesTextGoesToThePage) {
    CPage* page = layout->PageAt(1);
    auto* pageDrawing = dynamic_cast<CDrawContents*>(page->Contents());
    ASSERT_NE(pageDrawing, nullptr);
    CPageView* row = ShowLayout();
    ASSERT_NE(row, nullptr);
    const TPoint corner = row->Location();
    // A line in the page's text frame, laid out.
    TDrawObjHeader head{};
    ASSERT_TRUE(pageDrawing->ObjectHead(1, &head) && head.tenant != 0);
    auto* chain =
        dynamic_cast<CPipeline*>(TenantObjectOf(pageDrawing->Tenants()->AddressAt(head.tenant)));
    ASSERT_NE(chain, nullptr);
    auto* text = dynamic_cast<CWordContents*>(chain->Contents());
    ASSERT_NE(text, nullptr);
    const std::u16string line = u"A line of the page's text";
    const TTextRange body = text->BodyRange();
    const TTextRange end{body.end, body.end, 0};
    text->ReplaceText(&end, nullptr, line.data(), static_cast<int32_t>(line.size()), 0);
    ASSERT_TRUE(SettleDispatcher(app->MsgDispatcher(), mainThread, loom));
    ASSERT_GE(text->ReflowCount(), 1);
    // The typed line laid out by the background reflow, which the drag's tests read.
    ASSERT_TRUE(text->ReflowAt(1)->WaitForReflow());
    ASSERT_GT(text->ReflowAt(1)->LineCount(), 0);
    struct TCase {
        const char* what;
        TPoint onPage;
    };
    const TCase cases[] = {{"below the text", TPoint(Points(200), Points(500))},
                           {"beside the frame", TPoint(Points(10), Points(500))}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempRef<CWinDragger> dragger(new CWinDragger(nullptr));
        dragger->AddDropType(kDropTypeComponent);
        const POINT at{(corner.x + c.onPage.x) >> 16, (corner.y + c.onPage.y) >> 16};
        dragger->TrackDropPosition(window, at, 0);
        ASSERT_TRUE(dragger->CanDrop());
        auto* taker = static_cast<CView*>(dragger->DropView());
        ASSERT_NE(taker, nullptr);
        EXPECT_NE(dynamic_cast<CDrawView*>(taker), nullptr) << "a drawing's view, not the text's";
        ASSERT_TRUE(dragger->PrepareDrop(false));
        const TToken* target = TToken::Verify(&dragger->TargetToken());
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(**target, static_cast<CObject*>(pageDrawing));
        const TValue* point = target->PartCode();
        ASSERT_TRUE(point && point->Type() == kTypePoint);
        EXPECT_EQ(*reinterpret_cast<const TPoint*>(point->payload), c.onPage);
    }
}

// A new picture of the document handed to a drawing's selection, as a scan hands it over: it is
// shown in a new frame of its own at the drawing's default place and the frame is selected; a
// second picture gets a frame of its own; undo takes the frame away. A picture that a frame
// already shows, or data that is no component, is left to the base (which takes neither).
TEST_F(PictureDrop, APictureHandedToADrawingsSelectionIsShownInANewFrame) {
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    RClusterItem item =
        list->CreateComponent(document, kCDrawContentsClassTag, 0, nullptr, nullptr, nullptr);
    auto* drawing = dynamic_cast<CDrawContents*>(item.ClusterHead());
    ASSERT_NE(drawing, nullptr);
    const TRect frame(0, 0, Points(600), Points(600));
    auto* view = new CDrawView(document->RuntimeOnlyHome(), drawing, 0, nullptr, &frame);
    Show(view);
    TempRef<CDrawSelection> held(new CDrawSelection(drawing, view));
    CDrawSelection* selection = held.Get();
    auto handOver = [&](const TValue& data) {
        TMessage setData(kMsgSetData, nullptr);
        TToken place(selection, nullptr);
        setData.SetElement(kElemTarget, &place, true);
        setData.SetElement(kElemData, const_cast<TValue*>(&data), true);
        TValue mode(kTypeInt16, 10);
        setData.SetElement(kElemMode, &mode, true);
        const int32_t answer = selection->Message(&setData);
        // What the new frame posts (its selection) runs before the test goes on.
        EXPECT_TRUE(SettleDispatcher(app->MsgDispatcher(), mainThread, loom));
        return answer;
    };
    auto newPicture = [&] {
        RClusterItem made =
            list->CreateComponent(document, kPictureClassTag, 0, nullptr, nullptr, nullptr);
        return made.ClusterHead();
    };
    for (int n = 1; n <= 2; ++n) {
        CObject* picture = newPicture();
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(handOver(TToken(picture, nullptr)), 0) << n;
        ASSERT_EQ(drawing->Count(), n);
        EXPECT_EQ(PictureOf(drawing, n), picture) << n;
        EXPECT_EQ(selection->Selected(), std::vector<int32_t>{n});
    }
    // Shown already: not shown twice; no component: no frame (the base refuses or fails).
    const TToken shown(PictureOf(drawing, 2), nullptr);
    const TValue number(kTypeInt32, 5);
    for (const TValue* data : {static_cast<const TValue*>(&shown), &number}) {
        int32_t answer = 0;
        const int32_t thrown = ErrorStatusOf([&] { answer = handOver(*data); });
        EXPECT_TRUE(answer < 0 || thrown != 0);
    }
    EXPECT_EQ(drawing->Count(), 2);
    CUndoBehavior* undo = drawing->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    // Both hand-overs of the test are one step (no user action stands between them).
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_EQ(ShownCount(drawing), 0);
    // A picture whose frames are kept for their redo belongs to them: it is not handed to a
    // new frame, which would take a use that is not the new frame's to take.
    for (int n = 1; n <= 2; ++n) {
        CObject* picture = PictureOf(drawing, n);
        ASSERT_NE(picture, nullptr) << n;
        int32_t answer = 0;
        const int32_t thrown = ErrorStatusOf([&] { answer = handOver(TToken(picture, nullptr)); });
        EXPECT_TRUE(answer < 0 || thrown != 0) << n;
    }
    EXPECT_EQ(ShownCount(drawing), 0);
    EXPECT_TRUE(app->alerts.empty());
}

// Picture files dragged together and let go at one point of a page: each is placed in a frame of
// its own, the first at the point and each later one a step further down and to the right, so
// that every one is in sight; the drop is one step, which one undo takes back whole and redo
// puts back whole, and undone and forgotten it leaves no frame and no picture behind.
TEST_F(PictureDrop, PictureFilesDroppedTogetherAreEachInSightAsOneStep) {
    auto* pageDrawing = dynamic_cast<CDrawContents*>(layout->PageAt(1)->Contents());
    ASSERT_NE(pageDrawing, nullptr);
    CUndoBehavior* undo = pageDrawing->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    CPageView* row = ShowLayout();
    ASSERT_NE(row, nullptr);
    const TPoint corner = row->Location();
    const TPoint onPage(Points(10), Points(200));
    const POINT at{(corner.x + onPage.x) >> 16, (corner.y + onPage.y) >> 16};
    // The cascade's step, in points.
    constexpr int kStep = 20;
    std::vector<std::string> paths;
    for (const TPictureFile& picture : kPictureFiles)
        paths.push_back(TestSourcePath(picture.path));
    const int32_t n = static_cast<int32_t>(paths.size());
    const int32_t objects = ShownCount(pageDrawing), pictures = PictureCount();
    const auto eachInSight = [&](const char* when) {
        SCOPED_TRACE(when);
        for (int32_t k = 0; k < n; ++k) {
            SCOPED_TRACE(kPictureFiles[k].path);
            const TPoint expected(onPage.x + Points(k * kStep), onPage.y + Points(k * kStep));
            const int32_t made = ShownPictureAt(pageDrawing, expected);
            ASSERT_GT(made, 0) << "file " << k << " a step further than the one before";
            TDrawObjHeader head{};
            ASSERT_TRUE(pageDrawing->ObjectHead(made, &head));
            EXPECT_EQ(head.bounds.right - head.bounds.left, kPictureFiles[k].width);
            EXPECT_EQ(head.bounds.bottom - head.bounds.top, kPictureFiles[k].height);
        }
        EXPECT_EQ(ShownCount(pageDrawing), objects + n);
        EXPECT_EQ(PictureCount(), pictures + n);
    };
    ASSERT_EQ(DropFiles(paths, at), kDropEffectCopy);
    EXPECT_TRUE(app->alerts.empty());
    eachInSight("dropped");
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_EQ(ShownCount(pageDrawing), objects) << "one undo takes every frame of the drop";
    for (int32_t k = 0; k < n; ++k)
        EXPECT_EQ(ShownPictureAt(pageDrawing, TPoint(onPage.x + Points(k * kStep),
                                                     onPage.y + Points(k * kStep))),
                  0);
    ASSERT_TRUE(undo->CanRedo());
    undo->Redo();
    eachInSight("redone");
    undo->Undo();
    undo->KillUndo();
    EXPECT_EQ(pageDrawing->Count(), objects);
    EXPECT_EQ(PictureCount(), pictures) << "undone and forgotten, the pictures are gone";
}

// Picture files let go together near a page's far corner stay on the page: where the next step
// down and to the right would take a frame over the page's edge, the cascade turns back up and
// to the left.
TEST_F(PictureDrop, PictureFilesDroppedTogetherNearThePagesCornerStayOnThePage) {
    auto* pageDrawing = dynamic_cast<CDrawContents*>(layout->PageAt(1)->Contents());
    ASSERT_NE(pageDrawing, nullptr);
    const TPoint page = layout->PageAt(1)->PageSize();
    ASSERT_GT(page.x, Points(300));
    ASSERT_GT(page.y, Points(300));
    CPageView* row = ShowLayout();
    ASSERT_NE(row, nullptr);
    const TPoint corner = row->Location();
    // The largest pictures (160 by 100 points) just fit at the point.
    const TPoint onPage(page.x - Points(170), page.y - Points(110));
    const POINT at{(corner.x + onPage.x) >> 16, (corner.y + onPage.y) >> 16};
    std::vector<std::string> paths;
    for (const TPictureFile& picture : kPictureFiles)
        paths.push_back(TestSourcePath(picture.path));
    const int32_t objects = pageDrawing->Count();
    ASSERT_EQ(DropFiles(paths, at), kDropEffectCopy);
    EXPECT_TRUE(app->alerts.empty());
    ASSERT_EQ(pageDrawing->Count(), objects + static_cast<int32_t>(paths.size()));
    for (int32_t i = objects + 1; i <= pageDrawing->Count(); ++i) {
        TDrawObjHeader head{};
        ASSERT_TRUE(pageDrawing->ObjectHead(i, &head));
        SCOPED_TRACE(i - objects);
        EXPECT_GE(head.bounds.left, 0);
        EXPECT_GE(head.bounds.top, 0);
        EXPECT_LE(head.bounds.right, page.x) << "on the page";
        EXPECT_LE(head.bounds.bottom, page.y) << "on the page";
    }
}

// A picture dropped on a page and kept is saved with the document; one whose drop was undone and
// then forgotten (the undo list cut) is not: read back, the document holds the kept picture
// alone, still shown where it was let go.
TEST_F(PictureDrop, APictureWhoseDropIsUndoneAndForgottenIsNotSaved) {
    auto* pageDrawing = dynamic_cast<CDrawContents*>(layout->PageAt(1)->Contents());
    ASSERT_NE(pageDrawing, nullptr);
    CUndoBehavior* undo = pageDrawing->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    CPageView* row = ShowLayout();
    ASSERT_NE(row, nullptr);
    const TPoint corner = row->Location();
    const TPoint keptAt(Points(10), Points(200)), goneAt(Points(200), Points(300));
    const auto screen = [&](TPoint p) {
        return POINT{(corner.x + p.x) >> 16, (corner.y + p.y) >> 16};
    };
    const int32_t pictures = PictureCount();
    ASSERT_EQ(DropFile(TestSourcePath(kPictureFiles[0].path), screen(keptAt)), kDropEffectCopy);
    ASSERT_EQ(DropFile(TestSourcePath(kPictureFiles[1].path), screen(goneAt)), kDropEffectCopy);
    ASSERT_EQ(PictureCount(), pictures + 2);
    undo->Undo();
    undo->KillUndo();
    EXPECT_EQ(PictureCount(), pictures + 1) << "the forgotten drop's picture leaves at once";
    const int32_t frames = pageDrawing->Count();

    window->RemoveSubView(shown, 0);
    shown->Release();
    shown = nullptr;
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    EXPECT_EQ(PictureCount(), pictures + 1) << "read back, the kept picture alone";
    layout = LayoutOf(document);
    ASSERT_NE(layout, nullptr);
    SettleMasterPages(app, layout);
    auto* again = dynamic_cast<CDrawContents*>(layout->PageAt(1)->Contents());
    ASSERT_NE(again, nullptr);
    EXPECT_GT(ShownPictureAt(again, keptAt), 0) << "the kept picture where it was let go";
    EXPECT_EQ(ShownPictureAt(again, goneAt), 0);
    EXPECT_EQ(again->Count(), frames) << "and no frame of the forgotten drop";
}

// A picture file let go over the lines of a page's text frame goes into the text where it is let
// go: the text holds it anchored at the character the drop points at, as a picture component of
// the document, one step that undo takes back (and, forgotten, the picture with it).
TEST_F(PictureDrop, APictureFileDroppedOnATextsLinesIsAnchoredThere) {
    auto* pageDrawing = dynamic_cast<CDrawContents*>(layout->PageAt(1)->Contents());
    ASSERT_NE(pageDrawing, nullptr);
    CUndoBehavior* undo = pageDrawing->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    CPageView* row = ShowLayout();
    ASSERT_NE(row, nullptr);
    const TPoint corner = row->Location();
    TDrawObjHeader head{};
    ASSERT_TRUE(pageDrawing->ObjectHead(1, &head) && head.tenant != 0);
    auto* chain =
        dynamic_cast<CPipeline*>(TenantObjectOf(pageDrawing->Tenants()->AddressAt(head.tenant)));
    ASSERT_NE(chain, nullptr);
    auto* text = dynamic_cast<CWordContents*>(chain->Contents());
    ASSERT_NE(text, nullptr);
    const std::u16string line = u"A line of the page's text";
    const TTextRange body = text->BodyRange();
    const TTextRange end{body.end, body.end, 0};
    text->ReplaceText(&end, nullptr, line.data(), static_cast<int32_t>(line.size()), 0);
    ASSERT_TRUE(SettleDispatcher(app->MsgDispatcher(), mainThread, loom));
    undo->KillUndo();
    ASSERT_GE(text->ReflowCount(), 1);
    CTextReflow* reflow = text->ReflowAt(1);
    // The typed line is laid out by the background reflow (laying out now only lays out a
    // reflow that has no lines yet): the test waits until that work is done, so that the drop
    // finds the line's characters under the point and not the empty line from before.
    ASSERT_TRUE(reflow->WaitForReflow()) << "no reflow work left for the text";
    ASSERT_GT(reflow->LineCount(), 0);
    // The frame's view of the text, as the page's view makes it when it draws.
    auto* pageView = dynamic_cast<CDrawView*>(row->PageForView(layout->PageAt(1)));
    ASSERT_NE(pageView, nullptr);
    ASSERT_NE(pageView->GetContentsView(head.tenant, true), nullptr);
    // A point in the middle of the first line, on the page.
    const TRect area = reflow->Area();
    const TPoint frame(head.bounds.left, head.bounds.top);
    const TPoint onPage(frame.x + area.left + Points(20), frame.y + area.top + Points(6));
    const POINT at{(corner.x + onPage.x) >> 16, (corner.y + onPage.y) >> 16};
    const TPictureFile& picture = kPictureFiles[2];
    const std::string path = TestSourcePath(picture.path);
    bool taken = false;
    const TToken place = DropPlace(path, at, &taken);
    ASSERT_TRUE(taken) << "the text takes the picture";
    ASSERT_EQ(*place, static_cast<CObject*>(text)) << "the text, not the page";

    CTextBlockList* blocks = text->TextBlocks();
    const int32_t length = blocks->TextLength(), objects = pageDrawing->Count();
    const int32_t pictures = PictureCount();
    const auto anchored = [&]() {
        for (int32_t i = 0; i < blocks->TextLength(); ++i) {
            TToken placed;
            TTextElemRecord record;
            if (text->FloatingComponentAt(i, &placed, &record) &&
                CObject::IsA(*placed, kPictureClassTag))
                return i;
        }
        return -1;
    };
    ASSERT_EQ(anchored(), -1);
    ASSERT_EQ(DropFile(path, at), kDropEffectCopy);
    EXPECT_TRUE(app->alerts.empty());
    const int32_t anchor = anchored();
    EXPECT_GT(anchor, 1) << "anchored inside the line, where it was let go";
    EXPECT_LT(anchor, static_cast<int32_t>(line.size()));
    TToken placed;
    TTextElemRecord record;
    ASSERT_TRUE(text->FloatingComponentAt(anchor, &placed, &record));
    EXPECT_EQ(record.Data<Fixed>(kFloatingSizeAt), picture.width) << "as large as the picture";
    EXPECT_EQ(record.Data<Fixed>(kFloatingSizeAt + 4), picture.height);
    EXPECT_EQ(blocks->TextLength(), length + 1) << "one anchor more";
    EXPECT_EQ(pageDrawing->Count(), objects) << "no frame on the page";
    EXPECT_EQ(PictureCount(), pictures + 1);
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_EQ(anchored(), -1) << "undone, the picture is out of the text";
    EXPECT_EQ(blocks->TextLength(), length);
    ASSERT_TRUE(undo->CanRedo());
    undo->Redo();
    EXPECT_EQ(anchored(), anchor) << "redone, it is back";
    undo->Undo();
    undo->KillUndo();
    EXPECT_EQ(PictureCount(), pictures) << "undone and forgotten, the picture is gone";
}

// A picture file set on a cell of a sheet, as a drop there sets it: the cell shows the new
// picture, one step that undo hides and redo shows again; undone and forgotten it leaves the
// document, and kept it is saved with the sheet and read back in its cell.
TEST_F(PictureDrop, APictureFileSetOnACellFollowsItsStepAndIsSavedWithTheSheet) {
    void* sheets =
        dlopen(TestBuildPath("program/Extensions/Spreadsheet.vlx").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(sheets, nullptr) << dlerror();
    const auto startSheets = reinterpret_cast<TModuleStart>(dlsym(sheets, "__QuibExtInit"));
    ASSERT_NE(startSheets, nullptr);
    startSheets(domains->Add("Spreadsheet", TestBuildPath("program/Resources")));
    // The module goes back to its state before the test (unstarted) however the test ends,
    // after the document that holds its sheet.
    struct TAtEnd {
        std::function<void()> run;
        ~TAtEnd() { run(); }
    } atEnd{[this, startSheets] {
        Close();
        document = nullptr;
        startSheets(nullptr);
    }};
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    const RClusterItem item =
        list->CreateComponent(document, kSheetClassTag, 0, nullptr, nullptr, nullptr);
    const int32_t sheetIndex = list->IndexOfItem(item);
    auto* sheet = dynamic_cast<CMivoComponent*>(list->ComponentObjectAt(sheetIndex));
    ASSERT_NE(sheet, nullptr);
    KeepWithContainer(sheet); // the sheet is the document's, as one shown on a page is
    sheet->SetAutoDelete(false);
    CUndoBehavior* undo = sheet->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    // The picture a cell shows: the one shown picture component of the document.
    const auto shownPicture = [&]() -> CMivoComponent* {
        CMivoComponent* found = nullptr;
        for (int32_t i = 1; i <= list->Count(); ++i) {
            if (!list->ComponentValid(i) || list->ComponentClassAt(i) != kPictureClassTag) continue;
            auto* picture = dynamic_cast<CMivoComponent*>(list->ComponentObjectAt(i));
            CContainers* slots = picture ? picture->Containers() : nullptr;
            for (int32_t k = 1; slots && k <= slots->Count(); ++k)
                if (slots->ElementValid(k) && !CContainers::ReadContFlag(slots, k, kContHidden))
                    found = picture;
        }
        return found;
    };
    const auto setOnCell = [&](const char* path, int16_t col, int16_t row) {
        // The sheet's range of one cell: ends (one past) before starts, then the planes.
        const int16_t cell[6] = {
            static_cast<int16_t>(col + 1), static_cast<int16_t>(row + 1), col, row, 1, 2};
        TempRef<TValue> part(
            new TValue(kTypeSheetCellPart, cell, static_cast<int16_t>(sizeof cell), false));
        TToken place(sheet, part.Get());
        TValue file;
        MakeFileValue(TestSourcePath(path), &file);
        TValue yes(kTypeBoolean, uintptr_t{1});
        TempRef<TMessage> drop(new TMessage(kMsgSetData, nullptr));
        drop->SetElement(kElemTarget, &place, true);
        drop->SetElement(kElemSetDataOnce, &yes, true);
        drop->SetElement(kElemData, &file, true);
        app->MsgDispatcher()->PostMessage(drop.Get(), sheet, nullptr, kPostDropForUser);
        EXPECT_TRUE(SettleDispatcher(app->MsgDispatcher(), mainThread, loom));
    };
    const int32_t pictures = PictureCount();
    setOnCell(kPictureFiles[0].path, 2, 2);
    EXPECT_TRUE(app->alerts.empty());
    ASSERT_EQ(PictureCount(), pictures + 1);
    ASSERT_NE(shownPicture(), nullptr) << "the cell shows the picture";
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_EQ(shownPicture(), nullptr) << "undo hides it";
    ASSERT_TRUE(undo->CanRedo());
    undo->Redo();
    EXPECT_NE(shownPicture(), nullptr) << "redo shows it again";
    undo->Undo();
    undo->KillUndo();
    EXPECT_EQ(PictureCount(), pictures) << "undone and forgotten, the picture is gone";
    EXPECT_EQ(shownPicture(), nullptr);

    setOnCell(kPictureFiles[1].path, 3, 4);
    ASSERT_EQ(PictureCount(), pictures + 1);
    undo->KillUndo(); // kept
    EXPECT_EQ(PictureCount(), pictures + 1) << "a kept drop keeps its picture";
    ASSERT_TRUE(SettleDispatcher(app->MsgDispatcher(), mainThread, loom));
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    list = static_cast<CComponentList*>(document->ComponentList());
    EXPECT_EQ(PictureCount(), pictures + 1) << "read back, the picture of the kept drop";
    EXPECT_NE(list->ComponentObjectAt(sheetIndex), nullptr);
    EXPECT_NE(shownPicture(), nullptr) << "in its cell";
}

// The drawings among a document's components (every page's contents is one).
int32_t DrawingsOf(CMivoDocument* document) {
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    int32_t n = 0;
    for (int32_t i = 1; list && i <= list->Count(); ++i)
        if (list->ComponentValid(i) && list->ComponentClassAt(i) == kPageContentsClassTag) ++n;
    return n;
}

// The shown objects of the drawing that show a picture.
int32_t ShownPictures(CDrawContents* drawing) {
    int32_t n = 0;
    for (int32_t i = 1; i <= drawing->Count(); ++i) {
        TDrawObjHeader head{};
        if (drawing->ObjectHead(i, &head) && !(head.flags & kDrawObjHidden) &&
            PictureOf(drawing, i))
            ++n;
    }
    return n;
}

// A deleted page is kept, hidden with its drawing and the picture its frame shows, while the
// deletion can be undone; once the undo step is let go (here by the next step) the page goes
// for good and takes them with it, and the saved document holds none of them. (They stayed in
// the document, and in its file, shown by no page.)
TEST_F(PictureDrop, ADeletedPageTakesItsComponentsWhenItsUndoIsLetGo) {
    const int32_t before = ValidComponentsOf(document);
    {
        TValue page(kTypeTag, static_cast<uintptr_t>(kCPageClassTag));
        TMessage create(kMsgCreateElement, nullptr, 0, 1, kElemElementClass, kEncodeCopy, &page);
        ASSERT_EQ(layout->Message(&create), 0);
    }
    ASSERT_EQ(layout->VisiblePageCount(), 2);
    CPage* second = layout->PageAt(2);
    ShowLayout();
    CPageView* row = static_cast<CLayoutView*>(shown)->FindPageViewOf(second);
    ASSERT_NE(row, nullptr);
    const TPoint corner = row->Location();
    const TPoint at(Points(10), Points(200));
    ASSERT_EQ(DropFile(TestSourcePath(kPictureFiles[0].path),
                       POINT{(corner.x + at.x) >> 16, (corner.y + at.y) >> 16}),
              kDropEffectCopy);
    auto* drawing = dynamic_cast<CDrawContents*>(second->Contents());
    ASSERT_NE(drawing, nullptr);
    ASSERT_EQ(ShownPictures(drawing), 1) << "dropped on the second page";
    CUndoBehavior* undo = layout->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    undo->KillUndo();
    const int32_t pictures = PictureCount(), drawings = DrawingsOf(document);
    const int32_t withPage = ValidComponentsOf(document);
    ASSERT_EQ(withPage, before + 2) << "the page's drawing and its picture";

    {
        TToken target;
        layout->MakeToken(&target, second);
        TMessage erase(kMsgDelete, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &target);
        ASSERT_EQ(layout->Message(&erase), 0);
    }
    EXPECT_EQ(layout->VisiblePageCount(), 1);
    EXPECT_EQ(ValidComponentsOf(document), withPage) << "kept while the deletion can be undone";
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    ASSERT_EQ(layout->VisiblePageCount(), 2);
    auto* back = dynamic_cast<CDrawContents*>(layout->GetVisiblePage(2)->Contents());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(ShownPictures(back), 1) << "undone, the page shows its picture again";
    ASSERT_TRUE(undo->CanRedo());
    undo->Redo();
    EXPECT_EQ(layout->VisiblePageCount(), 1);
    EXPECT_EQ(ValidComponentsOf(document), withPage);

    undo->KillUndo();
    EXPECT_EQ(layout->PageCount(), 1) << "the page has gone for good";
    EXPECT_EQ(PictureCount(), pictures - 1);
    EXPECT_EQ(DrawingsOf(document), drawings - 1);
    EXPECT_EQ(ValidComponentsOf(document), before);

    window->RemoveSubView(shown, 0);
    shown->Release();
    shown = nullptr;
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    EXPECT_EQ(ValidComponentsOf(document), before) << "and the file keeps none of them";
}

// Edit > Paste of a copied page over the selected page (the only one) replaces it as one step:
// undo brings the replaced page back and takes the pasted one away, redo pastes it again. (The
// page list was left without a visible page between the two; the master pages asked for a page
// of their own, which cleared the undo history: Edit > Undo stayed grey and the replaced page
// was gone.) The undone paste let go, its page goes with its drawing.
TEST_F(PictureDrop, APastedPageReplacingTheSelectedPageIsOneUndoableStep) {
    ASSERT_EQ(layout->VisiblePageCount(), 1);
    CPage* replaced = layout->PageAt(1);
    CUndoBehavior* undo = layout->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    const int32_t drawings = DrawingsOf(document), components = ValidComponentsOf(document);
    TProgramClipboard clipboard;
    {
        TempRef<CPagesSelection> selection;
        selection.Attach(new CPagesSelection(nullptr, layout, nullptr, nullptr));
        selection->AddPage(replaced);
        TMessage copyPages(kMsgSelCopy, nullptr);
        ASSERT_EQ(selection->Message(&copyPages), 0);
        undo->KillUndo();
        TMessage paste(kMsgSelPaste, nullptr);
        ASSERT_EQ(selection->Message(&paste), 0);
    }
    EXPECT_TRUE(SettleDispatcher(app->MsgDispatcher(), mainThread, loom));
    clipboard.SetScrap(nullptr);
    ASSERT_EQ(layout->VisiblePageCount(), 1) << "the pasted page alone, no page of the masters";
    CPage* pasted = layout->GetVisiblePage(1);
    EXPECT_NE(pasted, replaced);
    EXPECT_TRUE(replaced->Hidden()) << "the replaced page is kept for the undo";
    ASSERT_TRUE(undo->CanUndo()) << "Edit > Undo is offered";
    undo->Undo();
    ASSERT_EQ(layout->VisiblePageCount(), 1);
    EXPECT_EQ(layout->GetVisiblePage(1), replaced) << "undone, the replaced page is back";
    ASSERT_TRUE(undo->CanRedo());
    undo->Redo();
    ASSERT_EQ(layout->VisiblePageCount(), 1);
    EXPECT_EQ(layout->GetVisiblePage(1), pasted) << "redone, the pasted page replaces it again";
    undo->Undo();
    EXPECT_EQ(DrawingsOf(document), drawings + 1) << "the pasted page's kept while undoable";
    undo->KillUndo();
    EXPECT_EQ(layout->PageCount(), 1);
    EXPECT_EQ(layout->PageAt(1), replaced);
    EXPECT_EQ(DrawingsOf(document), drawings) << "the pasted page's drawing goes with it";
    EXPECT_EQ(ValidComponentsOf(document), components) << "and every copy its frames show";
}

} // namespace picture_drop_test

namespace picture_drop_test {

// Deletes the drawing's object through a selection of it, as Edit > Delete does: one step.
void DeleteThroughSelection(CMivoDocument* document, CDrawContents* drawing, int32_t index) {
    const TRect frame(0, 0, Points(600), Points(800));
    TempRef<CDrawView> view;
    view.Attach(new CDrawView(document->RuntimeOnlyHome(), drawing, 0, nullptr, &frame));
    TempRef<CDrawSelection> selection(new CDrawSelection(drawing, view.Get()));
    selection->AddToSelection(index);
    TMessage erase(kMsgDelete, nullptr);
    EXPECT_GE(selection->Message(&erase), 0);
    selection->DeSelect(0);
}

// The page's text frame deleted: its chain and the chain's text are kept while the deletion
// can be undone, and undo and redo bring the frame back and take it away; once the step is let
// go they leave the document, and its file. (They held each other in use and stayed, hidden.)
TEST_F(PictureDrop, ADeletedTextFrameTakesItsChainAndTextWhenItsUndoIsLetGo) {
    auto* drawing = dynamic_cast<CDrawContents*>(layout->PageAt(1)->Contents());
    ASSERT_NE(drawing, nullptr);
    TDrawObjHeader head{};
    ASSERT_TRUE(drawing->ObjectHead(1, &head) && head.tenant != 0);
    auto* chain =
        dynamic_cast<CPipeline*>(TenantObjectOf(drawing->Tenants()->AddressAt(head.tenant)));
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(chain->Contents(), nullptr);
    CUndoBehavior* undo = layout->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    undo->KillUndo();
    const int32_t before = ValidComponentsOf(document);

    DeleteThroughSelection(document, drawing, 1);
    ASSERT_TRUE(SettleDispatcher(app->MsgDispatcher(), mainThread, loom));
    EXPECT_EQ(ShownCount(drawing), 0);
    EXPECT_EQ(ValidComponentsOf(document), before) << "kept while the deletion can be undone";
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_EQ(ShownCount(drawing), 1);
    ASSERT_TRUE(drawing->ObjectHead(1, &head) && head.tenant != 0);
    EXPECT_EQ(TenantObjectOf(drawing->Tenants()->AddressAt(head.tenant)), chain)
        << "undone, the frame shows its chain again";
    ASSERT_TRUE(undo->CanRedo());
    undo->Redo();
    EXPECT_EQ(ShownCount(drawing), 0);
    EXPECT_EQ(ValidComponentsOf(document), before);

    undo->KillUndo();
    EXPECT_EQ(drawing->Count(), 0);
    EXPECT_EQ(ValidComponentsOf(document), before - 2) << "the chain and its text go";
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    EXPECT_EQ(ValidComponentsOf(document), before - 2) << "and the file keeps neither";
}

// A page with a text frame and a picture's frame copied and pasted after it: the pasted page
// shows copies of its own. The paste undone and let go, every copy leaves the document (the
// copies' pictures kept a use that was not theirs and stayed); the original picture's frame
// deleted and let go, its picture goes too (the copy gave it a use never given back).
TEST_F(PictureDrop, APastedPageThatGoesTakesItsCopiesAndTheOriginalsCanGo) {
    auto* drawing = dynamic_cast<CDrawContents*>(layout->PageAt(1)->Contents());
    ASSERT_NE(drawing, nullptr);
    CPageView* row = ShowLayout();
    ASSERT_NE(row, nullptr);
    const TPoint corner = row->Location();
    const TPoint at(Points(10), Points(200));
    ASSERT_EQ(DropFile(TestSourcePath(kPictureFiles[0].path),
                       POINT{(corner.x + at.x) >> 16, (corner.y + at.y) >> 16}),
              kDropEffectCopy);
    const int32_t frame = ShownPictureAt(drawing, at);
    ASSERT_GT(frame, 0);
    CUndoBehavior* undo = layout->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    undo->KillUndo();
    const int32_t before = ValidComponentsOf(document), pictures = PictureCount();
    {
        TProgramClipboard clipboard;
        TempRef<CPagesSelection> selection;
        selection.Attach(new CPagesSelection(nullptr, layout, nullptr, nullptr));
        selection->AddPage(layout->PageAt(1));
        TMessage copyPages(kMsgSelCopy, nullptr);
        ASSERT_EQ(selection->Message(&copyPages), 0);
        undo->KillUndo();
        selection->SetInsertMark(layout->PageAt(1), kPageRefAfter);
        TMessage paste(kMsgSelPaste, nullptr);
        ASSERT_EQ(selection->Message(&paste), 0);
        EXPECT_TRUE(SettleDispatcher(app->MsgDispatcher(), mainThread, loom));
        clipboard.SetScrap(nullptr);
    }
    ASSERT_EQ(layout->VisiblePageCount(), 2);
    auto* pasted = dynamic_cast<CDrawContents*>(layout->GetVisiblePage(2)->Contents());
    ASSERT_NE(pasted, nullptr);
    EXPECT_GT(ShownPictureAt(pasted, at), 0) << "the pasted page shows a picture";
    EXPECT_EQ(PictureCount(), pictures + 1);
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_EQ(layout->VisiblePageCount(), 1);
    ASSERT_TRUE(undo->CanRedo());
    undo->Redo();
    ASSERT_EQ(layout->VisiblePageCount(), 2);
    undo->Undo();
    undo->KillUndo();
    EXPECT_EQ(layout->PageCount(), 1);
    EXPECT_EQ(PictureCount(), pictures);
    EXPECT_EQ(ValidComponentsOf(document), before) << "the pasted page's copies go with it";

    window->RemoveSubView(shown, 0);
    shown->Release();
    shown = nullptr;
    DeleteThroughSelection(document, drawing, frame);
    ASSERT_TRUE(SettleDispatcher(app->MsgDispatcher(), mainThread, loom));
    undo->KillUndo();
    EXPECT_EQ(PictureCount(), pictures - 1) << "the original, copied once, goes with its frame";
    EXPECT_EQ(ValidComponentsOf(document), before - 1);
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    EXPECT_EQ(ValidComponentsOf(document), before - 1) << "and the file keeps none of them";
}

// With master-page rules that need two pages, one copied page pasted over both selected pages
// brings the page the rules still need as part of the paste: Edit > Undo brings the two replaced
// pages back, Redo pastes again. (The master pages asked for that page on their own, which
// cleared the undo history: Undo went grey and the replaced pages were gone.)
TEST_F(PictureDrop, APagePastedOverThePagesTheMasterRulesNeedStaysOneUndoableStep) {
    CMasterPages* masters = layout->MasterPageList();
    ASSERT_NE(masters, nullptr);
    {
        TValue kind(kTypeTag, kCMasterPageClassTag);
        TValue none;
        TMessage create(kMsgCreateElement, nullptr, 0, 0);
        create.AddElement(kElemCreateClass, &kind, true);
        create.AddElement(kElemResult, &none, true);
        ASSERT_GE(masters->Message(&create), 0);
    }
    ASSERT_EQ(masters->VisiblePageCount(), 2);
    // The first master page for the first page, the second for the last.
    const std::pair<int, uint32_t> rules[] = {{1, kEnumRuleIndexStart}, {2, kEnumRuleIndexEnd}};
    for (const auto& [index, rule] : rules) {
        TValue kind(kTypeEnumeration, rule);
        ASSERT_GE(masters->MasterPageAt(index)->SetProperty(kPropRuleKind, &kind, nullptr), 0);
        TValue one(kTypeInt16, uintptr_t{1});
        ASSERT_GE(masters->MasterPageAt(index)->SetProperty(kPropRuleParam, &one, nullptr), 0);
    }
    for (int round = 0; round < 3; ++round) {
        SettleMasterPages(app, layout);
        EXPECT_TRUE(SettleDispatcher(app->MsgDispatcher(), mainThread, loom));
    }
    ASSERT_EQ(layout->PagesTheMastersNeed(), 2);
    ASSERT_EQ(layout->VisiblePageCount(), 2) << "the rules got their second page";
    CPage* first = layout->GetVisiblePage(1);
    CPage* second = layout->GetVisiblePage(2);
    // Held, so that pages gone for good are seen as such.
    first->AddRef();
    second->AddRef();
    TempRef<CPage> firstHeld(first), secondHeld(second);
    CUndoBehavior* undo = layout->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    TProgramClipboard clipboard;
    {
        TempRef<CPagesSelection> selection;
        selection.Attach(new CPagesSelection(nullptr, layout, nullptr, nullptr));
        selection->AddPage(first);
        TMessage copyPages(kMsgSelCopy, nullptr);
        ASSERT_EQ(selection->Message(&copyPages), 0);
        undo->KillUndo();
        selection->AddPage(second);
        TMessage paste(kMsgSelPaste, nullptr);
        ASSERT_EQ(selection->Message(&paste), 0);
    }
    SettleMasterPages(app, layout);
    EXPECT_TRUE(SettleDispatcher(app->MsgDispatcher(), mainThread, loom));
    clipboard.SetScrap(nullptr);
    EXPECT_EQ(layout->VisiblePageCount(), 2) << "the pasted page and the one the rules need";
    EXPECT_TRUE(first->Hidden());
    EXPECT_TRUE(second->Hidden());
    ASSERT_TRUE(undo->CanUndo()) << "Edit > Undo is offered";
    undo->Undo();
    SettleMasterPages(app, layout);
    EXPECT_TRUE(SettleDispatcher(app->MsgDispatcher(), mainThread, loom));
    ASSERT_EQ(layout->VisiblePageCount(), 2);
    EXPECT_EQ(layout->GetVisiblePage(1), first) << "undone, the replaced pages are back";
    EXPECT_EQ(layout->GetVisiblePage(2), second);
    ASSERT_TRUE(undo->CanRedo());
    undo->Redo();
    EXPECT_EQ(layout->VisiblePageCount(), 2);
    EXPECT_TRUE(first->Hidden());
    EXPECT_TRUE(second->Hidden());
}

// The document's copying of pieces fails while armed, as a copy that runs out of memory does.
class CFailingCopies final : public CDocuBehavior {
public:
    bool ClonePiece(const TToken*, TToken*, CObject*, const TValue*, int32_t*) override {
        if (armed) ThrowError(kStatusOutOfMemory);
        return false;
    }
    bool armed = false;
};

// A paste over all the selected pages that fails once they are hidden is taken back whole: the
// replaced pages show again and the undo history stays, with the step before the paste. (The
// layout was left with no visible page: the master pages asked for one, which cleared the
// history and took the replaced pages for good.)
TEST_F(PictureDrop, APasteOverThePagesThatFailsLeavesThePagesAndTheUndoHistory) {
    {
        TValue page(kTypeTag, static_cast<uintptr_t>(kCPageClassTag));
        TMessage create(kMsgCreateElement, nullptr, 0, 1, kElemElementClass, kEncodeCopy, &page);
        ASSERT_EQ(layout->Message(&create), 0);
    }
    ASSERT_EQ(layout->VisiblePageCount(), 2);
    CPage* first = layout->PageAt(1);
    CPage* second = layout->PageAt(2);
    first->AddRef();
    second->AddRef();
    TempRef<CPage> firstHeld(first), secondHeld(second);
    CUndoBehavior* undo = layout->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(undo->CanUndo()) << "the new page is a step";
    TProgramClipboard clipboard;
    auto* failing = new CFailingCopies;
    document->AttachBehavior(failing);
    {
        TempRef<CPagesSelection> selection;
        selection.Attach(new CPagesSelection(nullptr, layout, nullptr, nullptr));
        selection->AddPage(first);
        TMessage copyPages(kMsgSelCopy, nullptr);
        ASSERT_EQ(selection->Message(&copyPages), 0);
        selection->AddPage(second);
        failing->armed = true;
        TMessage paste(kMsgSelPaste, nullptr);
        try {
            EXPECT_LT(selection->Message(&paste), 0);
        } catch (CException* e) {
            e->Release();
        }
        failing->armed = false;
    }
    document->DetachBehavior(failing);
    failing->Release();
    SettleMasterPages(app, layout);
    EXPECT_TRUE(SettleDispatcher(app->MsgDispatcher(), mainThread, loom));
    clipboard.SetScrap(nullptr);
    EXPECT_EQ(layout->PageCount(), 2) << "no copy and no page of the masters";
    EXPECT_FALSE(first->Hidden()) << "the replaced pages show again";
    EXPECT_FALSE(second->Hidden());
    ASSERT_TRUE(undo->CanUndo()) << "the history stays";
    undo->Undo();
    EXPECT_EQ(layout->VisiblePageCount(), 1) << "the step before the paste is undone";
}

// The saves' look passes over a drawing's view bits only where its flag word lies, in either
// byte order: the same bits of another byte, other bits of that byte and another class's
// cluster are changes.
TEST_F(PictureDrop, ADrawingsViewBitsArePassedOverInItsFlagWordAlone) {
    // What the new document posted (its first page's selection) runs before it goes.
    ASSERT_TRUE(SettleDispatcher(app->MsgDispatcher(), mainThread, loom));
    auto* drawing = dynamic_cast<CDrawContents*>(layout->PageAt(1)->Contents());
    ASSERT_NE(drawing, nullptr);
    // A flag word whose bytes differ from one another, so that its byte order shows (a stored
    // bit: a run-time one would have the drawing look for views it has not).
    const uint32_t was = drawing->DrawingFlags();
    drawing->SetDrawingFlag(kDrawingSizeFromContainer, true);
    const uint32_t flags = drawing->DrawingFlags();
    std::vector<uint8_t> lowFirst(16, 0xEE), highFirst(16, 0xEE);
    for (size_t k = 0; k < 4; ++k) {
        lowFirst[6 + k] = static_cast<uint8_t>(flags >> (8 * k));
        highFirst[6 + k] = static_cast<uint8_t>(flags >> (8 * (3 - k)));
    }
    struct TCase {
        const char* name;
        uint32_t headClass;
        const std::vector<uint8_t>& now;
        size_t at;
        uint8_t bits;
        bool passed;
    };
    const TCase cases[] = {
        {"the flag word's low byte", kCDrawContentsClassTag, lowFirst, 6, 0x80, true},
        {"the same, high byte first", kCDrawContentsClassTag, highFirst, 9, 0x80, true},
        {"the run-time bits 0 and 2 there", kCDrawContentsClassTag, lowFirst, 6, 0x05, true},
        {"another byte of the drawing", kCDrawContentsClassTag, lowFirst, 2, 0x80, false},
        {"the flag word's next byte", kCDrawContentsClassTag, lowFirst, 7, 0x80, false},
        {"the high byte first read low first", kCDrawContentsClassTag, highFirst, 6, 0x80, false},
        {"a stored bit of the flag word", kCDrawContentsClassTag, lowFirst, 6, 0x02, false},
        {"another class's cluster", kPictureClassTag, lowFirst, 6, 0x80, false},
    };
    for (const TCase& c : cases) {
        clean_clusters_check::TUnmarked unmarked;
        unmarked.headClass = c.headClass;
        unmarked.head = drawing;
        unmarked.at = c.at;
        unmarked.now = c.now;
        unmarked.onlyByteBits = c.bits;
        EXPECT_EQ(OnlyViewBitsOfADrawing(unmarked), c.passed) << c.name;
    }
    drawing->SetDrawingFlag(~was & kDrawingSizeFromContainer, false);
}

// What a user does to the pages of a document saved and opened again, each step saved as it is
// done: a picture placed, another placed, undone and redone, the layout's view closed, the page
// copied, a document property set. No save passes over a cluster whose bytes changed, and the
// document reads back with all of it.
TEST_F(PictureDrop, EverySaveAfterAStepOnThePagesWritesEachClusterItChanged) {
    // What the new document posted (its first page's selection) runs before it goes.
    ASSERT_TRUE(SettleDispatcher(app->MsgDispatcher(), mainThread, loom));
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    layout = LayoutOf(document);
    ASSERT_NE(layout, nullptr);
    SettleMasterPages(app, layout);
    // The clusters read are written again here (the drawings' view bits cleared), and the
    // saves compare with those bytes.
    for (const auto& found : clean_clusters_check::UnmarkedChanges(container))
        EXPECT_TRUE(OnlyViewBitsOfADrawing(found)) << found.line;

    clean_clusters_check::TCleanClustersLook look;
    look.meaningless = &OnlyViewBitsOfADrawing;
    const auto saved = [&](const char* step) {
        look.step = step;
        TMessage save(kMsgSaveRequest, nullptr);
        document->HandleSave(&save);
    };
    saved("nothing done");
    auto* pageDrawing = dynamic_cast<CDrawContents*>(layout->PageAt(1)->Contents());
    ASSERT_NE(pageDrawing, nullptr);
    CUndoBehavior* undo = pageDrawing->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    CPageView* row = ShowLayout();
    ASSERT_NE(row, nullptr);
    const TPoint corner = row->Location();
    const TPoint at(Points(10), Points(200));
    ASSERT_EQ(DropFile(TestSourcePath(kPictureFiles[0].path),
                       POINT{(corner.x + at.x) >> 16, (corner.y + at.y) >> 16}),
              kDropEffectCopy);
    ASSERT_GT(ShownPictureAt(pageDrawing, at), 0);
    saved("a picture placed");
    ASSERT_EQ(DropFile(TestSourcePath(kPictureFiles[1].path),
                       POINT{(corner.x + at.x) >> 16, (corner.y + at.y + Points(100)) >> 16}),
              kDropEffectCopy);
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    ASSERT_TRUE(undo->CanRedo());
    undo->Redo();
    saved("a second picture placed, undone and redone");
    window->RemoveSubView(shown, 0);
    shown->Release();
    shown = nullptr;
    saved("the layout's view closed");

    CPage* copy = layout->CloneOnePage(layout->PageAt(1), kModeCopy, nullptr, 2);
    ASSERT_NE(copy, nullptr);
    copy->Release();
    SettleMasterPages(app, layout);
    saved("the page copied");
    const int32_t pages = layout->VisiblePageCount();
    ASSERT_GE(pages, 2);

    TValue count(kTypeUInt32, 7);
    constexpr uint32_t kCountTag = 0xF3658A;
    document->SetDocuProperty(kCountTag, &count);
    saved("a document property set");

    EXPECT_EQ(look.saves, 6) << "each save looked";
    for (const std::string& line : look.found)
        ADD_FAILURE() << line;
    const int32_t pictures = PictureCount();
    EXPECT_TRUE(SettleDispatcher(app->MsgDispatcher(), mainThread, loom));
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    layout = LayoutOf(document);
    ASSERT_NE(layout, nullptr);
    SettleMasterPages(app, layout);
    EXPECT_EQ(layout->VisiblePageCount(), pages);
    EXPECT_EQ(PictureCount(), pictures);
    TValue stored;
    ASSERT_EQ(document->GetDocuPropertyOrDefault(kCountTag, &stored), 0);
    EXPECT_EQ(stored.payload, 7u);
    for (int16_t i = 1; i <= 2; ++i) {
        auto* again = dynamic_cast<CDrawContents*>(layout->GetVisiblePage(i)->Contents());
        ASSERT_NE(again, nullptr);
        EXPECT_GT(ShownPictureAt(again, at), 0) << "read back, page " << i << " shows its picture";
    }
}

// A new document's first page selects its text frame by a posted message. With no view of the
// layout yet that select opens a window of the layout's own and waits for the main thread in
// it. The document saved and closed on the main thread before the select runs withdraws it;
// closed while the select waits there, it lets the select end first. Either way nothing runs
// on in the freed page and drawing, and the document read back shows its one page.
class NewDocumentClosed : public PictureDrop, public testing::WithParamInterface<bool> {};

TEST_P(NewDocumentClosed, BeforeOrWhileItsFirstSelectRuns) {
    const bool underWay = GetParam();
    CMsgDispatcher* dispatcher = app->MsgDispatcher();
    ASSERT_TRUE(SettleDispatcher(dispatcher, mainThread, loom));
    Close();
    document = NewDocument(true);
    TempRef<TRecord> record(new TRecord);
    TValue kind;
    app->StartWithPref(&kind);
    record->SetElement(kElemStartComponent, &kind, true);
    document->Initialize(nullptr, record.Get());
    const auto running = [&]() -> const TMsgQueueElement* {
        CUserThread* f = dispatcher->ForegroundThread();
        return f ? f->CurrentElement() : nullptr;
    };
    if (underWay) {
        // The select begins on the user thread, which gives the main thread the run back as
        // soon as it waits for it.
        for (int i = 0; i < 10000 && !running(); ++i)
            loom->YieldThread();
        ASSERT_NE(running(), nullptr) << "the select began";
        ASSERT_EQ(running()->kind, kElementMessage);
        ASSERT_EQ(running()->message->MessageTag(), kMsgSelect);
    } else {
        ASSERT_EQ(running(), nullptr) << "the select is still queued";
        ASSERT_NE(dispatcher->MainQueue()->Peek(), nullptr);
    }
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    layout = LayoutOf(document);
    ASSERT_NE(layout, nullptr);
    SettleMasterPages(app, layout);
    EXPECT_TRUE(SettleDispatcher(dispatcher, mainThread, loom));
    EXPECT_EQ(layout->VisiblePageCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(PictureDrop, NewDocumentClosed, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "WhileItRuns" : "WhileItIsQueued";
                         });

} // namespace picture_drop_test
