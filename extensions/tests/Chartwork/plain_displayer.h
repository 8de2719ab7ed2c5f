// A displayer of the tests that draws nothing: the base with its features given.
#pragma once

#include "extensions/Chartwork/displayers/displayer.h"

class TPlainDisplayer : public CGDisplayer {
public:
    explicit TPlainDisplayer(const CObject* owner, uint32_t features = kDispNewFeatures)
        : CGDisplayer(owner) {
        SetFeatures(features);
    }
    void DisplaySelf(CGFocus*, TValue*) override {}
    void DisplayValueCaller(CGFocus*, int32_t, int32_t) override {}
};
