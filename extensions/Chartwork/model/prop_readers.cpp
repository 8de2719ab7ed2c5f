/*
 * Moves chart properties between generic values and the plain numbers, flag words and style
 * indexes that hold them. A setter converts the value if its type differs, limits it where a range
 * is given, compares it with the target and writes on a difference; the result code tells the
 * caller whether anything changed. The templates in the first unnamed namespace do that work, and
 * the exported overloads fix the type. Enumerations pass through tables of code and tag that serve
 * both directions. Draw, text and number styles go through the document's shared lists, while
 * symbol, title and legend settings are posted as messages. Getters merge into an answer that may
 * already hold values from earlier pieces.
 */
#include "extensions/Chartwork/model/prop_readers.h"

#include "components/kernel/mivo_component.h"
#include "calc/format/format_list.h"
#include "components/styles/draw_style_list.h"
#include "components/values/value_utilities.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "extensions/Chartwork/model/chart_helpers.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/sel_object.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "storage/documents/mivo_document.h"
#include "word/small_text.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <span>
#include <utility>

namespace {

// Holds a value made by a conversion.
struct THeld {
    // Takes over the reference that Convert returned; a null pointer is accepted, so a failed
    // conversion can be held and tested afterwards.
    explicit THeld(TValue* v) : v(v) {}
    ~THeld() {
        if (v) v->Release();
    }
    // A copy would release the same value twice, so copying is ruled out.
    THeld(const THeld&) = delete;
    THeld& operator=(const THeld&) = delete;
    TValue* v;
};

// The payload of the value converted to an inline type.
template <typename T>
T ConvertedInline(const TValue* value, uint32_t type) {
    // A value already of the wanted type is read in place, which saves making and releasing a
    // converted one. If the conversion gives null the result is T{}, so a number reads as 0 and is
    // then clamped and stored like any other.
    if (value->Type() == type) return static_cast<T>(value->payload);
    THeld c(value->Convert(type));
    return c.v ? static_cast<T>(c.v->payload) : T{};
}

// Doubles go through GetDouble because their payload is not the number itself: ReadTime below uses
// the payload of such eight-byte values as an address to copy from.
double ConvertedDouble(const TValue* value) {
    if (value->Type() == kTypeDouble) return value->GetDouble();
    THeld c(value->Convert(kTypeDouble));
    return c.v ? c.v->GetDouble() : 0.0;
}

template <typename T>
int32_t Store(T v, T* target) {
    // Equality is tested after conversion and clamping. With a target of 10 and an upper limit of
    // 10, an incoming 50 becomes 10 and reports unchanged, so the caller sees no change where
    // nothing moved.
    if (v == *target) return kReadUnchanged;
    *target = v;
    return kReadChanged;
}

// Zero and negative zero compare equal, so replacing one with the other is reported as unchanged
// and the stored sign stays.
int32_t StoreDouble(double v, double* target) {
    // Not-equal, so that a NaN always counts as a change.
    if (!(v != *target)) return kReadUnchanged;
    *target = v;
    return kReadChanged;
}

// Raised to the lower limit, then lowered to the upper one, each when given; then stored.
int32_t StoreWithin(double v, double* target, const double* min, const double* max) {
    // A NaN fails both comparisons and passes through unlimited; StoreDouble then stores it as a
    // change. With limits in the wrong order the upper one decides, because it is applied last.
    if (min && v < *min) v = *min;
    if (max && v > *max) v = *max;
    return StoreDouble(v, target);
}

// Raised to lo, then lowered to hi (hi wins when lo is above it).
template <typename T>
T Clamp(T lo, T v, T hi) {
    // With lo 5, v 1 and hi 3 the first step gives 5 and the second gives 3.
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return v;
}

// Out-of-range input is limited, not refused: with a range of 1 to 9, a value of 20 stores 9, and
// a conversion that gave nothing reads as 0 and stores 1. A null value leaves the target alone.
template <typename T>
int32_t ReadClamped(const TValue* value, T* target, T lo, T hi, uint32_t type) {
    if (!value) return kReadUnchanged;
    return Store(Clamp(lo, ConvertedInline<T>(value, type), hi), target);
}

template <typename T>
int32_t ReadPlain(const TValue* value, T* target, uint32_t type) {
    if (!value) return kReadUnchanged;
    return Store(ConvertedInline<T>(value, type), target);
}

bool ReadBoolean(const TValue* value) {
    return ConvertedInline<uintptr_t>(value, kTypeBoolean) != 0;
}

// Switches the bits of the mask together. A mask of several bits counts as on when all of them are
// set: flags 0x01 with mask 0x03 is off, and a true value makes it 0x03. Bits outside the mask are
// kept.
template <typename T>
int32_t Mask(const TValue* value, T* flags, T mask) {
    if (!value) return kReadUnchanged;
    const bool b = ReadBoolean(value);
    const bool on = (*flags & mask) == mask;
    if (b == on) return kReadUnchanged;
    *flags = b ? static_cast<T>(*flags | mask) : static_cast<T>(*flags & ~mask);
    return kReadChanged;
}

// Treats the bits outside keep as one field that holds a single choice. The whole field must equal
// bits to count as on: with keep 0xF0, bits 0x04 and flags 0x15 the field is 0x05, so a true value
// replaces it and gives 0x14. A false value clears just the given bits.
template <typename T>
int32_t MaskKeep(const TValue* value, T* flags, T bits, T keep) {
    if (!value) return kReadUnchanged;
    const bool b = ReadBoolean(value);
    const bool on = static_cast<T>(*flags & ~keep) == bits;
    if (b == on) return kReadUnchanged;
    *flags = b ? static_cast<T>((*flags & keep) | bits) : static_cast<T>(*flags & ~bits);
    return kReadChanged;
}

// Replaces the whole field outside keep with v: flags 0xA3, keep 0xF0 and v 0x05 give 0xA5. v must
// have no bits inside keep, because it is not masked here; such a bit would end up in the kept
// part and the equality test could not succeed.
template <typename T>
int32_t TwoMask(T v, T* flags, T keep) {
    if (static_cast<T>(*flags & ~keep) == v) return kReadUnchanged;
    *flags = static_cast<T>((*flags & keep) | v);
    return kReadChanged;
}

// The general form has no body, so using a width that lacks a specialisation below fails to build
// instead of picking a wrong value type.
template <typename T>
uint32_t WidthType();
template <>
uint32_t WidthType<uint8_t>() {
    return kTypeUInt8;
}
template <>
uint32_t WidthType<uint16_t>() {
    return kTypeUInt16;
}
template <>
uint32_t WidthType<uint32_t>() {
    return kTypeUInt32;
}

// The value type follows from the width of the flag word, so a 16-bit flag word reads its value as
// kTypeUInt16.
template <typename T>
int32_t TwoMaskValue(const TValue* value, T* flags, T keep) {
    if (!value) return kReadUnchanged;
    return TwoMask(ConvertedInline<T>(value, WidthType<T>()), flags, keep);
}

// ---- enumeration tables ----

template <typename T>
struct TEnumRow {
    // Compared as a whole, so a caller whose code shares a word with other flags must cut those
    // off before the lookup.
    T code;
    uint32_t tag;
};

// Runs one table in both directions, so reading and writing cannot drift apart. Towards a value, a
// null value succeeds without a lookup, and an unlisted code gives false with nothing added. From
// a value, a null value or an unlisted tag gives false and leaves the code as it was. Callers name
// T explicitly, since it cannot be deduced from a plain array passed as a span.
template <typename T>
bool Convert(TValue* value, T* code, bool toValue, std::span<const TEnumRow<T>> table) {
    if (toValue) {
        if (!value) return true;
        for (const auto& row : table)
            if (row.code == *code) {
                value->AddToList(kTypeEnumeration, row.tag, true);
                return true;
            }
        return false;
    }
    if (!value) return false;
    const uint32_t tag = ConvertedInline<uint32_t>(value, kTypeEnumeration);
    for (const auto& row : table)
        if (row.tag == tag) {
            *code = row.code;
            return true;
        }
    return false;
}

// The codes use the top four bits alone. A word such as 0x10000001 matches no row, so lower bits
// have to be removed first.
constexpr TEnumRow<uint32_t> kLabelKinds[] = {
    {0, CgTag("valu")},          {0x10000000, CgTag("Perc")}, {0x20000000, CgTag("serN")},
    {0x40000000, CgTag("catN")}, {0x80000000, CgTag("vaca")}, {0x90000000, CgTag("peca")},
    {0xF0000000, CgTag("form")}};
constexpr TEnumRow<uint32_t> kLabelPositions[] = {
    {0, CgTag("None")},        {0x100000, CgTag("Over")}, {0x200000, CgTag("At  ")},
    {0x400000, CgTag("Undr")}, {0x800000, CgTag("Midd")}, {0x1000000, CgTag("nAxs")}};
// The two negative codes are held as unsigned numbers, -2 as 0xFFFFFFFE and -1 as 0xFFFFFFFF. A
// signed shape must be cast to uint32_t before the lookup, as ReadPropValueSymbol does.
constexpr TEnumRow<uint32_t> kSymbolShapes[] = {{0, CgTag("None")},
                                                {1, CgTag("opCi")},
                                                {2, CgTag("fiCi")},
                                                {3, CgTag("opSq")},
                                                {4, CgTag("fiSq")},
                                                {5, CgTag("opDi")},
                                                {6, CgTag("fiDi")},
                                                {7, CgTag("Plus")},
                                                {8, CgTag("diCr")},
                                                {9, CgTag("Star")},
                                                {static_cast<uint32_t>(-2), CgTag("Cycl")},
                                                {static_cast<uint32_t>(-1), CgTag("Mark")}};
// Four neighbouring single bits starting at 0x100. CgSymbolOfValue makes these codes by shifting,
// so the table and that shift have to change together.
constexpr TEnumRow<uint16_t> kSymbolSizes[] = {
    {256, CgTag("Si06")}, {512, CgTag("Si08")}, {1024, CgTag("Si10")}, {2048, CgTag("Si12")}};
constexpr TEnumRow<uint16_t> kPlacements[] = {{0, CgTag("graP")},
                                              {8, CgTag("serP")},
                                              {9, CgTag("basP")},
                                              {11, CgTag("bPwS")},
                                              {13, CgTag("bPwC")}};
constexpr TEnumRow<uint16_t> kSideBySide[] = {
    {1, CgTag("SbSN")}, {2, CgTag("SbSS")}, {4, CgTag("SbSA")}};
constexpr TEnumRow<uint16_t> kEmptyModes[] = {
    {0, CgTag("Ignr")}, {1, CgTag("axVl")}, {2, CgTag("Intr")}, {4, CgTag("Cont")}};
constexpr TEnumRow<int32_t> kLineKinds[] = {
    {0, CgTag("Dots")}, {32, CgTag("Line")}, {64, CgTag("Symb")}};
constexpr TEnumRow<uint16_t> kDimensions[] = {
    {256, CgTag("2D  ")}, {512, CgTag("2DDe")}, {1024, CgTag("3DoL")}, {2048, CgTag("3D  ")}};
// These rows carry the same codes and tags as the first two of the legend table; a title has no
// left or right, so those tags are turned down for it.
constexpr TEnumRow<uint16_t> kTitlePlaces[] = {{2, CgTag("Top ")}, {3, CgTag("Bott")}};
constexpr TEnumRow<uint16_t> kLegendPlaces[] = {
    {2, CgTag("Top ")}, {3, CgTag("Bott")}, {4, CgTag("Righ")}, {5, CgTag("Left")}};
constexpr TEnumRow<uint32_t> kScalingKinds[] = {{0x16AB042, CgTag("Linr")},
                                                {0x16AB842, CgTag("Loga")},
                                                {0x16D3042, CgTag("Time")},
                                                {0x16D3842, CgTag("Date")}};
constexpr TEnumRow<uint32_t> kCrossings[] = {{0x10000, CgTag("Auto")},
                                             {0x20000, CgTag("minV")},
                                             {0x40000, CgTag("maxV")},
                                             {0x80000, CgTag("othV")}};
constexpr TEnumRow<uint16_t> kNumberStyles[] = {{256, CgTag("#,..")},  {512, CgTag("(#,.")},
                                                {1024, CgTag("[#,.")}, {2048, CgTag("#/..")},
                                                {4096, CgTag("(#/.")}, {8192, CgTag("[#/.")}};
constexpr TEnumRow<uint8_t> kXYZLayouts[] = {
    {1, CgTag("3   ")}, {2, CgTag("topL")}, {4, CgTag("allS")}};
// The time and date tables share the codes 1 to 8 but not the tags: code 1 is "tSec" here and
// "dSec" below, so neither table can stand in for the other.
constexpr TEnumRow<uint16_t> kTimeUnits[] = {
    {1, CgTag("tSec")}, {2, CgTag("tMin")}, {4, CgTag("tHou")}, {8, CgTag("tDay")}};
// ReadPropValueDateUnit handles the rows for 16 and 128 itself when reading a tag, because the
// extra 0x1000 bit follows its own rule for them.
constexpr TEnumRow<uint16_t> kDateUnits[] = {
    {1, CgTag("dSec")},  {2, CgTag("dMin")},  {4, CgTag("dHou")},  {8, CgTag("dDay")},
    {16, CgTag("dWee")}, {32, CgTag("dMon")}, {64, CgTag("dQua")}, {128, CgTag("dYea")}};
// Same codes as kAxisPlaces, but 3 and 4 swap their tags, and so do 5 and 7. A code therefore
// means nothing without knowing which table it was made with: 3 is "Star" here and "Port" there.
constexpr TEnumRow<uint8_t> kAxisPlacesVariant[] = {{1, CgTag("Hide")}, {3, CgTag("Star")},
                                                    {4, CgTag("Port")}, {5, CgTag("sbnA")},
                                                    {6, CgTag("onAx")}, {7, CgTag("pSnA")}};
constexpr TEnumRow<uint8_t> kAxisPlaces[] = {{1, CgTag("Hide")}, {3, CgTag("Port")},
                                             {4, CgTag("Star")}, {5, CgTag("pSnA")},
                                             {6, CgTag("onAx")}, {7, CgTag("sbnA")}};

// ---- time ----

constexpr int32_t kMaxTimeTextChars = 250;
constexpr uint16_t kScanSpan = 0x1009;
constexpr uint16_t kScanPoint = 0x408;

// Reads a time as seconds from a number, a time value or text; span chooses between a length of
// time and a point in time. Conversion failures come back as kReadBadTimeText instead of an
// exception, and the target is written in the last step, so a refused input leaves it untouched.
int32_t ReadTime(const TValue* value, double* seconds, double* min, double* max, uint32_t timeType,
                 bool span) {
    if (!value) return kReadUnchanged;
    const uint32_t type = value->Type();
    // An error value is handed back as its own type code before any conversion is tried, which
    // lets the caller tell it from badly written text.
    if (type == kTypeErrorValue) return static_cast<int32_t>(kTypeErrorValue);
    double s = 0;
    // Types that convert straight to the wanted time type. A span accepts plain numbers here,
    // while a point accepts just kTypeDateTime.
    const bool direct = span ? (type == kTypeFixed || type == kTypeDouble ||
                                type == kTypeDateTime || type == kTypeDuration)
                             : type == kTypeDateTime;
    // Text, empty values and other values that are not numeric go to the scanner. A number that is
    // not listed as direct is still converted, because it ends up with text false.
    const bool text = !direct && (type == kTypeUnicodeText || type == kTypeEmpty ||
                                  value->Kind() != kKindNumeric);
    if (direct || !text) {
        try {
            THeld c(value->Convert(timeType));
            // The payload is the address of eight bytes holding the double, so both the address
            // and the size are checked before the copy.
            if (!c.v || !c.v->payload || c.v->size < static_cast<int16_t>(sizeof s))
                return kReadBadTimeText;
            std::memcpy(&s, reinterpret_cast<const void*>(c.v->payload), sizeof s);
        } catch (CException* e) {
            // Exceptions of this kind are thrown as pointers to counted objects, so the catcher
            // has to release them once it is done.
            e->Release();
            return kReadBadTimeText;
        }
    } else {
        // Declared outside the try block so that the holder below can own the result for the rest
        // of the branch.
        TValue* converted = nullptr;
        try {
            converted = value->Convert(kTypeUnicodeText);
        } catch (CException* e) {
            e->Release();
            return kReadBadTimeText;
        }
        THeld c(converted);
        if (!c.v || !c.v->payload || c.v->size <= 0) return kReadBadTimeText;
        const int32_t bytes = c.v->size;
        // The size is in bytes and a UTF-16 unit takes two: 500 bytes are 250 units and pass, 502
        // bytes are 251 and are refused.
        if (bytes / 2 > kMaxTimeTextChars) return kReadBadTimeText;
        // The text is copied out of the value: the scanner reads it through a cursor.
        std::u16string chars(static_cast<size_t>(bytes / 2), u'\0');
        std::memcpy(chars.data(), reinterpret_cast<const void*>(c.v->payload), chars.size() * 2);
        // The cursor points into chars, which must therefore stay alive and unresized until the
        // scan is over.
        THandle h(chars.data());
        TValue result;
        // The length is passed in bytes, hence the doubling. A negative result means the text
        // could not be read as a time.
        const int n = TArithmetic::TextToValue(&h, nullptr, static_cast<int>(chars.size() * 2),
                                               static_cast<int16_t>(kEncodingUnicode), nullptr,
                                               span ? kScanSpan : kScanPoint, &result);
        if (n < 0) return kReadBadTimeText;
        if (n > 0 && result.Type() == timeType && result.payload &&
            result.size >= static_cast<int16_t>(sizeof s))
            std::memcpy(&s, reinterpret_cast<const void*>(result.payload), sizeof s);
    }
    // Both routes meet here, so the limits apply in seconds whether the input was a number or
    // text.
    return StoreWithin(s, seconds, min, max);
}

// Answers with text, not with a number. If no text can be made, nothing is added and the result is
// still 0. The text is released here once it has been added.
int32_t WriteTime(TValue* out, const double& seconds, int form) {
    if (!out) return 0;
    CStr* text = TArithmetic::SecondsToSystemText(seconds, form, nullptr);
    if (text) {
        out->AddToList(text, kTypeCStr, true);
        text->Release();
    }
    return 0;
}

} // namespace

// ---- scalar readers ----

int32_t ReadPropValue(const TValue* value, int8_t* target, int8_t lo, int8_t hi) {
    return ReadClamped<int8_t>(value, target, lo, hi, kTypeInt8);
}
int32_t ReadPropValue(const TValue* value, uint8_t* target, uint8_t lo, uint8_t hi) {
    return ReadClamped<uint8_t>(value, target, lo, hi, kTypeUInt8);
}
int32_t ReadPropValue(const TValue* value, uint8_t* target) {
    return ReadPlain<uint8_t>(value, target, kTypeUInt8);
}
int32_t ReadPropValue(const TValue* value, int16_t* target, int16_t lo, int16_t hi) {
    return ReadClamped<int16_t>(value, target, lo, hi, kTypeInt16);
}
int32_t ReadPropValue(const TValue* value, uint16_t* target, uint16_t lo, uint16_t hi) {
    return ReadClamped<uint16_t>(value, target, lo, hi, kTypeUInt16);
}
int32_t ReadPropValue(const TValue* value, uint16_t* target) {
    return ReadPlain<uint16_t>(value, target, kTypeUInt16);
}
int32_t ReadPropValueBoolean(const TValue* value, bool* target) {
    if (!value) return kReadUnchanged;
    return Store(ReadBoolean(value), target);
}
int32_t ReadPropValueTIndex(const TValue* value, int32_t* target, int32_t lo, int32_t hi) {
    return ReadClamped<int32_t>(value, target, lo, hi, kTypeIndex);
}
// Accepts both index widths without a conversion and takes the low sixteen bits as a signed
// number, so a payload of 0xFFFF is -1 before the clamp.
int32_t ReadPropValueTIndex(const TValue* value, int16_t* target, int16_t lo, int16_t hi) {
    if (!value) return kReadUnchanged;
    const int16_t v = value->Type() == kTypeIndex || value->Type() == kTypeIndex16
                          ? static_cast<int16_t>(value->payload & 0xFFFF)
                          : ConvertedInline<int16_t>(value, kTypeIndex16);
    return Store(Clamp(lo, v, hi), target);
}
int32_t ReadPropValueTag(const TValue* value, uint32_t* target) {
    return ReadPlain<uint32_t>(value, target, kTypeTag);
}
int32_t ReadPropValue(const TValue* value, int32_t* target, int32_t lo, int32_t hi) {
    return ReadClamped<int32_t>(value, target, lo, hi, kTypeInt32);
}
int32_t ReadPropValue(const TValue* value, uint32_t* target, uint32_t lo, uint32_t hi) {
    return ReadClamped<uint32_t>(value, target, lo, hi, kTypeUInt32);
}
int32_t ReadPropValue(const TValue* value, uint32_t* target) {
    return ReadPlain<uint32_t>(value, target, kTypeUInt32);
}
// The target and the limits are in the raw units of the fixed number, not in whole numbers.
int32_t ReadPropValueFixed(const TValue* value, int32_t* target, int32_t lo, int32_t hi) {
    return ReadClamped<int32_t>(value, target, lo, hi, kTypeFixed);
}
int32_t ReadPropValueFixed(const TValue* value, int32_t* target) {
    return ReadPlain<int32_t>(value, target, kTypeFixed);
}
// Relies on GetFixed to read the value, with no type check or conversion of its own. Angles and
// lengths in fixed form share this path, so a change here affects both.
int32_t ReadPropValueRelative(const TValue* value, int32_t* target, int32_t lo, int32_t hi) {
    if (!value) return kReadUnchanged;
    return Store(Clamp(lo, value->GetFixed(), hi), target);
}
int32_t ReadPropValueAngle(const TValue* value, int32_t* target, int32_t lo, int32_t hi) {
    return ReadPropValueRelative(value, target, lo, hi);
}
int32_t ReadPropValueLen(const TValue* value, int32_t* target, int32_t lo, int32_t hi) {
    return ReadPropValueRelative(value, target, lo, hi);
}
// Turns a fixed angle, where 65536 is a full turn, into degrees: 16384 gives 90.0. The limits are
// in degrees because they are applied after the scaling. Multiplying by 360.0 keeps the sum in
// double, so it cannot overflow an integer.
int32_t ReadPropValueAngle(const TValue* value, double* target, double* min, double* max) {
    if (!value) return kReadUnchanged;
    return StoreWithin(value->GetFixed() * 360.0 / 65536.0, target, min, max);
}
int32_t ReadPropValue(const TValue* value, double* target, double* min, double* max) {
    if (!value) return kReadUnchanged;
    return StoreWithin(ConvertedDouble(value), target, min, max);
}
// Both limits are required here, whereas the overload with pointers lets either of them be null.
int32_t ReadPropValue(const TValue* value, double* target, const double& min, const double& max) {
    if (!value) return kReadUnchanged;
    return StoreWithin(ConvertedDouble(value), target, &min, &max);
}
// Unlike the number readers, this one does not fall back to zero: a value that cannot be turned
// into a vector throws kStatusBadParameter and the target stays as it was.
int32_t ReadPropValue(const TValue* value, TGVector* target) {
    if (!value) return kReadUnchanged;
    // The holder stays empty when the value already is a vector, so the caller's own value is not
    // released. When a conversion gives null, the original value is used as the source and fails
    // the type check below.
    THeld converted(value->Type() == kTypeCGVector ? nullptr : value->Convert(kTypeCGVector));
    const TValue* source = converted.v ? converted.v : value;
    TGVector v;
    if (source->Type() != kTypeCGVector || !source->payload ||
        source->size < static_cast<int16_t>(sizeof v))
        ThrowError(kStatusBadParameter);
    std::memcpy(&v, reinterpret_cast<const void*>(source->payload), sizeof v);
    if (v.Equal(*target)) return kReadUnchanged;
    *target = v;
    return kReadChanged;
}

// The overloads that take a plain number serve callers that have already unpacked the value; they
// follow the same clamp, compare and store steps.
int32_t ReadPropValueTIndex(int32_t v, int32_t* target, int32_t lo, int32_t hi) {
    return Store(Clamp(lo, v, hi), target);
}
int32_t ReadPropValueTIndex(int16_t v, int16_t* target, int16_t lo, int16_t hi) {
    return Store(Clamp(lo, v, hi), target);
}
int32_t ReadPropValue(uint8_t v, uint8_t* target) {
    return Store(v, target);
}
int32_t ReadPropValue(uint16_t v, uint16_t* target) {
    return Store(v, target);
}
int32_t ReadPropValue(uint32_t v, uint32_t* target) {
    return Store(v, target);
}

// ---- flag readers ----

int32_t ReadPropValueMask(const TValue* value, uint8_t* flags, uint8_t mask) {
    return Mask(value, flags, mask);
}
int32_t ReadPropValueMask(const TValue* value, uint16_t* flags, uint16_t mask) {
    return Mask(value, flags, mask);
}
int32_t ReadPropValueMask(const TValue* value, uint32_t* flags, uint32_t mask) {
    return Mask(value, flags, mask);
}
// The fourth argument changes the meaning of the third. With three arguments the mask is switched
// on its own; with four, the bits are one choice in a field and the last argument names the bits
// to preserve.
int32_t ReadPropValueMask(const TValue* value, uint8_t* flags, uint8_t bits, uint8_t keep) {
    return MaskKeep(value, flags, bits, keep);
}
int32_t ReadPropValueMask(const TValue* value, uint16_t* flags, uint16_t bits, uint16_t keep) {
    return MaskKeep(value, flags, bits, keep);
}
int32_t ReadPropValueMask(const TValue* value, uint32_t* flags, uint32_t bits, uint32_t keep) {
    return MaskKeep(value, flags, bits, keep);
}
// Here the value is a number that becomes the new content of the field, not a yes or no as in the
// mask readers above.
int32_t ReadPropValue2Mask(const TValue* value, uint8_t* flags, uint8_t keep) {
    return TwoMaskValue(value, flags, keep);
}
int32_t ReadPropValue2Mask(const TValue* value, uint16_t* flags, uint16_t keep) {
    return TwoMaskValue(value, flags, keep);
}
int32_t ReadPropValue2Mask(const TValue* value, uint32_t* flags, uint32_t keep) {
    return TwoMaskValue(value, flags, keep);
}
int32_t ReadPropValue2Mask(uint8_t v, uint8_t* flags, uint8_t keep) {
    return TwoMask(v, flags, keep);
}
int32_t ReadPropValue2Mask(uint16_t v, uint16_t* flags, uint16_t keep) {
    return TwoMask(v, flags, keep);
}
int32_t ReadPropValue2Mask(uint32_t v, uint32_t* flags, uint32_t keep) {
    return TwoMask(v, flags, keep);
}

// ---- time ----

int32_t ReadPropValueTimeRange(const TValue* value, double* seconds, double* min, double* max) {
    // Span and point differ in the target type of the conversion and in the scan flags; ReadTime
    // picks the latter from its last argument.
    return ReadTime(value, seconds, min, max, kTypeDuration, true);
}
int32_t ReadPropValueTimePoint(const TValue* value, double* seconds, double* min, double* max) {
    return ReadTime(value, seconds, min, max, kTypeDateTime, false);
}
int32_t CGGetPropValueTimeRange(TValue* out, const double& seconds) {
    return WriteTime(out, seconds, 8);
}
int32_t CGGetPropValueTimePoint(TValue* out, const double& seconds) {
    return WriteTime(out, seconds, 6);
}

// ---- styles ----

int32_t ReadPropValueDrawStyle(uint32_t tag, const TValue* value, const TValue* param,
                               CGSelObject* object) {
    constexpr uint32_t kLineColour = 0x148C01A;
    constexpr uint32_t kLineColourToo = 0x148C04A;
    constexpr uint32_t kFillColour = 0x7D02A;
    // Two tags mean the same line property here; folding them into one lets the tests further down
    // compare a single tag.
    if (tag == kLineColour) tag = kLineColourToo;
    if (!object) return kStatusPropertyRefused;
    const uint16_t info = CDrawStyleList::DrawStylesInfo(tag);
    if (!(info & 0xFFFF)) return kStatusPropertyRefused;
    // A property marked for both sides counts as fill, and so does one marked for neither.
    const bool fill = (info & kDrawInfoFill) || !(info & kDrawInfoLine);
    // Goes in saying which side is wanted and comes back from GetColor with what the object allows
    // and how the colour is set now.
    uint8_t colourFlags = fill ? kColourFill : 0;
    int16_t* slot = nullptr;
    const int16_t index = object->GetColor(param, &slot, &colourFlags);
    if (colourFlags & kColourFixed) return kStatusPropertyRefused;
    bool cycleFill = false, cycleLine = false;
    // "Cycl" is special for the fill and line colour tags alone; with another tag it goes on to
    // the list as an ordinary value.
    if (value && value->Type() == kTypeEnumeration &&
        static_cast<uint32_t>(value->payload) == CgTag("Cycl")) {
        if (tag == kFillColour) {
            if (!(colourFlags & kColourFillMayCycle)) return kStatusPropertyRefused;
            cycleFill = true;
        } else if (tag == kLineColourToo) {
            if (!(colourFlags & kColourLineMayCycle)) return kStatusPropertyRefused;
            cycleLine = true;
        }
    }
    // May be null at this point: turning cycling on through the object needs no list, so the check
    // for one comes later on that route.
    CDrawStyleList* list = object->Contents() ? object->Contents()->DrawStyles() : nullptr;
    // The object's own slot is edited directly, so the list can replace the index stored there.
    // Cycling has no place to be recorded on this route and is refused.
    if (!(colourFlags & kColourThroughObject)) {
        if (index < 0 || !slot || !list) return kStatusPropertyRefused;
        if (cycleFill || cycleLine) return kStatusPropertyRefused;
        const int32_t r = fill ? list->SetFillStyleProp(slot, tag, value, 0)
                               : list->SetLineStyleProp(slot, tag, value, 0);
        return r == kReadChanged ? kReadStyleChanged : r;
    }
    if (index < 0) return kStatusPropertyRefused;
    const uint8_t derived = fill ? kColourFill : 0;
    if (cycleFill) {
        // The fill bit is rebuilt from the side the property belongs to, then the cycling bit is
        // added. The index is passed back unchanged, so the style itself is kept.
        object->SetColor(
            index, static_cast<uint8_t>((colourFlags & ~kColourFill) | derived | kColourFillCycles),
            param);
        return kReadStyleChanged;
    }
    if (cycleLine) {
        object->SetColor(
            index, static_cast<uint8_t>((colourFlags & ~kColourFill) | derived | kColourLineCycles),
            param);
        return kReadStyleChanged;
    }
    if (!list) return kStatusPropertyRefused;
    // Takes a use of the current style for the duration of the edit. It is given back by DeleteAt
    // at the end, or in the catch block if setting the property throws.
    list->UseFreeAt(index, true);
    // A local copy, so the object keeps its old index until SetColor is called.
    int16_t newIndex = index;
    int32_t r;
    try {
        r = fill ? list->SetFillStyleProp(&newIndex, tag, value, 0)
                 : list->SetLineStyleProp(&newIndex, tag, value, 0);
    } catch (...) {
        list->DeleteAt(index);
        throw;
    }
    // When the list moved to another entry, this code counts on the use taken above having gone
    // with it. The old index gets a fresh use, so both can be given back below, one DeleteAt for
    // each.
    if (newIndex != index) list->UseFreeAt(index, true);
    // Dropping a cycling flag is a change in itself. If the new colour equals the stored one, the
    // list reports no change, yet the object must still be told that it no longer cycles.
    bool give = r == kReadChanged;
    uint8_t flags = colourFlags;
    const bool cycled = flags & (kColourFillCycles | kColourLineCycles);
    // These four properties end the cycling of fill and line together, while a colour set further
    // down ends the cycling of its own side and leaves the other running.
    if (cycled && (tag == 0x145E01A || tag == 0x145E042 || tag == 0x146001A || tag == 0x1460042)) {
        flags &= static_cast<uint8_t>(~(kColourFillCycles | kColourLineCycles));
        give = true;
    } else if (tag == kFillColour && (flags & kColourFillCycles)) {
        flags &= static_cast<uint8_t>(~kColourFillCycles);
        give = true;
    } else if (tag == kLineColourToo && (flags & kColourLineCycles)) {
        flags &= static_cast<uint8_t>(~kColourLineCycles);
        give = true;
    }
    if (give) {
        // Has to come before the DeleteAt calls: the object must receive the new index while the
        // local use still keeps that entry in the list.
        object->SetColor(newIndex, flags, param);
        r = kReadStyleChanged;
    }
    if (newIndex != index) list->DeleteAt(newIndex);
    list->DeleteAt(index);
    return r;
}

// The reading counterpart of ReadPropValueDrawStyle. It does not fold the two line colour tags, so
// the cycling test names both and the list gets the tag as the caller gave it.
int32_t CGGetPropDrawStyle(uint32_t tag, TValue* out, const TValue* param, bool forUndo,
                           CGSelObject* object) {
    constexpr uint32_t kLineColour = 0x148C01A;
    constexpr uint32_t kLineColourToo = 0x148C04A;
    constexpr uint32_t kFillColour = 0x7D02A;
    if (!object || (param && param->Type() != TGSel::kType)) return kStatusPropertyRefused;
    const uint16_t info = CDrawStyleList::DrawStylesInfo(tag);
    if (!info) return kStatusPropertyRefused;
    const bool fill = (info & kDrawInfoFill) || !(info & kDrawInfoLine);
    uint8_t colourFlags = fill ? kColourFill : 0;
    int16_t* slot = nullptr;
    const int16_t index = object->GetColor(param, &slot, &colourFlags);
    if (index < 0) return kStatusPropertyRefused;
    // A cycling colour is answered with the "Cycl" tag in place of the stored style, which matches
    // what the setter accepts. A null answer is allowed here and still gives 0.
    if (((colourFlags & kColourFillCycles) && tag == kFillColour) ||
        ((colourFlags & kColourLineCycles) && (tag == kLineColour || tag == kLineColourToo))) {
        if (out) out->AddToList(kTypeEnumeration, CgTag("Cycl"), true);
        return 0;
    }
    CDrawStyleList* list = object->Contents() ? object->Contents()->DrawStyles() : nullptr;
    if (!list) return kStatusPropertyRefused;
    return list->GetStyleProperty(index, tag, out, forUndo);
}

// The index is passed by address because the sheet may have to store a different style number in
// it; the sheet's own result is returned unchanged.
int32_t ReadPropValueTextStyle(const TValue* value, uint32_t tag, CMivoDocument* document,
                               int16_t* styleIndex) {
    CTextStyles* sheet = document ? document->TextStyles() : nullptr;
    if (!sheet || !styleIndex) return kStatusPropertyRefused;
    return sheet->SetDirectProperty(styleIndex, tag, value, 0);
}

int32_t CGGetPropTextStyle(TValue* out, uint32_t tag, CMivoDocument* document, int16_t styleIndex,
                           bool forUndo) {
    constexpr uint32_t kCharacterStyle = 0x147411A;
    CTextStyles* sheet = document ? document->TextStyles() : nullptr;
    if (!sheet || !out) return kStatusPropertyRefused;
    // The list of possible styles is wanted for the character style alone, and not for undo, which
    // needs just the value to restore.
    if (tag != kCharacterStyle || forUndo)
        return sheet->GetStyleProperty(styleIndex, tag, out, forUndo);
    TValue style;
    const int32_t r = sheet->GetStyleProperty(styleIndex, tag, &style, forUndo);
    // A refused read adds nothing: an empty value would spoil an answer merged from several.
    if (r < 0) return r;
    // The possible character styles are named by the format tag the answer's reader knows;
    // an answer that already holds values (several pieces asked in turn) only merges.
    TValueList possible(1, kEncode32, kTypeTag, kCharPropFormat);
    AddWithPossibleList(out, out->IsEmpty() ? &possible : nullptr, kEncodeCopy, &style);
    return r;
}

// Works like the text style setter, with the document's format list in place of its text styles.
int32_t ReadPropValuePicFormat(const TValue* value, uint32_t tag, CMivoDocument* document,
                               int16_t* formatIndex) {
    CFormatList* formats = document ? document->FormatList() : nullptr;
    if (!formats || !formatIndex) return kStatusPropertyRefused;
    return formats->SetDirectProperty(formatIndex, tag, value, 0);
}

int32_t CGGetPropPicFormat(TValue* out, uint32_t tag, CMivoDocument* document, int16_t formatIndex,
                           bool forUndo) {
    CFormatList* formats = document ? document->FormatList() : nullptr;
    if (!formats || !out) return kStatusPropertyRefused;
    return formats->GetFormatProperty(formatIndex, tag, out, forUndo);
}

// ---- answers with their possible values ----

namespace {

// Adds a value together with the tags a user could choose instead. The list goes out with the
// first piece of an answer; for undo, or once the answer holds something, the value is merged
// without it.
int32_t AnswerWithPossibleTags(TValue* out, TValue* value, bool forUndo,
                               std::initializer_list<uint32_t> tags) {
    if (!out) return 0;
    if (forUndo || !out->IsEmpty()) {
        AddWithPossibleList(out, nullptr, kEncodeCopy, value);
        return 0;
    }
    TValueList possible(static_cast<int>(tags.size()), false);
    for (const uint32_t tag : tags)
        possible.AppendList(1, kEncode32, kTypeEnumeration, tag);
    AddWithPossibleList(out, &possible, kEncodeCopy, value);
    return 0;
}

} // namespace

namespace {

// The value with the possible values a module lookup gives, merged into an answer that already
// holds values; 0x816C2018 when an empty list of possibilities was asked for and no possible
// value exists (`refuseEmpty`).
template <typename TLookup>
int32_t AnswerWithModuleList(TValue* out, uint32_t tag, bool forUndo, bool refuseEmpty,
                             TLookup lookup) {
    if (!out) return 0;
    TValue value(kTypeTag, static_cast<uintptr_t>(tag));
    if (forUndo || !out->IsEmpty()) {
        AddWithPossibleList(out, nullptr, kEncodeCopy, &value);
        return 0;
    }
    TValueList possible(0, false);
    // With no module loaded the list stays empty. That leads to kCgNoDisplayerGroups when
    // refuseEmpty is set, and otherwise to an answer with an empty list.
    if (CGModule::sCGModule) lookup(*CGModule::sCGModule, &possible);
    if (refuseEmpty && possible.ElementCount() == 0) return kCgNoDisplayerGroups;
    AddWithPossibleList(out, &possible, kEncodeCopy, &value);
    return 0;
}

} // namespace

int32_t CGGetPropSeriesDisplayers(CGContents* contents, TValue* out, uint32_t displayerClass,
                                  bool forUndo) {
    // The answer names the displayer's group, not the class passed in; without a module it is 0.
    const uint32_t group =
        CGModule::sCGModule ? CGModule::sCGModule->GetDisplayerGroup(displayerClass) : 0;
    return AnswerWithModuleList(out, group, forUndo, true,
                                [contents](const CGModule& module, TValue* possible) {
                                    module.GetDisplayerUIGroups(possible, contents);
                                });
}

int32_t CGGetPropScalerScalings(CGContents* contents, TValue* out, uint32_t scalingClass,
                                bool forUndo) {
    // The module first turns the scaling class into flags, and these narrow down which scalings
    // are listed as possible.
    return AnswerWithModuleList(out, scalingClass, forUndo, false,
                                [contents, scalingClass](const CGModule& module, TValue* possible) {
                                    module.GetPossibleScalings(
                                        possible, contents, module.GetFlagsForScaler(scalingClass));
                                });
}

// Same merging rule as AnswerWithPossibleTags, for callers that bring the list of choices
// themselves. The current tag is added as it is, without checking that the list contains it.
int32_t CGGetPropTag(TValue* out, uint32_t tag, bool forUndo, std::span<const uint32_t> possible) {
    if (!out) return 0;
    TValue value;
    value.AddToList(kTypeEnumeration, tag, true);
    if (forUndo || !out->IsEmpty()) {
        AddWithPossibleList(out, nullptr, kEncodeCopy, &value);
        return 0;
    }
    TValueList list(static_cast<int>(possible.size()), false);
    for (const uint32_t t : possible)
        list.AppendList(1, kEncode32, kTypeEnumeration, t);
    AddWithPossibleList(out, &list, kEncodeCopy, &value);
    return 0;
}

int32_t CGGetPropLabelKind(CObject*, TValue* out, uint32_t code, bool withValuePercent,
                           bool forUndo) {
    TValue value;
    ReadPropValueLabelKind(&value, &code, true);
    // The longer list adds the two kinds "vaca" and "peca"; the value itself is converted the same
    // way in both cases.
    if (withValuePercent)
        return AnswerWithPossibleTags(out, &value, forUndo,
                                      {CgTag("valu"), CgTag("Perc"), CgTag("serN"), CgTag("catN"),
                                       CgTag("vaca"), CgTag("peca"), CgTag("form")});
    return AnswerWithPossibleTags(
        out, &value, forUndo,
        {CgTag("valu"), CgTag("Perc"), CgTag("serN"), CgTag("catN"), CgTag("form")});
}

int32_t CGGetPropLabelPos(CGContents* contents, uint32_t displayerClass, TValue* out, uint32_t code,
                          bool forUndo) {
    TValue value;
    ReadPropValueLabelPos(&value, &code, true);
    const CGType* type = contents ? contents->GetType() : nullptr;
    // Category charts offer six positions, the others four. The displayer classes named below get
    // the short list even inside a category chart, and without contents the short list is used as
    // well.
    bool inside = type && type->IsCategoryChart();
    for (const uint32_t outside : {0x16AE042u, 0x16B2842u, 0x16C4042u, 0x1775842u, 0x1777042u})
        if (displayerClass == outside) inside = false;
    if (inside)
        return AnswerWithPossibleTags(out, &value, forUndo,
                                      {CgTag("None"), CgTag("Over"), CgTag("At  "), CgTag("Undr"),
                                       CgTag("Midd"), CgTag("nAxs")});
    return AnswerWithPossibleTags(out, &value, forUndo,
                                  {CgTag("None"), CgTag("Over"), CgTag("At  "), CgTag("Undr")});
}

// ---- results and ranges ----

void CGGetSetPropResultAdder(int32_t* accumulated, int32_t result) {
    if (*accumulated == kStatusPropertyRefused ||
        (*accumulated == 0 && result != kStatusPropertyRefused))
        *accumulated = result;
}

// Throws when the value lies outside the limits. Flag 1 excludes the lower limit itself and flag 2
// the upper one: with low 0 and flags 1, a value of 0 throws and 0.5 passes. A null high means no
// upper limit. A NaN fails the comparisons and therefore throws.
void TGNumRangeCheck(const double& low, const double& value, double* high, uint16_t flags,
                     uint32_t typeId, CObject* object) {
    const bool lowExclusive = flags & 1;
    const bool highExclusive = flags & 2;
    const bool highOk = !high || (highExclusive ? value < *high : value <= *high);
    const bool lowOk = lowExclusive ? value > low : value >= low;
    if (highOk && lowOk) return;
    // The limits as values of the caller's type: the doubles themselves, eight bytes each.
    TValue lower(typeId, &low, static_cast<int16_t>(sizeof low), false);
    TValue upper;
    if (high) upper.Set(typeId, high, static_cast<int16_t>(sizeof *high), false);
    // Thrown as a pointer to the base class, because handlers such as those in ReadTime catch
    // CException* and release it. The fifth argument is true when the lower limit alone was
    // broken.
    throw static_cast<CException*>(new CRangeException(&lower, false, high ? &upper : nullptr,
                                                       false, highOk && !lowOk, object, flags));
}

// ---- enumeration converters ----

bool ReadPropValueLabelKind(TValue* value, uint32_t* code, bool toValue) {
    // The converters from here on tie one property to its table. The last argument gives the
    // direction, so code is read when it is true and written when it is false.
    return Convert<uint32_t>(value, code, toValue, kLabelKinds);
}
bool ReadPropValueLabelPos(TValue* value, uint32_t* code, bool toValue) {
    return Convert<uint32_t>(value, code, toValue, kLabelPositions);
}
bool ReadPropValueSymbolShape(TValue* value, uint32_t* code, bool toValue) {
    return Convert<uint32_t>(value, code, toValue, kSymbolShapes);
}
namespace {
constexpr uint32_t kSymbolTagCycling = CgTag("Cycl");
constexpr uint32_t kSymbolTagMark = CgTag("Mark");
constexpr uint32_t kSymbolTagNone = CgTag("None");
// Signed forms of the two special codes in kSymbolShapes; the values must stay the same in both
// places.
constexpr int32_t kSymbolCycling = -2;
constexpr int32_t kSymbolMark = -1;
constexpr uint16_t kSymbolSmallest = 0x100;
constexpr uint16_t kSymbolCyclingSize = 0x200;
constexpr uint32_t kTypeSymbolNumber = 0x00034800; // a signed 32-bit number
constexpr uint32_t kTypeSymbolIndex = 0x00045080;  // read as a 16-bit index
} // namespace

// Splits one symbol number into a shape and a size bit. Both results are cleared first, so a null
// value or an enumeration other than "Cycl" and "Mark" gives shape 0 with no size.
void CgSymbolOfValue(const TValue* value, int32_t* shape, uint16_t* sizeBits) {
    *shape = 0;
    *sizeBits = 0;
    if (!value) return;
    if (value->Type() == kTypeEnumeration) {
        const uint32_t t = static_cast<uint32_t>(value->payload);
        if (t == kSymbolTagCycling) {
            *shape = kSymbolCycling;
            *sizeBits = kSymbolCyclingSize;
        } else if (t == kSymbolTagMark) {
            *shape = kSymbolMark;
        }
        return;
    }
    // The low sixteen bits are taken as signed, so 0xFFFE becomes -2. Numbers from 1 up run
    // through four sizes per shape: 19 gives shape 18 / 4 + 1 = 5 and size 0x100 << 2 = 0x400.
    // Zero and negative numbers are the shape itself and carry no size.
    const int32_t n = static_cast<int16_t>(ConvertedInline<uint32_t>(value, kTypeSymbolIndex));
    if (n >= 1) {
        *shape = (n - 1) / 4 + 1;
        *sizeBits = static_cast<uint16_t>(kSymbolSmallest << ((n - 1) % 4));
    } else {
        *shape = n;
    }
}

// Towards a value, joins shape and size into one symbol number. From a value, it does not write to
// the given pointers but posts the shape and size changes to the target object.
bool ReadPropValueSymbol(CGSelObject* target, TValue* value, const int32_t* shape,
                         const uint16_t* sizeBits, bool toValue) {
    if (toValue) {
        if (!value || !shape) return true;
        if (*shape == kSymbolCycling) {
            value->AddToList(kTypeEnumeration, kSymbolTagCycling, true);
        } else if (*shape == kSymbolMark) {
            value->AddToList(kTypeEnumeration, kSymbolTagMark, true);
        } else if (*shape <= 0) {
            value->AddToList(kTypeEnumeration, kSymbolTagNone, true);
        } else {
            const uint16_t bits = sizeBits ? *sizeBits : 0;
            // A size that is missing or not listed counts as the smallest. The number built from
            // it undoes the split in CgSymbolOfValue: shape 5 with 0x400 gives 4 * 4 + 2 + 1 = 19.
            const int32_t j = bits == 0x200 ? 1 : bits == 0x400 ? 2 : bits == 0x800 ? 3 : 0;
            value->AddToList(kTypeSymbolNumber, static_cast<uint32_t>(4 * (*shape - 1) + j + 1),
                             true);
        }
        return true;
    }
    int32_t k = 0;
    uint16_t size = 0;
    CgSymbolOfValue(value, &k, &size);
    // The shape and the size are undone together.
    TUndoGroup group;
    // The cast turns -2 and -1 into the unsigned codes that the shape table holds.
    uint32_t shapeCode = static_cast<uint32_t>(k);
    TValue shapeValue;
    ReadPropValueSymbolShape(&shapeValue, &shapeCode, true);
    CGPostSetData(target, kPropCgSymbolShape, &shapeValue);
    // Size 0 means the value named no size, as with "Mark" or "None"; no size message is posted
    // then.
    if (size != 0) {
        TValue sizeValue;
        ReadPropValueSymbolSize(&sizeValue, &size, true);
        CGPostSetData(target, kPropCgSymbolSize, &sizeValue);
    }
    return true;
}

bool ReadPropValueSymbolSize(TValue* value, uint16_t* code, bool toValue) {
    return Convert<uint16_t>(value, code, toValue, kSymbolSizes);
}
bool ReadPropValuePlacement(TValue* value, uint16_t* code, bool toValue) {
    return Convert<uint16_t>(value, code, toValue, kPlacements);
}
bool ReadPropValueSideBySide(TValue* value, uint16_t* code, bool toValue) {
    return Convert<uint16_t>(value, code, toValue, kSideBySide);
}
bool ReadPropValueEmptyValueMode(TValue* value, uint16_t* code, bool toValue) {
    return Convert<uint16_t>(value, code, toValue, kEmptyModes);
}
bool ReadPropValueLineKind(TValue* value, int32_t* code, bool toValue) {
    return Convert<int32_t>(value, code, toValue, kLineKinds);
}
bool ReadPropValueDimension(TValue* value, uint16_t* code, bool toValue) {
    return Convert<uint16_t>(value, code, toValue, kDimensions);
}
bool ReadPropValueTitlePlace(TValue* value, uint16_t* code, bool toValue) {
    return Convert<uint16_t>(value, code, toValue, kTitlePlaces);
}
bool ReadPropValueLegendPlace(TValue* value, uint16_t* code, bool toValue) {
    return Convert<uint16_t>(value, code, toValue, kLegendPlaces);
}
bool ReadPropValueScalingKind(TValue* value, uint32_t* code, bool toValue) {
    return Convert<uint32_t>(value, code, toValue, kScalingKinds);
}
bool ReadPropValueCrossing(TValue* value, uint32_t* code, bool toValue) {
    return Convert<uint32_t>(value, code, toValue, kCrossings);
}
bool ReadPropValueNumberStyle(TValue* value, uint16_t* code, bool toValue) {
    return Convert<uint16_t>(value, code, toValue, kNumberStyles);
}
bool ReadPropValueXYZLayout(TValue* value, uint8_t* code, bool toValue) {
    if (toValue) {
        // Looks up the low three bits alone, so other bits in the byte do not spoil the match:
        // 0x0A is read as 2. The other direction writes the plain code over the whole byte.
        uint8_t low = static_cast<uint8_t>(*code & 7);
        return Convert<uint8_t>(value, &low, true, kXYZLayouts);
    }
    return Convert<uint8_t>(value, code, false, kXYZLayouts);
}
// Keeps a choice of three in three neighbouring bits of a larger flag word. Setting a choice
// clears the other two bits and sets its own, and the rest of the word is preserved.
bool ReadPropValueAxisChoice(TValue* value, uint32_t* flags, bool toValue) {
    constexpr uint32_t kField = 0x380000;
    if (toValue) {
        if (!value) return true;
        uint32_t tag;
        // The automatic bit may stand together with one of the other two and then takes
        // precedence; an empty field or another mixture gives false with nothing added.
        switch (*flags & kField) {
        case 0x80000:
        case 0x180000:
        case 0x280000:
            tag = CgTag("Auto");
            break;
        case 0x100000:
            tag = CgTag("Firs");
            break;
        case 0x200000:
            tag = CgTag("Seco");
            break;
        default:
            return false;
        }
        value->AddToList(kTypeEnumeration, tag, true);
        return true;
    }
    if (!value) return false;
    const uint32_t tag = ConvertedInline<uint32_t>(value, kTypeEnumeration);
    if (tag == CgTag("Auto"))
        *flags = (*flags & ~0x300000u) | 0x80000u;
    else if (tag == CgTag("Firs"))
        *flags = (*flags & ~0x280000u) | 0x100000u;
    else if (tag == CgTag("Seco"))
        *flags = (*flags & ~0x180000u) | 0x200000u;
    else
        return false;
    return true;
}
bool ReadPropValueTimeUnit(TValue* value, uint16_t* code, bool toValue) {
    return Convert<uint16_t>(value, code, toValue, kTimeUnits);
}
// Besides the unit itself, the code can carry the bit 0x1000, which turns code 16 into the
// separate week tag "dWeI". Reading a tag carries that bit over for most units.
bool ReadPropValueDateUnit(TValue* value, uint16_t* code, bool toValue) {
    constexpr uint16_t kIsoWeek = 0x1010;
    constexpr uint16_t kKeep = 0x1000;
    if (toValue) {
        if (!value) return true;
        if (*code == kIsoWeek) {
            value->AddToList(kTypeEnumeration, CgTag("dWeI"), true);
            return true;
        }
        // The extra bit lies above the low byte and is cut off for the lookup: 0x1020 is found as
        // 32, "dMon".
        uint16_t low = static_cast<uint16_t>(*code & 0xFF);
        return Convert<uint16_t>(value, &low, true, kDateUnits);
    }
    if (!value) return false;
    const uint32_t tag = ConvertedInline<uint32_t>(value, kTypeEnumeration);
    const uint16_t kept = static_cast<uint16_t>(*code & kKeep);
    if (tag == CgTag("dWeI")) {
        *code = kIsoWeek;
        return true;
    }
    // A plain week drops the extra bit, because keeping it would give 0x1010 and so the other kind
    // of week.
    if (tag == CgTag("dWee")) {
        *code = 16;
        return true;
    }
    if (tag == CgTag("dYea")) {
        *code = kept ? 0x1080 : 128;
        return true;
    }
    // The remaining units keep the bit: a code of 0x1010 changed to "dMon" becomes 0x1000 | 32 =
    // 0x1020. Week and year have been dealt with above and are skipped.
    for (const auto& row : kDateUnits)
        if (row.tag == tag && row.code != 16 && row.code != 128) {
            *code = static_cast<uint16_t>(kept | row.code);
            return true;
        }
    return kept != 0;
}
// The caller must pass the same variant for reading and writing, since the two tables give some
// codes different tags.
bool ReadPropValueAxisPlace(TValue* value, uint8_t* code, bool toValue, bool variant) {
    return variant ? Convert<uint8_t>(value, code, toValue, kAxisPlacesVariant)
                   : Convert<uint8_t>(value, code, toValue, kAxisPlaces);
}

// ---- the shown title and legend ----

namespace {

// A SetData message for the property of the helper, posted to the application's dispatcher. The
// message takes a copy of the value: the caller's stays as it was, so one value may be posted to
// several parts in turn.
void PostPieceSetData(CGSelObject* helper, uint32_t property, const TValue* value) {
    // Without an application, a dispatcher or a target object the change is dropped silently;
    // callers get no sign of it.
    if (!gApplication || !gApplication->MsgDispatcher() || !helper) return;
    constexpr uint32_t kElemNewValue = 0x7D017;
    constexpr uint16_t kPostFlags = 0x11;
    TempRef<TMessage> message(new TMessage(kMsgSetData, nullptr));
    TToken target(helper, property, nullptr);
    message->SetElement(kElemDirectObject, &target, false);
    message->SetElement(kElemNewValue, const_cast<TValue*>(value), true);
    gApplication->MsgDispatcher()->PostMessage(message.Get(), helper, nullptr, kPostFlags);
}

// One property that covers both visibility and place. Towards a value it gives "Hide" or the
// place; from a value it posts up to two changes to the helper object. The place argument is not
// written in that direction.
bool ReadPieceShow(CGContents* contents, TValue* value, uint16_t* place, bool toValue,
                   uint16_t shownBit, CGSelObject* helper, uint32_t placeProperty,
                   std::span<const TEnumRow<uint16_t>> places) {
    constexpr uint32_t kHide = CgTag("Hide");
    if (toValue) {
        if (!value) return true;
        if (!contents || !(contents->DisplayFlags() & shownBit)) {
            value->AddToList(kTypeEnumeration, kHide, true);
            return true;
        }
        return Convert<uint16_t>(value, place, true, places);
    }
    if (!value || !contents) return false;
    // The two changes are undone as one.
    TUndoGroup group;
    const uint32_t tag = ConvertedInline<uint32_t>(value, kTypeEnumeration);
    const bool hide = tag == kHide;
    uint16_t code = 0;
    // The tag is packed again as a clean enumeration, so the place check and the posted message
    // use the same value whatever type the caller sent.
    TValue tagValue(kTypeEnumeration, static_cast<uintptr_t>(tag));
    const bool isPlace = !hide && Convert<uint16_t>(&tagValue, &code, false, places);
    // A tag that is neither "Hide" nor a place changes nothing, not even the visibility.
    if (!hide && !isPlace) return false;
    const bool shown = (contents->DisplayFlags() & shownBit) != 0;
    // True when the state has to flip: shown and asked to hide, or hidden and given a place. If
    // the piece is already in the wanted state, no visibility message is posted.
    if (shown == hide) {
        const TValue show(kTypeBoolean, static_cast<uintptr_t>(hide ? 0 : 1));
        PostPieceSetData(helper, kPropCgShown, &show);
    }
    // Comes after the message that shows the piece, so a hidden title given "Bott" is first shown
    // and then placed.
    if (isPlace) PostPieceSetData(helper, placeProperty, &tagValue);
    return true;
}

} // namespace

void CGPostSetData(CGSelObject* target, uint32_t property, const TValue* value) {
    PostPieceSetData(target, property, value);
}

// The title's table has just top and bottom, so "Left" gives false here without changing anything,
// though the legend accepts it.
bool ReadPropValueTitleShow(CGContents* contents, TValue* value, uint16_t* place, bool toValue) {
    return ReadPieceShow(contents, value, place, toValue, kDisplayTitleShown,
                         contents ? contents->TitleHelper() : nullptr, kPropCgTitlePlace,
                         kTitlePlaces);
}

bool ReadPropValueLegendShow(CGContents* contents, TValue* value, uint16_t* place, bool toValue) {
    return ReadPieceShow(contents, value, place, toValue, kDisplayLegendShown,
                         contents ? contents->LegendHelper() : nullptr, kPropCgLegendPlace,
                         kLegendPlaces);
}

// ---- small-text parts ----

int32_t CGTokenAccessorForST(CGContents* contents, int32_t partCode, int32_t operation,
                             void* params) {
    if (partCode == 0 || !contents || !params) return kStatusNotAvailable;
    CGModuleDocument* module = contents->ModuleDocument();
    if (!module) return kStatusNotAvailable;
    CSmallText* text = module->SmallText();
    if (!text) return kStatusNotAvailable;
    // Held by a counted reference until the function ends, which covers the whole request that
    // uses it.
    TempRef<TValue> code(text->BuildPartCode(static_cast<uint32_t>(partCode), 0, -1));
    if (!code) return kStatusNoPiece;
    // Every request block starts with its part code; the caller's is put back however the
    // request ends.
    auto** slot = static_cast<TValue**>(params);
    // Restores the slot on a normal return and on an exception alike. Because it is declared after
    // code, it is destroyed first, so the slot is put back before the part code is released and
    // does not point at a dead value.
    struct TRestore {
        TValue** slot;
        TValue* previous;
        ~TRestore() { *slot = previous; }
    } restore{slot, *slot};
    *slot = code.Get();
    return text->HandleTokenAccessor(operation, params, nullptr);
}
