// TIcon: a small picture drawn from the pixel-image resources. An 'Icon' resource (width and
// height in bytes 2 and 3, a signed 16-bit rule count at 4, then the rules) names per visual
// state the images to draw: a rule is a state byte, an entry count n (at most 5) and n entries of
// four signed 16-bit words (device kind, colour table with the two-tone bit, image id, variant);
// only a rule's last entry is used. The images are 'cicn' resources (2: rows, 4: bits per pixel,
// 6: bytes per row, 8: colour count c, then c colours of three 16-bit components and the pixel
// rows bottom-up), their colours converted by the colour tables of icon_colors.h. The key colour
// (high bytes 0xBB, 0xBB, 0xFF) is transparent. An icon draws itself either as pixels, plainly
// or in the embossed dimmed look, or, for hit testing and for callers that want its outline, as
// a bitmap shape. Everything made from the resources is kept by the icon; the colour sets and
// shapes are made again after a system colour change. All words are little-endian; every size
// and count is checked against the resource before it is used (damaged: kStatusDamagedIcon).
#pragma once

#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/numeric/fixed_geometry.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour_set.h"
#include "ui/icons/icon_colors.h"
#include "ui/icons/icon_resources.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The focus option under which icons draw nothing: a printing focus shows none.
constexpr uint32_t kFocusNoIcons = kFocusPrinting;

class CView;
class IFocus;
class IPressInput;

namespace Sorvex {
class IBitmap;
}

// An image's pixel rows as the resource holds them.
struct TIconBits {
    int16_t id = 0;
    int16_t variant = 0;
    int16_t rowBytes = 0;
    int16_t rows = 0;
    std::vector<uint8_t> pixels; // rows x bytes per row, bottom row first
    uint8_t depth = 0;
};

struct TIconColorSet {
    int16_t key = 0; // image id, kIconStateHighlighted for the highlighted form
    int16_t tableId = 0;
    RColorSet colors;
};

struct TIconShape {
    int16_t device = 0;
    int16_t key = 0;
    int16_t tableId = 0;
    RShape shape;
};

// The pixels of an image in one look, ready to draw: the converted palette, the mask (white
// where the image is transparent, or in the dimmed look where it is light) and the picture.
struct TIconBITMAPINFO {
    int16_t bitsId = 0;
    int16_t tableId = 0;
    bool dimMask = false;
    uint8_t mapping = 0; // the conversion's low result byte
    std::vector<TIconColor> palette;
    std::vector<bool> transparent;      // per palette entry; empty: the image has no key colour
    Sorvex::IBitmap* picture = nullptr; // made on first drawing (one reference)
    uint8_t generation = 0;             // the system colours' generation the picture was made of
};

class TIcon {
public:
    explicit TIcon(const TResSpec* spec);
    TIcon(int16_t id, CDomain* domain);
    ~TIcon();
    TIcon(const TIcon&) = delete;
    TIcon& operator=(const TIcon&) = delete;

    // Frees everything made from the old resource and reads the new one; null or id 0 leaves
    // the icon empty (0 x 0, draws nothing).
    void SetIcon(const TResSpec* spec);
    TResSpec* ResAccess(TResSpec* out) const;
    TPoint IconSize() const { return TPoint(width, height); }
    bool HasResource() const { return !item.IsEmpty(); }
    void SetFlags(uint8_t set, uint8_t clear) { flags = set | (flags & ~clear); }
    uint8_t Flags() const { return flags; }

    // The icon for the state as a bitmap shape at topLeft (empty without a rule or image).
    RShape Shape(const TPoint& topLeft, int16_t state, int16_t extra = 0);
    // Draws the icon for the state with its top-left corner at topLeft.
    void Draw(const TPoint& topLeft, IFocus* focus, int16_t state, int16_t extra = 0);
    // The press loop of an icon button: while the button is held, the icon shows in insideState
    // when the mouse is over it and in outsideState when not, on the view's background (white
    // without one; `hadBackground` tells which). True when released over the icon.
    bool TrackMouse(const TPoint& topLeft, const TPoint& clickPoint, IFocus* focus, CView* view,
                    int16_t outsideState, int16_t insideState, RShape* scratch,
                    bool* hadBackground);
    // The same loop fed by a press input (the mouse tracker's changes, or a test's).
    bool TrackPress(const TPoint& topLeft, const TPoint& clickPoint, IFocus* focus, CView* view,
                    IPressInput* input, int16_t outsideState, int16_t insideState, RShape* scratch,
                    bool* hadBackground);

    // Rereads the system colours the icons follow (at start-up and on a system colour change).
    static void UpdateSystemColors();

protected:
    bool LookupRules(int state, TIconRules* out);
    TIconBits* LookupBits(int16_t id, uint8_t variant, bool dimmed = false);
    TIconColorSet* LookupColorSet(int16_t key, int16_t tableId);
    TIconShape* LookupShape(TDeviceSpec device, uint16_t variant, int16_t key, int16_t tableId);
    TIconBITMAPINFO* LookupBITMAPINFO(int bitsId, int tableId, bool dimMask);
    // The picture of a look: the normal one, or the embossed dimmed one a pixel larger each way.
    Sorvex::IBitmap* Picture(TIconBITMAPINFO* info, TIconBits* bits);

private:
    void FreeCaches();
    TResSpec Sibling(int16_t id) const; // the icon's resource place with another id
    int32_t PixelWidth() const;
    int32_t PixelHeight() const;

    TResSpec spec;
    RItem item;
    std::vector<uint8_t> rules; // the 'Icon' resource
    Fixed width = 0;
    Fixed height = 0;
    std::vector<std::unique_ptr<TIconBits>> bits;
    std::vector<std::unique_ptr<TIconColorSet>> colorSets;
    std::vector<std::unique_ptr<TIconShape>> shapes;
    std::vector<std::unique_ptr<TIconBITMAPINFO>> bitmapInfos; // newest first
    uint8_t flags = 0;
};
