#include "ui/palettes/filebrowser/sp_fav_controllers.h"

#include "core/collections/collection_interfaces.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "transfer/files/file_ref.h"
#include "ui/palettes/filebrowser/sp_controller.h"
#include "ui/palettes/filebrowser/sp_element_view.h"
#include "ui/palettes/filebrowser/sp_elements_view.h"
#include "ui/palettes/filebrowser/sp_panel.h"
#include "ui/palettes/filebrowser/sp_service.h"
#include "ui/views/menu_interfaces.h"
#include "ui/views/view_iterator.h"

#include <algorithm>
#include <vector>

using namespace Sorvex;

TClass CSPFavElementControllerBase::sClass(kCSPFavElementControllerBaseClassTag, kCObjectClassTag,
                                           0, &CSPFavElementControllerBase::RegisterClass);
namespace {
uintptr_t FilesDropHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CSPFavFilesController*>(self)->DropMessage(message));
}
// The drop of a drag on its target, and its answer for a drop not taken.
constexpr uint32_t kMsgDrop = 0xAE814;
constexpr int32_t kStatusDropRefused = 0xAE818;
constexpr uint32_t kElemDragger = 0xAE817;
} // namespace

TClass CSPFavFilesController::sClass(kCSPFavFilesControllerClassTag,
                                     kCSPFavElementControllerBaseClassTag, 0,
                                     &CSPFavFilesController::RegisterClass);

namespace {

// The open option of a favourite template: a new document made from it.
constexpr int16_t kOpenFromTemplate = 0;
constexpr int16_t kOpenFileItself = 1;
constexpr int32_t kStatusNoSuchElement = static_cast<int32_t>(0x8007D048);
// The menu texts of list 3334 and their commands.
constexpr int32_t kStrRemoveFrom = 14;
constexpr int32_t kStrShowInFileManager = 19;
constexpr int32_t kStrUseForNew = 18;
constexpr uint32_t kCmdShowInFileManager = 0x17F7084;
constexpr uint32_t kCmdUseForNew = 0x17F7074;
constexpr uint32_t kCmdRemove = 0x7D064;

std::vector<CView*> TilesOf(CView* grid) {
    std::vector<CView*> tiles;
    TViewIterator* it = grid ? grid->SubViews(0, nullptr) : nullptr;
    CView* tile = nullptr;
    while (it && it->PlusPlus(&tile))
        tiles.push_back(tile);
    if (it) it->Release();
    return tiles;
}

} // namespace

void CSPFavFilesController::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgDrop, &FilesDropHandler);
}

// ---- the base ----

CSPFavElementControllerBase::CSPFavElementControllerBase(CSPFavouritePanel* p)
    : CObject(p), panel(p) {}

IVLUnknown* CSPFavElementControllerBase::AcquireInterface(const TGUID& iid) {
    if (iid == IID_ISPElementController) {
        AddRef();
        return static_cast<ISPElementController*>(this);
    }
    return CObject::AcquireInterface(iid);
}

CSPController* CSPFavElementControllerBase::Controller() {
    return panel ? panel->Owner() : nullptr;
}

// ---- favourite documents and templates ----

CSPFavFilesController::CSPFavFilesController(CSPFavouritePanel* p, uint32_t k, uint32_t tag,
                                             IMutableDictionary* entry)
    : CSPFavElementControllerBase(p), configuration(entry), key(k), sectionTag(tag) {
    if (configuration) configuration->AddRef();
    bool transient = false;
    if (configuration && configuration->KindFor(key, &transient) == kCollectionKindArray)
        files = static_cast<IMutableArray*>(configuration->AcquireFor(key, IID_IMutableArray));
}

CSPFavFilesController::~CSPFavFilesController() {
    if (files) files->Release();
    if (configuration) configuration->Release();
}

int32_t CSPFavFilesController::Count() const {
    return files ? files->Count() : 0;
}

CSPFileView* CSPFavFilesController::MakeTile(IFileReference* reference) {
    CSPController* owner = Controller();
    CSPService* service = owner ? owner->Service() : nullptr;
    TempRef<IFileReference> defaultFile(service ? service->AcquireDefaultFile() : nullptr);
    const bool marked = defaultFile && defaultFile->Equals(reference);
    return new CSPFileView(
        sectionView, this, reference,
        sectionTag == kSPDocumentsSectionTag ? kOpenFileItself : kOpenFromTemplate, marked);
}

CSPElementsView* CSPFavFilesController::MakeView() {
    auto* made = new CSPElementsView(this, nullptr, nullptr, sectionTag, 0);
    made->SetElementController(this);
    sectionView = made;
    ShowGrid();
    try {
        for (int32_t i = 0; files && i < files->Count();) {
            TempRef<IMutableDictionary> entry(
                files->KindAt(i) == kCollectionKindDictionary
                    ? static_cast<IMutableDictionary*>(files->AcquireAt(i, IID_IMutableDictionary))
                    : nullptr);
            TempRef<IFileReference> reference(entry ? FileReferenceFromDictionary(entry.Get())
                                                    : nullptr);
            if (!reference || !reference->Resolve()) {
                files->RemoveAt(i); // a favourite that is gone leaves the list
                continue;
            }
            TempRef<CSPFileView> tile(MakeTile(reference.Get()));
            made->AddSubView(tile.Get(), nullptr, 0);
            ++i;
        }
    } catch (...) {
        sectionView = nullptr;
        made->Release();
        throw;
    }
    return made;
}

bool CSPFavFilesController::ShowSection(bool on) {
    if (on == IsShown() || !configuration) return false;
    if (on) {
        files = static_cast<IMutableArray*>(
            configuration->SetNew(key, kCollectionKindArray, IID_IMutableArray, false));
        if (!files) ThrowError(kStatusMissing);
        ShowGrid();
        return true;
    }
    files->Release();
    files = nullptr;
    configuration->Remove(key);
    if (sectionView)
        for (CView* tile : TilesOf(sectionView))
            sectionView->RemoveSubView(tile, 0);
    ShowGrid();
    return true;
}

void CSPFavFilesController::ShowGrid() {
    if (sectionView) sectionView->SetVisible(IsShown());
}

bool CSPFavFilesController::Takes(IFileReference* reference) const {
    if (!reference) return false;
    if (sectionTag != kSPStationerySectionTag) return true;
    TempRef<IFileRefToFileSpec> named(
        static_cast<IFileRefToFileSpec*>(reference->AcquireInterface(IID_IFileRefToFileSpec)));
    TFileSpec file;
    return named && named->FileSpec(&file) && CSPService::IsTemplateFile(file);
}

bool CSPFavFilesController::AcceptDrag(CObject* dragger, CSPElementView* source, int32_t) {
    auto* drag = dynamic_cast<IDropAcceptance*>(dragger);
    if (!panel || !drag || !source || !source->IsA(kCSPFileViewClassTag)) return false;
    if (!Takes(static_cast<CSPFileView*>(source)->FileReference())) return false;
    // The tile itself is the data; the section takes it as the drop's target. A file of
    // another panel is copied here, one of this section moves.
    drag->AcceptSourceSel();
    drag->SetTargetDrop();
    if (source->ElementController() == static_cast<ISPElementController*>(this))
        drag->SetDefaultIsCopy(false);
    else
        drag->SetCantMove(true);
    return true;
}

bool CSPFavFilesController::ElementToken(int32_t gap, TToken* out) {
    if (!out || !panel) return false;
    // The token holds the place (counted).
    auto* place = new TValue(kTypeIndex, static_cast<uintptr_t>(std::max(gap, 0)));
    out->SetToken(this, place);
    place->Release();
    return true;
}

bool CSPFavFilesController::MoveFile(IFileReference* reference, int32_t place) {
    const int32_t at = IndexOfFile(reference);
    if (at < 0 || !files) return false;
    place = std::clamp(place, 0, files->Count());
    if (place == at || place == at + 1) return true; // it stays where it is
    files->Move(at, place);
    if (sectionView) {
        const std::vector<CView*> tiles = TilesOf(sectionView);
        if (static_cast<size_t>(at) < tiles.size())
            sectionView->MoveSubView(tiles[static_cast<size_t>(at)], place + 1);
    }
    return true;
}

int32_t CSPFavFilesController::DropMessage(TMessage* message) {
    if (!message) return kStatusDropRefused;
    if (message->IsQuery()) return 0;
    if (!panel) return kStatusNotAvailable;
    TempRef<TValue> target(message->LookupElement(kElemDirectObject));
    const TToken* token = target ? TToken::Verify(target.Get()) : nullptr;
    const TValue* part = token ? token->PartCode() : nullptr;
    const int32_t place = part && !part->IsEmpty() ? static_cast<int32_t>(part->payload) : -1;
    TempRef<TValue> carried(message->LookupElement(kElemDragger));
    auto* types = carried ? dynamic_cast<IDropTypes*>(carried->ObjectPayload()) : nullptr;
    auto* source = dynamic_cast<CSPElementView*>(types ? types->DraggedObject() : nullptr);
    if (!source || !source->IsA(kCSPFileViewClassTag)) return kStatusDropRefused;
    IFileReference* reference = static_cast<CSPFileView*>(source)->FileReference();
    if (!Takes(reference)) return kStatusDropRefused;
    if (!MoveFile(reference, place)) AddFile(reference, place);
    if (CSPController* owner = Controller()) {
        owner->PanelChanged(panel);
        if (owner->Service()) owner->Service()->SaveSettings();
    }
    return 0;
}

int32_t CSPFavFilesController::IndexOfFile(IFileReference* reference) const {
    for (int32_t i = 0; files && reference && i < files->Count(); ++i) {
        if (files->KindAt(i) != kCollectionKindDictionary) continue;
        TempRef<IMutableDictionary> entry(
            static_cast<IMutableDictionary*>(files->AcquireAt(i, IID_IMutableDictionary)));
        TempRef<IFileReference> listed(entry ? FileReferenceFromDictionary(entry.Get()) : nullptr);
        if (listed && listed->Equals(reference)) return i;
    }
    return -1;
}

void CSPFavFilesController::AddFile(IFileReference* reference, int32_t position) {
    if (!reference) ThrowError(kStatusMissing);
    if (IndexOfFile(reference) >= 0) ThrowError(kStatusFavouriteListed);
    if (!files) ShowSection(true);
    if (!files) ThrowError(kStatusMissing);
    if (position < 0 || position > files->Count()) position = files->Count();
    TempRef<IMutableDictionary> entry(static_cast<IMutableDictionary*>(
        files->InsertNewAt(position, kCollectionKindDictionary, IID_IMutableDictionary)));
    if (!entry) ThrowError(kStatusMissing);
    reference->StoreInto(entry.Get());
    if (!sectionView) return;
    TempRef<CSPFileView> tile(MakeTile(reference));
    const std::vector<CView*> tiles = TilesOf(sectionView);
    CView* before = static_cast<size_t>(position) < tiles.size() ? tiles[position] : nullptr;
    sectionView->AddSubView(tile.Get(), before, 0);
}

void CSPFavFilesController::UpdateDefaultMark() {
    CSPController* owner = Controller();
    if (!sectionView || !owner || !owner->Service()) return;
    TempRef<IFileReference> defaultFile(owner->Service()->AcquireDefaultFile());
    for (CView* tile : TilesOf(sectionView))
        if (tile->IsA(kCSPFileViewClassTag)) {
            auto* file = static_cast<CSPFileView*>(tile);
            file->SetEmphasis(defaultFile && defaultFile->Equals(file->FileReference()));
        }
}

int32_t CSPFavFilesController::RemoveElement(CSPElementView* element) {
    if (!panel) return kStatusNotAvailable;
    if (!sectionView || !files) return kStatusMissing;
    const std::vector<CView*> tiles = TilesOf(sectionView);
    int32_t position = -1;
    for (size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i] == element) position = static_cast<int32_t>(i);
    if (position < 0 || position >= files->Count()) return kStatusNoSuchElement;
    files->RemoveAt(position);
    sectionView->RemoveSubView(element, 0);
    if (panel->Owner()) panel->Owner()->PanelChanged(panel);
    return 0;
}

bool CSPFavFilesController::BuildContextMenu(CSPElementView* element, TValue* out) {
    CSPController* owner = Controller();
    if (!owner) return false;
    TempRef<ISorvexMenu> menu(owner->CreatePopupMenu());
    if (!menu) return false;
    auto* file = element && element->IsA(kCSPFileViewClassTag) ? static_cast<CSPFileView*>(element)
                                                               : nullptr;
    if (file) owner->AddFileOpenItems(file, sectionTag == kSPDocumentsSectionTag, menu.Get());
    if (file)
        owner->AddMenuItem(kStrShowInFileManager, nullptr, kCmdShowInFileManager, file, menu.Get());
    if (file) {
        owner->AddSeparator(menu.Get());
        owner->AddMoveToMenu(file, panel, menu.Get());
        owner->AddMenuItem(kStrUseForNew, nullptr, kCmdUseForNew, file, menu.Get());
        owner->AddSeparator(menu.Get());
        CStr title;
        if (panel) panel->GetTitle(&title);
        owner->AddMenuItem(kStrRemoveFrom, &title, kCmdRemove, file, menu.Get());
    }
    if (menu->Count() == 0) return false;
    if (out) out->Set(static_cast<IVLUnknown*>(menu.Get()));
    return true;
}
