// Colours of the drawing layer: a 16-bit kind and four 16-bit components whose meaning depends on
// the kind. TColor is the plain record; TDirectColor adds the constructor and the operations that
// change a colour in place. Both are registered persistent structures, and four value types carry
// colours through values (their managers are in colour_types.cpp).
#pragma once

#include <cstdint>

class CStr;
class TStruct;

// Colour kinds.
constexpr int16_t kColorTransparent = 0;
constexpr int16_t kColorRGB = 1;
constexpr int16_t kColorCMYK = 2;
constexpr int16_t kColorThreeComponents = 3;
constexpr int16_t kColorThreeComponentsOther = 4;
constexpr int16_t kColorLab = 5;
constexpr int16_t kColorGrey = 10;
constexpr int16_t kColorFromSet = 11;  // components 2..3 hold an RColorSet handle
constexpr int16_t kColorDocument = 50; // index into the document's colour list
constexpr int16_t kColorOneComponent = 1281;
constexpr int16_t kColorTwoComponents = 2049;

// Document colour indices that the drawing layer knows without the list.
constexpr uint16_t kDocumentColorWhite = 0;
constexpr uint16_t kDocumentColorBlack = 1;

constexpr uint16_t kComponentFull = 0xFFFF;
// A tint or brightness factor of -1 leaves a colour as it is.
constexpr int32_t kNoTint = -1;

// Persistent structures and their fields.
constexpr uint32_t kTColorClassTag = 0x83840;
constexpr uint32_t kTDirectColorClassTag = 0x84040;
constexpr uint32_t kFieldColorKind = 0x83815;
constexpr uint32_t kFieldColorComponents = 0x84015;

// Value types of colours: the family answered by their manager, and the four carriers.
constexpr uint32_t kTypeColorFamily = 0x83840;
constexpr uint32_t kTypeDirectColor = 0x84040; // a whole TDirectColor, 10 bytes
constexpr uint32_t kTypeRGBColor = 0x98040;    // a TRGBColor, 6 bytes
constexpr uint32_t kTypeGreyColor = 0x9A880;   // a 16-bit grey level
constexpr uint32_t kTypeDocColor = 0x9D080;    // a 16-bit document colour index

constexpr int16_t kColorRecordBytes = 10;
constexpr int16_t kRGBColorBytes = 6;

struct TRGBColor {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
};

// The process inks of an RGB colour with all of its grey in the black: cyan, magenta, yellow
// and black, 0 to 0xFFFF each.
void ProcessInksOf(const TRGBColor& rgb, uint16_t inks[4]);

// One entry of a colour set; colour management converts entries in place.
struct TSetColor {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    uint16_t spare = 0;
};

class TColor {
public:
    int16_t kind = kColorTransparent;
    uint16_t components[4] = {};

    bool IsBlack() const;
    bool IsWhite() const;
    bool IsTransparent() const { return kind == kColorTransparent; }
    // Luminance, 0 black .. 0xFFFF white; 0 for kinds without one.
    uint16_t Lumi() const;
    // Fills and answers out; kinds without an RGB form leave it as it was.
    TRGBColor* ConvertToRGB(TRGBColor* out) const;
    // The colour under the 16.16 tint as RGB; kinds without an RGB form leave out as it was.
    TRGBColor* ApplyTint(int32_t tint, TRGBColor* out) const;
    // As RGB under a fill's 16.16 tint, where -1 means none: the colour itself.
    TRGBColor* TintedRGB(int32_t tint, TRGBColor* out) const {
        return tint == -1 ? ConvertToRGB(out) : ApplyTint(tint, out);
    }
    // The colour as readable text from the program's generic texts: into the given string, or
    // a new one for the caller; null for a kind without a text.
    CStr* Textual(CStr* into) const;

    static TStruct sStruct;
    static void RegisterClass();
};

class TDirectColor : public TColor {
public:
    TDirectColor() = default;
    TDirectColor(int16_t kind, uint16_t c0, uint16_t c1 = 0, uint16_t c2 = 0, uint16_t c3 = 0);

    // Applies a 16.16 tint in place (0x10000 the full colour, 0 white, -1 none).
    TDirectColor& operator*=(int32_t tint);
    // Applies a 16.16 brightness factor in place (0x10000 or -1 unchanged).
    TDirectColor& ApplyBrightness(int32_t factor);

    static TStruct sStruct;
    static void RegisterClass();
};

// The process inks of any colour: CMYK as it is, grey and the document's black and white in
// the black alone, every other kind through its RGB.
void ProcessInksOf(const TDirectColor& colour, uint16_t inks[4]);

static_assert(sizeof(TColor) == kColorRecordBytes, "colours keep their stored width");
static_assert(sizeof(TDirectColor) == kColorRecordBytes, "colours keep their stored width");
static_assert(sizeof(TRGBColor) == kRGBColorBytes, "RGB colours keep their stored width");
static_assert(sizeof(TSetColor) == 8, "colour-set entries keep their stored width");

// Same kind: equal components over the kind's width; different kinds: both black or both white.
bool operator==(const TColor& a, const TColor& b);

// Whether colour management is available; true from program load.
extern bool gGestaltColorSync;
