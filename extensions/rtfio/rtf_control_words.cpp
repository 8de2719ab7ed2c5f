/*
 * Builds the table of RTF control words from a resource and works out the parameter value a word
 * takes effect with. The table pairs a name dictionary, which numbers names from 1 in order of
 * arrival, with a vector in which the entry of atom n sits at n - 1; Lookup depends on that
 * pairing. LoadControlWordTable fills one shared table on first need, and later calls answer the
 * same one until it is exchanged.
 */
#include "extensions/rtfio/rtf_control_words.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/storage_item.h"
#include "core/services/service_registry.h"
#include "extensions/rtfio/module_entry.h"

#include <cstring>
#include <string>

namespace {

std::unique_ptr<CRTFControlWordTable> gControlWordTable;

int16_t ReadLE16(const uint8_t* p) {
    // Put together byte by byte, so neither alignment nor the host's byte order matters; the bytes
    // FF FF give -1.
    return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

// The value for a word of kind kRtfKindValueWithDefault that came without a parameter, by entry
// id: 111 gives 24, and an id not listed gives 0.
int32_t KindTwoDefault(int16_t id) {
    switch (id) {
    case 108:
    case 128:
    case 377:
    case 378:
        return 6;
    case 111:
    case 379:
        return 24;
    case 381:
    case 385:
        return 1;
    case 382:
    case 383:
        return 100;
    case 384:
        return 67;
    default:
        return 0;
    }
}

} // namespace

CRTFControlWordTable::CRTFControlWordTable(std::span<const uint8_t> bytes) {
    TempRef<ISorvexFactoryService> factories(AcquireSorvexFactoryService());
    if (!factories) ThrowError(kRtfStatusNoDictionary);
    dictionary.Attach(static_cast<Sorvex::INameAtoms*>(factories->CreateInstance(
        Sorvex::CLSID_XNameAtoms, nullptr, Sorvex::IID_INameAtoms)));
    if (!dictionary) ThrowError(kRtfStatusNoDictionary);

    if (bytes.size() < 4) ThrowError(kRtfStatusBadObject);
    int32_t count;
    std::memcpy(&count, bytes.data(), 4);
    // The product is taken in 64 bits, so a huge count cannot wrap around and pass; the 4 bytes
    // subtracted are the count itself.
    if (count < 0 || int64_t(count) * kRtfTableEntryBytes > int64_t(bytes.size()) - 4)
        ThrowError(kRtfStatusBadObject);
    entries.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = bytes.data() + 4 + size_t(i) * kRtfTableEntryBytes;
        // The length byte comes from the data, so it is checked before it decides how many name
        // bytes are read.
        if (e[0] > kRtfMaxWordLength) ThrowError(kRtfStatusBadObject);
        const uint32_t atom =
            dictionary->Atomize(std::string(reinterpret_cast<const char*>(e + 1), e[0]));
        // Atoms come in arrival order: a name seen before keeps its first entry.
        if (atom != entries.size() + 1) continue;
        entries.push_back({ReadLE16(e + 32), ReadLE16(e + 34), ReadLE16(e + 36)});
    }
}

bool CRTFControlWordTable::Lookup(std::string_view name, TRTFControlWordEntry* out) const {
    *out = TRTFControlWordEntry{};
    if (name.empty()) return false;
    // These single characters are answered without the dictionary: a tab as the tab word, either
    // line end as a paragraph.
    if (name.size() == 1 && (name[0] == '\n' || name[0] == '\r' || name[0] == '\t')) {
        *out = {name[0] == '\t' ? kRtfIdTab : kRtfIdPar, kRtfKindSymbol, kRtfCategoryLineSymbol};
        return true;
    }
    const uint32_t index = dictionary->Lookup(std::string(name));
    // Index 0 means an unknown name; the upper bound keeps the access below inside the vector.
    if (index == 0 || index > entries.size()) return false;
    *out = entries[index - 1];
    return true;
}

int32_t RtfApplyParameterKind(const TRTFControlWordEntry& entry, bool hasParameter,
                              int32_t parameter) {
    switch (entry.kind) {
    case kRtfKindValue:
    case kRtfKindSymbol:
    case kRtfKindDestination:
        // The rtf word without a parameter, or with 0, counts as 1; with 2 it gives 2.
        if (entry.id == kRtfIdRtf && (!hasParameter || parameter == 0)) return 1;
        return hasParameter ? parameter : 0;
    case kRtfKindValueWithDefault:
        return hasParameter ? parameter : KindTwoDefault(entry.id);
    case kRtfKindToggle:
        // A bare toggle switches on, while an explicit 0 is passed on as 0.
        return hasParameter ? parameter : 1;
    default:
        return hasParameter ? parameter : 0;
    }
}

const CRTFControlWordTable* RtfControlWordTable() {
    // Null until a table has been loaded or exchanged in; this call never loads one.
    return gControlWordTable.get();
}

const CRTFControlWordTable* LoadControlWordTable(int16_t resourceId) {
    if (gControlWordTable) return gControlWordTable.get();
    // Once the module has ended, RtfModuleDomain answers null just as before the start, so a
    // lookup would search the program's own domain instead of failing.
    if (RtfModuleEnded()) ThrowError(kRtfStatusMissingResource);
    RItem item(AcquireDomainResource(RtfModuleDomain(), kResTypeRtfControlWords, resourceId));
    if (item.IsEmpty()) ThrowError(kRtfStatusMissingResource);
    THandle handle;
    item.Lock(&handle, false);
    try {
        auto table = std::make_unique<CRTFControlWordTable>(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(handle.Lock()), size_t(item.Size())));
        // The constructor reads the bytes in place, so the item stays locked until it is done. If
        // it throws, the shared table stays null and the next call tries again.
        item.Unlock(&handle);
        gControlWordTable = std::move(table);
    } catch (...) {
        item.Unlock(&handle);
        throw;
    }
    return gControlWordTable.get();
}

std::unique_ptr<CRTFControlWordTable> ExchangeControlWordTable(
    std::unique_ptr<CRTFControlWordTable> table) {
    // Passing null empties the shared table, so the next load reads the resource again. Pointers
    // given out earlier point into the returned table and last only as long as the caller keeps
    // it.
    std::swap(table, gControlWordTable);
    return table;
}
