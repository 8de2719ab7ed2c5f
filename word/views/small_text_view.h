// MivoWord::ISmallTextView: a view that shows and edits one part of a small text (the entry
// line of a sheet shows the edit cell's part through it). Told to detach, it shows no part.
#pragma once

#include "core/kernel/interfaces.h"

#include <cstdint>

class CSmallText;

namespace MivoWord {

// {802705CC-195A-11DA-BB72-000A95A27B30}
inline constexpr TGUID IID_ISmallTextView = {
    0x802705CC, 0x195A, 0x11DA, {0xBB, 0x72, 0x00, 0x0A, 0x95, 0xA2, 0x7B, 0x30}};
// The tag of the small-text view among the sub-views of a view made from a template.
constexpr uint32_t kSmallTextViewTag = 0x15FA042;

class ISmallTextView : public IVLUnknown {
public:
    // Shows and edits the part of the server.
    virtual void ShowPart(CSmallText* server, uint32_t part) = 0;
    // Shows no part.
    virtual void Detach() = 0;

protected:
    ~ISmallTextView() = default;
};

} // namespace MivoWord

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<MivoWord::ISmallTextView>) {
    return MivoWord::IID_ISmallTextView;
}
