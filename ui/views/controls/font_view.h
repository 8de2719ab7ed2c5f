// CFontView: the font sample of the formatting panels and dialogs: a sample text, or the font's
// name when it has none, in the font that a property of its target describes, centred in the
// view on a white ground. It draws again whenever its target changes.
#pragma once

#include "components/commands/command_target.h"
#include "core/strings/str.h"
#include "ui/views/controls/controls.h"

#include <cstdint>

namespace TPX {
class IFontService;
}

constexpr uint32_t kCFontViewClassTag = 0x1C2042;
// The template format: tag, frame, the font property of the target (optional), the sample text
// (optional).
constexpr uint32_t kFmtFontView = 0x1C2040;
// Elements of the construction messages: the property that describes the font.
constexpr uint32_t kElemFontProperty = 0x8E84A;
// The height the sample asks for, and at least, in points (times the vertical pixel scale).
constexpr int32_t kFontViewHeight = 30;
constexpr int32_t kFontViewLeastHeight = 20;

class CFontView : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The target, when given, is observed; the text is copied.
    CFontView(const CObject* owner, CView* parent, const TRect* frame, uint32_t tag,
              CObject* target, uint32_t fontProperty, const CStr* text, uint16_t controlFlags,
              uint16_t viewFlags);
    ~CFontView() override;

    uint32_t FontProperty() const { return fontProperty; }
    const CStr& Text() const { return text; }
    const TTarget& Target() const { return target; }
    // Shows the sample for another target (null: none).
    void SetTarget(CObject* object);

    // Pass 0x2000: the white ground and the text in the target's font.
    void Draw(IFocus* focus, uint16_t pass) override;
    void DesiredSizeSelf(TLayoutPB* request) override;
    RInk BackgroundInk() override;
    void HierachyChange(THierachyInfo* info, int32_t kind) override;
    // A posed window shows the sample as it draws itself.
    bool HasFeature(uint32_t feature) override;
    // A change of the target draws the sample again.
    int32_t TargetChanged(TMessage* message);

private:
    void DropTarget();

    TPX::IFontService* fontService = nullptr; // counted, made on first draw
    uint32_t fontProperty = 0;
    TTarget target;
    CStr text;
};
