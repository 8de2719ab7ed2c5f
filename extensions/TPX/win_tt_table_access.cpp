/*
 * Reads single tables, the table directory and the format tag out of an sfnt font and hands each
 * table out as its own block of copied bytes. The two open functions at the end pass the opened
 * file and its status through AccessOf, which throws for a missing or non-sfnt file and otherwise
 * wraps it in a new access. The access finds bytes through FaceBytes or the file's own table
 * lookup, and XWinTTTableData::Create copies them. Tags change byte order on the way between
 * callers and the host's font layer.
 */
#include "extensions/TPX/win_tt_table_access.h"

#include "core/kernel/exception.h"
#include "host/fonts/font_file.h"

#include <cstring>
#include <new>

namespace TPX {

namespace {

// Asks GetTable for the whole face; GetTableDirectory labels its block with the same tag.
constexpr uint32_t kTagOfFaceData = 0;
// The size of the offset table and of one table record, and where the table count stands.
constexpr size_t kOffsetTableSize = 12;
constexpr size_t kTableRecordSize = 16;
constexpr size_t kTableCountAt = 4;
constexpr size_t kFormatTagBytes = 4;
constexpr uint32_t kTrueTypeVersion = 0x00010000;

int32_t StatusOf(HostFonts::TFontStatus status) {
    switch (status) {
    case HostFonts::TFontStatus::kCannotOpen:
    case HostFonts::TFontStatus::kNotFound:
        return kStatusTypeFaceRemoved;
    default:
        return kStatusMalformedFont;
    }
}

XWinTTTableAccess* AccessOf(std::shared_ptr<HostFonts::TFontFile> file,
                            HostFonts::TFontStatus status) {
    if (!file) ThrowError(StatusOf(status));
    if (file->Kind() != HostFonts::TFontFileKind::kSfnt) ThrowError(kStatusMalformedFont);
    return new XWinTTTableAccess(std::move(file));
}

} // namespace

// ---- one table ----

XWinTTTableData* XWinTTTableData::Create(uint32_t tag, const uint8_t* data, uint32_t length) {
    // Rounds up to the next multiple of 4: 5 bytes become 8, and 8 stay 8. The length is widened
    // to size_t before 3 is added, so that a length near the 32-bit limit does not wrap where
    // size_t is 64 bits wide.
    const size_t padded = (size_t{length} + 3) & ~size_t{3};
    void* memory = ::operator new(sizeof(XWinTTTableData) + padded);
    auto* table = new (memory) XWinTTTableData(tag, length);
    uint8_t* bytes = table->Bytes();
    if (length) std::memcpy(bytes, data, length);
    std::memset(bytes + length, 0, padded - length);
    return table;
}

IVLUnknown* XWinTTTableData::AcquireInterface(const TGUID& iid) {
    if (iid != IID_IVLUnknown && iid != IID_ITTTableData) return nullptr;
    AddRef();
    return this;
}

int32_t XWinTTTableData::Release() {
    // The object was built by placement new in a larger raw block, so the last release runs the
    // destructor by hand and then frees the whole block, data included.
    if (refCount == 1) {
        this->~XWinTTTableData();
        operator delete(this);
        return 0;
    }
    return --refCount;
}

const uint8_t* XWinTTTableData::GetData(int32_t* out) {
    if (out) *out = static_cast<int32_t>(length);
    return Bytes();
}

// ---- the access ----

XWinTTTableAccess::XWinTTTableAccess(std::shared_ptr<const HostFonts::TFontFile> f)
    : file(std::move(f)) {
    if (!file) ThrowError(static_cast<int32_t>(0x80041018));
}

XWinTTTableAccess::~XWinTTTableAccess() = default;

const uint8_t* XWinTTTableAccess::FaceBytes(size_t* size) const {
    HostFonts::TFontBytes face;
    if (file->Kind() != HostFonts::TFontFileKind::kSfnt ||
        file->FaceData(&face) != HostFonts::TFontStatus::kOk) {
        *size = 0;
        return nullptr;
    }
    // The file object keeps the mapping alive as long as this access holds it.
    *size = face.size;
    return face.data;
}

uint32_t XWinTTTableAccess::GetFontFormat() {
    // Zero means that the format is not read yet; a cached answer does not count as a read.
    if (formatTag) return formatTag;
    ++reads;
    size_t size = 0;
    const uint8_t* face = FaceBytes(&size);
    // FaceBytes sets the size to 0 when it fails, so this test also keeps a null pointer from
    // being read.
    if (size < kFormatTagBytes) ThrowError(kStatusMalformedFont);
    const uint32_t version = HostFonts::ReadBig32(face);
    formatTag = TableTagOfHostTag(version == kTrueTypeVersion ? HostFonts::kTagTrue : version);
    return formatTag;
}

ITTTableData* XWinTTTableAccess::GetTable(uint32_t tag) {
    ++reads;
    HostFonts::TFontBytes table;
    if (tag == kTagOfFaceData) {
        size_t size = 0;
        const uint8_t* face = FaceBytes(&size);
        // A block's length has 32 bits, so a larger face is refused rather than cut.
        if (!face || size > UINT32_MAX) return nullptr;
        return XWinTTTableData::Create(tag, face, static_cast<uint32_t>(size));
    }
    // The caller's tag is turned back into the host's byte order for the lookup.
    if (!file->Table(HostTagOfTableTag(tag), &table)) return nullptr;
    return XWinTTTableData::Create(tag, table.data, static_cast<uint32_t>(table.size));
}

ITTTableData* XWinTTTableAccess::GetTableDirectory() {
    ++reads;
    size_t size = 0;
    const uint8_t* face = FaceBytes(&size);
    if (!face || size < kOffsetTableSize) return nullptr;
    // Ten tables need 12 + 16 × 10 = 172 bytes.
    const size_t wanted =
        kOffsetTableSize + kTableRecordSize * HostFonts::ReadBig16(face + kTableCountAt);
    if (size < wanted) ThrowError(kStatusMalformedFont);
    return XWinTTTableData::Create(kTagOfFaceData, face, static_cast<uint32_t>(wanted));
}

bool XWinTTTableAccess::HasTables(const uint32_t* tags, int32_t count) {
    if (count > 0 && !tags) ThrowError(static_cast<int32_t>(0x80041018));
    for (int32_t i = 0; i < count; ++i) {
        ++reads;
        HostFonts::TFontBytes table;
        // A table that is present but empty counts as missing here, though GetTable would hand it
        // out. The search stops at the first one missing, and a count of 0 gives true.
        if (!file->Table(HostTagOfTableTag(tags[i]), &table) || table.size == 0) return false;
    }
    return true;
}

XWinTTTableAccess* OpenTableAccess(const std::string& path, uint32_t index) {
    HostFonts::TFontStatus status = HostFonts::TFontStatus::kOk;
    // The status is read after the call that sets it: in one call's arguments the order is
    // the compiler's.
    std::shared_ptr<HostFonts::TFontFile> file = HostFonts::TFontFile::Open(path, index, &status);
    return AccessOf(std::move(file), status);
}

XWinTTTableAccess* TableAccessFromBytes(std::vector<uint8_t> bytes, uint32_t index) {
    HostFonts::TFontStatus status = HostFonts::TFontStatus::kOk;
    std::shared_ptr<HostFonts::TFontFile> file =
        HostFonts::TFontFile::FromBytes(std::move(bytes), index, &status);
    return AccessOf(std::move(file), status);
}

} // namespace TPX
