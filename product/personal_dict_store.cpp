// The personal dictionaries' store in the program: the application's list of files records
// the dictionary files, and the property preferences keep the numbers of the open ones.
#include "core/collections/default_value.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "runtime/application/application.h"
#include "runtime/hooks/application_files.h"
#include "text/linguistics/personal_dict_store.h"
#include "transfer/files/file_list.h"
#include "transfer/files/file_spec.h"

namespace {

// The property preferences keep the list (only properties with a default are kept).
const TDefaultValue sDefaultPersonalDicts(kPrefPersonalDicts, kTypeEmpty, 0, 0, &gGlobalDefaults);

// The kind of the file list's entries of personal dictionaries.
constexpr uint32_t kFileKindPersonalDict = 1433666;

// Null when there is no application yet or its list is of another class, so each caller tests the
// result before using it.
CFileList* Files() {
    return gApplication ? dynamic_cast<CFileList*>(gApplication->AppFileList(true)) : nullptr;
}

// A dictionary file is known by its position in the application's file list, counted from 1, which
// leaves 0 free to mean that no file was recorded. Kernel exceptions from creating an entry or
// reading its file are released here and become 0 or false.
class XPersDictStore final : public IPersDictStore {
public:
    int16_t AddFile(const std::string& path) override {
        CFileList* files = Files();
        if (!files) return 0;
        TFileSpec file;
        file.SetNativePath(path);
        int32_t entry = 0;
        try {
            entry = files->Create(file, kFileKindPersonalDict);
        } catch (CException* e) {
            e->Release();
            return 0;
        }
        // References are 16 bits wide, so an entry of 40000 gives 0 instead of being cut to a
        // wrong, negative number.
        return entry > 0 && entry <= INT16_MAX ? static_cast<int16_t>(entry) : 0;
    }
    bool FilePath(int16_t fileRef, std::string* path) override {
        CFileList* files = Files();
        // Stored references can outlast the list they were made for, so the number is checked
        // against 1 up to the present count.
        if (!files || fileRef <= 0 || fileRef > files->Count()) return false;
        TFileSpec file;
        try {
            if (!files->GetFileSpec(fileRef, &file)) return false;
        } catch (CException* e) {
            e->Release();
            return false;
        }
        *path = file.NativePath();
        return !path->empty();
    }
    void ForgetFile(int16_t fileRef) override {
        CFileList* files = Files();
        if (!files || fileRef <= 0 || fileRef > files->Count()) return;
        files->UseFreeAt(fileRef, false);
    }
    bool LoadList(std::vector<int16_t>* fileRefs) override {
        if (!gApplication) return false;
        TValue stored;
        if (gApplication->GetPropertyPreference(kPrefPersonalDicts, &stored) < 0) return false;
        // The payload is read as bytes only after the type is confirmed; a preference that was
        // never stored ends here with false.
        if (stored.Type() != kTypePersonalDictRefs) return false;
        return PersDictRefsFromBytes(reinterpret_cast<const uint8_t*>(stored.payload),
                                     static_cast<size_t>(stored.size < 0 ? 0 : stored.size),
                                     fileRefs);
    }
    void StoreList(const std::vector<int16_t>& fileRefs) override {
        if (!gApplication) return;
        const std::vector<uint8_t> bytes = PersDictRefsBytes(fileRefs);
        // An empty list is stored as a value of length zero and not removed.
        TValue value(kTypePersonalDictRefs, bytes.empty() ? nullptr : bytes.data(),
                     static_cast<int16_t>(bytes.size()), false);
        gApplication->SetPropertyPreference(kPrefPersonalDicts, &value);
    }
    bool FilesReadOnly() override { return gApplication && gApplication->PreferencesAreCopy(); }
};

// Has to stand before sInstallStore: objects in one source file are constructed in order, so the
// store is complete when its address is handed over.
XPersDictStore sStore;

struct TInstallStore {
    TInstallStore() { SetPersDictStore(&sStore); }
} sInstallStore;

} // namespace
