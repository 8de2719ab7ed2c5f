/*
 * Elements here are reference descriptors numbered from 1, and a parallel list, created on the
 * first write, holds one fixed-size entry per element number. Formulas reach the elements through
 * an interface object whose data parts are element numbers, so its calls cast back to the list and
 * pass the number on. The descriptor's flags are stored twice, in the descriptor and in the entry,
 * and conversion changes both together. Whether the entry list exists also tells the byte-order
 * pass which layout the elements have. Old descriptors are turned into new ones by asking modules
 * in turn until one answers.
 */
#include "calc/module/calc_module_list.h"

#include "calc/calculator/calc_interface.h"
#include "calc/reference/reference_desc.h"
#include "core/kernel/memory.h"
#include "core/persistence/cluster.h"
#include "core/kernel/value.h"
#include "runtime/application/application.h"
#include "runtime/hooks/mivo_module.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

// The parser is not needed here: the call goes on to the two-argument overload, which the using
// declaration in the class keeps visible beside this override.
bool CCalcListInterface::DescToDataPart(const TObjAndRefDesc* desc, CFormulaParser*,
                                        uint32_t* part) {
    return DescToDataPart(desc, part);
}

// The cast is unchecked, so this interface may only belong to a component that is a
// CCalcModuleList.
void CCalcListInterface::UseFreeReference(uint32_t part, bool use) {
    static_cast<CCalcModuleList*>(Component())->UseFreeAt(static_cast<int32_t>(part), use);
}

uint32_t CCalcListInterface::ConvertOldDataPart(uint32_t part, uint16_t highFlags, int lowFlags) {
    return static_cast<CCalcModuleList*>(Component())->ConvertOldPart(part, highFlags, lowFlags);
}

int32_t CCalcModuleList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    if (tag != kPropCalcInterface) return CUseVarList::GetProperty(tag, out, parameter, flag);
    // The value carries a plain pointer to a member of the list's class, so it is good only as
    // long as the list lives.
    out->Set(kTypeCalcInterface, reinterpret_cast<uintptr_t>(listInterface));
    return 0;
}

TReferenceDesc* CCalcModuleList::CopyElementDesc(int32_t element) {
    return CopyStoredDesc(this, element);
}

// ---- converted documents ----

namespace {

// The flags of an old reference that a conversion brings to the descriptor.
constexpr uint16_t kOldRefHighFlags = 0xE000;
constexpr uint16_t kOldRefLowFlags = 0x003F;
// The three masks do not overlap and together cover all 16 bits, so a flag word can be rebuilt
// from the parts without losing a bit.
constexpr uint16_t kOldRefKeptFlags = 0x1FC0;

void ReverseBytes(uint8_t* p, size_t n) {
    std::reverse(p, p + n);
}

} // namespace

// Example: with stored flags 0x0040, a first call with high 0x2000 and low 0x05 rewrites the
// element in place with 0x2045. A second call with the same flags returns the part unchanged. One
// with high 0x4000 and low 0x01 leaves the element alone and adds another with 0x0040 | 0x01 |
// 0x4000 = 0x4041.
uint32_t CCalcModuleList::ConvertOldPart(uint32_t part, uint16_t highFlags, int lowFlags) {
    const auto element = static_cast<int32_t>(part);
    // Parts above 0x7FFFFFFF would become negative element numbers, so they are returned untouched
    // like the other parts that cannot be converted.
    if (conversionMarks.empty() || part == 0 || part > 0x7FFFFFFF || !ElementValid(element))
        return part;
    std::vector<uint8_t> entry(static_cast<size_t>(entryBytes));
    if (!ReadEntry(element, entry.data())) return part;
    TReferenceDesc* desc = CopyElementDesc(element);
    if (!desc) return part;
    const size_t at = static_cast<size_t>(EntryFlagsOffset());
    uint16_t stored = 0;
    std::memcpy(&stored, entry.data() + at, 2);
    const auto high = static_cast<uint16_t>(highFlags & kOldRefHighFlags);
    const auto low = static_cast<uint16_t>(lowFlags & kOldRefLowFlags);
    // The list can have grown since the marks were made, as this method itself inserts elements;
    // the extra slot is for the unused index 0.
    if (conversionMarks.size() <= static_cast<size_t>(Count()))
        conversionMarks.resize(static_cast<size_t>(Count()) + 1, 0);
    int32_t answer = element;
    uint16_t flags = 0;
    if (!conversionMarks[static_cast<size_t>(element)]) {
        flags = static_cast<uint16_t>(high | stored | low);
        conversionMarks[static_cast<size_t>(element)] = 1;
    } else if ((stored & kOldRefHighFlags) == high && (stored & kOldRefLowFlags) == low) {
        Free(desc);
        return part;
    } else {
        flags = static_cast<uint16_t>((stored & kOldRefKeptFlags) | low | high);
        // Zero is no element number, so it tells the code below to insert instead of replace.
        answer = 0;
    }
    desc->flags = flags;
    // The entry must get the same flags as the descriptor, because the next call for this element
    // compares against the entry's copy.
    std::memcpy(entry.data() + at, &flags, 2);
    try {
        if (answer) {
            ReplaceAt(element, desc, static_cast<uint32_t>(desc->Size()));
        } else {
            answer = InsertInOrder(desc, static_cast<uint32_t>(desc->Size()));
            // The entry is still a byte copy of the first element's, so its links need their own
            // uses before it is stored. Doing this after the insertion means that a failed
            // insertion has taken none.
            PrepareCopiedEntry(entry.data());
            conversionMarks.resize(
                std::max(conversionMarks.size(), static_cast<size_t>(answer) + 1));
            // The new element already has its final flags; unmarked, a later call naming it would
            // merge flags into it instead of comparing them.
            conversionMarks[static_cast<size_t>(answer)] = 1;
        }
    } catch (...) {
        Free(desc);
        throw;
    }
    Free(desc);
    WriteEntry(answer, entry.data());
    return static_cast<uint32_t>(answer);
}

void CCalcModuleList::FlattenExtra(int16_t phase, void* parameterBlock) {
    CUseVarList::FlattenExtra(phase, parameterBlock);
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    if (phase != kFlattenReadExtra || !pb || !pb->ReversesValues()) return;
    // Elements read with their entries hold descriptors: the header is turned and the data
    // marked as still in the writer's order (their kind's module reads them).
    const bool oldForm = !entries;
    // Elements no longer than their header have no data to turn and are skipped.
    for (int32_t i = 1; i <= Count(); ++i) {
        uint32_t size = 0;
        uint8_t* p = RawAddress(i, &size, true);
        if (!p || size <= static_cast<uint32_t>(HeaderBytes())) continue;
        p += HeaderBytes();
        size -= static_cast<uint32_t>(HeaderBytes());
        if (oldForm) {
            SwapOldElementHead(p, size);
            continue;
        }
        if (size < static_cast<uint32_t>(kRefDescHeaderSize)) continue; // no descriptor: damage
        ReverseBytes(p, 4);
        ReverseBytes(p + 4, 4);
        ReverseBytes(p + 8, 2);
        ReverseBytes(p + 10, 2);
        uint16_t flags = 0;
        // The flags are read only after their bytes are turned; setting the mark earlier would put
        // it in the wrong half of the word.
        std::memcpy(&flags, p + 8, 2);
        flags |= kRefDescOtherByteOrder;
        std::memcpy(p + 8, &flags, 2);
    }
}

// ---- the entries beside the elements ----

namespace {

// Entry lists keep their elements in their own storage item.
constexpr uint16_t kEntryListFlags = 16;

} // namespace

CCalcModuleList::CCalcModuleList(CObject* owner, CCalcModuleDocument* module, uint16_t flags,
                                 CCalcInterface* calc, int16_t entryBytes, uint32_t entryType)
    : CUseVarList(owner, 0, 0, flags, 0), module(module), listInterface(calc),
      entryBytes(entryBytes), entryType(entryType) {}

CCalcModuleList::CCalcModuleList(const RItem& item, TClassInstanceSize size, CCalcInterface* calc,
                                 int16_t entryBytes, uint32_t entryType)
    : CUseVarList(item, size), module(nullptr), listInterface(calc), entryBytes(entryBytes),
      entryType(entryType) {}

CCalcModuleList::~CCalcModuleList() {
    if (entries) entries->Release();
}

// The caller's buffer must hold entryBytes bytes. GetAt is given no buffer size, so the element
// size is compared first.
bool CCalcModuleList::ReadEntry(int32_t element, void* bytes) {
    std::memset(bytes, 0, static_cast<size_t>(entryBytes));
    if (!ElementValid(element) || !entries || element > entries->Count() ||
        entries->ElementSize() != entryBytes)
        return false;
    entries->GetAt(element, bytes);
    return true;
}

void CCalcModuleList::WriteEntry(int32_t element, const void* bytes) {
    if (element < 1) return;
    if (entries && entries->ElementSize() != entryBytes) {
        // A damaged list's entries of another size are replaced.
        entries->Release();
        entries = nullptr;
    }
    if (!entries) entries = new CFixedList(this, entryBytes, 0, 0, kEntryListFlags, entryType);
    std::vector<uint8_t> empty(static_cast<size_t>(entryBytes));
    // Gaps are filled with zeroed entries: with 2 entries and element 5, entries 3 to 5 are added
    // and 5 is then overwritten. ReadEntry afterwards answers true with zeros for 3 and 4.
    while (entries->Count() < element)
        entries->InsertBefore(entries->Count() + 1, empty.data(), true);
    entries->ReplaceAt(element, bytes);
}

std::vector<uint8_t> CCalcModuleList::ElementBytes(int32_t element) {
    if (!ElementValid(element)) return {};
    uint32_t size = 0;
    // The first call, without a buffer, only asks for the size; the second fetches the bytes, and
    // the vector is cut to the size it reports.
    GetAt(element, nullptr, 0, &size);
    std::vector<uint8_t> bytes(size);
    if (size) GetAt(element, bytes.data(), size, &size);
    bytes.resize(size);
    return bytes;
}

TReferenceDesc* TOldDescriptorConverter::Convert(const uint8_t* old, int32_t size) {
    if (!old || size < 2 || size > kMaxOldDescriptorBytes) return nullptr;
    const uint8_t kind = old[0];
    // The module gets the kind byte separately and the data from offset 2 on, so an old descriptor
    // of 2 bytes is passed with a data size of 0.
    auto ask = [&](CMivoModule* module) -> TReferenceDesc* {
        return module ? module->ConvertToNewDescriptor(kind, old + 2, size - 2) : nullptr;
    };
    for (CMivoModule* module : recent)
        if (TReferenceDesc* made = ask(module)) return made;
    if (!gApplication) return nullptr;
    for (CMivoModule* module : gApplication->Modules()) {
        if (!module || !module->IsA(kCMivoModuleClassTag)) continue;
        // These modules have already declined in the loop above.
        if (std::find(std::begin(recent), std::end(recent), module) != std::end(recent)) continue;
        TReferenceDesc* made = ask(module);
        if (!made) continue;
        // The newest answer first.
        std::copy_backward(std::begin(recent), std::end(recent) - 1, std::end(recent));
        // With recent holding A, B, C, an answer from D leaves D, A, B. A hit among the recent
        // modules does not change their order.
        recent[0] = module;
        return made;
    }
    return nullptr;
}

// Takes over desc and frees it on success and on an exception alike, so callers must not use it
// afterwards. A null desc leaves the element with zero bytes of data.
void CCalcModuleList::ReplaceByDescriptor(int32_t element, TReferenceDesc* desc) {
    try {
        if (desc)
            ReplaceAt(element, desc, static_cast<uint32_t>(desc->Size()));
        else
            ReplaceAt(element, static_cast<const void*>(nullptr), 0u);
    } catch (...) {
        Free(desc);
        throw;
    }
    Free(desc);
}
