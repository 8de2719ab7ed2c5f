// Colour matching on ICC profiles, on LittleCMS: profiles opened from a file or through an access
// procedure and kept as their bytes, their 128-byte headers read and written back, colour worlds
// made from a sequence of open profiles, and colour entries and bitmaps matched through a world.
// Every operation answers a result code, 0 for success.
//
// Colour entries are 8 bytes each: four 16-bit words in the machine's byte order, taken in the
// first profile's data colour space and given back in the last one's, in the ICC 16-bit
// encodings (RGB, CMYK, Gray, XYZ; Lab as ICC version 4 Lab, L 0..0xFFFF for 0..100, a and b
// 0x8080 for 0); words a space does not use are left as they are.
//
// Bitmap layout codes (8 bits a channel; channels read in the colour space of that side):
//   0x2001  three channels in 24 bits, in the space's order (R, G, B / L, a, b)
//   0x0801  32 bits: one unused byte, then three channels
//   0x2081  32 bits: R, G, B, alpha          0x1881  32 bits: alpha, R, G, B
//   0x0802  32 bits: four channels (C, M, Y, K)
//   0x200E  24 bits, blue first (B, G, R)    0x080E  32 bits, blue first (B, G, R, unused)
//   0x050E  16 bits, a little-endian word: blue in bits 0-4, green 5-9, red 10-14, bit 15 unused;
//           matched through a row of 8-bit channels (5 bits widened as (c << 3) | (c >> 2),
//           narrowed by truncation)
// Alpha is copied where both sides have it and left as it is in the destination otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace HostColour {

using TCMResult = int32_t;

constexpr TCMResult kCMNoError = 0;
// The data is no usable ICC profile (also: a world cannot be made from the profiles).
constexpr TCMResult kCMProfileUnusable = -219;
// The profile file cannot be opened or read.
constexpr TCMResult kCMFileUnreadable = -4201;
// A world asked of more than kMostWorldProfiles profiles, or of none.
constexpr TCMResult kCMBadProfileCount = -4202;
// A bitmap layout code this layer does not know, or one that does not fit the world's space.
constexpr TCMResult kCMUnknownLayout = -4203;
// A null profile or world handle, or a null record.
constexpr TCMResult kCMNullHandle = -4204;
// A bitmap record whose image, sizes, row bytes or bits per pixel do not fit together.
constexpr TCMResult kCMBadBitmap = -4205;
// A world whose colour space has more than four channels cannot match colour entries.
constexpr TCMResult kCMUnsupportedSpace = -4206;

// The largest profile read; a header whose size field asks for more is refused.
constexpr uint32_t kLargestProfile = 64u << 20;
constexpr int32_t kMostWorldProfiles = 10;
constexpr size_t kProfileHeaderBytes = 128;
constexpr size_t kColourEntryBytes = 8;
// The widest and tallest bitmap matched.
constexpr int32_t kLargestBitmapSide = 1 << 20;

// Commands of the access procedure through which the caller hands profile data over.
constexpr int32_t kAccessRewind = 1; // set the source to position 0
constexpr int32_t kAccessRead =
    3; // read at most *size bytes at offset; *size becomes the count read
constexpr int32_t kAccessRelease = 9; // the profile is done with the source
// Answers 0 for success; any other answer is passed on as the result of the open.
using TProfileAccess = int32_t (*)(int32_t command, int32_t offset, int32_t* size, void* buffer,
                                   void* userData);

constexpr uint32_t kLayoutRGB24 = 0x2001;
constexpr uint32_t kLayoutXRGB32 = 0x0801;
constexpr uint32_t kLayoutRGBA32 = 0x2081;
constexpr uint32_t kLayoutARGB32 = 0x1881;
constexpr uint32_t kLayoutCMYK32 = 0x0802;
constexpr uint32_t kLayoutBGR555 = 0x050E;
constexpr uint32_t kLayoutBGR24 = 0x200E;
constexpr uint32_t kLayoutBGRX32 = 0x080E;

// The bitmap record of colour matching.
struct CMBitmap {
    void* image = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    int32_t pixelSize = 0; // bits per pixel, as the layout has it
    uint32_t space = 0;    // the layout code
    uint32_t user1 = 0;
    uint32_t user2 = 0;
};

struct TColourProfile;
struct TColourWorld;
using TProfileRef = TColourProfile*;
using TWorldRef = TColourWorld*;

// Opens the profile file at path (any length).
TCMResult OpenProfileFile(const std::string& path, TProfileRef* profile);
// Reads the profile through the procedure: rewind, then reads; the procedure is released when
// the profile is closed, or at once when the open fails.
TCMResult OpenProfileThrough(TProfileAccess access, void* userData, TProfileRef* profile);
TCMResult CloseProfile(TProfileRef profile);

// Bytes 0-127 of the profile.
TCMResult ReadProfileHeader(TProfileRef profile, uint8_t header[kProfileHeaderBytes]);
// Replaces bytes 0-127; worlds made afterwards follow the new header. A header that makes the
// profile unusable is refused and the old one kept.
TCMResult WriteProfileHeader(TProfileRef profile, const uint8_t header[kProfileHeaderBytes]);

// A world through the profiles in order (1 to kMostWorldProfiles), each with the rendering intent
// of its header (offset 64). Colour entries are matched through the profiles' own pipeline,
// without a precalculated table, so that they are exact even where a profile's tables are coarse;
// bitmaps go through a precalculated table whose size the first profile's CMM quality flags
// choose (offset 44, bits 16-17: 1 draft, 2 best). The world keeps what it needs: the profiles
// may be closed after.
TCMResult MakeWorld(const TProfileRef* profiles, int32_t count, TWorldRef* world);
TCMResult DisposeWorld(TWorldRef world);

// Matches count colour entries (kColourEntryBytes each) in place.
TCMResult MatchColourEntries(TWorldRef world, void* entries, int32_t count);
// Matches the source bitmap into the destination (same width and height). Source and
// destination may be the same pixels when the destination's rows and pixels are no longer than
// the source's.
TCMResult MatchBitmap(TWorldRef world, const CMBitmap* source, const CMBitmap* destination);

} // namespace HostColour
