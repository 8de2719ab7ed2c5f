// CSmallReflow: the layout of one part of a small text. Owners draw, hit-test and measure their
// parts through a temporary small reflow made for the call and freed before it returns; an edit
// session or a free-standing small-text view keeps a lasting one in the word text's reflow list.
// Its share is the part's range: it starts at the part's first character and ends behind the
// part's separator, so that every part is laid out on its own whatever the parts around it hold.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "graphics/values/transform.h"
#include "text/reflow/text_reflow.h"
#include "word/small_text_session.h"

#include <cstdint>

class CSmallText;
class CView;

constexpr uint32_t kCSmallReflowClassTag = 0x15F9842;

// The style-part flags of a part drawn, hit-tested or edited (its part flags say which).
uint16_t DrawnStyleParts(uint16_t partFlags);

// How an auto-sizing frame grows: from its left edge, about its centre, from its right edge.
constexpr uint8_t kSmallAlignLeft = 0;
constexpr uint8_t kSmallAlignCentre = 1;
constexpr uint8_t kSmallAlignRight = 2;
// The frame of a view after its text's extent changed from the frame's size to `extent`: the
// top stays and the height grows downward; the left edge stays (left alignment), moves left by
// half the growth in width (centred) or by all of it (right alignment).
TRect AutoSizedFrame(const TRect& frame, TPoint extent, uint8_t alignment);
// The same for a view whose frame is `frame` in its superview: a view turned (or skewed) by
// its mapping moves its left edge along its own top edge, the shift taken through the mapping.
TRect AutoSizedViewFrame(CView* view, const TRect& frame, TPoint extent, uint8_t alignment);

// The frame record an auto-sizing session sends its owner with kSmallTextPartMoved: the frame
// and the alignment byte, 18 bytes, as a value of this type.
constexpr uint32_t kTypeSmallTextFrame = 0x15ED840;
constexpr int32_t kSmallTextFrameBytes = 18;
// Tells the text's owner (unless its notices are held) the part's new frame and how it grows.
void TellOwnerOfPartFrame(CSmallText* text, uint32_t part, const TRect& frame, uint8_t alignment);

class CSmallReflow final : public CTextReflow {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A reflow of the small text for the pipe index and container slot (0: none), with no part.
    CSmallReflow(CSmallText* text, int32_t containerSlot, uint16_t pipe);
    // The empty reflow a cluster fills.
    CSmallReflow(const RItem& item, TClassInstanceSize size);
    ~CSmallReflow() override;

    CSmallText* SmallText() const;
    uint32_t Part() const { return part; }

    // Lays out the part of `text` (this reflow's own text; false for another) with the
    // style-part flags in the area. True when the area changed (the reflow is then scheduled);
    // otherwise, when the part is the one already laid out, everything is laid out again at
    // once, and the answer tells whether the part changed.
    bool SetPart(uint32_t part, uint16_t styleParts, const TRect& area, CSmallText* text);
    // The area (its coordinates exchanged for a vertical reflow) becomes the area and the
    // current area, and the lines are laid out anew; false when it is the area already.
    bool SetArea(const TRect& rect);
    // Gives the area (as the part is shown, before a vertical part's exchange) the width;
    // false when it had it.
    bool SetAreaWidth(Fixed width);
    using CTextReflow::SetArea;
    // The area's bottom becomes its top + height; false when neither the height nor the
    // current area changes.
    bool SetHeight(Fixed height);
    // The mapping the part is drawn with (none: the identity).
    void SetTransform(const TTransformData* transform);
    const RTransform& Transform() const { return transform; }
    // Whether the stored transform maps at all.
    bool HasMapping() const;

    // The frame follows the text: each view of the reflow is resized to the text's extent
    // (AutoSizedFrame), the extent is kept as the last frame, the owner is told the frame
    // (kSmallTextPartMoved) and the line width limit becomes the new width. Runs for an
    // auto-sizing reflow or when forced; unforced only while the limit is bounded and only when
    // the extent changed.
    void AutoSize(bool force);
    // The view is shown through this reflow; a free-standing view makes it owner-sized. The
    // view is not counted: it attaches null when it lets the reflow go.
    void AttachView(CView* view, bool freeStanding);

    uint8_t Alignment() const { return alignment; }
    void SetAlignment(uint8_t a) { alignment = a; }
    bool AutoSizing() const { return autoSize; }
    void SetAutoSizing(bool on) { autoSize = on; }
    bool OwnerSized() const { return ownerSized; }
    TPoint LastFrame() const { return lastFrame; }
    void SetLastFrame(TPoint frame) { lastFrame = frame; }

    // The reflow's share: from the part's first character to behind its separator.
    int32_t FirstTP(bool compute = true) override;
    int32_t LastTP() override;
    int32_t EndTP() override;
    TTextRange TextRange() const override;
    // Nothing for a missing part; a reflow laid out for the first time follows its text when
    // it auto-sizes.
    bool ReflowNow(bool keepFootnotes) override;

    // The small reflows that exist now, for the owners that must leave none behind.
    static int32_t LiveCount();
    // How many were ever made.
    static int32_t MadeCount();

protected:
    // After each fill: an auto-sizing reflow follows its text, and a reflow without a line
    // width limit tells its owner that the part's extent changed.
    void LinesChanged() override;
    // A free-standing view told to refit itself after a layout is told once the layout ended.
    void BecameIdle() override;

private:
    static CObject* Make(const RItem& item, TClassInstanceSize size);
    // The part's range as the text stands (0, 0 for a part not in use).
    TTextRange PartRange() const;
    void AfterReflow();

    uint32_t part = 0;
    RTransform transform;
    TPoint lastFrame;
    bool ownerSized = false;
    uint8_t alignment = kSmallAlignLeft;
    bool autoSize = false;
    bool inAfterReflow = false;
    bool viewResizePending = false;
    CView* attachedView = nullptr;
};
