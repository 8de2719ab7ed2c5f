#include "calc/format/picture_words.h"

#include "calc/format/picture_sections.h"
#include "calc/parser/scanner_operator_table.h"
#include "core/kernel/exception.h"
#include "core/strings/str.h"

namespace {

constexpr const char16_t* kNeutralGeneralWord = u"General";
constexpr int kGeneralToken = 1;
constexpr uint8_t kFirstDateWordCode = 6;
constexpr uint8_t kLastDateWordCode = 29;

// The table of a resource of the user's language, or null when the language has none.
std::unique_ptr<TScannerOperatorTable> LoadTable(int16_t id) {
    try {
        return std::make_unique<TScannerOperatorTable>(id);
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
}

} // namespace

TLocalPictWords::TLocalPictWords(bool local, bool neutralToo)
    : general(kNeutralGeneralWord), neutralToo(neutralToo) {
    if (!local) return;
    dates = LoadTable(kPictLocalDateWords);
    if (std::unique_ptr<TScannerOperatorTable> numbers = LoadTable(kPictLocalNumberWords)) {
        CStr word(u"");
        numbers->TranslateBack(kGeneralToken, 0, &word);
        if (!word.IsEmpty()) general = word.ToUTF16();
    }
}

TLocalPictWords::~TLocalPictWords() = default;

size_t TLocalPictWords::DateWordAt(const std::u16string& text, size_t pos, uint8_t* code) const {
    if (!dates || pos >= text.size()) return 0;
    int op = 0, variant = 0;
    const int length = dates->LookupOperator(text.data() + pos, static_cast<int>(text.size() - pos),
                                             &op, &variant);
    if (length <= 0 || op < kFirstDateWordCode || op > kLastDateWordCode) return 0;
    *code = static_cast<uint8_t>(op);
    return static_cast<size_t>(length);
}

std::u16string TLocalPictWords::DateWord(uint8_t code) const {
    if (!dates) return std::u16string();
    CStr word(u"");
    dates->TranslateBack(code, 0, &word);
    return word.ToUTF16();
}

size_t TLocalPictWords::GeneralWordAt(const std::u16string& text, size_t pos) const {
    if (pos + general.size() > text.size()) return 0;
    for (size_t k = 0; k < general.size(); ++k)
        if (LowerPictChar(text[pos + k]) != LowerPictChar(general[k])) return 0;
    return general.size();
}
