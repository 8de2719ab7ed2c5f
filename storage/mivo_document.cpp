#include "storage/mivo_document.h"

#include "core/number_text/arithmetic.h"

#include "core/kernel/script_services.h"
#include "core/kernel/value.h"

TClass CMivoDocument::sClass(kCMivoDocumentClassTag, kCItemDocumentClassTag, 12,
                             &CMivoDocument::RegisterClass);

CUserNameList::~CUserNameList() {
    for (TEntry& entry : entries)
        if (entry.item) entry.item->Release();
}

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
