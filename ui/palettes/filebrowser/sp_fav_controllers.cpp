/*
 * Keeps the sections of a favourites panel: listed files, kinds of component for new documents,
 * and recent files. Each controller pairs stored data with a grid of tiles; MakeView builds the
 * grid from the data, and later edits change the data first and then the matching tile. A drag
 * passes through AcceptDrag and ElementToken, and the drop comes back as a message whose token
 * names the place. After a drop the owning controller is told that the panel was edited. The
 * recent section takes no drop message and refills from the service's list when a change is
 * announced.
 */
#include "ui/palettes/filebrowser/sp_fav_controllers.h"

#include "core/collections/collection_interfaces.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/types_array.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "transfer/files/file_ref.h"
#include "ui/palettes/filebrowser/sp_controller.h"
#include "ui/palettes/filebrowser/sp_element_view.h"
#include "ui/palettes/filebrowser/sp_elements_view.h"
#include "ui/palettes/filebrowser/sp_folder_panel.h"
#include "ui/palettes/filebrowser/sp_panel.h"
#include "ui/palettes/filebrowser/sp_service.h"
#include "ui/views/menu_interfaces.h"
#include "components/commands/command.h"
#include "core/strings/string_list.h"
#include "ui/menus/menu_item.h"
#include "ui/views/view_iterator.h"

#include <algorithm>
#include <vector>

using namespace Sorvex;

TClass CSPFavElementControllerBase::sClass(kCSPFavElementControllerBaseClassTag, kCObjectClassTag,
                                           0, &CSPFavElementControllerBase::RegisterClass);
namespace {
// The handlers are registered on the class object of the type they cast to, which is what the
// unchecked casts rest on.
uintptr_t FilesDropHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CSPFavFilesController*>(self)->DropMessage(message));
}
uintptr_t NewWithDropHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CSPFavNewWithController*>(self)->DropMessage(message));
}
uintptr_t RecentChangedHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CSPFavMRUController*>(self)->ChangedMessage(message));
}
// The drop of a drag on its target, and its answer for a drop not taken.
constexpr uint32_t kMsgDrop = 0xAE814;
constexpr int32_t kStatusDropRefused = 0xAE818;
constexpr uint32_t kElemDragger = 0xAE817;
} // namespace

TClass CSPFavFilesController::sClass(kCSPFavFilesControllerClassTag,
                                     kCSPFavElementControllerBaseClassTag, 0,
                                     &CSPFavFilesController::RegisterClass);
TClass CSPFavNewWithController::sClass(kCSPFavNewWithControllerClassTag,
                                       kCSPFavElementControllerBaseClassTag, 0,
                                       &CSPFavNewWithController::RegisterClass);
TClass CSPFavMRUController::sClass(kCSPFavMRUControllerClassTag,
                                   kCSPFavElementControllerBaseClassTag, 0,
                                   &CSPFavMRUController::RegisterClass);

namespace {

// The open option of a favourite template: a new document made from it.
constexpr int16_t kOpenFromTemplate = 0;
constexpr int16_t kOpenFileItself = 1;
constexpr int32_t kStatusNoSuchElement = static_cast<int32_t>(0x8007D048);
// The menu texts of list 3334 and their commands.
constexpr int32_t kStrRemoveFrom = 14;
constexpr int32_t kStrRemoveRecent = 23;
// The answer of SetProperty when the list did change; CSPKindShownCommand reports an edit on this
// value alone.
constexpr int32_t kStatusChanged = 0x3C028;
constexpr int32_t kStrShowInFileManager = 19;
constexpr int32_t kStrUseForNew = 18;
constexpr uint32_t kCmdShowInFileManager = 0x17F7084;
constexpr uint32_t kCmdUseForNew = 0x17F7074;
constexpr uint32_t kCmdRemove = 0x7D064;

// Takes a snapshot of the grid's tiles in order, so that callers can remove or move tiles while
// they go through it. The pointers are not counted, and a null grid gives an empty list.
std::vector<CView*> TilesOf(CView* grid) {
    std::vector<CView*> tiles;
    TViewIterator* it = grid ? grid->SubViews(0, nullptr) : nullptr;
    CView* tile = nullptr;
    while (it && it->PlusPlus(&tile))
        tiles.push_back(tile);
    if (it) it->Release();
    return tiles;
}

// The 0-based place a drop's target token names, -1 without one.
int32_t DropPlace(TMessage* message) {
    TempRef<TValue> target(message->LookupElement(kElemDirectObject));
    const TToken* token = target ? TToken::Verify(target.Get()) : nullptr;
    const TValue* part = token ? token->PartCode() : nullptr;
    // The payload is 0-based here, as PlaceToken wrote it, unlike the 1-based place in the grid's
    // hit data.
    return part && !part->IsEmpty() ? static_cast<int32_t>(part->payload) : -1;
}

// The tile a drop carries, or null.
CSPElementView* DroppedTile(TMessage* message) {
    // Null for files dragged from another program, which carry no tile; CSPFavFilesController then
    // goes on to DropOutsideFiles.
    TempRef<TValue> carried(message->LookupElement(kElemDragger));
    auto* types = carried ? dynamic_cast<IDropTypes*>(carried->ObjectPayload()) : nullptr;
    return dynamic_cast<CSPElementView*>(types ? types->DraggedObject() : nullptr);
}

// The position of the tile among the grid's tiles, -1 when it is none of them.
int32_t PositionOf(CView* grid, CView* tile) {
    const std::vector<CView*> tiles = TilesOf(grid);
    for (size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i] == tile) return static_cast<int32_t>(i);
    return -1;
}

// The token pairs the controller with the place. A negative gap becomes 0, as DropPlace keeps -1
// for a message without a place.
bool PlaceToken(CObject* controller, int32_t gap, TToken* out) {
    // The token holds the place (counted).
    auto* place = new TValue(kTypeIndex, static_cast<uintptr_t>(std::max(gap, 0)));
    out->SetToken(controller, place);
    place->Release();
    return true;
}

// The kind is tested before the cast, so an entry that is not a dictionary gives null like an
// index out of range. The caller owns the reference.
IMutableDictionary* AcquireEntryAt(IMutableArray* array, int32_t index) {
    if (!array || index < 0 || index >= array->Count() ||
        array->KindAt(index) != kCollectionKindDictionary)
        return nullptr;
    return static_cast<IMutableDictionary*>(array->AcquireAt(index, IID_IMutableDictionary));
}

} // namespace

void CSPFavFilesController::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgDrop, &FilesDropHandler);
}

void CSPFavNewWithController::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgDrop, &NewWithDropHandler);
}

void CSPFavMRUController::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgChanged, &RecentChangedHandler);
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

// Null without a panel; the callers test for that before they use the answer.
CSPController* CSPFavElementControllerBase::Controller() {
    return panel ? panel->Owner() : nullptr;
}

// The new grid counts the controller, while sectionView is a plain pointer that takes no
// reference. The one reference from new goes to the caller, so whoever releases the grid early
// must also clear sectionView.
CSPElementsView* CSPFavElementControllerBase::NewGrid(uint32_t tag) {
    auto* made = new CSPElementsView(this, nullptr, nullptr, tag, 0);
    made->SetElementController(this);
    sectionView = made;
    return made;
}

// While MakeView runs, the grid has no superview yet and only its own visibility is set. Later the
// frame has to follow, because CSPElementsView::FlowPanelView decides by the frame whether a
// framed section takes up room.
void CSPFavElementControllerBase::ShowGrid() {
    if (!sectionView) return;
    sectionView->SetVisible(IsShown());
    CView* frame = sectionView->SuperView();
    if (frame && frame->Tag() == kSPSectionFrameTag) frame->SetVisible(IsShown());
}

void CSPFavElementControllerBase::ClearGrid() {
    if (!sectionView) return;
    for (CView* tile : TilesOf(sectionView))
        sectionView->RemoveSubView(tile, 0);
}

// ---- favourite documents and templates ----

CSPFavFilesController::CSPFavFilesController(CSPFavouritePanel* p, uint32_t k, uint32_t tag,
                                             IMutableDictionary* entry)
    : CSPFavElementControllerBase(p), configuration(entry), key(k), sectionTag(tag) {
    // The list is taken up only when an array is stored under the key. Otherwise files stays null,
    // Count answers 0, and ShowSection or AddFile creates the array later.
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

// Hands sectionView to the new tile, so NewGrid must have run before. The tile is marked when its
// file equals the service's default file, and it comes with a reference for the caller.
CSPFileView* CSPFavFilesController::MakeTile(IFileReference* reference) {
    CSPController* owner = Controller();
    CSPService* service = owner ? owner->Service() : nullptr;
    TempRef<IFileReference> defaultFile(service ? service->AcquireDefaultFile() : nullptr);
    const bool marked = defaultFile && defaultFile->Equals(reference);
    return new CSPFileView(
        sectionView, this, reference,
        sectionTag == kSPDocumentsSectionTag ? kOpenFileItself : kOpenFromTemplate, marked);
}

// Builds one tile for each stored file and keeps tile i in step with entry i. MoveFile, AddFile
// and RemoveElement use one index for both, which is why an entry that gives no tile is taken out
// of the list and not just skipped.
CSPElementsView* CSPFavFilesController::MakeView() {
    CSPElementsView* made = NewGrid(sectionTag);
    ShowGrid();
    try {
        // The index advances only after a tile is added, because a removal brings the next entry
        // to the same index. With A, a missing file and C, the second entry goes, C is read at
        // index 1, and two tiles result.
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
        // Cleared before the release: the pointer is not counted and would go on naming a
        // destroyed grid.
        sectionView = nullptr;
        made->Release();
        throw;
    }
    return made;
}

// The stored array is what makes the section exist: showing creates an empty one, hiding removes
// it together with the files it lists, so showing the section again starts from nothing. The
// answer tells whether anything changed.
bool CSPFavFilesController::ShowSection(bool on) {
    if (on == IsShown() || !configuration) return false;
    if (on) {
        files = static_cast<IMutableArray*>(
            configuration->SetNew(key, kCollectionKindArray, IID_IMutableArray, false));
        if (!files) ThrowError(kStatusMissing);
        // Follows the change of files, as ShowGrid reads the state through IsShown.
        ShowGrid();
        return true;
    }
    files->Release();
    files = nullptr;
    configuration->Remove(key);
    ClearGrid();
    ShowGrid();
    return true;
}

// The stationery section keeps template files only, so a reference that cannot name its file is
// refused there. Other sections take each reference that is not null.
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
    if (!panel || !drag) return false;
    if (!source) {
        // Files dragged from another program: the section takes them as files, copied.
        auto* types = dynamic_cast<IDropTypes*>(dragger);
        // Find gives the position of the files type among the types on offer, and a negative
        // number when there is none.
        const int32_t files = types ? types->DropTypes()->Find(kDropTypeFiles) : -1;
        if (files < 0) return false;
        drag->AcceptDropType(files, false);
        drag->SetTargetDrop();
        drag->SetCantMove(true);
        return true;
    }
    if (!source->IsA(kCSPFileViewClassTag)) return false;
    // The same test as in DropMessage, so a file that the drop would refuse gets no insertion line
    // either.
    if (!Takes(static_cast<CSPFileView*>(source)->FileReference())) return false;
    // The tile itself is the data; the section takes it as the drop's target. A file of
    // another panel is copied here, one of this section moves.
    drag->AcceptSourceSel();
    drag->SetTargetDrop();
    // Both sides are compared as the interface type, since the interface part of an object may
    // have another address than the object itself.
    if (source->ElementController() == static_cast<ISPElementController*>(this))
        drag->SetDefaultIsCopy(false);
    else
        drag->SetCantMove(true);
    return true;
}

bool CSPFavFilesController::ElementToken(int32_t gap, TToken* out) {
    if (!out || !panel) return false;
    return PlaceToken(this, gap, out);
}

// Moves a listed file to a gap counted before the move, and answers false when the file is not
// listed, which tells the callers to add it. For a file at index 1, gaps 1 and 2 are the two
// beside it and nothing moves.
bool CSPFavFilesController::MoveFile(IFileReference* reference, int32_t place) {
    const int32_t at = IndexOfFile(reference);
    if (at < 0 || !files) return false;
    place = std::clamp(place, 0, files->Count());
    if (place == at || place == at + 1) return true; // it stays where it is
    files->Move(at, place);
    if (sectionView) {
        // The list has moved by now but the tiles have not, so the old index still finds the right
        // tile. MoveSubView is given the place plus one, the list the 0-based place.
        const std::vector<CView*> tiles = TilesOf(sectionView);
        if (static_cast<size_t>(at) < tiles.size())
            sectionView->MoveSubView(tiles[static_cast<size_t>(at)], place + 1);
    }
    return true;
}

int32_t CSPFavFilesController::DropMessage(TMessage* message) {
    if (!message) return kStatusDropRefused;
    // A query is answered with success before anything is looked up or changed.
    if (message->IsQuery()) return 0;
    if (!panel) return kStatusNotAvailable;
    const int32_t place = DropPlace(message);
    CSPElementView* source = DroppedTile(message);
    if (!source) return DropOutsideFiles(message, place);
    if (!source->IsA(kCSPFileViewClassTag)) return kStatusDropRefused;
    IFileReference* reference = static_cast<CSPFileView*>(source)->FileReference();
    if (!Takes(reference)) return kStatusDropRefused;
    // The order matters: AddFile throws for a file that is already listed, so it is called only
    // once MoveFile has found none.
    if (!MoveFile(reference, place)) AddFile(reference, place);
    if (CSPController* owner = Controller()) owner->PanelEdited(panel);
    return 0;
}

// Takes files dropped from another program, one after the other, and keeps them together in their
// dropped order. The drop is refused only when not one of them could be used.
int32_t CSPFavFilesController::DropOutsideFiles(TMessage* message, int32_t place) {
    TempRef<TValue> carried(message->LookupElement(kElemDragger));
    auto* types = carried ? dynamic_cast<IDropTypes*>(carried->ObjectPayload()) : nullptr;
    if (!types || types->DroppedFileCount() <= 0 || !files) return kStatusDropRefused;
    // Without a place the files go to the end; a place beyond the list is brought back to its end.
    place = place < 0 ? files->Count() : std::min(place, files->Count());
    bool handled = false;
    for (int32_t i = 0; i < types->DroppedFileCount(); ++i) {
        try {
            TFileSpec file;
            file.SetNativePath(types->DroppedFile(i));
            // What the program cannot open, and what the section does not keep, is left out.
            if (!file.Valid() || !CSPFolderPanel::IsBrowsableFile(file)) continue;
            TempRef<IFileReference> reference(NewFileReference(file));
            if (!Takes(reference.Get())) continue;
            const int32_t at = IndexOfFile(reference.Get());
            if (at < 0) {
                // The next file goes behind the one just added.
                AddFile(reference.Get(), place++);
            } else {
                MoveFile(reference.Get(), place);
                // In A B C D with place 2, a dropped D comes from behind: the list becomes A B D C
                // and the next file goes to 3. A dropped A comes from in front: the list becomes B
                // A C D, and place 2 already lies just behind it.
                if (at >= place) ++place;
            }
            handled = true;
        } catch (CException* e) {
            e->Release(); // a file that cannot be added leaves the others to be added
        }
    }
    if (!handled) return kStatusDropRefused;
    if (CSPController* owner = Controller()) owner->PanelEdited(panel);
    return 0;
}

// Compares by Equals and not by pointer, as each entry makes a fresh reference. Entries of another
// kind are passed over but still count in the index.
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
    // Tested before the section is opened, so a file listed twice is refused without changing the
    // panel.
    if (IndexOfFile(reference) >= 0) ThrowError(kStatusFavouriteListed);
    // Adding a file brings a hidden section into being. ShowSection does nothing without a
    // configuration, and the next line then throws.
    if (!files) ShowSection(true);
    if (!files) ThrowError(kStatusMissing);
    if (position < 0 || position > files->Count()) position = files->Count();
    TempRef<IMutableDictionary> entry(static_cast<IMutableDictionary*>(
        files->InsertNewAt(position, kCollectionKindDictionary, IID_IMutableDictionary)));
    if (!entry) ThrowError(kStatusMissing);
    reference->StoreInto(entry.Get());
    // Without a grid the list alone changes; a later MakeView makes the tile from it.
    if (!sectionView) return;
    TempRef<CSPFileView> tile(MakeTile(reference));
    const std::vector<CView*> tiles = TilesOf(sectionView);
    // The position in the list is also the tile's position. A null neighbour puts the tile at the
    // end.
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
            // Set for each file tile and not just the new default, so the mark of the former
            // default goes away.
            file->SetEmphasis(defaultFile && defaultFile->Equals(file->FileReference()));
        }
}

int32_t CSPFavFilesController::RemoveElement(CSPElementView* element) {
    if (!panel) return kStatusNotAvailable;
    if (!sectionView || !files) return kStatusMissing;
    const std::vector<CView*> tiles = TilesOf(sectionView);
    int32_t position = -1;
    // The tile's position serves as the index into the list, which holds because both are kept in
    // the same order. An element of another grid finds no position and is answered with
    // kStatusNoSuchElement.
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
    // Without a file tile no item was added above, so a click elsewhere in the section gets no
    // menu.
    if (menu->Count() == 0) return false;
    if (out) out->Set(static_cast<IVLUnknown*>(menu.Get()));
    return true;
}

// ---- the kinds of component for new documents ----

namespace {

// The kinds a new favourites panel offers at first: the page layout and two more.
constexpr uint32_t kPresetComponents[] = {kSPPageLayoutClass, 0x14E6842, 0x1645042};
// The title of the sub-menu that ticks the kinds the section shows.
constexpr int16_t kStrListSPFavouriteLabels = 1340;
constexpr int32_t kStrKindsShown = 3;

// One kind of the sub-menu: checked while the section shows it; choosing it shows or hides it.
class CSPKindShownCommand final : public CCommand {
public:
    CSPKindShownCommand(CSPFavNewWithController* c, uint32_t t) : controller(c), tag(t) {
        // Keeps the controller alive for as long as a menu holds the command. The panel may still
        // go away meanwhile, so Available answers 0 without one.
        controller->AddRef();
    }
    ~CSPKindShownCommand() override { controller->Release(); }
    int32_t Available(CObject*) override { return controller->Panel() ? 1 : 0; }
    void GetInfo(CObject* context, TCommandInfo* info) override {
        CCommand::GetInfo(context, info);
        // The state is filled in only where the caller has supplied room for it, and for item 0.
        if (info && info->state && info->item == 0)
            *info->state = controller->IndexOfComponent(tag) >= 0 ? 1 : 0;
    }
    int32_t Perform(CObject*, const TValue*, int16_t, uint16_t) override {
        const TValue kind(kTypeTag, tag);
        // The present state is read when the command is chosen and its opposite is asked for, so a
        // list changed since the menu was built is still toggled correctly.
        const bool shown = controller->IndexOfComponent(tag) >= 0;
        const TValue on(kTypeBoolean, uintptr_t{shown ? 0u : 1u});
        if (controller->SetProperty(kPropSPComponentShown, &on, &kind) != kStatusChanged) return 0;
        if (CSPController* owner = controller->Controller())
            owner->PanelEdited(controller->Panel());
        return 0;
    }

private:
    CSPFavNewWithController* controller; // counted
    uint32_t tag;
};

} // namespace

CSPFavNewWithController::CSPFavNewWithController(CSPFavouritePanel* p, IMutableDictionary* entry)
    : CSPFavElementControllerBase(p), configuration(entry) {
    // As with the files, only a stored array is taken up; without one components stays null and
    // the section has no kinds.
    if (configuration) configuration->AddRef();
    bool transient = false;
    if (configuration &&
        configuration->KindFor(SPKey(kSPKeyComponents), &transient) == kCollectionKindArray)
        components = static_cast<IMutableArray*>(
            configuration->AcquireFor(SPKey(kSPKeyComponents), IID_IMutableArray));
}

CSPFavNewWithController::~CSPFavNewWithController() {
    if (components) components->Release();
    if (configuration) configuration->Release();
}

std::vector<uint32_t> SPPresetComponents() {
    return std::vector<uint32_t>(std::begin(kPresetComponents), std::end(kPresetComponents));
}

std::vector<uint32_t> CSPFavNewWithController::Components() const {
    std::vector<uint32_t> tags;
    for (int32_t i = 0; components && i < components->Count(); ++i)
        tags.push_back(static_cast<uint32_t>(components->GetIntegerAt(i, 0)));
    return tags;
}

// A kind counts as shown when it stands in this list, even if it has no tile. With no list the
// answer is -1.
int32_t CSPFavNewWithController::IndexOfComponent(uint32_t tag) const {
    for (int32_t i = 0; components && i < components->Count(); ++i)
        if (static_cast<uint32_t>(components->GetIntegerAt(i, 0)) == tag) return i;
    return -1;
}

// Gives null for a kind that the owner has no information on. Such a kind keeps its entry in the
// list, so a tile's position can be lower than its kind's index; the methods below match tiles by
// tag for that reason.
CSPElementView* CSPFavNewWithController::MakeTile(uint32_t tag, uint32_t defaultTag) {
    CSPController* owner = Controller();
    CStr name;
    if (!owner || !owner->ComponentInfo(tag, &name)) return nullptr;
    return new CSPComponentView(sectionView, this, tag, name, tag == defaultTag);
}

CSPElementsView* CSPFavNewWithController::MakeView() {
    CSPElementsView* made = NewGrid(kSPNewWithSectionTag);
    ShowGrid();
    try {
        CSPController* owner = Controller();
        const uint32_t defaultTag =
            owner && owner->Service() ? owner->Service()->DefaultComponentTag() : 0;
        for (uint32_t tag : Components()) {
            TempRef<CSPElementView> tile(MakeTile(tag, defaultTag));
            // A kind without a tile is skipped here but stays stored, unlike a missing file in
            // CSPFavFilesController.
            if (tile) made->AddSubView(tile.Get(), nullptr, 0);
        }
    } catch (...) {
        sectionView = nullptr;
        made->Release();
        throw;
    }
    return made;
}

// Puts a kind into the list and its tile into the grid, creating the list if need be. It does not
// check whether the kind is listed already; SetProperty and DropMessage look for it before they
// call.
void CSPFavNewWithController::AddComponent(uint32_t tag, int32_t position) {
    if (!configuration) ThrowError(kStatusMissing);
    if (!components) {
        components = static_cast<IMutableArray*>(configuration->SetNew(
            SPKey(kSPKeyComponents), kCollectionKindArray, IID_IMutableArray, false));
        if (!components) ThrowError(kStatusMissing);
        ShowGrid();
    }
    if (position < 0 || position > components->Count()) position = components->Count();
    // The tiles stand in the order of the kinds that have one.
    int32_t tileAt = 0;
    CSPController* owner = Controller();
    // Counts the kinds before the position that have a tile. With P, X and Q stored, where X has
    // none, position 2 gives 1, and the new tile goes before Q, the second tile.
    for (int32_t i = 0; i < position; ++i)
        if (owner &&
            owner->ComponentInfo(static_cast<uint32_t>(components->GetIntegerAt(i, 0)), nullptr))
            ++tileAt;
    components->InsertIntegerAt(position, static_cast<int32_t>(tag));
    if (!sectionView) return;
    const uint32_t defaultTag =
        owner && owner->Service() ? owner->Service()->DefaultComponentTag() : 0;
    TempRef<CSPElementView> tile(MakeTile(tag, defaultTag));
    if (!tile) return;
    const std::vector<CView*> tiles = TilesOf(sectionView);
    CView* before = static_cast<size_t>(tileAt) < tiles.size() ? tiles[tileAt] : nullptr;
    sectionView->AddSubView(tile.Get(), before, 0);
}

// Makes the list hold the wanted kinds while those already there keep their order: 1 2 3 with 3 1
// wanted becomes 1 3, and with 3 4 wanted it becomes 3 4. The answer is whether the section had to
// be created, not whether the kinds changed.
bool CSPFavNewWithController::SetComponents(const std::vector<uint32_t>& tags) {
    if (!configuration) ThrowError(kStatusMissing);
    const bool made = components == nullptr;
    if (made) {
        components = static_cast<IMutableArray*>(configuration->SetNew(
            SPKey(kSPKeyComponents), kCollectionKindArray, IID_IMutableArray, false));
        if (!components) ThrowError(kStatusMissing);
    }
    std::vector<uint32_t> wanted = tags;
    for (int32_t i = 0; i < components->Count();) {
        const auto tag = static_cast<uint32_t>(components->GetIntegerAt(i, 0));
        auto found = std::find(wanted.begin(), wanted.end(), tag);
        if (found != wanted.end()) {
            // Struck off once matched, so what remains afterwards is what has to be added. A kind
            // stored twice finds no match the second time and its extra entry is removed.
            wanted.erase(found);
            ++i;
            continue;
        }
        components->RemoveAt(i);
        // One tile goes for the one entry removed; the snapshot from TilesOf is left right after
        // the removal.
        if (sectionView)
            for (CView* tile : TilesOf(sectionView))
                if (tile->IsA(kCSPComponentViewClassTag) &&
                    static_cast<CSPComponentView*>(tile)->ComponentTag() == tag) {
                    sectionView->RemoveSubView(tile, 0);
                    break;
                }
    }
    for (uint32_t tag : wanted)
        AddComponent(tag, -1);
    ShowGrid();
    return made;
}

// Forgets the stored kinds along with the section, so a section shown again starts from the kinds
// it is then given.
bool CSPFavNewWithController::HideSection() {
    if (!components) return false;
    components->Release();
    components = nullptr;
    if (configuration) configuration->Remove(SPKey(kSPKeyComponents));
    ClearGrid();
    ShowGrid();
    return true;
}

void CSPFavNewWithController::UpdateDefaultMark() {
    CSPController* owner = Controller();
    if (!sectionView || !owner || !owner->Service()) return;
    const uint32_t defaultTag = owner->Service()->DefaultComponentTag();
    for (CView* tile : TilesOf(sectionView))
        if (tile->IsA(kCSPComponentViewClassTag)) {
            auto* component = static_cast<CSPComponentView*>(tile);
            component->SetEmphasis(component->ComponentTag() == defaultTag);
        }
}

int32_t CSPFavNewWithController::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                             bool flag) {
    if (!panel) return kStatusNotAvailable;
    // The parameter names the kind that is asked about; without a tag there, or for another
    // property, the request is refused.
    if (tag == kPropSPComponentShown && parameter && parameter->Type() == kTypeTag) {
        const bool in = IndexOfComponent(parameter->GetTag()) >= 0;
        if (out) out->Set(kTypeBoolean, uintptr_t{in ? 1u : 0u});
        return 0;
    }
    (void)flag;
    return kStatusRefused;
}

int32_t CSPFavNewWithController::SetProperty(uint32_t tag, const TValue* value,
                                             const TValue* parameter) {
    if (!panel) return kStatusNotAvailable;
    if (tag != kPropSPComponentShown || !parameter || parameter->Type() != kTypeTag)
        return kStatusRefused;
    const uint32_t kind = parameter->GetTag();
    // A missing or empty value counts as off.
    const bool on = value && !value->IsEmpty() && value->GetBoolean();
    const int32_t at = IndexOfComponent(kind);
    // Nothing to do when the kind is already as asked; the 0 keeps the command from reporting an
    // edit.
    if (on == (at >= 0)) return 0;
    if (on) {
        AddComponent(kind, -1);
    } else {
        // Here the kind is to go and was found, so the index is valid and the list exists.
        components->RemoveAt(at);
        if (sectionView)
            for (CView* tile : TilesOf(sectionView))
                if (tile->IsA(kCSPComponentViewClassTag) &&
                    static_cast<CSPComponentView*>(tile)->ComponentTag() == kind) {
                    sectionView->RemoveSubView(tile, 0);
                    break;
                }
    }
    return kStatusChanged;
}

bool CSPFavNewWithController::BuildContextMenu(CSPElementView* element, TValue* out) {
    CSPController* owner = Controller();
    if (!owner) return false;
    if (element && !element->IsA(kCSPComponentViewClassTag)) return false;
    TempRef<ISorvexMenu> menu(owner->CreatePopupMenu());
    if (!menu) return false;
    // The items for one kind need a tile. Without an element the menu holds just the sub-menu of
    // kinds, through which kinds can be added to an empty section.
    if (element) {
        owner->AddMenuItem(kStrUseForNew, nullptr, kCmdUseForNew, element, menu.Get());
        owner->AddSeparator(menu.Get());
        CStr title;
        if (panel) panel->GetTitle(&title);
        owner->AddMenuItem(kStrRemoveFrom, &title, kCmdRemove, element, menu.Get());
        owner->AddSeparator(menu.Get());
    }
    AddKindsMenu(menu.Get());
    if (menu->Count() == 0) return false;
    if (out) out->Set(static_cast<IVLUnknown*>(menu.Get()));
    return true;
}

void CSPFavNewWithController::AddKindsMenu(ISorvexMenu* menu) {
    CSPController* owner = Controller();
    if (!owner || !menu) return;
    TempRef<ISorvexMenu> sub(owner->CreatePopupMenu());
    if (!sub) return;
    for (const TSPComponentKind& kind : owner->ComponentKinds()) {
        // Each command counts this controller. The references held in this loop end with each
        // round, and the sub-menu's elements are what remains.
        TempRef<CSPKindShownCommand> command(new CSPKindShownCommand(this, kind.tag));
        TempRef<CStr> text(new CStr(kind.name));
        TempRef<CCommandMenuItem> item(new CCommandMenuItem(command.Get(), nullptr, text.Get(), 0));
        TempRef<ISorvexMenuElement> element(
            static_cast<ISorvexMenuElement*>(item->AcquireInterface(IID_ISorvexMenuElement)));
        // Positions in the menu are 1-based, so one past the count adds at the end: with two
        // items, the third goes in at 3.
        if (element) sub->InsertElementBefore(sub->Count() + 1, element.Get());
    }
    // With no kinds to offer, the sub-menu is dropped and its title does not appear.
    if (sub->Count() == 0) return;
    TempRef<CStr> title(ResGetString(kStrKindsShown, kStrListSPFavouriteLabels, nullptr, nullptr));
    TempRef<ISorvexMenuElement> entry(static_cast<ISorvexMenuElement*>(
        sub->CreateSubMenuItem(title.Get(), IID_ISorvexMenuElement)));
    if (entry) menu->InsertElementBefore(menu->Count() + 1, entry.Get());
}

int32_t CSPFavNewWithController::RemoveElement(CSPElementView* element) {
    if (!panel) return kStatusNotAvailable;
    if (!sectionView || !components) return kStatusMissing;
    // The position only proves that the tile is in this grid. The entry is then found by the
    // kind's tag, because kinds without a tile make the two orders differ.
    if (!element || !element->IsA(kCSPComponentViewClassTag) ||
        PositionOf(sectionView, element) < 0)
        return kStatusNoSuchElement;
    const int32_t at = IndexOfComponent(static_cast<CSPComponentView*>(element)->ComponentTag());
    if (at < 0) return kStatusNoSuchElement;
    components->RemoveAt(at);
    sectionView->RemoveSubView(element, 0);
    if (panel->Owner()) panel->Owner()->PanelChanged(panel);
    return 0;
}

bool CSPFavNewWithController::AcceptDrag(CObject* dragger, CSPElementView* source, int32_t) {
    auto* drag = dynamic_cast<IDropAcceptance*>(dragger);
    // A tile is required, so files from another program are refused here, and so is a file's tile.
    if (!panel || !drag || !source || !source->IsA(kCSPComponentViewClassTag)) return false;
    drag->AcceptSourceSel();
    drag->SetTargetDrop();
    if (source->ElementController() == static_cast<ISPElementController*>(this))
        drag->SetDefaultIsCopy(false);
    else
        drag->SetCantMove(true);
    return true;
}

bool CSPFavNewWithController::ElementToken(int32_t gap, TToken* out) {
    if (!out || !panel) return false;
    return PlaceToken(this, gap, out);
}

// Works like MoveFile on the list, but places the tile by its neighbours, as the same index may
// not fit both. False means that the kind is not listed and has to be added.
bool CSPFavNewWithController::MoveComponent(uint32_t tag, int32_t place) {
    const int32_t at = IndexOfComponent(tag);
    if (at < 0 || !components) return false;
    place = std::clamp(place, 0, components->Count());
    if (place == at || place == at + 1) return true; // it stays where it is
    components->Move(at, place);
    if (sectionView) {
        CView* moved = nullptr;
        for (CView* tile : TilesOf(sectionView))
            if (tile->IsA(kCSPComponentViewClassTag) &&
                static_cast<CSPComponentView*>(tile)->ComponentTag() == tag)
                moved = tile;
        // The tile goes before the tile of the kind now after it (at the end without one).
        const int32_t now = IndexOfComponent(tag);
        CView* next = nullptr;
        // In P Q X R, where X has no tile, moving P to place 2 gives Q P X R. X is passed over and
        // the tile goes before that of R.
        for (int32_t i = now + 1; moved && !next && i < components->Count(); ++i)
            for (CView* tile : TilesOf(sectionView))
                if (tile->IsA(kCSPComponentViewClassTag) &&
                    static_cast<CSPComponentView*>(tile)->ComponentTag() ==
                        static_cast<uint32_t>(components->GetIntegerAt(i, 0)))
                    next = tile;
        if (moved) {
            // Held over the removal, since the grid may own the last reference to the tile; hold
            // gives this one back at the end of the block.
            moved->AddRef();
            TempRef<CView> hold;
            hold.Attach(moved);
            sectionView->RemoveSubView(moved, 0);
            sectionView->AddSubView(moved, next, 0);
        }
    }
    return true;
}

int32_t CSPFavNewWithController::DropMessage(TMessage* message) {
    if (!message) return kStatusDropRefused;
    if (message->IsQuery()) return 0;
    if (!panel) return kStatusNotAvailable;
    const int32_t place = DropPlace(message);
    CSPElementView* source = DroppedTile(message);
    if (!source || !source->IsA(kCSPComponentViewClassTag)) return kStatusDropRefused;
    const uint32_t tag = static_cast<CSPComponentView*>(source)->ComponentTag();
    // A kind already listed is moved, and one from another panel is added at the place; so a drop
    // does not list a kind twice.
    if (!MoveComponent(tag, place)) AddComponent(tag, place);
    if (CSPController* owner = Controller()) owner->PanelEdited(panel);
    return 0;
}

// ---- the newest recent files ----

void FillRecentTiles(CSPElementsView* grid, ISPElementController* controller, CSPService* service,
                     int32_t limit) {
    // Brings the file tiles in line with the recent list by giving existing tiles new files,
    // adding tiles that are lacking and removing those left over. A negative limit means no limit,
    // while 0 takes all file tiles away.
    if (!grid) return;
    IMutableArray* recent = service ? service->RecentFiles() : nullptr;
    std::vector<CView*> tiles = TilesOf(grid);
    size_t next = 0;
    const int32_t count = recent ? recent->Count() : 0;
    int32_t shown = 0;
    // Only entries with a file count towards the limit. With a limit of 3 and A, an empty entry,
    // B, C and D, the tiles show A, B and C.
    for (int32_t i = 0; i < count && (limit < 0 || shown < limit); ++i) {
        TempRef<IMutableDictionary> entry(AcquireEntryAt(recent, i));
        if (!entry) continue;
        TempRef<IFileReference> reference(FileReferenceFromDictionary(entry.Get()));
        if (!reference) continue; // an entry without a file shows nothing
        ++shown;
        // The tiles there are take the files in order; a tile of another kind stays.
        while (next < tiles.size() && !tiles[next]->IsA(kCSPFileViewClassTag))
            ++next;
        if (next < tiles.size()) {
            static_cast<CSPFileView*>(tiles[next++])->SetFileReference(reference.Get(), false);
            continue;
        }
        TempRef<CSPFileView> tile(
            new CSPFileView(grid, controller, reference.Get(), kOpenFileItself, false));
        grid->AddSubView(tile.Get(), nullptr, 0);
    }
    // What is left from here on had no file to take; tiles of other kinds stay.
    for (; next < tiles.size(); ++next)
        if (tiles[next]->IsA(kCSPFileViewClassTag)) grid->RemoveSubView(tiles[next], 0);
}

CSPFavMRUController::CSPFavMRUController(CSPFavouritePanel* p, IMutableDictionary* entry)
    : CSPFavElementControllerBase(p), configuration(entry) {
    if (configuration) {
        configuration->AddRef();
        bool transient = false;
        // A count is read only when an integer is stored, and is held between -1, which means
        // hidden, and the largest number allowed.
        if (configuration->KindFor(SPKey(kSPKeyMRUCount), &transient) == kCollectionKindInteger)
            count =
                std::clamp(configuration->GetInteger(SPKey(kSPKeyMRUCount), -1), -1, kSPMostRecent);
    }
    if (CSPService* service = Service()) {
        service->AddObserver(this);
        // Remembered apart from the panel, so that Disconnect leaves the service it joined even if
        // the panel no longer leads to it.
        observed = service;
    }
}

CSPFavMRUController::~CSPFavMRUController() {
    // Leaves the service first, so that no change is announced to an object that is being
    // destroyed.
    Disconnect();
    if (configuration) configuration->Release();
}

CSPService* CSPFavMRUController::Service() const {
    CSPController* owner = panel ? panel->Owner() : nullptr;
    return owner ? owner->Service() : nullptr;
}

void CSPFavMRUController::Disconnect() {
    if (observed) observed->RemoveObserver(this);
    // Cleared so that a second call, as from the destructor after an earlier Disconnect, does not
    // remove the observer again.
    observed = nullptr;
    CSPFavElementControllerBase::Disconnect();
}

CSPElementsView* CSPFavMRUController::MakeView() {
    CSPElementsView* made = NewGrid(kSPRecentSectionTag);
    ShowGrid();
    try {
        Refill();
    } catch (...) {
        sectionView = nullptr;
        made->Release();
        throw;
    }
    return made;
}

void CSPFavMRUController::Refill() {
    if (!sectionView || !panel) return;
    // FillRecentTiles reads a negative limit as all files, so the -1 of a hidden section must
    // become 0 here.
    FillRecentTiles(sectionView, this, Service(), count < 1 ? 0 : count);
}

// Shows the section with a number of files or hides it, and answers whether that changed anything.
// The number is limited first, so asking for more than the maximum when it is already shown
// changes nothing. Hiding ignores the number.
bool CSPFavMRUController::ShowRecent(bool show, int32_t newCount) {
    if (show) {
        newCount = std::clamp(newCount, 0, kSPMostRecent);
        if (newCount == count) return false;
        // Read before the count is overwritten, since only a section that was hidden needs its
        // visibility changed.
        const bool wasHidden = count < 0;
        count = newCount;
        if (configuration) configuration->SetInteger(SPKey(kSPKeyMRUCount), count, false);
        Refill();
        if (wasHidden) ShowGrid();
        return true;
    }
    if (count < 0) return false;
    count = -1;
    ShowGrid();
    ClearGrid();
    // With the key gone, a controller made later from the same configuration finds no stored
    // count.
    if (configuration) configuration->Remove(SPKey(kSPKeyMRUCount));
    return true;
}

int32_t CSPFavMRUController::ChangedMessage(TMessage* message) {
    TempRef<TValue> change(message ? message->LookupElement(kElemDirectObject) : nullptr);
    // Other changes of the service, and changes while the section is hidden, are passed over. The
    // panels are laid out again because more or fewer tiles can change the height of the rows.
    if (change && !change->IsEmpty() && change->GetTag() == kChangeSPRecent && IsShown()) {
        Refill();
        if (CSPController* owner = Controller()) owner->LayOutPanels();
    }
    return 0;
}

int32_t CSPFavMRUController::RemoveElement(CSPElementView* element) {
    if (!panel) return kStatusNotAvailable;
    CSPService* service = Service();
    if (!element || !element->IsA(kCSPFileViewClassTag) || !service) return 0;
    // Only the service's list is changed here. The tile stays until a change of the recent files
    // is announced and Refill gives the tiles their files anew.
    service->RemoveFile(static_cast<CSPFileView*>(element)->FileReference());
    return 0;
}

bool CSPFavMRUController::BuildContextMenu(CSPElementView* element, TValue* out) {
    CSPController* owner = Controller();
    if (!owner || !element || !element->IsA(kCSPFileViewClassTag)) return false;
    auto* file = static_cast<CSPFileView*>(element);
    TempRef<ISorvexMenu> menu(owner->CreatePopupMenu());
    if (!menu) return false;
    owner->AddFileOpenItems(file, true, menu.Get());
    owner->AddMenuItem(kStrShowInFileManager, nullptr, kCmdShowInFileManager, file, menu.Get());
    owner->AddSeparator(menu.Get());
    // No panel is named as the source, where CSPFavFilesController names its own: these files
    // belong to the service's list and not to the panel.
    owner->AddMoveToMenu(file, nullptr, menu.Get());
    owner->AddSeparator(menu.Get());
    owner->AddMenuItem(kStrRemoveRecent, nullptr, kCmdRemove, file, menu.Get());
    if (out) out->Set(static_cast<IVLUnknown*>(menu.Get()));
    return true;
}
