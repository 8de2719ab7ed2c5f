// Window implementation constructors for a test: enters makers of its own under the
// implementations' constructor ids, or withholds the program's, and puts back what was there
// before when it goes.
#pragma once

#include "core/kernel/constructor_list.h"
#include "core/kernel/parameter_record.h"
#include "ui/views/windows/window_impl.h"

#include <vector>

class TWindowImplConstructors {
public:
    TWindowImplConstructors() = default;
    ~TWindowImplConstructors() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            const int32_t index = gConstructorList->RegisterConstructor(it->id, it->fn);
            for (const TParameterRecord& p : it->parameters)
                gConstructorList->AddParameter(index, p.paramTag, p.typeId, p.paramFlags, p.size,
                                               p.defaultValue);
        }
    }
    TWindowImplConstructors(const TWindowImplConstructors&) = delete;
    TWindowImplConstructors& operator=(const TWindowImplConstructors&) = delete;

    // The maker takes the window and the outer unknown of its aggregate.
    void Enter(uint32_t id, CObject* (*make)(uintptr_t, uintptr_t)) {
        Save(id);
        const int32_t index = RegisterMaker(id, make);
        gConstructorList->AddParameter(index, kElemImplWindow, kTypeImplWindow, 0, 0, 0);
        gConstructorList->AddParameter(index, kElemImplOuter, kTypeImplOuter, 0, 0, 0);
    }
    // Windows get no implementation of this id.
    void Withhold(uint32_t id) {
        Save(id);
        gConstructorList->RegisterConstructor(id, nullptr);
    }

private:
    void Save(uint32_t id) {
        TSaved s{id, nullptr, {}};
        if (const int32_t index = gConstructorList->FindConstructor(id, &s.fn); index > 0)
            if (const auto* params = gConstructorList->Parameters(index)) s.parameters = *params;
        saved.push_back(s);
    }
    struct TSaved {
        uint32_t id;
        TGenericFunction fn;
        std::vector<TParameterRecord> parameters;
    };
    std::vector<TSaved> saved;
};
