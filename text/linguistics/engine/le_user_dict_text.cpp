/*
 * Moves word lists between text files and a dictionary slot, in a plain form of one word per line
 * or a marked form with a header and "#"-separated fields. Loading passes chunks to a reader that
 * rebuilds the lines, converts each word to the engine's characters and adds it to the slot's word
 * table. In a marked file the header has to come first, because its language, hyphen character and
 * key length steer how the lines after it are read. Saving walks the same table and converts the
 * words back.
 */
#include "text/linguistics/engine/le_user_dict_text.h"

#include "host/files/file_operations.h"
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_files.h"
#include "text/linguistics/engine/le_user_dict.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_word_preparation.h"
#include "text/linguistics/engine/le_word_table.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

const char LE_UD_MARKED_MARK[] = "#HEADER START";
const char LE_UD_COMPILED_MARK[] = "#HEADER COMP START";

namespace {

constexpr char kHeaderStart[] = "HEADER START";
constexpr char kHeaderEnd[] = "HEADER END#";
constexpr char kVersion = '2';
// Index of the last field before the end mark once a header is split at "#". Field 0 is the start
// mark and field 1 the version, so a version 2 header gives 12 parts and a version 1 header 7.
constexpr int kHeaderFields = 10;
constexpr int kVersion1Fields = 5;
constexpr char kLineEnd[] = "\r\n";

bool IsBreak(uint8_t b) {
    return b == '\r' || b == '\n';
}

const uint32_t* ClassesOf(const LeUserDict* dict) {
    const uint32_t* classes = le_char_table(dict->language);
    return classes ? classes : le_char_table(0);
}

// Expects capital digits, the form WriteEntries prints: "A" is 0x41, and 0x41 - 0x37 gives 10.
int HexValue(char c) {
    return c >= '0' && c <= '9' ? c - '0' : static_cast<uint8_t>(c) - 0x37;
}

// The reading of one text dictionary: the lines, the entries they carry and the warnings noted.
class TTextReader {
public:
    TTextReader(LeUserDictCommand* command, LeUserDict* dict)
        : fCommand(command), fDict(dict), fHeader(command->requested_kind == LE_UD_KIND_MARKED) {}

    // false: give up (the error is recorded); fStopped: the table is full, keep what was read.
    bool Feed(const uint8_t* bytes, int32_t n) {
        // The line and break states are members, so a line or a CR LF pair may be split between
        // two calls.
        for (int32_t i = 0; i < n && !fStopped; ++i) {
            uint8_t b = bytes[i];
            if (fCut) {
                b = '\r'; // the byte after a cut line is lost
                fCut = false;
            }
            if (IsBreak(b)) {
                // A second break byte right after a line's end belongs to that line end: CR LF
                // gives width 2, while an LF followed by text leaves it at 1.
                if (fJustEnded) {
                    fJustEnded = false;
                    fBreakWidth = 2;
                    continue;
                }
                if (fLine.empty()) continue;
                fBreakWidth = 1;
                fJustEnded = true;
                if (!HandleLine()) return false;
                fLine.clear();
                continue;
            }
            fJustEnded = false;
            fLine.push_back(static_cast<char>(b));
            // A line that reaches 2177 characters is closed by treating the next byte as a break.
            // A line of exactly that length loses only its own CR, and an LF after it still counts
            // as the second break byte. The rest of a longer line is read on as a line of its own.
            if (static_cast<int>(fLine.size()) == LE_UD_LINE_MAX) {
                fCut = true;
                fLongLine = true;
            }
        }
        return true;
    }

    bool Stopped() const { return fStopped; }

    // Runs only after a read that did not fail. The flags make each warning be recorded once,
    // however many lines raised it. The width kept is that of the last line end read, or 0 if no
    // line ended.
    void Finish() {
        fDict->line_break_width = static_cast<uint8_t>(fBreakWidth);
        if (fLongLine) le_record_warning(&fCommand->error, LE_UD_LINE_TOO_LONG);
        if (fDamaged > 0) le_record_warning(&fCommand->error, LE_UD_DAMAGED_LINE);
        if (fNearlyFull) le_record_warning(&fCommand->error, LE_UD_NEARLY_FULL);
        if (fDropped) le_record_warning(&fCommand->error, LE_UD_REPLACEMENT_DROPPED);
        if (fGrown) le_record_warning(&fCommand->error, LE_UD_GROWN);
    }

private:
    bool HandleLine() {
        // Only the first nonempty line is taken as the header; each later line is an entry.
        if (fHeader) {
            if (le_user_dict_parse_header(fLine.c_str(), fCommand) == LE_FAIL) {
                le_record_error(&fCommand->error, LE_UD_BAD_HEADER);
                return false;
            }
            fHeader = false;
            return true;
        }
        char word[LE_WORD_BUFFER] = {};
        bool mark = false;
        bool annex = false;
        char replacement[LE_ANNEX_MAX + 1] = {};
        int32_t replacement_len = 0;
        uint8_t key[LE_UD_KEY_BYTES] = {};
        if (fCommand->requested_kind == LE_UD_KIND_MARKED) {
            const int key_len = fDict->entry_key_len;
            // Starts zeroed because the split leaves it untouched on a line without a key field,
            // and the key then stays all zero. The header parser has already limited key_len to
            // LE_UD_KEY_BYTES.
            char digits[2 * LE_UD_KEY_BYTES + 1] = {};
            if (le_split_text_line(fLine.c_str(), word, &annex, &mark, replacement,
                                   &replacement_len, key_len, digits) != LE_DONE) {
                // A line that is no entry line adds no word; too many of them fail the read.
                if (++fDamaged > LE_UD_DAMAGED_LIMIT) {
                    // Reached at the 21st damaged line. The only lines counted are those that do
                    // not begin with "#".
                    le_record_error(&fCommand->error, LE_UD_TOO_MANY_DAMAGED);
                    return false;
                }
                return true;
            }
            // Two digits make one byte: "1F" gives 1 * 16 + 15 = 31. A field that is too short
            // ends the loop and leaves the remaining bytes 0.
            for (int i = 0; i < key_len && digits[2 * i] && digits[2 * i + 1]; ++i)
                key[i] = static_cast<uint8_t>(HexValue(digits[2 * i]) * 16 +
                                              HexValue(digits[2 * i + 1]));
            // An empty replacement field carries no replacement.
            if (replacement_len == 0) annex = false;
        } else {
            const size_t n = fLine.size() < size_t(LE_MAX_WORD) ? fLine.size() : LE_MAX_WORD;
            std::memcpy(word, fLine.data(), n);
        }
        return AddWord(word, mark, annex, replacement, replacement_len, key);
    }

    // Answers true also for a word that is skipped or finds the table full; false is kept for
    // errors that end the load. The text is converted before anything else, since the hyphen
    // character and the letter classes are applied to engine characters. The replacement is handed
    // on unconverted.
    bool AddWord(const char* text, bool mark, bool annex, const char* replacement,
                 int32_t replacement_len, const uint8_t* key) {
        char word[LE_WORD_BUFFER + 1] = {};
        const auto n = static_cast<int32_t>(strnlen(text, LE_MAX_WORD));
        if (le_code_page_convert(text, n, word, LE_CP_TO_ENGINE, fDict->language) != LE_DONE) {
            le_record_error(&fCommand->error, LE_UD_NO_CODE_PAGE);
            return false;
        }
        const int length =
            le_strip_hyphens(word, fDict->strip_mask, static_cast<char>(fDict->hyphen_char));
        // An empty word, or one made of hyphens only, adds nothing and is not counted.
        if (length == 0) return true;
        const uint32_t* classes = ClassesOf(fDict);
        uint32_t case_mask[2] = {0, 0};
        // The capitals have to be recorded before the loop below turns them into small letters;
        // the table receives the lowered word together with this mask.
        const uint8_t case_class = le_case_mask(word, 0, length - 1, case_mask, classes);
        // Capital and small letters lie 32 apart: "A" (65) becomes "a" (97).
        for (int i = 0; i < length; ++i)
            if (le_class(classes, word[i]) & LE_CC_UPPER) word[i] = static_cast<char>(word[i] + 32);
        fDict->word_table->rebuilt = 0;
        const int32_t added =
            le_word_add(fDict, word, mark, annex, replacement, replacement_len, fDict->strip_mask,
                        case_mask, case_class, fDict->slot_index, key);
        // The first four answers count the word as an entry; three of them also set a flag that
        // Finish turns into a warning.
        switch (added) {
        case LE_DONE:
            break;
        case LE_UD_NEARLY_FULL:
            fNearlyFull = true;
            break;
        case LE_UD_GROWN:
            fGrown = true;
            break;
        case LE_UD_REPLACEMENT_DROPPED:
            fDropped = true;
            break;
        // A full table ends the reading but not the load: the words so far are kept, and
        // le_user_dict_load_text answers LE_DONE with this error recorded.
        case LE_UD_TABLE_FULL:
            le_record_error(&fCommand->error, LE_UD_TABLE_FULL);
            fStopped = true;
            return true;
        default:
            le_record_error(&fCommand->error, static_cast<int16_t>(added));
            return false;
        }
        ++fDict->entry_total;
        return true;
    }

    LeUserDictCommand* fCommand;
    LeUserDict* fDict;
    bool fHeader;
    std::string fLine;
    // Set when a line reached the length limit; the next byte is then replaced by a break, even if
    // it arrives with the next chunk.
    bool fCut = false;
    bool fJustEnded = false;
    int fBreakWidth = 0;
    bool fLongLine = false;
    int fDamaged = 0;
    bool fNearlyFull = false, fGrown = false, fDropped = false, fStopped = false;
};

// Writes one line with one write call.
bool WriteLine(int32_t file, const std::string& line) {
    // Fewer bytes written than asked for count as a failure, even when the call itself answers
    // LE_DONE.
    int32_t written = 0;
    return le_file_write(file, static_cast<int32_t>(line.size()), line.data(), &written) ==
               LE_DONE &&
           written == static_cast<int32_t>(line.size());
}

std::string Decimal(uint16_t value) {
    // The largest value, 65535, needs five digits and the terminator.
    char text[8];
    le_number_text(value, text);
    return text;
}

std::string HeaderLine(const LeUserDict* dict) {
    // The tag is written sign-extended: 0xFE is -2 and appears as 65534. The parser masks it with
    // 0xFF and gets 0xFE back.
    const auto tag = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(dict->tag)));
    std::string line = LE_UD_MARKED_MARK;
    line += '#';
    line += kVersion;
    // The order has to match the indexes used in le_user_dict_parse_header, where the language is
    // field 2 and the key length field 10. The flagged count, field 9, is not read back there.
    for (const std::string& field :
         {Decimal(dict->language), Decimal(dict->exclude_a), Decimal(dict->exclude_b),
          std::string(1, static_cast<char>(dict->hyphen_char)), Decimal(dict->match_code),
          Decimal(tag), Decimal(dict->category), Decimal(dict->flagged_count),
          Decimal(dict->entry_key_len)}) {
        line += '#';
        line += field;
    }
    line += '#';
    line += kHeaderEnd;
    return line;
}

// Writes the header and entry lines of a slot; answers 0 or the error code.
int16_t WriteEntries(LeUserDict* dict, bool marked, int32_t file) {
    if (marked && !WriteLine(file, HeaderLine(dict) + kLineEnd)) return LE_UD_WRITE_FAILED;
    LeWordTable* table = dict->word_table;
    // The position of the walk is kept in the table itself, so saving resets a walk that was in
    // progress elsewhere.
    table->enum_pos = 0;
    table->enum_count = 0;
    char converted[LE_WORD_BUFFER + 8];
    for (;;) {
        std::string line;
        if (marked) {
            uint8_t entry[LE_WT_ENTRY_HEAD + 256];
            int32_t size = 0;
            if (le_word_next_raw(dict, entry, &size) != LE_DONE) break;
            const int length = entry[2] < LE_MAX_WORD + 3 ? entry[2] : LE_MAX_WORD + 3;
            if (le_code_page_convert(reinterpret_cast<const char*>(entry + LE_WT_ENTRY_HEAD),
                                     length, converted, LE_CP_TO_FILE, dict->language) != LE_DONE)
                return LE_UD_NO_CODE_PAGE;
            // The two bytes form a number in base 255: 2 and 7 give 2 * 255 + 7 = 517.
            const uint16_t index = static_cast<uint16_t>(entry[0] * 255 + entry[1]);
            // A word whose index lies outside the list is still written, with mark 0, a zero key
            // and no replacement.
            const LeUserEntryInfo* info =
                index < table->infos.size() ? &table->infos[index] : nullptr;
            line = std::string(1, '#');
            line += converted;
            line += '#';
            line += info && (info->flags & LE_UE_MARKED) ? '1' : '0';
            if (dict->entry_key_len > 0) {
                line += '#';
                char hex[3];
                for (int i = 0; i < dict->entry_key_len && i < LE_UD_KEY_BYTES; ++i) {
                    std::snprintf(hex, sizeof hex, "%02X", info ? info->key[i] : 0);
                    line += hex;
                }
            }
            if (info && (info->flags & LE_UE_HAS_REPLACEMENT) && info->alt_len > 0) {
                // The extra zero byte ends the string for the append below. With a two-byte key
                // the finished line looks like "#word#1#0A1F#text". The replacement goes out
                // without code-page conversion, matching AddWord.
                std::vector<char> text(static_cast<size_t>(info->alt_len) + 1, 0);
                if (le_side_text_read(text.data(), info->alt_len,
                                      static_cast<int32_t>(info->alt_offset),
                                      dict->slot_index) != LE_DONE)
                    return LE_UD_READ_FAILED;
                line += '#';
                line += text.data();
            }
        } else {
            // The plain form keeps the word alone; its mark, key and replacement are fetched but
            // not written.
            char text[LE_MAX_WORD + 8];
            bool mark = false, annex = false;
            uint32_t offset = 0;
            int32_t length = 0, annex_len = 0;
            if (le_word_next(dict, text, &mark, &annex, &offset, &length, &annex_len, nullptr) !=
                LE_DONE)
                break;
            if (le_code_page_convert(text, length, converted, LE_CP_TO_FILE, dict->language) !=
                LE_DONE)
                return LE_UD_NO_CODE_PAGE;
            line = converted;
        }
        line += kLineEnd;
        if (!WriteLine(file, line)) return LE_UD_WRITE_FAILED;
    }
    return 0;
}

} // namespace

int32_t le_user_dict_detect_kind(LeUserDictCommand* command) {
    std::vector<char> buffer(LE_UD_DETECT_SIZE + 1, 0);
    int32_t file = command->file_handle;
    const bool given = command->handle_given != 0;
    if (given) {
        if (le_file_seek(file, static_cast<int32_t>(command->file_offset), 0) != LE_DONE) {
            le_record_error(&command->error, LE_UD_SEEK_FAILED);
            return LE_FAIL;
        }
    } else if (le_file_open(command->file_folder, command->file_name, &file, LE_OPEN_READ) !=
               LE_DONE) {
        le_record_error(&command->error, LE_UD_OPEN_FAILED);
        return LE_FAIL;
    }
    int32_t read = 0;
    const int32_t answer = le_file_read(file, LE_UD_DETECT_SIZE, buffer.data(), &read);
    // A given handle goes back to the dictionary's start because loading reads from the current
    // position without seeking.
    if (given)
        le_file_seek(file, static_cast<int32_t>(command->file_offset), 0);
    else
        le_file_close(file);
    if (answer != LE_DONE || read < 0) {
        le_record_error(&command->error, LE_UD_READ_FAILED);
        return LE_FAIL;
    }
    const size_t have = static_cast<size_t>(read);
    // The lengths leave out the terminator: 13 and 18. The compiled mark therefore needs at least
    // 414 + 18 = 432 bytes, and a file with neither mark counts as plain.
    const size_t marked = sizeof LE_UD_MARKED_MARK - 1;
    const size_t compiled = sizeof LE_UD_COMPILED_MARK - 1;
    uint8_t kind = LE_UD_KIND_PLAIN;
    if (have >= marked && std::memcmp(buffer.data(), LE_UD_MARKED_MARK, marked) == 0)
        kind = LE_UD_KIND_MARKED;
    else if (have >= LE_UD_COMPILED_MARK_AT + compiled &&
             std::memcmp(buffer.data() + LE_UD_COMPILED_MARK_AT, LE_UD_COMPILED_MARK, compiled) ==
                 0)
        kind = LE_UD_KIND_COMPILED;
    // Both are set because loading looks at requested_kind and saving at kind.
    command->requested_kind = kind;
    command->kind = kind;
    return LE_DONE;
}

int32_t le_user_dict_parse_header(const char* line, LeUserDictCommand* command) {
    // Each check comes before the first setting is stored, so a rejected header leaves the slot's
    // settings as they were.
    LeUserDict* dict = le_user_slot(command->slot_index);
    if (!dict || line[0] != '#') return LE_FAIL;
    // The fields, each ended by a "#".
    std::vector<std::string> fields;
    const char* p = line + 1;
    for (;;) {
        // Text after the last "#" is not a field. Splitting stops at 13 parts, one more than a
        // version 2 header has.
        const char* end = std::strchr(p, '#');
        if (!end) break;
        fields.emplace_back(p, end);
        p = end + 1;
        if (fields.size() > kHeaderFields + 2) break;
    }
    if (fields.empty() || fields[0] != kHeaderStart || fields.size() < 2) return LE_FAIL;
    // An empty version, or one whose first character sorts below "2", is version 1. Such a header
    // ends after field 5; it leaves match code, tag and category alone and sets the key length to
    // 0.
    const bool version1 = fields[1].empty() || fields[1][0] < kVersion;
    const size_t last = version1 ? kVersion1Fields : kHeaderFields;
    // Taking 2 from the size of kHeaderEnd removes its "#" and the terminator, which leaves the 10
    // characters "HEADER END". They must stand at index 11 in version 2 and at 6 in version 1.
    if (fields.size() < last + 2 ||
        fields[last + 1] != std::string(kHeaderEnd, sizeof kHeaderEnd - 2))
        return LE_FAIL;
    auto u16 = [&](size_t i) {
        uint16_t v = 0;
        le_parse_u16(fields[i].c_str(), &v);
        return v;
    };
    uint8_t key_len = 0;
    if (!version1) {
        // The limit below is tested on the 16-bit value, because 256 cast to a byte would pass as
        // 0.
        key_len = static_cast<uint8_t>(u16(10));
        // More key bytes than an entry carries cannot be read.
        if (u16(10) > LE_UD_KEY_BYTES) return LE_FAIL;
    }
    dict->language = static_cast<uint8_t>(u16(2));
    dict->exclude_a = static_cast<uint8_t>(u16(3));
    dict->exclude_b = static_cast<uint8_t>(u16(4));
    // An empty field keeps the hyphen character the slot already has.
    if (!fields[5].empty()) dict->hyphen_char = static_cast<uint8_t>(fields[5][0]);
    if (!version1) {
        dict->match_code = u16(6);
        dict->tag = static_cast<uint8_t>(u16(7) & 0xFF);
        dict->category = static_cast<uint8_t>(u16(8));
    }
    dict->entry_key_len = key_len;
    return LE_UD_HEADER_DONE;
}

int32_t le_user_dict_load_text(LeUserDictCommand* command) {
    if (command->requested_kind != LE_UD_KIND_PLAIN && command->requested_kind != LE_UD_KIND_MARKED)
        return LE_FAIL;
    LeUserDict* dict = le_user_slot(command->slot_index);
    if (!dict || !dict->word_table) {
        le_record_error(&command->error, LE_UD_SLOT_NOT_IN_USE);
        return LE_FAIL;
    }
    const bool given = command->handle_given != 0;
    int32_t file = command->file_handle;
    if (!given &&
        le_file_open(command->file_folder, command->file_name, &file, LE_OPEN_READ) != LE_DONE) {
        le_record_error(&command->error, LE_UD_OPEN_FAILED);
        return LE_FAIL;
    }
    // A limit from 1 to 1999 allows a single read, since the loop goes on only after a full 2000
    // bytes: with 500, at most 500 bytes are taken. Other values read in chunks of 2000 until a
    // shorter one arrives.
    const int32_t chunk_size = command->read_limit >= 1 && command->read_limit <= LE_UD_CHUNK
                                   ? static_cast<int32_t>(command->read_limit)
                                   : LE_UD_CHUNK;
    std::vector<uint8_t> chunk(LE_UD_CHUNK + 1, 0);
    TTextReader reader(command, dict);
    bool ok = true;
    int32_t read = 0;
    do {
        if (le_file_read(file, chunk_size, chunk.data(), &read) != LE_DONE || read < 0) {
            le_record_error(&command->error, LE_UD_READ_FAILED);
            ok = false;
            break;
        }
        if (!reader.Feed(chunk.data(), read)) {
            ok = false;
            break;
        }
    } while (read == LE_UD_CHUNK && !reader.Stopped());
    if (!given) le_file_close(file);
    // Words added before the failure stay in the slot, and the reader's warnings are not recorded.
    if (!ok) return LE_FAIL;
    reader.Finish();
    dict->word_table->rebuilt = 0;
    return LE_DONE;
}

int32_t le_user_dict_save_text(LeUserDictCommand* command) {
    if (command->kind != LE_UD_KIND_PLAIN && command->kind != LE_UD_KIND_MARKED) return LE_FAIL;
    LeUserDict* dict = le_user_slot(command->slot_index);
    if (!dict || !dict->word_table) {
        le_record_error(&command->error, LE_UD_SLOT_NOT_IN_USE);
        return LE_FAIL;
    }
    const bool marked = command->kind == LE_UD_KIND_MARKED;
    int16_t code = 0;
    if (command->handle_given != 0) {
        if (le_file_seek(command->file_handle, static_cast<int32_t>(command->file_offset), 0) !=
            LE_DONE)
            code = LE_UD_SEEK_FAILED;
        else
            code = WriteEntries(dict, marked, command->file_handle);
    } else {
        // The old file stays whole until the new one is written out completely.
        const std::string path = std::string(command->save_folder) + command->save_name;
        int error = 0;
        // Folder and name are joined as they are, so save_folder has to end with its separator.
        if (path.size() >= static_cast<size_t>(LE_PATH_SIZE) || command->save_name[0] == '\0')
            code = LE_UD_OPEN_FAILED;
        else if (!HostFile::ReplaceFile(
                     path,
                     [&](int fd) {
                         // The code is carried out of the callback so that a failed conversion or
                         // write keeps its own number. LE_UD_OPEN_FAILED is used only when the
                         // replacement fails with code still 0.
                         code = WriteEntries(dict, marked, fd);
                         return code == 0;
                     },
                     &error) &&
                 code == 0)
            code = LE_UD_OPEN_FAILED;
    }
    if (code != 0) {
        le_record_error(&command->error, code);
        return LE_FAIL;
    }
    dict->word_table->rebuilt = 0;
    return LE_DONE;
}
