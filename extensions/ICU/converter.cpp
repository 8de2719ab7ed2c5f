// Character-set conversion of the Unicode service: single converters, and whole streams and
// strings converted piece by piece from the input's read buffer into the output's write buffer.
#include "extensions/ICU/icu_service.h"

#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/strings/string_access.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <cstring>
#include <memory>
#include <string>

namespace Sorvex {

// Writes the converter's substitution bytes for whatever cannot be encoded. ICU's own substituting
// callback silently skips unassigned code points that are default-ignorable, such as a zero-width
// space; here they leave a visible substitute as well.
void U_CALLCONV SubstituteEvenIgnorable(const void*, UConverterFromUnicodeArgs* args, const UChar*,
                                        int32_t, UChar32, UConverterCallbackReason reason,
                                        UErrorCode* status) {
    // ICU orders its reasons so that unassigned, illegal and irregular input come first. The
    // larger values are notices about the converter itself, with no character to replace.
    if (reason > UCNV_IRREGULAR) return; // reset, close or clone
    *status = U_ZERO_ERROR;
    // The error that led to the callback must be cleared before this call, since ICU functions do
    // nothing when they are given a failed status.
    ucnv_cbFromUWriteSub(args, 0, status);
}

// Finds out whether a converter uses the PC arrangement of three control codes, in which byte 0x1A
// decodes to U+001C, by decoding that one byte. The resets on both sides keep earlier state out of
// the probe and the probe out of later conversions. A converter that cannot decode the lone byte,
// such as one with two-byte units, counts as not rotating.
bool RotatesPCControls(UConverter* converter) {
    const char control = 0x1A;
    const char* at = &control;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(converter);
    const UChar32 c = ucnv_getNextUChar(converter, &at, at + 1, &status);
    ucnv_resetToUnicode(converter);
    return U_SUCCESS(status) && c == 0x1C;
}

void U_CALLCONV SubstituteReplacementCharacter(const void*, UConverterToUnicodeArgs* args,
                                               const char*, int32_t,
                                               UConverterCallbackReason reason,
                                               UErrorCode* status) {
    if (reason > UCNV_IRREGULAR) return; // reset, close or clone
    // U+FFFD passes through UnrotateDecoded unchanged. ICU's default substitute can be U+001A for
    // a single bad byte, and that would be turned into U+007F as if it were a decoded control.
    static const UChar kReplacement = 0xFFFD;
    *status = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, status);
}

// Undoes the rotation after decoding, so that the three control bytes end up as the code points of
// the same value. Byte 0x1A arrives as U+001C and leaves as U+001A; byte 0x7F arrives as U+001A
// and leaves as U+007F.
char16_t UnrotateDecoded(char16_t u) {
    switch (u) {
    case 0x1C:
        return 0x1A;
    case 0x7F:
        return 0x1C;
    case 0x1A:
        return 0x7F;
    default:
        return u;
    }
}

// The exact inverse of UnrotateDecoded, applied before encoding: U+001A becomes U+001C, which a
// rotating converter writes as byte 0x1A. The two tables must be changed together or controls no
// longer survive a round trip.
char16_t RotateForEncoding(char16_t u) {
    switch (u) {
    case 0x1A:
        return 0x1C;
    case 0x1C:
        return 0x7F;
    case 0x7F:
        return 0x1A;
    default:
        return u;
    }
}

namespace {

constexpr const char* kOwnUTF16Name = "UTF-16";
constexpr int32_t kScratchBytes = 1024;
constexpr int32_t kPivotUnits = 1024;

// Opens a converter by its name (given as text of any encoding).
UConverter* OpenByName(const CStr* name, UErrorCode* status) {
    // ICU would take a null name as a request for its default converter; here it is an error
    // instead.
    if (!name) {
        *status = U_ILLEGAL_ARGUMENT_ERROR;
        return nullptr;
    }
    TUStringAccess access(name);
    return ucnv_openU(reinterpret_cast<const UChar*>(access.Text()), status);
}

// A converter of a stream or string operation, and whether it stands for the program's own
// UTF-16, which is copied rather than converted.
struct TSide {
    TConverterHolder converter;
    bool ownUTF16 = false;
    bool rotated = false; // RotatesPCControls
};

// Opens and prepares one end of a conversion. Whatever goes wrong is reported as
// kStatusBadParameter, while AcquireConverter passes ICU's own error on.
TSide OpenSide(const CStr* name) {
    UErrorCode status = U_ZERO_ERROR;
    TSide side;
    side.converter.reset(OpenByName(name, &status));
    if (U_FAILURE(status) || !side.converter) ThrowError(kStatusBadParameter);
    const char* canonical = ucnv_getName(side.converter.get(), &status);
    if (U_FAILURE(status) || !canonical) ThrowError(kStatusBadParameter);
    // The comparison uses ICU's canonical name, so aliases of UTF-16 match too. The variants with
    // a fixed byte order have names of their own and go through a converter.
    side.ownUTF16 = std::strcmp(canonical, kOwnUTF16Name) == 0;
    // No callbacks are needed here: the callers copy the units of such a side and do not run its
    // converter.
    if (side.ownUTF16) return side;
    ucnv_setFromUCallBack(side.converter.get(), SubstituteEvenIgnorable, nullptr, nullptr, nullptr,
                          &status);
    if (U_FAILURE(status)) ThrowError(kStatusBadParameter);
    side.rotated = RotatesPCControls(side.converter.get());
    // The replacement callback goes to rotating converters alone, because their decoded units are
    // the ones that pass through UnrotateDecoded.
    if (side.rotated)
        ucnv_setToUCallBack(side.converter.get(), SubstituteReplacementCharacter, nullptr, nullptr,
                            nullptr, &status);
    if (U_FAILURE(status)) ThrowError(kStatusBadParameter);
    return side;
}

// A CException raised while the stream is made is released here and reported as a status error, so
// callers have one kind of failure to handle.
TTempStream* NewTempStream() {
    try {
        return new TTempStream();
    } catch (CException* e) {
        e->Release();
        ThrowError(kStatusBadParameter);
    }
}

// The input taken in the pieces that its read buffer exposes. A UTF-16 reader keeps the last
// byte of a piece of odd size for the next one, so that no unit is split.
class TPieceReader {
public:
    // The length is taken once, and reading starts from the beginning wherever the stream stood
    // before.
    explicit TPieceReader(TStream* s) : stream(s), length(s->EoF()) { stream->SetPos(0); }

    // The next piece; false when the input is used up.
    bool Next(const uint8_t** bytes, int32_t* count, bool* last) {
        if (stream->GetPos() >= length) return false;
        const void* at = nullptr;
        const int32_t n = stream->AccessReadBufferNoThrow(&at);
        // An empty or failed read ends the input just as its end does, so a caller may stop
        // without having seen a piece marked last.
        if (n <= 0) return false;
        *bytes = static_cast<const uint8_t*>(at);
        *count = n;
        *last = stream->GetPos() + n >= length;
        // The position moves on after the last flag is worked out from it. Callers use up the
        // piece before they ask for the next one.
        stream->SetPos(n, 1);
        return true;
    }

    // The next run of whole UTF-16 units, carrying an odd byte between pieces; the units
    // live in `scratch` when they cannot be used where they lie.
    bool NextUnits(std::u16string* scratch, const char16_t** units, int32_t* count, bool* last) {
        const uint8_t* bytes;
        int32_t n;
        if (!Next(&bytes, &n, last)) return false;
        const bool aligned = reinterpret_cast<uintptr_t>(bytes) % alignof(char16_t) == 0;
        // Units can be used where they lie when no byte is waiting and the address suits char16_t.
        // A piece of 5 bytes gives 2 units and carries the fifth byte; in the last piece that byte
        // has no partner and is left out. A piece of 1 byte gives a count of 0 and still returns
        // true.
        if (!hasCarry && aligned) {
            *units = reinterpret_cast<const char16_t*>(bytes);
            *count = n / 2;
            if (n % 2 && !*last) Carry(bytes[n - 1]);
            return true;
        }
        scratch->clear();
        int32_t at = 0;
        if (hasCarry) {
            // The carried byte comes first in memory, as it did in the input, so the unit has the
            // same byte order as those read in place.
            const uint8_t pair[2] = {carry, bytes[0]};
            char16_t u;
            std::memcpy(&u, pair, 2);
            scratch->push_back(u);
            hasCarry = false;
            at = 1;
        }
        // With a byte carried in and a piece of 4 bytes, the carry and byte 0 make one unit, bytes
        // 1 and 2 make another, and byte 3 is carried on.
        const int32_t whole = (n - at) / 2;
        const size_t start = scratch->size();
        scratch->resize(start + static_cast<size_t>(whole));
        // Copying bytes avoids reading units from an odd address, which is where they start once
        // byte 0 has been used up.
        std::memcpy(scratch->data() + start, bytes + at, static_cast<size_t>(whole) * 2);
        if ((n - at) % 2 && !*last) Carry(bytes[n - 1]);
        *units = scratch->data();
        *count = static_cast<int32_t>(scratch->size());
        return true;
    }

private:
    void Carry(uint8_t b) {
        carry = b;
        hasCarry = true;
    }

    TStream* stream;
    int32_t length;
    uint8_t carry = 0;
    bool hasCarry = false;
};

// Output into the free part of the stream's write buffer, committed after each call.
struct TWriteWindow {
    // A window covers one access to the write buffer. After Commit its pointers are spent, so the
    // loops below open a new one for each round.
    explicit TWriteWindow(TStream* s) : stream(s) {
        void* at = nullptr;
        const int32_t n = stream->AccessWriteBuffer(&at);
        start = static_cast<char*>(at);
        limit = start + n;
    }
    void Commit(const char* end) {
        stream->WrittenBytesOfAccess(static_cast<int32_t>(end - start));
    }

    TStream* stream;
    char* start;
    char* limit;
};

// Encodes UTF-16 units into the output; false when the library failed.
bool FromUnicode(const TSide& side, const char16_t* units, int32_t count, bool flush,
                 TStream* out) {
    // The units may lie in the input's read buffer, so the controls are turned in a copy. The copy
    // must live as long as the loop, because the source pointers run through it.
    std::u16string rotated;
    if (side.rotated) {
        rotated.assign(units, static_cast<size_t>(count));
        for (char16_t& u : rotated)
            u = RotateForEncoding(u);
        units = rotated.data();
    }
    const UChar* source = reinterpret_cast<const UChar*>(units);
    const UChar* sourceLimit = source + count;
    // ICU moves the source pointer past what it has used, so a full window just means another
    // round from there with a new one. The status starts afresh each time, since a leftover
    // overflow would make the next call do nothing. Without flush, a surrogate at the end of the
    // units waits in the converter for its other half.
    for (;;) {
        TWriteWindow window(out);
        char* target = window.start;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_fromUnicode(side.converter.get(), &target, window.limit, &source, sourceLimit, nullptr,
                         flush, &status);
        window.Commit(target);
        if (status == U_BUFFER_OVERFLOW_ERROR) continue;
        return U_SUCCESS(status);
    }
}

// Turns the controls of a rotating converter's decoded units back.
void Unrotate(const TSide& side, UChar* units, UChar* end) {
    if (!side.rotated) return;
    for (; units < end; ++units)
        *units = UnrotateDecoded(*units);
}

// Decodes bytes into UTF-16 units in the output, whole units at a time.
bool ToUnicode(const TSide& side, const uint8_t* bytes, int32_t count, bool flush, TStream* out) {
    UConverter* converter = side.converter.get();
    const char* source = reinterpret_cast<const char*>(bytes);
    const char* sourceLimit = source + count;
    for (;;) {
        TWriteWindow window(out);
        // The window is counted in whole units: 7 free bytes give room for 3, and the odd byte
        // stays free.
        const int32_t room = static_cast<int32_t>(window.limit - window.start) / 2;
        if (room < 1 || reinterpret_cast<uintptr_t>(window.start) % alignof(UChar) != 0) {
            // No whole aligned unit fits here: go through a unit of scratch.
            UChar unit[2];
            // The target limit lets one unit through at a time. The second half of a surrogate
            // pair stays in the converter, which reports an overflow and delivers it in the next
            // round.
            UChar* target = unit;
            UErrorCode status = U_ZERO_ERROR;
            ucnv_toUnicode(converter, &target, unit + 1, &source, sourceLimit, nullptr, flush,
                           &status);
            Unrotate(side, unit, target);
            // This window is left uncommitted. Write places the unit by itself, so it can cross
            // the end of the buffer that had no room for it.
            out->Write(static_cast<int32_t>(target - unit) * 2, unit);
            if (status == U_BUFFER_OVERFLOW_ERROR) continue;
            if (U_FAILURE(status)) return false;
            if (source == sourceLimit) return true;
            continue;
        }
        UChar* target = reinterpret_cast<UChar*>(window.start);
        UErrorCode status = U_ZERO_ERROR;
        // The start is kept because ICU moves the target pointer, and the units written between
        // the two must be turned back before they are committed.
        UChar* const first = target;
        ucnv_toUnicode(converter, &target, target + room, &source, sourceLimit, nullptr, flush,
                       &status);
        Unrotate(side, first, target);
        window.Commit(reinterpret_cast<char*>(target));
        if (status == U_BUFFER_OVERFLOW_ERROR) continue;
        return U_SUCCESS(status);
    }
}

// Decodes one piece of the input and appends its units; a failure drops the rest of the piece.
void DecodePiece(const TSide& side, const uint8_t* bytes, int32_t count, bool last,
                 std::u16string* into) {
    const char* at = reinterpret_cast<const char*>(bytes);
    const char* limit = at + count;
    // Holds 512 units. A longer piece takes several rounds, with the source pointer keeping its
    // place between them.
    UChar buffer[kScratchBytes / 2];
    for (;;) {
        UChar* target = buffer;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_toUnicode(side.converter.get(), &target, buffer + kScratchBytes / 2, &at, limit,
                       nullptr, last, &status);
        Unrotate(side, buffer, target);
        into->append(reinterpret_cast<const char16_t*>(buffer),
                     static_cast<size_t>(target - buffer));
        // Success and failure both end the loop and neither is reported, so the callers go on with
        // the next piece after bad input.
        if (status != U_BUFFER_OVERFLOW_ERROR) break;
    }
}

} // namespace

// ---- single converters ----

class XICUConverter final : public XBase<TInterfaceList<IUnicodeConverter>> {
public:
    // Takes over the converter, which the destructor closes. The probe runs before the callback is
    // installed, as its result decides whether one is needed.
    explicit XICUConverter(UConverter* c) : converter(c), rotated(RotatesPCControls(c)) {
        UErrorCode status = U_ZERO_ERROR;
        if (rotated)
            ucnv_setToUCallBack(converter, SubstituteReplacementCharacter, nullptr, nullptr,
                                nullptr, &status);
    }
    ~XICUConverter() override { ucnv_close(converter); }

    // Encodes one code point of the Basic Multilingual Plane and returns the number of bytes
    // written. The result is 0 for a code point above that plane or one the character set lacks.
    int32_t FromUnicodeChar(int32_t codePoint, uint8_t* target, int32_t capacity) override {
        if (codePoint >= 0x10000) return 0;
        if (!target || capacity < 0) ThrowError(kStatusMissing);
        UChar unit = static_cast<UChar>(codePoint & 0xFFFF);
        if (rotated) unit = RotateForEncoding(unit);
        UErrorCode status = U_ZERO_ERROR;
        UConverterFromUCallback previous = nullptr;
        const void* previousContext = nullptr;
        // With the stop callback an unmappable character comes back as an error instead of
        // substitution bytes, which the caller could not tell from a real result. The previous
        // callback is kept so it can be put back.
        ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, &previous,
                              &previousContext, &status);
        if (U_FAILURE(status)) ThrowICUError(status);
        char* out = reinterpret_cast<char*>(target);
        const UChar* source = &unit;
        ucnv_fromUnicode(converter, &out, out + capacity, &source, source + 1, nullptr, true,
                         &status);
        // Restoring needs a status of its own: with the failed one ICU would leave the stop
        // callback in place, and the result of the conversion is still needed below.
        UErrorCode restore = U_ZERO_ERROR;
        ucnv_setFromUCallBack(converter, previous, previousContext, nullptr, nullptr, &restore);
        if (status == U_INVALID_CHAR_FOUND) {
            ucnv_resetFromUnicode(converter);
            return 0;
        }
        // A target that is too small ends here as an overflow. The reset drops the bytes ICU has
        // held back, which would otherwise come out in front of the next character.
        if (U_FAILURE(status)) {
            ucnv_resetFromUnicode(converter);
            ThrowICUError(status);
        }
        return static_cast<int32_t>(out - reinterpret_cast<char*>(target));
    }

    int32_t GetNextChar(const uint8_t** source, const uint8_t* limit) override {
        if (!source || !limit || !*source) ThrowError(kStatusMissing);
        UErrorCode status = U_ZERO_ERROR;
        const char* at = reinterpret_cast<const char*>(*source);
        const UChar32 c =
            ucnv_getNextUChar(converter, &at, reinterpret_cast<const char*>(limit), &status);
        *source = reinterpret_cast<const uint8_t*>(at);
        // The source pointer has already moved past the bad bytes, so a caller can go on after
        // 0xFFFF. Calling with no input left is a different error in ICU and throws.
        if (status == U_INVALID_CHAR_FOUND) return 0xFFFF;
        if (U_FAILURE(status)) ThrowICUError(status);
        // Code points above 0xFFFF skip the turning, since the cast to one unit would cut them
        // short.
        return rotated && c <= 0xFFFF ? UnrotateDecoded(static_cast<char16_t>(c)) : c;
    }

    int8_t GetSubstitutionBytes(uint8_t* buffer, int8_t capacity) override {
        if (!buffer) ThrowError(kStatusMissing);
        // ICU reads this as the buffer's capacity and overwrites it with the length of the
        // substitution bytes. A buffer too small for them makes it fail, which throws.
        int8_t n = capacity;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_getSubstChars(converter, reinterpret_cast<char*>(buffer), &n, &status);
        if (U_FAILURE(status)) ThrowICUError(status);
        return n;
    }

    void SetSubstitutionBytes(const uint8_t* bytes, int8_t count) override {
        if (!bytes) ThrowError(kStatusMissing);
        UErrorCode status = U_ZERO_ERROR;
        // ICU refuses a count outside the converter's smallest and largest character size, and
        // that refusal throws.
        ucnv_setSubstChars(converter, reinterpret_cast<const char*>(bytes), count, &status);
        if (U_FAILURE(status)) ThrowICUError(status);
    }

    void Reset(bool toUnicode, bool fromUnicode) override {
        if (toUnicode && fromUnicode)
            ucnv_reset(converter);
        else if (toUnicode)
            ucnv_resetToUnicode(converter);
        else if (fromUnicode)
            ucnv_resetFromUnicode(converter);
    }

    int8_t MaxCharSize() override { return ucnv_getMaxCharSize(converter); }
    int8_t MinCharSize() override { return ucnv_getMinCharSize(converter); }

private:
    UConverter* converter;
    bool rotated; // RotatesPCControls
};

IVLUnknown* XICUService::AcquireConverter(const CStr* name, const TGUID& iid) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = OpenByName(name, &status);
    if (U_FAILURE(status)) {
        if (converter) ucnv_close(converter);
        ThrowICUError(status);
    }
    if (!converter) ThrowError(kStatusMissing);
    // From here on the object owns the converter, so releasing the object is enough to close it.
    XICUConverter* object = new XICUConverter(converter);
    IVLUnknown* answer = object->AcquireInterface(iid);
    object->Release(); // closes the converter when iid was not answered
    return answer;
}

// ---- streams and strings ----

TTempStream* XICUService::ConvertStream(TStream* source, const CStr* from, const CStr* to) {
    if (!source) ThrowError(kStatusMissing);
    // Both ends are opened before the output is made, so an unknown name throws before a byte is
    // read.
    TSide in = OpenSide(from);
    TSide out = OpenSide(to);
    TempRef<TTempStream> output(NewTempStream());
    if (source->EoF() > 0) {
        TPieceReader reader(source);
        const uint8_t* bytes;
        int32_t count;
        bool last;
        std::u16string scratch;
        // The cheapest way that fits is chosen: a plain copy or an encoding when the input is
        // UTF-16 already, a decoding when just the output is, and otherwise a conversion through a
        // pivot.
        if (in.ownUTF16) {
            const char16_t* units;
            while (reader.NextUnits(&scratch, &units, &count, &last)) {
                if (out.ownUTF16)
                    output->Write(count * 2, units);
                else if (!FromUnicode(out, units, count, last, output.Get()))
                    break;
            }
        } else if (out.ownUTF16) {
            // A failure stops the reading without an error to the caller, who gets what was
            // written up to then.
            while (reader.Next(&bytes, &count, &last))
                if (!ToUnicode(in, bytes, count, last, output.Get())) break;
        } else if (in.rotated || out.rotated) {
            // Through UTF-16 piece by piece, so that the controls can be turned on the way.
            while (reader.Next(&bytes, &count, &last)) {
                scratch.clear();
                DecodePiece(in, bytes, count, last, &scratch);
                if (!FromUnicode(out, scratch.data(), static_cast<int32_t>(scratch.size()), last,
                                 output.Get()))
                    break;
            }
        } else {
            // One pivot for the whole input, so no character is lost between pieces.
            UChar pivot[kPivotUnits];
            // These two pointers mark the units decoded but not yet encoded. They must outlive the
            // pieces, because ICU picks up from them in the next call.
            UChar* pivotSource = pivot;
            UChar* pivotTarget = pivot;
            // True for the first call alone. Resetting again would throw away a character whose
            // bytes are split between two pieces.
            bool reset = true;
            bool failed = false;
            while (!failed && reader.Next(&bytes, &count, &last)) {
                const char* at = reinterpret_cast<const char*>(bytes);
                const char* limit = at + count;
                for (;;) {
                    TWriteWindow window(output.Get());
                    char* target = window.start;
                    UErrorCode status = U_ZERO_ERROR;
                    ucnv_convertEx(out.converter.get(), in.converter.get(), &target, window.limit,
                                   &at, limit, pivot, &pivotSource, &pivotTarget,
                                   pivot + kPivotUnits, reset, last, &status);
                    reset = false;
                    window.Commit(target);
                    // The output window was full. The next round goes on with the same piece, as
                    // ICU has moved the input pointer and the pivot pointers along.
                    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
                    failed = U_FAILURE(status);
                    break;
                }
            }
        }
    }
    // Callers get the stream positioned at its start, ready to be read.
    output->SetPos(0);
    return output.Forget();
}

CStr* XICUService::StreamToString(TStream* source, const CStr* encoding) {
    if (!source) ThrowError(kStatusMissing);
    TSide side = OpenSide(encoding);
    std::u16string text;
    if (source->EoF() > 0) {
        TPieceReader reader(source);
        bool last;
        if (side.ownUTF16) {
            std::u16string scratch;
            const char16_t* units;
            int32_t count;
            while (reader.NextUnits(&scratch, &units, &count, &last))
                text.append(units, static_cast<size_t>(count));
        } else {
            const uint8_t* bytes;
            int32_t count;
            while (reader.Next(&bytes, &count, &last))
                DecodePiece(side, bytes, count, last, &text);
        }
    }
    // The length is given in bytes, hence two for each unit. Empty input gives an empty string.
    return CStr::Create(text.data(), static_cast<int32_t>(text.size() * 2), kStrEncodingUTF16);
}

TTempStream* XICUService::StringToStream(const CStr* text, const CStr* encoding) {
    if (!text) ThrowError(kStatusMissing);
    TUStringAccess access(text);
    TSide side = OpenSide(encoding);
    TempRef<TTempStream> output(NewTempStream());
    const int32_t count = text->Len();
    if (side.ownUTF16) {
        output->Write(count * 2, access.Text());
    } else if (count > 0) {
        // This stream reads straight from the string's units. It is declared after the access
        // object and so is destroyed before it.
        TempRef<TPtrStream> units(new TPtrStream(access.Text(), count * 2));
        // Reading the string as a stream lets it share the piecewise path of ConvertStream,
        // including the last flag that flushes the converter.
        TPieceReader reader(units.Get());
        std::u16string scratch;
        const char16_t* piece;
        int32_t n;
        bool last;
        while (reader.NextUnits(&scratch, &piece, &n, &last))
            if (!FromUnicode(side, piece, n, last, output.Get())) break;
    }
    output->SetPos(0);
    return output.Forget();
}

} // namespace Sorvex
