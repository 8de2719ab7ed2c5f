// The Unicode service's interfaces for the tests, found as the program finds them.
#pragma once

#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

template <class I>
TempRef<I> UnicodeInterface() {
    TempRef<I> held(AcquireUnicodeInterface<I>());
    EXPECT_TRUE(held) << "the ICU module is loaded from the Extensions folder";
    return held;
}

inline std::u16string UnitsOf(const CStr* s) {
    return s ? s->ToUTF16() : std::u16string();
}

inline CStr* NewUnits(const std::u16string& units) {
    return CStr::Create(units.data(), static_cast<int32_t>(units.size() * 2), kStrEncodingUTF16);
}

// The fields of the lines of a Unicode Character Database file, comments left out.
// `name` is a file of the database's folder, or a path.
inline std::vector<std::vector<std::string>> ReadDataFile(const std::string& name) {
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(name[0] == '/' ? name : std::string(UNICODE_DATA_DIR) + "/" + name);
    EXPECT_TRUE(in) << name;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        if (line.empty() || line[0] == '@') continue;
        std::vector<std::string> fields;
        size_t at = 0;
        for (;;) {
            const size_t semicolon = line.find(';', at);
            std::string field = line.substr(at, semicolon - at);
            while (!field.empty() && field.front() == ' ')
                field.erase(0, 1);
            while (!field.empty() && field.back() == ' ')
                field.pop_back();
            fields.push_back(field);
            if (semicolon == std::string::npos) break;
            at = semicolon + 1;
        }
        lines.push_back(fields);
    }
    return lines;
}

// Code points written in hexadecimal, separated by blanks, as UTF-16 units.
inline std::u16string UnitsOfCodePoints(const std::string& text) {
    std::u16string units;
    size_t at = 0;
    while (at < text.size()) {
        size_t used = 0;
        const uint32_t c = static_cast<uint32_t>(std::stoul(text.substr(at), &used, 16));
        if (c >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
        at += used;
        while (at < text.size() && text[at] == ' ')
            ++at;
    }
    return units;
}
