// CFileList: a document's list of the files it refers to (another document a formula reads, a
// linked picture, ...). Formulas and other links hold the 1-based number of an entry and one
// use of it; an entry goes with its last use. Each entry keeps the kind of link that made it
// (its first 32-bit word), the file's type code and the file's path.
#pragma once

#include "core/kernel/identifier.h"
#include "core/lists/use_var_list.h"

#include <cstdint>
#include <string>

class CDocument;
class TFileSpec;

constexpr uint32_t kCFileListClassTag = ClassId(0x3EF); // 0x1F7842

class CFileList final : public CUseVarList {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CFileList(const CObject* owner);

    // The entry of the file: an existing entry of the same kind and file gets one more use,
    // else a new entry is made with one use. 0 for a file without a name. Paths are kept as
    // they are given: `relativeTo` is not used yet.
    int32_t Create(const TFileSpec& file, uint32_t kind, uint32_t fileType = 0,
                   const TFileSpec* relativeTo = nullptr);
    // Copies the entry of `from` into `to` (found or made there, one use taken): its number in
    // `to`, 0 when the entry is not valid.
    static int32_t Transfer(CFileList* to, CFileList* from, int32_t entry);
    // The entry's file into `out`; null for an entry that is not valid.
    TFileSpec* GetFileSpec(int32_t entry, TFileSpec* out);
    // The kind of link and the file type code of a valid entry, else 0.
    uint32_t KindAt(int32_t entry);
    uint32_t FileTypeAt(int32_t entry);
    void SetMacFileType(int32_t entry, uint32_t fileType);
    // The open document (of the application's list) whose file is the entry's; null when none.
    CDocument* FindOpenDocument(int32_t entry);

private:
    // An entry's bytes: kind, file type, then the path in the system's bytes.
    struct THead {
        uint32_t kind;
        uint32_t fileType;
    };
    bool ReadEntry(int32_t entry, THead* head, std::string* path);
    int32_t FindEntry(uint32_t kind, const std::string& path);
};
