// Components reach the calculation service through the calls installed here.
#include "calc/calculator/calc_interface.h"
#include "components/kernel/component_formulas.h"
#include "components/kernel/mivo_component.h"

namespace {

CObject* Service() {
    return CCalculator::Service();
}

// The class test guards the static_cast: a service of another class is passed over without an
// error, and the component is simply not validated.
void ValidateRefs(CObject* service, CMivoComponent* component) {
    if (CObject::IsA(service, kCCalculatorClassTag))
        static_cast<CCalculator*>(service)->ValidateRefs(component);
}

void CompNameChanged(CObject* service, CMivoComponent* component, CStr* oldName) {
    if (CObject::IsA(service, kCCalculatorClassTag))
        static_cast<CCalculator*>(service)->CompNameChanged(component, oldName);
}

// Initializing the one object declared with this type runs the constructor, so the calls are set
// during static initialization without an explicit call.
struct TComponentFormulaCallsInstaller {
    TComponentFormulaCallsInstaller() {
        SetComponentFormulaCalls({&Service, &ValidateRefs, &CompNameChanged});
    }
} sComponentFormulaCallsInstaller;

} // namespace
