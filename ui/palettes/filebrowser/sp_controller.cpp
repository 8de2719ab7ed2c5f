#include "ui/palettes/filebrowser/sp_controller.h"

#include "core/collections/collection_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/string_list.h"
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
#include "transfer/files/file_spec.h"
#include "ui/views/container.h"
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
// The new-panel command of the empty area's menu (text 26 of list 3334): a folder panel.
constexpr int32_t kStrNewFolderPanel = 26;
constexpr uint32_t kCmdNewPanel = 0x17F7024;
constexpr uint32_t kMsgNewPanel = 0x17F7020;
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
    CSPFolderPanel::AddNewPanel(controller);
    return 0;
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

// The window's panel box: the panels' grids one below the other, each under its heading. It
// holds the controller for as long as the window's views hold it.
class CSPPanelBox final : public CContainer {
public:
    CSPPanelBox(CSPController* c, const TRect* frame)
        : CContainer(c, nullptr, frame,
                     kViewFlexibleWidth | kViewFlexibleHeight | kViewWantsMouseHits),
          controller(c) {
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
    bool GetContextualMenu(CView*, TPoint*, TValue* menu) override {
        return controller->BuildBoxMenu(menu);
    }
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

    void LayOut() {
        if (showing) return;
        const Fixed width = Size().x - IntToFixed(2 * kBoxMargin);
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
        InvalidateView(nullptr);
    }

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
    auto* box = new CSPPanelBox(controller.Get(), nullptr);
    try {
        box->SetTag(static_cast<uint32_t>(TemplateElement(record, kElemTemplateViewTag, 0)));
        TakeTemplateFrame(box, record);
        controller->SetPanelBox(box);
        if (super) super->AddSubView(box, nullptr, 0);
    } catch (...) {
        box->Release();
        throw;
    }
    return box;
}

} // namespace

void CSPController::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgChanged, &ChangedHandler);
    RegisterMessageMethod(&sClass, kMsgNewPanel, &NewPanelHandler);
    RegisterMessageMethod(&sClass, kMsgPreferences, &PreferencesHandler);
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
            if (entry && entry->GetName(SPKey(kSPKeyType), 0) == SPKey(kSPKeyComponents))
                return i;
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
    TempRef<IMutableDictionary> entry(static_cast<IMutableDictionary*>(
        panelEntries->AppendNew(kCollectionKindDictionary, IID_IMutableDictionary)));
    if (!entry) ThrowError(kStatusMissing);
    TRecord settings(kTypeRecord);
    TempRef<CStr> nameValueText(new CStr(name));
    TValue nameValue(nameValueText.Get(), kTypeCStr);
    settings.SetElement(kPropComponentName, &nameValue, true);
    TValue folderValue;
    folderValue.Set(kDirSpecValueType, reinterpret_cast<uintptr_t>(new TDirSpec(folder)));
    settings.SetElement(kElemSPPanelFolder, &folderValue, true);
    auto* panel = new CSPFolderPanel(this);
    try {
        panel->CreateConfiguration(&settings, entry.Get());
    } catch (...) {
        panel->Disconnect();
        panel->Release();
        panelEntries->RemoveAt(panelEntries->Count() - 1);
        throw;
    }
    panels.push_back(panel);
    if (service) service->SaveSettings();
    ShowPanels();
}

void CSPController::LayOutPanels() {
    if (panelBox) static_cast<CSPPanelBox*>(panelBox)->LayOut();
}

bool CSPController::BuildBoxMenu(TValue* out) {
    TempRef<ISorvexMenu> menu(CreatePopupMenu());
    if (!menu) return false;
    AddMenuItem(kStrNewFolderPanel, nullptr, kCmdNewPanel, this, menu.Get());
    AddSeparator(menu.Get());
    AddMenuItem(kStrPreferences, nullptr, kMsgPreferences, this, menu.Get());
    if (out) out->Set(static_cast<IVLUnknown*>(menu.Get()));
    return true;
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
                                ISorvexMenu* menu) {
    if (!menu) return;
    TempRef<CStr> text(ResGetString(n, kStrListSPTexts, nullptr, nullptr));
    if (!text) return;
    if (parameter) text->ReplaceParam(parameter, 0);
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
    for (CSPPanel* panel : panels) {
        CView* grid = panel->ShownView();
        if (!grid || std::find(box->grids.begin(), box->grids.end(), grid) == box->grids.end()) {
            TempRef<CView> made(panel->CreatePanelView(box));
            if (!made) continue;
            box->AddSubView(made.Get(), nullptr, 0);
            grid = made.Get();
        }
        wanted.push_back(grid);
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
