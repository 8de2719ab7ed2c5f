// The stored forms of a picture's values in the document container: the names of its
// properties and types, the list of screen representations (4-byte object IDs, high byte
// first) and the match data of a screen representation in its five variants. Stored values are
// outside data: a malformed one throws kStatusBadCluster, never reads past its bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Property names of the picture's values.
inline constexpr const char* kPropPictData = "Varnholtia:PictData";
inline constexpr const char* kPropOriginalScreenRep = "Varnholtia:OriginalScreenRep";
inline constexpr const char* kPropScreenRepList = "Varnholtia:ScreenRepList";
inline constexpr const char* kPropClipPath = "Varnholtia:ClipPath";
inline constexpr const char* kPropScreenRep = "Varnholtia:ScreenRep";
inline constexpr const char* kPropScreenRepMatchData = "Varnholtia:ScreenRepMatchData";
inline constexpr const char* kPropTransferCurve = "Varnholtia:TransferCurve";
// Type names of the values that are not pictures.
inline constexpr const char* kTypeScreenRepList = "Varnholtia:ScreenRepList:Type";
inline constexpr const char* kTypeClipPath = "Varnholtia:TCubics:LoHi";
inline constexpr const char* kTypeTransferCurve = "Varnholtia:TransferCurve:LoHi";
inline constexpr const char* kTypeMatchData2 = "Varnholtia:ScreenRepMatchData:LoHi";
inline constexpr const char* kTypeMatchData3 = "Varnholtia:ScreenRepMatchDataColor:LoHi";
inline constexpr const char* kTypeMatchData4 = "Varnholtia:ScreenRepMatchDataAdd:LoHi";
inline constexpr const char* kTypeMatchData5 = "Varnholtia:ScreenRepMatchDataAddColor:LoHi";

// ---- the list of screen representations ----
// The object IDs of the list's bytes; a size that is not a multiple of 4 throws.
std::vector<uint32_t> ReadScreenRepList(std::span<const uint8_t> bytes);
std::vector<uint8_t> WriteScreenRepList(std::span<const uint32_t> ids);

// ---- match data ----
// The variant a match-data type name stands for: 4 and 5 by their exact names, then 3, 2 and
// 1 by the prefix rule (the name without its byte-order suffix, then at least five more
// characters).
int MatchDataVariant(std::string_view typeName);
// Bytes of the fixed part of a variant (legacy records: what the reader takes).
int32_t MatchDataFixedSize(int variant);
// Where a variant's time of last use lies in the value.
int32_t MatchDataTimeOffset(int variant);

// The colour a representation was colourised with.
struct TMatchColor {
    int16_t kind = 50;
    uint16_t components[4] = {1, 0, 0, 0};
    bool operator==(const TMatchColor&) const = default;
};

// What a screen representation was made for.
struct TScreenRepMatch {
    int32_t crop[4] = {}; // 16.16
    int16_t width = 0;    // pixels
    int16_t height = 0;
    int16_t depthClass = 0; // 0 any, 1, 2, 3
    int16_t colorMode = 0;  // 3: made with source and monitor profiles
    uint32_t lastUse = 0;   // time of the last use
    int16_t reserved = 0;   // 0
    int16_t flags = 0;      // bit 0 colourised, bit 1 a first quick representation
    TMatchColor color;
    uint16_t profileFlags = 0; // variants 4 and 5: bit 0 source, bit 1 destination profile
    // The flattened profile values after the fixed part, as stored.
    std::vector<uint8_t> profiles;
    bool operator==(const TScreenRepMatch&) const = default;
};

constexpr int16_t kMatchFlagColorized = 0x0001;
constexpr int16_t kMatchFlagQuick = 0x0002;

// Reads a match-data value of `typeName`; `nativeOrder` is false when the item record reports
// the value in the other byte order, which swaps every field of the fixed part. A value shorter
// than its variant's fixed part throws.
TScreenRepMatch ReadMatchData(std::string_view typeName, std::span<const uint8_t> bytes,
                              bool nativeOrder);
// The stored form: variant 5 when the representation was made with a destination profile,
// else variant 3 (low byte first); `typeName` receives the variant's type name.
std::vector<uint8_t> WriteMatchData(const TScreenRepMatch& match, bool withDestination,
                                    const char** typeName);
// Sets the time of last use of a stored match-data value in place; false when the value is
// too short for it.
bool TouchMatchData(std::span<uint8_t> bytes, int variant, bool nativeOrder, uint32_t now);

// ---- clip path ----
// Stored as 32-bit words low byte first: the contour count, then each contour's point count and
// its 16.16 points (x, y).
struct TCubics;
// The largest stored path read.
inline constexpr int32_t kClipPathMaxBytes = 1 << 24;
std::vector<uint8_t> WriteClipPath(const TCubics& path);
// The words of a stored path in this host's order (`nativeOrder` false: the value is high byte
// first) when they form a whole path: a contour count of at least 1, each contour's point count
// of at least 0 and its points within the bytes. Anything else is no path: empty.
std::vector<uint32_t> ReadClipPathWords(std::span<const uint8_t> bytes, bool nativeOrder);

// ---- legacy transfer curve ----
// From offset 8: the curve count c (int32) and e (int16), then c curves of 2^e uint16 entries,
// low byte first (high byte first when `nativeOrder` is false).
enum class TTransferCurveCheck { kIdentity, kDiffers, kUnreadable };
inline constexpr int32_t kTransferCurveMaxBytes = 1 << 24;
// Compares every entry's high byte with the identity ramp's, stopping at the first that
// differs. A negative count, e outside 1..16 or curves running past the bytes are unreadable.
TTransferCurveCheck CheckTransferCurve(std::span<const uint8_t> bytes, bool nativeOrder);
