/*
 * Compiles resource source text into one binary resource file, in two stages. ParseSource gives
 * each source a parser of its own, which splits every line into words, passes them to the line
 * handler for the open resource's type, and at "end" joins what the handlers gathered into that
 * resource's bytes. WriteResourceFile then sorts the resources of every module together, refuses
 * duplicates and excess counts, and lays out a header, a type table, the resource tables and the
 * data. Problems go as text into a list the caller owns, and parsing carries on after a bad line,
 * so the boolean results decide whether the output may be used.
 */
#include "tools/rescomp/resource_compiler.h"

#include "calc/functions/function_aliases.h"
#include "calc/functions/function_group_desc.h"
#include "core/kernel/handle.h"
#include "core/kernel/resource_spec.h"
#include "core/resources/code_texts.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "desktop/resources/resource_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace ResComp {

namespace {

// The encoding word written before UTF-16 text in each layout here that names an encoding.
constexpr uint16_t kEncodingUTF16 = uint16_t(kStrEncodingUTF16);
// The most bytes a file embedded in a resource may bring.
constexpr size_t kLargestResourceBytes = size_t{1} << 24;
constexpr int64_t kLargestStringBytes = 0x7FFF; // a string list's two-byte length

// Error texts, note count texts and OLE result texts share one layout: lines of code, level and
// text.
bool IsCodeTextType(uint32_t type) {
    // Parse uses this to choose the line handler and FinishResource to choose the layout, so a
    // type added here gets both at once.
    return type == kResTypeErrorTexts || type == kResTypeNoteCountTexts ||
           type == kResTypeOleResultTexts;
}

// Stored integers are little-endian whatever machine runs the tool: 0x1234 becomes 34 12. Only the
// packed lengths of PutPacked and the string list lengths put the high byte first.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
// Overwrites four bytes that must already exist; it never grows the vector. It fills in offsets
// and lengths that are known only after the space for them was laid out.
void SetU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}
// Evenness is measured from `from`, not from the start of the vector, so a part can be padded
// relative to its own beginning.
void PadEven(std::vector<uint8_t>& out, size_t from) {
    if ((out.size() - from) & 1) out.push_back(0);
}

// The packed unsigned number of stored data: one byte below 0x80, two with the first
// 0x80-0xBF up to 0x3FFF, else four with the first 0xC0-0xFE; most significant byte first.
void PutPacked(std::vector<uint8_t>& out, uint32_t v) {
    // For example 5 gives 05, 300 (0x12C) gives 81 2C, and 0x4000 gives C0 00 40 00. The top two
    // bits of the first byte tell a reader the width, so the value must leave them free: the
    // four-byte form has room for 30 bits at most.
    if (v < 0x80) {
        out.push_back(uint8_t(v));
    } else if (v <= 0x3FFF) {
        out.push_back(uint8_t(0x80 | (v >> 8)));
        out.push_back(uint8_t(v));
    } else {
        out.push_back(uint8_t(0xC0 | (v >> 24)));
        out.push_back(uint8_t(v >> 16));
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    }
}

// UTF-8 to UTF-16; false for malformed text.
bool ToUTF16(const std::string& s, std::u16string* out) {
    out->clear();
    for (size_t i = 0; i < s.size();) {
        const uint8_t b = uint8_t(s[i]);
        uint32_t cp;
        int n;
        // The lead byte's high bits give the sequence length n, and the mask keeps its payload
        // bits. A continuation byte (10xxxxxx) in the lead position matches no case and is
        // refused.
        if (b < 0x80)
            cp = b, n = 1;
        else if ((b & 0xE0) == 0xC0)
            cp = b & 0x1F, n = 2;
        else if ((b & 0xF0) == 0xE0)
            cp = b & 0x0F, n = 3;
        else if ((b & 0xF8) == 0xF0)
            cp = b & 0x07, n = 4;
        else
            return false;
        // Checked before the loop reads the continuation bytes, so a sequence cut off by the end
        // of the text is refused and not read past.
        if (i + n > s.size()) return false;
        for (int k = 1; k < n; ++k) {
            const uint8_t c = uint8_t(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        i += n;
        // Surrogate code points are not characters in UTF-8, and letting one through would put
        // half a pair into the UTF-16 text.
        if (cp >= 0x110000 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp >= 0x10000) {
            // Above U+FFFF the 20 bits left after the subtraction are split over two units:
            // U+1F600 leaves 0xF600, whose high ten bits 0x3D give D83D and low ten bits 0x200
            // give DE00.
            cp -= 0x10000;
            out->push_back(char16_t(0xD800 | (cp >> 10)));
            out->push_back(char16_t(0xDC00 | (cp & 0x3FF)));
        } else {
            out->push_back(char16_t(cp));
        }
    }
    return true;
}

void PutUTF16(std::vector<uint8_t>& out, const std::u16string& text) {
    for (char16_t c : text)
        PutU16(out, uint16_t(c));
}

// One line split into words: bare words, 'type' codes and "strings" (with escapes undone).
struct TWord {
    // The kind keeps a quoted "end" or "flags" apart from the bare keyword, so handlers test it
    // along with the text.
    enum Kind { kBare, kCode, kString } kind;
    std::string text;
};

// Reads one source from start to end. The members below hold the state of a single open resource
// and are reset when the next "resource" line is accepted; only the file name, the error list and
// the line counter last for the whole source.
class TParser {
public:
    // The error list is borrowed: it must outlive the parser, and messages are added after those
    // already there.
    TParser(const std::string& f, std::vector<std::string>* e) : file(f), errors(e) {}

    bool Parse(const std::string& text, std::vector<TResource>* out);

private:
    // Returns false in every case, so that a handler can report and give up in one statement. The
    // line number is the line Parse is on, which for checks made in FinishResource is the "end"
    // line.
    bool Fail(const std::string& message) {
        errors->push_back(file + ":" + std::to_string(line) + ": " + message);
        return false;
    }
    bool Split(const std::string& text, std::vector<TWord>* words);
    bool Number(const TWord& w, int64_t low, int64_t high, int64_t* out);
    bool TypeOf(const TWord& w, uint32_t* out);
    bool Text(const TWord& w, std::u16string* out);

    bool StringListLine(const std::vector<TWord>& w);
    bool ErrorTextLine(const std::vector<TWord>& w);
    bool TableLine(const std::vector<TWord>& w);
    bool GroupLine(const std::vector<TWord>& w);
    bool FinishGroup(std::vector<uint8_t>* out);
    bool AliasLine(const std::vector<TWord>& w);
    bool FieldLine(const std::vector<TWord>& w);
    bool FinishResource(std::vector<TResource>* out);

    std::string file;
    std::vector<std::string>* errors;
    int line = 0;

    // The resource being read.
    bool open = false;
    // The type and id are set by the "resource" line, but the bytes stay empty until
    // FinishResource, since counts and offsets are known only then.
    TResource current;
    // Where the resource starts is kept in current.where, which Parse fills in.
    std::string startedAt;
    // String lists.
    uint16_t listFlags = kStrListUnicode;
    bool sawEntry = false;
    // Each element is one finished entry, already encoded and padded, so the vector's size is also
    // the number of the last entry.
    std::vector<std::vector<uint8_t>> entries;
    // Error texts.
    int16_t errorEncoding = int16_t(kEncodingUTF16);
    // The lines' bytes are kept apart from the count because the count stands before them in the
    // finished resource.
    std::vector<uint8_t> errorEntries;
    int errorCount = 0;
    // Resource tables.
    std::vector<uint8_t> tableEntries;
    int tableCount = 0;
    // Function group descriptions: the header's numbers, texts, categories and records.
    struct TGroupFunction {
        // One "function" line together with its "call" line. Encoding waits until FinishGroup,
        // since the record starts with lengths and offsets of what follows.
        uint32_t tag = 0;
        std::vector<uint8_t> kinds;
        std::vector<uint32_t> categories;
        uint8_t repeat = 0, eager = 255;
        uint16_t flags = 0;
        std::u16string name, sylkName, callName, description;
        std::vector<std::u16string> variants;
        bool sawCall = false;
        // File and line of the "function" line, for errors that are only found at "end", when the
        // parser's own line number has moved on.
        std::string where;
    };
    uint32_t groupId = 0, collectionId = 0;
    int16_t groupPriority = 0;
    uint16_t groupFlags = 0;
    bool sawGroup = false;
    std::u16string groupTitle, groupAbout;
    // Tag, then sort order and title, kept in source order, which is also the order they are
    // written in.
    std::vector<std::pair<uint32_t, std::pair<int16_t, std::u16string>>> groupCategories;
    std::vector<TGroupFunction> groupFunctions;
    // Function name aliases: their kind and the flattened pairs.
    int16_t aliasKind = 0;
    int aliasCount = 0;
    std::vector<uint8_t> aliasPairs;
    // Other types, and any type given as fields: the fields.
    bool rawFields = false;
    // Bytes in their final form, appended in the order the fields are written; the "align" field
    // relies on this vector's size being the offset within the resource.
    std::vector<uint8_t> fields;
};

// Handles one line without its newline. It leaves the words in `words` in order, none for a blank
// or comment line. On failure the words found so far stay there, so a caller must not use them.
bool TParser::Split(const std::string& text, std::vector<TWord>* words) {
    words->clear();
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Taking the carriage return as space lets sources with CRLF line ends read the same as
        // those with LF.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            // Reached only outside quotes, so a # inside a string or a type code is ordinary text
            // and one anywhere else ends the line, even directly after a bare word.
            break;
        } else if (c == '"') {
            std::string s;
            ++i;
            bool closed = false;
            while (i < text.size()) {
                char d = text[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d != '\\') {
                    s.push_back(d);
                    continue;
                }
                // A backslash as the last character leaves `closed` false, so the line is reported
                // as an unclosed string.
                if (i >= text.size()) break;
                d = text[i++];
                switch (d) {
                case 'n':
                    s.push_back('\n');
                    break;
                case 'r':
                    s.push_back('\r');
                    break;
                case 't':
                    s.push_back('\t');
                    break;
                case '\\':
                    s.push_back('\\');
                    break;
                case '"':
                    s.push_back('"');
                    break;
                case 'u': {
                    if (i + 4 > text.size()) return Fail("\\u needs four hex digits");
                    const std::string hex = text.substr(i, 4);
                    // All four are checked first because strtoul by itself would accept a sign or
                    // leading blanks, or stop early without complaint.
                    if (!std::all_of(hex.begin(), hex.end(),
                                     [](char h) { return std::isxdigit(uint8_t(h)); }))
                        return Fail("\\u needs four hex digits");
                    const uint32_t cp = uint32_t(std::strtoul(hex.c_str(), nullptr, 16));
                    i += 4;
                    if (cp >= 0xD800 && cp <= 0xDFFF) return Fail("\\u of a surrogate");
                    // Encode as UTF-8; the text is converted to UTF-16 later.
                    if (cp < 0x80) {
                        s.push_back(char(cp));
                    } else if (cp < 0x800) {
                        s.push_back(char(0xC0 | (cp >> 6)));
                        s.push_back(char(0x80 | (cp & 0x3F)));
                    } else {
                        s.push_back(char(0xE0 | (cp >> 12)));
                        s.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
                        s.push_back(char(0x80 | (cp & 0x3F)));
                    }
                    break;
                }
                default:
                    return Fail(std::string("unknown escape \\") + d);
                }
            }
            if (!closed) return Fail("string not closed");
            words->push_back({TWord::kString, s});
        } else if (c == '\'') {
            // Type codes have no escapes; everything up to the next single quote is taken as it
            // stands, spaces included. The length is checked later by TypeOf.
            const size_t end = text.find('\'', i + 1);
            if (end == std::string::npos) return Fail("type code not closed");
            words->push_back({TWord::kCode, text.substr(i + 1, end - i - 1)});
            i = end + 1;
        } else {
            size_t end = i;
            // A quote ends a bare word too, so no space is needed before a string: key"x" is two
            // words.
            while (end < text.size() && !std::isspace(uint8_t(text[end])) && text[end] != '#' &&
                   text[end] != '"' && text[end] != '\'')
                ++end;
            words->push_back({TWord::kBare, text.substr(i, end - i)});
            i = end;
        }
    }
    return true;
}

// Reads a whole bare word as an integer between low and high, both included. Callers narrow the
// result with a cast, which loses nothing only because the range given here fits the target type.
// On failure `out` is not written.
bool TParser::Number(const TWord& w, int64_t low, int64_t high, int64_t* out) {
    if (w.kind != TWord::kBare || w.text.empty()) return Fail("number expected");
    const char* s = w.text.c_str();
    char* end = nullptr;
    errno = 0;
    // Base 0 takes the base from the prefix: 0x10 is 16, and a leading zero means octal, so 010 is
    // 8.
    const long long v = std::strtoll(s, &end, 0);
    // A leftover character means the word was not entirely a number, as in 12ab; errno catches
    // values too large for 64 bits, which strtoll would otherwise clamp silently.
    if (*end || errno) return Fail("bad number \"" + w.text + "\"");
    if (v < low || v > high) return Fail("number out of range: " + w.text);
    *out = v;
    return true;
}

// Exactly four bytes are demanded here, although TypeCode would pad or cut, so that a mistyped
// code is reported and does not turn into some other type.
bool TParser::TypeOf(const TWord& w, uint32_t* out) {
    if (w.kind != TWord::kCode || w.text.size() != 4)
        return Fail("a type of four characters in single quotes expected");
    *out = TypeCode(w.text);
    return true;
}

bool TParser::Text(const TWord& w, std::u16string* out) {
    if (w.kind != TWord::kString) return Fail("a text in double quotes expected");
    if (!ToUTF16(w.text, out)) return Fail("text is not valid UTF-8");
    return true;
}

// Handles one line of a string list: either flags, or one entry encoded completely into `entries`.
// An entry's parts are the string, then the value if the list has values, then the icon if it has
// icons. The method calls itself for numbered entries and for the empty ones they skip.
bool TParser::StringListLine(const std::vector<TWord>& w) {
    if (w[0].kind == TWord::kBare && w[0].text == "flags") {
        // The flags decide which parts every entry has, so an entry encoded before a change of
        // flags would not match the rest of the list. Several flags lines before the first entry
        // add up.
        if (sawEntry) return Fail("flags must come before the entries");
        for (size_t i = 1; i < w.size(); ++i) {
            if (w[i].text == "accesskeys")
                listFlags |= kStrListHeaderAccessKeys;
            else if (w[i].text == "values")
                listFlags |= kStrListValues;
            else if (w[i].text == "icons")
                listFlags |= kStrListIcons;
            else
                return Fail("unknown string list flag \"" + w[i].text + "\"");
        }
        return true;
    }
    sawEntry = true;
    size_t at = 0;
    // "12:" numbers the entry; the entries skipped before it are empty.
    if (w[0].kind == TWord::kBare && w[0].text.size() > 1 && w[0].text.back() == ':') {
        int64_t number;
        if (!Number({TWord::kBare, w[0].text.substr(0, w[0].text.size() - 1)}, 1, 0xFFFF, &number))
            return false;
        // Numbers must rise: with 5 entries present, "5:" is refused and "6:" is simply the next
        // one.
        if (size_t(number) <= entries.size())
            return Fail("entry " + std::to_string(number) + " comes after entry " +
                        std::to_string(entries.size()));
        // With 5 entries present, "9:" first adds empty entries 6, 7 and 8. They go through this
        // same method so that they also get the key byte, value and icon parts that the flags call
        // for.
        while (entries.size() + 1 < size_t(number))
            if (!StringListLine({{TWord::kString, ""}})) return false;
        if (w.size() == 1) return Fail("a text expected after the number");
        return StringListLine(std::vector<TWord>(w.begin() + 1, w.end()));
    }
    std::vector<uint8_t> entry;
    // The string part: length, [access-key byte], encoding word, UTF-16 text.
    std::u16string text;
    int64_t key = 0;
    // The key is optional on the line but not in the bytes: a list with access keys stores 0 for
    // an entry that names none.
    if (listFlags & kStrListHeaderAccessKeys) {
        if (w[at].kind == TWord::kBare && w[at].text == "key") {
            if (w.size() < at + 2 || !Number(w[at + 1], 0, 255, &key)) return false;
            at += 2;
        }
    }
    if (at >= w.size() || !Text(w[at], &text)) return false;
    ++at;
    std::vector<uint8_t> body;
    if (listFlags & kStrListHeaderAccessKeys) body.push_back(uint8_t(key));
    PutU16(body, kEncodingUTF16);
    PutUTF16(body, text);
    // The two-byte length below has its top bit taken as a marker, which leaves 15 bits for the
    // size.
    if (int64_t(body.size()) > kLargestStringBytes) return Fail("text too long for a string list");
    // The length counts the key byte, encoding word and text, not the padding. "Hi" without a key
    // byte has 2 + 4 = 6 bytes, stored as 06; 200 characters have 402 (0x192), stored as 81 92.
    if (body.size() < 0x80) {
        entry.push_back(uint8_t(body.size()));
    } else {
        entry.push_back(uint8_t(0x80 | (body.size() >> 8)));
        entry.push_back(uint8_t(body.size()));
    }
    entry.insert(entry.end(), body.begin(), body.end());
    // The next part starts at an even offset from the entry's start. In the example of "Hi" the
    // length byte and 6 bytes make 7, and one zero brings the entry to 8.
    PadEven(entry, 0);
    bool sawValue = false, sawIcon = false;
    int64_t icon = 0;
    std::vector<uint8_t> value;
    while (at < w.size()) {
        if (w[at].text == "value" && w[at].kind == TWord::kBare) {
            // value <type id> <hex data>: a flattened value of that type.
            int64_t type;
            if (!(listFlags & kStrListValues)) return Fail("values need \"flags values\"");
            if (at + 2 >= w.size() || !Number(w[at + 1], 0, 0xFFFFFFFFll, &type)) return false;
            const std::string& hex = w[at + 2].text;
            // An even length also guarantees that the loop below can read hex[k + 1].
            if (w[at + 2].kind != TWord::kString || hex.size() % 2)
                return Fail("value data: an even number of hex digits in double quotes");
            std::vector<uint8_t> data;
            for (size_t k = 0; k < hex.size(); k += 2) {
                if (!std::isxdigit(uint8_t(hex[k])) || !std::isxdigit(uint8_t(hex[k + 1])))
                    return Fail("value data: hex digits expected");
                data.push_back(uint8_t(std::strtoul(hex.substr(k, 2).c_str(), nullptr, 16)));
            }
            if (int64_t(data.size()) > int64_t(kPackedLargest)) return Fail("value too long");
            PutU32(value, uint32_t(type));
            PutPacked(value, uint32_t(data.size()));
            value.insert(value.end(), data.begin(), data.end());
            // The value is padded by itself. As the string part before it is already even, the
            // padding comes out the same as if it were counted from the entry's start.
            PadEven(value, 0);
            sawValue = true;
            at += 3;
        } else if (w[at].text == "icon" && w[at].kind == TWord::kBare) {
            if (!(listFlags & kStrListIcons)) return Fail("icons need \"flags icons\"");
            if (at + 1 >= w.size() || !Number(w[at + 1], -32768, 32767, &icon)) return false;
            sawIcon = true;
            at += 2;
        } else {
            return Fail("unexpected \"" + w[at].text + "\" after the text");
        }
    }
    if (listFlags & kStrListValues) {
        // The list's flags promise a value in each entry, so leaving it out would shift everything
        // after it. The empty one takes 6 bytes: four for the type, one for the length and one of
        // padding.
        if (!sawValue) {
            // No value: an empty value (type 0, no data).
            PutU32(value, 0);
            PutPacked(value, 0);
            PadEven(value, 0);
        }
        entry.insert(entry.end(), value.begin(), value.end());
    }
    // Written for each entry once the list has icons, with 0 where the line names none. Negative
    // ids are stored as two's complement, -1 as FF FF.
    if (listFlags & kStrListIcons) PutU16(entry, uint16_t(int16_t(icon)));
    (void)sawIcon;
    entries.push_back(std::move(entry));
    // FinishResource writes the count in two bytes, so a larger one would wrap.
    if (entries.size() > 0xFFFF) return Fail("too many entries");
    return true;
}

// Adds one text to `errorEntries` as code (4 bytes), level (1), packed length and string. The
// entries have no padding, so their starts may be odd.
bool TParser::ErrorTextLine(const std::vector<TWord>& w) {
    if (w[0].kind == TWord::kBare && w[0].text == "encoding") {
        int64_t e;
        if (w.size() != 2 || !Number(w[1], -32768, 65535, &e)) return false;
        // Comparing as 16 bits lets the same word be written as 0x8000 or as -32768. The line only
        // confirms the encoding and changes nothing.
        if (uint16_t(e) != kEncodingUTF16)
            return Fail("error texts are written in UTF-16 (encoding 0x8000)");
        return true;
    }
    int64_t code, level;
    std::u16string text;
    // The conditions run from left to right, so the word count is known before w[2] is touched. A
    // bad number or text adds its own message, and the line below then adds the expected form.
    if (w.size() != 3 || !Number(w[0], 0, 0xFFFFFFFFll, &code) ||
        !Number(w[1], -128, 127, &level) || !Text(w[2], &text))
        return Fail("an error text is: code level \"text\"");
    PutU32(errorEntries, uint32_t(code));
    errorEntries.push_back(uint8_t(int8_t(level)));
    // The text as a flattened string: packed length, encoding word, UTF-16 text.
    const uint32_t length = uint32_t(2 + text.size() * 2);
    PutPacked(errorEntries, length);
    PutU16(errorEntries, kEncodingUTF16);
    PutUTF16(errorEntries, text);
    if (++errorCount > 0xFFFF) return Fail("too many error texts");
    return true;
}

// Each entry takes 10 bytes: key, type and id. The form with "none" stores type 0 and id 0, so the
// key is still present in the table.
bool TParser::TableLine(const std::vector<TWord>& w) {
    int64_t key, id = 0;
    uint32_t type = 0;
    if (w.size() == 2 && w[1].kind == TWord::kBare && w[1].text == "none") {
        if (!Number(w[0], 0, 0xFFFFFFFFll, &key)) return false;
    } else if (w.size() != 3 || !Number(w[0], 0, 0xFFFFFFFFll, &key) || !TypeOf(w[1], &type) ||
               !Number(w[2], -32768, 32767, &id)) {
        return Fail("a table entry is: key 'type' id, or: key none");
    }
    PutU32(tableEntries, uint32_t(key));
    PutU32(tableEntries, type);
    PutU16(tableEntries, uint16_t(int16_t(id)));
    if (++tableCount > 0xFFFF) return Fail("too many table entries");
    return true;
}

// A flattened string: packed length, encoding word, UTF-16 text.
void PutFlatString(std::vector<uint8_t>& out, const std::u16string& text) {
    PutPacked(out, uint32_t(2 + text.size() * 2));
    PutU16(out, kEncodingUTF16);
    PutUTF16(out, text);
}

// The lines of a function group only fill members here; apart from the ranges and the pairing of
// "call" with "function", the checks on the whole wait for FinishGroup. Title, about, category and
// function lines may come in any order relative to the group line.
bool TParser::GroupLine(const std::vector<TWord>& w) {
    // Tests the bounds first, so asking about a word beyond the end of the line is harmless and
    // simply answers false.
    const auto is = [&](size_t i, const char* word) {
        return i < w.size() && w[i].kind == TWord::kBare && w[i].text == word;
    };
    int64_t v;
    if (is(0, "group")) {
        // group <id> collection <id> priority <n> flags <n>
        if (w.size() != 8 || !is(2, "collection") || !is(4, "priority") || !is(6, "flags"))
            return Fail("a group line is: group <id> collection <id> priority <n> flags <n>");
        if (!Number(w[1], 0, 0xFFFFFFFFll, &v)) return false;
        groupId = uint32_t(v);
        if (!Number(w[3], 0, 0xFFFFFFFFll, &v)) return false;
        collectionId = uint32_t(v);
        if (!Number(w[5], -32768, 32767, &v)) return false;
        groupPriority = int16_t(v);
        if (!Number(w[7], 0, 0xFFFF, &v)) return false;
        groupFlags = uint16_t(v);
        sawGroup = true;
        return true;
    }
    if (is(0, "title") || is(0, "about")) {
        if (w.size() != 2) return Fail(w[0].text + " needs one text");
        return Text(w[1], is(0, "title") ? &groupTitle : &groupAbout);
    }
    if (is(0, "category")) {
        // category 'tag' <sort order> "title"
        uint32_t tag;
        std::u16string title;
        if (w.size() != 4 || !TypeOf(w[1], &tag) || !Number(w[2], -32768, 32767, &v) ||
            !Text(w[3], &title))
            return Fail("a category is: category 'tag' <sort order> \"title\"");
        groupCategories.push_back({tag, {int16_t(v), title}});
        return true;
    }
    if (is(0, "function")) {
        // function <tag> "name" [sylk "name"] [kinds n...] [repeat n] [eager n] [flags n]
        // [in 'tag'...]
        TGroupFunction f;
        f.where = file + ":" + std::to_string(line);
        if (w.size() < 3 || !Number(w[1], 0, 0xFFFFFFFFll, &v) || !Text(w[2], &f.name))
            return Fail("a function is: function <tag> \"name\" ...");
        f.tag = uint32_t(v);
        // The name serves for both until a "sylk" field replaces it.
        f.sylkName = f.name;
        for (size_t i = 3; i < w.size();) {
            const std::string& key = w[i].text;
            if (w[i].kind != TWord::kBare) return Fail("a function's field name expected");
            ++i;
            if (key == "sylk") {
                if (i >= w.size() || !Text(w[i], &f.sylkName)) return false;
                ++i;
            } else if (key == "kinds" || key == "in") {
                const size_t first = i;
                // The list has no end mark: "in" stops at the first word that is not a type code,
                // and "kinds" at the first that does not start with a digit. In kinds 1 2 repeat 1
                // the word "repeat" ends the list and becomes the next field name.
                for (; i < w.size(); ++i) {
                    if (key == "in") {
                        if (w[i].kind != TWord::kCode) break;
                        uint32_t tag;
                        if (!TypeOf(w[i], &tag)) return false;
                        f.categories.push_back(tag);
                    } else {
                        if (w[i].kind != TWord::kBare || w[i].text.empty() ||
                            !std::isdigit(uint8_t(w[i].text[0])))
                            break;
                        if (!Number(w[i], 0, 0xFF, &v)) return false;
                        f.kinds.push_back(uint8_t(v));
                    }
                }
                if (i == first) return Fail(key + " needs values");
                // The record stores each of the two counts in a single byte.
                if (f.kinds.size() > 255 || f.categories.size() > 255)
                    return Fail("more than 255 " + key);
            } else if (key == "repeat" || key == "eager" || key == "flags") {
                if (i >= w.size() || !Number(w[i], 0, key == "flags" ? 0xFFFF : 0xFF, &v))
                    return false;
                ++i;
                if (key == "repeat")
                    f.repeat = uint8_t(v);
                else if (key == "eager")
                    f.eager = uint8_t(v);
                else
                    f.flags = uint16_t(v);
            } else {
                return Fail("unknown function field \"" + key + "\"");
            }
        }
        // Checked after all fields are read, because "repeat" may stand before "kinds" on the
        // line.
        if (f.repeat > f.kinds.size()) return Fail("repeat is more than the kinds");
        groupFunctions.push_back(std::move(f));
        return true;
    }
    if (is(0, "call")) {
        // call "name in a call" "description" "variant"...: the texts of the last function.
        if (groupFunctions.empty()) return Fail("call comes after its function");
        // The call line belongs to the latest function, so it must follow it before the next
        // "function" line. FinishGroup refuses a function that never got one.
        TGroupFunction& f = groupFunctions.back();
        if (f.sawCall) return Fail("a function has one call line");
        if (w.size() < 3 || !Text(w[1], &f.callName) || !Text(w[2], &f.description))
            return Fail("a call is: call \"name\" \"description\" \"variant\"...");
        for (size_t i = 3; i < w.size(); ++i) {
            std::u16string variant;
            if (!Text(w[i], &variant)) return false;
            f.variants.push_back(variant);
        }
        if (f.variants.size() > 255) return Fail("more than 255 call variants");
        f.sawCall = true;
        return true;
    }
    return Fail("unknown line in a function group: \"" + w[0].text + "\"");
}

// The description's layout: the 26-byte header, the categories, title, description, then the
// function records, each with its text block; every offset and length is counted here.
bool TParser::FinishGroup(std::vector<uint8_t>* out) {
    // Without that line the ids, priority and flags would silently be written as zeros.
    if (!sawGroup) return Fail("a function group needs its group line");
    constexpr size_t kHeaderBytes = 26;
    constexpr size_t kRecordHeadBytes = 16;
    constexpr size_t kLargestOffset = 0x7FFF;
    // The variable parts are encoded first into vectors of their own, so that their sizes give the
    // offsets before the header is written.
    std::vector<uint8_t> categories;
    for (const auto& [tag, entry] : groupCategories) {
        PutU32(categories, tag);
        PutU16(categories, uint16_t(entry.first));
        PutFlatString(categories, entry.second);
    }
    std::vector<uint8_t> title, about;
    PutFlatString(title, groupTitle);
    PutFlatString(about, groupAbout);
    // Offsets count from the start of the resource. With no categories and empty title and about
    // texts, each text takes 3 bytes (a length byte and the encoding word), so titleAt is 26,
    // aboutAt 29 and firstAt 32.
    const size_t categoriesAt = kHeaderBytes;
    const size_t titleAt = categoriesAt + categories.size();
    const size_t aboutAt = titleAt + title.size();
    const size_t firstAt = aboutAt + about.size();
    // This limit also bounds the category count: each category takes at least 9 bytes, so the
    // count fits its two bytes without a check of its own.
    if (firstAt > kLargestOffset) return Fail("the group's texts are too long");
    if (groupFunctions.size() > 0x7FFF) return Fail("too many functions");
    std::vector<uint8_t>& b = *out;
    // The eleven fields from here to categoriesAt must add up to kHeaderBytes: two of four bytes
    // and nine of two make 26. A field added or removed without changing the constant would make
    // every offset wrong.
    PutU32(b, groupId);
    PutU32(b, collectionId);
    PutU16(b, uint16_t(groupPriority));
    PutU16(b, groupFlags);
    PutU16(b, kEncodingUTF16);
    PutU16(b, uint16_t(groupFunctions.size()));
    // An offset of 0 marks an absent part, as no part can start inside the header. Title and about
    // are present even when empty, so their offsets are never 0.
    PutU16(b, uint16_t(groupFunctions.empty() ? 0 : firstAt));
    PutU16(b, uint16_t(titleAt));
    PutU16(b, uint16_t(aboutAt));
    PutU16(b, uint16_t(groupCategories.size()));
    PutU16(b, uint16_t(groupCategories.empty() ? 0 : categoriesAt));
    b.insert(b.end(), categories.begin(), categories.end());
    b.insert(b.end(), title.begin(), title.end());
    b.insert(b.end(), about.begin(), about.end());
    for (const TGroupFunction& f : groupFunctions) {
        if (!f.sawCall) {
            errors->push_back(f.where + ": the function has no call line");
            return false;
        }
        // The head is reserved as zeros and filled in below, once the record's length and the text
        // block's offset are known. Bytes 6 and 7 are not set and stay zero.
        std::vector<uint8_t> r(kRecordHeadBytes, 0);
        r.insert(r.end(), f.kinds.begin(), f.kinds.end());
        for (uint32_t tag : f.categories)
            PutU32(r, tag);
        PutFlatString(r, f.sylkName);
        PutFlatString(r, f.name);
        // Counted from the record's start. With 2 kinds, 1 category and the name ABS also used for
        // sylkName, it is 16 + 2 + 4 + 9 + 9 = 40.
        const size_t textAt = r.size();
        PutFlatString(r, f.callName);
        PutFlatString(r, f.description);
        r.push_back(uint8_t(f.variants.size()));
        for (const std::u16string& variant : f.variants)
            PutFlatString(r, variant);
        if (r.size() > kLargestOffset) {
            errors->push_back(f.where + ": the function's record is too long");
            return false;
        }
        SetU32(r, 0, f.tag);
        // The header holds only the first record's offset. Records follow one another without
        // padding, so this length is the distance to the next one.
        r[4] = uint8_t(r.size());
        r[5] = uint8_t(r.size() >> 8);
        r[8] = uint8_t(textAt);
        r[9] = uint8_t(textAt >> 8);
        r[10] = uint8_t(f.categories.size());
        r[11] = uint8_t(f.kinds.size());
        r[12] = f.repeat;
        r[13] = f.eager;
        r[14] = uint8_t(f.flags);
        r[15] = uint8_t(f.flags >> 8);
        b.insert(b.end(), r.begin(), r.end());
    }
    return true;
}

// kind names|sylk (before the aliases), then lines alias "alias" "the name it stands for".
bool TParser::AliasLine(const std::vector<TWord>& w) {
    const auto is = [&](size_t i, const char* word) {
        return i < w.size() && w[i].kind == TWord::kBare && w[i].text == word;
    };
    if (is(0, "kind")) {
        if (aliasCount > 0) return Fail("kind comes before the aliases");
        if (w.size() != 2 || (!is(1, "names") && !is(1, "sylk")))
            return Fail("a kind line is: kind names, or kind sylk");
        aliasKind = is(1, "sylk") ? 1 : 0;
        return true;
    }
    std::u16string alias, name;
    if (!is(0, "alias") || w.size() != 3 || !Text(w[1], &alias) || !Text(w[2], &name))
        return Fail("an alias is: alias \"alias\" \"name\"");
    if (alias.empty() || name.empty()) return Fail("an alias and its name are not empty");
    // Compared before anything is appended, so the pairs and their count stay in step.
    if (aliasCount == TFunctionAliases::kMaxPairs) return Fail("too many aliases");
    PutFlatString(aliasPairs, alias);
    PutFlatString(aliasPairs, name);
    ++aliasCount;
    return true;
}

// Turns one line of typed fields into bytes at the end of `fields`. It serves types with no layout
// of their own here, and any type whose "resource" line ends in "fields". A line that fails
// halfway leaves its earlier fields in place, but the whole parse then answers false.
bool TParser::FieldLine(const std::vector<TWord>& w) {
    struct TIntKind {
        const char* name;
        int bytes;
        int64_t low, high;
    };
    static const TIntKind kInts[] = {
        {"u8", 1, 0, 0xFF},          {"i8", 1, -128, 127},
        {"u16", 2, 0, 0xFFFF},       {"i16", 2, -32768, 32767},
        {"u32", 4, 0, 0xFFFFFFFFll}, {"i32", 4, -2147483648ll, 2147483647},
    };
    // A line holds one or more fields: a kind followed by its values.
    size_t i = 0;
    while (i < w.size()) {
        const std::string& kind = w[i].text;
        if (w[i].kind != TWord::kBare) return Fail("a field kind expected");
        ++i;
        const TIntKind* intKind = nullptr;
        for (const TIntKind& k : kInts)
            if (kind == k.name) intKind = &k;
        if (intKind || kind == "type") {
            const size_t first = i;
            // Values run on until a string or a bare word that starts with neither a digit nor a
            // sign. So in u8 1 2 i16 -3 the word "i16" ends the first list, and -3 stays a value.
            for (; i < w.size(); ++i) {
                if (w[i].kind == TWord::kString) break;
                if (w[i].kind == TWord::kBare && !w[i].text.empty() &&
                    !std::isdigit(uint8_t(w[i].text[0])) && w[i].text[0] != '-' &&
                    w[i].text[0] != '+')
                    break; // the next field's kind
                if (intKind) {
                    int64_t v;
                    if (!Number(w[i], intKind->low, intKind->high, &v)) return false;
                    // Lowest byte first, cut to the field's width; the range check has made sure
                    // that only sign bits are dropped. An i16 of -2 gives FE FF.
                    for (int b = 0; b < intKind->bytes; ++b)
                        fields.push_back(uint8_t(uint64_t(v) >> (8 * b)));
                } else {
                    uint32_t t;
                    if (!TypeOf(w[i], &t)) return false;
                    // The code is stored as a little-endian number, so the characters of 'Caut'
                    // appear in the bytes as t, u, a, C.
                    PutU32(fields, t);
                }
            }
            if (i == first) return Fail(kind + " needs values");
        } else if (kind == "str" || kind == "akstr" || kind == "utf16" || kind == "pstr" ||
                   kind == "ascii") {
            std::u16string text;
            if (i >= w.size() || !Text(w[i], &text)) return false;
            ++i;
            if (kind == "str") {
                // A flattened string: packed length, encoding word, UTF-16 text.
                PutPacked(fields, uint32_t(2 + text.size() * 2));
                PutU16(fields, kEncodingUTF16);
                PutUTF16(fields, text);
            } else if (kind == "akstr") {
                // A flattened access-key string: packed length, the key byte 255 (the text
                // marks its key with "&"), encoding word, UTF-16 text.
                PutPacked(fields, uint32_t(3 + text.size() * 2));
                fields.push_back(255);
                PutU16(fields, kEncodingUTF16);
                PutUTF16(fields, text);
            } else if (kind == "utf16") {
                // Bare code units with neither length nor encoding word; a source that needs them
                // writes them as fields of their own.
                PutUTF16(fields, text);
            } else {
                // ASCII characters, after a length byte for pstr (no encoding is named).
                if (kind == "pstr") {
                    if (text.size() > 255) return Fail("pstr text longer than 255");
                    // The length byte goes in before the characters are checked; if one is not
                    // ASCII, the failed line makes the parse answer false.
                    fields.push_back(uint8_t(text.size()));
                }
                for (char16_t c : text) {
                    if (c >= 0x80) return Fail(kind + " text must be ASCII");
                    fields.push_back(uint8_t(c));
                }
            }
        } else if (kind == "file") {
            // The bytes of a file, named relative to the source's folder (a PNG picture).
            if (i >= w.size() || w[i].kind != TWord::kString) return Fail("file needs a name");
            std::filesystem::path path(w[i].text);
            ++i;
            // Relative to the source, not to the working directory, so a build gives the same
            // result wherever the tool is started.
            if (path.is_relative()) path = std::filesystem::path(file).parent_path() / path;
            std::ifstream in(path, std::ios::binary);
            if (!in) return Fail(path.string() + ": cannot be read");
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
            if (in.bad()) return Fail(path.string() + ": cannot be read");
            // The limit covers what the resource already holds as well, so several files together
            // cannot exceed it either.
            if (fields.size() + bytes.size() > kLargestResourceBytes)
                return Fail(path.string() + ": too large for a resource");
            fields.insert(fields.end(), bytes.begin(), bytes.end());
        } else if (kind == "align") {
            int64_t n;
            if (i >= w.size() || !Number(w[i], 1, 16, &n)) return false;
            ++i;
            // Aligns within the resource: with 5 bytes present, align 4 adds three zeros.
            // WriteResourceFile packs resources without gaps, so this says nothing about the
            // position in the compiled file.
            while (fields.size() % size_t(n))
                fields.push_back(0);
        } else {
            return Fail("unknown field kind \"" + kind + "\"");
        }
    }
    return true;
}

// A caution list's entries carry their sizes, written by hand in the sources: each entry must
// be as long as what it holds and the entries must fill the list, else the program reads the
// wrong texts. Answers what is wrong, or nothing.
std::string CautionSizesProblem(const std::vector<uint8_t>& b) {
    const auto u16 = [&](size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); };
    if (b.size() < 2) return "a caution list starts with its count";
    const int count = int16_t(u16(0));
    size_t at = 2;
    for (int n = 1; n <= count; ++n) {
        const std::string which = "caution " + std::to_string(n);
        // Every entry starts with six fixed bytes, of which the first two are its size; the other
        // four are stepped over unchecked.
        if (at + 6 > b.size()) return which + " lies past the end of the list";
        const int given = int16_t(u16(at));
        size_t p = at + 6;
        // The text and the two button titles, each a flattened string: its packed length
        // counts the encoding word and the text.
        for (int k = 0; k < 3; ++k) {
            if (p >= b.size()) return which + " ends before its texts";
            uint32_t length = b[p];
            // Reads the same three length forms that PutPacked writes, and checks that the whole
            // length is there before using it.
            if (length < 0x80) {
                p += 1;
            } else if (length < 0xC0) {
                if (p + 1 >= b.size()) return which + " ends before its texts";
                length = ((length & 0x3F) << 8) | b[p + 1];
                p += 2;
            } else {
                if (p + 3 >= b.size()) return which + " ends before its texts";
                length = ((length & 0x3F) << 24) | (uint32_t(b[p + 1]) << 16) |
                         (uint32_t(b[p + 2]) << 8) | b[p + 3];
                p += 4;
            }
            p += length; // the encoding word and the text
            // Checked after each text, so that the next round starts from a position within the
            // list.
            if (p > b.size()) return which + " ends before its texts";
        }
        // The size counts the whole entry, fixed bytes included. Three empty texts of 3 bytes each
        // make 6 + 9 = 15.
        if (size_t(given) != p - at)
            return which + " gives its size as " + std::to_string(given) + " but holds " +
                   std::to_string(p - at) + " bytes";
        at = p;
    }
    // Every entry can be right by itself while the count is too small; the bytes left over show
    // it.
    if (at != b.size()) return "the caution list holds more than its count of entries";
    return {};
}

// Runs at the "end" line and puts the counts in front of the gathered bytes. Each branch must
// match the line handler that Parse chose for the same type, since that handler filled the members
// read here.
bool TParser::FinishResource(std::vector<TResource>* out) {
    std::vector<uint8_t>& b = current.bytes;
    // Tested first, as in Parse: a resource given as fields has its bytes taken as written, even
    // if its type has a layout of its own, and then has to bring its own counts and header.
    if (rawFields) {
        b = fields;
    } else if (current.type == kResTypeStringList) {
        PutU16(b, listFlags);
        PutU16(b, uint16_t(entries.size()));
        for (const auto& e : entries)
            b.insert(b.end(), e.begin(), e.end());
    } else if (IsCodeTextType(current.type)) {
        PutU16(b, uint16_t(errorEncoding));
        PutU16(b, uint16_t(errorCount));
        b.insert(b.end(), errorEntries.begin(), errorEntries.end());
    } else if (current.type == kResTypeResourceTable) {
        PutU16(b, uint16_t(tableCount));
        b.insert(b.end(), tableEntries.begin(), tableEntries.end());
    } else if (current.type == kResTypeFunctionAliases) {
        PutU16(b, kEncodingUTF16);
        PutU16(b, uint16_t(aliasKind));
        PutU16(b, uint16_t(aliasCount));
        b.insert(b.end(), aliasPairs.begin(), aliasPairs.end());
    } else if (current.type == kResTypeFunctionGroup) {
        if (!FinishGroup(&b)) {
            // Closing the resource after a failure lets the next "resource" line be read as a new
            // one, so a single mistake does not cause an error for every line that follows.
            open = false;
            return false;
        }
    } else {
        b = fields;
    }
    // Done on the finished bytes, so it covers caution lists with or without the "fields" word.
    if (current.type == TypeCode("Caut"))
        if (const std::string problem = CautionSizesProblem(b); !problem.empty()) {
            open = false;
            return Fail(problem);
        }
    out->push_back(current);
    open = false;
    return true;
}

// Goes through the source line by line in two states: outside a resource only a "resource" line is
// accepted, inside one every line goes to the type's handler until "end". Errors clear `ok` but do
// not stop the loop, so one run reports the problems of the whole source.
bool TParser::Parse(const std::string& text, std::vector<TResource>* out) {
    bool ok = true;
    size_t start = 0;
    std::vector<TWord> w;
    // The last line needs no newline. When the text does end with one, a final empty line is read
    // and skipped.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ++line;
        const std::string lineText = text.substr(start, end - start);
        start = end + 1;
        // The line is dropped but the open resource stays open, so its later lines are still
        // checked.
        if (!Split(lineText, &w)) {
            ok = false;
            continue;
        }
        if (w.empty()) continue;
        if (!open) {
            int64_t id;
            const bool asFields =
                w.size() == 4 && w[3].kind == TWord::kBare && w[3].text == "fields";
            if (w[0].kind != TWord::kBare || w[0].text != "resource" ||
                (w.size() != 3 && !asFields)) {
                // The failing call stands to the left of && so that it runs and reports even when
                // `ok` is already false.
                ok = Fail("expected: resource 'type' id [fields]") && ok;
                continue;
            }
            rawFields = asFields;
            uint32_t type;
            if (!TypeOf(w[1], &type) || !Number(w[2], -32768, 32767, &id)) {
                ok = false;
                continue;
            }
            // From here on every member of the previous resource is cleared. A new member that
            // gathers data has to be reset here too, or its contents leak into the next resource
            // of the source.
            open = true;
            current = TResource{};
            current.type = type;
            current.id = int16_t(id);
            current.where = file + ":" + std::to_string(line);
            listFlags = kStrListUnicode;
            sawEntry = false;
            entries.clear();
            errorEncoding = int16_t(kEncodingUTF16);
            errorEntries.clear();
            errorCount = 0;
            tableEntries.clear();
            tableCount = 0;
            sawGroup = false;
            groupId = collectionId = 0;
            groupPriority = 0;
            groupFlags = 0;
            groupTitle.clear();
            groupAbout.clear();
            groupCategories.clear();
            groupFunctions.clear();
            aliasKind = 0;
            aliasCount = 0;
            aliasPairs.clear();
            fields.clear();
            continue;
        }
        if (w.size() == 1 && w[0].kind == TWord::kBare && w[0].text == "end") {
            // A resource is added to `out` even if some of its lines failed; the false result
            // tells the caller not to use the list.
            ok = FinishResource(out) && ok;
            continue;
        }
        bool lineOK;
        if (rawFields)
            lineOK = FieldLine(w);
        else if (current.type == kResTypeStringList)
            lineOK = StringListLine(w);
        else if (IsCodeTextType(current.type))
            lineOK = ErrorTextLine(w);
        else if (current.type == kResTypeResourceTable)
            lineOK = TableLine(w);
        else if (current.type == kResTypeFunctionGroup)
            lineOK = GroupLine(w);
        else if (current.type == kResTypeFunctionAliases)
            lineOK = AliasLine(w);
        else
            lineOK = FieldLine(w);
        ok = lineOK && ok;
    }
    // The resource was never finished, so it is not in `out`. The message carries the last line's
    // number and names the place where the resource began.
    if (open) ok = Fail("resource of " + current.where + " has no end") && ok;
    return ok;
}

} // namespace

// The first character lands in the highest byte, so sorting by number sorts by the characters.
// Shorter texts are filled with spaces, ab giving 0x61622020, and characters after the fourth are
// ignored.
uint32_t TypeCode(const std::string& text) {
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i)
        code = (code << 8) | (i < text.size() ? uint8_t(text[i]) : uint8_t(' '));
    return code;
}

// Appends to both `out` and `errors`, so several sources can be gathered into the same lists. On
// false, `out` may already hold some of this source's resources.
bool ParseSource(const std::string& text, const std::string& fileName, std::vector<TResource>* out,
                 std::vector<std::string>* errors) {
    TParser parser(fileName, errors);
    return parser.Parse(text, out);
}

// On false `image` must not be used: the checks on duplicates and counts fail before it is
// touched, but the size limit can stop the work halfway through the data.
bool WriteResourceFile(std::vector<TModuleResources> modules, std::vector<uint8_t>* image,
                       std::vector<std::string>* errors) {
    // The file has no module table: the modules' resources share one set of types and ids.
    std::vector<const TResource*> all;
    // The pointers lead into the by-value parameter `modules`, which must not change while `all`
    // is in use.
    for (const TModuleResources& m : modules)
        for (const TResource& res : m.resources)
            all.push_back(&res);
    // Ordered by type as an unsigned number, then by signed id, so -5 comes before 3. This brings
    // equal types together, as the tables need, and puts duplicates side by side. The sort is
    // stable, so of two duplicates the one given first stays first.
    std::stable_sort(all.begin(), all.end(), [](const TResource* a, const TResource* b) {
        return a->type != b->type ? a->type < b->type : a->id < b->id;
    });
    bool ok = true;
    // Comparing neighbours is enough after the sort. All duplicates are reported before giving up,
    // including those between different modules.
    for (size_t i = 1; i < all.size(); ++i) {
        if (all[i]->type == all[i - 1]->type && all[i]->id == all[i - 1]->id) {
            errors->push_back(all[i]->where + ": resource defined again (first at " +
                              all[i - 1]->where + ")");
            ok = false;
        }
    }
    // Each type with its first resource and count.
    std::vector<std::pair<size_t, size_t>> types;
    // Each pair is the index of the type's first resource in `all` and the number of its
    // resources. A change of type opens a new pair, and every resource is counted in the latest
    // one.
    for (size_t i = 0; i < all.size(); ++i) {
        if (i == 0 || all[i]->type != all[i - 1]->type) types.emplace_back(i, 0);
        if (++types.back().second > size_t(kResFileLargestResCount)) {
            errors->push_back(all[i]->where + ": more than 20000 resources of one type");
            ok = false;
        }
    }
    if (types.size() > size_t(kResFileLargestTypeCount)) {
        errors->push_back("more than 2000 resource types");
        ok = false;
    }
    if (!ok) return false;

    std::vector<uint8_t>& out = *image;
    // Replaces whatever the caller's vector held. The resize then reserves zeroed room for both
    // kinds of table, so that data can be appended behind them while their entries are filled in.
    out.assign(kResFileMagic, kResFileMagic + 4);
    out.resize(kResFileHeaderSize + types.size() * kResFileTypeEntrySize +
               all.size() * kResFileResEntrySize);
    SetU32(out, 4, uint32_t(types.size()));
    for (size_t t = 0; t < types.size(); ++t) {
        const size_t at = kResFileHeaderSize + t * kResFileTypeEntrySize;
        SetU32(out, at, all[types[t].first]->type);
        // The count goes into two bytes, which the limit checked above keeps it within.
        out[at + 4] = uint8_t(types[t].second);
        out[at + 5] = uint8_t(types[t].second >> 8);
    }
    // The resource tables follow the type table in its order, with no gap; then the data.
    size_t table = kResFileHeaderSize + types.size() * kResFileTypeEntrySize;
    // As `all` is in the same order as the types, one running position fills the tables of all
    // types in turn, while the data grows at the end of the image.
    for (const TResource* res : all) {
        // The size so far includes the header and the tables, so the limit applies to the whole
        // file and not just to the data.
        if (out.size() + res->bytes.size() > kResFileLargestSize) {
            errors->push_back("compiled file too large");
            return false;
        }
        // The current size is where this resource's bytes will start, counted from the start of
        // the file, so it has to be stored before they are appended.
        SetU32(out, table, uint32_t(out.size()));
        out[table + 4] = uint8_t(uint16_t(res->id));
        out[table + 5] = uint8_t(uint16_t(res->id) >> 8);
        out[table + 6] = 0; // attributes
        // The entry's fields are the offset (4 bytes), id (2), attributes (1) and this length (4).
        // The length sits at the odd offset 7, which is why entries are written byte by byte and
        // not as a struct.
        SetU32(out, table + 7, uint32_t(res->bytes.size()));
        out.insert(out.end(), res->bytes.begin(), res->bytes.end());
        table += kResFileResEntrySize;
    }
    return true;
}

} // namespace ResComp
