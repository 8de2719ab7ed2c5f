// The interpreter of a formatting matrix's data records. A matrix list stores one record per
// run of cells and knows nothing of what a record means; its data object compares records,
// keeps the use counts of the document styles that they name, sets properties on them and
// brings them over from another document. Each kind of matrix has its own data object.
#pragma once

#include "core/kernel/object.h"
#include "extensions/Spreadsheet/model/sp_export.h"

#include <cstdint>
#include <vector>

class CSpNewMatrixList;
class CMivoDocument;
class TValue;
struct TMatrixEntry;

constexpr uint32_t kCSpMatrixDataObjectClassTag = 0x01672042;

// The styles of one operation: the first record with an old style index gets its new one the
// regular way (through the style list), later ones take the new index from here, so that one
// operation makes one new style per distinct old style. `kind` tells the style lists of one
// record apart (a cell style names a format and a character style).
struct TStyleRemapCache {
    struct TPair {
        int kind;
        int16_t from;
        int16_t to;
    };
    std::vector<TPair> pairs;
    const TPair* Find(int kind, int16_t from) const;
    void Add(int kind, int16_t from, int16_t to) { pairs.push_back({kind, from, to}); }
};

class VL_SP_EXPORT CSpMatrixDataObject : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CSpMatrixDataObject(const CObject* owner);

    // Binds the style lists of the list's document (the list is not counted).
    virtual void AttachStyleLists(CSpNewMatrixList* list) { matrix = list; }
    CSpNewMatrixList* Matrix() const { return matrix; }
    // Reverses the byte order of each field of a record read from the other byte order.
    virtual void SwapDataBytes(uint8_t* record) const = 0;
    // The entry size: the run length and the data record.
    virtual int16_t EntrySize() const = 0;
    int16_t RecordSize() const { return static_cast<int16_t>(EntrySize() - 2); }

    // Sets one property on the data of entries first..first+count-1: kStatusMatrixChanged when
    // a record changed, a negative status on failure (that entry is left). Each entry holds its
    // own uses and moves them with its change; `cache` maps old to new style indexes for the
    // operation; `extra` is the kind's own (the background's patch).
    virtual int32_t SetPropertyOnEntries(TMatrixEntry* entries, int32_t first, int32_t count,
                                         uint32_t tag, const TValue* value, TStyleRemapCache* cache,
                                         void* extra);
    // Writes the record into each entry: kStatusMatrixChanged when one changed, else 0. Use
    // counts are the caller's.
    virtual int32_t FillEntries(TMatrixEntry* entries, int32_t first, int32_t count,
                                const uint8_t* record) const;
    // SetPropertyOnEntries for one record (the default record).
    virtual int32_t SetPropertyOnData(uint8_t* record, uint32_t tag, const TValue* value,
                                      TStyleRemapCache* cache);
    // Adds (use) or gives back one use of every style that each entry's data names.
    virtual void UseEntries(const TMatrixEntry* entries, int32_t count, bool use);
    // The same for one record; with `in`, in the style lists of that object's document.
    virtual void UseData(const uint8_t* record, bool use, const CObject* in = nullptr) = 0;
    // Brackets around batches of use changes.
    virtual void SuspendUseCounts() {}
    virtual void ResumeUseCounts() {}
    // Replaces the style indexes of the entries, which name styles of the source's document,
    // by indexes into this one's (styles copied over as needed, once per operation through
    // the cache). The entries take no uses: each style brought over holds one use for the
    // cache until ReleaseImported. On failure the styles brought so far are given back and
    // the exception passes on. Answers the count of entries done.
    virtual int32_t ImportEntries(TMatrixEntry* entries, int32_t count, CSpMatrixDataObject* source,
                                  TStyleRemapCache* cache);
    // ImportEntries for one record.
    virtual void ImportData(uint8_t* record, CSpMatrixDataObject* source,
                            TStyleRemapCache* cache) = 0;
    // Gives back the uses that ImportEntries took for the cache, and empties it.
    virtual void ReleaseImported(TStyleRemapCache* cache) = 0;
    // Joins neighbouring entries with equal records (their column counts added): true when
    // the count fell. The list gives back the uses of the entries that went.
    virtual bool MergeEqualEntries(std::vector<TMatrixEntry>& entries) const;
    // Copies the entry's record out (for the background, its fill style only).
    virtual void GetEntryData(const TMatrixEntry& entry, void* out) const;
    // Whether the data of the entries may be copied into new cells unchanged.
    virtual bool EntriesMayExtend(const TMatrixEntry* entries, int32_t count) const;
    // Whether two records count as equal for the fill rules; with `out`, the first record is
    // copied out adjusted (marks that do not count cleared).
    virtual bool EntryDataEquals(const uint8_t* a, const uint8_t* b, uint8_t* out) const;
    // Clears the marks that must not travel into new cells.
    virtual void ClearLocalFlags(uint8_t* record) const { (void)record; }
    // Whether one of the entries has data that does not print.
    virtual bool HasNonPrintingData(const TMatrixEntry* entries, int32_t count) const;

protected:
    // The document of `in`, else of the list.
    CMivoDocument* DocumentOf(const CObject* in) const;

    CSpNewMatrixList* matrix = nullptr; // not counted
};
