// File references: a file or a folder named by its path, looked for again whenever asked, and
// stored in a collection as that path (a folder's ends in "/").
#include "core/collections/collection_interfaces.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "transfer/files/file_ref.h"
#include "transfer/files/file_spec.h"

#include <string>

namespace Sorvex {

namespace {

// The key under which a reference keeps its file's path.
constexpr const char* kKeyPath = "Path";

class XFileReference final : public XBase<TInterfaceList<IFileReference, IFileRefToFileSpec>> {
public:
    explicit XFileReference(const TFileSpec& spec, bool isFolder = false)
        : file(spec), folder(isFolder) {}

    bool Resolve() override {
        bool there = false;
        try {
            there = file.Valid() && file.Exists() && file.IsDirectory() == folder;
        } catch (CException* e) {
            e->Release(); // a file whose folder has gone, or that cannot be looked at, is not there
        }
        state = there ? kFileRefStateAvailable : kFileRefStateUnavailable;
        return state == kFileRefStateAvailable;
    }
    int32_t ResolutionState() override { return state; }
    bool Equals(IFileReference* other) override {
        if (!other) return false;
        TempRef<IFileRefToFileSpec> named(
            static_cast<IFileRefToFileSpec*>(other->AcquireInterface(IID_IFileRefToFileSpec)));
        if (!named) return false;
        auto* same = dynamic_cast<XFileReference*>(named.Get());
        if (!same) return false;
        return same->file == file && same->folder == folder;
    }
    void StoreInto(IMutableDictionary* into) override {
        if (!into) ThrowError(kStatusMissing);
        TempRef<ICollectionTextString> text(static_cast<ICollectionTextString*>(
            into->SetNew(into->KeyForName(kKeyPath), kCollectionKindTextString,
                         IID_ICollectionTextString, false)));
        if (!text) ThrowError(kStatusMissing);
        CStr path;
        file.Path(&path);
        if (folder) AddTrailingBackslash(path);
        text->SetText(&path);
    }
    CStr* AcquireDisplayName() override {
        auto* name = new CStr();
        file.FileName(name);
        return name;
    }
    bool FileSpec(TFileSpec* spec) override {
        if (!Resolve()) return false;
        if (spec) *spec = file;
        return true;
    }
    // A folder's reference answers the folder itself, a file's the folder that holds it.
    bool DirSpec(TDirSpec* into) override {
        if (!file.Valid() || !into) return false;
        if (!folder) {
            file.GetParentDir(into);
            return true;
        }
        if (!Resolve()) return false;
        CStr path;
        file.Path(&path);
        into->Set(&path);
        return into->Valid();
    }

private:
    TFileSpec file;
    bool folder;
    int32_t state = kFileRefStateUnknown;
};

} // namespace

IFileReference* NewFileReference(const TFileSpec& file) {
    return new XFileReference(file);
}

IFileReference* NewFolderReference(const TDirSpec& folder) {
    if (!folder.Valid()) return nullptr;
    CStr path;
    folder.Path(&path);
    RemoveTrailingBackslash(path);
    TFileSpec file;
    file.Set(&path);
    if (!file.Valid()) return nullptr;
    return new XFileReference(file, true);
}

IFileReference* FileReferenceFromDictionary(IDictionary* stored) {
    if (!stored) return nullptr;
    const uint32_t key = stored->KeyForName(kKeyPath);
    bool transient = false;
    if (stored->KindFor(key, &transient) != kCollectionKindTextString) return nullptr;
    TempRef<ICollectionTextString> text(
        static_cast<ICollectionTextString*>(stored->AcquireFor(key, IID_ICollectionTextString)));
    TempRef<CStr> path(text ? text->AcquireText() : nullptr);
    if (!path || path->IsEmpty()) return nullptr;
    // A path that ends in "/" names a folder.
    // The collection's own text is not touched: the path is read from a copy.
    CStr named(*path.Get());
    const std::u16string units = named.ToUTF16();
    const bool isFolder = units.size() > 1 && units.back() == u'/';
    if (isFolder) RemoveTrailingBackslash(named);
    TFileSpec file;
    file.Set(&named);
    if (!file.Valid()) return nullptr;
    return new XFileReference(file, isFolder);
}

} // namespace Sorvex
