#include "desktop/resources/resource_file.h"

#include "core/kernel/exception.h"
#include "core/kernel/os_error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Long(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// What tells one version of a file from the next.
struct TFileIdentity {
    std::filesystem::file_time_type written{};
    uintmax_t size = 0;
    bool operator==(const TFileIdentity&) const = default;
};

TFileIdentity IdentityOf(const std::string& path) {
    std::error_code error;
    TFileIdentity identity;
    identity.written = std::filesystem::last_write_time(path, error);
    identity.size = std::filesystem::file_size(path, error);
    if (error) identity.size = 0;
    return identity;
}

} // namespace

bool TResFile::Open(const std::string& filePath) {
    path = filePath;
    if (!mapping.Open(filePath, kResFileLargestSize)) return false;
    image = mapping.Data();
    size = mapping.Size();
    return true;
}

void TResFile::Attach(const uint8_t* bytes, size_t length) {
    image = bytes;
    size = bytes && length <= kResFileLargestSize ? length : 0;
}

std::shared_ptr<TResFile> TResFile::Shared(const std::string& path) {
    // Every file opened stays open until the program ends, so records and the tables read
    // from it never outlive its bytes.
    // A file replaced on disk (a rebuild) is opened anew beside the old mapping.
    static std::vector<std::pair<TFileIdentity, std::shared_ptr<TResFile>>> open;
    // Containers may be opened from several threads: one looks the table up or adds to it at
    // a time, so a file is never mapped twice nor the table changed under a reader.
    static std::mutex guard;
    const std::lock_guard<std::mutex> lock(guard);
    const TFileIdentity identity = IdentityOf(path);
    for (const auto& [known, file] : open)
        if (file->Path() == path && known == identity) return file;
    auto file = std::make_shared<TResFile>();
    errno = 0;
    if (!file->Open(path)) ThrowErrno(errno ? errno : ENOENT);
    open.emplace_back(identity, file);
    return file;
}

void TResFileEntry::ReadHeader() {
    types.clear();
    if (!file->Holds(0, 4) || std::memcmp(file->At(0), kResFileMagic, 4) != 0)
        ThrowError(kStatusNotResourceFile);
    if (!file->Holds(0, kResFileHeaderSize)) ThrowError(kStatusBadResourceEntry);
    const auto typeCount = static_cast<int32_t>(Long(file->At(4)));
    if (typeCount < 0 || typeCount > kResFileLargestTypeCount ||
        !file->Holds(kResFileHeaderSize, uint64_t(typeCount) * kResFileTypeEntrySize))
        ThrowError(kStatusBadResourceEntry);
    std::map<uint32_t, TResTypeEntry> read;
    uint64_t tableOffset = kResFileHeaderSize + uint64_t(typeCount) * kResFileTypeEntrySize;
    for (int32_t t = 0; t < typeCount; ++t) {
        const uint8_t* p = file->At(kResFileHeaderSize + uint32_t(t) * kResFileTypeEntrySize);
        const uint32_t type = Long(p);
        const auto count = static_cast<int16_t>(Word(p + 4));
        if (count < 1 || count > kResFileLargestResCount) ThrowError(kStatusBadResourceEntry);
        TResTypeEntry entry;
        entry.tableOffset = static_cast<uint32_t>(tableOffset); // below 2^31 + 2000 * 20000 * 11
        entry.count = count;
        if (!read.emplace(type, std::move(entry)).second) ThrowError(kStatusBadResourceEntry);
        tableOffset += uint64_t(count) * kResFileResEntrySize;
    }
    types = std::move(read);
}

TResTypeEntry* TResFileEntry::Type(uint32_t type) {
    const auto found = types.find(type);
    if (found == types.end()) return nullptr;
    TResTypeEntry& t = found->second;
    if (t.read) return &t;
    const uint64_t tableSize = uint64_t(t.count) * kResFileResEntrySize;
    if (!file->Holds(t.tableOffset, tableSize)) ThrowError(kStatusBadResourceEntry);
    std::vector<TResEntry> entries(static_cast<size_t>(t.count));
    bool ascending = true;
    for (int32_t e = 0; e < t.count; ++e) {
        const uint8_t* p = file->At(t.tableOffset + uint32_t(e) * kResFileResEntrySize);
        TResEntry& entry = entries[static_cast<size_t>(e)];
        entry.offset = Long(p);
        entry.id = static_cast<int16_t>(Word(p + 4));
        entry.attributes = p[6];
        entry.size = Long(p + 7);
        // Data outside the file would be read past its end: the entry is as bad as a
        // repeated id.
        if (!file->Holds(entry.offset, entry.size) || entry.size > kResFileLargestSize)
            ThrowError(kStatusBadResourceEntry);
        if (e > 0 && entry.id <= entries[static_cast<size_t>(e) - 1].id) ascending = false;
    }
    if (!ascending) {
        // Of one id given several times, the last counts, and only while every earlier one
        // has no data offset (an offset of 0 counts as unset).
        std::stable_sort(entries.begin(), entries.end(),
                         [](const TResEntry& a, const TResEntry& b) { return a.id < b.id; });
        size_t kept = 0;
        for (size_t e = 0; e < entries.size(); ++e) {
            if (kept > 0 && entries[kept - 1].id == entries[e].id) {
                if (entries[kept - 1].offset != 0) ThrowError(kStatusBadResourceEntry);
                entries[kept - 1] = entries[e];
            } else {
                entries[kept++] = entries[e];
            }
        }
        entries.resize(kept);
    }
    t.entries = std::move(entries);
    t.read = true;
    return &t;
}

TResEntry* TResTypeEntry::Find(int16_t id) {
    const auto found = std::lower_bound(entries.begin(), entries.end(), id,
                                        [](const TResEntry& e, int16_t key) { return e.id < key; });
    return found != entries.end() && found->id == id ? &*found : nullptr;
}

TResEntry* TResFileEntry::Find(uint32_t type, int16_t id) {
    TResTypeEntry* t = Type(type);
    return t ? t->Find(id) : nullptr;
}
