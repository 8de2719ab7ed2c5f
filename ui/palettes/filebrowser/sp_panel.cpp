/*
 * Implements the file browser's panels: the common base, the base of panels with one grid of
 * tiles, and the favourites, new-document and recent-files panels. A panel's lasting settings live
 * in its configuration entry; CreateConfiguration writes the entry and then loads it, and for the
 * favourites panel loading also builds the section controllers. Views come later from
 * CreatePanelView and stay the caller's, the panel keeping only a plain pointer. Properties a
 * panel does not answer go on to its controller. While the favourites settings are edited,
 * properties work on an edit copy that CommitEdit carries over and EndEdit drops.
 */
#include "ui/palettes/filebrowser/sp_panel.h"

#include "core/collections/collection_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/value_list.h"
#include "core/strings/string_list.h"
#include "transfer/files/file_ref.h"
#include "transfer/files/file_spec.h"
#include "ui/palettes/filebrowser/sp_controller.h"
#include "ui/palettes/filebrowser/sp_element_view.h"
#include "ui/palettes/filebrowser/sp_fav_controllers.h"
#include "ui/palettes/filebrowser/sp_elements_view.h"
#include "ui/views/view_behavior.h"
#include "ui/palettes/filebrowser/sp_service.h"
#include "runtime/application/application.h"
#include "ui/views/container.h"
#include "ui/views/menu_interfaces.h"
#include "ui/views/view_iterator.h"
#include "components/kernel/mivo_component.h"

#include <algorithm>
#include <vector>

using namespace Sorvex;

TClass CSPPanel::sClass(kCSPPanelClassTag, kCActorClassTag, 0, &CSPPanel::RegisterClass);
TClass CSPFavouritePanel::sClass(kCSPFavouritePanelClassTag, kCSPPanelClassTag, 0,
                                 &CSPFavouritePanel::RegisterClass);
TClass CSPNewWithPanel::sClass(kCSPNewWithPanelClassTag, kCSPPanelClassTag, 0,
                               &CSPNewWithPanel::RegisterClass);
TClass CSPMRUPanel::sClass(kCSPMRUPanelClassTag, kCSPPanelClassTag, 0, &CSPMRUPanel::RegisterClass);

namespace {

constexpr uint32_t kPropListItem = 0x6A01A;
// Answered with success and no value, so the question does not travel on to the controller.
constexpr uint32_t kPropNoValue = 0xA081A;
constexpr uint32_t kPropName = kPropSPName;
// A panel's title, also as a list's menu text.
constexpr uint32_t kPropSPPanelTitle = 0x17F601A;
constexpr uint32_t kPropMenuText = 0x6A03A;
// The name of a new favourites panel (^0 its number).
constexpr int32_t kStrNewFavouritesName = 18;
// SetProperty's answer when the value really changed; setting an equal value answers 0 instead,
// and no change notice is sent for it.
constexpr int32_t kStatusChangedAnswer = 0x3C028;
// The default name of a favourites panel.
constexpr int16_t kStrListPanelNames = 3323;
constexpr int32_t kStrDefaultPanelName = 1;
// The create-element message and its elements: the element class, the values.
constexpr uint32_t kElemValues = kElemData;
// A record of elements: the settings of a new panel.
constexpr uint32_t kTypeSettingsRecord = 0x37040;
constexpr uint32_t kClassFileSpec = 0x1F6840;
// The element class of kinds of component (for the section of new documents).
constexpr uint32_t kClassComponentKinds = 0x145101A;
constexpr int32_t kStatusUnknownClass = static_cast<int32_t>(0x8007D058);
// The menu texts of list 3334 and their commands.
constexpr int32_t kStrShowInFileManager = 19;
constexpr int32_t kStrUseForNew = 18;
constexpr int32_t kStrAddTo = 16;
constexpr int32_t kStrRemoveRecent = 23;
constexpr uint32_t kCmdShowInFileManager = 0x17F7084;
constexpr uint32_t kCmdUseForNew = 0x17F7074;
constexpr uint32_t kCmdAddToFavourites = 0x17F70B4;
constexpr uint32_t kCmdRemove = 0x7D064;
// The range check of a panel's recent count, and the least count the settings take.
constexpr uint32_t kTypeRecentRange = 0x34080;
// The settings take no count below 1, since hiding the section is a switch of its own;
// SetRecentShown also takes 0.
constexpr int32_t kLeastEditedRecent = 1;
constexpr uint32_t kTypeShort = 0x3B880;

// The grid's tiles, in their order.
std::vector<CView*> TilesOf(CSPElementsView* grid) {
    // The tiles are gathered before the caller touches them, so nothing is changed while the
    // iterator is at work. The pointers are borrowed and must not be released; no grid gives an
    // empty list.
    std::vector<CView*> tiles;
    TViewIterator* it = grid ? grid->SubViews(0, nullptr) : nullptr;
    CView* tile = nullptr;
    while (it && it->PlusPlus(&tile))
        tiles.push_back(tile);
    if (it) it->Release();
    return tiles;
}

// The message handlers cast without a check. They rely on RegisterClass installing them for their
// own class only.
uintptr_t MRUChangedHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CSPMRUPanel*>(self)->ChangedMessage(message));
}

uintptr_t FavouriteCreateHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CSPFavouritePanel*>(self)->CreateElementMessage(message));
}

uintptr_t FavouriteRemoveHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CSPFavouritePanel*>(self)->RemoveMessage(message));
}

// Removing a panel asks the user first: caution 20 of list 3000, the panel's name its
// parameter.
constexpr int32_t kCautionRemovePanel = 20;
// The same number as the folder panel's kMsgSPDeletePanel.
constexpr uint32_t kMsgRemovePanel = 0x7D060;

// The file reference a value names: a reference itself, or a file's path.
IFileReference* ReferenceOfValue(const TValue* value) {
    // The caller owns the reference that comes back and has to release it. Null stands for no
    // value, no text or no such file, so callers must expect it.
    if (!value) return nullptr;
    if (auto* reference = static_cast<IFileReference*>(value->AcquireInterface(IID_IFileReference)))
        return reference;
    TempRef<CStr> path(value->AcquireStr());
    if (!path || path->IsEmpty()) return nullptr;
    TFileSpec file;
    // A path is taken only when its file exists; any other answer of Set gives null, not a
    // reference to a missing file.
    if (file.Set(path.Get()) != kFileSpecExists) return nullptr;
    return NewFileReference(file);
}

void PutMenu(ISorvexMenu* menu, TValue* out) {
    if (out) out->Set(static_cast<IVLUnknown*>(menu));
}

} // namespace

// ---- the panel base ----

CSPPanel::CSPPanel(CSPController* o) : CActor(o), owner(o) {}

// Gives back the reference that LoadConfiguration took.
CSPPanel::~CSPPanel() {
    if (configuration) configuration->Release();
}

// The base has no use for the settings record; panels that store a type or a name override this
// and load the entry at the end.
void CSPPanel::CreateConfiguration(TRecord*, IMutableDictionary* entry) {
    LoadConfiguration(entry);
}

void CSPPanel::LoadConfiguration(IMutableDictionary* entry) {
    // The new entry is counted before the old one is released. When both are the same dictionary
    // and the panel holds the last reference, the other order would destroy it before it is stored
    // again. A null entry just clears the field.
    if (entry) entry->AddRef();
    if (configuration) configuration->Release();
    configuration = entry;
}

bool CSPPanel::GetTitle(CStr*) {
    // A plain panel has no title and leaves the text untouched, so a caller that ignores the
    // answer keeps what it passed in.
    return false;
}

void CSPPanel::PanelActivated(bool shown) {
    // Only showing a panel matters here; hiding one leaves the controller's active panel as it is.
    if (shown && owner) owner->SetActivePanel(this);
}

int32_t CSPPanel::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    // The panel answers with itself, under the tag of the panel base whatever its real class is.
    if (tag == kPropListItem && !parameter) {
        if (out) out->Set(this, kCSPPanelClassTag);
        return 0;
    }
    if (tag == kPropNoValue) return 0;
    // Without a controller there is nobody left to ask, so the property is refused.
    if (!owner) return kStatusRefused;
    return owner->GetProperty(tag, out, parameter, flag);
}

int32_t CSPPanel::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (!owner) return kStatusRefused;
    return owner->SetProperty(tag, value, parameter);
}

int32_t CSPPanel::RemoveAfterCaution(TMessage* message) {
    if (!owner) return kStatusNotAvailable;
    // A query only asks whether the command is available, so it is answered before the user sees
    // any question.
    if (message && message->IsQuery()) return 0;
    if (CApplication* app = gApplication) {
        CStr title;
        // The answer is ignored on purpose: a panel without a title leaves the text empty and the
        // question is still asked.
        GetTitle(&title);
        TRecord named(0);
        TempRef<CStr> nameText(new CStr(title));
        TValue nameValue(nameText.Get(), kTypeCStr);
        named.SetElement(kElemDirectObject, &nameValue, true);
        try {
            app->CautionUser(kStrListSPMessages, kCautionRemovePanel, nullptr, &named, this,
                             nullptr);
        } catch (CException* e) {
            // Cancelling arrives as an exception. Only that class is taken as the user's no; all
            // others go on to the caller. Exceptions are caught by pointer, so the one kept here
            // must be released.
            if (!e->IsA(kCCancelExceptionClassTag)) throw;
            e->Release(); // the user keeps the panel
            return 0;
        }
    }
    // RemovePanelObject may drop the last other reference to this panel while its own method still
    // runs. Attach takes over the reference counted here, and hold gives it back on return, also
    // when an exception leaves the method.
    AddRef();
    TempRef<CSPPanel> hold;
    hold.Attach(this);
    owner->RemovePanelObject(this);
    return 0;
}

// ---- panels with a grid ----

IVLUnknown* CSPGridPanel::AcquireInterface(const TGUID& iid) {
    // The interface is handed out counted, so the caller must release it. The cast matters,
    // because the interface is a base of its own and its address may differ from the object's.
    if (iid == IID_ISPElementController) {
        AddRef();
        return static_cast<ISPElementController*>(this);
    }
    return CObject::AcquireInterface(iid);
}

int32_t CSPGridPanel::RemoveElement(CSPElementView*) {
    // A grid's tiles cannot be removed unless the panel overrides this, as the recent-files panel
    // does.
    return kStatusBadParameter;
}

bool CSPGridPanel::BuildContextMenu(CSPElementView* element, TValue* out) {
    CSPController* owner = Owner();
    // False means that there is no menu to show; out is then left untouched.
    if (!owner || !element) return false;
    TempRef<ISorvexMenu> menu(owner->CreatePopupMenu());
    if (!menu) return false;
    owner->AddMenuItem(kStrUseForNew, nullptr, kCmdUseForNew, element, menu.Get());
    PutMenu(menu.Get(), out);
    return true;
}

CView* CSPGridPanel::ShownView() const {
    return grid;
}

CSPElementsView* CSPGridPanel::MakeGrid(uint32_t tag) {
    // The reference of the new grid goes to the caller, while the member is a plain pointer. A
    // caller that fails later must therefore release the grid and also clear the member, or it
    // would point to a destroyed view.
    auto* made = new CSPElementsView(this, nullptr, nullptr, tag, 0);
    made->SetElementController(this);
    grid = made;
    return made;
}

// ---- the favourites panel ----

void CSPFavouritePanel::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgCreateElement, &FavouriteCreateHandler);
    RegisterMessageMethod(&sClass, kMsgRemovePanel, &FavouriteRemoveHandler);
}

int32_t CSPFavouritePanel::RemoveMessage(TMessage* message) {
    // A target names an element of a section; the sections' tiles remove those themselves.
    TempRef<TValue> target(message ? message->LookupElement(kElemDirectObject) : nullptr);
    // Not handled, rather than an error, so that the message can still reach the tile it is meant
    // for. Only a message without a target means the panel itself.
    if (target && !target->IsEmpty()) return kStatusNotHandled;
    return RemoveAfterCaution(message);
}

CSPFavouritePanel::~CSPFavouritePanel() {
    ReleaseSections();
}

std::vector<CSPFavElementControllerBase*> CSPFavouritePanel::Sections() const {
    // The order here is the order in which CreatePanelView stacks the sections. Sections that do
    // not exist are left out, so callers need no null checks, and before an entry is loaded the
    // list is empty.
    std::vector<CSPFavElementControllerBase*> sections;
    for (CSPFavElementControllerBase* section :
         {static_cast<CSPFavElementControllerBase*>(newWith),
          static_cast<CSPFavElementControllerBase*>(documents),
          static_cast<CSPFavElementControllerBase*>(stationery),
          static_cast<CSPFavElementControllerBase*>(recent)})
        if (section) sections.push_back(section);
    return sections;
}

void CSPFavouritePanel::ReleaseSections() {
    // Sections returns a list of its own, so clearing the members afterwards does not disturb the
    // loop. Each section is disconnected while it is still referenced. With the members null, a
    // second call, such as the destructor's after Disconnect, does nothing.
    for (CSPFavElementControllerBase* section : Sections()) {
        section->Disconnect();
        section->Release();
    }
    newWith = nullptr;
    documents = stationery = nullptr;
    recent = nullptr;
}

void CSPFavouritePanel::ForgetView() {
    // The sections keep pointers into the same view tree, so they have to forget theirs together
    // with the panel.
    panelView = nullptr;
    for (CSPFavElementControllerBase* section : Sections())
        section->ForgetView();
}

int32_t CSPFavouritePanel::RecentShown() const {
    IMutableDictionary* entry = Configuration();
    bool transient = false;
    // The kind is checked before the number is read, so a missing entry, a missing count and a
    // count of another type all give the default.
    if (!entry || entry->KindFor(SPKey(kSPKeyMRUCount), &transient) != kCollectionKindInteger)
        return kSPDefaultRecentCount;
    return entry->GetInteger(SPKey(kSPKeyMRUCount), kSPDefaultRecentCount);
}

void CSPFavouritePanel::Disconnect() {
    // The sections go first, while the panel is still connected to its controller.
    ReleaseSections();
    CSPPanel::Disconnect();
}

void CSPFavouritePanel::UpdateDefaultMark() {
    for (CSPFavElementControllerBase* section : Sections())
        section->UpdateDefaultMark();
}

void CSPFavouritePanel::CreateConfiguration(TRecord* settings, IMutableDictionary* entry) {
    if (!entry) ThrowError(kStatusMissing);
    // The type name is what tells a stored entry to be a favourites panel.
    entry->SetName(SPKey(kSPKeyType), SPKey(kSPKeyFavourite), false);
    if (settings) {
        TempRef<TValue> name(settings->LookupElement(kPropName));
        TempRef<CStr> text(name ? name->AcquireStr() : nullptr);
        // The name is stored before the entry is loaded, because loading puts the default name
        // into an entry whose name is empty.
        if (text && !text->IsEmpty()) {
            TempRef<ICollectionTextString> stored(static_cast<ICollectionTextString*>(entry->SetNew(
                SPKey(kSPKeyName), kCollectionKindTextString, IID_ICollectionTextString, false)));
            if (stored) stored->SetText(text.Get());
        }
    }
    LoadConfiguration(entry);
    // The section controllers exist only from LoadConfiguration on, so the switches of the record
    // can be applied no earlier than here.
    if (!settings) return;
    // The sections the record asks for are shown; the others stay hidden.
    auto isOn = [settings](uint32_t tag) {
        // An element that is missing or empty counts as off.
        TempRef<TValue> on(settings->LookupElement(tag));
        return on && !on->IsEmpty() && on->GetBoolean();
    };
    if (newWith && isOn(kPropSPShowNewWith)) {
        std::vector<uint32_t> tags;
        TempRef<TValue> kinds(settings->LookupElement(kPropSPNewWithKinds));
        if (kinds && kinds->Kind() == kKindList) {
            auto* list = static_cast<TValueList*>(kinds.Get());
            // Value lists count from 1, and the last index is ElementCount itself.
            for (int32_t i = 1; i <= list->ElementCount(); ++i) {
                TempRef<TValue> kind(list->NthElement(i));
                if (kind && !kind->IsEmpty()) tags.push_back(kind->GetTag());
            }
        }
        // There is no separate switch for showing this section: CommitEdit, too, calls
        // SetComponents for a shown section and HideSection for a hidden one.
        newWith->SetComponents(tags);
    }
    const std::pair<uint32_t, CSPFavFilesController*> sections[] = {
        {kPropSPShowDocuments, documents}, {kPropSPShowStationery, stationery}};
    for (const auto& [tag, section] : sections)
        if (section && isOn(tag)) section->ShowSection(true);
    if (recent && isOn(kPropSPShowRecent)) {
        TempRef<TValue> count(settings->LookupElement(kPropSPRecentShown));
        // A record that asks for the recent files without saying how many gets the count that the
        // settings start with.
        recent->ShowRecent(true,
                           count && !count->IsEmpty() ? count->GetInt16() : kSPEditRecentCount);
    }
}

// ---- the favourites panel's settings ----

TSPDialogEnd CSPFavouritePanel::AddNewPanel(TSPDialogHost* host) {
    CSPController* owner = Owner();
    if (!owner || !host) ThrowError(kStatusMissing);
    // An edit copy that already exists is kept, with what was entered in it, and the preset values
    // are not filled in again.
    if (!edit) {
        edit = std::make_unique<TEditCopy>();
        // The host marks the copy as that of a new panel: CommitEdit then sends a create message
        // instead of changing this panel.
        edit->host = host;
        TempRef<CStr> name(
            ResGetString(kStrNewFavouritesName, kStrListSPDialogs, nullptr, nullptr));
        if (name) {
            const CStr first("1");
            // The number is fixed: ^0 becomes 1, whatever panels there are already.
            name->ReplaceParam(&first, 0);
            edit->name = *name.Get();
        }
        // The preset kinds that the program offers.
        for (uint32_t tag : SPPresetComponents())
            if (owner->ComponentInfo(tag, nullptr)) edit->components.push_back(tag);
    }
    return owner->RunPanelSettings(this, host);
}

void CSPFavouritePanel::BeginEdit() {
    // The copy starts from the panel's present state and gets no host, so CommitEdit applies it to
    // this panel. An earlier copy is thrown away.
    edit = std::make_unique<TEditCopy>();
    GetTitle(&edit->name);
    edit->showNewWith = newWith && newWith->IsShown();
    if (newWith) edit->components = newWith->Components();
    edit->showDocuments = documents && documents->IsShown();
    edit->showStationery = stationery && stationery->IsShown();
    edit->showRecent = recent && recent->IsShown();
    // A hidden section gives no count to show, so the field starts at the usual one in case the
    // user switches the section on.
    edit->recentCount = edit->showRecent ? recent->Count() : kSPEditRecentCount;
}

bool CSPFavouritePanel::CanCommitEdit() const {
    // Without an edit copy nothing stands in the way, and CommitEdit then does nothing. With one,
    // only an empty name prevents the commit.
    return !edit || !edit->name.IsEmpty();
}

void CSPFavouritePanel::EndEdit() {
    edit.reset();
}

uint32_t CSPFavouritePanel::SettingsTemplate(bool adding) const {
    return adding ? kSPNewFavouritesDialog : kSPFavouritesDialog;
}

bool CSPFavouritePanel::CommitEdit() {
    if (!edit) return false;
    // Checked again here, since CommitEdit can be called without asking CanCommitEdit first.
    if (edit->name.IsEmpty()) ThrowError(kStatusBadParameter);
    if (edit->host) {
        // A new panel: the controller makes it from a record of the edited settings.
        CSPController* owner = Owner();
        if (!owner) ThrowError(kStatusNotAvailable);
        // The tags set below are the ones that CreateConfiguration looks up, so a setting added
        // here must be read there as well.
        TempRef<TRecord> settings(new TRecord(kTypeSettingsRecord));
        TempRef<CStr> name(new CStr(edit->name));
        TValue nameValue(name.Get(), kTypeCStr);
        settings->SetElement(kPropName, &nameValue, true);
        TValue documentsOn(kTypeBoolean, uintptr_t{edit->showDocuments ? 1u : 0u});
        settings->SetElement(kPropSPShowDocuments, &documentsOn, true);
        TValue stationeryOn(kTypeBoolean, uintptr_t{edit->showStationery ? 1u : 0u});
        settings->SetElement(kPropSPShowStationery, &stationeryOn, true);
        TValue newWithOn(kTypeBoolean, uintptr_t{edit->showNewWith ? 1u : 0u});
        settings->SetElement(kPropSPShowNewWith, &newWithOn, true);
        TValue recentOn(kTypeBoolean, uintptr_t{edit->showRecent ? 1u : 0u});
        settings->SetElement(kPropSPShowRecent, &recentOn, true);
        TempRef<TValueList> kinds(new TValueList());
        for (uint32_t tag : edit->components) {
            TValue kind(kTypeTag, tag);
            kinds->AddElement(&kind, true);
        }
        settings->SetElement(kPropSPNewWithKinds, kinds.Get(), true);
        // The count is narrowed to 16 bits before it is widened, so no sign bits get into the
        // value; CreateConfiguration reads it back with GetInt16.
        TValue count(kTypeShort, static_cast<uintptr_t>(static_cast<uint16_t>(edit->recentCount)));
        settings->SetElement(kPropSPRecentShown, &count, true);
        TMessage create(kMsgCreateElement, nullptr);
        TValue kind(kTypeTag, kSPFavouritePanelKind);
        create.SetElement(kElemElementClass, &kind, true);
        create.SetElement(kElemData2, settings.Get(), true);
        // The controller makes the panel; this object only supplied the settings and stays
        // unchanged. The edit copy remains until EndEdit.
        owner->Message(&create);
        return true;
    }
    bool changed = SetName(edit->name);
    if (newWith) {
        // SetComponents and HideSection are not asked whether they changed anything, so the state
        // is compared before and after. The lists are compared in order, so the same kinds in a
        // new order also count as a change.
        const std::vector<uint32_t> before = newWith->Components();
        const bool wasShown = newWith->IsShown();
        if (edit->showNewWith)
            newWith->SetComponents(edit->components);
        else
            newWith->HideSection();
        if (wasShown != newWith->IsShown() || before != newWith->Components()) changed = true;
    }
    // The section is updated whatever changed says so far; joining the two conditions with an "or"
    // could skip the update.
    if (recent && recent->ShowRecent(edit->showRecent, edit->recentCount)) changed = true;
    const std::pair<bool, CSPFavFilesController*> sections[] = {{edit->showDocuments, documents},
                                                                {edit->showStationery, stationery}};
    for (const auto& [on, section] : sections)
        if (section && section->ShowSection(on)) changed = true;
    // One notice covers all the sections, sent when they have all been brought up to date.
    if (changed) {
        Changed(0, true);
        if (Owner()) Owner()->PanelChanged(this);
    }
    return changed;
}

int32_t CSPFavouritePanel::EditProperty(uint32_t tag, TValue* out) {
    // Called only while an edit copy exists, which is not checked again here. kStatusRefused means
    // that the tag is no edit setting, and GetProperty then looks further; any other answer is
    // final.
    switch (tag) {
    case kPropName: {
        TempRef<CStr> copy(new CStr(edit->name));
        if (out) out->Set(copy.Get(), kTypeCStr);
        return 0;
    }
    case kPropSPShowNewWith:
    case kPropSPShowDocuments:
    case kPropSPShowStationery:
    case kPropSPShowRecent: {
        // EditSwitch cannot give null here, because its cases are the same four tags; a switch
        // added in one place has to be added in the other.
        const bool on = *EditSwitch(tag);
        if (out) out->Set(kTypeBoolean, uintptr_t{on ? 1u : 0u});
        return 0;
    }
    case kPropSPRecentShown: {
        // Asked while the recent files show; the dialog's field shows it as text.
        if (!edit->showRecent) return kStatusNotAvailable;
        if (out) out->Set(kTypeShort, static_cast<uintptr_t>(edit->recentCount));
        return 0;
    }
    case kPropSPFavouritesChoice:
        // Not available instead of refused, so that GetProperty stops here and does not pass the
        // question to the controller.
        return kStatusNotAvailable;
    default:
        return kStatusRefused;
    }
}

bool* CSPFavouritePanel::EditSwitch(uint32_t tag) {
    // Reading and writing the switches share this one mapping from tag to field.
    switch (tag) {
    case kPropSPShowNewWith:
        return &edit->showNewWith;
    case kPropSPShowDocuments:
        return &edit->showDocuments;
    case kPropSPShowStationery:
        return &edit->showStationery;
    case kPropSPShowRecent:
        return &edit->showRecent;
    default:
        return nullptr;
    }
}

int32_t CSPFavouritePanel::SetEditProperty(uint32_t tag, const TValue* value) {
    switch (tag) {
    case kPropName: {
        TempRef<CStr> text(value ? value->AcquireStr() : nullptr);
        // A missing text becomes an empty name. The copy accepts it, so the user can clear the
        // field while typing; CanCommitEdit then answers false.
        const CStr name = text ? *text.Get() : CStr();
        if (name.ToUTF16() == edit->name.ToUTF16()) return 0;
        edit->name = name;
        return kStatusChangedAnswer;
    }
    case kPropSPShowNewWith:
    case kPropSPShowDocuments:
    case kPropSPShowStationery:
    case kPropSPShowRecent: {
        bool& field = *EditSwitch(tag);
        // A missing or empty value switches the section off.
        const bool on = value && !value->IsEmpty() && value->GetBoolean();
        if (on == field) return 0;
        field = on;
        return kStatusChangedAnswer;
    }
    case kPropSPRecentShown: {
        int32_t count = 0;
        if (!CountOfValue(value, &count)) {
            // The dialog's empty field of a section that does not show says nothing.
            if (!edit->showRecent) return 0;
            return kStatusBadParameter;
        }
        if (!edit->showRecent) return kStatusNotAvailable;
        // The least count comes first, then the value, then the most: 1 to kSPMostRecent. It is
        // checked before the copy is touched, so a count out of range leaves the old one in place.
        IntRangeCheck(kLeastEditedRecent, count, kSPMostRecent, 0, kTypeRecentRange, this);
        if (count == edit->recentCount) return 0;
        edit->recentCount = count;
        return kStatusChangedAnswer;
    }
    default:
        return kStatusRefused;
    }
}

bool CSPFavouritePanel::CountOfValue(const TValue* value, int32_t* count) {
    // False means that there is no readable count, which the callers must tell apart from a count
    // of 0.
    if (!value || value->IsEmpty()) return false;
    // A dialog field gives its count as text, which has to be a number; other values are read as a
    // 16-bit integer.
    if (CObject::IsA(value->ObjectPayload(), kCStrClassTag)) {
        TempRef<CStr> text(value->AcquireStr());
        if (!text || text->IsEmpty()) return false;
        return text->ToInteger(count);
    }
    *count = value->GetInt16();
    return true;
}

bool CSPFavouritePanel::SetRecentShown(int32_t count) {
    IntRangeCheck(0, count, kSPMostRecent, 0, kTypeRecentRange, this);
    IMutableDictionary* entry = Configuration();
    if (!entry) ThrowError(kStatusMissing);
    // The comparison is with what the panel shows, including the default when no count is stored.
    // Setting exactly the default on such an entry therefore writes nothing and answers false.
    if (count == RecentShown()) return false;
    // The service keeps at least as many recent files as a panel shows.
    CSPService* service = Owner() ? Owner()->Service() : nullptr;
    // The limit is only ever raised here: with a limit of 10, a count of 15 asks for 15, while a
    // count of 5 leaves it at 10. It is raised before the section is told, so that the section can
    // be filled to its new count.
    if (service && count > service->RecentLimit()) service->SetRecentLimit(count);
    // A count in the entry is a shown section: the section follows at once.
    if (recent)
        recent->ShowRecent(true, count);
    else
        entry->SetInteger(SPKey(kSPKeyMRUCount), count, false);
    return true;
}

int32_t CSPFavouritePanel::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    // During an edit the copy answers first. It knows kPropName, so the dialog sees the edited
    // name, while the panel's title and menu text further down still give the stored one.
    if (edit && !parameter) {
        const int32_t answer = EditProperty(tag, out);
        if (answer != kStatusRefused) return answer;
    }
    if (!parameter && tag == kPropSPRecentShown) {
        if (out) out->Set(kTypeShort, static_cast<uintptr_t>(RecentShown()));
        return 0;
    }
    if (!parameter && (tag == kPropName || tag == kPropSPPanelTitle || tag == kPropMenuText)) {
        CStr title;
        // A panel without a stored name refuses, rather than letting the controller answer with
        // something that is not this panel's name.
        if (!GetTitle(&title)) return kStatusRefused;
        TempRef<CStr> copy(new CStr(title));
        if (out) out->Set(copy.Get(), kTypeCStr);
        return 0;
    }
    return CSPPanel::GetProperty(tag, out, parameter, flag);
}

int32_t CSPFavouritePanel::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (edit && !parameter) {
        const int32_t answer = SetEditProperty(tag, value);
        // Observers hear of an edit only when the copy really changed; an equal value answers 0
        // and stays silent.
        if (answer == kStatusChangedAnswer) Changed(0, true);
        if (answer != kStatusRefused) return answer;
    }
    if (!parameter && tag == kPropName) {
        bool transient = false;
        // Only a name that exists can be changed this way; an entry without one is refused and
        // gets no new item.
        if (!Configuration() ||
            Configuration()->KindFor(SPKey(kSPKeyName), &transient) != kCollectionKindTextString)
            return kStatusRefused;
        TempRef<CStr> text(value ? value->AcquireStr() : nullptr);
        // A value without text becomes an empty name, for which SetName throws
        // kStatusBadParameter.
        if (!SetName(text ? *text.Get() : CStr())) return 0;
        Changed(0, true);
        return kStatusChangedAnswer;
    }
    if (!parameter && tag == kPropSPRecentShown) {
        int32_t count = -1;
        // An unreadable count becomes -1, which lies below the range that starts at 0.
        // SetRecentShown's range check thus treats it like any other bad count, and it is not
        // mistaken for 0.
        if (!CountOfValue(value, &count)) count = -1;
        if (!SetRecentShown(count)) return 0;
        Changed(0, true);
        return kStatusChangedAnswer;
    }
    return CSPPanel::SetProperty(tag, value, parameter);
}

void CSPFavouritePanel::LoadConfiguration(IMutableDictionary* entry) {
    // The base takes the new entry first; the old sections are released next, and only then are
    // the new ones built. Without an entry the panel is left with no sections.
    CSPPanel::LoadConfiguration(entry);
    ReleaseSections();
    if (!entry) return;
    // SetNew is relied on to hand back a text that is already there: the name that
    // CreateConfiguration stored just before has to survive this call.
    TempRef<ICollectionTextString> name(static_cast<ICollectionTextString*>(entry->SetNew(
        SPKey(kSPKeyName), kCollectionKindTextString, IID_ICollectionTextString, false)));
    if (name) {
        TempRef<CStr> text(name->AcquireText());
        if (!text || text->IsEmpty()) {
            TempRef<CStr> fallback(
                ResGetString(kStrDefaultPanelName, kStrListPanelNames, nullptr, nullptr));
            // The fallback is written into the entry, so later calls of GetTitle find it like a
            // name the user gave.
            if (fallback) name->SetText(fallback.Get());
        }
    }
    // The panel owns the sections it makes here; ReleaseSections gives them back.
    newWith = new CSPFavNewWithController(this, entry);
    documents =
        new CSPFavFilesController(this, SPKey(kSPKeyDocuments), kSPDocumentsSectionTag, entry);
    stationery =
        new CSPFavFilesController(this, SPKey(kSPKeyStationery), kSPStationerySectionTag, entry);
    recent = new CSPFavMRUController(this, entry);
}

bool CSPFavouritePanel::GetTitle(CStr* out) {
    IMutableDictionary* entry = Configuration();
    bool transient = false;
    // Only looks and never creates the item, unlike SetNew. An entry without a text name answers
    // false and leaves out untouched.
    if (!entry || entry->KindFor(SPKey(kSPKeyName), &transient) != kCollectionKindTextString)
        return false;
    TempRef<ICollectionTextString> name(static_cast<ICollectionTextString*>(
        entry->AcquireFor(SPKey(kSPKeyName), IID_ICollectionTextString)));
    TempRef<CStr> text(name ? name->AcquireText() : nullptr);
    if (!text) return false;
    // A caller may pass null just to learn whether there is a name.
    if (out) *out = *text.Get();
    return true;
}

bool CSPFavouritePanel::SetName(const CStr& text) {
    IMutableDictionary* entry = Configuration();
    if (!entry) ThrowError(kStatusMissing);
    if (text.IsEmpty()) ThrowError(kStatusBadParameter);
    CStr current;
    // An equal name answers false before anything is written, so the controller is told only of
    // real changes.
    if (GetTitle(&current) && current.ToUTF16() == text.ToUTF16()) return false;
    TempRef<ICollectionTextString> name(static_cast<ICollectionTextString*>(entry->SetNew(
        SPKey(kSPKeyName), kCollectionKindTextString, IID_ICollectionTextString, false)));
    if (!name) ThrowError(kStatusMissing);
    name->SetText(&text);
    if (Owner()) Owner()->PanelChanged(this);
    return true;
}

CView* CSPFavouritePanel::CreatePanelView(CView*) {
    auto* made = new CContainer(this, nullptr, nullptr, 0);
    made->SetTag(kSPFavouritesGridTag);
    try {
        // Hidden sections get their views too; only the frame is made invisible, so showing a
        // section later needs no new view.
        for (CSPFavElementControllerBase* section : Sections()) {
            // The frame around the grid: a drop on its margin lands in the grid.
            TempRef<CContainer> frame(new CContainer(this, nullptr, nullptr, 0));
            frame->SetTag(kSPSectionFrameTag);
            made->AddSubView(frame.Get(), nullptr, 0);
            TempRef<CSPElementsView> grid(section->MakeView());
            frame->AddSubView(grid.Get(), nullptr, 0);
            frame->SetVisible(section->IsShown());
            // The behavior sits on the frame but is given the grid, which is how a drop on the
            // margin reaches the grid.
            TempRef<CSPViewBehavior> drops(new CSPViewBehavior(this, grid.Get()));
            drops->AddTo(frame.Get());
        }
    } catch (...) {
        // The container still belongs to this method, so it is released here. panelView is set
        // only after the loop and never points to a half-built view.
        made->Release();
        throw;
    }
    panelView = made;
    return made;
}

void CSPFavouritePanel::AddFavouriteFile(IFileReference* reference) {
    CSPController* owner = Owner();
    // A null reference is passed over silently; CreateElementMessage counts on this for values
    // that name no file.
    if (!owner || !reference) return;
    TempRef<IFileRefToFileSpec> named(
        static_cast<IFileRefToFileSpec*>(reference->AcquireInterface(IID_IFileRefToFileSpec)));
    TFileSpec file;
    // A file goes to the stationery only when its spec can be had and the controller calls it a
    // template. Everything else goes to the documents, including a reference without a spec.
    const bool isTemplate = named && named->FileSpec(&file) && owner->IsTemplate(file);
    CSPFavFilesController* section = isTemplate ? stationery : documents;
    if (section) section->AddFile(reference, -1);
}

int32_t CSPFavouritePanel::CreateElementMessage(TMessage* message) {
    if (!message) return kStatusNotHandled;
    // A query is answered before the contents are checked, so 0 does not promise that the message
    // itself will succeed.
    if (message->IsQuery()) return 0;
    TempRef<TValue> kind(message->LookupElement(kElemElementClass));
    // A message without a class gets 0, which matches neither class below and ends as
    // kStatusUnknownClass.
    const uint32_t elementClass = kind && !kind->IsEmpty() ? kind->GetTag() : 0;
    if (elementClass != kClassFileSpec && elementClass != kClassComponentKinds)
        return kStatusUnknownClass;
    TempRef<TValue> values(message->LookupElement(kElemValues));
    if (!values || values->IsEmpty()) return kStatusMissing;
    if (elementClass == kClassComponentKinds) {
        // Each value is a kind's class tag (a token's part code, for a token); the section of
        // new documents takes them at its end.
        std::vector<uint32_t> tags;
        const auto take = [&tags](const TValue* value) {
            if (!value || value->IsEmpty()) return;
            // A token carries the tag in its part code; a plain value is the tag itself. Empty
            // ones are dropped here, so the list holds real tags only.
            const TToken* token =
                TToken::IsToken(value) ? static_cast<const TToken*>(value) : nullptr;
            const TValue* tag = token ? token->PartCode() : value;
            if (tag && !tag->IsEmpty()) tags.push_back(tag->GetTag());
        };
        if (values->Kind() == kKindList) {
            auto* list = static_cast<TValueList*>(values.Get());
            for (int32_t i = 1; i <= list->ElementCount(); ++i) {
                TempRef<TValue> item(list->NthElement(i));
                take(item.Get());
            }
        } else {
            take(values.Get());
        }
        // Each tag is looked up just before it is added, so a kind already in the section, or
        // named twice in the message, is added once: 5, 7, 5 on an empty section gives 5, 7.
        for (uint32_t tag : tags)
            if (newWith && newWith->IndexOfComponent(tag) < 0) newWith->AddComponent(tag, -1);
        if (Owner()) Owner()->PanelChanged(this);
        return 0;
    }
    // All references are made before the first file is added. TempRef releases them at the end,
    // also when an exception cuts the work short.
    std::vector<TempRef<IFileReference>> references;
    if (values->Kind() == kKindList) {
        auto* list = static_cast<TValueList*>(values.Get());
        for (int32_t i = 1; i <= list->ElementCount(); ++i) {
            TempRef<TValue> item(list->NthElement(i));
            references.emplace_back(ReferenceOfValue(item.Get()));
        }
    } else {
        references.emplace_back(ReferenceOfValue(values.Get()));
    }
    for (TempRef<IFileReference>& reference : references) {
        try {
            AddFavouriteFile(reference.Get());
        } catch (CException* e) {
            e->Release(); // a file that cannot be added leaves the others to be added
        }
    }
    // Told once, after all the files, and also when some of them could not be added.
    if (Owner()) Owner()->PanelChanged(this);
    return 0;
}

// ---- the new-with panel ----

void CSPNewWithPanel::CreateConfiguration(TRecord*, IMutableDictionary* entry) {
    if (!entry) ThrowError(kStatusMissing);
    // This panel has no settings of its own, so the record is ignored and the type is all that
    // gets written.
    entry->SetName(SPKey(kSPKeyType), SPKey(kSPKeyComponents), false);
    LoadConfiguration(entry);
}

CView* CSPNewWithPanel::CreatePanelView(CView*) {
    CSPController* owner = Owner();
    CSPElementsView* made = MakeGrid(kSPNewWithGridTag);
    // Without a controller the panel shows an empty grid instead of failing.
    if (!owner) return made;
    CSPService* service = owner->Service();
    const uint32_t defaultTag = service ? service->DefaultComponentTag() : 0;
    try {
        for (const TSPComponentKind& kind : owner->ComponentKinds()) {
            // The temporary reference ends with each turn of the loop; from then on the grid keeps
            // the tile.
            TempRef<CSPComponentView> tile(
                new CSPComponentView(made, this, kind.tag, kind.name, kind.tag == defaultTag));
            made->AddSubView(tile.Get(), nullptr, 0);
        }
    } catch (...) {
        made->Release();
        // MakeGrid has already stored the pointer, so it is cleared together with the release.
        grid = nullptr;
        throw;
    }
    return made;
}

void CSPNewWithPanel::UpdateDefaultMark() {
    CSPController* owner = Owner();
    if (!grid || !owner || !owner->Service()) return;
    const uint32_t defaultTag = owner->Service()->DefaultComponentTag();
    // Every component tile is set, not just the new default, so the old mark goes in the same
    // pass.
    for (CView* tile : TilesOf(grid))
        if (tile->IsA(kCSPComponentViewClassTag)) {
            auto* component = static_cast<CSPComponentView*>(tile);
            component->SetEmphasis(component->ComponentTag() == defaultTag);
        }
}

// ---- the recent-files panel ----

void CSPMRUPanel::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgChanged, &MRUChangedHandler);
}

CSPMRUPanel::CSPMRUPanel(CSPController* owner) : CSPGridPanel(owner) {
    if (owner && owner->Service()) {
        // The flag remembers that the panel registered itself, so that Disconnect takes it off the
        // service's list just once.
        owner->Service()->AddObserver(this);
        observing = true;
    }
}

CSPMRUPanel::~CSPMRUPanel() {
    // In a destructor this call runs this class's own Disconnect. The panel must be off the
    // service's list before it is gone, or a later notice would reach a destroyed object.
    Disconnect();
}

void CSPMRUPanel::Disconnect() {
    // The service is reached through the controller, so this comes before the base disconnects.
    if (observing && Owner() && Owner()->Service()) Owner()->Service()->RemoveObserver(this);
    observing = false;
    CSPPanel::Disconnect();
}

void CSPMRUPanel::CreateConfiguration(TRecord*, IMutableDictionary* entry) {
    if (!entry) ThrowError(kStatusMissing);
    entry->SetName(SPKey(kSPKeyType), SPKey(kSPKeyMRU), false);
    LoadConfiguration(entry);
}

CView* CSPMRUPanel::CreatePanelView(CView*) {
    CSPElementsView* made = MakeGrid(kSPRecentGridTag);
    try {
        // RebuildList fills the grid that MakeGrid has just stored in the member; without that
        // pointer it returns at once.
        RebuildList();
    } catch (...) {
        made->Release();
        grid = nullptr;
        throw;
    }
    return made;
}

void CSPMRUPanel::RebuildList() {
    CSPController* owner = Owner();
    // Notices can arrive before the view is made or after it is gone, and then there is nothing to
    // fill.
    if (!grid || !owner) return;
    FillRecentTiles(grid, this, owner->Service(), -1);
    if (owner->PanelBox()) owner->PanelBox()->InvalidateView(nullptr);
}

int32_t CSPMRUPanel::RemoveElement(CSPElementView* element) {
    CSPController* owner = Owner();
    if (!owner) return kStatusNotAvailable;
    // A tile that is not a file is left alone and still answers success.
    if (!element || !element->IsA(kCSPFileViewClassTag) || !owner->Service()) return 0;
    // The file is removed from the service's list, not from the grid; the tiles are made anew in
    // ChangedMessage when a kChangeSPRecent notice comes.
    owner->Service()->RemoveFile(static_cast<CSPFileView*>(element)->FileReference());
    return 0;
}

bool CSPMRUPanel::BuildContextMenu(CSPElementView* element, TValue* out) {
    CSPController* owner = Owner();
    if (!owner || !element || !element->IsA(kCSPFileViewClassTag)) return false;
    auto* file = static_cast<CSPFileView*>(element);
    TempRef<ISorvexMenu> menu(owner->CreatePopupMenu());
    if (!menu) return false;
    owner->AddFileOpenItems(file, true, menu.Get());
    owner->AddMenuItem(kStrShowInFileManager, nullptr, kCmdShowInFileManager, file, menu.Get());
    owner->AddSeparator(menu.Get());
    // One favourites panel takes the file by its name; several are offered in a sub-menu.
    if (owner->FavouritesCount() > 1) {
        owner->AddMoveToMenu(file, nullptr, menu.Get());
        owner->AddSeparator(menu.Get());
    } else if (CSPFavouritePanel* favourites = owner->CurrentFavouritesPanel()) {
        CStr title;
        favourites->GetTitle(&title);
        owner->AddMenuItem(kStrAddTo, &title, kCmdAddToFavourites, file, menu.Get());
        owner->AddSeparator(menu.Get());
    }
    owner->AddMenuItem(kStrRemoveRecent, nullptr, kCmdRemove, file, menu.Get());
    PutMenu(menu.Get(), out);
    return true;
}

int32_t CSPMRUPanel::ChangedMessage(TMessage* message) {
    TempRef<TValue> change(message ? message->LookupElement(kElemDirectObject) : nullptr);
    // Other changes of the service are ignored and still answered with 0, so the tiles are not
    // rebuilt needlessly.
    if (change && !change->IsEmpty() && change->GetTag() == kChangeSPRecent) {
        RebuildList();
        // The panels are laid out after the rebuild, because the number of tiles may have changed.
        if (Owner()) Owner()->ShowPanels();
    }
    return 0;
}
