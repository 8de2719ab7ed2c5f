// Builds 'Tran' and 'FTDe' resources in their stored form, for the registry's tests, its
// benchmark and the seeds of its fuzz target.
#pragma once

#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace TransferTest {

constexpr uint32_t kTestTranslatorClass = 0x7E57842;

// The low byte goes first: 0x8000 becomes 00 80. Put32 and the flattened strings rest on this
// order.
inline void Put16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>* out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}
// Unlike Put16, the two-byte form puts the high part first, with the top bit set as its mark: 0x7F
// is the single byte 7F, 300 (0x12C) is 81 2C. The value must stay below 0x8000, since the mark
// takes the top bit.
inline void PutPacked(std::vector<uint8_t>* out, uint32_t v) {
    if (v < 0x80) {
        out->push_back(static_cast<uint8_t>(v));
    } else {
        out->push_back(static_cast<uint8_t>(0x80 | (v >> 8)));
        out->push_back(static_cast<uint8_t>(v));
    }
}
// A flattened string: packed length, the encoding word of UTF-16, the units.
inline void PutStr(std::vector<uint8_t>* out, const std::u16string& text) {
    // The length is in bytes and counts the encoding word too: "Text" gives 2 + 2 * 4 = 10.
    PutPacked(out, static_cast<uint32_t>(2 + 2 * text.size()));
    Put16(out, 0x8000);
    for (const char16_t c : text)
        Put16(out, c);
}

class TTranEntry {
public:
    TTranEntry(uint16_t kindFlags, std::u16string entryName)
        : kind(kindFlags), name(std::move(entryName)) {}

    TTranEntry& Extension(const std::string& text, uint8_t flags = 0) {
        // Takes the next free slot of the match. The caller must stay within the slots and the
        // text length that a record holds.
        TExtensionRecord& r = match.extensions[match.extensionCount++];
        r.length = static_cast<int16_t>(text.size());
        std::copy(text.begin(), text.end(), r.text);
        r.flags = flags;
        hasMatch = true;
        return *this;
    }
    TTranEntry& Magic(int16_t offset, const std::string& bytes) {
        TMagicRecord& r = match.magic[match.magicCount++];
        r.offset = offset;
        r.length = static_cast<uint16_t>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), r.bytes);
        hasMatch = true;
        return *this;
    }
    TTranEntry& Bonus(int16_t bonus) {
        std::vector<uint8_t> data;
        Put16(&data, static_cast<uint16_t>(bonus));
        return RawDetail(kDetailScoreBonus, data);
    }
    // A type takes eight bytes here, its tag and a zero word, so two types make a detail of 16
    // bytes.
    TTranEntry& Types(uint32_t tag, std::initializer_list<uint32_t> types) {
        std::vector<uint8_t> data;
        for (const uint32_t t : types) {
            Put32(&data, t);
            Put32(&data, 0);
        }
        return RawDetail(tag, data);
    }
    // The key goes into the fixed part of the entry, the order and the title into a detail. This
    // order is the category's; the entry's own is set by Order.
    TTranEntry& Category(uint32_t key, int16_t categoryOrder, const std::u16string& title) {
        categoryKey = key;
        std::vector<uint8_t> data;
        Put16(&data, static_cast<uint16_t>(categoryOrder));
        PutStr(&data, title);
        return RawDetail(kDetailCategory, data);
    }
    TTranEntry& Order(int16_t o) {
        order = o;
        return *this;
    }
    // The data is taken as it stands, which lets a test store a detail that the registry must
    // refuse.
    TTranEntry& RawDetail(uint32_t tag, const std::vector<uint8_t>& data) {
        Put32(&details, tag);
        PutPacked(&details, static_cast<uint32_t>(data.size()));
        details.insert(details.end(), data.begin(), data.end());
        return *this;
    }

    // The match is packed here and not in Extension or Magic, so that a chain of such calls ends
    // up as one file match detail, after the others. It goes into a copy of the details, so a
    // second Write gives the same bytes.
    void Write(std::vector<uint8_t>* out) const {
        std::vector<uint8_t> all = details;
        if (hasMatch) {
            const std::vector<uint8_t> packed = match.Pack();
            Put32(&all, kDetailFileMatch);
            PutPacked(&all, static_cast<uint32_t>(packed.size()));
            all.insert(all.end(), packed.begin(), packed.end());
        }
        Put16(out, kind);
        Put32(out, categoryKey);
        Put16(out, static_cast<uint16_t>(order));
        Put16(out, options);
        PutStr(out, name);
        // The size stands in front of the details in 16 bits, so together they must stay below
        // 65536 bytes.
        Put16(out, static_cast<uint16_t>(all.size()));
        out->insert(out->end(), all.begin(), all.end());
    }

    uint16_t kind;
    uint16_t options = 0;
    uint32_t categoryKey = 0;
    int16_t order = 0;
    std::u16string name;
    TFileMatch match;
    bool hasMatch = false;
    std::vector<uint8_t> details;
};

class TTranResource {
public:
    explicit TTranResource(uint32_t classId) : classId(classId) {}
    // The entry is copied: what is chained onto it later does not reach the resource.
    void Add(const TTranEntry& entry) { entries.push_back(entry); }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out;
        Put32(&out, classId);
        Put16(&out, static_cast<uint16_t>(entries.size()));
        for (const TTranEntry& e : entries)
            e.Write(&out);
        return out;
    }

    uint32_t classId;
    std::vector<TTranEntry> entries;
};

struct TFileTypeDescription {
    std::u16string description;
    std::vector<uint32_t> types;
    std::u16string patterns;
};

inline std::vector<uint8_t> FileTypeDescriptions(const std::vector<TFileTypeDescription>& entries,
                                                 const std::u16string& defaultExtension) {
    std::vector<uint8_t> out;
    Put16(&out, static_cast<uint16_t>(entries.size()));
    for (const TFileTypeDescription& e : entries) {
        PutStr(&out, e.description);
        Put16(&out, static_cast<uint16_t>(e.types.size()));
        for (const uint32_t t : e.types)
            Put32(&out, t);
        PutStr(&out, e.patterns);
    }
    // Stored once for the whole resource, after the last entry.
    PutStr(&out, defaultExtension);
    return out;
}

} // namespace TransferTest
