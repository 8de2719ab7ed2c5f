// CSnXFuGroup: the serial-number functions of forms: one draws the next consecutive number
// from a numbering document into a cell (once: a cell that holds a number keeps it), the other
// pads a number with a fill text to a fixed length. A version-3 document's external calls
// ("quilGetSerNum", "quilFillSerNum") are found through their legacy names.
#pragma once

#include "calc/functions/function_group.h"

#include <cstdint>
#include <string>

constexpr uint32_t kCSnXFuGroupClassTag = 0x23AF042;
constexpr uint32_t kFnDrawSerialNumber = 0x23AF017;
constexpr uint32_t kFnPadSerialNumber = 0x23AF027;
// The longest padded text.
constexpr int32_t kSerialPadMaxLength = 50;
// The category the function palette lists the functions under; its title comes with the
// group's description in the extension's resources.
constexpr uint32_t kCategorySerialNumbers = 0x53657269; // 'Seri'

class CSnXFuGroup final : public CFunctionGroup {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSnXFuGroup();
    static CObject* Make();

    // Both functions take their arguments evaluated (the cell to number as its reference).
    void StdFunctionCall(uint32_t id, TVStackElement* result, TVStackElement* parameters, int count,
                         CObject* object, uint32_t part) override;
    // A document shown draws the numbers its formulas still lack.
    void NotifyEvent(int32_t event, CDocument* document) override;
    uint32_t VL4TagForVL3ExFu(const CStr* name) override;

    // The text with copies of the fill put in front up to the length (at most
    // kSerialPadMaxLength), the last copy cut to fit; a length not above the text's, or an
    // empty fill, leaves the text as it is.
    static std::u16string Pad(const std::u16string& text, const std::u16string& fill,
                              int32_t length);
};
