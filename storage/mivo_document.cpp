/*
 * Gives a document its user names, file list, format list and inherited document, and carries
 * addresses over from other documents. The file and format lists are made on demand through
 * installed hooks, and the document remembers which hook to free each one with. An address
 * transfer is a session: it begins with a target container, clones each source item at most once,
 * and releases its references when it ends.
 */
#include "storage/mivo_document.h"

#include "core/number_text/arithmetic.h"

#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "storage/address.h"

TClass CMivoDocument::sClass(kCMivoDocumentClassTag, kCItemDocumentClassTag, 12,
                             &CMivoDocument::RegisterClass);

CUserNameList::~CUserNameList() {
    for (TEntry& entry : entries)
        if (entry.item) entry.item->Release();
}

// Holds a reference to the item, which may be null, and answers the new entry's index, 0 for the
// first.
int32_t CUserNameList::Add(CObject* item, std::vector<std::u16string> names) {
    if (item) item->AddRef();
    entries.push_back(TEntry{item, std::move(names)});
    return Count() - 1;
}

CObject* CUserNameList::Item(int32_t index) const {
    return index >= 0 && index < Count() ? entries[static_cast<size_t>(index)].item : nullptr;
}

bool CUserNameList::Carries(int32_t index, const std::u16string& name) const {
    if (index < 0 || index >= Count()) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
    // Equal takes lengths in bytes, two for each UTF-16 unit: a name of 5 units passes 10.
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

} // namespace

IDocumentFileLists* SetDocumentFileLists(IDocumentFileLists* lists) {
    IDocumentFileLists* before = sFileLists;
    sFileLists = lists;
    return before;
}

CFileList* CMivoDocument::FileList(bool create) {
    if (!fileList && create && sFileLists) {
        fileList = sFileLists->MakeFileList(this);
        // Kept so that the destructor frees the list through its maker, even if another hook has
        // been installed since.
        fileLists = sFileLists;
    }
    return fileList;
}

CUserNameList* CMivoDocument::UserNames(bool create) {
    if (!userNames && create) userNames = new CUserNameList;
    return userNames;
}

int32_t CMivoDocument::GetDocuProperty(uint32_t tag, TValue* out) {
    if (!out || tag != kDocuPropUserNames) return kStatusNotHandled;
    // The value carries a bare pointer and the document goes on owning the list. Having no list is
    // still an answer: an empty value and status 0.
    if (userNames)
        out->Set(kTypeUserNameListPtr, reinterpret_cast<uintptr_t>(userNames));
    else
        out->Set(kTypeEmpty, 0);
    return 0;
}

CUserNameList* CMivoDocument::UserNamesOf(const TValue& value) {
    if (value.typeId != kTypeUserNameListPtr) return nullptr;
    return reinterpret_cast<CUserNameList*>(value.payload);
}

CMivoDocument::~CMivoDocument() {
    EndAddressTransfer();
    delete userNames;
    if (fileList) fileLists->FreeFileList(fileList);
    SetFormatList(nullptr);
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
    // The new reference is taken before the old one is released, so setting the same document
    // again cannot destroy it.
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

// Takes over the list and frees the old one through the hook remembered for it, which may differ
// from the one installed now. The new list will be freed by the hook installed at this moment.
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
    std::vector<TTransferClone> clones;
    // The members are emptied before anything is released, so code that a release sets off finds
    // no half-released transfer.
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

// The clone is answered without an added reference; the transfer holds it until
// EndAddressTransfer.
Sorvex::IItemRecord* CMivoDocument::TransferredClone(Sorvex::IItemRecord* source) const {
    for (const TTransferClone& c : transferClones)
        if (c.source == source) return c.clone;
    return nullptr;
}

Sorvex::IItemRecord* CMivoDocument::CloneForTransfer(Sorvex::IItemRecord* source) {
    if (Sorvex::IItemRecord* known = TransferredClone(source)) return known;
    if (!transferInto) ThrowError(kStatusMissing);
    // Room is made before the clone exists, so the push_back below cannot fail for want of memory
    // and leave the clone without an owner.
    transferClones.reserve(transferClones.size() + 1);
    Sorvex::IItemRecord* clone = transferInto->CreateClone(source);
    if (!clone) ThrowError(kStatusMissing);
    // Holding the source keeps its address from being reused by another record, which
    // TransferredClone would take for this one.
    source->AddRef();
    transferClones.push_back({source, clone});
    return clone;
}

// Redirects an address to the clone of its item, keeping the part. True means that the address
// needs no further care: it was empty, already in the target container, or now names the clone. If
// cloning throws a CException, the address is emptied and the answer is false. Two addresses of
// one item get the same clone, and with counting that clone gains two uses while the old item
// loses two.
bool CMivoDocument::TransferAddress(TAddress* address, bool counting, bool) {
    if (!address || address->IsEmpty()) return true;
    Sorvex::IItemRecord* old = address->Item();
    {
        TempRef<CItemContainer> home;
        home.Attach(old->ItemContainer());
        if (home.Get() && home.Get() == transferInto) return true; // already one of ours
    }
    Sorvex::IItemRecord* clone = nullptr;
    try {
        clone = CloneForTransfer(old);
    } catch (CException* e) {
        // The exception arrives by pointer with a reference that the catcher must release.
        e->Release();
    }
    const uint32_t part = address->Part();
    // The old item is held until the address no longer names it.
    old->AddRef();
    if (clone && counting) clone->ChangeUseCount(true);
    if (clone)
        address->Set(clone, part);
    else
        address->Set(nullptr, 0);
    if (counting) old->ChangeUseCount(false);
    old->Release();
    return clone != nullptr;
}

// Makes sure that the transfer has a clone of the item but leaves the address naming the source,
// and any use counted goes to the source. Unlike in TransferAddress, a failure to clone reaches
// the caller, before any count changes.
void CMivoDocument::CloneByAddr(TAddress* address, bool counting) {
    if (!address || address->IsEmpty()) return;
    CloneForTransfer(address->Item());
    if (counting) address->Item()->ChangeUseCount(true);
}
