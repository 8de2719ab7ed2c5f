/*
 * Presents the files a finder request matches as numbered entries in a command's chain of list
 * providers. The lookup runs lazily: construction only sets up the request and marks the provider
 * stale, and the first query or Setup runs it and fixes the entry count. Entries number from 1 to
 * that count, and every query brings a stale lookup up to date before using it. Queries that the
 * files don't answer go on to the base class or the next provider. A static object at the end
 * installs the factory through which other code makes these providers.
 */
#include "transfer/files/file_list_provider.h"

#include "components/commands/action_command.h"
#include "core/kernel/exception.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "transfer/files/file_finder.h"

#include <algorithm>
#include <memory>

TFileListProvider::TFileListProvider(CCommand* owner_, const CStr* name, const TDirSpec& folder,
                                     CObject* listOwner_, uint32_t listProperty_,
                                     const TResSpec* criteria, uint16_t depth_)
    : TListProvider(owner_, listOwner_, listProperty_), depth(depth_) {
    TempRef<CFileFinder> finder(CFileFinder::AcquireInstance());
    request = finder->NewRequest();
    request->SetSortByName(true);
    // The name pattern is the fallback for a null resource, a zero id and a resource whose
    // criteria can't be added, so the request doesn't go without a file criterion.
    if (!criteria || !criteria->id || !request->AddCriteria(*criteria))
        request->AddCriteria(name, nullptr, 0, 0, 0);
    if (depth) request->AddCriteria(nullptr, nullptr, 0, 0, kLookupFolders);
    request->SetDirectory(folder, false);
    lookupState = kLookupStale;
}

TFileListProvider::TFileListProvider(CCommand* owner_, CFileLookupRequest* request_,
                                     uint16_t depth_)
    : TListProvider(owner_, nullptr, 0), request(request_), depth(depth_) {
    lookupState = kLookupStale;
}

TFileListProvider::~TFileListProvider() {
    // Balances the one reference each provider holds: the new request's in the public constructor,
    // or the one Clone adds.
    if (request) request->Release();
}

TListProvider* TFileListProvider::Clone(CCommand* owner_, CObject* listOwner_) {
    TClonePB pb{};
    TempRef<CObject> copy(request->Clone(&pb));
    if (!CObject::IsA(copy.Get(), kCFileLookupRequestClassTag)) ThrowError(kStatusMissing);
    auto* clone = new TFileListProvider(owner_, static_cast<CFileLookupRequest*>(copy.Get()),
                                        depth);
    // The private constructor takes no reference itself, and the temporary drops its own on
    // return. Without this one the clone would keep a released request.
    copy->AddRef(); // now held by the clone
    CopyInto(clone, owner_, listOwner_);
    return clone;
}

void TFileListProvider::Update() {
    if (lookupState != kLookupCurrent) Refresh();
}

void TFileListProvider::Refresh() {
    // Taken before the update, since comparing it afterwards is what shows whether the listing
    // changed.
    const uint32_t seen = request->ListSeed();
    request->Update();
    if (lookupState == kLookupCurrent && request->ListSeed() == seen) return;
    // The count is 16 bits wide, so 40000 matches give 32767 entries and the rest can't be
    // reached.
    count = static_cast<int16_t>(std::min<int32_t>(request->Count(), 0x7FFF));
    ChangeSeed();
    lookupState = kLookupCurrent;
}

void TFileListProvider::Setup() {
    // A folder whose files changed since the last look is listed again.
    Refresh();
    if (next) next->Setup();
}

void TFileListProvider::GetInfo(CCommand::TCommandInfo* info, int32_t base) {
    Update();
    // Item 0 asks about the command as a whole: this provider adds its count, then the next one
    // adds its own. Other items are found by position: with base 5 and 3 files, item 7 is entry 2,
    // while item 9 goes on with base 8.
    if (info->item == 0) {
        info->kind |= kCommandHasVariants;
        if (depth) info->kind |= 0x0080;
        info->itemBase = static_cast<int16_t>(info->itemBase + count);
    } else if (Own(info->item - base)) {
        const int32_t n = info->item - base;
        TFileSpec file;
        request->GetFile(n, &file);
        if (info->name) {
            TempRef<CStr> name(file.FileName(new CStr));
            TValue named(name.Get(), kTypeCStr);
            info->name->Set(&named, false);
        }
        if (info->value) GetValue(n, info->value);
        return;
    }
    if (next) next->GetInfo(info, base + count);
}

bool TFileListProvider::GetValue(int32_t entry, TValue* out) {
    Update();
    if (!Own(entry)) return TListProvider::GetValue(entry, out);
    auto file = std::make_unique<TFileSpec>();
    request->GetFile(entry, file.get());
    // The heap copy passes to the value here; until then the unique pointer frees it if the lookup
    // throws.
    out->Set(kFileSpecValueType, reinterpret_cast<uintptr_t>(file.release()));
    return true;
}

int32_t TFileListProvider::GetIndex(const TValue* value) {
    Update();
    if (value && value->Type() == kFileSpecValueType && value->payload) {
        const auto* wanted = reinterpret_cast<const TFileSpec*>(value->payload);
        // Compares file by file, so the cost grows with the folder; the first equal entry wins.
        for (int32_t n = 1; n <= count; ++n) {
            TFileSpec file;
            request->GetFile(n, &file);
            if (file == *wanted) return n;
        }
    }
    return TListProvider::GetIndex(value);
}

std::vector<TDirSpec> TFileListProvider::Folders() const {
    return request->Folders();
}

namespace {

// The folder a file-list command's template names: a folder value, or its path as text.
bool TemplateFolder(const TValue* value, TDirSpec* out) {
    if (!value || value->IsEmpty()) return false;
    if (value->Type() == kDirSpecValueType && value->payload) {
        *out = *reinterpret_cast<const TDirSpec*>(value->payload);
        return out->Valid();
    }
    TempRef<CStr> path(value->AcquireStr());
    if (!path || path->IsEmpty()) return false;
    // A negative result from Set means failure; the output may already have been written, so
    // callers must use it only on true.
    return out->Set(path.Get()) >= 0 && out->Valid();
}

TListProvider* MakeFileListProvider(const CStr* name, const TValue* folderValue, uint32_t,
                                    uint16_t fileFlags, CObject* listOwner, uint32_t listTag,
                                    const TResSpec* criteria, std::vector<std::string>* folders) {
    TDirSpec folder;
    if (!TemplateFolder(folderValue, &folder)) return nullptr;
    auto* provider =
        new TFileListProvider(nullptr, name, folder, listOwner, listTag, criteria, fileFlags);
    // Paths are appended, and whatever the caller's vector already holds stays.
    if (folders)
        for (const TDirSpec& listed : provider->Folders())
            folders->push_back(listed.NativePath());
    return provider;
}

const struct TFileListProviderInstaller {
    // Runs during static initialisation, so other static constructors can't count on the hook
    // being set yet.
    TFileListProviderInstaller() { gMakeFileListProvider = &MakeFileListProvider; }
} sFileListProviderInstaller;

} // namespace
