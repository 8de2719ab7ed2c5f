#include "runtime/extensions/quib_descriptor.h"

#include "core/kernel/exception.h"

namespace {

// Reads the descriptor's fields in order, refusing any read past the end.
class TDescriptorReader {
public:
    TDescriptorReader(const uint8_t* d, size_t s) : data(d), size(s) {}

    void Skip(size_t count) {
        Need(count);
        offset += count;
    }
    int16_t Int16() { // little-endian
        Need(2);
        const auto value = static_cast<int16_t>(data[offset] | (data[offset + 1] << 8));
        offset += 2;
        return value;
    }
    int32_t Int32BE() {
        Need(4);
        const uint32_t value = (uint32_t{data[offset]} << 24) | (uint32_t{data[offset + 1]} << 16) |
                               (uint32_t{data[offset + 2]} << 8) | data[offset + 3];
        offset += 4;
        return static_cast<int32_t>(value);
    }
    // A count or length that must not be negative.
    size_t Length() {
        const int16_t value = Int16();
        if (value < 0) ThrowError(kStatusQuibBadDescriptor);
        return static_cast<size_t>(value);
    }
    // A length-prefixed name at the start of an area of `area` bytes; the area is passed by.
    // The bytes behind the name in the area go to `rest` when given.
    std::string NameArea(size_t area, std::string* rest = nullptr) {
        Need(area);
        if (area < 1 || size_t{data[offset]} + 1 > area) ThrowError(kStatusQuibBadDescriptor);
        const size_t nameSize = size_t{data[offset]} + 1;
        std::string name(reinterpret_cast<const char*>(data + offset), nameSize);
        if (rest)
            rest->assign(reinterpret_cast<const char*>(data + offset + nameSize), area - nameSize);
        offset += area;
        return name;
    }

private:
    void Need(size_t count) const {
        if (count > size - offset) ThrowError(kStatusQuibBadDescriptor);
    }

    const uint8_t* data;
    size_t size;
    size_t offset = 0;
};

} // namespace

int32_t TQuibPartDependency::Check(int32_t current, int32_t oldestCompatible) const {
    if (wanted == current) return 0;
    if (wanted > current) return minimum <= current ? 0 : kStatusQuibProviderTooOld;
    return oldestCompatible <= wanted ? 0 : kStatusQuibProviderIncompatible;
}

TQuibDescriptor ReadQuibDescriptor(const uint8_t* data, size_t size) {
    TDescriptorReader in(data, size);
    if (in.Int16() != 1) ThrowError(kStatusQuibBadDescriptor);
    in.Skip(6);
    TQuibDescriptor descriptor;
    descriptor.version = in.Int32BE();
    descriptor.oldestCompatible = in.Int32BE();
    descriptor.regionCode = in.Int16();
    descriptor.name = in.NameArea(in.Length(), &descriptor.displayName);
    in.Skip(12 * in.Length());
    const size_t count = in.Length();
    for (size_t i = 0; i < count; ++i) {
        TQuibPartDependency dependency;
        in.Skip(4);
        dependency.wanted = in.Int32BE();
        dependency.minimum = in.Int32BE();
        dependency.name = in.NameArea(in.Length());
        descriptor.dependencies.push_back(std::move(dependency));
    }
    return descriptor;
}

std::string QuibNameText(const std::string& lengthPrefixed) {
    return lengthPrefixed.empty() ? std::string() : lengthPrefixed.substr(1);
}

std::string QuibName(const std::string& text) {
    const std::string kept = text.substr(0, 255);
    return static_cast<char>(static_cast<uint8_t>(kept.size())) + kept;
}
