// CGBarDisplayer: draws each value of a category chart as a bar from its base to its top, in
// the modes with depth a box. Values of several series stand side by side in a category (the
// standard displayer places them and gives them their width) and are drawn one by one, back
// to front.
#pragma once

#include "extensions/Chartwork/displayers/std_displayer.h"

constexpr uint32_t kCGBarDisplayerClassTag = 0x16AD042;

class CGBarDisplayer : public CGStdDisplayer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CGBarDisplayer(const CObject* owner, CGContents* contents = nullptr);
    CGBarDisplayer(const RItem& item, TClassInstanceSize size);

    CObject* Clone(TClonePB* pb) override;
    // One face without depth; with depth one box for a focus that sorts, else six faces, the
    // caps first and the front last.
    void DisplayValue(CGFocus* focus, const TGVector& base, const TGVector& top,
                      const uint8_t& edges, int32_t index) override;
};
