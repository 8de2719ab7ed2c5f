/*
 * Keeps a sheet's cells in maps keyed by part number and answers the calculation interface from
 * them. A reference read from text becomes a descriptor, DescToDataPart turns that into a part and
 * counts a use, and DataPartToDesc and CreateText lead back. Formula numbers and dependency
 * indexes treat zero as none, so storing zero erases the entry and a missing one reads as zero. A
 * delivered value is logged, then stored, then announced to the formula service, in that order.
 * CSheet owns the interface and hands out its address as a property.
 */
#include "calc/tests/formula/formula_service_world.h"

#include "calc/formula/formula_list.h"
#include "calc/formula/formula_service.h"
#include "calc/reference/reference_desc.h"
#include "calc/tests/formula/formula_components.h"
#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "storage/testing/memory_cluster_store.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

TClass CSheet::sClass(kCSheetClassTag, kCObjectClassTag, 0, &CSheet::RegisterClass);

namespace {

constexpr uint32_t kSheetCluster = 0x73686574;  // 'shet'
constexpr uint32_t kSheetDataType = 0x63656C6C; // 'cell'
constexpr uint16_t kSelfReferenceFlag = 0x2000;

} // namespace

TReferenceDesc* TSheetInterface::AnalyzeText(TStream* text, const TAddress*, uint16_t,
                                             uint16_t refFlags, int32_t* errorPosition, CObject**) {
    return ReadCellReference(text, DescriptorKind(), refFlags, errorPosition);
}

bool TSheetInterface::DescToDataPart(const TObjAndRefDesc* desc, uint32_t* part) {
    uint16_t size = 0;
    const TReferenceDesc* d = desc->desc;
    if (!d) return false;
    const uint8_t* data = d->GetDataPtr(&size);
    if (size != sizeof(uint32_t)) return false;
    std::memcpy(part, data, sizeof *part);
    // Counted last, so a descriptor without data or with a payload other than four bytes is
    // refused and leaves the use counts as they were.
    UseFreeReference(*part, true);
    return true;
}

bool TSheetInterface::DataPartToDesc(uint32_t part, TObjAndRefDesc* desc) {
    if (part == 0) return CCalcInterface::DataPartToDesc(part, desc);
    TReferenceDesc* d = TReferenceDesc::New(sizeof part);
    d->Set(DescriptorKind(), kSheetDataType, 0);
    d->AddData(&part, sizeof part);
    // desc keeps a pointer to the component, so a reference is taken for it here; the new
    // descriptor is handed over with it.
    Component()->AddRef();
    desc->object = Component();
    desc->desc = d;
    return true;
}

int32_t TSheetInterface::CreateText(const TAddress*, uint32_t part, uint16_t flags, CStr* text) {
    lastTextFlags = flags;
    std::u16string cell;
    // Part 2015 gives 2015 / 1000 = 2, hence 'B', and the remainder 15, so "B15" is appended to
    // whatever text already holds. A part below 1000 would yield the character before 'A'.
    cell.push_back(static_cast<char16_t>(u'A' + part / 1000 - 1));
    for (char c : std::to_string(part % 1000))
        cell.push_back(static_cast<char16_t>(c));
    text->Concat(cell.c_str());
    return 0;
}

void TSheetInterface::SetFormulaAddr(uint32_t part, int32_t formula, uint16_t flags) {
    if (formula == 0) {
        formulas.erase(part);
        resultFlags.erase(part);
        return;
    }
    formulas[part] = formula;
    resultFlags[part] = flags;
}

int32_t TSheetInterface::GetFormulaAddr(uint32_t part) {
    const auto at = formulas.find(part);
    return at == formulas.end() ? 0 : at->second;
}

void TSheetInterface::SetDepIndex(uint32_t part, int32_t depIndex) {
    if (depIndex == 0)
        deps.erase(part);
    else
        deps[part] = depIndex;
}

int32_t TSheetInterface::GetDepIndex(uint32_t part, int32_t** rangeDeps, int32_t* rangeCount,
                                     uint16_t* refFlags, bool) {
    if (rangeDeps) *rangeDeps = nullptr;
    if (rangeCount) *rangeCount = 0;
    if (refFlags) *refFlags = GetReferenceFlags(part);
    const auto at = deps.find(part);
    return at == deps.end() ? 0 : at->second;
}

int32_t TSheetInterface::SetFormulaValue(uint32_t part, TValue* value, TCalcValueInfo*,
                                         TIterParams*, uint16_t) {
    // The number starts as NaN and stays so for errors, empty values and lists, which lets a test
    // tell these from a delivered 0.
    TDelivery d{part, value->Type(), std::numeric_limits<double>::quiet_NaN(), 0};
    if (value->Type() == kTypeCalcError)
        d.code = static_cast<uint32_t>(value->payload);
    else if (value->Type() != 0 && value->Kind() != kKindList) // a list has no number
        d.number = value->GetDouble();
    delivered.push_back(d);
    // Stored before the recalculation below, because a dependent that reads this part through
    // GetCalcValue must find the new value and not the old one.
    values[part] = *value;
    if (propagate)
        if (CFormulaService* service = CFormulaService::Service())
            service->RecalcDependee(TAddress(Component(), part), true);
    return 0;
}

void TSheetInterface::GetCalcValue(uint32_t part, TValue* out, TCalcValueInfo*, uint16_t) {
    const auto at = values.find(part);
    if (at != values.end()) out->Set(const_cast<TValue*>(&at->second), true);
}

uint32_t TSheetInterface::OwnerFlags(uint32_t mask, uint32_t part) {
    const auto at = ownerFlags.find(part);
    return at == ownerFlags.end() ? 0 : (at->second & mask);
}

uint16_t TSheetInterface::GetReferenceFlags(uint32_t part) {
    return selfParts.count(part) ? kSelfReferenceFlag : 0;
}

void TSheetInterface::SetNumber(uint32_t part, double number) {
    values[part] = TValue(kTypeDouble, &number, 8, false);
}

double TSheetInterface::Number(uint32_t part) const {
    const auto at = values.find(part);
    if (at == values.end() || at->second.Type() != kTypeDouble)
        return std::numeric_limits<double>::quiet_NaN();
    return at->second.GetDouble();
}

uint32_t TSheetInterface::TransferReference(CCalcInterface* source, uint32_t part, TValue*) {
    if (!source || part == 0) return 0;
    // Thrown before the use is counted, so a refused transfer leaves the counts unchanged.
    if (failTransfer.count(part)) ThrowError(kStatusTransferRefused);
    UseFreeReference(part, true);
    return part;
}

int32_t CSheet::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kPropFormulaReceiverPart && parameter) {
        const auto at = recordParts.find(parameter->GetIndex());
        if (at == recordParts.end()) return kStatusNotHandled;
        out->Set(kTypeInt32, at->second);
        return 0;
    }
    if (tag != kPropCalcInterface) return CObject::GetProperty(tag, out, parameter, flag);
    // The address points into this sheet and takes no reference, so it is good only while the
    // sheet lives.
    out->Set(kTypeCalcInterface, reinterpret_cast<uintptr_t>(&calc));
    return 0;
}

CSheet* MakeSheet(CMemoryClusterStore* container, RClusterItem* cluster) {
    CObject* placeholder = nullptr;
    cluster->New(container, &placeholder, kSheetCluster, 1);
    auto* head = new CSheet(placeholder);
    cluster->SetClusterHead(head, &placeholder);
    head->Release(); // the cluster holds its head
    // The caller gets a borrowed pointer, valid while the cluster keeps its head, and must not
    // release it.
    return head;
}
