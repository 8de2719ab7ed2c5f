// COpenWordRuler: the horizontal ruler of a text in a window of its own. Below its scale it
// holds the text's word ruler, which stays where the ruler put it (it does not follow the
// selection's container) and widens its band by 3 points at both ends; the ticks of the scale
// start where the text's column does.
#pragma once

#include "ui/rulers/ruler.h"

#include <cstdint>

class CSubRuler;

constexpr uint32_t kCOpenWordRulerClassTag = 0x15EF042;

class COpenWordRuler final : public CRuler {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    COpenWordRuler(const CObject* owner, IVLUnknown* controller);
    ~COpenWordRuler() override;

    // As high as the scale, 3 points and, with a word ruler, that ruler and a point; 10000
    // points wide.
    void DesiredSizeSelf(TLayoutPB* request) override;
    // The word ruler comes below the scale, as wide as this ruler.
    void AddSubRuler(CSubRuler* sub) override;
    void RemoveSubRuler(CSubRuler* sub) override;
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override;
    // Beyond the plain ruler's, the 3 points of the widened band.
    Fixed RulerStartOffset(const TPoint& where) override;
    void Draw(IFocus* focus, uint16_t pass) override;

    CSubRuler* HeldRuler() const { return subRuler; }
    void SetScale(float s) { scale = s; }
    void SetBandTop(float top) { bandTop = top; }
    void SetScaleHeight(float height) { scaleHeight = height; }
    void SetTickOrigin(float origin) { tickOrigin = origin; }
    float ScaleHeight() const { return scaleHeight; }
    // The height of the scale: the one set, else the plain ruler's band.
    float ScaleBand() const { return scaleHeight > 0 ? scaleHeight : Breadth(); }
    // Where the ticks' zero lies along the ruler, in points.
    double TickZero() const;

private:
    CSubRuler* subRuler = nullptr; // not counted: a subview
    float scale = 1.0f;
    float bandTop = 0;
    float scaleHeight = 0;
    float tickOrigin = 0;
};
