// Text shapes: the characters kept in the shape's own record, their conversion to UTF-16,
// measuring with the shape's style and case transformation through the Unicode service.
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/object.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"
#include "graphics/shapes/shape.h"

#include <cstring>
#include <vector>

namespace {

// Null stands for both a missing record and a shape of another kind, so callers test the result
// once. The pointer goes stale when SetText replaces the geometry.
TTextRecord* TextOf(TShapeData* d) {
    return d && d->kind == kShapeText ? static_cast<TTextRecord*>(d->geometry) : nullptr;
}

// The units of a record already in UTF-16.
char16_t* Units(TTextRecord* r) {
    return reinterpret_cast<char16_t*>(r->characters);
}

} // namespace

RShape::RShape(int16_t encoding, int32_t length, const void* text, const TPoint* anchor, int mode) {
    SetText(encoding, length, text, anchor, mode);
}

RShape::RShape(const CStr* text, const TPoint* anchor) {
    SetText(text, anchor);
}

// Replaces the characters, reusing the text record when the shape owns it and the byte length is
// unchanged. A null anchor keeps the previous position, or (0, 0) for a shape that had no text.
// With kShapeTakeOver the caller's buffer is freed at the end.
void RShape::SetText(int16_t encoding, int32_t length, const void* text, const TPoint* anchor,
                     int mode) {
    // Checked before anything changes: a refused call leaves the shape as it was and the buffer
    // with the caller. Null text is accepted for length 0.
    if (length < 0 || length > kMaxTextShapeBytes || (length > 0 && !text))
        ThrowError(kStatusBadParameter);
    TShapeData* d = Data(kShapeText, kFillPaint);
    d->FreeCache();
    --d->cacheStamp;
    TTextRecord* r = TextOf(d);
    if (!r || r->length != length || !(d->owns & kShapeOwnsGeometry)) {
        const TPoint previous = r ? r->anchor : TPoint{0, 0};
        // Allocated before the old geometry is released, so an exception here leaves that geometry
        // in place. The anchor had to be saved first, as r points into the old record.
        auto* fresh = static_cast<TTextRecord*>(SiMalloc(TTextRecord::Bytes(length)));
        fresh->anchor = previous;
        d->ReleaseGeometry(false);
        d->geometry = fresh;
        d->owns |= kShapeOwnsGeometry;
        d->kind = kShapeText;
        r = fresh;
    }
    r->encoding = static_cast<uint16_t>(encoding);
    r->changed = -1;
    r->length = static_cast<int16_t>(length);
    // The source may overlap the record being reused, which memmove allows.
    if (length > 0) std::memmove(r->characters, text, static_cast<size_t>(length));
    if (anchor) r->anchor = *anchor;
    if (mode == kShapeTakeOver && text) ::Free(const_cast<void*>(text));
}

// A null string gives an empty text rather than an error, and encoding 0 is stored as the default
// encoding.
void RShape::SetText(const CStr* text, const TPoint* anchor) {
    if (!text) {
        SetText(static_cast<int16_t>(kTextEncodingDefault), 0, nullptr, anchor, kShapeCopy);
        return;
    }
    int16_t encoding = text->Encoding();
    if (encoding == 0) encoding = static_cast<int16_t>(kTextEncodingDefault);
    SetText(encoding, text->ByteLength(), text->Bytes(), anchor, kShapeCopy);
}

const TTextRecord* RShape::GetText() const {
    return TextOf(record);
}

// Rewrites the record as UTF-16 and keeps its anchor; text already in that encoding is left alone.
// SetText may move the record, so callers must fetch it again with TextOf.
void RShape::ConvertToUnicode() {
    TTextRecord* r = TextOf(record);
    if (!r || r->encoding == kEncodingUnicode) return;
    const int32_t bytes = r->length;
    std::vector<char16_t> units(static_cast<size_t>(bytes) + 1);
    int32_t count = bytes;
    if (r->encoding != 0 && gScriptMngr && gScriptMngr->HasEncoding(r->encoding)) {
        count = gScriptMngr->TranslateToUnicode(r->encoding, r->characters, units.data(), bytes);
    } else {
        // The record holds `length` bytes from `characters` on (its array names only the first).
        const uint8_t* characters = r->characters;
        // With no translator for the encoding, each byte becomes the unit of the same value: 0xE9
        // becomes U+00E9.
        for (int32_t i = 0; i < bytes; ++i)
            units[static_cast<size_t>(i)] = characters[i];
    }
    // Ten single-byte characters become ten units but twenty bytes, so a long text can outgrow the
    // byte limit and is cut to the units that fit. A negative count becomes 0.
    count = std::clamp(count, 0, kMaxTextShapeBytes / 2);
    SetText(static_cast<int16_t>(kEncodingUnicode), count * 2, units.data(), nullptr, kShapeCopy);
}

// Measures the first count UTF-16 units, converting the record as a side effect. A count of 0 or
// less means the whole text when out is null, but a width of 0 when out is given. Asking for 8
// units of a 5-unit text measures 5, passed on as 10 bytes.
Fixed RShape::MeasureText(int32_t count, Fixed* out) {
    if (!TextOf(record)) return 0;
    if (out && count <= 0) {
        *out = 0;
        return 0;
    }
    ConvertToUnicode();
    TTextRecord* r = TextOf(record);
    const int32_t n = r->length / 2;
    const int32_t used = count <= 0 ? n : std::min(count, n);
    const Fixed width = record->style.MeasureText(r->characters, used * 2, kEncodingUnicode,
                                                  nullptr, nullptr, nullptr);
    if (out) *out = width;
    return width;
}

// A picture passes the code down to each of its entries, including nested pictures. An unknown
// code returns before the conversion, so the text keeps its encoding.
void RShape::TransformCase(uint32_t code) {
    if (Type() == kShapePicture) {
        auto* list = static_cast<TPictureList*>(record->geometry);
        for (int32_t i = 0; list && i < list->count; ++i) {
            RShape entry(list->entries[i]);
            entry.TransformCase(code);
        }
        return;
    }
    constexpr uint32_t kAllCaps = 0x616C6370;     // 'alcp'
    constexpr uint32_t kLowerCase = 0x6C6F7763;   // 'lowc'
    constexpr uint32_t kInitialCaps = 0x49636173; // 'Icas'
    if (!TextOf(record) || (code != kAllCaps && code != kLowerCase && code != kInitialCaps)) return;
    ConvertToUnicode();
    TempRef<Sorvex::IUnicodeCompatibilityCaseMapping> cases(
        AcquireUnicodeInterface<Sorvex::IUnicodeCompatibilityCaseMapping>());
    if (!cases) ThrowError(kStatusMissing);
    // Fetched after ConvertToUnicode, which may have replaced the record. The mappings work in
    // place on n units, so the stored length stays as it is.
    TTextRecord* r = TextOf(record);
    const int32_t n = r->length / 2;
    if (code == kAllCaps) cases->UpperInPlace(Units(r), n);
    if (code == kLowerCase) cases->LowerInPlace(Units(r), n);
    if (code == kInitialCaps) cases->TitleInPlace(Units(r), n, true);
    r->changed = -1;
    // The characters were changed without SetText, so the cache and stamp are updated here as it
    // would do.
    record->FreeCache();
    --record->cacheStamp;
}
