#include "indexfilter/document_text.h"

#include "host/kernel/task_memory.h"

#include <cstring>
#include <string_view>

namespace {

// The container label of a document file: the document type, the label's 24 bytes, 4 more.
constexpr uint32_t kDocumentHeaderSize = 32;
constexpr uint32_t kLabelOffset = 4;
constexpr unsigned char kContainerMagic[8] = {0xA4, 0x43, 0x4D, 0xA5, 0x48, 0x64, 0x72, 0xD7};

TDocumentFile* FileOf(CMRefCon stream) {
    auto* f = static_cast<TDocumentFile*>(stream);
    return f && f->file != HostFile::kInvalid ? f : nullptr;
}

uint32_t FileSize(TDocumentFile* f) {
    int error = 0;
    const int64_t size = HostFile::Size(f->file, &error);
    return size < 0 ? 0 : uint32_t(size);
}

// ---- the session's handlers ----

void ReportNothing(CMRefCon, CMErrorNbr, const void*) {}

void* AllocFromTask(size_t size, CMRefCon) {
    return TaskMemAlloc(size);
}

void FreeToTask(void* block, CMRefCon) {
    TaskMemFree(block);
}

CMHandlerAddr SessionHandler(const char* operation) {
    if (!std::strcmp(operation, kCMReportErrorOp))
        return reinterpret_cast<CMHandlerAddr>(&ReportNothing);
    if (!std::strcmp(operation, kCMAllocMemoryOp))
        return reinterpret_cast<CMHandlerAddr>(&AllocFromTask);
    if (!std::strcmp(operation, kCMFreeMemoryOp))
        return reinterpret_cast<CMHandlerAddr>(&FreeToTask);
    return nullptr;
}

// ---- the document's stream handlers ----

CMRefCon OpenDocumentStream(CMRefCon reference, const char*) {
    return FileOf(reference) ? reference : nullptr;
}

// The file belongs to the filter object, which closes it.
void CloseDocumentStream(CMRefCon) {}

int SetDocumentStreamPosition(CMRefCon stream, CMSize offset, int origin) {
    TDocumentFile* f = FileOf(stream);
    if (!f) return 0;
    if (origin == 0) {
        f->position = offset;
    } else {
        const int64_t at = int64_t(FileSize(f)) + int32_t(offset);
        f->position = at < 0 ? 0 : uint32_t(at);
    }
    return 0;
}

CMSize DocumentStreamPosition(CMRefCon stream) {
    TDocumentFile* f = FileOf(stream);
    return f ? f->position : 0;
}

CMSize ReadDocumentStream(CMRefCon stream, void* buffer, CMSize elementSize, CMSize count) {
    TDocumentFile* f = FileOf(stream);
    if (!f || !buffer) return 0;
    const uint64_t wanted = uint64_t(elementSize) * count;
    if (wanted == 0 || wanted > 0xFFFFFFFFu) return 0;
    int error = 0;
    const int64_t got = HostFile::ReadAt(f->file, buffer, int64_t(wanted), f->position, &error);
    if (got <= 0) return 0;
    f->position += uint32_t(got);
    return CMSize(got);
}

CMSize DocumentStreamSize(CMRefCon stream) {
    TDocumentFile* f = FileOf(stream);
    return f ? FileSize(f) : 0;
}

uint16_t BigEndian16(const unsigned char* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

uint32_t BigEndian32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Answers the label at the start of the file, after the document type; a file without one
// answers nothing, and the library refuses it.
void ReadDocumentLabel(CMRefCon stream, unsigned char magic[8], CMContainerFlags* flags,
                       uint16_t* bufferSizeKB, uint16_t* majorVersion, uint16_t* minorVersion,
                       CMSize* tocOffset, CMSize* tocSize) {
    TDocumentFile* f = FileOf(stream);
    if (!f || FileSize(f) < kDocumentHeaderSize) return;
    unsigned char header[kDocumentHeaderSize];
    int error = 0;
    if (HostFile::ReadAt(f->file, header, kDocumentHeaderSize, 0, &error) != kDocumentHeaderSize)
        return;
    const unsigned char* label = header + kLabelOffset;
    if (std::memcmp(header, kDocumentFileType, sizeof kDocumentFileType) != 0 ||
        std::memcmp(label, kContainerMagic, sizeof kContainerMagic) != 0)
        return;
    std::memcpy(magic, label, sizeof kContainerMagic);
    *flags = BigEndian16(label + 8);
    *bufferSizeKB = BigEndian16(label + 10);
    *majorVersion = BigEndian16(label + 12);
    *minorVersion = BigEndian16(label + 14);
    *tocOffset = BigEndian32(label + 16);
    *tocSize = BigEndian32(label + 20);
}

// Numbers of the file are stored high byte first; a negative size copies the bytes as they are.
void ConvertNumber(const void* from, int size, void* to) {
    const auto* in = static_cast<const unsigned char*>(from);
    switch (size) {
    case 1:
    case -1:
    case -2:
    case -4:
        std::memcpy(to, in, size_t(size < 0 ? -size : size));
        return;
    case 2: {
        const uint16_t v = BigEndian16(in);
        std::memcpy(to, &v, 2);
        return;
    }
    case 4: {
        const uint32_t v = BigEndian32(in);
        std::memcpy(to, &v, 4);
        return;
    }
    default:
        return;
    }
}

void ExtractDocumentData(CMRefCon stream, const void* buffer, int size, void* value) {
    if (FileOf(stream) && buffer && value) ConvertNumber(buffer, size, value);
}

void FormatDocumentData(CMRefCon stream, void* buffer, int size, const void* value) {
    if (!FileOf(stream) || !buffer || !value) return;
    if (size == 2) {
        uint16_t v;
        std::memcpy(&v, value, 2);
        const unsigned char b[2] = {uint8_t(v >> 8), uint8_t(v)};
        std::memcpy(buffer, b, 2);
    } else if (size == 4) {
        uint32_t v;
        std::memcpy(&v, value, 4);
        const unsigned char b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8),
                                    uint8_t(v)};
        std::memcpy(buffer, b, 4);
    } else {
        ConvertNumber(value, size, buffer);
    }
}

CMHandlerAddr DocumentStreamHandler(const char* operation) {
    struct TOperation {
        const char* name;
        CMHandlerAddr handler;
    };
    static const TOperation kOperations[] = {
        {kCMOpenStreamOp, reinterpret_cast<CMHandlerAddr>(&OpenDocumentStream)},
        {kCMCloseStreamOp, reinterpret_cast<CMHandlerAddr>(&CloseDocumentStream)},
        {kCMSetPosStreamOp, reinterpret_cast<CMHandlerAddr>(&SetDocumentStreamPosition)},
        {kCMGetPosStreamOp, reinterpret_cast<CMHandlerAddr>(&DocumentStreamPosition)},
        {kCMReadStreamOp, reinterpret_cast<CMHandlerAddr>(&ReadDocumentStream)},
        {kCMSizeStreamOp, reinterpret_cast<CMHandlerAddr>(&DocumentStreamSize)},
        {kCMReadLabelOp, reinterpret_cast<CMHandlerAddr>(&ReadDocumentLabel)},
        {kCMExtractDataOp, reinterpret_cast<CMHandlerAddr>(&ExtractDocumentData)},
        {kCMFormatDataOp, reinterpret_cast<CMHandlerAddr>(&FormatDocumentData)},
    };
    for (const TOperation& o : kOperations)
        if (!std::strcmp(operation, o.name)) return o.handler;
    return nullptr;
}

// ---- the walk ----

bool BeginsWith(const char* name, std::string_view prefix) {
    return name && std::string_view(name).substr(0, prefix.size()) == prefix;
}

uint32_t ReadValueBytes(void* value, void* buffer, uint32_t offset, uint32_t length) {
    return CMReadValueData(static_cast<CMValue>(value), buffer, offset, length);
}

} // namespace

void TDocumentText::Open(TDocumentFile* file) {
    Close();
    session = CMCreateSession(&SessionHandler, nullptr);
    if (!session) return;
    CMInstallMetaHandler(session, kDocumentContainerType, &DocumentStreamHandler);
    if (!decoder.table) {
        decoder.table = static_cast<TLzwEntry*>(TaskMemAlloc(sizeof(TLzwEntry) * kLzwTableEntries));
        if (decoder.table) std::memset(decoder.table, 0, sizeof(TLzwEntry) * kLzwTableEntries);
    }
    if (!decoder.input) decoder.input = static_cast<uint8_t*>(TaskMemAlloc(kLzwInputBufferSize));
    container = CMOpenContainer(session, file, kDocumentContainerType, kCMOpenForRead);
}

void TDocumentText::Close() {
    if (current) CMDropObject(current);
    current = nullptr;
    if (container) CMFinishContainer(container);
    container = nullptr;
    FreeText();
    if (session) CMDestroySession(session, 1);
    session = nullptr;
    walkFinished = false;
}

void TDocumentText::FreeDecoder() {
    TaskMemFree(decoder.table);
    TaskMemFree(decoder.input);
    decoder = TPackedTextDecoder();
}

void TDocumentText::FreeText() {
    TaskMemFree(text);
    text = nullptr;
    textBytes = readPosition = 0;
}

void TDocumentText::Advance(uint32_t bytes) {
    readPosition += bytes;
    if (readPosition >= textBytes) FreeText();
}

bool TDocumentText::TextOfObject(CMObject object) {
    for (CMProperty p = CMNextPropertyOfObject(object, nullptr); p;
         p = CMNextPropertyOfObject(object, p)) {
        if (!BeginsWith(CMGetGlobalName(p), kTextPropertyPrefix)) continue;
        CMValue value = CMNextValue(object, p, nullptr);
        while (value) {
            CMType type = nullptr;
            CMGetValueInfo(value, nullptr, nullptr, nullptr, &type, nullptr);
            const char* typeName = type ? CMGetGlobalName(type) : nullptr;
            const bool highFirst = BeginsWith(typeName, kTextTypeHighFirstPrefix);
            if (highFirst || BeginsWith(typeName, kTextTypeLowFirstPrefix)) {
                // The first text value decides for the property.
                uint32_t bytes = 0;
                text = DecodePackedText(&ReadValueBytes, value, CMGetValueSize(value), highFirst,
                                        &decoder, &bytes);
                textBytes = text ? bytes : 0;
                readPosition = 0;
                CMReleaseValue(value);
                break;
            }
            CMValue next = CMNextValue(object, p, value);
            CMReleaseValue(value);
            value = next;
        }
        if (text) return true;
    }
    return false;
}

bool TDocumentText::FindNextText() {
    // Text of an earlier call still unread: the host went on before it took the whole chunk.
    if (walkFinished || text) return false;
    bool found = false;
    if (container && session) {
        for (;;) {
            CMObject next = CMNextObject(container, current);
            if (!next) break;
            if (current) CMDropObject(current);
            current = next;
            if (TextOfObject(next)) {
                found = true;
                break;
            }
        }
    }
    if (found) return true;
    // The objects have run out.
    if (current) CMDropObject(current);
    current = nullptr;
    walkFinished = true;
    return false;
}
