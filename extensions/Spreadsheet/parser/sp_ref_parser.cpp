/*
 * Turns the text of a cell or range reference into coordinates, in A1 or R1C1 notation.
 * SpParseReferenceText picks the shared parser of the notation, sets its mode and runs it: DoScan
 * makes token codes of characters, DoAction gathers numbers, corners and absolute bits in the
 * semantic elements, and Accept copies them to the result. The text function then adds the
 * receiver's position to relative R1C1 parts, checks the bounds and orders the corners. The
 * parsers keep mode, default plane and result between calls, so the mode is set before each run
 * and the result copied right after it.
 */
#include "extensions/Spreadsheet/parser/sp_ref_parser.h"

#include "calc/parser/parse_table_format.h"
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/script_services.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/streams/temp_stream.h"
#include "extensions/Spreadsheet/module_entry.h"
#include "extensions/Spreadsheet/sp_module.h"
#include "extensions/Spreadsheet/sp_reference_desc.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Strings of list 5501.
constexpr int32_t kStrAlphabet = 2;
constexpr int32_t kStrFirstCharacterSet = 6;
// The English sets: column, row and plane letters, brackets, plus, minus, absolute mark and
// range separator; set 7 is read as well, set 8 is the one of restricted R1C1 texts.
constexpr char16_t kBuiltInSet[] = u"CRP[]+-$:";
// Must match kBuiltInSet position by position, because IsChar looks at the same index in both
// sets; the order is that of TSpRefChar.
constexpr char16_t kBuiltInLowerSet[] = u"crp[]+-$:";
// The order gives the column value: index plus one, so A is 1 and Z is 26.
constexpr char16_t kBuiltInAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr char16_t kBuiltInLowerAlphabet[] = u"abcdefghijklmnopqrstuvwxyz";

// A parse reads at most this many characters: longer references do not exist.
constexpr int32_t kMostReferenceChars = 256;
// Numbers and column letters of this or more are refused while they are read.
constexpr int32_t kNumberLimit = 16001;
// What a character that is no reference character is handed to the parser as when its own code
// could be taken for a token.
constexpr int kForeignCharacter = 255;

// Token codes of the A1 grammar.
enum : int {
    // These codes lie above kForeignCharacter, so a foreign character handed on by its own code is
    // never taken for one of them. Zero has a code apart from the digits 1 to 9.
    kA1Letter = 258,
    kA1Digit0 = 259,
    kA1Digit = 260,
    kA1Absolute = 261,
    kA1Separator = 262,
    kA1Open = 263,
    kA1Close = 264,
};
// Token codes of the R1C1 grammar.
enum : int {
    // The same numbers mean other tokens than in A1: 260 is a digit there and the row letter here.
    // Scanner and parse tables must therefore belong to the same notation.
    kRCDigit0 = 258,
    kRCDigit = 259,
    kRCRow = 260,
    kRCColumn = 261,
    kRCPlane = 262,
    kRCSeparator = 263,
    kRCOpen = 264,
    kRCClose = 265,
    kRCPlus = 266,
    kRCMinus = 267,
};

// The semantic element: a number or letter value, whether a number part is absolute, the
// absolute bits and the two corners.
struct TRefSemantics : TSemantics {
    int32_t number;
    // Bit 0x1 is the column, 0x2 the row and 0x4 the plane of the first corner; MakeRange puts the
    // second corner's bits three places higher.
    uint16_t absolute;
    // Used by the R1C1 grammar alone: set for a plain number, cleared for a bracketed offset, and
    // turned into an absolute bit once the letter of the part is known.
    bool partAbsolute;
    bool range;
    // Index 0 is the first corner, index 1 the second. Single parts and cells fill index 0 only;
    // MakeRange is what fills both.
    int32_t column[2];
    int32_t row[2];
    int32_t plane[2];
};

// The cast relies on the constructor having set elementSize to the size of TRefSemantics.
TRefSemantics* S(TSemantics* e) {
    return static_cast<TRefSemantics*>(e);
}

// Leaves the inherited scalar alone; DoScan resets that itself.
void ClearRecord(TRefSemantics* e) {
    e->number = 0;
    e->absolute = 0;
    e->partAbsolute = false;
    e->range = false;
    for (int i = 0; i < 2; ++i)
        e->column[i] = e->row[i] = e->plane[i] = 0;
}

// Appends one digit to a number in the given base: the letters AB give 1 * 26 + 2 = 28. 1600
// followed by 0 gives 16000 and passes, followed by 1 it gives 16001 and throws, which Run turns
// into a refused reference.
int32_t Grown(int32_t value, int32_t base, int32_t digit) {
    const int64_t n = int64_t{value} * base + digit;
    if (n >= kNumberLimit) ThrowError(kStatusSpRefNumberTooLarge);
    return static_cast<int32_t>(n);
}

// Copies the first corner of a part into the result, its bits joined.
void TakeCorner(TRefSemantics* to, const TRefSemantics* from, bool column, bool row, bool plane) {
    // Dimensions not asked for keep the value they have in the target, while the absolute bits are
    // joined whichever dimensions are taken.
    if (column) to->column[0] = from->column[0];
    if (row) to->row[0] = from->row[0];
    if (plane) to->plane[0] = from->plane[0];
    to->absolute |= from->absolute;
}

// A range of two parts' first corners; dimensions not taken are the whole-line mark.
void MakeRange(TRefSemantics* result, const TRefSemantics* first, const TRefSemantics* second,
               bool columns, bool rows, bool planes) {
    // First corner bits 0x3 (column and row) and second corner bits 0x2 (row) give 0x3 | 0x10 =
    // 0x13.
    const uint16_t bits =
        static_cast<uint16_t>((first->absolute & 7) | (second->absolute & 7) << 3);
    // All six values and the bits are read before anything is written, because the result is often
    // the same element as one or both of the parts.
    const int32_t c0 = columns ? first->column[0] : kSpWholeStart;
    const int32_t c1 = columns ? second->column[0] : kSpWholeStart;
    const int32_t r0 = rows ? first->row[0] : kSpWholeStart;
    const int32_t r1 = rows ? second->row[0] : kSpWholeStart;
    const int32_t p0 = planes ? first->plane[0] : kSpWholeStart;
    const int32_t p1 = planes ? second->plane[0] : kSpWholeStart;
    result->column[0] = c0;
    result->column[1] = c1;
    result->row[0] = r0;
    result->row[1] = r1;
    result->plane[0] = p0;
    result->plane[1] = p1;
    result->absolute = bits;
    result->range = true;
}

// Returns the owning pointer by reference, so that callers can fill, replace or empty the one
// holder.
std::unique_ptr<TSpRefParserA1>& SharedA1() {
    static std::unique_ptr<TSpRefParserA1> parser;
    return parser;
}

std::unique_ptr<TSpRefParserRC>& SharedRC() {
    static std::unique_ptr<TSpRefParserRC> parser;
    return parser;
}

int IndexIn(const std::u16string& text, char16_t c) {
    const size_t at = text.find(c);
    return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

} // namespace

// ---- characters ----

TSpRefCharacters TSpRefCharacters::BuiltIn() {
    // The third set is the capital one again, so with the built-in sets the restricted mode
    // refuses small letters.
    TSpRefCharacters c;
    c.sets[0] = kBuiltInSet;
    c.sets[1] = kBuiltInLowerSet;
    c.sets[2] = kBuiltInSet;
    c.alphabet = kBuiltInAlphabet;
    c.secondAlphabet = kBuiltInLowerAlphabet;
    return c;
}

TSpRefCharacters TSpRefCharacters::FromModule() {
    // Starting from the built-in sets gives every string that is missing or unusable its fallback.
    TSpRefCharacters c = BuiltIn();
    // Must come before the string list is made: the module domain is then only the end marker,
    // which is no domain to search.
    if (SpModuleEnded()) return c;
    TStringList strings(kSpStrListTitles, SpModuleDomain());
    for (int i = 0; i < 3; ++i) {
        CStr s;
        strings.GetString(kStrFirstCharacterSet + i, &s);
        const std::u16string text = s.ToUTF16();
        // Each set is judged alone: a string under nine characters leaves the built-in set in its
        // place, a longer one is cut to nine.
        if (text.size() >= kSpRefCharCount) c.sets[i] = text.substr(0, kSpRefCharCount);
    }
    std::u16string first, second;
    // The module object's alphabets go before the strings of the list, which serve only while
    // there is no such object.
    if (CSpModule::sSpModule) {
        first = CSpModule::sSpModule->ColumnAlphabet().ToUTF16();
        second = CSpModule::sSpModule->SecondTitleText().ToUTF16();
    } else {
        CStr a, b;
        strings.GetString(kStrAlphabet, &a);
        strings.GetString(kStrAlphabet + 1, &b);
        first = a.ToUTF16();
        second = b.ToUTF16();
    }
    // The two alphabets are replaced together or not at all. Equal lengths are needed because a
    // letter's value is its index in whichever alphabet holds it.
    if (!first.empty() && first.size() == second.size()) {
        c.alphabet = first;
        c.secondAlphabet = second;
    }
    return c;
}

// ---- the shared parser ----

TSpRefParser::TSpRefParser(const TSpRefCharacters& characters_, int16_t tables,
                           Sorvex::IItemRecord* parseTables, Sorvex::IItemRecord* tokenTable)
    : characters(characters_) {
    // The elements must have room for the fields added to TSemantics; every cast in S depends on
    // it.
    elementSize = sizeof(TRefSemantics);
    // Given tables count only as a pair; with just one of them both are loaded from the resources.
    if (parseTables && tokenTable) {
        SetParseTables(parseTables, tokenTable);
        return;
    }
    CDomain* domain = SpModuleEnded() ? nullptr : SpModuleDomain();
    RItem p(ParseTableFormat::kParseTablesType, tables, domain);
    RItem t(ParseTableFormat::kTokenTableType, tables, domain);
    // The ended check is needed besides the empty checks: the domain passed is then null, and a
    // null domain could find tables in the program's own resources. The throw leaves the shared
    // holder empty, so SpRefParserA1 and SpRefParserRC return null.
    if (SpModuleEnded() || p.IsEmpty() || t.IsEmpty()) ThrowError(kStatusParseNoTables);
    SetParseTables(p.Record(), t.Record());
}

TSpRefParser::~TSpRefParser() = default;

// Gives 0 for a position outside the set, which IsChar in turn never matches.
char16_t TSpRefParser::Char(int position, bool set8) const {
    const std::u16string& set = characters.sets[set8 ? 2 : 0];
    return position >= 0 && position < static_cast<int>(set.size())
               ? set[static_cast<size_t>(position)]
               : 0;
}

bool TSpRefParser::IsChar(char16_t c, int position) const {
    if (c == 0) return false;
    const auto at = static_cast<size_t>(position);
    // In restricted mode only the third set counts; otherwise a character may come from either of
    // the first two, so capitals and small letters can be mixed.
    if (mode & kSpParseSet8Only)
        return characters.sets[2].size() > at && characters.sets[2][at] == c;
    for (int i = 0; i < 2; ++i)
        if (characters.sets[i].size() > at && characters.sets[i][at] == c) return true;
    return false;
}

// Without this reset a parse that accepts nothing would report the reference of the parse before.
// Mode and default plane are not touched, since they are set ahead of the parse.
void TSpRefParser::InitParser() {
    status = 2;
    matched = 0;
    result = TSpRefResult();
}

int TSpRefParser::DoScan(TSemantics* token, TLineDesc*, CStr*) {
    ClearRecord(S(token));
    token->scalar = 0;
    if (EndOfInput()) return 0;
    const char16_t c = input->ReadUnicode();
    int32_t value = 0;
    const int code = ScanChar(c, &value);
    // A foreign character below 255 keeps its own code, such as 40 for an opening parenthesis; all
    // others become 255, so none reaches the token codes from 258 on.
    if (code == 0) return c < kForeignCharacter ? c : kForeignCharacter;
    // The value goes into both fields because some rules read the scalar of a token and others the
    // number of an element.
    token->scalar = static_cast<uintptr_t>(value);
    S(token)->number = value;
    return code;
}

// Status 1 records how far the text matched but leaves the corners unset, so the result may be
// read only after status 0. MatchedChars is halved to get from bytes to 16-bit units.
void TSpRefParser::Accept(TSemantics* top, int newStatus) {
    const TRefSemantics* r = S(top);
    status = newStatus;
    matched = static_cast<int32_t>(MatchedChars() / 2);
    if (newStatus != 0) return;
    result.range = r->range;
    result.absolute = r->absolute;
    for (int i = 0; i < 2; ++i) {
        result.column[i] = r->column[i];
        result.row[i] = r->row[i];
        result.plane[i] = r->plane[i];
    }
}

int TSpRefParser::Run(TStream* text, int32_t plane, bool planeAbsolute, int32_t* matchedOut) {
    defaultPlane = plane;
    // Only the first corner's plane bit is needed here; in a range MakeRange moves the second
    // corner's to 0x20.
    defaultPlaneBit = planeAbsolute ? 4 : 0;
    TTempStream code;
    try {
        Parse(text, &code);
    } catch (CException* e) {
        // A syntax error behind the reference ends the parse; what was accepted stands. A
        // number too large for the sheet refuses the reference.
        const auto* error = dynamic_cast<CErrorException*>(e);
        // The code is read before the release, as error points to the same exception object. This
        // one error also overrides a shorter reference accepted earlier, where any other error
        // lets it stand.
        const bool tooLarge = error && error->ErrorCode() == kStatusSpRefNumberTooLarge;
        e->Release();
        if (tooLarge) {
            status = 1;
            matched = 0;
        }
    }
    if (matchedOut) *matchedOut = matched;
    return status;
}

// ---- A1 ----

TSpRefParserA1::TSpRefParserA1(const TSpRefCharacters& c, Sorvex::IItemRecord* parseTables,
                               Sorvex::IItemRecord* tokenTable)
    : TSpRefParser(c, kSpA1ParseTables, parseTables, tokenTable) {}

// Letters are tried first, so a character found in an alphabet is never read as a mark. Either
// alphabet gives the same value: C and c are both 3. Marks carry the value 0.
int TSpRefParserA1::ScanChar(char16_t c, int32_t* value) const {
    *value = 0;
    int at = IndexIn(characters.alphabet, c);
    if (at < 0) at = IndexIn(characters.secondAlphabet, c);
    if (at >= 0) {
        *value = at + 1;
        return kA1Letter;
    }
    const int digit = TArithmetic::UnicodeToDigit(c);
    if (digit == 0) return kA1Digit0;
    if (digit > 0) {
        *value = digit;
        return kA1Digit;
    }
    if (IsChar(c, kSpRefCharAbsolute)) return kA1Absolute;
    if (IsChar(c, kSpRefCharSeparator)) return kA1Separator;
    if (IsChar(c, kSpRefCharOpen)) return kA1Open;
    if (IsChar(c, kSpRefCharClose)) return kA1Close;
    return 0;
}

// The cases are rule numbers of the A1 grammar and must stay in step with its tables. t is the
// last element of the rule and first its first, where the outcome is left; for a rule of one
// element the two are the same.
void TSpRefParserA1::DoAction(int rule, int length, TSemantics* top) {
    TRefSemantics* t = S(top);
    TRefSemantics* first = S(Element(top, length > 0 ? length - 1 : 0));
    switch (rule) {
    case 3:
    case 4:
    case 5:
    case 7:
        t->number = static_cast<int32_t>(top->scalar);
        break;
    case 6:
        // Appends a decimal digit: 1 followed by 2 becomes 1 * 10 + 2 = 12.
        first->number = Grown(first->number, 10, t->number);
        break;
    case 8:
        first->number = Grown(first->number, 26, static_cast<int32_t>(top->scalar));
        break;
    case 9:
    case 10:
        first->row[0] = t->number;
        // Assigned, not joined, since this starts a new part and must drop bits left in the
        // element. Rule 10 is the form with the absolute mark.
        first->absolute = rule == 10 ? 0x2 : 0;
        break;
    case 11:
    case 12:
        first->column[0] = t->number;
        first->absolute = rule == 12 ? 0x1 : 0;
        break;
    case 14:
    case 15:
        // The plane number is the element below the top, because one more element closes the
        // prefix.
        first->plane[0] = S(Element(top, 1))->number;
        first->absolute = rule == 15 ? 0x4 : 0;
        break;
    case 13:
        // Joins the row to the column part already in first: with both marked the bits become 0x1
        // | 0x2 = 0x3.
        first->row[0] = t->row[0];
        first->absolute |= t->absolute;
        break;
    case 17:
    case 19:
    case 21:
        // No plane was written, so the one given to Run is filled in, with its absolute bit.
        t->plane[0] = defaultPlane;
        t->absolute |= defaultPlaneBit;
        break;
    case 18:
    case 20:
    case 22:
        // Rule 20 takes only the row, rule 22 only the column, rule 18 both. The plane is not
        // taken, as first already holds the one from the prefix.
        TakeCorner(first, t, rule != 20, rule != 22, false);
        break;
    case 23:
        t->range = false;
        break;
    case 24:
        // Rows alone: the columns get the whole-line mark at both corners, so a text such as 2:5
        // covers every column.
        MakeRange(first, first, t, false, true, true);
        break;
    case 25:
        MakeRange(first, first, t, true, false, true);
        break;
    case 26:
        MakeRange(first, first, t, true, true, true);
        break;
    case 27:
        // Cells without a plane: the corners are the top and the element two below it, with the
        // separator between them, and the planes get the whole-line mark.
        MakeRange(first, S(Element(top, 2)), t, true, true, false);
        break;
    case 28:
        MakeRange(first, first, t, false, false, true);
        break;
    case 29:
        MakeRange(first, S(Element(top, 2)), t, false, true, false);
        break;
    case 30:
        MakeRange(first, S(Element(top, 2)), t, true, false, false);
        break;
    case 31:
        Accept(top, 0);
        break;
    case 44:
        Accept(top, 1);
        break;
    default:
        break;
    }
}

// ---- R1C1 ----

TSpRefParserRC::TSpRefParserRC(const TSpRefCharacters& c, Sorvex::IItemRecord* parseTables,
                               Sorvex::IItemRecord* tokenTable)
    : TSpRefParser(c, kSpRCParseTables, parseTables, tokenTable) {}

// Letters count here only as row, column or plane marks. Where a set repeats a character, the test
// that comes first decides.
int TSpRefParserRC::ScanChar(char16_t c, int32_t* value) const {
    *value = 0;
    const int digit = TArithmetic::UnicodeToDigit(c);
    if (digit == 0) return kRCDigit0;
    if (digit > 0) {
        *value = digit;
        return kRCDigit;
    }
    if (IsChar(c, kSpRefCharRow)) return kRCRow;
    if (IsChar(c, kSpRefCharColumn)) return kRCColumn;
    if (IsChar(c, kSpRefCharPlane)) return kRCPlane;
    if (IsChar(c, kSpRefCharSeparator)) return kRCSeparator;
    if (IsChar(c, kSpRefCharOpen)) return kRCOpen;
    if (IsChar(c, kSpRefCharClose)) return kRCClose;
    if (IsChar(c, kSpRefCharPlus)) return kRCPlus;
    if (IsChar(c, kSpRefCharMinus)) return kRCMinus;
    return 0;
}

void TSpRefParserRC::DoAction(int rule, int length, TSemantics* top) {
    TRefSemantics* t = S(top);
    TRefSemantics* first = S(Element(top, length > 0 ? length - 1 : 0));
    switch (rule) {
    case 3:
    case 4:
    case 5:
    case 7:
        // Only rules 3 and 4 take the value from the token; for 5 and 7 the element already holds
        // its number.
        if (rule == 3 || rule == 4) t->number = static_cast<int32_t>(top->scalar);
        break;
    case 6:
    case 8:
        first->number = Grown(first->number, 10, t->number);
        break;
    case 10:
        // A number without brackets names a line itself, while the bracketed forms below are
        // offsets.
        t->partAbsolute = true;
        break;
    case 11:
    case 13:
        first->number = S(Element(top, 1))->number;
        first->partAbsolute = false;
        break;
    case 12:
        // The grammar reads the sign apart from the digits, so [-2] arrives as 2 and is negated
        // here.
        first->number = -S(Element(top, 1))->number;
        first->partAbsolute = false;
        break;
    case 14:
    case 15:
    case 17: {
        // An empty number part (a cleared element) is the formula's own line.
        const int32_t number = t->number;
        const bool absolute = t->partAbsolute;
        const uint16_t bit = rule == 14 ? 0x2 : rule == 15 ? 0x1 : 0x4;
        // Number and mark were copied first because first can be the same element as t. An empty
        // part leaves 0 and no absolute bit, an offset of 0, which later becomes the receiver's
        // own line.
        ClearRecord(first);
        if (rule == 14) first->row[0] = number;
        if (rule == 15) first->column[0] = number;
        if (rule == 17) first->plane[0] = number;
        first->absolute = absolute ? bit : 0;
        break;
    }
    case 16:
        first->column[0] = t->column[0];
        first->absolute |= t->absolute;
        break;
    case 19:
    case 21:
    case 23:
        // With a receiver the default is plane 0 without an absolute bit, an offset that later
        // becomes the receiver's plane.
        t->plane[0] = defaultPlane;
        t->absolute |= defaultPlaneBit;
        break;
    case 20:
    case 22:
    case 24:
        TakeCorner(first, t, rule != 20, rule != 22, false);
        break;
    case 25:
        t->range = false;
        break;
    case 26:
        // A single row such as R3 is already a range: the same part serves as both corners and the
        // columns get the whole-line mark. Rules 28, 32, 34 and 36 do the same for other single
        // parts.
        MakeRange(t, t, t, false, true, true);
        break;
    case 27:
        MakeRange(first, first, t, false, true, true);
        break;
    case 28:
        MakeRange(t, t, t, true, false, true);
        break;
    case 29:
        MakeRange(first, first, t, true, false, true);
        break;
    case 30:
        MakeRange(first, first, t, true, true, true);
        break;
    case 31:
        MakeRange(first, S(Element(top, 2)), t, true, true, false);
        break;
    case 32:
        MakeRange(t, t, t, false, false, true);
        break;
    case 33:
        MakeRange(first, first, t, false, false, true);
        break;
    case 34:
        MakeRange(first, t, t, false, true, false);
        break;
    case 35:
        MakeRange(first, S(Element(top, 2)), t, false, true, false);
        break;
    case 36:
        MakeRange(first, t, t, true, false, false);
        break;
    case 37:
        MakeRange(first, S(Element(top, 2)), t, true, false, false);
        break;
    case 38:
        Accept(top, 0);
        break;
    case 48:
        Accept(top, 1);
        break;
    default:
        break;
    }
}

// ---- the shared instances ----

TSpRefParserA1* SpRefParserA1() {
    // A failed build is swallowed and leaves the holder empty: the caller gets null, and the next
    // call tries again.
    auto& p = SharedA1();
    if (!p) {
        try {
            p = std::make_unique<TSpRefParserA1>(TSpRefCharacters::FromModule());
        } catch (CException* e) {
            e->Release();
        }
    }
    return p.get();
}

TSpRefParserRC* SpRefParserRC() {
    auto& p = SharedRC();
    if (!p) {
        try {
            p = std::make_unique<TSpRefParserRC>(TSpRefCharacters::FromModule());
        } catch (CException* e) {
            e->Release();
        }
    }
    return p.get();
}

// The parsers held before are deleted, so pointers got from SpRefParserA1 or SpRefParserRC become
// invalid. A parser already installed must not be passed again, as it would be deleted while still
// being held.
void SpInstallRefParsers(TSpRefParserA1* a1, TSpRefParserRC* rc) {
    SharedA1().reset(a1);
    SharedRC().reset(rc);
}

// Not final: the next request for a parser builds a new one, reading the character sets again.
void SpFreeRefParsers() {
    SpInstallRefParsers(nullptr, nullptr);
}

// ---- parsing a reference ----

namespace {

// Puts the corners in order: reversed corners with equal marks are exchanged whole, else each
// dimension whose marks agree.
void OrderCorners(TSpRefResult* r) {
    // Whole-line dimensions hold the same mark at both corners and so are never exchanged.
    int32_t* first[3] = {&r->column[0], &r->row[0], &r->plane[0]};
    int32_t* second[3] = {&r->column[1], &r->row[1], &r->plane[1]};
    const uint16_t a = r->absolute & 7, b = (r->absolute >> 3) & 7;
    bool after = false, before = false;
    for (int d = 0; d < 3; ++d) {
        after |= *second[d] > *first[d];
        before |= *second[d] < *first[d];
    }
    // Every differing dimension runs backwards and the marks are equal, so the bits stay right
    // after the exchange.
    if (!after && before && a == b) {
        for (int d = 0; d < 3; ++d)
            std::swap(*first[d], *second[d]);
        return;
    }
    // C2:A5 with equal marks exchanges only the columns and becomes A2:C5. A dimension marked
    // absolute at one corner only stays reversed, since its bits would otherwise belong to the
    // wrong value.
    for (int d = 0; d < 3; ++d) {
        const uint16_t bitA = a & (1u << d), bitB = b & (1u << d);
        if (*second[d] < *first[d] && bitA == bitB) std::swap(*first[d], *second[d]);
    }
}

} // namespace

int32_t SpParseReferenceText(uint16_t parseFlags, const std::u16string& text, T3DCoords* cell,
                             T3DRange* range, const T3DCoords* receiver, uint16_t* flags,
                             int32_t* consumed) {
    if (consumed) *consumed = 0;
    TSpRefParser* parser = nullptr;
    int32_t plane = 0;
    bool planeAbsolute = false;
    if (parseFlags & kSpParseRC) {
        // The parser is shared, so the mode is set at every call; else the one of the last caller
        // would stay in force.
        TSpRefParserRC* rc = SpRefParserRC();
        if (rc) rc->SetMode(parseFlags);
        parser = rc;
        // Without a receiver an offset could not be resolved, so the missing plane becomes plane 1
        // and absolute.
        if (!receiver) {
            plane = 1;
            planeAbsolute = true;
        }
    } else {
        TSpRefParserA1* a1 = SpRefParserA1();
        // The restricted flag belongs to R1C1 and is taken out here, or IsChar would look for the
        // A1 marks in the third set alone.
        if (a1) a1->SetMode(static_cast<uint16_t>(parseFlags & ~kSpParseSet8Only));
        parser = a1;
        plane = receiver ? receiver->plane : 1;
        planeAbsolute = !receiver;
    }
    if (!parser || text.empty()) return kStatusSpNoReference;
    // A longer text is cut, not refused: a reference at its start is still read. The stream length
    // is in bytes, hence the doubling.
    const auto length = static_cast<int32_t>(std::min<size_t>(text.size(), kMostReferenceChars));
    TPtrStream in(text.data(), length * 2);
    in.SetEncoding(kEncodingUnicode);
    int32_t matched = 0;
    const int status = parser->Run(&in, plane, planeAbsolute, &matched);
    if (status == 2) return kStatusSpNoReference;
    if (status == 1) return kStatusSpBadReference;
    // A copy, because the changes below must not reach the shared parser, whose next run resets
    // its own result.
    TSpRefResult r = parser->Result();
    if (!r.range) {
        // A cell is doubled into both corners, bits included, so the steps below need not tell it
        // from a range.
        r.column[1] = r.column[0];
        r.row[1] = r.row[0];
        r.plane[1] = r.plane[0];
        r.absolute = static_cast<uint16_t>((r.absolute & 7) | (r.absolute & 7) << 3);
    }
    if (parseFlags & kSpParseRC) {
        const uint16_t bits[2][3] = {{0x1, 0x2, 0x4}, {0x8, 0x10, 0x20}};
        for (int corner = 0; corner < 2; ++corner) {
            int32_t* values[3] = {&r.column[corner], &r.row[corner], &r.plane[corner]};
            for (int d = 0; d < 3; ++d) {
                // Whole-line marks and absolute values are final; the rest are offsets. With the
                // receiver in row 10, R[-2] becomes row 8. The A1 parser delivers real positions
                // even for relative parts, so this is done for R1C1 only.
                if (*values[d] == kSpWholeStart || (r.absolute & bits[corner][d])) continue;
                if (!receiver) return kStatusSpBadReference;
                const int16_t own = d == 0   ? receiver->col
                                    : d == 1 ? receiver->row
                                             : receiver->plane;
                *values[d] += own;
            }
        }
    }
    // Checked after the offsets are added, as a small offset can still leave the sheet, and before
    // the values are narrowed to 16 bits.
    for (int corner = 0; corner < 2; ++corner)
        for (const int32_t v : {r.column[corner], r.row[corner], r.plane[corner]})
            if (v != kSpWholeStart && (v < kSpFirstLine || v > kSpLastLine))
                return kStatusSpBadReference;
    // The corners can be compared only now that both are positions and no longer offsets.
    if (r.range) OrderCorners(&r);
    // Bits the caller already had in *flags stay set, so it must start at 0 to see those of this
    // reference alone. A cell reports just the first corner's three.
    if (flags) *flags |= r.range ? r.absolute : static_cast<uint16_t>(r.absolute & 7);
    if (consumed) *consumed = matched;
    if (!r.range) {
        if (cell)
            *cell = T3DCoords(static_cast<int16_t>(r.column[0]), static_cast<int16_t>(r.row[0]),
                              static_cast<int16_t>(r.plane[0]));
        return kSpRefKindCell;
    }
    // Rows 2 to 5 are stored as start 2 and end 6; a whole-line dimension gets the end 0.
    if (range) {
        const auto end = [](int32_t start, int32_t last) {
            return static_cast<int16_t>(start == kSpWholeStart ? 0 : last + 1);
        };
        *range = T3DRange::Of(static_cast<int16_t>(r.column[0]), static_cast<int16_t>(r.row[0]),
                              static_cast<int16_t>(r.plane[0]), end(r.column[0], r.column[1]),
                              end(r.row[0], r.row[1]), end(r.plane[0], r.plane[1]));
    }
    return kSpRefKindRange;
}

int32_t SpParseReference(uint16_t parseFlags, TStream* text, T3DCoords* cell, T3DRange* range,
                         const T3DCoords* receiver, uint16_t* flags) {
    if (!text) return kStatusSpNoReference;
    const int32_t start = text->GetPos();
    std::u16string chars;
    while (text->GetPos() < text->EoF() &&
           static_cast<int32_t>(chars.size()) < kMostReferenceChars) {
        const int32_t at = text->GetPos();
        const char16_t c = text->ReadUnicode();
        // Ends the loop when a read does not move the stream, which would otherwise repeat the
        // same character up to the limit.
        if (text->GetPos() == at) break;
        chars.push_back(c);
    }
    // The copy read ahead of the reference, so the stream goes back first; on failure it simply
    // stays there.
    text->SetPos(start);
    int32_t consumed = 0;
    const int32_t kind =
        SpParseReferenceText(parseFlags, chars, cell, range, receiver, flags, &consumed);
    // The stream is moved on by reading the matched characters again, because the count is in
    // characters and not in bytes of the stream.
    if (kind == kSpRefKindCell || kind == kSpRefKindRange)
        for (int32_t i = 0; i < consumed; ++i)
            text->ReadUnicode();
    return kind;
}

int32_t ReadRangeFromTokenStream(CObject* object, uint16_t parseFlags, const CStr& text,
                                 TToken* token, const uint16_t* secondFlags) {
    const std::u16string chars = text.ToUTF16();
    const auto whole = static_cast<int32_t>(chars.size());
    // Reads without a receiver, so an R1C1 text with offsets is refused and a missing plane
    // becomes plane 1.
    const auto read = [&](uint16_t flags, T3DRange* range, int32_t* consumed) {
        T3DCoords cell;
        const int32_t kind =
            SpParseReferenceText(flags, chars, &cell, range, nullptr, nullptr, consumed);
        if (kind == kSpRefKindCell) *range = cell;
        return kind;
    };
    T3DRange range;
    int32_t consumed = 0;
    int32_t kind = read(parseFlags, &range, &consumed);
    // Finding a reference is not enough: one that ends before the text does gives the second flags
    // their try.
    const bool done = (kind == kSpRefKindCell || kind == kSpRefKindRange) && consumed == whole;
    if (!done && secondFlags && *secondFlags != parseFlags) {
        T3DRange other;
        int32_t otherConsumed = 0;
        const int32_t otherKind = read(*secondFlags, &other, &otherConsumed);
        // The second reading replaces the first only when it covers the whole text; otherwise the
        // first stands, even if it covered just the beginning.
        if ((otherKind == kSpRefKindCell || otherKind == kSpRefKindRange) &&
            otherConsumed == whole) {
            kind = otherKind;
            range = other;
        }
    }
    if (kind != kSpRefKindCell && kind != kSpRefKindRange) return kStatusSpNotARange;
    range.ValidateColRow();
    // Without a token the call only tells whether the text starts with a reference.
    if (token) {
        // The token keeps the part code it is given (a counted value).
        auto* part = new TValue(static_cast<uint32_t>(kind), &range, sizeof range, false);
        token->SetToken(object, part);
        // Gives up the count from creation; the token holds the part from here on.
        part->Release();
    }
    return 0;
}
