// The interfaces through which the PostScript output reports its progress: the insertions tell
// an IPSInsertionNotifier what they send, the alpha-bitmap encoder an IPSAlphaBitmapNotifier how
// far it is. The writer's IPSFocus and the insertions' IPSInsertion are only named here; the
// cut marks and the separations ask a focus only whether it is a PostScript one.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interfaces.h"

#include <cstdint>

class CStr;
class IFocus;

namespace Sorvex {

class IPSFocus;
class IPSInsertion;

// {0BE6F1EA-E59A-4EF3-A013-E24354A2FA0E}: the PostScript writer of a focus.
inline constexpr TGUID IID_IPSFocus = {
    0x0BE6F1EA, 0xE59A, 0x4EF3, {0xA0, 0x13, 0xE2, 0x43, 0x54, 0xA2, 0xFA, 0x0E}};
// {4702599E-2A0A-442F-A0FC-E55C43F6549B}
inline constexpr TGUID IID_IPSInsertionNotifier = {
    0x4702599E, 0x2A0A, 0x442F, {0xA0, 0xFC, 0xE5, 0x5C, 0x43, 0xF6, 0x54, 0x9B}};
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
