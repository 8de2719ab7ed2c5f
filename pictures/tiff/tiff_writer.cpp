/*
 * Builds a TIFF image from set-up values and a flow of row bytes, cutting the bytes into strips
 * and packing them on the way to the output. An Init call fixes size, depth and photometric kind,
 * optional setters refine this, PrepareWriting settles the strip layout, and FinishWriting must
 * come last because the directory follows the image data. The methods share the count of unpacked
 * bytes written and the current strip with its fill level, from which they work out what is still
 * missing. Tags collect in the directory object until the end, while the header is written first
 * with a predicted directory offset and rewritten if that prediction misses.
 */
#include "pictures/tiff/tiff_writer.h"

#include "core/kernel/stream.h"
#include "core/streams/stream_kinds.h"
#include "core/streams/temp_stream.h"
#include "graphics/values/colour_set.h"

#include <algorithm>
#include <vector>

TClass CTIFFWriter::sClass(kCTIFFWriterClassTag, kCObjectClassTag, 0, &CTIFFWriter::RegisterClass);

namespace {

constexpr int32_t kStripTargetBytes = 32768; // rows per strip aim at strips of this size
constexpr int32_t kPieceBytes = 0x10000;     // stream sources are taken in pieces of this size
constexpr uint32_t kDefaultResolution = 65535;
constexpr int32_t kResolutionUnitNone = 1;
constexpr int32_t kResolutionUnitLast = 3;
constexpr int32_t kPlanarContiguous = 1;
constexpr int32_t kPlanarSeparate = 2;
constexpr int32_t kPhotometricLabAlternative1 = 30000;
constexpr int32_t kPhotometricLabAlternative2 = 30001;
// With the header in front, the image data still has to end within a signed 32-bit offset.
constexpr int64_t kLargestImage = 0x7FFFFFFF - kTIFFHeaderSize;

void SetShort(CTIFFDirectory* d, uint16_t tag, int32_t value) {
    const auto v = static_cast<uint16_t>(value);
    d->SetEntry(tag, kTIFFShort, 1, &v);
}

void SetLong(CTIFFDirectory* d, uint16_t tag, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    d->SetEntry(tag, kTIFFLong, 1, &v);
}

// Reads the whole rest of the source into pieces and hands each to `take`; stops early when
// the source yields nothing more.
template <class Take>
void ForEachPiece(TStream* source, int64_t count, Take take) {
    // The buffer is no larger than the source needs, so a short source does not cost a full piece.
    std::vector<uint8_t> piece(size_t(std::min<int64_t>(count, kPieceBytes)));
    while (count > 0) {
        const auto want = static_cast<int32_t>(std::min<int64_t>(count, kPieceBytes));
        const int32_t got = source->ReadMax(want, piece.data());
        if (got <= 0) return;
        take(piece.data(), got);
        // A read may yield less than was asked for, so the count falls by what really came.
        count -= got;
    }
}

} // namespace

// Takes its own reference to the output, which the destructor gives back; a null output throws
// before anything is acquired.
CTIFFWriter::CTIFFWriter(const CObject* owner, TStream* out)
    : CObject(owner), output(out), directory(nullptr) {
    if (!out) ThrowError(kStatusMissing);
    output->AddRef();
    directory = new CTIFFDirectory(this);
}

// Does not finish the file: without FinishWriting no directory is written. bitmapDest is still set
// here if a stream was handed out and FinishWriting never took it back.
CTIFFWriter::~CTIFFWriter() {
    delete compressor;
    if (bitmapDest) bitmapDest->Release();
    directory->Release();
    output->Release();
}

// ---- derived values ----

int32_t CTIFFWriter::Planes() const {
    // Extra samples get planes of their own: separate RGB with one extra sample makes 4 planes,
    // while contiguous data is always 1.
    return separatePlanes ? samplesPerPixel + int32_t(extraSamples.size()) : 1;
}

// Rows are padded to whole bytes: 10 one-bit pixels take (10 + 7) / 8 = 2 bytes. A contiguous
// 8-bit RGB row of 100 pixels takes 300 bytes, but 100 when planes are separate, as a row then
// holds one sample per pixel. The sum is done in 64 bits and capped rather than wrapped.
int32_t CTIFFWriter::BytesPerRow() const {
    const int64_t samples =
        separatePlanes ? 1 : samplesPerPixel + static_cast<int64_t>(extraSamples.size());
    const int64_t bytes = (int64_t{bitsPerSample} * width * samples + 7) / 8;
    return bytes > kLargestImage ? static_cast<int32_t>(kLargestImage) : int32_t(bytes);
}

int64_t CTIFFWriter::ImageBytes() const {
    return int64_t{BytesPerRow()} * height * Planes();
}

// Counts unpacked bytes, whatever the compression. The result is negative when more was written
// than the image holds, which FinishWriting tests for.
int32_t CTIFFWriter::RemainingBitmapBytes() const {
    return static_cast<int32_t>(
        std::clamp<int64_t>(ImageBytes() - written, -kLargestImage, kLargestImage));
}

// Turns the stored setting into a usable divisor: -1 becomes the image height, and the result is
// at least 1 even before a height is known.
int32_t CTIFFWriter::RowsPerStrip() const {
    return rowsPerStrip == -1 ? std::max(height, 1) : std::max(rowsPerStrip, 1);
}

// Rounds up, so a height of 100 with 32 rows per strip gives (100 + 31) / 32 = 4 strips.
int32_t CTIFFWriter::StripsPerPlane() const {
    const int32_t rows = RowsPerStrip();
    return std::max(1, static_cast<int32_t>((int64_t{height} + rows - 1) / rows));
}

// The strip index runs through all planes, so the remainder finds its place within its plane. With
// height 100 and 32 rows per strip, strips 3 and 7 each hold 100 - 3 * 32 = 4 rows and the others
// 32.
int32_t CTIFFWriter::StripRows(int32_t strip) const {
    const int32_t perPlane = StripsPerPlane();
    if (strip % perPlane != perPlane - 1) return RowsPerStrip();
    return height - (perPlane - 1) * RowsPerStrip();
}

int32_t CTIFFWriter::StripBytes(int32_t strip) const {
    return StripRows(strip) * BytesPerRow();
}

// ---- set-up ----

void CTIFFWriter::SetCommonEntries(int32_t w, int32_t h, int16_t samples, int16_t bits,
                                   int32_t photo) {
    // Both sizes are checked before any entry or field changes. The fields must match the entries,
    // since all strip arithmetic uses the fields.
    if (w <= 0) ThrowError(kTIFFWriterNoWidth);
    if (h <= 0) ThrowError(kTIFFWriterNoHeight);
    SetLong(directory, kTIFFTagImageWidth, w);
    SetLong(directory, kTIFFTagImageLength, h);
    SetShort(directory, kTIFFTagPhotometric, photo);
    width = w;
    height = h;
    samplesPerPixel = samples;
    bitsPerSample = bits;
    photometric = photo;
}

void CTIFFWriter::InitForBilevel(int32_t w, int32_t h, bool whiteIsZero) {
    SetCommonEntries(w, h, 1, 1, whiteIsZero ? kTIFFWhiteIsZero : kTIFFBlackIsZero);
    SetCompression(kTIFFCompressionPackBits, kTIFFPredictorNone);
}

void CTIFFWriter::InitForGrayscale(int32_t w, int32_t h, int16_t bits, bool blackIsZero) {
    SetCommonEntries(w, h, 1, bits, blackIsZero ? kTIFFBlackIsZero : kTIFFWhiteIsZero);
    switch (bits) {
    case 4:
        SetCompression(kTIFFCompressionLZW, kTIFFPredictorNone);
        break;
    case 8:
        SetCompression(kTIFFCompressionLZW, kTIFFPredictorHorizontal);
        break;
    // 16-bit grey keeps whatever compression is already chosen, which is none unless a setter
    // changed it.
    case 16:
        break;
    default:
        ThrowError(kTIFFWriterBadDepth);
    }
}

void CTIFFWriter::InitForPaletteColor(int32_t w, int32_t h, int16_t bits, const RColorSet& colors) {
    if (bits != 4 && bits != 8) ThrowError(kTIFFWriterBadDepth);
    // Has to run before SetColorMap, which checks the number of colours against bitsPerSample.
    SetCommonEntries(w, h, 1, bits, kTIFFPalette);
    SetCompression(kTIFFCompressionLZW, kTIFFPredictorNone);
    SetColorMap(colors);
}

void CTIFFWriter::InitForThreeChannel(int32_t photo, int32_t w, int32_t h, int16_t bits,
                                      bool separate) {
    // Once an image has been set up with separate planes, a further three-channel or CMYK set-up
    // on the same writer is refused.
    if (separatePlanes) ThrowError(kTIFFWriterPlanesSet);
    if (photo != kTIFFRGB && photo != kTIFFCIELab && photo != kTIFFICCLab &&
        photo != kPhotometricLabAlternative1 && photo != kPhotometricLabAlternative2)
        ThrowError(kTIFFWriterBadPhotometric);
    SetCommonEntries(w, h, 3, bits, photo);
    separatePlanes = separate;
    SetShort(directory, kTIFFTagPlanarConfiguration,
             separate ? kPlanarSeparate : kPlanarContiguous);
    // Other depths keep the scheme in force, since horizontal differencing is applied to 8-bit
    // samples only.
    if (bits == 8) SetCompression(kTIFFCompressionLZW, kTIFFPredictorHorizontal);
}

void CTIFFWriter::InitForCMYK(int32_t w, int32_t h, int16_t bits, bool separate) {
    if (separatePlanes) ThrowError(kTIFFWriterPlanesSet);
    SetCommonEntries(w, h, 4, bits, kTIFFSeparated);
    separatePlanes = separate;
    SetShort(directory, kTIFFTagPlanarConfiguration,
             separate ? kPlanarSeparate : kPlanarContiguous);
    if (bits == 8) SetCompression(kTIFFCompressionLZW, kTIFFPredictorHorizontal);
}

void CTIFFWriter::SetSex(bool bigEndian) {
    directory->SetSex(bigEndian);
}

// Replaces the earlier list; a count of 0 clears it. Call it before PrepareWriting, because the
// extra samples change the row size, the number of planes and thus the strip layout fixed there.
void CTIFFWriter::SetExtraSamples(int32_t count, const int32_t* values) {
    if (count < 0) ThrowError(kTIFFWriterBadExtraCount);
    if (count > 0 && !values) ThrowError(kStatusMissing);
    extraSamples.clear();
    for (int32_t i = 0; i < count; ++i)
        extraSamples.push_back(static_cast<uint16_t>(values[i]));
}

void CTIFFWriter::SetResolution(const TIFFRational& x, const TIFFRational& y, int32_t unit) {
    if (unit < kResolutionUnitNone || unit > kResolutionUnitLast || x.denominator == 0 ||
        y.denominator == 0)
        ThrowError(kTIFFWriterBadResolution);
    SetShort(directory, kTIFFTagResolutionUnit, unit);
    directory->SetEntry(kTIFFTagXResolution, kTIFFRational, 1, &x);
    directory->SetEntry(kTIFFTagYResolution, kTIFFRational, 1, &y);
    // Keeps FinishWriting from putting its default resolution over this one.
    resolutionSet = true;
}

// The -1 for a single strip per plane is stored in the tag as 0xFFFFFFFF. Zero is refused because
// the field uses it for "not set", which makes PrepareWriting choose a value.
void CTIFFWriter::SetRowsPerStrip(int32_t rows) {
    if (rows < 1 && rows != -1) ThrowError(kTIFFWriterBadRowsPerStrip);
    SetLong(directory, kTIFFTagRowsPerStrip, rows);
    rowsPerStrip = rows;
}

void CTIFFWriter::DropCompressor() {
    delete compressor;
    compressor = nullptr;
}

// Keeps an existing compressor if it already matches both values, so one supplied by the caller
// survives. Otherwise it is deleted, and Compressor() makes a new one when data arrives.
void CTIFFWriter::SetCompression(int32_t scheme, int32_t pred) {
    if (compressor &&
        (compressor->Scheme() != static_cast<uint16_t>(scheme) || compressor->Predictor() != pred))
        DropCompressor();
    compression = static_cast<uint16_t>(scheme);
    predictor = static_cast<int16_t>(pred);
}

void CTIFFWriter::SetCompression(TBitmapCompressor* c) {
    // Passing the current compressor again must not reach DropCompressor, which would delete the
    // object about to be kept.
    if (c == compressor) return;
    DropCompressor();
    compressor = c;
    // A null argument drops the compressor but leaves scheme and predictor, so Compressor() can
    // build one from them later.
    if (c) {
        compression = c->Scheme();
        predictor = static_cast<int16_t>(c->Predictor());
    }
}

void CTIFFWriter::SetColorMap(const RColorSet& colors) {
    const int32_t n = colors.ColorEntries();
    // An empty set leaves colorMap as it was; if it is still null, FinishWriting rejects a palette
    // image.
    if (n == 0) return;
    if (bitsPerSample < 1 || bitsPerSample > 16 || n != (1 << bitsPerSample))
        ThrowError(kTIFFWriterMisuse);
    std::vector<TSetColor> entries(static_cast<size_t>(n));
    colors.GetColors(entries.data(), n, 0);
    auto* map =
        static_cast<uint16_t*>(directory->AllocateEntry(kTIFFTagColorMap, kTIFFShort, 3 * n));
    // The map holds all reds, then all greens, then all blues. With 256 colours that is 768
    // values, and the green of colour 5 lies at 256 + 5 = 261.
    for (int32_t i = 0; i < n; ++i) {
        map[i] = entries[size_t(i)].red;
        map[n + i] = entries[size_t(i)].green;
        map[2 * n + i] = entries[size_t(i)].blue;
    }
    colorMap = map;
}

void CTIFFWriter::SetEntry(uint16_t tag, int type, int32_t count, const void* data) {
    directory->SetEntry(tag, type, count, data);
}

void* CTIFFWriter::AllocateEntry(uint16_t tag, int type, int32_t count) {
    return directory->AllocateEntry(tag, type, count);
}

void CTIFFWriter::SetShorts(uint16_t tag, const std::vector<uint16_t>& values) {
    const auto n = static_cast<int32_t>(values.size());
    if (n > 2) {
        auto* block = static_cast<uint16_t*>(directory->AllocateEntry(tag, kTIFFShort, n));
        std::copy(values.begin(), values.end(), block);
    } else {
        directory->SetEntry(tag, kTIFFShort, n, values.data());
    }
}

// ---- strips ----

void CTIFFWriter::SetStripValue(uint16_t tag, uint32_t** table, int32_t strip, uint32_t value) {
    // A single strip has its value set directly as a one-value entry. With more strips, the first
    // call allocates an array inside the directory and keeps its address, so later calls fill in
    // their own slot and strips may come in any order.
    if (strips == 1) {
        directory->SetEntry(tag, kTIFFLong, 1, &value);
        return;
    }
    if (!*table) *table = static_cast<uint32_t*>(directory->AllocateEntry(tag, kTIFFLong, strips));
    (*table)[strip] = value;
}

void CTIFFWriter::SetStripOffset(int32_t strip, int32_t offset) {
    // An index of -1 stands for the sole strip when there is just one.
    if (strip == -1 && strips == 1) strip = 0;
    if (strip < 0 || strip >= strips) ThrowError(kTIFFWriterBadStripIndex);
    if (offset < kTIFFHeaderSize) ThrowError(kTIFFWriterBadStripOffset);
    SetStripValue(kTIFFTagStripOffsets, &stripOffsets, strip, uint32_t(offset));
}

void CTIFFWriter::SetStripSize(int32_t strip, int32_t size) {
    if (strip == -1 && strips == 1) strip = 0;
    if (strip < 0 || strip >= strips) ThrowError(kTIFFWriterBadStripIndex);
    // Packed data may be larger than the rows it stands for, so the upper limit applies to
    // uncompressed strips alone.
    if (size < 1 || (compression == kTIFFCompressionNone &&
                     int64_t{size} > int64_t{RowsPerStrip()} * BytesPerRow()))
        ThrowError(kTIFFWriterBadStripSize);
    SetStripValue(kTIFFTagStripByteCounts, &stripSizes, strip, uint32_t(size));
}

// Creates the compressor on first need and returns null for uncompressed data, which callers take
// as the sign to write bytes straight through. A scheme other than LZW or PackBits works here only
// if its compressor was installed beforehand.
TBitmapCompressor* CTIFFWriter::Compressor() {
    if (compressor || compression == kTIFFCompressionNone) return compressor;
    if (compression == kTIFFCompressionLZW)
        compressor = new TDLZWCompressor(predictor);
    else if (compression == kTIFFCompressionPackBits)
        compressor = new TPackBitsCompressor();
    else
        ThrowError(kTIFFWriterBadCompression);
    return compressor;
}

void CTIFFWriter::RequirePrepared() const {
    // The count stays -1 until PrepareWriting sets it.
    if (strips < 0) ThrowError(kTIFFWriterBadStripIndex);
}

// ---- writing ----

void CTIFFWriter::PrepareWriting() {
    const int32_t allSamples = samplesPerPixel + int32_t(extraSamples.size());
    if (ImageBytes() > kLargestImage) ThrowError(kTIFFWriterTooMuchData);
    SetShort(directory, kTIFFTagSamplesPerPixel, allSamples);
    // The tag carries one depth per sample, extra samples included: RGB with one extra 8-bit
    // sample gives 8, 8, 8, 8.
    SetShorts(kTIFFTagBitsPerSample,
              std::vector<uint16_t>(size_t(std::max(allSamples, 0)), uint16_t(bitsPerSample)));
    if (!extraSamples.empty()) SetShorts(kTIFFTagExtraSamples, extraSamples);
    // Picks as many whole rows as fit the target size: 300-byte rows give 32768 / 300 = 109 rows,
    // cut to the image height if that is smaller. A row longer than the target still gets a strip
    // of its own.
    if (rowsPerStrip == 0)
        SetRowsPerStrip(
            std::max(1, std::min(height, kStripTargetBytes / std::max(BytesPerRow(), 1))));
    const auto image = static_cast<int32_t>(ImageBytes());
    // This is where the directory falls if the data is stored unpacked: 1001 image bytes give 1001
    // + 8 + 1 = 1010, the last 1 being the byte that makes the offset even.
    predictedDirectory = image + kTIFFHeaderSize + (image & 1);
    directory->WriteHeader(output, uint32_t(predictedDirectory));
    strips = StripsPerPlane() * Planes();
    currentStrip = 0;
    stripFilled = 0;
    // Forgets the arrays of any earlier layout, so that SetStripValue allocates new ones for the
    // present strip count.
    stripOffsets = stripSizes = nullptr;
    // Packed sizes are unknown until each strip ends, so compressed strips get their entries while
    // being written. Uncompressed ones can all be placed now.
    if (compression != kTIFFCompressionNone) return;
    int32_t offset = kTIFFHeaderSize;
    for (int32_t i = 0; i < strips; ++i) {
        SetStripOffset(i, offset);
        SetStripSize(i, StripBytes(i));
        offset += StripBytes(i);
    }
}

void CTIFFWriter::WriteData(const void* data, int32_t length) {
    if (!data) ThrowError(kStatusMissing);
    if (length < 0) ThrowError(kTIFFWriterMisuse);
    if (length == 0) return;
    RequirePrepared();
    // Tested before anything is written, so a call that is too long leaves the output and the
    // strip state untouched.
    if (length > RemainingBitmapBytes()) ThrowError(kTIFFWriterTooMuchData);
    const auto* bytes = static_cast<const uint8_t*>(data);
    int32_t left = length;
    while (left > 0) {
        const int32_t stripBytes = StripBytes(currentStrip);
        TBitmapCompressor* c = Compressor();
        // Each strip is packed on its own. Its offset has to be taken before Begin, while the
        // output still stands at the strip's start.
        if (stripFilled == 0 && c) {
            SetStripOffset(currentStrip, output->GetPos());
            c->Begin(output, stripBytes, BytesPerRow(),
                     static_cast<int16_t>(
                         separatePlanes ? 1 : samplesPerPixel + int32_t(extraSamples.size())),
                     bitsPerSample);
        }
        // A call may end inside a strip or run over several. With 9600-byte strips and 9000 bytes
        // already given, a call of 1000 bytes puts 600 in this strip and 400 in the next.
        const int32_t take = std::min(left, stripBytes - stripFilled);
        if (c)
            c->Compress(bytes, take);
        else
            output->Write(take, bytes);
        bytes += take;
        left -= take;
        stripFilled += take;
        if (stripFilled == stripBytes) {
            // End closes the strip and yields its packed size; uncompressed strips had theirs set
            // in PrepareWriting.
            if (c) SetStripSize(currentStrip, c->End());
            ++currentStrip;
            stripFilled = 0;
        }
    }
    written += length;
}

void CTIFFWriter::WriteData(TStream* source) {
    if (!source) ThrowError(kStatusMissing);
    const int32_t count = source->EoF() - source->GetPos();
    if (count <= 0) return;
    // Checks the whole length up front, so an oversized source is refused before its first piece
    // is written.
    if (count > RemainingBitmapBytes()) ThrowError(kTIFFWriterTooMuchData);
    ForEachPiece(source, count, [&](const uint8_t* piece, int32_t n) { WriteData(piece, n); });
}

void CTIFFWriter::WritePackedStrip(const void* data, int32_t length, int32_t scheme,
                                   int32_t firstRow, int32_t rows) {
    if (!data) ThrowError(kStatusMissing);
    if (length < 0) ThrowError(kTIFFWriterMisuse);
    if (length == 0) return;
    RequirePrepared();
    // The scheme can change only from uncompressed and before any data is counted, because one
    // compression tag covers the whole file.
    if (scheme != compression) {
        if (compression != kTIFFCompressionNone || written != 0) ThrowError(kTIFFWriterMisuse);
        SetCompression(scheme, kTIFFPredictorNone);
    }
    const int32_t rowsPerStripNow = RowsPerStrip();
    if (firstRow < 0) ThrowError(kTIFFWriterMisuse);
    // Rows count on through the planes: plane p starts at row p x height.
    const int32_t plane = firstRow / height;
    const int32_t row = firstRow % height;
    if (row % rowsPerStripNow != 0) ThrowError(kTIFFWriterMisuse);
    // With height 100 and 32 rows per strip there are 4 strips per plane, so firstRow 132 is row
    // 32 of plane 1 and gives strip 1 * 4 + 32 / 32 = 5.
    const int32_t strip = plane * StripsPerPlane() + row / rowsPerStripNow;
    if (strip >= strips) ThrowError(kTIFFWriterBadStripIndex);
    const bool last = strip % StripsPerPlane() == StripsPerPlane() - 1;
    // Only the last strip of a plane may hold fewer rows than the full count. It may also be
    // announced with the full count, since the sum below uses its real rows.
    if (rows < 1 || rows > rowsPerStripNow || (!last && rows != rowsPerStripNow))
        ThrowError(kTIFFWriterBadStripSize);
    const int32_t offset = output->GetPos();
    SetStripOffset(strip, offset);
    SetStripSize(strip, length);
    output->Write(length, data);
    // Adds the unpacked size, not length, because the remaining bytes are reckoned in unpacked
    // rows.
    written += int64_t{std::min(rows, StripRows(strip))} * BytesPerRow();
    // Data given to WriteData afterwards carries on at the start of the following strip.
    currentStrip = strip + 1;
    stripFilled = 0;
}

void CTIFFWriter::WritePackedStrip(TStream* source, int32_t scheme, int32_t firstRow,
                                   int32_t rows) {
    if (!source) ThrowError(kStatusMissing);
    const int32_t count = source->EoF() - source->GetPos();
    if (count <= 0) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    const int32_t got = source->ReadMax(count, bytes.data());
    if (got <= 0) return;
    WritePackedStrip(bytes.data(), got, scheme, firstRow, rows);
}

TStream* CTIFFWriter::AcquireBitmapDest() {
    // Later calls share the same stream, each with a reference of its own for the caller.
    if (bitmapDest) {
        bitmapDest->AddRef();
        return bitmapDest;
    }
    RequirePrepared();
    const int32_t remaining = std::max(RemainingBitmapBytes(), 0);
    const bool sequential = (output->StreamFlags() & kStreamSequential) != 0;
    // A window needs bytes at known places in a seekable output. Packed or sequential output
    // collects the rows first and sends them through WriteData at the end.
    if (compression != kTIFFCompressionNone || sequential) {
        auto* temp = new TTempStream();
        temp->SetEoF(remaining);
        bitmapDest = temp;
        destIsWindow = false;
    } else {
        windowStart = output->GetPos();
        // The output is extended first so that the window lies wholly within it.
        output->SetEoF(windowStart + remaining);
        bitmapDest = new TSubStream(output, false, false, windowStart, remaining);
        destIsWindow = true;
    }
    // The writer keeps the first reference until FinishWriting or its destructor; this second one
    // belongs to the caller. Bytes put into the stream count as written only in FinishWriting, so
    // RemainingBitmapBytes does not fall meanwhile.
    bitmapDest->AddRef();
    return bitmapDest;
}

void CTIFFWriter::FinishWriting(bool padMissingRows) {
    RequirePrepared();
    // An entry set by the caller is reset to 0, marking a plain full image; if there is none, none
    // is added.
    if (directory->LookupEntry(kTIFFTagNewSubfileType, nullptr, nullptr, nullptr))
        SetLong(directory, kTIFFTagNewSubfileType, 0);
    // A map added through SetEntry or AllocateEntry does not count, as only SetColorMap sets this
    // field.
    if (photometric == kTIFFPalette && !colorMap) ThrowError(kTIFFWriterNoColorMap);
    if (TStream* dest = bitmapDest) {
        dest->Flush();
        if (destIsWindow) {
            // The bytes are already in place, so they are just added to the count and the output
            // moves past them, where the directory will go.
            const int32_t end = windowStart + dest->EoF();
            written += dest->EoF();
            bitmapDest = nullptr;
            dest->Release();
            output->SetPos(end);
            currentStrip = strips;
        } else {
            dest->SetPos(0);
            // Cleared before writing so that the destructor cannot release the stream a second
            // time; the handler below therefore has to release it if WriteData throws.
            bitmapDest = nullptr;
            try {
                WriteData(dest);
            } catch (...) {
                dest->Release();
                throw;
            }
            dest->Release();
        }
    }
    if (RemainingBitmapBytes() < 0) ThrowError(kTIFFWriterTooMuchData);
    if (RemainingBitmapBytes() > 0) {
        if (!padMissingRows) ThrowError(kTIFFWriterRowsMissing);
        // Missing white-is-zero rows become white, and palette rows take colour index 0.
        const uint8_t fill =
            photometric == kTIFFWhiteIsZero || photometric == kTIFFPalette ? 0x00 : 0xFF;
        const std::vector<uint8_t> row(size_t(std::max(BytesPerRow(), 1)), fill);
        // Going through WriteData completes a partly filled strip and packs the fill like ordinary
        // rows. The last piece is cut short if the data stopped in the middle of a row.
        while (RemainingBitmapBytes() > 0)
            WriteData(row.data(), std::min(RemainingBitmapBytes(), int32_t(row.size())));
    }
    // Set this late because WritePackedStrip can still change the scheme after PrepareWriting.
    SetShort(directory, kTIFFTagCompression, compression);
    if (compressor) {
        // Differencing is done on 8-bit samples only: other depths are stored as they are,
        // and the file must not ask readers to undo it.
        const bool differenced =
            compressor->Predictor() == kTIFFPredictorHorizontal && bitsPerSample == 8;
        SetShort(directory, kTIFFTagPredictor,
                 differenced ? kTIFFPredictorHorizontal : kTIFFPredictorNone);
        DropCompressor();
    }
    if (!resolutionSet) {
        const TIFFRational r{kDefaultResolution, 1};
        SetResolution(r, r, kResolutionUnitNone);
    }
    // TIFF wants the directory at an even offset.
    if (output->GetPos() & 1) output->WriteByte(0);
    const int32_t at = output->GetPos();
    directory->WriteDirectory(output);
    // Unpacked data normally ends where predicted, which spares going back in the output.
    // Otherwise the header is written again with the real offset, and the position returns to the
    // end of the file.
    if (at != predictedDirectory) {
        const int32_t end = output->GetPos();
        directory->WriteHeader(output, uint32_t(at));
        output->SetPos(end);
    }
}
