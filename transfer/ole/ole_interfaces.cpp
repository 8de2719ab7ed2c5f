/*
 * Implements the OLE data types and calls the program needs on the ordinary C and C++ heap:
 * counted strings, number arrays, variants, memory blocks and storage media. The variant functions
 * build on the string and array ones, copying and freeing whatever the type field says a variant
 * owns. ReleaseStgMedium does the same for a medium by its tymed. Functions that replace a value
 * build the new one first, so a failure leaves the old one intact. The calls for objects of other
 * programs are minimal, and OLE initialisation is a counter for each thread.
 */
#include "transfer/ole/ole_interfaces.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

// ---- strings ----

namespace {

// The largest string: its byte length must fit the 32-bit prefix.
constexpr uint32_t kMaxBstrUnits = 0x3FFFFFF0u;

// A BSTR points just behind its 32-bit byte count, which is where the heap block starts. Only
// pointers made by SysAllocStringLen may be passed, since any other has no count in front of it.
uint32_t* PrefixOf(BSTR s) {
    return reinterpret_cast<uint32_t*>(s) - 1;
}

} // namespace

// For "abc" the block has 4 + 8 = 12 bytes: the count 6, three units and a closing zero that the
// count leaves out. Null text gives a string of zeros for the caller to fill. The text is copied
// by length, so zeros inside it are kept.
BSTR SysAllocStringLen(const char16_t* text, uint32_t length) {
    if (length > kMaxBstrUnits) return nullptr;
    auto* block = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) + (length + 1) * 2));
    if (!block) return nullptr;
    block[0] = length * 2;
    BSTR s = reinterpret_cast<BSTR>(block + 1);
    if (text)
        std::memcpy(s, text, length * 2);
    else
        std::memset(s, 0, length * 2);
    s[length] = 0;
    return s;
}

BSTR SysAllocString(const char16_t* text) {
    if (!text) return nullptr;
    // The length ends at the first zero; text with zeros inside needs SysAllocStringLen.
    return SysAllocStringLen(text, static_cast<uint32_t>(std::char_traits<char16_t>::length(text)));
}

bool SysReAllocStringLen(BSTR* string, const char16_t* text, uint32_t length) {
    // The new string is made before the old one is freed, so text may point into the old string,
    // and when memory runs out *string is still valid.
    BSTR fresh = SysAllocStringLen(text, length);
    if (!fresh) return false;
    SysFreeString(*string);
    *string = fresh;
    return true;
}

void SysFreeString(BSTR string) {
    if (string) std::free(PrefixOf(string));
}

uint32_t SysStringLen(BSTR string) {
    // The count is in bytes and a unit has two, hence the division. A null string has length 0,
    // just like an empty one.
    return string ? *PrefixOf(string) / 2 : 0;
}

uint32_t SysStringByteLen(BSTR string) {
    return string ? *PrefixOf(string) : 0;
}

// ---- arrays ----

namespace {

// Besides giving the width, this decides which element types are allowed. Strings and interfaces
// give 0 and are refused, which is what lets arrays be copied and freed as raw bytes.
size_t PayloadWidth(VARTYPE type) {
    switch (type) {
    case VT_I2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_UI1:
        return 1;
    case VT_R8:
    case VT_DATE:
    case VT_CY:
        return 8;
    default:
        return 0;
    }
}

} // namespace

SAFEARRAY* SafeArrayCreateVector(VARTYPE elementType, int32_t lowerBound, uint32_t count) {
    const size_t width = PayloadWidth(elementType);
    // Only arrays of plain numbers are made here.
    if (width == 0 || count > (std::numeric_limits<uint32_t>::max() >> 4)) return nullptr;
    auto* array = new (std::nothrow) SAFEARRAY{elementType, count, lowerBound, nullptr};
    if (!array) return nullptr;
    // An empty array still gets room for one element, because calloc may return null for zero
    // bytes and that would look like a failure. The limit on count keeps the product at 8 bytes an
    // element below 2 GB.
    array->data = static_cast<uint8_t*>(std::calloc(count ? count : 1, width));
    if (!array->data) {
        delete array;
        return nullptr;
    }
    return array;
}

HRESULT SafeArrayCopy(const SAFEARRAY* source, SAFEARRAY** copy) {
    *copy = nullptr;
    // A null array is a valid value and copies to null with success; *copy is already null then,
    // as it also is after a failure.
    if (!source) return kSOK;
    SAFEARRAY* made = SafeArrayCreateVector(source->elementType, source->lowerBound, source->count);
    if (!made) return kEOutOfMemory;
    std::memcpy(made->data, source->data, source->count * PayloadWidth(source->elementType));
    *copy = made;
    return kSOK;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
    if (array) {
        std::free(array->data);
        delete array;
    }
    return kSOK;
}

// ---- variants ----

namespace {
// Counts the calls of VariantChangeType that got both pointers, including those that then fail.
uint32_t sChangeTypeCount = 0;
} // namespace

// Zero bytes stand for VT_EMPTY. Nothing the variant held is freed, so this is for new storage or
// for contents already released; VariantClear is for a variant in use.
void VariantInit(VARIANT* variant) {
    std::memset(variant, 0, sizeof(VARIANT));
}

HRESULT VariantClear(VARIANT* variant) {
    if (!variant) return kEInvalidArg;
    // A variant with VT_BYREF only points at someone else's value, so nothing is freed for it.
    // VT_ARRAY is a flag combined with the element type and is tested as a bit, before the plain
    // types are compared whole.
    if (!(variant->vt & VT_BYREF)) {
        if (variant->vt & VT_ARRAY) {
            SafeArrayDestroy(variant->parray);
        } else if (variant->vt == VT_BSTR) {
            SysFreeString(variant->bstrVal);
        } else if ((variant->vt == VT_UNKNOWN || variant->vt == VT_DISPATCH) && variant->punkVal) {
            variant->punkVal->Release();
        }
    }
    // Resetting the type as well makes a second clear harmless.
    VariantInit(variant);
    return kSOK;
}

HRESULT VariantCopy(VARIANT* target, const VARIANT* source) {
    if (!target || !source) return kEInvalidArg;
    if (target == source) return kSOK;
    VARIANT copy;
    // Takes over all bytes first; the branches below then replace a string or array pointer with a
    // copy of its own, or add a reference for an interface. By-reference variants keep the
    // borrowed pointer.
    std::memcpy(&copy, source, sizeof(VARIANT));
    if (!(source->vt & VT_BYREF)) {
        if (source->vt & VT_ARRAY) {
            const HRESULT r = SafeArrayCopy(source->parray, &copy.parray);
            if (Failed(r)) return r;
        } else if (source->vt == VT_BSTR && source->bstrVal) {
            copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
            if (!copy.bstrVal) return kEOutOfMemory;
        } else if ((source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) && source->punkVal) {
            source->punkVal->AddRef();
        }
    }
    // The target is cleared only now, when nothing can fail any more. The reference added above
    // also keeps an object alive that both variants share.
    VariantClear(target);
    std::memcpy(target, &copy, sizeof(VARIANT));
    return kSOK;
}

uint32_t VariantChangeTypeCount() {
    return sChangeTypeCount;
}

namespace {

// The numeric value of a variant of a plain type; false for the others.
bool NumberOf(const VARIANT& v, double* out) {
    switch (v.vt) {
    case VT_EMPTY:
        *out = 0;
        return true;
    case VT_I2:
        *out = v.iVal;
        return true;
    // True counts as -1, the value OLE stores for it, so converting it to VT_I2 gives -1 and not
    // 1.
    case VT_BOOL:
        *out = v.boolVal ? -1 : 0;
        return true;
    case VT_I4:
        *out = v.lVal;
        return true;
    case VT_R4:
        *out = v.fltVal;
        return true;
    case VT_R8:
    case VT_DATE:
        *out = v.dblVal;
        return true;
    // Currency is a 64-bit whole number of ten-thousandths in two halves: Hi 0 and Lo 12500 give
    // 1.25.
    case VT_CY:
        *out = static_cast<double>((static_cast<int64_t>(v.cyVal.Hi) << 32) | v.cyVal.Lo) / 10000;
        return true;
    case VT_UI1:
        *out = v.bVal;
        return true;
    case VT_BSTR: {
        if (!v.bstrVal) return false;
        std::string ascii;
        for (uint32_t i = 0; i < SysStringLen(v.bstrVal); ++i) {
            const char16_t c = v.bstrVal[i];
            if (c > 0x7F) return false;
            ascii.push_back(static_cast<char>(c));
        }
        if (ascii.empty()) return false;
        char* end = nullptr;
        *out = std::strtod(ascii.c_str(), &end);
        // The number must reach the end of the text and be finite: "12" is taken, "12abc" and
        // "1e400" are refused.
        return end && *end == 0 && std::isfinite(*out);
    }
    default:
        return false;
    }
}

// Whole numbers round half away from zero, as OLE's conversions do between even halves.
bool FitsWhole(double d, double low, double high, double* rounded) {
    const double r = std::nearbyint(d);
    // The range is tested after rounding, so 32767.4 still fits a 16-bit target and 32767.6 does
    // not. Writing the test as a negation makes it refuse NaN too.
    if (!(r >= low && r <= high)) return false;
    *rounded = r;
    return true;
}

} // namespace

// The result is built in made and moved to target at the end, so target may be the same variant as
// source and is unchanged on any failure.
HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, uint16_t, VARTYPE type) {
    if (!target || !source) return kEInvalidArg;
    ++sChangeTypeCount;
    VARIANT made;
    VariantInit(&made);
    if (source->vt == type) {
        const HRESULT r = VariantCopy(&made, source);
        if (Failed(r)) return r;
    } else if (type == VT_EMPTY) {
    } else if (type == VT_BSTR) {
        double d = 0;
        if (source->vt == VT_BOOL) {
            d = source->boolVal ? 1 : 0;
        } else if (!NumberOf(*source, &d)) {
            return kDispETypeMismatch;
        }
        std::string text = std::to_string(d);
        // std::to_string writes six decimals, so whole values go through an integer and 3.0
        // becomes "3". The bound of 1e15 keeps that cast well within 64 bits.
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            text = std::to_string(static_cast<int64_t>(d));
        if (source->vt == VT_BOOL) text = source->boolVal ? "True" : "False";
        std::u16string wide(text.begin(), text.end());
        made.vt = VT_BSTR;
        made.bstrVal = SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
        if (!made.bstrVal) return kEOutOfMemory;
    } else {
        double d = 0;
        if (!NumberOf(*source, &d)) return kDispETypeMismatch;
        double r = 0;
        switch (type) {
        case VT_I2:
            if (!FitsWhole(d, -32768, 32767, &r)) return kDispEOverflow;
            made.iVal = static_cast<int16_t>(r);
            break;
        case VT_I4:
        case VT_ERROR:
            if (!FitsWhole(d, -2147483648.0, 2147483647.0, &r)) return kDispEOverflow;
            made.lVal = static_cast<int32_t>(r);
            break;
        case VT_UI1:
            if (!FitsWhole(d, 0, 255, &r)) return kDispEOverflow;
            made.bVal = static_cast<uint8_t>(r);
            break;
        case VT_BOOL:
            made.boolVal = d != 0 ? kVariantTrue : kVariantFalse;
            break;
        case VT_R4:
            // Checked before the cast, because converting a double beyond the range of float is
            // undefined.
            if (std::fabs(d) > std::numeric_limits<float>::max()) return kDispEOverflow;
            made.fltVal = static_cast<float>(d);
            break;
        case VT_R8:
        case VT_DATE:
            made.dblVal = d;
            break;
        default:
            return kDispETypeMismatch;
        }
        made.vt = type;
    }
    // Target takes over what made owns, through a plain byte copy; made must not be cleared
    // afterwards, or the string would be freed twice.
    VariantClear(target);
    std::memcpy(target, &made, sizeof(VARIANT));
    return kSOK;
}

// ---- memory blocks ----

struct TOleGlobal {
    // The size asked for, which GlobalSize reports; an empty block really has one byte behind it,
    // so that its pointer is not null.
    size_t size;
    int locks;
    uint8_t* bytes;
};

HGLOBAL GlobalAlloc(size_t size) {
    auto* block = new (std::nothrow) TOleGlobal{size, 0, nullptr};
    if (!block) return nullptr;
    block->bytes = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
    if (!block->bytes) {
        delete block;
        return nullptr;
    }
    return block;
}

void* GlobalLock(HGLOBAL block) {
    if (!block) return nullptr;
    ++block->locks;
    // Blocks do not move, so each lock gives the same address. The count feeds only the answer of
    // GlobalUnlock and does not hold back GlobalFree.
    return block->bytes;
}

bool GlobalUnlock(HGLOBAL block) {
    if (!block || block->locks == 0) return false;
    // Answers whether the block is still locked: after two locks the first unlock gives true and
    // the second false. False is also the answer when there was no lock to undo.
    return --block->locks > 0;
}

size_t GlobalSize(HGLOBAL block) {
    return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    if (block) {
        std::free(block->bytes);
        delete block;
    }
    return nullptr;
}

void ReleaseStgMedium(STGMEDIUM* medium) {
    if (!medium) return;
    if (medium->pUnkForRelease) {
        // With an owner set, releasing it is all that happens here, and the handle itself is not
        // touched.
        medium->pUnkForRelease->Release();
    } else {
        switch (medium->tymed) {
        case TYMED_HGLOBAL:
        case TYMED_ENHMF:
            GlobalFree(medium->hGlobal);
            break;
        case TYMED_MFPICT:
            if (medium->hGlobal) {
                auto* picture = static_cast<METAFILEPICT*>(GlobalLock(medium->hGlobal));
                // The block holds a METAFILEPICT that names a second block with the metafile. That
                // one goes first, since its handle is read from the outer block, and only if the
                // outer block is big enough to contain the structure.
                if (picture && GlobalSize(medium->hGlobal) >= sizeof(METAFILEPICT))
                    GlobalFree(picture->hMF);
                GlobalFree(medium->hGlobal);
            }
            break;
        case TYMED_FILE:
            // The file name must therefore have been allocated as a BSTR.
            SysFreeString(medium->lpszFileName);
            break;
        case TYMED_ISTREAM:
            if (medium->pstm) medium->pstm->Release();
            break;
        case TYMED_ISTORAGE:
            if (medium->pstg) medium->pstg->Release();
            break;
        default:
            break;
        }
    }
    // A zeroed medium has no owner and no kind, so releasing it again does nothing.
    std::memset(medium, 0, sizeof(STGMEDIUM));
}

// ---- objects of other programs ----

HRESULT CoCreateInstance(const TGUID&, IUnknown*, uint32_t, const TGUID&, void** object) {
    // No class can be created here, but the out pointer is still set to null, so a caller that
    // looks at it before the result finds no stray value.
    if (object) *object = nullptr;
    return kRegDBEClassNotReg;
}

HRESULT OleRun(IUnknown* object) {
    return object ? kSOK : kEInvalidArg;
}

namespace {
// Each thread counts for itself, so initialising OLE on one thread does not make OleInitialized
// true on another.
thread_local int sOleInitCount = 0;
} // namespace

HRESULT OleInitialize(void*) {
    ++sOleInitCount;
    // The first call on a thread gives kSOK and nested ones kSFalse, which still count. Each call
    // needs its own OleUninitialize before OleInitialized turns false.
    return sOleInitCount == 1 ? kSOK : kSFalse;
}

void OleUninitialize() {
    // An extra call is ignored; a negative count would swallow the next OleInitialize.
    if (sOleInitCount > 0) --sOleInitCount;
}

bool OleInitialized() {
    return sOleInitCount > 0;
}
