#include "host/compound_files/compound_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>
#include <gsf/gsf-utils.h>

#include "host/files/file_access.h"
#include "host/files/owned_descriptor.h"
#include "host/text/utf_text.h"

namespace HostCompound {

namespace {

using HostProcess::TOwnedDescriptor;

// The first bytes of every compound file.
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kHeaderSize = 512;
// Bytes moved between a stream and a buffer of ours at a time, so that no size read from a file
// decides how much is allocated.
constexpr size_t kCopyChunk = 64 * 1024;

// libgsf tells of a damaged file it goes on reading, and of a guard it met, only in messages of
// its log domains. They are counted here (and kept off the standard error): a message while a
// file is read makes that read answer kDamaged, while one is written a failed write.
unsigned gLibraryComplaints = 0;
constexpr const char* kLibraryLogDomains[] = {"libgsf", "libgsf:msole", "libgsf:utils"};

void CountComplaint(const gchar*, GLogLevelFlags, const gchar*, gpointer) {
    ++gLibraryComplaints;
}

void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        for (const char* domain : kLibraryLogDomains)
            g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_MASK), CountComplaint, nullptr);
    });
}

// Whether libgsf complained since the watch began. libgsf's generic layer writes its messages
// without a domain; those are counted only while a watch stands, so that other libraries'
// messages of the process reach the log as before.
class TComplaintWatch {
public:
    TComplaintWatch()
        : handler(g_log_set_handler(nullptr, GLogLevelFlags(G_LOG_LEVEL_MASK), CountComplaint,
                                    nullptr)) {}
    ~TComplaintWatch() { g_log_remove_handler(nullptr, handler); }
    TComplaintWatch(const TComplaintWatch&) = delete;
    TComplaintWatch& operator=(const TComplaintWatch&) = delete;
    bool Complained() const { return gLibraryComplaints != before; }

private:
    unsigned before = gLibraryComplaints;
    guint handler;
};

TResult ResultFromErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return TResult::kNotFound;
    case EMFILE:
    case ENFILE:
        return TResult::kTooManyOpenFiles;
    case ENOMEM:
        return TResult::kOutOfMemory;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return TResult::kMediumFull;
    case EWOULDBLOCK:
        return TResult::kSharingViolation;
    default:
        return TResult::kAccessDenied;
    }
}

char16_t UpperAscii(char16_t c) {
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

// Element names compare without regard to the case of ASCII letters, as the format's do.
bool NamesMatch(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

bool ValidName(const std::u16string& name) {
    if (name.empty() || name.size() > kMaxNameLength) return false;
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!') return false;
    return true;
}

// Writes all of count bytes at position, or answers the error.
TResult WriteAt(int fd, const uint8_t* bytes, size_t count, uint64_t position) {
    int error = 0;
    return HostFile::WriteAt(fd, bytes, int64_t(count), int64_t(position), &error)
               ? TResult::kOk
               : ResultFromErrno(error);
}

// The bytes of a file that is read: a descriptor's or memory's.
struct TByteSource {
    int fd = -1;
    const uint8_t* bytes = nullptr;
    uint64_t size = 0;

    bool Read(uint64_t offset, uint8_t* buffer, size_t count) const {
        if (offset > size || count > size - offset) return false;
        if (bytes != nullptr) {
            std::memcpy(buffer, bytes + offset, count);
            return true;
        }
        int error = 0;
        return HostFile::ReadAt(fd, buffer, int64_t(count), int64_t(offset), &error) ==
               int64_t(count);
    }
};

uint32_t U32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Sector numbers that end a chain or mark no element.
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kNoEntry = 0xFFFFFFFF;
constexpr uint32_t kLastRegularSector = 0xFFFFFFFA;
constexpr size_t kEntrySize = 128;
constexpr size_t kHeaderFatEntries = 109;
enum : uint8_t { kEntryStorage = 1, kEntryStream = 2, kEntryRoot = 5 };

// libgsf takes the directory of a file as it stands: it skips, with a warning only, entries that
// are reached twice or whose size passes the file, and walks the tree of entries recursively. So
// the directory is checked first: every entry reached once, every stream within the file, the
// storages no deeper than kMaxStorageDepth, no storage above kMaxChildCount elements, and no path
// through the tree longer than kMaxDirectoryPath.
// libgsf's recursion overflows the stack near 65536 levels under the address sanitizer; files
// of ours are balanced (see BalanceDirectory) and stay far below this.
constexpr int kMaxDirectoryPath = 4096;

// A file's directory as it is stored: its entries, and the offset of each sector of them.
struct TDirectory {
    uint32_t shift = 0;
    std::vector<uint8_t> entries;
    std::vector<uint64_t> sectorOffsets;
};

// Reads the directory through the allocation table, each chain followed once.
TResult LoadDirectory(const TByteSource& source, const uint8_t* header, TDirectory* directory) {
    const uint32_t shift = uint32_t(header[30]) | uint32_t(header[31]) << 8;
    if (shift != 9 && shift != 12) return TResult::kDamaged;
    const size_t sectorSize = size_t(1) << shift;
    const size_t perSector = sectorSize / 4;
    const uint64_t sectorCount = source.size / sectorSize; // sectors after the header, at most
    const auto offsetOf = [&](uint32_t sector) { return (uint64_t(sector) + 1) * sectorSize; };
    // The sectors of the allocation table: 109 in the header, the rest in a chain of its own.
    std::vector<uint32_t> fatSectors;
    const uint32_t fatCount = U32(header + 44);
    if (fatCount > sectorCount) return TResult::kDamaged;
    for (size_t i = 0; i < kHeaderFatEntries && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(U32(header + 76 + 4 * i));
    std::vector<uint8_t> sector(sectorSize);
    uint32_t extra = U32(header + 68);
    for (uint64_t steps = 0; fatSectors.size() < fatCount; ++steps) {
        if (extra > kLastRegularSector || steps > sectorCount ||
            !source.Read(offsetOf(extra), sector.data(), sectorSize))
            return TResult::kDamaged;
        for (size_t i = 0; i + 1 < perSector && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(U32(sector.data() + 4 * i));
        extra = U32(sector.data() + sectorSize - 4);
    }
    std::vector<uint32_t> fat;
    fat.reserve(fatSectors.size() * perSector);
    for (const uint32_t at : fatSectors) {
        if (at > kLastRegularSector || !source.Read(offsetOf(at), sector.data(), sectorSize))
            return TResult::kDamaged;
        for (size_t i = 0; i < perSector; ++i)
            fat.push_back(U32(sector.data() + 4 * i));
    }
    // The directory's own chain, each sector once.
    std::vector<uint8_t>& entries = directory->entries;
    std::vector<bool> seenSector(fat.size());
    for (uint32_t at = U32(header + 48); at != kEndOfChain; at = fat[at]) {
        if (at >= fat.size() || seenSector[at]) return TResult::kDamaged;
        seenSector[at] = true;
        const size_t end = entries.size();
        entries.resize(end + sectorSize);
        if (!source.Read(offsetOf(at), entries.data() + end, sectorSize)) return TResult::kDamaged;
        directory->sectorOffsets.push_back(offsetOf(at));
    }
    directory->shift = shift;
    return TResult::kOk;
}

TResult CheckDirectory(const TByteSource& source, const uint8_t* header) {
    TDirectory directory;
    if (TResult result = LoadDirectory(source, header, &directory); result != TResult::kOk)
        return result;
    const uint32_t shift = directory.shift;
    const std::vector<uint8_t>& entries = directory.entries;
    const size_t entryCount = entries.size() / kEntrySize;
    if (entryCount == 0 || entries[66] != kEntryRoot) return TResult::kDamaged;
    // Every entry reached from the root once; each stack item is an entry, the storage depth
    // it stands at, its path length and the storage whose elements it counts in.
    struct TItem {
        uint32_t entry;
        int depth;
        int path;
        uint32_t storage;
    };
    std::vector<bool> seen(entryCount);
    std::vector<uint32_t> childCount(entryCount);
    std::vector<TItem> stack = {{0, 0, 0, kNoEntry}};
    seen[0] = true;
    while (!stack.empty()) {
        const TItem item = stack.back();
        stack.pop_back();
        const uint8_t* entry = entries.data() + size_t(item.entry) * kEntrySize;
        const uint8_t type = entry[66];
        if (item.path > kMaxDirectoryPath) return TResult::kDamaged;
        if (item.storage != kNoEntry && ++childCount[item.storage] > uint32_t(kMaxChildCount))
            return TResult::kDamaged;
        if (type == kEntryStream) {
            const uint64_t size =
                U32(entry + 120) | (shift == 12 ? uint64_t(U32(entry + 124)) << 32 : 0);
            if (size > source.size) return TResult::kDamaged;
        } else if (type != kEntryStorage && type != kEntryRoot) {
            return TResult::kDamaged;
        }
        const auto follow = [&](uint32_t next, int depth, uint32_t storage) {
            if (next == kNoEntry) return true;
            if (next >= entryCount || seen[next]) return false;
            seen[next] = true;
            stack.push_back({next, depth, item.path + 1, storage});
            return true;
        };
        if (!follow(U32(entry + 68), item.depth, item.storage) ||
            !follow(U32(entry + 72), item.depth, item.storage))
            return TResult::kDamaged;
        if (type != kEntryStream) {
            if (item.depth + 1 > kMaxStorageDepth) return TResult::kDamaged;
            if (!follow(U32(entry + 76), item.depth + 1, item.entry)) return TResult::kDamaged;
        }
    }
    return TResult::kOk;
}

void PutU32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

// Links sorted[low, high) as a balanced tree of siblings and answers its top. Nodes on the
// deepest level of a tree that is not full are red, all others black, so that it is a valid
// red-black tree.
uint32_t LinkBalanced(std::vector<uint8_t>& entries, const std::vector<uint32_t>& sorted,
                      size_t low, size_t high, int depth, int redDepth) {
    if (low >= high) return kNoEntry;
    const size_t middle = low + (high - low) / 2;
    uint8_t* entry = entries.data() + size_t(sorted[middle]) * kEntrySize;
    PutU32(entry + 68, LinkBalanced(entries, sorted, low, middle, depth + 1, redDepth));
    PutU32(entry + 72, LinkBalanced(entries, sorted, middle + 1, high, depth + 1, redDepth));
    entry[67] = depth == redDepth ? 0 : 1; // red 0, black 1
    return sorted[middle];
}

// libgsf links the elements of a storage as one chain of right siblings. Readers walk that chain
// recursively: a storage of a thousand elements is too deep for some, of tens of thousands for
// libgsf itself. So a finished file's sibling trees are linked anew, balanced, in the same order.
bool BalanceDirectory(int fd, uint64_t size) {
    uint8_t header[kHeaderSize];
    const TByteSource source{fd, nullptr, size};
    TDirectory directory;
    if (!source.Read(0, header, sizeof header) ||
        LoadDirectory(source, header, &directory) != TResult::kOk)
        return false;
    std::vector<uint8_t>& entries = directory.entries;
    const size_t entryCount = entries.size() / kEntrySize;
    for (size_t storage = 0; storage < entryCount; ++storage) {
        uint8_t* owner = entries.data() + storage * kEntrySize;
        if (owner[66] != kEntryStorage && owner[66] != kEntryRoot) continue;
        // The elements in order: the tree walked left, self, right.
        std::vector<uint32_t> sorted, stack;
        for (uint32_t at = U32(owner + 76); at != kNoEntry || !stack.empty();) {
            if (at != kNoEntry) {
                if (at >= entryCount || sorted.size() + stack.size() > entryCount) return false;
                stack.push_back(at);
                at = U32(entries.data() + size_t(at) * kEntrySize + 68);
                continue;
            }
            at = stack.back();
            stack.pop_back();
            sorted.push_back(at);
            at = U32(entries.data() + size_t(at) * kEntrySize + 72);
        }
        int full = 0; // the depth of the deepest level that is full
        while ((size_t(2) << full) - 1 <= sorted.size())
            ++full;
        const bool perfect = (size_t(1) << full) - 1 == sorted.size();
        PutU32(owner + 76, LinkBalanced(entries, sorted, 0, sorted.size(), 0, perfect ? -1 : full));
    }
    const size_t sectorSize = size_t(1) << directory.shift;
    for (size_t i = 0; i < directory.sectorOffsets.size(); ++i) {
        int error = 0;
        if (!HostFile::WriteAt(fd, entries.data() + i * sectorSize, int64_t(sectorSize),
                               int64_t(directory.sectorOffsets[i]), &error))
            return false;
    }
    return true;
}

} // namespace

// The bytes of a created stream: in memory, or past kMemoryStreamLimit in an unnamed file.
struct TStreamData {
    std::vector<uint8_t> bytes;
    TOwnedDescriptor spill;
    uint64_t size = 0;

    TResult Spill() {
        int fd = ::open(HostFile::TemporaryFolder().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) {
            // A file system without unnamed files: a named one, removed at once.
            std::string name = HostFile::TemporaryFolder() + "/vorlano-stream-XXXXXX";
            fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd < 0) return ResultFromErrno(errno);
            ::unlink(name.c_str());
        }
        TOwnedDescriptor file(fd);
        if (TResult result = WriteAt(fd, bytes.data(), size_t(size), 0); result != TResult::kOk)
            return result;
        spill = std::move(file);
        std::vector<uint8_t>().swap(bytes);
        return TResult::kOk;
    }

    TResult Resize(uint64_t newSize) {
        if (newSize > kMaxStreamSize) return TResult::kMediumFull;
        if (!spill.Valid() && newSize > kMemoryStreamLimit) {
            if (TResult result = Spill(); result != TResult::kOk) return result;
        }
        if (spill.Valid()) {
            if (::ftruncate(spill.Get(), off_t(newSize)) != 0) return ResultFromErrno(errno);
        } else {
            try {
                bytes.resize(size_t(newSize));
            } catch (const std::bad_alloc&) {
                return TResult::kOutOfMemory;
            }
        }
        size = newSize;
        return TResult::kOk;
    }

    TResult Write(uint64_t position, const uint8_t* buffer, size_t count) {
        if (count == 0) return TResult::kOk;
        if (position > kMaxStreamSize || count > kMaxStreamSize - position)
            return TResult::kMediumFull;
        const uint64_t end = position + count;
        if (end > size) {
            if (TResult result = Resize(end); result != TResult::kOk) return result;
        }
        if (spill.Valid()) return WriteAt(spill.Get(), buffer, count, position);
        std::memcpy(bytes.data() + position, buffer, count);
        return TResult::kOk;
    }

    TResult Read(uint64_t position, uint8_t* buffer, size_t count, size_t* done) {
        *done = 0;
        if (position >= size) return TResult::kOk;
        count = size_t(std::min<uint64_t>(count, size - position));
        if (!spill.Valid()) {
            std::memcpy(buffer, bytes.data() + position, count);
            *done = count;
            return TResult::kOk;
        }
        int error = 0;
        const int64_t got =
            HostFile::ReadAt(spill.Get(), buffer, int64_t(count), int64_t(position), &error);
        if (got < 0) return ResultFromErrno(error);
        *done = size_t(got);
        return TResult::kOk;
    }
};

// An element of a created file's tree.
struct TNode {
    std::u16string name;
    bool isStorage = false;
    TClassId classId{};
    TNode* parent = nullptr;
    std::vector<std::unique_ptr<TNode>> children;
    TStreamData data;
};

// What the storages and streams of one file share: the libgsf reader of a file that is read, or
// the tree, target and held files of a created one.
struct TFileState {
    // Reading.
    GsfInfile* reader = nullptr;
    std::vector<uint8_t> bytes; // the bytes of a file read from memory
    uint64_t fileSize = 0;
    // Creating.
    std::unique_ptr<TNode> root;
    std::vector<std::unique_ptr<TNode>> replaced; // elements replaced while a stream held them
    std::string path;
    std::string tempPath;
    TOwnedDescriptor temp;   // the file the finished tree is written into
    TOwnedDescriptor lock;   // the target, held exclusively until finished
    bool madeTarget = false; // the target did not exist before
    bool finished = false;
    TResult finishResult = TResult::kOk;

    ~TFileState() {
        if (reader != nullptr) g_object_unref(reader);
        if (root != nullptr) Finish();
    }

    TResult Finish();
    void Abandon();
};

struct TAccess {
    static std::shared_ptr<TStorage> MakeStorage(std::shared_ptr<TFileState> file, void* input,
                                                 TNode* node, int depth) {
        std::shared_ptr<TStorage> storage(new TStorage);
        storage->file = std::move(file);
        storage->input = input;
        storage->node = node;
        storage->depth = depth;
        return storage;
    }
    static std::shared_ptr<TStream> MakeStream(std::shared_ptr<TFileState> file, void* input,
                                               TNode* node, bool writable) {
        std::shared_ptr<TStream> stream(new TStream);
        stream->file = std::move(file);
        stream->input = input;
        stream->node = node;
        stream->writable = writable;
        if (input != nullptr) stream->size = uint64_t(gsf_input_size(GSF_INPUT(input)));
        return stream;
    }
};

namespace {

bool WriteChildren(GsfOutfile* parent, TNode& node, std::vector<uint8_t>& chunk);

// Hands one created element to libgsf under parent; chunk carries the bytes of streams.
bool WriteNode(GsfOutfile* parent, TNode& node, std::vector<uint8_t>& chunk) {
    const std::string name = HostText::Utf16ToUtf8(node.name);
    GsfOutput* output = gsf_outfile_new_child(parent, name.c_str(), node.isStorage);
    if (output == nullptr) return false;
    bool ok = true;
    if (node.isStorage) {
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(output), node.classId.data());
        ok = WriteChildren(GSF_OUTFILE(output), node, chunk);
    } else {
        for (uint64_t position = 0; ok && position < node.data.size;) {
            size_t done = 0;
            ok = node.data.Read(position, chunk.data(), chunk.size(), &done) == TResult::kOk &&
                 done > 0 && gsf_output_write(output, done, chunk.data());
            position += done;
        }
    }
    ok = gsf_output_close(output) && ok;
    g_object_unref(output);
    return ok;
}

// libgsf keeps a storage's elements in a list sorted as the format orders names (shorter first,
// then by upper case) and finds each new element's place from the front: elements handed over
// from the last in that order on go to the front at once.
bool WriteChildren(GsfOutfile* parent, TNode& node, std::vector<uint8_t>& chunk) {
    std::vector<TNode*> order;
    order.reserve(node.children.size());
    for (auto& child : node.children)
        order.push_back(child.get());
    std::sort(order.begin(), order.end(), [](const TNode* a, const TNode* b) {
        if (a->name.size() != b->name.size()) return a->name.size() > b->name.size();
        for (size_t i = 0; i < a->name.size(); ++i)
            if (UpperAscii(a->name[i]) != UpperAscii(b->name[i]))
                return UpperAscii(a->name[i]) > UpperAscii(b->name[i]);
        return false;
    });
    for (TNode* child : order)
        if (!WriteNode(parent, *child, chunk)) return false;
    return true;
}

} // namespace

TResult TFileState::Finish() {
    if (finished) return finishResult;
    finished = true;
    FILE* file = ::fdopen(::dup(temp.Get()), "wb");
    if (file == nullptr) {
        finishResult = ResultFromErrno(errno);
        Abandon();
        return finishResult;
    }
    const TComplaintWatch watch;
    GsfOutput* sink = gsf_output_stdio_new_FILE(tempPath.c_str(), file, TRUE);
    GsfOutfile* writer = gsf_outfile_msole_new(sink);
    bool ok = writer != nullptr;
    if (ok) {
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(writer), root->classId.data());
        std::vector<uint8_t> chunk(kCopyChunk);
        ok = WriteChildren(writer, *root, chunk);
        ok = gsf_output_close(GSF_OUTPUT(writer)) && ok;
        g_object_unref(writer);
    }
    // The writer closes its sink when it closes; a sink left open here was never written whole.
    if (!gsf_output_is_closed(sink)) ok = gsf_output_close(sink) && false;
    g_object_unref(sink);
    int error = ok && !watch.Complained() ? 0 : ENOSPC;
    if (std::fflush(file) != 0 && error == 0) error = errno;
    if (error == 0) {
        struct stat info {};
        if (::fstat(temp.Get(), &info) != 0 ||
            !BalanceDirectory(temp.Get(), uint64_t(info.st_size)))
            error = EIO;
    }
    if (::fsync(::fileno(file)) != 0 && error == 0) error = errno;
    if (std::fclose(file) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(tempPath.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        finishResult = ResultFromErrno(error);
        Abandon();
        return finishResult;
    }
    temp.Reset();
    lock.Reset();
    root.reset();
    replaced.clear();
    return TResult::kOk;
}

// A create that failed: the temporary file goes, and the target only when this create made it.
void TFileState::Abandon() {
    ::unlink(tempPath.c_str());
    if (madeTarget) ::unlink(path.c_str());
    temp.Reset();
    lock.Reset();
    root.reset();
    replaced.clear();
}

// ---- TStorage ----

TStorage::~TStorage() {
    if (input != nullptr) g_object_unref(input);
}

bool TStorage::Writable() const {
    return node != nullptr;
}

TResult TStorage::Elements(std::vector<TElement>* elements) {
    elements->clear();
    if (node != nullptr) {
        if (file->finished) return TResult::kReverted;
        for (auto& child : node->children)
            elements->push_back({child->name, child->isStorage, child->data.size});
        return TResult::kOk;
    }
    const TComplaintWatch watch;
    GsfInfile* infile = GSF_INFILE(input);
    const int count = gsf_infile_num_children(infile);
    if (count < 0 || count > kMaxChildCount) return TResult::kDamaged;
    for (int i = 0; i < count; ++i) {
        const char* name = gsf_infile_name_by_index(infile, i);
        GsfInput* child = gsf_infile_child_by_index(infile, i);
        if (name == nullptr || child == nullptr) {
            if (child != nullptr) g_object_unref(child);
            return TResult::kDamaged;
        }
        TElement element;
        element.name = HostText::Utf8ToUtf16(name);
        element.isStorage = gsf_infile_num_children(GSF_INFILE(child)) >= 0;
        if (!element.isStorage) element.size = uint64_t(gsf_input_size(child));
        g_object_unref(child);
        if (element.size > file->fileSize || watch.Complained()) return TResult::kDamaged;
        elements->push_back(std::move(element));
    }
    return TResult::kOk;
}

namespace {

// The child of a created storage with that name, or null.
TNode* FindChild(TNode& node, const std::u16string& name) {
    for (auto& child : node.children)
        if (NamesMatch(child->name, name)) return child.get();
    return nullptr;
}

// The index of the child of a storage that is read with that name, or -1; names holds the
// storage's element names, read here the first time.
int FindChild(GsfInfile* infile, std::vector<std::string>& names, bool& namesRead,
              const std::u16string& name, TResult* result) {
    *result = TResult::kOk;
    if (!namesRead) {
        const int count = gsf_infile_num_children(infile);
        if (count < 0 || count > kMaxChildCount) {
            *result = TResult::kDamaged;
            return -1;
        }
        names.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            const char* childName = gsf_infile_name_by_index(infile, i);
            names.emplace_back(childName != nullptr ? childName : "");
        }
        namesRead = true;
    }
    // libgsf holds names in UTF-8, where ASCII letters stand alone as in UTF-16.
    const std::string wanted = HostText::Utf16ToUtf8(name);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& childName = names[i];
        if (childName.size() != wanted.size()) continue;
        size_t at = 0;
        while (at < wanted.size() && UpperAscii(char16_t(uint8_t(childName[at]))) ==
                                         UpperAscii(char16_t(uint8_t(wanted[at]))))
            ++at;
        if (at == wanted.size()) return int(i);
    }
    *result = TResult::kNotFound;
    return -1;
}

// Opens the child of a storage that is read with that name and kind; it must not complain, and
// a stream must fit in the file.
TResult OpenChild(GsfInfile* infile, std::vector<std::string>& names, bool& namesRead,
                  const std::u16string& name, bool isStorage, uint64_t fileSize, GsfInput** child) {
    *child = nullptr;
    TResult result;
    const int index = FindChild(infile, names, namesRead, name, &result);
    if (index < 0) return result;
    const TComplaintWatch watch;
    GsfInput* found = gsf_infile_child_by_index(infile, index);
    if (found == nullptr) return TResult::kDamaged;
    if ((gsf_infile_num_children(GSF_INFILE(found)) >= 0) != isStorage)
        result = TResult::kNotFound;
    else if (watch.Complained() || (!isStorage && uint64_t(gsf_input_size(found)) > fileSize))
        result = TResult::kDamaged;
    if (result != TResult::kOk) {
        g_object_unref(found);
        return result;
    }
    *child = found;
    return TResult::kOk;
}

} // namespace

TResult TStorage::OpenStorage(const std::u16string& name, std::shared_ptr<TStorage>* storage) {
    storage->reset();
    if (node != nullptr) {
        if (file->finished) return TResult::kReverted;
        TNode* child = FindChild(*node, name);
        if (child == nullptr || !child->isStorage) return TResult::kNotFound;
        *storage = TAccess::MakeStorage(file, nullptr, child, depth + 1);
        return TResult::kOk;
    }
    if (depth + 1 > kMaxStorageDepth) return TResult::kDamaged;
    GsfInput* child;
    if (TResult result = OpenChild(GSF_INFILE(input), childNames, childNamesRead, name, true,
                                   file->fileSize, &child);
        result != TResult::kOk)
        return result;
    *storage = TAccess::MakeStorage(file, child, nullptr, depth + 1);
    return TResult::kOk;
}

TResult TStorage::OpenStream(const std::u16string& name, std::shared_ptr<TStream>* stream) {
    stream->reset();
    if (node != nullptr) {
        if (file->finished) return TResult::kReverted;
        TNode* child = FindChild(*node, name);
        if (child == nullptr || child->isStorage) return TResult::kNotFound;
        *stream = TAccess::MakeStream(file, nullptr, child, false);
        return TResult::kOk;
    }
    GsfInput* child;
    if (TResult result = OpenChild(GSF_INFILE(input), childNames, childNamesRead, name, false,
                                   file->fileSize, &child);
        result != TResult::kOk)
        return result;
    *stream = TAccess::MakeStream(file, child, nullptr, false);
    return TResult::kOk;
}

namespace {

// Makes a new element of node with that name, replacing one of that name; streams still open
// on the replaced one keep it, detached, until the file is finished.
TNode* AddChild(TFileState& file, TNode& node, const std::u16string& name, bool isStorage) {
    auto child = std::make_unique<TNode>();
    child->name = name;
    child->isStorage = isStorage;
    child->parent = &node;
    TNode* made = child.get();
    for (auto& existing : node.children)
        if (NamesMatch(existing->name, name)) {
            existing->parent = nullptr;
            file.replaced.push_back(std::move(existing));
            existing = std::move(child);
            return made;
        }
    node.children.push_back(std::move(child));
    return made;
}

} // namespace

TResult TStorage::CreateStorage(const std::u16string& name, std::shared_ptr<TStorage>* storage) {
    storage->reset();
    if (node == nullptr) return TResult::kAccessDenied;
    if (file->finished) return TResult::kReverted;
    if (!ValidName(name)) return TResult::kInvalidName;
    try {
        *storage =
            TAccess::MakeStorage(file, nullptr, AddChild(*file, *node, name, true), depth + 1);
    } catch (const std::bad_alloc&) {
        return TResult::kOutOfMemory;
    }
    return TResult::kOk;
}

TResult TStorage::CreateStream(const std::u16string& name, std::shared_ptr<TStream>* stream) {
    stream->reset();
    if (node == nullptr) return TResult::kAccessDenied;
    if (file->finished) return TResult::kReverted;
    if (!ValidName(name)) return TResult::kInvalidName;
    try {
        *stream = TAccess::MakeStream(file, nullptr, AddChild(*file, *node, name, false), true);
    } catch (const std::bad_alloc&) {
        return TResult::kOutOfMemory;
    }
    return TResult::kOk;
}

TClassId TStorage::ClassId() const {
    TClassId classId{};
    if (node != nullptr) return node->classId;
    if (!gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(input), classId.data())) classId = {};
    return classId;
}

TResult TStorage::SetClassId(const TClassId& classId) {
    if (node == nullptr) return TResult::kAccessDenied;
    if (file->finished) return TResult::kReverted;
    node->classId = classId;
    return TResult::kOk;
}

namespace {

TResult CopyStream(TStream& source, TStream& target) {
    std::vector<uint8_t> chunk(kCopyChunk);
    for (uint64_t position = 0; position < source.Size();) {
        size_t done = 0;
        if (TResult result = source.Read(position, chunk.data(), chunk.size(), &done);
            result != TResult::kOk)
            return result;
        if (done == 0) return TResult::kDamaged;
        if (TResult result = target.Write(position, chunk.data(), done); result != TResult::kOk)
            return result;
        position += done;
    }
    return TResult::kOk;
}

} // namespace

TResult TStorage::CopyTo(TStorage& target) {
    if (target.node == nullptr) return TResult::kAccessDenied;
    if (target.file->finished || (node != nullptr && file->finished)) return TResult::kReverted;
    // A storage copied into itself or one of its own elements would never end.
    for (TNode* above = target.node; above != nullptr && node != nullptr; above = above->parent)
        if (above == node) return TResult::kAccessDenied;
    std::vector<TElement> elements;
    if (TResult result = Elements(&elements); result != TResult::kOk) return result;
    for (const TElement& element : elements) {
        TResult result;
        if (element.isStorage) {
            std::shared_ptr<TStorage> from, to;
            result = OpenStorage(element.name, &from);
            if (result == TResult::kOk && target.OpenStorage(element.name, &to) != TResult::kOk)
                result = target.CreateStorage(element.name, &to);
            if (result == TResult::kOk) result = from->CopyTo(*to);
        } else {
            std::shared_ptr<TStream> from, to;
            result = OpenStream(element.name, &from);
            if (result == TResult::kOk) result = target.CreateStream(element.name, &to);
            if (result == TResult::kOk) result = CopyStream(*from, *to);
        }
        if (result != TResult::kOk) return result;
    }
    return target.SetClassId(ClassId());
}

TResult TStorage::Finish() {
    if (node == nullptr) return TResult::kOk;
    return file->Finish();
}

// ---- TStream ----

TStream::~TStream() {
    if (input != nullptr) g_object_unref(input);
}

bool TStream::Writable() const {
    return writable;
}

uint64_t TStream::Size() const {
    return node != nullptr ? node->data.size : size;
}

TResult TStream::Read(uint64_t position, void* buffer, size_t count, size_t* done) {
    *done = 0;
    if (node != nullptr) {
        if (file->finished) return TResult::kReverted;
        return node->data.Read(position, static_cast<uint8_t*>(buffer), count, done);
    }
    if (position >= size) return TResult::kOk;
    count = size_t(std::min<uint64_t>(count, size - position));
    const TComplaintWatch watch;
    GsfInput* stream = GSF_INPUT(input);
    // libgsf's seek answers true when it fails.
    if (gsf_input_seek(stream, gsf_off_t(position), G_SEEK_SET)) return TResult::kDamaged;
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (*done < count) {
        const size_t part = std::min(count - *done, kCopyChunk);
        if (gsf_input_read(stream, part, bytes + *done) == nullptr) return TResult::kDamaged;
        *done += part;
    }
    if (watch.Complained()) {
        *done = 0;
        return TResult::kDamaged;
    }
    return TResult::kOk;
}

TResult TStream::Write(uint64_t position, const void* buffer, size_t count) {
    if (!writable) return TResult::kAccessDenied;
    if (file->finished) return TResult::kReverted;
    return node->data.Write(position, static_cast<const uint8_t*>(buffer), count);
}

TResult TStream::SetSize(uint64_t newSize) {
    if (!writable) return TResult::kAccessDenied;
    if (file->finished) return TResult::kReverted;
    return node->data.Resize(newSize);
}

// ---- Opening and creating ----

namespace {

// Answers the root of a file that libgsf reads from input (whose reference it takes).
TResult OpenReader(std::shared_ptr<TFileState> state, GsfInput* input,
                   std::shared_ptr<TStorage>* root) {
    const TComplaintWatch watch;
    GError* error = nullptr;
    GsfInfile* reader = gsf_infile_msole_new(input, &error);
    g_object_unref(input);
    if (error != nullptr) g_error_free(error);
    if (reader != nullptr && watch.Complained()) {
        g_object_unref(reader);
        reader = nullptr;
    }
    if (reader == nullptr) return TResult::kDamaged;
    state->reader = reader;
    g_object_ref(reader);
    *root = TAccess::MakeStorage(std::move(state), reader, nullptr, 0);
    return TResult::kOk;
}

bool HasSignature(const uint8_t* header, uint64_t size) {
    return size >= kHeaderSize && std::memcmp(header, kSignature, sizeof kSignature) == 0;
}

} // namespace

TResult OpenFile(const std::string& path, std::shared_ptr<TStorage>* root) {
    root->reset();
    InitLibrary();
    TOwnedDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) return ResultFromErrno(errno);
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) return ResultFromErrno(errno);
    if (S_ISDIR(info.st_mode)) return TResult::kAccessDenied;
    if (!S_ISREG(info.st_mode)) return TResult::kNotCompoundFile;
    if (::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? TResult::kSharingViolation : ResultFromErrno(errno);
    uint8_t header[kHeaderSize];
    int error = 0;
    const int64_t got = HostFile::ReadAt(fd.Get(), header, sizeof header, 0, &error);
    if (got < 0) return ResultFromErrno(error);
    if (!HasSignature(header, uint64_t(got))) return TResult::kNotCompoundFile;
    if (TResult checked = CheckDirectory({fd.Get(), nullptr, uint64_t(info.st_size)}, header);
        checked != TResult::kOk)
        return checked;
    FILE* stdioFile = ::fdopen(::dup(fd.Get()), "rb");
    if (stdioFile == nullptr) return ResultFromErrno(errno);
    GsfInput* input = gsf_input_stdio_new_FILE(path.c_str(), stdioFile, FALSE);
    if (input == nullptr) {
        std::fclose(stdioFile);
        return TResult::kDamaged;
    }
    auto state = std::make_shared<TFileState>();
    state->fileSize = uint64_t(info.st_size);
    state->lock = std::move(fd);
    return OpenReader(std::move(state), input, root);
}

TResult OpenBytes(const uint8_t* bytes, size_t size, std::shared_ptr<TStorage>* root) {
    root->reset();
    InitLibrary();
    if (!HasSignature(bytes, size)) return TResult::kNotCompoundFile;
    if (TResult checked = CheckDirectory({-1, bytes, size}, bytes); checked != TResult::kOk)
        return checked;
    auto state = std::make_shared<TFileState>();
    try {
        state->bytes.assign(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        return TResult::kOutOfMemory;
    }
    state->fileSize = size;
    GsfInput* input = gsf_input_memory_new(state->bytes.data(), gsf_off_t(size), FALSE);
    if (input == nullptr) return TResult::kOutOfMemory;
    return OpenReader(std::move(state), input, root);
}

TResult CreateFile(const std::string& path, std::shared_ptr<TStorage>* root) {
    root->reset();
    InitLibrary();
    if (path.empty()) return TResult::kNotFound;
    auto state = std::make_shared<TFileState>();
    state->path = path;
    // The target is held exclusively from now on, so that nobody reads it half replaced.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        state->madeTarget = true;
    } else if (errno == EEXIST) {
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    }
    if (fd < 0) return ResultFromErrno(errno);
    state->lock.Reset(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const TResult result =
            errno == EWOULDBLOCK ? TResult::kSharingViolation : ResultFromErrno(errno);
        state->lock.Reset();
        if (state->madeTarget) ::unlink(path.c_str());
        return result;
    }
    struct stat info {};
    ::fstat(fd, &info);
    // The finished file is written beside the target and renamed over it.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    state->tempPath = folder + "/." + base + ".XXXXXX";
    const int temp = ::mkostemp(state->tempPath.data(), O_CLOEXEC);
    if (temp < 0) {
        const TResult result = ResultFromErrno(errno);
        state->tempPath.clear();
        state->lock.Reset();
        if (state->madeTarget) ::unlink(path.c_str());
        return result;
    }
    state->temp.Reset(temp);
    // The new file keeps the permissions of the one it replaces.
    ::fchmod(temp, info.st_mode & 07777);
    try {
        state->root = std::make_unique<TNode>();
        state->root->isStorage = true;
    } catch (const std::bad_alloc&) {
        state->Abandon();
        return TResult::kOutOfMemory;
    }
    TNode* node = state->root.get();
    *root = TAccess::MakeStorage(std::move(state), nullptr, node, 0);
    return TResult::kOk;
}

const char* ResultName(TResult result) {
    switch (result) {
    case TResult::kOk:
        return "ok";
    case TResult::kNotFound:
        return "not found";
    case TResult::kAccessDenied:
        return "access denied";
    case TResult::kTooManyOpenFiles:
        return "too many open files";
    case TResult::kOutOfMemory:
        return "out of memory";
    case TResult::kSharingViolation:
        return "sharing violation";
    case TResult::kNotCompoundFile:
        return "not a compound file";
    case TResult::kDamaged:
        return "damaged";
    case TResult::kInvalidName:
        return "invalid name";
    case TResult::kMediumFull:
        return "medium full";
    case TResult::kReverted:
        return "reverted";
    }
    return "unknown";
}

} // namespace HostCompound
