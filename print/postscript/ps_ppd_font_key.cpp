/*
 * Turns each "Font" line of a PPD request into a bare name or a TPPDFont, whichever vector the key
 * was made with. Notify reads the line's option and value through the base class and leaves
 * cutting the value into words to SplitValue.
 */
#include "print/postscript/ps_ppd_font_key.h"

#include "core/strings/str.h"

namespace {

bool IsSeparator(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

void TPPDFontKey::SplitValue(const std::string& value, std::string* encoding,
                             std::string* charset) {
    encoding->clear();
    charset->clear();
    // The words are separated by spaces and tabs: encoding, version, character set, status.
    size_t at = 0;
    const auto word = [&]() {
        while (at < value.size() && IsSeparator(value[at]))
            ++at;
        const size_t from = at;
        while (at < value.size() && !IsSeparator(value[at]))
            ++at;
        // Once the value is used up, `from` equals its size and substr gives an empty word, so a
        // value of two words leaves the character set empty.
        return value.substr(from, at - from);
    };
    const std::string first = word();
    // A value of one word names no encoding.
    if (at >= value.size()) return;
    *encoding = first;
    word(); // the version
    *charset = word();
}

bool TPPDFontKey::Notify(TPPDObject*) {
    CStr option;
    const bool named = GetOption(&option) != nullptr;
    // Counts lines without an option and those past the limit too, so Lines() can exceed what the
    // vectors hold.
    ++lines;
    if (names && named && names->size() < kMostPrinterFonts) names->push_back(option.ToUTF8());
    if (fonts && named && fonts->size() < kMostPrinterFonts) {
        TPPDFont font;
        font.name = option.ToUTF8();
        CStr value;
        if (GetValue(&value)) SplitValue(value.ToUTF8(), &font.encoding, &font.charset);
        fonts->push_back(std::move(font));
    }
    return true;
}
