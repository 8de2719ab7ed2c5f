// Builds module descriptors ('Quib' resources) as bytes, for the extension tests.
#pragma once

#include "runtime/extensions/quib_descriptor.h"

#include <cstdint>
#include <string>
#include <vector>

struct TTestDependency {
    std::string name;
    int32_t wanted = 0;
    int32_t minimum = 0;
};

inline std::vector<uint8_t> QuibDescriptorBytes(const std::string& name, int32_t version,
                                                int32_t oldest,
                                                const std::vector<TTestDependency>& needs = {},
                                                int16_t format = 1) {
    std::vector<uint8_t> out;
    auto i16 = [&](int32_t v) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    };
    auto be32 = [&](int32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>((static_cast<uint32_t>(v) >> shift) & 0xFF));
    };
    auto area = [&](const std::string& text) {
        i16(static_cast<int32_t>(text.size() + 1));
        const std::string prefixed = QuibName(text);
        out.insert(out.end(), prefixed.begin(), prefixed.end());
    };
    i16(format);
    out.insert(out.end(), 6, 0);
    be32(version);
    be32(oldest);
    i16(7); // region code
    area(name);
    i16(1); // one entry the loader passes by
    out.insert(out.end(), 12, 0xEE);
    i16(static_cast<int32_t>(needs.size()));
    for (const TTestDependency& need : needs) {
        out.insert(out.end(), 4, 0);
        be32(need.wanted);
        be32(need.minimum);
        area(need.name);
    }
    return out;
}
