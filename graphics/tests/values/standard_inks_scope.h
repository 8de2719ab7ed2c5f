// The standard inks and grey patterns kept as they were and put back: for tests that set them up
// as the program's start does, or change them.
#pragma once

#include "graphics/values/ink.h"
#include "graphics/values/style.h"

#include <iterator>

// Keeps the standard inks as they were and puts them back.
class StandardInksScope {
public:
    StandardInksScope() {
        for (size_t i = 0; i < std::size(kAll); ++i)
            saved[i] = *kAll[i];
        for (size_t i = 0; i < std::size(kPatterns); ++i)
            savedPatterns[i] = *kPatterns[i];
    }
    ~StandardInksScope() {
        for (size_t i = 0; i < std::size(kAll); ++i)
            *kAll[i] = saved[i];
        for (size_t i = 0; i < std::size(kPatterns); ++i)
            *kPatterns[i] = savedPatterns[i];
    }

private:
    static constexpr RInk* kAll[] = {&kBlackInk,     &kWhiteInk,      &kGrayInks[0],
                                     &kGrayInks[1],  &kGrayInks[2],   &kGrayInks[3],
                                     &kGrayInks[4],  &kGrayInks[5],   &kGrayInks[6],
                                     &kGrayInks[7],  &kGrayInks[8],   &kGrayInks[9],
                                     &kGrayInks[10], &kGrayInks[11],  &kXOrInk,
                                     &kHiliteInk,    &kSubscriberInk, &kSubscriberInkAlternative,
                                     &kHyperlinkInk};
    RInk saved[std::size(kAll)];
    static constexpr RStyle* kPatterns[] = {&kLightGrayPatStyle, &kGrayPatStyle,
                                            &kDarkGrayPatStyle};
    RStyle savedPatterns[std::size(kPatterns)];
};
