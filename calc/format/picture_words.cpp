#include "calc/format/picture_words.h"

#include "calc/format/picture_sections.h"
#include "calc/parser/scanner_operator_table.h"
#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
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

// The local words of the user's language as its resources give them.
struct TLocalPictTables {
    std::unique_ptr<TScannerOperatorTable> dates;
    std::u16string general = kNeutralGeneralWord;
};

namespace {

// The tables, read once for the resources in use: every picture compiled or written in the
// local notation (a format, a formula's picture) asks for them.
std::shared_ptr<const TLocalPictTables> LocalTables() {
    static std::shared_ptr<const TLocalPictTables> sTables;
    static uint32_t sMadeFor = 0;
    const uint32_t generation = ResourceGeneration();
    if (sTables && sMadeFor == generation) return sTables;
    auto made = std::make_shared<TLocalPictTables>();
    made->dates = LoadTable(kPictLocalDateWords);
    if (std::unique_ptr<TScannerOperatorTable> numbers = LoadTable(kPictLocalNumberWords)) {
        CStr word(u"");
        numbers->TranslateBack(kGeneralToken, 0, &word);
        if (!word.IsEmpty()) made->general = word.ToUTF16();
    }
    sTables = std::move(made);
    sMadeFor = generation;
    return sTables;
}

} // namespace

TLocalPictWords::TLocalPictWords(bool local, bool neutralToo)
    : general(kNeutralGeneralWord), neutralToo(neutralToo) {
    if (!local) return;
    tables = LocalTables();
    general = tables->general;
}

TLocalPictWords::~TLocalPictWords() = default;

bool TLocalPictWords::HasDateWords() const {
    return tables && tables->dates;
}

size_t TLocalPictWords::DateWordAt(const std::u16string& text, size_t pos, uint8_t* code) const {
    if (!HasDateWords() || pos >= text.size()) return 0;
    int op = 0, variant = 0;
    const int length = tables->dates->LookupOperator(
        text.data() + pos, static_cast<int>(text.size() - pos), &op, &variant);
    if (length <= 0 || op < kFirstDateWordCode || op > kLastDateWordCode) return 0;
    *code = static_cast<uint8_t>(op);
    return static_cast<size_t>(length);
}

std::u16string TLocalPictWords::DateWord(uint8_t code) const {
    if (!HasDateWords()) return std::u16string();
    CStr word(u"");
    tables->dates->TranslateBack(code, 0, &word);
    return word.ToUTF16();
}

size_t TLocalPictWords::GeneralWordAt(const std::u16string& text, size_t pos) const {
    if (pos + general.size() > text.size()) return 0;
    for (size_t k = 0; k < general.size(); ++k)
        if (LowerPictChar(text[pos + k]) != LowerPictChar(general[k])) return 0;
    return general.size();
}
