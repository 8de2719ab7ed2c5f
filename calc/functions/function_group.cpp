#include "calc/functions/function_group.h"

#include "calc/calculator/calc_interface.h"
#include "calc/functions/builtin_function_tags.h"
#include "calc/functions/module_functions.h"
#include "calc/interpreter/interpreter.h"
#include "calc/module/calc_module_document.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/number_text/date_time.h"
#include "runtime/application/application.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"
#include "transfer/translators/mivo_docu_translator.h"

#include <vector>

TClass CFunctionGroup::sClass(kCFunctionGroupClassTag, kCObjectClassTag, 0,
                              &CFunctionGroup::RegisterClass);
TClass CUnimpFunctionGroup::sClass(kCUnimpFunctionGroupClassTag, kCFunctionGroupClassTag, 0,
                                   &CUnimpFunctionGroup::RegisterClass);

bool CFunctionGroup::GetFunctionDesc(uint32_t, TRuntimeFunctionDesc*) {
    return false;
}

bool CFunctionGroup::CheckSpecial(uintptr_t, int32_t, uint32_t, TSpecialParameter**) {
    return false;
}

bool CFunctionGroup::ResolveDocuFunction(uint32_t* functionId, Sorvex::ITaggedAccess*) {
    TRuntimeFunctionDesc desc;
    return GetFunctionDesc(*functionId, &desc);
}

uint32_t CFunctionGroup::AddToDocu(uint32_t id, CCalcModuleDocument* document, int32_t number) {
    TRuntimeFunctionDesc desc;
    if (!document || !GetFunctionDesc(id, &desc)) return id;
    Sorvex::ITaggedAccess* data = document->AcquireFunctionData(number);
    if (!data) return id;
    const std::vector<uint8_t> record = TStoredFunctionDesc::From(desc).Bytes();
    data->SetData(kTagFunctionDesc, record.data(), static_cast<uint32_t>(record.size()));
    data->Release();
    return id;
}

CStr* CFunctionGroup::GetFunctionName(uint32_t, CStr*, uint16_t) {
    return nullptr;
}

void CFunctionGroup::FunctionUseChange(uint32_t, const TAddress&, bool) {}

void CFunctionGroup::StdFunctionCall(uint32_t, TVStackElement*, TVStackElement*, int, CObject*,
                                     uint32_t) {
    ThrowError(kStatusCalcNotImplemented);
}

void CFunctionGroup::ExtFunctionCall(uint32_t, TVStackElement*, TVStackElement*, int, int,
                                     TExtFunctionCallPB*, CObject*, uint32_t) {
    ThrowError(kStatusCalcNotImplemented);
}

// ---- calculation notices ----

namespace {

bool sCalculationRunning = false;
uint32_t sCalculationStart = 0; // seconds since 1904; 0 while none runs

} // namespace

void CFunctionGroup::StartCalculation() {
    sCalculationRunning = true;
    sCalculationStart = VHDateTime();
    // The functions whose value is new with every calculation.
    RecalcFunction(kFnCalcStartTime, nullptr);
    RecalcFunction(kFnRandom, nullptr);
}

void CFunctionGroup::CalculationFinished() {
    sCalculationRunning = false;
    sCalculationStart = 0;
}

uint32_t CFunctionGroup::StartCalculationTime() {
    return sCalculationStart ? sCalculationStart : VHDateTime();
}

bool CFunctionGroup::CalculationRunning() {
    return sCalculationRunning;
}

// ---- document events and recalculation ----

void CFunctionGroup::NotifyEvent(int32_t, CDocument*) {}

uint32_t CFunctionGroup::VL4TagForVL3ExFu(const CStr*) {
    return 0;
}

void CFunctionGroup::EnterFunctionNames(CFunctionNameList*) {}

namespace {

// Documents made from templates recalculate their functions through the function groups.
struct TTemplateRecalcInstaller {
    TTemplateRecalcInstaller() {
        CMivoDocuTranslator::SetFunctionRecalc([](CMivoDocument* document, uint32_t function) {
            CFunctionGroup::RecalcFunction(function, document);
        });
    }
} sTemplateRecalcInstaller;

} // namespace

bool CFunctionGroup::RecalcFunction(uint32_t function, CDocument* document) {
    if (!document) {
        // Every open document.
        bool any = false;
        if (gApplication)
            for (CActor* actor : std::vector<CActor*>(gApplication->DocumentList()))
                if (actor && actor->IsA(kCDocumentClassTag))
                    any = RecalcFunction(function, static_cast<CDocument*>(actor)) || any;
        return any;
    }
    CCalcModuleDocument* module = CCalcModule::LookupModuleDoc(document);
    if (!module) return false;
    const int32_t number = module->Functions().LookupFunction(function);
    if (number == 0) return false;
    const int32_t dependencies = module->GetFuncDeps(number);
    CCalculator* service = CCalculator::Service();
    if (dependencies <= 0 || !service) return false;
    service->RecalcDependees(document, dependencies, true);
    return true;
}
