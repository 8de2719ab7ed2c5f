// The delimited-text transfer of streams for string objects.
#include "core/strings/str.h"
#include "core/kernel/stream.h"

#include <string>

namespace {
constexpr int32_t kDelimitedInlineChars = 128;
} // namespace

int TStream::ReadDelimited(CStr* str, char16_t quote, char16_t delimiter) {
    str->Set(nullptr, 0, kStrEncodingUTF16);
    const int32_t start = GetPos();
    int32_t count = 0;
    bool quoted = false;
    // First pass for the size, second for the characters: fields are short and buffered.
    char16_t inlineChars[kDelimitedInlineChars];
    int answer = ReadField(quote, delimiter, inlineChars, kDelimitedInlineChars, &count, &quoted);
    if (count <= kDelimitedInlineChars) {
        str->Set(inlineChars, count * 2, kStrEncodingUTF16);
        return answer;
    }
    std::u16string text(static_cast<size_t>(count), u'\0');
    SetPos(start, 0);
    answer = ReadField(quote, delimiter, text.data(), count, &count, &quoted);
    str->Set(text.data(), count * 2, kStrEncodingUTF16);
    return answer;
}

void TStream::WriteDelimited(const CStr* str, char16_t quote, char16_t delimiter,
                             bool forceQuotes) {
    const std::u16string text = str->ToUTF16();
    WriteDelimited(text.data(), static_cast<int32_t>(text.size()), quote, delimiter, forceQuotes);
}
