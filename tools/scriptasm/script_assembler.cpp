/*
 * Turns a listing into binary script blocks in one pass over its lines, and prints such blocks as
 * resource text. AssembleScripts holds the open script and the open entry in local state, and each
 * instruction line appends an opcode and its operands to that entry. A jump leaves a two-byte gap,
 * which FinishEntry fills when the entry closes and its labels are known. Closing the script then
 * puts the total size and the event mask before the finished entries. Fail throws, so a fault it
 * reports ends the assembly with no partial result.
 */
#include "tools/scriptasm/script_assembler.h"

#include "ui/scripts/script_opcodes.h"

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

namespace {

// Stands where a handler has its event bit. Handler bits end at 254, so the two kinds of entry
// cannot be confused.
constexpr uint8_t kSubroutineBit = 0xFF;

[[noreturn]] void Fail(int line, const std::string& what) {
    throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

// Writes the low 16 bits, low byte first. A negative jump distance comes out in two's complement:
// -3 gives FD FF.
void Put16(std::vector<uint8_t>* out, int32_t v) {
    out->push_back(static_cast<uint8_t>(v & 0xFF));
    out->push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

// Reads a quoted tag or an integer. The first character of a tag lands in the highest byte: 'Vorl'
// gives 0x566F726C, which is then stored as l, r, o, V. Base 0 lets the prefix choose the
// notation, so 0x10 is 16 and 010 is 8. Callers keep only as many low bytes as their field has.
int64_t Number(const std::string& word, int line) {
    // The line was cut at # and split at white space before this, so a tag holding either cannot
    // arrive whole.
    if (word.size() == 6 && word.front() == '\'' && word.back() == '\'') {
        uint32_t v = 0;
        for (int i = 1; i <= 4; ++i)
            v = (v << 8) | static_cast<uint8_t>(word[static_cast<size_t>(i)]);
        return v;
    }
    try {
        size_t used = 0;
        const long long v = std::stoll(word, &used, 0);
        // stoll stops at the first character it cannot use; without this test 12x would pass as
        // 12.
        if (used != word.size()) Fail(line, "not a number: " + word);
        return v;
    } catch (const std::logic_error&) {
        // Both a word without digits and a value beyond 64 bits arrive here as logic errors. The
        // exception from Fail above is a runtime_error and passes this handler by.
        Fail(line, "not a number: " + word);
    }
}

// The width serves both as the length byte of the stored literal and as the number of data bytes
// after it.
struct TTypeForm {
    const char* name;
    uint32_t type;
    int width;
};
constexpr TTypeForm kLiteralTypes[] = {
    {"int8", 0x328C0, 1},  {"uint8", 0x368C0, 1},  {"int16", 0x3B880, 2}, {"uint16", 0x34080, 2},
    {"int32", 0x34800, 4}, {"uint32", 0x35000, 4}, {"index", 0x35800, 4}, {"fixed", 0x33000, 4},
    {"bool", 0x360C0, 1},  {"tag", 0x3E800, 4},
};

// A flattened value: type id, packed length (one byte for these), data, all low byte first.
void PutLiteral(std::vector<uint8_t>* out, std::istringstream& words, int line) {
    std::string kind, text;
    if (!(words >> kind >> text)) Fail(line, "a literal needs a type and a value");
    for (const TTypeForm& t : kLiteralTypes) {
        if (kind != t.name) continue;
        int64_t v = 0;
        if (kind == "fixed") {
            // 16.16 fixed point: 1.5 becomes 98304, or 0x18000, stored as 00 80 01 00.
            v = std::llround(std::stod(text) * 65536.0);
        } else if (kind == "bool") {
            if (text != "true" && text != "false") Fail(line, "bool is true or false");
            v = text == "true";
        } else {
            v = Number(text, line);
        }
        Put32(out, t.type);
        out->push_back(static_cast<uint8_t>(t.width));
        for (int i = 0; i < t.width; ++i)
            out->push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
        return;
    }
    Fail(line, "unknown literal type: " + kind);
}

// An entry being built. Its code_bytes leave out the four-byte header, and label and jump offsets
// count from the start of those bytes. Each jump keeps its line because a missing label is noticed
// only when the entry closes.
struct TEntry {
    uint8_t bit;
    uint8_t code;
    std::vector<uint8_t> code_bytes;
    std::map<std::string, int32_t> labels;
    std::vector<std::pair<int32_t, std::pair<std::string, int>>> jumps; // field, label, line
};

void FinishEntry(TEntry* e, std::vector<uint8_t>* block) {
    for (const auto& [field, label] : e->jumps) {
        const auto found = e->labels.find(label.first);
        if (found == e->labels.end()) Fail(label.second, "no label " + label.first);
        // The distance counts from the jump's own operand field, not from the next instruction: a
        // field at 7 and a label at 16 give 9. A label further back gives a negative distance.
        const int32_t d = found->second - field;
        e->code_bytes[static_cast<size_t>(field)] = static_cast<uint8_t>(d & 0xFF);
        e->code_bytes[static_cast<size_t>(field) + 1] = static_cast<uint8_t>((d >> 8) & 0xFF);
    }
    block->push_back(e->code);
    block->push_back(e->bit);
    // The size includes the header of code, bit and size, so a body of one byte gives 5. The limit
    // in closeScript keeps sizes and distances within 16 bits in every script that is returned.
    Put16(block, static_cast<int32_t>(4 + e->code_bytes.size()));
    block->insert(block->end(), e->code_bytes.begin(), e->code_bytes.end());
}

} // namespace

std::vector<TAssembledScript> AssembleScripts(const std::string& listing) {
    std::vector<TAssembledScript> scripts;
    std::istringstream lines(listing);
    std::string raw;
    int line = 0;
    bool inScript = false;
    std::vector<uint8_t> entries;
    uint32_t mask = 0;
    int16_t id = 0;
    TEntry entry{};
    bool inEntry = false;
    // Adds nothing when no entry is open, so it can run before any new entry. The reset drops the
    // old labels, which makes them local to their entry, and returns the code to 0 for a handler
    // that names none.
    const auto closeEntry = [&] {
        if (inEntry) FinishEntry(&entry, &entries);
        inEntry = false;
        entry = TEntry{};
    };
    // The open entry has to be finished first, as its bytes count towards the size.
    const auto closeScript = [&] {
        closeEntry();
        if (!inScript) return;
        std::vector<uint8_t> block;
        // The 6 stands for the size field itself and the four mask bytes.
        if (6 + entries.size() > 0x7FFF) Fail(line, "the script is larger than 32767 bytes");
        Put16(&block, static_cast<int32_t>(6 + entries.size()));
        Put32(&block, mask);
        block.insert(block.end(), entries.begin(), entries.end());
        scripts.push_back({id, std::move(block)});
        entries.clear();
        mask = 0;
        inScript = false;
    };
    while (std::getline(lines, raw)) {
        ++line;
        const size_t hash = raw.find('#');
        std::string text = raw.substr(0, hash);
        std::istringstream words(text);
        std::string word;
        if (!(words >> word)) continue;
        if (word == "script") {
            // Must come before the new id is read, because the finished script is stored under the
            // current id.
            closeScript();
            std::string n;
            if (!(words >> n)) Fail(line, "script needs an id");
            id = static_cast<int16_t>(Number(n, line));
            inScript = true;
            continue;
        }
        if (!inScript) Fail(line, "outside a script");
        if (word == "handler" || word == "sub") {
            closeEntry();
            std::string n;
            if (!(words >> n)) Fail(line, word + " needs a number");
            const int64_t v = Number(n, line);
            if (word == "sub") {
                entry.bit = kSubroutineBit;
                entry.code = static_cast<uint8_t>(v);
            } else {
                if (v < 0 || v > 254) Fail(line, "an event bit is 0 to 254");
                entry.bit = static_cast<uint8_t>(v);
                // Bits from 31 up share the top mask bit: handler 5 sets 0x20, handler 40 sets
                // 0x80000000. The entry header still holds the exact number.
                mask |= 1u << (v > 31 ? 31 : v);
                std::string c;
                if (words >> c) {
                    if (c != "code" || !(words >> n)) Fail(line, "expected: code N");
                    entry.code = static_cast<uint8_t>(Number(n, line));
                }
            }
            inEntry = true;
            continue;
        }
        if (!inEntry) Fail(line, "outside a handler");
        if (word.back() == ':') {
            // A label marks the offset of the next instruction. A name repeated within an entry
            // keeps its last position, also for jumps written before it.
            entry.labels[word.substr(0, word.size() - 1)] =
                static_cast<int32_t>(entry.code_bytes.size());
            continue;
        }
        const TScriptOpcodeName* op = nullptr;
        for (const TScriptOpcodeName& n : kScriptOpcodeNames)
            if (word == n.mnemonic) op = &n;
        if (!op) Fail(line, "unknown mnemonic: " + word);
        std::vector<uint8_t>& out = entry.code_bytes;
        out.push_back(op->opcode);
        for (const char* form = op->operands; *form; ++form) {
            // A literal takes two words, type and value, so it is read before the single-word
            // operands below.
            if (*form == 'v') {
                PutLiteral(&out, words, line);
                continue;
            }
            std::string operand;
            if (!(words >> operand)) Fail(line, word + " needs more operands");
            switch (*form) {
            case 'b':
                out.push_back(static_cast<uint8_t>(Number(operand, line)));
                break;
            case 'h':
                Put16(&out, static_cast<int32_t>(Number(operand, line)));
                break;
            case 'i':
                Put32(&out, static_cast<uint32_t>(Number(operand, line)));
                break;
            default: // a label
                // The offset is taken before the two zero bytes are added, so it points at the low
                // byte that FinishEntry overwrites. The zeros keep later label offsets right.
                entry.jumps.push_back({static_cast<int32_t>(out.size()), {operand, line}});
                Put16(&out, 0);
                break;
            }
        }
        std::string extra;
        if (words >> extra) Fail(line, "too many operands: " + extra);
    }
    // No further script line follows the last script to close it.
    closeScript();
    return scripts;
}

std::string ScriptsAsResources(const std::vector<TAssembledScript>& scripts) {
    std::ostringstream out;
    out << "# Made by vorlano_scriptasm from the script listings; not to be edited.\n";
    for (const TAssembledScript& s : scripts) {
        out << "\nresource 'ScrC' " << s.id << "\n";
        // Sixteen bytes go on a line, so a block of 63 gives three full lines and one of 15. The
        // cast to int prints numbers where the stream would otherwise write characters.
        for (size_t i = 0; i < s.block.size(); i += 16) {
            out << "  u8";
            for (size_t j = i; j < s.block.size() && j < i + 16; ++j)
                out << ' ' << int(s.block[j]);
            out << "\n";
        }
        out << "end\n";
    }
    return out.str();
}
