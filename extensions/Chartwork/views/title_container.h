// CGTitleContainer: the title section of a chart view. The title text is a part of the small
// text the chart's module document keeps, named by the chart's title helper; the section sizes
// itself to that text with a margin of 4 pt round it, draws it, tells the module document
// where it lies, and turns clicks into the title's selection. The user moves and sizes it with
// handles; its rectangle is shared by every view of the chart.
#pragma once

#include "extensions/Chartwork/views/chart_hit_hiliters.h"
#include "ui/mouse/user_sizeable_view.h"

#include <cstdint>

class CGContainer;
class CGContents;
class TToken;
struct TViewHitTest;

constexpr uint32_t kCGTitleContainerClassTag = 0x16BF842;
// The title's frame (beside the text) as the sub-part of its part code.
constexpr uint32_t kCgTitleFramePart = 0x0145C87A;
// The margin round the title text.
constexpr Fixed kCgTitleMargin = 4 << 16;

class CGTitleContainer : public CUserSizeableView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The title of the chart view; the title helper gets its text part (centred, empty) when
    // it has none yet.
    CGTitleContainer(const CObject* owner, CGContents* contents, CView* superView,
                     const TRect* frame);

    // The small-text part of the title (0 without one).
    uint32_t TextPart() const;
    // The text wrapped to the block's largest width less the margins, with the margins round
    // it, at most the block's largest size.
    void DesiredSizeSelf(TLayoutPB* block) override;
    // Nothing for a chart without series; else the text in its area.
    void Draw(IFocus* focus, uint16_t pass) override;
    // The title's text further in than the margin; its frame in the margin.
    bool HitTest(const TPoint& point, uint8_t modifiers, TToken* token);

    // Kind 0: the frame in the super view; kinds 4 and 0x4000: the size at the origin.
    void SizeInfo(int16_t kind, TRect* out) override;
    using CUserSizeableView::Resize;
    // Stores the rectangle as the view's title rectangle, then resizes when the frame differs.
    void Resize(const TRect& rect) override;
    // Through the undoable property path when `post`; else sized to the text (its height, or
    // at least its height in free placement) and set on every view of the chart.
    void SetUserSizeableRect(const TRect& rect, bool post) override;
    // The frame grown by 4 pt takes the mouse and the chart's mouse commands.
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override;
    // The notices of the title's edit (CgSectionEditNotice); the rest as any view's.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // Under the sizing and whole-chart commands the title is selected and moved or sized with
    // handles; else a click selects the title. Always 1.
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;

    // The hilite service asks the view for its hover hiliter through IAcquireHitHiliter.
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;

private:
    bool HasSeries() const;

    CGContents* contents;
    CGContainer* chartView = nullptr;
    XGHitHiliterSource hiliterSource{this};
};
