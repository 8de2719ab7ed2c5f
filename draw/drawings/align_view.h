// CAlignView: the preview of the alignment settings of a drawing's selection. It keeps the
// horizontal and vertical modes (none, align, distribute, line up), the edges they use and the
// line-up spacings, draws four sample shapes as those settings would arrange them, keeps the
// settings as application preferences between uses, and on its apply message sends the
// alignment to the selection of the front drawing.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "ui/views/view.h"

#include <cstdint>
#include <vector>

class TMessage;

constexpr uint32_t kCAlignViewClassTag = 0x014F3042;
// The apply message (also the selection's alignment message).
constexpr uint32_t kMsgAlignApply = 0x014F1810;
// The settings as properties of the view.
constexpr uint32_t kPropAlignHorizontalMode = 0x014F301A;
constexpr uint32_t kPropAlignVerticalMode = 0x014F302A;
constexpr uint32_t kPropAlignHorizontalReference = 0x014F303A;
constexpr uint32_t kPropAlignVerticalReference = 0x014F304A;
constexpr uint32_t kPropAlignHorizontalSpacing = 0x014F305A;
constexpr uint32_t kPropAlignVerticalSpacing = 0x014F306A;
// The application preference of the alignment flags.
constexpr uint32_t kPrefAlignFlags = 0x014F3017;
// Modes per axis.
constexpr uint16_t kAlignModeNone = 0;
constexpr uint16_t kAlignModeAlign = 1;
constexpr uint16_t kAlignModeDistribute = 2;
constexpr uint16_t kAlignModeLineUp = 3;

// What the preview shows: the four sample shapes (A, B, C, D) and the grey reference lines.
struct TAlignPreview {
    TRect shapes[4];
    std::vector<std::pair<TPoint, TPoint>> lines;
};

// The alignment codes of the selection's alignment message for the flags (0: the axis is left).
uint32_t AlignHorizontalCode(uint16_t flags);
uint32_t AlignVerticalCode(uint16_t flags);

class CAlignView : public CView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CAlignView(const CObject* owner, CView* container, const TRect* frame, uint16_t viewFlags);
    // Keeps the settings as preferences.
    ~CAlignView() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    RShape GetViewShape(int16_t kind) override;
    void Draw(IFocus* focus, uint16_t pass) override;
    // A click chooses the edges to align by where it falls (AlignHitArea); a double click
    // applies.
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;

    uint16_t Flags() const { return flags; }
    Fixed HorizontalSpacing() const { return hSpacing; }
    Fixed VerticalSpacing() const { return vSpacing; }
    // The preview of the current settings on a view of `size`.
    static TAlignPreview Preview(uint16_t flags, Fixed hSpacing, Fixed vSpacing,
                                 const TPoint& size);
    // The settings a click at `where` in a view of `size` chooses (false outside the view).
    // The sample frame (a tenth of the view in from each side) is cut into three columns and
    // three rows: the column names the left edges, the centres or the right edges, the row the
    // top edges, the centres or the bottom edges. Inside the frame both axes align by them;
    // in the band above it only the horizontal axis aligns, in the band left of it only the
    // vertical one; the band below it distributes across, the band right of it down; the
    // top-left corner clears both axes.
    static bool AlignHitArea(const TPoint& size, const TPoint& where, uint16_t* flags);
    // The alignment message of the settings (null when no axis has a mode), counted.
    TMessage* MakeAlignMessage() const;
    // Sends the settings to the selection of the front drawing; the answer is always 0.
    int32_t Apply(TMessage* message);

private:
    TPoint Size() const;

    uint16_t flags = 0x0090;
    Fixed hSpacing = 0;
    Fixed vSpacing = 0;
};
