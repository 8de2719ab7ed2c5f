// The spreadsheet module's static registrations: the class and structure records of every
// persistent class and structure of the module (tag, base, flags; structures with their size
// and fields), the default values it adds to the program's default groups, its list filters and
// its shared drawing ink. The records link themselves while the library loads; the extension
// manager registers them and resolves their bases.
//
// A class of the module that is built holds its own record (`sClass`). The records of the
// classes that are not built yet are held here, one each, so that documents and lookups by tag
// find them; a class that is built marks its row built and defines its record with the same
// tag, base and flags.
#pragma once

#include <cstdint>
#include <span>

class RInk;
struct TListFilterData;

struct TSpClassRow {
    const char* name = nullptr;
    uint32_t tag = 0;
    uint32_t baseTag = 0;
    int16_t flags = 0;
    bool built = false; // the class holds its own record
};

struct TSpFieldRow {
    uint32_t tag;
    uint32_t type;
    int16_t offset;
    uint8_t extra;
};

struct TSpStructRow {
    const char* name;
    uint32_t tag;
    uint32_t baseTag; // 0 for none
    int16_t flags;
    int16_t size;
    std::span<const TSpFieldRow> fields;
    // Fields one after another with no alignment gap, as the lists keep the record.
    bool packed = false;
};

// Every class of the module, built or awaiting.
std::span<const TSpClassRow> SpClassTable();
// The classes whose records are held here until they are built.
std::span<const TSpClassRow> SpAwaitingClasses();
std::span<const TSpStructRow> SpStructTable();

// ---- defaults ----
enum class TSpDefaultGroup : uint8_t { kUI, kDocument, kGlobal };

struct TSpDefaultRow {
    TSpDefaultGroup group;
    uint32_t property;
    uint32_t type;
    uint32_t value; // inline values; the double's value stands in `number`
    double number;
};

std::span<const TSpDefaultRow> SpDefaultTable();

// ---- list filters ----
// The tags under which the module's list filters are found.
constexpr uint32_t kSpViewTitleFilter = 0x16452C7;
constexpr uint32_t kSpNameDictFilter = 0x1669817;
constexpr uint32_t kSpSortGroupFilter = 0x1668867;
constexpr uint32_t kSpSavedCellFilter = 0x1649817;

// The document properties of a sheet's default border (line) and background (fill) styles.
constexpr uint32_t kSpDefaultBorderStyle = 0x164527A;
constexpr uint32_t kSpDefaultBackgroundStyle = 0x164528A;

// Orders view title entries: the unsigned byte at 0, then the signed words at 2 and at 4.
bool SpViewTitleFilter(TListFilterData* data);
// The sheet name list's token and reference-text answers, and the sorting undoer's comparison
// of rows or columns: found by stored lists under their tags; they answer nothing until the
// name lists and sorting serve them.
bool SpNameDictFilter(TListFilterData* data);
bool SpSortGroupFilter(TListFilterData* data);
// Orders the 16-byte saved-cell entries of an undo record by the signed 32-bit value index at 6.
bool SpSavedCellFilter(TListFilterData* data);

// The sheet view's shared translucent ink, empty until the view gives it its colour.
RInk& SpTranslucentInk();
