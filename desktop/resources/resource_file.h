// The compiled resource files (".rrc") and what a container knows of each: TResFile is one open
// file, mapped read-only and kept for the program's life; TResFileEntry is a container's view
// of it, whose type table is read when the file is opened and each type's resource table on the
// type's first use. The layout is described in docs/resources.md.
#pragma once

#include "host/files/mapped_file.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CWinResContainer;
class XWinResItemRecord;

// Layout constants of the compiled form (little-endian throughout).
constexpr uint8_t kResFileMagic[4] = {0x52, 0x43, 0x58, 0x58}; // "RCXX"
constexpr uint32_t kResFileHeaderSize = 8;
constexpr uint32_t kResFileTypeEntrySize = 6;
constexpr uint32_t kResFileResEntrySize = 11;
constexpr int32_t kResFileLargestTypeCount = 2000;
constexpr int32_t kResFileLargestResCount = 20000;
constexpr size_t kResFileLargestSize = 0x7FFFFFFF; // sizes are handed on as signed 32 bits

// Status codes of the resource files.
constexpr int32_t kStatusNotResourceFile = static_cast<int32_t>(0x80336008);
constexpr int32_t kStatusBadResourceEntry = static_cast<int32_t>(0x80336018);
constexpr int32_t kStatusResourceReadOnly = static_cast<int32_t>(0x8007D188);
constexpr int32_t kStatusReadPastResource = static_cast<int32_t>(0x800CC038);

// One open resource file: a read-only mapping, or an image held elsewhere.
class TResFile {
public:
    TResFile() = default;
    TResFile(const TResFile&) = delete;
    TResFile& operator=(const TResFile&) = delete;

    // Maps the file; false when it cannot be opened or is too large.
    bool Open(const std::string& path);
    // Uses an image that the caller keeps alive while the file is used.
    void Attach(const uint8_t* bytes, size_t size);

    const std::string& Path() const { return path; }
    size_t Size() const { return size; }
    // Whether [offset, offset + count) lies within the file.
    bool Holds(uint64_t offset, uint64_t count) const {
        return offset <= size && count <= size - offset;
    }
    // The file's bytes at `offset`; the caller has checked them with Holds.
    const uint8_t* At(uint32_t offset) const { return image + offset; }

    // The open file of that path, opened on first demand and then shared (files are kept open
    // for the program's life); throws 0x80041018 when it cannot be opened. Safe to call from
    // several threads at once: the program-wide table of open files is guarded.
    static std::shared_ptr<TResFile> Shared(const std::string& path);

private:
    TMappedFile mapping;
    std::string path;
    const uint8_t* image = nullptr;
    size_t size = 0;
};

// One resource of a file's resource table.
struct TResEntry {
    int16_t id = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    XWinResItemRecord* record = nullptr; // the live record, or null
    uint8_t attributes = 0;
};

// One type of a file: where its resource table lies, and the table once read: its entries in
// ascending id order, each id once (read in one pass, and sorted only when the file does not
// list them in order), found by binary search.
struct TResTypeEntry {
    uint32_t tableOffset = 0;
    int16_t count = 0;
    bool read = false;
    std::vector<TResEntry> entries;

    // The entry of the id, or null.
    TResEntry* Find(int16_t id);
};

// A container's view of one of its files.
class TResFileEntry {
public:
    TResFileEntry(int32_t ordinal, CWinResContainer* container, std::shared_ptr<TResFile> file)
        : ordinal(ordinal), container(container), file(std::move(file)) {}

    // Reads the type table: a wrong magic throws 0x80336008, a type count outside 0..2000, a
    // resource count outside 1..20000, a type given twice or a table cut short 0x80336018.
    void ReadHeader();
    // The type with its resource table read, or null when the file has no such type. A table
    // outside the file, an id given twice or data outside the file throw 0x80336018 (and do so
    // again on the next use: the table is kept only when it reads whole).
    TResTypeEntry* Type(uint32_t type);
    // The resource, or null.
    TResEntry* Find(uint32_t type, int16_t id);

    int32_t Ordinal() const { return ordinal; }
    CWinResContainer* Container() const { return container; }
    TResFile* File() const { return file.get(); }
    bool Empty() const { return types.empty(); }
    std::map<uint32_t, TResTypeEntry>& Types() { return types; }

private:
    int32_t ordinal;
    CWinResContainer* container;
    std::shared_ptr<TResFile> file;
    std::map<uint32_t, TResTypeEntry> types;
};
