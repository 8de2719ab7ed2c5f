/*
 * Converts a bitmap in steps by wrapping its pixel stream in one converter after another, while
 * `own` is rewritten to describe what now comes out. At first a converter supplied by the bitmap
 * itself (`inner`) may do the work, and questions are passed on to `current`. Once it refuses a
 * step, or a step here needs the pixels, Materialise takes over its state, and work goes on with
 * `pixels`, `own`, `rowBytes` and `table`. The usual step checks the format, trims row padding
 * where its converter needs that, stacks the converter, updates `own` and ends in Done, which
 * works out the new row length.
 */
#include "graphics/shapes/bitmap_conversion.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "graphics/colour_management/profile_finder.h"
#include "graphics/shapes/color_profile.h"
#include "graphics/shapes/colour_tables.h"
#include "graphics/shapes/converter_streams.h"
#include "graphics/values/colour.h"

#include <cctype>

namespace Sorvex {

namespace {

std::string CodeLower(std::string s) {
    // The cast matters: tolower is undefined for the negative numbers that a signed char gives for
    // bytes above 127.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string CodeUpper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string CodeText(const CStr* code) {
    return code ? code->ToUTF8() : std::string();
}

// The code in capitals when `inverted`.
std::string CodeCased(const char* code, bool inverted) {
    return inverted ? CodeUpper(code) : std::string(code);
}

bool IsCodeLetter(char c, char lower) {
    return std::tolower(static_cast<unsigned char>(c)) == lower;
}

bool CodeBeginsWith(const std::string& code, char lower) {
    return !code.empty() && IsCodeLetter(code[0], lower);
}

bool IsIndexDepth(int32_t bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8;
}

// Holds the profile references of a step: the caller's, or ones of the step's own.
struct TProfiles {
    TProfiles(const TValue* s, const TValue* d) : source(s), destination(d) {}
    const TValue* source = nullptr;
    const TValue* destination = nullptr;
    // `source` and `destination` may point at these three values, so the struct must stay in
    // place, uncopied, until the step has used the pointers.
    TValue embedded;
    TValue standardSource;
    TValue standardDestination;

    void DefaultSource(int16_t number) {
        // A default only fills a gap: the caller's profile or the embedded one stays.
        if (source) return;
        standardSource = TValue(kTypeBuiltInProfile, static_cast<uint16_t>(number));
        source = &standardSource;
    }
    void DefaultDestination(int16_t number) {
        if (destination) return;
        standardDestination = TValue(kTypeBuiltInProfile, static_cast<uint16_t>(number));
        destination = &standardDestination;
    }
    // The bitmap's embedded profile when it has one.
    bool TakeEmbedded(IBitmap* bitmap) {
        // On success this replaces even a source the caller passed, so the embedded profile wins.
        // A bitmap without a profile, or with an empty one, leaves `source` as it was.
        TempRef<IColorProfile> profile;
        if (!profile.AcquireFrom(bitmap, IID_IColorProfile)) return false;
        TValue found;
        if (!profile->AcquireProfile(&found) || found.IsEmpty()) return false;
        embedded = found;
        source = &embedded;
        return true;
    }
};

// The world comes with a reference, which the callers put into a TempRef. A missing profile finder
// throws.
CColorWorld* AcquireConversionWorld(const TValue* source, const TValue* destination,
                                    int32_t intent) {
    TempRef<CProfileFinder> finder(AcquireProfileFinder());
    if (!finder) ThrowError(kStatusMissing);
    return finder->AcquireColorWorld(source, destination, intent);
}

// The code a colour table's kind gives expanded pixels ("g", "rgb", "cmyk", with "a" appended
// when they carry alpha); another kind keeps the code it had.
std::string ExpandedCode(int32_t kind, bool alpha, bool inverted, const std::string& before) {
    const char* base = kind == kBitmapGray   ? (alpha ? "ga" : "g")
                       : kind == kBitmapRGB  ? (alpha ? "rgba" : "rgb")
                       : kind == kBitmapCMYK ? (alpha ? "cmyka" : "cmyk")
                                             : nullptr;
    return base ? CodeCased(base, inverted) : before;
}

} // namespace

// The case of a layout code carries meaning: all capitals ("RGBA") stands for inverted samples,
// while "rgba" or a mixed "rgbA" does not. An empty code counts as not inverted.
bool IsInvertedCode(const std::string& code) {
    return !code.empty() && code == CodeUpper(code);
}

// If the bitmap can make a converter, that one object serves both as `inner`, which does the
// steps, and as `current`, which answers for the result.
XStdBitmapConversion::XStdBitmapConversion(IVLUnknown* object) {
    if (!object) ThrowError(kStatusMissing);
    source.AcquireChecked(object, IID_IBitmap);
    TempRef<IBitmapCreateConverter> creator;
    if (creator.AcquireFrom(object, IID_IBitmapCreateConverter)) {
        TempRef<IVLUnknown> made(creator->CreateConverter(IID_IBitmapConversion));
        if (made) {
            inner.AcquireChecked(made.Get(), IID_IBitmapConversion);
            current.AcquireChecked(made.Get(), IID_IBitmap);
            return;
        }
    }
    // Without such a converter the state is taken over at once. The steps rely on this: whenever
    // `inner` is null, `own` and `pixels` are filled in.
    current = source;
    Materialise();
}

XStdBitmapConversion::~XStdBitmapConversion() = default;

// Ends the work of `inner` and copies the state it has reached. `current` still holds the same
// object, so steps it has already done show in the format, table and stream read here. Later calls
// return at once, which lets a step call this whenever it is about to use `own`.
void XStdBitmapConversion::Materialise() {
    if (Materialised()) return;
    inner.Clear();
    CStr code;
    TPixelFormat format;
    format.name = &code;
    current->GetPixelFormat(&format);
    own.kind = format.kind;
    own.alpha = format.alpha;
    own.bitsPerComponent = format.bitsPerComponent;
    own.bitsPerPixel = format.bitsPerPixel;
    own.code = code.ToUTF8();
    rowBytes = current->RowBytes();
    table.Attach(current->AcquireColorTable(IID_IVLUnknown));
    colorMatched = current->IsColorMatched();
    TStream* stream = current->AcquirePixelStream();
    if (!stream) ThrowError(kStatusMissing);
    pixels.Attach(stream);
}

// Reads the format without ending the work of `inner`, so a step can look first and still
// delegate. The answer is a copy and does not follow later changes to `own`.
XStdBitmapConversion::TFormat XStdBitmapConversion::SourceFormat() {
    if (Materialised()) return own;
    CStr code;
    TPixelFormat format;
    format.name = &code;
    current->GetPixelFormat(&format);
    return {format.kind, format.alpha, format.bitsPerComponent, format.bitsPerPixel, code.ToUTF8()};
}

int64_t XStdBitmapConversion::MinimalRowBytes() const {
    // Rounds up to whole bytes: 5 pixels of 24 bits need (120 + 7) / 8 = 15, and 10 pixels of 1
    // bit need 2.
    return (int64_t{current->Width()} * own.bitsPerPixel + 7) / 8;
}

// Cuts the padding behind each row, for example from 16 to 15 bytes. A converter that is told no
// row length takes the stream as one run of pixels, and padding would shift all rows after the
// first. `own` and `rowBytes` must both describe the present stream when this is called.
void XStdBitmapConversion::TrimRows() {
    const int64_t minimal = MinimalRowBytes();
    if (minimal >= rowBytes) return;
    Stack(new CPadRows(pixels.Get(), rowBytes, static_cast<int32_t>(minimal)));
    rowBytes = static_cast<int32_t>(minimal);
}

// The new converter reads from the stream `pixels` held until now, so it has to be built before
// the call. `padded` was made over the old stream with the old row length and is dropped.
void XStdBitmapConversion::Stack(TStream* converter) {
    pixels.Attach(converter);
    padded.Clear();
}

// Closes a step. The converters put out rows without padding, so the row length follows from the
// new bits per pixel; `own` must therefore be up to date before this runs.
bool XStdBitmapConversion::Done(TPixelFormat* out) {
    const int64_t minimal = MinimalRowBytes();
    if (minimal > INT32_MAX) ThrowError(kStatusBadParameter);
    rowBytes = static_cast<int32_t>(minimal);
    if (out) GetPixelFormat(out);
    return true;
}

// The bitmap side.

bool XStdBitmapConversion::GetPixelFormat(TPixelFormat* out) {
    if (!out) ThrowError(kStatusMissing);
    if (!Materialised()) return current->GetPixelFormat(out);
    out->kind = own.kind;
    out->alpha = own.alpha;
    out->bitsPerComponent = own.bitsPerComponent;
    out->bitsPerPixel = own.bitsPerPixel;
    if (out->name) *out->name = own.code.c_str();
    return true;
}

int32_t XStdBitmapConversion::RowBytes() {
    if (!Materialised()) return current->RowBytes();
    // With alignment 0, rows whose pixels are not whole bytes have no usable length and answer 0.
    if (alignment <= 0) return own.bitsPerPixel % 8 != 0 ? 0 : rowBytes;
    if (alignment == 1) return rowBytes;
    // A row of 15 bytes at alignment 4 gives 18 / 4 * 4 = 16. A length beyond 32 bits answers 0
    // instead of throwing.
    const int64_t rounded = (int64_t{rowBytes} + alignment - 1) / alignment * alignment;
    return rounded > INT32_MAX ? 0 : static_cast<int32_t>(rounded);
}

IVLUnknown* XStdBitmapConversion::AcquireColorTable(const TGUID& iid) {
    if (!Materialised()) return current->AcquireColorTable(iid);
    return table ? table->AcquireInterface(iid) : nullptr;
}

bool XStdBitmapConversion::IsColorMatched() {
    return Materialised() ? colorMatched : current->IsColorMatched();
}

bool XStdBitmapConversion::IsOpaque() {
    return Materialised() ? own.alpha == 0 : current->IsOpaque();
}

TStream* XStdBitmapConversion::AcquirePixelStream() {
    // Below alignment 2 nothing has to be padded here, so `inner` can stay in charge. Otherwise
    // the stream is needed here, which ends its work.
    if (!Materialised() && alignment < 2) return current->AcquirePixelStream();
    Materialise();
    if (alignment >= 2 && !padded) {
        const int32_t aligned = RowBytes();
        // Nothing is padded when the rows already fit or when RowBytes answered 0 for a length
        // that is too large. The padding stream is kept for later calls until a step or a new
        // alignment drops it.
        if (aligned != rowBytes && aligned > 0)
            padded.Attach(new CPadRows(pixels.Get(), rowBytes, aligned));
    }
    TStream* out = padded ? padded.Get() : pixels.Get();
    out->AddRef();
    return out;
}

// The steps.

bool XStdBitmapConversion::SetRowAlignment(int32_t a) {
    if (a < 0) return false;
    if (inner) inner->SetRowAlignment(a);
    alignment = a;
    padded.Clear();
    return true;
}

// Tries the ways from best to last: colour matching when both profiles are known or have a
// default, then `inner`, then expanding an indexed bitmap through its table, and finally the plain
// conversions of ConvertByKind.
bool XStdBitmapConversion::ConvertFormat(int32_t kind, int32_t alpha, const TValue* sourceProfile,
                                         const TValue* destinationProfile, int32_t intent,
                                         const TDirectColor* tint, int32_t bitsPerPixel,
                                         const CStr* code, TPixelFormat* out) {
    TProfiles profiles(sourceProfile, destinationProfile);
    profiles.TakeEmbedded(current.Get());
    const TFormat from = SourceFormat();
    if (kind == kBitmapCMYK && from.kind == kBitmapRGB) {
        profiles.DefaultSource(kProfileDefaultRGB);
        profiles.DefaultDestination(kProfileDefaultCMYK);
    } else if (from.kind == kBitmapLab || from.kind == kBitmapLab2) {
        profiles.DefaultSource(from.kind == kBitmapLab ? 1 : 5);
        if (kind == kBitmapRGB)
            profiles.DefaultDestination(kProfileDefaultRGB);
        else if (kind == kBitmapCMYK)
            profiles.DefaultDestination(kProfileDefaultCMYK);
        else if (alpha > 0)
            profiles.DefaultDestination(static_cast<int16_t>(alpha));
    }

    if (profiles.source && profiles.destination) {
        // Indexed pixels are numbers of table entries and not colours, so they can't go through
        // the world themselves; ConvertIndexed sends the table through it. If that answers false,
        // the ways below are still tried.
        if (from.kind != kBitmapIndexed)
            return MatchThroughWorld(from, kind, alpha, profiles.source, profiles.destination,
                                     intent, bitsPerPixel, code, out);
        if (ConvertIndexed(kind, alpha, profiles.source, profiles.destination, intent, out))
            return true;
    }

    if (inner) {
        // `inner` gets the profiles as the caller passed them, without the embedded one or the
        // defaults filled in above.
        if (inner->ConvertFormat(kind, alpha, sourceProfile, destinationProfile, intent, tint,
                                 bitsPerPixel, code, out))
            return true;
        // After a refusal `inner` is gone for good, and everything below may rely on `own`.
        Materialise();
    }

    if (own.kind == kBitmapIndexed) {
        TempRef<ICLUT> clut(static_cast<ICLUT*>(current->AcquireColorTable(IID_ICLUT)));
        if (clut) {
            const bool alphaSamples = own.alpha >= 1;
            // Alpha stored beside the indices is only carried over when the caller wants alpha.
            const bool keepAlpha = alphaSamples && alpha > 0;
            bool inverted = IsInvertedCode(own.code);
            bool usable = true;
            // A table of another kind is wrapped so that its entries come out in the wanted kind;
            // the pixels are then expanded once. Pairs not handled here leave the table unusable,
            // and ConvertByKind, which has no way for indexed pixels, then answers false.
            if (clut->ColorKind() != kind) {
                if (kind == kBitmapCMYK && clut->ColorKind() == kBitmapRGB) {
                    profiles.DefaultSource(kProfileDefaultRGB);
                    profiles.DefaultDestination(kProfileDefaultCMYK);
                    TempRef<CColorWorld> world(
                        AcquireConversionWorld(profiles.source, profiles.destination, intent));
                    clut.Attach(new XColorWorldCLUTConverter(clut.Get(), kBitmapCMYK, world.Get(),
                                                             inverted));
                    // The wrapper has been told of the inversion, so the new code is spelled in
                    // small letters.
                    inverted = false;
                } else if ((clut->ColorKind() == kBitmapRGB && kind == kBitmapGray) ||
                           (clut->ColorKind() == kBitmapGray && kind == kBitmapRGB)) {
                    clut.Attach(new XCLUTColorSpaceConverter(clut.Get(), kind));
                } else {
                    usable = false;
                }
            }
            if (usable && IsIndexDepth(own.bitsPerComponent)) {
                // The converter needs the old depth and row length, so it is stacked before `own`
                // changes. It is given `rowBytes`, which is why no TrimRows comes first.
                Stack(new CCLUTNToDirect(pixels.Get(), clut.Get(), own.bitsPerComponent,
                                         alphaSamples, keepAlpha, current->Width(), rowBytes));
                own.bitsPerComponent = 8;
                // Three colour channels with kept alpha give (3 + 1) * 8 = 32 bits.
                own.bitsPerPixel = (clut->ChannelCount() + (keepAlpha ? 1 : 0)) * 8;
                own.kind = clut->ColorKind();
                if (!(alphaSamples && keepAlpha)) own.alpha = clut->AlphaCount();
                // Kind and alpha must be set by now, as the new code is derived from both.
                own.code = ExpandedCode(own.kind, own.alpha > 0, inverted, own.code);
                return Done(out);
            }
        }
    }
    return ConvertByKind(kind, alpha, destinationProfile, intent, tint, out);
}

// Expands indexed pixels through a colour table whose entries are matched by the profiles. While
// `inner` is at work a missing table answers false, so that other ways can be tried; after the
// state has been taken over it throws.
bool XStdBitmapConversion::ConvertIndexed(int32_t kind, int32_t alpha, const TValue* sp,
                                          const TValue* dp, int32_t intent, TPixelFormat* out) {
    TempRef<ICLUT> clut;
    if (inner) {
        clut.Attach(static_cast<ICLUT*>(current->AcquireColorTable(IID_ICLUT)));
    } else {
        if (!table) ThrowError(kStatusMissing);
        clut.AcquireChecked(table.Get(), IID_ICLUT);
    }
    if (!clut) return false;
    TempRef<CColorWorld> world(AcquireConversionWorld(sp, dp, intent));
    const std::string sourceCode = SourceFormat().code;
    TempRef<ICLUT> wrapped;
    wrapped.Attach(
        new XColorWorldCLUTConverter(clut.Get(), kind, world.Get(), IsInvertedCode(sourceCode)));
    // From here on `own` is used. The table was fetched before, because the way to it depends on
    // whether `inner` still exists.
    Materialise();
    if (!IsIndexDepth(own.bitsPerComponent)) return false;
    const bool alphaSamples = own.alpha >= 1;
    const bool keepAlpha = alphaSamples && alpha > 0;
    auto* converter = new CCLUTNToDirect(pixels.Get(), wrapped.Get(), own.bitsPerComponent,
                                         alphaSamples, keepAlpha, current->Width(), rowBytes);
    Stack(converter);
    colorMatched = true;
    own.kind = kind;
    if (!alphaSamples) own.alpha = wrapped->AlphaCount();
    CStr made(own.code.c_str());
    converter->GetOutputFormat(&own.bitsPerComponent, &own.bitsPerPixel, &made);
    own.code = made.ToUTF8();
    return Done(out);
}

// The conversions between two direct kinds, done on `own` alone; ConvertFormat comes here when no
// earlier way took the request. False means that the pair, its alpha or its layout is not handled,
// and some of these refusals come after a depth or layout step has already been stacked.
bool XStdBitmapConversion::ConvertByKind(int32_t kind, int32_t alpha, const TValue* dp,
                                         int32_t intent, const TDirectColor* tint,
                                         TPixelFormat* out) {
    const int32_t k = own.kind;
    const int32_t a = own.alpha;
    if (kind == kBitmapCMYK && k == kBitmapGray && alpha == a) {
        if (own.bitsPerComponent != 8 && !ConvertDepth(8, nullptr)) return false;
        const int32_t bpp = own.bitsPerPixel;
        if (own.bitsPerComponent != 8 || (bpp != 8 && bpp != 16) ||
            !(own.code.empty() || CodeBeginsWith(own.code, 'g')))
            return false;
        TrimRows();
        // Without a tint, gray goes to black ink alone: only the fourth weight is set, at full
        // strength.
        uint16_t weights[4] = {0, 0, 0, 65535};
        if (tint && tint->kind == kColorCMYK) {
            for (int i = 0; i < 4; ++i)
                weights[i] = tint->components[i];
        } else if (tint && tint->kind == kColorGrey) {
            // Gray counts light and black counts ink, so the value is turned over: a tint of 16384
            // gives a black weight of 49151.
            weights[3] = static_cast<uint16_t>(65535 - tint->components[0]);
        }
        Stack(new CGray8ToCMYK(pixels.Get(), IsInvertedCode(own.code), weights[0], weights[1],
                               weights[2], weights[3], bpp == 16));
        own.kind = kBitmapCMYK;
        own.bitsPerComponent = 8;
        // A second byte per pixel is alpha and is carried along: 16 bits become 40 and 8 become
        // 32.
        own.bitsPerPixel = bpp == 16 ? 40 : 32;
        own.code = a > 0 ? "cmyka" : "cmyk";
        return Done(out);
    }
    if (kind == kBitmapCMYK && k == kBitmapRGB) {
        if ((a == 1 && alpha != 1) || (a == 2 && alpha == 1)) return false;
        if (own.bitsPerComponent != 8 && !ConvertDepth(8, nullptr)) return false;
        const bool inverted = IsInvertedCode(own.code);
        int32_t converterAlpha = 0;
        if (own.bitsPerPixel == 24) {
            const std::string wanted = CodeCased("rgb", inverted);
            if (own.code != wanted && !Layout(24, wanted, nullptr)) return false;
            converterAlpha = alpha > 0 ? 2 : 0;
        } else if (own.bitsPerPixel == 32) {
            const std::string wanted = CodeCased(a > 0 ? "rgba" : "rgbs", inverted);
            if (own.code != wanted && !Layout(32, wanted, nullptr)) return false;
            converterAlpha = alpha <= 0 ? 0 : (a == 0 ? 2 : 1);
        } else {
            return false;
        }
        TProfiles profiles(nullptr, dp);
        if (!profiles.TakeEmbedded(current.Get())) profiles.DefaultSource(kProfileDefaultRGB);
        profiles.DefaultDestination(kProfileDefaultCMYK);
        TempRef<CColorWorld> world(
            AcquireConversionWorld(profiles.source, profiles.destination, intent));
        TrimRows();
        Stack(new CRGB24ToCMYK(pixels.Get(), world.Get(), own.bitsPerPixel == 32, converterAlpha));
        own.alpha = alpha;
        own.kind = kBitmapCMYK;
        own.bitsPerComponent = 8;
        own.bitsPerPixel = alpha <= 0 ? 32 : 40;
        colorMatched = world.Get() != nullptr;
        own.code = CodeCased(alpha > 0 ? "cmyka" : "cmyk", inverted);
        return Done(out);
    }
    if (kind == kBitmapGray && k == kBitmapRGB) {
        if (own.bitsPerComponent != 8 && !ConvertDepth(8, nullptr)) return false;
        bool keep = false;
        if (own.bitsPerPixel == 32 && own.alpha == 1) {
            if (alpha != 1) return false;
            keep = true;
        } else if (own.bitsPerPixel == 32 && own.alpha == 2) {
            if (alpha == 1) return false;
            if (alpha == 0)
                own.alpha = 0;
            else if (alpha == 2)
                keep = true;
            else
                return false;
        } else if (alpha != 0) {
            return false;
        }
        const bool inverted = IsInvertedCode(own.code);
        // The gray converter gets no layout code, so the bytes are first put in the order red,
        // green, blue, with alpha last when it is kept.
        if (keep) {
            if (CodeLower(own.code) != "rgba" && !Layout(32, CodeCased("rgba", inverted), nullptr))
                return false;
        } else if (!(own.bitsPerPixel == 24 && CodeLower(own.code) == "rgb") &&
                   !Layout(24, CodeCased("rgb", inverted), nullptr)) {
            return false;
        }
        TrimRows();
        Stack(new CRGB24ToGray8(pixels.Get(), keep ? 1 : 0));
        own.kind = kBitmapGray;
        own.bitsPerComponent = 8;
        own.bitsPerPixel = keep ? 16 : 8;
        own.code = CodeCased(keep ? "ga" : "g", inverted);
        return Done(out);
    }
    if (kind == kBitmapRGB && k == kBitmapCMYK) {
        const int32_t bpp = own.bitsPerPixel;
        if (own.bitsPerComponent != 8 ||
            !(bpp <= 32 || own.code.empty() || CodeBeginsWith(own.code, 'c')))
            return false;
        const bool inverted = IsInvertedCode(own.code);
        TrimRows();
        // The last argument counts the bytes after the four inks: 40 bits give (8 + 7) / 8 = 1,
        // and 32 bits give 0.
        Stack(new CCMYK32ToRGB24(pixels.Get(), bpp == 32 ? 0 : (bpp - 32 + 7) / 8));
        // Four inks become three colours, one byte less: 32 bits turn into 24, and 40 into 32.
        own.bitsPerPixel = bpp - 8;
        own.bitsPerComponent = 8;
        own.kind = kBitmapRGB;
        own.code = CodeCased(own.alpha > 0 ? "rgba" : "rgb", inverted);
        return Done(out);
    }
    if (kind == kBitmapRGB && k == kBitmapGray) {
        if (own.bitsPerComponent != 8 && !ConvertDepth(8, nullptr)) return false;
        const int32_t bpp = own.bitsPerPixel;
        if (own.bitsPerComponent != 8 ||
            !(bpp <= 8 || own.code.empty() || CodeBeginsWith(own.code, 'g')))
            return false;
        const bool inverted = IsInvertedCode(own.code);
        TrimRows();
        // Again the bytes to carry along: 8 bits give 7 / 8 = 0, and 16 bits give 15 / 8 = 1. One
        // gray byte becomes three, hence the 16 bits added below.
        Stack(new CGray8ToColor8(pixels.Get(), 3, (bpp - 1) / 8));
        own.bitsPerPixel = bpp + 16;
        own.bitsPerComponent = 8;
        own.kind = kBitmapRGB;
        own.code = CodeCased(own.alpha > 0 ? "rgba" : "rgb", inverted);
        return Done(out);
    }
    if (kind == kBitmapRGB && k == kBitmapRGB) {
        if (alpha == 0 && a == 2 && own.bitsPerComponent == 8) return DropPremultipliedAlpha(out);
        // Alpha 2 marks premultiplied colours and alpha 1 separate ones, so going from 2 to 1
        // divides the alpha out. The pixels are brought to "argb" first, as the divider is told no
        // layout.
        if (alpha == 1 && a == 2 && own.bitsPerPixel == 32 && own.bitsPerComponent == 8) {
            if (own.code != "argb" && !Layout(32, "argb", nullptr)) return false;
            TrimRows();
            Stack(new CDivideAlphaOut(pixels.Get()));
            own.alpha = 1;
            return Done(out);
        }
    }
    return false;
}

// Premultiplied colours are already the colours over black: the alpha byte becomes a spare one
// without touching the pixels.
bool XStdBitmapConversion::DropPremultipliedAlpha(TPixelFormat* out) {
    own.alpha = 0;
    std::string& code = own.code;
    // The code must name the spare byte where the alpha was and in the same case: "argb" becomes
    // "srgb", and "RGBA" becomes "RGBS".
    if (CodeBeginsWith(code, 'a')) {
        code[0] = std::isupper(static_cast<unsigned char>(code[0])) ? 'S' : 's';
    } else if (code.size() >= 4) {
        const bool upper = std::isupper(static_cast<unsigned char>(code[3]));
        code.erase(3, 1);
        code += upper ? 'S' : 's';
    }
    // Pixel size and row length are unchanged, so Done is not needed and only the alpha and the
    // code are reported.
    if (out) {
        out->alpha = 0;
        if (out->name) *out->name = code.c_str();
    }
    return true;
}

bool XStdBitmapConversion::MatchProfiles(const TValue* sourceProfile,
                                         const TValue* destinationProfile, int32_t intent,
                                         int32_t bitsPerPixel, const CStr* code,
                                         TPixelFormat* out) {
    TProfiles profiles(sourceProfile, destinationProfile);
    profiles.TakeEmbedded(current.Get());
    // No defaults are filled in here: without both profiles only `inner` can still do the
    // matching, and without `inner` the answer is false.
    if (!profiles.source || !profiles.destination)
        return inner && inner->MatchProfiles(sourceProfile, destinationProfile, intent,
                                             bitsPerPixel, code, out);
    const TFormat from = SourceFormat();
    if (from.kind == kBitmapIndexed) {
        Materialise();
        if (!table) ThrowError(kStatusMissing);
        TempRef<ICLUT> clut(table.Get(), IID_ICLUT);
        TempRef<CColorWorld> world(
            AcquireConversionWorld(profiles.source, profiles.destination, intent));
        // The pixels stay indices and only the table is matched, in its own colour kind. The pixel
        // format and row length therefore remain valid.
        table.Attach(
            new XColorWorldCLUTConverter(clut.Get(), clut->ColorKind(), world.Get(), false));
        colorMatched = true;
        if (out) GetPixelFormat(out);
        return true;
    }
    // Matching keeps the kind and alpha (own ones once materialised, the source's before).
    return MatchThroughWorld(from, from.kind, from.alpha, profiles.source, profiles.destination,
                             intent, bitsPerPixel, code, out);
}

bool XStdBitmapConversion::MatchThroughWorld(const TFormat& from, int32_t kind, int32_t alpha,
                                             const TValue* sp, const TValue* dp, int32_t intent,
                                             int32_t bitsPerPixel, const CStr* code,
                                             TPixelFormat* out) {
    // The depth step may still be done by `inner`; Materialise below then picks up its result.
    // `from` keeps the old depth, so the code after this reads `own`.
    if (from.bitsPerComponent != 8 && !ConvertDepth(8, nullptr)) return false;
    TempRef<CColorWorld> world(AcquireConversionWorld(sp, dp, intent));
    Materialise();
    TrimRows();
    const CStr ownCode(own.code.c_str());
    // The converter is described by the old format, so it must be built before `own` gets the new
    // kind and alpha.
    auto* converter =
        new CColorWorldConverter(pixels.Get(), own.kind, own.alpha, own.bitsPerPixel, &ownCode,
                                 kind, alpha, bitsPerPixel, code, world.Get());
    Stack(converter);
    colorMatched = true;
    own.kind = kind;
    own.alpha = alpha;
    CStr made;
    // Depth, pixel size and code are asked back from the converter instead of being taken from the
    // caller's arguments.
    converter->GetOutputFormat(&own.bitsPerComponent, &own.bitsPerPixel, &made);
    own.code = made.ToUTF8();
    return Done(out);
}

// `inner` has the first try. When it refuses, its state is taken over and the step is done here,
// as are the steps after it.
bool XStdBitmapConversion::ConvertDepth(int32_t bits, TPixelFormat* out) {
    if (inner) {
        if (inner->ConvertDepth(bits, out)) return true;
        Materialise();
    }
    return Depth(bits, out);
}

// Goes to 8 bits per sample, or to a 1-bit mask. A bitmap that already has 8 bits gets false for a
// request of 8, so callers compare the depth first.
bool XStdBitmapConversion::Depth(int32_t bits, TPixelFormat* out) {
    const int32_t k = own.kind;
    const int32_t width = current->Width();
    // Samples per pixel, alpha included: RGB with alpha has 4, gray without alpha has 1. CMYK also
    // gets 1 here, but the count is only used for RGB and gray.
    const int32_t samples = (k == kBitmapRGB ? 3 : 1) + (own.alpha > 0 ? 1 : 0);
    if (bits == 8 && (k == kBitmapRGB || k == kBitmapGray)) {
        const int32_t bpc = own.bitsPerComponent;
        if (bpc == 1 || bpc == 2 || bpc == 4) {
            Stack(new CDepthTo8(pixels.Get(), bpc, width, samples, rowBytes));
        } else if (bpc == 16) {
            TrimRows();
            Stack(new CDepth16To8(pixels.Get(), samples, width, rowBytes));
        } else if (bpc == 5 && k == kBitmapRGB) {
            TrimRows();
            // Five bits per component is a packed pixel without separate samples, so it has its
            // own converter, which must know whether a spare bit comes first. The result is 24
            // bits.
            Stack(new CRGB16ToRGB24(pixels.Get(), CodeBeginsWith(own.code, 's')));
            own.bitsPerComponent = 8;
            own.bitsPerPixel = 24;
            own.code = IsInvertedCode(own.code) ? "RGB" : "rgb";
            return Done(out);
        } else {
            return false;
        }
        own.bitsPerComponent = 8;
        own.bitsPerPixel = 8 * samples;
        return Done(out);
    }
    if (bits != 1 || own.alpha != 0) return false;
    // The mask is made from 8-bit samples, so other depths pass through 8 bits first.
    if (own.bitsPerComponent != 8 && !Depth(8, nullptr)) return false;
    if (own.bitsPerComponent != 8) return false;
    int32_t key = 0, pixelBytes = 0;
    // The key depends on how the kind counts: 255 is full light in gray and RGB, while 0 is no ink
    // in CMYK.
    switch (k) {
    case kBitmapGray:
        key = 255, pixelBytes = 1;
        break;
    case kBitmapRGB:
        key = 255, pixelBytes = 3;
        break;
    case kBitmapCMYK:
        key = 0, pixelBytes = 4;
        break;
    default:
        return false;
    }
    if (k == kBitmapRGB && own.bitsPerPixel == 32) {
        const bool dropFirst = CodeBeginsWith(own.code, 's');
        // Only a spare byte may be cut away, the first one ("srgb") or the last one ("rgbs"); the
        // mask converter is told 3 bytes per pixel.
        if (!dropFirst && !(own.code.size() >= 4 && IsCodeLetter(own.code[3], 's'))) return false;
        TrimRows();
        Stack(new C32To24Cut(pixels.Get(), dropFirst));
        own.bitsPerPixel = 24;
        own.code.erase(dropFirst ? 0 : 3, 1);
        // Updates `rowBytes` for the TrimRows below. With 5 pixels it would otherwise still be 20
        // against a minimum of 15, and bytes would be cut from rows that are already 15 long.
        Done(nullptr);
    }
    TrimRows();
    Stack(new CConvertToMask(pixels.Get(), pixelBytes, width, static_cast<uint8_t>(key)));
    own.kind = kBitmapGray;
    own.alpha = 0;
    own.bitsPerComponent = 1;
    own.bitsPerPixel = 1;
    own.code.assign(1, 'g');
    return Done(out);
}

bool XStdBitmapConversion::ConvertLayout(int32_t bitsPerPixel, const CStr* code,
                                         TPixelFormat* out) {
    if (inner) {
        if (inner->ConvertLayout(bitsPerPixel, code, out)) return true;
        Materialise();
    }
    // A null code becomes an empty string, which Layout takes as any order.
    return Layout(bitsPerPixel, CodeText(code), out);
}

// Brings pixels to 24 or 32 bits in the wanted byte order, if need be by several stacked
// converters. A layout that is already right answers false, so callers compare the code first.
// False can also follow a step that was already stacked; `own` then describes the bitmap as it is
// after that step.
bool XStdBitmapConversion::Layout(int32_t bitsPerPixel, const std::string& wanted,
                                  TPixelFormat* out) {
    std::string& code = own.code;
    if (bitsPerPixel == 24) {
        const std::string lowerWanted = CodeLower(wanted);
        if (!wanted.empty() && lowerWanted != "rgb" && lowerWanted != "bgr") return false;
        if (own.bitsPerPixel == 32) {
            const bool first = CodeBeginsWith(code, 's');
            // Only a spare byte is dropped; a 32-bit pixel with an alpha letter in its code is
            // refused.
            if (first || (code.size() >= 4 && IsCodeLetter(code[3], 's'))) {
                TrimRows();
                Stack(new C32To24Cut(pixels.Get(), first));
                own.bitsPerPixel = 24;
                code.erase(first ? 0 : 3, 1);
                Done(nullptr);
                // If the order is still wrong the code runs on: "srgb" with "bgr" wanted is now
                // "rgb" and gets swapped below.
                if (wanted.empty() || code == wanted) return Done(out);
            }
        }
        // Read after the cut above, which may have changed the code.
        const std::string lowerCode = CodeLower(code);
        if (own.bitsPerPixel == 24 && ((lowerWanted == "rgb" && lowerCode == "bgr") ||
                                       (lowerWanted == "bgr" && lowerCode == "rgb"))) {
            TrimRows();
            Stack(new CRGBtoBGR(pixels.Get(), rowBytes, current->Width()));
            code = wanted;
            return Done(out);
        }
        return false;
    }
    if (bitsPerPixel != 32) return false;
    if (own.bitsPerPixel == 24) {
        const std::string lowerWanted = CodeLower(wanted);
        if (!(wanted.empty() || lowerWanted == "rgbs" || lowerWanted == "srgb" ||
              lowerWanted == "rgba" || lowerWanted == "argb"))
            return false;
        const bool alphaWanted = lowerWanted == "rgba" || lowerWanted == "argb";
        const bool inverted = IsInvertedCode(code);
        TrimRows();
        // The added byte is 255, fully opaque, when alpha is wanted, and 0 when it is only a
        // spare.
        Stack(new C24To32AddLast(pixels.Get(), alphaWanted ? 255 : 0));
        own.bitsPerPixel = 32;
        // The fill byte follows the three colour bytes, which keep their order: a "bgr" source
        // becomes "bgra" or "bgrs", never an "rgba" whose red and blue would be swapped.
        const bool blueFirst = CodeLower(code) == "bgr";
        code = CodeCased(
            alphaWanted ? (blueFirst ? "bgra" : "rgba") : (blueFirst ? "bgrs" : "rgbs"), inverted);
        // The rows are longer now, and `rowBytes` has to say so before the reordering below or a
        // refusal: 5 pixels went from 15 to 20 bytes.
        Done(nullptr);
        if (wanted.empty() || wanted == code) return Done(out);
    }
    if (own.bitsPerPixel != 32 || wanted.empty() || wanted == code) return false;
    // Codes that differ in case differ in inversion, so the samples are turned over before the
    // order is compared. This is only done for pixels without alpha.
    if (IsInvertedCode(wanted) != IsInvertedCode(code) && own.alpha == 0) {
        TrimRows();
        Stack(new CCMYK32Inverter(pixels.Get()));
        code = IsInvertedCode(wanted) ? CodeUpper(code) : CodeLower(code);
        if (code == wanted) return Done(out);
    }
    if (wanted.size() != 4 || code.size() != 4) return false;
    // Each entry tells where the wanted byte lies in the present pixel: from "rgbs" to "srgb" the
    // places are 3, 0, 1, 2. The search minds the case, and a letter that is not found refuses the
    // request.
    int32_t positions[4];
    for (int i = 0; i < 4; ++i) {
        const size_t at = code.find(wanted[static_cast<size_t>(i)]);
        if (at == std::string::npos) return false;
        positions[i] = static_cast<int32_t>(at);
    }
    TrimRows();
    Stack(new C32bppOrderSwapper(pixels.Get(), positions[0], positions[1], positions[2],
                                 positions[3]));
    code = wanted;
    return Done(out);
}

} // namespace Sorvex
