#include "storage/documents/mivo_document.h"
#include "core/lists/ind_list.h"
#include "core/dictionaries/dictionary.h"
#include "core/strings/str.h"

#include "core/number_text/arithmetic.h"

#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/list.h"
#include "core/lists/object_list.h"
#include "core/lists/var_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/type_registry.h"
#include "core/collections/property_dict.h"
#include "core/persistence/cluster.h"
#include "core/persistence/cluster_references.h"
#include "runtime/application/threads/loom.h"
#include "storage/documents/style_change_notifier.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/docu_version.h"
#include "storage/documents/piece_clone.h"

// An address the transfer in progress carries over, and what it becomes.
struct CMivoDocument::TAddrMapping {
    TAddress from;
    TAddress to;
};

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

TClass CMivoDocument::sClass(kCMivoDocumentClassTag, kCItemDocumentClassTag, 12,
                             &CMivoDocument::RegisterClass);

struct CUserNameList::TIndex {
    struct TKey {
        const CObject* item;
        const CList* source;
        bool operator==(const TKey&) const = default;
    };
    struct TKeyHash {
        size_t operator()(const TKey& key) const noexcept {
            const size_t a = std::hash<const void*>()(key.item);
            return a ^ (std::hash<const void*>()(key.source) + 0x9E3779B97F4A7C15ull + (a << 6));
        }
    };
    struct TName {
        TKey key;
        std::u16string name;
        bool operator==(const TName&) const = default;
    };
    struct TNameHash {
        size_t operator()(const TName& n) const noexcept {
            return TKeyHash()(n.key) ^ (std::hash<std::u16string>()(n.name) << 1);
        }
    };
    std::unordered_map<TKey, size_t, TKeyHash> first; // the entry's position
    std::unordered_set<TName, TNameHash> names;       // of the first entries only

    // The entry at `at` is the first of its key unless one before it is.
    void Enter(const TEntry& entry, size_t at) {
        const TKey key{entry.item, entry.source};
        if (!first.try_emplace(key, at).second) return;
        for (const std::u16string& name : entry.names)
            names.insert({key, name});
    }
};

CUserNameList::CUserNameList() = default;

CUserNameList::~CUserNameList() {
    for (TEntry& entry : entries)
        if (entry.item) entry.item->Release();
}

CUserNameList::TIndex& CUserNameList::Index() {
    if (!index) {
        // Kept once whole: a part of one would let an entry or a name in twice.
        auto made = std::make_unique<TIndex>();
        for (size_t i = 0; i < entries.size(); ++i)
            made->Enter(entries[i], i);
        index = std::move(made);
    }
    return *index;
}

int32_t CUserNameList::Add(CObject* item, std::vector<std::u16string> names) {
    Append(TEntry{item, std::move(names)});
    return Count() - 1;
}

void CUserNameList::Append(TEntry entry) {
    TIndex& known = Index();
    // Grown by the vector's own steps (a reserve of one more would copy every entry each
    // time); the reference is taken once the entry stands.
    entries.push_back(std::move(entry));
    if (CObject* item = entries.back().item) item->AddRef();
    try {
        known.Enter(entries.back(), entries.size() - 1);
    } catch (...) {
        index.reset(); // made again from the entries when next wanted
        throw;
    }
}

void CUserNameList::AddListedName(CObject* item, const CList* source, const std::u16string& name) {
    if (!item || name.empty()) return;
    TIndex& known = Index();
    const TIndex::TKey key{item, source};
    if (const auto at = known.first.find(key); at != known.first.end()) {
        const auto [listed, added] = known.names.insert({key, name});
        if (!added) return;
        try {
            entries[at->second].names.push_back(name);
        } catch (...) {
            known.names.erase(listed);
            throw;
        }
        return;
    }
    Append(TEntry{item, {name}, source});
}

void CUserNameList::RemoveListedName(const CList* source, const std::u16string& name) {
    for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
        if (entry->source != source || !source) continue;
        auto found = std::find(entry->names.begin(), entry->names.end(), name);
        if (found == entry->names.end()) continue;
        entry->names.erase(found);
        // An entry of a name list is the only one of its item and list, and carries each of
        // its names once.
        const TIndex::TKey key{entry->item, source};
        if (index) index->names.erase({key, name});
        if (entry->names.empty()) {
            const auto at = static_cast<size_t>(entry - entries.begin());
            CObject* item = entry->item;
            entries.erase(entry);
            if (index) {
                index->first.erase(key);
                for (auto& [k, position] : index->first)
                    if (position > at) --position;
            }
            if (item) item->Release();
        }
        return;
    }
}

CObject* CUserNameList::Item(int32_t index) const {
    return index >= 0 && index < Count() ? entries[static_cast<size_t>(index)].item : nullptr;
}

const std::vector<std::u16string>& CUserNameList::Names(int32_t index) const {
    static const std::vector<std::u16string> sNone;
    return index >= 0 && index < Count() ? entries[static_cast<size_t>(index)].names : sNone;
}

bool CUserNameList::Carries(int32_t index, const std::u16string& name) const {
    if (index < 0 || index >= Count()) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
    const auto length = static_cast<int32_t>(name.size() * 2);
    for (const std::u16string& own : entries[static_cast<size_t>(index)].names) {
        if (gScriptMngr->Equal(reinterpret_cast<const uint8_t*>(own.data()),
                               static_cast<int32_t>(own.size() * 2), kEncodingUnicode, bytes,
                               length, kEncodingUnicode, kEqualIgnoreCase))
            return true;
    }
    return false;
}

namespace {

IDocumentFileLists* sFileLists = nullptr;

// The files the document refers to (a pointer to a file list of the files area) and the
// library file, a 16-bit index into it.
constexpr uint32_t kFieldFileList = 0x14510D5;
constexpr uint32_t kFileListClassTag = 0x1F7842;
constexpr uint32_t kFieldLibraryFile = 0x1451185;

} // namespace

IDocumentFileLists* SetDocumentFileLists(IDocumentFileLists* lists) {
    IDocumentFileLists* before = sFileLists;
    sFileLists = lists;
    return before;
}

CFileList* CMivoDocument::FileList(bool create) {
    if (!fileList && create && sFileLists) {
        fileList = sFileLists->MakeFileList(this);
        fileLists = sFileLists;
        SetClusterDirty();
    }
    return fileList;
}

int32_t CMivoDocument::SetLibraryFile(int32_t index) {
    if (index == libraryFile) return 0;
    // A stored index is 16 bits wide: a larger one could not come back.
    if (index < 0 || index > INT16_MAX) ThrowError(kStatusRefused);
    IDocumentFileLists* lists = fileLists ? fileLists : sFileLists;
    if (index != 0 && (!fileList || !lists || !lists->UseEntry(fileList, index)))
        ThrowError(kStatusRefused);
    const int32_t before = libraryFile;
    libraryFile = static_cast<int16_t>(index);
    if (before > 0 && fileList && lists) lists->DropEntry(fileList, before);
    SetClusterDirty();
    Changed(kDocuPropLibraryFile, false);
    return kStatusFlagChanged;
}

void CMivoDocument::CheckStoredLock() {
    // The reader puts whatever object the stored pointers name into the fields.
    for (CObject** slot : {reinterpret_cast<CObject**>(&storedLockPassword),
                           reinterpret_cast<CObject**>(&shortcutList)}) {
        CObject* stored = *slot;
        const uint32_t wanted =
            slot == reinterpret_cast<CObject**>(&shortcutList) ? kCVarListClassTag : kCStrClassTag;
        if (stored && !stored->IsA(wanted)) {
            *slot = nullptr;
            stored->Release();
            ThrowError(kStatusBadCluster);
        }
    }
    masterLockPassword = storedLockPassword ? storedLockPassword->ToUTF16() : std::u16string();
    if (masterLock > 1) masterLock = 1;
}

void CMivoDocument::CheckStoredFileList() {
    // The reader puts whatever object the stored pointer names into the field.
    CObject* stored = nullptr;
    std::memcpy(&stored, &fileList, sizeof stored);
    if (stored && !stored->IsA(kFileListClassTag)) {
        fileList = nullptr;
        stored->Release();
        ThrowError(kStatusBadCluster);
    }
    if (libraryFile < 0) ThrowError(kStatusBadCluster);
}

int32_t CMivoDocument::TransferFileEntryFrom(CMivoDocument* from, int32_t index) {
    IDocumentFileLists* lists = from->fileLists ? from->fileLists : sFileLists;
    if (index <= 0 || !from->fileList || !lists || from == this) return 0;
    CFileList* files = FileList(true);
    if (!files) return 0;
    return lists->TransferEntry(files, from->fileList, index);
}

void CMivoDocument::CopyLibraryFileTo(CMivoDocument* copy) {
    const int32_t index = copy->TransferFileEntryFrom(this, libraryFile);
    if (index == 0) return;
    copy->SetLibraryFile(index);
    // The copy's library file holds the entry now.
    IDocumentFileLists* lists = copy->fileLists ? copy->fileLists : sFileLists;
    if (lists) lists->DropEntry(copy->fileList, index);
}

CUserNameList* CMivoDocument::UserNames(bool create) {
    if (!userNames && create) userNames = new CUserNameList;
    return userNames;
}

int32_t CMivoDocument::GetDocuProperty(uint32_t tag, TValue* out) {
    if (!out || tag != kDocuPropUserNames) return kStatusNotHandled;
    if (userNames)
        out->Set(kTypeUserNameListPtr, reinterpret_cast<uintptr_t>(userNames));
    else
        out->Set(kTypeEmpty, 0);
    return 0;
}

namespace {

// The name at `index` of a dictionary of names; empty for another list or no such entry.
std::u16string ListedName(CList* names, int32_t index) {
    auto* dict = dynamic_cast<CUDict*>(names);
    CStr key;
    if (!dict || !dict->ElementValid(index) || !dict->Key(index, nullptr, &key)) return {};
    return key.ToUTF16();
}

} // namespace

void CMivoDocument::AddName(CList* names, int32_t index, CObject* owner) {
    const std::u16string name = ListedName(names, index);
    if (!name.empty()) UserNames(true)->AddListedName(owner, names, name);
}

void CMivoDocument::RemoveName(CList* names, int index) {
    const std::u16string name = ListedName(names, index);
    if (!name.empty() && userNames) userNames->RemoveListedName(names, name);
}

CUserNameList* CMivoDocument::UserNamesOf(const TValue& value) {
    if (value.typeId != kTypeUserNameListPtr) return nullptr;
    return reinterpret_cast<CUserNameList*>(value.payload);
}

CMivoDocument::~CMivoDocument() {
    if (storedProperties) storedProperties->Release();
    if (storedLockPassword) storedLockPassword->Release();
    if (shortcutList) shortcutList->Release();
    ReleaseInventoryList();
    ReleaseOnDestruction();
    if (colorList && sColorListRelease) sColorListRelease(colorList, this);
    if (sUnitListRelease) sUnitListRelease(this);
    ForgetStyleNotifier(styleNotifier);
    EndAddressTransfer();
    delete userNames;
    // A list read with the document was made by the class list, not by the installed lists.
    if (IDocumentFileLists* lists = fileLists ? fileLists : sFileLists; fileList && lists)
        lists->FreeFileList(fileList);
    SetFormatList(nullptr);
    SetUserCommands(nullptr);
    SetInheritDocu(nullptr);
}

// ---- value formats ----

namespace {

IDocumentFormatLists* sFormatLists = nullptr;

} // namespace

IDocumentFormatLists* SetDocumentFormatLists(IDocumentFormatLists* lists) {
    IDocumentFormatLists* before = sFormatLists;
    sFormatLists = lists;
    return before;
}

void CMivoDocument::SetInheritDocu(CMivoDocument* document) {
    if (document) document->AddRef();
    CMivoDocument* old = inheritDocu;
    inheritDocu = document;
    if (old) old->Release();
}

CFormatList* CMivoDocument::FormatList() {
    if (!formatList && sFormatLists) {
        formatLists = sFormatLists;
        formatList = sFormatLists->MakeFormatList(this);
    }
    return formatList;
}

void CMivoDocument::SetFormatList(CFormatList* list) {
    CFormatList* old = formatList;
    IDocumentFormatLists* oldLists = formatLists;
    formatList = list;
    formatLists = sFormatLists;
    if (old && oldLists) oldLists->FreeFormatList(old);
}

TScanValueInfo* CMivoDocument::ScanControlChars() const {
    return TArithmetic::ApplScanInfo();
}

// ---- addresses carried over from other documents ----

void CMivoDocument::BeginAddressTransfer(CItemContainer* into) {
    EndAddressTransfer();
    if (into) into->AddRef();
    transferInto = into;
}

void CMivoDocument::EndAddressTransfer() {
    delete addrMappings;
    addrMappings = nullptr;
    std::vector<TTransferClone> clones;
    clones.swap(transferClones);
    for (const TTransferClone& c : clones) {
        c.source->Release();
        c.clone->Release();
    }
    if (CItemContainer* into = transferInto) {
        transferInto = nullptr;
        into->Release();
    }
}

Sorvex::IItemRecord* CMivoDocument::TransferredClone(Sorvex::IItemRecord* source) const {
    for (const TTransferClone& c : transferClones)
        if (c.source == source) return c.clone;
    return nullptr;
}

Sorvex::IItemRecord* CMivoDocument::CloneForTransfer(Sorvex::IItemRecord* source) {
    if (Sorvex::IItemRecord* known = TransferredClone(source)) return known;
    if (!transferInto) ThrowError(kStatusMissing);
    Sorvex::IItemRecord* clone = transferInto->CreateClone(source);
    if (!clone) ThrowError(kStatusMissing);
    // The list grows by the vector's own rule; a clone it cannot hold is let go again.
    try {
        transferClones.push_back({source, clone});
    } catch (...) {
        clone->Release();
        throw;
    }
    source->AddRef();
    return clone;
}

bool CMivoDocument::TransferAddress(TAddress* address, bool counting, bool) {
    if (!address || address->IsEmpty()) return true;
    Sorvex::IItemRecord* old = address->Item();
    // A clone made for the address already (asked for by CloneByAddr, also within one
    // document) is the address's counterpart.
    TAddress now;
    if (!KnownClone(*address, &now)) {
        {
            TempRef<CItemContainer> home;
            home.Attach(old->ItemContainer());
            if (home.Get() && home.Get() == transferInto) return true; // already one of ours
        }
        try {
            now = CloneAddressNow(*address);
        } catch (CException* e) {
            e->Release();
            now = TAddress();
        }
    }
    // The old item is held until the address no longer names it.
    old->AddRef();
    if (!now.IsEmpty() && counting) now.Item()->ChangeUseCount(true);
    *address = now;
    if (counting) old->ChangeUseCount(false);
    old->Release();
    return !now.IsEmpty();
}

void CMivoDocument::CloneByAddr(TAddress* address, bool counting) {
    if (!address || address->IsEmpty()) return;
    CloneAddressNow(*address);
    if (counting) address->Item()->ChangeUseCount(true);
}

// ---- pieces cloned for addresses ----

void CMivoDocument::AddAddrMapping(const TAddress& from, const TAddress& to) {
    if (!addrMappings) addrMappings = new std::vector<TAddrMapping>;
    for (TAddrMapping& m : *addrMappings) {
        if (m.from == from) {
            m.to = to;
            return;
        }
    }
    addrMappings->push_back({from, to});
}

const TAddress* CMivoDocument::MappedAddress(const TAddress& from) const {
    if (!addrMappings) return nullptr;
    for (const TAddrMapping& m : *addrMappings)
        if (m.from == from) return &m.to;
    return nullptr;
}

bool CMivoDocument::KnownClone(const TAddress& from, TAddress* clone) const {
    if (const TAddress* mapped = MappedAddress(from)) {
        *clone = *mapped;
        return true;
    }
    if (Sorvex::IItemRecord* item = TransferredClone(from.Item())) {
        *clone = TAddress(item, from.Part());
        return true;
    }
    return false;
}

std::vector<TPieceClonePB*>& TPieceClonePB::Live() {
    static std::vector<TPieceClonePB*> blocks;
    return blocks;
}

TAddress CMivoDocument::CloneAddressNow(const TAddress& from) {
    if (TAddress known; KnownClone(from, &known)) return known;
    Sorvex::IItemRecord* item = from.Item();
    if (!transferInto) ThrowError(kStatusMissing);
    // The object the address lies in; an item that holds none (plain data, or data that does
    // not read as a cluster) is copied as an item.
    CObject* object = nullptr;
    try {
        object = from.Object();
    } catch (CException* e) {
        e->Release();
    }
    if (!object) return TAddress(CloneForTransfer(item), from.Part());
    TAddress in = from, out;
    TPieceClonePB pb;
    pb.destination = this;
    pb.inAddress = &in;
    pb.outAddress = &out;
    TSafeObjPtr result;
    result = object->Clone(&pb);
    // An object that names no piece of its clone gives the same part of the clone itself.
    if (out.IsEmpty() && result.Get()) out = TAddress(result.Get(), from.Part());
    if (out.IsEmpty()) ThrowError(kStatusMissing);
    // Mapped first: a reference back to the piece met in the passes takes this clone.
    AddAddrMapping(from, out);
    CObject* copy = result.Get();
    const bool passedByOperation = CloneInTable(copy);
    if (copy && copy != object && !passedByOperation) {
        // The passes every copy gets once it is made, which no clone operation runs for this
        // one: what it names of the source's document (its lists' addresses) becomes what the
        // transfer has here, then it cleans up. A failed transfer still gets the clean-up.
        TClonePB block;
        block.kind = pb.kind;
        block.value1 = pb.value1;
        block.destination = object; // in the passes after the making, the source
        block.result = copy;
        CException* failed = nullptr;
        block.phase = kClonePassTransfer;
        try {
            copy->Clone(&block);
        } catch (CException* e) {
            failed = e;
        }
        block.phase = kClonePassCleanup;
        block.result = copy;
        try {
            copy->Clone(&block);
        } catch (CException* e) {
            if (failed)
                e->Release();
            else
                failed = e;
        }
        if (failed) {
            // A copy whose passes failed is no clone of the address: the next transfer of the
            // address makes one of its own instead of taking this one without its passes.
            std::erase_if(*addrMappings, [&](const TAddrMapping& m) { return m.from == in; });
            throw failed;
        }
    }
    return out;
}

// ---- style notifications ----

int32_t CMivoDocument::StyleNoticeReceiverCount() {
    return sComponentLists ? sComponentLists->ComponentCount(this) : 0;
}

CObject* CMivoDocument::AcquireStyleNoticeReceiver(int32_t n) {
    if (!sComponentLists) return nullptr;
    try {
        CObject* component = sComponentLists->ComponentAt(this, n + 1);
        if (component) component->AddRef();
        return component;
    } catch (CException* e) {
        e->Release(); // a component that cannot be read hears nothing
        return nullptr;
    }
}

uint16_t CMivoDocument::DocuStyleChanged(uint32_t kind) {
    if (DocuFlags() & (kDocuAboutToBeClosed | kDocuThumbnailWanted)) return styleSeed;
    if (std::find(pendingStyleKinds.rbegin(), pendingStyleKinds.rend(), kind) ==
        pendingStyleKinds.rend())
        pendingStyleKinds.push_back(kind);
    // The notifier delivers the kinds once the loom runs it; without a loom they stay queued.
    if (styleNotifier && !CObject::TestZombie(styleNotifier)) ForgetStyleNotifier(styleNotifier);
    if (styleNotifier) {
        styleNotifier->Restart();
    } else if (gLoom) {
        styleNotifier = new CStyleChgNotifier(this);
        styleNotifier->ZombieHold(); // the document's pointer, tested before each use
        gLoom->AddThread(styleNotifier);
        styleNotifier->Release(); // the loom keeps it
    }
    return ++styleSeed;
}

void CMivoDocument::SuspendStyleNotifications() {
    ++styleSuspension;
}

void CMivoDocument::ResumeStyleNotifications() {
    if (styleSuspension <= 0) return;
    if (--styleSuspension > 0 || styleResumes.empty()) return;
    std::vector<TStyleResume> actions;
    actions.swap(styleResumes); // actions may open a new bracket
    for (const TStyleResume& r : actions)
        r.action(r.data);
}

bool CMivoDocument::AddStyleListToSuspender(TStyleResumeAction action, void* data) {
    if (styleSuspension <= 0) return false;
    for (const TStyleResume& r : styleResumes)
        if (r.action == action && r.data == data) return false;
    styleResumes.push_back({action, data});
    return true;
}

namespace {

// Resumes a list suspended within a style-notification bracket, while it still lives.
void ResumeStyleList(void* data) {
    auto* list = static_cast<CList*>(data);
    if (CObject::TestZombie(list)) {
        try {
            list->ResumeNotifications();
        } catch (CException* e) {
            e->Release();
        }
    }
    CObject::ZombieFree(list);
}

} // namespace

bool CMivoDocument::SuspendStyleListNotis(CList* list) {
    if (styleSuspension <= 0 || !list) return false;
    if (AddStyleListToSuspender(&ResumeStyleList, list)) {
        list->ZombieHold();
        list->SuspendNotifications();
    }
    return true;
}

TStyleNotificationSuspender::TStyleNotificationSuspender(CMivoDocument* d) : document(d) {
    if (!document) return;
    document->AddRef();
    document->SuspendStyleNotifications();
}

TStyleNotificationSuspender::~TStyleNotificationSuspender() {
    if (!document) return;
    document->ResumeStyleNotifications();
    document->Release();
}

void CMivoDocument::ForgetStyleNotifier(CStyleChgNotifier* notifier) {
    if (!notifier || styleNotifier != notifier) return;
    styleNotifier = nullptr;
    CObject::ZombieFree(notifier);
}

// ---- module documents, document properties and the version stamp ----

TDefaultGroup gDocumentDefaults;

namespace {

// The stored list of module documents (a pointer to an object list).
constexpr uint32_t kFieldModuleDocuments = 0x1451015;
// The stored show-as-printed flag and document date.
constexpr uint32_t kFieldShowAsPrinted = 0x1451195;
constexpr uint32_t kFieldMasterLock = 0x14510E5;
constexpr uint32_t kFieldLockPassword = 0x1451155;
constexpr uint32_t kFieldShortcutList = 0x14511D5;
constexpr uint32_t kFieldDocuDate = 0x14511A5;
// The typographic factors: the properties kept alone and their fields, then the pair's two
// properties and its field (a point of two 16.16 values).
constexpr uint32_t kTypoFactorProps[] = {0x14510AA, 0x14510BA, 0x14510CA, 0x14510DA};
constexpr uint32_t kTypoFactorFields[] = {0x1451105, 0x1451115, 0x1451125, 0x1451135};
constexpr uint32_t kTypoPairProps[] = {0x147418A, 0x14741AA};
constexpr uint32_t kFieldTypoPair = 0x1451145;
// The stored dictionary of the document's properties (a reference to a property dictionary).
constexpr uint32_t kFieldDocuProperties = 0x1451075;
constexpr uint32_t kTypePropertyDictField = 0x109852;
constexpr uint32_t kTypeTypoPair = 0x74040;
// A component description whose class cannot be made as a component here.
constexpr int32_t kStatusNoComponentOfClass = static_cast<int32_t>(0x8007D058);
// A field's type bit: the field holds a pointer to an object of the class.
constexpr uint32_t kMivoPointerFieldBit = 0x10;

// A value as 16.16 fixed point (its own bits when it is one).
int32_t FixedOf(const TValue& value) {
    if (value.typeId == kTypeFixed) return static_cast<int32_t>(value.payload);
    TempRef<TValue> converted(value.Convert(kTypeFixed));
    return converted.Get() ? static_cast<int32_t>(converted.Get()->payload) : 0;
}

// The file-list index a value names: its own 16 bits when it is one, else converted.
int32_t LibraryFileIndexOf(const TValue& value) {
    if (value.typeId == CMivoDocument::kTypeFileListIndex)
        return static_cast<int16_t>(value.payload);
    TempRef<TValue> converted(value.Convert(kTypeInt32));
    return converted.Get() ? static_cast<int32_t>(converted.Get()->payload) : 0;
}

CObject* MakeMivoDocument(const RItem& item, TClassInstanceSize size) {
    return new CMivoDocument(item, size);
}

CModuleDocument* ModuleAt(CObjectList* list, int32_t index) {
    CObject* object = list->At(index);
    return object && object->IsA(kCModuleDocumentClassTag) ? static_cast<CModuleDocument*>(object)
                                                           : nullptr;
}

} // namespace

void CMivoDocument::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CMivoDocument), &MakeMivoDocument);
    gClassList->AddField(c, kFieldModuleDocuments, kCObjectListClassTag | kMivoPointerFieldBit, 0,
                         VL_FIELD_OFFSET(CMivoDocument, moduleDocuments));
    gClassList->AddField(c, kFieldShowAsPrinted, kTypeBoolean, 0,
                         VL_FIELD_OFFSET(CMivoDocument, showAsPrinted));
    gClassList->AddField(c, kFieldDocuDate, kTypeUInt32, 0,
                         VL_FIELD_OFFSET(CMivoDocument, docuDate));
    gClassList->AddField(c, kFieldMasterLock, kTypeUInt8, 0,
                         VL_FIELD_OFFSET(CMivoDocument, masterLock));
    gClassList->AddField(c, kFieldLockPassword, kCStrClassTag | kMivoPointerFieldBit, 0,
                         VL_FIELD_OFFSET(CMivoDocument, storedLockPassword));
    gClassList->AddField(c, kFieldShortcutList, kCVarListClassTag | kMivoPointerFieldBit, 0,
                         VL_FIELD_OFFSET(CMivoDocument, shortcutList));
    for (size_t k = 0; k < std::size(kTypoFactorFields); ++k)
        gClassList->AddField(c, kTypoFactorFields[k], kTypeFixed, 0,
                             static_cast<int32_t>(VL_FIELD_OFFSET(CMivoDocument, typoFactors) +
                                                  k * sizeof(int32_t)));
    gClassList->AddField(c, kFieldTypoPair, kTypeTypoPair, 0,
                         VL_FIELD_OFFSET(CMivoDocument, typoPair));
    gClassList->AddField(c, kFieldFileList, kFileListClassTag | kMivoPointerFieldBit, 0,
                         VL_FIELD_OFFSET(CMivoDocument, fileList));
    gClassList->AddField(c, kFieldLibraryFile, kTypeIndex16, 0,
                         VL_FIELD_OFFSET(CMivoDocument, libraryFile));
    gClassList->AddField(c, kFieldDocuProperties, kTypePropertyDictField, 0,
                         VL_FIELD_OFFSET(CMivoDocument, storedProperties));
    RegisterOpeningMembers(c);
    RegisterClosingMembers(c);
    RegisterIndexMembers(c);
    RegisterGenericAddrMembers(c);
}

void CMivoDocument::TModuleDocuments::LetGo(bool observed) {
    if (!list) return;
    for (int32_t i = 1; i <= list->Count(); ++i) {
        if (CModuleDocument* m = ModuleAt(list, i)) m->LeaveDocument(observed);
    }
    CObjectList* was = list;
    list = nullptr;
    was->Release(); // and with it the references on the module documents
}

void CMivoDocument::FlattenExtra(int16_t phase, void* parameterBlock) {
    // Whoever closes a document holds it while its container closes, so the release at the
    // close cannot cut a cycle among the objects of its cluster: a stored one (only damage
    // makes one) would outlive the document. Refused, the read lets the cluster go at once.
    if (phase == kFlattenClusterRead && ClusterHoldsReferenceCycle(this))
        ThrowError(kStatusBadCluster);
    if (phase == kFlattenObjectWrite) {
        // The lock password goes into the cluster as a string of the document's own.
        if (masterLockPassword.empty()) {
            if (storedLockPassword) storedLockPassword->Release();
            storedLockPassword = nullptr;
        } else {
            if (!storedLockPassword)
                storedLockPassword = new CStr(static_cast<const CObject*>(this));
            storedLockPassword->Set(masterLockPassword.c_str(), kStrZeroTerminated,
                                    kStrEncodingUTF16);
        }
    }
    CItemDocument::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenReadExtra) {
        NoteObserversRead(static_cast<TFEFlattenPB*>(parameterBlock));
        CheckStoredGenericAddrs();
        CheckStoredFileList();
        const uint8_t storedLock = masterLock;
        CheckStoredLock();
        // A lock state set right is written so at the next save.
        if (masterLock != storedLock && parameterBlock)
            static_cast<TFEFlattenPB*>(parameterBlock)->rewrite = true;
    }
    if (phase == kFlattenClusterRead) {
        if (storedLockPassword) masterLockPassword = storedLockPassword->ToUTF16();
        AdoptStoredModules();
        TakeStoredProperties();
    }
    FlattenSaveExtra(phase, parameterBlock);
}

void CMivoDocument::AdoptStoredModules() {
    CObjectList* list = moduleDocuments.list;
    if (!list) return;
    for (int32_t i = list->Count(); i >= 1; --i) {
        CModuleDocument* m = ModuleAt(list, i);
        // Anything else, and a second module document of one kind, is damage: dropped.
        bool keep = m != nullptr;
        for (int32_t k = 1; keep && k < i; ++k)
            if (CModuleDocument* before = ModuleAt(list, k))
                keep = before->ModuleKind() != m->ModuleKind();
        if (!keep) {
            list->DeleteAt(i);
            continue;
        }
    }
    const TAttachingStored attaching(this);
    for (int32_t i = 1; i <= list->Count(); ++i) {
        CModuleDocument* m = ModuleAt(list, i);
        m->SetDocument(this);
        AttachBehavior(m);
        // The file's observer entry names it, or it did not observe when the file was saved.
        const bool named =
            std::find(observersRead.begin(), observersRead.end(), m) != observersRead.end();
        m->SetNamedAsStoredObserver(named);
        if (named)
            m->ObserveReadDocument();
        else
            m->ObserveDocument();
    }
    observersRead.clear();
}

void CMivoDocument::NoteObserversRead(TFEFlattenPB* pb) {
    observersRead.clear();
    // The old form's observers come back with the read itself (it reads them in order).
    if (!pb || !pb->inFieldWalk) return;
    const int32_t at = pb->stream->GetPos();
    try {
        for (const CObject* o : ReadStoredObservers(pb))
            observersRead.push_back(o);
    } catch (CException* e) {
        // A damaged entry names no one: the module documents observe again and mark.
        e->Release();
        observersRead.clear();
    }
    pb->stream->SetPos(at);
}

void CMivoDocument::MoveModulesToClusters() {
    CObjectList* list = moduleDocuments.list;
    Sorvex::IItemRecord* own = ClusterItem();
    if (!list || !own) return;
    for (int32_t i = list->Count(); i >= 1; --i) {
        CModuleDocument* m = ModuleAt(list, i);
        if (!m || m->ClusterItem() != own) continue;
        m->AddRef();
        TempRef<CModuleDocument> hold(m);
        // Asked while it is no behaviour of the document; one that stays is attached again as
        // it was read, which changes nothing stored: neither step marks the cluster (one that
        // moves does, below).
        {
            const TAttachingStored attaching(this);
            m->Remove();
        }
        bool moved = false;
        try {
            moved = m->MoveToCluster();
        } catch (...) {
            const TAttachingStored attaching(this);
            AttachBehavior(m); // stays the document's as it was
            throw;
        }
        if (!moved) {
            const TAttachingStored attaching(this);
            AttachBehavior(m);
            continue;
        }
        m->SetDocument(nullptr);
        list->DeleteAt(i); // gives the list's reference back
        SetClusterDirty();
    }
}

CMivoDocument::TDescribedComponentMaker
CMivoDocument::SetDescribedComponentMaker(TDescribedComponentMaker maker) {
    const TDescribedComponentMaker before = sDescribedComponentMaker;
    sDescribedComponentMaker = maker;
    return before;
}

void CMivoDocument::CreateDescribedComponents(const TRecord* record) {
    if (!record || !sDescribedComponentMaker) return;
    TempRef<TValue> descriptions(record->LookupElement(kElemComponentDescriptions));
    if (!descriptions.Get() || descriptions.Get()->IsEmpty()) return;
    if (descriptions.Get()->Kind() != kKindList) {
        if (!sDescribedComponentMaker(this, *descriptions.Get()))
            ThrowError(kStatusNoComponentOfClass);
        return;
    }
    const auto* list = static_cast<const TValueList*>(descriptions.Get());
    const int32_t n = TValueList::CountOf(list);
    for (int32_t i = 1; i <= n; ++i) {
        TempRef<TValue> description(list->NthElement(i));
        if (description.Get() && !sDescribedComponentMaker(this, *description.Get()))
            ThrowError(kStatusNoComponentOfClass);
    }
}

CModuleDocument* CMivoDocument::LookupModuleDocument(uint32_t moduleKind) const {
    CObjectList* list = moduleDocuments.list;
    for (int32_t i = 1; list && i <= list->Count(); ++i)
        if (CModuleDocument* m = ModuleAt(list, i); m && m->ModuleKind() == moduleKind) return m;
    return nullptr;
}

void CMivoDocument::AddModuleDocument(CModuleDocument* module) {
    if (!module) return;
    module->AddRef(); // held while one of its kind leaves
    TempRef<CModuleDocument> hold(module);
    RemoveModuleDocument(module->ModuleKind());
    if (!moduleDocuments.list)
        moduleDocuments.list = new CObjectList(this, 0, 0, true, 0, kTypeObjectPtr);
    moduleDocuments.list->InsertBefore(moduleDocuments.list->Count() + 1, module, true);
    module->SetDocument(this);
    AttachBehavior(module);
    SetClusterDirty();
}

void CMivoDocument::RemoveModuleDocument(uint32_t moduleKind) {
    CObjectList* list = moduleDocuments.list;
    for (int32_t i = 1; list && i <= list->Count(); ++i) {
        CModuleDocument* m = ModuleAt(list, i);
        if (!m || m->ModuleKind() != moduleKind) continue;
        m->LeaveDocument();
        list->DeleteAt(i); // gives the list's reference back
        SetClusterDirty();
        return;
    }
}

int32_t* CMivoDocument::TypoFactorSlot(uint32_t tag) {
    for (size_t k = 0; k < std::size(kTypoFactorProps); ++k)
        if (kTypoFactorProps[k] == tag) return &typoFactors[k];
    for (size_t k = 0; k < std::size(kTypoPairProps); ++k)
        if (kTypoPairProps[k] == tag) return &typoPair[k];
    return nullptr;
}

bool CMivoDocument::HasOwnDocuProperty(uint32_t tag) const {
    if (int32_t* slot = const_cast<CMivoDocument*>(this)->TypoFactorSlot(tag)) return *slot != 0;
    for (const auto& entry : docuProperties)
        if (entry.first == tag) return true;
    return false;
}

int32_t CMivoDocument::GetDocuPropertyOrDefault(uint32_t tag, TValue* out) {
    if (tag == kDocuPropUserNames) return GetDocuProperty(tag, out);
    if (int32_t* slot = TypoFactorSlot(tag); slot && *slot != 0) {
        if (out) out->Set(kTypeFixed, static_cast<uint32_t>(*slot));
        return 0;
    }
    if (tag == kDocuPropLibraryFile) {
        if (out) out->Set(CMivoDocument::kTypeFileListIndex, static_cast<uint32_t>(LibraryFile()));
        return 0;
    }
    if (tag == kDocuPropDate || tag == kDocuPropPrinted) {
        if (out) {
            if (tag == kDocuPropDate)
                out->Set(kTypeUInt32, docuDate);
            else
                out->Set(kTypeBoolean, showAsPrinted ? 1 : 0);
        }
        return 0;
    }
    for (const auto& [t, value] : docuProperties) {
        if (t != tag) continue;
        if (out) *out = value;
        return 0;
    }
    const TDefaultValue* d = gDocumentDefaults.FindDefault(tag);
    if (!d) return kStatusNotHandled;
    if (out) d->Get(out);
    return 0;
}

void CMivoDocument::SetDocuProperty(uint32_t tag, const TValue* value) {
    if (int32_t* slot = TypoFactorSlot(tag)) {
        // Kept in the document's own stored fields; no value sets them back.
        *slot = value && !value->IsEmpty() ? FixedOf(*value) : 0;
        SetClusterDirty();
        Changed(tag, false);
        return;
    }
    if (tag == kDocuPropLibraryFile) {
        SetLibraryFile(value && !value->IsEmpty() ? LibraryFileIndexOf(*value) : 0);
        return;
    }
    if (tag == kDocuPropDate || tag == kDocuPropPrinted) {
        // Kept in the document's own stored fields; no value sets them back.
        const bool given = value && !value->IsEmpty();
        if (tag == kDocuPropDate)
            docuDate = given ? static_cast<uint32_t>(value->payload) : 0;
        else
            showAsPrinted = given && value->GetBoolean();
        SetClusterDirty();
        Changed(tag, false);
        return;
    }
    auto it = std::find_if(docuProperties.begin(), docuProperties.end(),
                           [&](const auto& p) { return p.first == tag; });
    if (it != docuProperties.end() && IsProfileProperty(tag) &&
        it->second.typeId == kTypeFileListIndex && (!value || !it->second.Equal(*value))) {
        // A profile file named by the document's file list holds one use of its entry there:
        // the value it gives way to gives that use back.
        IDocumentFileLists* lists = fileLists ? fileLists : sFileLists;
        const auto before = static_cast<int32_t>(it->second.payload);
        if (before > 0 && fileList && lists) lists->DropEntry(fileList, before);
    }
    if (!value || value->IsEmpty()) {
        if (it != docuProperties.end()) docuProperties.erase(it);
    } else if (it != docuProperties.end()) {
        it->second = *value;
    } else {
        docuProperties.emplace_back(tag, *value);
    }
    StoreDocuProperty(tag, value);
    Changed(tag, false);
}

void CMivoDocument::StoreDocuProperty(uint32_t tag, const TValue* value, bool markDirty) {
    // Only plain data is stored: a value that holds an object or an address lives only as long
    // as the document is open.
    const bool stored = value && !value->IsEmpty() && TakesStoredBytes(value->Type());
    auto* dict = CObject::IsA(storedProperties, kCPropertyDictClassTag)
                     ? static_cast<CPropertyDict*>(storedProperties)
                     : nullptr;
    if (!stored) {
        if (dict && dict->Lookup(tag) > 0) {
            dict->RemoveProperty(tag);
            if (markDirty) SetClusterDirty();
        }
        return;
    }
    if (!dict) {
        dict = new CPropertyDict(this, true);
        if (storedProperties) storedProperties->Release();
        storedProperties = dict;
    }
    try {
        dict->AddProperty(tag, value);
    } catch (CException* e) {
        // A type without a stored form (no manager flattens it) is not kept either.
        e->Release();
        if (dict->Lookup(tag) > 0) dict->RemoveProperty(tag);
        return;
    }
    if (markDirty) SetClusterDirty();
}

void CMivoDocument::TakeStoredProperties() {
    auto* dict = CObject::IsA(storedProperties, kCPropertyDictClassTag)
                     ? static_cast<CPropertyDict*>(storedProperties)
                     : nullptr;
    if (!dict) return;
    bool damaged = false;
    for (int32_t i = 1; i <= dict->Count(); ++i) {
        uint32_t tag = 0;
        if (!dict->Key(i, &tag) || tag == 0) continue;
        TValue value;
        // A damaged entry, or one of a type that holds addresses, stays out.
        try {
            if (dict->GetDictProperty(tag, &value) < 0 || value.IsEmpty() ||
                !TakesStoredBytes(value.Type())) {
                damaged = true;
                continue;
            }
        } catch (CException* e) {
            e->Release();
            damaged = true;
            continue;
        }
        if (HasOwnDocuProperty(tag)) continue;
        docuProperties.emplace_back(tag, value);
    }
    if (!damaged) return;
    // What did not read is not written back: the dictionary is made again of what did.
    storedProperties = nullptr;
    dict->Release();
    for (const auto& [tag, value] : docuProperties)
        StoreDocuProperty(tag, &value, false);
}

namespace {

bool IsProductCodeName(const char* codeName) {
    return codeName && std::string_view(codeName) == kProductCodeName;
}

} // namespace

bool CMivoDocument::GetDocuVersion(const char* codeName, int* major, int* minor) const {
    if (::GetDocuVersion(Container(), codeName, major, minor)) return true;
    if (!IsProductCodeName(codeName) || versionMajor == 0) return false;
    if (major) *major = versionMajor;
    if (minor) *minor = versionMinor;
    return true;
}

bool CMivoDocument::GetDocuLastCodeVersion(const char* codeName, uint8_t stamp[4]) const {
    TCodeVersion stored;
    const bool known = ::GetDocuLastCodeVersion(Container(), codeName, &stored);
    std::memcpy(stamp, stored.bytes, 4);
    return known;
}

void CMivoDocument::SetDocuVersion(const char* codeName, int major, int minor) {
    if (!IsProductCodeName(codeName)) return;
    versionMajor = major;
    versionMinor = minor;
}

void CMivoDocument::UpdateDocuVersion(const char* codeName, const TCodeVersion& version, int major,
                                      int minor) {
    WriteDocuVersion(Container(), codeName, version, major, minor);
    SetDocuVersion(codeName, major, minor);
}

void CMivoDocument::DetermineDocuFormats() {
    int major = 0;
    int minor = 0;
    if (savedFormat == 0 && GetDocuVersion(kProductCodeName, &major, &minor))
        savedFormat = uint16_t((major << 8) | minor);
    if (currentFormat == 0) {
        if (savedFormat != 0)
            currentFormat = savedFormat;
        else if ((DocuFlags() & kDocuFromTemplate) && inheritDocu)
            currentFormat = inheritDocu->CurrentDocuFormat();
        else
            currentFormat = kDocuFormatCurrent;
    }
    if (savedFormat == 0) savedFormat = currentFormat;
}

// ---- colours ----

CMivoDocument::TSheetShownCheck CMivoDocument::SetSheetShownCheck(TSheetShownCheck check) {
    const TSheetShownCheck before = sSheetShownCheck;
    sSheetShownCheck = check;
    return before;
}

void CMivoDocument::DrawStyleChanged() {
    ++drawStyleStamp;
    RedrawWindows();
}

int32_t CMivoDocument::WantChangeSelf(uint32_t property, uint32_t change) {
    // The master lock keeps the document's structure as it is.
    if (masterLock && property == kChangeComponentStructure && (change & kChangeFlagLocked))
        ThrowError(kStatusRefusedByMasterLock);
    if (property != kChangeDocuFormat) return CItemDocument::WantChangeSelf(property, change);
    const auto format = static_cast<uint16_t>(change & 0xFFFF);
    if (format > CurrentDocuFormat()) ConvertDocumentFormat(format);
    return 0;
}

void CMivoDocument::MakeColorList() {
    if (colorList) return;
    if (MakeColorListComponent()) return;
    if (sColorListMaker) sColorListMaker(this, &colorListItem);
}

CMivoDocument::TColorListMaker CMivoDocument::SetColorListMaker(TColorListMaker maker) {
    TColorListMaker before = sColorListMaker;
    sColorListMaker = maker;
    return before;
}

namespace {
CMivoDocument::TFreeSavedSelections sFreeSavedSelections = nullptr;
} // namespace

CMivoDocument::TFreeSavedSelections
CMivoDocument::SetFreeSavedSelections(TFreeSavedSelections free) {
    const TFreeSavedSelections before = sFreeSavedSelections;
    sFreeSavedSelections = free;
    return before;
}

void CMivoDocument::RemoveSavedSelections(CMivoComponent* component) {
    const std::vector<CObject*>* list = WindowList();
    if (!sFreeSavedSelections || !list || !component) return;
    for (CObject* window : std::vector<CObject*>(*list))
        sFreeSavedSelections(window, component);
}
