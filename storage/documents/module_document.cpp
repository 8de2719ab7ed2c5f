#include "storage/documents/module_document.h"

#include "core/kernel/class_list.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "storage/documents/mivo_document.h"

TClass CModuleDocument::sClass(kCModuleDocumentClassTag, kCDocuBehaviorClassTag, 1,
                               &CModuleDocument::RegisterClass);

namespace {

constexpr uint32_t kFieldModuleKind = 0x1459015;
constexpr uint32_t kFieldSequenceNumber = 0x1459025;

CObject* MakeModuleDocument(const RItem& item, TClassInstanceSize size) {
    return new CModuleDocument(item, size);
}

} // namespace

void CModuleDocument::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CModuleDocument), &MakeModuleDocument);
    gClassList->AddField(c, kFieldModuleKind, kTypeTag, 0,
                         VL_FIELD_OFFSET(CModuleDocument, moduleKind));
    gClassList->AddField(c, kFieldSequenceNumber, kTypeIndex, 0,
                         VL_FIELD_OFFSET(CModuleDocument, sequenceNumber));
}

CModuleDocument::CModuleDocument(CDocument* document, uint32_t moduleKind)
    : CDocuBehavior(document), moduleKind(moduleKind), document(document) {}

CModuleDocument::CModuleDocument(const RItem& item, TClassInstanceSize size)
    : CDocuBehavior(item, size) {}

int32_t CModuleDocument::GetNextSequenzNumber() {
    SetClusterDirty();
    return ++sequenceNumber;
}

void CModuleDocument::ObserveDocument() {
    if (document && HearsDocument()) document->AddObserver(this);
}

void CModuleDocument::ObserveReadDocument() {
    if (!document || !HearsDocument()) return;
    ObserveUnmarked();
}

void CModuleDocument::ObserveAsStored() {
    if (!document) return;
    if (namedAsStoredObserver)
        ObserveUnmarked();
    else
        document->AddObserver(this);
    namedAsStoredObserver = false;
}

void CModuleDocument::ObserveUnmarked() {
    CObject* head = document->ClusterHead();
    const bool marked = head && (head->Flags() & kObjClusterDirty);
    document->AddObserver(this);
    if (head && !marked) head->ClearClusterDirty();
}

void CModuleDocument::LeaveDocument(bool observed) {
    if (document && observed) document->RemoveObserver(this);
    Remove();
    document = nullptr;
    namedAsStoredObserver = false;
}

CObject* CModuleDocument::Clone(TClonePB* pb) {
    if (pb->kind != 0) return CObject::Clone(pb);
    CObject* destination = pb->destination;
    CDocument* into = destination && destination->IsA(kCDocumentClassTag)
                          ? static_cast<CDocument*>(destination)
                          : nullptr;
    // Copied with its document only: without a document to go to there is no copy.
    if (!pb->result && !into) return nullptr;
    if (!pb->result) pb->result = new CModuleDocument(into, moduleKind);
    if (!pb->result->IsA(kCModuleDocumentClassTag)) return pb->result;
    auto* copy = static_cast<CModuleDocument*>(pb->result);
    copy->moduleKind = moduleKind;
    copy->sequenceNumber = sequenceNumber;
    // The copy is one of its document's module documents from now on.
    auto* mivo = dynamic_cast<CMivoDocument*>(into);
    if (mivo && mivo->LookupModuleDocument(moduleKind) != copy) mivo->AddModuleDocument(copy);
    return pb->result;
}

void CModuleDocument::FlattenExtra(int16_t phase, void* parameterBlock) {
    CDocuBehavior::FlattenExtra(phase, parameterBlock);
    // A document read where the derived module is missing reads its part as a plain one.
    if (phase == kFlattenAskFallback && parameterBlock && ClassTag() != kCModuleDocumentClassTag)
        static_cast<TFallbackRequest*>(parameterBlock)->fallbackTag = kCModuleDocumentClassTag;
}

namespace {

// Whether a component of the document carries the name.
bool NameTaken(CDocument* document, const std::u16string& name) {
    auto* mivo = dynamic_cast<CMivoDocument*>(document);
    const CUserNameList* names = mivo ? mivo->UserNames(false) : nullptr;
    if (!names) return false;
    for (int32_t i = 0; i < names->Count(); ++i)
        if (names->Carries(i, name)) return true;
    return false;
}

} // namespace

CStr* CModuleDocument::CreateDefaultName(int16_t listId, int32_t index, CDomain* domain) {
    CStr pattern;
    ResGetString(index, listId, domain, &pattern);
    return CreateDefaultName(pattern);
}

CStr* CModuleDocument::CreateDefaultName(const CStr& pattern) {
    if (pattern.IsEmpty()) return CStr::Create(pattern);
    const bool numbered = pattern.ToUTF16().find(u"^0") != std::u16string::npos;
    for (;;) {
        CStr* name = CStr::Create(pattern);
        const CStr number(GetNextSequenzNumber());
        name->ReplaceParam(&number, 0);
        if (!numbered || !NameTaken(document, name->ToUTF16())) return name;
        name->Release();
    }
}
