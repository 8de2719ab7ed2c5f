// TMethodsListProvider: the conversion methods as the entries of a command's list (the pop-up
// menu of methods in the export's options), in the order of the service's method table. An
// entry's name is the method's name and its value the method's class id.
#pragma once

#include "components/commands/list_provider.h"

#include <cstdint>

namespace Pdfwriter {

class CPDFExportService;

class TMethodsListProvider : public TListProvider {
public:
    // Takes a reference to the service.
    explicit TMethodsListProvider(CPDFExportService* service);
    ~TMethodsListProvider() override;

    TListProvider* Clone(CCommand* owner, CObject* listOwner) override;
    void Setup() override;
    void GetInfo(CCommand::TCommandInfo* info, int32_t base) override;
    bool GetValue(int32_t entry, TValue* out) override;
    int32_t GetIndex(const TValue* value) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, int32_t base) override;

    bool IsClone() const { return cloned; }

private:
    CPDFExportService* service;
    bool cloned = false;
};

// The owning command's flag that asks for entry numbers in place of the entries' values.
constexpr uint16_t kCommandValuesAreNumbers = 0x200;

} // namespace Pdfwriter
