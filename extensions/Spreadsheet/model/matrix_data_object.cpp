/*
 * Gives the behaviour that a kind of matrix has unless it overrides it, treating an entry's record
 * as RecordSize plain bytes. Filling, comparing and merging work on those bytes alone, while the
 * loops over entries pass each record to UseData and ImportData, which the kind must supply. The
 * property setters here change nothing and answer 0. An import shares one cache over its whole
 * loop, so that a style met twice can be brought over once.
 */
#include "extensions/Spreadsheet/model/matrix_data_object.h"

#include "extensions/Spreadsheet/model/new_matrix_list.h"

#include "core/kernel/class_list.h"
#include "storage/documents/mivo_document.h"

#include <cstring>

const TStyleRemapCache::TPair* TStyleRemapCache::Find(int kind, int16_t from) const {
    for (const TPair& p : pairs)
        if (p.kind == kind && p.from == from) return &p;
    return nullptr;
}

TClass CSpMatrixDataObject::sClass(kCSpMatrixDataObjectClassTag, kCObjectClassTag, 0,
                                   &CSpMatrixDataObject::RegisterClass);

void CSpMatrixDataObject::RegisterClass() {
    // Never made bare and never stored: each kind of matrix makes its own.
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpMatrixDataObject), nullptr);
}

CSpMatrixDataObject::CSpMatrixDataObject(const CObject* owner) : CObject(owner) {}

// Null comes back when there is neither an object nor a bound list, and also when the document is
// of another class, so callers must test the result.
CMivoDocument* CSpMatrixDataObject::DocumentOf(const CObject* in) const {
    const CObject* from = in ? in : matrix;
    return from ? dynamic_cast<CMivoDocument*>(from->Document()) : nullptr;
}

int32_t CSpMatrixDataObject::SetPropertyOnEntries(TMatrixEntry*, int32_t, int32_t, uint32_t,
                                                  const TValue*, TStyleRemapCache*, void*) {
    return 0;
}

int32_t CSpMatrixDataObject::FillEntries(TMatrixEntry* entries, int32_t first, int32_t count,
                                         const uint8_t* record) const {
    const auto size = static_cast<size_t>(RecordSize());
    bool any = false;
    for (int32_t i = first; i < first + count; ++i) {
        // Equal records are skipped so that kStatusMatrixChanged is answered only when some bytes
        // really differ.
        if (std::memcmp(entries[i].data.data(), record, size) == 0) continue;
        std::memcpy(entries[i].data.data(), record, size);
        any = true;
    }
    return any ? kStatusMatrixChanged : 0;
}

int32_t CSpMatrixDataObject::SetPropertyOnData(uint8_t*, uint32_t, const TValue*,
                                               TStyleRemapCache*) {
    return 0;
}

void CSpMatrixDataObject::UseEntries(const TMatrixEntry* entries, int32_t count, bool use) {
    for (int32_t i = 0; i < count; ++i)
        UseData(entries[i].data.data(), use);
}

int32_t CSpMatrixDataObject::ImportEntries(TMatrixEntry* entries, int32_t count,
                                           CSpMatrixDataObject* source, TStyleRemapCache* cache) {
    TStyleRemapCache own;
    TStyleRemapCache* used = cache ? cache : &own;
    try {
        for (int32_t i = 0; i < count; ++i)
            ImportData(entries[i].data.data(), source, used);
    } catch (...) {
        // The release covers the whole cache, including what earlier calls with the same cache put
        // there. Entries done before the failure already carry new indexes, so the caller must not
        // go on using them.
        ReleaseImported(used);
        throw;
    }
    // Without a cache of the caller's nobody would give the styles' uses back: the entries
    // keep them.
    if (!cache) own.pairs.clear();
    return count;
}

// Runs of 3 and 2 columns with equal records followed by 1 column of another become runs of 5 and
// 1, and the answer is true. The order of the runs is kept.
bool CSpMatrixDataObject::MergeEqualEntries(std::vector<TMatrixEntry>& entries) const {
    const auto size = static_cast<size_t>(RecordSize());
    const size_t before = entries.size();
    std::vector<TMatrixEntry> merged;
    merged.reserve(entries.size());
    for (const TMatrixEntry& e : entries) {
        // Runs without columns are dropped before the comparison, so equal runs on either side of
        // one still join. Dropping one also lowers the count and makes the answer true.
        if (e.columns <= 0) continue;
        if (!merged.empty() && std::memcmp(merged.back().data.data(), e.data.data(), size) == 0)
            merged.back().columns = static_cast<int16_t>(merged.back().columns + e.columns);
        else
            merged.push_back(e);
    }
    entries = std::move(merged);
    return entries.size() < before;
}

void CSpMatrixDataObject::GetEntryData(const TMatrixEntry& entry, void* out) const {
    if (out) std::memcpy(out, entry.data.data(), static_cast<size_t>(RecordSize()));
}

bool CSpMatrixDataObject::EntriesMayExtend(const TMatrixEntry*, int32_t) const {
    return true;
}

// The output is written only when the records are equal; otherwise the caller's buffer stays as it
// was.
bool CSpMatrixDataObject::EntryDataEquals(const uint8_t* a, const uint8_t* b, uint8_t* out) const {
    const auto size = static_cast<size_t>(RecordSize());
    const bool equal = std::memcmp(a, b, size) == 0;
    if (equal && out) std::memcpy(out, a, size);
    return equal;
}

bool CSpMatrixDataObject::HasNonPrintingData(const TMatrixEntry*, int32_t) const {
    return false;
}
