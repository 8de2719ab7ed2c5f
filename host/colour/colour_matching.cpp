/*
 * Reads ICC profiles from a file or through a caller's callback, joins them into colour worlds,
 * and converts colour entries and bitmaps with LittleCMS. Both ways of opening feed one reader,
 * whose bytes are checked before LittleCMS parses them. A world shares the parsed profiles, so it
 * stays usable after the profile references are closed. Colour entries use a transform made with
 * the world; bitmaps use one made when first needed and kept in the world. A single flag carries
 * LittleCMS errors: it is cleared before a parse or the making of a transform and read right
 * after.
 */
#include "host/colour/colour_matching.h"

#include "host/fonts/sfnt_directory.h"

#include <lcms2.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace HostColour {

namespace {

// Byte offsets from the start of the profile, each of a 32-bit field.
constexpr uint32_t kHeaderSizeOffset = 0;
constexpr uint32_t kHeaderSignatureOffset = 36;
constexpr uint32_t kHeaderFlagsOffset = 44;
constexpr uint32_t kHeaderIntentOffset = 64;
constexpr uint32_t kProfileSignature = 0x61637370; // 'acsp'
constexpr uint32_t kTagCountBytes = 4;
// A tag entry is three 32-bit words: signature, offset from the start of the profile, and length.
constexpr uint32_t kTagEntryBytes = 12;
constexpr uint32_t kQualityShift = 16;
constexpr uint32_t kQualityMask = 3;
constexpr uint32_t kQualityDraft = 1;
constexpr uint32_t kQualityBest = 2;
// ICC and LittleCMS number the intents alike, 0 (perceptual) to 3 (absolute colorimetric), so a
// header's value can be passed on unchanged.
constexpr uint32_t kLargestIntent = INTENT_ABSOLUTE_COLORIMETRIC;
// Profile data is asked of the source in pieces of at most this many bytes.
constexpr uint32_t kReadPiece = 1u << 20;
// A colour entry is four 16-bit words, 8 bytes, whatever its colour space.
constexpr int kEntryWords = 4;

// ICC numbers are big-endian, as sfnt data.
using HostFonts::ReadBig32;

// The one LittleCMS context of the layer: its error handler notes that an error happened, so
// that the layer answers a code; LittleCMS never prints or stops the program.
bool sLcmsFailed = false;

void NoteLcmsError(cmsContext, cmsUInt32Number, const char*) {
    sLcmsFailed = true;
}

cmsContext Context() {
    // Made once, at the first call, and never deleted, so it outlasts the profiles and transforms
    // made in it.
    static cmsContext context = [] {
        cmsContext made = cmsCreateContext(nullptr, nullptr);
        cmsSetLogErrorHandlerTHR(made, &NoteLcmsError);
        return made;
    }();
    return context;
}

struct TProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using TLcmsProfile = std::shared_ptr<void>;

struct TTransformDeleter {
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using TLcmsTransform = std::unique_ptr<void, TTransformDeleter>;

// Whether the bytes hold a profile the layer takes: the size field equal to the byte count, the
// profile signature, and a tag table whose every tag lies within the bytes.
bool CheckProfileBytes(const std::vector<uint8_t>& bytes) {
    const size_t size = bytes.size();
    // The header and the tag count must be present before any field is read.
    if (size < kProfileHeaderBytes + kTagCountBytes) return false;
    const uint8_t* p = bytes.data();
    if (ReadBig32(p + kHeaderSizeOffset) != size) return false;
    if (ReadBig32(p + kHeaderSignatureOffset) != kProfileSignature) return false;
    // 64-bit sums keep a huge count from wrapping: 0xFFFFFFFF tags of 12 bytes would overflow 32
    // bits and could make an oversized table seem to fit.
    const uint64_t tagCount = ReadBig32(p + kProfileHeaderBytes);
    const uint64_t tableEnd = kProfileHeaderBytes + kTagCountBytes + tagCount * kTagEntryBytes;
    if (tableEnd > size) return false;
    for (uint64_t i = 0; i < tagCount; ++i) {
        const uint8_t* entry = p + kProfileHeaderBytes + kTagCountBytes + i * kTagEntryBytes;
        const uint64_t offset = ReadBig32(entry + 4);
        const uint64_t length = ReadBig32(entry + 8);
        // The sum is 64-bit too, so an offset near 4 GiB plus a length cannot wrap round to a
        // small number. Tags may share or overlap data; only leaving the bytes or starting inside
        // the header is refused.
        if (offset < kProfileHeaderBytes || offset + length > size) return false;
    }
    return true;
}

TLcmsProfile ParseProfile(const std::vector<uint8_t>& bytes) {
    if (!CheckProfileBytes(bytes)) return nullptr;
    sLcmsFailed = false;
    cmsHPROFILE parsed = cmsOpenProfileFromMemTHR(Context(), bytes.data(),
                                                  static_cast<cmsUInt32Number>(bytes.size()));
    if (!parsed) return nullptr;
    // Owned before the flag is tested, so a profile that opened with an error noted is still
    // closed on the early return.
    TLcmsProfile held(parsed, TProfileCloser());
    if (sLcmsFailed) return nullptr;
    return held;
}

// Reads `size` bytes at `offset` into `buffer`; answers a result code and the count read.
using TReadAt =
    std::function<TCMResult(uint32_t offset, uint32_t size, uint8_t* buffer, uint32_t* read)>;

// The profile's bytes, as many as its size field names and never more than the source gives.
TCMResult ReadProfileBytes(const TReadAt& readAt, std::vector<uint8_t>* bytes) {
    // The header is read first because its size field says how much more to ask for.
    uint8_t header[kProfileHeaderBytes];
    uint32_t got = 0;
    if (TCMResult r = readAt(0, kProfileHeaderBytes, header, &got)) return r;
    if (got != kProfileHeaderBytes) return kCMProfileUnusable;
    const uint32_t size = ReadBig32(header + kHeaderSizeOffset);
    // Bounds the size before the loop: the lower limit leaves room for a tag count, the upper one
    // caps the memory a size field can claim.
    if (size < kProfileHeaderBytes + kTagCountBytes || size > kLargestProfile)
        return kCMProfileUnusable;
    bytes->assign(header, header + kProfileHeaderBytes);
    while (bytes->size() < size) {
        const uint32_t at = static_cast<uint32_t>(bytes->size());
        const uint32_t want = std::min(kReadPiece, size - at);
        // The buffer grows one piece at a time, so a source that ends early fails before memory
        // for the whole claimed size is taken.
        bytes->resize(at + want);
        uint32_t read = 0;
        if (TCMResult r = readAt(at, want, bytes->data() + at, &read)) return r;
        // A short read means the source ended before the size its header names.
        if (read != want) return kCMProfileUnusable;
    }
    return kCMNoError;
}

uint32_t QualityFlags(const uint8_t* header) {
    // Bits 16 and 17 of the header's flags hold the quality. Flags of 0x00020000 give 2, best, and
    // so a finer precalculated table; 0 and 3 keep LittleCMS's default.
    switch ((ReadBig32(header + kHeaderFlagsOffset) >> kQualityShift) & kQualityMask) {
    case kQualityBest:
        return cmsFLAGS_HIGHRESPRECALC;
    case kQualityDraft:
        return cmsFLAGS_LOWRESPRECALC;
    default:
        return 0;
    }
}

// The LittleCMS format of colour entries in a space: 16-bit channels, the rest of the four
// words extra; 0 for a space of more than four channels.
cmsUInt32Number EntryFormat(cmsColorSpaceSignature space) {
    const cmsUInt32Number channels = cmsChannelsOf(space);
    if (channels == 0 || channels > kEntryWords) return 0;
    // RGB becomes three channels and one extra word, grey one channel and three extra, CMYK four
    // and none. Input and output entries are thus both 8 bytes, which lets entries be converted in
    // place.
    return COLORSPACE_SH(_cmsLCMScolorSpace(space)) | CHANNELS_SH(channels) | BYTES_SH(2) |
           EXTRA_SH(kEntryWords - channels);
}

struct TLayout {
    uint32_t code;
    uint32_t channels;
    int32_t bitsPerPixel;
    cmsUInt32Number shape; // extra, swap and swap-first bits
};

// The shape bits describe byte order in memory. An extra byte normally follows the channels, and
// swap-first puts it in front, as in XRGB. Swap reverses the whole pixel, which would bring the
// extra byte to the front, so BGRX needs swap-first as well to put it last again.
constexpr TLayout kLayouts[] = {
    {kLayoutRGB24, 3, 24, 0},
    {kLayoutXRGB32, 3, 32, EXTRA_SH(1) | SWAPFIRST_SH(1)},
    {kLayoutRGBA32, 3, 32, EXTRA_SH(1)},
    {kLayoutARGB32, 3, 32, EXTRA_SH(1) | SWAPFIRST_SH(1)},
    {kLayoutCMYK32, 4, 32, 0},
    // 5-5-5 pixels are matched through a row of 8-bit blue, green, red.
    {kLayoutBGR555, 3, 16, DOSWAP_SH(1)},
    {kLayoutBGR24, 3, 24, DOSWAP_SH(1)},
    {kLayoutBGRX32, 3, 32, EXTRA_SH(1) | DOSWAP_SH(1) | SWAPFIRST_SH(1)},
};

const TLayout* FindLayout(uint32_t code) {
    for (const TLayout& layout : kLayouts)
        if (layout.code == code) return &layout;
    return nullptr;
}

// Channels are 8 bits wide here, unlike the 16-bit ones of colour entries. The space comes from
// the world, the channel count and order from the layout.
cmsUInt32Number BitmapFormat(const TLayout& layout, cmsColorSpaceSignature space) {
    return COLORSPACE_SH(_cmsLCMScolorSpace(space)) | CHANNELS_SH(layout.channels) | BYTES_SH(1) |
           layout.shape;
}

// Checks a record against its layout; answers the code or 0.
TCMResult CheckBitmap(const CMBitmap& bitmap, const TLayout& layout) {
    if (!bitmap.image) return kCMNullHandle;
    if (bitmap.width < 0 || bitmap.height < 0 || bitmap.width > kLargestBitmapSide ||
        bitmap.height > kLargestBitmapSide || bitmap.pixelSize != layout.bitsPerPixel)
        return kCMBadBitmap;
    // Computed in 64 bits so that width times depth cannot overflow. Three 24-bit pixels need 9
    // bytes: a row of 12 passes, the rest being padding, and a row of 8 is refused.
    const int64_t rowNeeded = int64_t(bitmap.width) * layout.bitsPerPixel / 8;
    if (bitmap.rowBytes < rowNeeded) return kCMBadBitmap;
    return kCMNoError;
}

// The pixel is read low byte first, blue in its lowest five bits. Copying the top three bits of
// each value into the gap below spreads 0 to 31 over 0 to 255: 31 gives 248 + 7 = 255, and 16
// gives 128 + 4 = 132. Pixel 0x7C1F becomes blue 255, green 0, red 255.
void Widen555(const uint8_t* from, uint8_t* to, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        const uint32_t v = uint32_t(from[2 * x]) | (uint32_t(from[2 * x + 1]) << 8);
        for (int c = 0; c < 3; ++c) {
            const uint32_t five = (v >> (5 * c)) & 0x1F;
            to[3 * x + c] = static_cast<uint8_t>((five << 3) | (five >> 2));
        }
    }
}

// Keeps bit 15 of each destination pixel.
void Narrow555(const uint8_t* from, uint8_t* to, int32_t width) {
    for (int32_t x = 0; x < width; ++x) {
        // Bit 15 is picked up from the destination before its two bytes are overwritten. The
        // channels are cut to their top five bits, not rounded, so a value from Widen555 returns
        // exactly: 132 >> 3 is 16.
        uint32_t v = (uint32_t(to[2 * x + 1]) << 8) & 0x8000;
        for (int c = 0; c < 3; ++c)
            v |= uint32_t(from[3 * x + c] >> 3) << (5 * c);
        to[2 * x] = static_cast<uint8_t>(v);
        to[2 * x + 1] = static_cast<uint8_t>(v >> 8);
    }
}

} // namespace

// The raw bytes and the parsed handle always describe the same profile, and are replaced together.
// The bytes hold at least a whole header, so header fields can be read without a length check.
struct TColourProfile {
    std::vector<uint8_t> bytes;
    TLcmsProfile parsed;
    // Set only for a profile opened through a callback; closing such a profile calls it once more,
    // to release the source.
    TProfileAccess access = nullptr;
    void* userData = nullptr;
};

struct TColourWorld {
    // Profiles in the order colours pass through them, with one intent for each at the same index.
    std::vector<TLcmsProfile> profiles;
    std::vector<cmsUInt32Number> intents;
    cmsUInt32Number flags = 0;
    cmsColorSpaceSignature in = cmsSigRgbData;
    cmsColorSpaceSignature out = cmsSigRgbData;
    TLcmsTransform entries;
    // The transform of the last bitmap formats matched.
    TLcmsTransform bitmap;
    cmsUInt32Number bitmapIn = 0;
    cmsUInt32Number bitmapOut = 0;

    // Builds a transform through the whole chain of profiles, or answers null on failure. The
    // world's profiles and intents must be filled in first.
    TLcmsTransform Make(cmsUInt32Number inFormat, cmsUInt32Number outFormat,
                        cmsUInt32Number extraFlags) const {
        std::vector<cmsHPROFILE> handles;
        for (const TLcmsProfile& p : profiles)
            handles.push_back(p.get());
        std::vector<cmsBool> blackPoint(profiles.size(), FALSE);
        // A negative state changes nothing in LittleCMS and answers the current adaptation state,
        // which is then given to every profile.
        std::vector<cmsFloat64Number> adaptation(profiles.size(),
                                                 cmsSetAdaptationStateTHR(Context(), -1));
        sLcmsFailed = false;
        // Without optimisation no table is precalculated, so the quality flags, which choose that
        // table's resolution, are left out. Other transforms take them.
        const cmsUInt32Number allFlags =
            (extraFlags & cmsFLAGS_NOOPTIMIZE) ? extraFlags : flags | extraFlags;
        TLcmsTransform made(cmsCreateExtendedTransform(
            Context(), static_cast<cmsUInt32Number>(handles.size()), handles.data(),
            blackPoint.data(), const_cast<cmsUInt32Number*>(intents.data()), adaptation.data(),
            nullptr, 0, inFormat, outFormat, allFlags));
        // A transform made while an error was reported is dropped, so callers have only null to
        // test for.
        if (sLcmsFailed) made.reset();
        return made;
    }
};

namespace {

// Shared by both ways of opening. The caller's reference is written only on success, and the
// half-made profile is freed on any failure.
TCMResult OpenFrom(const TReadAt& readAt, TProfileRef* profile) {
    auto made = std::make_unique<TColourProfile>();
    if (TCMResult r = ReadProfileBytes(readAt, &made->bytes)) return r;
    made->parsed = ParseProfile(made->bytes);
    if (!made->parsed) return kCMProfileUnusable;
    *profile = made.release();
    return kCMNoError;
}

// A chain ends in the last profile's device space, with exceptions. A lone profile goes from its
// device space to its connection space, and a link or abstract profile names its output in the
// connection space field.
cmsColorSpaceSignature OutputSpace(cmsHPROFILE last, int32_t count) {
    const cmsProfileClassSignature kind = cmsGetDeviceClass(last);
    if (count == 1 || kind == cmsSigLinkClass || kind == cmsSigAbstractClass)
        return cmsGetPCS(last);
    return cmsGetColorSpace(last);
}

} // namespace

TCMResult OpenProfileFile(const std::string& path, TProfileRef* profile) {
    if (!profile) return kCMNullHandle;
    *profile = nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return kCMFileUnreadable;
    struct stat info {};
    // Only regular files are taken: a directory is refused, and so is a pipe, which has no offsets
    // to read at.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return kCMFileUnreadable;
    }
    bool failed = false;
    const TReadAt readAt = [fd, &failed](uint32_t offset, uint32_t size, uint8_t* buffer,
                                         uint32_t* read) {
        *read = 0;
        // One pread may give fewer bytes than asked, so it is repeated until the piece is full or
        // the file ends. At the end the short count goes back without an error, and
        // ReadProfileBytes then calls the profile unusable.
        while (*read < size) {
            const ssize_t n = ::pread(fd, buffer + *read, size - *read, off_t(offset) + *read);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                failed = true;
                return kCMFileUnreadable;
            }
            if (n == 0) break;
            *read += static_cast<uint32_t>(n);
        }
        return kCMNoError;
    };
    const TCMResult result = OpenFrom(readAt, profile);
    ::close(fd);
    return failed ? kCMFileUnreadable : result;
}

// Calls the callback with rewind, then with reads at rising offsets. On success the profile keeps
// the callback for CloseProfile, and on failure the source is released here, even when the rewind
// itself failed.
TCMResult OpenProfileThrough(TProfileAccess access, void* userData, TProfileRef* profile) {
    if (!profile || !access) return kCMNullHandle;
    *profile = nullptr;
    TCMResult result = access(kAccessRewind, 0, nullptr, nullptr, userData);
    if (result == kCMNoError) {
        const TReadAt readAt = [access, userData](uint32_t offset, uint32_t size, uint8_t* buffer,
                                                  uint32_t* read) {
            // The callback gets the wanted size in the count and leaves the number of bytes it
            // gave there. A negative count is taken as nothing read.
            int32_t count = static_cast<int32_t>(size);
            const TCMResult r =
                access(kAccessRead, static_cast<int32_t>(offset), &count, buffer, userData);
            // A count past what was asked is taken as what was asked: never read beyond.
            *read = count < 0 ? 0 : std::min(static_cast<uint32_t>(count), size);
            return r;
        };
        result = OpenFrom(readAt, profile);
    }
    if (result != kCMNoError) {
        access(kAccessRelease, 0, nullptr, nullptr, userData);
        return result;
    }
    (*profile)->access = access;
    (*profile)->userData = userData;
    return kCMNoError;
}

TCMResult CloseProfile(TProfileRef profile) {
    if (!profile) return kCMNullHandle;
    if (profile->access) profile->access(kAccessRelease, 0, nullptr, nullptr, profile->userData);
    // Worlds made from this profile hold their own share of the parsed handle, which closes when
    // the last share goes.
    delete profile;
    return kCMNoError;
}

TCMResult ReadProfileHeader(TProfileRef profile, uint8_t header[kProfileHeaderBytes]) {
    if (!profile || !header) return kCMNullHandle;
    std::memcpy(header, profile->bytes.data(), kProfileHeaderBytes);
    return kCMNoError;
}

// The change is tried on a copy, so a refused header leaves the profile as it was. The new size
// field must still equal the byte count. Worlds already made keep the old parse and intents.
TCMResult WriteProfileHeader(TProfileRef profile, const uint8_t header[kProfileHeaderBytes]) {
    if (!profile || !header) return kCMNullHandle;
    std::vector<uint8_t> changed = profile->bytes;
    std::memcpy(changed.data(), header, kProfileHeaderBytes);
    TLcmsProfile parsed = ParseProfile(changed);
    if (!parsed) return kCMProfileUnusable;
    profile->bytes = std::move(changed);
    profile->parsed = std::move(parsed);
    return kCMNoError;
}

TCMResult MakeWorld(const TProfileRef* profiles, int32_t count, TWorldRef* world) {
    if (!world || !profiles) return kCMNullHandle;
    *world = nullptr;
    if (count < 1 || count > kMostWorldProfiles) return kCMBadProfileCount;
    auto made = std::make_unique<TColourWorld>();
    for (int32_t i = 0; i < count; ++i) {
        if (!profiles[i]) return kCMNullHandle;
        // Each profile brings its own rendering intent, while the quality below comes from the
        // first profile alone.
        const uint32_t intent = ReadBig32(profiles[i]->bytes.data() + kHeaderIntentOffset);
        if (intent > kLargestIntent) return kCMProfileUnusable;
        made->profiles.push_back(profiles[i]->parsed);
        made->intents.push_back(intent);
    }
    made->flags = QualityFlags(profiles[0]->bytes.data());
    made->in = cmsGetColorSpace(made->profiles.front().get());
    made->out = OutputSpace(made->profiles.back().get(), count);
    const cmsUInt32Number inFormat = EntryFormat(made->in);
    const cmsUInt32Number outFormat = EntryFormat(made->out);
    if (inFormat == 0 || outFormat == 0) return kCMUnsupportedSpace;
    // The entry transform is made now, so a chain that LittleCMS cannot join fails here and not at
    // the first match.
    made->entries = made->Make(inFormat, outFormat, cmsFLAGS_NOOPTIMIZE);
    if (!made->entries) return kCMProfileUnusable;
    *world = made.release();
    return kCMNoError;
}

TCMResult DisposeWorld(TWorldRef world) {
    if (!world) return kCMNullHandle;
    delete world;
    return kCMNoError;
}

TCMResult MatchColourEntries(TWorldRef world, void* entries, int32_t count) {
    if (!world) return kCMNullHandle;
    // Nothing to do is a success, even with a null pointer to the entries, hence the order of
    // these checks.
    if (count <= 0) return kCMNoError;
    if (!entries) return kCMNullHandle;
    // Source and target are the same memory, each 8-byte entry being overwritten by its match.
    cmsDoTransform(world->entries.get(), entries, entries, static_cast<cmsUInt32Number>(count));
    return kCMNoError;
}

// Converts row by row, so that the two bitmaps may have different layouts and row lengths. The
// checks come before the first pixel is written, so a refused pair leaves the destination
// untouched.
TCMResult MatchBitmap(TWorldRef world, const CMBitmap* source, const CMBitmap* destination) {
    if (!world || !source || !destination) return kCMNullHandle;
    const TLayout* from = FindLayout(source->space);
    const TLayout* to = FindLayout(destination->space);
    if (!from || !to) return kCMUnknownLayout;
    // The layout must have as many channels as the world's space on that side: a CMYK bitmap fits
    // only a four-channel space.
    if (from->channels != cmsChannelsOf(world->in) || to->channels != cmsChannelsOf(world->out))
        return kCMUnknownLayout;
    if (TCMResult r = CheckBitmap(*source, *from)) return r;
    if (TCMResult r = CheckBitmap(*destination, *to)) return r;
    if (source->width != destination->width || source->height != destination->height)
        return kCMBadBitmap;
    const cmsUInt32Number inFormat = BitmapFormat(*from, world->in);
    const cmsUInt32Number outFormat = BitmapFormat(*to, world->out);
    if (!world->bitmap || world->bitmapIn != inFormat || world->bitmapOut != outFormat) {
        world->bitmap.reset();
        const bool alphaBoth = T_EXTRA(inFormat) != 0 && T_EXTRA(outFormat) != 0 &&
                               from->code != kLayoutXRGB32 && from->code != kLayoutBGRX32 &&
                               to->code != kLayoutXRGB32 && to->code != kLayoutBGRX32;
        world->bitmap = world->Make(inFormat, outFormat, alphaBoth ? cmsFLAGS_COPY_ALPHA : 0);
        if (!world->bitmap) return kCMProfileUnusable;
        world->bitmapIn = inFormat;
        world->bitmapOut = outFormat;
    }
    const size_t width = static_cast<size_t>(source->width);
    // LittleCMS is given 8-bit channels, so a 5-5-5 side goes through a scratch row of three bytes
    // a pixel. An empty scratch row means that side is used directly; a width of zero also leaves
    // it empty, and then no pixels are converted.
    std::vector<uint8_t> inRow(from->code == kLayoutBGR555 ? width * 3 : 0);
    std::vector<uint8_t> outRow(to->code == kLayoutBGR555 ? width * 3 : 0);
    auto* in = static_cast<const uint8_t*>(source->image);
    auto* out = static_cast<uint8_t*>(destination->image);
    for (int32_t y = 0; y < source->height; ++y) {
        // Widened before multiplying, as row number times row bytes can pass 32 bits in a large
        // bitmap.
        const uint8_t* rowIn = in + size_t(y) * size_t(source->rowBytes);
        uint8_t* rowOut = out + size_t(y) * size_t(destination->rowBytes);
        if (!inRow.empty()) {
            Widen555(rowIn, inRow.data(), source->width);
            rowIn = inRow.data();
        }
        // One row a call, so the padding at the end of rows is neither read nor written.
        cmsDoTransform(world->bitmap.get(), rowIn, outRow.empty() ? rowOut : outRow.data(),
                       static_cast<cmsUInt32Number>(width));
        // Packing comes last because it needs the matched row, and takes bit 15 from the pixels
        // still in the destination.
        if (!outRow.empty()) Narrow555(outRow.data(), rowOut, destination->width);
    }
    return kCMNoError;
}

} // namespace HostColour
