// CFileList: a document's list of the outside files it refers to (placed pictures, linked
// documents, profiles, imported sources). An entry keeps no live path: it keeps where the file
// was (its raw path below the volume root, the volume by drive, share, server and label, and its
// place relative to the document's own file), so that the file is found again after the
// document, the file or both have moved. Links hold the 1-based number of an entry and one use
// of it; an entry goes with its last use. TFileListRef is a reference to an entry that is
// cleared when the entry goes.
//
// Each element: the 14-byte TFileRefHeader, then tagged records in ascending tag order (32-bit
// tag, packed length, data), in the machine's byte order; EleConv turns an element written in
// the other byte order.
#pragma once

#include "core/kernel/identifier.h"
#include "core/lists/use_var_list.h"
#include "transfer/files/file_spec.h"

#include <cstdint>
#include <string>
#include <vector>

class CDocuClassList;
class CDocument;
class CStr;
class CTransferCache;
class TFileListRef;
class TValue;

constexpr uint32_t kCFileListClassTag = ClassId(0x3EF); // 0x1F7842
// Values that refer to an entry: the payload is a heap TFileListRef.
constexpr uint32_t kFileListRefValueType = 0x201040;

// The header struct's class and version.
constexpr uint32_t kFileRefHeaderStruct = 0x1F8040;
constexpr int16_t kFileRefHeaderVersion = 1;
constexpr uint32_t kFileRefHeaderBytes = 14;
// Platforms of entries: written here, imported from a Macintosh reference.
constexpr uint32_t kFileRefPlatformOurs = 0x1F6827;
constexpr uint32_t kFileRefPlatformMac = 0x1F6817;
// Record tags.
constexpr uint32_t kFileRefRawPath = 0x1F7817;
constexpr uint32_t kFileRefMacData = 0x1F7827;
constexpr uint32_t kFileRefMacNumber = 0x1F7837;
constexpr uint32_t kFileRefShare = 0x1F7847;
constexpr uint32_t kFileRefMacType = 0x1F7857;
constexpr uint32_t kFileRefServer = 0x1F7867;
constexpr uint32_t kFileRefLabel = 0x1F7877;
constexpr uint32_t kFileRefDrive = 0x1F7887;
// Value types of typed records.
constexpr uint32_t kFileRefDriveType = 0x328C0;
constexpr uint32_t kFileRefMacTypeType = 0x35000;
constexpr uint32_t kFileRefMacNumberType = 0x34800;
constexpr uint32_t kFileRefMacDataType = 0x32040;
// GetFileSpec's flags: never ask the user (either bit), and take absolute candidates untested.
constexpr uint16_t kFileListNoAsk = 0x1;
constexpr uint16_t kFileListNoAskToo = 0x4;
constexpr uint16_t kFileListNoExistsTest = 0x10;
// The question that asks the user for a file that was not found, and its record's elements.
constexpr uint32_t kDialogFindFile = 0x9F0F7;
constexpr uint32_t kElemFindFileName = 0x7D01A;
constexpr uint32_t kElemFindFileType = 0x1BD86A;
constexpr uint32_t kElemFindFilePrompt = 0x1BD84A;
constexpr uint32_t kElemFindFileAnswer = 0x7D137;
// The string of list 700 that asks for a file.
constexpr int32_t kStrFindFilePrompt = 54;

// The kind of the file-list entry naming the template a document was made from, which is also
// its page library.
constexpr uint32_t kFileKindLibrary = 0x1451185;

// The fixed head of every entry.
struct TFileRefHeader {
    uint32_t kind = 0;     // what the reference is for (the caller's identifier)
    uint32_t modDate = 0;  // the file's date when last matched (seconds since 1904), else 0
    uint32_t platform = 0; // kFileRefPlatformOurs or kFileRefPlatformMac
    uint16_t options = 0;  // the caller's options, part of the key
};

class CFileList final : public CUseVarList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CFileList(const CObject* owner);
    CFileList();
    CFileList(const RItem& item, TClassInstanceSize size);
    ~CFileList() override;
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // The entry of an existing file (or of a bare name): an equal entry of the same kind and
    // options gets one more use; else a new entry is made and filled from the file. Null:
    // 0x8003B018; a missing full-path file: 0x801F6868. The anchor defaults to the file of the
    // list's document.
    int32_t Create(const TFileSpec* file, uint32_t kind, uint16_t options,
                   const TFileSpec* anchor = nullptr);
    // The entry of a path that need not exist; an entry of the same kind with the same raw path
    // gets one more use.
    int32_t Create(const CStr& path, uint32_t kind, uint32_t macType, uint16_t options,
                   const TFileSpec* anchor = nullptr);
    // An existing file or a bare name as the first form, any other path as the second.
    int32_t Create(const TFileSpec& file, uint32_t kind);
    // An entry for a file reference of a Macintosh document: the raw path's backslashes become
    // zero separators (in the caller's buffer); the relative position is the caller's, or
    // worked out from the anchor (common below -1 asks for it) when the anchor's share is the
    // volume name.
    int32_t ImportMac(uint32_t kind, uint16_t options, TTextBuffer* rawPath,
                      const TTextBuffer* volumeName, int common, int up, int32_t macNumber,
                      uint32_t modDate, uint32_t macType, const void* macData, int macDataSize,
                      const TFileSpec* anchor = nullptr);

    // Rewrites the entry from the file; true when a stored byte changed.
    bool Update(int32_t index, const TFileSpec& file, const TFileSpec* anchor,
                bool rememberBadPath);
    // Resolves the entry: relative to the anchor, at its absolute place, by the user's last
    // choice, and by asking the user (unless flags kFileListNoAsk or kFileListNoAskToo). Null
    // when it is not found. Without flags: where the file is or was, never asking.
    TFileSpec* GetFileSpec(int32_t index, TFileSpec* result, const TFileSpec* anchor = nullptr,
                           const CStr* prompt = nullptr,
                           uint16_t flags = kFileListNoAsk | kFileListNoExistsTest,
                           bool* changed = nullptr, const TValue* fileType = nullptr);
    // The last name of the best raw path (a new string when null is passed); null without one.
    CStr* GetFileName(int32_t index, CStr* name);
    // The resolved path, else the stored root and raw path; "/" between names. Null when empty.
    CStr* GetFileNameAndPath(int32_t index, CStr* text, uint16_t flags);
    // A short form of GetFileNameAndPath for menus, at most 30 characters.
    CStr* GetUIFileName(int32_t index, CStr* text, uint16_t flags);
    CStr* GetFileInfo(int32_t index, int what, CStr* text);
    // The Macintosh type into the type's code (when stored) and the stored name's extension;
    // true when that is not empty.
    bool GetFileType(int32_t index, TFileType* type);
    void SetMacFileType(int32_t index, uint32_t type);
    TFileRefHeader* GetInfo(int32_t index, TFileRefHeader* header);
    int32_t Lookup(const TFileSpec&, uint32_t, const TFileSpec*, uint16_t) { return 0; }
    bool LinkIsDocument(CDocument* document, int32_t index);
    // The open document of the entry's file (or, for an entry never matched, of its name). One
    // whose close has begun is not handed out, unless it is `own`: a document may look itself
    // up from its own close.
    CDocument* FindOpenDocument(int32_t index, const CDocument* own = nullptr);
    // The open document of that name (equal or nearly), closing ones skipped as above.
    static CDocument* FindOpenDocumentNamed(const CStr& name, const CDocument* own = nullptr);
    // Copies an entry of another list into this one (through the transfer cache).
    int32_t Transfer(CFileList* source, int32_t index, const TFileSpec* sourceAnchor,
                     const TFileSpec* targetAnchor);
    static int32_t Transfer(CFileList* to, CFileList* from, int32_t index) {
        return to && from ? to->Transfer(from, index, nullptr, nullptr) : 0;
    }

    // Equal entries: StartMerge finds them, MapToMergedEntry answers the first earlier equal
    // entry (0 when none), EndMerge forgets.
    void StartMerge();
    int32_t MapToMergedEntry(int32_t index) const;
    void EndMerge();

    // An entry that loses its last use invalidates its references first.
    void DeleteAt(int32_t index) override;
    void AddFileListRef(TFileListRef* ref);
    void RemoveFileListRef(TFileListRef* ref);
    void InvalidateFileListRef(int32_t index);
    void InvalidateAllFileListRefs();

    // The kind of a valid entry and its Macintosh type, else 0.
    uint32_t KindAt(int32_t index);
    // Gives a valid entry another kind (what its references are for); false for an entry that
    // is not valid or is damaged.
    bool SetKindAt(int32_t index, uint32_t kind);
    uint32_t FileTypeAt(int32_t index);

    // Puts one element (header and records) written in the other byte order into the machine's;
    // false when the element is damaged.
    static bool EleConv(uint8_t* element, uint32_t size);

    // The user's last answer: the chosen file, the raw path that was not found, and the anchor.
    static TFileSpec sLastResult;
    static std::u16string sLastBadPath;
    static TFileSpec sLastRelativeAnchor;

    // The entry header's index in the document's class dictionary, made there on first need
    // (0 without a dictionary); the list holds one use of it.
    int32_t HeaderStructIndex(CDocuClassList* dictionary);

private:
    struct TMergeRow;
    const TFileSpec* DefaultAnchor(const TFileSpec* anchor, TFileSpec* own) const;
    int32_t FindEntry(const TFileSpec& file, uint32_t kind, uint16_t options,
                      const TFileSpec* anchor);
    TFileSpec* Resolve(int32_t index, TFileSpec* result, const TFileSpec* anchor,
                       const CStr* prompt, uint16_t flags, bool* changed, const TValue* fileType);
    bool ReadBytes(int32_t index, std::vector<uint8_t>* bytes);
    void WriteBytes(int32_t index, const std::vector<uint8_t>& bytes);

    TFileListRef* refs = nullptr;
    std::vector<TMergeRow>* merge = nullptr;
    CTransferCache* transferCache = nullptr; // owned
    int32_t headerStructIndex = 0;
};

// A reference to an entry of a file list, cleared when the entry goes.
class TFileListRef {
public:
    TFileListRef(CFileList* list, int32_t index);
    ~TFileListRef();
    TFileListRef(const TFileListRef&) = delete;
    TFileListRef& operator=(const TFileListRef&) = delete;

    CFileList* List() const { return list; }
    int32_t Index() const { return index; }

private:
    friend class CFileList;
    CFileList* list;
    int32_t index;
    TFileListRef* next = nullptr;
};
