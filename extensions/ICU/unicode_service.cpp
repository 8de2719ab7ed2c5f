// The Unicode service's conversion interface over ICU.
#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"

#include <unicode/ucasemap.h>
#include <unicode/ucnv.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <memory>
#include <vector>

namespace {

// The one-to-one mapping of each character, for runs whose full mapping changes length.
template <UChar32 (*Map)(UChar32)>
void MapEachCharacter(char16_t* units, int32_t count) {
    // The index next, not i, is advanced by U16_NEXT, so next - i is the character's own length: 1
    // unit, or 2 for a surrogate pair.
    for (int32_t i = 0; i < count;) {
        UChar32 c;
        int32_t next = i;
        U16_NEXT(units, next, count, c);
        const UChar32 m = Map(c);
        // A mapping is written back only if it takes as many units as its source, so later text
        // never shifts and the write ends exactly at next. Otherwise the character stays as it
        // was.
        if (U16_LENGTH(m) == next - i) {
            int32_t at = i;
            UBool error = false;
            U16_APPEND(units, at, count, m, error);
            (void)error;
        }
        i = next;
    }
}

using TFullMapping = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// Applies a full mapping when it keeps the run's length, else the one-to-one mappings.
template <UChar32 (*Map)(UChar32)>
void MapInPlace(TFullMapping full, char16_t* units, int32_t count) {
    // Leaves before the cast to size_t below, which would turn a negative count into a huge buffer
    // size.
    if (count <= 0) return;
    // The full mapping goes to a separate buffer, so units still holds the source text if the
    // result has to be dropped.
    std::vector<UChar> out(static_cast<size_t>(count));
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n =
        full(out.data(), count, reinterpret_cast<const UChar*>(units), count, "", &status);
    // A longer result overflows the buffer and fails, and a shorter one fails the length test. For
    // upper-casing "aß", ICU needs three units ("ASS") where count is 2, so the fallback runs and
    // gives "Aß".
    if (U_SUCCESS(status) && n == count) {
        std::copy(out.begin(), out.end(), units);
        return;
    }
    MapEachCharacter<Map>(units, count);
}

// Keeps no state but the reference count. The case methods edit the caller's buffer in place and
// keep its length; only Compose can change it, and returns the new one.
class XUnicodeConversion final : public IUnicodeConversion {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IUnicodeConversion || iid == IID_IVLUnknown) {
            AddRef();
            return this;
        }
        // An unknown interface id leaves the count untouched.
        return nullptr;
    }
    // One static service: the counts do not free it.
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override { return --refCount; }

    CStr* BytesToText(const uint8_t* bytes, int32_t count, const CStr* encodingName) override {
        char name[64] = {};
        if (!encodingName || encodingName->Get(name, sizeof name, kStrEncoding8Bit) <= 0)
            ThrowError(kStatusNoConverter);
        // The converter is owned by the pointer, so ucnv_close runs when the method returns.
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(name, &status),
                                                                     ucnv_close);
        if (U_FAILURE(status) || !converter) ThrowError(kStatusNoConverter);
        // A negative count is read as no bytes. ICU would take -1 to mean text ended by a zero
        // byte.
        if (count < 0) count = 0;
        // Never more units than bytes, plus room for a replacement of a cut-off sequence.
        std::vector<UChar> units(static_cast<size_t>(count) + 2);
        // Clears a warning that a successful ucnv_open may have left.
        status = U_ZERO_ERROR;
        const int32_t n =
            ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()),
                          reinterpret_cast<const char*>(bytes), count, &status);
        if (U_FAILURE(status)) ThrowError(kStatusNoConverter);
        // The count n is in units and the length passed on is in bytes: 3 units give 6.
        return CStr::Create(units.data(), n * 2, kStrEncodingUTF16);
    }

    void UpperCase(char16_t* units, int32_t count) override {
        MapInPlace<u_toupper>(u_strToUpper, units, count);
    }
    void LowerCase(char16_t* units, int32_t count) override {
        MapInPlace<u_tolower>(u_strToLower, units, count);
    }
    // Has no fallback by character, unlike the other two: if the result fails or differs in
    // length, the text stays as it was. "ßa" becomes "Ssa", three units for two, and is left
    // alone.
    void TitleCase(char16_t* units, int32_t count, int32_t option) override {
        if (count <= 0) return;
        std::vector<UChar> out(static_cast<size_t>(count));
        UErrorCode status = U_ZERO_ERROR;
        // Without kTitleLowerRest only the initials change: "hELLO" gives "HELLO", with it
        // "Hello".
        const uint32_t options = (option & kTitleLowerRest) ? 0 : U_TITLECASE_NO_LOWERCASE;
        UCaseMap* map = ucasemap_open("", options, &status);
        int32_t n = 0;
        if (U_SUCCESS(status))
            n = ucasemap_toTitle(map, out.data(), count, reinterpret_cast<const UChar*>(units),
                                 count, &status);
        ucasemap_close(map);
        if (U_SUCCESS(status) && n == count) std::copy(out.begin(), out.end(), units);
    }

    int32_t Compose(char16_t* units, int32_t count, int32_t room) override {
        // Here room is the capacity of units and count the part in use. Composing can lengthen
        // text as well as shorten it, since a few characters have only a decomposed normal form.
        if (count <= 0 || room < count) return count < 0 ? 0 : count;
        UErrorCode status = U_ZERO_ERROR;
        // ICU owns this shared instance, so it is not closed here.
        const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
        if (U_FAILURE(status)) return count;
        std::vector<UChar> out(static_cast<size_t>(room));
        const int32_t n = unorm2_normalize(nfc, reinterpret_cast<const UChar*>(units), count,
                                           out.data(), room, &status);
        // A result that does not fit leaves the text and its count unchanged. On success "e" with
        // a combining acute goes from 2 units to 1, and the unit after the new end keeps its old
        // value.
        if (U_FAILURE(status) || n > room) return count;
        std::copy(out.begin(), out.begin() + n, units);
        return n;
    }

private:
    int32_t refCount = 1;
};

// Defined ahead of sRegistration, so it is built before its creator is registered and destroyed
// after that creator is withdrawn.
XUnicodeConversion sService;

// Each call hands out the same object with one more reference.
IUnicodeConversion* CreateUnicodeConversion() {
    sService.AddRef();
    return &sService;
}

// Registers the service's creator while the module loads and withdraws it when it unloads.
struct TUnicodeServiceRegistration {
    TUnicodeServiceRegistration() { RegisterUnicodeConversionCreator(&CreateUnicodeConversion); }
    ~TUnicodeServiceRegistration() { RegisterUnicodeConversionCreator(nullptr); }
} sRegistration;

} // namespace
