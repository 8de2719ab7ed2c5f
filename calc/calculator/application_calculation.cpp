// The product application has the calculation service finish its calculation through the call
// installed here.
#include "calc/calculator/calc_interface.h"
#include "product/mivo_app.h"

namespace {

void FinishApplicationCalculation() {
    if (CCalculator* calculator = CCalculator::Service()) calculator->FinishCalculation(nullptr);
}

struct TApplicationCalculationInstaller {
    TApplicationCalculationInstaller() {
        CMivoApp::SetFinishCalculation(&FinishApplicationCalculation);
    }
} sApplicationCalculationInstaller;

} // namespace
