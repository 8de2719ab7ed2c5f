// The input-method interfaces a text selection's client talks through: the service that makes
// an input context for a client, the context that drives the client's composition, and the
// client. The input-method services (the platform's, and the quick typer that works like one)
// are found in the service registry by these identities.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class CView;
class RStyle;

namespace Sorvex {

// The input-method service and the quick-typer service.
// {070C8470-7612-4BA1-9065-C69C2C54E870}
inline constexpr TGUID kInputMethodServiceId = {
    0x070C8470, 0x7612, 0x4BA1, {0x90, 0x65, 0xC6, 0x9C, 0x2C, 0x54, 0xE8, 0x70}};
// {81F1319C-B71C-11D9-93DF-003065B4F908}
inline constexpr TGUID kQuickTyperServiceId = {
    0x81F1319C, 0xB71C, 0x11D9, {0x93, 0xDF, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};
// The interfaces themselves (ours).
// {5B6E3C21-0F4A-4D8E-9A71-2C3B4D5E6F70}
inline constexpr TGUID IID_IIMService = {
    0x5B6E3C21, 0x0F4A, 0x4D8E, {0x9A, 0x71, 0x2C, 0x3B, 0x4D, 0x5E, 0x6F, 0x70}};
// {5B6E3C22-0F4A-4D8E-9A71-2C3B4D5E6F70}
inline constexpr TGUID IID_IIMContext = {
    0x5B6E3C22, 0x0F4A, 0x4D8E, {0x9A, 0x71, 0x2C, 0x3B, 0x4D, 0x5E, 0x6F, 0x70}};
// {5B6E3C23-0F4A-4D8E-9A71-2C3B4D5E6F70}
inline constexpr TGUID IID_IIMClient = {
    0x5B6E3C23, 0x0F4A, 0x4D8E, {0x9A, 0x71, 0x2C, 0x3B, 0x4D, 0x5E, 0x6F, 0x70}};

// One replacement of a composition update: the offsets it replaces and the characters.
struct TIMReplacement {
    int32_t startOffset = 0;
    int32_t endOffset = 0;
    int32_t count = 0;
    const char16_t* chars = nullptr;
};

// The input context of one client.
class IIMContext : public IVLUnknown {
public:
    // The keys go to this context.
    virtual void Activate() = 0;
    virtual void CloseCandidateList() = 0;
    // Ends the composition: completed (its text stays) or cancelled.
    virtual void EndComposition(bool cancel) = 0;
    virtual void Reserved() = 0;
    // Clause `index` (from 0): its offsets and attribute (1 to 8); false when there is none.
    virtual bool ClauseInfo(int32_t index, int32_t* start, int32_t* end, int32_t* attribute) = 0;
    // The composition cursor's offset; negative for none.
    virtual int32_t CursorOffset() = 0;

protected:
    ~IIMContext() = default;
};

class IIMClient : public IVLUnknown {
public:
    // The client's view, with a reference (null: none).
    virtual CView* AcquireView() = 0;
    // The composition's text changes; `committed` characters from its start are final. True
    // when the update was applied.
    virtual bool UpdateComposition(const TIMReplacement* replacements, int32_t count,
                                   int32_t committed) = 0;
    virtual void SetRevealRange(int32_t endOffset, int32_t startOffset) = 0;
    // The drawing style of the text at the composition offset.
    virtual void StyleAt(RStyle* out, int32_t offset) = 0;
    // The caret at the composition offset: 0, -1 without context or owner, -2 without layout
    // or view.
    virtual int32_t CaretGeometry(int32_t offset, float* x, float* y, float* height, float* ascent,
                                  float* angle) = 0;
    // 0: an offset within the composition; 1: an absolute text position; 2: not over the text.
    virtual int32_t OffsetFromPoint(float x, float y, bool clamp, int32_t* offset,
                                    int32_t* second) = 0;
    virtual void SetContext(IIMContext* context) = 0;

protected:
    ~IIMClient() = default;
};

// Makes the input context of a client (taking over from `previous` when given); one
// reference, null when it makes none.
class IIMService : public IVLUnknown {
public:
    virtual IIMContext* CreateContext(IIMClient* client, IIMContext* previous) = 0;

protected:
    ~IIMService() = default;
};

} // namespace Sorvex

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IIMService>) {
    return Sorvex::IID_IIMService;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IIMContext>) {
    return Sorvex::IID_IIMContext;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<Sorvex::IIMClient>) {
    return Sorvex::IID_IIMClient;
}
