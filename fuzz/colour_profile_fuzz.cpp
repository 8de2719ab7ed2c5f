// Opens arbitrary bytes as an ICC profile through the access procedure, as the program hands
// stream and built-in profiles over, and makes worlds from it: the profile alone, twice in a row,
// and with its header's intent and quality changed; each world matches a few colour entries and
// a small bitmap of a layout that fits its colour space.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/colour/colour_matching.h"

using namespace HostColour;

namespace {

struct TSource {
    const uint8_t* data;
    size_t size;
    int releases = 0;
};

int32_t Access(int32_t command, int32_t offset, int32_t* size, void* buffer, void* userData) {
    auto* source = static_cast<TSource*>(userData);
    if (command == kAccessRelease) ++source->releases;
    if (command != kAccessRead) return 0;
    const size_t at = offset < 0 ? source->size : std::min(size_t(offset), source->size);
    const size_t count = std::min(size_t(*size < 0 ? 0 : *size), source->size - at);
    if (count) std::memcpy(buffer, source->data + at, count);
    *size = static_cast<int32_t>(count);
    return 0;
}

void Exercise(TWorldRef world) {
    uint16_t entries[4 * 4] = {0,      0,      0,      0,      0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                               0x8000, 0x4000, 0x2000, 0x1000, 1,      2,      3,      4};
    MatchColourEntries(world, entries, 4);
    const uint32_t layouts[] = {kLayoutRGB24, kLayoutCMYK32, kLayoutBGR555, kLayoutARGB32};
    for (uint32_t from : layouts)
        for (uint32_t to : layouts) {
            uint8_t in[4 * 3 * 2] = {0,   10,  20,  30,  40,  50,  60,  70,  80,  90,  100, 110,
                                     120, 130, 140, 150, 160, 170, 180, 190, 200, 210, 220, 230};
            uint8_t out[4 * 3 * 2] = {};
            auto bits = [](uint32_t layout) {
                return layout == kLayoutBGR555 ? 16 : layout == kLayoutRGB24 ? 24 : 32;
            };
            CMBitmap source{in, 3, 2, 12, bits(from), from, 0, 0};
            CMBitmap target{out, 3, 2, 12, bits(to), to, 0, 0};
            MatchBitmap(world, &source, &target);
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TSource source{data, size};
    TProfileRef profile = nullptr;
    if (OpenProfileThrough(&Access, &source, &profile) != kCMNoError) {
        if (source.releases != 1) __builtin_trap();
        return 0;
    }
    TProfileRef twice[2] = {profile, profile};
    for (int32_t count = 1; count <= 2; ++count) {
        TWorldRef world = nullptr;
        if (MakeWorld(twice, count, &world) == kCMNoError) {
            Exercise(world);
            DisposeWorld(world);
        }
    }
    uint8_t header[kProfileHeaderBytes];
    if (ReadProfileHeader(profile, header) == kCMNoError) {
        header[67] = static_cast<uint8_t>(size % 4);
        header[45] = static_cast<uint8_t>(header[45] ^ 2);
        if (WriteProfileHeader(profile, header) == kCMNoError) {
            TWorldRef world = nullptr;
            if (MakeWorld(twice, 2, &world) == kCMNoError) {
                Exercise(world);
                DisposeWorld(world);
            }
        }
    }
    CloseProfile(profile);
    if (source.releases != 1) __builtin_trap();
    return 0;
}
