// TCSSRenderedImage: what HTML and CSS cannot show (gradients, patterns, shapes that are not
// rectangles, translucent fills, whole drawings when asked for) drawn by a view into an offscreen
// bitmap, written as a JPEG file when every pixel is opaque and as a PNG file with its
// transparency otherwise, and shown by a background declaration, an element id whose style rule
// shows the image, or an img element.
//
// Each image is rendered at most once and scanned for transparency at most once; its file is
// written on the first request for its markup and its id is made once. Like the other parts of
// a page it carries its own reference count, 1 after construction.
#pragma once

#include "extensions/ZHQ/regions/pixel_rect.h"
#include "graphics/values/matrix.h"

#include <cstdint>
#include <string>

class CView;
class TStream;
struct THTMLBorder;
namespace Sorvex {
class IOffscreenWorld;
}

// What is known of an image's pixels.
constexpr int32_t kImageTransparencyUnknown = 0;
constexpr int32_t kImageOpaque = 1;
constexpr int32_t kImageTransparent = 3;

// The vertical alignments of an img element; any other value but "none" writes the baseline.
constexpr int32_t kImgAlignNone = -1;
constexpr int32_t kImgAlignTop = 1;
constexpr int32_t kImgAlignMiddle = 2;
constexpr int32_t kImgAlignBottom = 3;

// A PNG narrower or lower than this is widened to it.
constexpr int32_t kRenderedPNGMinimumSide = 64;
// The JPEG quality of opaque images.
constexpr int32_t kRenderedJPEGQuality = 100;

// Rendering without the offscreen service.
constexpr int32_t kStatusZHQNoOffscreenService = static_cast<int32_t>(0x80041018);

class TCSSRenderedImage {
public:
    // The view may be null (the image is then the background alone); `rect` is in page pixels
    // and gives the bitmap's size; `background` is 0xAARRGGBB; a null transformation is the
    // identity.
    TCSSRenderedImage(CView* view, const TPixelRect& rect, uint32_t background,
                      const TSMatrix* transformation);
    TCSSRenderedImage(const TCSSRenderedImage&) = delete;
    TCSSRenderedImage& operator=(const TCSSRenderedImage&) = delete;

    int32_t AddRef() { return ++refCount; }
    // The last release lets go of the world and the view.
    int32_t Release();

    // Makes the bitmap when it is not made yet; nothing for a rectangle of width or height 0.
    void Render();
    // Scans the pixels when not known yet; true unless some pixel is not fully opaque.
    bool IsOpaque();
    // Writes the next numbered image file (JPEG or PNG) and keeps its name.
    void WriteFile();
    // The CSS background declaration that shows the image (the file written when not yet).
    void WriteBackground(TStream* stream);
    // The element id whose style rule shows the image with its transparency.
    std::string TransparentId();
    // One img element: the image itself when opaque, else the spacer with the image's id.
    void WriteImgElement(TStream* stream, int32_t alignment, const THTMLBorder* border);
    // Finds out the transparency when not known yet and answers the image's weight, 1.
    int32_t ProgressProbe();

    int32_t TransparencyState() const { return state; }
    bool FileWritten() const { return fileWritten; }
    const std::string& FileName() const { return fileName; }
    const TPixelRect& Rect() const { return rect; }

private:
    ~TCSSRenderedImage();
    void Scan();
    // A world of the size filled with the background.
    Sorvex::IOffscreenWorld* MakeWorld(int32_t width, int32_t height) const;
    void WidenWorld();

    int32_t refCount = 1;
    CView* view;
    TPixelRect rect;
    TSMatrix transformation;
    Sorvex::IOffscreenWorld* world = nullptr;
    // The background's 8-bit components, each times 257.
    uint16_t red;
    uint16_t green;
    uint16_t blue;
    uint16_t alpha;
    bool opaqueBackground;
    int32_t state;
    bool fileWritten = false;
    std::string fileName;
    bool idMade = false;
    std::string id;
};
