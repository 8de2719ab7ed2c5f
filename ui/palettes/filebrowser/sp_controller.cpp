#include "ui/palettes/filebrowser/sp_controller.h"

#include "core/collections/collection_interfaces.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/string_list.h"
#include "core/numeric/platform_wrappers.h"
#include "runtime/hooks/ask_user_service.h"
#include "ui/menus/sub_menu_item.h"
#include "ui/palettes/filebrowser/sp_fav_controllers.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "product/mivo_app.h"
#include "runtime/application/application.h"
#include "text/styles/ui_text_styles.h"
#include "ui/palettes/filebrowser/sp_element_view.h"
#include "ui/palettes/filebrowser/sp_elements_view.h"
#include "ui/palettes/filebrowser/sp_folder_panel.h"
#include "ui/palettes/filebrowser/sp_panel.h"
#include "ui/palettes/filebrowser/sp_service.h"
#include "components/commands/action_command.h"
#include "components/kernel/mivo_component.h"
#include "core/services/service_registry.h"
#include "transfer/files/file_ref.h"
#include "ui/menus/menu_element.h"
#include "ui/menus/menu_item.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/mouse/scroll_interfaces.h"
#include "ui/scrolling/scrollbar.h"
#include "ui/scrolling/scroller_view.h"
#include "transfer/files/file_spec.h"
#include "ui/views/container.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/menu_interfaces.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

#include <algorithm>

using namespace Sorvex;

TClass CSPController::sClass(kCSPControllerClassTag, kCObjectClassTag, 0,
                             &CSPController::RegisterClass);

namespace {

constexpr uint32_t kPropCount = 0x6A0AA;
constexpr uint32_t kPropPanelAt = 0x19C0DA;
constexpr uint32_t kPropComponentTags = 0x17DD84A;
constexpr uint32_t kPropController = 0x17DD85A;
constexpr uint32_t kPropComponentName = 0x7D01A;
constexpr uint32_t kTypeComponentKind = 0x17E6000;
constexpr int32_t kStatusOutOfRange = static_cast<int32_t>(0x800CE018);
// The headings of the panels without a title of their own: new documents, recent files.
constexpr int32_t kStrHeadingNewWith = 1;
constexpr int32_t kStrHeadingRecent = 2;
// The open items of a file's context menu: open, open a template itself, new from a template.
constexpr int32_t kStrOpen = 20;
constexpr int32_t kStrOpenTemplate = 21;
constexpr int32_t kStrNewFromTemplate = 22;
constexpr uint32_t kCmdOpen = 0x17F7094;
constexpr uint32_t kCmdNewFromTemplate = 0x17F70A4;
constexpr uint32_t kCmdOpenOriginal = 0x17F70C4;
// The panel box's measures: the margin, the heading strip, the room after a grid.
constexpr int32_t kBoxMargin = 8;
constexpr int32_t kHeadingHeight = 22;
constexpr int32_t kHeadingTextStyle = 12;
constexpr int32_t kGridBottom = 10;
// The box draws its face and headings before its grids, and takes presses of its empty area.
constexpr uint16_t kBoxDrawNeeds = 0x4;
constexpr uint8_t kBoxMouseMask = 0x3;
// A press with these modifier bits shows the context menu.
constexpr uint32_t kMenuModifiers = 0x6;
constexpr int32_t kRightButton = 2;
// The commands of the empty area's menu: a new panel, the settings of the panel under the
// pointer (texts of list 860).
constexpr int32_t kStrNewPanel = 19;
constexpr int32_t kStrPanelSettings = 20;
constexpr int32_t kStrMoveTo = 21;
constexpr int32_t kStrAddToPanel = 22;
constexpr uint32_t kCmdNewPanel = 0x17F7024;
constexpr uint32_t kMsgNewPanel = kMsgSPNewPanel;
constexpr uint32_t kCmdPanelSettings = 0x17F70E4;
// A tile's file moved (or added) to another favourites panel.
constexpr uint32_t kCmdMoveTo = 0x17F7064;
constexpr uint32_t kMsgMoveTo = 0x17F7060;
constexpr int32_t kStatusUnknownPanelClass = static_cast<int32_t>(0x8007D058);
// The browser's scroller (which a drag's hit hiliter looks for) and its bar's width.
constexpr uint32_t kSPScrollViewTag = 0x17F70D7;
constexpr int32_t kSPScrollbarWidth = 16;
// The browser's preferences (text 27 of list 3334): the dialog of the service's switches and
// the length of the recent list.
constexpr int32_t kStrPreferences = 27;
constexpr uint32_t kMsgPreferences = 0x17F7050;
constexpr uint32_t kSPPreferencesDialog = 0x17F70C7;
constexpr int32_t kLeastRecentLimit = 1;
// The value type a refused length names.
constexpr uint32_t kTypeLimitRange = 0x34080;

uintptr_t ChangedHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CSPController*>(self)->ChangedMessage(message));
}

uintptr_t NewPanelHandler(CObject* self, TMessage* message) {
    if (message && message->IsQuery()) return 0;
    auto* controller = static_cast<CSPController*>(self);
    controller->AddRef();
    TempRef<CSPController> hold;
    hold.Attach(controller);
    controller->RunNewPanel();
    return 0;
}

uintptr_t CreatePanelHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CSPController*>(self)->CreatePanelMessage(message));
}

// The settings dialog of the panel the message reaches (its menu item's target).
uintptr_t PanelSettingsHandler(CObject* self, TMessage* message) {
    auto* panel = static_cast<CSPPanel*>(self);
    CSPController* owner = panel->Owner();
    if (!owner || !panel->SettingsTemplate(false)) return StatusAnswer(kStatusNotAvailable);
    if (message && message->IsQuery()) return 0;
    panel->AddRef();
    TempRef<CSPPanel> hold;
    hold.Attach(panel);
    owner->AddRef();
    TempRef<CSPController> holdOwner;
    holdOwner.Attach(owner);
    owner->RunPanelSettings(panel, nullptr);
    return 0;
}

// The dialogs' texts, each handed to the view of its tag as a reference to its string.
struct TSPDialogText {
    uint32_t tag;
    int32_t string;
    int16_t list = kStrListSPDialogs;
};
// The view tags of the dialogs' words (the windows' own tags name their titles).
constexpr uint32_t kTagPrompt = 0x17F7E01;
constexpr uint32_t kTagFavouritesButton = 0x17F7E02;
constexpr uint32_t kTagFolderButton = 0x17F7E03;
constexpr uint32_t kTagNameLabel = 0x17F7E04;
constexpr uint32_t kTagDocumentsLabel = 0x17F7E05;
constexpr uint32_t kTagStationeryLabel = 0x17F7E06;
constexpr uint32_t kTagBackButton = 0x17F7E07;
constexpr uint32_t kTagFolderLabel = 0x17F7E08;
constexpr uint32_t kTagChooseButton = 0x17F7E09;
constexpr uint32_t kTagNewWithLabel = 0x17F7E0A;
// The remove item of a favourites panel (text 25 of list 3334) and its command.
constexpr int32_t kStrRemoveFavouritesPanel = 25;
constexpr uint32_t kCmdRemoveFavouritesPanel = 0x7D064;
constexpr uint32_t kTagRecentLabel = 0x17F7E0B;
// The favourites panels' own labels.
constexpr int16_t kStrListSPFavouriteLabels = 1340;
constexpr uint32_t kTagOKButton = 0x71014;
constexpr uint32_t kTagCancelButton = 0x71024;
constexpr TSPDialogText kNewPanelTexts[] = {{kSPNewPanelDialog, 1},
                                            {kTagPrompt, 2},
                                            {kTagFavouritesButton, 3},
                                            {kTagFolderButton, 4},
                                            {kTagCancelButton, 5}};
constexpr TSPDialogText kSettingsTexts[] = {{kSPNewFavouritesDialog, 7},
                                            {kSPFavouritesDialog, 6},
                                            {kSPFolderDialog, 6},
                                            {kTagNameLabel, 10},
                                            {kTagDocumentsLabel, 11},
                                            {kTagStationeryLabel, 12},
                                            {kTagFolderLabel, 13},
                                            {kTagChooseButton, 14},
                                            {kTagOKButton, 15},
                                            {kTagCancelButton, 16},
                                            {kTagBackButton, 17},
                                            {kTagNewWithLabel, 1, kStrListSPFavouriteLabels},
                                            {kTagRecentLabel, 2, kStrListSPFavouriteLabels}};
// The type of a reference to a string of a list: the list in the low 16 bits, the string's
// number in the top 8.
constexpr uint32_t kTypeStringRef = 0x4A000;
// A 16-bit count among a panel's settings texts.
constexpr uint32_t kTypeShortCount = 0x3B880;

void PutDialogText(TRecord* record, uint32_t tag, int32_t string,
                   int16_t list = kStrListSPDialogs) {
    const uint32_t reference = (static_cast<uint32_t>(string) << 24) | static_cast<uint16_t>(list);
    TValue text(kTypeStringRef, reference);
    record->SetElement(tag, &text, true);
}

// The panel's edit copy gives a panel's values: the texts as strings, the switches as booleans.
void PutEditedValues(CSPPanel* panel, TRecord* record) {
    for (const uint32_t tag : panel->SettingsTexts()) {
        TValue value;
        panel->GetProperty(tag, &value, nullptr, false);
        // A count shows as its digits.
        const bool number = !value.IsEmpty() && value.Type() == kTypeShortCount;
        TempRef<CStr> text(value.IsEmpty() || number ? nullptr : value.AcquireStr());
        TempRef<CStr> copy(number ? new CStr(std::to_string(value.GetInt16()).c_str())
                                  : new CStr(text ? *text.Get() : CStr()));
        TValue typed(copy.Get(), kCStrClassTag);
        record->SetElement(tag, &typed, true);
    }
    for (const uint32_t tag : panel->SettingsSwitches()) {
        TValue value;
        panel->GetProperty(tag, &value, nullptr, false);
        TValue on(kTypeBoolean, uintptr_t{!value.IsEmpty() && value.GetBoolean() ? 1u : 0u});
        record->SetElement(tag, &on, true);
    }
}

// The record's values go back into the panel's edit copy; false when the copy refused one.
bool TakeEditedValues(CSPPanel* panel, TRecord* record) {
    bool taken = true;
    // The switches first: a text may count only while its switch is on.
    std::vector<uint32_t> tags = panel->SettingsSwitches();
    for (const uint32_t tag : panel->SettingsTexts())
        tags.push_back(tag);
    for (const uint32_t tag : tags) {
        TempRef<TValue> value(record->LookupElement(tag));
        if (!value) continue;
        try {
            if (panel->SetProperty(tag, value.Get(), nullptr) < 0) taken = false;
        } catch (CException* e) {
            e->Release(); // a value out of range: the dialog asks again
            taken = false;
        }
    }
    return taken;
}

uintptr_t PreferencesHandler(CObject* self, TMessage* message) {
    if (message && message->IsQuery()) return 0;
    auto* controller = static_cast<CSPController*>(self);
    controller->AddRef();
    TempRef<CSPController> hold;
    hold.Attach(controller);
    controller->RunPreferences();
    return 0;
}

// The target of a "move to" menu item: the file of a tile goes to another favourites panel and,
// when the tile stood in a favourites panel, leaves that panel's section.
class CSPMoveTo final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSPMoveTo(CSPFileView* f, CSPFavouritePanel* t, CSPPanel* from) : file(f), to(t), from(from) {
        file->AddRef();
        to->AddRef();
        if (from) from->AddRef();
    }
    ~CSPMoveTo() override {
        if (from) from->Release();
        to->Release();
        file->Release();
    }

    int32_t Move(TMessage* message) {
        if (message && message->IsQuery()) return 0;
        CSPController* owner = to->Owner();
        if (!owner || !file->FileReference()) return kStatusNotAvailable;
        owner->MoveFileToPanel(file, to, from);
        return 0;
    }

private:
    CSPFileView* file;     // counted
    CSPFavouritePanel* to; // counted
    CSPPanel* from;        // counted, or null
};

constexpr uint32_t kCSPMoveToClassTag = ClassId(12860);
TClass CSPMoveTo::sClass(kCSPMoveToClassTag, kCObjectClassTag, 0, &CSPMoveTo::RegisterClass);

uintptr_t MoveToHandler(CObject* self, TMessage* message) {
    auto* move = static_cast<CSPMoveTo*>(self);
    move->AddRef();
    TempRef<CSPMoveTo> hold;
    hold.Attach(move);
    return StatusAnswer(move->Move(message));
}

void CSPMoveTo::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgMoveTo, &MoveToHandler);
}

CObject* NewMoveToTarget(CSPFileView* file, CSPFavouritePanel* to, CSPPanel* from) {
    return new CSPMoveTo(file, to, from);
}

// The window's panel box: the panels' grids one below the other, each under its heading. It
// holds the controller for as long as the window's views hold it.
class CSPPanelBox final : public CContainer {
public:
    CSPPanelBox(CSPController* c, const TRect* frame)
        : CContainer(c, nullptr, frame, kViewWantsMouseHits), controller(c) {
        controller->AddRef();
        DeclareHINeeds(kBoxDrawNeeds, kBoxMouseMask);
    }

    // The second button on the empty area offers a new panel.
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t,
                            int16_t, int32_t, CMouseCommand*, TEventData*) override {
        if ((button & (kRightButton | kTrackRightButton)) || (modifiers & kMenuModifiers)) {
            AddRef();
            TempRef<CView> hold(this);
            DoContextualMenu(&where, static_cast<uint8_t>(button));
        }
        return 1;
    }
    bool GetContextualMenu(CView* origin, TPoint* where, TValue* menu) override {
        if (!where) return controller->BuildBoxMenu(menu);
        // The point in the box's own coordinates tells the panel under it.
        TPoint at = *where;
        if (origin && origin != this) origin->TransformPoints(&at, this, 1);
        return controller->BuildBoxMenu(menu, &at);
    }
    const std::vector<Fixed>& Tops() const { return tops; }
    ~CSPPanelBox() override {
        controller->SetPanelBox(nullptr); // the panels forget their views first
        SetGrids({});
        controller->Release();
    }

    // The panels' grids, in the panels' order (counted: a grid the box let go may still be
    // asked for its place while the panels change).
    std::vector<CView*> grids;
    // Set while the panels' views are made anew: their layout waits for the end.
    bool showing = false;

    void SetGrids(const std::vector<CView*>& now) {
        for (CView* grid : now)
            grid->AddRef();
        for (CView* grid : grids)
            grid->Release();
        grids = now;
    }
    std::vector<CStr> headings;
    // The panels whose grids stand at the same places (not counted: the controller holds them
    // and shows them anew whenever they change).
    std::vector<CSPPanel*> shown;

    void LayOut() {
        if (showing || layingOut) return;
        layingOut = true;
        struct TDone {
            bool& flag;
            ~TDone() { flag = false; }
        } done{layingOut};
        const Fixed width =
            std::max<Fixed>(Size().x - IntToFixed(2 * kBoxMargin), IntToFixed(kSPTileWidth));
        Fixed y = IntToFixed(kBoxMargin);
        tops.clear();
        for (CView* grid : grids) {
            tops.push_back(y);
            y += IntToFixed(kHeadingHeight);
            const Fixed height = CSPElementsView::FlowPanelView(grid, width);
            const Fixed shown = std::max(height, IntToFixed(kSPTileHeight / 4));
            grid->Resize(IntToFixed(kBoxMargin), y, IntToFixed(kBoxMargin) + width, y + shown, 0);
            y += shown + IntToFixed(kGridBottom);
        }
        contentHeight = y;
        // Inside the browser's scroller the box is as tall as its panels, at least as tall as
        // the scroller: the scroller shows the part scrolled to.
        if (CView* scroller = SuperView(); scroller && scroller->IsA(kCScrollerViewClassTag)) {
            const Fixed height = std::max(contentHeight, scroller->Size().y);
            if (height != Size().y) {
                const TPoint at = Location();
                Resize(at.x, at.y, at.x + Size().x, at.y + height, 0);
            }
        }
        InvalidateView(nullptr);
    }
    // The height the panels take, as the last layout found it.
    Fixed ContentHeight() const { return contentHeight; }

    void ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) override {
        CContainer::ResizeSelf(left, top, right, bottom, flags);
        LayOut();
    }

    void Draw(IFocus* focus, uint16_t pass) override {
        CContainer::Draw(focus, pass);
        if (!focus || !(pass & kPassBefore)) return;
        TRect all(0, 0, Size().x, Size().y);
        RShape face(kShapeRect, &all, kShapeCopy);
        face.SetFill(kFillPaint);
        face.SetInk(kWhiteInk.Record());
        focus->DrawShape(face);
        RStyle style(UITextStyle(kHeadingTextStyle));
        for (size_t i = 0; i < tops.size() && i < headings.size(); ++i) {
            TPoint anchor(IntToFixed(kBoxMargin), tops[i] + IntToFixed(kHeadingHeight - 7));
            RShape text(&headings[i], &anchor);
            text.SetStyle(style.Record());
            text.SetInk(kBlackInk.Record());
            focus->DrawShape(text);
            TLine rule{IntToFixed(kBoxMargin), tops[i] + IntToFixed(kHeadingHeight - 2),
                       Size().x - IntToFixed(kBoxMargin), tops[i] + IntToFixed(kHeadingHeight - 2)};
            RShape line(&rule, kShapeCopy);
            line.SetFill(kFillOpenFrame);
            line.SetInk(kGrayInks[5].Record());
            focus->DrawShape(line);
        }
    }

private:
    CSPController* controller; // counted
    std::vector<Fixed> tops;
    Fixed contentHeight = 0;
    bool layingOut = false;
};

// The file browser's view in its window: it fills the window and follows its size; the panel
// box scrolls up and down in a scroller beside a vertical scroll bar.
class CSPBrowserFrame final : public CContainer {
public:
    CSPBrowserFrame(CSPController* c, const TRect* frame)
        : CContainer(c, nullptr, frame, kViewFlexibleWidth | kViewFlexibleHeight) {}

    CScrollerView* scroller = nullptr; // not counted: the frame holds its views
    CScrollbar* bar = nullptr;
    CSPPanelBox* box = nullptr;

    // The scroller and the bar share the frame; the box takes the scroller's width.
    void Place() {
        if (!scroller) return;
        const Fixed width = Size().x, height = Size().y;
        const Fixed barWidth = bar ? IntToFixed(kSPScrollbarWidth) : 0;
        const Fixed inner = std::max<Fixed>(width - barWidth, 0);
        scroller->Resize(0, 0, inner, height, 0);
        if (bar) bar->Resize(inner, 0, width, height, 0);
        if (box) {
            const TPoint at = box->Location();
            box->Resize(at.x, at.y, at.x + inner, at.y + std::max(box->Size().y, height), 0);
            box->LayOut();
            scroller->UpdateDataExtent();
        }
    }
    void ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags) override {
        CContainer::ResizeSelf(left, top, right, bottom, flags);
        Place();
    }
    // The browser scrolls what it cannot show: asked for its least size it needs room for one
    // tile beside the bar, else it wants the size it has.
    void DesiredSizeSelf(TLayoutPB* pb) override {
        if (!pb) return;
        const bool least = pb->minimumOnly != 0;
        const Fixed barWidth = bar ? IntToFixed(kSPScrollbarWidth) : 0;
        if (pb->kindX == kLayoutPBFree)
            pb->desired.x = least ? IntToFixed(kSPTileWidth + 2 * kBoxMargin) + barWidth : Size().x;
        if (pb->kindY == kLayoutPBFree)
            pb->desired.y = least ? IntToFixed(kHeadingHeight + kBoxMargin) : Size().y;
    }
    // The window changed its size: the frame fills it again.
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override {
        const uint16_t answer = CContainer::DeltaNotification(changed, delta, layouter);
        CView* window = SuperView();
        if (window && changed == window && (delta & kDeltaAncestorResized)) {
            const TPoint size = window->Size();
            if (!(size == Size())) Resize(0, 0, size.x, size.y, 0);
        }
        return answer;
    }
};

// The file browser's panel box from the window's template: the controller is made for the
// window the template is making.
CObject* MakeFileBrowserFromTemplate(uintptr_t argument) {
    auto* m = reinterpret_cast<TMessage*>(argument);
    TMessage* record = ConstructionRecord(m);
    if (!record) record = m;
    CView* super = TemplateSuperView(m);
    CWindow* window =
        super && super->IsA(kCWindowClassTag) ? static_cast<CWindow*>(super) : nullptr;
    TempRef<CSPController> controller(new CSPController(nullptr, window));
    auto* frame = new CSPBrowserFrame(controller.Get(), nullptr);
    try {
        TakeTemplateFrame(frame, record);
        const TRect all(0, 0, frame->Size().x, frame->Size().y);
        TempRef<CScrollerView> scroller(new CScrollerView(
            controller.Get(), frame, &all, kSPScrollViewTag, 0, kScrollerNoHorizontal));
        frame->scroller = scroller.Get();
        try {
            TempRef<CScrollbar> bar(
                new CScrollbar(nullptr, frame, &all, 0, scroller.Get(), kScrollAxisV, 0, 0));
            frame->bar = bar.Get();
        } catch (CException* e) {
            // Without a native scroll bar (no screen) the box still scrolls by the wheel.
            e->Release();
        }
        TempRef<CSPPanelBox> box(new CSPPanelBox(controller.Get(), &all));
        box->SetTag(static_cast<uint32_t>(TemplateElement(record, kElemTemplateViewTag, 0)));
        scroller->AddSubView(box.Get(), nullptr, 0);
        frame->box = box.Get();
        controller->SetPanelBox(box.Get());
        frame->Place();
        if (super) super->AddSubView(frame, nullptr, 0);
    } catch (...) {
        frame->Release();
        throw;
    }
    return frame;
}

} // namespace

void CSPController::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgChanged, &ChangedHandler);
    RegisterMessageMethod(&sClass, kMsgNewPanel, &NewPanelHandler);
    RegisterMessageMethod(&sClass, kMsgPreferences, &PreferencesHandler);
    RegisterMessageMethod(&sClass, kMsgCreateElement, &CreatePanelHandler);
    RegisterMessageMethod(&CSPPanel::sClass, kMsgSPPanelSettings, &PanelSettingsHandler);
    EnterControlMaker(kCSPControllerClassTag, &MakeFileBrowserFromTemplate);
}

CSPController::CSPController(CObject* owner, CWindow* w) : CObject(owner) {
    CSPService::Start();
    service = CSPService::Current();
    if (!service) ThrowError(kStatusMissing);
    service->AddRef();
    // The panels first: a constructor that fails leaves nothing registered behind it.
    try {
        try {
            LoadPanels();
        } catch (CException* e) {
            e->Release(); // a panel list that cannot be read gives way to the default settings
            ReleasePanels();
            service->InstallDefaultSettings();
            LoadPanels();
        }
    } catch (...) {
        ReleasePanels();
        service->Release();
        service = nullptr;
        throw;
    }
    service->AddObserver(this);
    if (gApplication) gApplication->RegisterObject(kCSPControllerClassTag, this);
    if (w) {
        window = w;
        window->AddRef();
        window->SetOwner(static_cast<IWindowOwner*>(this));
    }
    service->SetController(this);
}

CSPController::~CSPController() {
    if (service) {
        service->RemoveObserver(this);
        if (service->Controller() == this) service->SetController(nullptr);
    }
    if (gApplication) gApplication->UnRegisterObject(kCSPControllerClassTag);
    ReleasePanels();
    if (service) {
        service->SaveSettings();
        service->Release();
    }
    if (window) window->Release();
}

void CSPController::ReleasePanels() {
    for (CSPPanel* panel : panels) {
        panel->Disconnect();
        panel->Release();
    }
    panels.clear();
    activePanel = nullptr;
    favouritesCount = 0;
    if (panelEntries) panelEntries->Release();
    panelEntries = nullptr;
}

IVLUnknown* CSPController::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IWindowOwner) {
        AddRef();
        return static_cast<IWindowOwner*>(this);
    }
    return CObject::AcquireInterface(iid);
}

void CSPController::WindowClosed(CWindow* closed) {
    if (closed != window || !window) return;
    CWindow* was = window;
    window = nullptr;
    was->Release();
}

CSPPanel* CSPController::PanelAt(int32_t index) const {
    return index >= 0 && index < PanelCount() ? panels[static_cast<size_t>(index)] : nullptr;
}

// ---- the component kinds ----

const std::vector<TSPComponentKind>& CSPController::ComponentKinds() {
    if (componentKindsMade) return componentKinds;
    componentKindsMade = true;
    CMivoApp* app = gMivoApp;
    if (!app) return componentKinds;
    for (int32_t i = 1; i <= app->ComponentClassCount(); ++i) {
        const TComponentClass data = app->GetComponentClassData(i);
        if (!(data.flags & kComponentClassListA) || data.type == 0) continue;
        TSPComponentKind kind;
        kind.tag = data.type;
        kind.name = CStr(app->GetComponentClassName(i).c_str());
        // Sorted by name, as the user reads them.
        auto at = std::upper_bound(componentKinds.begin(), componentKinds.end(), kind,
                                   [](const TSPComponentKind& a, const TSPComponentKind& b) {
                                       return a.name.ToUTF16() < b.name.ToUTF16();
                                   });
        componentKinds.insert(at, kind);
    }
    return componentKinds;
}

bool CSPController::ComponentInfo(uint32_t tag, CStr* name) {
    for (const TSPComponentKind& kind : ComponentKinds())
        if (kind.tag == tag) {
            if (name) *name = kind.name;
            return true;
        }
    return false;
}

// ---- the panels ----

CSPPanel* CSPController::MakePanel(IMutableArray* entries, int32_t index) {
    if (!entries || index < 0 || index >= entries->Count()) return nullptr;
    TempRef<IMutableDictionary> entry(
        entries->KindAt(index) == kCollectionKindDictionary
            ? static_cast<IMutableDictionary*>(entries->AcquireAt(index, IID_IMutableDictionary))
            : nullptr);
    const uint32_t type = entry ? entry->GetName(SPKey(kSPKeyType), 0) : 0;
    CSPPanel* made = nullptr;
    if (type == SPKey(kSPKeyFavourite))
        made = new CSPFavouritePanel(this);
    else if (type == SPKey(kSPKeyComponents))
        made = new CSPNewWithPanel(this);
    else if (type == SPKey(kSPKeyMRU))
        made = new CSPMRUPanel(this);
    else if (type == SPKey(kSPKeyFolder))
        made = new CSPFolderPanel(this);
    if (!made) {
        // Entries of an unknown kind leave the list.
        entries->RemoveAt(index);
        return nullptr;
    }
    try {
        made->LoadConfiguration(entry.Get());
    } catch (CException* e) {
        made->Disconnect();
        made->Release();
        // A folder entry whose folder cannot be read stays in the settings, unshown: one
        // damaged entry must not cost the user the other panels.
        if (type != SPKey(kSPKeyFolder)) throw;
        e->Release();
        return nullptr;
    } catch (...) {
        made->Disconnect();
        made->Release();
        throw;
    }
    return made;
}

void CSPController::LoadPanels() {
    IMutableDictionary* root = service->Root();
    bool transient = false;
    if (!root || root->KindFor(SPKey(kSPKeyPanels), &transient) != kCollectionKindArray)
        ThrowError(kStatusMissing);
    auto* entries =
        static_cast<IMutableArray*>(root->AcquireFor(SPKey(kSPKeyPanels), IID_IMutableArray));
    if (!entries) ThrowError(kStatusMissing);
    if (panelEntries) panelEntries->Release();
    panelEntries = entries;
    bool newWith = false, recent = false;
    for (int32_t i = 0; i < panelEntries->Count();) {
        const int32_t before = panelEntries->Count();
        CSPPanel* panel = MakePanel(panelEntries, i);
        if (!panel) {
            // A kept entry is passed; a removed one leaves the same position to try again.
            if (panelEntries->Count() == before) ++i;
            continue;
        }
        const int32_t kind = panel->PanelKind();
        if ((kind == kSPPanelNewWith && newWith) || (kind == kSPPanelRecent && recent)) {
            // Each of these kinds shows once.
            panel->Disconnect();
            panel->Release();
            panelEntries->RemoveAt(i);
            continue;
        }
        newWith = newWith || kind == kSPPanelNewWith;
        recent = recent || kind == kSPPanelRecent;
        if (kind == kSPPanelFavourites) ++favouritesCount;
        panels.push_back(panel);
        ++i;
    }
    if (favouritesCount == 0) {
        // The window always has a favourites panel.
        TempRef<IMutableDictionary> entry(static_cast<IMutableDictionary*>(
            panelEntries->AppendNew(kCollectionKindDictionary, IID_IMutableDictionary)));
        if (!entry) ThrowError(kStatusMissing);
        auto* panel = new CSPFavouritePanel(this);
        try {
            panel->CreateConfiguration(nullptr, entry.Get());
        } catch (...) {
            panel->Release();
            throw;
        }
        panels.push_back(panel);
        ++favouritesCount;
    }
}

int32_t CSPController::EntryIndexOfPanel(const CSPPanel* panel) const {
    if (!panelEntries || !panel) return -1;
    if (!panel->Configuration()) {
        // The new-with panel keeps no entry: its place is that of the one "Components" entry.
        if (panel->PanelKind() != kSPPanelNewWith) return -1;
        for (int32_t i = 0; i < panelEntries->Count(); ++i) {
            TempRef<IDictionary> entry(
                static_cast<IDictionary*>(panelEntries->AcquireAt(i, IID_IDictionary)));
            if (entry && entry->GetName(SPKey(kSPKeyType), 0) == SPKey(kSPKeyComponents)) return i;
        }
        return -1;
    }
    TempRef<IVLUnknown> own(panel->Configuration()->AcquireInterface(IID_IVLUnknown));
    for (int32_t i = 0; i < panelEntries->Count(); ++i) {
        TempRef<IVLUnknown> entry(panelEntries->AcquireAt(i, IID_IVLUnknown));
        if (entry.Get() == own.Get()) return i;
    }
    return -1;
}

int32_t CSPController::PanelIndexOfEntry(int32_t entry) const {
    // The panels of the entries before it (kept entries that show nothing have none).
    int32_t index = 0;
    for (CSPPanel* panel : panels) {
        const int32_t at = EntryIndexOfPanel(panel);
        if (at >= 0 && at < entry) ++index;
    }
    return std::clamp(index, 0, PanelCount());
}

void CSPController::AddFolderPanel(const TDirSpec& folder, const CStr& name) {
    if (!panelEntries || !folder.Valid()) ThrowError(kStatusMissing);
    TRecord settings(kTypeRecord);
    TempRef<CStr> nameValueText(new CStr(name));
    TValue nameValue(nameValueText.Get(), kTypeCStr);
    settings.SetElement(kPropComponentName, &nameValue, true);
    TValue folderValue;
    folderValue.Set(kDirSpecValueType, reinterpret_cast<uintptr_t>(new TDirSpec(folder)));
    settings.SetElement(kElemSPPanelFolder, &folderValue, true);
    CreatePanel(kCSPFolderPanelClassTag, &settings);
}

CSPPanel* CSPController::CreatePanel(uint32_t elementClass, TRecord* settings) {
    if (!panelEntries) ThrowError(kStatusMissing);
    // A favourites panel follows the last one, a folder panel comes at the end: the place in
    // the settings' list and among the panels.
    int32_t entry = panelEntries->Count();
    int32_t index = PanelCount();
    CSPPanel* made = nullptr;
    if (elementClass == kSPFavouritePanelKind) {
        entry = 0;
        index = 0;
        for (int32_t i = 0; i < PanelCount(); ++i)
            if (panels[static_cast<size_t>(i)]->PanelKind() == kSPPanelFavourites) {
                index = i + 1;
                entry = EntryIndexOfPanel(panels[static_cast<size_t>(i)]) + 1;
            }
        made = new CSPFavouritePanel(this);
    } else if (elementClass == kCSPFolderPanelClassTag) {
        made = new CSPFolderPanel(this);
    } else {
        ThrowError(kStatusUnknownPanelClass);
    }
    TempRef<CSPPanel> panel;
    panel.Attach(made);
    entry = std::clamp(entry, 0, panelEntries->Count());
    TempRef<IMutableDictionary> dictionary(static_cast<IMutableDictionary*>(
        panelEntries->InsertNewAt(entry, kCollectionKindDictionary, IID_IMutableDictionary)));
    if (!dictionary) ThrowError(kStatusMissing);
    try {
        panel->CreateConfiguration(settings, dictionary.Get());
    } catch (...) {
        panel->Disconnect();
        panelEntries->RemoveAt(entry);
        throw;
    }
    panel->AddRef();
    panels.insert(panels.begin() + std::clamp(index, 0, PanelCount()), panel.Get());
    if (panel->PanelKind() == kSPPanelFavourites) ++favouritesCount;
    if (service) service->SaveSettings();
    ShowPanels();
    return panel.Get();
}

int32_t CSPController::CreatePanelMessage(TMessage* message) {
    if (!message) return kStatusNotHandled;
    if (message->IsQuery()) return 0;
    TempRef<TValue> kind(message->LookupElement(kElemElementClass));
    const uint32_t elementClass = kind && !kind->IsEmpty() ? kind->GetTag() : 0;
    if (elementClass != kSPFavouritePanelKind && elementClass != kCSPFolderPanelClassTag)
        return kStatusUnknownPanelClass;
    TempRef<TValue> given(message->LookupElement(kElemData2));
    TRecord* settings =
        given && given->Kind() == kKindList ? static_cast<TRecord*>(given.Get()) : nullptr;
    CSPPanel* panel = CreatePanel(elementClass, settings);
    if (message->LookupElement(kElemResult)) {
        TValue result(panel, kCSPPanelClassTag);
        message->SetElement(kElemResult, &result, true);
    }
    return 0;
}

// ---- the dialogs ----

TSPDialogHost::~TSPDialogHost() {
    SetPanel(nullptr);
}

void TSPDialogHost::SetPanel(CSPPanel* made) {
    if (made) made->AddRef();
    if (panel) {
        CSPPanel* was = panel;
        panel = nullptr;
        // A prototype never joined the window: it goes with the host.
        was->Disconnect();
        was->Release();
    }
    panel = made;
}

int32_t CSPController::AskDialog(uint32_t templateId, CObject* object, TRecord* record) {
    if (!gApplication) ThrowError(kStatusMissing);
    try {
        gApplication->AskUser(templateId, object, record);
    } catch (CException* e) {
        if (!e->IsA(kCCancelExceptionClassTag)) throw;
        e->Release();
        return kSPAnswerCancel;
    }
    TempRef<TValue> answer(record ? record->LookupElement(kElemDialogAnswer) : nullptr);
    return answer && !answer->IsEmpty() ? answer->GetInt16() : kSPAnswerOK;
}

bool CSPController::SetDialogKind(uint32_t kind) {
    if (kind != kSPFavouritePanelKind && kind != kCSPFolderPanelClassTag)
        ThrowError(kStatusSPBadDialogKind);
    if (!dialogHost || dialogHost->chosenKind == kind) return false;
    dialogHost->chosenKind = kind;
    return true;
}

void CSPController::RunNewPanel() {
    TSPDialogHost host;
    host.controller = this;
    host.chosenKind = kSPFavouritePanelKind;
    struct TRunning {
        CSPController* controller;
        TSPDialogHost* before;
        ~TRunning() { controller->dialogHost = before; }
    } running{this, dialogHost};
    dialogHost = &host;
    for (;;) {
        TRecord kinds(0);
        for (const TSPDialogText& text : kNewPanelTexts)
            PutDialogText(&kinds, text.tag, text.string);
        const int32_t answer = AskDialog(kSPNewPanelDialog, this, &kinds);
        if (answer != kSPAnswerFavourites && answer != kSPAnswerFolder) return;
        SetDialogKind(answer == kSPAnswerFolder ? kCSPFolderPanelClassTag : kSPFavouritePanelKind);
        if (NextStep(&host) != TSPDialogEnd::kBack) return;
        host.SetPanel(nullptr); // Back: the kind is asked again, the panel made anew
    }
}

TSPDialogEnd CSPController::NextStep(TSPDialogHost* host) {
    if (!host) ThrowError(kStatusNotHandled);
    if (!host->panel) {
        if (host->chosenKind == kSPFavouritePanelKind)
            host->SetPanel(TempRef<CSPPanel>(new CSPFavouritePanel(this)).Get());
        else if (host->chosenKind == kCSPFolderPanelClassTag)
            host->SetPanel(TempRef<CSPPanel>(new CSPFolderPanel(this)).Get());
        else
            ThrowError(kStatusBadParameter);
    }
    return host->panel->AddNewPanel(host);
}

TSPDialogEnd CSPController::RunPanelSettings(CSPPanel* panel, TSPDialogHost* host) {
    if (!panel) ThrowError(kStatusMissing);
    const uint32_t templateId = panel->SettingsTemplate(host != nullptr);
    if (!templateId) return TSPDialogEnd::kCancelled;
    if (!host) {
        SetActivePanel(panel);
        panel->BeginEdit();
    }
    // The edit copy goes with the dialog, however it ends.
    struct TEditing {
        CSPPanel* panel;
        ~TEditing() { panel->EndEdit(); }
    } editing{panel};
    for (;;) {
        TRecord record(0);
        for (const TSPDialogText& text : kSettingsTexts)
            PutDialogText(&record, text.tag, text.string, text.list);
        PutEditedValues(panel, &record);
        const int32_t answer = AskDialog(templateId, panel, &record);
        if (answer == kSPAnswerCancel) return TSPDialogEnd::kCancelled;
        if (answer == kSPAnswerBack && host) return TSPDialogEnd::kBack;
        // A value the copy refuses (a path that names no folder) shows the dialog again.
        if (!TakeEditedValues(panel, &record)) {
            VHBeep();
            continue;
        }
        if (answer == kSPAnswerChooseFolder && panel->PanelKind() == kSPPanelFolder) {
            TMessage choose(kMsgSPChooseFolder, nullptr);
            try {
                panel->Message(&choose);
            } catch (CException* e) {
                if (!e->IsA(kCCancelExceptionClassTag)) throw;
                e->Release(); // no folder chosen: the dialog comes back as it was
            }
            continue;
        }
        // OK: a panel without a name cannot be committed; the dialog asks again.
        if (!panel->CanCommitEdit()) {
            VHBeep();
            continue;
        }
        panel->CommitEdit();
        if (service) service->SaveSettings();
        return TSPDialogEnd::kDone;
    }
}

void CSPController::LayOutPanels() {
    if (panelBox) static_cast<CSPPanelBox*>(panelBox)->LayOut();
}

bool CSPController::BuildBoxMenu(TValue* out, const TPoint* where) {
    TempRef<ISorvexMenu> menu(CreatePopupMenu());
    if (!menu) return false;
    AddMenuItem(kStrNewPanel, nullptr, kCmdNewPanel, this, menu.Get(), kStrListSPDialogs);
    // The settings of the panel under the pointer.
    if (CSPPanel* panel = where ? PanelAtPoint(*where) : nullptr;
        panel && panel->SettingsTemplate(false)) {
        CStr title;
        panel->GetTitle(&title);
        AddMenuItem(kStrPanelSettings, &title, kCmdPanelSettings, panel, menu.Get(),
                    kStrListSPDialogs);
        // A favourites panel goes from here (a folder panel from its own menu); its new
        // documents' kinds are ticked here while that section shows.
        if (panel->PanelKind() == kSPPanelFavourites) {
            AddMenuItem(kStrRemoveFavouritesPanel, &title, kCmdRemoveFavouritesPanel, panel,
                        menu.Get());
            CSPFavNewWithController* newWith = static_cast<CSPFavouritePanel*>(panel)->NewWith();
            if (newWith && newWith->IsShown()) newWith->AddKindsMenu(menu.Get());
        }
    }
    AddSeparator(menu.Get());
    AddMenuItem(kStrPreferences, nullptr, kMsgPreferences, this, menu.Get());
    if (out) out->Set(static_cast<IVLUnknown*>(menu.Get()));
    return true;
}

void CSPController::MoveFileToPanel(CSPFileView* file, CSPFavouritePanel* to, CSPPanel* from) {
    if (!file || !to || !file->FileReference()) ThrowError(kStatusMissing);
    // The tile leaves its panel first: showing the panels anew makes new tiles, among which
    // the old one would no longer be found. Its reference stays meanwhile.
    IFileReference* reference = file->FileReference();
    reference->AddRef();
    TempRef<IFileReference> held;
    held.Attach(reference);
    if (from && from != to && from->PanelKind() == kSPPanelFavourites && file->ElementController())
        file->ElementController()->RemoveElement(file);
    try {
        to->AddFavouriteFile(reference);
    } catch (CException* e) {
        // Listed there already: the move has taken it from here all the same.
        if (!e->IsA(kCErrorExceptionClassTag) ||
            static_cast<CErrorException*>(e)->ErrorCode() != kStatusFavouriteListed)
            throw;
        e->Release();
    }
    PanelEdited(to);
}

CSPPanel* CSPController::PanelAtPoint(const TPoint& where) const {
    auto* box = static_cast<CSPPanelBox*>(panelBox);
    if (!box) return nullptr;
    for (size_t i = 0; i < box->grids.size(); ++i) {
        const Fixed top = i < box->Tops().size() ? box->Tops()[i] : 0;
        const Fixed bottom = i + 1 < box->Tops().size() ? box->Tops()[i + 1] : box->Size().y;
        if (where.y < top || where.y >= bottom) continue;
        CSPPanel* panel = i < box->shown.size() ? box->shown[i] : nullptr;
        return std::find(panels.begin(), panels.end(), panel) != panels.end() ? panel : nullptr;
    }
    return nullptr;
}

void CSPController::AddMoveToMenu(CSPFileView* file, CSPPanel* except, ISorvexMenu* menu) {
    if (!file || !menu) return;
    std::vector<CSPFavouritePanel*> others;
    for (CSPPanel* panel : panels)
        if (panel != except && panel->PanelKind() == kSPPanelFavourites)
            others.push_back(static_cast<CSPFavouritePanel*>(panel));
    if (others.empty()) return;
    TempRef<ISorvexMenu> sub(CreatePopupMenu());
    if (!sub) return;
    for (CSPFavouritePanel* panel : others) {
        CStr title;
        panel->GetTitle(&title);
        TempRef<CObject> move(NewMoveToTarget(file, panel, except));
        AddMenuItem(0, &title, kCmdMoveTo, move.Get(), sub.Get());
    }
    // From a favourites panel the file moves; from the others it is added.
    const bool moves = except && except->PanelKind() == kSPPanelFavourites;
    TempRef<CStr> title(
        ResGetString(moves ? kStrMoveTo : kStrAddToPanel, kStrListSPDialogs, nullptr, nullptr));
    TempRef<ISorvexMenuElement> item(static_cast<ISorvexMenuElement*>(
        sub->CreateSubMenuItem(title.Get(), IID_ISorvexMenuElement)));
    if (item) menu->InsertElementBefore(menu->Count() + 1, item.Get());
}

// The dialog edits a copy of the preferences in a record: its check boxes show and set the
// switches under their own tags, its field the recent list's length as a text. Only OK sets
// the service; Cancel leaves it as it was.
void CSPController::RunPreferences() {
    if (!gApplication) return;
    TRecord copy(0);
    for (const uint32_t tag : kSPPreferenceSwitches) {
        TValue on;
        service->GetProperty(tag, &on, nullptr, false);
        TValue value(kTypeBoolean, uintptr_t(!on.IsEmpty() && on.GetBoolean() ? 1 : 0));
        copy.SetElement(tag, &value, true);
    }
    TempRef<CStr> limit(new CStr(std::to_string(service->RecentLimit()).c_str()));
    TValue limitText(limit.Get(), kTypeCStr);
    copy.SetElement(kPropSPRecentLimit, &limitText, true);
    try {
        gApplication->AskUser(kSPPreferencesDialog, this, &copy);
    } catch (CException* e) {
        if (!e->IsA(kCCancelExceptionClassTag)) throw;
        e->Release(); // cancelled: nothing changes
        return;
    }
    CommitPreferences(&copy);
}

void CSPController::CommitPreferences(TRecord* copy) {
    // The length first: a wrong one leaves every preference as it was.
    int32_t limit = service->RecentLimit();
    TempRef<TValue> typed(copy->LookupElement(kPropSPRecentLimit));
    if (typed && !typed->IsEmpty()) {
        TempRef<CStr> text(typed->AcquireStr());
        if (text && !text->ToInteger(&limit)) limit = -1;
        IntRangeCheck(kLeastRecentLimit, limit, kSPMostRecent, 0, kTypeLimitRange, this);
    }
    for (const uint32_t tag : kSPPreferenceSwitches) {
        TempRef<TValue> value(copy->LookupElement(tag));
        if (value) service->SetProperty(tag, value.Get(), nullptr);
    }
    TValue length(kTypeInt16, static_cast<uintptr_t>(limit));
    service->SetProperty(kPropSPRecentLimit, &length, nullptr);
}

void CSPController::InsertPanel(int32_t entry) {
    CSPPanel* panel = MakePanel(panelEntries, entry);
    if (!panel) return;
    const int32_t index = PanelIndexOfEntry(entry);
    panels.insert(panels.begin() + index, panel);
    if (panel->PanelKind() == kSPPanelFavourites) ++favouritesCount;
    ShowPanels();
}

void CSPController::RemovePanel(int32_t entry) {
    const int32_t index = PanelIndexOfEntry(entry);
    CSPPanel* panel = PanelAt(index);
    if (!panel) return;
    if (panel == activePanel) activePanel = nullptr;
    if (panel->PanelKind() == kSPPanelFavourites) --favouritesCount;
    panels.erase(panels.begin() + index);
    panel->Disconnect();
    panel->Release();
    ShowPanels();
}

void CSPController::RemovePanelObject(CSPPanel* panel) {
    if (!panel) return;
    if (panel == activePanel) activePanel = nullptr;
    if (panelEntries && panel->Configuration())
        for (int32_t i = 0; i < panelEntries->Count(); ++i) {
            TempRef<IVLUnknown> entry(panelEntries->AcquireAt(i, IID_IVLUnknown));
            TempRef<IVLUnknown> own(panel->Configuration()->AcquireInterface(IID_IVLUnknown));
            if (entry.Get() == own.Get()) {
                panelEntries->RemoveAt(i);
                break;
            }
        }
    auto at = std::find(panels.begin(), panels.end(), panel);
    if (at == panels.end()) return;
    if (panel->PanelKind() == kSPPanelFavourites) --favouritesCount;
    panels.erase(at);
    panel->Disconnect();
    panel->Release();
    ShowPanels();
}

void CSPController::PanelChanged(CSPPanel* panel) {
    if (std::find(panels.begin(), panels.end(), panel) != panels.end()) ShowPanels();
}

void CSPController::PanelEdited(CSPPanel* panel) {
    PanelChanged(panel);
    if (Service()) Service()->SaveSettings();
}

void CSPController::SetActivePanel(CSPPanel* panel) {
    activePanel = panel;
    Changed(0, true);
}

void CSPController::UpdateDefaultMarks() {
    for (CSPPanel* panel : panels)
        panel->UpdateDefaultMark();
    if (panelBox) panelBox->InvalidateView(nullptr);
}

bool CSPController::IsTemplate(const TFileSpec& file) const {
    return CSPService::IsTemplateFile(file);
}

CSPFavouritePanel* CSPController::CurrentFavouritesPanel() const {
    if (activePanel && activePanel->PanelKind() == kSPPanelFavourites)
        return static_cast<CSPFavouritePanel*>(activePanel);
    for (CSPPanel* panel : panels)
        if (panel->PanelKind() == kSPPanelFavourites) return static_cast<CSPFavouritePanel*>(panel);
    return nullptr;
}

// ---- context menus ----

ISorvexMenu* CSPController::CreatePopupMenu() {
    TempRef<ISorvexMenuService> menus(
        static_cast<ISorvexMenuService*>(AcquireSorvexMenuService(IID_ISorvexMenuService)));
    if (!menus) return nullptr;
    return static_cast<ISorvexMenu*>(menus->CreateMenu(kMenuKindContextual, IID_ISorvexMenu));
}

void CSPController::AddMenuItem(int32_t n, const CStr* parameter, uint32_t command, CObject* target,
                                ISorvexMenu* menu, int16_t list) {
    if (!menu) return;
    // Text 0 is the parameter itself.
    TempRef<CStr> text(n == 0 ? new CStr(parameter ? *parameter : CStr())
                              : ResGetString(n, list ? list : kStrListSPTexts, nullptr, nullptr));
    if (!text) return;
    if (parameter && n != 0) text->ReplaceParam(parameter, 0);
    TempRef<CActionCommand> action(new CActionCommand(0, target, 0, command, nullptr, 0));
    TempRef<CCommandMenuItem> item(new CCommandMenuItem(action.Get(), nullptr, text.Get(), 0));
    TempRef<ISorvexMenuElement> element(
        static_cast<ISorvexMenuElement*>(item->AcquireInterface(IID_ISorvexMenuElement)));
    if (element) menu->InsertElementBefore(menu->Count() + 1, element.Get());
}

void CSPController::AddSeparator(ISorvexMenu* menu) {
    if (menu && menu->Count() > 0) menu->InsertElementBefore(menu->Count() + 1, nullptr);
}

void CSPController::AddFileOpenItems(CSPFileView* file, bool itself, ISorvexMenu* menu) {
    (void)itself;
    if (!file || !file->FileReference()) return;
    TempRef<IFileRefToFileSpec> named(static_cast<IFileRefToFileSpec*>(
        file->FileReference()->AcquireInterface(IID_IFileRefToFileSpec)));
    TFileSpec spec;
    if (named && named->FileSpec(&spec) && IsTemplate(spec)) {
        AddMenuItem(kStrNewFromTemplate, nullptr, kCmdNewFromTemplate, file, menu);
        AddMenuItem(kStrOpenTemplate, nullptr, kCmdOpenOriginal, file, menu);
        return;
    }
    AddMenuItem(kStrOpen, nullptr, kCmdOpen, file, menu);
}

// ---- the panel box ----

void CSPController::SetPanelBox(CContainer* box) {
    panelBox = box;
    if (box) {
        ShowPanels();
        return;
    }
    // The box and the panels' views in it are gone.
    for (CSPPanel* panel : panels)
        panel->ForgetView();
}

void CSPController::ShowPanels() {
    auto* box = static_cast<CSPPanelBox*>(panelBox);
    if (!box) return;
    struct TShowing {
        CSPPanelBox* box;
        bool before;
        ~TShowing() { box->showing = before; }
    } showing{box, box->showing};
    box->showing = true;
    // Grids that belong to panels no longer shown leave the box; each panel has one grid.
    std::vector<CView*> kept;
    std::vector<CStr> headings;
    std::vector<CView*> wanted;
    std::vector<CSPPanel*> shownPanels;
    for (CSPPanel* panel : panels) {
        CView* grid = panel->ShownView();
        if (!grid || std::find(box->grids.begin(), box->grids.end(), grid) == box->grids.end()) {
            TempRef<CView> made(panel->CreatePanelView(box));
            if (!made) continue;
            box->AddSubView(made.Get(), nullptr, 0);
            grid = made.Get();
        }
        wanted.push_back(grid);
        shownPanels.push_back(panel);
        CStr heading;
        if (!panel->GetTitle(&heading)) {
            const int32_t n =
                panel->PanelKind() == kSPPanelRecent ? kStrHeadingRecent : kStrHeadingNewWith;
            TempRef<CStr> text(ResGetString(n, kStrListSPTexts, nullptr, nullptr));
            if (text) heading = *text.Get();
        }
        headings.push_back(heading);
    }
    for (CView* grid : box->grids)
        if (std::find(wanted.begin(), wanted.end(), grid) == wanted.end())
            box->RemoveSubView(grid, 0);
    box->SetGrids(wanted);
    box->shown = shownPanels;
    box->headings = headings;
    box->showing = showing.before;
    box->LayOut();
}

// ---- properties and notices ----

int32_t CSPController::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (parameter && parameter->Type() == kTypeIndex) {
        if (tag != kPropPanelAt) return kStatusRefused;
        CSPPanel* panel = PanelAt(parameter->GetIndex() - 1);
        if (!panel) ThrowError(kStatusOutOfRange);
        if (out) out->Set(panel, kCSPPanelClassTag);
        return kStatusPropertyAdded;
    }
    if (parameter && parameter->Type() == kTypeComponentKind) {
        CStr name;
        if (tag != kPropComponentName || !ComponentInfo(parameter->GetTag(), &name))
            return kStatusRefused;
        TempRef<CStr> copy(new CStr(name));
        if (out) out->Set(copy.Get(), kTypeCStr);
        return kStatusPropertyAdded;
    }
    if (!parameter) {
        switch (tag) {
        case kPropCount:
            if (out) out->Set(kTypeIndex, static_cast<uintptr_t>(PanelCount()));
            return kStatusPropertyAdded;
        case kPropController:
            if (out) out->Set(this, kCSPControllerClassTag);
            return kStatusPropertyAdded;
        case kPropComponentTags:
        default:
            break;
        }
    }
    const int32_t own = CObject::GetProperty(tag, out, parameter, flag);
    if (own != kStatusRefused && own != kStatusNotHandled) return own;
    return service ? service->GetProperty(tag, out, parameter, flag) : own;
}

int32_t CSPController::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    const int32_t own = CObject::SetProperty(tag, value, parameter);
    if (parameter || (own != kStatusRefused && own != kStatusNotHandled)) return own;
    return service ? service->SetProperty(tag, value, parameter) : own;
}

int32_t CSPController::ChangedMessage(TMessage* message) {
    TempRef<TValue> change(message ? message->LookupElement(kElemDirectObject) : nullptr);
    if (change && !change->IsEmpty() && change->GetTag() == kChangeSPDefault) UpdateDefaultMarks();
    return 0;
}
