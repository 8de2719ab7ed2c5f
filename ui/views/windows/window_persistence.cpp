// The older persistent window list: the record of a window's state in its document's list of
// windows, or, for a window without a document, in the preferences' list of windows; the
// window's views save into it and restore from it, and it keeps the window's size, position
// and persistent flags.
#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_service.h"
#include "core/dictionaries/dictionary.h"
#include "core/services/runtime_service.h"
#include "core/services/service_registry.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "core/numeric/byte_order.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/var_list.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "storage/documents/document.h"
#include "ui/views/sub_views.h"
#include "ui/views/windows/window.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The window and every view inside it, the window first.
void FlattenViews(CView* view, int16_t code, void* data) {
    view->FlattenExtra(code, data);
    ForEachSubView(view, 0, [code, data](CView* sub) {
        FlattenViews(sub, code, data);
        return true;
    });
}

} // namespace

CDocument* WindowDocument(const CWindow* window) {
    if (!window) return nullptr;
    CObject* data = window->WindowData();
    return data && data->IsA(kCDocumentClassTag) ? static_cast<CDocument*>(data) : nullptr;
}

void DeletePersWindowEntry(CDocument* document, int16_t index) {
    CVarList* list = document ? document->PersWndList() : nullptr;
    if (!list || index <= 0 || index > list->Count()) return;
    list->DeleteAt(index);
    if (const std::vector<CObject*>* windows = document->WindowList())
        for (CObject* object : *windows)
            if (CObject::IsA(object, kCWindowClassTag)) {
                auto* window = static_cast<CWindow*>(object);
                if (window->PersListIndex() > index)
                    window->SetPersListIndex(static_cast<int16_t>(window->PersListIndex() - 1));
            }
}

// ---- The stored window position: a registered record of 14 bytes ----

namespace {

// Field tags and types of the record, in their order.
constexpr uint32_t kFieldWindowPosHCentre = 0x79015;
constexpr uint32_t kFieldWindowPosVCentre = 0x79025;
constexpr uint32_t kFieldWindowPosVisibleWidth = 0x79035;
constexpr uint32_t kFieldWindowPosVisibleHeight = 0x79045;
constexpr uint32_t kFieldWindowPosFlags = 0x79055;
constexpr uint32_t kFieldWindowPosSpare = 0x79065;
constexpr uint32_t kTypeFieldFixed = 0x33000;
constexpr uint32_t kTypeFieldWord = 0x3B880;
constexpr uint32_t kTypeFieldByte = 0x328C0;
constexpr uint32_t kTypeFieldSpareByte = 0x368C0;
// The widths of the fields, in their order: the byte-order change swaps each on its own.
constexpr int32_t kWindowPosFieldWidths[] = {4, 4, 2, 2, 1, 1};

void RegisterWindowPosRecord();
TStruct sWindowPosStruct(kTypeWindowPos, 0, 1, &RegisterWindowPosRecord);

void RegisterWindowPosRecord() {
    const int32_t c =
        gClassList->RegisterClass(&sWindowPosStruct, 1, kStoredWindowPosSize, nullptr);
    gClassList->AddField(c, kFieldWindowPosHCentre, kTypeFieldFixed, 0, 0);
    gClassList->AddField(c, kFieldWindowPosVCentre, kTypeFieldFixed, 0, 4);
    gClassList->AddField(c, kFieldWindowPosVisibleWidth, kTypeFieldWord, 0, 8);
    gClassList->AddField(c, kFieldWindowPosVisibleHeight, kTypeFieldWord, 0, 10);
    gClassList->AddField(c, kFieldWindowPosFlags, kTypeFieldByte, 0, 12);
    gClassList->AddField(c, kFieldWindowPosSpare, kTypeFieldSpareByte, 0, 13);
}

TTypeRegistrator sWindowPosType(kTypeWindowPos, &WindowPosTypeManager);

} // namespace

uint32_t WindowPosTypeManager(int32_t operation, void* block) {
    if (operation != kOpSwapOne && operation != kOpSwapArray)
        return DefaultLargeTypeManager(operation, block);
    auto* b = static_cast<TSwapBlock*>(block);
    if (!b || !b->data || b->offset < 0 || b->length < kStoredWindowPosSize)
        return kManagerNotHandled;
    const int32_t records = operation == kOpSwapArray ? b->length / kStoredWindowPosSize : 1;
    uint8_t* p = b->data + b->offset;
    for (int32_t n = 0; n < records; ++n)
        for (int32_t width : kWindowPosFieldWidths) {
            ChangeSex(p, width);
            p += width;
        }
    return kManagerHandled;
}

void StoreWindowPos(const TWindowPos& pos, uint8_t (&out)[kStoredWindowPosSize], bool swapped) {
    std::memset(out, 0, sizeof out);
    std::memcpy(out + 0, &pos.hCentre, 4);
    std::memcpy(out + 4, &pos.vCentre, 4);
    std::memcpy(out + 8, &pos.visibleWidth, 2);
    std::memcpy(out + 10, &pos.visibleHeight, 2);
    out[12] = pos.flags;
    if (swapped) ChangeWindowPosOrder(out);
}

TWindowPos ReadStoredWindowPos(const uint8_t (&in)[kStoredWindowPosSize], bool swapped) {
    uint8_t bytes[kStoredWindowPosSize];
    std::memcpy(bytes, in, sizeof bytes);
    if (swapped) ChangeWindowPosOrder(bytes);
    TWindowPos pos;
    std::memcpy(&pos.hCentre, bytes + 0, 4);
    std::memcpy(&pos.vCentre, bytes + 4, 4);
    std::memcpy(&pos.visibleWidth, bytes + 8, 2);
    std::memcpy(&pos.visibleHeight, bytes + 10, 2);
    pos.flags = bytes[12];
    return pos;
}

void ChangeWindowPosOrder(uint8_t (&bytes)[kStoredWindowPosSize]) {
    TSwapBlock block{};
    block.data = bytes;
    block.typeId = kTypeWindowPos;
    block.length = kStoredWindowPosSize;
    WindowPosTypeManager(kOpSwapOne, &block);
}

bool WindowPosShowsOnScreen(const TWindowPos& pos) {
    // The centre lies within the area (16.16 fractions 0 to 1) and some, never more than all,
    // of the window's width and height showed.
    constexpr int32_t kWhole = 0x10000;
    constexpr int16_t kAllVisible = 0x4000;
    const auto width = static_cast<int16_t>(pos.visibleWidth);
    const auto height = static_cast<int16_t>(pos.visibleHeight);
    return pos.hCentre >= 0 && pos.hCentre <= kWhole && pos.vCentre >= 0 && pos.vCentre <= kWhole &&
           width > 0 && width <= kAllVisible && height > 0 && height <= kAllVisible;
}

bool ReadWindowRecord(Sorvex::ITaggedAccess* access, TWindowPos* pos, bool* posValid,
                      TIntPoint* size, bool* sizeValid, uint16_t* flags, bool swapped) {
    bool any = false;
    int32_t length = 0;
    if (pos && posValid) {
        *posValid = false;
        const auto* data = static_cast<const uint8_t*>(
            access->FindTyped(kElemWindowPos, kTypeWindowPos, &length, false));
        if (data && length == kStoredWindowPosSize) {
            uint8_t stored[kStoredWindowPosSize];
            std::memcpy(stored, data, sizeof stored);
            const TWindowPos read = ReadStoredWindowPos(stored, swapped);
            if (WindowPosShowsOnScreen(read)) {
                *pos = read;
                *posValid = any = true;
            }
        }
    }
    if (size && sizeValid) {
        *sizeValid = false;
        length = 0;
        const auto* data = static_cast<const uint8_t*>(
            access->FindTyped(kElemWindowSize, kTypeWindowSize, &length, false));
        if (data && length == kStoredWindowSizeSize) {
            int16_t stored[2];
            std::memcpy(stored, data, sizeof stored);
            if (swapped) {
                stored[0] = ChangeSex16(stored[0]);
                stored[1] = ChangeSex16(stored[1]);
            }
            if (stored[0] > 0 && stored[1] > 0) {
                size->x = stored[0];
                size->y = stored[1];
                *sizeValid = any = true;
            }
        }
    }
    if (flags) {
        length = 0;
        const void* data =
            access->FindTyped(kElemWindowPersFlags, kTypeWindowPersFlags, &length, false);
        if (data && length == static_cast<int32_t>(sizeof *flags)) {
            std::memcpy(flags, data, sizeof *flags);
            if (swapped) ChangeSex(flags, 2);
            any = true;
        }
    }
    return any;
}

CVarList* CWindow::AcquirePersList(bool, const CStr* name) {
    if (CDocument* document = WindowDocument(this)) {
        if (persListIndex == 0) return nullptr;
        CVarList* list = document->PersWndList();
        if (list) list->AddRef();
        return list;
    }
    if (!(PanelFlags() & kPanelFlagStateInPreferences) || !gApplication) return nullptr;
    CObjectDict* preferences = gApplication->PreferencesDict(false);
    CObject* entry = preferences ? preferences->LookupObj(kPrefWindowStates) : nullptr;
    if (!entry || !entry->IsA(kCUDictClassTag)) return nullptr;
    auto* windows = static_cast<CUDict*>(entry);
    if (persListIndex == 0) {
        int32_t found = 0;
        if (!(PanelFlags() & kPanelFlagStateByName)) {
            found = windows->Lookup(Tag());
        } else if (name) {
            found = windows->Lookup(*name);
        } else {
            TempRef<CStr> title(GetTitle(nullptr));
            if (title) found = windows->Lookup(*title.Get());
        }
        persListIndex = static_cast<int16_t>(found);
        if (persListIndex == 0) return nullptr;
    }
    CList* values = windows->ValueList();
    if (!values || !values->IsA(kCVarListClassTag)) return nullptr;
    values->AddRef();
    return static_cast<CVarList*>(values);
}

bool CWindow::InfoDictKey(std::string* out) {
    out->clear();
    if (PanelFlags() & kPanelFlagStateByName) {
        TempRef<CStr> title(GetTitle(nullptr));
        if (title) *out = title->ToUTF8();
        return true;
    }
    if (Tag() == 0) return false;
    char key[16];
    std::snprintf(key, sizeof key, "tag%08X", static_cast<unsigned>(Tag()));
    *out = key;
    return true;
}

void CWindow::RestorePersState(const CStr*, TIntPoint* size, bool* sizeFound, TWindowPos* pos,
                               bool* posFound) {
    if (sizeFound) *sizeFound = false;
    if (posFound) *posFound = false;
    TempRef<CVarList> list(AcquirePersList(false, nullptr));
    if (list && persListIndex > 0 && persListIndex <= list->Count()) {
        TTaggedListAccess access(list.Get(), persListIndex, 0);
        DoRestorePersState(&access, size, sizeFound, pos, posFound);
    } else {
        const bool resizable = impl && impl->AcceptsPersistentSize();
        if (size && sizeFound && initialSizeSet && resizable && initialSize.x > 0 &&
            initialSize.y > 0) {
            *size = initialSize;
            *sizeFound = true;
        }
        if (pos && posFound && initialPosSet && WindowPosShowsOnScreen(initialPos)) {
            *pos = initialPos;
            *posFound = true;
        }
    }
    persRestored = true;
}

void CWindow::SetInitialPlacement(const TIntPoint* size, const TWindowPos* pos) {
    initialSizeSet = size != nullptr;
    if (size) initialSize = *size;
    initialPosSet = pos != nullptr;
    if (pos) initialPos = *pos;
}

void CWindow::DoRestorePersState(Sorvex::ITaggedAccess* access, TIntPoint* size, bool* sizeFound,
                                 TWindowPos* pos, bool* posFound) {
    if (!persRestored) {
        TPersStatePB pb;
        pb.access = access;
        FlattenViews(this, kFlattenRestorePersState, &pb);
    }
    // A stored size counts only for a window that can be resized.
    const bool resizable = impl && impl->AcceptsPersistentSize();
    bool sizeRead = false;
    ReadWindowRecord(access, pos, posFound, resizable ? size : nullptr, &sizeRead, nullptr);
    if (size && sizeFound) *sizeFound = resizable && sizeRead;
    persRestored = true;
}

void CWindow::SavePersState(Sorvex::ITaggedAccess* access) {
    TPersStatePB pb;
    if (access) {
        pb.access = access;
        FlattenViews(this, kFlattenSavePersState, &pb);
        return;
    }
    TempRef<CVarList> list(AcquirePersList(true, nullptr));
    if (!list || persListIndex <= 0 || persListIndex > list->Count()) return;
    TTaggedListAccess record(list.Get(), persListIndex, 0);
    pb.access = &record;
    FlattenViews(this, kFlattenSavePersState, &pb);
}

void CWindow::PersistentInfo(bool* saveFlags, TIntPoint* size, bool* sizeValid, TWindowPos* pos,
                             bool* posValid) {
    *sizeValid = false;
    *posValid = false;
    if (impl) impl->PersistentInfo(size, sizeValid, pos, posValid);
    *saveFlags = persFlagsChanged || persListIndex == 0;
}

bool CWindow::SetPersFlags(uint16_t flags) {
    if (flags == persFlags) return false;
    persFlags = flags;
    persFlagsChanged = true;
    return true;
}

void CWindow::FlattenExtra(int16_t code, void* data) {
    switch (code) {
    case kFlattenSavePersState: {
        auto* pb = static_cast<TPersStatePB*>(data);
        if (!pb || !pb->access) break;
        bool saveFlags = false, sizeValid = false, posValid = false;
        TIntPoint size;
        TWindowPos pos;
        PersistentInfo(&saveFlags, &size, &sizeValid, &pos, &posValid);
        if (saveFlags)
            pb->access->SetTypedData(kElemWindowPersFlags, kTypeWindowPersFlags, &persFlags,
                                     sizeof persFlags);
        if (posValid) {
            uint8_t stored[kStoredWindowPosSize];
            StoreWindowPos(pos, stored);
            pb->access->SetTypedData(kElemWindowPos, kTypeWindowPos, stored, sizeof stored);
        }
        if (sizeValid) {
            const int16_t stored[2] = {size.x, size.y};
            pb->access->SetTypedData(kElemWindowSize, kTypeWindowSize, stored, sizeof stored);
        }
        if (persListIndex != 0) {
            persFlagsChanged = false;
            persChanged = false;
        }
        break;
    }
    case kFlattenRestorePersState: {
        auto* pb = static_cast<TPersStatePB*>(data);
        if (pb && pb->access && !persFlagsChanged)
            ReadWindowRecord(pb->access, nullptr, nullptr, nullptr, nullptr, &persFlags);
        break;
    }
    case kFlattenSaveGeometry:
    case kFlattenRestoreGeometry:
        if (impl && data)
            impl->FlattenGeometry(code == kFlattenRestoreGeometry,
                                  static_cast<TWindowFlattenPB*>(data));
        break;
    default:
        break;
    }
    CPanel::FlattenExtra(code, data);
}

// ---- The information dictionary ----

namespace {

constexpr int8_t kLastKindWithoutPreferences = 10;

// A new dictionary of the collection service (one reference), or null.
Sorvex::IMutableDictionary* NewDictionary() {
    TempRef<Sorvex::ICollectionService> collections(Sorvex::AcquireCollectionService());
    if (!collections) return nullptr;
    return static_cast<Sorvex::IMutableDictionary*>(collections->CreateObject(
        Sorvex::kCollectionKindDictionary, Sorvex::IID_IMutableDictionary, 0));
}

// The child "Windows" of the preferences' root (one reference), made when missing; null
// without preferences.
Sorvex::IMutableDictionary* AcquirePreferencesWindows() {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    if (!registry) return nullptr;
    TempRef<Sorvex::IRuntimeService> runtime(static_cast<Sorvex::IRuntimeService*>(
        registry->AcquireService(kRuntimeServiceId, IID_IRuntimeService)));
    if (!runtime) return nullptr;
    TempRef<Sorvex::IMutableDictionary> root(static_cast<Sorvex::IMutableDictionary*>(
        runtime->AcquirePreferences(Sorvex::IID_IMutableDictionary)));
    if (!root) return nullptr;
    return static_cast<Sorvex::IMutableDictionary*>(
        root->SetNew(root->KeyForName("Windows"), Sorvex::kCollectionKindDictionary,
                     Sorvex::IID_IMutableDictionary, false));
}

// The dictionary the program keeps while it runs for windows without preferences (one
// reference of its own, never let go), or null.
Sorvex::IMutableDictionary* ProcessWindowsDictionary() {
    static Sorvex::IMutableDictionary* kept = nullptr;
    if (!kept) kept = NewDictionary();
    return kept;
}

} // namespace

Sorvex::IMutableDictionary* CWindow::AcquireInfoDict(bool create) {
    if (infoDict) {
        infoDict->AddRef();
        return infoDict;
    }
    TempRef<Sorvex::IMutableDictionary> found;
    if (PanelFlags() & kPanelFlagStateInPreferences) {
        TempRef<Sorvex::IMutableDictionary> parent;
        if (kind > kLastKindWithoutPreferences)
            parent = TempRef<Sorvex::IMutableDictionary>(AcquirePreferencesWindows());
        if (!parent) {
            if (Sorvex::IMutableDictionary* process = ProcessWindowsDictionary()) {
                process->AddRef();
                parent = TempRef<Sorvex::IMutableDictionary>(process);
            }
        }
        std::string key;
        if (parent && InfoDictKey(&key)) {
            const uint32_t atom = parent->KeyForName(key);
            bool transient = false;
            if (create)
                found =
                    TempRef<Sorvex::IMutableDictionary>(static_cast<Sorvex::IMutableDictionary*>(
                        parent->SetNew(atom, Sorvex::kCollectionKindDictionary,
                                       Sorvex::IID_IMutableDictionary, false)));
            else if (parent->KindFor(atom, &transient) == Sorvex::kCollectionKindDictionary)
                found =
                    TempRef<Sorvex::IMutableDictionary>(static_cast<Sorvex::IMutableDictionary*>(
                        parent->AcquireFor(atom, Sorvex::IID_IMutableDictionary)));
        }
    }
    if (!found && create) found = TempRef<Sorvex::IMutableDictionary>(NewDictionary());
    SetInfoDict(found.Get());
    return found.Forget();
}

void CWindow::SetInfoDict(Sorvex::IMutableDictionary* dictionary) {
    if (dictionary) dictionary->AddRef();
    Sorvex::IMutableDictionary* old = infoDict;
    infoDict = dictionary;
    if (old) old->Release();
}

void CWindow::SavePersistentState(Sorvex::IMutableDictionary* dictionary) {
    TempRef<Sorvex::IMutableDictionary> own;
    if (!dictionary) {
        own = TempRef<Sorvex::IMutableDictionary>(AcquireInfoDict(true));
        dictionary = own.Get();
    }
    if (!dictionary) return;
    TWindowFlattenPB pb;
    pb.info = dictionary;
    FlattenViews(this, kFlattenSaveGeometry, &pb);
}

void CWindow::RestorePersistentState(Sorvex::IDictionary* dictionary) {
    TempRef<Sorvex::IMutableDictionary> own;
    if (!dictionary) {
        own = TempRef<Sorvex::IMutableDictionary>(AcquireInfoDict(false));
        dictionary = own.Get();
    }
    if (!dictionary) return;
    TWindowFlattenPB pb;
    // The restoring views only read it.
    pb.info = static_cast<Sorvex::IMutableDictionary*>(dictionary);
    FlattenViews(this, kFlattenRestoreGeometry, &pb);
}

void CWindow::SavePersistentStateDuringQuit() {
    if (infoDict || !WindowDocument(this))
        SavePersistentState(infoDict);
    else
        SavePersState(nullptr);
    shown = false;
}
