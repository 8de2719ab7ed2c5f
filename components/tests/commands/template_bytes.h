// Builds the bytes of command templates for the tests (low byte first, as the resource files
// hold them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace template_bytes {

inline void Put16(std::vector<uint8_t>* b, uint16_t v) {
    b->push_back(static_cast<uint8_t>(v));
    b->push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>* b, uint32_t v) {
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}
// A flattened string body: the encoding word 0x8000 and the UTF-16 units (ASCII here).
inline void PutText(std::vector<uint8_t>* b, const std::string& text) {
    Put16(b, 0x8000);
    for (const char c : text)
        Put16(b, static_cast<uint16_t>(c));
}

struct TTemplateText {
    bool present = false;
    std::string text; // stored when `list` is 0
    int16_t list = 0; // else a reference to string `index` of the list
    int16_t index = 0;
};

// A template of the command: name with its access key, help and header texts, and the
// constructor record (its class tag) at the end.
inline std::vector<uint8_t> Template(uint32_t constructor, uint32_t tag, uint32_t group,
                                     const std::string& name, uint8_t key,
                                     const TTemplateText& help, const TTemplateText& header) {
    std::vector<uint8_t> b;
    Put32(&b, 0x0008F840);
    Put16(&b, 0); // the constructor offset, patched below
    uint16_t flags = 0;
    const TTemplateText* texts[] = {&help, &header};
    for (int n = 0; n < 2; ++n)
        if (texts[n]->present) flags |= static_cast<uint16_t>((texts[n]->list ? 2 : 1) << (2 * n));
    Put16(&b, flags);
    Put32(&b, tag);
    Put32(&b, group);
    b.push_back(static_cast<uint8_t>(1 + 2 + 2 * name.size())); // packed total
    b.push_back(key);
    PutText(&b, name);
    for (const TTemplateText* t : texts) {
        if (!t->present) continue;
        if (t->list) {
            Put16(&b, static_cast<uint16_t>(t->list));
            Put16(&b, static_cast<uint16_t>(t->index));
        } else {
            b.push_back(static_cast<uint8_t>(2 + 2 * t->text.size()));
            PutText(&b, t->text);
        }
    }
    const auto record = static_cast<uint16_t>(b.size() - 6);
    b[4] = static_cast<uint8_t>(record);
    b[5] = static_cast<uint8_t>(record >> 8);
    Put32(&b, constructor);
    return b;
}

// The formats of the command records (a 'CoTe' image): an action command (message tag,
// command flags), the arrow, a hyperlink command (hyperlink flags, address) and a mouse command
// (follow-up command, command flags) and, with tags for them, a list action command (list tag,
// string list resource, message tag) and a file-list command (folder path, extra entry text,
// message tag), under the format tags given.
struct TCommandFormatTags {
    uint32_t action, arrow, link, mouse;
    uint32_t list = 0;
    uint32_t fileList = 0;
};
inline std::vector<uint8_t> CommandFormats(const TCommandFormatTags& tags) {
    constexpr uint32_t kActionClass = 0x92842, kArrowClass = 0xC2042, kLinkClass = 0x202042,
                       kMouseClass = 0xA1042;
    constexpr uint32_t kUInt16 = 0x34080, kUInt32 = 0x35000, kString = 0xC8042;
    constexpr uint32_t kListClass = 0x9D842, kFileListClass = 0x245042, kResSpec = 0x1F7050;
    constexpr uint16_t kOptional = 0x0002, kResourceRef = 0x0004;
    std::vector<uint8_t> b;
    auto descriptor = [&](uint32_t tag, uint32_t type, int16_t size, uint16_t flags = 0) {
        Put32(&b, tag);
        Put32(&b, type);
        Put16(&b, static_cast<uint16_t>(kOptional | flags));
        Put16(&b, static_cast<uint16_t>(size));
    };
    auto format = [&](uint32_t tag, uint32_t classTag, uint16_t count) {
        Put32(&b, tag);
        Put32(&b, classTag);
        Put16(&b, count);
    };
    Put16(&b, static_cast<uint16_t>(4 + (tags.list ? 1 : 0) + (tags.fileList ? 1 : 0)));
    format(tags.action, kActionClass, 2);
    descriptor(0x9281A, kUInt32, 4);
    descriptor(0x6A017, kUInt16, 2);
    format(tags.arrow, kArrowClass, 0);
    format(tags.link, kLinkClass, 2);
    descriptor(0x202017, kUInt16, 2);
    descriptor(0x20201A, kString, 0);
    format(tags.mouse, kMouseClass, 2);
    descriptor(0xA102A, kUInt32, 4);
    descriptor(0x6A017, kUInt16, 2);
    if (tags.list) {
        format(tags.list, kListClass, 3);
        descriptor(0x9683A, kUInt32, 4);
        descriptor(0x9684A, kResSpec, 2, kResourceRef);
        descriptor(0x9281A, kUInt32, 4);
    }
    if (tags.fileList) {
        format(tags.fileList, kFileListClass, 3);
        descriptor(0x24502A, kString, 0);
        descriptor(0x24504A, kString, 0);
        descriptor(0x9281A, kUInt32, 4);
    }
    return b;
}

// The bytes as resource-source fields.
inline std::string Fields(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (const uint8_t v : bytes)
        text += " u8 " + std::to_string(v);
    return text;
}

} // namespace template_bytes
