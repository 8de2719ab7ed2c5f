#include "transfer/files/file_list.h"

#include "runtime/application.h"
#include "storage/mivo_document.h"
#include "transfer/file_spec.h"

#include <cstring>
#include <string>
#include <vector>

TClass CFileList::sClass(kCFileListClassTag, kCUseVarListClassTag, 0, &CFileList::RegisterClass);

CFileList::CFileList(const CObject* owner) : CUseVarList(owner, 0, 0, 0, 0) {}

bool CFileList::ReadEntry(int32_t entry, THead* head, std::string* path) {
    if (entry < 1 || entry > Count() || !ElementValid(entry)) return false;
    uint32_t size = 0;
    GetAt(entry, nullptr, 0, &size);
    if (size < sizeof(THead)) return false;
    std::vector<uint8_t> bytes(size);
    GetAt(entry, bytes.data(), size, &size);
    std::memcpy(head, bytes.data(), sizeof(THead));
    if (path) path->assign(bytes.begin() + sizeof(THead), bytes.end());
    return true;
}

int32_t CFileList::FindEntry(uint32_t kind, const std::string& path) {
    THead head{};
    std::string own;
    for (int32_t i = 1; i <= Count(); ++i)
        if (ReadEntry(i, &head, &own) && head.kind == kind && own == path) return i;
    return 0;
}

int32_t CFileList::Create(const TFileSpec& file, uint32_t kind, uint32_t fileType,
                          const TFileSpec*) {
    if (!file.ValidName()) return 0;
    const std::string path = file.NativePath();
    if (const int32_t found = FindEntry(kind, path)) {
        UseAt(found);
        return found;
    }
    std::vector<uint8_t> bytes(sizeof(THead) + path.size());
    const THead head{kind, fileType};
    std::memcpy(bytes.data(), &head, sizeof head);
    std::memcpy(bytes.data() + sizeof head, path.data(), path.size());
    return InsertInOrder(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

int32_t CFileList::Transfer(CFileList* to, CFileList* from, int32_t entry) {
    THead head{};
    std::string path;
    if (!to || !from || !from->ReadEntry(entry, &head, &path)) return 0;
    TFileSpec file;
    file.SetNativePath(path);
    return to->Create(file, head.kind, head.fileType);
}

TFileSpec* CFileList::GetFileSpec(int32_t entry, TFileSpec* out) {
    THead head{};
    std::string path;
    if (!out || !ReadEntry(entry, &head, &path)) return nullptr;
    out->SetNativePath(path);
    return out;
}

uint32_t CFileList::KindAt(int32_t entry) {
    THead head{};
    return ReadEntry(entry, &head, nullptr) ? head.kind : 0;
}

uint32_t CFileList::FileTypeAt(int32_t entry) {
    THead head{};
    return ReadEntry(entry, &head, nullptr) ? head.fileType : 0;
}

void CFileList::SetMacFileType(int32_t entry, uint32_t fileType) {
    THead head{};
    std::string path;
    if (!ReadEntry(entry, &head, &path)) return;
    head.fileType = fileType;
    std::vector<uint8_t> bytes(sizeof(THead) + path.size());
    std::memcpy(bytes.data(), &head, sizeof head);
    std::memcpy(bytes.data() + sizeof head, path.data(), path.size());
    ReplaceAt(entry, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

CDocument* CFileList::FindOpenDocument(int32_t entry) {
    THead head{};
    std::string path;
    if (!gApplication || !ReadEntry(entry, &head, &path) || path.empty()) return nullptr;
    for (CActor* actor : gApplication->DocumentList()) {
        if (!actor->IsA(kCDocumentClassTag)) continue;
        auto* document = static_cast<CDocument*>(actor);
        if (document->File().Valid() && document->File().PathString() == path) return document;
    }
    return nullptr;
}

namespace {

// The program's documents keep their file lists through this.
class XDocumentFileLists final : public IDocumentFileLists {
public:
    XDocumentFileLists() { SetDocumentFileLists(this); }
    CFileList* MakeFileList(CMivoDocument* document) override { return new CFileList(document); }
    void FreeFileList(CFileList* list) override { list->Release(); }
} sDocumentFileLists;

} // namespace
