/*
 * Presents the service's method table as a numbered list within a chain of providers. Setup takes
 * the entry count from the table; the other calls then translate between entry numbers, which
 * start at 1, and table positions, which start at 0. What this provider does not answer goes on to
 * the base class or, in GetInfo, to the next provider with the base moved past the entries here.
 */
#include "extensions/pdfwriter/service/methods_list_provider.h"

#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "extensions/pdfwriter/service/pdf_export_service.h"

namespace Pdfwriter {

namespace {

void PutClassId(TValue* out, const TGUID& id) {
    out->Dispose();
    out->Set(kTypeMethodClassId, &id, static_cast<int16_t>(sizeof(TGUID)), false);
}

} // namespace

TMethodsListProvider::TMethodsListProvider(CPDFExportService* owner)
    : TListProvider(nullptr, nullptr, 0), service(owner) {
    if (service) service->CObject::AddRef();
}

TMethodsListProvider::~TMethodsListProvider() {
    if (service) service->CObject::Release();
}

TListProvider* TMethodsListProvider::Clone(CCommand* commandOwner, CObject* newListOwner) {
    // The constructor takes the clone's own reference to the service, so original and clone can be
    // destroyed in either order.
    auto* copy = new TMethodsListProvider(service);
    CopyInto(copy, commandOwner, newListOwner);
    copy->cloned = true;
    return copy;
}

void TMethodsListProvider::Setup() {
    // The table has to be filled before its size is taken as the count.
    if (service) service->EnsureMethodTable();
    count = static_cast<int16_t>(service ? service->MethodTable().size() : 0);
    TListProvider::Setup();
}

void TMethodsListProvider::GetInfo(CCommand::TCommandInfo* info, int32_t base) {
    if (info->item == 0) {
        info->kind |= kCommandHasVariants;
        info->itemBase = static_cast<int16_t>(info->itemBase + count);
    } else if (Own(info->item - base) && service) {
        // Item numbers run on across the chain: with base 3, item 5 is entry 2 of this provider
        // and sits at table index 1.
        const TMethodEntry& entry = service->MethodTable()[size_t(info->item - base - 1)];
        if (info->name && entry.name) {
            TValue name;
            name.Set(entry.name, kCStrClassTag);
            info->name->Set(&name, false);
        }
        if (info->value) PutClassId(info->value, entry.classId);
    }
    if (next) next->GetInfo(info, base + count);
}

bool TMethodsListProvider::GetValue(int32_t entry, TValue* out) {
    // The flag is looked at before the range, so the number is handed back as given even when no
    // entry has it.
    if (owner && (owner->CommandFlags() & kCommandValuesAreNumbers)) {
        out->Dispose();
        out->Set(kTypeInt32, static_cast<uint32_t>(entry));
        return true;
    }
    if (entry > count || entry < 1 || !service) return TListProvider::GetValue(entry, out);
    PutClassId(out, service->MethodTable()[size_t(entry - 1)].classId);
    return true;
}

int32_t TMethodsListProvider::GetIndex(const TValue* value) {
    if (value && value->Type() == kTypeMethodClassId && value->payload && service) {
        const auto* wanted = reinterpret_cast<const TGUID*>(value->payload);
        const std::vector<TMethodEntry>& table = service->MethodTable();
        // The count dates from Setup, so the search is also held to the table's present size.
        for (int32_t n = 1; n <= count && size_t(n) <= table.size(); ++n)
            if (table[size_t(n - 1)].classId == *wanted) return n;
    }
    return TListProvider::GetIndex(value);
}

int32_t TMethodsListProvider::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                          int32_t base) {
    if (parameter && (parameter->Type() == kTypeInt32 || parameter->Type() == kTypeEntryNumber) &&
        service) {
        const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(parameter->payload)) - base;
        if (Own(n)) {
            if (tag != kPropEntryName) return kStatusPropertyRefused;
            const TMethodEntry& entry = service->MethodTable()[size_t(n - 1)];
            if (out && entry.name) out->AddToList(entry.name, kCStrClassTag, false);
            return 0;
        }
    }
    return TListProvider::GetProperty(tag, out, parameter, base);
}

} // namespace Pdfwriter
