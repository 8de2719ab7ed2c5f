// The TIFF writer and its strip compressors: the stored layout and entries of each kind of
// image, PackBits and LZW strips that decode to what was given, the writer's choices (rows per
// strip, padding, resolution), the bitmap destination, pre-packed strips, and misuse.
#include "pictures/tiff/tiff_writer.h"

#include "core/streams/stream_kinds.h"
#include "core/streams/temp_stream.h"
#include "core/tests/stream_test_medium.h"
#include "pictures/tests/tiff/tiff_setups.h"
#include "pictures/tests/tiff/tiff_test_reader.h"
#include "pictures/tests/tiff/tiff_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using tiff_test::Bytes;
using tiff_test::Contents;
using tiff_test::Image;
using tiff_test::Pattern;
using tiff_test::ReadImage;
using tiff_test::ThrownBy;
using tiff_test::WriteImage;

// Codes the input as one strip and returns the coded bytes. A piece above 0 hands the input over
// in calls of that many bytes, which tests that runs and literals are carried across calls; 0
// hands it over in one call.
Bytes PackBits(const Bytes& input, int32_t bytesPerRow, int32_t piece = 0) {
    auto* out = new TTempStream();
    TPackBitsCompressor c;
    c.Begin(out, int32_t(input.size()), bytesPerRow, 1, 8);
    const int32_t step = piece > 0 ? piece : std::max(int32_t(input.size()), 1);
    for (int32_t at = 0; at < int32_t(input.size()); at += step)
        c.Compress(input.data() + at, std::min(step, int32_t(input.size()) - at));
    // End comes before the bytes are read, as the compressor may still hold a pair or literals
    // back. Its answer must be the length of the coded strip.
    EXPECT_EQ(c.End(), out->EoF());
    Bytes coded = Contents(out);
    out->Release();
    return coded;
}

// Bytes whose neighbours all differ.
Bytes Distinct(size_t n, uint8_t first = 0) {
    // Alternates two values, so no run can form and the compressor has to store literals.
    // Distinct(4, 1) is 1, 2, 1, 2.
    Bytes out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = uint8_t(first + (i % 2));
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Several codings can decode to the same bytes, so the table fixes the exact bytes the compressor
// must choose, and the round trip alone would not be enough.
TEST(PackBits, RunsPairsAndLiterals) {
    struct Case {
        const char* what;
        Bytes input;
        int32_t bytesPerRow;
        Bytes expected;
    };
    // These 126 and a pair fill the 128 bytes one literal can hold, leaving no room for the 4 that
    // follows. The pair then becomes a run: 7D for 126 literals, FF 9 for the pair, 00 4 for the
    // rest.
    const Bytes literals126 = Distinct(126, 1);
    // Two more than one literal can hold: 7F covers 128 of them and 01 the last two, which are 1
    // and 2 again because index 128 is even.
    const Bytes literals130 = Distinct(130, 1);
    // A run of 129 is split as 127 + 2 (0x82 is -126, so 127 copies), which avoids a lone last
    // byte, while 130 is 128 + 2. Coding starts afresh at each row end: eight 5s in rows of 4 give
    // FD 5 twice, not one run of 8.
    const Case cases[] = {
        {"the row of the example", {1, 1, 2, 3, 3, 3}, 6, {0xFF, 1, 0x00, 2, 0xFE, 3}},
        {"a pair after 126 literals is a run", Cat({literals126, {9, 9, 4}}), 129,
         Cat({{0x7D}, literals126, {0xFF, 9, 0x00, 4}})},
        {"a pair after fewer literals joins a following literal",
         {1, 2, 2, 3},
         4,
         {0x03, 1, 2, 2, 3}},
        {"two pairs after a literal", {1, 2, 2, 3, 3}, 5, {0x00, 1, 0xFF, 2, 0xFF, 3}},
        {"a pair held before a long run", {1, 2, 2, 3, 3, 3}, 6, {0x00, 1, 0xFF, 2, 0xFE, 3}},
        {"a held pair at the row end", {1, 2, 2}, 3, {0x00, 1, 0xFF, 2}},
        {"a run of 128", Bytes(128, 7), 128, {0x81, 7}},
        {"a run of 129", Bytes(129, 7), 129, {0x82, 7, 0xFF, 7}},
        {"a run of 130", Bytes(130, 7), 130, {0x81, 7, 0xFF, 7}},
        {"a single byte", {5}, 1, {0x00, 5}},
        {"literals flush at 128", literals130, 130,
         Cat({{0x7F}, Bytes(literals130.begin(), literals130.begin() + 128), {0x01, 1, 2}})},
        {"a row end inside a run", Bytes(8, 5), 4, {0xFD, 5, 0xFD, 5}},
        {"a row end between literals", {1, 2, 3, 4}, 2, {0x01, 1, 2, 0x01, 3, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackBits(c.input, c.bytesPerRow), c.expected) << c.what;
        // The same bytes in pieces of one give the same strip.
        EXPECT_EQ(PackBits(c.input, c.bytesPerRow, 1), c.expected) << c.what << " in pieces";
        // Checks the table itself: the expected bytes must decode to the input by the test's own
        // decoder, whatever the compressor did.
        EXPECT_EQ(tiff_test::UnpackBits(c.expected.data(), c.expected.size()), c.input) << c.what;
    }
}

TEST(TIFFWriter, EveryKindRoundTripsInBothByteOrdersAndStripLayouts) {
    for (const tiff_test::Setup& s : tiff_test::AllSetups()) {
        // The same pixels serve each byte order, strip layout and piece size, so any difference in
        // the result comes from those choices.
        const Bytes pixels = Pattern(tiff_test::ImageSize(s), 3);
        for (bool big : {false, true})
            for (int32_t rows : {0, -1, 3})
                for (int32_t piece : {0, 5}) {
                    const std::string what = s.name + (big ? " MM" : " II") + " rows " +
                                             std::to_string(rows) + " piece " +
                                             std::to_string(piece);
                    const Bytes file = WriteImage(s.init, pixels, big, rows, piece);
                    Image image;
                    // ReadImage throws on a strip that is cut short or of the wrong size. The
                    // assertion ends the test there, because the checks below need a filled image.
                    ASSERT_NO_THROW(ReadImage(file, &image)) << what;
                    EXPECT_EQ(image.pixels, pixels) << what;
                    // Sex is true for a big-endian file.
                    EXPECT_EQ(image.directory->Sex(), big) << what;
                    // TIFF wants a directory to begin on a word boundary, even after a strip of
                    // odd length.
                    EXPECT_EQ(image.directoryOffset % 2, 0u) << what;
                }
    }
}

TEST(TIFFWriter, BilevelTenByThreeRewritesTheHeaderWhenTheStripShrinks) {
    // Ten pixels of one bit take two bytes, so the three rows are 6 bytes uncompressed.
    auto init = [](CTIFFWriter* w) { w->InitForBilevel(10, 3, false); };
    // Rows of two equal bytes pack into 6 bytes: the directory lands where it was foreseen.
    {
        const Bytes file = WriteImage(init, Bytes(6, 0));
        Image image;
        ReadImage(file, &image);
        // The header takes 8 bytes and the strip 6, so 8 + 6 = 14. That is also where a directory
        // would go after an uncompressed strip.
        EXPECT_EQ(image.directoryOffset, 14u);
        EXPECT_EQ(image.coded, (Bytes{0xFF, 0, 0xFF, 0, 0xFF, 0}));
        EXPECT_EQ(image.directory->GetUInt(kTIFFTagRowsPerStrip), 3u);
        EXPECT_EQ(image.directory->GetUInt(kTIFFTagCompression), 32773u);
        EXPECT_EQ(image.directory->GetUInt(kTIFFTagPhotometric), 1u);
    }
    // Rows of two different bytes take 9: the header is written again, the directory even.
    {
        const Bytes pixels = {1, 2, 1, 2, 1, 2};
        const Bytes file = WriteImage(init, pixels);
        Image image;
        ReadImage(file, &image);
        // Each row is stored as 01 and its two bytes, so the strip is 3 * 3 = 9 bytes and ends at
        // 8 + 9 = 17, which is rounded up to 18.
        EXPECT_EQ(image.directoryOffset, 18u);
        // The byte that pads the odd strip end is written as zero.
        EXPECT_EQ(file[17], 0);
        EXPECT_EQ(image.pixels, pixels);
    }
}

TEST(TIFFWriter, RGBWithAnExtraSampleDifferencesAtFourBytes) {
    // In TIFF an ExtraSamples value of 2 means alpha that is not multiplied into the colours.
    const int32_t alpha[] = {2};
    auto init = [&](CTIFFWriter* w) {
        w->InitForThreeChannel(kTIFFRGB, 3, 2, 8, false);
        // The extra sample adds to the three colours, which makes four samples and so four bytes a
        // pixel.
        w->SetExtraSamples(1, alpha);
    };
    // Three pixels by two rows. In the first row the pixels differ by different amounts in each
    // channel, so a wrong distance would show.
    const Bytes pixels = {10, 20, 30, 40, 11, 22, 33, 44, 15, 25, 35, 45,
                          1,  2,  3,  4,  1,  2,  3,  4,  1,  2,  3,  4};
    const Bytes file = WriteImage(init, pixels);
    Image image;
    ReadImage(file, &image);
    CTIFFDirectory* d = image.directory;
    EXPECT_EQ(d->GetUInt(kTIFFTagSamplesPerPixel), 4u);
    int32_t count = 0, size = 0;
    ASSERT_TRUE(d->LookupEntry(kTIFFTagBitsPerSample, nullptr, &count, &size));
    EXPECT_EQ(count, 4);
    // Four 16-bit values are 8 bytes, more than the 4 an entry can hold in itself.
    EXPECT_EQ(size, 8); // in the value area
    uint32_t bits[4];
    d->GetUIntValues(kTIFFTagBitsPerSample, bits, 4);
    EXPECT_EQ(std::vector<uint32_t>(bits, bits + 4), (std::vector<uint32_t>{8, 8, 8, 8}));
    EXPECT_EQ(d->GetUInt(kTIFFTagExtraSamples), 2u);
    // No compression was asked for here, so LZW (5) with differencing (2) is the writer's own
    // choice for this kind of image.
    EXPECT_EQ(d->GetUInt(kTIFFTagCompression), 5u);
    EXPECT_EQ(d->GetUInt(kTIFFTagPredictor), 2u);
    EXPECT_EQ(image.pixels, pixels);
    // The coded strip holds the differences at a distance of 4 bytes.
    const Bytes raw = tiff_test::UnLZW(image.coded.data(), image.coded.size(), pixels.size());
    // The first pixel stays as given. The second is 11 - 10, 22 - 20, 33 - 30, 44 - 40 = 1, 2, 3,
    // 4, and the third, against the second, is 4, 3, 2, 1.
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 12),
              (Bytes{10, 20, 30, 40, 1, 2, 3, 4, 4, 3, 2, 1}));

    // Without compression there is no Predictor entry.
    const Bytes plain = WriteImage(
        [&](CTIFFWriter* w) {
            init(w);
            // Called after the init, so that it replaces the compression chosen there.
            w->SetCompression(1, 1);
        },
        pixels);
    Image uncompressed;
    ReadImage(plain, &uncompressed);
    EXPECT_EQ(uncompressed.compression, 1u);
    EXPECT_FALSE(uncompressed.hasPredictor);
    EXPECT_EQ(uncompressed.coded, pixels);
}

TEST(TIFFWriter, PredictorIsRecordedOnlyWhereTheSamplesWereDifferenced) {
    // 16-bit samples are never differenced: the file says Predictor 1 and holds them as given.
    const Bytes pixels = Pattern(2 * 21 * 7, 5);
    const Bytes file = WriteImage(
        [](CTIFFWriter* w) {
            w->InitForGrayscale(21, 7, 16, true);
            // Differencing is asked for with 2, yet the file must say 1, because what it records
            // has to match what was done to the samples. A reader that trusted a 2 here would
            // spoil the pixels.
            w->SetCompression(5, 2);
        },
        pixels);
    Image image;
    ReadImage(file, &image);
    EXPECT_EQ(image.compression, 5u);
    ASSERT_TRUE(image.hasPredictor);
    EXPECT_EQ(image.predictor, 1u);
    EXPECT_EQ(image.pixels, pixels);
    // Separate planes difference each plane's neighbouring bytes.
    const Bytes rgb = Pattern(3 * 4 * 2, 6);
    const Bytes planes =
        WriteImage([](CTIFFWriter* w) { w->InitForThreeChannel(kTIFFRGB, 4, 2, 8, true); }, rgb);
    Image planar;
    ReadImage(planes, &planar);
    EXPECT_EQ(planar.predictor, 2u);
    // ReadImage undoes separate planes at a distance of 1, so equal pixels show that the writer
    // differenced at 1 and not at 3.
    EXPECT_EQ(planar.pixels, rgb);
    EXPECT_EQ(planar.directory->GetUInt(kTIFFTagPlanarConfiguration), 2u);
}

TEST(TIFFWriter, ChoicesOfItsOwn) {
    auto* out = new TTempStream();
    auto* w = new CTIFFWriter(nullptr, out);
    w->InitForThreeChannel(kTIFFRGB, 1000, 25, 8, false);
    w->PrepareWriting();
    // Rows of 1000 * 3 = 3000 bytes, so the writer's own choice makes strips of 30000 bytes. The
    // directory holds the value once PrepareWriting has run.
    EXPECT_EQ(w->Directory()->GetUInt(kTIFFTagRowsPerStrip), 10u);
    w->Release();
    out->Release();

    // Without SetResolution: 65535/1 on both axes and no unit.
    const Bytes file =
        WriteImage([](CTIFFWriter* wr) { wr->InitForGrayscale(4, 2, 8, true); }, Bytes(8, 1));
    Image image;
    ReadImage(file, &image);
    for (uint16_t tag : {kTIFFTagXResolution, kTIFFTagYResolution}) {
        TIFFRational r;
        image.directory->GetRational(tag, &r);
        EXPECT_EQ(r.numerator, 65535u);
        EXPECT_EQ(r.denominator, 1u);
    }
    EXPECT_EQ(image.directory->GetUInt(kTIFFTagResolutionUnit), 1u);
    // A NewSubfileType set by the caller is written as 0.
    const uint32_t reduced = 1;
    const Bytes sub = WriteImage(
        [&](CTIFFWriter* wr) {
            wr->InitForGrayscale(4, 2, 8, true);
            wr->SetEntry(kTIFFTagNewSubfileType, kTIFFLong, 1, &reduced);
            // The two axes differ, so the check of 150 below would notice if they were swapped.
            // Unit 2 is the inch.
            wr->SetResolution(TIFFRational{300, 1}, TIFFRational{150, 1}, 2);
        },
        Bytes(8, 1));
    Image subImage;
    ReadImage(sub, &subImage);
    // The caller's 1 does not survive: the writer sets its own value over it.
    EXPECT_EQ(subImage.directory->GetUInt(kTIFFTagNewSubfileType), 0u);
    EXPECT_EQ(subImage.directory->GetUInt(kTIFFTagResolutionUnit), 2u);
    TIFFRational y;
    subImage.directory->GetRational(kTIFFTagYResolution, &y);
    EXPECT_EQ(y.numerator, 150u);
}

TEST(TIFFWriter, PaddingFillsTheMissingRows) {
    struct Case {
        const char* what;
        std::function<void(CTIFFWriter*)> init;
        uint8_t fill;
    };
    // The fill is white where the samples have a meaning as light, so it depends on which end of
    // the range is black. For a palette it is colour index 0.
    const Case cases[] = {
        {"black is zero: white", [](CTIFFWriter* w) { w->InitForGrayscale(6, 4, 8, true); }, 0xFF},
        {"white is zero", [](CTIFFWriter* w) { w->InitForGrayscale(6, 4, 8, false); }, 0x00},
        {"palette",
         [](CTIFFWriter* w) { w->InitForPaletteColor(6, 4, 8, tiff_test::Palette(256)); }, 0x00},
        {"bilevel", [](CTIFFWriter* w) { w->InitForBilevel(16, 4, false); }, 0xFF},
    };
    for (const Case& c : cases) {
        auto* out = new TTempStream();
        auto* w = new CTIFFWriter(nullptr, out);
        c.init(w);
        w->PrepareWriting();
        // Nothing is written yet, so this is half of the whole image and a whole number of rows:
        // 12 of 24 bytes for the 8-bit cases, 4 of 8 for the bilevel one.
        const int32_t half = w->RemainingBitmapBytes() / 2;
        const Bytes given(size_t(half), 0x42);
        w->WriteData(given.data(), half);
        // The refusal must leave the writer usable, because the same writer is finished with
        // padding right after.
        EXPECT_EQ(ThrownBy([&] { w->FinishWriting(false); }).code, kTIFFWriterRowsMissing)
            << c.what;
        w->FinishWriting(true);
        // The writer goes first; the test's own reference keeps the stream alive until its
        // contents are read.
        w->Release();
        Image image;
        ReadImage(Contents(out), &image);
        out->Release();
        Bytes expected = given;
        // For the first case this is 12 bytes of 0x42 followed by 12 of 0xFF.
        expected.resize(size_t(2 * half), c.fill);
        EXPECT_EQ(image.pixels, expected) << c.what;
    }
}

TEST(TIFFWriter, BitmapDestinationWritesInPlaceOrThroughATemporaryStream) {
    const Bytes pixels = Pattern(3 * 20 * 6, 8);
    // The window flag says that the destination is a part of the output itself. That needs a known
    // place for each byte, so the data must be uncompressed and the output seekable; otherwise a
    // temporary stream collects the rows.
    struct Case {
        const char* what;
        bool compressed;
        bool sequential;
        bool window;
    };
    const Case cases[] = {
        {"uncompressed into a seekable file", false, false, true},
        {"compressed", true, false, false},
        {"uncompressed into a forward-only output", false, true, false},
    };
    for (const Case& c : cases) {
        // Lives on the stack, so it is not released, and its bytes can be looked at while the
        // writer is still at work.
        TVectorStream out;
        if (c.sequential) out.SetFlagBits(kStreamSequential);
        auto* w = new CTIFFWriter(nullptr, &out);
        w->InitForThreeChannel(kTIFFRGB, 20, 6, 8, false);
        if (!c.compressed) w->SetCompression(1, 1);
        w->PrepareWriting();
        // A first row the ordinary way, the rest through the destination.
        w->WriteData(pixels.data(), 60);
        TStream* dest = w->AcquireBitmapDest();
        // Asking twice gives the same stream with one more reference, which is why it is released
        // once here and once at the end.
        TStream* again = w->AcquireBitmapDest();
        EXPECT_EQ(dest, again);
        again->Release();
        EXPECT_EQ(dest->IsA(kTSubStreamClassTag), c.window) << c.what;
        EXPECT_EQ(dest->IsA(kTTempStreamClassTag), !c.window) << c.what;
        // The destination covers only what is still to come: 360 bytes less the first row of 60
        // leaves 300.
        EXPECT_EQ(dest->EoF(), int32_t(pixels.size()) - 60) << c.what;
        dest->Write(int32_t(pixels.size()) - 60, pixels.data() + 60);
        // Through a window the pixels are in the file before FinishWriting, right behind the
        // 8-byte header. The destination is flushed before the output, since its bytes pass
        // through to it.
        if (c.window) {
            dest->Flush();
            out.Flush();
            EXPECT_EQ(Bytes(out.bytes.begin() + 8, out.bytes.begin() + 8 + long(pixels.size())),
                      pixels)
                << c.what;
        }
        dest->Release();
        // Finishing without padding raises no error, so the rows written through the destination
        // count as given, just as those from WriteData do.
        w->FinishWriting(false);
        w->Release();
        out.Flush();
        Image image;
        ReadImage(out.bytes, &image);
        EXPECT_EQ(image.pixels, pixels) << c.what;
        EXPECT_EQ(image.compression, c.compressed ? 5u : 1u) << c.what;
    }
}

TEST(TIFFWriter, PrePackedStrips) {
    const Bytes row0 = {0xFF, 0x00, 0xFF, 0x00}; // two rows of 00 00 each
    const Bytes row1 = {0x01, 0xAA, 0x55};       // one row AA 55
    auto* out = new TTempStream();
    auto* w = new CTIFFWriter(nullptr, out);
    w->InitForGrayscale(16, 3, 8, true);
    w->SetCompression(1, 1);
    // Makes two strips of the three rows: rows 0 and 1, then row 2 alone.
    w->SetRowsPerStrip(2);
    w->PrepareWriting();
    // Not on a strip boundary, and a strip of the wrong row count.
    EXPECT_EQ(ThrownBy([&] { w->WritePackedStrip(row0.data(), 4, 32773, 1, 2); }).code,
              kTIFFWriterMisuse);
    // A packed strip must hold the full rows of its place; the strip at row 0 has two, not one.
    EXPECT_EQ(ThrownBy([&] { w->WritePackedStrip(row0.data(), 4, 32773, 0, 1); }).code,
              kTIFFWriterBadStripSize);
    const Bytes grey = Pattern(16 * 2, 9);
    // The untouched uncompressed writer took PackBits: a strip coded otherwise is refused.
    EXPECT_EQ(ThrownBy([&] { w->WritePackedStrip(grey.data(), 32, 1, 0, 2); }).code,
              kTIFFWriterMisuse);
    w->Release();
    out->Release();

    out = new TTempStream();
    w = new CTIFFWriter(nullptr, out);
    w->InitForBilevel(16, 3, false);
    w->SetCompression(1, 1);
    w->SetRowsPerStrip(2);
    w->PrepareWriting();
    // The writer was set to no compression, but the first strip handed over decides it: the file
    // must later say 32773.
    w->WritePackedStrip(row0.data(), 4, 32773, 0, 2);
    auto* source = new TTempStream();
    source->Write(3, row1.data());
    // Rewound, because the strip is read from the stream's current position.
    source->SetPos(0);
    // The strip starts at row 2 and holds one row, which is right only because it is the last: 3 -
    // 2 = 1.
    w->WritePackedStrip(source, 32773, 2, 1);
    source->Release();
    // Packed strips count by the rows they stand for, not by their coded length: 4 + 3 = 7 coded
    // bytes have covered the 6 bytes of the image.
    EXPECT_EQ(w->RemainingBitmapBytes(), 0);
    w->FinishWriting(false);
    w->Release();
    Image image;
    ReadImage(Contents(out), &image);
    out->Release();
    EXPECT_EQ(image.compression, 32773u);
    EXPECT_EQ(image.pixels, (Bytes{0, 0, 0, 0, 0xAA, 0x55}));
    // The strips were taken as they came, with no differencing to record.
    EXPECT_FALSE(image.hasPredictor);
}

TEST(TIFFWriter, MisuseRaisesItsCode) {
    struct Case {
        const char* call;
        std::function<void(CTIFFWriter*)> run;
        int32_t code;
    };
    const uint8_t byte = 0;
    // Gives a writer ready for an image of 4 * 2 = 8 bytes, so the cases that pass 9 bytes are one
    // too many.
    auto prepared = [](CTIFFWriter* w) {
        w->InitForGrayscale(4, 2, 8, true);
        w->PrepareWriting();
    };
    // Each case is a sequence of calls that must throw its code somewhere along the way; which of
    // the calls throws is not checked. In the one-line cases the comma makes the preparation run
    // first.
    const Case cases[] = {
        {"WriteData null", [&](CTIFFWriter* w) { prepared(w), w->WriteData(nullptr, 1); },
         kStatusMissing},
        {"WriteData null source", [&](CTIFFWriter* w) { prepared(w), w->WriteData(nullptr); },
         kStatusMissing},
        {"SetExtraSamples without values", [](CTIFFWriter* w) { w->SetExtraSamples(1, nullptr); },
         kStatusMissing},
        {"WriteData negative", [&](CTIFFWriter* w) { prepared(w), w->WriteData(&byte, -1); },
         kTIFFWriterMisuse},
        {"palette of 16 at 8 bits",
         [](CTIFFWriter* w) { w->InitForPaletteColor(4, 4, 8, tiff_test::Palette(16)); },
         kTIFFWriterMisuse},
        {"packed strip negative",
         [&](CTIFFWriter* w) { prepared(w), w->WritePackedStrip(&byte, -1, 1, 0, 2); },
         kTIFFWriterMisuse},
        {"height 0", [](CTIFFWriter* w) { w->InitForGrayscale(4, 0, 8, true); },
         kTIFFWriterNoHeight},
        {"width 0", [](CTIFFWriter* w) { w->InitForBilevel(0, 4, true); }, kTIFFWriterNoWidth},
        {"grey of 2 bits", [](CTIFFWriter* w) { w->InitForGrayscale(4, 4, 2, true); },
         kTIFFWriterBadDepth},
        {"palette of 1 bit",
         [](CTIFFWriter* w) { w->InitForPaletteColor(4, 4, 1, tiff_test::Palette(2)); },
         kTIFFWriterBadDepth},
        {"negative extra samples", [](CTIFFWriter* w) { w->SetExtraSamples(-1, nullptr); },
         kTIFFWriterBadExtraCount},
        {"rows per strip 0", [](CTIFFWriter* w) { w->SetRowsPerStrip(0); },
         kTIFFWriterBadRowsPerStrip},
        {"rows per strip -2", [](CTIFFWriter* w) { w->SetRowsPerStrip(-2); },
         kTIFFWriterBadRowsPerStrip},
        {"packed strip of too many rows",
         [&](CTIFFWriter* w) { prepared(w), w->WritePackedStrip(&byte, 1, 5, 0, 3); },
         kTIFFWriterBadStripSize},
        {"uncompressed packed strip too large",
         [&](CTIFFWriter* w) {
             prepared(w);
             w->SetCompression(1, 1);
             const Bytes big(9, 0);
             w->WritePackedStrip(big.data(), 9, 1, 0, 2);
         },
         kTIFFWriterBadStripSize},
        {"packed strip past the last strip",
         [&](CTIFFWriter* w) { prepared(w), w->WritePackedStrip(&byte, 1, 5, 2, 2); },
         kTIFFWriterBadStripIndex},
        {"WriteData before PrepareWriting",
         [&](CTIFFWriter* w) {
             w->InitForGrayscale(4, 2, 8, true);
             // The sizes are known by now, but without PrepareWriting there is no strip to write
             // into.
             w->WriteData(&byte, 1);
         },
         kTIFFWriterBadStripIndex},
        {"resolution unit 4",
         [](CTIFFWriter* w) {
             // TIFF knows the units 1 to 3 only.
             w->SetResolution(TIFFRational{1, 1}, TIFFRational{1, 1}, 4);
         },
         kTIFFWriterBadResolution},
        {"resolution denominator 0",
         [](CTIFFWriter* w) {
             w->SetResolution(TIFFRational{1, 0}, TIFFRational{1, 1}, 2);
         },
         kTIFFWriterBadResolution},
        {"more bytes than the image",
         [&](CTIFFWriter* w) {
             prepared(w);
             const Bytes big(9, 0);
             w->WriteData(big.data(), 9);
         },
         kTIFFWriterTooMuchData},
        {"rows missing", [&](CTIFFWriter* w) { prepared(w), w->FinishWriting(false); },
         kTIFFWriterRowsMissing},
        {"palette without colour map",
         [](CTIFFWriter* w) {
             // An empty colour set passes for an absent map, unlike the 16 colours at 8 bits
             // above, which are refused as misuse.
             w->InitForPaletteColor(2, 1, 8, RColorSet());
             w->PrepareWriting();
             const uint8_t two[2] = {0, 1};
             w->WriteData(two, 2);
             w->FinishWriting(false);
         },
         kTIFFWriterNoColorMap},
        {"three-channel after separate planes",
         [](CTIFFWriter* w) {
             // The planes chosen for CMYK are still set when the second init asks for interleaved
             // samples, and the writer refuses to change them.
             w->InitForCMYK(2, 2, 8, true);
             w->InitForThreeChannel(kTIFFRGB, 2, 2, 8, false);
         },
         kTIFFWriterPlanesSet},
        {"unknown compression",
         [](CTIFFWriter* w) {
             w->InitForGrayscale(2, 1, 8, true);
             // An unknown value has its own code, and the calls after it are there so that the
             // writer gets to the point where a compressor is needed.
             w->SetCompression(7, 1);
             w->PrepareWriting();
             const uint8_t two[2] = {0, 1};
             w->WriteData(two, 2);
         },
         kTIFFWriterBadCompression},
        {"three-channel photometric 5",
         [](CTIFFWriter* w) { w->InitForThreeChannel(5, 2, 2, 8, false); },
         kTIFFWriterBadPhotometric},
    };
    for (const Case& c : cases) {
        auto* out = new TTempStream();
        auto* w = new CTIFFWriter(nullptr, out);
        // ThrownBy answers 0 when nothing is thrown, so a misuse that passes unnoticed fails here
        // too. Each case has a fresh writer, which must also release well from whatever state the
        // error left it in.
        EXPECT_EQ(ThrownBy([&] { c.run(w); }).code, c.code) << c.call;
        w->Release();
        out->Release();
    }
    // Built on the stack, because a constructor that throws leaves no object to release.
    EXPECT_EQ(ThrownBy([] { CTIFFWriter w(nullptr, nullptr); }).code, kStatusMissing);
}

} // namespace
