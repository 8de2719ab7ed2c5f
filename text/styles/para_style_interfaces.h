// The interfaces through which other deliverables read a paragraph style (the web export, the
// converters, the line composer of other components) and the tab stops of one line width.
// Each operation of IParagraphStyle validates the style first.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_point.h"

#include <cstdint>

class CStr;

namespace Sorvex {

inline constexpr TGUID kIID_IParagraphStyle = {
    0x9376DE31, 0x7D9A, 0x11D7, {0x88, 0x43, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
inline constexpr TGUID kIID_IComposingTabInfo = {
    0x3D9D1447, 0x7FCD, 0x11D7, {0x88, 0x82, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};

// The order of the operations is binding: the interfaces cross module boundaries.
class IParagraphStyle : public IVLUnknown {
public:
    // The paragraph's character style asked for the interface; null without one.
    virtual IVLUnknown* AcquireCharacterStyle(const TGUID& iid) = 0;
    virtual int32_t Reserved() = 0; // answers 0
    virtual uint8_t GetAlignment() = 0;
    virtual Fixed GetLeftIndent() = 0;
    virtual Fixed GetRightIndent() = 0;
    virtual Fixed GetFirstLineIndent() = 0;
    // Each answers the kind; the value and the added spacing go to the out-parameters given.
    virtual int16_t GetLineSpacing(int32_t* value, Fixed* added) = 0;
    virtual int16_t GetSpaceBefore(int32_t* value, Fixed* added) = 0;
    virtual int16_t GetSpaceAfter(int32_t* value, Fixed* added) = 0;
    // The tab stops for a line of the width, asked for the interface.
    virtual IVLUnknown* AcquireTabInfo(int32_t width, const TGUID& iid) = 0;
    virtual uint8_t GetColumns() = 0;
    virtual Fixed GetColumnGap() = 0;
    virtual bool GetAlignToGrid() = 0;
    virtual bool GetHangingLineStarts() = 0;
    virtual bool GetKeepWithNext() = 0;
    virtual uint32_t GetBreakBefore() = 0;
    // The linked paragraph style's interface (counted), or null.
    virtual IParagraphStyle* AcquireLinkedStyle() = 0;

protected:
    ~IParagraphStyle() = default;
};

class IComposingTabInfo : public IVLUnknown {
public:
    // The first stop after x: false when there is none; its position, kind and fill character
    // (a new string, null for none) go to the out-parameters given.
    virtual bool GetNextTab(int32_t x, int32_t* position, int16_t* kind, CStr** character) = 0;

protected:
    ~IComposingTabInfo() = default;
};

} // namespace Sorvex
