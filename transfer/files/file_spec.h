// File specifications: TFileSpec names a file or folder by its full path, TDirSpec a folder,
// TFileType a kind of file (a four-character type code and its extension). Paths are held as
// UTF-16 with "/" between the names; a folder's path ends in "/"; a byte of a system name that
// is no UTF-8 is held as U+DC00 + byte, so every name goes back to the system unchanged. Paths
// compare exactly (names that differ in letter case are two files); extensions and file kinds
// compare ignoring case and accents.
#pragma once

#include "core/kernel/buffer.h"
#include "core/streams/file_stream.h"
#include "core/streams/file_time.h"

#include <cstdint>
#include <string>

class CDomain;
class CStr;
class TDirSpec;
class TFilePath;
class TFileStream;
class TStream;

// Statuses of setting a path, and errors of the file operations.
constexpr int32_t kFileSpecExists = 0;
constexpr int32_t kFileSpecNothingThere = 0x001F6818;
constexpr int32_t kFileSpecEmptyPath = static_cast<int32_t>(0x801F6818);
constexpr int32_t kFileSpecNotAFolder = static_cast<int32_t>(0x801F6828);
constexpr int32_t kFileSpecSharingViolation = kFileInUse;
constexpr int32_t kFileSpecLockViolation = static_cast<int32_t>(0x801F6848);
constexpr int32_t kFileSpecAccessDenied = static_cast<int32_t>(0x801F6858);
constexpr int32_t kFileSpecNotFound = static_cast<int32_t>(0x801F6868);
constexpr int32_t kFileSpecInvalidName = static_cast<int32_t>(0x801F6878);
constexpr int32_t kFileSpecPathNotFound = static_cast<int32_t>(0x801F6888);
constexpr int32_t kFileSpecOtherOSError = static_cast<int32_t>(0x801F6898);
constexpr int32_t kFileSpecTooManyOpenFiles = static_cast<int32_t>(0x801FD028);
constexpr int32_t kFileSpecNoFileType = static_cast<int32_t>(0x801F7818);
constexpr int32_t kFileSpecFailure = static_cast<int32_t>(0x8003B018);

// The value types under which the three travel in values.
constexpr uint32_t kFileSpecValueType = 0x1F6840;
// A file specification passed by pointer (a message parameter).
constexpr uint32_t kFileSpecPointerType = 0x1F6850;
constexpr uint32_t kDirSpecValueType = 0x200840;
constexpr uint32_t kFileTypeValueType = 0x1FE840;

// Attributes of files and folders, as Attributes answers them.
constexpr uint32_t kFileAttributeReadOnly = 0x01;
constexpr uint32_t kFileAttributeHidden = 0x02;
constexpr uint32_t kFileAttributeFolder = 0x10;
constexpr uint32_t kFileAttributeNormal = 0x80;

// Options of comparing extensions and file kinds: letter case and accents ignored.
constexpr uint16_t kFileNameCompareOptions = 3;
// Bit of SetFileType's flags: an extension that is the old type's is replaced.
constexpr uint16_t kReplaceOldExtension = 0x2;

// The status for a Windows error number: 0 gives 0, 2 nothing there, 5, 123 and the
// path-not-found group their own codes, every other one kFileSpecOtherOSError.
int32_t StatusFromOSError(uint32_t error);

class TFileType {
public:
    TFileType() = default;
    // The code and the bytes of the C string (the extension without its dot), in Windows
    // Latin-1.
    TFileType(uint32_t code, const char* extension);

    uint32_t TypeCode() const { return typeCode; }
    void SetTypeCode(uint32_t code) { typeCode = code; }
    const TTextBuffer& Extension() const { return extension; }
    TTextBuffer& Extension() { return extension; }
    // 1 when the extensions are equal ignoring case and accents; the codes are not compared.
    uint16_t Compare(const TFileType& other) const;

private:
    uint32_t typeCode = 0;
    TTextBuffer extension;
};

extern const TFileType sMivoDocumentType;
extern const TFileType sMivoStationaryType;
extern const TFileType sVL3DocumentType;
extern const TFileType sVL3StationaryType;
extern const TFileType sWinShellLinkFileType;

class TFileSpec {
public:
    TFileSpec() = default;
    TFileSpec(const TFileSpec&) = default;
    TFileSpec& operator=(const TFileSpec&) = default;
    ~TFileSpec() = default;

    // Empties the path and its encoding; the full-path flag stays.
    void Dispose();
    // The two paths are the same text (compared exactly: the system's names are
    // case-sensitive).
    bool operator==(const TFileSpec& other) const;

    bool Valid() const { return path.Size() > 0 && fullPath; }
    bool ValidName() const { return path.Size() > 0; }

    // Setting a path answers a status and never throws: kFileSpecExists, kFileSpecNothingThere
    // or a negative status (the text stays as far as it was stored). A path in Windows form
    // (a drive root "C:\" or a UNC root "\\") is taken with its backslashes turned into "/".
    int32_t Set(const CStr* path);
    int32_t Set(const char* path); // the system's encoding
    int32_t Set(const char16_t* path);
    int32_t Set(const TTextBuffer* path);
    int32_t SetWithoutExistsCheck(const TTextBuffer* path);
    // The folder's path and the name behind it; no test of existence.
    TFileSpec& Set(const TDirSpec& folder, const CStr& name, uint16_t unused = 0);
    // A path of the system, as bytes; no test of existence.
    void SetNativePath(const std::string& systemPath);

    // True for a UNC text and for a path on a network mount; the text never changes.
    bool ConvertToUNC();

    // Names, parts and extensions.
    void SetName(const CStr* name);
    void SetName(const TTextBuffer* name);
    void SetNameOnly(const CStr& name);
    void SplitFileSpec(TTextBuffer* folder, TTextBuffer* name, TTextBuffer* extension) const;
    CStr* GetFileNameOnly(CStr* out) const;
    CStr* GetPathOnly(CStr* out) const;
    TTextBuffer* FileExtension(TTextBuffer* out) const;
    CStr* FileExtension(CStr* out) const;
    TFileType* GetFileType(TFileType* out) const;
    CStr* FileName(CStr* out) const;
    CStr* UIFileName(CStr* out) const { return FileName(out); }
    CStr* GetLastDirectoryName(CStr* out) const;
    TDirSpec* GetParentDir(TDirSpec* out) const;
    const CStr* Path(CStr* out) const;
    TTextBuffer* Path(TTextBuffer* out) const;
    TTextBuffer* RawName(TTextBuffer* out) const { return Path(out); }
    TTextBuffer* AnsiPath(TTextBuffer* out) const;
    void SetFileType(const TFileType& type, uint16_t flags, const TFileType* old);
    // The path as the system's bytes, and as the foundation's file path.
    std::string NativePath() const;
    TFilePath FilePath() const;

    // Existence, attributes and dates.
    bool Exists() const;
    bool IsDirectory(TDirSpec* folder = nullptr) const;
    // Sets the attributes first when not zero (only read-only can change), then answers them:
    // 0 when they cannot be read, 0x80 for a file with none.
    uint32_t Attributes(uint32_t newAttributes = 0) const;
    // Seconds since 1904-01-01 00:00 local time; 0 when unknown.
    uint32_t ModDate() const;
    TPlfmFileTime PlfmModDate() const;
    void SetPlfmModDate(TPlfmFileTime time) const;
    void SetModDate(uint32_t) const {}

    // File operations. Open and the creations follow a symbolic link or shell link first; the
    // specification then names the target.
    TStream* Open(int16_t permission);
    TStream* Create(bool replace, int16_t permission);
    TStream* CreateWithArbitrate(int16_t permission, bool unused = false);
    // Creates the hidden file, under a free name in this file's folder, that is to take this
    // file's place once it is written whole (`Replace`); `beside` is set to name it.
    TStream* CreateBeside(int16_t permission, TFileSpec* beside) const;
    TStream* CreateTempFile(const CStr* name, int16_t permission);
    void Replace(const TFileSpec& newFile, TFileStream* stream);
    void CopyFile(TFileSpec* target, bool replace) const;
    void Rename(const CStr& newName);
    void Delete() const;
    void DeleteDirContents(bool force) const;
    void CreateDir(bool replace, bool force) const;
    bool SetFileInDir(const CStr* name, uint32_t unused = 0);

    // Volumes and relative positions. The volume root of a system path is the mount point that
    // holds it; of a stored Windows path its drive ("C:/") or UNC root ("//server/share/").
    TTextBuffer* VolumeRoot(TTextBuffer* out) const;
    TTextBuffer* ShareName(TTextBuffer* out) const;
    TTextBuffer* ServerName(TTextBuffer* out) const;
    uint8_t DriveIndex() const { return kNoDrive; }
    bool SameVolume(const TFileSpec& other) const;
    bool IsFixedVolume();
    TTextBuffer* VolumeLabel(TTextBuffer* label) const;
    // The path below its volume root with a zero unit between the names.
    TTextBuffer* RawPath(TTextBuffer* raw) const;
    void CalcRelPath(const TTextBuffer& targetRaw, int32_t* common, int32_t* up) const;
    void CalcRelPath(const TFileSpec& anchor, int32_t* common, int32_t* up) const;
    bool ResolveRelPath(const CStr& storedPath, int32_t common, int32_t up);
    int32_t SetFromFileURL(const CStr* url, const TDirSpec* base);

    // Links: CreateAliasFile makes a symbolic link at the link's path with ".lnk" behind it;
    // ResolveAlias follows symbolic links and reads shell-link files.
    void CreateAliasFile(const TFileSpec& link, bool unused, bool replace) const;
    bool ResolveAlias(bool* isFolder, bool* wasAlias);

    static constexpr uint8_t kNoDrive = 255;

private:
    friend class TDirSpec;
    // Stores the text (in Windows form turned into "/") and sets the full-path flag.
    void StoreText(const void* bytes, int32_t count, uint16_t encoding);
    int32_t SetChecked();
    TStream* OpenStream(int16_t permission, int disposition);

    TTextBuffer path;
    bool fullPath = false;

    // ---- Files in the program's folders (with the file finder) ----
public:
    // The program's folder (AppFolder) and the relative path; whether that exists (any
    // failure answers false).
    bool SetLocal(const CStr* relativePath);
    // The file of the user-interface language: "name.extension" in the first folder of the
    // language chain (de_CH, de, en, ...) below the resource folder (the domain's, else the
    // finder's ResFolder) that holds it, else in the resource folder itself.
    void SetLocalized(const CStr& name, const CStr& extension, CDomain* domain = nullptr);
};

class TDirSpec {
public:
    TDirSpec() = default;
    TDirSpec(const TDirSpec&) = default;
    // Copies only a Valid source: assigning an empty folder leaves this one as it is.
    TDirSpec& operator=(const TDirSpec& other);
    ~TDirSpec() = default;

    void Dispose() { path.Clear(); }
    bool operator==(const TDirSpec& other) const;
    bool Valid() const { return path.Size() > 0; }

    // The path, with "/" appended when it does not end in one; no test of existence.
    int32_t Set(const CStr* path);
    int32_t Set(const TTextBuffer& path);
    void SetNativePath(const std::string& systemPath);
    bool ConvertToUNC();

    // The folder as a file specification; a negative status is thrown.
    TFileSpec* FileSpec(TFileSpec* out) const;
    const CStr* Path(CStr* out) const;
    TTextBuffer* Path(TTextBuffer* out) const;
    TTextBuffer* AnsiPath(TTextBuffer* out) const;
    std::string NativePath() const;
    CStr* DirName(CStr* out) const;
    uint32_t ModDate() const;
    TPlfmFileTime PlfmModDate() const;
    void SetPlfmModDate(TPlfmFileTime time) const;
    void SetModDate(uint32_t) const {}
    // True when the folder holds nothing besides "." and "..", or cannot be read.
    bool IsEmpty() const;

    const TTextBuffer& Text() const { return path; }

private:
    TTextBuffer path;
};

// Path texts: a separator appended when the last character is not one (a lone one on an empty
// text), and one trailing separator removed.
void AddTrailingBackslash(TBuffer& text, uint16_t encoding);
void RemoveTrailingBackslash(TBuffer& text, uint16_t encoding);
void AddTrailingBackslash(TTextBuffer& text);
void RemoveTrailingBackslash(TTextBuffer& text);
void AddTrailingBackslash(CStr& text);
void RemoveTrailingBackslash(CStr& text);
