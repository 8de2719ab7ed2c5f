// The gallery dialog and its gallery view: the grid of cells, the choice taken from the
// dialog's target and handed back to it once, the column of groups, and the dialog as the
// program makes it from the module's resources.
#include "extensions/Chartwork/views/gallery_view.h"

#include "core/kernel/message.h"
#include "core/persistence/cluster.h"
#include "core/kernel/record_wrapper.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/tests/Chartwork/chart_fixture.h"
#include "extensions/Chartwork/views/gallery_command.h"
#include "extensions/Chartwork/model/modal_selection.h"
#include "extensions/Chartwork/types/category_type.h"
#include "extensions/Chartwork/views/chart_dialog_commands.h"
#include "extensions/Chartwork/views/column_width_view.h"
#include "extensions/Chartwork/views/perspective_view.h"
#include "extensions/Chartwork/views/sel_objects_view.h"
#include "extensions/tests/module_window_fixture.h"
#include "extensions/Chartwork/module_entry.h"
#include "testing/test_paths.h"
#include "ui/palettes/palette_content.h"
#include "ui/views/panels/panel.h"
#include "ui/views/windows/window.h"
#include "graphics/values/colour.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint32_t kGalleryViewTag = 0x16D181A;
constexpr uint32_t kGroupsViewTag = 0x16D1A1A;

// The chart module with the program's gallery: the dialog made from the module's resources.
class ChartGalleryViewTest : public ModuleWindowTest {
protected:
    ChartGalleryViewTest() : ModuleWindowTest("Chartwork") {}
    void SetUp() override {
        ModuleWindowTest::SetUp();
        module = new CGModule;
        module->BuildLists();
    }
    void TearDown() override {
        module->Release();
        ModuleWindowTest::TearDown();
    }
    // A group's tag by its name.
    static uint32_t Tag(const char16_t* name) {
        TempRef<CStr> text(new CStr(name));
        return CGModule::sCGModule->GetGalleryGroupTagForName(*text.Get());
    }
    // The dialog's window edits the request: a panel whose target is a wrapper over it.
    static void EditRequest(CWindow* window, TMessage* request) {
        auto* panel = static_cast<CPanel*>(static_cast<CView*>(window));
        TempRef<CRecordWrapper> edited(
            new CRecordWrapper(panel, nullptr, nullptr, request, request, 0));
        panel->SetPanelFlags(static_cast<uint16_t>(panel->PanelFlags() | kPanelDelaysCommands));
        panel->SetTargetAndMessage(edited.Get(), 0, kMsgCloseOK);
    }
    static CGGalleryView* GalleryOf(CWindow* window) {
        CView* view = window->FindSubViewWithTag(kGalleryViewTag, nullptr, kFindHiddenToo);
        return view && view->IsA(kCGGalleryViewClassTag) ? static_cast<CGGalleryView*>(view)
                                                         : nullptr;
    }
    static TMessage* Request(const char16_t* group, int16_t entry) {
        auto* request = new TMessage(0x16A8F90, nullptr);
        if (group) {
            TempRef<CStr> name(new CStr(group));
            TValue value;
            value.Set(name.Get(), kCStrClassTag);
            request->SetElement(kPropCgGalleryGroupName, &value, true);
        }
        TValue number(kTypeInt16, static_cast<uint16_t>(entry));
        request->SetElement(kPropCgGalleryEntry, &number, true);
        return request;
    }
    static int16_t EntryOf(TMessage* request) {
        TempRef<TValue> value(request->LookupElement(kPropCgGalleryEntry));
        return value && !value->IsEmpty() ? static_cast<int16_t>(value->GetInt32()) : 0;
    }
    static std::u16string GroupOf(TMessage* request) {
        TempRef<TValue> value(request->LookupElement(kPropCgGalleryGroupName));
        TempRef<CStr> name(value ? value->AcquireStr() : nullptr);
        return name ? name->ToUTF16() : u"";
    }

    CGModule* module = nullptr;
};

TEST_F(ChartGalleryViewTest, TheDialogHoldsTheGroupsAndTheGalleryView) {
    TempRef<CWindow> window(PoseModalWindow(kCgGalleryDialog, nullptr));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Title().ToUTF8(), "Chart Gallery");
    CGGalleryView* gallery = GalleryOf(window.Get());
    ASSERT_NE(gallery, nullptr);
    EXPECT_TRUE(gallery->HasFeature(kFeatureDrawsOwnFace)) << "a posed window shows its face";
    CView* groups = window->FindSubViewWithTag(kGroupsViewTag, nullptr, kFindHiddenToo);
    ASSERT_NE(groups, nullptr);
    ASSERT_TRUE(groups->IsA(kCGGalleryGroupsViewClassTag));
    EXPECT_EQ(static_cast<CGGalleryGroupsView*>(groups)->Gallery(), gallery);
    window->CloseWindow(0);
}

// Columns and rows from the width and height (2 points of frame, 87-point cells), at least one.
TEST_F(ChartGalleryViewTest, TheGridFitsWholeCells) {
    struct {
        int32_t width, height, columns, rows;
    } cases[] = {{178, 88, 2, 1}, {88, 88, 1, 1}, {60, 40, 1, 1}, {350, 265, 4, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        TempRef<CGGalleryView> view(new CGGalleryView(nullptr));
        view->Resize(0, 0, c.width << 16, c.height << 16, 0);
        EXPECT_EQ(view->Columns(), c.columns);
        EXPECT_EQ(view->Rows(), c.rows);
    }
}

// Entry columns x rows + 1 lies over entry 1; a click counts only inside a picture's square.
TEST_F(ChartGalleryViewTest, EntriesWrapAndClicksFindThem) {
    TempRef<CGGalleryView> view(new CGGalleryView(nullptr));
    view->Resize(0, 0, 178 << 16, 88 << 16, 0);
    EXPECT_EQ(view->PictureRect(3), view->PictureRect(1)) << "two columns, one row";
    const TRect second = view->PictureRect(2);
    EXPECT_EQ(second.left, (87 + 5) << 16);
    TValue lines(kTypeInt16,
                 static_cast<uint16_t>(CGModule::sCGModule->GetGalleryGroupNum(Tag(u"Lines"))));
    view->SetProperty(kPropCgGalleryGroup, &lines, nullptr);
    EXPECT_EQ(view->EntryAt(TPoint(120 << 16, 40 << 16)), 4) << "entry 4 lies over entry 2";
    EXPECT_EQ(view->EntryAt(TPoint(2 << 16, 2 << 16)), 0) << "outside every square";
}

// The dialog's target names the chart's group and entry; an entry past the group's last is
// limited to it; a choice goes back once, as the group's name and the entry.
TEST_F(ChartGalleryViewTest, TheChoiceComesFromTheTargetAndGoesBackOnce) {
    TempRef<CWindow> window(PoseModalWindow(kCgGalleryDialog, nullptr));
    ASSERT_TRUE(window);
    TempRef<TMessage> request(Request(u"Lines", 99));
    EditRequest(window.Get(), request.Get());
    CGGalleryView* gallery = GalleryOf(window.Get());
    ASSERT_NE(gallery, nullptr);
    gallery->Setup(0);
    EXPECT_EQ(gallery->GroupTag(), Tag(u"Lines"));
    EXPECT_EQ(gallery->Chosen(), 4) << "the Lines group has four entries";

    // A click on the chosen entry changes nothing and announces nothing.
    gallery->Resize(0, 0, 350 << 16, 265 << 16, 0);
    const int32_t before = gallery->Announcements();
    const TRect fourth = gallery->PictureRect(4);
    gallery->HandleMouseDown(1, TPoint(fourth.left + (10 << 16), fourth.top + (10 << 16)), 0, 1, 0,
                             0, nullptr, nullptr);
    EXPECT_EQ(gallery->Announcements(), before);
    const TRect second = gallery->PictureRect(2);
    gallery->HandleMouseDown(1, TPoint(second.left + (10 << 16), second.top + (10 << 16)), 0, 1, 0,
                             0, nullptr, nullptr);
    EXPECT_EQ(gallery->Chosen(), 2);
    EXPECT_EQ(EntryOf(request.Get()), 99) << "nothing is sent before the dialog is confirmed";

    // Confirmed: the choice goes back, once.
    static_cast<CPanel*>(static_cast<CView*>(window.Get()))->DelayedPerform();
    EXPECT_EQ(EntryOf(request.Get()), 2);
    EXPECT_EQ(GroupOf(request.Get()), u"Lines");
    EXPECT_EQ(gallery->Chosen(), 0);
    TValue other(kTypeInt16, uint16_t{3});
    request->SetElement(kPropCgGalleryEntry, &other, true);
    gallery->Apply();
    EXPECT_EQ(EntryOf(request.Get()), 3) << "a choice is applied once";
    window->CloseWindow(0);
}

// Another group clears the choice: applying then sends nothing until an entry is clicked.
TEST_F(ChartGalleryViewTest, ChoosingAGroupClearsTheEntry) {
    TempRef<CWindow> window(PoseModalWindow(kCgGalleryDialog, nullptr));
    ASSERT_TRUE(window);
    TempRef<TMessage> request(Request(u"Columns", 2));
    EditRequest(window.Get(), request.Get());
    CGGalleryView* gallery = GalleryOf(window.Get());
    ASSERT_NE(gallery, nullptr);
    gallery->Setup(0);
    EXPECT_EQ(gallery->Chosen(), 2);
    auto* groups = static_cast<CGGalleryGroupsView*>(
        window->FindSubViewWithTag(kGroupsViewTag, nullptr, kFindHiddenToo));
    ASSERT_NE(groups, nullptr);
    const int16_t pie = CGModule::sCGModule->GetGalleryGroupNum(Tag(u"Pie"));
    groups->HandleMouseDown(1, TPoint(40 << 16, ((pie - 1) * 87 + 40) << 16), 0, 1, 0, 0, nullptr,
                            nullptr);
    EXPECT_EQ(gallery->Group(), pie);
    EXPECT_EQ(gallery->Chosen(), 0);
    gallery->Apply();
    EXPECT_EQ(EntryOf(request.Get()), 2) << "nothing chosen, nothing sent";
    EXPECT_EQ(GroupOf(request.Get()), u"Columns");
    window->CloseWindow(0);
}

// In record mode the choice is one record of the group's tag and the entry.
TEST_F(ChartGalleryViewTest, RecordModeSendsOneRecord) {
    TempRef<CWindow> window(PoseModalWindow(kCgGalleryDialog, nullptr));
    ASSERT_TRUE(window);
    TempRef<TMessage> request(new TMessage(0x16A8F90, nullptr));
    EditRequest(window.Get(), request.Get());
    CGGalleryView* gallery = GalleryOf(window.Get());
    ASSERT_NE(gallery, nullptr);
    TValue on(kTypeBoolean, 1u);
    gallery->SetProperty(kPropCgGalleryRecordMode, &on, nullptr);
    gallery->Setup(0);
    EXPECT_EQ(gallery->GroupTag(), Tag(u"Columns")) << "a target without a choice: group 1";
    gallery->Apply();
    TempRef<TValue> choice(request->LookupElement(kPropCgGalleryChoice));
    ASSERT_TRUE(choice);
    ASSERT_EQ(choice->Type(), kTypeRecord);
    TempRef<TValue> entry(static_cast<TRecord*>(choice.Get())->LookupElement(kCgElemGalleryEntry));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->GetInt32(), 1);
    window->CloseWindow(0);
}

// Asked as the program asks (the dialog edits the request): the gallery starts from the
// request's choice, limited to the group, and OK writes the choice back; Cancel leaves it.
TEST_F(ChartGalleryViewTest, TheAskedDialogEditsTheRequest) {
    TempRef<TMessage> confirmed(Request(u"Lines", 99));
    ScriptModalAnswers({1});
    EXPECT_EQ(AskWithWindow(kCgGalleryDialog, nullptr, nullptr, confirmed.Get()), 1);
    EXPECT_EQ(EntryOf(confirmed.Get()), 4) << "the last entry of the group";
    EXPECT_EQ(GroupOf(confirmed.Get()), u"Lines");

    TempRef<TMessage> cancelled(Request(u"Lines", 99));
    ScriptModalAnswers({kModalCancelAnswer});
    EXPECT_EQ(AskWithWindow(kCgGalleryDialog, nullptr, nullptr, cancelled.Get()),
              kModalCancelAnswer);
    EXPECT_EQ(EntryOf(cancelled.Get()), 99) << "a cancelled dialog leaves the request";
}

// The message of the gallery's choice gives the chart the entry's kind: another kind of chart
// type, the series' displayers, and the group and entry it remembers; a query changes nothing.
TEST_F(ChartGalleryViewTest, TheChosenEntryGivesTheChartItsKind) {
    TempRef<CGContents> chart(new CGContents());
    InstallXYZType(chart.Get());
    for (int i = 0; i < 2; ++i) {
        TempRef<CGSeries> series(new CGSeries(chart.Get()));
        series->SetDisplayerClass(0x16AD042);
        chart->AddSeries(series.Get(), 1);
    }
    auto apply = [&](const char16_t* group, int16_t entry, bool query) {
        TempRef<TMessage> request(Request(group, entry));
        request->SetMessageTag(kMsgCgApplyGallery | (query ? kMsgQueryBit : 0));
        return chart->Message(request.Get());
    };
    EXPECT_EQ(apply(u"Pie", 1, true), 0u);
    EXPECT_EQ(chart->GetType()->KindTag(), kCGXYZTypeClassTag) << "a query changes nothing";

    EXPECT_EQ(apply(u"Pie", 1, false), 0u);
    ASSERT_NE(chart->GetType(), nullptr);
    EXPECT_EQ(chart->GetType()->KindTag(), kCGPieTypeClassTag);
    EXPECT_EQ(chart->GalleryGroup(), Tag(u"Pie"));
    EXPECT_EQ(chart->GalleryEntry(), 1);
    TValue name;
    chart->GetProperty(kElemCgGalleryGroupName, &name, nullptr, false);
    TempRef<CStr> text(name.AcquireStr());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->ToUTF16(), u"Pie") << "the chart answers the name of its group";

    // Pyramids: a chart over categories again, each series drawn by the pyramids.
    EXPECT_EQ(apply(u"Columns", 3, false), 0u);
    EXPECT_EQ(chart->GetType()->KindTag(), kCGCategoryTypeClassTag);
    for (int32_t i = 1; i <= chart->CountSeries(3); ++i)
        EXPECT_EQ(chart->QuickGetCGSeries(i, 3)->DisplayerClass(), 0x1770842u) << i;
    CGDisplayer* drawing = chart->QuickGetCGSeries(1, 3)->Displayer();
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(drawing->Class()->tag, 0x1770842u) << "the series is drawn by the pyramids";

    // Back to its bars.
    EXPECT_EQ(apply(u"Columns", 1, false), 0u);
    EXPECT_EQ(chart->GetType()->KindTag(), kCGCategoryTypeClassTag);
    for (int32_t i = 1; i <= chart->CountSeries(3); ++i)
        EXPECT_EQ(chart->QuickGetCGSeries(i, 3)->DisplayerClass(), 0x16AD042u) << i;
    EXPECT_EQ(chart->GalleryGroup(), Tag(u"Columns"));
    EXPECT_EQ(chart->GalleryEntry(), 1);
}

// A chart over categories shown in 3D takes the kinds of the Lines group as they are: its series
// are drawn as lines, high-low bars or candlesticks in 3D, not kept as bars.
TEST_F(ChartGalleryViewTest, TheLinesKindsDrawA3DChartOverCategories) {
    TempRef<CGContents> chart(new CGContents());
    InstallXYZType(chart.Get());
    TempRef<CGSeries> series(new CGSeries(chart.Get()));
    series->SetDisplayerClass(0x16AD042);
    chart->AddSeries(series.Get(), 1);
    auto apply = [&](const char16_t* group, int16_t entry) {
        TempRef<TMessage> request(Request(group, entry));
        request->SetMessageTag(kMsgCgApplyGallery);
        return chart->Message(request.Get());
    };
    ASSERT_EQ(apply(u"Columns", 1), 0u);
    const struct {
        int16_t entry;
        uint32_t displayer;
    } kinds[] = {{1, 0x16B2842}, {3, 0x1775842}, {4, 0x1777042}};
    for (const uint16_t mode : {kDisplay3D, kDisplay2D}) {
        for (const auto& k : kinds) {
            ASSERT_EQ(apply(u"Lines", k.entry), 0u);
            chart->SetDisplayFlags(
                static_cast<uint16_t>((chart->DisplayFlags() & ~kDisplayDimensions) | mode));
            ASSERT_EQ(chart->GetType()->KindTag(), kCGCategoryTypeClassTag);
            CGDisplayer* drawing = chart->QuickGetCGSeries(1, 3)->Displayer();
            ASSERT_NE(drawing, nullptr) << k.entry;
            EXPECT_EQ(drawing->Class()->tag, k.displayer) << std::hex << mode << " " << k.entry;
        }
    }
}

// The chart dialogs find the chart of a chart's own selection, the one its window's commands
// go to.
TEST_F(ChartGalleryViewTest, TheGalleryIsOfferedForAChartsOwnSelection) {
    TempRef<CGContents> chart(new CGContents());
    InstallXYZType(chart.Get());
    CGSelection* selection = chart->GetSelection(1, nullptr);
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(GalleryChartOf(selection), chart.Get());
}

// A document stored without the automatic colours (made where the module's tables were not at
// hand) takes the module's own when it is read, so that new series and segments are told apart.
TEST_F(ChartGalleryViewTest, AModuleDocumentReadWithoutAutomaticColoursTakesTheModules) {
    TempRef<CGModuleDocument> stored;
    stored.Attach(new CGModuleDocument(nullptr, kCgModuleDocumentNoResources));
    ASSERT_FALSE(stored->AutoColour(1).has_value());
    stored->FlattenExtra(kFlattenReadExtra, nullptr);
    const std::optional<TDirectColor> first = stored->AutoColour(1), second = stored->AutoColour(2);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*first, *second);

    // Colours a document keeps stay its own.
    TempRef<CGModuleDocument> own;
    own.Attach(new CGModuleDocument(nullptr, kCgModuleDocumentNoResources));
    const std::vector<TDirectColor> kept{TDirectColor(kColorRGB, 0x1000, 0x2000, 0x3000)};
    own->SetAutoLook(&kept, nullptr, nullptr);
    own->FlattenExtra(kFlattenReadExtra, nullptr);
    ASSERT_TRUE(own->AutoColour(2).has_value());
    EXPECT_EQ(*own->AutoColour(2), kept[0]);
}

// A kind the program has no chart type for leaves the chart's type as it is.
TEST_F(ChartGalleryViewTest, AnUnknownKindIsRefused) {
    TempRef<CGContents> chart(new CGContents());
    CGXYZ* type = InstallXYZType(chart.Get());
    TValue unknown(kTypeTag, 0x16B7042u);
    EXPECT_LT(chart->SetProperty(kPropCgChartType, &unknown, nullptr), 0);
    EXPECT_EQ(chart->GetType(), type);
    TValue same(kTypeTag, kCGXYZTypeClassTag);
    EXPECT_EQ(chart->SetProperty(kPropCgChartType, &same, nullptr), 0) << "the same kind";
    EXPECT_EQ(chart->GetType(), type);
}

} // namespace

// The 3D view and column widths dialogs as the program makes them from the module's resources:
// their titles and their views.
TEST_F(ChartGalleryViewTest, TheChartDialogsHoldTheirViews) {
    struct {
        uint32_t dialog, viewTag, viewClass;
        const char* title;
    } cases[] = {{kCg3DViewDialog, kCgPerspectiveViewTag, kCGPerspectiveViewClassTag, "3D View"},
                 {kCgColumnWidthsDialog, kCgColumnWidthViewTag, kCGColumnWidthViewClassTag,
                  "Column Widths"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        TempRef<CWindow> window(PoseModalWindow(c.dialog, nullptr));
        ASSERT_TRUE(window);
        EXPECT_EQ(window->Title().ToUTF8(), c.title);
        CView* view = window->FindSubViewWithTag(c.viewTag, nullptr, kFindHiddenToo);
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->IsA(c.viewClass));
        EXPECT_TRUE(static_cast<CControl*>(view)->HasFeature(kFeatureDrawsOwnFace));
        window->CloseWindow(0);
    }
}

// The column widths dialog on a flat category chart: a handle dragged in the posed window (the
// window hands the drag to the view) changes nothing until OK; OK hands the value to the modal
// selection, which shows it on the preview's axis and keeps it for the chart.
TEST_F(ChartGalleryViewTest, TheColumnWidthsDialogHandsTheDraggedGapOnAtOK) {
    TempRef<CGContents> chart(new CGContents());
    chart->Do2D();
    auto* type = new CGCategory(chart.Get());
    chart->SetType(type);
    type->Release();
    type->Init();
    type->RegisterCGTypeProperties(false);
    CGScaler* axis = static_cast<CGScaler*>(ChartDialogSubject(kCgColumnWidthsDialog, chart.Get()));
    ASSERT_EQ(axis, type->Axis(1));
    EXPECT_EQ(ChartDialogSubject(kCg3DViewDialog, chart.Get()), nullptr) << "a flat chart";
    TempRef<CGModalSelection> modal(new CGModalSelection(chart->GetSelection(1, nullptr), nullptr));
    modal->EditObject(axis);
    TempRef<CWindow> window(PoseModalWindow(kCgColumnWidthsDialog, nullptr));
    ASSERT_TRUE(window);
    CgPrepareChartDialog(window.Get(), modal.Get(), kCgColumnWidthViewTag);
    auto* view = static_cast<CGColumnWidthView*>(
        window->FindSubViewWithTag(kCgColumnWidthViewTag, nullptr, kFindHiddenToo));
    ASSERT_TRUE(view->HasValues());
    EXPECT_EQ(view->Gap(), 0x8000);
    // A press on the gap's knob, a move to the left, the release.
    const TPoint knob(static_cast<Fixed>(view->HandleX(kCgGapHandle) * 65536), view->Size().y / 10);
    ASSERT_EQ(view->HandleAt(knob), kCgGapHandle);
    view->HandleMouseDown(0, knob, 0, 1, 0, 0, nullptr, nullptr);
    ASSERT_TRUE(view->FaceDrag(knob, false)) << "the view follows the drag";
    const TPoint left(knob.x - IntToFixed(30), knob.y);
    view->FaceDrag(left, false);
    view->FaceDrag(left, true);
    EXPECT_GT(view->Gap(), 0x8000) << "a handle moved left widens the gap";
    const int64_t steps = std::llround(view->Gap() * 100.0 / 0x50000);
    EXPECT_EQ(view->Gap(), steps * 0x50000 / 100) << "in steps of 5 %";
    EXPECT_FALSE(view->FaceDrag(left, false)) << "the drag has ended";
    EXPECT_EQ(modal->PendingCount(), 0) << "the dialog waits for OK";
    static_cast<CPanel*>(static_cast<CView*>(window.Get()))->DelayedPerform();
    EXPECT_EQ(modal->PendingCount(), 1);
    CGScaler* preview = modal->Preview()->GetType()->Axis(1);
    EXPECT_EQ(preview->ClusterGap(), view->Gap());
    EXPECT_EQ(axis->ClusterGap(), 0x8000) << "the chart waits for the modal selection's apply";
    static_cast<CPanel*>(static_cast<CView*>(window.Get()))->SetTargetAndMessage(nullptr, 0, 0);
    window->CloseWindow(0);
}

// The chart palette, as a double click on a chart object or Edit > Chart Objects… opens it,
// holds the list of a chart's objects.
TEST_F(ChartGalleryViewTest, TheChartPaletteHoldsTheListOfTheChartsObjects) {
    TempRef<CWindow> window(PoseModalWindow(kCgObjectsPaletteWindow, nullptr));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Title().ToUTF8(), "Chart Objects");
    CView* list = window->FindSubViewWithTag(kCgObjectsListViewTag, nullptr, kFindHiddenToo);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->IsA(kCGSelObjectsViewClassTag));
    EXPECT_TRUE(static_cast<CGSelObjectsView*>(list)->HasFeature(kFeatureDrawsOwnFace));
    window->CloseWindow(0);
}

// The palette as the palette service floats and docks it: its title, and its list filling its
// content at the palette's size.
TEST_F(ChartGalleryViewTest, ThePaletteServiceMakesTheChartPalettesListItsContent) {
    struct TModuleTexts {
        explicit TModuleTexts(CDomain* domain) { CgStartModule(domain); }
        ~TModuleTexts() { CgStartModule(nullptr); }
    } texts(domains->Add("Chartwork", TestBuildPath("program/Resources")));
    const TPaletteDescription* description = FindPaletteDescription(kCgObjectsPaletteWindow);
    ASSERT_NE(description, nullptr);
    ASSERT_NE(description->title, nullptr);
    ASSERT_NE(description->makeContent, nullptr);
    EXPECT_EQ(PaletteDescriptionTitle(*description).ToUTF8(), "Chart Objects");
    TempRef<CView> content(description->makeContent(description->width));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->Size().x, IntToFixed(description->width));
    EXPECT_EQ(content->Size().y, IntToFixed(description->height));
    CView* list = content->FindSubViewWithTag(kCgObjectsListViewTag, nullptr, kFindHiddenToo);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsA(kCGSelObjectsViewClassTag));
    EXPECT_EQ(list->Size().x, content->Size().x);
    EXPECT_EQ(list->Size().y, content->Size().y);
}

// The palette's list of a pie of two series: the module's names, the series by their names,
// the entry of what is selected marked; a click on a row selects its entry in the chart.
TEST_F(ChartGalleryViewTest, ThePalettesListShowsAndSelectsTheChartsObjects) {
    // The module's own texts name the series while the test runs.
    struct TModuleTexts {
        explicit TModuleTexts(CDomain* domain) { CgStartModule(domain); }
        ~TModuleTexts() { CgStartModule(nullptr); }
    } texts(domains->Add("Chartwork", TestBuildPath("program/Resources")));
    TempRef<CGContents> chart(new CGContents());
    InstallPieType(chart.Get());
    for (int i = 0; i < 2; ++i) {
        auto* series = new CGSeries(chart.Get());
        chart->AddSeries(series, 1);
        series->Release();
    }
    CGSelection* selection = chart->GetSelection(1, nullptr);
    selection->AddToken(chart->SeriesList()->QuickGetCGSeries(2, kSeriesMain), nullptr);
    TempRef<CGSelObjectsView> view(new CGSelObjectsView(nullptr));
    view->ShowChart(chart.Get());
    view->Refresh();
    std::vector<std::string> names;
    std::vector<int32_t> marked;
    for (const CGSelObjectsView::TRow& row : view->Entries()) {
        names.push_back(row.name->ToUTF8());
        if (row.marked) marked.push_back(row.code);
    }
    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"Chart area", "Title", "Legend", "All series"}));
    EXPECT_EQ(names[4], "Series: Series 1");
    EXPECT_EQ(names[5], "Series: Series 2");
    EXPECT_EQ(marked, std::vector<int32_t>{6});
    EXPECT_TRUE(view->PartRows().empty()) << "a series has no parts to choose";
    view->ChooseEntry(3);
    ASSERT_EQ(selection->Tokens().size(), 1u);
    EXPECT_EQ(selection->Tokens()[0].Object(), chart->LegendHelper());
    view->Refresh();
    EXPECT_TRUE(view->Entries()[2].marked);
    EXPECT_FALSE(view->Entries()[5].marked);
    view->ShowChart(nullptr);
}

// A chart that goes while the palette shows it leaves the palette with an empty list.
TEST_F(ChartGalleryViewTest, ThePaletteLetsGoOfAChartThatGoes) {
    auto* chart = new CGContents();
    InstallPieType(chart);
    auto* series = new CGSeries(chart);
    chart->AddSeries(series, 1);
    series->Release();
    chart->GetSelection(1, nullptr)->AddToken(chart->LegendHelper(), nullptr);
    TempRef<CGSelObjectsView> view(new CGSelObjectsView(nullptr));
    view->ShowChart(chart);
    view->Refresh();
    EXPECT_FALSE(view->Entries().empty());
    chart->Release();
    view->Refresh();
    EXPECT_TRUE(view->Entries().empty());
    EXPECT_EQ(view->Chart(), nullptr);
}
