// Field codes to formulas: tokenizing, arguments, switches and pictures.
#include "extensions/wordio97/word97_fields.h"

#include "calc/formula/formula_parser.h"
#include "calc/parser/scanner_operator_table.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/scan_value_info.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/wordio97/module_entry.h"
#include "extensions/wordio97/word97_reader.h"
#include "extensions/wordio97/word_char_props.h"

#include <algorithm>

namespace Word97 {

namespace {

// The characters that mark a field in the text: its code stands between begin and separator, its
// last result between separator and end. A field without a result has no separator.
constexpr char16_t kBegin = 19;
constexpr char16_t kSeparator = 20;
constexpr char16_t kEnd = 21;
// Bounds the recursion of ConvertAt, so a deeply nested code fails to convert before it can use up
// the stack.
constexpr int kMaxNesting = 64;
constexpr int16_t kTextSize = 10; // points, for a size switch of 0 or below

// One of these takes the place of ^2 in the template of a symbol field; the switch \j selects the
// second.
constexpr const char16_t* kEncodingSymbol = u"-32768";
constexpr const char16_t* kEncodingShiftJis = u"-24319";
// The picture's place is filled with the picture as a text constant.
constexpr const char16_t* kFixedTemplate = u"FIXED(^1,^2)";
constexpr const char16_t* kGeneralPicture = u"GENERAL";
constexpr const char16_t* kSystemShortDate = u"SYSSHORTDATE";
// The colon stands in single quotes because that is how these pictures mark literal characters, as
// FlushLiteral does.
constexpr const char16_t* kTimeDefault = u"hh':'mm";
constexpr const char16_t* kAmPm = u"AM/PM";
// The day, month, year, hour, minute and second letters of the system's date pictures.
constexpr char16_t kPictureLetters[] = u"DMYhms";

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
int HexDigit(char16_t c) {
    if (IsDigit(c)) return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}
bool IsNumericType(int type) {
    return type == kFieldNumPages || type == kFieldPage || type == kFieldFormula ||
           type == kFieldMergeRec || type == kFieldMergeSeq;
}
bool IsTextWrappedType(int type) {
    return type == kFieldFileName || type == kFieldSymbol || type == kFieldMergeField;
}

std::u16string DecimalText(int64_t n) {
    const bool negative = n < 0;
    // Adding 1 before the negation keeps the smallest 64-bit number from overflowing, since its
    // positive counterpart does not fit in int64_t.
    uint64_t u = negative ? uint64_t(-(n + 1)) + 1 : uint64_t(n);
    std::u16string out;
    // The body runs at least once, so 0 gives "0" and not an empty text.
    do {
        out.insert(out.begin(), char16_t(u'0' + u % 10));
        u /= 10;
    } while (u);
    if (negative) out.insert(out.begin(), u'-');
    return out;
}

// Replaces the first "^k" of the template; false when it has none.
bool ReplaceParameter(std::u16string& text, int k, const std::u16string& by) {
    std::u16string parameter(1, u'^');
    parameter += DecimalText(k);
    const size_t at = text.find(parameter);
    if (at == std::u16string::npos) return false;
    text.replace(at, parameter.size(), by);
    return true;
}

std::u16string TrimTrailingSpaces(std::u16string s) {
    while (!s.empty() && s.back() == u' ')
        s.pop_back();
    return s;
}

// A switch's argument: the text after its letter, leading spaces dropped, and a quoted one
// without its first and last characters.
std::u16string SwitchArgument(const std::u16string& sw) {
    // Positions 0 and 1 are the backslash and the switch letter: from `\f "Symbol"` the answer is
    // Symbol. A lone opening quote gives an empty text.
    size_t at = 2;
    while (at < sw.size() && sw[at] == u' ')
        ++at;
    std::u16string arg = sw.substr(std::min(at, sw.size()));
    if (!arg.empty() && arg.front() == u'"')
        arg = arg.size() >= 2 ? arg.substr(1, arg.size() - 2) : u"";
    return arg;
}

// Writes pending literal characters in one pair of single quotes.
void FlushLiteral(std::u16string& out, std::u16string& literal) {
    if (literal.empty()) return;
    out += u'\'';
    out += literal;
    out += u'\'';
    literal.clear();
}

// A whole integer from the start of a text under the fixed conventions (a point as decimal
// separator), the fraction dropped; false without digits.
bool ReadInteger(const std::u16string& text, int64_t* value) {
    size_t at = 0;
    while (at < text.size() && text[at] == u' ')
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) negative = text[at++] == u'-';
    int64_t v = 0;
    bool digits = false;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        digits = true;
        // The cap at 2^40 lets any number of digits pass without overflow and is still far above
        // the values the callers accept as a character code.
        v = std::min<int64_t>(v * 10 + (text[at] - u'0'), int64_t{1} << 40);
    }
    *value = negative ? -v : v;
    return digits;
}

// The length of a nested field's text from its begin character at `at` to its matching end
// (inclusive), quotes respected; the rest of the code when it has no end.
size_t NestedLength(const std::u16string& code, size_t at) {
    // Counts begin and end characters, so inner fields are passed over whole. Marks inside quotes
    // do not count, and a backslash in quotes hides the next character, so an escaped quote does
    // not end the text.
    int open = 0;
    bool quoted = false;
    for (size_t i = at; i < code.size(); ++i) {
        const char16_t c = code[i];
        if (c == u'"')
            quoted = !quoted;
        else if (c == u'\\' && quoted)
            ++i;
        else if (!quoted && c == kBegin)
            ++open;
        else if (!quoted && c == kEnd && --open == 0)
            return i - at + 1;
    }
    return code.size() - at;
}

// A text constant for the compiled formulas: in their quotes, a quote inside doubled.
std::u16string QuotedText(const std::u16string& content, char16_t quote) {
    std::u16string out(1, quote);
    for (const char16_t c : content) {
        out += c;
        if (c == quote) out += c;
    }
    out += quote;
    return out;
}

// A formula written with commas between parameters and texts in double quotes (a backslash in
// them protects the next character), in the notation of the compiled formulas.
std::u16string LocalFormula(const std::u16string& text, char16_t listSeparator, char16_t quote) {
    // With a semicolon as list separator, `IF(^1,"a,b")` becomes `IF(^1;"a,b")`: the comma inside
    // the text is copied by the inner loop and never reaches the separator test. A text without a
    // closing quote runs to the end and still gets one from QuotedText.
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u',') {
            out += listSeparator;
        } else if (c == u'"') {
            std::u16string content;
            for (++i; i < text.size() && text[i] != u'"'; ++i) {
                if (text[i] == u'\\' && i + 1 < text.size()) ++i;
                content += text[i];
            }
            out += QuotedText(content, quote);
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

const std::u16string* TWord97FieldLists::Template(int type) const {
    for (const auto& [t, formula] : templates)
        if (t == type) return &formula;
    return nullptr;
}

// The answer is the entry's place in the list counted from kKeywordMergeFormat, so the order of
// the word list must agree with the order of the kKeyword constants. 0 means no match. An entry
// whose flag is set has to match in case too.
int TWord97FieldLists::KeywordIndex(const std::u16string& word) const {
    const CStr text(word.c_str());
    for (size_t i = 0; i < keywords.size(); ++i) {
        const CStr keyword(keywords[i].first.c_str());
        if (text.Equal(keyword, keywords[i].second ? 0 : kEqualIgnoreCase))
            return int(i) + kKeywordMergeFormat;
    }
    return 0;
}

// The two lists are laid out differently. In `templates` each text is a formula and its value the
// field type. In `words` the first text holds the date letters and its value their exact-case
// bits; the later ones are keywords, where a positive value asks for exact case.
std::shared_ptr<TWord97FieldLists> TWord97FieldLists::FromLists(TStringList& templates,
                                                                TStringList& words) {
    auto lists = std::make_shared<TWord97FieldLists>();
    for (int32_t i = 1; i <= templates.Count(); ++i) {
        CStr text;
        TValue value;
        templates.GetString(i, &text);
        templates.GetValue(i, &value);
        // An entry without a 16-bit value has no field type to be found by and is left out.
        if (value.Type() != kTypeInt16) continue;
        lists->templates.emplace_back(value.GetInt16(), text.ToUTF16());
    }
    for (int32_t i = 1; i <= words.Count(); ++i) {
        CStr text;
        TValue value;
        words.GetString(i, &text);
        words.GetValue(i, &value);
        const int16_t v = value.Type() == kTypeInt16 ? value.GetInt16() : 0;
        if (i == 1) {
            lists->dateLetters = text.ToUTF16().substr(0, 6);
            lists->exactLetters = uint16_t(v);
        } else {
            lists->keywords.emplace_back(text.ToUTF16(), v > 0);
        }
    }
    const TScanValueInfo& system = *TArithmetic::ApplScanInfo();
    // A separator of 0 means the system names none, and the default in the lists stays.
    if (system.decimalSeparator) lists->decimalSeparator = char16_t(system.decimalSeparator);
    if (system.thousandsSeparator) lists->thousandsSeparator = char16_t(system.thousandsSeparator);
    try {
        const TScannerOperatorTable* notation = CFormulaParser::GetOperatorTable(0, 0);
        CStr text;
        notation->TranslateBack(kOpIdParamSeparator, 0, &text);
        // Formulas are built one character at a time, so a separator or quote is taken over only
        // when it is exactly one character long.
        if (text.ToUTF16().size() == 1) lists->listSeparator = text.ToUTF16()[0];
        notation->TranslateBack(kOpIdQuote, 0, &text);
        if (text.ToUTF16().size() == 1) lists->textQuote = text.ToUTF16()[0];
    } catch (CException* e) {
        // Without the notation's table the formulas keep Word's separator and quotes.
        e->Release();
    }
    return lists;
}

std::shared_ptr<const TWord97FieldLists> TWord97FieldLists::FromModule(int16_t wordsList) {
    // No lists are built once the module has ended or when there are no templates, so callers have
    // to handle a null answer.
    if (Word97ModuleEnded()) return nullptr;
    TStringList templates(kFieldTemplateList, Word97ModuleDomain());
    TStringList words(wordsList, Word97ModuleDomain());
    if (templates.Count() == 0) return nullptr;
    return FromLists(templates, words);
}

// The table has to be sorted by cp, as the search is binary. `begin` and `end` receive indexes
// into the table, not positions, and keep their old values when the answer is false.
bool MatchField(const std::vector<TWordField>& table, int32_t beginCp, size_t* begin, size_t* end) {
    const auto at = std::lower_bound(table.begin(), table.end(), beginCp,
                                     [](const TWordField& f, int32_t cp) { return f.cp < cp; });
    if (at == table.end() || at->cp != beginCp || at->ch != kFieldChBegin) return false;
    const size_t i = size_t(at - table.begin());
    // Starts at 1 for the field itself; inner fields raise and lower it, so the end that brings it
    // to 0 is the matching one.
    int open = 1;
    for (size_t j = i + 1; j < table.size(); ++j) {
        if (table[j].ch == kFieldChBegin) {
            ++open;
        } else if (table[j].ch == kFieldChEnd && --open == 0) {
            *begin = i;
            *end = j;
            return true;
        }
    }
    return false;
}

namespace {

// Walks a picture: text in single quotes and a character after a backslash (Word's escape)
// are literal, and so is every character that `map` leaves, which otherwise answers how many
// characters it took and what they become. Each run of literals goes in one pair of quotes.
template <class TMap>
std::u16string ConvertPicture(const std::u16string& picture, TMap map) {
    std::u16string out, literal;
    bool quoted = false;
    for (size_t i = 0; i < picture.size(); ++i) {
        const char16_t c = picture[i];
        // Quotes of the picture only switch the state and are not copied; FlushLiteral sets new
        // ones. Neighbouring literals thus merge: `'a'b`, with b unknown to `map`, becomes `'ab'`.
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted || (c == u'\\' && i + 1 < picture.size())) {
            // Outside quotes the backslash is dropped and the character after it taken; inside
            // quotes a backslash is an ordinary character.
            literal += c == u'\\' && !quoted ? picture[++i] : c;
            continue;
        }
        std::u16string mapped;
        const size_t taken = map(i, &mapped);
        if (!taken) {
            literal += c;
            continue;
        }
        // Pending literals have to go out before the mapped text, or the two would change places.
        FlushLiteral(out, literal);
        out += mapped;
        // The loop adds the last step itself; AM/PM takes 5 characters, so 4 are skipped here.
        i += taken - 1;
    }
    FlushLiteral(out, literal);
    return out;
}

} // namespace

namespace {

// The argument at `at` (after spaces): a quoted text, in which a backslash takes the next
// character literally, or a word up to the next space. `at` moves past it.
std::u16string FieldArgument(const std::u16string& code, size_t* at) {
    size_t i = *at;
    while (i < code.size() && code[i] == u' ')
        ++i;
    std::u16string out;
    // The curly quotes 0x201C and 0x201D are accepted beside the straight one, since text typed in
    // Word often has them.
    if (i < code.size() && (code[i] == u'"' || code[i] == 0x201C)) {
        for (++i; i < code.size() && code[i] != u'"' && code[i] != 0x201D; ++i) {
            if (code[i] == u'\\' && i + 1 < code.size()) ++i;
            out.push_back(code[i]);
        }
        // Steps over the closing quote, which is missing when the code ends inside the text.
        if (i < code.size()) ++i;
    } else {
        for (; i < code.size() && code[i] != u' '; ++i)
            out.push_back(code[i]);
    }
    *at = i;
    return out;
}

// A text cut at its colons into levels, at most kMaxIndexEntryLevels of them (the last keeps
// the rest) and kMaxIndexEntryUnits characters in all; control characters go.
std::vector<std::u16string> IndexLevels(const std::u16string& text) {
    // Starts with one empty level, so there is always a last one to append to. "Animals:Cats"
    // gives two levels; the colon itself does not count towards the character limit, and once that
    // is reached further characters are dropped.
    std::vector<std::u16string> levels(1);
    size_t units = 0;
    for (const char16_t c : text) {
        if (c == u':' && levels.size() < kMaxIndexEntryLevels) {
            levels.emplace_back();
            continue;
        }
        if (c < u' ' || units >= kMaxIndexEntryUnits) continue;
        levels.back().push_back(c);
        ++units;
    }
    return levels;
}

} // namespace

// Reads a code such as `XE "Animals:Cats" \y "b:a"` into the levels Animals and Cats with the keys
// b and a. `*entry` is written only on success.
bool ParseIndexEntryField(const std::u16string& code, TWord97IndexEntry* entry) {
    size_t at = 0;
    const std::u16string keyword = FieldArgument(code, &at);
    // Setting bit 0x20 turns an ASCII capital into its small letter, so XE, Xe and xe all match.
    if (keyword.size() != 2 || (keyword[0] | 0x20) != u'x' || (keyword[1] | 0x20) != u'e')
        return false;
    TWord97IndexEntry read;
    read.levels = IndexLevels(FieldArgument(code, &at));
    while (at < code.size()) {
        const std::u16string word = FieldArgument(code, &at);
        // Words that are no two-character switch are passed over, as are switches without an
        // argument. FieldArgument moves on by at least one character each time, so the loop ends.
        if (word.size() != 2 || word[0] != u'\\') continue;
        const char16_t which = char16_t(word[1] | 0x20);
        // These take an argument: the sort key, the text in place of the page number, the
        // bookmark of a page range, the index's name.
        if (which == u'y' || which == u't' || which == u'r' || which == u'f') {
            // The argument is read for all four switches, even where it is not kept; otherwise its
            // text would be taken for the next word and could pass for a switch.
            const std::u16string argument = FieldArgument(code, &at);
            if (which == u'y') read.keys = IndexLevels(argument);
        }
    }
    // Only empty levels at the end go. One in the middle stays, because removing it would shift
    // the deeper levels up and away from their keys.
    auto trim = [](std::vector<std::u16string>& of) {
        while (!of.empty() && of.back().empty())
            of.pop_back();
    };
    trim(read.levels);
    trim(read.keys);
    if (read.levels.empty()) return false;
    // A key belongs to the level with the same index, so keys beyond the last level are cut. There
    // may be fewer keys than levels.
    read.keys.resize(std::min(read.keys.size(), read.levels.size()));
    *entry = std::move(read);
    return true;
}

std::u16string ConvertNumberPicture(const std::u16string& picture, char16_t decimal,
                                    char16_t thousands) {
    return ConvertPicture(picture, [&](size_t i, std::u16string* out) -> size_t {
        const char16_t c = picture[i];
        if (c == u'#' || c == u'x')
            *out = u"?";
        else if (c == u'0' || c == u'+' || c == u'-' || c == u';')
            *out = std::u16string(1, c);
        else if (c == decimal)
            *out = u".";
        else if (c == thousands)
            *out = u",";
        return out->empty() ? 0 : 1;
    });
}

std::u16string ConvertDatePicture(const std::u16string& picture, const std::u16string& letters,
                                  uint16_t exact) {
    return ConvertPicture(picture, [&](size_t i, std::u16string* out) -> size_t {
        // Tested before the letters, because the M in it would otherwise be read as a date letter.
        if (picture.compare(i, 5, kAmPm) == 0) {
            *out = kAmPm;
            return 5;
        }
        const char16_t c = picture[i];
        for (size_t k = 0; k < 6 && k < letters.size(); ++k) {
            const char16_t letter = letters[k];
            // Bit k of `exact` asks for the exact case of letter k; without it a small letter also
            // matches a capital in `letters`. With the letters DMYhms, `mm` would stop at the M of
            // the month; setting bit 1 lets it go on to the m of the minutes.
            const bool loose = !(exact & (1u << k)) && c >= u'a' && c <= u'z' && letter >= u'A' &&
                               letter <= u'Z' && c - u'a' == letter - u'A';
            if (c == letter || loose) {
                *out = std::u16string(1, kPictureLetters[k]);
                return 1;
            }
        }
        return 0;
    });
}

bool TWord97FieldConverter::Convert(int type, int32_t beginCp, const std::u16string& code,
                                    TWordCharProps& props, std::u16string* formula,
                                    std::u16string* picture) const {
    return ConvertAt(type, beginCp, code, props, formula, picture, 0);
}

// Splits the field code into argument tokens and switches, puts the tokens into the template of
// the field's type and then applies the format switches. `beginCp` is the position of the field's
// begin character, so code[p] stands at beginCp + 1 + p. `*formula` is written only on success,
// but a symbol field's switches may already have changed `props` when the answer is false.
bool TWord97FieldConverter::ConvertAt(int type, int32_t beginCp, const std::u16string& code,
                                      TWordCharProps& props, std::u16string* formula,
                                      std::u16string* picture, int depth) const {
    const std::u16string* found = lists.Template(type);
    if (!found || depth > kMaxNesting) return false;
    // The template is brought into the local notation before anything is put into it, so the
    // arguments, converted on their own below, are not converted twice.
    std::u16string result = LocalFormula(*found, lists.listSeparator, lists.textQuote);

    // The keyword: up to the first space or backslash, or a leading "=".
    size_t p = 0;
    while (p < code.size() && code[p] == u' ')
        ++p;
    if (p < code.size() && code[p] == u'=') {
        ++p;
    } else {
        while (p < code.size() && code[p] != u' ' && code[p] != u'\\')
            ++p;
    }

    std::vector<std::u16string> tokens;
    // These flags decide whether the next piece joins the last token or starts a new one. In `IF 5
    // + 3 > 7 "a" "b"` the + joins the 5 and the 3 joins the +, so the tokens are 5+3, >, 7, "a"
    // and "b", the five that an IF needs.
    bool operandEnded = false, operatorEnded = false;
    auto operand = [&](const std::u16string& text) {
        if (operatorEnded && !tokens.empty())
            tokens.back() += text;
        else
            tokens.push_back(text);
        operandEnded = true;
        operatorEnded = false;
    };
    auto fresh = [&](const std::u16string& text) {
        tokens.push_back(text);
        operandEnded = operatorEnded = false;
    };
    std::u16string switches;
    while (p < code.size()) {
        const char16_t c = code[p];
        if (c == u' ' || c == kSeparator || c == kEnd) {
            ++p;
        } else if (c == u'\\') {
            // The first backslash outside a quoted text ends the arguments; everything from there
            // on is read as switches.
            switches = code.substr(p);
            break;
        } else if (c == u'"') {
            size_t q = p + 1;
            while (q < code.size() && code[q] != u'"')
                q += code[q] == u'\\' ? 2 : 1;
            // The quote loop can step past the end after a last backslash, or stop there without a
            // closing quote; the limit covers both.
            q = std::min(q + 1, code.size());
            fresh(LocalFormula(code.substr(p, q - p), lists.listSeparator, lists.textQuote));
            p = q;
        } else if (c == u'0' && p + 2 < code.size() && code[p + 1] == u'x' &&
                   HexDigit(code[p + 2]) >= 0) {
            size_t q = p + 2;
            uint64_t value = 0;
            while (q < code.size() && HexDigit(code[q]) >= 0) {
                // The mask keeps the value from growing without bound before the length check
                // below. The low 32 bits are then read as a signed number, so 0xFFFFFFFF gives -1.
                value = (value << 4 | uint64_t(HexDigit(code[q]))) & 0xFFFFFFFFFFull;
                ++q;
            }
            if (q - p > kMaxHexToken) return false;
            operand(DecimalText(int32_t(uint32_t(value))));
            p = q;
        } else if (IsDigit(c)) {
            std::u16string number;
            bool comma = false;
            for (; p < code.size(); ++p) {
                const char16_t d = code[p];
                if (IsDigit(d))
                    number += d;
                else if (d == u'.' && !comma)
                    continue;
                else if (d == u',' && !comma) {
                    comma = true;
                    number += lists.decimalSeparator;
                } else
                    break;
            }
            operand(number);
        } else if (c == u'-' || c == u'+' || c == u'*' || c == u'/' || c == u'^' || c == u'%') {
            // A sign with no operand before it starts a token of its own, and the number after it
            // joins, so `-5` is one token. A percent sign closes its operand, which leaves a
            // following operator free to join.
            if (operandEnded && !tokens.empty())
                tokens.back() += c;
            else
                tokens.push_back(std::u16string(1, c));
            operandEnded = c == u'%';
            operatorEnded = c != u'%';
            ++p;
        } else if (c == u'=' || c == u'>' || c == u'<') {
            // Recognizes >=, <= and <> as one token; a comparison sign always stands apart from
            // its operands, so it can fill its own parameter.
            const bool two = p + 1 < code.size() && ((c != u'=' && code[p + 1] == u'=') ||
                                                     (c == u'<' && code[p + 1] == u'>'));
            fresh(code.substr(p, two ? 2 : 1));
            p += two ? 2 : 1;
        } else if (c == u'(' || c == u')') {
            // An opening bracket joins an operator and a closing one its operand. Otherwise the
            // bracket starts a token and acts like an operator, so that in `(5+3)` everything
            // gathers into one token.
            if ((c == u'(' && operatorEnded) || (c == u')' && operandEnded)) {
                if (tokens.empty()) tokens.emplace_back();
                tokens.back() += c;
            } else {
                tokens.push_back(std::u16string(1, c));
                operatorEnded = true;
                operandEnded = false;
            }
            ++p;
        } else if (c == kBegin) {
            const size_t length = NestedLength(code, p);
            const int32_t nestedCp = beginCp + int32_t(p) + 1;
            size_t b = 0, e = 0;
            // The nested field must be in the field table at exactly this position, because its
            // type comes from there and not from its keyword.
            if (!MatchField(table, nestedCp, &b, &e)) return false;
            // The code stops at the separator when there is one, so the nested field's old result
            // is not read as arguments. With begin at 100, separator at 110 and end at 115 the
            // code is the 9 characters from 101 to 109.
            const int32_t codeEnd =
                table[e - 1].ch == kFieldChSeparator && e - 1 > b ? table[e - 1].cp : table[e].cp;
            const size_t codeLength =
                std::min(size_t(std::max(codeEnd - nestedCp - 1, 0)), length > 0 ? length - 1 : 0);
            std::u16string nested;
            // The nested field works on a copy of the picture, which is then dropped: only its
            // formula enters the outer one.
            std::u16string nestedPicture = *picture;
            if (!ConvertAt(table[b].flt, nestedCp, code.substr(p + 1, codeLength), props, &nested,
                           &nestedPicture, depth + 1) ||
                nested.empty())
                return false;
            if (operatorEnded && !tokens.empty())
                tokens.back() += u"(" + nested + u")";
            else
                tokens.push_back(nested);
            operandEnded = true;
            operatorEnded = false;
            p += length;
        } else {
            // Any other word is taken up to and including the next space, so a function call
            // written without spaces stays one token.
            const size_t space = code.find(u' ', p);
            const size_t q = space == std::u16string::npos ? code.size() : space + 1;
            fresh(code.substr(p, q - p));
            p = q;
        }
    }

    // The switches, split at backslashes outside quotes.
    std::vector<std::u16string> switchTokens;
    {
        bool quoted = false;
        std::u16string current;
        for (size_t i = 0; i < switches.size(); ++i) {
            const char16_t c = switches[i];
            if (c == u'\\' && !quoted) {
                // A new backslash closes the switch before it: `\f "Symbol" \s 12` gives `\f
                // "Symbol"` and `\s 12`.
                if (!current.empty()) switchTokens.push_back(TrimTrailingSpaces(current));
                current = u"\\";
                continue;
            }
            if (c == u'"') quoted = !quoted;
            current += c;
            // Copies an escaped character along with its backslash, so that an escaped quote does
            // not switch the state.
            if (c == u'\\' && quoted && i + 1 < switches.size()) current += switches[++i];
        }
        if (!current.empty()) switchTokens.push_back(TrimTrailingSpaces(current));
    }
    auto letter = [](const std::u16string& sw) { return sw.size() > 1 ? sw[1] : char16_t(0); };

    const size_t n = tokens.size();
    // Fields such as a date or a page number need no argument and keep their template as it
    // stands; the types named here cannot do without one.
    if (n == 0) {
        if (type == kFieldIf || type == kFieldFormula || type == kFieldSymbol ||
            type == kFieldMergeField || type == kFieldCompare)
            return false;
    } else if (type == kFieldIf || type == kFieldCompare) {
        // An IF takes left side, comparison, right side and the two results; a comparison takes
        // only the first three.
        if (n != (type == kFieldIf ? 5u : 3u)) return false;
        for (size_t k = 0; k < n; ++k)
            if (tokens[k].empty() || !ReplaceParameter(result, int(k) + 1, tokens[k])) return false;
    } else if (type == kFieldFormula) {
        std::u16string joined;
        for (size_t k = 0; k < n; ++k)
            joined += (k ? u" " : u"") + tokens[k];
        if (!ReplaceParameter(result, 1, joined)) return false;
    } else if (type == kFieldSymbol) {
        if (n != 1) return false;
        const char16_t* encoding = kEncodingSymbol;
        // Starts from the font of the run; \f replaces it in `props` too, so the run is shown in
        // the font the character is looked up in.
        uint16_t font = props.ftcAscii;
        for (const std::u16string& sw : switchTokens) {
            const char16_t l = letter(sw);
            if (l == u'a' || l == u'u')
                encoding = kEncodingSymbol;
            else if (l == u'j')
                encoding = kEncodingShiftJis;
            else if (l == u'f' && fonts) {
                const uint16_t ftc = fonts->FindOrAddSymbolFont(SwitchArgument(sw));
                if (ftc != kNoFont) font = props.ftcAscii = ftc;
            } else if (l == u's') {
                int64_t size = 0;
                ReadInteger(SwitchArgument(sw), &size);
                const int16_t points = int16_t(size);
                // hps counts half points, so `\s 12` gives 24. A size that is missing, zero or
                // negative gives 20.
                props.hps = uint16_t(2 * (points <= 0 ? kTextSize : points));
            }
        }
        if (!ReplaceParameter(result, 2, encoding)) return false;
        int64_t number = 0;
        if (!ReadInteger(tokens[0], &number) || number == 0) return false;
        char16_t mapped = 0;
        // The font's own mapping is asked only for codes that fit one 16-bit character; without a
        // mapping the number is used as read.
        if (fonts && number > 0 && number <= 0xFFFF &&
            fonts->MapSymbol(font, char16_t(number), &mapped))
            number = mapped;
        if (!ReplaceParameter(result, 1, DecimalText(number))) return false;
    } else {
        // A merge field's name is not looked up: its result stays as text.
        return false;
    }

    // The format switches.
    std::u16string datePicture, numberPicture, letterPicture;
    const char16_t* wrapper = nullptr;
    // These defaults hold until a \@ switch brings a picture that is not empty.
    if (type == kFieldCreateDate || type == kFieldDate) datePicture = kSystemShortDate;
    if (type == kFieldTime) datePicture = kTimeDefault;
    // Switches are applied in order, so a later one of the same kind replaces an earlier one.
    for (const std::u16string& sw : switchTokens) {
        const char16_t l = letter(sw);
        if (l == u'#') {
            const std::u16string converted = ConvertNumberPicture(
                SwitchArgument(sw), lists.decimalSeparator, lists.thousandsSeparator);
            if (!converted.empty()) numberPicture = converted;
        } else if (l == u'@') {
            const std::u16string converted =
                ConvertDatePicture(SwitchArgument(sw), lists.dateLetters, lists.exactLetters);
            if (!converted.empty()) datePicture = converted;
        } else if (l == u'*') {
            std::u16string word = sw.substr(2);
            word.erase(0, word.find_first_not_of(u' ') == std::u16string::npos
                              ? word.size()
                              : word.find_first_not_of(u' '));
            switch (lists.KeywordIndex(word)) {
            case kKeywordUpper:
                wrapper = u"UPPER(^1)";
                break;
            case kKeywordLower:
                wrapper = u"LOWER(^1)";
                break;
            case kKeywordFirstCap:
            case kKeywordCaps:
                wrapper = u"PROPER(^1)";
                break;
            case kKeywordArabic:
                // For a number Arabic is the plain form, so it takes back the number picture, the
                // letters and the wrapper set by switches before it.
                if (IsNumericType(type)) {
                    numberPicture.clear();
                    letterPicture.clear();
                    wrapper = nullptr;
                }
                break;
            case kKeywordLowerLetters:
            case kKeywordUpperLetters:
                if (IsNumericType(type)) {
                    letterPicture = lists.KeywordIndex(word) == kKeywordLowerLetters ? u"x" : u"X";
                    wrapper = nullptr;
                }
                break;
            default:
                break;
            }
        }
    }
    *picture = !letterPicture.empty()   ? letterPicture
               : !numberPicture.empty() ? numberPicture
                                        : datePicture;
    // A case function works on text, so the number is first turned into text by FIXED. The picture
    // moves into the formula as its second argument and is cleared afterwards, since the result is
    // no longer a number to format.
    if (wrapper && IsNumericType(type)) {
        std::u16string fixed = LocalFormula(kFixedTemplate, lists.listSeparator, lists.textQuote);
        std::u16string shown;
        if (picture->empty()) {
            shown = kGeneralPicture;
        } else {
            bool quoted = false;
            for (const char16_t c : *picture) {
                if (c == u'\'') quoted = !quoted;
                shown += quoted      ? c
                         : c == u'.' ? lists.decimalSeparator
                         : c == u',' ? lists.thousandsSeparator
                                     : c;
            }
        }
        std::u16string wrapped = wrapper;
        if (!ReplaceParameter(fixed, 1, result) ||
            !ReplaceParameter(fixed, 2, QuotedText(shown, lists.textQuote)) ||
            !ReplaceParameter(wrapped, 1, fixed))
            return false;
        result = wrapped;
        picture->clear();
    } else if (wrapper && IsTextWrappedType(type)) {
        std::u16string wrapped = wrapper;
        if (!ReplaceParameter(wrapped, 1, result)) return false;
        result = wrapped;
        picture->clear();
    }
    *formula = result;
    return true;
}

} // namespace Word97
