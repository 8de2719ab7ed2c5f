#include "ui/palettes/filebrowser/sp_panel.h"

#include "core/collections/collection_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/string_list.h"
#include "transfer/files/file_ref.h"
#include "ui/palettes/filebrowser/sp_controller.h"
#include "ui/palettes/filebrowser/sp_element_view.h"
#include "ui/palettes/filebrowser/sp_elements_view.h"
#include "ui/palettes/filebrowser/sp_service.h"
#include "ui/views/view_iterator.h"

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
constexpr uint32_t kPropNoValue = 0xA081A;
constexpr uint32_t kPropName = 0x7D01A;
// The default name of a favourites panel.
constexpr int16_t kStrListPanelNames = 3323;
constexpr int32_t kStrDefaultPanelName = 1;
// The open option of the recent files' tiles: the file itself, even a template.
constexpr int16_t kOpenFileItself = 1;

IMutableDictionary* AcquireDictionaryAt(IMutableArray* array, int32_t index) {
    if (!array || index < 0 || index >= array->Count() ||
        array->KindAt(index) != kCollectionKindDictionary)
        return nullptr;
    return static_cast<IMutableDictionary*>(array->AcquireAt(index, IID_IMutableDictionary));
}

// The grid's tiles, in their order.
std::vector<CView*> TilesOf(CSPElementsView* grid) {
    std::vector<CView*> tiles;
    TViewIterator* it = grid ? grid->SubViews(0, nullptr) : nullptr;
    CView* tile = nullptr;
    while (it && it->PlusPlus(&tile))
        tiles.push_back(tile);
    if (it) it->Release();
    return tiles;
}

uintptr_t MRUChangedHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CSPMRUPanel*>(self)->ChangedMessage(message));
}

} // namespace

// ---- the panel base ----

CSPPanel::CSPPanel(CSPController* o) : CActor(o), owner(o) {}

CSPPanel::~CSPPanel() {
    if (configuration) configuration->Release();
}

void CSPPanel::CreateConfiguration(TRecord*, IMutableDictionary* entry) {
    LoadConfiguration(entry);
}

void CSPPanel::LoadConfiguration(IMutableDictionary* entry) {
    if (entry) entry->AddRef();
    if (configuration) configuration->Release();
    configuration = entry;
}

bool CSPPanel::GetTitle(CStr*) {
    return false;
}

void CSPPanel::PanelActivated(bool shown) {
    if (shown && owner) owner->SetActivePanel(this);
}

int32_t CSPPanel::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropListItem && !parameter) {
        if (out) out->Set(this, kCSPPanelClassTag);
        return 0;
    }
    if (tag == kPropNoValue) return 0;
    if (!owner) return kStatusRefused;
    return owner->GetProperty(tag, out, parameter, flag);
}

int32_t CSPPanel::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (!owner) return kStatusRefused;
    return owner->SetProperty(tag, value, parameter);
}

// ---- panels with a grid ----

IVLUnknown* CSPGridPanel::AcquireInterface(const TGUID& iid) {
    if (iid == IID_ISPElementController) {
        AddRef();
        return static_cast<ISPElementController*>(this);
    }
    return CObject::AcquireInterface(iid);
}

int32_t CSPGridPanel::RemoveElement(CSPElementView*) {
    return kStatusBadParameter;
}

CSPElementsView* CSPGridPanel::MakeGrid(uint32_t tag) {
    auto* made = new CSPElementsView(this, nullptr, nullptr, tag, 0);
    made->SetElementController(this);
    grid = made;
    return made;
}

// ---- the favourites panel ----

void CSPFavouritePanel::CreateConfiguration(TRecord* settings, IMutableDictionary* entry) {
    if (!entry) ThrowError(kStatusMissing);
    entry->SetName(SPKey(kSPKeyType), SPKey(kSPKeyFavourite), false);
    if (settings) {
        TempRef<TValue> name(settings->LookupElement(kPropName));
        TempRef<CStr> text(name ? name->AcquireStr() : nullptr);
        if (text && !text->IsEmpty()) {
            TempRef<ICollectionTextString> stored(static_cast<ICollectionTextString*>(entry->SetNew(
                SPKey(kSPKeyName), kCollectionKindTextString, IID_ICollectionTextString, false)));
            if (stored) stored->SetText(text.Get());
        }
    }
    LoadConfiguration(entry);
}

void CSPFavouritePanel::LoadConfiguration(IMutableDictionary* entry) {
    CSPPanel::LoadConfiguration(entry);
    if (!entry) return;
    TempRef<ICollectionTextString> name(static_cast<ICollectionTextString*>(entry->SetNew(
        SPKey(kSPKeyName), kCollectionKindTextString, IID_ICollectionTextString, false)));
    if (!name) return;
    TempRef<CStr> text(name->AcquireText());
    if (!text || text->IsEmpty()) {
        TempRef<CStr> fallback(
            ResGetString(kStrDefaultPanelName, kStrListPanelNames, nullptr, nullptr));
        if (fallback) name->SetText(fallback.Get());
    }
}

bool CSPFavouritePanel::GetTitle(CStr* out) {
    IMutableDictionary* entry = Configuration();
    bool transient = false;
    if (!entry || entry->KindFor(SPKey(kSPKeyName), &transient) != kCollectionKindTextString)
        return false;
    TempRef<ICollectionTextString> name(static_cast<ICollectionTextString*>(
        entry->AcquireFor(SPKey(kSPKeyName), IID_ICollectionTextString)));
    TempRef<CStr> text(name ? name->AcquireText() : nullptr);
    if (!text) return false;
    if (out) *out = *text.Get();
    return true;
}

bool CSPFavouritePanel::SetName(const CStr& text) {
    IMutableDictionary* entry = Configuration();
    if (!entry) ThrowError(kStatusMissing);
    if (text.IsEmpty()) ThrowError(kStatusBadParameter);
    CStr current;
    if (GetTitle(&current) && current.ToUTF16() == text.ToUTF16()) return false;
    TempRef<ICollectionTextString> name(static_cast<ICollectionTextString*>(entry->SetNew(
        SPKey(kSPKeyName), kCollectionKindTextString, IID_ICollectionTextString, false)));
    if (!name) ThrowError(kStatusMissing);
    name->SetText(&text);
    if (Owner()) Owner()->PanelChanged(this);
    return true;
}

CView* CSPFavouritePanel::CreatePanelView(CView*) {
    return MakeGrid(kSPFavouritesGridTag);
}

// ---- the new-with panel ----

void CSPNewWithPanel::CreateConfiguration(TRecord*, IMutableDictionary* entry) {
    if (!entry) ThrowError(kStatusMissing);
    entry->SetName(SPKey(kSPKeyType), SPKey(kSPKeyComponents), false);
    LoadConfiguration(entry);
}

CView* CSPNewWithPanel::CreatePanelView(CView*) {
    CSPController* owner = Owner();
    CSPElementsView* made = MakeGrid(kSPNewWithGridTag);
    if (!owner) return made;
    CSPService* service = owner->Service();
    const uint32_t defaultTag = service ? service->DefaultComponentTag() : 0;
    try {
        for (const TSPComponentKind& kind : owner->ComponentKinds()) {
            TempRef<CSPComponentView> tile(
                new CSPComponentView(made, this, kind.tag, kind.name, kind.tag == defaultTag));
            made->AddSubView(tile.Get(), nullptr, 0);
        }
    } catch (...) {
        made->Release();
        grid = nullptr;
        throw;
    }
    return made;
}

void CSPNewWithPanel::UpdateDefaultMark() {
    CSPController* owner = Owner();
    if (!grid || !owner || !owner->Service()) return;
    const uint32_t defaultTag = owner->Service()->DefaultComponentTag();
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
        owner->Service()->AddObserver(this);
        observing = true;
    }
}

CSPMRUPanel::~CSPMRUPanel() {
    Disconnect();
}

void CSPMRUPanel::Disconnect() {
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
    if (!grid || !owner) return;
    CSPService* service = owner->Service();
    IMutableArray* recent = service ? service->RecentFiles() : nullptr;
    std::vector<CView*> tiles = TilesOf(grid);
    size_t next = 0;
    const int32_t count = recent ? recent->Count() : 0;
    for (int32_t i = 0; i < count; ++i) {
        TempRef<IMutableDictionary> entry(AcquireDictionaryAt(recent, i));
        if (!entry) continue;
        TempRef<IFileReference> reference(FileReferenceFromDictionary(entry.Get()));
        if (!reference) continue; // an entry without a file shows nothing
        // The tiles there are take the files in order; a tile of another kind stays.
        while (next < tiles.size() && !tiles[next]->IsA(kCSPFileViewClassTag))
            ++next;
        if (next < tiles.size()) {
            static_cast<CSPFileView*>(tiles[next++])->SetFileReference(reference.Get(), false);
            continue;
        }
        TempRef<CSPFileView> tile(
            new CSPFileView(grid, this, reference.Get(), kOpenFileItself, false));
        grid->AddSubView(tile.Get(), nullptr, 0);
    }
    for (; next < tiles.size(); ++next)
        if (tiles[next]->IsA(kCSPFileViewClassTag)) grid->RemoveSubView(tiles[next], 0);
    if (owner->PanelBox()) owner->PanelBox()->InvalidateView(nullptr);
}

int32_t CSPMRUPanel::RemoveElement(CSPElementView* element) {
    CSPController* owner = Owner();
    if (!owner) return kStatusNotAvailable;
    if (!element || !element->IsA(kCSPFileViewClassTag) || !owner->Service()) return 0;
    owner->Service()->RemoveFile(static_cast<CSPFileView*>(element)->FileReference());
    return 0;
}

int32_t CSPMRUPanel::ChangedMessage(TMessage* message) {
    TempRef<TValue> change(message ? message->LookupElement(kElemDirectObject) : nullptr);
    if (change && !change->IsEmpty() && change->GetTag() == kChangeSPRecent) {
        RebuildList();
        if (Owner()) Owner()->ShowPanels();
    }
    return 0;
}
