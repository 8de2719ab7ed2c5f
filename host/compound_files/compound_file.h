// Compound files (structured storage: storages and streams inside one file), read and written
// through libgsf, in direct mode. A file is opened for reading only, or created new; a created
// file's tree is kept here (each stream in memory, spilling to an unnamed temporary file past a
// bound) and handed to libgsf as a whole when it is finished, because libgsf writes each element
// once, front to back. The finished file goes first into a temporary file in the target's folder,
// which replaces the target only when it was written without error.
//
// Storages and streams are shared: a stream keeps its storage alive, a storage its file. A created
// file is finished by Finish on its root, or else when the last storage or stream of it goes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace HostCompound {

enum class TResult {
    kOk,
    kNotFound,         // the file or element does not exist
    kAccessDenied,     // no permission, or writing to what was opened for reading
    kTooManyOpenFiles, // the process is out of descriptors
    kOutOfMemory,      // a buffer or spill file could not be had
    kSharingViolation, // another open of the file forbids this one
    kNotCompoundFile,  // the file is not a compound file at all
    kDamaged,          // a compound file whose structure or sizes do not hold together
    kInvalidName,      // an empty name, one too long, or one with a character names forbid
    kMediumFull,       // the disk is full, or a stream would pass the format's largest size
    kReverted,         // the file was finished already; its elements can no longer change
};

// The longest element name, in UTF-16 code units (without the closing zero).
constexpr size_t kMaxNameLength = 31;
// How deep storages may nest, and how many elements a storage may hold, in a file that is read.
constexpr int kMaxStorageDepth = 64;
constexpr int kMaxChildCount = 1 << 16;
// A created stream's bytes stay in memory up to this size, then move to a temporary file.
constexpr uint64_t kMemoryStreamLimit = 1 << 20;
// The largest stream that may be created (the format's limit for 512-byte sectors).
constexpr uint64_t kMaxStreamSize = 0xFFFFFFFFull;

using TClassId = std::array<uint8_t, 16>;

struct TElement {
    std::u16string name;
    bool isStorage = false;
    uint64_t size = 0; // a stream's size; 0 for a storage
};

class TStream;
class TStorage;
struct TFileState;
struct TNode;

class TStorage {
public:
    ~TStorage();
    TStorage(const TStorage&) = delete;
    TStorage& operator=(const TStorage&) = delete;

    bool Writable() const;
    // The elements in this storage, in the file's order.
    TResult Elements(std::vector<TElement>* elements);
    TResult OpenStorage(const std::u16string& name, std::shared_ptr<TStorage>* storage);
    TResult OpenStream(const std::u16string& name, std::shared_ptr<TStream>* stream);
    // Creates an element in a created file, replacing an element of that name.
    TResult CreateStorage(const std::u16string& name, std::shared_ptr<TStorage>* storage);
    TResult CreateStream(const std::u16string& name, std::shared_ptr<TStream>* stream);
    TClassId ClassId() const;
    TResult SetClassId(const TClassId& classId);
    // Copies every element of this storage, and its class, into target (a created storage).
    TResult CopyTo(TStorage& target);
    // Writes a created file out now; any later change answers kReverted. Reading files: kOk.
    TResult Finish();

private:
    friend struct TAccess;
    TStorage() = default;
    std::shared_ptr<TFileState> file;
    void* input = nullptr; // the libgsf storage of a file that is read (one reference held)
    TNode* node = nullptr; // the node of a created file's tree
    int depth = 0;
    // The element names of a storage that is read (UTF-8, as libgsf holds them), read once:
    // libgsf finds a name by its index along a list.
    std::vector<std::string> childNames;
    bool childNamesRead = false;
};

class TStream {
public:
    ~TStream();
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    bool Writable() const;
    uint64_t Size() const;
    // Reads up to count bytes at position; *done is how many were read (0 at or past the end).
    TResult Read(uint64_t position, void* buffer, size_t count, size_t* done);
    // Writes count bytes at position, growing the stream (with zeros) as needed.
    TResult Write(uint64_t position, const void* buffer, size_t count);
    TResult SetSize(uint64_t size);

private:
    friend struct TAccess;
    TStream() = default;
    std::shared_ptr<TFileState> file;
    void* input = nullptr; // the libgsf stream of a file that is read
    TNode* node = nullptr;
    uint64_t size = 0; // the size of a stream that is read
    bool writable = false;
};

// Opens an existing compound file for reading; it is shared with other readers only.
TResult OpenFile(const std::string& path, std::shared_ptr<TStorage>* root);
// Reads a compound file from bytes in memory (copied).
TResult OpenBytes(const uint8_t* bytes, size_t size, std::shared_ptr<TStorage>* root);
// Creates a compound file that replaces path once finished; held exclusively until then.
TResult CreateFile(const std::string& path, std::shared_ptr<TStorage>* root);

// A readable name of a result, for messages and tests.
const char* ResultName(TResult result);

} // namespace HostCompound
