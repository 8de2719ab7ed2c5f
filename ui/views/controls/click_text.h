// CClickCmdStaticText: a text that performs a command, cancels its panel or closes its window
// when clicked, and that can look and track like a hyperlink.
#pragma once

#include "ui/views/controls/controls.h"

#include <cstdint>

constexpr uint32_t kCClickCmdStaticTextClassTag = 0x1C1042;
constexpr uint32_t kClickTextCommandConstructor = 0x1C1016;
constexpr uint32_t kElemClickHitTag = 0x1C1017;
constexpr uint32_t kElemClickFlags = 0x1C1027;
// Click flags.
constexpr uint16_t kClickHyperlink = 0x0001;
constexpr uint16_t kClickCancelsPanel = 0x0002;
constexpr uint16_t kClickClosesWindow = 0x0004;
// The script event of a click.
constexpr uint32_t kScriptEventClick = 0x8001;
// The value type of a hit tag in a hit test's answer.
constexpr uint32_t kTypeHitTag = 0x3E800;
// The primary mouse button of a mouse-down.
constexpr int32_t kPrimaryButton = 0x01;

class CClickCmdStaticText : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CClickCmdStaticText(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
                        uint32_t commandTag, CObject* commandTarget, CScript* script,
                        const CStr* text, int16_t textStyle, int16_t justification, int16_t lines,
                        int16_t widthInChars, uint32_t hitTag, uint16_t clickFlags,
                        uint16_t controlFlags, uint16_t viewFlags, TMessage* message);
    CClickCmdStaticText(const CObject* owner, CView* parent, CCommand* command,
                        int16_t justification, int16_t lines, int16_t widthInChars, uint32_t hitTag,
                        uint16_t clickFlags, uint16_t controlFlags, uint16_t viewFlags);
    ~CClickCmdStaticText() override;

    int32_t SetText(const CStr* text);
    const CStr& Text() const;
    void SetTextColor(const RInk& colour) { ink = colour; }
    const RInk& TextColor() const { return ink; }
    uint16_t ClickFlags() const { return clickFlags; }
    uint32_t HitTag() const { return hitTag; }
    int16_t Justification() const { return justification; }
    int16_t Lines() const { return lines; }
    int16_t WidthInChars() const { return widthInChars; }

    int32_t SetValue(const TValue* value, CObject* sender) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The end of a click that the mouse tracking followed: released inside or outside the text.
    // Answers 1 when the click was taken.
    int32_t Clicked(bool releasedInside);
    int32_t Invalidations() const { return invalidations; }

    // Pass 0x4000: the white background of control flag 0x4000, then the text in its colour
    // (the disabled look while disabled). Nothing of the sub-views.
    void Draw(IFocus* focus, uint16_t pass) override;
    // The shape of the text as drawn at the control's size (empty without a text).
    RShape TextShape();
    // The size the text wants, one point more than its wrapped lines in each direction and
    // rounded up to whole points; an entry-sized text (control flag 0x2000) wants the
    // command's width in characters (10 without).
    void DesiredSizeSelf(TLayoutPB* request) override;
    // The mouse-down and every-view tests hit the text's rectangle; a hit of the every-view test
    // answers the hit tag (when it has one).
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    // The primary button of an available text: a hyperlink follows the mouse, pressed-coloured
    // while inside, and counts only a release inside; then the click (Clicked).
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;

private:
    void Init(const CStr* text, uint16_t controlFlags);
    // Shows the colour and has the text drawn again.
    void ShowInk(const RInk& colour);
    // Follows a hyperlink click to its release: whether it was released inside.
    bool TrackHyperlink(int32_t button, const TPoint& where, uint32_t modifiers, TEventData* event);

    CStr* text = nullptr;  // counted
    CStr* templ = nullptr; // counted
    RInk ink;
    int16_t justification = 0;
    int16_t lines = 0;
    int16_t widthInChars = 0;
    uint32_t hitTag = 0;
    uint16_t clickFlags = 0;
    int32_t invalidations = 0;
};
