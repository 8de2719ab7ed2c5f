// The interface of file references that can name their file or folder: values that yield it
// convert to file and folder specifications.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

#include <cstdint>

class CStr;
class TFileSpec;
class TDirSpec;

namespace Sorvex {

inline constexpr TGUID IID_IFileRefToFileSpec = {
    0x219CB222, 0xBE17, 0x11D9, {0xB1, 0x40, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};

class IFileRefToFileSpec : public IVLUnknown {
public:
    // Fills the specification; false when the reference does not resolve.
    virtual bool FileSpec(TFileSpec* spec) = 0;
    // Fills the folder; false when that is not possible.
    virtual bool DirSpec(TDirSpec* folder) = 0;

protected:
    ~IFileRefToFileSpec() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IFileRefToFileSpec>) {
    return IID_IFileRefToFileSpec;
}

} // namespace Sorvex

namespace Sorvex {

class IDictionary;
class IMutableDictionary;

// {121B80AF-BE17-11D9-945A-000A95A27B30}
inline constexpr TGUID IID_IFileReference = {
    0x121B80AF, 0xBE17, 0x11D9, {0x94, 0x5A, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};

// The resolution states of a file reference.
constexpr int32_t kFileRefStateUnknown = 1;
constexpr int32_t kFileRefStateUnavailable = 2;
constexpr int32_t kFileRefStateAvailable = 3;

// A lasting reference to a file that may come and go: lists of recent and favourite files keep
// these, and store them into their collections.
class IFileReference : public IVLUnknown {
public:
    // Looks for the file again; whether it is there.
    virtual bool Resolve() = 0;
    // What the last look found (kFileRefState...).
    virtual int32_t ResolutionState() = 0;
    // Whether both name the same file.
    virtual bool Equals(IFileReference* other) = 0;
    // Writes the reference into the dictionary, so that FileReferenceFromDictionary makes it
    // again.
    virtual void StoreInto(IMutableDictionary* into) = 0;
    // The name a user knows the file by (one reference).
    virtual CStr* AcquireDisplayName() = 0;

protected:
    ~IFileReference() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IFileReference>) {
    return IID_IFileReference;
}

// A new reference to the file (one reference; it answers IFileRefToFileSpec as well).
IFileReference* NewFileReference(const TFileSpec& file);
// A new reference to the folder (one reference): it resolves while the folder is there, and its
// IFileRefToFileSpec gives the folder itself through DirSpec; null for an invalid folder.
IFileReference* NewFolderReference(const TDirSpec& folder);
// The reference stored in the dictionary (one reference), or null when it holds none.
IFileReference* FileReferenceFromDictionary(IDictionary* stored);

} // namespace Sorvex
