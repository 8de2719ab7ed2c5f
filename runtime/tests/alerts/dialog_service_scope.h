// A dialog service registered in a registry of the test's own, put in place of the program's
// for the scope's length: it notes each request and answers it through the test's function
// (7 without one), which may fill the records or throw a cancellation.
#pragma once

#include "core/kernel/temp_ref.h"
#include "core/tests/program_registry.h"
#include "core/services/service_registry.h"
#include "runtime/hooks/ask_user_service.h"

#include <functional>
#include <utility>

class TDialogServiceScope {
public:
    using TAnswer = std::function<int32_t(uint32_t templateId, CObject* object, TRecord* read,
                                          TRecord* written)>;

    explicit TDialogServiceScope(TAnswer answer = nullptr) {
        service.answer = std::move(answer);
        TOwnServiceRegistry::Register(kDialogServiceId, &service);
    }
    TDialogServiceScope(const TDialogServiceScope&) = delete;
    TDialogServiceScope& operator=(const TDialogServiceScope&) = delete;

    struct XService final : ISorvexDialogService {
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            if (!(iid == IID_IVLUnknown || iid == IID_ISorvexDialogService)) return nullptr;
            AddRef();
            return this;
        }
        int32_t AddRef() override { return ++count; }
        int32_t Release() override { return --count; } // lives in the scope
        int32_t AskUser(uint32_t templateId, CObject* object, TRecord* record1,
                        TRecord* record2) override {
            asked = templateId;
            who = object;
            got = {record1, record2};
            return answer ? answer(templateId, object, record1, record2) : 7;
        }
        int32_t count = 1;
        uint32_t asked = 0;
        CObject* who = nullptr;
        std::pair<TRecord*, TRecord*> got{nullptr, nullptr};
        TAnswer answer;
    } service;

private:
    TOwnServiceRegistry own;
};
