// The RTF control-word table: every control word the reader knows, by name, with the id,
// parameter kind and category that the parser dispatches on. It is read from the module's
// resource 'rtfC' once per process; the names live in a name-atom dictionary made through the
// class-factory service, whose atoms (1, 2, 3 ... in arrival order) index the entries.
#pragma once

#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

// The module's status codes.
constexpr int32_t kRtfStatusBadStructure = int32_t(0x81A7C028);
constexpr int32_t kRtfStatusMissingResource = int32_t(0x81A7C038);
constexpr int32_t kRtfStatusNoInput = int32_t(0x81A7C058);
constexpr int32_t kRtfStatusNotRtf = int32_t(0x81A7C068);
// A damaged table resource, a table object that cannot be made, a null input stream.
constexpr int32_t kRtfStatusBadObject = int32_t(0x8003B018);
// The dictionary class or the class-factory service is missing.
constexpr int32_t kRtfStatusNoDictionary = int32_t(0x80041018);

constexpr uint32_t kResTypeRtfControlWords = 0x72746643; // 'rtfC'
constexpr int16_t kRtfControlWordTableId = 20650;
// The longest name the table and the reader keep.
constexpr int kRtfMaxWordLength = 31;
constexpr int32_t kRtfTableEntryBytes = 38;

// Parameter kinds.
constexpr int16_t kRtfKindNone = 0;
constexpr int16_t kRtfKindValue = 1;
constexpr int16_t kRtfKindValueWithDefault = 2;
constexpr int16_t kRtfKindSymbol = 3;
constexpr int16_t kRtfKindToggle = 4;
constexpr int16_t kRtfKindDestination = 5;

// The category of the three one-character names the lookup answers itself.
constexpr int16_t kRtfCategoryLineSymbol = 55;
constexpr int16_t kRtfCategoryNotFound = 999;

// Ids the reader and parser rely on.
constexpr int16_t kRtfIdRtf = 1;
constexpr int16_t kRtfIdPar = 116;
constexpr int16_t kRtfIdTab = 153;
constexpr int16_t kRtfIdBin = 157;
constexpr int16_t kRtfIdIgnorable = 998;
constexpr int16_t kRtfIdLinkedCharStyle = 456;
// The Windows code page of the document's text (after "\\ansi").
constexpr int16_t kRtfIdAnsiCodePage = 457;

struct TRTFControlWordEntry {
    int16_t id = 0;
    int16_t kind = kRtfKindNone;
    int16_t category = kRtfCategoryNotFound;
    bool operator==(const TRTFControlWordEntry&) const = default;
};

class CRTFControlWordTable {
public:
    // Reads the table from a resource's bytes: a signed 32-bit count, then that many 38-byte
    // entries. A negative count, a count beyond the bytes or a name length above 31 throws
    // 0x8003B018; a dictionary that cannot be made 0x80041018. A name given twice keeps its
    // first entry.
    explicit CRTFControlWordTable(std::span<const uint8_t> bytes);
    CRTFControlWordTable(const CRTFControlWordTable&) = delete;
    CRTFControlWordTable& operator=(const CRTFControlWordTable&) = delete;

    // The entry of a name; false (and the not-found entry) when the table does not list it.
    // Line feed and carriage return answer id 116, tab id 153, without the table.
    bool Lookup(std::string_view name, TRTFControlWordEntry* out) const;
    int32_t Count() const { return int32_t(entries.size()); }

private:
    TempRef<Sorvex::INameAtoms> dictionary;
    std::vector<TRTFControlWordEntry> entries;
};

// The parameter a word of the entry gets: its own when one was read (id 1 turns an explicit
// 0 into 1), else the default of its kind and id.
int32_t RtfApplyParameterKind(const TRTFControlWordEntry& entry, bool hasParameter,
                              int32_t parameter);

// The process-wide table, null until it is loaded.
const CRTFControlWordTable* RtfControlWordTable();
// Loads the table from the module's resource 'rtfC' of the id when there is none yet and
// answers it. A missing resource throws 0x81A7C038; on failure the slot stays empty, so that
// the next caller tries again.
const CRTFControlWordTable* LoadControlWordTable(int16_t resourceId);
// Puts a table in the process-wide slot and hands back the one it held (tests, and the fuzz
// target, install a table made from the build's list).
std::unique_ptr<CRTFControlWordTable>
ExchangeControlWordTable(std::unique_ptr<CRTFControlWordTable> table);
