// Colour matching on LittleCMS: conversions compared with transicc on the system's profiles,
// header access, profiles read through an access procedure, bitmap layouts and bad input.
#include "host/colour/colour_matching.h"
#include "host/processes/process_run.h"
#include "host/tests/process_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace HostColour;

namespace {

// Each test opens profiles, edits their headers where an intent or quality matters, makes a world
// from them and only then converts, because a written header shows in worlds made later. Colour
// entries are checked against transicc's numbers, and bitmaps are then checked against entries
// sent through the same world, so the bitmap tests lean on the entry tests. Holders release
// profiles and worlds at scope end; worlds are declared after their profiles and so go first. Bad
// input is judged by its result code and by what stayed unchanged: null handles, release counts,
// target bytes.
const std::string kIccFolder = "/usr/share/color/icc/";
const std::string kSRGB = kIccFolder + "colord/sRGB.icc";
const std::string kDefaultCMYK = kIccFolder + "ghostscript/default_cmyk.icc";
const std::string kPsCMYK = kIccFolder + "ghostscript/ps_cmyk.icc";
const std::string kLab = kIccFolder + "ghostscript/lab.icc";
const std::string kGray = kIccFolder + "Gray.icc";

// ICC rendering intent numbers, used in two places that must agree: the last byte of the header's
// intent field and transicc's -t option.
constexpr uint32_t kPerceptual = 0;
constexpr uint32_t kAbsolute = 3;

// A file that cannot be opened gives an empty vector and no failure here, so a caller that depends
// on the content has to check the size itself.
std::vector<uint8_t> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lets unique_ptr own a profile handle. The result of CloseProfile is dropped, and unique_ptr does
// not call the deleter for a null handle, so a holder left empty by a failed open closes nothing.
struct TProfileCloser {
    void operator()(TColourProfile* p) const { CloseProfile(p); }
};
using TProfileHolder = std::unique_ptr<TColourProfile, TProfileCloser>;
struct TWorldDisposer {
    void operator()(TColourWorld* w) const { DisposeWorld(w); }
};
using TWorldHolder = std::unique_ptr<TColourWorld, TWorldDisposer>;

// A failure is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value. The test goes on with an empty holder, which is why callers test the holder before they
// use it.
TProfileHolder OpenFile(const std::string& path) {
    TProfileRef profile = nullptr;
    EXPECT_EQ(OpenProfileFile(path, &profile), kCMNoError) << path;
    return TProfileHolder(profile);
}

// The intent is a big-endian 32-bit number at offset 64, so values up to 255 lie wholly in byte 67
// and the three bytes before it are cleared. The rest of the header is written back as it was
// read. A failed ASSERT leaves only this helper; the calling test runs on.
void SetIntent(TProfileRef profile, uint32_t intent) {
    uint8_t header[kProfileHeaderBytes];
    ASSERT_EQ(ReadProfileHeader(profile, header), kCMNoError);
    header[64] = header[65] = header[66] = 0;
    header[67] = static_cast<uint8_t>(intent);
    ASSERT_EQ(WriteProfileHeader(profile, header), kCMNoError);
}

// Sets the CMM quality bits 16-17 of the header flags (offset 44).
void SetQuality(TProfileRef profile, uint32_t quality) {
    uint8_t header[kProfileHeaderBytes];
    ASSERT_EQ(ReadProfileHeader(profile, header), kCMNoError);
    // The flags are big-endian, so bits 16 to 23 are byte 45 and the quality is its two lowest
    // bits. The mask keeps the other six. The new value is merged in unmasked and must therefore
    // be 0 to 3.
    header[45] = static_cast<uint8_t>((header[45] & ~3u) | quality);
    ASSERT_EQ(WriteProfileHeader(profile, header), kCMNoError);
}

// The handles are borrowed: the returned holder owns the world and not the profiles. The order in
// the list is the order of conversion, source first and destination last.
TWorldHolder World(std::initializer_list<TProfileRef> profiles) {
    std::vector<TProfileRef> list(profiles);
    TWorldRef world = nullptr;
    EXPECT_EQ(MakeWorld(list.data(), static_cast<int32_t>(list.size()), &world), kCMNoError);
    return TWorldHolder(world);
}

// A profile's bytes handed over through the access procedure, with the commands it was given.
struct TMemorySource {
    std::vector<uint8_t> bytes;
    // Cuts delivery short while the bytes themselves stay whole, so a profile's header can still
    // state the full size when the data behind it runs out.
    size_t deliverAtMost = SIZE_MAX; // bytes past this are never delivered
    std::vector<int32_t> commands;
    int releases = 0;

    // Every command is logged and answered with 0, also a read that delivers less than was asked;
    // the caller learns of the shortage only through *size. Both ends are clamped: with 100 bytes
    // available, a read of 20 at offset 90 copies 10, and a read at offset 150 starts at 100 and
    // copies none.
    static int32_t Access(int32_t command, int32_t offset, int32_t* size, void* buffer,
                          void* userData) {
        auto* self = static_cast<TMemorySource*>(userData);
        self->commands.push_back(command);
        if (command == kAccessRelease) ++self->releases;
        if (command != kAccessRead) return 0;
        const size_t available = std::min(self->bytes.size(), self->deliverAtMost);
        const size_t at = std::min<size_t>(static_cast<size_t>(offset), available);
        const size_t count = std::min<size_t>(static_cast<size_t>(*size), available - at);
        std::memcpy(buffer, self->bytes.data() + at, count);
        *size = static_cast<int32_t>(count);
        return 0;
    }
};

// ---- conversions compared with transicc ----

struct TEntryCase {
    // Becomes the last part of the test's name through the generator at the instantiation, so it
    // must be unique there and hold only characters GoogleTest accepts in a name.
    const char* name;
    std::string profile;
    // Each colour as our 16-bit entry and as transicc's input line.
    std::vector<std::pair<std::vector<uint16_t>, std::string>> colours;
};

// Maps 0..100 onto the full 16-bit range: 100 gives 65535, and 25 gives 16383.75, rounded to
// 16384. Values outside 0..100 would not fit the 16-bit result.
uint16_t Percent(double p) {
    return static_cast<uint16_t>(std::lround(p * 655.35));
}

std::pair<std::vector<uint16_t>, std::string> Cmyk(double c, double m, double y, double k) {
    std::ostringstream text;
    text << c << ' ' << m << ' ' << y << ' ' << k;
    return {{Percent(c), Percent(m), Percent(y), Percent(k)}, text.str()};
}

// L takes the percent scale, while a and b are shifted by 128 and multiplied by 257, so that -128
// gives 0 and 127 gives 65535. For example a = 0 becomes 32896, a = 60 becomes 48316 and a = -60
// becomes 17476. The fourth word only fills the entry up to its four words.
std::pair<std::vector<uint16_t>, std::string> Lab(double l, double a, double b) {
    std::ostringstream text;
    text << l << ' ' << a << ' ' << b;
    auto ab = [](double v) { return static_cast<uint16_t>(std::lround((v + 128) * 257)); };
    return {{static_cast<uint16_t>(std::lround(l * 655.35)), ab(a), ab(b), 0}, text.str()};
}

std::pair<std::vector<uint16_t>, std::string> Grey(double g) {
    // transicc takes grey levels as 0..255.
    std::ostringstream text;
    // The text and the entry describe one colour on two scales: 25 percent is written as 6.375 for
    // transicc and as 16384 in the entry.
    text << g * 2.55;
    return {{Percent(g), 0, 0, 0}, text.str()};
}

std::vector<std::pair<std::vector<uint16_t>, std::string>> CmykTable() {
    return {Cmyk(0, 0, 0, 0),     Cmyk(0, 0, 0, 100),   Cmyk(100, 0, 0, 0),  Cmyk(0, 100, 0, 0),
            Cmyk(0, 0, 100, 0),   Cmyk(0, 0, 0, 25),    Cmyk(0, 0, 0, 50),   Cmyk(0, 0, 0, 75),
            Cmyk(100, 100, 0, 0), Cmyk(0, 100, 100, 0), Cmyk(100, 0, 100, 0)};
}

// Feeds one colour per line to transicc and returns one row of three numbers per colour, in the
// same order. Callers compare the number of rows with the number of colours, because a line that
// was dropped would shift every row after it.
std::vector<std::vector<double>> RunTransicc(const std::string& in, const std::string& out,
                                             uint32_t intent, const std::string& lines) {
    ProcessTest::TTempFolder folder;
    const std::string input = folder.path + "/input.txt";
    // The temporary stream is closed at the end of this statement, so the input is complete on
    // disk before the process starts to read it. The folder object has to live until the run is
    // over.
    std::ofstream(input) << lines;
    HostProcess::TRunRequest request;
    request.arguments = {"transicc", "-n",      "-s", "-t" + std::to_string(intent),
                         "-i" + in,  "-o" + out};
    request.inputFile = input;
    request.output.sink = HostProcess::TSink::kMemory;
    const HostProcess::TRunResult result = HostProcess::Run(request);
    EXPECT_TRUE(result.Succeeded()) << result.errors;
    std::vector<std::vector<double>> values;
    std::istringstream text(result.output);
    for (std::string line; std::getline(text, line);) {
        std::istringstream numbers(line);
        std::vector<double> row{std::istream_iterator<double>(numbers),
                                std::istream_iterator<double>()};
        // Reading a row stops at the first word that is not a number, so a line of text yields an
        // empty or short row and is left out. Only rows of exactly three values count, which ties
        // this helper to destinations with three channels, such as sRGB.
        if (row.size() == 3) values.push_back(row);
    }
    return values;
}

class ColourMatchingAgainstTransicc : public testing::TestWithParam<TEntryCase> {};

TEST_P(ColourMatchingAgainstTransicc, AgreesWithinOneUnitForPerceptualAndAbsolute) {
    const TEntryCase& c = GetParam();
    // Both results are kept for each intent, index 0 perceptual and index 1 absolute, because the
    // last loop compares the change from one intent to the other.
    std::vector<std::vector<double>> byIntent[2];
    std::vector<std::vector<uint16_t>> oursByIntent[2];
    const uint32_t intents[2] = {kPerceptual, kAbsolute};
    for (int i = 0; i < 2; ++i) {
        // The profiles are opened anew in each pass, so the intent written in the first pass
        // cannot carry over. The intent goes into both headers before the world is made.
        TProfileHolder source = OpenFile(c.profile);
        TProfileHolder srgb = OpenFile(kSRGB);
        ASSERT_TRUE(source && srgb);
        SetIntent(source.get(), intents[i]);
        SetIntent(srgb.get(), intents[i]);
        TWorldHolder world = World({source.get(), srgb.get()});
        ASSERT_TRUE(world);
        std::vector<uint16_t> entries;
        std::string lines;
        for (const auto& [words, text] : c.colours) {
            std::vector<uint16_t> entry = words;
            entry.resize(4, 0);
            // Entries lie back to back at four words each, whatever the number of channels: colour
            // k starts at word 4 * k. The conversion overwrites them in place, and the three sRGB
            // results are then the first three words of each entry.
            entries.insert(entries.end(), entry.begin(), entry.end());
            lines += text + "\n";
        }
        const auto count = static_cast<int32_t>(c.colours.size());
        ASSERT_EQ(MatchColourEntries(world.get(), entries.data(), count), kCMNoError);
        byIntent[i] = RunTransicc(c.profile, kSRGB, intents[i], lines);
        ASSERT_EQ(byIntent[i].size(), c.colours.size());
        for (size_t k = 0; k < c.colours.size(); ++k) {
            // Keeps the three result words and leaves out the fourth. Dividing by 257 brings them
            // to transicc's scale, since 65535 / 257 is exactly 255.
            oursByIntent[i].push_back({entries.begin() + 4 * k, entries.begin() + 4 * k + 3});
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(entries[4 * k + channel] / 257.0, byIntent[i][k][channel], 1.0)
                    << c.name << " colour " << c.colours[k].second << " intent " << intents[i];
        }
    }
    // Where transicc's intents differ by more than rounding, ours differ the same way.
    for (size_t k = 0; k < c.colours.size(); ++k)
        for (int channel = 0; channel < 3; ++channel) {
            const double theirs = byIntent[1][k][channel] - byIntent[0][k][channel];
            const double ours =
                (oursByIntent[1][k][channel] - double(oursByIntent[0][k][channel])) / 257.0;
            // With each value allowed to be off by 1, two errors in opposite directions could add
            // up to 2 in the difference. The limit of 1.5 is tighter, so an intent that is ignored
            // or only partly applied shows up where transicc's two results lie far enough apart.
            EXPECT_NEAR(ours, theirs, 1.5) << c.name << " " << c.colours[k].second;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, ColourMatchingAgainstTransicc,
    testing::Values(TEntryCase{"DefaultCMYK", kDefaultCMYK, CmykTable()},
                    TEntryCase{"PsCMYK", kPsCMYK, CmykTable()},
                    TEntryCase{"Lab",
                               kLab,
                               {Lab(100, 0, 0), Lab(0, 0, 0), Lab(50, 60, 0), Lab(50, -60, 0),
                                Lab(50, 0, 60), Lab(50, 0, -60), Lab(25, 0, 0), Lab(50, 0, 0),
                                Lab(75, 0, 0)}},
                    TEntryCase{"Gray", kGray, {Grey(100), Grey(0), Grey(25), Grey(50), Grey(75)}}),
    [](const testing::TestParamInfo<TEntryCase>& info) { return std::string(info.param.name); });

// Runs transicc alone, on the colour without any ink. The three channel differences are summed
// without their signs, so changes in opposite directions cannot cancel out.
TEST(ColourMatching, PaperDiffersBetweenPerceptualAndAbsoluteAsTransiccHasIt) {
    const auto perceptual = RunTransicc(kDefaultCMYK, kSRGB, kPerceptual, "0 0 0 0\n");
    const auto absolute = RunTransicc(kDefaultCMYK, kSRGB, kAbsolute, "0 0 0 0\n");
    ASSERT_EQ(perceptual.size(), 1u);
    ASSERT_EQ(absolute.size(), 1u);
    double difference = 0;
    for (int c = 0; c < 3; ++c)
        difference += std::fabs(perceptual[0][c] - absolute[0][c]);
    // The comparison above only means something where the two intents really differ.
    EXPECT_GT(difference, 3.0);
}

// ---- headers and the access procedure ----

TEST(ColourMatching, HeaderIsTheFirst128BytesAndAWrittenIntentChangesLaterWorlds) {
    const std::vector<uint8_t> file = ReadWhole(kDefaultCMYK);
    TProfileHolder cmyk = OpenFile(kDefaultCMYK);
    TProfileHolder srgb = OpenFile(kSRGB);
    ASSERT_TRUE(cmyk && srgb);
    uint8_t header[kProfileHeaderBytes];
    ASSERT_EQ(ReadProfileHeader(cmyk.get(), header), kCMNoError);
    // This has to come before the first SetIntent, which changes the stored header so that it may
    // no longer equal the file's.
    EXPECT_EQ(0, std::memcmp(header, file.data(), kProfileHeaderBytes));

    // Makes a new world at each call, because the test is about what a header written earlier does
    // to worlds made afterwards. The entry of zeros is the unprinted paper; its three sRGB words
    // are returned.
    auto paper = [&] {
        TWorldHolder world = World({cmyk.get(), srgb.get()});
        uint16_t entry[4] = {0, 0, 0, 0};
        EXPECT_EQ(MatchColourEntries(world.get(), entry, 1), kCMNoError);
        return std::vector<uint16_t>(entry, entry + 3);
    };
    SetIntent(cmyk.get(), kPerceptual);
    SetIntent(srgb.get(), kPerceptual);
    const std::vector<uint16_t> perceptual = paper();
    SetIntent(cmyk.get(), kAbsolute);
    SetIntent(srgb.get(), kAbsolute);
    EXPECT_NE(paper(), perceptual);
    // Read again after the absolute intent was written. The spoiled copy therefore differs from
    // the stored header in byte 36 alone, and the last comparison shows that the refused write
    // also kept the changed intent.
    ASSERT_EQ(ReadProfileHeader(cmyk.get(), header), kCMNoError);
    EXPECT_EQ(header[67], kAbsolute);

    // A header that spoils the profile is refused and the old one stays.
    uint8_t spoiled[kProfileHeaderBytes];
    std::memcpy(spoiled, header, kProfileHeaderBytes);
    // Offset 36 is the first byte of the signature "acsp" that every ICC profile carries in its
    // header.
    spoiled[36] = 'x';
    EXPECT_EQ(WriteProfileHeader(cmyk.get(), spoiled), kCMProfileUnusable);
    uint8_t kept[kProfileHeaderBytes];
    ASSERT_EQ(ReadProfileHeader(cmyk.get(), kept), kCMNoError);
    EXPECT_EQ(0, std::memcmp(kept, header, kProfileHeaderBytes));
}

TEST(ColourMatching, ProfileThroughTheProcedureMatchesAsTheFile) {
    TMemorySource source;
    source.bytes = ReadWhole(kPsCMYK);
    TProfileRef through = nullptr;
    ASSERT_EQ(OpenProfileThrough(&TMemorySource::Access, &source, &through), kCMNoError);
    // The holder takes over before the next ASSERT, so an early return still closes the profile.
    // Closing calls the procedure with the address of `source`, so `source` must outlive the
    // holder; it is declared earlier and is therefore destroyed later.
    TProfileHolder held(through);
    ASSERT_GE(source.commands.size(), 2u);
    EXPECT_EQ(source.commands.front(), kAccessRewind);
    EXPECT_TRUE(std::all_of(source.commands.begin() + 1, source.commands.end(),
                            [](int32_t c) { return c == kAccessRead; }));

    TProfileHolder byPath = OpenFile(kPsCMYK);
    TProfileHolder srgb = OpenFile(kSRGB);
    std::vector<uint16_t> colours[2];
    TProfileRef sources[2] = {through, byPath.get()};
    for (int i = 0; i < 2; ++i) {
        TWorldHolder world = World({sources[i], srgb.get()});
        // Four entries of four words: no ink, full first ink, half of the second with a quarter of
        // the fourth, and a mix of low values. Both routes must give identical words, with no
        // tolerance, since the profile's bytes are the same.
        colours[i] = {0, 0, 0, 0, 65535, 0, 0, 0, 0, 32768, 0, 16384, 1000, 2000, 3000, 4000};
        ASSERT_EQ(MatchColourEntries(world.get(), colours[i].data(), 4), kCMNoError);
    }
    EXPECT_EQ(colours[0], colours[1]);
    // Making and using worlds must not release the procedure; the one release belongs to closing
    // the profile and is the last command it receives.
    EXPECT_EQ(source.releases, 0);
    held.reset();
    EXPECT_EQ(source.releases, 1);
    EXPECT_EQ(source.commands.back(), kAccessRelease);
}

TEST(ColourMatching, LongPathsOpenInFull) {
    ProcessTest::TTempFolder folder;
    std::string path = folder.path;
    // Length comes from nesting, because a single name of that size would break the file system's
    // limit. Each round adds 61 characters: a start of 20 reaches 447 after seven rounds, too long
    // for a 256-byte path buffer.
    while (path.size() < 400) {
        path += "/" + std::string(60, 'p');
        ASSERT_TRUE(std::filesystem::create_directory(path));
    }
    path += "/profile.icc";
    std::filesystem::copy_file(kSRGB, path);
    TProfileHolder profile = OpenFile(path);
    EXPECT_TRUE(profile);
    TProfileRef none = nullptr;
    EXPECT_EQ(OpenProfileFile(folder.path + "/missing.icc", &none), kCMFileUnreadable);
    // A folder is answered like a missing file, and neither call may write a handle. A file that
    // exists but holds no usable profile has another code, as the truncated files in a later test
    // show.
    EXPECT_EQ(OpenProfileFile(folder.path, &none), kCMFileUnreadable);
    EXPECT_EQ(none, nullptr);
}

// ---- bad profiles ----

void PutBigEndian(std::vector<uint8_t>* bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        (*bytes)[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// The log is cleared first, so the count of one release holds for each call by itself. On success
// that release comes from CloseProfile, on failure from the failed open. The delivery limit is
// left as the caller set it.
TCMResult OpenBytes(TMemorySource* source) {
    source->commands.clear();
    source->releases = 0;
    TProfileRef profile = nullptr;
    const TCMResult result = OpenProfileThrough(&TMemorySource::Access, source, &profile);
    if (result == kCMNoError) {
        EXPECT_NE(profile, nullptr);
        CloseProfile(profile);
    } else {
        EXPECT_EQ(profile, nullptr);
    }
    EXPECT_EQ(source->releases, 1);
    return result;
}

TEST(ColourMatching, BadProfilesAnswerUnusableAndReleaseTheProcedure) {
    const std::vector<uint8_t> valid = ReadWhole(kSRGB);
    ASSERT_GT(valid.size(), kProfileHeaderBytes);
    TMemorySource source;
    source.bytes = valid;
    // Shows that the unchanged bytes open, so each refusal below is due to the damage done to
    // them.
    EXPECT_EQ(OpenBytes(&source), kCMNoError);

    struct TSpoil {
        const char* name;
        void (*spoil)(std::vector<uint8_t>*);
    };
    // Offset 0 holds the profile's size, 128 the tag count, and 132 the first tag entry, made of
    // signature, offset and size. Offset 136 is thus the first tag's position; set to two bytes
    // before the end, its data runs past it. A count of 0x10000000 at 12 bytes an entry asks for a
    // table of 3 GB.
    const TSpoil spoils[] = {
        {"empty", [](std::vector<uint8_t>* b) { b->clear(); }},
        {"signature", [](std::vector<uint8_t>* b) { (*b)[36] = 'b'; }},
        {"size of 4 GB", [](std::vector<uint8_t>* b) { PutBigEndian(b, 0, 0xFFFFFFFF); }},
        {"size past the bytes",
         [](std::vector<uint8_t>* b) { PutBigEndian(b, 0, uint32_t(b->size() + 1)); }},
        {"tag past the end",
         [](std::vector<uint8_t>* b) { PutBigEndian(b, 128 + 4 + 4, uint32_t(b->size() - 2)); }},
        {"tag count past the end",
         [](std::vector<uint8_t>* b) { PutBigEndian(b, 128, 0x10000000); }},
    };
    for (const TSpoil& s : spoils) {
        source.bytes = valid;
        s.spoil(&source.bytes);
        EXPECT_EQ(OpenBytes(&source), kCMProfileUnusable) << s.name;
    }

    // Every truncation, as bytes that end early and as a procedure that delivers too little.
    source.bytes = valid;
    for (size_t cut = 0; cut < valid.size(); ++cut) {
        // The bytes stay whole and only the delivery ends early, for every length from 0 to one
        // short of the full size. ASSERT stops at the first wrong answer instead of reporting
        // thousands.
        source.deliverAtMost = cut;
        ASSERT_EQ(OpenBytes(&source), kCMProfileUnusable) << cut;
    }
    ProcessTest::TTempFolder folder;
    const std::string path = folder.path + "/cut.icc";
    // The cuts lie around the borders of the format: nothing, one byte, one short of the header,
    // the header alone, one byte short of the complete tag count, half, and all but the last byte.
    for (size_t cut : {size_t{0}, size_t{1}, size_t{127}, size_t{128}, size_t{131},
                       valid.size() / 2, valid.size() - 1}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(valid.data()), std::streamsize(cut));
        TProfileRef profile = nullptr;
        EXPECT_EQ(OpenProfileFile(path, &profile), kCMProfileUnusable) << cut;
        EXPECT_EQ(profile, nullptr);
    }
}

TEST(ColourMatching, WorldsTakeOneToTenProfilesAndNullHandlesAreRefused) {
    TProfileHolder srgb = OpenFile(kSRGB);
    // One handle repeated is enough, since a world accepts the same profile more than once: ten
    // copies succeed. The counts tried are 0, 10 and 11, just outside and at the upper limit.
    std::vector<TProfileRef> eleven(11, srgb.get());
    TWorldRef world = nullptr;
    EXPECT_EQ(MakeWorld(eleven.data(), 11, &world), kCMBadProfileCount);
    EXPECT_EQ(MakeWorld(eleven.data(), 0, &world), kCMBadProfileCount);
    EXPECT_EQ(world, nullptr);
    ASSERT_EQ(MakeWorld(eleven.data(), 10, &world), kCMNoError);
    // Disposed by hand because no holder owns this world and its result code is itself under test.
    EXPECT_EQ(DisposeWorld(world), kCMNoError);
    TProfileRef withNull[2] = {srgb.get(), nullptr};
    EXPECT_EQ(MakeWorld(withNull, 2, &world), kCMNullHandle);
    EXPECT_EQ(CloseProfile(nullptr), kCMNullHandle);
    EXPECT_EQ(DisposeWorld(nullptr), kCMNullHandle);
    uint8_t header[kProfileHeaderBytes];
    EXPECT_EQ(ReadProfileHeader(nullptr, header), kCMNullHandle);
    uint16_t entry[4] = {};
    EXPECT_EQ(MatchColourEntries(nullptr, entry, 1), kCMNullHandle);
    EXPECT_EQ(OpenProfileThrough(nullptr, nullptr, &withNull[0]), kCMNullHandle);
}

// ---- bitmaps ----

struct TPixel {
    uint8_t r, g, b, a;
};

// True only where the fourth byte is alpha. The XRGB and BGRX layouts also have a fourth byte, but
// a conversion must leave the target's as it was.
bool HasAlpha(uint32_t layout) {
    return layout == kLayoutRGBA32 || layout == kLayoutARGB32;
}

int32_t PixelBits(uint32_t layout) {
    switch (layout) {
    case kLayoutBGR555:
        return 16;
    case kLayoutRGB24:
    case kLayoutBGR24:
        return 24;
    // All the 32-bit layouts end up here, CMYK included, and so would any unknown value.
    default:
        return 32;
    }
}

void Pack(uint32_t layout, TPixel p, uint8_t* at) {
    switch (layout) {
    case kLayoutRGB24:
        at[0] = p.r, at[1] = p.g, at[2] = p.b;
        break;
    case kLayoutBGR24:
        at[0] = p.b, at[1] = p.g, at[2] = p.r;
        break;
    case kLayoutXRGB32:
    case kLayoutARGB32:
        at[0] = p.a, at[1] = p.r, at[2] = p.g, at[3] = p.b;
        break;
    case kLayoutRGBA32:
        at[0] = p.r, at[1] = p.g, at[2] = p.b, at[3] = p.a;
        break;
    case kLayoutBGRX32:
        at[0] = p.b, at[1] = p.g, at[2] = p.r, at[3] = p.a;
        break;
    case kLayoutBGR555: {
        // Five bits a channel, with the top bit taken from the highest bit of `a`, stored low byte
        // first. The colour 200, 100, 50 with a = 77 gives 25, 12, 6 and a clear top bit: 0x6586,
        // stored as 86 65.
        const uint32_t v = (uint32_t(p.a & 0x80) << 8) | (uint32_t(p.r >> 3) << 10) |
                           (uint32_t(p.g >> 3) << 5) | (p.b >> 3);
        at[0] = static_cast<uint8_t>(v), at[1] = static_cast<uint8_t>(v >> 8);
        break;
    }
    }
}

TPixel Unpack(uint32_t layout, const uint8_t* at) {
    switch (layout) {
    case kLayoutRGB24:
        return {at[0], at[1], at[2], 0};
    case kLayoutBGR24:
        return {at[2], at[1], at[0], 0};
    case kLayoutXRGB32:
    case kLayoutARGB32:
        return {at[1], at[2], at[3], at[0]};
    case kLayoutRGBA32:
        return {at[0], at[1], at[2], at[3]};
    case kLayoutBGRX32:
        return {at[2], at[1], at[0], at[3]};
    default: {
        const uint32_t v = at[0] | (uint32_t(at[1]) << 8);
        // Repeats the top three bits in the low ones, so that 31 becomes 255 and not 248. What
        // Pack stored for 200 comes back as 206 ((25 << 3) | (25 >> 2)), so a round trip through
        // this layout is not exact.
        auto widen = [](uint32_t c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); };
        return {widen((v >> 10) & 31), widen((v >> 5) & 31), widen(v & 31),
                static_cast<uint8_t>((v >> 8) & 0x80)};
    }
    }
}

// `record` points into `pixels`. Moving the pair keeps that pointer good, because a moved vector
// keeps its buffer; a copy's record would still point at the first image's pixels.
struct TImage {
    std::vector<uint8_t> pixels;
    CMBitmap record;
};

TImage MakeImage(uint32_t layout, int32_t width, int32_t height, int32_t padding,
                 const std::vector<TPixel>& colours) {
    TImage image;
    const int32_t bits = PixelBits(layout);
    image.record.width = width;
    image.record.height = height;
    // Five pixels of 16 bits with 3 bytes of padding make rows of 13 bytes, so rows need not start
    // at an even address. The whole buffer is first filled with 0x5A, which stays in the padding
    // as a mark.
    image.record.rowBytes = width * bits / 8 + padding;
    image.record.pixelSize = bits;
    image.record.space = layout;
    image.pixels.assign(size_t(image.record.rowBytes) * size_t(height), 0x5A);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            Pack(layout, colours[size_t(y * width + x) % colours.size()],
                 image.pixels.data() + y * image.record.rowBytes + x * bits / 8);
    image.record.image = image.pixels.data();
    return image;
}

const std::vector<TPixel> kTestColours = {
    {255, 255, 255, 255}, {0, 0, 0, 0},       {255, 0, 0, 128},   {0, 255, 0, 64},
    {0, 0, 255, 200},     {128, 128, 128, 1}, {200, 100, 50, 77}, {16, 132, 240, 255}};

TEST(ColourMatching, EveryRgbLayoutConvertsIntoEveryOther) {
    TProfileHolder a = OpenFile(kSRGB);
    TProfileHolder b = OpenFile(kSRGB);
    TWorldHolder world = World({a.get(), b.get()});
    const uint32_t layouts[] = {kLayoutRGB24,  kLayoutXRGB32, kLayoutRGBA32, kLayoutARGB32,
                                kLayoutBGR555, kLayoutBGR24,  kLayoutBGRX32};
    for (uint32_t from : layouts)
        for (uint32_t to : layouts) {
            const int32_t width = 5, height = 3;
            TImage source = MakeImage(from, width, height, 3, kTestColours);
            // The target starts with a colour unlike the source's and a fourth byte of 33, so both
            // a missing conversion and a fourth byte that was overwritten can be seen.
            TImage target = MakeImage(to, width, height, 1, {{9, 9, 9, 33}});
            ASSERT_EQ(MatchBitmap(world.get(), &source.record, &target.record), kCMNoError)
                << std::hex << from << " " << to;
            // Neighbouring five-bit levels lie 8 or 9 apart once widened (3 gives 24, 4 gives 33),
            // so 9 allows one level of rounding. Between 8-bit layouts only one unit is allowed.
            const int tolerance = (from == kLayoutBGR555 || to == kLayoutBGR555) ? 9 : 1;
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x) {
                    const TPixel in =
                        Unpack(from, source.pixels.data() + y * source.record.rowBytes +
                                         x * PixelBits(from) / 8);
                    const TPixel out =
                        Unpack(to, target.pixels.data() + y * target.record.rowBytes +
                                       x * PixelBits(to) / 8);
                    EXPECT_NEAR(out.r, in.r, tolerance) << std::hex << from << " " << to;
                    EXPECT_NEAR(out.g, in.g, tolerance) << std::hex << from << " " << to;
                    EXPECT_NEAR(out.b, in.b, tolerance) << std::hex << from << " " << to;
                    if (HasAlpha(from) && HasAlpha(to)) {
                        EXPECT_EQ(out.a, in.a);
                    } else if (to != kLayoutRGB24 && to != kLayoutBGR24) {
                        // Without alpha on both sides the target's own fourth byte stays 33. In
                        // the 16-bit layout only the highest bit of that 33 was stored, which is
                        // 0. The 24-bit layouts have nothing to compare.
                        EXPECT_EQ(out.a, to == kLayoutBGR555 ? 0 : 33) << std::hex << to;
                    }
                }
            // Padding after each row is left as it was.
            for (int32_t y = 0; y < height; ++y)
                EXPECT_EQ(target.pixels[size_t(y + 1) * target.record.rowBytes - 1], 0x5A);
        }
}

// Bitmaps go through a precalculated table, entries through the exact pipeline: they agree
// within a few units, while a channel in the wrong place is far off.
constexpr int kTableTolerance = 3;

// The entries the world gives for 8-bit channels, as 8-bit channels.
std::vector<uint8_t> ThroughEntries(TWorldRef world, const uint8_t* channels, int inCount,
                                    int outCount) {
    // Channels the source lacks stay 0. An 8-bit value widens exactly, 200 to 51400, and comes
    // back rounded: (51400 + 128) / 257 is 200. Even 65535 gives 255, so the narrowing cannot
    // overflow.
    uint16_t entry[4] = {};
    for (int c = 0; c < inCount; ++c)
        entry[c] = static_cast<uint16_t>(channels[c] * 257);
    EXPECT_EQ(MatchColourEntries(world, entry, 1), kCMNoError);
    std::vector<uint8_t> out;
    for (int c = 0; c < outCount; ++c)
        out.push_back(static_cast<uint8_t>((entry[c] + 128) / 257));
    return out;
}

TEST(ColourMatching, CmykBitmapBecomesBlueFirst24BitsInPlace) {
    TProfileHolder cmyk = OpenFile(kDefaultCMYK);
    TProfileHolder srgb = OpenFile(kSRGB);
    TWorldHolder world = World({cmyk.get(), srgb.get()});
    const int32_t width = 7, height = 4;
    const int32_t sourceRow = width * 4 + 4;
    // Source rows are 32 bytes, 28 of pixels and 4 of padding; target rows come to 24, three
    // quarters of that rounded up to a multiple of four, and hold 21 bytes of pixels. Each target
    // pixel starts no later than its source pixel, so a pass from the front does not overwrite
    // pixels still to be read.
    const int32_t targetRow = ((sourceRow * 3 / 4) + 3) / 4 * 4;
    std::vector<uint8_t> pixels(size_t(sourceRow) * height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 37 + i / 5);
    // Source and target share one buffer, so the expected colours have to be worked out from a
    // copy taken before the conversion.
    const std::vector<uint8_t> original = pixels;
    CMBitmap source{pixels.data(), width, height, sourceRow, 32, kLayoutCMYK32, 0, 0};
    CMBitmap target{pixels.data(), width, height, targetRow, 24, kLayoutBGR24, 0, 0};
    ASSERT_EQ(MatchBitmap(world.get(), &source, &target), kCMNoError);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const std::vector<uint8_t> rgb =
                ThroughEntries(world.get(), original.data() + y * sourceRow + x * 4, 4, 3);
            const uint8_t* bgr = pixels.data() + y * targetRow + x * 3;
            EXPECT_NEAR(bgr[2], rgb[0], kTableTolerance) << x << "," << y;
            EXPECT_NEAR(bgr[1], rgb[1], kTableTolerance) << x << "," << y;
            EXPECT_NEAR(bgr[0], rgb[2], kTableTolerance) << x << "," << y;
        }
}

TEST(ColourMatching, RgbToCmykAndLabToRgbBitmapsMatchTheEntries) {
    struct TCase {
        std::string from, to;
        uint32_t fromLayout, toLayout;
        int inCount, outCount;
    };
    const TCase cases[] = {{kSRGB, kDefaultCMYK, kLayoutRGB24, kLayoutCMYK32, 3, 4},
                           {kSRGB, kPsCMYK, kLayoutBGR24, kLayoutCMYK32, 3, 4},
                           {kLab, kSRGB, kLayoutRGB24, kLayoutRGB24, 3, 3},
                           {kDefaultCMYK, kSRGB, kLayoutCMYK32, kLayoutRGBA32, 4, 3}};
    for (const TCase& c : cases) {
        TProfileHolder in = OpenFile(c.from);
        TProfileHolder out = OpenFile(c.to);
        SetQuality(in.get(), 2);
        TWorldHolder world = World({in.get(), out.get()});
        const int32_t width = 16, height = 2;
        const int inBytes = PixelBits(c.fromLayout) / 8, outBytes = PixelBits(c.toLayout) / 8;
        std::vector<uint8_t> source(size_t(width * height * inBytes));
        // 53 is odd, so the first 256 products differ modulo 256 and no byte value repeats in
        // these 96 or 128 bytes. Rows have no padding, which lets pixel i be found at i * inBytes
        // without counting rows.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<uint8_t>(i * 53);
        std::vector<uint8_t> target(size_t(width * height * outBytes));
        CMBitmap s{source.data(), width, height, width * inBytes, inBytes * 8, c.fromLayout, 0, 0};
        CMBitmap t{target.data(), width, height, width * outBytes, outBytes * 8, c.toLayout, 0, 0};
        ASSERT_EQ(MatchBitmap(world.get(), &s, &t), kCMNoError) << c.from << " " << c.to;
        for (int32_t i = 0; i < width * height; ++i) {
            uint8_t channels[4];
            std::memcpy(channels, source.data() + i * inBytes, size_t(inBytes));
            // Entries take their channels in the profile's order, red first, whereas this layout
            // stores blue first.
            if (c.fromLayout == kLayoutBGR24) std::swap(channels[0], channels[2]);
            const std::vector<uint8_t> expected =
                ThroughEntries(world.get(), channels, c.inCount, c.outCount);
            for (int k = 0; k < c.outCount; ++k)
                EXPECT_NEAR(target[size_t(i * outBytes + k)], expected[size_t(k)], kTableTolerance)
                    << c.from << " " << c.to << " pixel " << i;
        }
    }
}

TEST(ColourMatching, BadBitmapRecordsGiveACodeAndTouchNothing) {
    TProfileHolder a = OpenFile(kSRGB);
    TProfileHolder b = OpenFile(kSRGB);
    TWorldHolder world = World({a.get(), b.get()});
    struct TCase {
        const char* name;
        void (*spoil)(CMBitmap* source, CMBitmap* target);
        TCMResult expected;
    };
    // The unspoiled pair is 4 by 2 pixels in rows of 12 bytes. A height of 2^30 makes 12 * 2^30
    // bytes, whose low 32 bits are all 0, so a size kept in 32 bits would look empty. The CMYK
    // case would need rows of 16 bytes and has 12, yet expects the layout's code: the layout is
    // judged before the row length.
    const TCase cases[] = {
        {"short source rows", [](CMBitmap* s, CMBitmap*) { s->rowBytes -= 1; }, kCMBadBitmap},
        {"short target rows", [](CMBitmap*, CMBitmap* t) { t->rowBytes = 3; }, kCMBadBitmap},
        {"negative rows", [](CMBitmap* s, CMBitmap*) { s->rowBytes = -12; }, kCMBadBitmap},
        {"negative width", [](CMBitmap* s, CMBitmap* t) { s->width = t->width = -1; },
         kCMBadBitmap},
        {"huge height", [](CMBitmap* s, CMBitmap* t) { s->height = t->height = 1 << 30; },
         kCMBadBitmap},
        {"taller target", [](CMBitmap*, CMBitmap* t) { t->height += 1; }, kCMBadBitmap},
        {"wider source", [](CMBitmap* s, CMBitmap*) { s->width += 1; }, kCMBadBitmap},
        {"wrong bits", [](CMBitmap* s, CMBitmap*) { s->pixelSize = 32; }, kCMBadBitmap},
        {"unknown layout", [](CMBitmap*, CMBitmap* t) { t->space = 0x1234; }, kCMUnknownLayout},
        {"CMYK into an RGB world",
         [](CMBitmap* s, CMBitmap*) {
             s->space = kLayoutCMYK32;
             s->pixelSize = 32;
         },
         kCMUnknownLayout},
        {"no image", [](CMBitmap*, CMBitmap* t) { t->image = nullptr; }, kCMNullHandle},
    };
    for (const TCase& c : cases) {
        std::vector<uint8_t> source(4 * 3 * 2, 0x11);
        // Both buffers are made anew for each case. The target's 0xAA is the mark that must
        // survive in every byte, so a record refused only after some pixels were written would
        // fail here too.
        std::vector<uint8_t> target(4 * 3 * 2, 0xAA);
        CMBitmap s{source.data(), 4, 2, 12, 24, kLayoutRGB24, 0, 0};
        CMBitmap t{target.data(), 4, 2, 12, 24, kLayoutBGR24, 0, 0};
        c.spoil(&s, &t);
        EXPECT_EQ(MatchBitmap(world.get(), &s, &t), c.expected) << c.name;
        EXPECT_TRUE(std::all_of(target.begin(), target.end(), [](uint8_t v) { return v == 0xAA; }))
            << c.name;
    }
    EXPECT_EQ(MatchBitmap(nullptr, nullptr, nullptr), kCMNullHandle);
}

} // namespace
