/*
 * Holds text as UTF-16 code units, widens Latin-1 on the way in and encodes UTF-8 on the way out.
 * Lengths and indexes count units, so a character above U+FFFF counts as two.
 */
#include "core/str.h"

#include "core/class_list.h"

TClass CStr::sClass(kCStrClassTag, kCObjectClassTag, 0, &CStr::RegisterClass);

void CStr::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CStr),
                              [](const RItem& item, TClassInstanceSize size) -> CObject* {
                                  // The factory ignores the item and its size and makes an empty
                                  // string.
                                  auto* s = new CStr;
                                  (void)item;
                                  (void)size;
                                  return s;
                              });
}

// Latin-1 values equal the first 256 code points, so each byte becomes one unit. The unsigned cast
// keeps 0xE9 from turning into 0xFFE9 where char is signed. Null gives an empty string.
CStr::CStr(const char* latin1) {
    if (latin1)
        for (const char* p = latin1; *p; ++p)
            text.push_back(static_cast<unsigned char>(*p));
}

CStr::CStr(std::u16string t) : text(std::move(t)) {}

CStr::CStr(const CStr& other) : CObject(other), text(other.text) {}

std::string CStr::ToUTF8() const {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra step of i passes over the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            // A surrogate without its partner has no valid UTF-8 form and becomes the replacement
            // character.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // U+00E9 comes out as C3 A9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool CStr::ReplaceParam(const CStr* replacement, int32_t n, char16_t marker) {
    if (n < 0 || n > 9) return false;
    const char16_t digit = static_cast<char16_t>(u'0' + n);
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == marker && text[i + 1] == digit) {
            // Both units of the placeholder go, and a null replacement just deletes them.
            // Returning at once leaves later placeholders, and any inside the inserted text, for
            // another call.
            text.replace(i, 2, replacement ? replacement->text : std::u16string());
            return true;
        }
    }
    return false;
}
