// Writes dBASE tables and memo files for the tests, the fuzz seeds and the benchmark: the header
// and field descriptors of dBASE II, of the later versions and of FoxPro, records from their
// field texts, and the memo files of dBASE III, dBASE IV and FoxPro.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace dbf_testing {

// Builds table and memo images as byte strings in memory; WriteFile is the one step that touches
// the disk. The caller sets a TDbfWriter's version and fields first, since Add cuts and pads each
// record by the fields as they stand, and Bytes then puts header, descriptors and records
// together. Memos go first into a TMemoWriter, whose block numbers MemoRef turns into field text
// for the table's records. The override members change what the header claims and leave the stored
// records alone, so a table can contradict itself on purpose.
struct TDbfField {
    std::string name;
    char type = 'C';
    uint8_t length = 10;
    uint8_t decimals = 0;
};

// Lowest byte first: 0x0208 in two bytes gives 08 02. Bytes of v above the count are dropped, and
// the count must not exceed 4, the width of v.
inline void PutLE(std::string* out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline void PutBE(std::string* out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

class TDbfWriter {
public:
    uint8_t version = 0x03;
    uint8_t date[3] = {124, 6, 15};
    uint8_t codePageMark = 0x03;
    uint8_t encryption = 0;
    uint8_t transaction = 0;
    std::vector<TDbfField> fields;
    std::vector<std::string> records; // each with its deletion mark
    // A negative override means the value is worked out; 0 is a real override and is written as 0.
    int32_t recordCountOverride = -1;
    int32_t headerLengthOverride = -1;
    int32_t recordLengthOverride = -1;
    bool endMark = true;

    bool IsDBaseII() const { return version == 0x02; }
    int32_t FieldBytes(const TDbfField& f) const {
        // A character field longer than 255 keeps the high byte of its length in decimals: length
        // 44 with decimals 1 is 300 bytes.
        return f.type == 'C' ? f.decimals * 256 + f.length : f.length;
    }
    int32_t RecordLength() const {
        if (recordLengthOverride >= 0) return recordLengthOverride;
        // The count starts at 1 for the deletion mark in front of the fields.
        int32_t n = 1;
        for (const TDbfField& f : fields)
            n += FieldBytes(f);
        return n;
    }
    int32_t HeaderLength() const {
        if (headerLengthOverride >= 0) return headerLengthOverride;
        // The dBASE II header has a fixed size and no length entry of its own, so there this value
        // only steers the padding in Bytes.
        return IsDBaseII() ? 520 : 32 + 32 * static_cast<int32_t>(fields.size()) + 1;
    }

    // A record of the field texts, each padded with spaces (or cut) to its field's length.
    void Add(std::initializer_list<std::string> values, char mark = ' ') {
        std::string r(1, mark);
        size_t i = 0;
        for (const std::string& v : values) {
            // There must be no more values than fields, as the index is not checked. Fewer values
            // leave the record shorter than RecordLength says.
            const size_t n = static_cast<size_t>(FieldBytes(fields[i++]));
            std::string field = v.substr(0, n);
            field.resize(n, ' ');
            r += field;
        }
        records.push_back(r);
    }

    std::string Bytes() const {
        std::string out;
        const int32_t count =
            recordCountOverride >= 0 ? recordCountOverride : static_cast<int32_t>(records.size());
        out.push_back(static_cast<char>(version));
        if (IsDBaseII()) {
            PutLE(&out, static_cast<uint32_t>(count), 2);
            out.append(reinterpret_cast<const char*>(date), 3);
            PutLE(&out, static_cast<uint32_t>(RecordLength()), 2);
            for (const TDbfField& f : fields) {
                std::string name = f.name.substr(0, 11);
                // A name of 11 characters fills its place with no zero byte after it.
                name.resize(11, '\0');
                out += name;
                out.push_back(f.type);
                out.push_back(static_cast<char>(f.length));
                PutLE(&out, 0, 2);
                out.push_back(static_cast<char>(f.decimals));
            }
            out.push_back(0x0D);
            if (static_cast<int32_t>(out.size()) < HeaderLength())
                out.resize(static_cast<size_t>(HeaderLength()), '\0');
        } else {
            out.append(reinterpret_cast<const char*>(date), 3);
            PutLE(&out, static_cast<uint32_t>(count), 4);
            PutLE(&out, static_cast<uint32_t>(HeaderLength()), 2);
            PutLE(&out, static_cast<uint32_t>(RecordLength()), 2);
            PutLE(&out, 0, 2);
            out.push_back(static_cast<char>(transaction));
            out.push_back(static_cast<char>(encryption));
            out.append(12, '\0');
            out.push_back(0);
            out.push_back(static_cast<char>(codePageMark));
            PutLE(&out, 0, 2);
            // These descriptors take 16 bytes instead of 32, but HeaderLength still counts 32 for
            // each. With two fields 65 bytes are written and the header gives 97, so the padding
            // below adds 32 zeros to make the records start where the header says.
            const bool shortDescriptors = version == 0x82;
            for (const TDbfField& f : fields) {
                std::string name = f.name.substr(0, 11);
                name.resize(11, '\0');
                out += name;
                out.push_back(f.type);
                if (shortDescriptors) {
                    out.push_back(static_cast<char>(f.length));
                    PutLE(&out, 0, 2);
                    out.push_back(static_cast<char>(f.decimals));
                    continue;
                }
                PutLE(&out, 0, 4);
                out.push_back(static_cast<char>(f.length));
                out.push_back(static_cast<char>(f.decimals));
                out.append(14, '\0');
            }
            out.push_back(0x0D);
            // Only ever lengthens: an override smaller than the real header is written into the
            // length entry but cuts nothing off.
            if (static_cast<int32_t>(out.size()) < HeaderLength())
                out.resize(static_cast<size_t>(HeaderLength()), '\0');
        }
        for (const std::string& r : records)
            out += r;
        if (endMark) out.push_back(0x1A);
        return out;
    }
};

// Memo files: each Add answers the memo's block number, to be written into its 'M' field.
class TMemoWriter {
public:
    enum TKind { kDBaseIII, kDBaseIV, kFoxPro };
    explicit TMemoWriter(TKind kind, uint16_t blockLength = 0) : kind(kind) {
        block = blockLength ? blockLength : (kind == kFoxPro ? 64 : 512);
        // The space for the file header is reserved up front, so no memo gets block 0. With
        // FoxPro's 64-byte blocks the 512 bytes make the first memo block 8; in the dBASE kinds it
        // is block 1.
        bytes.assign(kind == kFoxPro ? 512 : block, '\0');
    }
    uint32_t Add(const std::string& text) {
        // Padding has to come before the division, which is exact only when the bytes end on a
        // block boundary.
        Pad();
        const uint32_t number = static_cast<uint32_t>(bytes.size() / block);
        switch (kind) {
        case kDBaseIII:
            bytes += text + "\x1A\x1A";
            break;
        case kDBaseIV:
            // The explicit length keeps the zero byte, at which a plain literal would end.
            bytes += std::string("\xFF\xFF\x08\x00", 4);
            // The dBASE IV length counts its own 8 leading bytes, so "abc" gives 11; the FoxPro
            // length below counts the text alone and gives 3.
            PutLE(&bytes, static_cast<uint32_t>(text.size() + 8), 4);
            bytes += text;
            break;
        case kFoxPro:
            PutBE(&bytes, 1, 4);
            PutBE(&bytes, static_cast<uint32_t>(text.size()), 4);
            bytes += text;
            break;
        }
        return number;
    }
    // The raw bytes of a block, for damaged memos.
    uint32_t AddRaw(const std::string& raw) {
        Pad();
        const uint32_t number = static_cast<uint32_t>(bytes.size() / block);
        bytes += raw;
        return number;
    }
    std::string Bytes() {
        Pad();
        // The header goes into a copy, so more memos can be added after a call and the next call
        // works out a new next free block.
        std::string out = bytes;
        const uint32_t next = static_cast<uint32_t>(out.size() / block);
        std::string head;
        if (kind == kFoxPro) {
            PutBE(&head, next, 4);
            PutBE(&head, 0, 2);
            PutBE(&head, block, 2);
        } else {
            PutLE(&head, next, 4);
            PutLE(&head, kind == kDBaseIV ? block : 0, 4);
            head.append(8, '\0');
            head.push_back(kind == kDBaseIV ? 0 : 3);
            head.append(3, '\0');
            // This ends a head of 22 bytes, which must fit into block 0, so a dBASE block length
            // may not be smaller.
            PutLE(&head, block, 2);
        }
        out.replace(0, head.size(), head);
        return out;
    }

    TKind kind;
    uint16_t block;
    std::string bytes;

private:
    void Pad() {
        const size_t rest = bytes.size() % block;
        if (rest) bytes.append(block - rest, '\0');
    }
};

// A memo reference of ten digits, right-aligned.
inline std::string MemoRef(uint32_t block) {
    std::string digits = std::to_string(block);
    // The largest 32-bit number has ten digits, so the count of spaces cannot go below zero. Block
    // 8 becomes nine spaces and "8".
    return std::string(10 - digits.size(), ' ') + digits;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps Windows from turning 0x0A bytes into two; a file already at the path is
    // replaced.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace dbf_testing
