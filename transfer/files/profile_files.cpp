// How the profile finder reaches files: file-spec values and the entries of file lists.
#include "graphics/colour_management/profile_finder.h"

#include "core/kernel/value.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_list.h"

#include <filesystem>

namespace {

// The kind of link a profile reference enters into a file list.
constexpr uint32_t kProfileLinkKind = kProfileResourceType;

const TFileSpec* SpecOf(const TValue& value) {
    if (value.Type() != kTypeProfileFileSpec && value.Type() != kTypeProfileFileSpecAlt)
        return nullptr;
    return reinterpret_cast<const TFileSpec*>(value.payload);
}

class XProfileFiles final : public IProfileFiles {
public:
    XProfileFiles() { SetProfileFiles(this); }

    CFileList* AsFileList(CObject* object) override { return dynamic_cast<CFileList*>(object); }

    bool SpecOfValue(const TValue& spec, TFileSpec* out) override {
        const TFileSpec* file = SpecOf(spec);
        if (!file || !file->ValidName()) return false;
        *out = *file;
        return true;
    }

    bool SpecOfEntry(CFileList* list, int32_t entry, uint16_t flags, TFileSpec* out) override {
        return list && list->GetFileSpec(entry, out, nullptr, nullptr, flags) != nullptr;
    }

    bool PathOfSpec(const TValue& spec, std::string* path) override {
        const TFileSpec* file = SpecOf(spec);
        if (!file || !file->ValidName()) return false;
        *path = file->NativePath();
        return true;
    }

    bool PathOfEntry(CFileList* list, int32_t entry, std::string* path) override {
        TFileSpec file;
        if (!list || !list->GetFileSpec(entry, &file)) return false;
        *path = file.NativePath();
        std::error_code error;
        return std::filesystem::exists(*path, error);
    }

    int32_t TransferEntry(CFileList* to, CFileList* from, int32_t entry) override {
        return CFileList::Transfer(to, from, entry);
    }

    int32_t CreateEntry(CFileList* list, const TValue& spec) override {
        const TFileSpec* file = SpecOf(spec);
        return file ? list->Create(*file, kProfileLinkKind) : 0;
    }

    void UseEntry(CFileList* list, int32_t entry) override { list->UseAt(entry); }
    void FreeEntry(CFileList* list, int32_t entry) override { list->DeleteAt(entry); }

    std::u16string EntryName(CFileList* list, int32_t entry) override {
        TFileSpec file;
        if (!list->GetFileSpec(entry, &file)) return {};
        const std::u16string path = PathText(file);
        const size_t slash = path.rfind(u'/');
        return slash == std::u16string::npos ? path : path.substr(slash + 1);
    }

private:
    static std::u16string PathText(const TFileSpec& file) {
        TTextBuffer text;
        file.Path(&text);
        return std::u16string(text.Units());
    }
};

XProfileFiles sProfileFiles;

} // namespace
