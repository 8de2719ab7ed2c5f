/*
 * Converts, tints, compares and spells colours whose 16-bit components mean different things by
 * kind. Most methods switch on the kind and treat a document colour as black or white, since the
 * list behind its index is not consulted. CMYK and Lab reach RGB through a colour world while
 * gGestaltColorSync is on; ApplyTint and the ink split build on that conversion. TColor's methods
 * leave the colour as it is, while TDirectColor's tint and brightness change it in place.
 */
#include "graphics/values/colour.h"

#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/number_text/decimal_record.h"
#include "core/strings/program_strings.h"
#include "core/strings/str.h"
#include "graphics/colour_management/profile_finder.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

// When off, CMYK converts by plain arithmetic and ConvertToRGB writes nothing for Lab.
bool gGestaltColorSync = true;

// Takes the grey shared by the three inks out and prints it as black, so at least one of the first
// three is 0. Red 0xC000, green 0x8000, blue 0x4000 give inks 0x3FFF, 0x7FFF, 0xBFFF; black is
// 0x3FFF and the rest 0, 0x4000, 0x8000.
void ProcessInksOf(const TRGBColor& rgb, uint16_t inks[4]) {
    const uint16_t c = static_cast<uint16_t>(0xFFFF - rgb.red);
    const uint16_t m = static_cast<uint16_t>(0xFFFF - rgb.green);
    const uint16_t y = static_cast<uint16_t>(0xFFFF - rgb.blue);
    const uint16_t k = std::min({c, m, y});
    inks[0] = static_cast<uint16_t>(c - k);
    inks[1] = static_cast<uint16_t>(m - k);
    inks[2] = static_cast<uint16_t>(y - k);
    inks[3] = k;
}

void ProcessInksOf(const TDirectColor& colour, uint16_t inks[4]) {
    inks[0] = inks[1] = inks[2] = inks[3] = 0;
    if (colour.kind == kColorCMYK) {
        for (int i = 0; i < 4; ++i)
            inks[i] = colour.components[i];
    } else if (colour.kind == kColorGrey) {
        inks[3] = static_cast<uint16_t>(0xFFFF - colour.components[0]);
    } else if (colour.kind == kColorDocument) {
        inks[3] = colour.components[0] == kDocumentColorWhite ? 0 : 0xFFFF;
    } else {
        TRGBColor rgb;
        colour.ConvertToRGB(&rgb);
        ProcessInksOf(rgb, inks);
    }
}

TStruct TColor::sStruct(kTColorClassTag, 0, 0, &TColor::RegisterClass);
TStruct TDirectColor::sStruct(kTDirectColorClassTag, kTColorClassTag, 0,
                              &TDirectColor::RegisterClass);

namespace {

// Luminance weights of red, green and blue in 1/16384.
constexpr uint32_t kLumiRed = 4915;
constexpr uint32_t kLumiGreen = 9666;
constexpr uint32_t kLumiBlue = 1803;
// The three weights add up to 1 << 14, so equal channels come out of Lumi unchanged; a changed
// weight must be made up in the others.
constexpr int kLumiShift = 14;
constexpr uint16_t kHalfInk = 0x7FFF;

// Entries of the generic texts that spell colours.
constexpr int32_t kTextPercent = 20;
constexpr int32_t kTextRGB = 34;
constexpr int32_t kTextCMYK = 35;
constexpr int32_t kTextThree = 36;
constexpr int32_t kTextThreeOther = 37;
constexpr int32_t kTextGrey = 38;
// Indexes 0 to 2 use entries 39 to 41; 42 is already the Lab text.
constexpr int32_t kTextDocumentColor = 39; // plus the index
constexpr int32_t kTextLab = 42;
constexpr int32_t kLabOffset = 127;

uint16_t Low16(uint32_t v) {
    return static_cast<uint16_t>(v & 0xFFFF);
}

// c lightened toward white by a 16.16 tint (0 white, 0x10000 unchanged).
uint16_t TintTowardWhite(uint16_t c, int32_t tint) {
    // The distance to white is scaled, not the component: black at tint 0x8000 keeps 0x7FFF of its
    // distance and becomes 0x8000. Up to 0x10000 the product fits 32 bits.
    return Low16(kComponentFull - ((uint32_t(kComponentFull - c) * uint32_t(tint)) >> 16));
}

uint16_t Scaled(uint16_t c, int32_t factor) {
    return Low16((uint32_t(c) * uint32_t(factor)) >> 16);
}

// A document colour as the grey that stands for it without the list.
uint16_t DocumentGrey(uint16_t index) {
    return index == kDocumentColorWhite ? kComponentFull : 0;
}

// Matches the components in place through the world for the default profile `selector`;
// false when no world could be had (a missing or unusable built-in profile): the colour then
// converts as without colour management.
bool MatchThroughProfile(int16_t selector, TSetColor* entry) {
    TempRef<CProfileFinder> finder(AcquireProfileFinder());
    TValue source(kTypeBuiltInProfile, static_cast<uint16_t>(selector));
    TempRef<CColorWorld> world;
    // A failure to make the world is an ordinary false here: the exception object is released and
    // goes no further.
    try {
        world.Attach(finder->AcquireColorWorld(&source, nullptr, kIntentColorConversion));
    } catch (CException* e) {
        e->Release();
        return false;
    }
    if (!world) return false;
    // The entry is overwritten in place, so callers take its values only when this is true.
    return world->MatchColors(entry, 1) == 0;
}

// Components a kind compares, for equality of two colours of that kind.
int ComparedComponents(int16_t kind) {
    switch (kind) {
    case kColorTransparent:
        // Comparing no components makes two transparent colours equal whatever their components
        // hold.
        return 0;
    case kColorCMYK:
    case kColorFromSet:
        return 4;
    case kColorGrey:
    case kColorDocument:
    case kColorOneComponent:
        return 1;
    case kColorTwoComponents:
        return 2;
    default:
        return 3;
    }
}

CStr* Percentage(uint16_t component) {
    CStr* text = AcquireProgramString(kStringListGeneric, kTextPercent);
    CStr number;
    // The component is read as a 16.16 fraction of 1, so 0x8000 times 100 is 50.0 in 16.16.
    TDecimalRecord::FixedToGeneral(static_cast<int32_t>(uint32_t(component) * 100), 1, &number,
                                   nullptr, 0);
    text->ReplaceParam(&number, 0);
    return text;
}

} // namespace

// ---- TColor ----

bool TColor::IsBlack() const {
    const uint16_t* c = components;
    switch (kind) {
    case kColorRGB:
    case kColorLab:
        return c[0] == 0 && c[1] == 0 && c[2] == 0;
    case kColorCMYK:
        return c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == kComponentFull;
    case kColorGrey:
        return c[0] == 0;
    case kColorDocument:
        // Every index but white counts as black, in step with DocumentGrey.
        return c[0] != kDocumentColorWhite;
    default:
        return false;
    }
}

bool TColor::IsWhite() const {
    const uint16_t* c = components;
    switch (kind) {
    case kColorRGB:
        return c[0] == kComponentFull && c[1] == kComponentFull && c[2] == kComponentFull;
    case kColorCMYK:
        return c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 0;
    case kColorLab:
        return c[0] == kComponentFull && c[1] == 0 && c[2] == 0;
    case kColorGrey:
        return c[0] == kComponentFull;
    case kColorDocument:
        return c[0] == kDocumentColorWhite;
    default:
        return false;
    }
}

// Brightness from 0 to full. RGB is a weighted sum: pure red 0xFFFF gives 65535 * 4915 >> 14 =
// 19659. CMYK adds black to each ink, caps the sum at full and takes the weighted darkness from
// white. Lab and grey already hold it in their first component.
uint16_t TColor::Lumi() const {
    const uint16_t* c = components;
    switch (kind) {
    case kColorRGB:
        return Low16((c[0] * kLumiRed + c[1] * kLumiGreen + c[2] * kLumiBlue) >> kLumiShift);
    case kColorCMYK: {
        auto ink = [&](int i) { return std::min<uint32_t>(uint32_t(c[i]) + c[3], kComponentFull); };
        const uint32_t dark = ink(0) * kLumiRed + ink(1) * kLumiGreen + ink(2) * kLumiBlue;
        return Low16((uint32_t(kComponentFull) * (1u << kLumiShift) - dark) >> kLumiShift);
    }
    case kColorLab:
    case kColorGrey:
        return c[0];
    case kColorDocument:
        return DocumentGrey(c[0]);
    default:
        return 0;
    }
}

// Leaves *out untouched when a kind has no RGB form or the profile match fails, so callers must
// set it beforehand if they read it regardless.
TRGBColor* TColor::ConvertToRGB(TRGBColor* out) const {
    const uint16_t* c = components;
    switch (kind) {
    case kColorTransparent:
        *out = TRGBColor{};
        break;
    case kColorRGB:
        *out = TRGBColor{c[0], c[1], c[2]};
        break;
    case kColorGrey:
        *out = TRGBColor{c[0], c[0], c[0]};
        break;
    case kColorDocument: {
        const uint16_t g = DocumentGrey(c[0]);
        *out = TRGBColor{g, g, g};
        break;
    }
    case kColorCMYK:
        if (gGestaltColorSync) {
            // Pure black ink skips the profile, so it gives exact RGB black and needs no colour
            // world.
            if (IsBlack()) {
                *out = TRGBColor{};
                break;
            }
            TSetColor entry{c[0], c[1], c[2], c[3]};
            if (MatchThroughProfile(kProfileDefaultCMYK, &entry))
                *out = TRGBColor{entry.red, entry.green, entry.blue};
        } else {
            auto channel = [&](int i) {
                // Summed in 32 bits so that heavy inks stop at 0 instead of wrapping: 0x8000 and
                // black 0x4000 leave 0x3FFF, 0xC000 and 0x8000 leave 0.
                const uint32_t ink = uint32_t(c[i]) + c[3];
                return ink < kComponentFull ? Low16(kComponentFull - ink) : uint16_t{0};
            };
            *out = TRGBColor{channel(0), channel(1), channel(2)};
        }
        break;
    case kColorLab:
        if (!gGestaltColorSync) break;
        if (IsBlack()) {
            *out = TRGBColor{};
            break;
        }
        {
            TSetColor entry{c[0], c[1], c[2], 0};
            if (MatchThroughProfile(kProfileDefaultLab, &entry))
                *out = TRGBColor{entry.red, entry.green, entry.blue};
        }
        break;
    default:
        break; // kinds 3, 4, 11 and the others have no RGB form here
    }
    return out;
}

TRGBColor* TColor::ApplyTint(int32_t tint, TRGBColor* out) const {
    TRGBColor rgb;
    switch (kind) {
    case kColorRGB:
    case kColorCMYK:
    case kColorLab:
        rgb = TRGBColor{components[0], components[1], components[2]};
        if (kind != kColorRGB) {
            // ConvertToRGB may write nothing; starting from *out means the tint then acts on the
            // colour the caller passed in.
            rgb = *out;
            ConvertToRGB(&rgb);
        }
        break;
    case kColorGrey:
    case kColorDocument: {
        const uint16_t g = kind == kColorGrey ? components[0] : DocumentGrey(components[0]);
        rgb = TRGBColor{g, g, g};
        break;
    }
    default:
        return out;
    }
    if (tint != kNoTint) {
        rgb.red = TintTowardWhite(rgb.red, tint);
        rgb.green = TintTowardWhite(rgb.green, tint);
        rgb.blue = TintTowardWhite(rgb.blue, tint);
    }
    *out = rgb;
    return out;
}

// Fills the placeholders of a program text chosen by kind. With a null `into` the caller gets a
// new reference; otherwise the text is copied into `into`, which is returned. A kind without a
// text gives null and leaves `into` alone.
CStr* TColor::Textual(CStr* into) const {
    int32_t entry = 0;
    int placeholders = 0;
    switch (kind) {
    case kColorRGB:
        entry = kTextRGB, placeholders = 3;
        break;
    case kColorCMYK:
        entry = kTextCMYK, placeholders = 4;
        break;
    case kColorThreeComponents:
        entry = kTextThree, placeholders = 3;
        break;
    case kColorThreeComponentsOther:
        entry = kTextThreeOther, placeholders = 3;
        break;
    case kColorLab:
        entry = kTextLab, placeholders = 3;
        break;
    case kColorGrey:
        entry = kTextGrey, placeholders = 1;
        break;
    case kColorDocument:
        entry = kTextDocumentColor + components[0];
        break;
    default:
        return nullptr;
    }
    TempRef<CStr> text(AcquireProgramString(kStringListGeneric, entry));
    for (int i = 0; i < placeholders; ++i) {
        TempRef<CStr> part;
        if (kind == kColorLab) {
            part.Attach(new CStr);
            // Lab is spelled in whole numbers: the first component as 0 to 100, the others as the
            // high byte less 127, so 0x7F00 reads 0 and 0xFF00 reads 128.
            const uint16_t c = components[i];
            *part.Get() = i == 0 ? static_cast<int32_t>(uint32_t(c) * 100 / kComponentFull)
                                 : static_cast<int32_t>(c >> 8) - kLabOffset;
        } else {
            part.Attach(Percentage(components[i]));
        }
        text->ReplaceParam(part.Get(), i);
    }
    if (!into) return text.Forget();
    *into = *text.Get();
    return into;
}

void TColor::RegisterClass() {
    // Only the kind is registered at this level; the four components are added by TDirectColor's
    // registration.
    const int32_t c = gClassList->RegisterClass(&sStruct, 0, sizeof(int16_t), nullptr);
    gClassList->AddField(c, kFieldColorKind, kTypeInt16, 0, offsetof(TColor, kind));
}

// ---- TDirectColor ----

TDirectColor::TDirectColor(int16_t k, uint16_t c0, uint16_t c1, uint16_t c2, uint16_t c3) {
    kind = k;
    components[0] = c0;
    components[1] = c1;
    components[2] = c2;
    components[3] = c3;
}

TDirectColor& TDirectColor::operator*=(int32_t tint) {
    if (tint == kNoTint) return *this;
    uint16_t* c = components;
    // Must come before the switch, which then sees a grey; an index cannot be tinted. `c` stays
    // valid, as it points into this same object.
    if (kind == kColorDocument) *this = TDirectColor(kColorGrey, DocumentGrey(c[0]));
    switch (kind) {
    case kColorRGB:
        for (int i = 0; i < 3; ++i)
            c[i] = TintTowardWhite(c[i], tint);
        break;
    case kColorCMYK:
        // Less ink is already lighter, so inks shrink toward 0 where RGB channels move up toward
        // full.
        for (int i = 0; i < 4; ++i)
            c[i] = Scaled(c[i], tint);
        break;
    case kColorLab:
    case kColorGrey:
        c[0] = TintTowardWhite(c[0], tint);
        break;
    default:
        break;
    }
    return *this;
}

TDirectColor& TDirectColor::ApplyBrightness(int32_t factor) {
    if (factor == kNoTint) return *this;
    uint16_t* c = components;
    if (kind == kColorDocument) *this = TDirectColor(kColorGrey, DocumentGrey(c[0]));
    switch (kind) {
    case kColorRGB:
        for (int i = 0; i < 3; ++i)
            c[i] = Scaled(c[i], factor);
        break;
    // Darkens in two steps. Inks below half move toward half, then part of the least ink is taken
    // from the three colours and added to black. With all inks 0 and factor 0x8000, each becomes
    // 0x4000; the shift is 0x8000 * 0x4000 >> 16 = 0x2000, leaving colours 0x2000 and black
    // 0x6000. For factors from 0 to 0x10000 the shift never exceeds the least ink, so the
    // subtraction cannot go below 0.
    case kColorCMYK: {
        for (int i = 0; i < 4; ++i)
            if (c[i] < kHalfInk)
                c[i] = Low16(kHalfInk - ((uint32_t(kHalfInk - c[i]) * uint32_t(factor)) >> 16));
        const uint16_t least = *std::min_element(c, c + 4);
        const int32_t shift = static_cast<int32_t>((int64_t(0x10000 - factor) * least) >> 16);
        for (int i = 0; i < 3; ++i)
            c[i] = Low16(uint32_t(c[i] - shift));
        c[3] = Low16(uint32_t(std::min<int32_t>(c[3] + shift, kComponentFull)));
        break;
    }
    case kColorLab:
    case kColorGrey:
        c[0] = Scaled(c[0], factor);
        break;
    default:
        break;
    }
    return *this;
}

void TDirectColor::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sStruct, 0, kColorRecordBytes, nullptr);
    gClassList->AddField(c, kFieldColorComponents, kTypeUInt16, 0,
                         offsetof(TDirectColor, components), 4);
}

// ---- equality ----

bool operator==(const TColor& a, const TColor& b) {
    // Colours of different kinds are equal only as black or white: RGB black equals full black
    // ink, but a mid grey never equals the same grey in RGB.
    if (a.kind != b.kind) return (a.IsBlack() && b.IsBlack()) || (a.IsWhite() && b.IsWhite());
    return std::memcmp(a.components, b.components, ComparedComponents(a.kind) * sizeof(uint16_t)) ==
           0;
}
