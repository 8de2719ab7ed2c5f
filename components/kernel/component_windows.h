// A component's own window: the openable-content interface's identifier and the calls by which
// a component makes its open-content proxy and its window, finds the window that shows it and
// brings one to the front. Proxies and windows belong to the user-interface area above this
// one, which installs the calls at start-up; without them no component opens a window.
#pragma once

#include "core/kernel/guid.h"

#include <cstdint>

class CMivoComponent;
class CObject;
class IVLUnknown;

// {05418559-546C-11D6-A289-000A27E132D0}
inline constexpr TGUID IID_IVLOpenableContent = {
    0x05418559, 0x546C, 0x11D6, {0xA2, 0x89, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// The window-content interface a window takes its content by.
// {FC4E6843-546B-11D6-BC8B-000A27E132D0}
inline constexpr TGUID IID_ISorvexWindowContent = {
    0xFC4E6843, 0x546B, 0x11D6, {0xBC, 0x8B, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};

// The component is not openable, or has a proxy already.
constexpr int32_t kStatusNotOpenable = static_cast<int32_t>(0x81454818);
// The window kind of a component's own window.
constexpr int16_t kComponentWindowKind = 80;

struct TComponentWindowCalls {
    // A new open-content proxy of the component (one reference); it clears the component's
    // record of it as it goes.
    IVLUnknown* (*newProxy)(CMivoComponent* component) = nullptr;
    // A window of the component's document holding the content (its window-content
    // interface), taken with the kind and made visible; no reference for the caller.
    CObject* (*makeWindow)(CMivoComponent* component, int16_t kind, IVLUnknown* content) = nullptr;
    // The window of the document that shows the component already, or null.
    CObject* (*findComponentWindow)(CMivoComponent* component) = nullptr;
    // Brings the window to the front and makes it the target.
    void (*selectWindow)(CObject* window) = nullptr;
};
// Installs the calls; answers those they replace (tests put them back).
TComponentWindowCalls SetComponentWindowCalls(const TComponentWindowCalls& calls);
const TComponentWindowCalls& ComponentWindowCalls();
