/*
 * Wraps a CMYK bitmap so that callers see inverted samples, while the pixel work stays with the
 * wrapped bitmap. Interface requests are either answered by the inverter or passed through. Pixel
 * rows run through an inverting stream, and each format handed out has its code toggled on the way
 * back. Conversions are forwarded to the wrapped bitmap's own conversion interface, and a bitmap
 * made by its converter gets a new inverter around it.
 */
#include "extensions/Picture/readers/bitmap_inverter.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "graphics/shapes/converter_streams.h"

#include <string>

using namespace Sorvex;

// Compares the name with its upper-case copy: "CMYK" equals it and becomes "cmyk", while "cmyk"
// differs and becomes "CMYK". Two toggles restore a name in a single case, but "Cmyk" goes to
// "CMYK" and then to "cmyk".
void ToggleFormatNameCase(CStr* name) {
    if (!name) return;
    const std::u16string before = name->ToUTF16();
    if (before.empty()) return;
    CStr upper(*name);
    upper.Upper();
    if (upper.ToUTF16() == before)
        name->Lower();
    else
        name->Upper();
}

XBitmapInverter::XBitmapInverter(IBitmap* bitmap) : wrapped(bitmap) {
    if (!wrapped) ThrowError(kStatusMissing);
    wrapped->AddRef();
}

// Needs no null check, since a constructor that throws leaves no object to destroy.
XBitmapInverter::~XBitmapInverter() {
    wrapped->Release();
}

bool XBitmapInverter::WrappedOffers(const TGUID& iid) {
    IVLUnknown* offered = wrapped->AcquireInterface(iid);
    if (!offered) return false;
    offered->Release();
    return true;
}

// The result is cast to the interface asked for before it becomes IVLUnknown, because callers such
// as WrappedConversion cast it straight back.
IVLUnknown* XBitmapInverter::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown || iid == IID_IBitmap) {
        AddRef();
        return static_cast<IBitmap*>(this);
    }
    // Claimed only when the wrapped bitmap offers the same interface, as these methods have
    // nothing else to forward to.
    if (iid == IID_IBitmapCreateConverter || iid == IID_IBitmapConversion) {
        if (!WrappedOffers(iid)) return nullptr;
        AddRef();
        if (iid == IID_IBitmapConversion) return static_cast<IBitmapConversion*>(this);
        return static_cast<IBitmapCreateConverter*>(this);
    }
    // Any other interface comes from the wrapped bitmap itself, so what is reached through it
    // bypasses the inverter.
    return wrapped->AcquireInterface(iid);
}

bool XBitmapInverter::GetPixelFormat(TPixelFormat* out) {
    if (!wrapped->GetPixelFormat(out)) return false;
    if (out) ToggleFormatNameCase(out->name);
    return true;
}

TStream* XBitmapInverter::AcquirePixelStream() {
    TempRef<TStream> rows(wrapped->AcquirePixelStream());
    if (!rows.Get()) return nullptr;
    return new CCMYK32Inverter(rows.Get());
}

// Decided by the format's alpha alone; a format that cannot be read counts as not opaque.
bool XBitmapInverter::IsOpaque() {
    TPixelFormat format;
    return wrapped->GetPixelFormat(&format) && format.alpha == 0;
}

IBitmapConversion* XBitmapInverter::WrappedConversion() {
    return static_cast<IBitmapConversion*>(wrapped->AcquireInterface(IID_IBitmapConversion));
}

namespace {

// Toggles the code of the format a successful step answers.
bool Toggled(bool done, TPixelFormat* out) {
    // The step has already run as the argument `done`, so `out` is filled by now; after a failed
    // step its name is left alone.
    if (done && out) ToggleFormatNameCase(out->name);
    return done;
}

} // namespace

bool XBitmapInverter::ConvertFormat(int32_t kind, int32_t alpha, const TValue* sourceProfile,
                                    const TValue* destinationProfile, int32_t intent,
                                    const TDirectColor* tint, int32_t bitsPerPixel,
                                    const CStr* code, TPixelFormat* out) {
    TempRef<IBitmapConversion> conversion(WrappedConversion());
    if (!conversion.Get()) return false;
    return Toggled(conversion->ConvertFormat(kind, alpha, sourceProfile, destinationProfile, intent,
                                             tint, bitsPerPixel, code, out),
                   out);
}

bool XBitmapInverter::MatchProfiles(const TValue* source, const TValue* destination, int32_t intent,
                                    int32_t bitsPerPixel, const CStr* code, TPixelFormat* out) {
    TempRef<IBitmapConversion> conversion(WrappedConversion());
    if (!conversion.Get()) return false;
    return Toggled(conversion->MatchProfiles(source, destination, intent, bitsPerPixel, code, out),
                   out);
}

bool XBitmapInverter::ConvertDepth(int32_t bits, TPixelFormat* out) {
    TempRef<IBitmapConversion> conversion(WrappedConversion());
    if (!conversion.Get()) return false;
    return Toggled(conversion->ConvertDepth(bits, out), out);
}

bool XBitmapInverter::ConvertLayout(int32_t bitsPerPixel, const CStr* code, TPixelFormat* out) {
    TempRef<IBitmapConversion> conversion(WrappedConversion());
    if (!conversion.Get()) return false;
    return Toggled(conversion->ConvertLayout(bitsPerPixel, code, out), out);
}

// Answers no format, so there is no code to toggle.
bool XBitmapInverter::SetRowAlignment(int32_t alignment) {
    TempRef<IBitmapConversion> conversion(WrappedConversion());
    return conversion.Get() && conversion->SetRowAlignment(alignment);
}

IBitmap* AcquireConvertedBitmap(IBitmap* wrapped, const TGUID& iid) {
    TempRef<IBitmapCreateConverter> creator(static_cast<IBitmapCreateConverter*>(
        wrapped->AcquireInterface(IID_IBitmapCreateConverter)));
    if (!creator.Get()) return nullptr;
    // The converter may be another kind of object, so it is asked for its IBitmap; that reference
    // goes to the caller while the temporary ones are released here.
    TempRef<IVLUnknown> made(creator->CreateConverter(iid));
    if (!made.Get()) return nullptr;
    return static_cast<IBitmap*>(made->AcquireInterface(IID_IBitmap));
}

IVLUnknown* XBitmapInverter::CreateConverter(const TGUID& iid) {
    TempRef<IBitmap> bitmap(AcquireConvertedBitmap(wrapped, iid));
    if (!bitmap.Get()) return nullptr;
    // The inverter adds its own reference to the bitmap, which therefore outlives the temporary
    // one.
    auto* inverter = new XBitmapInverter(bitmap.Get());
    // The caller's reference is the one the inverter started with.
    return static_cast<IBitmapConversion*>(inverter);
}
