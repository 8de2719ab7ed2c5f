// CCPColorMap: a colour table of a picture's palette data, in its least form: a number of RGB
// entries filled by a kind. The picture module shares one map per kind and entry count.
#pragma once

#include "core/kernel/object.h"
#include "graphics/values/colour.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kCCPColorMapClassTag = 0x1716042;

// The kinds of filled maps: grey ramps from black to white and from white to black.
constexpr int kColorMapGreyUp = 1;
constexpr int kColorMapGreyDown = 4;

class CCPColorMap : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CCPColorMap(int entries);

    // Fills the map for `kind`; other kinds leave it black.
    void Fill(int kind);

    int Kind() const { return kind; }
    int Count() const { return int(colors.size()); }
    const TRGBColor& At(int index) const { return colors[size_t(index)]; }

private:
    int kind = 0;
    std::vector<TRGBColor> colors;
};
