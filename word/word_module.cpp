#include "word/word_module.h"

#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/lists/list.h"
#include "core/strings/str_list.h"
#include "core/kernel/class_descriptor.h"
#include "core/kernel/value.h"
#include "storage/documents/mivo_document.h"
#include "word/word_contents.h"
#include "word/word_ref_admin.h"

TClass CWordModule::sClass(kCWordModuleClassTag, kCMivoModuleClassTag, 0,
                           &CWordModule::RegisterClass);
TClass CWordModuleDocument::sClass(kCWordModuleDocumentClassTag, kCModuleDocumentClassTag, 0,
                                   &CWordModuleDocument::RegisterClass);

CWordModule* gWordModule = nullptr;

namespace {

constexpr uint32_t kFieldStrList = 0x15E5035;
constexpr uint32_t kTypeStrListRef = 0xDF052;

CObject* MakeWordModule() {
    return new CWordModule;
}

// The element of 14-byte selection lists: a text range record and four bytes more.
constexpr uint32_t kRecordTypeSelectionElement = 0x15E1140;
// The record of a text's container list: one text pointer.
constexpr uint32_t kRecordTypeContainerEntry = 0x15E7040;

void RegisterSelectionElement();
void RegisterContainerEntry();
void RegisterRefElement();
TStruct sSelectionElement(kRecordTypeSelectionElement, kRecordTypeTextRange, 0,
                          &RegisterSelectionElement);
TStruct sContainerEntry(kRecordTypeContainerEntry, 0, 0, &RegisterContainerEntry);
TStruct sRefElement(kRecordTypeRefElement, 0, 0, &RegisterRefElement);

void RegisterSelectionElement() {
    const int32_t c = gClassList->RegisterClass(&sSelectionElement, 0, 14, nullptr);
    gClassList->AddField(c, 0x15E1015, kTypeInt8, 0, 10);
    gClassList->AddField(c, 0x15E1025, kTypeInt8, 0, 11);
    gClassList->AddField(c, 0x15E1035, kTypeBoolean, 0, 12);
    gClassList->AddField(c, 0x15E1045, kTypeBoolean, 0, 13);
}

void RegisterContainerEntry() {
    const int32_t c = gClassList->RegisterClass(&sContainerEntry, 0, 4, nullptr);
    gClassList->AddField(c, 0x15E7015, kTypeIndex, 0, 0);
}

// The element of the reference administrator: a 16-bit kind and two integers.
void RegisterRefElement() {
    const int32_t c = gClassList->RegisterClass(&sRefElement, 0, kRefElementBytes, nullptr);
    gClassList->AddField(c, 0x160D815, kTypeUInt16, 0, 0);
    gClassList->AddField(c, 0x160D825, kTypeInt32, 0, 2);
    gClassList->AddField(c, 0x160D835, kTypeInt32, 0, 6);
}

CObject* MakeStoredWordModuleDocument(const RItem& item, TClassInstanceSize size) {
    return new CWordModuleDocument(item, size);
}

} // namespace

// ---- CWordModule ----

void CWordModule::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CWordModule), nullptr);
    // Modules are made from the resources' module list by this constructor.
    if (gConstructorList) RegisterMaker(kWordModuleConstructor, &MakeWordModule);
}

CWordModule::CWordModule() : CMivoModule(1) {
    gWordModule = this;
}

CWordModule::~CWordModule() {
    if (gWordModule == this) gWordModule = nullptr;
}

// ---- CWordModuleDocument ----

void CWordModuleDocument::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CWordModuleDocument),
                                                &MakeStoredWordModuleDocument);
    gClassList->AddField(c, kFieldStrList, kTypeStrListRef, 0,
                         VL_FIELD_OFFSET(CWordModuleDocument, strList));
}

CWordModuleDocument::CWordModuleDocument(CDocument* document)
    : CModuleDocument(document, kCWordModuleDocumentClassTag) {
    purge.record.order = kWordPurgeOrder;
    purge.record.callback = &PurgeCallback;
    purge.owner = this;
    gMemManager.Install(&purge.record);
    purgeInstalled = true;
}

CWordModuleDocument::CWordModuleDocument(const RItem& item, TClassInstanceSize size)
    : CModuleDocument(item, size) {}

CWordModuleDocument::~CWordModuleDocument() {
    if (purgeInstalled) gMemManager.Deinstall(&purge.record);
    if (strList) strList->Release();
}

int32_t CWordModuleDocument::PurgeCallback(TPurgeMemory* handler, TPurgeMemoryInfo* info) {
    auto* record = reinterpret_cast<TPurgeRecord*>(handler);
    if (!record->owner || !info) return 0;
    return record->owner->Purge(info->level == kPurgeQuery ? 0 : kWordPurgeEnough);
}

int32_t CWordModuleDocument::Purge(int32_t wanted) {
    if (wanted < 1) return 0;
    // The texts' reflows keep no composed lines yet: there is nothing to give back, busy or
    // not.
    return 0;
}

CStrList* CWordModuleDocument::StrList(bool create) {
    if (!strList && create) {
        strList = new CStrList(this, 0, 0);
    }
    return strList;
}

CObject* CWordModuleDocument::Clone(TClonePB* pb) {
    if (pb->kind != 0 || pb->phase != 0) return CModuleDocument::Clone(pb);
    if (!pb->result) {
        const bool pieceWithoutValue = pb->value1 == kClonePurposePiece && pb->value2 == 0;
        if (pb->value1 != 0 && !pieceWithoutValue) ThrowError(kStatusCloneRequestRefused);
        CObject* destination = pb->destination;
        CDocument* into = destination && destination->IsA(kCDocumentClassTag)
                              ? static_cast<CDocument*>(destination)
                              : nullptr;
        pb->result = new CWordModuleDocument(into);
    }
    CModuleDocument::Clone(pb);
    auto* clone = pb->result && pb->result->IsA(kCWordModuleDocumentClassTag)
                      ? static_cast<CWordModuleDocument*>(pb->result)
                      : nullptr;
    if (clone && strList && !clone->strList) {
        TClonePB inner;
        inner.kind = pb->kind;
        inner.phase = pb->phase;
        inner.message = pb->message;
        inner.destination = clone;
        CObject* copy = strList->Clone(&inner);
        clone->strList = copy && copy->IsA(kCStrListClassTag) ? static_cast<CStrList*>(copy)
                                                              : nullptr;
    }
    return pb->result;
}

CWordModuleDocument* NewWordModuleDocument(CDocument* document) {
    if (!document || !document->IsA(kCMivoDocumentClassTag)) return nullptr;
    auto* module = new CWordModuleDocument(document);
    static_cast<CMivoDocument*>(document)->AddModuleDocument(module);
    module->Release(); // the document holds it
    return module;
}
