// The table access of an installed TrueType or OpenType face: single sfnt tables, the table
// directory and the font's format tag, read from the font file that the host's font layer
// keeps mapped. Every table comes out as an XWinTTTableData: one allocation with the table's
// bytes, padded with zeros to a multiple of 4, independent of the access that made it.
#pragma once

#include "core/kernel/interface_impl.h"
#include "extensions/TPX/tt_table_access.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace HostFonts {
class TFontFile;
}

namespace TPX {

// Failures of font data.
constexpr int32_t kStatusMalformedFont = static_cast<int32_t>(0x8313A018);
constexpr int32_t kStatusTypeFaceRemoved = static_cast<int32_t>(0x8313A0A8);

class XWinTTTableData final : public ITTTableData {
public:
    // A table of `length` bytes copied from `data` (length 0 with a null `data` is allowed),
    // padded with zeros; one reference for the caller.
    static XWinTTTableData* Create(uint32_t tag, const uint8_t* data, uint32_t length);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;
    uint32_t GetTag() override { return tag; }
    const uint8_t* GetData(int32_t* length) override;

    // The rounded size of the data part, for tests of the padding.
    uint32_t PaddedLength() const { return (length + 3u) & ~3u; }

private:
    XWinTTTableData(uint32_t t, uint32_t n) : tag(t), length(n) {}
    ~XWinTTTableData() = default;
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
    static void operator delete(void* p) { ::operator delete(p); }

    int32_t refCount = 1;
    uint32_t tag;
    uint32_t length;
};

class XWinTTTableAccess final : public Sorvex::XBase<Sorvex::TInterfaceList<ITTTableDataAccess>> {
public:
    // Over an sfnt face of the host's font layer (shared: the file stays mapped as long as
    // either holds it).
    explicit XWinTTTableAccess(std::shared_ptr<const HostFonts::TFontFile> file);
    ~XWinTTTableAccess() override;

    // 'true' for TrueType outlines, else the face's sfnt version as it stands ('OTTO'); read
    // once.
    uint32_t GetFontFormat() override;
    // The table (one reference), or null when the face has none.
    ITTTableData* GetTable(uint32_t tag) override;
    // The offset table and the table records (tag 0), or null when fewer than 12 bytes are
    // there; a directory shorter than its own count throws 0x8313A018.
    ITTTableData* GetTableDirectory() override;
    bool HasTables(const uint32_t* tags, int32_t count) override;

    // How many times the font data were read (each table, directory or format read counts
    // one), so that callers can see what is cached.
    int32_t ReadCount() const { return reads; }

private:
    // The face's own data, from its offset table on (a collection's header is never part).
    const uint8_t* FaceBytes(size_t* size) const;

    std::shared_ptr<const HostFonts::TFontFile> file;
    uint32_t formatTag = 0;
    int32_t reads = 0;
};

// The table access of face `index` of the font file at `path` (one reference). A file that is
// gone throws 0x8313A0A8; one that is no sfnt font, or whose directory or tables do not fit
// in it, 0x8313A018.
XWinTTTableAccess* OpenTableAccess(const std::string& path, uint32_t index);
// The same over font bytes in memory.
XWinTTTableAccess* TableAccessFromBytes(std::vector<uint8_t> bytes, uint32_t index);

// A tag of the host's font layer (first letter in the high byte) in the table access's form
// (the four bytes in memory in file order), and back.
constexpr uint32_t TableTagOfHostTag(uint32_t hostTag) {
    return (hostTag >> 24) | ((hostTag >> 8) & 0xFF00) | ((hostTag << 8) & 0xFF0000) |
           (hostTag << 24);
}
constexpr uint32_t HostTagOfTableTag(uint32_t tag) {
    return TableTagOfHostTag(tag);
}

} // namespace TPX
