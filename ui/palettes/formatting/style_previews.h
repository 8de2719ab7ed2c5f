// The read-only previews of the formatting palette: CDrawStyleView shows a draw style (a line
// between end marks over a light gradient, or a fill over a sample text), CTextStyleView a
// character style (a sample text, or the style's font name, over a gradient). Each reads one
// property of its target and redraws when the target reports a change; without a target of its
// own a preview follows the modeless selection (the selection of the window in front), and a
// command given to it tells it when that selection changes.
#pragma once

#include "components/commands/command_target.h"
#include "core/strings/str.h"
#include "ui/views/controls/controls.h"

#include <cstdint>

class CCharStyle;
class CDrawStyle;

constexpr uint32_t kCDrawStyleViewClassTag = 0x1461842;
constexpr uint32_t kCTextStyleViewClassTag = 0x1463842;
// The property a text target offers as the sample to show.
constexpr uint32_t kPropPreviewSampleText = 0x14968AA;
// The property that names the document of a target.
constexpr uint32_t kPropPreviewDocument = 0x67842;

class CStylePreviewView : public CControl {
public:
    // A null target follows the modeless selection.
    CStylePreviewView(const CObject* owner, CView* container, const TRect* frame, uint32_t tag,
                      CObject* target, uint32_t property, CCommand* follow);
    ~CStylePreviewView() override;

    void Setup(uint16_t flags) override;
    RInk BackgroundInk() override;

    uint32_t Property() const { return property; }
    // The object whose property is shown: the own target's, else the modeless selection.
    CObject* PreviewTarget() const;
    // The target's answer for the property; false when it gives none.
    bool ReadValue(TValue* out) const;
    // The document the target belongs to, or null.
    class CMivoDocument* TargetDocument() const;

protected:
    TTarget target;
    uint32_t property = 0;
};

class CDrawStyleView final : public CStylePreviewView {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    using CStylePreviewView::CStylePreviewView;

    void Draw(IFocus* focus, uint16_t pass) override;
    // The draw style the property names (a style token, a draw-style index of the target's
    // document, or a draw style itself); null for a mixed selection or anything else.
    CDrawStyle* ShownStyle() const;
};

class CTextStyleView final : public CStylePreviewView {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CTextStyleView(const CObject* owner, CView* container, const TRect* frame, uint32_t tag,
                   CObject* target, uint32_t property, CCommand* follow, const CStr* sample);

    void Draw(IFocus* focus, uint16_t pass) override;
    // The character style the property names; null for anything else.
    CCharStyle* ShownStyle() const;
    // The text shown: the sample, else the style's font name.
    CStr ShownText(CCharStyle* style);

private:
    CStr sampleText;
    bool sampleFetched = false;
};
