#include "ui/palettes/filebrowser/sp_fav_controllers.h"

#include "core/collections/collection_interfaces.h"
#include "core/kernel/exception.h"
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

#include <vector>

using namespace Sorvex;

TClass CSPFavElementControllerBase::sClass(kCSPFavElementControllerBaseClassTag, kCObjectClassTag,
                                           0, &CSPFavElementControllerBase::RegisterClass);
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
        return true;
    }
    files->Release();
    files = nullptr;
    configuration->Remove(key);
    if (sectionView)
        for (CView* tile : TilesOf(sectionView))
            sectionView->RemoveSubView(tile, 0);
    return true;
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
