/*
 * Reads a resource file image and finds resources in it by module, type and id. Attach checks the
 * header, the module table, the entry table and the sort order before it takes anything over, and
 * the lookups rely on those checks instead of repeating them. Names and entries are copied into
 * vectors, but the resource bytes stay in the image, so results of Find last only as long as the
 * mapping or the caller's buffer.
 */
#include "platform/win/resource_file.h"

#include <algorithm>

namespace {

// Words and longs are put together byte by byte, low byte first, so neither the alignment of the
// image nor the byte order of the machine matters.
uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Long(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Whether [offset, offset + length) lies within `size` bytes.
bool Within(uint64_t offset, uint64_t length, uint64_t size) {
    // Subtracting after the first test avoids a sum that could wrap. With size 100, offset 90 and
    // length 20, only 10 bytes remain and the answer is false.
    return offset <= size && length <= size - offset;
}

} // namespace

TResFileStatus TResourceFile::Open(const std::string& path) {
    Close();
    if (!mapping.Open(path, kResFileLargestSize)) return TResFileStatus::kMissing;
    const TResFileStatus status = Attach(mapping.Data(), mapping.Size());
    if (status != TResFileStatus::kOK) mapping.Close();
    return status;
}

void TResourceFile::Close() {
    modules.clear();
    entries.clear();
    image = nullptr;
    mapping.Close();
}

// The bytes are borrowed and must outlive their use here. On failure the object is left empty,
// because the tables are built in local vectors and moved in only at the end.
TResFileStatus TResourceFile::Attach(const uint8_t* bytes, size_t size) {
    modules.clear();
    entries.clear();
    image = nullptr;
    if (!bytes || size < kResFileHeaderSize) return TResFileStatus::kTruncated;
    if (size > kResFileLargestSize) return TResFileStatus::kBadTable;
    if (Long(bytes) != kResFileMagic) return TResFileStatus::kBadMagic;
    if (Word(bytes + 4) != kResFileVersion) return TResFileStatus::kBadVersion;
    const uint32_t moduleCount = Long(bytes + 8);
    const uint32_t moduleTable = Long(bytes + 12);
    const uint32_t entryCount = Long(bytes + 16);
    const uint32_t entryTable = Long(bytes + 20);
    const uint32_t recordedSize = Long(bytes + 24);
    // A file shorter than it says counts as truncated, one with extra bytes as a bad table.
    if (recordedSize > size) return TResFileStatus::kTruncated;
    if (recordedSize != size) return TResFileStatus::kBadTable;
    if (moduleCount > kResFileLargestModuleCount ||
        !Within(moduleTable, uint64_t{moduleCount} * kResFileModuleSize, size) ||
        !Within(entryTable, uint64_t{entryCount} * kResFileEntrySize, size))
        return TResFileStatus::kBadTable;

    std::vector<TModule> readModules;
    readModules.reserve(moduleCount);
    // Modules must cover the entries in order, without gaps or overlaps: with counts 3 and 2 their
    // first entries must be 0 and 3, and the entry count must be 5.
    uint64_t covered = 0;
    for (uint32_t m = 0; m < moduleCount; ++m) {
        const uint8_t* r = bytes + moduleTable + size_t{m} * kResFileModuleSize;
        const uint32_t nameAt = Long(r);
        const uint32_t nameLength = Long(r + 4);
        TModule module;
        module.first = Long(r + 8);
        module.count = Long(r + 12);
        if (nameLength == 0 || nameLength > kResFileLargestNameLength ||
            !Within(nameAt, nameLength, size) || module.first != covered ||
            !Within(module.first, module.count, entryCount))
            return TResFileStatus::kBadTable;
        covered += module.count;
        module.name.assign(reinterpret_cast<const char*>(bytes + nameAt), nameLength);
        readModules.push_back(std::move(module));
    }
    if (covered != entryCount) return TResFileStatus::kBadTable;

    std::vector<TEntry> readEntries;
    readEntries.reserve(entryCount);
    for (uint32_t e = 0; e < entryCount; ++e) {
        const uint8_t* r = bytes + entryTable + size_t{e} * kResFileEntrySize;
        TEntry entry{Long(r), static_cast<int16_t>(Word(r + 4)), Long(r + 8), Long(r + 12)};
        if (!Within(entry.offset, entry.size, size)) return TResFileStatus::kBadData;
        readEntries.push_back(entry);
    }
    // The order is by type, then by signed id, strictly rising within a module, so a duplicate is
    // refused too. The binary searches depend on it. Modules with 0 or 1 entries have nothing to
    // compare.
    for (const TModule& module : readModules) {
        for (uint32_t e = module.first + 1; e < module.first + module.count; ++e) {
            const TEntry& a = readEntries[e - 1];
            const TEntry& b = readEntries[e];
            if (a.type > b.type || (a.type == b.type && a.id >= b.id))
                return TResFileStatus::kUnsorted;
        }
    }
    modules = std::move(readModules);
    entries = std::move(readEntries);
    image = bytes;
    return TResFileStatus::kOK;
}

// Names are compared exactly, and the first match wins. The -1 for an unknown name can be passed
// on to the lookups, which then find nothing.
int32_t TResourceFile::FindModule(const std::string& module) const {
    for (size_t m = 0; m < modules.size(); ++m)
        if (modules[m].name == module) return static_cast<int32_t>(m);
    return -1;
}

// The range is half open and counts from the start of all entries, not of the module. For a module
// starting at entry 3 with types 1, 1, 4, type 1 gives 3 to 5 and type 2 the empty range 5 to 5.
void TResourceFile::TypeRange(int32_t module, uint32_t type, size_t* begin, size_t* end) const {
    *begin = *end = 0;
    if (module < 0 || module >= ModuleCount()) return;
    const TModule& m = modules[static_cast<size_t>(module)];
    const auto first = entries.begin() + m.first;
    const auto last = first + m.count;
    const auto low =
        std::lower_bound(first, last, type, [](const TEntry& e, uint32_t t) { return e.type < t; });
    const auto high =
        std::upper_bound(low, last, type, [](uint32_t t, const TEntry& e) { return t < e.type; });
    *begin = static_cast<size_t>(low - entries.begin());
    *end = static_cast<size_t>(high - entries.begin());
}

bool TResourceFile::Find(int32_t module, uint32_t type, int16_t id, TResourceBytes* out) const {
    size_t begin, end;
    TypeRange(module, type, &begin, &end);
    const auto first = entries.begin() + static_cast<ptrdiff_t>(begin);
    const auto last = entries.begin() + static_cast<ptrdiff_t>(end);
    const auto at =
        std::lower_bound(first, last, id, [](const TEntry& e, int16_t i) { return e.id < i; });
    // The lower bound may stop at the next larger id, so equality is tested as well.
    if (at == last || at->id != id) return false;
    // A null `out` only asks whether the resource exists; when nothing is found, `out` is not
    // changed.
    if (out) {
        out->data = image + at->offset;
        out->size = static_cast<int32_t>(at->size);
    }
    return true;
}

// The ids come out in rising order without duplicates, as the entries are sorted; an unknown
// module or type leaves the list empty.
void TResourceFile::Ids(int32_t module, uint32_t type, std::vector<int16_t>* out) const {
    out->clear();
    size_t begin, end;
    TypeRange(module, type, &begin, &end);
    for (size_t e = begin; e < end; ++e)
        out->push_back(entries[e].id);
}
