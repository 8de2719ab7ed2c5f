// File specifications: a file named by its full path, opened as a file stream, made anew or
// made as a unique temporary file; and the folder that holds one.
#pragma once

#include "core/streams/file_stream.h"

#include <cstdint>
#include <string>

class CStr;
class TTextBuffer;

class TDirSpec {
public:
    TDirSpec() = default;
    explicit TDirSpec(std::string path) : path(std::move(path)) {}
    const std::string& PathString() const { return path; }
    bool Valid() const { return !path.empty(); }

private:
    std::string path;
};

// Its path, its opening and making as a file stream come from TFilePath, which is what the
// foundation's streams keep of a file; a file specification holds nothing more.
class TFileSpec : public TFilePath {
public:
    TFileSpec() = default;
    explicit TFileSpec(std::string path) : TFilePath(std::move(path)) {}
    TFileSpec(const TDirSpec& folder, const std::string& name);

    void Path(TTextBuffer* out) const;
    void GetParentDir(TDirSpec* out) const;
    // Deletes the file; a failure throws the system's error.
    void Delete() const;

    // A new file stream on a new file with a unique name in the temporary folder (made from
    // `name` when given), deleted when the stream is closed.
    static TStream* CreateTempFile(const CStr* name, int16_t permission);
};

// File streams copy and hand back file specifications as their TFilePath.
static_assert(sizeof(TFileSpec) == sizeof(TFilePath));
