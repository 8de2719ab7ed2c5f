// The stream interface of the component object model (IStream, with ISequentialStream and
// IUnknown), in its slot order, with its status codes and record: what picture encoders and
// decoders read and write through, on every layer.
#pragma once

#include "core/kernel/guid.h"

#include <cstdint>

using HRESULT = int32_t;

// Failures have the top bit set and are negative as signed values, while kSFalse is a success that
// is not zero. Test for failure with "< 0", not with "!= 0".
constexpr HRESULT kSOK = 0;
constexpr HRESULT kSFalse = 1;
constexpr HRESULT kENotImpl = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT kENoInterface = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT kSTGEInvalidFunction = static_cast<HRESULT>(0x80030001u);
constexpr HRESULT kSTGEInvalidPointer = static_cast<HRESULT>(0x80030009u);

// Seek origins.
constexpr uint32_t kStreamSeekSet = 0;
constexpr uint32_t kStreamSeekCur = 1;
constexpr uint32_t kStreamSeekEnd = 2;
// Storage kinds and access modes of STATSTG.
constexpr uint32_t kSTGTYStream = 2;
// The three modes are values, not separate bits: reading is 0, so no mask can find it, and reading
// with writing is 2, not a combination of the other two.
constexpr uint32_t kSTGMRead = 0x0;
constexpr uint32_t kSTGMWrite = 0x1;
constexpr uint32_t kSTGMReadWrite = 0x2;

inline constexpr TGUID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr TGUID IID_ISequentialStream = {
    0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
inline constexpr TGUID IID_IStream = {
    0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// One 64-bit time in two halves: (high << 32) | low. As two 32-bit fields it needs only 4-byte
// alignment.
struct FILETIME {
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
};

// Filled in by Stat and shared in binary form with the other side, so the order and widths of the
// fields must stay as they are.
struct STATSTG {
    char16_t* pwcsName;
    uint32_t type;
    uint64_t cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    uint32_t grfMode;
    uint32_t grfLocksSupported;
    TGUID clsid;
    uint32_t grfStateBits;
    uint32_t reserved;
};

// Callers reach these methods by slot number. Adding, removing or reordering a virtual method here
// shifts every slot after it, in the derived interfaces too.
class IUnknown {
public:
    virtual HRESULT QueryInterface(const TGUID& iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    // Not virtual, since a virtual destructor would take up slots; protected, so that nobody
    // deletes through the interface instead of calling Release.
    ~IUnknown() = default;
};

class ISequentialStream : public IUnknown {
public:
    virtual HRESULT Read(void* buffer, uint32_t count, uint32_t* read) = 0;
    virtual HRESULT Write(const void* buffer, uint32_t count, uint32_t* written) = 0;

protected:
    ~ISequentialStream() = default;
};

// Its own slots follow the three of IUnknown and the two of ISequentialStream, which makes Seek
// the sixth.
class IStream : public ISequentialStream {
public:
    // The move is signed and counts from the origin: -10 with kStreamSeekEnd means ten bytes
    // before the end.
    virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) = 0;
    virtual HRESULT SetSize(uint64_t size) = 0;
    virtual HRESULT CopyTo(IStream* target, uint64_t count, uint64_t* read, uint64_t* written) = 0;
    virtual HRESULT Commit(uint32_t flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(uint64_t offset, uint64_t count, uint32_t lockType) = 0;
    virtual HRESULT UnlockRegion(uint64_t offset, uint64_t count, uint32_t lockType) = 0;
    virtual HRESULT Stat(STATSTG* record, uint32_t flags) = 0;
    virtual HRESULT Clone(IStream** clone) = 0;

protected:
    ~IStream() = default;
};
