// TResourceFile: one compiled resource file (".rrc"), mapped into memory and checked once when
// it is opened, so that finding a resource later is a binary search over a sorted index and
// never reads outside the file. A file holds the resources of one or more modules; each
// module's entries are sorted by type and id. The layout is described in docs/resources.md.
#pragma once

#include "core/kernel/module_resources.h"
#include "platform/host/mapped_file.h"

#include <cstdint>
#include <string>
#include <vector>

// Layout constants of the compiled form (little-endian throughout).
constexpr uint32_t kResFileMagic = 0x43525256; // "VRRC" read as a little-endian word
constexpr uint16_t kResFileVersion = 1;
constexpr uint32_t kResFileHeaderSize = 32;
constexpr uint32_t kResFileModuleSize = 16;
constexpr uint32_t kResFileEntrySize = 16;
constexpr uint32_t kResFileLargestModuleCount = 4096;
constexpr uint32_t kResFileLargestNameLength = 255;
constexpr size_t kResFileLargestSize = 0x7FFFFFFF; // sizes are handed on as signed 32 bits

// Why a file was refused.
enum class TResFileStatus {
    kOK,
    kMissing,    // the file cannot be opened
    kTruncated,  // shorter than its header or its recorded size
    kBadMagic,   // not a resource file
    kBadVersion, // a later version of the format
    kBadTable,   // a table or name reaches outside the file, or counts disagree
    kBadData,    // a resource's bytes reach outside the file
    kUnsorted,   // a module's entries are not in ascending order of type and id
};

class TResourceFile {
public:
    TResourceFile() = default;
    TResourceFile(const TResourceFile&) = delete;
    TResourceFile& operator=(const TResourceFile&) = delete;

    // Maps and checks the file. On any failure the file holds nothing.
    TResFileStatus Open(const std::string& path);
    // Checks an image held elsewhere (the caller keeps it alive while the file is used).
    TResFileStatus Attach(const uint8_t* bytes, size_t size);
    void Close();

    // The module's part of the file: its index, or -1 when the file has none for it.
    int32_t FindModule(const std::string& module) const;
    int32_t ModuleCount() const { return static_cast<int32_t>(modules.size()); }
    const std::string& ModuleName(int32_t module) const { return modules[module].name; }
    // The resource of that type and id in the module's part; false when there is none.
    bool Find(int32_t module, uint32_t type, int16_t id, TResourceBytes* out) const;
    // The ids of every resource of that type in the module's part, ascending.
    void Ids(int32_t module, uint32_t type, std::vector<int16_t>* out) const;

private:
    struct TModule {
        std::string name;
        uint32_t first = 0;
        uint32_t count = 0;
    };
    struct TEntry {
        uint32_t type;
        int16_t id;
        uint32_t offset;
        uint32_t size;
    };
    // The module's entries of the type: [*begin, *end).
    void TypeRange(int32_t module, uint32_t type, size_t* begin, size_t* end) const;

    TMappedFile mapping;
    const uint8_t* image = nullptr;
    std::vector<TModule> modules;
    std::vector<TEntry> entries;
};
