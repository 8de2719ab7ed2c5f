#include "calc/module/calc_import_list.h"

#include "calc/module/calc_module_document.h"
#include "calc/reference/reference_desc.h"
#include "core/kernel/memory.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "storage/mivo_document.h"
#include "transfer/file_spec.h"
#include "transfer/files/file_list.h"

TClass CCalcImpInterface::sClass(kCCalcImpInterfaceClassTag, kCCalcInterfaceClassTag, 0,
                                 &CCalcImpInterface::RegisterClass);
TClass CCalcImportList::sClass(kCCalcImportListClassTag, kCUseVarListClassTag, 1,
                               &CCalcImportList::RegisterClass);

CFileList* DocFileList(CDocument* document, bool create) {
    if (!document || !document->IsA(kCMivoDocumentClassTag)) return nullptr;
    return static_cast<CMivoDocument*>(document)->FileList(create);
}

CFileList* DocFileList(const CObject* object, bool create) {
    return object ? DocFileList(object->Document(), create) : nullptr;
}

std::u16string ComponentNameOf(CObject* object) {
    TValue value;
    if (!object || object->GetProperty(kPropComponentName, &value, nullptr, false) != 0) return {};
    CStr* text = value.AcquireStr();
    if (!text) return {};
    std::u16string name = text->ToUTF16();
    text->Release();
    return name;
}

uint16_t EnterDocumentFile(CFileList* files, CDocument* document) {
    if (!files || !document || !document->IsA(kCMivoDocumentClassTag) || !document->File().Valid())
        return 0;
    TFileSpec file;
    file.SetNativePath(document->File().PathString());
    const int32_t entry = files->Create(file, kFileLinkCalcImport);
    if (entry > 0xFFFF) {
        files->DeleteAt(entry);
        return 0;
    }
    return static_cast<uint16_t>(entry);
}

// ---- the interface ----

bool CCalcImpInterface::DescToDataPart(const TObjAndRefDesc* desc, uint32_t* part) {
    *part = 0;
    if (!desc || !desc->desc || desc->fileIndex == 0 || desc->virtualIndex == 0) return false;
    auto* list = static_cast<CCalcImportList*>(Component());
    int32_t element = list->FindImport(*desc);
    if (element)
        list->UseAt(element);
    else
        element = list->AddImport(*desc, 0, 0);
    *part = static_cast<uint32_t>(element);
    return element != 0;
}

bool CCalcImpInterface::DataPartToDesc(uint32_t part, TObjAndRefDesc* desc) {
    if (part == 0) return CCalcInterface::DataPartToDesc(part, desc);
    return desc &&
           static_cast<CCalcImportList*>(Component())->Describe(static_cast<int32_t>(part), desc);
}

// ---- the list ----

CCalcImportList::CCalcImportList(CObject* owner, CCalcModuleDocument* module)
    : CCalcModuleList(owner, module, 0, &calc), calc(this) {}

const CCalcImportList::TImportEntry* CCalcImportList::Entry(int32_t element) {
    if (!ElementValid(element) || static_cast<size_t>(element) > entries.size()) return nullptr;
    return &entries[static_cast<size_t>(element - 1)];
}

bool CCalcImportList::UseFile(uint16_t file, bool use) {
    CFileList* files = DocFileList(module ? module->Document() : nullptr, false);
    if (!file || !files || !files->ElementValid(file)) return false;
    if (use)
        files->UseAt(file);
    else
        files->DeleteAt(file);
    return true;
}

bool CCalcImportList::UseName(uint16_t name, bool use) {
    if (!name || !module) return false;
    if (use) return module->UseComponentName(name);
    module->ReleaseComponentName(name);
    return true;
}

int32_t CCalcImportList::AddImport(const TObjAndRefDesc& record, int32_t entry, uint32_t key) {
    if (!record.desc) return 0;
    const int32_t element = InsertInOrder(record.desc, static_cast<uint32_t>(record.desc->Size()));
    const bool file = UseFile(record.fileIndex, true);
    const bool name = UseName(record.virtualIndex, true);
    if (entries.size() < static_cast<size_t>(element)) entries.resize(static_cast<size_t>(element));
    if (bindings.size() < static_cast<size_t>(element))
        bindings.resize(static_cast<size_t>(element));
    entries[static_cast<size_t>(element - 1)] = {file ? record.fileIndex : uint16_t{0},
                                                 name ? record.virtualIndex : uint16_t{0},
                                                 record.desc->kind,
                                                 record.desc->flags,
                                                 key,
                                                 0};
    bindings[static_cast<size_t>(element - 1)] = entry;
    return element;
}

int32_t CCalcImportList::FindImport(const TObjAndRefDesc& record) {
    if (!record.desc) return 0;
    for (int32_t i = 1; i <= Count(); ++i) {
        const TImportEntry* e = Entry(i);
        if (!e || e->file != record.fileIndex || e->name != record.virtualIndex ||
            e->kind != record.desc->kind)
            continue;
        TReferenceDesc* own = CopyElementDesc(i);
        const bool equal = CCalcModule::DescriptorsAreEqual(own, record.desc);
        Free(own);
        if (equal) return i;
    }
    return 0;
}

uint32_t CCalcImportList::ComponentName(int32_t element, std::u16string* name, int32_t* file) {
    const TImportEntry* e = Entry(element);
    if (!e) return 0;
    if (name) *name = module ? module->ComponentName(e->name) : std::u16string();
    if (file) *file = e->file;
    return e->kind;
}

bool CCalcImportList::Describe(int32_t element, TObjAndRefDesc* record) {
    const TImportEntry* e = Entry(element);
    if (!e) return false;
    TReferenceDesc* copy = CopyElementDesc(element);
    if (!copy) return false;
    record->fileIndex = UseFile(e->file, true) ? e->file : uint16_t{0};
    record->virtualIndex = UseName(e->name, true) ? e->name : uint16_t{0};
    AddRef();
    record->object = this;
    record->desc = copy;
    return true;
}

void CCalcImportList::DeleteAt(int32_t element) {
    if (!ElementValid(element)) return;
    if (UseCountAt(element) <= 1) {
        if (const TImportEntry* e = Entry(element)) {
            const TImportEntry gone = *e;
            entries[static_cast<size_t>(element - 1)] = {};
            if (static_cast<size_t>(element) <= bindings.size())
                bindings[static_cast<size_t>(element - 1)] = 0;
            UseName(gone.name, false);
            UseFile(gone.file, false);
        }
    }
    CUseVarList::DeleteAt(element);
}
