/*
 * Turns the text of a formula into the terminals its parse tables expect and manages the parsers
 * that do it. The Get functions lend parsers from one static cache; a borrower sets the receiver
 * and perhaps a source context, parses, fetches the reference and function lists and ends with
 * Cleanup. DoScan measures operator, function, name, number and reference candidates from one
 * start position and lets the longest win, with fixed rules for ties. Names in front of a
 * separator end in BindQualified, which ties them to an object or to a numbered name in a list of
 * the module document. The scanning helpers share the input stream, its end and the operator
 * table, and they work with stream positions, not character counts.
 */
#include "calc/formula/formula_parser.h"

#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_code.h"
#include "calc/formula/formula_service.h"
#include "calc/functions/function_group.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/function_name_list.h"
#include "calc/module/calc_import_list.h"
#include "calc/module/calc_module_document.h"
#include "calc/module/calc_virtual_list.h"
#include "calc/parser/parse_table_format.h"
#include "calc/parser/scanner_operator_table.h"
#include "calc/reference/reference_desc.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/buffer.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/script_services.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/scan_value_info.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/application.h"
#include "runtime/hooks/mivo_module.h"
#include "storage/documents/mivo_document.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_list.h"

#include <bit>
#include <iterator>
#include <cmath>
#include <cstring>
#include <memory>

TClass CFormulaParserException::sClass(kCFormulaParserExceptionClassTag,
                                       kCTextErrorExceptionClassTag, 0, &CException::RegisterClass);

namespace {

// One number finds both the parse tables and the token table; the item type passed along with it
// tells them apart.
constexpr int16_t kFormulaTables = 4522;
// ReadNumber passes this format for ordinary text and the next one for SYLK text, each together
// with the matching scan settings.
constexpr uint16_t kNumberFormat = 8086;
constexpr uint16_t kSylkNumberFormat = 8150;
// A number is read from at most this many characters.
constexpr int32_t kMaxNumberChars = 400;
// Quoted texts keep at most this many characters.
constexpr int32_t kMaxQuotedChars = 255;
constexpr char16_t kFormulaReturn = 13;
constexpr char16_t kLineFeed = 10;
constexpr char16_t kEquals = u'=';
// Stands in for a single character outside 32 to 126. Terminals of the grammar are plain numbers
// too, so a raw character code could otherwise equal one of them.
constexpr char16_t kUnknownCharacter = 63;

// The cached parsers and tables.
struct TParserCache {
    // The language that the text parser, the token parser and the language operator table were
    // made for. The address and value parsers and the SYLK table do not depend on it.
    int language = 0;
    std::unique_ptr<CFormulaParser> text, token, address, values;
    std::unique_ptr<TScannerOperatorTable> operators, sylkOperators;
};
// Each slot holds one shared parser, so getting the same kind twice gives the same object, and the
// second call replaces the flags set by the first.
TParserCache sCache;

// Below 0xC0 just A to Z and a to z pass. From there on everything counts as a letter except the
// multiplication and division signs (0xD7, 0xF7) and the ranges shut out below, so accented and
// non-Latin names work without a character table.
bool IsFormulaLetter(char16_t c) {
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
    if (c < 0xC0 || c == 0xD7 || c == 0xF7) return false;
    // General punctuation, symbols and arrows are no letters.
    return !(c >= 0x2000 && c <= 0x2BFF) && !(c >= 0x3000 && c <= 0x303F) && c != 0xFFFF;
}
bool IsFormulaDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
// The printer's test ReadsAsPlainName uses the same three character tests as ReadName; a mark
// added here changes both together.
bool IsNameMark(char16_t c) { // further characters of names
    return c == u'_';
}

[[noreturn]] void MissingTables() {
    ThrowError(kStatusParseNoTables);
}

// Makes the parser on first use. The slot is filled after the tables are set, so a failure on the
// way leaves it empty and the next call tries again instead of finding a half-made parser.
template <class Parser>
CFormulaParser* Cached(std::unique_ptr<CFormulaParser>* slot) {
    if (!*slot) {
        RItem parseTables(ParseTableFormat::kParseTablesType, kFormulaTables,
                          static_cast<CDomain*>(nullptr));
        RItem tokenTable(ParseTableFormat::kTokenTableType, kFormulaTables,
                         static_cast<CDomain*>(nullptr));
        // MissingTables does not return, so SetParseTables is never given the record of an empty
        // item.
        if (parseTables.IsEmpty() || tokenTable.IsEmpty()) MissingTables();
        auto parser = std::make_unique<Parser>();
        parser->SetParseTables(parseTables.Record(), tokenTable.Record());
        *slot = std::move(parser);
    }
    return slot->get();
}

} // namespace

// ---- factories ----

void CFormulaParser::InitForLanguage(int language) {
    // A change of language destroys the cached text and token parsers and the operator table.
    // Pointers to them from earlier calls end here, so a switch must not happen while one of them
    // is parsing.
    if (language == sCache.language) return;
    sCache.text.reset();
    sCache.token.reset();
    sCache.operators.reset();
    sCache.language = language;
}

// Destroys the cached parsers and both operator tables and sets the language back to 0. Pointers
// handed out before are dead afterwards; the next Get call builds anew.
void CFormulaParser::FreeParsers() {
    sCache = TParserCache{};
}

// The language is settled before the slot is read; otherwise a parser made for the previous
// language would be handed out.
CFormulaParser* CFormulaParser::GetTextParser(uint16_t flags, int language) {
    InitForLanguage(language);
    CFormulaParser* p = Cached<CFormulaParser>(&sCache.text);
    p->SetFlags(flags);
    return p;
}

// The token flag is added whatever the caller passes: with it InitParser takes no operator table
// and ParserException leaves positions unscaled.
CFormulaParser* CFormulaParser::GetTokenParser(uint16_t flags, int language) {
    InitForLanguage(language);
    CFormulaParser* p = Cached<CTokenizedFormulaParser>(&sCache.token);
    p->SetFlags(flags | kParseTokens);
    return p;
}

// Takes no language and leaves the cached one alone, so getting this parser does not invalidate a
// text or token parser in use. The same holds for the value parser.
CFormulaParser* CFormulaParser::GetTAddressParser(uint16_t flags) {
    CFormulaParser* p = Cached<CTAddressFormulaParser>(&sCache.address);
    p->SetFlags(flags | kParseTokens | kParseAddress);
    return p;
}

CFormulaParser* CFormulaParser::GetTValueParser(uint16_t flags) {
    CFormulaParser* p = Cached<CTValueFormulaParser>(&sCache.values);
    p->SetFlags(flags | kParseTokens | kParseValues);
    return p;
}

TScannerOperatorTable* CFormulaParser::GetOperatorTable(uint16_t flags, int language) {
    // Answered before the language is looked at: asking for the SYLK table must not throw away the
    // parsers of the current language.
    if (flags & kParseSylk) {
        if (!sCache.sylkOperators)
            sCache.sylkOperators = std::make_unique<TScannerOperatorTable>(kOperatorTableSylk);
        return sCache.sylkOperators.get();
    }
    InitForLanguage(language);
    if (!sCache.operators)
        sCache.operators = std::make_unique<TScannerOperatorTable>(kOperatorTableLanguage);
    return sCache.operators.get();
}

// ---- set-up and results ----

CFormulaParser::CFormulaParser() {
    // Fresh casts the semantic elements it is given to TFormulaSemantics, which holds only while
    // the elements are made at this size.
    elementSize = sizeof(TFormulaSemantics);
    tokens = new TTempStream;
    // The token stream gets the byte order of the machine it runs on.
    tokens->SetSex(std::endian::native == std::endian::big);
}

CFormulaParser::~CFormulaParser() {
    // The objects are released, but the references are not given back to their components: by now
    // they may belong to a stored record.
    ReleaseLists(false);
    FreeSpecials();
    if (receiverObject) receiverObject->Release();
    tokens->Release();
}

// Must come before a parse, since InitParser raises an error without a receiver object. The parser
// keeps its own reference to the object until Cleanup, the next receiver or its destruction.
void CFormulaParser::SetReceiver(const TAddress& newReceiver) {
    receiver = newReceiver;
    CObject* object = receiver.Object();
    // Added before the old one is released, so that setting the same object again cannot drop its
    // last reference in between.
    if (object) object->AddRef();
    if (receiverObject) receiverObject->Release();
    receiverObject = object;
}

// Copies the lists, so the caller's vectors need not outlive the call. Like the receiver, the
// context survives InitParser and is cleared by Cleanup.
void CFormulaParser::SetSourceContext(const TAddress& from, const std::vector<TAddress>* addresses,
                                      const std::vector<uint32_t>* parts,
                                      const std::vector<int16_t>* functionList) {
    source = from;
    sourceAddresses = addresses ? *addresses : std::vector<TAddress>{};
    sourceParts = parts ? *parts : std::vector<uint32_t>{};
    // An empty list differs from none: with a pointer to an empty vector this is true, with two
    // null pointers it is false.
    hasSourceReferences = addresses != nullptr || parts != nullptr;
    sourceFunctions = functionList ? *functionList : std::vector<int16_t>{};
}

// Puts the entry at the head of the list, so the one set last is met first. InitParser leaves the
// list alone, which lets entries be set before the parse; Cleanup frees them.
void CFormulaParser::SetupForSpecialFunction(CFunctionGroup* group, uintptr_t value) {
    auto* entry = static_cast<TSpecialParameter*>(SiMalloc(sizeof(TSpecialParameter)));
    *entry = {specials, group, value, 0};
    specials = entry;
}

void CFormulaParser::FreeSpecials() {
    while (TSpecialParameter* s = specials) {
        // The head moves on before the entry is freed, because the link to the next one lies
        // inside it.
        specials = s->next;
        Free(s);
    }
}

// Fills one of the two lists and leaves the other empty, depending on referencesLeave. With three
// references and referencesLeave false, parts gets three entries, addresses ends empty and the
// answer is 3. Either pointer may be null; the count stays the same.
int32_t CFormulaParser::GetReferenceList(std::vector<TAddress>* addresses,
                                         std::vector<uint32_t>* parts) const {
    if (addresses) addresses->clear();
    if (parts) parts->clear();
    for (const TReference& r : references) {
        if (referencesLeave) {
            if (addresses) addresses->push_back(r.address);
        } else if (parts) {
            parts->push_back(r.address.Part());
        }
    }
    return static_cast<int32_t>(references.size());
}

int32_t CFormulaParser::GetFunctionList(std::vector<int16_t>* out) const {
    if (out) *out = functions;
    return static_cast<int32_t>(functions.size());
}

// With releaseReferences true the references also go back to the components that made them, for a
// result that nobody keeps. With false the object references alone are dropped, because a record
// has taken the converted references over.
void CFormulaParser::ReleaseLists(bool releaseReferences) {
    for (TReference& r : references) {
        if (releaseReferences)
            if (CCalcInterface* calc = CCalculator::CalcInterface(r.object))
                calc->FreeReference(r.address.Part());
        // Comes after FreeReference, since the component's interface is reached through this
        // object.
        if (r.object) r.object->Release();
    }
    references.clear();
    referencesLeave = false;
    functions.clear();
}

// Ends one use of a shared parser. Pass false when the result was stored and true when it was
// given up, as MakeReplacementRecord does on its two ways out. Fetch the reference and function
// lists first, for they are emptied here; the token stream keeps its content until the next parse
// begins.
void CFormulaParser::Cleanup(bool releaseReferences) {
    ReleaseLists(releaseReferences);
    FreeSpecials();
    receiver = TAddress();
    if (receiverObject) receiverObject->Release();
    receiverObject = nullptr;
    source = TAddress();
    sourceAddresses.clear();
    sourceParts.clear();
    sourceFunctions.clear();
    hasSourceReferences = false;
}

// Clears what the last parse left behind. Receiver, source context and special parameters stay,
// because callers set them before the parse starts.
void CFormulaParser::InitParser() {
    tokens->SetPos(0);
    tokens->SetEoF(0);
    relocations.clear();
    deferredStarts.clear();
    texts.clear();
    functionData.clear();
    resultFlags = 0;
    inCall = false;
    call = TCallState{};
    equalsSkipped = false;
    // Does not give references back to their components; whoever abandons a result has to call
    // Cleanup with true before parsing again.
    ReleaseLists(false);
    // Fetched anew for each parse, since a change of language may have destroyed the table used
    // last time.
    operators = nullptr;
    // Passes the cached language on purpose: a different one would make InitForLanguage delete the
    // text parser that may be running this very call.
    if (!(parserFlags & kParseTokens)) operators = GetOperatorTable(parserFlags, sCache.language);
    // Checked last, so the error leaves a parser whose earlier results are already cleared.
    if (!receiverObject) SyntaxError(kStatusParseNoReceiver);
}

void CFormulaParser::ParserException(int32_t code, int32_t start, int32_t end) {
    // Positions of 16-bit text are characters for whoever shows the error.
    if (input && (input->Encoding() & kEncodingTwoByteBit) && !(parserFlags & kParseTokens)) {
        // In 16-bit text a stretch from position 6 to 10 is reported as characters 3 to 5. Token
        // streams are excluded above, as their positions do not count characters.
        start /= 2;
        end /= 2;
    }
    throw static_cast<CException*>(new CFormulaParserException(code, start, end));
}

void CFormulaParser::ScanError(int32_t code, int32_t start, int32_t end) {
    ParserException(code, start, end);
    ThrowError(code); // an override that returns still ends the parse
}

// Clears the fields that a scan may leave unset, so nothing of an earlier token shows through. The
// value and the number are not touched: AdoptReference disposes of the old value itself, and
// SetNumber overwrites the number.
TFormulaSemantics* CFormulaParser::Fresh(TSemantics* token) {
    auto* e = static_cast<TFormulaSemantics*>(token);
    e->opId = 0;
    e->variant = 0;
    e->function = TRuntimeFunctionDesc{};
    e->scalar = 0;
    return e;
}

// The element carries an index, not the text: the first text of a parse gets 0, the second 1. The
// texts live until the next InitParser.
void CFormulaParser::SetText(TFormulaSemantics* element, std::u16string text) {
    texts.push_back(std::move(text));
    element->scalar = texts.size() - 1;
}

// Meaningful for an element that SetText has filled, because the same field also holds whole
// numbers, and 0 is the index of the first text. Use the answer before the next SetText, which may
// move the stored strings.
const std::u16string& CFormulaParser::TextOf(const TSemantics* element) const {
    static const std::u16string kNone;
    return element->scalar < texts.size() ? texts[element->scalar] : kNone;
}

// Takes over the record's object reference and descriptor and releases them on success and on
// failure alike, so callers must not release them again. The constant answer lets a caller return
// the call's result as its terminal.
int CFormulaParser::AdoptReference(TFormulaSemantics* element, TObjAndRefDesc* record) {
    try {
        element->value.Dispose();
        TValue held;
        SetObjAndRefDescValue(&held, *record);
        element->value.DoSet(&held, false);
    } catch (...) {
        record->Release();
        throw;
    }
    record->Release();
    return kTermReference;
}

void CFormulaParser::SetNumber(TFormulaSemantics* element, double value, int kind) {
    element->number = value;
    element->variant = static_cast<uint8_t>(kind);
}

double CFormulaParser::DateTimeDouble(const TValue& value) {
    // A value without payload, or with fewer than the 8 bytes of a double, gives 0. The bytes are
    // copied because the payload is an address with no promise of alignment.
    double d = 0;
    if (value.payload && value.size >= static_cast<int16_t>(sizeof d))
        std::memcpy(&d, reinterpret_cast<const void*>(value.payload), sizeof d);
    return d;
}

// Several operators may share a terminal: 40 to 45 give 288, and the id kept in the element tells
// them apart. Others count on, so 17 gives 320 and 23 gives 323. The answer 0 means that the
// grammar has no such operator. The numbers must match the parse tables, and DoScan also does
// arithmetic on them.
int CFormulaParser::OperatorTerminal(int opId) {
    switch (opId) {
    case 16:
    case 17:
    case 18:
        return 319 + (opId - 16);
    case 21:
        return 313;
    case 22:
    case 23:
        return 322 + (opId - 22);
    case 32:
        return 269;
    case 33:
    case 34:
    case 35:
        return 275;
    case 36:
    case 37:
        return 281;
    case 38:
    case 39:
        return 282;
    case 46:
        return 294;
    case 47:
        return 300;
    case 48:
        return 306;
    default:
        return opId >= 40 && opId <= 45 ? 288 : 0;
    }
}

// ---- the text scanner ----

bool CFormulaParser::IsOperatorAt(int32_t at, int opId, int32_t* end) {
    // The operator found at the position must be exactly this one; if the table matches a longer
    // operator that begins the same way, the answer is false. The input position is put back, and
    // end is written on success alone.
    input->SetPos(at);
    int id = 0, variant = 0;
    const int n = operators->LookupOperator(input, &id, &variant);
    const int32_t after = input->GetPos();
    input->SetPos(at);
    if (n <= 0 || id != opId) return false;
    if (end) *end = after;
    return true;
}

// Unlike IsOperatorAt this writes end on failure too, so use it just after a true answer. The low
// two bits of the variant must agree, which makes a quote of another variant ordinary text.
bool CFormulaParser::QuoteAt(int32_t at, int quoteVariant, int32_t* end) {
    input->SetPos(at);
    int id = 0, variant = 0;
    const bool quote = operators->LookupOperator(input, &id, &variant) > 0 && id == kOpIdQuote &&
                       (variant & 3) == quoteVariant;
    *end = input->GetPos();
    input->SetPos(at);
    return quote;
}

bool CFormulaParser::ReadQuotedText(int32_t from, int quoteVariant, std::u16string* text,
                                    int32_t* end) {
    // Starts behind the opening quote. With a double quote as the mark, the input a""b" gives the
    // text a"b, and end lies behind the last quote. On a false answer the text may hold what was
    // read so far, so callers must discard it.
    int32_t at = from;
    text->clear();
    for (;;) {
        if (at >= inputEnd) return false; // no end: no quoted text
        int32_t afterQuote = 0;
        if (QuoteAt(at, quoteVariant, &afterQuote)) {
            int32_t again = 0;
            if (afterQuote >= inputEnd || !QuoteAt(afterQuote, quoteVariant, &again)) {
                *end = afterQuote;
                input->SetPos(afterQuote);
                return true;
            }
            // Two quotes stand for one.
            input->SetPos(at);
            // Copies the first of the two quotes character by character, as the table may describe
            // a quote longer than one character; the second is skipped by going on behind it.
            while (input->GetPos() < afterQuote)
                text->push_back(input->ReadUnicode());
            at = again;
            continue;
        }
        input->SetPos(at);
        text->push_back(input->ReadUnicode());
        at = input->GetPos();
    }
}

// Answers the end of the name, or the start position when there is none, and puts the input back.
// Net sales is one name; with two spaces between the words the name ends after Net. Digits may
// lead, so 12 is a name here as well, and DoScan has to prefer the number.
int32_t CFormulaParser::ReadName(int32_t p, std::u16string* name) {
    name->clear();
    input->SetPos(p);
    int32_t end = p;
    // Longer names are none: the scan stays linear in the text.
    while (input->GetPos() < inputEnd && name->size() < CParser::kIdentifierMax) {
        const int32_t at = input->GetPos();
        const char16_t c = input->ReadUnicode();
        if (IsFormulaLetter(c) || IsFormulaDigit(c) || IsNameMark(c)) {
            name->push_back(c);
            end = input->GetPos();
            continue;
        }
        // Words are joined by single spaces.
        if (c == u' ' && !name->empty() && input->GetPos() < inputEnd) {
            const char16_t next = input->ReadUnicode();
            if (IsFormulaLetter(next) || IsFormulaDigit(next) || IsNameMark(next)) {
                name->push_back(c);
                name->push_back(next);
                end = input->GetPos();
                continue;
            }
        }
        // A space that joins nothing is not part of the name; end still points behind the last
        // accepted character.
        input->SetPos(at);
        break;
    }
    input->SetPos(p);
    return end;
}

// Takes the whole run of name characters and looks that up; no shorter beginning is tried, so a
// known name with a further letter behind it is not found. Digits count from the second character
// on, and a period does so in SYLK alone. Answers 0 when nothing is found, not the start position.
int32_t CFormulaParser::LookupMivoFunc(int32_t p, TRuntimeFunctionDesc* desc) {
    const bool sylk = (parserFlags & kParseSylk) != 0;
    std::u16string name;
    input->SetPos(p);
    int32_t end = p;
    while (input->GetPos() < inputEnd && name.size() < CParser::kIdentifierMax) {
        const char16_t c = input->ReadUnicode();
        const bool ok = IsFormulaLetter(c) || IsNameMark(c) ||
                        (!name.empty() && (IsFormulaDigit(c) || (sylk && c == u'.')));
        if (!ok) break;
        name.push_back(c);
        end = input->GetPos();
    }
    // Put back before the lookup, so each way out leaves the input where the caller had it.
    input->SetPos(p);
    if (name.empty()) return 0;
    CFunctionNameList* list = CFunctionNameList::Complete();
    const int32_t index = list->LookupName(name.data(), static_cast<int32_t>(name.size()), sylk);
    if (index == 0 || !list->GetFunctionDesc(index, desc)) return 0;
    return end;
}

// Reads a name, a group id and a function id, then pairs of tag and data up to a tag of 0, each
// field closed by a semicolon and the numbers in hexadecimal. For example Name;1F;2;A;0102;0;
// gives group 31, function 2 and tag 10 with the bytes 1 and 2. Answers the position behind the
// last semicolon, or 0 when something does not fit; the input stands at the start again either
// way.
int32_t CFormulaParser::LookupSpecialFunc(int32_t at, TRuntimeFunctionDesc* desc) {
    constexpr size_t kMaxName = 256;
    constexpr size_t kMaxHexDigits = 8;
    constexpr size_t kMaxDataBytes = 512;
    // One field up to its semicolon, at most `limit` units; false without the semicolon.
    input->SetPos(at);
    auto field = [&](size_t limit, std::u16string* out) {
        out->clear();
        while (input->GetPos() < inputEnd) {
            const char16_t c = input->ReadUnicode();
            if (c == u';') return true;
            // Tested after the semicolon, so a field of exactly the limit still passes and one
            // more character fails.
            if (out->size() == limit) return false;
            out->push_back(c);
        }
        return false;
    };
    auto digit = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        return -1;
    };
    auto number = [&](uint32_t* value) {
        std::u16string text;
        // At most eight digits keep the value within 32 bits; an empty field is refused instead of
        // reading as 0, which would end the pairs.
        if (!field(kMaxHexDigits, &text) || text.empty()) return false;
        *value = 0;
        for (char16_t c : text) {
            const int d = digit(c);
            if (d < 0) return false;
            *value = *value << 4 | static_cast<uint32_t>(d);
        }
        return true;
    };
    std::u16string name;
    uint32_t groupId = 0, functionId = 0;
    if (!field(kMaxName, &name) || !number(&groupId) || !number(&functionId) || groupId == 0 ||
        functionId == 0) {
        input->SetPos(at);
        return 0;
    }
    TTaggedMallocAccess data(0);
    const CStr nameText(name.c_str());
    data.SetString(kTagFunctionName, &nameText, 0);
    int pairs = 0;
    for (;;) {
        uint32_t tag = 0;
        if (!number(&tag)) {
            input->SetPos(at);
            return 0;
        }
        if (tag == 0) break;
        std::u16string hex;
        // Two digits make a byte, so the limit is 1024 digits for 512 bytes, and an odd count is
        // refused.
        if (!field(kMaxDataBytes * 2, &hex) || hex.size() % 2 != 0) {
            input->SetPos(at);
            return 0;
        }
        std::vector<uint8_t> bytes(hex.size() / 2);
        for (size_t i = 0; i < bytes.size(); ++i) {
            const int high = digit(hex[2 * i]), low = digit(hex[2 * i + 1]);
            if (high < 0 || low < 0) {
                input->SetPos(at);
                return 0;
            }
            bytes[i] = static_cast<uint8_t>(high << 4 | low);
        }
        data.SetData(tag, bytes.data(), static_cast<uint32_t>(bytes.size()));
        ++pairs;
    }
    const int32_t end = input->GetPos();
    input->SetPos(at);
    // The name alone does not describe such a function; at least one tag with data must have come
    // before the closing 0.
    if (pairs == 0) return 0;
    TRuntimeFunction function;
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(receiverObject, false);
    // The ids go in by address, so they may be changed by the call; from here on the code uses the
    // group and id in the answer, not those read from the text.
    if (!CFunctionGroupList::Complete()->ResolveDocuFunction(&groupId, &functionId, module, 0,
                                                             &data, &function))
        return 0;
    *desc = TRuntimeFunctionDesc{};
    if (!function.group->GetFunctionDesc(function.id, desc)) return 0;
    desc->group = function.group;
    desc->function = function.id;
    // A description that claims more than four types without the table for the further ones is
    // refused here, before the scanner copies it into a token.
    if (desc->typeCount > 4 && desc->moreTypes == nullptr) return 0;
    // Keeps the complete data block, name included, until the next InitParser, so the parse can
    // still reach it after this call's access object is gone.
    KeepFunctionData(function.group, function.id,
                     std::vector<uint8_t>(data.BlockStart(), data.BlockStart() + data.BlockSize()));
    return end;
}

void CFormulaParser::KeepFunctionData(CFunctionGroup* group, uint32_t id,
                                      std::vector<uint8_t> block) {
    if (block.empty()) return;
    for (TFunctionData& d : functionData)
        if (d.group == group && d.id == id) return; // the first one met is kept
    functionData.push_back({group, id, std::move(block)});
}

// On success the caller owns the descriptor, and end is set; on failure errorAt is set if the
// component named a place. The object in narrowed is merely lent, so a caller that keeps it must
// add a reference.
TReferenceDesc* CFormulaParser::AnalyzeText(CObject* object, int32_t at, int32_t* end,
                                            int32_t* errorAt, CObject** narrowed) {
    if (narrowed) *narrowed = object;
    const bool sylk = (parserFlags & kParseSylk) != 0;
    uint16_t refFlags = 0;
    int32_t behind = 0;
    // The operator at the position, once.
    int id = 0, variant = 0;
    input->SetPos(at);
    const bool anOperator = operators->LookupOperator(input, &id, &variant) > 0;
    behind = input->GetPos();
    input->SetPos(at);
    // In SYLK the operator is left to DoScan, which binds it to the receiver itself.
    if (!sylk && anOperator && id == kOpIdNullReference) {
        *end = behind;
        TReferenceDesc* d = TReferenceDesc::New(0);
        d->Set(0, 0, 0);
        return d;
    }
    if (anOperator && id == kOpIdWithFormats) {
        // The prefix is taken off before the component sees the text, and travels as a flag
        // instead.
        refFlags = kRefDescWithFormats;
        at = behind;
        int32_t nullEnd = 0;
        if (!sylk && IsOperatorAt(at, kOpIdNullReference, &nullEnd)) {
            *end = nullEnd;
            TReferenceDesc* d = TReferenceDesc::New(0);
            d->Set(0, 0, refFlags);
            return d;
        }
    }
    input->SetPos(at);
    int32_t error = -1;
    TReferenceDesc* d = nullptr;
    if (object) {
        CCalcInterface* calc = CCalculator::CalcInterface(object);
        // An object without a calculation interface cannot read references. No error position is
        // set, so the scanner is free to try the text as something else.
        if (!calc) return nullptr;
        CObject* named = object;
        d = calc->AnalyzeText(input, &receiver, parserFlags, refFlags, &error, &named);
        if (d && narrowed && named) *narrowed = named;
    } else if (gApplication) {
        // No object named: every module may know the notation, the first answer holds.
        const uint16_t flags = parserFlags | kParseAllModules;
        for (CMivoModule* module : gApplication->Modules()) {
            // Set anew for each module, because the one before may have read ahead without
            // success.
            input->SetPos(at);
            d = module->AnalyzeText(input, &receiver, flags, refFlags, &error);
            // A module that reports an error position has recognised its notation, so it ends the
            // search just as a result does.
            if (d || error >= 0) break;
        }
    }
    if (d) {
        *end = input->GetPos();
        // A component that did not set the prefix's flag still makes a with-formats reference.
        d->flags |= refFlags;
    } else if (error >= 0) {
        *errorAt = error;
    }
    input->SetPos(at);
    return d;
}

// Asks the components that carry the name, in list order, until one of them reads the text as a
// reference. On success the object handed out carries one reference that the caller must pass on
// or release; on failure errorAt keeps the first error reported.
TReferenceDesc* CFormulaParser::ResolveUserName(int32_t at, int32_t* end, int32_t* errorAt,
                                                CObject** object) {
    CDocument* document = receiverObject ? receiverObject->Document() : nullptr;
    if (!document || !document->IsA(kCMivoDocumentClassTag)) return nullptr;
    TValue property;
    if (static_cast<CMivoDocument*>(document)->GetDocuProperty(kDocuPropUserNames, &property) != 0)
        return nullptr;
    CUserNameList* names = CMivoDocument::UserNamesOf(property);
    if (!names || names->Count() == 0) return nullptr;
    int32_t nameAt = at;
    int32_t behindPrefix = 0;
    // The prefix is skipped just to find the name. AnalyzeText below still starts at the original
    // position, as it handles the prefix itself and sets its flag.
    if (IsOperatorAt(at, kOpIdWithFormats, &behindPrefix)) nameAt = behindPrefix;
    std::u16string name;
    if (ReadName(nameAt, &name) <= nameAt) {
        input->SetPos(at);
        return nullptr;
    }
    TReferenceDesc* d = nullptr;
    for (int32_t i = 0; i < names->Count() && !d; ++i) {
        CObject* item = names->Item(i);
        if (!item || !names->Carries(i, name) || !CCalculator::CalcInterface(item)) continue;
        int32_t error = -1;
        CObject* target = item;
        d = AnalyzeText(item, at, end, &error, &target);
        if (d) {
            // AnalyzeText only lends the object it narrowed to, while the caller expects one to
            // keep.
            target->AddRef();
            *object = target;
        } else if (error >= 0 && *errorAt < 0) {
            *errorAt = error;
        }
    }
    input->SetPos(at);
    return d;
}

// The short form for a name in the receiver's own document: no other document and no file entry.
bool CFormulaParser::ResolveQualified(TFormulaSemantics* e, const std::u16string& name,
                                      int32_t nameStart, int32_t separatorAt) {
    return BindQualified(e, nullptr, 0, name, nameStart, separatorAt);
}

// Reads what follows the separator and binds it to the named object. Answers false when that text
// is no reference and raises an error when the name or a list entry cannot be had. A file entry
// passed in belongs to this call from here on: it goes into the reference or is given back.
bool CFormulaParser::BindQualified(TFormulaSemantics* e, CDocument* other, int32_t fileEntry,
                                   const std::u16string& name, int32_t nameStart,
                                   int32_t separatorAt) {
    int32_t behind = 0;
    IsOperatorAt(separatorAt, kOpIdNameSeparator, &behind);
    CDocument* own = receiverObject ? receiverObject->Document() : nullptr;
    const bool elsewhere = other || fileEntry;
    // The file list is needed just for references into another document; files stays null for the
    // receiver's own.
    CFileList* files = elsewhere ? DocFileList(own, true) : nullptr;
    // Whatever fails gives back the file-list entry made for the name.
    auto dropEntry = [&] {
        if (fileEntry && files) files->DeleteAt(fileEntry);
        fileEntry = 0;
    };
    CStr text(name.c_str());
    CObject* object =
        elsewhere && !other ? nullptr : CFormulaService::GetNamedObject(other ? other : own, &text);
    // Only SYLK names objects before they exist; the modules then read the reference.
    if (!object && !(parserFlags & kParseSylk)) {
        dropEntry();
        ScanError(kStatusFormulaNameNotFound, nameStart, behind);
    }
    int32_t end = 0;
    int32_t errorAt = -1;
    TReferenceDesc* d = nullptr;
    CObject* narrowed = object;
    try {
        d = AnalyzeText(object, behind, &end, &errorAt, &narrowed);
    } catch (...) {
        if (object) object->Release();
        dropEntry();
        throw;
    }
    // A reference into another document is carried by the component's name, never narrowed.
    if (d && narrowed && narrowed != object && !elsewhere) {
        narrowed->AddRef();
        object->Release();
        object = narrowed;
    }
    if (!d) {
        if (object) object->Release();
        dropEntry();
        return false;
    }
    TObjAndRefDesc record;
    record.desc = d;
    // The direct case: the object lives in the receiver's own document and is held by the
    // reference itself, with no list in between.
    if (object && !elsewhere) {
        record.object = object; // the reference taken by the lookup
        AdoptReference(e, &record);
        input->SetPos(end);
        return true;
    }
    // A list of the receiver's module document carries the reference by name: the virtual
    // list until an object of that name comes, the import list for another document's.
    std::u16string listed = ComponentNameOf(object);
    // The component's own name is preferred to the one typed; the typed name serves when there is
    // no object or it has no name. It has to be read before the object is released below.
    if (listed.empty()) listed = name;
    if (object) object->Release();
    CCalcModuleDocument* module = CCalcModule::ModuleDoc(receiverObject, true);
    // Entering the name takes one use of its number. That use ends in the reference or is given
    // back by fail.
    const uint16_t number = module ? module->EnterComponentName(listed) : 0;
    // Does not return: ScanError throws after the number, the file entry and the descriptor have
    // been given back. The code behind each call relies on this, for example when it uses list
    // without another test.
    auto fail = [&](int32_t code, int32_t until) {
        if (number) module->ReleaseComponentName(number);
        dropEntry();
        Free(d);
        ScanError(code, nameStart, until);
    };
    if (number == 0) fail(kStatusFormulaNameNotFound, behind);
    // An open document found by its name comes without an entry, so one is made now that the name
    // has its number.
    if (elsewhere && fileEntry == 0) {
        fileEntry = EnterDocumentFile(files, other);
        if (fileEntry == 0) fail(kStatusFormulaFileList, behind);
    }
    CObject* list = nullptr;
    if (elsewhere)
        list = module->ImportList(true);
    else
        list = module->VirtualList(true);
    if (!list) fail(kStatusFormulaNoDataPart, end);
    // The list stays owned by the module document; this reference is for the record, which
    // AdoptReference releases.
    list->AddRef();
    record.object = list;
    record.virtualIndex = number;                        // the use taken by entering the name
    record.fileIndex = static_cast<uint16_t>(fileEntry); // the use taken for the name
    AdoptReference(e, &record);
    input->SetPos(end);
    return true;
}

// Accepts the prefix of 16 characters followed by exactly four hexadecimal digits in capitals, 20
// characters in all: _kTFileListIndex001A gives 26. Lower-case digits are refused. The answer 0
// means no index, so the digits 0000 name no entry; the largest is 65535.
int32_t CFormulaParser::FileListIndexName(const std::u16string& name) {
    static constexpr char16_t kPrefix[] = u"_kTFileListIndex";
    constexpr size_t kPrefixLength = std::size(kPrefix) - 1;
    constexpr size_t kDigits = 4;
    if (name.size() != kPrefixLength + kDigits || name.compare(0, kPrefixLength, kPrefix) != 0)
        return 0;
    int32_t n = 0;
    for (size_t i = kPrefixLength; i < name.size(); ++i) {
        const char16_t c = name[i];
        int digit = -1;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
        if (digit < 0) return 0;
        n = n * 16 + digit;
    }
    return n;
}

// Tries three meanings in order: an object of the receiver's document called like the first name,
// an open document of that name, and an entry of the receiver's file list. The order matters, as
// an object in the own document hides a document of the same name.
bool CFormulaParser::ResolveDocumentQualified(TFormulaSemantics* e, const std::u16string& document,
                                              const std::u16string& name, int32_t nameStart,
                                              int32_t firstSeparatorAt, int32_t separatorAt) {
    CDocument* own = receiverObject ? receiverObject->Document() : nullptr;
    // The receiver's document may hold an object named like the document that reads the rest.
    {
        CStr text(document.c_str());
        CObject* object = CFormulaService::GetNamedObject(own, &text);
        if (object) {
            int32_t behind = 0;
            // Starts behind the first separator, so the object reads the second name and the rest
            // as its own notation. Its error position is ignored, because a failure here just
            // moves on to the documents.
            IsOperatorAt(firstSeparatorAt, kOpIdNameSeparator, &behind);
            int32_t end = 0, errorAt = -1;
            TReferenceDesc* d = nullptr;
            CObject* narrowed = object;
            try {
                d = AnalyzeText(object, behind, &end, &errorAt, &narrowed);
            } catch (...) {
                object->Release();
                throw;
            }
            if (d && narrowed && narrowed != object) {
                narrowed->AddRef();
                object->Release();
                object = narrowed;
            }
            if (d) {
                TObjAndRefDesc record;
                record.object = object;
                record.desc = d;
                AdoptReference(e, &record);
                input->SetPos(end);
                return true;
            }
            object->Release();
        }
    }
    // An open document of that name. One whose close has begun is not read, but the receiver's
    // own document still is its own while it closes.
    CDocument* other = CFileList::FindOpenDocumentNamed(CStr(document.c_str()), own);
    // Naming the own document adds nothing, so the rest is bound as a plain qualified name without
    // a file entry.
    if (other == own) return BindQualified(e, nullptr, 0, name, nameStart, separatorAt);
    int32_t entry = 0;
    if (!other) {
        CFileList* files = DocFileList(own, true);
        const int32_t indexed = FileListIndexName(document);
        if (files && indexed > 0 && files->ElementValid(indexed)) {
            // An entry of the receiver's file list named by its number.
            files->UseAt(indexed);
            files->SetMacFileType(indexed, sMivoDocumentType.TypeCode());
            entry = indexed;
        } else if (files) {
            // A file: entered into the file list (the name is not looked for on disk); a
            // document of the program that is open is the one meant.
            TTextBuffer path;
            path.SetText(document.data(), static_cast<int32_t>(document.size() * 2),
                         kEncodingUnicode);
            TFileSpec file;
            if (file.SetWithoutExistsCheck(&path) >= 0 && file.ValidName()) {
                entry = files->Create(file, kFileLinkCalcImport);
                // The reference stores the entry in 16 bits, so an entry of 65536 or more is given
                // back at once instead of being cut short.
                if (entry > 0xFFFF) {
                    files->DeleteAt(entry);
                    entry = 0;
                }
            }
        }
        // The document may be open although the search by name missed it; asking through the entry
        // finds it by its file.
        if (entry) other = files->FindOpenDocument(entry, own);
        if (other && other == own) {
            // The entry names the receiver's own document: no link is needed.
            files->DeleteAt(entry);
            return BindQualified(e, nullptr, 0, name, nameStart, separatorAt);
        }
    }
    // Neither an open document nor a file entry came out, so there is nothing to bind to. With
    // either of them BindQualified takes over, and with it the duty to give the entry back.
    if (!other && entry == 0) {
        int32_t behind = 0;
        IsOperatorAt(separatorAt, kOpIdNameSeparator, &behind);
        ScanError(kStatusFormulaNameNotFound, nameStart, behind);
    }
    return BindQualified(e, other, entry, name, nameStart, separatorAt);
}

// Reads a component name and its separator from a stream other than the parser's own. On success
// the stream stands behind the separator and the caller owns one reference to the component;
// otherwise the answer is null and the stream is back at its start.
CActor* CFormulaParser::ScanComponent(TStream* stream, CDocument* document) {
    if (!stream || !document) return nullptr;
    // The cached language is used, so this call cannot delete the parser it runs on.
    TScannerOperatorTable* table = GetOperatorTable(parserFlags, sCache.language);
    // The scanner's helpers read the parser's input: lend them the stream.
    struct TLent {
        CFormulaParser* parser;
        TStream* input;
        int32_t inputEnd;
        TScannerOperatorTable* operators;
        // Runs on each way out, exceptions included, so a parse in progress finds its own input
        // again.
        ~TLent() {
            parser->input = input;
            parser->inputEnd = inputEnd;
            parser->operators = operators;
        }
    } lent{this, input, inputEnd, operators};
    input = stream;
    inputEnd = stream->EoF();
    operators = table;
    const int32_t start = stream->GetPos();
    std::u16string name;
    int32_t end = start;
    int id = 0, variant = 0;
    if (table->LookupOperator(stream, &id, &variant) > 0 && id == kOpIdQuote) {
        // A quote without its end may leave part of the text behind; clearing the name makes the
        // test below fail.
        if (!ReadQuotedText(stream->GetPos(), variant & 3, &name, &end)) name.clear();
    } else {
        end = ReadName(start, &name);
    }
    int32_t behind = 0;
    CActor* component = nullptr;
    if (!name.empty() && end < inputEnd && IsOperatorAt(end, kOpIdNameSeparator, &behind)) {
        CStr text(name.c_str());
        CObject* object = CFormulaService::GetNamedObject(document, &text);
        if (object && object->IsA(kCActorClassTag))
            component = static_cast<CActor*>(object);
        else if (object)
            object->Release();
    }
    stream->SetPos(component ? behind : start);
    return component;
}

int CFormulaParser::ScanQuoted(TFormulaSemantics* e, int32_t p, int32_t afterQuote,
                               int quoteVariant) {
    std::u16string text;
    int32_t end = 0;
    // The caller takes -1 as no quoted text at this place and goes on with the other candidates;
    // the other ways out give a terminal or raise an error.
    if (!ReadQuotedText(afterQuote, quoteVariant, &text, &end)) return -1;
    int32_t separatorEnd = 0;
    if (end < inputEnd && IsOperatorAt(end, kOpIdNameSeparator, &separatorEnd)) {
        // A second name and another separator: the quoted name is a document's.
        std::u16string second;
        // Equal to separatorEnd means no second name; the test below needs it to lie farther on.
        int32_t secondEnd = separatorEnd;
        int id = 0, variant = 0;
        input->SetPos(separatorEnd);
        if (separatorEnd < inputEnd && operators->LookupOperator(input, &id, &variant) > 0 &&
            id == kOpIdQuote) {
            if (!ReadQuotedText(input->GetPos(), variant & 3, &second, &secondEnd))
                secondEnd = separatorEnd;
        } else {
            secondEnd = ReadName(separatorEnd, &second);
        }
        int32_t secondSeparatorEnd = 0;
        if (secondEnd > separatorEnd && !second.empty() && secondEnd < inputEnd &&
            IsOperatorAt(secondEnd, kOpIdNameSeparator, &secondSeparatorEnd)) {
            if (ResolveDocumentQualified(e, text, second, p, end, secondEnd)) return kTermReference;
            // Placed behind the last separator read, so that the error shown points at the part
            // that could not be understood and not at the name before it.
            input->SetPos(secondSeparatorEnd);
            return kTermBadReference;
        }
        if (ResolveQualified(e, text, p, end)) return kTermReference;
        input->SetPos(separatorEnd);
        return kTermBadReference;
    }
    // A longer constant is an error, not cut short: 255 characters pass, 256 do not. Quoted names
    // in front of a separator have left above and are not measured here.
    if (static_cast<int32_t>(text.size()) > kMaxQuotedChars) ScanError(kStatusParseSyntax, p, end);
    SetText(e, std::move(text));
    input->SetPos(end);
    return TextToken();
}

// Answers the position behind the number, or -1 when there is none, and sets the terminal along
// with the element. The input is back at the start in both cases.
int32_t CFormulaParser::ReadNumber(int32_t p, TFormulaSemantics* e, int* terminal) {
    const bool sylk = (parserFlags & kParseSylk) != 0;
    // Numbers, dates and times start with a digit, a decimal separator or a name of the
    // calendar; no other character is worth a scan.
    input->SetPos(p);
    const char16_t first = input->ReadUnicode();
    input->SetPos(p);
    const TScanValueInfo* settings =
        sylk ? TArithmetic::SylkScanInfo() : TArithmetic::ApplScanInfo();
    if (!IsFormulaDigit(first) && !IsFormulaLetter(first) && first != settings->decimalSeparator)
        return -1;
    const bool wide = (input->Encoding() & kEncodingTwoByteBit) != 0;
    const int32_t unit = wide ? 2 : 1;
    // The limit counts characters, the stream positions do not: 16-bit text may be read over 800
    // positions for the same 400 characters.
    int32_t length = std::min(inputEnd - p, kMaxNumberChars * unit);
    input->SetPos(p);
    TValue value;
    const int n =
        TArithmetic::TextToValue(nullptr, input, length, static_cast<int16_t>(input->Encoding()),
                                 sylk ? TArithmetic::SylkScanInfo() : TArithmetic::ApplScanInfo(),
                                 sylk ? kSylkNumberFormat : kNumberFormat, &value);
    input->SetPos(p);
    if (n < 1) return -1;
    switch (value.Type()) {
    case kTypeFixed:
        // A fixed value keeps its fraction in the low 16 bits. 0x00030000 has none and becomes the
        // integer 3; 0x00028000 is 163840, and divided by 65536 it gives the number 2.5.
        if ((value.GetFixed() & 0xFFFF) == 0) {
            e->scalar = static_cast<uintptr_t>(static_cast<uint32_t>(value.GetFixed() >> 16));
            *terminal = kTermInteger;
            break;
        }
        SetNumber(e, value.GetFixed() / 65536.0, kNumberPlain);
        *terminal = kTermNumber;
        break;
    case kTypeDateTime: {
        const double d = DateTimeDouble(value);
        // The whole part counts days, so a value below 1 has no date: 0.5 is kept as a time,
        // 36000.25 as a date.
        SetNumber(e, d, std::fabs(d) < 1 ? kNumberTime : kNumberDate);
        *terminal = kTermNumber;
        break;
    }
    case kTypeDuration:
        SetNumber(e, DateTimeDouble(value), kNumberTime);
        *terminal = kTermNumber;
        break;
    default:
        SetNumber(e, value.GetDouble(), kNumberPlain);
        *terminal = kTermNumber;
        break;
    }
    return p + n;
}

// Finds the next token and answers its terminal, 0 at the end of the text. The candidates are
// measured from the same start p, and an end equal to p means that the candidate is out; setting
// an end back to p is how one is dropped. Steps that may throw come before the choice, so what was
// read for a losing candidate must be released at the end.
int CFormulaParser::DoScan(TSemantics* token, TLineDesc*, CStr*) {
    TFormulaSemantics* e = Fresh(token);
    // 1. White space, the leading equals sign, line ends.
    int32_t p = 0;
    for (;;) {
        if (!SkipWhiteSpace()) return 0;
        p = input->GetPos();
        const char16_t c = input->ReadUnicode();
        // One equals sign in front of the first token is skipped. In ==1 the second one is already
        // scanned as an operator.
        if (c == kEquals && firstToken && !equalsSkipped) {
            equalsSkipped = true;
            continue;
        }
        if (c == kFormulaReturn || c == kLineFeed) continue;
        input->SetPos(p);
        break;
    }
    e->firstStart = e->lastStart = static_cast<uint16_t>(p);
    const bool sylk = (parserFlags & kParseSylk) != 0;

    // 2. The longest operator.
    int opId = 0, opVariant = 0;
    int opTerm = 0;
    int32_t opEnd = p;
    if (operators->LookupOperator(input, &opId, &opVariant) > 0) opEnd = input->GetPos();
    input->SetPos(p);
    if (opEnd > p && opId == kOpIdQuote) {
        // 3. A quoted text: a constant, or the object of a qualified name.
        const int term = ScanQuoted(e, p, opEnd, opVariant & 3);
        if (term >= 0) return term;
        opEnd = p; // a quote without its end is no operator
    }
    // 4. SYLK's null reference is the receiver itself.
    if (opEnd > p && sylk && opId == kOpIdNullReference) {
        TObjAndRefDesc record;
        record.object = receiverObject;
        record.desc = TReferenceDesc::New(0);
        record.desc->Set(0, 0, 0);
        receiverObject->AddRef();
        AdoptReference(e, &record);
        input->SetPos(opEnd);
        return kTermReference;
    }
    // The prefix of an encoded special function is no operator of the grammar.
    const int32_t specialAt = opEnd > p && opId == kOpIdSpecialFunction ? opEnd : p;
    // Operators without a terminal, such as a prefix handled elsewhere, drop out here so that they
    // cannot beat a name or a number.
    if (opEnd > p) {
        opTerm = OperatorTerminal(opId);
        if (opTerm == 0) opEnd = p;
    }

    // 5. A function name, or an encoded special function behind its prefix.
    TRuntimeFunctionDesc function;
    int32_t fEnd = 0;
    if (specialAt > p) {
        fEnd = LookupSpecialFunc(specialAt, &function);
        // The special prefix and all behind it form one token, so an operator candidate is
        // dropped.
        if (fEnd > p) opEnd = p;
    } else {
        fEnd = LookupMivoFunc(p, &function);
    }
    int fTerm = 0;
    if (fEnd > p)
        fTerm = (function.flags & kFunctionFlagNoParameters) ? kTermFunctionNoList : kTermFunction;
    else
        fEnd = p;
    // The longer of the two wins. On a tie the operator stays, and for some terminals it turns
    // into one that covers both meanings.
    if (fEnd > p && opEnd > p) {
        if (fEnd > opEnd) {
            opEnd = p;
        } else if (opEnd > fEnd) {
            fEnd = p;
        } else if (opTerm != 281 && opTerm != 306 && opTerm != 319 && opTerm != 320 &&
                   opTerm != 321 && opTerm != 322 && opTerm != 323) {
            // Both at once: the grammar decides by where it stands.
            opTerm += fTerm == kTermFunctionNoList ? 3 : 4;
            e->function = function;
            fEnd = p;
        } else {
            fEnd = p;
        }
    }

    // 6. A name, maybe the object of a qualified name.
    std::u16string name;
    int32_t nameEnd = ReadName(p, &name);
    int32_t separatorEnd = 0;
    if (nameEnd > p && nameEnd < inputEnd &&
        IsOperatorAt(nameEnd, kOpIdNameSeparator, &separatorEnd)) {
        if (ResolveQualified(e, name, p, nameEnd)) return kTermReference;
        // The name in front of a separator did not lead to a reference, so it must not come back
        // below as a plain identifier.
        nameEnd = p;
    }

    // 7. A number, else the name, else one character.
    int numberTerm = 0;
    int32_t numberEnd = ReadNumber(p, e, &numberTerm);
    int32_t fallbackEnd;
    int fallbackTerm;
    // Numbers come first because ReadName accepts leading digits as well and would turn 12 into an
    // identifier.
    if (numberEnd > p) {
        fallbackEnd = numberEnd;
        fallbackTerm = numberTerm;
    } else if (nameEnd > p) {
        fallbackEnd = nameEnd;
        fallbackTerm = kTermIdentifier;
        SetText(e, name);
    } else {
        input->SetPos(p);
        const char16_t c = input->ReadUnicode();
        fallbackEnd = input->GetPos();
        fallbackTerm = c >= 32 && c <= 126 ? c : kUnknownCharacter;
    }

    // 8. A user-defined name, else a reference in the receiver's notation.
    int32_t refEnd = p;
    int32_t errorAt = -1;
    int errorTerm = kTermBadReference;
    TReferenceDesc* d = nullptr;
    CObject* named = nullptr; // the user name's component, one reference
    if (p < inputEnd) {
        // User-defined names come before the receiver's notation, so a name that looks like one of
        // its references still means what the user defined.
        d = ResolveUserName(p, &refEnd, &errorAt, &named);
        if (errorAt >= 0) errorTerm = kTermBadName;
        if (!d) {
            int32_t ownError = -1;
            d = AnalyzeText(receiverObject, p, &refEnd, &ownError);
            // The error of a user name is kept over that of the notation, as its terminal names
            // the cause more closely.
            if (errorAt < 0 && ownError >= 0) {
                errorAt = ownError;
                errorTerm = kTermBadReference;
            }
        }
    }
    if (!d) refEnd = p;
    // An error inside text that also reads as a name or number does not count: with a name ending
    // at 8 and an error at 5 the name is returned instead.
    if (errorAt >= 0 && errorAt < std::max(nameEnd, numberEnd)) errorAt = -1;

    // 9. Choose.
    int refTerm = 0;
    if (d) {
        refTerm = kTermReference;
        // Against a function the longer one wins. If both end at the same place, the element
        // carries the function as well as the reference, and the terminal leaves the choice to the
        // grammar.
        if (fEnd > p) {
            if (refEnd < fEnd) {
                refTerm = 0;
            } else if (refEnd == fEnd) {
                refTerm = kTermFunctionOrReference;
                e->function = function;
            } else {
                fEnd = p;
            }
        }
        // Against an operator a tie goes to the reference, unlike the tie with a function.
        if (refTerm && opEnd > p) {
            if (refEnd < opEnd)
                refTerm = 0;
            else
                opEnd = p;
        }
    }
    if (refTerm) {
        TObjAndRefDesc record;
        record.object = named ? named : receiverObject;
        // The user name's object already carries a reference to pass on; the receiver is merely
        // borrowed and needs one for the record.
        if (!named) receiverObject->AddRef();
        record.desc = d;
        AdoptReference(e, &record);
        input->SetPos(refEnd);
        return refTerm;
    }
    // The reference lost against a function or an operator, so the descriptor and the object
    // reference taken for it are given back here.
    Free(d);
    if (named) named->Release();
    if (opEnd > p) {
        e->opId = static_cast<uint8_t>(opId);
        e->variant = static_cast<uint8_t>(opVariant & 3);
        input->SetPos(opEnd);
        return opTerm;
    }
    if (fEnd > p) {
        e->function = function;
        // SYLK writes a function without parameter list with an empty pair of parentheses
        // (the printer does too): they belong to the name.
        int32_t openEnd = 0, closeEnd = 0;
        if (sylk && fTerm == kTermFunctionNoList && fEnd < inputEnd &&
            IsOperatorAt(fEnd, kOpIdOpenParen, &openEnd) && openEnd < inputEnd &&
            IsOperatorAt(openEnd, kOpIdCloseParen, &closeEnd) && closeEnd <= inputEnd)
            fEnd = closeEnd;
        input->SetPos(fEnd);
        return fTerm;
    }
    // An error is reported after operators and functions have had their chance, and only when it
    // lies behind the start, so that the token is not empty.
    if (errorAt > p) {
        input->SetPos(errorAt);
        return errorTerm;
    }
    input->SetPos(fallbackEnd);
    return fallbackTerm;
}

// ---- what the printer shares with the scanner ----

int CFormulaParser::CachedLanguage() {
    // Lets the printer ask for the operator table of the language in use, without a switch that
    // would delete cached parsers.
    return sCache.language;
}

// Tells whether a name can be written without quotes and read back as the same name. It is
// stricter than ReadName, since the first character must be a letter: Net sales passes, 2nd does
// not, and neither does a name with a double or trailing space.
bool CFormulaParser::ReadsAsPlainName(const std::u16string& name) {
    // A name the scanner takes as a number or leaves partly unread needs quotes.
    if (name.empty() || name.size() > CParser::kIdentifierMax || !IsFormulaLetter(name[0]))
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        // A space needs another character behind it that is no space; that character itself is
        // tested on the next turn. A leading space has already failed the test for a letter.
        if (IsFormulaLetter(c) || IsFormulaDigit(c) || IsNameMark(c)) continue;
        // Words are joined by single spaces.
        if (c == u' ' && i + 1 < name.size() && name[i + 1] != u' ') continue;
        return false;
    }
    return true;
}
