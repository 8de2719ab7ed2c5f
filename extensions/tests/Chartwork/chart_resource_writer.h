// Resource files of the chart module written by tests and benchmarks: the bytes of one resource
// as the resource compiler writes its fields, and a compiled file of resources.
#pragma once

#include "core/kernel/ptr_stream.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace CgTablesTesting {

// The bytes of one resource, written as the resource compiler writes fields (low byte first).
class TCgtBytes {
public:
    TCgtBytes& U32(uint32_t v) { return Put(&v, 4); }
    TCgtBytes& I16(int16_t v) { return Put(&v, 2); }
    TCgtBytes& U16(uint16_t v) { return Put(&v, 2); }
    // A flattened string: packed length, encoding word, UTF-16 text.
    TCgtBytes& Str(const char* text, uint16_t flags = 0) {
        return Through([&](TStream& s) { CStr(text).Flatten(&s, flags); });
    }
    TCgtBytes& Value(const TValue& value) {
        return Through([&](TStream& s) { s << value; });
    }
    TCgtBytes& Int16Value(int16_t v) { return Value(TValue(kTypeInt16, static_cast<uint16_t>(v))); }
    TCgtBytes& StrValue(const char* text) {
        CStr* str = new CStr(text);
        TValue value(str, kCStrClassTag);
        str->Release();
        return Value(value);
    }
    std::vector<uint8_t> bytes;

private:
    TCgtBytes& Put(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
    TCgtBytes& Through(const std::function<void(TStream&)>& write) {
        std::vector<uint8_t> room(4096);
        TPtrStream s(room.data(), static_cast<int32_t>(room.size()), true);
        write(s);
        s.Flush();
        return Put(room.data(), static_cast<size_t>(s.GetPos()));
    }
};

using TCgtResources = std::map<std::pair<uint32_t, int16_t>, std::vector<uint8_t>>;

// A compiled resource file: header, type table, resource tables, data.
inline std::vector<uint8_t> ResourceFile(const TCgtResources& resources) {
    std::map<uint32_t, std::vector<std::pair<int16_t, const std::vector<uint8_t>*>>> types;
    for (const auto& [key, data] : resources)
        types[key.first].emplace_back(key.second, &data);
    TCgtBytes file;
    file.U32(0x58584352); // "RCXX"
    file.U32(static_cast<uint32_t>(types.size()));
    for (const auto& [type, list] : types)
        file.U32(type).I16(static_cast<int16_t>(list.size()));
    uint32_t offset = static_cast<uint32_t>(8 + 6 * types.size() + 11 * resources.size());
    for (const auto& [type, list] : types)
        for (const auto& [id, data] : list) {
            file.U32(offset).I16(id);
            file.bytes.push_back(0);
            file.U32(static_cast<uint32_t>(data->size()));
            offset += static_cast<uint32_t>(data->size());
        }
    for (const auto& [type, list] : types)
        for (const auto& [id, data] : list)
            file.bytes.insert(file.bytes.end(), data->begin(), data->end());
    return file.bytes;
}

} // namespace CgTablesTesting
