// The file browser's dialogs (a new panel's kind and settings, a panel's settings), the exchange
// of File > New's shortcut with the browser's, and the browser's window at sizes wider and
// narrower than its panels.
#include "core/collections/collection_interfaces.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/resources/resource_dict.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/tests/exception_expect.h"
#include "core/templates/constructor_service.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/shortcuts/shortcuts.h"
#include "runtime/hooks/ask_user_service.h"
#include "transfer/files/file_ref.h"
#include "ui/palettes/filebrowser/sp_controller.h"
#include "ui/palettes/filebrowser/sp_element_view.h"
#include "ui/palettes/filebrowser/sp_fav_controllers.h"
#include "ui/palettes/filebrowser/sp_folder_panel.h"
#include "ui/palettes/filebrowser/sp_panel.h"
#include "ui/palettes/filebrowser/sp_service.h"
#include "ui/scrolling/scroller_view.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/view_iterator.h"
#include "ui/palettes/filebrowser/sp_elements_view.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/token.h"
#include "ui/views/view_template.h"
#include "ui/views/windows/window.h"
#include "components/kernel/mivo_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace mivo_app_testing;
using namespace Sorvex;

constexpr uint32_t kPanelBoxTag = 0x17F7037;
constexpr uint32_t kScrollViewTag = 0x17F70D7;

class FileBrowserDialogTest : public MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        app->LoadComponentClasses();
        ASSERT_TRUE(CSPService::Start());
        controller.Attach(new CSPController(nullptr, nullptr));
    }
    void TearDown() override {
        Close();
        CSPService::Stop();
        MivoAppTest::TearDown();
    }
    void Close() {
        if (!controller) return;
        for (int32_t i = 0; i < controller->PanelCount(); ++i)
            controller->PanelAt(i)->Disconnect();
        controller.Clear();
    }
    // The service and the window made again from the settings file, as at the next start.
    void Restart() {
        Close();
        CSPService::Stop();
        ASSERT_TRUE(CSPService::Start());
        controller.Attach(new CSPController(nullptr, nullptr));
    }
    // The kinds and titles of the panels, in order.
    std::vector<std::string> Panels() {
        std::vector<std::string> shown;
        for (int32_t i = 0; i < controller->PanelCount(); ++i) {
            CSPPanel* panel = controller->PanelAt(i);
            CStr title;
            const bool titled = panel->GetTitle(&title);
            shown.push_back(std::to_string(panel->PanelKind()) +
                            (titled ? " " + title.ToUTF8() : std::string()));
        }
        return shown;
    }
    CSPPanel* Last() { return controller->PanelAt(controller->PanelCount() - 1); }
    static CSPFavouritePanel* Favourites(CSPPanel* panel) {
        return panel && panel->PanelKind() == kSPPanelFavourites
                   ? static_cast<CSPFavouritePanel*>(panel)
                   : nullptr;
    }
    static TDirSpec Dir(const std::string& path) {
        TDirSpec dir;
        dir.SetNativePath(path);
        return dir;
    }
    static void Answer(TRecord* record, int32_t answer) {
        TValue ended(kTypeInt16, static_cast<uintptr_t>(answer));
        record->SetElement(kElemDialogAnswer, &ended, true);
    }
    static void PutText(TRecord* record, uint32_t tag, const std::string& text) {
        TempRef<CStr> string(new CStr(text.c_str()));
        TValue typed(string.Get(), kCStrClassTag);
        record->SetElement(tag, &typed, true);
    }
    static void PutBool(TRecord* record, uint32_t tag, bool on) {
        TValue value(kTypeBoolean, uintptr_t{on ? 1u : 0u});
        record->SetElement(tag, &value, true);
    }
    static std::string Text(TRecord* record, uint32_t tag) {
        TempRef<TValue> value(record->LookupElement(tag));
        return value ? TextOf(*value.Get()) : std::string();
    }
    static void ChooseFolder(TRecord* record, const std::string& path) {
        TValue chosen;
        chosen.Set(kDirSpecValueType, reinterpret_cast<uintptr_t>(new TDirSpec(Dir(path))));
        record->SetElement(kElemChosenFolder, &chosen, true);
    }

    TempRef<CSPController> controller;
};

// A new favourites panel through the dialogs: its kind, then its settings. The settings the
// user gave stand in the panel's entry and come back at the next start; Back goes to the kind
// again, Cancel makes nothing.
TEST_F(FileBrowserDialogTest, ANewFavouritesPanelKeepsItsDialogsSettingsAcrossARestart) {
    const std::vector<std::string> before = Panels();
    ASSERT_EQ(before, (std::vector<std::string>{"5", "6", "7 Favourites"}));
    TAskedQuestions asked;
    int32_t settings = 0;
    asked.answer = [&](uint32_t question, TRecord* record) {
        if (question == kSPNewPanelDialog) {
            Answer(record, kSPAnswerFavourites);
        } else if (question == kSPNewFavouritesDialog) {
            ++settings;
            // The new panel's first settings: numbered name, both sections shown.
            if (settings == 1) {
                EXPECT_EQ(Text(record, kPropSPName), "Favourites 1");
                TempRef<TValue> shown(record->LookupElement(kPropSPShowStationery));
                EXPECT_TRUE(shown && shown->GetBoolean());
                Answer(record, kSPAnswerBack);
                return;
            }
            PutText(record, kPropSPName, "Letters");
            PutBool(record, kPropSPShowStationery, false);
            Answer(record, kSPAnswerOK);
        }
    };
    controller->RunNewPanel();
    EXPECT_EQ(settings, 2);
    // Kind, settings (Back), kind, settings (OK).
    ASSERT_EQ(asked.asked.size(), 4u);
    EXPECT_EQ(asked.asked[2].first, kSPNewPanelDialog);
    // After the last favourites panel.
    EXPECT_EQ(Panels(), (std::vector<std::string>{"5", "6", "7 Favourites", "7 Letters"}));
    CSPFavouritePanel* letters = Favourites(Last());
    ASSERT_NE(letters, nullptr);
    EXPECT_TRUE(letters->Documents()->IsShown());
    EXPECT_FALSE(letters->Stationery()->IsShown());

    // Cancel in the kind dialog makes nothing.
    asked.answer = [&](uint32_t, TRecord*) { Cancel(); };
    controller->RunNewPanel();
    EXPECT_EQ(controller->PanelCount(), 4);

    Restart();
    EXPECT_EQ(Panels(), (std::vector<std::string>{"5", "6", "7 Favourites", "7 Letters"}));
    letters = Favourites(Last());
    ASSERT_NE(letters, nullptr);
    EXPECT_TRUE(letters->Documents()->IsShown());
    EXPECT_FALSE(letters->Stationery()->IsShown());
}

// A panel's settings: the dialog shows the panel's own and edits a copy; a name left empty
// asks again, Cancel keeps everything, OK renames and shows or hides the sections, and the
// settings file keeps it.
TEST_F(FileBrowserDialogTest, APanelsSettingsRenameItAndHideItsSectionsOnlyOnOK) {
    CSPFavouritePanel* panel = Favourites(Last());
    ASSERT_NE(panel, nullptr);
    panel->Documents()->ShowSection(true);
    ASSERT_TRUE(panel->Documents()->IsShown());
    TAskedQuestions asked;
    struct TStep {
        std::string name;
        bool documents;
        int32_t answer;
    };
    std::vector<TStep> steps = {{"", false, kSPAnswerOK}, {"Mail", false, kSPAnswerCancel}};
    size_t step = 0;
    std::vector<std::string> shownNames;
    asked.answer = [&](uint32_t question, TRecord* record) {
        ASSERT_EQ(question, kSPFavouritesDialog);
        shownNames.push_back(Text(record, kPropSPName));
        const TStep& s = steps[std::min(step++, steps.size() - 1)];
        PutText(record, kPropSPName, s.name);
        PutBool(record, kPropSPShowDocuments, s.documents);
        if (s.answer == kSPAnswerCancel) Cancel();
        Answer(record, s.answer);
    };
    EXPECT_EQ(controller->RunPanelSettings(panel, nullptr), TSPDialogEnd::kCancelled);
    // The empty name came back: the second showing holds it, and the copy went with Cancel.
    EXPECT_EQ(shownNames, (std::vector<std::string>{"Favourites", ""}));
    EXPECT_FALSE(panel->Editing());
    CStr title;
    ASSERT_TRUE(panel->GetTitle(&title));
    EXPECT_EQ(title.ToUTF8(), "Favourites");
    EXPECT_TRUE(panel->Documents()->IsShown());
    EXPECT_EQ(controller->ActivePanel(), panel);

    steps = {{"Mail", false, kSPAnswerOK}};
    step = 0;
    EXPECT_EQ(controller->RunPanelSettings(panel, nullptr), TSPDialogEnd::kDone);
    ASSERT_TRUE(panel->GetTitle(&title));
    EXPECT_EQ(title.ToUTF8(), "Mail");
    EXPECT_FALSE(panel->Documents()->IsShown());
    bool transient = false;
    EXPECT_EQ(panel->Configuration()->KindFor(SPKey(kSPKeyDocuments), &transient),
              kCollectionKindNone);

    Restart();
    panel = Favourites(Last());
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->GetTitle(&title));
    EXPECT_EQ(title.ToUTF8(), "Mail");
    EXPECT_FALSE(panel->Documents()->IsShown());
}

// A folder panel through the kind dialog takes the folder's name; its settings change the
// name and, by the chooser or a typed path, the folder; a path that names no folder is
// refused and the dialog asks again. The settings file keeps name and folder.
TEST_F(FileBrowserDialogTest, AFolderPanelsNameAndFolderComeFromItsDialogs) {
    const std::string first = temp.path + "/Reports", second = temp.path + "/Archive",
                      third = temp.path + "/Later";
    for (const std::string& path : {first, second, third})
        fs::create_directories(path);
    TAskedQuestions asked;
    asked.answer = [&](uint32_t question, TRecord* record) {
        if (question == kSPNewPanelDialog) Answer(record, kSPAnswerFolder);
        if (question == kQuestionChooseFolder) ChooseFolder(record, first);
    };
    controller->RunNewPanel();
    ASSERT_EQ(Last()->PanelKind(), kSPPanelFolder);
    auto* panel = static_cast<CSPFolderPanel*>(Last());
    CStr title;
    ASSERT_TRUE(panel->GetTitle(&title));
    EXPECT_EQ(title.ToUTF8(), "Reports");

    // Choose… (the chooser answers the second folder), a typed path that is no folder, then
    // the third folder typed and a new name with OK.
    std::vector<std::string> shownFolders;
    int32_t showing = 0;
    asked.answer = [&](uint32_t question, TRecord* record) {
        if (question == kQuestionChooseFolder) {
            ChooseFolder(record, second);
            return;
        }
        ASSERT_EQ(question, kSPFolderDialog);
        shownFolders.push_back(Text(record, kPropSPEditedFolder));
        switch (showing++) {
        case 0:
            Answer(record, kSPAnswerChooseFolder);
            break;
        case 1:
            PutText(record, kPropSPEditedFolder, temp.path + "/None");
            Answer(record, kSPAnswerOK);
            break;
        default:
            PutText(record, kPropSPName, "Old reports");
            PutText(record, kPropSPEditedFolder, third);
            Answer(record, kSPAnswerOK);
        }
    };
    EXPECT_EQ(controller->RunPanelSettings(panel, nullptr), TSPDialogEnd::kDone);
    ASSERT_EQ(shownFolders.size(), 3u);
    EXPECT_NE(shownFolders[0].find("Reports"), std::string::npos);
    EXPECT_NE(shownFolders[1].find("Archive"), std::string::npos); // the chooser's
    EXPECT_NE(shownFolders[2].find("Archive"), std::string::npos); // the wrong path refused
    ASSERT_TRUE(panel->GetTitle(&title));
    EXPECT_EQ(title.ToUTF8(), "Old reports");
    EXPECT_TRUE(panel->FolderSpec() == Dir(third));

    Restart();
    ASSERT_EQ(Last()->PanelKind(), kSPPanelFolder);
    panel = static_cast<CSPFolderPanel*>(Last());
    ASSERT_TRUE(panel->GetTitle(&title));
    EXPECT_EQ(title.ToUTF8(), "Old reports");
    EXPECT_TRUE(panel->FolderSpec() == Dir(third));
}

// The create-element message makes only favourites and folder panels; the dialog's kind
// likewise.
TEST_F(FileBrowserDialogTest, OnlyFavouritesAndFolderPanelsAreMadeByMessage) {
    TMessage other(kMsgCreateElement, nullptr);
    TValue kind(kTypeTag, uintptr_t{kCSPMRUPanelClassTag});
    other.SetElement(kElemElementClass, &kind, true);
    EXPECT_EQ(controller->CreatePanelMessage(&other), static_cast<int32_t>(0x8007D058));
    EXPECT_ERROR_STATUS(controller->SetDialogKind(kCSPMRUPanelClassTag), kStatusSPBadDialogKind);
    EXPECT_EQ(controller->PanelCount(), 3);
}

// With "OpenVestrelForNew" set, the collected shortcuts give Ctrl+N to the browser and the
// browser's Ctrl+Shift+N to New; without it each keeps its own, both ways as often as the
// switch changes.
TEST_F(FileBrowserDialogTest, FileNewsShortcutGoesToTheBrowserWhileItOpensForNew) {
    TResourceDict::LoadDict();
    struct TFree {
        ~TFree() { TResourceDict::FreeDict(); }
    } freeDict;
    CSPService* service = CSPService::Current();
    ASSERT_TRUE(service->OpenForNew());
    const auto commandOf = [](CShortcuts* table, uint8_t modifiers) {
        for (int32_t i = 1; i <= table->Count(); ++i) {
            const TShortcutRecord r = table->RecordAt(i);
            if (r.key == 'N' && r.modifiers == modifiers) return r.command;
        }
        return uint32_t{0};
    };
    constexpr uint8_t kCtrl = 0x10, kCtrlShift = 0x12;
    struct TCase {
        bool openForNew;
        uint32_t ctrlN, ctrlShiftN;
    };
    const TCase cases[] = {{true, kCmdSPOpenBrowser, kCmdSPNewDocument},
                           {false, kCmdSPNewDocument, kCmdSPOpenBrowser},
                           {true, kCmdSPOpenBrowser, kCmdSPNewDocument}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.openForNew);
        TValue on(kTypeBoolean, uintptr_t{c.openForNew ? 1u : 0u});
        service->SetProperty(kPropSPOpenForNew, &on, nullptr);
        TempRef<CShortcuts> table(new CShortcuts(nullptr, nullptr, 0));
        table->Collect();
        EXPECT_EQ(commandOf(table.Get(), kCtrl), c.ctrlN);
        EXPECT_EQ(commandOf(table.Get(), kCtrlShift), c.ctrlShiftN);
        // The application's own table follows the switch at once.
        if (CShortcuts* global = app->GlobalShortcuts()) {
            EXPECT_EQ(commandOf(global, kCtrl), c.ctrlN);
            EXPECT_EQ(commandOf(global, kCtrlShift), c.ctrlShiftN);
        }
    }
    // A list without one of the two is left as it is.
    TempRef<CShortcuts> alone(new CShortcuts(nullptr, nullptr, 0));
    alone->AddShortcut('N', kCtrl, kCmdSPNewDocument);
    EXPECT_FALSE(CSPService::ExchangeShortcuts(alone.Get()));
    EXPECT_EQ(commandOf(alone.Get(), kCtrl), kCmdSPNewDocument);
}

// The browser's window from its template at sizes wider and narrower than its panels: the
// tiles wrap at the width, the box is as tall as its panels (at least as the window) and
// scrolls only as far as they reach; the window's new size reaches the box.
TEST_F(FileBrowserDialogTest, TheBrowsersPanelsWrapAndScrollAtTheWindowsSize) {
    Close();
    TResourceDict::LoadDict();
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
        registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
    auto* views = static_cast<IConstructorService*>(
        factories->CreateInstance(kConstructorServiceId, nullptr, IID_IConstructorService));
    IConstructorService* previous = ExchangeViewFactory(views);
    {
        TempRef<CWindow> window(
            CWindow::CreateFromTemplate(kSPWindowTemplate, nullptr, nullptr, 0, nullptr));
        ASSERT_TRUE(window);
        CView* box = window->FindSubViewWithTag(kPanelBoxTag, nullptr, 0);
        CView* found = window->FindSubViewWithTag(kScrollViewTag, nullptr, 0);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(CObject::IsA(found, kCScrollerViewClassTag));
        auto* scroller = static_cast<CScrollerView*>(found);
        CView* frame = scroller->SuperView();
        ASSERT_NE(frame, nullptr);
        CView* newWith = nullptr;
        {
            TViewIterator* it = box->SubViews(0, nullptr);
            it->PlusPlus(&newWith);
            it->Release();
        }
        ASSERT_NE(newWith, nullptr);
        // The rows of the new-document tiles: their distinct tops.
        const auto rows = [&] {
            std::vector<Fixed> tops;
            TViewIterator* it = newWith->SubViews(0, nullptr);
            CView* tile = nullptr;
            while (it && it->PlusPlus(&tile))
                if (std::find(tops.begin(), tops.end(), tile->Location().y) == tops.end())
                    tops.push_back(tile->Location().y);
            if (it) it->Release();
            return static_cast<int32_t>(tops.size());
        };
        const int32_t kinds =
            static_cast<int32_t>(CSPService::Current()->Controller()->ComponentKinds().size());
        ASSERT_GE(kinds, 2);

        // Wider and taller than the panels: one row, nothing to scroll.
        frame->Resize(0, 0, IntToFixed(1200), IntToFixed(900), 0);
        EXPECT_EQ(rows(), 1);
        EXPECT_EQ(box->Size().x, scroller->Size().x);
        EXPECT_EQ(box->Size().y, IntToFixed(900));
        EXPECT_FALSE(scroller->ScrollTo(kScrollAxisV, 200));
        EXPECT_EQ(scroller->Position(kScrollAxisV), 0);

        // Narrower and lower: a tile a row, the box taller than the window, scrolled to its
        // end at most.
        frame->Resize(0, 0, IntToFixed(100), IntToFixed(150), 0);
        EXPECT_EQ(rows(), kinds);
        EXPECT_GT(box->Size().y, IntToFixed(150));
        EXPECT_FLOAT_EQ(scroller->Extent(kScrollAxisV), static_cast<float>(box->Size().y) / 65536);
        EXPECT_TRUE(scroller->ScrollTo(kScrollAxisV, 100000));
        const int32_t end = (box->Size().y >> 16) - 150;
        EXPECT_EQ(scroller->Position(kScrollAxisV), end);
        EXPECT_EQ(box->Location().y, IntToFixed(-end));

        // Wider again: the scrolled position comes back within the shorter box.
        frame->Resize(0, 0, IntToFixed(1200), IntToFixed(150), 0);
        EXPECT_EQ(rows(), 1);
        EXPECT_LE(scroller->Position(kScrollAxisV),
                  std::max<int32_t>((box->Size().y >> 16) - 150, 0));

        // The window's own new size reaches the frame, which fills it.
        const TPoint was = window->Size();
        window->Resize(0, 0, IntToFixed(300), IntToFixed(400), 0);
        EXPECT_FALSE(window->Size() == was);
        EXPECT_EQ(frame->Size(), window->Size());
        window->CloseWindow(0);
    }
    if (IConstructorService* ours = ExchangeViewFactory(previous)) ours->Release();
    TResourceDict::FreeDict();
}

// A drag that carries a tile, as the program's drags do: it notes what the target takes.
class TTileDrag final : public CObject, public IDropTypes, public IDropAcceptance {
public:
    explicit TTileDrag(CSPElementView* t) : tile(t) {}
    const TTypesArray* DropTypes() const override { return nullptr; }
    IVLUnknown* DraggedObject() const override { return tile ? tile->UnknownInterface() : nullptr; }
    void AcceptDropType(int32_t, bool) override {}
    void AcceptSourceSel() override { accepted = true; }
    void SetTargetDrop() override { targetDrop = true; }
    void SetCantMove(bool on) override { copies = on; }
    void SetDefaultIsCopy(bool on) override { copies = on; }
    void SetCurrentDropData(const TValue*) override {}
    bool DragStartPoint(TPoint*) const override { return false; }
    CObject* SourceDocument() const override { return nullptr; }
    CSPElementView* tile;
    bool accepted = false, targetDrop = false, copies = false;
};

std::vector<std::string> Names(CSPFavFilesController* section) {
    std::vector<std::string> names;
    TViewIterator* it = section->SectionView()->SubViews(0, nullptr);
    CView* tile = nullptr;
    while (it && it->PlusPlus(&tile))
        names.push_back(static_cast<CSPElementView*>(tile)->Label().ToUTF8());
    if (it) it->Release();
    return names;
}

// Tiles dragged onto a favourites panel: the gap nearest the pointer is the drop's place; a
// file of another panel is copied there, one of the section moves there, a tile next to its
// own place targets nothing, and the templates take no other files. The order stays in the
// settings.
TEST_F(FileBrowserDialogTest, FilesDraggedOntoAFavouritesPanelLandAtTheNearestGap) {
    std::vector<TempRef<IFileReference>> files;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        const std::string path = temp.path + "/" + name;
        std::ofstream(path) << "text";
        TFileSpec spec;
        spec.SetNativePath(path);
        files.emplace_back(NewFileReference(spec));
    }
    CSPFavouritePanel* panel = Favourites(Last());
    ASSERT_NE(panel, nullptr);
    TempRef<CView> view(panel->CreatePanelView(nullptr));
    CSPFavFilesController* documents = panel->Documents();
    documents->AddFile(files[0].Get(), -1);
    documents->AddFile(files[1].Get(), -1);
    CSPElementsView::FlowPanelView(view.Get(), IntToFixed(400));
    CSPElementsView* grid = documents->SectionView();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(Names(documents), (std::vector<std::string>{"a.txt", "b.txt"}));
    // A tile of the recent files, c.txt.
    auto* recent = static_cast<CSPGridPanel*>(controller->PanelAt(1));
    TempRef<CSPFileView> other(new CSPFileView(nullptr, recent, files[2].Get(), 1, false));

    // The test of a drag at the point and, when it targets a place, the drop there.
    const auto dragTo = [&](CSPElementView* tile, CSPFavFilesController* section, Fixed x) {
        TTileDrag drag(tile);
        TViewHitTest test;
        test.message = kHitTestDrag;
        test.dragger = &drag;
        test.point = TPoint(x, IntToFixed(10));
        TValue answer;
        test.result = &answer;
        bool hit = false, goOn = true;
        section->SectionView()->DoHitTest(&test, &hit, &goOn);
        if (!hit) return std::string("none");
        EXPECT_TRUE(drag.accepted && drag.targetDrop);
        // The place's insertion line shows while the drag hovers, within the grid's width.
        CSPElementsView* into = section->SectionView();
        IHitHiliter* hiliter = into->AcquireHitHiliter(nullptr, &answer);
        EXPECT_NE(hiliter, nullptr);
        if (hiliter) {
            hiliter->Show();
            EXPECT_EQ(into->Insertion(), static_cast<int32_t>(answer.payload));
            const TLine line = into->InsertionLine(into->Insertion());
            EXPECT_GE(line.x1, IntToFixed(3));
            EXPECT_LE(line.x1, into->Size().x);
            hiliter->Hide();
            EXPECT_EQ(into->Insertion(), 0);
            hiliter->Release();
        }
        TToken target;
        section->SectionView()->GetHitToken(&target, answer);
        TMessage drop(0xAE814, nullptr);
        drop.AddElement(kElemDirectObject, &target, true);
        TValue carried(&drag, 0xAE852);
        drop.AddElement(0xAE817, &carried, true);
        EXPECT_EQ(section->Message(&drop), 0);
        return std::string(drag.copies ? "copied " : "moved ") + std::to_string(answer.payload);
    };
    // Right of b's right edge: after the second tile.
    EXPECT_EQ(dragTo(other.Get(), documents, IntToFixed(170)), "copied 3");
    EXPECT_EQ(Names(documents), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    CSPElementView* a = nullptr;
    {
        TViewIterator* it = grid->SubViews(0, nullptr);
        CView* first = nullptr;
        it->PlusPlus(&first);
        it->Release();
        a = static_cast<CSPElementView*>(first);
    }
    // Next to its own place a tile targets nothing; at the end it moves there.
    EXPECT_EQ(dragTo(a, documents, IntToFixed(2)), "none");
    EXPECT_EQ(dragTo(a, documents, IntToFixed(80)), "none");
    CSPElementsView::FlowPanelView(view.Get(), IntToFixed(400));
    EXPECT_EQ(dragTo(a, documents, IntToFixed(250)), "moved 4");
    EXPECT_EQ(Names(documents), (std::vector<std::string>{"b.txt", "c.txt", "a.txt"}));
    // The templates take no text file.
    panel->Stationery()->ShowSection(true);
    CSPElementsView::FlowPanelView(view.Get(), IntToFixed(400));
    EXPECT_EQ(dragTo(other.Get(), panel->Stationery(), IntToFixed(10)), "none");
    view.Clear();
    other.Clear();

    Restart();
    panel = Favourites(Last());
    ASSERT_NE(panel, nullptr);
    view.Attach(panel->CreatePanelView(nullptr));
    EXPECT_EQ(Names(panel->Documents()), (std::vector<std::string>{"b.txt", "c.txt", "a.txt"}));
}

// A tile's "Move to" another favourites panel takes the file into that panel and out of its
// own; a template lands among the templates there.
TEST_F(FileBrowserDialogTest, MoveToTakesAFileIntoAnotherFavouritesPanel) {
    std::vector<TempRef<IFileReference>> files;
    for (const char* name : {"a.txt", "Form.vlt"}) {
        const std::string path = temp.path + "/" + name;
        std::ofstream(path) << "text";
        TFileSpec spec;
        spec.SetNativePath(path);
        files.emplace_back(NewFileReference(spec));
    }
    CSPFavouritePanel* first = Favourites(Last());
    ASSERT_NE(first, nullptr);
    TempRef<CView> view(first->CreatePanelView(nullptr));
    first->AddFavouriteFile(files[0].Get());
    first->AddFavouriteFile(files[1].Get());
    ASSERT_EQ(first->Documents()->Count(), 1);
    ASSERT_EQ(first->Stationery()->Count(), 1);
    const auto tileOf = [](CSPFavFilesController* section) {
        TViewIterator* it = section->SectionView()->SubViews(0, nullptr);
        CView* tile = nullptr;
        it->PlusPlus(&tile);
        it->Release();
        return static_cast<CSPFileView*>(tile);
    };

    TRecord settings(0);
    TempRef<CStr> name(new CStr("Mail"));
    TValue nameValue(name.Get(), kTypeCStr);
    settings.SetElement(kPropSPName, &nameValue, true);
    CSPFavouritePanel* second =
        Favourites(controller->CreatePanel(kSPFavouritePanelKind, &settings));
    ASSERT_NE(second, nullptr);

    TempRef<CSPFileView> document(tileOf(first->Documents()));
    document->AddRef();
    controller->MoveFileToPanel(document.Get(), second, first);
    TempRef<CSPFileView> form(tileOf(first->Stationery()));
    form->AddRef();
    controller->MoveFileToPanel(form.Get(), second, first);
    EXPECT_EQ(first->Documents()->Count(), 0);
    EXPECT_EQ(first->Stationery()->Count(), 0);
    EXPECT_GE(second->Documents()->IndexOfFile(files[0].Get()), 0);
    EXPECT_GE(second->Stationery()->IndexOfFile(files[1].Get()), 0);
    document.Clear();
    form.Clear();
    view.Clear();
}

// In the browser's window every change of a panel shows the panels anew, with new tiles: a
// move still takes the file out of its own panel.
TEST_F(FileBrowserDialogTest, MoveToInTheWindowTakesTheFileOutOfItsPanel) {
    Close();
    const std::string path = temp.path + "/a.txt";
    std::ofstream(path) << "text";
    TFileSpec spec;
    spec.SetNativePath(path);
    TempRef<IFileReference> file(NewFileReference(spec));
    TResourceDict::LoadDict();
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    TempRef<ISorvexFactoryService> factories(static_cast<ISorvexFactoryService*>(
        registry->AcquireService(kClassFactoryServiceId, IID_ISorvexFactoryService)));
    auto* views = static_cast<IConstructorService*>(
        factories->CreateInstance(kConstructorServiceId, nullptr, IID_IConstructorService));
    IConstructorService* previous = ExchangeViewFactory(views);
    {
        TempRef<CWindow> window(
            CWindow::CreateFromTemplate(kSPWindowTemplate, nullptr, nullptr, 0, nullptr));
        ASSERT_TRUE(window);
        CSPController* shown = CSPService::Current()->Controller();
        ASSERT_NE(shown, nullptr);
        ASSERT_NE(shown->PanelBox(), nullptr);
        CSPFavouritePanel* first = shown->CurrentFavouritesPanel();
        ASSERT_NE(first, nullptr);
        first->AddFavouriteFile(file.Get());
        TRecord settings(0);
        TempRef<CStr> name(new CStr("Mail"));
        TValue nameValue(name.Get(), kTypeCStr);
        settings.SetElement(kPropSPName, &nameValue, true);
        CSPFavouritePanel* second =
            Favourites(shown->CreatePanel(kSPFavouritePanelKind, &settings));
        ASSERT_NE(second, nullptr);
        CSPElementsView* grid = first->Documents()->SectionView();
        ASSERT_NE(grid, nullptr);
        CView* tile = nullptr;
        {
            TViewIterator* it = grid->SubViews(0, nullptr);
            it->PlusPlus(&tile);
            it->Release();
        }
        ASSERT_TRUE(CObject::IsA(tile, kCSPFileViewClassTag));
        tile->AddRef();
        TempRef<CSPFileView> moved(static_cast<CSPFileView*>(tile));
        shown->MoveFileToPanel(moved.Get(), second, first);
        EXPECT_EQ(first->Documents()->Count(), 0);
        EXPECT_GE(second->Documents()->IndexOfFile(file.Get()), 0);
        moved.Clear();
        window->CloseWindow(0);
    }
    if (IConstructorService* ours = ExchangeViewFactory(previous)) ours->Release();
    TResourceDict::FreeDict();
}

// Whether the call fails with a range error.
template <typename F>
bool ThrowsRange(F&& call) {
    try {
        call();
    } catch (CException* e) {
        const bool range = e->IsA(kCRangeExceptionClassTag);
        e->Release();
        return range;
    }
    return false;
}

// The labels of a section's tiles, in order.
std::vector<std::string> Labels(CSPFavElementControllerBase* section) {
    std::vector<std::string> names;
    TViewIterator* it = section->SectionView()->SubViews(0, nullptr);
    CView* tile = nullptr;
    while (it && it->PlusPlus(&tile))
        names.push_back(static_cast<CSPElementView*>(tile)->Label().ToUTF8());
    if (it) it->Release();
    return names;
}

// The new-documents section of a favourites panel: its kinds stand in the panel's entry in
// their order, a tile per kind the program offers; kinds added, moved by a drag of their tile,
// removed and the section hidden (its entry gone) and shown again come back at the next start.
TEST_F(FileBrowserDialogTest, TheNewDocumentsSectionKeepsItsKindsInOrder) {
    const std::vector<TSPComponentKind> kinds = controller->ComponentKinds();
    ASSERT_GE(kinds.size(), 2u);
    // Two kinds the program offers and one it does not.
    const uint32_t a = kinds[0].tag, b = kinds[1].tag, gone = 0x7777042;
    const std::string aName = kinds[0].name.ToUTF8(), bName = kinds[1].name.ToUTF8();
    CSPFavouritePanel* panel = Favourites(Last());
    ASSERT_NE(panel, nullptr);
    TempRef<CView> view(panel->CreatePanelView(nullptr));
    CSPFavNewWithController* newWith = panel->NewWith();
    ASSERT_NE(newWith, nullptr);
    // The program's favourites panel has no such section at first.
    EXPECT_FALSE(newWith->IsShown());
    EXPECT_TRUE(newWith->SectionView()->SuperView()->IsHidden());
    newWith->AddComponent(a, -1);
    newWith->AddComponent(b, 0);
    // A kind the program does not offer keeps its place without a tile.
    newWith->AddComponent(gone, 1);
    EXPECT_TRUE(newWith->IsShown());
    EXPECT_FALSE(newWith->SectionView()->SuperView()->IsHidden());
    EXPECT_EQ(newWith->Components(), (std::vector<uint32_t>{b, gone, a}));
    EXPECT_EQ(Labels(newWith), (std::vector<std::string>{bName, aName}));
    // The kind asked for by its tag, and switched off and on again through the property.
    TValue kind(kTypeTag, b), answer;
    ASSERT_EQ(newWith->GetProperty(kPropSPComponentShown, &answer, &kind, false), 0);
    EXPECT_TRUE(answer.GetBoolean());
    TValue off(kTypeBoolean, uintptr_t{0}), on(kTypeBoolean, uintptr_t{1});
    EXPECT_EQ(newWith->SetProperty(kPropSPComponentShown, &off, &kind), 0x3C028);
    EXPECT_EQ(newWith->SetProperty(kPropSPComponentShown, &off, &kind), 0);
    EXPECT_EQ(Labels(newWith), (std::vector<std::string>{aName}));
    EXPECT_EQ(newWith->SetProperty(kPropSPComponentShown, &on, &kind), 0x3C028);
    EXPECT_EQ(newWith->Components(), (std::vector<uint32_t>{gone, a, b}));
    EXPECT_EQ(Labels(newWith), (std::vector<std::string>{aName, bName}));

    // The last tile dragged to the front of its own section moves there, tile and entry alike.
    CSPElementsView::FlowPanelView(view.Get(), IntToFixed(400));
    CView* last = nullptr;
    {
        TViewIterator* it = newWith->SectionView()->SubViews(0, nullptr);
        CView* tile = nullptr;
        while (it->PlusPlus(&tile))
            last = tile;
        it->Release();
    }
    ASSERT_TRUE(CObject::IsA(last, kCSPComponentViewClassTag));
    TTileDrag drag(static_cast<CSPElementView*>(last));
    TViewHitTest test;
    test.message = kHitTestDrag;
    test.dragger = &drag;
    test.point = TPoint(IntToFixed(2), IntToFixed(10));
    TValue place;
    test.result = &place;
    bool hit = false, goOn = true;
    newWith->SectionView()->DoHitTest(&test, &hit, &goOn);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(drag.accepted);
    EXPECT_FALSE(drag.copies);
    TToken target;
    newWith->SectionView()->GetHitToken(&target, place);
    TMessage drop(0xAE814, nullptr);
    drop.AddElement(kElemDirectObject, &target, true);
    TValue carried(&drag, 0xAE852);
    drop.AddElement(0xAE817, &carried, true);
    EXPECT_EQ(newWith->Message(&drop), 0);
    EXPECT_EQ(newWith->Components(), (std::vector<uint32_t>{b, gone, a}));
    EXPECT_EQ(Labels(newWith), (std::vector<std::string>{bName, aName}));
    // A file's tile is refused by the section.
    const std::string path = temp.path + "/a.txt";
    std::ofstream(path) << "text";
    TFileSpec spec;
    spec.SetNativePath(path);
    TempRef<IFileReference> file(NewFileReference(spec));
    TempRef<CSPFileView> fileTile(new CSPFileView(nullptr, nullptr, file.Get(), 1, false));
    TTileDrag fileDrag(fileTile.Get());
    EXPECT_FALSE(newWith->AcceptDrag(&fileDrag, fileTile.Get(), 0));

    // Removing a tile removes its kind; the kind no tile shows stays.
    TViewIterator* it = newWith->SectionView()->SubViews(0, nullptr);
    CView* first = nullptr;
    it->PlusPlus(&first);
    it->Release();
    EXPECT_EQ(newWith->RemoveElement(static_cast<CSPElementView*>(first)), 0);
    EXPECT_EQ(newWith->Components(), (std::vector<uint32_t>{gone, a}));
    EXPECT_EQ(newWith->RemoveElement(fileTile.Get()), static_cast<int32_t>(0x8007D048));
    ASSERT_TRUE(CSPService::Current()->SaveSettings());
    view.Clear();
    fileTile.Clear();

    Restart();
    panel = Favourites(Last());
    ASSERT_NE(panel, nullptr);
    view.Attach(panel->CreatePanelView(nullptr));
    newWith = panel->NewWith();
    EXPECT_EQ(newWith->Components(), (std::vector<uint32_t>{gone, a}));
    EXPECT_EQ(Labels(newWith), (std::vector<std::string>{aName}));
    // Kept kinds keep their place, new ones join at the end, the others go.
    EXPECT_FALSE(newWith->SetComponents({b, a}));
    EXPECT_EQ(newWith->Components(), (std::vector<uint32_t>{a, b}));
    EXPECT_EQ(Labels(newWith), (std::vector<std::string>{aName, bName}));
    // Hidden, the section's entry goes; shown again, it starts empty.
    EXPECT_TRUE(newWith->HideSection());
    EXPECT_FALSE(newWith->HideSection());
    bool transient = false;
    EXPECT_NE(panel->Configuration()->KindFor(SPKey(kSPKeyComponents), &transient),
              kCollectionKindArray);
    EXPECT_TRUE(Labels(newWith).empty());
    EXPECT_TRUE(newWith->SectionView()->SuperView()->IsHidden());
    EXPECT_TRUE(newWith->SetComponents({}));
    EXPECT_TRUE(newWith->IsShown());
    EXPECT_TRUE(newWith->Components().empty());
    // The create-element message of kinds: each joins once at the end.
    TValueList sent;
    TValue kindB(kTypeTag, b), kindA(kTypeTag, a), kindBAgain(kTypeTag, b);
    sent.AddElement(&kindB, true);
    sent.AddElement(&kindA, true);
    sent.AddElement(&kindBAgain, true);
    TMessage create(0x7D034, nullptr);
    TValue kindClass(kTypeTag, 0x145101Au);
    create.SetElement(0x7D047, &kindClass, true);
    create.SetElement(0x7D017, &sent, true);
    EXPECT_EQ(panel->CreateElementMessage(&create), 0);
    EXPECT_EQ(newWith->Components(), (std::vector<uint32_t>{b, a}));
    TValue otherClass(kTypeTag, 0x1234u);
    create.SetElement(0x7D047, &otherClass, true);
    EXPECT_EQ(panel->CreateElementMessage(&create), static_cast<int32_t>(0x8007D058));
}

// The recent files' section of a favourites panel shows the newest files of the program's
// recent list, as many as its count: a file opened goes to the front, a file removed from the
// section leaves the program's list, and the section hidden drops its count from the entry.
TEST_F(FileBrowserDialogTest, TheRecentSectionShowsTheNewestFilesAndFollowsTheList) {
    CSPService* service = CSPService::Current();
    service->SetRecentLimit(10);
    const auto open = [&](const std::string& name) {
        const std::string path = temp.path + "/" + name;
        if (!fs::exists(path)) std::ofstream(path) << "text";
        TFileSpec spec;
        spec.SetNativePath(path);
        service->AddFile(&spec);
        app->DeliverNotifications(); // the service's change notices reach its observers
    };
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        open(name);
    CSPFavouritePanel* panel = Favourites(Last());
    ASSERT_NE(panel, nullptr);
    TempRef<CView> view(panel->CreatePanelView(nullptr));
    CSPFavMRUController* recent = panel->Recent();
    ASSERT_NE(recent, nullptr);
    EXPECT_FALSE(recent->IsShown());
    EXPECT_TRUE(Labels(recent).empty());
    EXPECT_TRUE(recent->ShowRecent(true, 2));
    EXPECT_FALSE(recent->ShowRecent(true, 2));
    EXPECT_EQ(Labels(recent), (std::vector<std::string>{"d.txt", "c.txt"}));
    EXPECT_EQ(panel->RecentShown(), 2);
    // Opening a file the list has brings it to the front; the service tells the section.
    open("a.txt");
    EXPECT_EQ(Labels(recent), (std::vector<std::string>{"a.txt", "d.txt"}));
    open("e.txt");
    EXPECT_EQ(Labels(recent), (std::vector<std::string>{"e.txt", "a.txt"}));
    // Removing a tile takes its file out of the program's list.
    TViewIterator* it = recent->SectionView()->SubViews(0, nullptr);
    CView* first = nullptr;
    it->PlusPlus(&first);
    it->Release();
    EXPECT_EQ(recent->RemoveElement(static_cast<CSPElementView*>(first)), 0);
    app->DeliverNotifications();
    TempRef<IFileReference> newest(service->AcquireRecentReference(0));
    TempRef<CStr> newestName(newest ? newest->AcquireDisplayName() : nullptr);
    ASSERT_TRUE(newestName);
    EXPECT_EQ(newestName->ToUTF8(), "a.txt");
    EXPECT_EQ(Labels(recent), (std::vector<std::string>{"a.txt", "d.txt"}));
    // A file that is gone shows dimmed until the list drops it.
    fs::remove(temp.path + "/d.txt");
    recent->Refill();
    it = recent->SectionView()->SubViews(0, nullptr);
    CView* tile = nullptr;
    it->PlusPlus(&tile);
    it->PlusPlus(&tile);
    it->Release();
    EXPECT_TRUE(static_cast<CSPFileView*>(tile)->Disabled());
    // More tiles than files: only the files there are.
    EXPECT_TRUE(recent->ShowRecent(true, 20));
    EXPECT_EQ(Labels(recent).size(), static_cast<size_t>(service->RecentCount()));
    EXPECT_TRUE(recent->ShowRecent(false, 0));
    EXPECT_FALSE(recent->ShowRecent(false, 0));
    EXPECT_TRUE(Labels(recent).empty());
    bool transient = false;
    EXPECT_NE(panel->Configuration()->KindFor(SPKey(kSPKeyMRUCount), &transient),
              kCollectionKindInteger);
    // Disconnected, the section no longer follows the list.
    EXPECT_TRUE(recent->ShowRecent(true, 3));
    recent->Disconnect();
    open("f.txt");
    EXPECT_NE(Labels(recent).front(), "f.txt");
}

// A favourites panel's count of recent files: 4 without one, 0 to 20, and a count above the
// service's recent limit raises the limit.
TEST_F(FileBrowserDialogTest, APanelsRecentCountStaysInRangeAndRaisesTheServicesLimit) {
    CSPService* service = CSPService::Current();
    service->SetRecentLimit(6);
    CSPFavouritePanel* panel = Favourites(Last());
    ASSERT_NE(panel, nullptr);
    TValue count;
    ASSERT_EQ(panel->GetProperty(kPropSPRecentShown, &count, nullptr, false), 0);
    EXPECT_EQ(count.GetInt16(), 4);
    const struct {
        int16_t count;
        int32_t answer; // 1: the range error
        int32_t limit;
    } cases[] = {{5, 0x3C028, 6}, {5, 0, 6},  {9, 0x3C028, 9}, {3, 0x3C028, 9},
                 {21, 1, 9},      {-1, 1, 9}, {0, 0x3C028, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        TValue value(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(c.count)));
        if (c.answer == 1) {
            EXPECT_TRUE(
                ThrowsRange([&] { panel->SetProperty(kPropSPRecentShown, &value, nullptr); }));
        } else {
            EXPECT_EQ(panel->SetProperty(kPropSPRecentShown, &value, nullptr), c.answer);
        }
        EXPECT_EQ(service->RecentLimit(), c.limit);
    }
    EXPECT_EQ(panel->RecentShown(), 0);
    // A count in the panel's entry shows its recent section.
    EXPECT_TRUE(panel->Recent()->IsShown());
    EXPECT_EQ(panel->Recent()->Count(), 0);
}

// The settings of a favourites panel switch its four sections: the edit copy starts from the
// sections shown, its count of recent files counts only while they show and stays within 1 to
// 20, and the commit shows and hides the sections.
TEST_F(FileBrowserDialogTest, ThePanelSettingsSwitchTheFourSections) {
    const std::vector<TSPComponentKind> kinds = controller->ComponentKinds();
    ASSERT_FALSE(kinds.empty());
    CSPFavouritePanel* panel = Favourites(Last());
    ASSERT_NE(panel, nullptr);
    TempRef<CView> view(panel->CreatePanelView(nullptr));
    panel->BeginEdit();
    TValue value;
    ASSERT_EQ(panel->GetProperty(kPropSPShowNewWith, &value, nullptr, false), 0);
    EXPECT_FALSE(value.GetBoolean());
    ASSERT_EQ(panel->GetProperty(kPropSPShowDocuments, &value, nullptr, false), 0);
    EXPECT_TRUE(value.GetBoolean());
    // No recent files shown: no count.
    EXPECT_EQ(panel->GetProperty(kPropSPRecentShown, &value, nullptr, false),
              static_cast<int32_t>(0x8003B038));
    TValue on(kTypeBoolean, uintptr_t{1}), off(kTypeBoolean, uintptr_t{0});
    EXPECT_EQ(panel->SetProperty(kPropSPShowRecent, &on, nullptr), 0x3C028);
    EXPECT_EQ(panel->SetProperty(kPropSPShowNewWith, &on, nullptr), 0x3C028);
    EXPECT_EQ(panel->SetProperty(kPropSPShowStationery, &off, nullptr), 0x3C028);
    ASSERT_EQ(panel->GetProperty(kPropSPRecentShown, &value, nullptr, false), 0);
    EXPECT_EQ(value.GetInt16(), 6);
    // The dialog's field gives its text.
    TempRef<CStr> text(new CStr("25"));
    TValue typed(text.Get(), kTypeCStr);
    EXPECT_TRUE(ThrowsRange([&] { panel->SetProperty(kPropSPRecentShown, &typed, nullptr); }));
    TempRef<CStr> three(new CStr("3"));
    TValue typedThree(three.Get(), kTypeCStr);
    EXPECT_EQ(panel->SetProperty(kPropSPRecentShown, &typedThree, nullptr), 0x3C028);
    EXPECT_TRUE(panel->CommitEdit());
    panel->EndEdit();
    EXPECT_TRUE(panel->NewWith()->IsShown());
    EXPECT_FALSE(panel->Stationery()->IsShown());
    EXPECT_TRUE(panel->Recent()->IsShown());
    EXPECT_EQ(panel->Recent()->Count(), 3);
    EXPECT_EQ(panel->RecentShown(), 3);

    // A new panel's settings record shows what it asks for.
    TRecord settings(0);
    TempRef<CStr> name(new CStr("Work"));
    TValue nameValue(name.Get(), kTypeCStr);
    settings.SetElement(kPropSPName, &nameValue, true);
    PutBool(&settings, kPropSPShowNewWith, true);
    PutBool(&settings, kPropSPShowRecent, true);
    TValueList tags;
    TValue tag(kTypeTag, kinds[0].tag);
    tags.AddElement(&tag, true);
    settings.SetElement(kPropSPNewWithKinds, &tags, true);
    CSPFavouritePanel* made = Favourites(controller->CreatePanel(kSPFavouritePanelKind, &settings));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->NewWith()->Components(), (std::vector<uint32_t>{kinds[0].tag}));
    EXPECT_FALSE(made->Documents()->IsShown());
    EXPECT_TRUE(made->Recent()->IsShown());
    EXPECT_EQ(made->Recent()->Count(), 6);
}

// Removing a favourites panel asks the user first, with the panel's name, and then the panel
// leaves the window and the settings; a query only asks whether it can.
TEST_F(FileBrowserDialogTest, RemovingAFavouritesPanelAsksFirst) {
    TRecord settings(0);
    TempRef<CStr> name(new CStr("Mail"));
    TValue nameValue(name.Get(), kTypeCStr);
    settings.SetElement(kPropSPName, &nameValue, true);
    CSPFavouritePanel* mail = Favourites(controller->CreatePanel(kSPFavouritePanelKind, &settings));
    ASSERT_NE(mail, nullptr);
    const int32_t before = controller->PanelCount();
    TMessage query(0x7D068, nullptr);
    EXPECT_EQ(mail->Message(&query), 0);
    EXPECT_EQ(controller->PanelCount(), before);
    // Without windows the caution's text is a line on standard error.
    testing::internal::CaptureStderr();
    TMessage remove(0x7D060, nullptr);
    mail->Message(&remove);
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("Mail"), std::string::npos) << shown;
    EXPECT_EQ(controller->PanelCount(), before - 1);
    EXPECT_EQ(Panels(), (std::vector<std::string>{"5", "6", "7 Favourites"}));
}

// A drag over the margin of a section's frame lands in its grid, at the gap nearest the
// pointer; the frame takes no clicks.
TEST_F(FileBrowserDialogTest, ADropOnASectionsMarginLandsInItsGrid) {
    const std::string path = temp.path + "/a.txt";
    std::ofstream(path) << "text";
    TFileSpec spec;
    spec.SetNativePath(path);
    TempRef<IFileReference> file(NewFileReference(spec));
    CSPFavouritePanel* panel = Favourites(Last());
    ASSERT_NE(panel, nullptr);
    TempRef<CView> view(panel->CreatePanelView(nullptr));
    panel->Documents()->AddFile(file.Get(), -1);
    CSPElementsView::FlowPanelView(view.Get(), IntToFixed(400));
    CSPElementsView* grid = panel->Documents()->SectionView();
    CView* frame = grid->SuperView();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Tag(), kSPSectionFrameTag);
    auto* recent = static_cast<CSPGridPanel*>(controller->PanelAt(1));
    const std::string otherPath = temp.path + "/b.txt";
    std::ofstream(otherPath) << "text";
    TFileSpec otherSpec;
    otherSpec.SetNativePath(otherPath);
    TempRef<IFileReference> other(NewFileReference(otherSpec));
    TempRef<CSPFileView> tile(new CSPFileView(nullptr, recent, other.Get(), 1, false));
    TTileDrag drag(tile.Get());
    // The frame's top left corner, in its margin: the grid's first gap.
    TViewHitTest test;
    test.message = kHitTestDrag;
    test.dragger = &drag;
    test.point = TPoint(IntToFixed(1), IntToFixed(1));
    TValue place;
    test.result = &place;
    CView* found = frame->FindViewAt(&test, 8, 0);
    EXPECT_EQ(found, grid);
    EXPECT_TRUE(test.dropHit);
    EXPECT_EQ(place.Type(), kTypeSPElementIndex);
    EXPECT_EQ(place.payload, 1u);
    // Right of the tile, in the frame's margin: after it.
    TViewHitTest right;
    right.message = kHitTestDrag;
    right.dragger = &drag;
    TRect bounds;
    frame->DispatchSizeInfo(CView::kSizeBounds, &bounds);
    right.point = TPoint(bounds.right - IntToFixed(1), IntToFixed(20));
    TValue after;
    right.result = &after;
    frame->FindViewAt(&right, 8, 0);
    EXPECT_TRUE(right.dropHit);
    EXPECT_EQ(after.payload, 2u);
    // A mouse test passes the behaviour by.
    TViewHitTest click;
    click.message = kHitTestMouseDown;
    click.point = TPoint(IntToFixed(1), IntToFixed(1));
    frame->FindViewAt(&click, 8, 0);
    EXPECT_FALSE(click.dropHit);
    tile.Clear();
}

} // namespace
