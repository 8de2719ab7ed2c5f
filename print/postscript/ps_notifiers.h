// The interfaces through which the PostScript output reports its progress: the insertions tell
// an IPSInsertionNotifier what they send, the alpha-bitmap encoder an IPSAlphaBitmapNotifier how
// far it is. The writer IPSFocus is in ps_focus_interfaces.h, IPSInsertion in ps_insertion.h.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

#include <cstdint>

class CStr;
class IFocus;

namespace Sorvex {

class IPSFocus;
class IPSInsertion;

// {275903A6-8C8C-11D7-9D7F-000A27E132D0}: the PostScript writer of a focus.
inline constexpr TGUID IID_IPSFocus = {
    0x275903A6, 0x8C8C, 0x11D7, {0x9D, 0x7F, 0x00, 0x0A, 0x27, 0xE1, 0x32, 0xD0}};
// {87538877-C740-11D7-97D1-000A958A2DE0}
inline constexpr TGUID IID_IPSInsertionNotifier = {
    0x87538877, 0xC740, 0x11D7, {0x97, 0xD1, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};
// {7727B061-28D4-4BC2-9C97-C557AB3CF6D9}
inline constexpr TGUID IID_IPSAlphaBitmapNotifier = {
    0x7727B061, 0x28D4, 0x4BC2, {0x9C, 0x97, 0xC5, 0x57, 0xAB, 0x3C, 0xF6, 0xD9}};

class IPSInsertionNotifier : public IVLUnknown {
public:
    // False keeps the insertion back.
    virtual bool AboutToSendInsertion(IPSInsertion* insertion, IPSFocus* focus) = 0;
    virtual void DidSendInsertion(IPSInsertion* insertion, IPSFocus* focus) = 0;
    // What is being sent: its name and its kind.
    virtual void SetTaskText(const CStr& name, uint32_t kind, IPSInsertion* insertion,
                             IPSFocus* focus) = 0;

protected:
    ~IPSInsertionNotifier() = default;
};

class IPSAlphaBitmapNotifier : public IVLUnknown {
public:
    virtual void StartEncoding(int32_t steps) = 0;
    virtual void EncodingProgress(int32_t done) = 0;

protected:
    ~IPSAlphaBitmapNotifier() = default;
};

} // namespace Sorvex

// Whether the focus writes PostScript.
bool IsPostScriptFocus(IFocus* focus);
