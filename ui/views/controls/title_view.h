// The title view: a one-line title in a user-interface text style with a rule under it, as it
// heads a group of a palette or a panel. It is a container, so the views it heads may sit in it.
#pragma once

#include "graphics/values/style.h"
#include "ui/views/container.h"

#include <cstdint>

class CStr;

constexpr uint32_t kCTitleViewClassTag = 0xFC842;
// The template format: tag, frame, title (optional), the text style's number (optional).
constexpr uint32_t kFmtTitleView = 0xFC840;
// The user-interface text style a title view takes when it is given none.
constexpr int16_t kTitleViewDefaultStyle = 3;

class CTitleView : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A null title shows none; a style index of 0 takes kTitleViewDefaultStyle. With a parent
    // the view enters it.
    CTitleView(const CObject* owner, CView* parent, const TRect* bounds, const CStr* title,
               int16_t styleIndex, uint16_t flags);
    ~CTitleView() override;

    const CStr* Title() const { return title; }
    void SetTitle(const CStr* text);
    int16_t StyleIndex() const { return styleIndex; }
    // The title's line height and its depth below the baseline (16.16 points).
    Fixed LineHeight() const;
    Fixed Descent() const;
    // The title as drawn at the view's size: a text shape at its baseline, or none.
    RShape TitleShape();
    // The rule under the title, two points above the bottom edge.
    RShape RuleShape();

    void Draw(IFocus* focus, uint16_t pass) override;
    void DesiredSizeSelf(TLayoutPB* request) override;
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override;

private:
    void Metrics(Fixed* lineHeight, Fixed* descent) const;

    CStr* title = nullptr; // owned
    RStyle style;
    int16_t styleIndex = kTitleViewDefaultStyle;
};
