/*
 * Keeps one static set of calls for all components; installing copies the whole set, so a pointer
 * left null there clears the earlier one.
 */
#include "components/kernel/component_formulas.h"

namespace {

TComponentFormulaCalls sCalls;

} // namespace

TComponentFormulaCalls SetComponentFormulaCalls(const TComponentFormulaCalls& calls) {
    const TComponentFormulaCalls before = sCalls;
    sCalls = calls;
    return before;
}

const TComponentFormulaCalls& ComponentFormulaCalls() {
    return sCalls;
}

CObject* ComponentFormulaService() {
    return sCalls.service ? sCalls.service() : nullptr;
}
