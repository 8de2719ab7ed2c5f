// The built-in text functions: length, parts, replacing, repeating, joining, comparing and
// searching texts, character codes, case and cleaning, and values turned into texts and back.
#include "calc/functions/builtin_call.h"
#include "calc/functions/builtin_function_tags.h"
#include "calc/format/complete_picture.h"
#include "calc/format/format_list.h"
#include "calc/interpreter/interpreter.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/decimal_record.h"
#include "core/strings/str.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Texts the functions make stay within this many characters.
constexpr size_t kMaxTextLength = 16000;
// More decimals than this are refused with an error, not cut down to the limit.
constexpr int32_t kMaxDecimals = 64;
// Bounds the decimals alone and also their sum with the decimal exponent; from this value on
// WithDecimals changes to exponential notation.
constexpr int32_t kFixedNotationLimit = 60;
constexpr int32_t kMaxCurrencyDecimals = 18;
constexpr double kMaxCurrency = 1e18;
// Encodings: 0 stands for this one; this bit means two-byte codes, with that one multi-byte.
constexpr int32_t kEncodingStandIn = 512;
constexpr int32_t kTwoByteEncodingBit = 0x8000;
constexpr int32_t kMultiByteEncodingBit = 0x2000;
// What a text value reads as when turned into a value.
constexpr uint16_t kValueFromTextFlags = 0x1F07;
// Differs from the flags above in the single bit 0x0008.
constexpr uint16_t kValueAsNumberFlags = 0x1F0F;
// The text engine's control characters and the codes the code functions give them.
constexpr char16_t kParagraphEnd = 0xE832, kLineBreak = 0xE831, kTab = 0xE830;

// The results are the usual codes of carriage return, vertical tab and tab; other characters keep
// their own code.
char16_t ControlCode(char16_t unit) {
    if (unit == kParagraphEnd) return 13;
    if (unit == kLineBreak) return 11;
    if (unit == kTab) return 9;
    return unit;
}

// A negative count has to be refused before the cast, which would turn it into a huge size.
size_t Count(const TBuiltinCall& c, int i) {
    const int32_t n = c.Integer(i);
    if (n < 0) ThrowError(kStatusCalcBadArgument);
    return static_cast<size_t>(n);
}

// The encoding of argument i (the default one without it).
uint16_t EncodingOf(const TBuiltinCall& c, int i) {
    if (!c.Has(i)) return gDefaultEncoding;
    const double e = c.Number(i);
    // The range is that of a signed 16-bit number, so encodings with the top bit set are given as
    // negative numbers: -32768 becomes 0x8000 in the cast below.
    if (e < -32768 || e > 32767) ThrowError(kStatusCalcNumber);
    int32_t encoding = static_cast<int32_t>(e);
    // The fraction was cut off just before, so 0.5 also ends up here as encoding 0.
    if (encoding == 0) encoding = kEncodingStandIn;
    const auto u = static_cast<uint16_t>(encoding);
    if (!gScriptMngr || !gScriptMngr->HasEncoding(u)) ThrowError(kStatusCalcNotAvailable);
    return u;
}

void CodeOf(const TBuiltinCall& c, uint16_t encoding, bool unicode) {
    const std::u16string text = c.Text(0);
    // An empty text has no first character and gives code 0 instead of an error.
    if (text.empty()) return c.SetNumber(0);
    // One UTF-16 unit is looked at, so a character stored as a surrogate pair gives the code of
    // its first half.
    const char16_t unit = ControlCode(text[0]);
    if (unicode) return c.SetNumber(unit);
    uint8_t bytes[3] = {};
    int32_t n = 0;
    if (!gScriptMngr || !gScriptMngr->TranslateFromOneUnicode(encoding, unit, bytes, &n) || n < 1)
        ThrowError(kStatusCalcNotAvailable);
    // Two bytes are joined with the first as the high one: 0x81 and 0x40 give 129 * 256 + 64 =
    // 33088. CharOf splits a code in the same order.
    c.SetNumber(n == 1 ? bytes[0] : bytes[0] * 256 + bytes[1]);
}

void CharOf(const TBuiltinCall& c, uint16_t encoding, bool unicode) {
    const double code = c.Number(0);
    if (unicode) {
        // The upper limit keeps out 0xFFFE and 0xFFFF, which are not characters. A fraction is cut
        // off by the cast.
        if (code < 0 || code > 0xFFFD) ThrowError(kStatusCalcNumber);
        return c.SetText(std::u16string(1, static_cast<char16_t>(code)));
    }
    // In a byte encoding code 0 gives the empty value, whereas the Unicode branch above makes a
    // text of one zero character.
    if (code == 0) return c.SetEmpty();
    const double highest = (encoding & kTwoByteEncodingBit) ? 0xFFFD : 255;
    if (code < 0 || code > highest) ThrowError(kStatusCalcNumber);
    const auto value = static_cast<uint32_t>(code);
    uint8_t bytes[2] = {};
    int32_t length = 1;
    // A multi-byte encoding uses one byte up to 255 and two above. A purely two-byte encoding
    // takes two bytes even for small codes, so 65 becomes the bytes 0 and 65.
    const bool twoBytes = ((encoding & kMultiByteEncodingBit) && value > 255) ||
                          ((encoding & kTwoByteEncodingBit) && !(encoding & kMultiByteEncodingBit));
    if (twoBytes) {
        bytes[0] = static_cast<uint8_t>(value >> 8);
        bytes[1] = static_cast<uint8_t>(value);
        length = 2;
    } else {
        bytes[0] = static_cast<uint8_t>(value);
    }
    int32_t used = 0;
    const char16_t unit =
        gScriptMngr ? gScriptMngr->TranslateToUnicode(encoding, bytes, length, &used) : 0xFFFF;
    // The translation must use up exactly the bytes given; half a character or an unassigned code
    // fails here. Without a script manager used stays 0, so that case ends in the same error.
    if (used != length || unit == 0xFFFF || unit == 0xFFFE) ThrowError(kStatusCalcNotAvailable);
    c.SetText(std::u16string(1, unit));
}

std::u16string Ascii(const char* text, int length) {
    return std::u16string(text, text + length);
}

// The number with d decimals, in fixed notation padded to d decimals, or in exponential
// notation when that would be too long.
std::u16string WithDecimals(double x, int32_t d, TScanValueInfo* scan) {
    TDecimalRecord record;
    record.ConvertFromTNum(x, 1, d, 0, 0);
    // Removing the zeros leaves the shortest digits, which is why the fixed form has to be padded
    // again below.
    record.RemoveTrailingZeroes();
    char out[kDecimalTextRoom];
    // A large number counts through its exponent: 2 decimals with an exponent of 58 make 60, which
    // already selects the exponential form.
    if (d < kFixedNotationLimit && d + record.exponent < kFixedNotationLimit) {
        std::u16string text = Ascii(out, record.AsStandardFixed(out, scan, 0));
        // Pad with zeros to d decimals: the decimals are the digits behind the first mark that
        // is no digit and no sign.
        size_t mark = text.find_first_not_of(u"-0123456789");
        // For "2.5" the mark is at 1 and the size is 3, so there is 1 decimal; with d = 3 two
        // zeros follow and the text is "2.500".
        size_t decimals = mark == std::u16string::npos ? 0 : text.size() - mark - 1;
        // A whole number has no mark yet: "7" with d = 2 becomes "7." and then "7.00". With d = 0
        // nothing is added.
        if (d > 0 && mark == std::u16string::npos) text += u'.';
        for (; static_cast<int32_t>(decimals) < d; ++decimals)
            text += u'0';
        return text;
    }
    return Ascii(out, record.AsStandardExp(out, scan, 0));
}

// The value in the format picture of the text; values that are no number, date or time span
// are passed on.
void ValueInPicture(const TBuiltinCall& c, const std::u16string& pictureText) {
    const TValue& v = c.args[0].value;
    double number = 0;
    uint32_t type = v.Type();
    if (type == kTypeDateTime || type == kTypeDuration) {
        // Dates and time spans go in as days, and the type is kept alongside so that ValueToText
        // can tell them from plain numbers.
        number = DaysOf(v);
    } else if (AsNumber(&v, c.scan, &number)) {
        type = kTypeDouble;
    } else {
        return c.result->MoveFrom(&c.args[0]);
    }
    CMivoDocument* document = MivoDocumentOf(c.object);
    // Declared outside the try block so that the handler can free a picture that was compiled
    // before the failure.
    TCompletePicture* picture = nullptr;
    std::u16string text;
    try {
        const CStr source(pictureText.c_str());
        // The formula's picture reads alike whatever the language of the user interface.
        picture = TCompletePicture::CompilePictFormat(&source, kNotationNeutralWordsToo, document);
        if (!picture) ThrowError(kStatusCalcNotAvailable);
        CStr out(u"");
        TCompletePicture::ValueToText(picture, document, number, type, &out);
        text = out.ToUTF16();
    } catch (CException* e) {
        // Whatever failed while compiling or writing, the formula sees the one not-available
        // error; the caught exception is released because it is not passed on.
        e->Release();
        if (picture) {
            // The references are reached through the picture, so they have to be given back before
            // its memory is freed. The normal path below keeps the same order.
            picture->FreeReferences(document);
            Free(picture);
        }
        ThrowError(kStatusCalcNotAvailable);
    }
    // The styles the picture's brackets named were taken for this call only.
    picture->FreeReferences(document);
    Free(picture);
    c.SetString(text);
}

void ValueAsText(const TBuiltinCall& c) {
    // The argument is evaluated before its type is looked at, since the branches below depend on
    // the type of the final value.
    CFunctionGroup::ForceValue(&c.args[0], c.object, c.part);
    const TValue& v = c.args[0].value;
    int32_t d = 0;
    if (c.Has(1)) {
        CFunctionGroup::ForceValue(&c.args[1], c.object, c.part);
        double digits = 0;
        const TValue& second = c.args[1].value;
        // A text, or anything that does not read as a number, is a format picture.
        if (second.Kind() == kKindText || !AsNumber(&second, c.scan, &digits))
            return ValueInPicture(c, TextOf(&second, c.scan));
        // Checked before the cast, so d stays between 0 and 64 and a fraction is cut off: 2.9
        // means 2 decimals.
        if (digits < 0 || digits > kMaxDecimals) ThrowError(kStatusCalcBadArgument);
        d = static_cast<int32_t>(digits);
    }
    // Without a picture, dates and time spans get the system's form, and a number of decimals
    // given with them has no effect.
    if (v.Type() == kTypeDateTime || v.Type() == kTypeDuration) {
        CStr* text =
            TArithmetic::SecondsToSystemText(DaysOf(v), v.Type() == kTypeDateTime ? 6 : 8, c.scan);
        const std::u16string s = text ? text->ToUTF16() : std::u16string();
        // The returned string belongs to this function, so it is released once its characters are
        // copied; a null one reads as empty text.
        if (text) text->Release();
        return c.SetString(s);
    }
    if (v.IsEmpty()) return c.SetText(u"");
    // A text is passed on unchanged even when it looks like a number, so the decimals do not apply
    // to it.
    if (v.Kind() == kKindText) return c.result->MoveFrom(&c.args[0]);
    double x = 0;
    if (AsNumber(&v, c.scan, &x)) return c.SetString(WithDecimals(x, d, c.scan));
    c.result->MoveFrom(&c.args[0]);
}

// The picture text of the document's value format of that name (looked for along the lists
// it inherits from); the empty value when there is none.
void NamedFormatPicture(const TBuiltinCall& c) {
    const std::u16string name = c.Text(0);
    CMivoDocument* document = MivoDocumentOf(c.object);
    CFormatList* list = document ? document->FormatList() : nullptr;
    const CStr key(name.c_str());
    // An empty name ends the loop before any list is searched. The continue below still runs the
    // loop's step, which moves on to the next list in the chain.
    for (int depth = 0; list && !name.empty(); list = list->ChainList(++depth)) {
        const int16_t index = list->FindNamedFormat(key);
        if (index == 0) continue;
        TCompletePicture* picture = list->CompiledPicture(index);
        // A name that is found but has no picture ends the search with the empty value; lists
        // further along the chain are not asked.
        if (!picture) break;
        CStr out(u"");
        try {
            TCompletePicture::DecompilePictFormat(picture, &out, 0, document);
        } catch (...) {
            // The picture from CompiledPicture is freed on both ways out; here the exception then
            // travels on unchanged.
            Free(picture);
            throw;
        }
        Free(picture);
        return c.SetString(out.ToUTF16());
    }
    c.SetEmpty();
}

// The name the document proposes when it is saved: the text, or none for an empty text. The
// argument is passed on.
void SetProposedFileName(const TBuiltinCall& c) {
    constexpr uint32_t kDocuPropProposedName = 0x014511EA;
    const std::u16string name = c.Text(0);
    // Without a document nothing is stored, but the argument is still passed on as the result.
    if (CMivoDocument* document = MivoDocumentOf(c.object)) {
        TValue value;
        if (!name.empty()) {
            // The length is given in bytes, two for each UTF-16 unit.
            TempRef<CStr> s(CStr::Create(name.data(), static_cast<int32_t>(name.size() * 2),
                                         kStrEncodingUTF16));
            value.Set(s.Get(), kTypeCStr);
        }
        document->SetDocuProperty(kDocuPropProposedName, &value);
    }
    c.result->MoveFrom(&c.args[0]);
}

// Reads the text as a value with the flags; unreadable: the wrong-value error.
bool ReadText(const std::u16string& text, uint16_t flags, TScanValueInfo* scan, TValue* out) {
    THandle h(const_cast<char16_t*>(text.data()));
    // The length is in bytes here too. The function only reports success or failure; its callers
    // raise the wrong-value error.
    const int n =
        TArithmetic::TextToValue(&h, nullptr, static_cast<int>(text.size() * 2),
                                 static_cast<int16_t>(kEncodingUnicode), scan, flags, out);
    return n > 0;
}

void ValueAsNumber(const TBuiltinCall& c) {
    CFunctionGroup::ForceValue(&c.args[0], c.object, c.part);
    const TValue& v = c.args[0].value;
    // Dates and time spans are converted directly to days, without the detour through text that
    // other values take.
    if (v.Type() == kTypeDateTime || v.Type() == kTypeDuration) return c.SetNumber(DaysOf(v));
    const std::u16string text = c.Text(0);
    // An empty text gives the empty value rather than the wrong-value error that unreadable text
    // causes.
    if (text.empty()) return c.SetEmpty();
    TValue read;
    if (!ReadText(text, kValueAsNumberFlags, c.scan, &read)) ThrowError(kStatusCalcWrongValue);
    // The text itself may read as a date or time span, which then also becomes a number of days.
    if (read.Type() == kTypeDateTime || read.Type() == kTypeDuration)
        return c.SetNumber(DaysOf(read));
    c.SetNumber(TArithmetic::ReadTNum(&read, c.scan));
}

void ValueFromText(const TBuiltinCall& c) {
    CFunctionGroup::ForceValue(&c.args[0], c.object, c.part);
    const TValue& v = c.args[0].value;
    const std::u16string text = v.Kind() == kKindText ? TextOf(&v, c.scan) : std::u16string();
    // Values that are no text, and empty texts, are passed on as they are; a number therefore
    // stays a number.
    if (text.empty()) return c.result->MoveFrom(&c.args[0]);
    TValue read;
    if (!ReadText(text, kValueFromTextFlags, c.scan, &read)) ThrowError(kStatusCalcWrongValue);
    // The value keeps the type it was read as, so a date stays a date here, while ValueAsNumber
    // reduces it to days.
    c.result->value.Set(&read, true);
}

// Joins every non-empty value of the arguments from `first` on, with or without separator.
void Join(const TBuiltinCall& c, int first, bool withSeparator) {
    // Concat adds to what the result already holds, so it has to start as an empty text. That is
    // also the result when there is nothing to join.
    c.SetText(u"");
    TVStackElement piece;
    for (int i = first; i < c.count; ++i)
        ForEachValue(&c.args[i].value, [&](const TValue* v) {
            // Skipping happens before Concat is called, so an empty value does not bring a
            // separator with it.
            if (TArithmetic::IsEmpty(v)) return;
            piece.value.Set(const_cast<TValue*>(v), true);
            CInterpreter::Concat(c.object, c.part, c.result, &piece, withSeparator,
                                 withSeparator ? &c.args[0] : nullptr);
        });
}

void Search(const TBuiltinCall& c) {
    const int32_t start = c.Has(2) ? c.Integer(2) : 1;
    if (start < 1) ThrowError(kStatusCalcBadArgument);
    const std::u16string sought = c.Text(0), text = c.Text(1);
    // An empty search text is found at the start position itself, even when that lies beyond the
    // end of the text.
    if (sought.empty()) return c.SetNumber(start);
    constexpr uint16_t kIgnoreCase = 3;
    // The bound is written as a sum because subtracting the sizes would wrap around when the
    // sought text is the longer one; the loop then does not run. Positions count from 1: "b" in
    // "abc" matches at = 1 and gives 2.
    for (size_t at = static_cast<size_t>(start - 1); at + sought.size() <= text.size(); ++at) {
        const auto* a = reinterpret_cast<const uint8_t*>(text.data() + at);
        const auto* b = reinterpret_cast<const uint8_t*>(sought.data());
        const auto bytes = static_cast<int32_t>(sought.size() * 2);
        // Without a script manager the units are compared byte for byte, so upper and lower case
        // then differ.
        const bool equal = gScriptMngr ? gScriptMngr->Equal(a, bytes, kEncodingUnicode, b, bytes,
                                                            kEncodingUnicode, kIgnoreCase)
                                       : std::memcmp(a, b, static_cast<size_t>(bytes)) == 0;
        if (equal) return c.SetNumber(static_cast<double>(at + 1));
    }
    // Not finding the text is no error but the position 0, which a match cannot give.
    c.SetNumber(0);
}

// A string object of the argument's text changed by the CStr operation.
void Changed(const TBuiltinCall& c, void (CStr::*change)()) {
    const std::u16string text = c.Text(0);
    CStr s(text.c_str());
    (s.*change)();
    c.SetString(s.ToUTF16());
}

bool PartsAndJoins(const TBuiltinCall& c) {
    switch (c.tag) {
    case kFnTextLength: {
        if (c.count < 1) return c.SetNumber(0), true;
        CFunctionGroup::ForceValue(&c.args[0], c.object, c.part);
        const TValue& v = c.args[0].value;
        // Unicode text is stored with two bytes per unit, so its length follows from the size
        // without building a copy.
        if (v.Type() == kTypeUnicodeText) return c.SetNumber(v.size / 2), true;
        c.SetNumber(static_cast<double>(c.Text(0).size()));
        return true;
    }
    case kFnLeftPart: {
        const std::u16string text = c.Text(0);
        const size_t n = std::min(c.Has(1) ? Count(c, 1) : 1, text.size());
        c.SetText(text.substr(0, n));
        return true;
    }
    case kFnMiddlePart: {
        const std::u16string text = c.Text(0);
        const int32_t start = c.Integer(1);
        if (start <= 0) ThrowError(kStatusCalcBadArgument);
        // Without a count the result is empty, not the rest of the text; the start position has
        // been checked by then all the same.
        if (!c.Has(2)) return c.SetText(u""), true;
        const size_t count = Count(c, 2);
        const auto from = static_cast<size_t>(start - 1);
        // The test is needed because substr throws for a start beyond the end. A count that
        // reaches past the end is cut by substr itself.
        c.SetText(from >= text.size() ? u"" : text.substr(from, count));
        return true;
    }
    case kFnReplaceText: {
        const std::u16string text = c.Text(0);
        const int32_t start = c.Integer(1);
        const int32_t count = c.Integer(2);
        if (start < 1 || count < 0) ThrowError(kStatusCalcBadArgument);
        std::u16string fresh = c.Text(3);
        // A start beyond the end is moved to the end, so the new text is appended. For "abcdef"
        // with start 3, count 2 and "XY1", from and cut are both 2 and the result is "abXY1ef".
        const size_t from = std::min(static_cast<size_t>(start - 1), text.size());
        const size_t cut = std::min(static_cast<size_t>(count), text.size() - from);
        const size_t kept = text.size() - cut;
        // Over the limit the new text is shortened first and the kept parts stay whole: with 15998
        // characters kept, 2 of the new ones fit.
        if (kept + fresh.size() > kMaxTextLength)
            fresh.resize(kept >= kMaxTextLength ? 0 : kMaxTextLength - kept);
        std::u16string result = text.substr(0, from) + fresh + text.substr(from + cut);
        // Still needed when the kept parts alone exceed the limit.
        if (result.size() > kMaxTextLength) result.resize(kMaxTextLength);
        c.SetText(result);
        return true;
    }
    case kFnRepeatText: {
        const std::u16string text = c.Text(0);
        size_t n = Count(c, 1);
        // Also protects the division below from a zero length. The count was read before, so a
        // negative one is an error even for an empty text.
        if (text.empty()) return c.SetString(u""), true;
        // Only whole repetitions are made: a text of 3 characters is repeated at most 5333 times,
        // giving 15999 characters.
        n = std::min(n, kMaxTextLength / text.size());
        std::u16string result;
        result.reserve(n * text.size());
        for (size_t i = 0; i < n; ++i)
            result += text;
        c.SetString(result);
        return true;
    }
    case kFnJoin:
        Join(c, 0, false);
        return true;
    case kFnJoinWithSeparator:
        Join(c, 1, true);
        return true;
    case kFnExact:
        // The units must be identical, so case matters here, unlike in Search with a script
        // manager.
        c.SetNumber(c.Text(0) == c.Text(1) ? 1 : 0);
        return true;
    case kFnCodeInEncoding:
        CodeOf(c, EncodingOf(c, 1), false);
        return true;
    case kFnCodeIn512:
        CodeOf(c, kEncodingStandIn, false);
        return true;
    case kFnUnicodeCode:
        CodeOf(c, kEncodingUnicode, true);
        return true;
    case kFnCharInEncoding:
        CharOf(c, EncodingOf(c, 1), false);
        return true;
    case kFnCharIn512:
        CharOf(c, kEncodingStandIn, false);
        return true;
    case kFnUnicodeChar:
        CharOf(c, kEncodingUnicode, true);
        return true;
    default: {
        // The right part and the block's other functions.
        const std::u16string text = c.Text(0);
        const size_t n = std::min(c.Has(1) ? Count(c, 1) : 1, text.size());
        // Since n is at most the size, the subtraction cannot wrap, and a count larger than the
        // text returns it whole.
        c.SetText(text.substr(text.size() - n));
        return true;
    }
    }
}

bool CaseAndConversion(const TBuiltinCall& c) {
    switch (c.tag) {
    case kFnClean:
        Changed(c, &CStr::Clean);
        return true;
    case kFnTrim:
        Changed(c, &CStr::Trim);
        return true;
    case kFnLowerCase:
        Changed(c, &CStr::Lower);
        return true;
    case kFnUpperCase:
        Changed(c, &CStr::Upper);
        return true;
    case kFnProperCase:
        Changed(c, &CStr::Proper);
        return true;
    case kFnSearch:
        Search(c);
        return true;
    case kFnValueAsText:
        ValueAsText(c);
        return true;
    case kFnValueFromText:
        ValueFromText(c);
        return true;
    case kFnNamedFormatPicture:
        NamedFormatPicture(c);
        return true;
    case kFnSetProposedFileName:
        SetProposedFileName(c);
        return true;
    default:
        // Tags in this range are declined so that another group can carry them out;
        // OrderStatistics, for one, takes kFnKthSmallest. Remaining unnamed tags give their
        // argument as text.
        if (c.tag >= kFnKthSmallest && c.tag <= kFnChoice) return false;
        c.SetString(c.Text(0));
        return true;
    }
}

bool DocumentTexts(const TBuiltinCall& c) {
    switch (c.tag) {
    case kFnDocumentName: {
        CDocument* document = c.object ? c.object->Document() : nullptr;
        c.SetString(document ? document->Name() : std::u16string());
        return true;
    }
    case kFnValueAsNumber:
        ValueAsNumber(c);
        return true;
    case kFnCurrencyText: {
        const double x = c.Number(0);
        // An explicit negative count is refused below, so -1 reaches NumberToCurrency only when no
        // count was given.
        const int32_t d = c.Has(1) ? c.Integer(1) : -1;
        if (std::fabs(x) >= kMaxCurrency || (c.Has(1) && (d < 0 || d > kMaxCurrencyDecimals)))
            ThrowError(kStatusCalcBadArgument);
        CStr* text = TArithmetic::NumberToCurrency(x, d, c.scan);
        const std::u16string s = text ? text->ToUTF16() : std::u16string();
        if (text) text->Release();
        c.SetString(s);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool TextFunction(const TBuiltinCall& c) {
    // The tag without its low byte selects the block. PartsAndJoins accepts every tag of its
    // block, while the other two can still answer false, as unknown blocks do.
    switch (c.tag >> 8) {
    case 0x0155A0:
        return PartsAndJoins(c);
    case 0x0155A1:
        return CaseAndConversion(c);
    case 0x0155A2:
        return DocumentTexts(c);
    default:
        return false;
    }
}
