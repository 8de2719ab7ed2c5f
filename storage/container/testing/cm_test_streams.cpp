/*
 * Implements the handlers through which the container library allocates memory, reports errors and
 * reaches its storage, backed by in-memory files, stdio files or container values. NewSession ties
 * a metahandler to each type name; a metahandler maps an operation name to a routine, mostly
 * through the table in StreamOp, with a few answered beforehand to vary labels or number order. An
 * open routine returns a Stream, which the library passes back as the refcon of the later calls
 * until Close deletes it. Allocation totals, logged errors, the write countdown and registered
 * targets are process-wide, so they carry over from one session to the next.
 */
#include "storage/container/testing/cm_test_streams.h"

#include "storage/container/cm_byte_order.h"

#include <csignal>
#include <cstdio>
#include <map>
#include <cstdlib>
#include <cstring>

namespace cmtest {

namespace {

// Report appends to both vectors together, so entry i of numbers belongs with entry i of contexts.
ErrorLog gErrors;
// Zero means no limit.
uint64_t gLimit = 0;
uint64_t gLive = 0;
// Zero disarms the kill, and gWrites advances only while this is nonzero.
uint64_t gKillAtWrite = 0;
uint64_t gWrites = 0;

// The header is wider than a size_t so that the pointer handed out keeps 16-byte alignment when
// malloc provides it.
constexpr size_t kHeader = 16; // allocation size kept in front of each block

// Stores the requested size in the header so that Free can subtract the same amount. The limit
// counts requested bytes without headers: with a limit of 1000 and 900 live, a request for 200
// gets null while one for 100 succeeds.
void* Alloc(size_t size, CMRefCon) {
    if (gLimit && gLive + size > gLimit) return nullptr;
    auto* p = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!p) return nullptr;
    std::memcpy(p, &size, sizeof size);
    gLive += size;
    return p + kHeader;
}

// Accepts only null or a pointer that Alloc returned, since it steps back over the header to find
// both the size and the address malloc gave.
void Free(void* pointer, CMRefCon) {
    if (!pointer) return;
    auto* p = static_cast<unsigned char*>(pointer) - kHeader;
    size_t size;
    std::memcpy(&size, p, sizeof size);
    gLive -= size;
    std::free(p);
}

void Report(CMRefCon context, CMErrorNbr number, const void*) {
    gErrors.numbers.push_back(number);
    gErrors.contexts.push_back(context);
}

CMHandlerAddr SessionMeta(const char* op) {
    if (!std::strcmp(op, kCMAllocMemoryOp)) return reinterpret_cast<CMHandlerAddr>(&Alloc);
    if (!std::strcmp(op, kCMFreeMemoryOp)) return reinterpret_cast<CMHandlerAddr>(&Free);
    if (!std::strcmp(op, kCMReportErrorOp)) return reinterpret_cast<CMHandlerAddr>(&Report);
    return nullptr;
}

// One open stream: a memory file or a plain file, and the position.
struct Stream {
    // The open routines set exactly one of memory, value and file, and the other routines pick
    // their branch by testing which is set. None of the Stream's pointers owns its object except
    // file, which Close closes.
    MemoryFile* memory = nullptr;
    CMValue value = nullptr;
    FILE* file = nullptr;
    uint64_t position = 0;
    // Where the FILE stands and what it did last: a seek is needed only when the position
    // differs or the direction changes.
    uint64_t filePosition = 0;
    // False forces a seek at the next transfer; it starts false and is cleared whenever the FILE
    // moves without filePosition following.
    bool fileKnown = false;
    bool lastWrite = false;
};

// C requires a flush or a positioning call when an update stream turns from writing to reading,
// and a positioning call in the other direction unless the read met end of file. Seeking on each
// change of direction meets both, while runs of adjacent transfers the same way skip the seek.
bool PlaceFile(Stream* s, bool write) {
    if (s->fileKnown && s->filePosition == s->position && s->lastWrite == write) return true;
    if (std::fseek(s->file, long(s->position), SEEK_SET) != 0) return false;
    s->fileKnown = true;
    s->filePosition = s->position;
    s->lastWrite = write;
    return true;
}

// For a memory file the size includes the virtual prefix, which has no stored bytes. For a plain
// file this moves the FILE to its end but leaves the stream's own position alone, so the next
// transfer must seek back.
uint64_t SizeOf(Stream* s) {
    if (s->value) return CMGetValueSize(s->value);
    if (s->memory) return s->memory->virtualPrefix + s->memory->bytes.size();
    // Pushes buffered writes out before the end is measured.
    std::fflush(s->file);
    s->fileKnown = false;
    std::fseek(s->file, 0, SEEK_END);
    return uint64_t(std::ftell(s->file));
}

// Each open gives a separate position over the same MemoryFile, so several streams can share its
// bytes. Only the exact mode "wb+" empties it, and virtualPrefix is kept even then. openCount
// rises here and falls in Close, which lets a test check that streams were closed.
CMRefCon OpenMemory(CMRefCon reference, const char* mode) {
    auto* file = static_cast<MemoryFile*>(reference);
    if (!file) return nullptr;
    if (!std::strcmp(mode, "wb+")) file->bytes.clear();
    ++file->openCount;
    auto* s = new Stream;
    s->memory = file;
    return s;
}

// The mode is ignored: the value's data is kept whatever the library asks for.
CMRefCon OpenValue(CMRefCon reference, const char*) {
    auto value = static_cast<CMValue>(reference);
    if (!value) return nullptr;
    auto* s = new Stream;
    s->value = value;
    return s;
}

// Gives null for a stream that was not opened on a value.
CMValue ParentValue(CMRefCon stream) {
    return static_cast<Stream*>(stream)->value;
}

CMRefCon OpenPlain(CMRefCon reference, const char* mode) {
    auto* path = static_cast<const char*>(reference);
    FILE* f = path ? std::fopen(path, mode) : nullptr;
    if (!f) return nullptr;
    auto* s = new Stream;
    s->file = f;
    return s;
}

void Close(CMRefCon stream) {
    auto* s = static_cast<Stream*>(stream);
    if (s->memory) --s->memory->openCount;
    if (s->file) std::fclose(s->file);
    delete s;
}

// Memory and value streams have no stdio buffer here, so there is nothing to do for them and zero
// reports success.
int Flush(CMRefCon stream) {
    auto* s = static_cast<Stream*>(stream);
    return s->file ? std::fflush(s->file) : 0;
}

// With origin 2 the offset counts backwards from the end: size 100 and offset 24 give position 76.
// Nothing is sought yet; plain files are moved by PlaceFile at the next transfer.
int SetPos(CMRefCon stream, CMSize offset, int origin) {
    auto* s = static_cast<Stream*>(stream);
    s->position = origin == 2 ? SizeOf(s) - offset : offset;
    return 0;
}

CMSize GetPos(CMRefCon stream) {
    return CMSize(static_cast<Stream*>(stream)->position);
}

// Returns whole elements, though the position advances by bytes: 10 bytes got with elements of 4
// return 2 and move the position by 10. The divisor falls back to 1 so that an element size of
// zero cannot divide by zero.
CMSize Read(CMRefCon stream, void* buffer, CMSize elementSize, CMSize count) {
    auto* s = static_cast<Stream*>(stream);
    uint64_t want = uint64_t(elementSize) * count;
    if (s->value) {
        CMSize got = CMReadValueData(s->value, buffer, CMSize(s->position), CMSize(want));
        s->position += got;
        return CMSize(got / (elementSize ? elementSize : 1));
    }
    if (s->file) {
        if (!PlaceFile(s, false)) return 0;
        size_t got = std::fread(buffer, 1, want, s->file);
        s->position += got;
        s->filePosition = s->position;
        // A short read may have hit the end or an error, so the next transfer seeks afresh, which
        // also clears the end-of-file indicator.
        if (got != want) s->fileKnown = false;
        return CMSize(got / (elementSize ? elementSize : 1));
    }
    MemoryFile* m = s->memory;
    uint64_t size = SizeOf(s);
    // Reading at or past the end yields nothing; testing this first keeps the unsigned subtraction
    // from wrapping.
    uint64_t n = s->position >= size ? 0 : std::min<uint64_t>(want, size - s->position);
    auto* out = static_cast<unsigned char*>(buffer);
    for (uint64_t i = 0; i < n; ++i) {
        uint64_t at = s->position + i;
        // Prefix bytes read as zero. With a prefix of 100 and 10 stored bytes, reading 10 at
        // position 95 gives five zeros and then bytes[0] to bytes[4].
        out[i] = at < m->virtualPrefix ? 0 : m->bytes[at - m->virtualPrefix];
    }
    s->position += n;
    return CMSize(n / (elementSize ? elementSize : 1));
}

// The three kinds treat gaps differently: a value refuses a write that starts beyond its end,
// while a memory file fills the gap with zeros.
CMSize Write(CMRefCon stream, const void* buffer, CMSize elementSize, CMSize count) {
    auto* s = static_cast<Stream*>(stream);
    uint64_t n = uint64_t(elementSize) * count;
    if (s->value) {
        if (s->position > SizeOf(s)) return 0;
        CMSize put = CMWriteValueData(s->value, buffer, CMSize(s->position), CMSize(n));
        s->position += put;
        return CMSize(put / (elementSize ? elementSize : 1));
    }
    if (s->file) {
        // A process that is to die at its n-th write dies before making it; what the stream
        // buffers is lost with it, as when the program is killed.
        if (gKillAtWrite && ++gWrites >= gKillAtWrite) raise(SIGKILL);
        if (!PlaceFile(s, true)) return 0;
        size_t put = std::fwrite(buffer, 1, n, s->file);
        s->position += put;
        s->filePosition = s->position;
        if (put != n) s->fileKnown = false;
        return CMSize(put / (elementSize ? elementSize : 1));
    }
    MemoryFile* m = s->memory;
    if (m->failWrites) return 0;
    // The prefix has no storage behind it, so a write that starts inside it is refused whole, even
    // if it would run on into the stored bytes.
    if (s->position < m->virtualPrefix) return 0;
    uint64_t at = s->position - m->virtualPrefix;
    // The vector only grows here; overwriting the middle leaves its length alone. With a prefix of
    // 100, writing 8 bytes at position 104 gives at = 4, so at least 12 bytes must be stored.
    if (at + n > m->bytes.size()) m->bytes.resize(at + n);
    std::memcpy(m->bytes.data() + at, buffer, n);
    s->position += n;
    return count;
}

// Leaves the stream position where it was, even if that is now past the end.
CMBoolean Truncate(CMRefCon stream, CMSize size) {
    auto* s = static_cast<Stream*>(stream);
    if (s->value) {
        uint64_t now = SizeOf(s);
        // Cutting a value of 100 bytes to 60 deletes 40 bytes from offset 60. A value is never
        // extended, so asking for more than it holds makes the comparison below return false.
        if (size < now) CMDeleteValueData(s->value, size, CMSize(now - size));
        return SizeOf(s) == size;
    }
    if (s->file) {
        // Buffered writes must reach the file before the cut, or a later flush could put them back
        // beyond the new end.
        std::fflush(s->file);
        s->fileKnown = false;
        return ftruncate(fileno(s->file), off_t(size)) == 0;
    }
    MemoryFile* m = s->memory;
    if (size < m->virtualPrefix) return 0;
    // Resizing can also lengthen the file, with zeros.
    m->bytes.resize(size - m->virtualPrefix);
    return 1;
}

CMSize Size(CMRefCon stream) {
    return CMSize(SizeOf(static_cast<Stream*>(stream)));
}

// Takes the label from the last kCMLabelSize bytes. A stream too short to hold one passes zeros to
// the parser instead of stray memory. The stream position is moved and not restored.
void ReadLabel(CMRefCon stream, unsigned char magic[8], CMContainerFlags* flags,
               uint16_t* bufferSizeKB, uint16_t* major, uint16_t* minor, CMSize* tocOffset,
               CMSize* tocSize) {
    auto* s = static_cast<Stream*>(stream);
    unsigned char label[kCMLabelSize] = {};
    uint64_t size = SizeOf(s);
    if (size >= kCMLabelSize) {
        SetPos(stream, CMSize(size - kCMLabelSize), 0);
        Read(stream, label, 1, kCMLabelSize);
    }
    CMParseLabel(label, magic, flags, bufferSizeKB, major, minor, tocOffset, tocSize);
}

// Appends the label at the current end, whatever the position was, and leaves the position after
// it.
void WriteLabel(CMRefCon stream, const unsigned char magic[8], CMContainerFlags flags,
                uint16_t bufferSizeKB, uint16_t major, uint16_t minor, CMSize tocOffset,
                CMSize tocSize) {
    auto* s = static_cast<Stream*>(stream);
    unsigned char label[kCMLabelSize];
    CMFormatLabel(label, magic, flags, bufferSizeKB, major, minor, tocOffset, tocSize);
    SetPos(stream, CMSize(SizeOf(s)), 0);
    Write(stream, label, 1, kCMLabelSize);
}

const char* ContainerName(CMRefCon) {
    return "test container";
}

// A function-local static is built at first use, so registration works even from another file's
// static initializers. The map does not own the files: each must outlive its registration.
std::map<std::string, MemoryFile*>& Targets() {
    static std::map<std::string, MemoryFile*> targets;
    return targets;
}

// The target of an update layer: the reference is the layer's target-reference value, whose
// data is the name under which the target was registered.
CMRefCon OpenTarget(CMRefCon reference, const char* mode) {
    auto value = static_cast<CMValue>(reference);
    // A value that carries a label is itself the target and is opened in place; otherwise its data
    // is a name to look up.
    if (CMValueHasLabel(value)) return OpenValue(value, mode);
    CMSize size = CMGetValueSize(value);
    // The bound keeps a damaged or unrelated value from causing a huge string allocation.
    if (size == 0 || size > 4096) return nullptr;
    std::string name(size, '\0');
    CMReadValueData(value, name.data(), 0, size);
    auto it = Targets().find(name);
    return it == Targets().end() ? nullptr : OpenMemory(it->second, mode);
}

CMType TargetType(CMRefCon, CMContainer container) {
    return CMDeclareType(container, kTargetReferenceType);
}

// Stores the name without its terminating zero, because OpenTarget takes the value's whole size as
// the name. "base" is stored as 4 bytes; a fifth zero byte would make the lookup miss.
CMBoolean NewTargetReference(CMValue value, CMType, CMRefCon argument) {
    auto name = static_cast<const char*>(argument);
    if (!name) return 0;
    return CMWriteValueData(value, name, 0, CMSize(std::strlen(name))) == std::strlen(name);
}

CMHandlerAddr TargetTypeMeta(const char* op) {
    return std::strcmp(op, kCMNewValueOp) ? nullptr
                                          : reinterpret_cast<CMHandlerAddr>(&NewTargetReference);
}

// Numbers high byte first, as the library's own routines convert them.
void OwnExtract(CMRefCon, const void* buffer, int size, void* value) {
    auto* p = static_cast<const unsigned char*>(buffer);
    switch (size) {
    case 1:
        *static_cast<uint8_t*>(value) = p[0];
        break;
    case 2:
        *static_cast<uint16_t*>(value) = cm::GetHighFirst16(p);
        break;
    case 4:
        *static_cast<uint32_t*>(value) = cm::GetHighFirst32(p);
        break;
    case -1:
    case -2:
    case -4:
        std::memcpy(value, p, size_t(-size));
        break;
    default:
        break;
    }
}

void OwnFormat(CMRefCon, void* buffer, int size, const void* value) {
    auto* p = static_cast<unsigned char*>(buffer);
    switch (size) {
    case 1:
        p[0] = *static_cast<const uint8_t*>(value);
        break;
    case 2:
        cm::PutHighFirst16(p, *static_cast<const uint16_t*>(value));
        break;
    case 4:
        cm::PutHighFirst32(p, *static_cast<const uint32_t*>(value));
        break;
    case -1:
    case -2:
    case -4:
        std::memcpy(p, value, size_t(-size));
        break;
    default:
        break;
    }
}

// Only the open routine differs between the stream kinds, so it is passed in; the rest branch on
// the Stream they receive. An unlisted operation gets null. Routines are cast to one common
// pointer type, so the compiler no longer checks that a signature matches what the library calls.
CMHandlerAddr StreamOp(const char* op, CMHandlerAddr open) {
    struct Entry {
        const char* name;
        CMHandlerAddr routine;
    };
    const Entry table[] = {
        {kCMOpenStreamOp, open},
        {kCMCloseStreamOp, reinterpret_cast<CMHandlerAddr>(&Close)},
        {kCMFlushStreamOp, reinterpret_cast<CMHandlerAddr>(&Flush)},
        {kCMSetPosStreamOp, reinterpret_cast<CMHandlerAddr>(&SetPos)},
        {kCMGetPosStreamOp, reinterpret_cast<CMHandlerAddr>(&GetPos)},
        {kCMReadStreamOp, reinterpret_cast<CMHandlerAddr>(&Read)},
        {kCMWriteStreamOp, reinterpret_cast<CMHandlerAddr>(&Write)},
        {kCMTruncateStreamOp, reinterpret_cast<CMHandlerAddr>(&Truncate)},
        {kCMSizeStreamOp, reinterpret_cast<CMHandlerAddr>(&Size)},
        {kCMReadLabelOp, reinterpret_cast<CMHandlerAddr>(&ReadLabel)},
        {kCMWriteLabelOp, reinterpret_cast<CMHandlerAddr>(&WriteLabel)},
        {kCMContainerNameOp, reinterpret_cast<CMHandlerAddr>(&ContainerName)},
        {kCMTargetTypeOp, reinterpret_cast<CMHandlerAddr>(&TargetType)},
        {kCMExtractDataOp, reinterpret_cast<CMHandlerAddr>(&CMExtractHighByteFirst)},
        {kCMFormatDataOp, reinterpret_cast<CMHandlerAddr>(&CMFormatHighByteFirst)},
    };
    for (const Entry& e : table)
        if (!std::strcmp(op, e.name)) return e.routine;
    return nullptr;
}

CMHandlerAddr MemoryMeta(const char* op) {
    return StreamOp(op, reinterpret_cast<CMHandlerAddr>(&OpenMemory));
}

CMHandlerAddr PlainMeta(const char* op) {
    return StreamOp(op, reinterpret_cast<CMHandlerAddr>(&OpenPlain));
}

// Numbers low byte first; raw fields copied.
void ExtractLowFirst(CMRefCon, const void* buffer, int size, void* value) {
    auto* p = static_cast<const unsigned char*>(buffer);
    uint32_t n = 0;
    for (int i = size > 0 ? size - 1 : -1; i >= 0; --i)
        n = n << 8 | p[i];
    if (size == 1)
        *static_cast<uint8_t*>(value) = uint8_t(n);
    else if (size == 2)
        *static_cast<uint16_t*>(value) = uint16_t(n);
    else if (size == 4)
        *static_cast<uint32_t*>(value) = n;
    else
        std::memcpy(value, p, size_t(-size));
}

// The inverse of ExtractLowFirst: 0x1234 with size 2 writes 34 and then 12.
void FormatLowFirst(CMRefCon, void* buffer, int size, const void* value) {
    auto* p = static_cast<unsigned char*>(buffer);
    uint32_t n = size == 1   ? *static_cast<const uint8_t*>(value)
                 : size == 2 ? *static_cast<const uint16_t*>(value)
                 : size == 4 ? *static_cast<const uint32_t*>(value)
                             : 0;
    if (size < 0) {
        std::memcpy(p, value, size_t(-size));
        return;
    }
    for (int i = 0; i < size; ++i)
        p[i] = uint8_t(n >> (8 * i));
}

// A plain file that keeps a copy of the label at offset 4, inside the 32 bytes that a new
// container reserves at its start, as the document files do: the end label is read when it is
// there, else the copy.
void ReadLabelOrCopy(CMRefCon stream, unsigned char magic[8], CMContainerFlags* flags,
                     uint16_t* bufferSizeKB, uint16_t* major, uint16_t* minor, CMSize* tocOffset,
                     CMSize* tocSize) {
    // Fills the outputs first, so if no copy can be read the caller still has what the end label
    // gave.
    ReadLabel(stream, magic, flags, bufferSizeKB, major, minor, tocOffset, tocSize);
    static const unsigned char kMagic[8] = {0xA4, 0x43, 0x4D, 0xA5, 0x48, 0x64, 0x72, 0xD7};
    // The magic decides whether the end label counts as present. The size test keeps a file too
    // short for the copy from being read at offset 4.
    if (std::memcmp(magic, kMagic, 8) == 0 || SizeOf(static_cast<Stream*>(stream)) < 28) return;
    unsigned char label[kCMLabelSize];
    SetPos(stream, 4, 0);
    if (Read(stream, label, 1, kCMLabelSize) != kCMLabelSize) return;
    CMParseLabel(label, magic, flags, bufferSizeKB, major, minor, tocOffset, tocSize);
}

// The copy is flushed before the end label is written, so a kill at the end label's write still
// leaves the copy in the file for ReadLabelOrCopy. The two labels count as two writes towards
// KillAtPlainFileWrite.
void WriteLabelAndCopy(CMRefCon stream, const unsigned char magic[8], CMContainerFlags flags,
                       uint16_t bufferSizeKB, uint16_t major, uint16_t minor, CMSize tocOffset,
                       CMSize tocSize) {
    unsigned char label[kCMLabelSize];
    CMFormatLabel(label, magic, flags, bufferSizeKB, major, minor, tocOffset, tocSize);
    SetPos(stream, 4, 0);
    Write(stream, label, 1, kCMLabelSize);
    Flush(stream);
    WriteLabel(stream, magic, flags, bufferSizeKB, major, minor, tocOffset, tocSize);
}

// The replaced label operations must be answered before StreamOp is asked, since its table has
// entries of its own for them.
CMHandlerAddr PlainCopyMeta(const char* op) {
    if (!std::strcmp(op, kCMReadLabelOp)) return reinterpret_cast<CMHandlerAddr>(&ReadLabelOrCopy);
    if (!std::strcmp(op, kCMWriteLabelOp))
        return reinterpret_cast<CMHandlerAddr>(&WriteLabelAndCopy);
    return StreamOp(op, reinterpret_cast<CMHandlerAddr>(&OpenPlain));
}

CMHandlerAddr MemoryLowFirstMeta(const char* op) {
    if (!std::strcmp(op, kCMExtractDataOp))
        return reinterpret_cast<CMHandlerAddr>(&ExtractLowFirst);
    if (!std::strcmp(op, kCMFormatDataOp)) return reinterpret_cast<CMHandlerAddr>(&FormatLowFirst);
    return StreamOp(op, reinterpret_cast<CMHandlerAddr>(&OpenMemory));
}

// Uses this file's own high-byte-first routines in place of the library's, which exercises the
// handler route with the same byte order as MemoryMeta.
CMHandlerAddr MemoryOwnNumbersMeta(const char* op) {
    if (!std::strcmp(op, kCMExtractDataOp)) return reinterpret_cast<CMHandlerAddr>(&OwnExtract);
    if (!std::strcmp(op, kCMFormatDataOp)) return reinterpret_cast<CMHandlerAddr>(&OwnFormat);
    return StreamOp(op, reinterpret_cast<CMHandlerAddr>(&OpenMemory));
}

// The parent-value operation is offered only here, as only these streams hold a value from the
// start.
CMHandlerAddr ValueMeta(const char* op) {
    if (!std::strcmp(op, kCMParentValueOp)) return reinterpret_cast<CMHandlerAddr>(&ParentValue);
    return StreamOp(op, reinterpret_cast<CMHandlerAddr>(&OpenValue));
}

CMHandlerAddr TargetMeta(const char* op) {
    return StreamOp(op, reinterpret_cast<CMHandlerAddr>(&OpenTarget));
}

} // namespace

// Returns the live log by reference, so a caller can also clear it between tests.
ErrorLog& Errors() {
    return gErrors;
}
// A null file removes the name, so the map never holds a null and OpenTarget can open whatever it
// finds.
void RegisterTarget(const std::string& name, MemoryFile* file) {
    if (file)
        Targets()[name] = file;
    else
        Targets().erase(name);
}
void SetAllocationLimit(uint64_t bytes) {
    gLimit = bytes;
}
uint64_t LiveAllocatedBytes() {
    return gLive;
}
// Restarts the count, so n is counted from this call: 1 kills at the very next plain-file write,
// and 0 turns the kill off.
void KillAtPlainFileWrite(uint64_t n) {
    gKillAtWrite = n;
    gWrites = 0;
}
CMMetaHandler SessionMetaHandler() {
    return &SessionMeta;
}
CMMetaHandler MemoryMetaHandler() {
    return &MemoryMeta;
}
CMMetaHandler PlainFileMetaHandler() {
    return &PlainMeta;
}

// Returns null if the session cannot be created, for example when the allocation limit is too low.
// The globals are not reset, so a limit or an armed kill set earlier applies to this session too.
CMSession NewSession() {
    CMSession s = CMCreateSession(&SessionMeta, nullptr);
    if (!s) return nullptr;
    CMInstallMetaHandler(s, kMemoryType, &MemoryMeta);
    CMInstallMetaHandler(s, kPlainFileType, &PlainMeta);
    CMInstallMetaHandler(s, kPlainFileCopyType, &PlainCopyMeta);
    CMInstallMetaHandler(s, kValueStreamType, &ValueMeta);
    CMInstallMetaHandler(s, kMemoryLowFirstType, &MemoryLowFirstMeta);
    CMInstallMetaHandler(s, kMemoryOwnNumbersType, &MemoryOwnNumbersMeta);
    // Installed under the library's own type name, so that the library finds these handlers when
    // it opens the target of an update layer.
    CMInstallMetaHandler(s, kCMTargetHandlersTypeName, &TargetMeta);
    CMInstallMetaHandler(s, kTargetReferenceType, &TargetTypeMeta);
    return s;
}

} // namespace cmtest
