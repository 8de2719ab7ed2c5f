// File specifications: a file named by its full path, opened as a file stream, made anew or
// made as a unique temporary file; and the folder that holds one.
#pragma once

#include <cstdint>
#include <string>

class CStr;
class TStream;
class TTextBuffer;

// Permission codes of opened files: the access each gives. Codes with bit 0x2 make the file
// stream writable; any other code gives no access.
constexpr int16_t kPermReadWriteExclusive = 0;
constexpr int16_t kPermReadShared = 1;
constexpr int16_t kPermReadWriteShared = 3;
constexpr int16_t kPermReadShareRead = 33;
constexpr int16_t kPermReadWriteShareRead = 35;
constexpr int16_t kPermReadWriteOnly = 51;

enum class TFileAccess { kNone, kRead, kReadWrite };
TFileAccess FileAccessOfPermission(int16_t permission);
inline bool PermissionWrites(int16_t permission) {
    return FileAccessOfPermission(permission) == TFileAccess::kReadWrite;
}

class TDirSpec {
public:
    TDirSpec() = default;
    explicit TDirSpec(std::string path) : path(std::move(path)) {}
    const std::string& PathString() const { return path; }
    bool Valid() const { return !path.empty(); }

private:
    std::string path;
};

class TFileSpec {
public:
    TFileSpec() = default;
    explicit TFileSpec(std::string path) : path(std::move(path)) {}
    TFileSpec(const TDirSpec& folder, const std::string& name);

    bool Valid() const { return !path.empty(); }
    const std::string& PathString() const { return path; }
    void Path(TTextBuffer* out) const;
    bool Exists() const;
    void GetParentDir(TDirSpec* out) const;
    // Deletes the file; a failure throws the system's error.
    void Delete() const;

    // Opens the existing file as a new file stream (one reference, for the caller).
    TStream* Open(int32_t permission) const;
    // Opens the file, making it when it does not exist, as a new file stream.
    TStream* Create(int16_t permission) const;
    // A new file stream on a new file with a unique name in the temporary folder (made from
    // `name` when given), deleted when the stream is closed.
    static TStream* CreateTempFile(const CStr* name, int16_t permission);

private:
    std::string path;
};
