#include "calc/calculator/calc_interface.h"

#include "calc/reference/reference_desc.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/value.h"

TClass CCalcInterface::sClass(kCCalcInterfaceClassTag, kCObjectClassTag, 0,
                              &CCalcInterface::RegisterClass);

namespace {

// The last object asked and its interface (null when it has none).
CObject* sCachedObject = nullptr;
CCalcInterface* sCachedInterface = nullptr;

} // namespace

CCalcInterface::~CCalcInterface() {
    CCalculator::ForgetInterface(this);
}

uint32_t CCalcInterface::DescriptorKind() {
    return component ? component->ClassTag() : 0;
}

TReferenceDesc* CCalcInterface::AnalyzeText(TStream*, const TAddress*, uint16_t, uint16_t, int32_t*,
                                            CObject**) {
    return nullptr;
}

bool CCalcInterface::DescToDataPart(const TObjAndRefDesc* desc, CFormulaParser*, uint32_t* part) {
    return DescToDataPart(desc, part);
}

bool CCalcInterface::DescToDataPart(const TObjAndRefDesc*, uint32_t*) {
    return false;
}

void CCalcInterface::UseFreeReference(uint32_t, bool) {}

void CCalcInterface::FreeReference(uint32_t part) {
    UseFreeReference(part, false);
}

bool CCalcInterface::DataPartToDesc(uint32_t part, TObjAndRefDesc* desc) {
    if (part != 0 || !desc || !component) return false;
    TReferenceDesc* d = TReferenceDesc::New(0);
    d->Set(0, 0, 0);
    component->AddRef();
    desc->object = component;
    desc->desc = d;
    return true;
}

CCalcInterface* CCalculator::CalcInterface(CObject* object) {
    if (!object) return nullptr;
    if (object == sCachedObject) return sCachedInterface;
    sCachedObject = nullptr;
    sCachedInterface = nullptr;
    try {
        TValue answer;
        const int32_t status = object->GetProperty(kPropCalcInterface, &answer, nullptr, false);
        if (status == kStatusPropertyRefused) {
            sCachedObject = object;
            return nullptr;
        }
        if (status < 0 || answer.Type() != kTypeCalcInterface) return nullptr;
        sCachedObject = object;
        sCachedInterface = reinterpret_cast<CCalcInterface*>(answer.payload);
        return sCachedInterface;
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
}

void CCalculator::ForgetInterface(const CCalcInterface* calcInterface) {
    if (sCachedInterface == calcInterface || sCachedObject == calcInterface->Component()) {
        sCachedObject = nullptr;
        sCachedInterface = nullptr;
    }
}
