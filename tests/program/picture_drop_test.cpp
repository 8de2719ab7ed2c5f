// Picture files dragged from another program onto a page of a layout or onto a drawing: the view
// under the pointer takes them at the point they are let go (on the page's text frame too), and
// the drop reads each file through the picture translators into a new frame showing the picture,
// its top-left corner at that point and as large as the picture, as one step that undo takes
// back. A file that no translator makes a picture of is not taken, and a damaged picture file
// places nothing.
#include "components/component_list/component_list.h"
#include "components/kernel/tenants.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/types_array.h"
#include "core/kernel/value.h"
#include "core/tests/test_domain_list.h"
#include "desktop/drag_drop/win_dragger.h"
#include "desktop/tests/drag_drop/file_list_data.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_view.h"
#include "host/text/utf_text.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "layout/views/layout_view.h"
#include "layout/views/page_view.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/mivo_document.h"
#include "storage/tests/document_file_fixture.h"
#include "testing/test_paths.h"
#include "tests/program/document_layout.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <optional>
#include <string>

namespace picture_drop_test {

using drop_testing::TFileListData;
using mivo_app_testing::MivoAppTest;
using program_testing::LayoutOf;
using program_testing::SettleMasterPages;

constexpr uint32_t kElemStartComponent = 0x145101A;
constexpr const char* kDocumentFileType = "C#+D";
constexpr uint32_t kDocumentClusterType = 0x6D042;
// The picture component's class.
constexpr uint32_t kPictureClassTag = 0x170C842;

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
            loom->KillThreads();
            loom->Release();
            loom = nullptr;
        }
        // The module and the translators go back to their state before the test, and the
        // program's resources are found again as they were.
        if (start) start(nullptr);
        if (pictures) dlclose(pictures);
        if (CTranslators* list = CTranslators::List()) list->RebuildList();
        domains.reset();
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

    // The drop of the file at the place, as the drag posts it to the place's object.
    static int32_t Drop(const TToken& place, const std::string& path) {
        TFileSpec file;
        file.SetNativePath(path);
        TValue value(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(file)));
        TMessage drop(kMsgSetData, nullptr);
        drop.AddElement(kElemTarget, const_cast<TToken*>(&place), true);
        drop.AddElement(kElemData, &value, true);
        return (*place)->Message(&drop);
    }

    void NewStep() { mainThread->SetUndoGroupId(++undoGroup); }

    using TModuleStart = CDomain* (*)(CDomain*);
    std::optional<TTestDomainList> domains;
    void* pictures = nullptr;
    TModuleStart start = nullptr;
    CLoom* loom = nullptr;
    CMainThread* mainThread = nullptr;
    int16_t undoGroup = 100;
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

struct TPictureFile {
    const char* path;    // in the checkout
    Fixed width, height; // the picture's size in points
};

// Every kind of picture file the translators place, each of its own size in points.
const TPictureFile kPictureFiles[] = {
    {"tests/data/pict/gradient.png", Points(6), Points(4)},
    {"tests/data/pict/grey.jpg", 0, 0},
    {"tests/data/pict/sample.tif", 0, 0},
    {"tests/data/pict/sample.bmp", 0, 0},
};

// Each picture file dropped where it is let go on a page, over its text frame and beside it:
// a frame showing the picture there, as large as the picture; one undo takes it away again.
TEST_F(PictureDrop, APictureFileDroppedOnAPageIsPlacedWhereItIsLetGo) {
    CPage* page = layout->PageAt(1);
    auto* pageDrawing = dynamic_cast<CDrawContents*>(page->Contents());
    ASSERT_NE(pageDrawing, nullptr);
    // The layout's view, and the page's place in it.
    TempRef<CLayoutView> layoutView;
    layoutView.Attach(
        new CLayoutView(document->RuntimeOnlyHome(), layout, nullptr, false, false, false));
    layoutView->SetSizeDirect(TPoint(Points(1400), Points(2000)));
    layoutView->AddRef();
    Show(layoutView.Get());
    CPageView* row = layoutView->FindPageViewOf(page);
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
            const TValue* point = place.PartCode();
            ASSERT_TRUE(point && point->Type() == kTypePoint);
            const TPoint placed = *reinterpret_cast<const TPoint*>(point->payload);
            EXPECT_EQ(placed, where.onPage);

            NewStep();
            ASSERT_EQ(ShownPictureAt(pageDrawing, where.onPage), 0);
            ASSERT_GE(Drop(place, path), 0);
            const int32_t made = ShownPictureAt(pageDrawing, where.onPage);
            ASSERT_GT(made, 0) << "a frame showing the picture where it was let go";
            TDrawObjHeader head{};
            ASSERT_TRUE(pageDrawing->ObjectHead(made, &head));
            EXPECT_GT(head.bounds.right - head.bounds.left, 0);
            EXPECT_GT(head.bounds.bottom - head.bounds.top, 0);
            if (picture.width) {
                EXPECT_EQ(head.bounds.right - head.bounds.left, picture.width);
                EXPECT_EQ(head.bounds.bottom - head.bounds.top, picture.height);
            }
            // One step: the frame goes with the first undo.
            CUndoBehavior* undo = pageDrawing->UndoBehavior();
            ASSERT_NE(undo, nullptr);
            undo->Undo();
            EXPECT_EQ(ShownPictureAt(pageDrawing, where.onPage), 0) << "undone, the frame is gone";
        }
    }
}

// Picture files dropped one after the other on a drawing of its own: each in a frame of its own
// at the point it is let go.
TEST_F(PictureDrop, APictureFileDroppedOnADrawingIsPlacedWhereItIsLetGo) {
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    RClusterItem item =
        list->CreateComponent(document, kCDrawContentsClassTag, 0, nullptr, nullptr, nullptr);
    auto* drawing = dynamic_cast<CDrawContents*>(item.ClusterHead());
    ASSERT_NE(drawing, nullptr);
    const TRect frame(0, 0, Points(600), Points(600));
    auto* view = new CDrawView(document->RuntimeOnlyHome(), drawing, 0, nullptr, &frame);
    Show(view);
    for (const TPictureFile& picture : kPictureFiles) {
        SCOPED_TRACE(picture.path);
        const std::string path = TestSourcePath(picture.path);
        bool taken = false;
        const TToken place = DropPlace(path, POINT{120, 80}, &taken);
        ASSERT_TRUE(taken);
        ASSERT_EQ(*place, static_cast<CObject*>(drawing));
        NewStep();
        ASSERT_GE(Drop(place, path), 0);
        const int32_t made = ShownPictureAt(drawing, TPoint(Points(120), Points(80)));
        ASSERT_GT(made, 0) << "a frame showing the picture where it was let go";
        // The earlier pictures stay: each drop is a frame of its own.
        EXPECT_EQ(made, drawing->Count());
    }
}

// A file that no translator makes a picture of is not taken by a drawing; a damaged picture
// file with a picture's signature is taken, and its drop fails and places nothing.
TEST_F(PictureDrop, FilesThatAreNoPictureArePlacedNowhere) {
    CPage* page = layout->PageAt(1);
    auto* pageDrawing = dynamic_cast<CDrawContents*>(page->Contents());
    ASSERT_NE(pageDrawing, nullptr);
    TempRef<CLayoutView> layoutView;
    layoutView.Attach(
        new CLayoutView(document->RuntimeOnlyHome(), layout, nullptr, false, false, false));
    layoutView->SetSizeDirect(TPoint(Points(1400), Points(2000)));
    layoutView->AddRef();
    Show(layoutView.Get());
    CPageView* row = layoutView->FindPageViewOf(page);
    ASSERT_NE(row, nullptr);
    const POINT at{(row->Location().x >> 16) + 10, (row->Location().y >> 16) + 200};

    const std::string notes = temp.path + "/notes.xyz";
    std::ofstream(notes) << "no picture\n";
    bool taken = true;
    DropPlace(notes, at, &taken);
    EXPECT_FALSE(taken) << "the page has no place for it";

    const std::string damaged = temp.path + "/damaged.png";
    std::ofstream(damaged, std::ios::binary) << "\x89PNG\r\n\x1a\n" << std::string(64, '\x5A');
    const TToken place = DropPlace(damaged, at, &taken);
    ASSERT_TRUE(taken) << "by its signature a picture";
    const int32_t before = pageDrawing->Count();
    bool failed = false;
    try {
        failed = Drop(place, damaged) < 0;
    } catch (CException* e) {
        e->Release();
        failed = true;
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(pageDrawing->Count(), before);
}

} // namespace picture_drop_test
