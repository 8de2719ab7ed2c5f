// The older persistent window list: the record of a window's state in its document's list of
// windows, or, for a window without a document, in the preferences' list of windows; the
// window's views save into it and restore from it, and it keeps the window's size, position
// and persistent flags.
#include "core/dictionaries/dictionary.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/var_list.h"
#include "core/strings/str.h"
#include "runtime/application/application.h"
#include "storage/documents/document.h"
#include "ui/views/sub_views.h"
#include "ui/views/windows/window.h"

#include <cstring>

namespace {

// The window and every view inside it, the window first.
void FlattenViews(CView* view, int16_t code, void* data) {
    view->FlattenExtra(code, data);
    ForEachSubView(view, 0, [code, data](CView* sub) {
        FlattenViews(sub, code, data);
        return true;
    });
}

CDocument* DocumentOfWindow(const CWindow* window) {
    CObject* data = window->WindowData();
    return data && data->IsA(kCDocumentClassTag) ? static_cast<CDocument*>(data) : nullptr;
}

} // namespace

void StoreWindowPos(const TWindowPos& pos, uint8_t (&out)[kStoredWindowPosSize]) {
    std::memset(out, 0, sizeof out);
    std::memcpy(out + 0, &pos.hCentre, 4);
    std::memcpy(out + 4, &pos.vCentre, 4);
    std::memcpy(out + 8, &pos.visibleWidth, 2);
    std::memcpy(out + 10, &pos.visibleHeight, 2);
    out[12] = pos.flags;
}

TWindowPos ReadStoredWindowPos(const uint8_t (&in)[kStoredWindowPosSize]) {
    TWindowPos pos;
    std::memcpy(&pos.hCentre, in + 0, 4);
    std::memcpy(&pos.vCentre, in + 4, 4);
    std::memcpy(&pos.visibleWidth, in + 8, 2);
    std::memcpy(&pos.visibleHeight, in + 10, 2);
    pos.flags = in[12];
    return pos;
}

CVarList* CWindow::AcquirePersList(bool, const CStr* name) {
    if (CDocument* document = DocumentOfWindow(this)) {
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

void CWindow::RestorePersState(const CStr*, TIntPoint* size, bool* sizeFound, TWindowPos* pos,
                               bool* posFound) {
    if (sizeFound) *sizeFound = false;
    if (posFound) *posFound = false;
    TempRef<CVarList> list(AcquirePersList(false, nullptr));
    if (list && persListIndex > 0 && persListIndex <= list->Count()) {
        TTaggedListAccess access(list.Get(), persListIndex, 0);
        DoRestorePersState(&access, size, sizeFound, pos, posFound);
    }
    persRestored = true;
}

void CWindow::DoRestorePersState(Sorvex::ITaggedAccess* access, TIntPoint* size, bool* sizeFound,
                                 TWindowPos* pos, bool* posFound) {
    if (!persRestored) {
        TPersStatePB pb;
        pb.access = access;
        FlattenViews(this, kFlattenRestorePersState, &pb);
    }
    if (pos && posFound) {
        uint8_t stored[kStoredWindowPosSize] = {};
        if (access->GetTypedData(kElemWindowPos, kTypeWindowPos, stored, sizeof stored) > 0) {
            const TWindowPos read = ReadStoredWindowPos(stored);
            // A position counts only when some of the window showed.
            if (static_cast<int16_t>(read.visibleWidth) > 0 &&
                static_cast<int16_t>(read.visibleHeight) > 0) {
                *pos = read;
                *posFound = true;
            }
        }
    }
    if (size && sizeFound) {
        int16_t stored[2] = {};
        if (access->GetTypedData(kElemWindowSize, kTypeWindowSize, stored, sizeof stored) > 0 &&
            impl && impl->AcceptsPersistentSize()) {
            size->x = stored[0];
            size->y = stored[1];
            *sizeFound = true;
        }
    }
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
            pb->access->GetTypedData(kElemWindowPersFlags, kTypeWindowPersFlags, &persFlags,
                                     sizeof persFlags);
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
