// The placeholder engine of strings: parameter references, fetched values, tag references and
// choice groups that pick singular or plural wording by a number.
#include "core/strings/character.h"
#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/kernel/script_services.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr char16_t kEscape = '#';
constexpr char16_t kFetchedRef = '@';
constexpr char16_t kTagRef = '\\';
constexpr char16_t kParamRef = '^';
constexpr char16_t kGroupOpen = '[';
constexpr char16_t kGroupClose = ']';
constexpr char16_t kAlternativeEnd = '`';
constexpr char16_t kOffsetZero = '~';
constexpr char16_t kSection = 0xA7;
constexpr int kTagDigits = 8;
constexpr uint16_t kAlterFirstWhenPast = 0x1; // a number past the last alternative takes the first

// Bounds on expansion: a parameter whose text refers to itself, directly or through others, and
// alternatives that redirect in a cycle must neither loop nor grow without end.
constexpr int32_t kMaxRescans = 256;           // inserted parameter texts scanned again
constexpr int32_t kMaxRedirects = 16;          // section-sign redirections of one group
constexpr size_t kMaxExpandedUnits = 1u << 16; // the filled text never grows beyond this

// Run and ResolveGroup must agree on this set: ResolveGroup steps over an escaped bracket or
// separator while it looks for the group's end, and Run removes the escape later.
bool IsEscapable(char16_t c) {
    switch (c) {
    case kEscape:
    case kFetchedRef:
    case kGroupOpen:
    case kTagRef:
    case kGroupClose:
    case kParamRef:
    case kAlternativeEnd:
    case kOffsetZero:
    case kSection:
        return true;
    default:
        return false;
    }
}

int HexDigit(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text of a value; false when it cannot be turned into text.
bool ValueText(const TValue& v, std::u16string* out) {
    CStr* s = nullptr;
    try {
        s = v.AcquireStr();
    } catch (CException* e) {
        // A value that converts to no text puts nothing in.
        const bool conversion = e->IsA(kCConversionExceptionClassTag);
        e->Release();
        if (!conversion) throw;
        return false;
    }
    if (!s) return false;
    *out = s->ToUTF16();
    s->Release();
    return true;
}

// The number of a choice group from its reference's value.
int32_t GroupNumber(const TValue& v, int32_t fallback) {
    try {
        if (v.Type() == kTypeFixed) {
            const int32_t f = v.GetFixed();
            // Widened first, since the negative of the lowest int32 does not fit in 32 bits. The
            // sign is dropped: fixed -3.0 gives 3.
            const int64_t magnitude = f < 0 ? -int64_t{f} : f;
            // The low 16 bits are the fraction. Fractions get numbers that a negative offset can
            // bring into range: with <-2>, 0.5 becomes -2 and picks the first alternative, 2.5
            // becomes -1 and picks the second, and 0 picks the third. With the default offset both
            // take the first.
            if (magnitude & 0xFFFF) return magnitude >= 0x10000 ? -1 : -2;
            return static_cast<int32_t>(magnitude >> 16);
        }
        return v.GetInt32();
    } catch (CException* e) {
        const bool conversion = e->IsA(kCConversionExceptionClassTag);
        e->Release();
        if (!conversion) throw;
        return fallback;
    }
}

} // namespace

// One ProcessParams or SelectAlter call over a UTF-16 working copy of the text.
class TPlaceholderScan {
public:
    // Both pointers are borrowed for the length of the call and may be null. A scan serves one
    // Run, as fetched and rescans are not reset.
    TPlaceholderScan(const TValueList* parameters, CObject* object, bool selectMode, int32_t number,
                     int32_t parameterIndex, uint16_t flags)
        : parameters(parameters), object(object), selectMode(selectMode), number(number),
          parameterIndex(parameterIndex), flags(flags) {}

    bool Run(std::u16string& text);

private:
    // kValue is replaced by the value's text, kDelete by nothing, and kStay leaves the reference
    // as written. At the head of a group the reference goes away when the group resolves, whatever
    // its outcome.
    enum class TRefOutcome { kValue, kDelete, kStay };
    struct TRef {
        size_t length = 0;
        TRefOutcome outcome = TRefOutcome::kStay;
        TValue value;
        bool selectsGroup = false; // SelectAlter: the reference to the parameter index
    };

    // Recognises a reference at `at`; false when there is none.
    bool ParseRef(const std::u16string& w, size_t at, TRef* ref);
    // Resolves the choice group opened at `open`; false when it has no closing bracket.
    bool ResolveGroup(std::u16string& w, size_t open, const TRef& ref, size_t afterRef);

    const TValueList* parameters;
    CObject* object;
    bool selectMode;
    int32_t number;
    int32_t parameterIndex;
    uint16_t flags;
    // Values found by tag references, in the order they were parsed, so @0 is the first. A tag
    // that finds nothing adds no entry, and the numbers of later ones move down.
    std::vector<TValue> fetched;
    int32_t rescans = 0;
};

bool TPlaceholderScan::ParseRef(const std::u16string& w, size_t at, TRef* ref) {
    const size_t n = w.size();
    const char16_t c = w[at];
    if (c == kTagRef) {
        if (selectMode || at + kTagDigits >= n) return false;
        uint32_t tag = 0;
        for (int k = 1; k <= kTagDigits; ++k) {
            const int d = HexDigit(w[at + static_cast<size_t>(k)]);
            if (d < 0) return false;
            tag = (tag << 4) | static_cast<uint32_t>(d);
        }
        ref->length = kTagDigits + 1;
        ref->outcome = TRefOutcome::kStay;
        // Only a list-kind value that is not a plain value list is read as a record. The object is
        // asked when the record gave no element for the tag.
        if (parameters && parameters->Type() != kTypeValueList && parameters->Kind() == kKindList) {
            if (TValue* e = static_cast<const TRecord*>(static_cast<const TValue*>(parameters))
                                ->LookupElement(tag)) {
                ref->value = *e;
                e->Release();
                ref->outcome = TRefOutcome::kValue;
            }
        }
        if (ref->outcome == TRefOutcome::kStay && object) {
            TValue v;
            if (object->HandleGetProp(tag, &v, nullptr, false) >= 0 && !v.IsEmpty()) {
                ref->value = v;
                ref->outcome = TRefOutcome::kValue;
            }
        }
        if (ref->outcome == TRefOutcome::kValue) fetched.push_back(ref->value);
        return true;
    }
    if ((c != kFetchedRef && c != kParamRef) || at + 1 >= n) return false;
    // The character after the marker is taken as a number without checking that it is a digit.
    const int32_t d = static_cast<int32_t>(w[at + 1]) - '0';
    ref->length = 2;
    if (c == kFetchedRef) {
        const size_t index = d < 0 ? 0 : static_cast<size_t>(d);
        if (index < fetched.size()) {
            ref->value = fetched[index];
            ref->outcome = TRefOutcome::kValue;
        } else {
            ref->outcome = TRefOutcome::kStay;
        }
        return true;
    }
    if (selectMode) {
        // Only the reference to the chosen parameter is consumed; others stay in the text for a
        // call with their index. Outside a group the matching one is deleted.
        if (d != parameterIndex) return false;
        ref->selectsGroup = true;
        ref->outcome = TRefOutcome::kDelete;
        return true;
    }
    // Without a list the reference stays in the text; with a list that is too short for it, it is
    // deleted.
    if (!parameters) {
        ref->outcome = TRefOutcome::kStay;
        return true;
    }
    // References count from 0 and NthElement from 1, so ^0 reads element 1. The character counts
    // by its code: ^: gives 10 and asks for element 11.
    TValue* e =
        d >= 0 && d < TValueList::CountOf(parameters) ? parameters->NthElement(d + 1) : nullptr;
    if (e) {
        ref->value = *e;
        e->Release();
        ref->outcome = TRefOutcome::kValue;
    } else {
        ref->outcome = TRefOutcome::kDelete;
    }
    return true;
}

bool TPlaceholderScan::ResolveGroup(std::u16string& w, size_t open, const TRef& ref,
                                    size_t afterRef) {
    const size_t n = w.size();
    // Subtracted from the number to get a zero-based alternative. The default of 1 lets 1 pick the
    // first; ~ lets 0 pick it, and <3> makes 3 pick the first and 4 the second.
    int32_t offset = 1;
    size_t at = afterRef;
    if (at < n && w[at] == kOffsetZero) {
        offset = 0;
        ++at;
    } else if (at < n && w[at] == '<') {
        size_t j = at + 1;
        bool negative = false;
        if (j < n && w[j] == '-') {
            negative = true;
            ++j;
        }
        int32_t value = 0;
        size_t digits = 0;
        while (j < n && w[j] >= '0' && w[j] <= '9' && digits < 9) {
            value = value * 10 + (w[j] - '0');
            ++j;
            ++digits;
        }
        // Without digits and the closing > nothing is consumed, and the < becomes text of the
        // first alternative.
        if (digits && j < n && w[j] == '>') {
            offset = negative ? -value : value;
            at = j + 1;
        }
    }
    int32_t groupNumber = selectMode ? number : 0;
    if (ref.selectsGroup)
        groupNumber = number;
    else if (ref.outcome == TRefOutcome::kValue)
        groupNumber = GroupNumber(ref.value, groupNumber);
    // Taken in 64 bits, since the lowest int32 minus an offset overflows 32. A number below the
    // offset takes the first alternative.
    int64_t selected = int64_t{groupNumber} - offset;
    if (selected < 0) selected = 0;

    // The alternatives: [start, end) of each, at depth 0.
    std::vector<std::pair<size_t, size_t>> alternatives;
    size_t start = at, close = std::u16string::npos;
    // Groups nest, and a separator inside an inner group belongs to that one: [^0a`[^1b`c]`d] has
    // the outer alternatives a, [^1b`c] and d.
    int depth = 0;
    for (size_t j = at; j < n; ++j) {
        const char16_t c = w[j];
        if (c == kEscape && j + 1 < n && IsEscapable(w[j + 1])) {
            // The escape is stepped over but kept, because Run scans the chosen text afterwards
            // and removes it then.
            ++j;
        } else if (c == kGroupOpen) {
            ++depth;
        } else if (c == kGroupClose) {
            if (depth == 0) {
                close = j;
                break;
            }
            --depth;
        } else if (c == kAlternativeEnd && depth == 0) {
            alternatives.emplace_back(start, j);
            start = j + 1;
        }
    }
    if (close == std::u16string::npos) return false;
    // The last alternative ends at the bracket, so there is at least one, and front and back are
    // valid. A separator right before the bracket makes the last one empty.
    alternatives.emplace_back(start, close);

    std::pair<size_t, size_t> chosen;
    for (int32_t redirects = 0;; ++redirects) {
        const auto count = static_cast<int64_t>(alternatives.size());
        if (selected < count)
            chosen = alternatives[static_cast<size_t>(selected)];
        else
            chosen = (flags & kAlterFirstWhenPast) ? alternatives.front() : alternatives.back();
        // An alternative of the section sign and digits alone redirects to that alternative.
        if (chosen.second == chosen.first || w[chosen.first] != kSection ||
            redirects >= kMaxRedirects)
            break;
        // A redirect counts from 0 and ignores the offset: in [^0one`many`§1], 3 selects index 2,
        // which redirects to index 1, many. A section sign without digits goes to index 0.
        int64_t target = 0;
        bool digitsOnly = true;
        for (size_t j = chosen.first + 1; j < chosen.second; ++j) {
            if (w[j] < '0' || w[j] > '9') {
                digitsOnly = false;
                break;
            }
            if (target < 0x7FFFFFFF) target = target * 10 + (w[j] - '0');
        }
        if (!digitsOnly) break;
        selected = target;
    }
    const std::u16string text = w.substr(chosen.first, chosen.second - chosen.first);
    // Brackets, reference, offset and the other alternatives go in one step, so the text gets
    // shorter each time. That lets Run scan again from the same position without looping on
    // groups.
    w.replace(open, close + 1 - open, text);
    return true;
}

bool TPlaceholderScan::Run(std::u16string& w) {
    bool changed = false;
    size_t i = 0;
    while (i < w.size()) {
        const char16_t c = w[i];
        // #^0 becomes ^0, and stepping past the kept character stops it from being read as a
        // marker.
        if (c == kEscape && i + 1 < w.size() && IsEscapable(w[i + 1])) {
            w.erase(i, 1);
            changed = true;
            ++i;
            continue;
        }
        TRef ref;
        if ((c == kFetchedRef || c == kTagRef || c == kParamRef) && ParseRef(w, i, &ref)) {
            if (ref.outcome == TRefOutcome::kStay) {
                i += ref.length;
                continue;
            }
            std::u16string text;
            if (ref.outcome == TRefOutcome::kValue && !ValueText(ref.value, &text)) text.clear();
            // A text that would pass the limit is left out whole, not cut short.
            if (w.size() - ref.length + text.size() > kMaxExpandedUnits) text.clear();
            // Text from tag and @ references is stepped over, so markers in it stay literal. After
            // a parameter the position stays put until the rescans are used up; from then on its
            // text is stepped over too.
            w.replace(i, ref.length, text);
            changed = true;
            // A parameter's text may hold placeholders itself: scan it again, a bounded number
            // of times.
            if (c == kParamRef && rescans < kMaxRescans)
                ++rescans;
            else
                i += text.size();
            continue;
        }
        if (c == kGroupOpen && i + 1 < w.size()) {
            TRef groupRef;
            const char16_t r = w[i + 1];
            if ((r == kFetchedRef || r == kTagRef || r == kParamRef) &&
                ParseRef(w, i + 1, &groupRef)) {
                // On failure the reference is skipped along with the bracket; parsing it again
                // would add a tag's value to fetched twice.
                if (ResolveGroup(w, i, groupRef, i + 1 + groupRef.length)) {
                    changed = true;
                    continue; // scan the chosen alternative from its start
                }
                // No closing bracket: the group stays as it is.
                i += 1 + groupRef.length;
                continue;
            }
        }
        ++i;
    }
    return changed;
}

namespace {

// Puts the filled text back: in the string's eight-bit encoding when every unit has a code in
// it, else as UTF-16.
void StoreFilled(CStr* s, const std::u16string& w) {
    const int16_t enc = s->Encoding();
    const uint16_t keep = s->SecondWord();
    if (enc != 0 && !(static_cast<uint16_t>(enc) & kEncodingTwoByteBit)) {
        std::string bytes;
        bytes.reserve(w.size());
        bool all = true;
        for (char16_t u : w) {
            uint8_t code[4];
            int32_t k = 0;
            // One unit without a single-byte code sends the whole string to UTF-16 instead of
            // losing that character.
            if (!gScriptMngr->TranslateFromOneUnicode(static_cast<uint16_t>(enc), u, code, &k) ||
                k != 1) {
                all = false;
                break;
            }
            bytes.push_back(static_cast<char>(code[0]));
        }
        if (all) {
            s->Set(bytes.data(), static_cast<int32_t>(bytes.size()), enc);
            s->SetSecondWord(keep);
            return;
        }
    }
    s->Set(w.data(), static_cast<int32_t>(w.size() * 2), kStrEncodingUTF16);
    s->SetSecondWord(keep);
}

} // namespace

bool CStr::ProcessParams(const TValueList* parameters, CObject* object, const TToken*,
                         uint16_t flags) {
    if (IsEmpty()) return false;
    std::u16string w = ToUTF16();
    TPlaceholderScan scan(parameters, object, false, 0, 0, flags);
    if (!scan.Run(w)) return false;
    StoreFilled(this, w);
    return true;
}

// Settles the groups headed by ^parameterIndex with n and leaves those of other parameters, so
// calls can take one index after another. With n 2 and index 0, [^0file`files] [^1a`b] becomes
// files [^1a`b].
bool CStr::SelectAlter(int32_t n, int32_t parameterIndex, uint16_t flags) {
    if (IsEmpty()) return false;
    std::u16string w = ToUTF16();
    TPlaceholderScan scan(nullptr, nullptr, true, n, parameterIndex, flags);
    if (!scan.Run(w)) return false;
    StoreFilled(this, w);
    return true;
}

// With a result, only the first match is replaced and reported; without one, every match is. The
// position counts from 1 and is -1 when nothing matched; length is then not written.
bool CStr::ReplaceParam(const CStr* replacement, int32_t n, TChar marker, TReplRslt* result) {
    if (result) result->position = -1;
    const auto m = static_cast<char16_t>(static_cast<unsigned short>(marker));
    const auto digit = static_cast<char16_t>(u'0' + n);
    const int32_t inserted = replacement ? replacement->Len() : 0;
    bool replaced = false;
    for (int32_t b = 1;;) {
        const int32_t at = Pos(m, b, 0);
        if (!at) break;
        if ((*this)[at + 1] != digit) {
            b = at + 1;
            continue;
        }
        Delete(at, 2);
        if (replacement && !replacement->IsEmpty()) Insert(*replacement, at);
        replaced = true;
        if (result) {
            result->position = at;
            result->length = inserted;
            return true;
        }
        // Resume behind the inserted text, or a replacement that holds the same reference would be
        // replaced without end.
        b = at + inserted;
    }
    return replaced;
}

bool CStr::ReplaceParam(const CStr* replacement, int32_t n, TReplRslt* result) {
    TChar marker{};
    marker = static_cast<unsigned short>(kParamRef);
    return ReplaceParam(replacement, n, marker, result);
}

// Removes what both texts share at their ends, then fills the placeholder with what is left of
// this string and compares. For the template Save ^0 now and the string Save file now, ^0 and file
// remain, and filling makes them equal.
bool CStr::MatchesTemplate(const CStr* templ, int32_t n, uint16_t flags) const {
    if (!templ) return false;
    CStr t(*templ);
    CStr rest(*this);
    // Strip the longest common prefix, then the longest common suffix.
    auto same = [&](const CStr& a, int32_t i, const CStr& b, int32_t j) {
        const char16_t x = a[i], y = b[j];
        return gScriptMngr->Equal(reinterpret_cast<const uint8_t*>(&x), 2, kEncodingUnicode,
                                  reinterpret_cast<const uint8_t*>(&y), 2, kEncodingUnicode, flags);
    };
    int32_t prefix = 0;
    while (prefix < t.Len() && prefix < rest.Len() && same(t, prefix + 1, rest, prefix + 1))
        ++prefix;
    t.Delete(1, prefix);
    rest.Delete(1, prefix);
    // Measured after the prefix is gone, so prefix and suffix cannot claim the same characters.
    int32_t suffix = 0;
    while (suffix < t.Len() && suffix < rest.Len() &&
           same(t, t.Len() - suffix, rest, rest.Len() - suffix))
        ++suffix;
    t.Delete(t.Len() - suffix + 1, suffix);
    rest.Delete(rest.Len() - suffix + 1, suffix);
    t.ReplaceParam(&rest, n);
    return t.Equal(rest, flags);
}
