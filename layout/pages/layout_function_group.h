// CLayoutFunctionGroup: the layout's calculation functions, which a formula anywhere in a
// document calls to learn the number of the page it stands on, its position among the pages,
// the number of pages, the first and last page number and the name of its layout or
// container, and the number of the page that shows a referenced part of another object.
#pragma once

#include "calc/functions/function_group.h"
#include "layout/module/layout_module_document.h"

#include <cstdint>

constexpr uint32_t kCLayoutFunctionGroupClassTag = 0x014C2042;
// The category the function palette lists the functions under (named by the program's
// category resource).
constexpr uint32_t kCategoryLayout = 0x4C61796F; // 'Layo'

class CObject;

// Whether a page's contents hold the small text (the words of their text objects), so that a
// field in it numbers the page it stands on. The drawings, which hold small texts, install it;
// answers the call it replaces.
using TSmallTextHolderCall = bool (*)(CObject* contents, const CObject* text);
TSmallTextHolderCall SetSmallTextHolderCall(TSmallTextHolderCall call);

class CLayoutFunctionGroup final : public CFunctionGroup {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CLayoutFunctionGroup();
    static CObject* Make();

    void StdFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters, int count,
                         CObject* object, uint32_t part) override;
    // A formula that starts or stops asking for the page of a reference changes its document,
    // so that the document's layout data follow page changes for it.
    void FunctionUseChange(uint32_t id, const TAddress& formula, bool create) override;

    // Makes the functions known to formulas, and takes them back.
    static void Install();
    static void Uninstall();
};
