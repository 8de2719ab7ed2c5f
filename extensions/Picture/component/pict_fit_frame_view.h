// CFitFrameToPictView: the preview of how text runs around an arranged picture. It shows a
// sample page of grey text bars with a sample picture in the middle, framed by the picture's box
// (or its clip path) grown by the run-around distances, and reads and writes the four distances
// and the clip-path switch through its panel's target, at once or when the panel applies its
// delayed commands.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "ui/views/view.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kCFitFrameToPictViewClassTag = 0x01734042;
// The values the preview mirrors: the clip-path switch and the four distances (left, top,
// right, bottom of the frame).
constexpr uint32_t kPictFitPropClipPath = 0x0170CD07;
constexpr uint32_t kPictFitPropDistances[4] = {0x014E81CA, 0x014E818A, 0x014E81DA, 0x014E819A};

// The soft limit of a size against the room it has: up to 0.9 of the room it stays; above, it
// comes ever closer to the room without reaching it (16.16 points).
Fixed PictSoftLimit(Fixed total, Fixed available);

// The geometry of the preview for a view of `view` and a sample picture of `picture` points.
struct TPictFitFrameLayout {
    Fixed columnLeft = 0, columnWidth = 0; // the text column
    Fixed textTop = 0, textHeight = 0;     // the text block, centred
    Fixed termH = 0, termV = 0;            // the text frame's distance around the picture
    Fixed offsetH = 0, offsetV = 0;        // the drawn frame's distance around the picture
    TRect picture;                         // the sample picture, centred
    TRect textFrame;                       // the picture's box grown by the terms
    std::vector<TRect> bars;               // the text bars, cut where the frame lies
};
TPictFitFrameLayout PictFitFrameLayout(TPoint view, TPoint picture, const Fixed distances[4]);

class CFitFrameToPictView : public CView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CFitFrameToPictView(const CObject* owner, CView* superview, const TRect* bounds,
                        uint16_t flags);

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    void Draw(IFocus* focus, uint16_t pass) override;

    // The changed values go to the panel's target: registered as a delayed command of a panel
    // that defers its commands (once), else written at once.
    void RequestApply();
    // Writes the changed values to the panel's target and clears the changed bits.
    int32_t Apply();

    // 1 no choice (the picture has no clip path), 2 the picture's box, 3 its clip path.
    uint8_t Mode() {
        Load();
        return mode;
    }
    Fixed Distance(int i) {
        Load();
        return distances[i];
    }
    uint8_t ChangedBits() const { return changed; }
    bool Delayed() const { return delayed; }

    // The size the sample picture is shown at.
    static constexpr TPoint kSampleSize{48 * 0x10000, 36 * 0x10000};

private:
    // Reads the values from the panel's target on first use; a failure leaves the defaults.
    void Load();
    CObject* PanelOf() const;
    bool ReadTarget(uint32_t tag, TValue* out) const;

    uint8_t mode = 0;
    Fixed distances[4] = {};
    uint8_t changed = 0;
    bool loaded = false;
    bool delayed = false;
};
