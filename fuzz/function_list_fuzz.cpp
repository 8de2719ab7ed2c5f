// Feeds raw bytes to a document's function list as a reader hands it over. The first byte
// says whether the writer had the other byte order; then elements follow, each a 16-bit length
// (low byte first) and that many bytes (the last one cut at the input's end). The list is
// checked and converted, resolved into its run-time table, named, counted, transferred into
// a second document, cloned into a third and repaired; the groups made for it go with it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "calc/functions/function_group.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/function_name_list.h"
#include "calc/functions/module_functions.h"
#include "calc/module/calc_module_document.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/list32.h"
#include "core/lists/var_list.h"
#include "core/strings/str.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/item_addresses/address.h"

namespace {

constexpr int32_t kMaxElements = 64;

// Describes every function, with a dependency chain for odd ids, and names the even ones.
class CFuzzGroup final : public CFunctionGroup {
public:
    CFuzzGroup() : CFunctionGroup(0x54455354, 3) {}
    bool GetFunctionDesc(uint32_t id, TRuntimeFunctionDesc* desc) override {
        *desc = TRuntimeFunctionDesc{};
        desc->typeCount = 1;
        desc->types[0] = kParamOmittable;
        desc->flags = (id & 1) ? kFunctionFlagDependencies : 0;
        return true;
    }
    CStr* GetFunctionName(uint32_t id, CStr* text, uint16_t) override {
        if (id & 1) return nullptr;
        if (!text) return new CStr(u"EVEN");
        *text = u"EVEN";
        return text;
    }
};

void Exercise(CCalcModuleDocument* module, CCalcModuleDocument* second, CCalcModuleDocument* third,
              CFunctionGroup* group) {
    const int32_t count = module->FunctionCount();
    const TAddress formula;
    for (int32_t n = 0; n <= count + 1; ++n) {
        TRuntimeFunction f;
        module->GetRuntimeFunction(n, &f);
        module->GetFuncDeps(n);
        CStr name;
        module->GetFunctionName(n, &name, 0);
        module->FunctionData(n);
        module->HandleFunctionReference(n, formula, true, true);
        module->HandleFunctionReference(n, formula, false, true);
        second->TransferFunction(module, n);
        second->TransferFunction(module, n);
        if (TempRef<Sorvex::ITaggedAccess> data{module->AcquireFunctionData(n)}) {
            uint8_t bytes[64];
            data->GetData(kTagFunctionDesc, bytes, sizeof bytes);
        }
    }
    third->CloneCompleteFunctionList(module);
    TempRef<CList32> repaired(module->AcquireDamagedFunctionList());
    module->LookupFunction(group, 2, true);
    module->Functions().ClearDependencies();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1) return 0;
    const bool otherOrder = (data[0] & 1) != 0;
    auto* list = new CVarList(nullptr, 0, 0, 16, 0);
    size_t at = 1;
    while (at + 2 <= size && list->Count() < kMaxElements) {
        size_t length = data[at] | size_t{data[at + 1]} << 8;
        at += 2;
        if (length > size - at) length = size - at;
        list->InsertBefore(list->Count() + 1, data + at, static_cast<uint32_t>(length), true);
        at += length;
    }
    auto* group = new CFuzzGroup;
    CFunctionGroupList::Existing()->Add(group);
    CFunctionNameList::Complete()->Add(u"SUM", u"SUM", group, 4);
    {
        CCalcModuleDocument module(nullptr), second(nullptr), third(nullptr);
        try {
            module.Functions().AdoptStoredList(list, otherOrder);
            Exercise(&module, &second, &third, group);
        } catch (CException* x) {
            x->Release();
        }
    }
    list->Release();
    CFunctionNameList::Close();
    CFunctionGroupList::Close();
    group->Release();
    return 0;
}
