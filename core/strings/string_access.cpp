#include "core/strings/string_access.h"

#include "core/strings/access_key_str.h"
#include "core/kernel/memory.h"
#include "core/strings/str.h"
#include "core/kernel/script_services.h"

#include <cstring>
#include <string>

namespace {

constexpr char16_t kCR = 0x0D;
constexpr char16_t kLF = 0x0A;
constexpr char16_t kAmpersand = '&';

char16_t SimplifyTypographic(char16_t u) {
    switch (u) {
    case 0x201C:
        return 0x2018;
    case 0x201D:
        return 0x2019;
    case 0x2039:
        return '<';
    case 0x203A:
        return '>';
    case 0x2122:
        return ' ';
    default:
        return u;
    }
}

} // namespace

const unsigned char TPStringAccess::kEmpty[1] = {0};

TStringAccessBase::TStringAccessBase(CStr* s) : string(s) {
    if (string) string->AddRef();
}

TStringAccessBase::~TStringAccessBase() {
    if (buffer) Free(buffer);
    if (string) {
        if (usesOwnBuffer) string->accessFlag = 0;
        string->Release();
    }
}

bool TStringAccessBase::NeedsDisplayCopy(uint16_t flags) const {
    if (!(flags & (kAccessForControl | kAccessSimplify))) return false;
    if (flags & kAccessSimplify) return true;
    if (auto* a = dynamic_cast<const CAccessKeyStr*>(string); a && a->AccessKeyPos()) return true;
    const int32_t n = string->Len();
    for (int32_t i = 1; i <= n; ++i) {
        const char16_t c = (*string)[i];
        if (c == kAmpersand || (c == kCR && (*string)[i + 1] != kLF)) return true;
    }
    return false;
}

bool TStringAccessBase::ConvertInPlace(uint16_t target) {
    if (!string->IsEmpty() && static_cast<uint16_t>(string->Encoding()) != target)
        string->ConvertToEncoding(static_cast<int16_t>(target));
    return string->IsEmpty() || static_cast<uint16_t>(string->Encoding()) == target;
}

uint8_t* TStringAccessBase::UseOwnBuffer(int32_t terminatorBytes) {
    // The spare bytes after the text hold the terminator.
    uint8_t* own = string->MutableBytes();
    std::memset(own + string->ByteLength(), 0, static_cast<size_t>(terminatorBytes));
    string->extraFlag = 1;
    string->accessFlag = 1;
    usesOwnBuffer = true;
    return own;
}

void TStringAccessBase::BuildDisplayUnits(uint16_t flags) {
    std::u16string units = string->ToUTF16();
    int32_t keyPos = 0;
    if (auto* a = dynamic_cast<const CAccessKeyStr*>(string)) keyPos = a->AccessKeyPos();
    size_t start = 0;
    if (units.size() >= 2 && units[0] == '~' && units[1] == '\\') {
        start = 2;
        keyPos -= 2;
    }
    std::u16string out;
    out.reserve(units.size() * 2 + 2);
    for (size_t i = start; i < units.size(); ++i) {
        char16_t c = units[i];
        if ((flags & kAccessForControl) && static_cast<int32_t>(i - start + 1) == keyPos)
            out.push_back(kAmpersand);
        if ((flags & kAccessForControl) && !(flags & kAccessNoDoubling) && c == kAmpersand)
            out.push_back(kAmpersand);
        if (flags & kAccessSimplify) c = SimplifyTypographic(c);
        out.push_back(c);
        if (c == kCR && (i + 1 >= units.size() || units[i + 1] != kLF)) out.push_back(kLF);
    }
    const size_t bytes = (out.size() + 1) * 2;
    buffer = SiMalloc(static_cast<uint32_t>(bytes));
    std::memcpy(buffer, out.data(), out.size() * 2);
    static_cast<char16_t*>(buffer)[out.size()] = 0;
}

// ---- eight-bit and multi-byte text ----

TCStringAccess::TCStringAccess(CStr* s, int16_t encoding, uint16_t flags) : TStringAccessBase(s) {
    if (!string) return;
    const auto target = static_cast<uint16_t>(EffectiveEncoding(encoding));
    const bool sameEncoding = ConvertInPlace(target);
    if (NeedsDisplayCopy(flags) ||
        (!sameEncoding && (flags & (kAccessForControl | kAccessSimplify)))) {
        BuildDisplayUnits(flags);
        auto* units = static_cast<char16_t*>(buffer);
        const auto n = static_cast<int32_t>(std::char_traits<char16_t>::length(units));
        auto* bytes = static_cast<uint8_t*>(
            SiMalloc(static_cast<uint32_t>(gScriptMngr->MaxDestBytesForString(target, n) + 2)));
        count = gScriptMngr->TranslateFromUnicode(target, units, bytes, n);
        bytes[count] = 0;
        bytes[count + 1] = 0;
        Free(buffer);
        buffer = bytes;
        text = reinterpret_cast<const char*>(bytes);
        return;
    }
    if (sameEncoding) {
        text = reinterpret_cast<const char*>(UseOwnBuffer((target & kEncodingTwoByteBit) ? 2 : 1));
        count = string->ByteLength();
        return;
    }
    const std::u16string units = string->ToUTF16();
    const auto n = static_cast<int32_t>(units.size());
    auto* bytes = static_cast<uint8_t*>(
        SiMalloc(static_cast<uint32_t>(gScriptMngr->MaxDestBytesForString(target, n) + 2)));
    count = gScriptMngr->TranslateFromUnicode(target, units.data(), bytes, n);
    bytes[count] = 0;
    bytes[count + 1] = 0;
    buffer = bytes;
    text = reinterpret_cast<const char*>(bytes);
}

// ---- UTF-16 ----

TUStringAccess::TUStringAccess(CStr* s, uint16_t flags) : TStringAccessBase(s) {
    Init(flags, true);
}

TUStringAccess::TUStringAccess(const CStr* s, uint16_t flags)
    : TStringAccessBase(const_cast<CStr*>(s)) {
    Init(flags, false);
}

void TUStringAccess::Init(uint16_t flags, bool convertInPlace) {
    if (!string) return;
    if (convertInPlace) string->ConvertToUnicode();
    if (NeedsDisplayCopy(flags)) {
        BuildDisplayUnits(flags);
        text = static_cast<const char16_t*>(buffer);
        count = static_cast<int32_t>(std::char_traits<char16_t>::length(text));
        return;
    }
    if (string->IsEmpty()) return;
    if (static_cast<uint16_t>(string->Encoding()) == kEncodingUnicode) {
        text = reinterpret_cast<const char16_t*>(UseOwnBuffer(2));
        count = string->Len();
        return;
    }
    const std::u16string units = string->ToUTF16();
    auto* copy = static_cast<char16_t*>(SiMalloc(static_cast<uint32_t>((units.size() + 1) * 2)));
    std::memcpy(copy, units.data(), units.size() * 2);
    copy[units.size()] = 0;
    buffer = copy;
    text = copy;
    count = static_cast<int32_t>(units.size());
}

// ---- length-prefixed ----

TPStringAccess::TPStringAccess(CStr* s, int16_t encoding, uint16_t flags)
    : TStringAccessBase(s), text(kEmpty) {
    if (!string) return;
    const auto target = static_cast<uint16_t>(EffectiveEncoding(encoding));
    const bool sameEncoding = ConvertInPlace(target);
    if (!sameEncoding || (flags & kAccessForControl)) {
        auto* bytes = static_cast<uint8_t*>(SiMalloc(256));
        bytes[0] = static_cast<uint8_t>(
            string->Get(static_cast<void*>(bytes + 1), 255, static_cast<int16_t>(target)));
        buffer = bytes;
        text = bytes;
        return;
    }
    // Move the string's own bytes up by one and put the length byte in front.
    const int32_t n = string->ByteLength();
    uint8_t* own = string->MutableBytes();
    std::memmove(own + 1, own, static_cast<size_t>(n));
    own[0] = static_cast<uint8_t>(n > 255 ? 255 : n);
    string->extraFlag = 1;
    string->accessFlag = 1;
    usesOwnBuffer = true;
    shifted = true;
    text = own;
}

TPStringAccess::~TPStringAccess() {
    if (shifted) {
        uint8_t* own = string->MutableBytes();
        const int32_t n = string->ByteLength();
        std::memmove(own, own + 1, static_cast<size_t>(n));
        own[n] = 0;
    }
}
