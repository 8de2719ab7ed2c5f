// Helpers of the file specifications' path texts, shared by their operations: the units of a
// text in its encoding, the separator, and the text as the system's bytes.
#pragma once

#include "core/kernel/buffer.h"
#include "core/kernel/exception.h"

#include <cstdint>
#include <string>

class CStr;

namespace PathText {

constexpr char16_t kSeparator = u'/';
constexpr char16_t kDot = u'.';

// The character unit at index i of a text (UTF-16 units, else bytes).
inline char16_t UnitAt(const TTextBuffer& text, int32_t i) {
    return text.UnitWidth() == 2 ? reinterpret_cast<const char16_t*>(text.Data())[i]
                                 : static_cast<char16_t>(text.Data()[i]);
}
inline int32_t UnitCount(const TTextBuffer& text) {
    return text.Size() / text.UnitWidth();
}
// Units from..to (exclusive) of source into out, in the source's encoding.
void CopyUnits(const TTextBuffer& source, int32_t from, int32_t to, TTextBuffer* out);
// The whole text as UTF-16.
std::u16string ToUnits(const TTextBuffer& text);
// Appends a string in the text's encoding (UTF-16 for an empty text of no encoding).
void AppendString(TTextBuffer* text, const CStr& string);
// Appends one unit in the text's encoding.
void AppendUnit(TTextBuffer* text, char16_t unit);
// The index of the last unit equal to `unit` before `end`, or -1.
int32_t LastIndexOf(const TTextBuffer& text, char16_t unit, int32_t end);
// The text as the system's bytes; false when it holds a zero unit (no name of the system can).
bool ToNative(const TTextBuffer& text, std::string* out);
// Sets a string to the text (bytes and encoding).
void ToString(const TTextBuffer& text, CStr* out);
// A new string, or the one given, holding the text.
CStr* StringOf(const TTextBuffer& text, CStr* out);

// The answer of a question about a file, with a failure of the system (a folder missing on the
// way) taken as false.
template <class Question>
bool Quietly(Question question) {
    try {
        return question();
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

} // namespace PathText
