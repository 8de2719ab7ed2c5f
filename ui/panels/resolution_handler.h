// CResolutionHandler: the screen-resolution settings of a panel (a preferences page), bound to
// one of its controls. It starts from the screen's own resolution, or from the resolution the
// panel's target was given, and a custom pair the user chose before; it answers the horizontal
// and vertical resolution, the screen's size in points and the choice among the system's
// resolution, 72, 96 and the custom pair. Every change goes to the panel's target as the
// program's screen resolution (none: 0, the screen's own).
#pragma once

#include "core/kernel/object.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CControl;

constexpr uint32_t kCResolutionHandlerClassTag = 0x1453842;
// The control the handler is made for, as its constructor's parameter.
constexpr uint32_t kParamResolutionControl = 0x7118A;

// The handler's properties.
constexpr uint32_t kPropResolutionH = 0x145381A;
constexpr uint32_t kPropResolutionV = 0x145382A;
constexpr uint32_t kPropScreenWidthPoints = 0x145383A;
constexpr uint32_t kPropScreenHeightPoints = 0x145384A;
constexpr uint32_t kPropResolutionChoice = 0x145385A;
constexpr uint32_t kPropResolutionCommand = 0xA081A;
// The choices besides a number: the system's resolution, and the custom pair.
constexpr uint32_t kResolutionSystem = 0x4E6F6E65; // 'None'
constexpr uint32_t kResolutionCustom = 0x43757374; // 'Cust'
// The user-interface preference that keeps the custom pair (a point: horizontal, vertical).
constexpr uint32_t kPrefCustomResolution = 0x145386A;
// The message of the handler as a delayed command of its panel.
constexpr uint32_t kMsgPerformDelayed = 0x71014;

class CResolutionHandler final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CResolutionHandler(CControl* control);
    ~CResolutionHandler() override;
    CResolutionHandler(const CResolutionHandler&) = delete;
    CResolutionHandler& operator=(const CResolutionHandler&) = delete;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // The settings go to the panel's target: set-data messages for the program's horizontal
    // and vertical screen resolution (0 when the user set none); the custom pair in use is kept
    // as the user-interface preference.
    void Apply();

    // The resolution in 16.16 dots per inch, horizontal or vertical; whether the user set it.
    Fixed Resolution(bool vertical);
    bool SetByUser();

private:
    void Load();
    // The object the panel's settings are for: the target of the control's window, else the
    // application.
    CObject* PanelTarget() const;
    // Takes the pair (remembered as custom when it is neither 72/72 nor 96/96), announces the
    // change and applies it; false when nothing changed.
    bool Take(Fixed horizontal, Fixed vertical, bool byUser, uint32_t tag);

    CControl* control; // zombie-held: may have gone
    Fixed resolution[2] = {};
    Fixed system[2] = {};
    TPoint custom;
    bool hasCustom = false;
    bool byUser = false;
    bool loaded = false;
};
