// A stand-in for the file browser's services, registered in a service registry of the test's
// own that takes the program's place for the stand-in's lifetime: it notes the files it is told
// were written and the files (with their open modes) it is told are about to be opened.
#pragma once

#include "core/kernel/temp_ref.h"
#include "core/tests/program_registry.h"
#include "core/services/service_registry.h"
#include "transfer/files/file_palette_services.h"
#include "transfer/files/file_spec.h"

#include <string>
#include <utility>
#include <vector>

namespace TransferTest {

class TFileServicesStandIn final : public Sorvex::IMRUFileList, public Sorvex::IFileAvailability {
public:
    // With `registered` false the test's registry stays empty: nobody answers.
    explicit TFileServicesStandIn(bool registered = true) {
        if (!registered) return;
        TOwnServiceRegistry::Register(Sorvex::IID_IMRUFileList,
                                      static_cast<Sorvex::IMRUFileList*>(this));
        TOwnServiceRegistry::Register(Sorvex::IID_IFileAvailability,
                                      static_cast<Sorvex::IFileAvailability*>(this));
    }
    TFileServicesStandIn(const TFileServicesStandIn&) = delete;
    TFileServicesStandIn& operator=(const TFileServicesStandIn&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        IVLUnknown* answer = nullptr;
        if (iid == IID_IVLUnknown || iid == Sorvex::IID_IMRUFileList)
            answer = static_cast<Sorvex::IMRUFileList*>(this);
        else if (iid == Sorvex::IID_IFileAvailability)
            answer = static_cast<Sorvex::IFileAvailability*>(this);
        if (answer) ++count;
        return answer;
    }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override { return --count; } // lives in the test's scope

    void AddFile(const TFileSpec* file) override { written.push_back(file->NativePath()); }
    void RemoveFile(IVLUnknown*) override {}
    void BeginFileUse(const TFileSpec* file, int16_t openMode) override {
        opened.emplace_back(file->NativePath(), openMode);
    }
    void EndFileUse(int16_t) override {}

    std::vector<std::string> written;
    std::vector<std::pair<std::string, int16_t>> opened;

private:
    int32_t count = 1;
    TOwnServiceRegistry own; // last: the services go before the rest
};

} // namespace TransferTest
