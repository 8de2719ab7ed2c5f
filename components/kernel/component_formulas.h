// What a component asks of the calculation service: the service itself (the object its
// messages go to) and the notices that a component has a new name. The calculation area
// installs the calls; without them there is no service.
#pragma once

class CMivoComponent;
class CObject;
class CStr;

struct TComponentFormulaCalls {
    // The registered service (no reference taken), or null.
    CObject* (*service)() = nullptr;
    // The formulas that name the component look again, and those that named its old name.
    void (*validateRefs)(CObject* service, CMivoComponent* component) = nullptr;
    void (*compNameChanged)(CObject* service, CMivoComponent* component, CStr* oldName) = nullptr;
};

// Installs the calls; answers the ones they replace (tests put them back).
TComponentFormulaCalls SetComponentFormulaCalls(const TComponentFormulaCalls& calls);
const TComponentFormulaCalls& ComponentFormulaCalls();
// The calculation service, or null.
CObject* ComponentFormulaService();
