// XSpacerPNGImage: a picture of one colour, handed to the PNG writer pixel by pixel. The web
// export shows a translucent colour, which its style sheets cannot give to every browser, as a
// 64 x 64 tile of that colour; each colour an export uses becomes one such file, named by the
// colour.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/writers/offscreen_iterator.h"

#include <cstdint>

class TFileSpec;

// The size of a colour tile.
constexpr int32_t kColorImageSide = 64;

class XSpacerPNGImage final
    : public Sorvex::XBase<
          Sorvex::TInterfaceList<Sorvex::IOffscreenIterator, Sorvex::IOffscreenCLUT>> {
public:
    // `colour` is 0xAARRGGBB.
    XSpacerPNGImage(uint32_t colour, int32_t width, int32_t height);

    // IOffscreenIterator
    int32_t Height() override { return height; }
    int32_t Width() override { return width; }
    bool NextPixel(uint32_t* out) override;
    void Reset() override { counter = 0; }
    // The image's own two-entry palette, whatever is asked.
    Sorvex::IOffscreenCLUT* AcquirePalette(int32_t maximum, bool exact) override;

    // IOffscreenCLUT: entry 0 is 0, entry 1 the colour.
    int32_t Count() override { return 2; }
    uint32_t ColorAt(int32_t index) override { return index == 0 ? 0 : colour; }
    int32_t IndexOf(uint32_t value) override { return value == 0 ? 0 : 1; }

private:
    ~XSpacerPNGImage() override = default;

    uint32_t colour;
    int32_t width;
    int32_t height;
    int64_t counter = 0;
};

// Writes the colour's tile into the file as PNG, replacing what it held; errors of the file and
// the writer are thrown. It is the writer the style sheets use for their colour images.
void WriteColorImageFile(const TFileSpec& file, uint32_t colour);
