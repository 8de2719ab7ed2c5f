// Writes BIFF record streams byte by byte for the Excel import's tests, and wraps a stream in a
// compound file through the host's compound-file layer.
#pragma once

#include "host/compound_files/compound_file.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// Builds a stream by appending records to one growing byte buffer. The record methods assemble a
// body and hand it to Record, which puts the id and length in front and returns the writer, so
// calls can be chained. The static helpers append to a body the caller holds, so a test can build
// a record of any shape, even a damaged one. BoundSheet returns a buffer position instead of the
// writer, and Patch32 fills that position once the sheet's offset is known.
class TBIFFWriter {
public:
    std::vector<uint8_t> bytes;

    // The length field has 16 bits, so a body must stay within 65535 bytes. Nothing is split here:
    // the caller writes long data as further CONTINUE records.
    TBIFFWriter& Record(uint16_t id, const std::vector<uint8_t>& body) {
        Put16(id);
        Put16(static_cast<uint16_t>(body.size()));
        bytes.insert(bytes.end(), body.begin(), body.end());
        return *this;
    }
    // Low byte first, whatever the host's byte order: 0x0809 is stored as 09 08.
    static void Add16(std::vector<uint8_t>& b, uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    static void Add32(std::vector<uint8_t>& b, uint32_t v) {
        Add16(b, static_cast<uint16_t>(v));
        Add16(b, static_cast<uint16_t>(v >> 16));
    }
    static void AddDouble(std::vector<uint8_t>& b, double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        Add32(b, static_cast<uint32_t>(bits));
        Add32(b, static_cast<uint32_t>(bits >> 32));
    }
    TBIFFWriter& BOF(uint16_t id, uint16_t version, uint16_t type) {
        std::vector<uint8_t> b;
        Add16(b, version);
        Add16(b, type);
        // Under this id the body is padded to 16 bytes for BIFF5 and BIFF8 alike; other ids keep
        // the 4 bytes.
        if (id == 0x0809) b.insert(b.end(), 12, 0);
        return Record(id, b);
    }
    TBIFFWriter& EndOfFile() { return Record(0x000A, {}); }
    TBIFFWriter& Word(uint16_t id, uint16_t value) {
        std::vector<uint8_t> b;
        Add16(b, value);
        return Record(id, b);
    }
    TBIFFWriter& Number(uint16_t row, uint16_t col, double value) {
        std::vector<uint8_t> b;
        Add16(b, row);
        Add16(b, col);
        Add16(b, 15);
        AddDouble(b, value);
        return Record(0x0203, b);
    }
    // The value must already be in RK encoding; it is stored unchanged.
    TBIFFWriter& RK(uint16_t row, uint16_t col, uint32_t rk) {
        std::vector<uint8_t> b;
        Add16(b, row);
        Add16(b, col);
        Add16(b, 15);
        Add32(b, rk);
        return Record(0x027E, b);
    }
    // The text goes in as plain bytes without an option byte, so this is the BIFF5 form. A BIFF8
    // label is built from Cell, a 16-bit count and AddChars8.
    TBIFFWriter& Label(uint16_t row, uint16_t col, const std::string& text) {
        std::vector<uint8_t> b;
        Add16(b, row);
        Add16(b, col);
        Add16(b, 15);
        Add16(b, static_cast<uint16_t>(text.size()));
        b.insert(b.end(), text.begin(), text.end());
        return Record(0x0204, b);
    }
    TBIFFWriter& Bool(uint16_t row, uint16_t col, bool value) {
        std::vector<uint8_t> b;
        Add16(b, row);
        Add16(b, col);
        Add16(b, 15);
        b.push_back(value ? 1 : 0);
        // Zero marks the byte before it as a boolean; 1 would make it an error code.
        b.push_back(0);
        return Record(0x0205, b);
    }
    // The characters of a BIFF8 string: its option byte (8-bit or 16-bit characters), then them.
    static void AddChars8(std::vector<uint8_t>& b, const std::u16string& text, bool wide) {
        // No character count is written, because a string continued in a CONTINUE record repeats
        // only the option byte. The caller adds the count before the first piece.
        b.push_back(wide ? 1 : 0);
        for (char16_t c : text)
            if (wide)
                Add16(b, static_cast<uint16_t>(c));
            else
                b.push_back(static_cast<uint8_t>(c));
    }
    // A cell record's row, column and XF 15.
    static std::vector<uint8_t> Cell(uint16_t row, uint16_t col) {
        std::vector<uint8_t> b;
        Add16(b, row);
        Add16(b, col);
        Add16(b, 15);
        return b;
    }
    // A BOUNDSHEET of BIFF5 (8-bit name) or BIFF8 (with the string's option byte); its BOF
    // position is patched later through the offset.
    size_t BoundSheet(uint32_t bof, uint8_t visibility, const std::string& name,
                      bool biff8 = false) {
        std::vector<uint8_t> b;
        Add32(b, bof);
        b.push_back(visibility);
        b.push_back(0);
        b.push_back(static_cast<uint8_t>(name.size()));
        if (biff8) b.push_back(0);
        b.insert(b.end(), name.begin(), name.end());
        // Skips the 4-byte record header to reach the offset field that opens the body. Taken
        // before Record, while the size is still the record's start.
        const size_t at = bytes.size() + 4;
        Record(0x0085, b);
        return at;
    }
    // Overwrites four bytes in place, low byte first; they must already exist in the buffer.
    void Patch32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    uint32_t Size() const { return static_cast<uint32_t>(bytes.size()); }

private:
    void Put16(uint16_t v) { Add16(bytes, v); }
};

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A compound file holding each named stream.
inline bool
WriteCompoundFile(const std::string& path,
                  const std::vector<std::pair<std::u16string, std::vector<uint8_t>>>& streams) {
    std::shared_ptr<HostCompound::TStorage> root;
    if (HostCompound::CreateFile(path, &root) != HostCompound::TResult::kOk) return false;
    for (const auto& [name, bytes] : streams) {
        std::shared_ptr<HostCompound::TStream> s;
        if (root->CreateStream(name, &s) != HostCompound::TResult::kOk) return false;
        if (s->Write(0, bytes.data(), bytes.size()) != HostCompound::TResult::kOk) return false;
    }
    // Reached only when every stream was written; an earlier failure returns without finishing the
    // file.
    return root->Finish() == HostCompound::TResult::kOk;
}

// A BIFF5 (or BIFF8) workbook stream: globals with one BOUNDSHEET per sheet (name,
// visibility), then each sheet's substream as `sheets` gives its records (without BOF and EOF).
inline std::vector<uint8_t> BIFF5Workbook(const std::vector<std::pair<std::string, uint8_t>>& names,
                                          const std::vector<TBIFFWriter>& sheets,
                                          const TBIFFWriter& globalsExtra = TBIFFWriter(),
                                          uint16_t version = 0x0500) {
    TBIFFWriter w;
    w.BOF(0x0809, version, 0x0005);
    // Extra globals are complete records without BOF or EOF, placed ahead of the BOUNDSHEETs.
    w.bytes.insert(w.bytes.end(), globalsExtra.bytes.begin(), globalsExtra.bytes.end());
    std::vector<size_t> patches;
    for (const auto& [name, visibility] : names)
        patches.push_back(w.BoundSheet(0, visibility, name, version >= 0x0600));
    w.EndOfFile();
    for (size_t i = 0; i < sheets.size(); ++i) {
        // Must run before the BOF is appended, so that the size is the BOF's own offset. With one
        // BIFF5 sheet "A" and no extra globals, BOF takes 20 bytes, BOUNDSHEET 12 and EOF 4, so
        // position 24 receives 36. Names and sheets pair by index; a name without a sheet keeps
        // offset 0.
        if (i < patches.size()) w.Patch32(patches[i], w.Size());
        w.BOF(0x0809, version, 0x0010);
        w.bytes.insert(w.bytes.end(), sheets[i].bytes.begin(), sheets[i].bytes.end());
        w.EndOfFile();
    }
    return w.bytes;
}
