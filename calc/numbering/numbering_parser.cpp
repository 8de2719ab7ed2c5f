/*
 * Compiles a numbering format such as "n+" into 4-byte level records. CompileFormat copies the
 * text into a temporary stream and runs one kept parser over it; DoScan turns each 16-bit unit
 * into a token, and DoAction writes a record whenever a level's rule is reduced. Style and start
 * value travel to that point in the scalar field of the parse stack's elements. The number of
 * records comes from how far the output stream has moved.
 */
#include "calc/numbering/numbering_parser.h"

#include "calc/parser/parse_table_format.h"
#include "core/kernel/exception.h"
#include "core/kernel/script_services.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"

#include <memory>
#include <string>

namespace {

// Scanner tokens: the style letters, a digit and the four marks.
enum : int {
    kTokenStyleFirst = 258, // n a A g G r R: 258 to 264
    kTokenDigit = 265,
    kTokenSet = 266,       // =
    kTokenIncrement = 267, // +
    kTokenHideOpen = 268,  // <
    kTokenHideClose = 269, // >
};

// Rule numbers of the grammar's actions.
enum : int {
    // These numbers reach DoAction from the parse tables, so they must change together with the
    // grammar.
    kRuleDigit = 2,
    kRuleNumberDigit = 3,
    kRuleStyleFirst = 4, // to 10: styles 1 to 7
    kRuleStyleLast = 10,
    kRuleShow = 11,
    kRuleIncrement = 12,
    kRuleSet = 13,
    kRuleHidden = 14,
    kRuleFirstLevel = 16,
    kRuleNextLevel = 17,
};

// The order must match the style tokens: DoScan adds a letter's index to 258, so r at index 5
// becomes 263.
constexpr char16_t kStyleLetters[] = u"naAgGrR";

// A number stops growing at this value; one more digit makes it the largest start value.
constexpr uintptr_t kNumberGrowthLimit = 3200;

std::unique_ptr<CCWIndexParser>& KeptParser() {
    static std::unique_ptr<CCWIndexParser> parser;
    return parser;
}

TNumberingSemantics* Numbering(TSemantics* element) {
    return static_cast<TNumberingSemantics*>(element);
}

} // namespace

CCWIndexParser::CCWIndexParser() {
    // Numbering() casts the stack's elements to the larger type, so the element size has to be set
    // to match it.
    elementSize = sizeof(TNumberingSemantics);
    RItem parseTables(ParseTableFormat::kParseTablesType, kNumberingTables,
                      static_cast<CDomain*>(nullptr));
    RItem tokenTable(ParseTableFormat::kTokenTableType, kNumberingTables,
                     static_cast<CDomain*>(nullptr));
    if (parseTables.IsEmpty() || tokenTable.IsEmpty()) ThrowError(kStatusParseNoTables);
    SetParseTables(parseTables.Record(), tokenTable.Record());
}

CCWIndexParser::CCWIndexParser(Sorvex::IItemRecord* parseTables, Sorvex::IItemRecord* tokenTable) {
    elementSize = sizeof(TNumberingSemantics);
    SetParseTables(parseTables, tokenTable);
}

CCWIndexParser::~CCWIndexParser() = default;

void CCWIndexParser::InitParser() {}

int CCWIndexParser::DoScan(TSemantics* token, TLineDesc*, CStr*) {
    if (EndOfInput()) return 0;
    const char16_t c = input->ReadUnicode();
    token->scalar = 0;
    for (int k = 0; kStyleLetters[k] != 0; ++k)
        if (c == kStyleLetters[k]) return kTokenStyleFirst + k;
    if (c >= u'0' && c <= u'9') {
        token->scalar = static_cast<uintptr_t>(c - u'0');
        return kTokenDigit;
    }
    switch (c) {
    case u'=':
        return kTokenSet;
    case u'+':
        return kTokenIncrement;
    case u'<':
        return kTokenHideOpen;
    case u'>':
        return kTokenHideClose;
    default:
        return c;
    }
}

// One byte, one byte and one 16-bit word make up kRecordSize. The value fits the signed word
// because kRuleNumberDigit keeps it at 32000 or less.
void CCWIndexParser::GenRecord(uint8_t operation, uintptr_t style, uintptr_t value) {
    GenByte(static_cast<char>(operation));
    GenByte(static_cast<char>(style));
    GenWord(static_cast<int16_t>(value));
}

void CCWIndexParser::DoAction(int rule, int, TSemantics* top) {
    switch (rule) {
    case kRuleDigit:
        // The digit's value is already the symbol's own.
        break;
    case kRuleNumberDigit: {
        TSemantics* number = Element(top, 1);
        // The sum stays in the lower element, which stands for the whole number. The largest value
        // still extended is 3199, giving at most 31999; after 3200 or more, a further digit gives
        // 32000, however many follow.
        number->scalar = number->scalar < kNumberGrowthLimit
                             ? number->scalar * 10 + top->scalar
                             : static_cast<uintptr_t>(kMaxStartValue);
        break;
    }
    case kRuleShow:
        GenRecord(kNumberingShow, top->scalar, 0);
        break;
    case kRuleIncrement:
        GenRecord(kNumberingIncrement, Element(top, 1)->scalar, 0);
        break;
    case kRuleSet:
        // For "a=12" the style lies two elements below the number, with the mark between them; the
        // record is 3, 2, 12.
        GenRecord(kNumberingSet, Element(top, 2)->scalar, top->scalar);
        break;
    case kRuleHidden:
        GenRecord(kNumberingHidden, 0, 0);
        break;
    case kRuleFirstLevel:
        Numbering(top)->levels = 1;
        break;
    case kRuleNextLevel:
        Numbering(Element(top, 1))->levels += 1;
        break;
    default:
        if (rule >= kRuleStyleFirst && rule <= kRuleStyleLast)
            top->scalar = static_cast<uintptr_t>(rule - kRuleStyleFirst + kNumberingDecimal);
        break;
    }
}

int32_t CCWIndexParser::CompileFormat(const CStr* format, TStream* code) {
    if (!format || format->IsEmpty()) return 0;
    std::unique_ptr<CCWIndexParser>& parser = KeptParser();
    // If the constructor throws for lack of tables, nothing is kept and the next call tries again.
    if (!parser) parser = std::make_unique<CCWIndexParser>();
    const std::u16string text = format->ToUTF16();
    TempRef<TTempStream> in(new TTempStream);
    in->MarkText(kEncodingUnicode);
    in->Write(static_cast<int32_t>(text.size() * sizeof(char16_t)), text.data());
    // Measured from here so that what the stream already holds is not counted: 12 new bytes answer
    // 3.
    const int32_t start = code->GetPos();
    parser->Parse(in.Get(), code);
    const int32_t length = code->GetPos() - start;
    if (length <= 0 || length % kRecordSize != 0) return 0;
    return length / kRecordSize;
}

void CCWIndexParser::FreeParser() {
    // A later CompileFormat finds the pointer null and builds a new parser.
    KeptParser().reset();
}
