#include "calc/module/calc_module_list.h"

#include "calc/calculator/calc_interface.h"
#include "calc/reference/reference_desc.h"
#include "core/kernel/memory.h"
#include "core/kernel/value.h"
#include "runtime/application.h"
#include "runtime/mivo_module.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

bool CCalcListInterface::DescToDataPart(const TObjAndRefDesc* desc, CFormulaParser*,
                                        uint32_t* part) {
    return DescToDataPart(desc, part);
}

void CCalcListInterface::UseFreeReference(uint32_t part, bool use) {
    static_cast<CCalcModuleList*>(Component())->UseFreeAt(static_cast<int32_t>(part), use);
}

int32_t CCalcModuleList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                     bool flag) {
    if (tag != kPropCalcInterface) return CUseVarList::GetProperty(tag, out, parameter, flag);
    out->Set(kTypeCalcInterface, reinterpret_cast<uintptr_t>(listInterface));
    return 0;
}

TReferenceDesc* CCalcModuleList::CopyElementDesc(int32_t element) {
    return CopyStoredDesc(this, element);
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
    while (entries->Count() < element)
        entries->InsertBefore(entries->Count() + 1, empty.data(), true);
    entries->ReplaceAt(element, bytes);
}

std::vector<uint8_t> CCalcModuleList::ElementBytes(int32_t element) {
    if (!ElementValid(element)) return {};
    uint32_t size = 0;
    GetAt(element, nullptr, 0, &size);
    std::vector<uint8_t> bytes(size);
    if (size) GetAt(element, bytes.data(), size, &size);
    bytes.resize(size);
    return bytes;
}

TReferenceDesc* TOldDescriptorConverter::Convert(const uint8_t* old, int32_t size) {
    if (!old || size < 2 || size > kMaxOldDescriptorBytes) return nullptr;
    const uint8_t kind = old[0];
    auto ask = [&](CMivoModule* module) -> TReferenceDesc* {
        return module ? module->ConvertToNewDescriptor(kind, old + 2, size - 2) : nullptr;
    };
    for (CMivoModule* module : recent)
        if (TReferenceDesc* made = ask(module)) return made;
    if (!gApplication) return nullptr;
    for (CMivoModule* module : gApplication->Modules()) {
        if (!module || !module->IsA(kCMivoModuleClassTag)) continue;
        if (std::find(std::begin(recent), std::end(recent), module) != std::end(recent)) continue;
        TReferenceDesc* made = ask(module);
        if (!made) continue;
        // The newest answer first.
        std::copy_backward(std::begin(recent), std::end(recent) - 1, std::end(recent));
        recent[0] = module;
        return made;
    }
    return nullptr;
}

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
