// CPrFunctionGroup: the slide show's calculation functions. A formula starts a show of one of
// its document's layouts, moves it to a page, names the page that comes next or before, shows it
// again or ends it, and reads the show's state (pages, the layout's name, times, how many page
// changes it showed). The moves are posted to the application, so they take effect after the
// calculation; the controller has the documents recalculate the functions whose values change.
#pragma once

#include "calc/functions/function_group.h"

#include <cstdint>

namespace Pagereel {

// The category the function palette lists the functions under; its title comes with the
// group's description in the module's resources.
constexpr uint32_t kCategorySlideShow = 0x536C6964; // 'Slid'

class CPrFunctionGroup final : public CFunctionGroup {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CPrFunctionGroup();
    static CObject* Make();

    void StdFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters, int count,
                         CObject* object, uint32_t part) override;
    // A function of earlier versions that no longer exists.
    bool FunctionWasRemoved(uint32_t id) override;

    // Makes the functions known to formulas, and takes them back.
    static void Install();
    static void Uninstall();
};

} // namespace Pagereel
