// Compound files (OLE structured storage) as program objects: COleStorage is a storage (a
// file's root or a storage inside it) from which sub-storages and streams are opened, and
// COleStream a stream of it seen as a program stream, so that converters read and write it
// with the ordinary stream operations. COleMgr::OpenOleStorage and CreateOleStorage open and
// make the files. Everything is in direct mode: an existing file is only read, a written one is
// always made new. The IStorage and IStream beneath stand on the host's compound files.
#pragma once

#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "transfer/ole/ole_interfaces.h"

#include <cstdint>
#include <string>

class COleMgr;
class CStr;

constexpr uint32_t kCOleStorageClassTag = 0x1FD842;
constexpr uint32_t kCOleStreamClassTag = 0x1FE042;

// The access modes of the storage operations.
constexpr uint32_t kOleOpenFileMode = kSTGMRead | kSTGMShareDenyWrite; // 0x20
constexpr uint32_t kOleCreateFileMode = kSTGMCreate | kSTGMShareExclusive | kSTGMReadWrite;
constexpr uint32_t kOleOpenElementMode = kSTGMRead | kSTGMShareExclusive; // 0x10
constexpr uint32_t kOleCreateElementMode = kOleCreateFileMode;            // 0x1012

// The compound-file functions, on the host's compound files. A path is UTF-16.
HRESULT StgOpenStorage(const char16_t* path, IStorage* priority, uint32_t mode, char16_t** exclude,
                       uint32_t reserved, IStorage** storage);
HRESULT StgCreateDocfile(const char16_t* path, uint32_t mode, uint32_t reserved,
                         IStorage** storage);
// A compound file read from bytes in memory (copied): for readers of data that is no file.
HRESULT StgOpenStorageOnBytes(const uint8_t* bytes, size_t size, IStorage** storage);

class COleStorage : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // References both; a null storage throws 0x80041018.
    COleStorage(COleMgr* manager, IStorage* storage);
    ~COleStorage() override;

    // The storage of that name inside this one, for reading; null when there is none.
    COleStorage* OpenSubStorage(const CStr& name);
    // With create false the stream of that name for reading (null when there is none); with
    // create true a new, writable stream that replaces one of that name.
    class COleStream* OpenOleStream(const CStr& name, bool create);

    IStorage* Storage() const { return storage; }
    COleMgr* Manager() const { return manager; }

private:
    IStorage* storage;
    COleMgr* manager;
};

class COleStream : public TStream {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // References both; a null stream throws 0x80041018. A writable stream may write and grow.
    COleStream(COleStorage* storage, IStream* stream, bool writable);
    ~COleStream() override;

    void Close() override;
    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    void BSWrite(int32_t count, int32_t position, const void* source) override;
    int32_t BSEoF() override;
    void BSSetEoF(int32_t length) override;

    IStream* Stream() const { return stream; }

private:
    COleStorage* storage;
    IStream* stream;
};
