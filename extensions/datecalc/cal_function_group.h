// CCalXFuGroup: the calendar functions of the date extension: Easter and Advent, day numbers,
// Julian dates, and the working days and named days of five countries. It calls its
// functions with their arguments evaluated one by one and names them from its own table; a
// version-3 document's external calls ("vexo...") are found through its legacy-name list.
// CCalXFuModule: the extension's module object, which has nothing to set up.
#pragma once

#include "calc/functions/function_group.h"
#include "runtime/hooks/mivo_module.h"

#include <cstdint>

constexpr uint32_t kCCalXFuGroupClassTag = 0x23AA042;
constexpr uint32_t kCCalXFuModuleClassTag = 0x23AA842;
// The first function's tag; the others follow 16 apart.
constexpr uint32_t kFirstCalendarFunction = 0x23AA017;
constexpr int kCalendarFunctionCount = 37;
// The string lists of the extension: legacy names with their tags, the named days.
constexpr int16_t kStrListCalendarLegacyNames = 8220;
constexpr int16_t kStrListNamedDays = 8221;
// The named days of each country stand in their own hundred of the list: Germany's from
// entry 1, the United States' from 101, France's from 201, Switzerland's from 301, the
// Netherlands' from 401.
constexpr int32_t kNamedDaysPerCountry = 100;
// The category the function palette lists the functions under; its title comes with the
// group's description in the extension's resources.
constexpr uint32_t kCategoryCalendar = 0x43616C65; // 'Cale'

class CCalXFuGroup final : public CFunctionGroup {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CCalXFuGroup();
    static CObject* Make();

    void ExtFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters, int count,
                         int deferredCount, TExtFunctionCallPB* call, CObject* object,
                         uint32_t part) override;
    uint32_t VL4TagForVL3ExFu(const CStr* name) override;
};

class CCalXFuModule final : public CMivoModule {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CCalXFuModule() : CMivoModule(0) {}
    int32_t Initialize() override { return 0; }
};
