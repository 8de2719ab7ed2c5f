// The interfaces through which user-interface elements reach commands: performing one (with a
// value or a list index), finding an element's command, reading a command's current value,
// and the grid of cells that a list command can offer after its text entries.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CCommand;
class CObject;
class CStr;
class IFocus;
class RShape;
class TValue;

// {4BCFB5D3-9276-11D6-956A-000393B0893C}
inline constexpr TGUID IID_ICommandPerform = {
    0x4BCFB5D3, 0x9276, 0x11D6, {0x95, 0x6A, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};
// {15B40A66-2861-11D7-B041-0003931BAB54}
inline constexpr TGUID IID_ISorvexCommandAccess = {
    0x15B40A66, 0x2861, 0x11D7, {0xB0, 0x41, 0x00, 0x03, 0x93, 0x1B, 0xAB, 0x54}};
// {A7414C32-D77B-11D6-9720-0003931BAB54}
inline constexpr TGUID IID_ICommandGetValue = {
    0xA7414C32, 0xD77B, 0x11D6, {0x97, 0x20, 0x00, 0x03, 0x93, 0x1B, 0xAB, 0x54}};

// Performs a command for a context with a value or, without one, with a list index (menus
// pass the flags 0x10, the menus of controls 0x40).
class ICommandPerform : public IVLUnknown {
public:
    virtual int32_t Perform(CObject* context, const TValue* value, int16_t index,
                            uint16_t flags) = 0;
    virtual void GetHelpText(CObject* context, const TValue* value, int16_t index, uint16_t flags,
                             CStr* text1, CStr* text2) = 0;

protected:
    ~ICommandPerform() = default;
};

// The command of a user-interface element.
class ISorvexCommandAccess : public IVLUnknown {
public:
    // The element's command without a reference, or null.
    virtual CCommand* Command() = 0;

protected:
    ~ISorvexCommandAccess() = default;
};

// The current value of an element's command.
class ICommandGetValue : public IVLUnknown {
public:
    virtual void GetValue(CObject* context, TValue* out) = 0;

protected:
    ~ICommandGetValue() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ICommandPerform>) {
    return IID_ICommandPerform;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexCommandAccess>) {
    return IID_ISorvexCommandAccess;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ICommandGetValue>) {
    return IID_ICommandGetValue;
}

namespace Sorvex {

// {D91A1844-7700-11D6-8C36-000A27D760C8}
inline constexpr TGUID IID_ISorvexGridUI = {
    0xD91A1844, 0x7700, 0x11D6, {0x8C, 0x36, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};

// A grid of small cells (colours, patterns, dashes) offered after a list's text entries.
// Entries count from 1; sizes are 16.16 fixed-point pixels.
class ISorvexGridUI : public IVLUnknown {
public:
    // The number of cells.
    virtual int32_t Count() = 0;
    // The columns a menu shows (callers take the absolute value).
    virtual int16_t ColumnCount(bool forMenu) = 0;
    virtual void GetCellSize(int32_t kind, ::TPoint* size) = 0;
    // 1 when every cell gets a frame.
    virtual int32_t FramesCells(int32_t kind) = 0;
    virtual void DrawItem(int32_t index, int32_t kind, int32_t option, const ::TRect* cell,
                          IFocus* focus) = 0;
    virtual void DrawValue(const TValue* value, int32_t kind, int32_t option, const ::TRect* cell,
                           IFocus* focus) = 0;
    // The cell that holds the value, 0 when none does.
    virtual int32_t GetIndex(const TValue* value) = 0;
    virtual void GetValue(int32_t index, TValue* out) = 0;
    virtual void MakeItemShape(int32_t index, RShape* out, const ::TRect* cell) = 0;
    virtual void MakeValueShape(const TValue* value, RShape* out, const ::TRect* cell) = 0;

protected:
    ~ISorvexGridUI() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<ISorvexGridUI>) {
    return IID_ISorvexGridUI;
}

} // namespace Sorvex
