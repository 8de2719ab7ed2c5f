#include "storage/documents/item_document.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "core/dictionaries/dictionary.h"
#include "core/lists/fixed_list.h"
#include "core/lists/var_list.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/string_list.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/item_containers/bento_container.h"
#include "storage/item_containers/task_progress.h"

#include <cstring>
#include <string>
#include <vector>

TClass CItemDocument::sClass(kCItemDocumentClassTag, kCDocumentClassTag, 2,
                             &CItemDocument::RegisterClass);
TClass CRuntimeOnlyHome::sClass(kCRuntimeOnlyHomeClassTag, kCObjectClassTag, 0,
                                &CRuntimeOnlyHome::RegisterClass);

namespace {

constexpr uint16_t kItemDocumentClassFlags = 2;
constexpr uint32_t kFieldWindowStates = 0x6D035;
constexpr uint32_t kFieldRespClusters = 0x6D025;
// A pointer field names its object by index within the cluster.
constexpr uint32_t kItemPointerFieldBit = 0x10;
// The elements of the responsible clusters' list: item records.
constexpr uint32_t kTypeItemRecordElement = 0x1F4000;

CItemDocument::TBeforeWrite sBeforeWrite = nullptr;

CObject* MakeItemDocument(const RItem& item, TClassInstanceSize size) {
    return new CItemDocument(item, size);
}

TExtensionIsStationary sExtensionIsStationary = nullptr;
TPostNote sPostNote = nullptr;

// A failure at the close (its compaction, or the container's close) is told as a note: the
// error under the task, the document's name as its parameter. Reporting never stops the close.
void PostCloseError(CException* error, uint32_t task, const std::u16string& shownName) {
    if (!sPostNote) return;
    try {
        error->SetTaskTag(task);
        TMessage message(task, nullptr);
        auto* name = new CStr(shownName.c_str());
        TValue value;
        value.Set(name, kTypeCStr);
        name->Release();
        message.SetElement(kElemNoteDocumentName, &value, true);
        TempRef<CStr> text;
        text.Attach(error->ErrorText(&message, 0));
        if (!text) return; // a cancelled task says nothing
        text->ProcessParams(&message, nullptr, nullptr, 0);
        sPostNote(text.Get());
    } catch (CException* e) {
        e->Release();
    }
}

// The buffer of a stream the document moves into.
constexpr int32_t kMoveBufferSize = 4096;

std::u16string Utf16Of(const std::string& text) {
    CStr converted(text.c_str());
    return converted.ToUTF16();
}

} // namespace

void CItemDocument::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, kItemDocumentClassFlags,
                                                sizeof(CItemDocument), &MakeItemDocument);
    gClassList->AddField(c, kFieldWindowStates, kTypeStorageItemRef, 0,
                         VL_FIELD_OFFSET(CItemDocument, windowStates));
    gClassList->AddField(c, kFieldRespClusters, kCUDictClassTag | kItemPointerFieldBit, 0,
                         VL_FIELD_OFFSET(CItemDocument, respClusters));
}

CItemDocument::CItemDocument(CObject* owner, bool withUndo) : CDocument(owner, withUndo) {
    Bind();
    if (InUpdateMode()) SetReadOnly(true);
}

CItemDocument::CItemDocument(const RItem& item, TClassInstanceSize size) : CDocument(item, size) {
    Bind();
}

CItemDocument::~CItemDocument() {
    ReleaseResponsibles();
    if (container) {
        if (container->Document() == this) container->SetDocument(nullptr);
        container->Release();
    }
    if (respClusters) respClusters->Release();
    if (home) home->Release();
}

void CItemDocument::Bind() {
    home = new CRuntimeOnlyHome(this);
    if (CItemContainer* own = ItemContainer()) {
        own->AddRef();
        container = own;
        // A container that has a document keeps it: another document read or made in one of
        // its clusters does not take it over.
        if (!container->Document()) container->SetDocument(this);
    }
}

CBentoContainer* CItemDocument::Bento() const {
    return container && container->IsA(kCBentoContainerClassTag)
               ? static_cast<CBentoContainer*>(container)
               : nullptr;
}

bool CItemDocument::InUpdateMode() const {
    CBentoContainer* bento = Bento();
    return bento && bento->IsOpen() && bento->RequestWriteable() != 0;
}

TPostNote SetPostNote(TPostNote post) {
    TPostNote before = sPostNote;
    sPostNote = post;
    return before;
}

void PostDocumentNote(CStr* text) {
    if (sPostNote && text) sPostNote(text);
}

TExtensionIsStationary SetExtensionIsStationary(TExtensionIsStationary test) {
    TExtensionIsStationary before = sExtensionIsStationary;
    sExtensionIsStationary = test;
    return before;
}

void CItemDocument::OpenedSelf(uint16_t) {
    if (InUpdateMode()) SetReadOnly(true);
    CBentoContainer* bento = Bento();
    TStream* stream = bento ? bento->Stream() : nullptr;
    if (sExtensionIsStationary && stream && stream->IsA(kTFileStreamClassTag)) {
        // The file's extension decides whether it opens as stationery; a failure here leaves
        // the document as stored.
        try {
            TFilePath spec;
            static_cast<TFileStream*>(stream)->GetFileSpec(&spec);
            const std::string& path = spec.PathString();
            const size_t dot = path.find_last_of("./");
            const std::string extension =
                dot != std::string::npos && path[dot] == '.' ? path.substr(dot + 1) : "";
            const bool stationery = (PersFlags() & kPersStationery) != 0;
            if (!extension.empty() && sExtensionIsStationary(extension) != stationery) {
                SetPersFlags(static_cast<uint16_t>(PersFlags() ^ kPersStationery));
                SynchronizeFile();
                DocuSetNitDirty();
            }
        } catch (CException* e) {
            e->Release();
        }
    }
    // The document goes by the name of the file it was opened from, whatever name it was saved
    // under (a copied file keeps the old name inside): the container gives its own name, else
    // its file's. Only a save stores the new name.
    CStr opened;
    if (const CStr* given = bento ? bento->Name(&opened) : nullptr) CheckName(given->ToUTF16());
}

void CItemDocument::ShowSelf(uint16_t how) {
    MakeWindowList();
    CDocument::ShowSelf(how);
}

void CItemDocument::BeforeSaveSelf(TMessage*) {
    if (!Visible()) return;
    // What the temporary selections hold is not saved: they go first, their messages at once.
    TSynchMessages synch(false);
    if (IsTargetDocu()) PopTemporarySelections(ModelessTargetWindow());
    if (const std::vector<CObject*>* list = WindowList()) {
        const std::vector<CObject*> all(*list);
        for (CObject* window : all)
            PopTemporarySelections(window);
    }
}

void CItemDocument::DoSaveSelf(TMessage* message) {
    CBentoContainer* bento = Bento();
    if (bento) {
        if (!bento->Name().empty()) CheckName(Utf16Of(bento->Name()));
        WillWrite();
        if (sBeforeWrite) sBeforeWrite(this);
        bento->Save();
        SynchronizeFile();
    }
    CDocument::DoSaveSelf(message);
    SetDocuFlag(kDocuCompactAtClose, false);
    if (TValue* compact = message ? message->LookupParameter(kElemCompactAtClose) : nullptr) {
        if (compact->GetBoolean()) SetDocuFlag(kDocuCompactAtClose, true);
        compact->Release();
    }
}

CItemDocument::TBeforeWrite CItemDocument::SetBeforeWrite(TBeforeWrite look) {
    const TBeforeWrite before = sBeforeWrite;
    sBeforeWrite = look;
    return before;
}

void CItemDocument::SynchronizeFile() {
    if (CBentoContainer* bento = Bento())
        bento->SetLabelKind((PersFlags() & kPersStationery) ? kHeaderKindStationery
                                                            : kHeaderKindDocument);
}

TFilePath* CItemDocument::GetFileSelf(TFilePath* spec) {
    CBentoContainer* bento = Bento();
    if (!bento || !bento->IsOpen()) return CDocument::GetFileSelf(spec);
    // A temporary container has no file: its document's name is no path (taken for one, it
    // named a file in the working folder). The file-spec property still answers the name.
    if (bento->IsTemporary()) return nullptr;
    TStream* stream = bento->Stream();
    if (!stream || !stream->IsA(kTFileStreamClassTag)) return nullptr;
    return static_cast<TFileStream*>(stream)->GetFileSpec(spec);
}

bool CItemDocument::CloneControlSelf(int step, int, TMessage*) {
    CBentoContainer* bento = Bento();
    if (!bento) return false;
    bento->CloneControl(step);
    return true;
}

bool CItemDocument::MoveToStream(TStream* target) {
    target->SetBufferSize(kMoveBufferSize);
    CBentoContainer* bento = Bento();
    if (!bento) ThrowError(kStatusContainerClosed);
    if (!InUpdateMode()) {
        // The document goes on in the target.
        bento->MoveContentsTo(target, nullptr);
        return true;
    }
    // The document stays in its file: the file is copied whole, from its first byte.
    TStream* source = bento->Stream();
    const int32_t was = source->GetPos();
    try {
        source->SetPos(0);
        source->Copy(source->EoF(), target);
    } catch (...) {
        source->SetPos(was);
        throw;
    }
    source->SetPos(was);
    return false;
}

// ---- window states ----

CVarList* CItemDocument::PersWndList() {
    if (windowStates.Item().IsEmpty()) return nullptr;
    CObject* head = *windowStates;
    return CObject::IsA(head, kCVarListClassTag) ? static_cast<CVarList*>(head) : nullptr;
}

void CItemDocument::SetWindowStates(const RClusterItem& states) {
    if (states.Item().Record() == windowStates.Item().Record()) return;
    windowStates = states;
    SetClusterDirty(); // the cluster keeps the reference
}

// ---- closing ----

std::unique_ptr<ITaskProgress> CItemDocument::CompactionProgress(const std::u16string& shownName) {
    TempRef<CStr> title;
    TempRef<CStr> cancelTitle;
    try {
        title.Attach(NewResGetVarString(kStrListCompaction, kCompactionTitle, nullptr));
        cancelTitle.Attach(NewResGetVarString(kStrListCompaction, kCompactionCancelTitle, nullptr));
    } catch (CException* e) {
        e->Release(); // the progress goes without the texts it lacks
    }
    CStr name(shownName.c_str());
    if (title && !title->IsEmpty())
        title->ReplaceParam(&name, 0);
    else
        title.Attach(new CStr(name)); // without its text the title still names the document
    return MakeTaskProgress(title.Get(), cancelTitle.Get(), 0);
}

int32_t CItemDocument::FreeRatio(uint64_t freeBytes, uint64_t size) {
    return FreeSpaceRatioOf(freeBytes, size);
}

bool CItemDocument::CompactionWanted() const {
    CBentoContainer* bento = Bento();
    const bool forced = (DocuFlags() & kDocuCompactAtClose) != 0;
    if (!bento || !bento->IsOpen()) return forced;
    return bento->WantsCompaction(forced);
}

void CItemDocument::CloseDocumentSelf() {
    AddRef(); // the container's closing lets go of the cluster the document heads
    try {
        CDocument::CloseDocumentSelf();
        // Responsible objects may live in clusters of the container: a document held beyond
        // its close would otherwise keep them past their items.
        ReleaseResponsibles();
        CItemContainer* own = container;
        container = nullptr;
        // The records of the responsible clusters are items of the container: they go while
        // it is still open.
        if (own && respClusters) {
            CUDict* dict = respClusters;
            respClusters = nullptr;
            dict->Release();
        }
        // A document that is not its container's leaves the container to its own document.
        if (own && own->Document() != this) {
            own->Release();
            own = nullptr;
        }
        if (own) {
            own->SetDocument(nullptr);
            bool compact = false;
            std::string compactPath;
            std::u16string shownName;
            char fileType[4] = {};
            if (own->IsA(kCBentoContainerClassTag)) {
                auto* bento = static_cast<CBentoContainer*>(own);
                try {
                    container = own; // the decision asks the container
                    compact = CompactionWanted();
                } catch (CException* e) {
                    e->Release(); // compaction is given up, the close goes on
                    compact = false;
                }
                container = nullptr;
                // The file that is compacted once the container has let go of it.
                TStream* stream = bento->Stream();
                if (compact && stream && stream->IsA(kTFileStreamClassTag) &&
                    !bento->IsTemporary()) {
                    TFilePath spec;
                    try {
                        static_cast<TFileStream*>(stream)->GetFileSpec(&spec);
                        compactPath = spec.PathString();
                        std::memcpy(fileType, bento->FileTypeCode(), sizeof fileType);
                        shownName = DisplayName(0);
                    } catch (CException* e) {
                        e->Release();
                    }
                }
                // Nothing that was not saved is written: an unsaved close leaves the file as
                // it was, its modification time included. A failure of the close (a file closed
                // beneath it, no memory) still leaves the container closed: it is told once, and
                // the document's close goes on.
                CException* failure = nullptr;
                bento->Close(false, &failure);
                if (failure) {
                    if (shownName.empty()) {
                        try {
                            shownName = DisplayName(0);
                        } catch (CException* e) {
                            e->Release(); // told without the name
                        }
                    }
                    PostCloseError(failure, kTaskClose, shownName);
                    failure->Release();
                    compactPath.clear(); // a file that did not close cleanly is left alone
                }
            }
            own->Release();
            // A failed compaction leaves the old file as it was.
            if (!compactPath.empty()) {
                try {
                    std::unique_ptr<ITaskProgress> progress = CompactionProgress(shownName);
                    CBentoContainer::CompactFile(compactPath, fileType, progress.get());
                } catch (CException* e) {
                    PostCloseError(e, kTaskCompaction, shownName);
                    e->Release();
                }
            }
        }
    } catch (...) {
        Release();
        throw;
    }
    Release();
}

// ---- responsible clusters ----

namespace {

// The list of item records behind the responsible clusters' dictionary; null when a damaged
// document stored something else there.
CFixedItemList* RespRecords(CUDict* dict) {
    CList* records = dict ? dict->ValueList() : nullptr;
    return CObject::IsA(records, kCFixedItemListClassTag) ? static_cast<CFixedItemList*>(records)
                                                          : nullptr;
}

} // namespace

void CItemDocument::RegClusterResp(uint32_t tag, const RClusterItem& cluster) {
    if (!respClusters) {
        auto* dict = new CUDict(this, kTypeItemRecordElement, 0, kDictNoValueList);
        try {
            dict->SetValueList(new CFixedItemList(dict, 0, 0, 0, 0, kTypeItemRecordElement));
        } catch (...) {
            dict->Release();
            throw;
        }
        respClusters = dict;
        SetClusterDirty();
    }
    CFixedItemList* records = RespRecords(respClusters);
    if (!records) ThrowError(kStatusBadCluster);
    bool added = false;
    const int32_t index = respClusters->Set(tag, &added);
    if (added) records->ReplaceAt(index, cluster.Item().Record(), nullptr);
}

void CItemDocument::UnRegClusterResp(uint32_t tag) {
    const int32_t index = respClusters ? respClusters->Lookup(tag) : 0;
    if (!index) return;
    respClusters->DeleteAt(index); // the freed slot lets go of the entry's record
}

RClusterItem CItemDocument::LookupRespCluster(uint32_t tag) const {
    CFixedItemList* records = RespRecords(respClusters);
    const int32_t index = records ? respClusters->Lookup(tag) : 0;
    Sorvex::IItemRecord* record = index ? records->At(index) : nullptr;
    if (!record) return RClusterItem();
    record->AddRef();
    return RClusterItem(RItem(record));
}

int32_t CItemDocument::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kDocuPropFileSpec && !parameter) {
        TFilePath spec;
        if (!GetFile(&spec) || !spec.Valid()) {
            if (Name().empty()) return kStatusRefused;
            CStr text(Name().c_str());
            spec = TFilePath(text.ToUTF8());
            if (!spec.Valid()) return kStatusRefused;
        }
        if (out) {
            auto* text = new CStr(spec.PathString().c_str());
            out->Set(text, kTypeCStr);
            text->Release();
        }
        return 0;
    }
    RClusterItem cluster = LookupRespCluster(tag);
    if (CObject* head = !cluster.Item().IsEmpty() ? cluster.ClusterHead() : nullptr)
        return head->GetProperty(tag, out, parameter, flag);
    return CDocument::GetProperty(tag, out, parameter, flag);
}

int32_t CItemDocument::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    RClusterItem cluster = LookupRespCluster(tag);
    if (CObject* head = !cluster.Item().IsEmpty() ? cluster.ClusterHead() : nullptr)
        return head->SetProperty(tag, value, parameter);
    return CDocument::SetProperty(tag, value, parameter);
}

int32_t CItemDocument::TokenAccessor(int32_t request, void* params) {
    if (request == kTokRequestGetElement && params) {
        const uint32_t tag = static_cast<TTokGetElementParams*>(params)->elementClass;
        CObject* responsible = ObjectResp(tag);
        if (!responsible || !responsible->IsA(kCActorClassTag)) {
            RClusterItem cluster = LookupRespCluster(tag);
            responsible = !cluster.Item().IsEmpty() ? cluster.ClusterHead() : nullptr;
        }
        if (responsible && responsible != this && responsible->IsA(kCActorClassTag)) {
            const int32_t status =
                static_cast<CActor*>(responsible)->HandleTokenAccessor(request, params);
            if (status != kStatusTokenRequestUnsupported) return status;
        }
    }
    return CDocument::TokenAccessor(request, params);
}
