/*
 * Reads a TIFF in stages: the directory is parsed once, its entries are evaluated into the sample
 * record and the layout, and rows are then unpacked by a stream made from that layout. ReadHeader
 * is the gate, and the methods that answer questions call it first with the level they need. The
 * header level gives size, colour and alpha; the evaluated level also repairs entries, leaves
 * notes and completes the layout, which the printing chain, the bitmaps and the row stream need.
 * Dispose drops the results, and the next call evaluates again.
 */
#include "extensions/Picture/readers/tiff_reader.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/transfer.h"
#include "core/services/service_registry.h"
#include "core/streams/temp_stream.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/conversion/conv_process.h"
#include "extensions/Picture/conversion/row_converters.h"
#include "extensions/Picture/readers/bitmap_inverter.h"
#include "extensions/Picture/readers/cp_color_map.h"
#include "extensions/Picture/readers/tiff_bitmap.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/bitmap_interface.h"
#include "pictures/jpeg/photoshop_resources.h"
#include "pictures/tiff/tiff_directory.h"
#include "pictures/tiff/tiff_writer.h"
#include "print/postscript/ps_focus.h"

#include <algorithm>
#include <cstring>
#include <string_view>

TClass CCPTIFFReader::sClass(kCCPTIFFReaderClassTag, kCBitmapReaderClassTag, 0,
                             &CCPTIFFReader::RegisterClass);

namespace {

// Tags read beside those the TIFF writer sets.
constexpr uint16_t kTagSubfileType = 255;
constexpr uint16_t kTagFillOrder = 266;
constexpr uint16_t kTagOrientation = 274;
constexpr uint16_t kTagSoftware = 305;
constexpr uint16_t kTagWhitePoint = 318;
constexpr uint16_t kTagPrimaryChromaticities = 319;
constexpr uint16_t kTagTileWidth = 322;
constexpr uint16_t kTagTileLength = 323;
constexpr uint16_t kTagTileOffsets = 324;
constexpr uint16_t kTagTileByteCounts = 325;
constexpr uint16_t kTagInkSet = 332;
constexpr uint16_t kTagNumberOfInks = 334;
constexpr uint16_t kTagTransferRange = 342;
constexpr uint16_t kTagReferenceBlackWhite = 532;
constexpr uint16_t kTagPhotoshop = 34377;
constexpr uint16_t kTagICCProfile = 34675;

// This interpretation and YCbCr have known channel counts, but the full evaluation refuses both
// with a status of their own.
constexpr uint16_t kPhotometricMask = 4;
constexpr uint16_t kPhotometricYCbCr = 6;
constexpr uint16_t kPhotometricLabPrivate = 30000;
constexpr uint16_t kPhotometricLabPrivate2 = 30001;

// The largest side, the most samples and bits of a sample the reader takes.
constexpr uint32_t kTIFFLargestSide = 0x7FFF;
// Limits colour channels and extra samples together.
constexpr int32_t kTIFFMostSamples = 20;
constexpr uint16_t kTIFFMostBits = 16;
constexpr uint16_t kTIFFMostPaletteBits = 8;
constexpr int32_t kInkSetCMYK = 1;
constexpr uint16_t kExtraUnspecified = 0;
constexpr uint16_t kExtraAssociated = 1;
constexpr uint16_t kExtraUnassociated = 2;

// Information flags: with and without the import flag.
constexpr uint16_t kTIFFInfoFlags = 0x214A;
constexpr uint16_t kTIFFInfoFlagsImport = 0x254A;
// 1.0 in 16.16; a stored resolution below one dot per inch is not taken.
constexpr int64_t kResolutionOne = 0x10000;
// 32767.0 in 16.16, the ceiling that keeps computed values within a signed 32-bit number.
constexpr int64_t kLargestFixed = 0x7FFF0000;
constexpr int32_t kPointsPerInch = 72;
constexpr int32_t kCentimetresPerInchHundredths = 254;

// Looked for at the start of the Software entry, with more text after it; the second string must
// match the whole entry.
constexpr char kLinoSoftware[] = "LinoColor-Tiff";
constexpr char kLabLHSoftware[] = "TIFF Lab LH";

CObject* MakeTIFFReader(uintptr_t registry) {
    return new CCPTIFFReader(reinterpret_cast<CBaseTranslators*>(registry));
}

// The photometric interpretations of colour data: RGB, palette, CMYK and the L*a*b* kinds.
bool IsColourPhotometric(uint32_t p) {
    switch (p) {
    case kTIFFRGB:
    case kTIFFPalette:
    case kTIFFSeparated:
    case kTIFFCIELab:
    case kTIFFICCLab:
    case kPhotometricLabPrivate:
    case kPhotometricLabPrivate2:
        return true;
    default:
        return false;
    }
}

// Whether a directory query succeeds; its exception is dropped.
template <class Query>
bool Try(Query query) {
    // The exception is released here because it goes no further. Running out of memory says
    // nothing about the entry, so that one is passed on. Whatever the query had assigned before it
    // threw stays assigned, which is why callers set their fallback again or start from it.
    try {
        query();
        return true;
    } catch (CException* e) {
        if (e->IsA(kCMemoryExceptionClassTag)) throw;
        e->Release();
        return false;
    }
}

// All values of an entry (bounded by its count, which the directory checked against the file).
std::vector<uint32_t> Values(const CTIFFDirectory* d, uint16_t tag) {
    int type = 0;
    int32_t count = 0;
    int32_t bytes = 0;
    // A missing entry and one without values both give an empty list. An exception while reading
    // the values is not caught here; callers that can do without the entry catch it themselves.
    if (!d->LookupEntry(tag, &type, &count, &bytes) || count <= 0) return {};
    std::vector<uint32_t> values(static_cast<size_t>(count));
    const int32_t got = d->GetUIntValues(tag, values.data(), count);
    values.resize(size_t(std::max(got, 0)));
    return values;
}

// The length in points, 16.16, of pixels at a 16.16 resolution. The shift by 32 leaves 16 fraction
// bits after the division: 300 pixels at 300 dots per inch give (300 × 72 << 32) / (300 << 16) =
// 72 << 16. Without a resolution the answer is -1.
Fixed PointsOf(int32_t pixels, int32_t resolution) {
    if (resolution <= 0) return -1;
    const int64_t n = (int64_t(pixels) * kPointsPerInch) << 32;
    return Fixed(std::min<int64_t>((n + resolution / 2) / resolution, kLargestFixed));
}

// A 16.16 value of a rational, rounded; 0 for a zero denominator.
int64_t FixedOfRational(const TIFFRational& r) {
    if (r.denominator == 0) return 0;
    // Half the denominator is added to round: 1/3 gives (65536 + 1) / 3 = 21845.
    const int64_t v = ((int64_t(r.numerator) << 16) + r.denominator / 2) / r.denominator;
    return std::min(v, kLargestFixed);
}

} // namespace

void CCPTIFFReader::RegisterClass() {
    // Never stored: no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CCPTIFFReader), nullptr);
    RegisterReaderClass(&sClass, &MakeTIFFReader);
}

CCPTIFFReader::CCPTIFFReader(CBaseTranslators* registry) : CBitmapReader(registry) {}

CCPTIFFReader::~CCPTIFFReader() {
    if (colorMap) colorMap->Release();
    delete directory;
}

// Puts the reader back to its state before the first ReadHeader. The pointers must be cleared
// along with the level, because ReadDict and ReadColorMapData return at once when theirs is set
// and would go on using released objects.
void CCPTIFFReader::Dispose() {
    CBitmapReader::Dispose();
    // The evaluation is redone from the source on the next need.
    if (colorMap) colorMap->Release();
    colorMap = nullptr;
    delete directory;
    directory = nullptr;
    SetReadLevel(kBitmapReadNothing);
    ResetRecord();
}

// Sets the values that hold when an entry is absent. ReadHeader calls this before every
// evaluation, since some members, such as rowsPerStrip and the strip offsets, are set only when
// their entry is found and would otherwise carry over from the evaluation before. The colour map
// is not part of it and survives a change of level.
void CCPTIFFReader::ResetRecord() {
    samplesPerPixel = 1;
    bitsPerSample[0] = 1;
    bitsPerSample[1] = bitsPerSample[2] = bitsPerSample[3] = 0;
    extraCount = 0;
    extraBits = 0;
    planar = 1;
    predictor = 1;
    photometric = 0;
    colorChannels = 1;
    // The largest side is at least any accepted height, so by default one strip holds the whole
    // picture.
    rowsPerStrip = int32_t(kTIFFLargestSide);
    alphaKind = kTIFFNoAlpha;
    layout = TTIFFLayout();
}

TStream* CCPTIFFReader::CreateStream() {
    return CreateTypedStream(kPictTypeTIFF, false);
}

// Parses the directory once and keeps it for later evaluations. The member is set only after the
// whole directory has been read; a failure deletes the partial one and leaves the member null, so
// the next call tries again.
void CCPTIFFReader::ReadDict() {
    if (directory) return;
    TTempPRStream data(this);
    auto* made = new CTIFFDirectory(this);
    try {
        const int32_t offset = made->ReadHeader(data.Stream());
        // An offset smaller than the header's size would place the directory inside the header.
        if (offset < kTIFFHeaderSize) ThrowError(kStatusTIFFDamaged);
        made->ReadDirectory(data.Stream(), offset);
    } catch (...) {
        delete made;
        throw;
    }
    directory = made;
}

// Brings the reader to at least the given level; a level already reached costs nothing. Going from
// header to evaluated runs the whole evaluation again over the same directory, this time with the
// repairs and the checks.
void CCPTIFFReader::ReadHeader(int level) {
    if (ReadLevel() >= level) return;
    const uint8_t old = ReadLevel();
    // The level is raised before the work, so that a call to ReadHeader from within the evaluation
    // returns at once and does not recurse. After a failure it is put back, and the next caller
    // meets the same checks again.
    SetReadLevel(uint8_t(level));
    try {
        ResetRecord();
        ReadDict();
        EvaluateIFDEntries(level == kBitmapReadEvaluated);
        if (level == kBitmapReadEvaluated) CheckPictureDataReadability();
    } catch (...) {
        SetReadLevel(old);
        throw;
    }
    // The last field is one byte, so the bits of a pixel are capped: 3 channels of 8 bits give 24,
    // while 20 channels of 16 bits would give 320 and are entered as 255.
    TPixelType type{0, kPixelKindSamples, uint8_t(bitsPerSample[0]),
                    uint8_t(std::min(bitsPerSample[0] * colorChannels, 255))};
    if (colorMap) type.flags |= kPixelIndexed;
    if (IsColourPhotometric(photometric)) type.flags |= kPixelColor;
    // Bytes of an unpadded row, with the extra samples counted: 100 pixels of 8-bit RGB with an
    // 8-bit extra sample take (100 × 32 + 7) / 8 = 400, and 10 bilevel pixels take 2.
    const int64_t rows =
        (int64_t(layout.width) * (bitsPerSample[0] * colorChannels + extraBits) + 7) / 8;
    SetGeometry(uint16_t(layout.width), uint16_t(layout.height), type, int32_t(rows));
}

namespace {
// One hook for all readers, run at the start of every evaluation at either level.
CCPTIFFReader::TEvaluationHook sEvaluationHook = nullptr;
} // namespace

// Returns the hook set before, so that a caller can put it back; null switches the hook off.
CCPTIFFReader::TEvaluationHook CCPTIFFReader::SetEvaluationHook(TEvaluationHook hook) {
    const TEvaluationHook previous = sEvaluationHook;
    sEvaluationHook = hook;
    return previous;
}

// Turns the directory into the record. With full it also leaves notes on what is ignored or
// repaired, writes repaired entries back into the directory and makes checks that the header level
// leaves out. Values that cannot be read count as absent in most places here, while the size
// entries and the bits must be good.
void CCPTIFFReader::EvaluateIFDEntries(bool full) {
    if (sEvaluationHook) sEvaluationHook();
    CTIFFDirectory* d = directory;
    int type = 0;
    int32_t count = 0;
    int32_t bytes = 0;
    // Each call overwrites type, count and bytes, so they describe the entry asked for last; the
    // code below relies on that.
    auto present = [&](uint16_t tag) { return d->LookupEntry(tag, &type, &count, &bytes); };
    if (full) {
        if (present(kTIFFTagNewSubfileType)) {
            uint32_t v = 0;
            if (Try([&] { v = d->GetUInt(kTIFFTagNewSubfileType); }) && v != 0)
                AddNotes(kTIFFNoteNotPlain);
        } else if (present(kTagSubfileType)) {
            // The older entry uses 1 for a full-size picture where the newer one uses 0, hence the
            // different value to compare with.
            uint32_t v = 1;
            if (Try([&] { v = d->GetUInt(kTagSubfileType); }) && v != 1)
                AddNotes(kTIFFNoteNotPlain);
        }
        uint32_t v = 1;
        // Another orientation is only noted. Another fill order is an error, because the decoding
        // takes bits from the most significant end of each byte.
        if (present(kTagOrientation) && Try([&] { v = d->GetUInt(kTagOrientation); }) && v != 1)
            AddNotes(kTIFFNoteOrientation);
        v = 1;
        if (present(kTagFillOrder) && Try([&] { v = d->GetUInt(kTagFillOrder); }) && v != 1)
            ThrowError(kStatusTIFFBadFillOrder);
        for (uint16_t tag : {kTagWhitePoint, kTagPrimaryChromaticities, kTagTransferRange,
                             kTagReferenceBlackWhite})
            if (present(tag)) AddNotes(kTIFFNoteNotPlain);
    }

    // The photometric interpretation: without one, a palette when there is a colour map.
    uint32_t p = 0;
    if (!(present(kTIFFTagPhotometric) && Try([&] { p = d->GetUInt(kTIFFTagPhotometric); }))) {
        p = present(kTIFFTagColorMap) ? kTIFFPalette : kTIFFWhiteIsZero;
        if (full) {
            const auto value = uint16_t(p);
            d->SetEntry(kTIFFTagPhotometric, kTIFFShort, 1, &value);
        }
    }
    // Capped before the cast, as a plain cast would turn a damaged value such as 0x10002 into 2,
    // which is RGB.
    photometric = uint16_t(std::min<uint32_t>(p, 0xFFFF));
    // Stays 0 for an interpretation without a colour space here; the full evaluation later refuses
    // such a picture.
    int16_t space = 0;
    switch (photometric) {
    case kTIFFWhiteIsZero:
    case kTIFFBlackIsZero:
        space = kConvSpaceGrey;
        break;
    case kTIFFRGB:
    case kTIFFPalette:
        space = kConvSpaceRGB;
        break;
    case kTIFFSeparated:
        space = kConvSpaceCMYK;
        break;
    case kTIFFCIELab:
        space = kConvSpaceLabICC;
        break;
    case kTIFFICCLab:
        space = kConvSpaceLab;
        break;
    case kPhotometricLabPrivate:
        space = kConvSpaceLabCIE2;
        break;
    case kPhotometricLabPrivate2:
        space = kConvSpaceLabCIE;
        break;
    default:
        break;
    }

    // L*a*b* data that one program writes with a lightness of its own.
    if (present(kTagSoftware) && type == kTIFFAscii && bytes > 0) {
        std::string text(size_t(bytes), '\0');
        const int32_t got = d->GetEntryData(kTagSoftware, text.data(), bytes);
        text.resize(size_t(std::max(got, 0)));
        bool lh = false;
        const std::string_view lino(kLinoSoftware);
        // After the prefix, the first "Lab" decides: a rest of " Lab 5" counts, a rest of " Lab 6"
        // does not. The result matters only for the CIE L*a*b* interpretation, which then gets
        // another colour space.
        if (text.size() > lino.size() && std::string_view(text).substr(0, lino.size()) == lino) {
            const std::string_view rest = std::string_view(text).substr(lino.size());
            const size_t lab6 = rest.find("Lab 6");
            const size_t lab = rest.find("Lab");
            lh = lab != std::string_view::npos && (lab6 == std::string_view::npos || lab < lab6);
        } else if (text.size() == sizeof(kLabLHSoftware) - 1 && text == kLabLHSoftware) {
            lh = true;
        }
        if (space == kConvSpaceLabICC && lh) space = kConvSpaceLabCIE2;
    }
    SetColorSpace(space);
    // The order is fixed: the samples depend on the photometric interpretation, the tile check in
    // EvaluateData on the sample sizes, and the number of colour map entries on the bits per
    // sample.
    EvaluateSamples(full);
    EvaluateData(full);
    if (photometric == kTIFFPalette) ReadColorMapData();

    if (full && present(kTagInkSet)) {
        try {
            if (d->GetUInt(kTagInkSet) != kInkSetCMYK) {
                // Inks other than CMYK are tolerated with a note as long as their number, when
                // given, equals the colour channels: 4 channels with 6 inks throw.
                if (present(kTagNumberOfInks) && d->GetUInt(kTagNumberOfInks) != colorChannels)
                    ThrowError(kStatusTIFFBadInks);
                AddNotes(kTIFFNoteUnused);
            }
        } catch (CException* e) {
            // Two exceptions get through, the mismatch thrown above and lack of memory. An ink
            // entry that merely cannot be read is ignored.
            auto* error = dynamic_cast<CErrorException*>(e);
            if (error && error->ErrorCode() == kStatusTIFFBadInks) throw;
            if (e->IsA(kCMemoryExceptionClassTag)) throw;
            e->Release();
        }
    }
}

// The colour channels an interpretation needs; 0 means that nothing is known, and EvaluateSamples
// then keeps the stored number. A palette answers 3 for its colours, though its pixels hold one
// index, so EvaluateSamples treats it apart.
int32_t CCPTIFFReader::RequiredColorChannels() {
    switch (photometric) {
    case kTIFFWhiteIsZero:
    case kTIFFBlackIsZero:
    case kPhotometricMask:
        return 1;
    case kTIFFRGB:
    case kTIFFPalette:
    case kPhotometricYCbCr:
    case kTIFFCIELab:
        return 3;
    case kTIFFSeparated:
        return 4;
    case kTIFFICCLab:
    case kPhotometricLabPrivate:
    case kPhotometricLabPrivate2:
        return 3;
    default:
        return 0;
    }
}

// Settles colour channels, extra samples, alpha and sample sizes, and makes them agree. For RGB
// with 4 samples a pixel and no ExtraSamples entry, channels starts at 4, the surplus one becomes
// an extra sample that is not alpha, and samplesPerPixel stays 4. With full the entries that
// differed are written back.
void CCPTIFFReader::EvaluateSamples(bool full) {
    CTIFFDirectory* d = directory;
    int type = 0;
    int32_t count = 0;
    int32_t bytes = 0;
    auto present = [&](uint16_t tag) { return d->LookupEntry(tag, &type, &count, &bytes); };

    std::vector<uint32_t> extras = Values(d, kTIFFTagExtraSamples);
    const size_t storedExtras = extras.size();
    // Capped at one above the limit: the number fits 16 bits and still fails the check of the
    // total further down.
    extraCount = uint16_t(std::min<size_t>(extras.size(), kTIFFMostSamples + 1));
    alphaKind = kTIFFNoAlpha;
    // Only a single extra sample can be alpha, and an unspecified one is taken as straight alpha.
    // Several leave the picture without any.
    if (extras.size() == 1) {
        if (extras[0] == kExtraUnspecified || extras[0] == kExtraUnassociated)
            alphaKind = kTIFFStraightAlpha;
        else if (extras[0] == kExtraAssociated)
            alphaKind = kTIFFAssociatedAlpha;
    }

    // Only the colour channels the interpretation needs; a surplus counts as extra samples.
    // A palette's one channel holds indices that stand for three colours.
    const int32_t required = photometric == kTIFFPalette ? 1 : RequiredColorChannels();
    bool adjusted = false;
    int32_t channels = 0;
    if (present(kTIFFTagSamplesPerPixel)) {
        uint32_t spp = 1;
        if (!Try([&] { spp = d->GetUInt(kTIFFTagSamplesPerPixel); })) spp = 1;
        // Tested while still unsigned, so that a huge value cannot turn negative in the cast.
        if (spp > uint32_t(kTIFFMostSamples)) ThrowError(kStatusTIFFBadBitsCount);
        // The stored number includes the extra samples, so 4 with one extra leaves 3 colour
        // channels. It can fall to zero or below when the entries contradict each other; the code
        // below corrects that.
        channels = int32_t(spp) - extraCount;
    } else {
        channels = photometric == kTIFFRGB || photometric == kTIFFCIELab ? 3
                   : photometric == kTIFFSeparated                       ? 4
                                                                         : 1;
        // One sample is what TIFF assumes without the entry, so only another number counts as a
        // repair.
        if (channels != 1 && full) AddNotes(kTIFFNoteRepaired);
        adjusted = true;
    }
    if (required > 0 && channels != required) {
        if (full) AddNotes(channels < required ? kTIFFNoteRepaired : kTIFFNoteUnused);
        // What the interpretation does not need moves to the extra samples, which keeps the
        // pixel's full size; too few channels are raised to the required number instead.
        if (channels > required) extraCount = uint16_t(extraCount + channels - required);
        channels = required;
        adjusted = true;
        // A surplus sample is not alpha.
        if (extraCount != storedExtras) alphaKind = kTIFFNoAlpha;
    }
    if (channels < 1) channels = 1;
    colorChannels = uint16_t(channels);
    if (colorChannels + extraCount > kTIFFMostSamples) ThrowError(kStatusTIFFBadBitsCount);
    samplesPerPixel = uint16_t(colorChannels + extraCount);
    if (full) {
        if (adjusted) d->SetEntry(kTIFFTagSamplesPerPixel, kTIFFShort, 1, &samplesPerPixel);
        if (extraCount != storedExtras) {
            // The added extra samples get 0, which means unspecified.
            std::vector<uint16_t> values(extraCount, 0);
            for (size_t i = 0; i < values.size() && i < storedExtras; ++i)
                values[i] = uint16_t(extras[i]);
            d->SetEntry(kTIFFTagExtraSamples, kTIFFShort, extraCount, values.data());
        }
    }

    // Bits per sample: missing values repeat the one before.
    std::vector<uint32_t> bits = Values(d, kTIFFTagBitsPerSample);
    if (present(kTIFFTagBitsPerSample)) {
        if (count < 1 || count > kTIFFMostSamples) ThrowError(kStatusTIFFBadBitsCount);
        if (type != kTIFFShort && full) AddNotes(kTIFFNoteRepaired);
    } else {
        // TIFF's default without the entry is one bit.
        bits = {1};
    }
    if (bits.empty()) ThrowError(kStatusTIFFBadBitsCount);
    const size_t stored = bits.size();
    // A single stored 8 for RGB becomes 8, 8, 8.
    while (bits.size() < samplesPerPixel)
        bits.push_back(bits.back());
    extraBits = 0;
    // Each size is capped before adding, so that the sum fits: at most 20 × 16 = 320.
    for (size_t i = colorChannels; i < samplesPerPixel; ++i)
        extraBits = uint16_t(extraBits + std::min<uint32_t>(bits[i], kTIFFMostBits));
    for (size_t i = 0; i < colorChannels; ++i) {
        // All colour channels must have one size from 1 to 16 bits. The rest of the reader relies
        // on it and looks at bitsPerSample[0] alone.
        if (bits[i] != bits[0] || bits[0] < 1 || bits[0] > kTIFFMostBits)
            ThrowError(kStatusTIFFBadBits);
    }
    // Alpha only as one more sample of the colour channels' size.
    if (!(extraCount == 1 && bits[colorChannels] == bits[0])) alphaKind = kTIFFNoAlpha;
    for (size_t i = 0; i < 4; ++i)
        bitsPerSample[i] = i < colorChannels ? uint16_t(bits[i]) : 0;
    // The colour map has at most 256 entries, so longer indices have nothing to point to.
    if (photometric == kTIFFPalette && bits[0] > kTIFFMostPaletteBits)
        ThrowError(kStatusTIFFBadBits);
    if (full && stored != samplesPerPixel) {
        std::vector<uint16_t> values(samplesPerPixel);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = uint16_t(bits[i]);
        d->SetEntry(kTIFFTagBitsPerSample, kTIFFShort, samplesPerPixel, values.data());
    }
}

// Reads size, compression and the places of the strips or tiles. It fills only part of the layout;
// CheckPictureDataReadability adds samples, bits, planes, predictor and byte order after its
// repairs, so rows cannot be unpacked from the header level's result.
void CCPTIFFReader::EvaluateData(bool full) {
    CTIFFDirectory* d = directory;
    int type = 0;
    int32_t count = 0;
    int32_t bytes = 0;
    auto present = [&](uint16_t tag) { return d->LookupEntry(tag, &type, &count, &bytes); };
    // Gives the fallback for a missing and for an unreadable entry alike.
    auto unsignedOf = [&](uint16_t tag, uint32_t fallback) {
        uint32_t v = fallback;
        if (present(tag) && !Try([&] { v = d->GetUInt(tag); })) v = fallback;
        return v;
    };

    // The base class holds 16 bits, so larger codes are capped: PackBits, 32773, is entered as
    // 32767. The layout keeps the full value, and that is the one to decide by.
    SetCompression(int16_t(std::min<uint32_t>(unsignedOf(kTIFFTagCompression, 1), INT16_MAX)));
    layout.compression = int32_t(unsignedOf(kTIFFTagCompression, 1));
    if (full) predictor = int16_t(std::min<uint32_t>(unsignedOf(kTIFFTagPredictor, 1), INT16_MAX));
    planar = int16_t(std::min<uint32_t>(unsignedOf(kTIFFTagPlanarConfiguration, 1), INT16_MAX));

    if (!present(kTIFFTagImageLength)) ThrowError(kStatusTIFFBadLength);
    // Length and width have no fallback: an exception from reading them goes on to the caller.
    const uint32_t length = d->GetUInt(kTIFFTagImageLength);
    if (length == 0 || length > kTIFFLargestSide) ThrowError(kStatusTIFFBadLength);
    if (!present(kTIFFTagImageWidth)) ThrowError(kStatusTIFFBadWidth);
    const uint32_t width = d->GetUInt(kTIFFTagImageWidth);
    if (width == 0 || width > kTIFFLargestSide) ThrowError(kStatusTIFFBadWidth);
    layout.width = int32_t(width);
    layout.height = int32_t(length);
    if (present(kTIFFTagRowsPerStrip)) {
        uint32_t rows = unsignedOf(kTIFFTagRowsPerStrip, kTIFFLargestSide);
        // The TIFF default of 2^32 − 1, meaning a single strip, also lands here and becomes the
        // largest side, with the same effect.
        if (rows == 0 || rows > kTIFFLargestSide) {
            rows = kTIFFLargestSide;
            if (full) AddNotes(kTIFFNoteRepaired);
        }
        rowsPerStrip = int32_t(rows);
    }

    const int64_t pixelBits = int64_t(bitsPerSample[0]) * colorChannels + extraBits;
    if (present(kTagTileWidth)) {
        if (planar == 2) ThrowError(kStatusTIFFBadTiles);
        const uint32_t tw = unsignedOf(kTagTileWidth, 0);
        if (tw == 0 || tw > kTIFFLargestSide) ThrowError(kStatusTIFFDamaged);
        // A tile row has to end on a byte. A width that is a multiple of 16 does so at any sample
        // size; otherwise the bits decide, so 100 pixels of 24 bits pass and 10 pixels of 1 bit do
        // not.
        if (full && tw % 16 != 0 && (int64_t(tw) * pixelBits) % 8 != 0)
            ThrowError(kStatusTIFFBadTiles);
        const uint32_t tl = unsignedOf(kTagTileLength, 0);
        if (tl == 0 || tl > kTIFFLargestSide) ThrowError(kStatusTIFFDamaged);
        // These must be set before ChunkCount is asked for the number of tiles.
        layout.tiled = true;
        layout.tileWidth = int32_t(tw);
        layout.tileLength = int32_t(tl);
        uint16_t offsetsTag = kTagTileOffsets;
        // Some pictures keep their tile offsets under the strip entry, so that one is accepted in
        // its place; the byte counts below are treated likewise.
        if (!present(kTagTileOffsets)) {
            if (!present(kTIFFTagStripOffsets)) ThrowError(kStatusTIFFNoOffsets);
            offsetsTag = kTIFFTagStripOffsets;
        }
        layout.offsets = Values(d, offsetsTag);
        const int64_t tiles = layout.ChunkCount();
        if (int64_t(layout.offsets.size()) < tiles) ThrowError(kStatusTIFFDamaged);
        const uint16_t countsTag =
            present(kTagTileByteCounts) ? kTagTileByteCounts : kTIFFTagStripByteCounts;
        layout.counts = Values(d, countsTag);
        if (int64_t(layout.counts.size()) < tiles) {
            // The length of a compressed tile cannot be worked out from its size in pixels, so
            // there a short list of counts is an error.
            if (layout.compression != kTIFFCompressNone) ThrowError(kStatusTIFFDamaged);
            // Uncompressed tiles hold their whole size.
            layout.counts.clear();
        }
    } else {
        if (!present(kTIFFTagStripOffsets)) ThrowError(kStatusTIFFNoOffsets);
        // The type is that of the offsets entry, as the call to present just above was the last
        // one.
        if (full && type != kTIFFShort && type != kTIFFLong) AddNotes(kTIFFNoteRepaired);
        layout.offsets = Values(d, kTIFFTagStripOffsets);
        if (layout.offsets.empty()) ThrowError(kStatusTIFFDamaged);
        if (present(kTIFFTagStripByteCounts)) {
            // If the counts cannot be read, the list stays empty, which is accepted except for LZW
            // data. Lack of memory is passed on in any case.
            try {
                layout.counts = Values(d, kTIFFTagStripByteCounts);
            } catch (CException* e) {
                if (layout.compression == kTIFFCompressLZW || e->IsA(kCMemoryExceptionClassTag))
                    throw;
                e->Release();
                if (full) AddNotes(kTIFFNoteRepaired);
            }
        }
    }
}

// Decides whether the rows can be decoded, and completes the layout. Repairs come first and work
// on the members; the members are then copied into the layout, so a repair added after the copy
// would not reach the row stream.
void CCPTIFFReader::CheckPictureDataReadability() {
    if (!layout.tiled) {
        // With one strip the height is the real value. With several, too large a number says
        // nothing about how the rows are divided, and the largest side is used, with a note.
        if (rowsPerStrip > layout.height) {
            if (layout.offsets.size() == 1) {
                rowsPerStrip = layout.height;
            } else {
                rowsPerStrip = int32_t(kTIFFLargestSide);
                AddNotes(kTIFFNoteRepaired);
            }
        }
        // A list with too few counts is dropped as a whole and not used for the first strips only.
        if (!layout.counts.empty() && layout.counts.size() < layout.offsets.size()) {
            layout.counts.clear();
            AddNotes(kTIFFNoteRepaired);
        }
    }
    if (photometric == kPhotometricMask || photometric == kPhotometricYCbCr)
        ThrowError(kStatusTIFFUnsupportedPhotometric);
    if (photometric != kTIFFWhiteIsZero && photometric != kTIFFBlackIsZero &&
        !IsColourPhotometric(photometric))
        ThrowError(kStatusTIFFBadPhotometric);
    // An unknown arrangement is read as interleaved samples.
    if (planar != 1 && planar != 2) {
        planar = 1;
        AddNotes(kTIFFNoteRepaired);
    }
    // With one sample a pixel both arrangements are the same, so the simpler one is used; grey and
    // palette pictures are treated in the same way.
    if (planar == 2 && (photometric == kTIFFWhiteIsZero || photometric == kTIFFBlackIsZero ||
                        photometric == kTIFFPalette || samplesPerPixel == 1)) {
        planar = 1;
        AddNotes(kTIFFNoteRepaired);
    }
    // A predictor goes with LZW and Deflate. Beside another compression the entry is ignored,
    // since applying it would alter samples that were stored without it.
    if (predictor != kTIFFPredictNone && layout.compression != kTIFFCompressLZW &&
        layout.compression != kTIFFCompressDeflate &&
        layout.compression != kTIFFCompressDeflateOld) {
        predictor = kTIFFPredictNone;
        AddNotes(kTIFFNoteUnused);
    }
    if (predictor != kTIFFPredictNone) {
        // One-bit samples drop the predictor with a note, while sizes such as 2 or 12 bits are
        // refused.
        if (bitsPerSample[0] < 2) {
            predictor = kTIFFPredictNone;
            AddNotes(kTIFFNotePartly);
        } else if (bitsPerSample[0] != 4 && bitsPerSample[0] != 8 && bitsPerSample[0] != 16) {
            ThrowError(kStatusTIFFBadPredictor);
        }
    }
    switch (layout.compression) {
    case kTIFFCompressNone:
    case kTIFFCompressLZW:
    case kTIFFCompressPackBits:
    case kTIFFCompressDeflate:
    case kTIFFCompressDeflateOld:
        break;
    case kTIFFCompressCCITT:
        if (samplesPerPixel > 1 || bitsPerSample[0] > 1) AddNotes(kTIFFNotePartly);
        break;
    default:
        ThrowError(kStatusTIFFUnsupportedCompression);
    }
    // What the decoding needs of the layout: whole-byte samples in separate planes, extra
    // samples of whole bytes beside the colours.
    if (planar == 2 && bitsPerSample[0] % 8 != 0) ThrowError(kStatusTIFFBadBits);
    if (planar == 2 && extraBits != extraCount * bitsPerSample[0]) ThrowError(kStatusTIFFBadBits);
    // From here the layout takes the repaired values.
    layout.samples = samplesPerPixel;
    layout.bits = bitsPerSample[0];
    layout.planar = planar == 2;
    layout.predictor = predictor;
    layout.bigEndian = directory->Sex();
    layout.rowsPerStrip = rowsPerStrip;
    // Extra samples of another size than the colours cannot be laid out as samples.
    if (extraBits != extraCount * bitsPerSample[0]) ThrowError(kStatusTIFFBadBits);
    if (layout.tiled && (int64_t(layout.tileWidth) * layout.samples * layout.bits) % 8 != 0)
        ThrowError(kStatusTIFFBadTiles);
    // This comes last because the number of strips depends on rowsPerStrip and on separate planes,
    // which are final only now: 100 rows at 30 a strip need 4 offsets. More offsets than needed
    // are accepted.
    if (int64_t(layout.offsets.size()) < layout.ChunkCount()) ThrowError(kStatusTIFFDamaged);
}

// Makes a map of 2 to the power of the sample size entries, 16 for 4 bits. It begins with the
// kColorMapGreyUp set, which stays in use when the entry is absent, empty or of another type, so a
// palette picture gets a map in those cases too. A map made once is kept until Dispose.
void CCPTIFFReader::ReadColorMapData() {
    if (colorMap) return;
    const int32_t entries = 1 << std::min<int>(bitsPerSample[0], kTIFFMostPaletteBits);
    auto* map = new CCPColorMap(entries);
    map->SetUp(kColorMapGreyUp);
    int type = 0;
    int32_t count = 0;
    int32_t bytes = 0;
    RColorSet colors(kColorSpaceRGB, int16_t(entries), static_cast<const TSetColor*>(nullptr));
    bool usable = false;
    if (!directory->LookupEntry(kTIFFTagColorMap, &type, &count, &bytes)) {
        AddNotes(kTIFFNoteUnused);
    } else if (count == 0) {
        AddNotes(kTIFFNoteRepaired);
    } else if (type == kTIFFShort || type == kTIFFByte) {
        std::vector<uint32_t> values = Values(directory, kTIFFTagColorMap);
        // Some maps hold 8-bit values in 16-bit fields. When no value reaches 256, all are
        // multiplied by 257, which takes 255 to 65535; a single larger value makes the whole map
        // count as 16-bit.
        const bool wide =
            std::any_of(values.begin(), values.end(), [](uint32_t v) { return v >= 256; });
        auto level = [&](uint32_t v) { return uint16_t(wide ? v : v * 257); };
        const int64_t n = int64_t(values.size());
        std::vector<TSetColor> set(static_cast<size_t>(entries));
        // Too few values that do not divide by three are taken as grey levels: 16 values for 16
        // entries set red, green and blue of each entry alike.
        if (n < 3 * int64_t(entries) && n % 3 != 0) {
            for (int64_t i = 0; i < std::min<int64_t>(n, entries); ++i)
                set[size_t(i)].red = set[size_t(i)].green = set[size_t(i)].blue = level(values[i]);
        } else {
            // All reds come first, then all greens, then all blues. With 768 values, entry 5 is
            // made of values 5, 261 and 517. Entries past a short map keep the colour they were
            // created with.
            const int64_t per = n / 3;
            for (int64_t i = 0; i < std::min<int64_t>(per, entries); ++i) {
                set[size_t(i)].red = level(values[size_t(i)]);
                set[size_t(i)].green = level(values[size_t(per + i)]);
                set[size_t(i)].blue = level(values[size_t(2 * per + i)]);
            }
        }
        colors.SetColors(set.data(), entries, 0);
        usable = true;
    }
    if (usable) map->SetUp(kColorMapGivenSet, &colors);
    colorMap = map;
}

// Null unless the picture is a palette one. No reference is added for the caller, and the map goes
// with Dispose or the reader.
CCPColorMap* CCPTIFFReader::GetColorMap() {
    ReadHeader(kBitmapReadHeader);
    return colorMap;
}

// Gives the resolution in dots per inch, 16.16. Stored values count only if both reach 1 and have
// a unit; otherwise the module derives a default from the picture's size, with the aspect that
// unitless values give. A missing vertical value copies the horizontal one, while a missing
// horizontal value discards both.
TPoint CCPTIFFReader::PictureResolution() {
    ReadHeader(kBitmapReadHeader);
    TIFFRational rx;
    TIFFRational ry;
    int type = 0;
    int32_t count = 0;
    int32_t bytes = 0;
    const bool hasX = directory->LookupEntry(kTIFFTagXResolution, &type, &count, &bytes) &&
                      Try([&] { directory->GetRational(kTIFFTagXResolution, &rx); });
    if (!(directory->LookupEntry(kTIFFTagYResolution, &type, &count, &bytes) &&
          Try([&] { directory->GetRational(kTIFFTagYResolution, &ry); })))
        ry = rx;
    uint32_t unit = kTIFFUnitInch;
    if (directory->LookupEntry(kTIFFTagResolutionUnit, &type, &count, &bytes) &&
        !Try([&] { unit = directory->GetUInt(kTIFFTagResolutionUnit); }))
        unit = kTIFFUnitInch;
    int64_t x = hasX ? FixedOfRational(rx) : 0;
    int64_t y = hasX ? FixedOfRational(ry) : 0;
    // 100 dots per centimetre, 6553600 in 16.16, become (6553600 × 254 + 50) / 100 = 16646144,
    // which is 254.0.
    if (unit == kTIFFUnitCentimetre) {
        // round(value × 254) hundredths per inch.
        x = std::min((x * kCentimetresPerInchHundredths + 50) / 100, kLargestFixed);
        y = std::min((y * kCentimetresPerInchHundredths + 50) / 100, kLargestFixed);
    }
    TPoint resolution;
    if (x >= kResolutionOne && y >= kResolutionOne && unit != kTIFFUnitNone)
        return TPoint(int32_t(x), int32_t(y));
    int32_t aspect = int32_t(kResolutionOne);
    // Without a unit only the ratio has a meaning: 2 to 1 gives 0x20000. The value 0 is kept out
    // of the division.
    if (unit == kTIFFUnitNone && x > 0 && y > 0)
        aspect = int32_t(std::min((x << 16) / y, kLargestFixed));
    CPictModule::DefaultResolution(Width(), Height(), aspect, &resolution);
    return resolution;
}

// The kPictInfoColorMatched flag set here for colour pictures also decides in AcquirePictBitmap
// whether the bitmap is taken as it is.
uint16_t CCPTIFFReader::GetInfoFlags() {
    ReadHeader(kBitmapReadHeader);
    uint16_t flags = ImportFlag() ? kTIFFInfoFlagsImport : kTIFFInfoFlags;
    if (SrcFileSpec()) flags |= kPictInfoFromFile;
    if (PixelType().flags & kPixelColor) {
        flags |= kPictInfoColorMatched;
        int type = 0;
        int32_t count = 0;
        int32_t bytes = 0;
        // The same conditions as in AcquireEmbeddedProfile, which gives no profile for L*a*b* data
        // either; change the two together.
        if (directory->LookupEntry(kTagICCProfile, &type, &count, &bytes) &&
            !IsLabColorSpace(ColorSpace()))
            flags |= kPictInfoOwnProfile;
    } else {
        flags |= kPictInfoNoColor;
    }
    return flags;
}

// Answers only the description kind and leaves other requests, and null, untouched. The evaluated
// level is read first, so a picture that cannot be decoded throws here and gets no description.
void CCPTIFFReader::GetInfo(CPictContents*, TPictInfoICBase* info) {
    if (!info || info->kind != kPictInfoDescription) return;
    auto* d = static_cast<TPictDescription*>(info);
    ReadHeader(kBitmapReadEvaluated);
    d->flags = GetInfoFlags();
    d->resolution = PictureResolution();
    d->width = PointsOf(Width(), d->resolution.x);
    d->height = PointsOf(Height(), d->resolution.y);
    d->readerWord = PixelType().Word();
    d->colorSpace = ColorSpace();
    d->type = kPictTypeTIFF;
}

// Gives a copy in a temporary stream, which the caller must release and which does not depend on
// the access to the TIFF's data. It is rewound, so reading starts at the profile's first byte.
// Null means no profile.
TStream* CCPTIFFReader::AcquireEmbeddedProfile() {
    ReadHeader(kBitmapReadHeader);
    if (IsLabColorSpace(ColorSpace())) return nullptr;
    int type = 0;
    int32_t count = 0;
    int32_t bytes = 0;
    if (!directory->LookupEntry(kTagICCProfile, &type, &count, &bytes) || bytes <= 0)
        return nullptr;
    TempRef<TStream> data(directory->AcquireEntryReadAccess(kTagICCProfile));
    if (!data.Get()) return nullptr;
    auto* copy = new TTempStream();
    try {
        data->SetPos(0);
        data->Copy(bytes, copy);
        copy->SetPos(0);
    } catch (...) {
        copy->Release();
        throw;
    }
    return copy;
}

uint32_t CCPTIFFReader::ScreenRepFlavourType() {
    return kScreenRepPNG;
}

bool CCPTIFFReader::HasTransparency() {
    // The header level is enough, as EvaluateSamples settles the alpha kind at both levels.
    ReadHeader(kBitmapReadHeader);
    return alphaKind != kTIFFNoAlpha;
}

bool CCPTIFFReader::IsColorMatched() {
    return CBitmapReader::IsColorMatched();
}

// Makes a new stream of unpacked rows, which belongs to the caller. The evaluated level is
// required because only then are all parts of the layout filled. The source taken here is given
// back whether or not the stream could be made.
TStream* CCPTIFFReader::SetupUnpacker() {
    ReadHeader(kBitmapReadEvaluated);
    TStream* source = AcquireStream();
    if (!source) ThrowError(kStatusPictNoData);
    try {
        auto* rows = new TTIFFRowsStream(source, layout);
        ReleaseStream(source);
        return rows;
    } catch (...) {
        ReleaseStream(source);
        throw;
    }
}

// Builds the chain that turns rows into PostScript image data. The stages run in the order they
// are added: extra samples go first, so the later stages see colour bits alone, then samples are
// brought to a size the end stages take, inverted if asked, and matched. A failure deletes the
// process with the stages it has.
TConvProcess* CCPTIFFReader::CreateConvProcessForPS(IFocus* focus, TDirectColor* colour,
                                                    uint32_t options, int16_t plate,
                                                    const TRect* crop, CPictContents* contents) {
    ReadHeader(kBitmapReadEvaluated);
    // Extra samples beyond what a pixel may carry leave no chain to build.
    if (extraBits > kConvMaxBitsPerPixel) ThrowError(kStatusConvBadRequest);
    TConvProcess* process = CreateConvProcess(contents, crop, int8_t(uint8_t(extraBits)));
    if (!process) ThrowMemoryException();
    try {
        process->SetDestColorSpace(ColorSpace());
        process->SetBigEndianSamples(layout.bigEndian);
        const int bits = bitsPerSample[0];
        const int channels = colorChannels;
        const uint16_t colourBits = uint16_t(bits * channels);
        const bool inverted = (options & kDrawInvertedSamples) != 0;
        // For 8-bit RGB with an 8-bit alpha, 24 bits are kept and 8 dropped from each pixel.
        if (extraBits > 0) process->AddRemoveExtraSamples(colourBits, extraBits);
        // The test below is an exclusive or: WhiteIsZero already has black as 1, BlackIsZero needs
        // inverting, and a request for inverted samples turns either answer round, so two
        // inversions cancel.
        if (channels == 1 && !colorMap && bits == 1) {
            // An image mask paints its 1 bits: black must be 1.
            if ((photometric != kTIFFWhiteIsZero) != inverted)
                RequireStage(process->AddConversion(InvertBits, 1));
            process->SetDestPixelType(TPixelType{0, kPixelKindSamples, 1, 1});
            process->SetDestColorSpace(kConvSpaceGrey);
        } else if (colorMap) {
            if (bits > 8) ThrowNotSupportedException();
            // The lookup takes one index a byte, so smaller ones are spread first. Inversion has
            // to wait until after the lookup, since an inverted index would select a different
            // colour.
            if (bits < 8)
                RequireStage(process->AddConversion(BlowupSingleSmallToSingle8, uint16_t(bits)));
            process->SetColorMap(colorMap, nullptr);
            RequireStage(process->AddConversion(Color8ToDirectRGB8, 8));
            if (inverted) RequireStage(process->AddConversion(InvertBits, 24));
            AddColorEndForPS(process, 3, options, plate,
                             MakeColorMatchingForPS(focus, ColorSpace(), 3, plate, contents));
        } else if (channels == 3 || channels == 4) {
            // 16-bit samples are reduced and those below 8 bits widened, channel by channel; sizes
            // between, such as 12 bits, are not supported here.
            if (bits == 16 || bits < 8) {
                const TConvStageFunction to8 =
                    bits == 16 ? CrunchSingle8_16ToSingle8 : BlowupSingleSmallToSingle8;
                RequireStage(process->AddConversion(
                    new TChannelConvInfo(to8, uint16_t(bits), uint16_t(channels))));
            } else if (bits != 8) {
                ThrowNotSupportedException();
            }
            // The ICC encodings of L*a*b* keep a* and b* signed; matching takes them unsigned.
            if (channels == 3 &&
                (ColorSpace() == kConvSpaceLabICC || ColorSpace() == kConvSpaceLabCIE2))
                RequireStage(process->AddConversion(FixLabBitmap, 24));
            if (inverted) RequireStage(process->AddConversion(InvertBits, uint16_t(8 * channels)));
            AddColorEndForPS(
                process, channels, options, plate,
                MakeColorMatchingForPS(focus, ColorSpace(), channels, plate, contents));
        } else if (channels == 1) {
            // Grey rows with 0 black; a focus of CMYK output prints them in black ink.
            if ((photometric == kTIFFWhiteIsZero) != inverted)
                RequireStage(process->AddConversion(InvertBits, uint16_t(bits)));
            TDirectColor black(kColorCMYK, 0, 0, 0, 0xFFFF);
            if (!colour && focus && (focus->GetFlags() & kPSOptionCMYK)) colour = &black;
            // Inversion has been dealt with above, so the option is removed; left in, it would ask
            // for the samples to be inverted a second time.
            AddGreyChainForPS(process, bits, colour, options & ~kDrawInvertedSamples);
        } else {
            ThrowNotSupportedException();
        }
        TempRef<TStream> rows;
        // The source comes last, when the chain is complete. Attach takes over the reference from
        // SetupUnpacker, which is thus released on an exception too.
        rows.Attach(SetupUnpacker());
        process->SetSourceStream(rows.Get());
    } catch (...) {
        delete process;
        throw;
    }
    return process;
}

namespace {

constexpr uint16_t kTagClipPath = 343;
constexpr uint16_t kTagXClipPathUnits = 344;
constexpr uint16_t kTagYClipPathUnits = 345;
// Of these 16 bytes only the first four are looked at.
constexpr size_t kClipPathHeader = 16;
// Operation, number type, a byte that is not used, and the length of the data that follow.
constexpr size_t kClipRecordHead = 4;
constexpr int32_t kStatusClipRefused = static_cast<int32_t>(0x8007D118);

// The subpaths of a ClipPath entry's data, in fractions of the image (16.16): each subpath its
// start point and three points per segment. A damaged path throws.
std::vector<std::vector<TPoint>> ClipSubpaths(const std::vector<uint8_t>& d, uint32_t xUnits,
                                              uint32_t yUnits) {
    if (d.size() < 4) ThrowError(kStatusTIFFDamaged);
    const bool big = d[0] == 'M' && d[1] == 'M';
    if (!big && !(d[0] == 'I' && d[1] == 'I')) ThrowError(kStatusTIFFDamaged);
    if (d[2] != 0 || d[3] != 0) ThrowError(kStatusTIFFDamaged);
    // Numbers of 2 and 4 bytes are signed, single bytes are not: FE FF in little-endian data is
    // -2. There is no bounds check here, so callers must have compared the record's length with
    // the data.
    auto coordinate = [&](size_t at, int width) -> int64_t {
        uint32_t v = 0;
        for (int i = 0; i < width; ++i)
            v |= uint32_t(d[at + size_t(i)]) << (8 * (big ? width - 1 - i : i));
        if (width == 1) return v;
        if (width == 2) return int16_t(v);
        return int32_t(v);
    };
    // round(v / units × 65536), halves up.
    auto fraction = [](int64_t v, uint32_t units) {
        // For 50 of 200 units, n is 6553800 and q is 400, which gives 16384, a quarter. C++
        // division cuts towards zero, so negative values are rounded down by the second form.
        const int64_t n = 2 * v * 65536 + units;
        const int64_t q = 2 * int64_t(units);
        return Fixed(
            std::clamp<int64_t>(n >= 0 ? n / q : -((-n + q - 1) / q), INT32_MIN, INT32_MAX));
    };
    std::vector<std::vector<TPoint>> closed;
    std::vector<TPoint> open;
    bool begun = false;
    bool isOpen = false;
    int64_t lastX = 0;
    int64_t lastY = 0;
    // Writes a straight line as a cubic segment whose two middle points are the line's own ends,
    // so the curve stays on the line. The last point is copied first, because push_back may move
    // the vector it lies in.
    auto lineTo = [&](const TPoint q) {
        const TPoint p = open.back();
        open.push_back(q);
        open.push_back(p);
        open.push_back(q);
    };
    size_t at = kClipPathHeader;
    // Only subpaths ended by operation 2 are returned; one still open when the data end is left
    // out.
    while (at + kClipRecordHead <= d.size()) {
        const uint8_t op = d[at];
        const uint8_t type = d[at + 1];
        const size_t length = d[at + 3];
        at += kClipRecordHead;
        // The bytes of one coordinate; 0 marks a type without coordinates, which the drawing
        // operations refuse.
        const int w = type == 6 ? 1 : type == 8 ? 2 : type == 9 ? 4 : 0;
        // A point in the path's units; relative points count from the record's start.
        const int64_t fromX = lastX;
        const int64_t fromY = lastY;
        // Each call moves the current point, while the start of the record stays fixed. From (10,
        // 10), the relative points (5, 0) and (0, 5) are (15, 10) and (10, 15), and the next
        // record counts from the latter.
        auto point = [&](size_t p, bool relative = false) {
            lastX = coordinate(p, w) + (relative ? fromX : 0);
            lastY = coordinate(p + size_t(w), w) + (relative ? fromY : 0);
            return TPoint(fraction(lastX, xUnits), fraction(lastY, yUnits));
        };
        switch (op) {
        case 0:
            break;
        case 1:
            // The path may begin only once, and no subpath can start before it has.
            if (begun) ThrowError(kStatusTIFFDamaged);
            begun = true;
            break;
        case 2:
            if (isOpen) {
                // Adds the closing line unless the last point already lies on the first.
                if (!(open.back() == open.front())) lineTo(open.front());
                closed.push_back(std::move(open));
                open.clear();
                isOpen = false;
            }
            break;
        case 3:
        case 4:
        case 8:
        case 9:
        case 10: {
            const size_t pair = size_t(2 * w);
            // Checked before any coordinate is read. The loop condition keeps the position within
            // the data, so the subtraction cannot wrap.
            if (w == 0 || length > d.size() - at) ThrowError(kStatusTIFFDamaged);
            if (op == 3) {
                if (!begun || isOpen || length != pair) ThrowError(kStatusTIFFDamaged);
                open.assign(1, point(at));
                isOpen = true;
            } else if (!isOpen) {
                ThrowError(kStatusTIFFDamaged);
            } else if (op == 4) {
                if (length != pair) ThrowError(kStatusTIFFDamaged);
                lineTo(point(at));
            } else if (op == 8) {
                // A curve brings two control points and its end: with 2-byte numbers a pair takes
                // 4 bytes and the record 12.
                if (length != 3 * pair) ThrowError(kStatusTIFFDamaged);
                for (size_t i = 0; i < 3; ++i)
                    open.push_back(point(at + i * pair));
            } else {
                if (length % pair != 0) ThrowError(kStatusTIFFDamaged);
                for (size_t p = at; p < at + length; p += pair)
                    lineTo(point(p, op == 10));
            }
            at += length;
            break;
        }
        default:
            // An unknown operation gives up the whole path, as its effect on the outline cannot be
            // told.
            ThrowError(kStatusClipRefused);
        }
    }
    return closed;
}

} // namespace

// Looks for a clipping path in the TIFF's own entry first, then in the Photoshop resources. A
// damaged entry counts as none, so the second source still gets its turn. Null means that neither
// has a usable path; otherwise the block goes to the caller and the reader keeps no hold on it.
TCubics* CCPTIFFReader::ReadClipPath() {
    ReadHeader(kBitmapReadHeader);
    int type = 0;
    int32_t count = 0;
    int32_t bytes = 0;
    TCubics* path = nullptr;
    if (directory->LookupEntry(kTagClipPath, &type, &count, &bytes) && bytes > 0 &&
        directory->LookupEntry(kTagXClipPathUnits, &type, &count, &bytes)) {
        uint32_t xUnits = 0;
        uint32_t yUnits = 0;
        Try([&] { xUnits = directory->GetUInt(kTagXClipPathUnits); });
        // Without vertical units the horizontal ones apply to both directions.
        if (!(directory->LookupEntry(kTagYClipPathUnits, &type, &count, &bytes) &&
              Try([&] { yUnits = directory->GetUInt(kTagYClipPathUnits); })))
            yUnits = xUnits;
        // Zero units would mean a division by zero in ClipSubpaths.
        if (xUnits != 0 && yUnits != 0) {
            Try([&] {
                int32_t size = 0;
                // The size is looked up again, because the lookups of the units have overwritten
                // bytes.
                directory->LookupEntry(kTagClipPath, &type, &count, &size);
                std::vector<uint8_t> data(static_cast<size_t>(std::max(size, 0)));
                if (directory->GetEntryData(kTagClipPath, data.data(), size) != size)
                    ThrowError(kStatusTIFFDamaged);
                const std::vector<std::vector<TPoint>> subpaths =
                    ClipSubpaths(data, xUnits, yUnits);
                // The block holds the number of subpaths, then for each its number of points and
                // their x and y. A closed triangle has 1 + 3 × 3 = 10 points, so it alone takes 1
                // + 1 + 20 = 22 words, or 88 bytes.
                std::vector<int32_t> words{int32_t(subpaths.size())};
                for (const std::vector<TPoint>& sub : subpaths) {
                    words.push_back(int32_t(sub.size()));
                    for (const TPoint& q : sub) {
                        words.push_back(q.x);
                        words.push_back(q.y);
                    }
                }
                const size_t total = words.size() * sizeof(int32_t);
                if (total > UINT32_MAX) ThrowError(kStatusTIFFDamaged);
                auto* made = static_cast<TCubics*>(Malloc(uint32_t(total), kAllocThrow));
                std::memcpy(static_cast<void*>(made), words.data(), total);
                // Set only when the block is complete, so an exception before this leaves null and
                // leads on to the resources.
                path = made;
            });
        }
    }
    if (path) return path;
    if (!directory->LookupEntry(kTagPhotoshop, &type, &count, &bytes) || bytes <= 0) return nullptr;
    // A missing service or handler just leaves the path null; the returns leave the lambda, not
    // the method.
    Try([&] {
        TempRef<TStream> data(directory->AcquireEntryReadAccess(kTagPhotoshop));
        if (!data.Get()) return;
        TempRef<ISorvexFactoryService> factories;
        factories.Attach(AcquireSorvexFactoryService());
        if (!factories.Get()) return;
        TempRef<Sorvex::IPhotoShopResourceService> service;
        service.Attach(static_cast<Sorvex::IPhotoShopResourceService*>(
            factories->CreateInstance(Sorvex::CLSID_XPhotoShopResourceService, nullptr,
                                      Sorvex::IID_IPhotoShopResourceService)));
        if (!service.Get()) return;
        data->SetPos(0);
        TempRef<Sorvex::IPhotoShopResourceHandler> handler;
        handler.Attach(static_cast<Sorvex::IPhotoShopResourceHandler*>(
            service->CreateHandler(data.Get(), Sorvex::IID_IPhotoShopResourceHandler)));
        if (handler.Get()) path = handler->AcquireClipPath();
    });
    return path;
}

void CCPTIFFReader::ImportRest(CPictContents* contents) {
    AddClipPathTo(contents);
}

// The index counts samples from the start of the row, not pixels, so callers multiply x by the
// samples of a pixel. The stored byte order matters for 16 bits only.
uint32_t CCPTIFFReader::Sample(const uint8_t* row, int64_t index) const {
    const int32_t bits = layout.bits;
    if (bits == 8) return row[index];
    if (bits == 16) {
        const uint8_t* p = row + 2 * index;
        return layout.bigEndian ? uint32_t(p[0] << 8 | p[1]) : uint32_t(p[1] << 8 | p[0]);
    }
    // Samples of other sizes, most significant bit first.
    uint32_t v = 0;
    // Sample 3 of 4 bits starts at bit 12, the lower half of byte 1.
    int64_t bit = index * bits;
    for (int32_t i = 0; i < bits; ++i, ++bit)
        v = v << 1 | ((row[bit >> 3] >> (7 - (bit & 7))) & 1);
    return v;
}

// Converts pixels first to first + count of an unpacked row into 8-bit samples, outChannels bytes
// apart. Colour pictures write three bytes a pixel whatever outChannels says, so it must be at
// least 3 for them, and one more with alpha.
void CCPTIFFReader::ConvertRow(const uint8_t* row, uint8_t* out, int32_t outChannels,
                               bool withAlpha, int32_t first, int32_t count) const {
    const uint32_t top = (uint32_t(1) << layout.bits) - 1;
    // Scales to 0 to 255 with rounding: with 4 bits top is 15, and 7 becomes (1785 + 7) / 15 =
    // 119. A single bit becomes 0 or 255. The product of a 16-bit value and 255 still fits 32
    // bits.
    auto level = [&](uint32_t v) { return uint8_t((v * 255 + top / 2) / top); };
    const int32_t spp = layout.samples;
    const bool alpha = withAlpha && alphaKind != kTIFFNoAlpha;
    // Pixels outside the picture are skipped, but the output place counts from first, so their
    // bytes are left as they were.
    const int32_t end = std::min(first + count, layout.width);
    for (int32_t x = std::max(first, 0); x < end; ++x) {
        const int64_t at = int64_t(x) * spp;
        uint8_t* to = out + int64_t(x - first) * outChannels;
        switch (photometric) {
        case kTIFFWhiteIsZero:
        case kTIFFBlackIsZero: {
            const uint8_t g = level(Sample(row, at));
            to[0] = photometric == kTIFFWhiteIsZero ? uint8_t(255 - g) : g;
            // Gray asked for as RGB.
            if (outChannels - (alpha ? 1 : 0) >= 3) to[1] = to[2] = to[0];
            break;
        }
        case kTIFFPalette: {
            const uint32_t index = Sample(row, at);
            const int32_t entries = colorMap ? colorMap->Count() : 0;
            // An index past the map gives black and does not read beyond its entries.
            if (int32_t(index) < entries) {
                const TSetColor& c = colorMap->At(int32_t(index));
                to[0] = uint8_t(c.red >> 8);
                to[1] = uint8_t(c.green >> 8);
                to[2] = uint8_t(c.blue >> 8);
            } else {
                to[0] = to[1] = to[2] = 0;
            }
            break;
        }
        case kTIFFSeparated: {
            // Inks taken away from white.
            const int k = level(Sample(row, at + 3));
            // Each colour is what both its ink and black leave: ink 55 with black 155 gives 200 ×
            // 100 / 255 = 78.
            for (int i = 0; i < 3; ++i)
                to[i] = uint8_t((255 - level(Sample(row, at + i))) * (255 - k) / 255);
            break;
        }
        default:
            // RGB samples need scaling only. L*a*b* kinds would land here too, but
            // AcquirePictBitmap makes no bitmap for them.
            for (int i = 0; i < 3; ++i)
                to[i] = level(Sample(row, at + i));
            break;
        }
        // Alpha is the first sample after the colours in the row and goes last in the output
        // pixel, even where grey has been spread to three channels.
        if (alpha) to[outChannels - 1] = level(Sample(row, at + colorChannels));
    }
}

// Gives a bitmap whose rows are converted when they are asked for, with a reference for the
// caller. L*a*b* pictures have none, so callers must be ready for null.
Sorvex::IBitmap* CCPTIFFReader::AcquirePictBitmap(CPictContents* contents, const TRect* crop,
                                                  bool matched, bool invert) {
    ReadHeader(kBitmapReadEvaluated);
    if (IsLabColorSpace(ColorSpace())) return nullptr;
    // A picture without colour management is taken as it is.
    const bool asIs = matched || !(GetInfoFlags() & kPictInfoColorMatched);
    TempRef<XTiffBitmap> bitmap;
    bitmap.Attach(new XTiffBitmap(this, contents, crop, asIs));
    if (!invert)
        return static_cast<Sorvex::IBitmap*>(bitmap->AcquireInterface(Sorvex::IID_IBitmap));
    // Bilevel pictures swap black and white; others have every sample inverted.
    if (layout.bits == 1 && samplesPerPixel == 1) {
        // The inverter takes its own reference to the bitmap, so this method's temporary ones may
        // end on return.
        TempRef<XTiffBitmapBWInverter> inverter;
        inverter.Attach(new XTiffBitmapBWInverter(bitmap.Get()));
        return static_cast<Sorvex::IBitmap*>(inverter->AcquireInterface(Sorvex::IID_IBitmap));
    }
    TempRef<XBitmapInverter> inverter;
    inverter.Attach(new XBitmapInverter(bitmap.Get()));
    return static_cast<Sorvex::IBitmap*>(inverter->AcquireInterface(Sorvex::IID_IBitmap));
}
