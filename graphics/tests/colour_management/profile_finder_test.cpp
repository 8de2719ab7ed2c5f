// The profile finder on the built-in profiles: worlds and their cache and numbers, chains,
// references that open nothing, the module's error codes, and conversions compared with
// transicc (LittleCMS's own tool) and ArgyllCMS's xicclu (an independent engine).
#include "graphics/colour_management/profile_finder.h"

#include "core/kernel/module_resources.h"
#include "core/kernel/os_error.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/value_list.h"
#include "core/streams/stream_kinds.h"
#include "core/strings/str.h"
#include "graphics/tests/status_of.h"
#include "graphics/values/colour.h"
#include "host/colour/colour_matching.h"
#include "host/processes/child_process.h"
#include "host/processes/process_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Only builds a reference value; no profile is opened here. The tests can therefore also make
// references to numbers without a profile, such as 0, 7 or 256, and see what the finder does with
// them.
TValue BuiltIn(int16_t number) {
    return TValue(kTypeBuiltInProfile, static_cast<uint16_t>(number));
}

// A fresh finder: the program's one keeps the keys of earlier tests.
TempRef<CProfileFinder> NewFinder() {
    return TempRef<CProfileFinder>(new CProfileFinder);
}

// The finder answers a repeated request with the world it made last, and gives each combination of
// source, destination and intent a number that outlasts that world.
TEST(ProfileFinder, TheSamePairAndIntentGiveTheSameWorldAndKeepTheirNumber) {
    TempRef<CProfileFinder> finder = NewFinder();
    const TValue cmyk = BuiltIn(kProfileDefaultCMYK), lab = BuiltIn(kProfileDefaultLab);
    TempRef<CColorWorld> first(finder->AcquireColorWorld(&cmyk, nullptr, 0));
    TempRef<CColorWorld> again(finder->AcquireColorWorld(&cmyk, nullptr, 0));
    EXPECT_EQ(first.Get(), again.Get());
    TempRef<CColorWorld> other(finder->AcquireColorWorld(&lab, nullptr, 0));
    EXPECT_NE(other->Number(), first->Number());
    // The Lab request in between has displaced the CMYK world, so this one is built anew. The test
    // still holds `first`, so its address cannot be reused and the pointer inequality does show a
    // second object. The number must come back unchanged.
    TempRef<CColorWorld> rebuilt(finder->AcquireColorWorld(&cmyk, nullptr, 0));
    EXPECT_NE(rebuilt.Get(), first.Get());
    EXPECT_EQ(rebuilt->Number(), first->Number());
    // The finder's own Matches goes by the number and its remembered key, so it holds for a number
    // whose world has already been replaced. A different intent or source under the same number
    // must fail.
    EXPECT_TRUE(finder->Matches(&cmyk, nullptr, 0, first->Number()));
    EXPECT_FALSE(finder->Matches(&cmyk, nullptr, 3, first->Number()));
    EXPECT_FALSE(finder->Matches(&lab, nullptr, 0, first->Number()));
    EXPECT_TRUE(rebuilt->Matches(&cmyk, nullptr, 0));
    // Another intent is another world.
    TempRef<CColorWorld> absolute(finder->AcquireColorWorld(&cmyk, nullptr, 3));
    EXPECT_NE(absolute->Number(), first->Number());
}

TEST(ProfileFinder, ASourceChainGivesOnlyItsFirstProfileToTheWorld) {
    TempRef<CProfileFinder> finder = NewFinder();
    TValueList chain(false);
    TValue cmyk = BuiltIn(kProfileDefaultCMYK), lab = BuiltIn(kProfileDefaultLab);
    chain.AddElement(&cmyk, true);
    chain.AddElement(&lab, true);
    TempRef<CColorWorld> world(finder->AcquireColorWorld(&chain, nullptr, 0));
    // CMYK from the chain plus the default RGB that stands in for the null destination makes 2.
    // Taking the whole source chain would make 3.
    EXPECT_EQ(world->ProfileCount(), 2);
    // The destination chain is taken whole.
    TValue grey = BuiltIn(5);
    TValueList destination(false);
    destination.AddElement(&lab, true);
    destination.AddElement(&grey, true);
    TempRef<CColorWorld> three(finder->AcquireColorWorld(&cmyk, &destination, 0));
    // One source and the two destination elements, Lab and grey: 1 + 2 = 3. No default RGB is
    // added when a destination is given.
    EXPECT_EQ(three->ProfileCount(), 3);
}

TEST(ProfileFinder, AChainOfMoreThanTenProfilesIsRefused) {
    TempRef<CProfileFinder> finder = NewFinder();
    TValueList destination(false);
    TValue lab = BuiltIn(kProfileDefaultLab);
    // The destination alone fills the limit, and the CMYK source then takes the count one past it.
    // The same Lab reference is added each time, so this also relies on repeated profiles being
    // counted separately.
    for (int i = 0; i < kMostProfilesInWorld; ++i)
        destination.AddElement(&lab, true);
    const TValue cmyk = BuiltIn(kProfileDefaultCMYK);
    EXPECT_EQ(StatusOf([&] { finder->AcquireColorWorld(&cmyk, &destination, 0); }),
              kErrProfileNotOpenable);
}

// Three kinds of failure are kept apart: a built-in number without a profile, a reference that
// needs something else to resolve it, and a value whose type or tag cannot be opened as a profile
// at all.
TEST(ProfileFinder, ReferencesThatNameNoProfileThrowTheirErrors) {
    TempRef<CProfileFinder> finder = NewFinder();
    struct TCase {
        const char* name;
        TValue reference;
        int32_t error;
    } cases[] = {
        {"built-in 0", BuiltIn(0), kErrNoBuiltInProfile},
        {"built-in 7 (no resource)", BuiltIn(7), kErrNoBuiltInProfile},
        {"built-in 256", BuiltIn(256), kErrNoBuiltInProfile},
        {"a profile row", TValue(kTypeProfileRow, 0x10002), kErrUnresolvedReference},
        {"a pair without list", TValue(kTypeFileListPair, nullptr, 0, false),
         kErrUnresolvedReference},
        {"a plain number", TValue(kTypeInt32, 3), kErrProfileNotOpenable},
        {"the no-profile tag", TValue(kTypeTag, kTagNoProfile), kErrProfileNotOpenable},
    };
    for (const TCase& c : cases) {
        // The caller owns what AcquireProfiles returns and frees it with delete. In the expected
        // case the call throws first and the delete is not reached. It is there so that an
        // unexpected success does not leak.
        EXPECT_EQ(StatusOf([&] { delete finder->AcquireProfiles(&c.reference); }), c.error)
            << c.name;
    }
    // A container number while there is no container.
    SetProfileContainerFolder("/nonexistent-vorlano-folder");
    // 300 is looked up in the container, whereas 256 in the table above still fails as a built-in
    // number. The two together pin the border between the ranges to somewhere from 256 to 300.
    const TValue container = BuiltIn(300);
    EXPECT_EQ(StatusOf([&] { delete finder->AcquireProfiles(&container); }),
              kErrNoProfileContainer);
    // The folder is set through a free function and not on the finder, so the setting outlives
    // this test's finder. The nonexistent folder must not stay in force for the tests that run
    // afterwards.
    SetProfileContainerFolder("");
}

TEST(ProfileFinder, AMissingReferenceOpensTheDefaultRGBProfile) {
    TempRef<CProfileFinder> finder = NewFinder();
    // Colour spaces are four ASCII characters packed with the first in the highest byte: 52 47 42
    // 20 is R, G, B and a space. The trailing space is part of the signature. A null pointer and
    // an empty value must both lead to the same default.
    EXPECT_EQ(finder->GetDataColorSpace(nullptr), 0x52474220u); // 'RGB '
    const TValue empty;
    EXPECT_EQ(finder->GetDataColorSpace(&empty), 0x52474220u);
    const TValue cmyk = BuiltIn(kProfileDefaultCMYK);
    EXPECT_EQ(finder->GetDataColorSpace(&cmyk), 0x434D594Bu); // 'CMYK'
}

// Zero passes without a throw, a profile error is translated to the program's own code, and a file
// error is wrapped in a COSErrException that keeps the module's code as it was.
TEST(ProfileFinder, ModuleCodesBecomeTheProgramsExceptions) {
    EXPECT_EQ(StatusOf([] { ThrowIfCMError(0); }), 0);
    EXPECT_EQ(StatusOf([] { ThrowIfCMError(HostColour::kCMProfileUnusable); }),
              kErrProfileUnusable);
    // StatusOf yields only a number, so this case catches the exception itself to check its class
    // as well.
    try {
        ThrowIfCMError(HostColour::kCMFileUnreadable);
        FAIL();
    } catch (CException* e) {
        // `os` is the same object as `e`, seen through its derived type, so its code has to be
        // read before the Release below. The catcher gives up the exception by releasing it, not
        // with delete.
        auto* os = dynamic_cast<COSErrException*>(e);
        ASSERT_NE(os, nullptr);
        EXPECT_EQ(os->ErrorCode(), HostColour::kCMFileUnreadable);
        e->Release();
    }
}

// Validation reports its answer as a result, where AcquireProfiles throws for the same built-in 7.
// An empty value is valid because it stands for the default RGB profile. The plain integer 1 is
// invalid although built-in 1 exists, since the value's type counts and not just its number.
TEST(ProfileFinder, ValidatesBuiltInNumbers) {
    TempRef<CProfileFinder> finder = NewFinder();
    EXPECT_EQ(finder->ValidateProfile(BuiltIn(6), nullptr), kProfileValid);
    EXPECT_EQ(finder->ValidateProfile(BuiltIn(7), nullptr), kProfileInvalid);
    EXPECT_EQ(finder->ValidateProfile(TValue(), nullptr), kProfileValid);
    EXPECT_EQ(finder->ValidateProfile(TValue(kTypeInt32, 1), nullptr), kProfileInvalid);
}

TEST(ProfileFinder, ThePersistentFormOfNullIsTheNoProfileTagAndEqualsIt) {
    TempRef<CProfileFinder> finder = NewFinder();
    // The one `out` is reused for all the conversions below, so each call must replace what the
    // previous one left there.
    TValue out;
    finder->MakePersProfileRef(nullptr, nullptr, &out);
    EXPECT_EQ(out.Type(), kTypeTag);
    EXPECT_EQ(out.GetTag(), kTagNoProfile);
    // Equality is checked with the null on either side, because the tag and a null pointer must
    // count as the same reference in both orders.
    EXPECT_TRUE(finder->IsEqual(&out, nullptr, nullptr, nullptr));
    EXPECT_TRUE(finder->IsEqual(nullptr, nullptr, &out, nullptr));
    const TValue six = BuiltIn(6), zero = BuiltIn(0), row(kTypeProfileRow, 5);
    finder->MakePersProfileRef(&six, nullptr, &out);
    EXPECT_TRUE(out.Equal(six));
    // `out` still holds built-in 6 from the call before. A reference that has no persistent form
    // must therefore clear it, not merely leave it alone.
    finder->MakePersProfileRef(&zero, nullptr, &out);
    EXPECT_TRUE(out.IsEmpty());
    finder->MakePersProfileRef(&row, nullptr, &out);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_FALSE(finder->IsEqual(&six, nullptr, &out, nullptr));
}

TEST(ProfileFinder, ProfilesMatchTheCriteriasClassAndSpace) {
    TempRef<CProfileFinder> finder = NewFinder();
    TPFSearchRecord cmyk;
    // The mask says which fields of the record take part in the comparison. A field that is filled
    // in without its bit has no say.
    cmyk.searchMask = kSearchDataSpace;
    cmyk.dataColorSpace = 0x434D594B; // 'CMYK'
    EXPECT_TRUE(finder->DoesProfileMatch(BuiltIn(kProfileDefaultCMYK), cmyk));
    EXPECT_FALSE(finder->DoesProfileMatch(BuiltIn(kProfileDefaultRGB), cmyk));
    TPFSearchRecord any;
    // The record is left as constructed, with no criterion chosen, so it accepts a profile of
    // whatever space.
    EXPECT_TRUE(finder->DoesProfileMatch(BuiltIn(kProfileDefaultRGB), any));
    // The class must be the profile's own.
    TPFSearchRecord wrongClass;
    wrongClass.searchMask = kSearchClass;
    wrongClass.profileClass = 0x6C696E6B; // 'link'
    EXPECT_FALSE(finder->DoesProfileMatch(BuiltIn(kProfileDefaultCMYK), wrongClass));
    // A fallback record is matched by its profile.
    TValue profile = BuiltIn(kProfileDefaultCMYK);
    // The record has a single field, the CMYK reference, and the finder has to look inside it. The
    // result must be the one the bare reference gave against the same criteria.
    TRecord fallback(kTypeProfileFallback, 1, kFallbackProfileElement, kEncodeCopy,
                     static_cast<TSimpleValue*>(&profile));
    EXPECT_TRUE(finder->DoesProfileMatch(fallback, cmyk));
    // A reference that cannot be opened throws here. It is not reported as a mere mismatch, so
    // callers have to expect an exception from this test of a profile.
    EXPECT_EQ(StatusOf([&] { finder->DoesProfileMatch(BuiltIn(7), cmyk); }), kErrNoBuiltInProfile);
}

TEST(ProfileFinder, ProfileRowsCompareByTheirNumber) {
    // 0x10005 is 65541, more than the 16 bits that BuiltIn keeps, so it cannot be confused with a
    // built-in number. Its low 16 bits are 5, the same as in `five`, which shows that the whole
    // number is compared.
    const TValue row(kTypeProfileRow, 0x10005), same(kTypeProfileRow, 0x10005),
        other(kTypeProfileRow, 0x10006), five(kTypeProfileRow, 5);
    EXPECT_TRUE(row.Equal(same));
    EXPECT_FALSE(row.Equal(other));
    // A small row number and a built-in reference with that number are equal although their types
    // differ. The next check shows that this does not extend to plain integers.
    EXPECT_TRUE(five.Equal(BuiltIn(5)));
    EXPECT_FALSE(row.Equal(TValue(kTypeInt32, 0x10005)));
    EXPECT_TRUE(CProfileFinder::IsEqual(0x10005, &row));
    EXPECT_FALSE(CProfileFinder::IsEqual(0x10006, &row));
    const TValue builtIn = BuiltIn(5);
    EXPECT_FALSE(CProfileFinder::IsEqual(5, &builtIn)); // built-in profiles have no file
}

TEST(ProfileFinder, NamesTheBuiltInProfilesFromTheirStringList) {
    TempRef<CProfileFinder> finder = NewFinder();
    const TValue one = BuiltIn(1), two = BuiltIn(2);
    TempRef<CStr> name(finder->GetProfileName(&one, false, nullptr));
    EXPECT_GT(name->ByteLength(), 0);
    // A profile without a name gives an empty string object, not a null pointer, so the length can
    // be asked without a check.
    TempRef<CStr> none(finder->GetProfileName(&two, false, nullptr));
    EXPECT_EQ(none->ByteLength(), 0);
}

// ---- conversions ----

std::string BuiltInFile(const std::string& folder, int16_t number) {
    TResourceBytes bytes;
    // The profile's resource ID is the base plus its built-in number. The bytes are written out
    // unchanged, so the external tools read exactly the profile that the finder uses.
    const bool found = FindResource(DomainResFile(BaseDomain()), kProfileResourceType,
                                    int16_t(kProfileResourceBase + number), &bytes);
    EXPECT_TRUE(found);
    const std::string path = folder + "/" + std::to_string(number) + ".icc";
    // The stream is a temporary and closes at the end of this statement, so the data is on disk
    // before a tool is started on the returned path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data), bytes.size);
    return path;
}

// Owns a scratch folder for one test and removes it with its contents when the test ends, also
// when an ASSERT returns early.
struct TTempFolder {
    std::string path;
    TTempFolder() {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/vorlano-profile-test-XXXXXX";
        if (::mkdtemp(name)) path = name;
    }
    ~TTempFolder() {
        std::error_code ignored;
        // The overload with an error code does not throw on a file system failure, which matters
        // inside a destructor.
        std::filesystem::remove_all(path, ignored);
    }
};

// Runs a tool on the lines; the rows of three numbers it answers. Empty when it cannot start.
std::vector<std::vector<double>> RunTool(std::vector<std::string> arguments,
                                         const std::string& lines, const std::string& folder) {
    // Each run in the same folder overwrites this file, so runs that share a folder have to follow
    // one another.
    const std::string input = folder + "/input.txt";
    std::ofstream(input) << lines;
    HostProcess::TRunRequest request;
    request.arguments = std::move(arguments);
    request.inputFile = input;
    request.output.sink = HostProcess::TSink::kMemory;
    const HostProcess::TRunResult result = HostProcess::Run(request);
    std::vector<std::vector<double>> rows;
    // A tool that fails gives the same empty result as one that does not start. Callers notice it
    // by comparing the number of rows with the number of colours.
    if (!result.Succeeded()) return rows;
    std::istringstream text(result.output);
    for (std::string line; std::getline(text, line);) {
        // xicclu writes "in [space] -> conversion -> out [space]"; take the numbers after the last
        // arrow.
        const size_t arrow = line.rfind("->");
        if (arrow != std::string::npos) line = line.substr(arrow + 2);
        // With the arrow part already cut, " 50 10 -5 [Lab]" becomes " 50 10 -5 ". A line without
        // arrow or bracket, as transicc's terse output has, passes through whole.
        const size_t bracket = line.find('[');
        if (bracket != std::string::npos) line = line.substr(0, bracket);
        std::istringstream numbers(line);
        // Reading stops at the first word that is not a number, so text after the values does no
        // harm.
        std::vector<double> row{std::istream_iterator<double>(numbers),
                                std::istream_iterator<double>()};
        // Banners, blank lines and other chatter do not give exactly three numbers and are
        // dropped. Row k belongs to input colour k only if the count is right, which is why the
        // callers assert it first.
        if (row.size() == 3) rows.push_back(row);
    }
    return rows;
}

bool HaveTool(const std::string& name) {
    return !HostProcess::FindProgram(name).empty();
}

struct TConversionCase {
    const char* name;
    int16_t source;
    std::vector<std::vector<double>> colours; // CMYK in percent, or Lab
};

// Encodes one colour in the 16-bit form that MatchColors takes. CMYK percent scales so that 100
// gives 65535 and 20 gives 13107. Lab {60, 40, -20} gives 39321, 43176, 27756 and an unused fourth
// 0.
std::vector<uint16_t> Entry(int16_t source, const std::vector<double>& c) {
    if (source == kProfileDefaultLab) {
        // a and b are signed, so they are shifted by 128 before scaling: 0 becomes 128 * 257 =
        // 32896 and -20 becomes 108 * 257 = 27756.
        auto ab = [](double v) { return static_cast<uint16_t>(std::lround((v + 128) * 257)); };
        return {static_cast<uint16_t>(std::lround(c[0] * 655.35)), ab(c[1]), ab(c[2]), 0};
    }
    std::vector<uint16_t> e;
    for (double v : c)
        e.push_back(static_cast<uint16_t>(std::lround(v * 655.35)));
    return e;
}

// The CMYK case must stay first, because the Ghostscript test takes it by index 0. Its colours run
// from bare paper and solid inks to mixtures; the Lab ones include neutrals and saturated tones of
// both signs.
std::vector<TConversionCase> ConversionCases() {
    return {{"CMYK",
             kProfileDefaultCMYK,
             {{0, 0, 0, 0},
              {0, 0, 0, 100},
              {100, 0, 0, 0},
              {0, 100, 0, 0},
              {0, 0, 100, 0},
              {0, 0, 0, 50},
              {20, 40, 60, 10},
              {100, 100, 0, 0},
              {5, 80, 30, 0}}},
            {"Lab",
             kProfileDefaultLab,
             {{100, 0, 0},
              {0, 0, 0},
              {50, 0, 0},
              {60, 40, -20},
              {30, -20, 50},
              {75, 10, 10},
              {90, -5, 20}}}};
}

// The world from the built-in profile to the default RGB, its entries matched.
std::vector<uint16_t> MatchThroughFinder(const TConversionCase& c, int32_t intent) {
    TempRef<CProfileFinder> finder = NewFinder();
    const TValue source = BuiltIn(c.source);
    TempRef<CColorWorld> world(finder->AcquireColorWorld(&source, nullptr, intent));
    std::vector<uint16_t> entries;
    for (const auto& colour : c.colours) {
        std::vector<uint16_t> e = Entry(c.source, colour);
        // Every colour takes four 16-bit slots whatever its space, so that colour k starts at 4 *
        // k. The callers index the result with the same stride.
        e.resize(4, 0);
        entries.insert(entries.end(), e.begin(), e.end());
    }
    // MatchColors converts in place and returns 0 on success. Afterwards the first three slots of
    // each entry hold red, green and blue in place of the source components.
    EXPECT_EQ(
        world->MatchColors(reinterpret_cast<TSetColor*>(entries.data()), int32_t(c.colours.size())),
        0);
    return entries;
}

// The same colours as text for transicc, one per line and in their original units, percent or Lab,
// not in the 16-bit encoding of Entry.
std::string Lines(const TConversionCase& c) {
    std::string lines;
    for (const auto& colour : c.colours) {
        for (double v : colour)
            lines += std::to_string(v) + " ";
        lines += "\n";
    }
    return lines;
}

TEST(ProfileFinderConversions, BuiltInCMYKAndLabToTheDefaultRGBAgreeWithTransicc) {
    if (!HaveTool("transicc")) GTEST_SKIP() << "transicc (liblcms2-utils) is not installed";
    TTempFolder folder;
    const std::string rgb = BuiltInFile(folder.path, kProfileDefaultRGB);
    for (const TConversionCase& c : ConversionCases()) {
        const std::string source = BuiltInFile(folder.path, c.source);
        // The source profile keeps the intent of its header before a display profile; the
        // display profile is taken absolute colorimetric.
        for (int32_t intent : {0, 1, 3}) {
            const std::vector<uint16_t> ours = MatchThroughFinder(c, intent);
            // The tool's intent stays at 3 while ours varies. All three of our intents are thus
            // expected to land on the same values, within the tolerance.
            const auto theirs = RunTool({"transicc", "-n", "-t3", "-i" + source, "-o" + rgb},
                                        Lines(c), folder.path);
            ASSERT_EQ(theirs.size(), c.colours.size()) << c.name;
            // Dividing by 257 brings 65535 to 255, the scale of transicc's output. The tool can
            // answer outside 0 to 255 for colours that the display cannot show, while our 16-bit
            // results cannot, so its values are clamped before comparing.
            for (size_t k = 0; k < theirs.size(); ++k)
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_NEAR(ours[4 * k + ch] / 257.0, std::clamp(theirs[k][ch], 0.0, 255.0),
                                1.0)
                        << c.name << " colour " << k << " channel " << ch << " intent " << intent;
        }
    }
}

// ArgyllCMS is another engine: its tables are interpolated differently, so agreement is asked
// within 2 units of 255.
TEST(ProfileFinderConversions, BuiltInCMYKAndLabToTheDefaultRGBAgreeWithXicclu) {
    if (!HaveTool("xicclu")) GTEST_SKIP() << "xicclu (argyll) is not installed";
    TTempFolder folder;
    const std::string rgb = BuiltInFile(folder.path, kProfileDefaultRGB);
    for (const TConversionCase& c : ConversionCases()) {
        const std::string source = BuiltInFile(folder.path, c.source);
        // The world is asked for only once, with the absolute intent; the xicclu side has no loop
        // over intents either.
        const std::vector<uint16_t> ours = MatchThroughFinder(c, 3);
        // Device values in to PCS (Lab), then PCS to the RGB profile's device values.
        std::string lines;
        // With -s1 the tool expects device values from 0 to 1, so 20 percent is written as
        // 0.200000.
        for (const auto& colour : c.colours) {
            for (double v : colour)
                lines += std::to_string(c.source == 4 ? v : v / 100) + " ";
            lines += "\n";
        }
        std::vector<std::vector<double>> lab;
        // Lab colours are already values of the connection space, so the first of the two passes
        // has nothing to do for them and they go straight to the second.
        if (c.source == kProfileDefaultLab) {
            lab = c.colours;
        } else {
            // Forward lookup through the source profile, from device values to Lab. The second run
            // below goes backward through the RGB profile, so the two together make the conversion
            // that our world does in one step.
            lab = RunTool({"xicclu", "-s1", "-ff", "-ip", "-pl", source}, lines, folder.path);
        }
        // Checked before the second pass, so that a failed first run is reported here and not as a
        // puzzling lack of RGB rows later.
        ASSERT_EQ(lab.size(), c.colours.size()) << c.name;
        std::string labLines;
        for (const auto& v : lab)
            labLines += std::to_string(v[0]) + " " + std::to_string(v[1]) + " " +
                        std::to_string(v[2]) + "\n";
        const auto theirs =
            RunTool({"xicclu", "-s255", "-fb", "-ir", "-pl", rgb}, labLines, folder.path);
        ASSERT_EQ(theirs.size(), c.colours.size()) << c.name;
        for (size_t k = 0; k < theirs.size(); ++k)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(ours[4 * k + ch] / 257.0, theirs[k][ch], 2.0)
                    << c.name << " colour " << k << " channel " << ch;
    }
}

TEST(ProfileFinderConversions, MatchBitmapAgreesWithMatchColorsPixelForPixel) {
    TempRef<CProfileFinder> finder = NewFinder();
    const TValue cmyk = BuiltIn(kProfileDefaultCMYK);
    TempRef<CColorWorld> world(finder->AcquireColorWorld(&cmyk, nullptr, 0));
    constexpr int kWidth = 16, kHeight = 4;
    std::vector<uint8_t> source(kWidth * kHeight * 4), destination(kWidth * kHeight * 3 + 16);
    // The buffer has 16 * 4 * 4 = 256 bytes, and 37 is odd, so the formula yields every byte value
    // exactly once: 11, 48, 85 and so on.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t((i * 37 + 11) % 256);
    // Rows are packed without padding: 16 pixels of 4 bytes make 64 bytes per row here, and 16 of
    // 3 make 48 in the destination. The pixel loops below rely on this when they index by pixel
    // number alone.
    HostColour::CMBitmap from{source.data(), kWidth, kHeight,
                              kWidth * 4,    32,     HostColour::kLayoutCMYK32};
    HostColour::CMBitmap to{destination.data(), kWidth, kHeight,
                            kWidth * 3,         24,     HostColour::kLayoutRGB24};
    ASSERT_EQ(world->MatchBitmap(&from, &to), 0);
    std::vector<uint16_t> entries;
    // Multiplying by 257 repeats the byte in both halves, 11 = 0x0B to 0x0B0B, so 0 and 255 reach
    // the exact ends 0 and 65535 and both paths start from the same colour.
    for (int p = 0; p < kWidth * kHeight; ++p)
        for (int ch = 0; ch < 4; ++ch)
            entries.push_back(uint16_t(source[4 * p + ch] * 257));
    ASSERT_EQ(world->MatchColors(reinterpret_cast<TSetColor*>(entries.data()), kWidth * kHeight),
              0);
    int differing = 0;
    // Pixel 10 is at bytes 30 to 32 of the bitmap but at entries 40 to 42, as the matched entries
    // keep their four slots. A difference of 1 is allowed for rounding; larger ones are counted,
    // to give one failure and not one per sample.
    for (int p = 0; p < kWidth * kHeight; ++p)
        for (int ch = 0; ch < 3; ++ch)
            if (std::abs(int(destination[3 * p + ch]) -
                         int(std::lround(entries[4 * p + ch] / 257.0))) > 1)
                ++differing;
    EXPECT_EQ(differing, 0);
}

// Ghostscript's default CMYK profile (a table-based output profile, made by another tool than
// ours) converts to the default RGB as transicc converts it. The path comes from the package's
// own file list.
std::string GhostscriptCMYKProfile() {
    for (const char* package : {"libgs10-common", "libgs-common"}) {
        HostProcess::TRunRequest request;
        request.arguments = {"dpkg", "-L", package};
        request.output.sink = HostProcess::TSink::kMemory;
        const HostProcess::TRunResult result = HostProcess::Run(request);
        // dpkg fails for a package that is not installed, so the next name is tried.
        if (!result.Succeeded()) continue;
        std::istringstream lines(result.output);
        // The suffix is 16 characters long, and the length test before it keeps compare from
        // starting ahead of the line's beginning. A listed path need not exist on disk, hence the
        // check for a regular file.
        for (std::string line; std::getline(lines, line);)
            if (line.size() > 16 && line.compare(line.size() - 16, 16, "default_cmyk.icc") == 0 &&
                std::filesystem::is_regular_file(line))
                return line;
    }
    // An empty path tells the test to skip, not to fail.
    return {};
}

TEST(ProfileFinderConversions, GhostscriptsCMYKProfileToTheDefaultRGBAgreesWithTransicc) {
    if (!HaveTool("transicc")) GTEST_SKIP() << "transicc (liblcms2-utils) is not installed";
    if (!HaveTool("dpkg")) GTEST_SKIP() << "no package manager to find Ghostscript's profile";
    const std::string path = GhostscriptCMYKProfile();
    if (path.empty())
        GTEST_SKIP() << "Ghostscript's CMYK profile (libgs10-common) is not installed";
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                     std::istreambuf_iterator<char>()};
    // An ICC header alone takes 128 bytes, so a usable profile must be longer. An unreadable file
    // also stops here, with 0 bytes.
    ASSERT_GT(bytes.size(), 128u);
    TTempFolder folder;
    const std::string rgb = BuiltInFile(folder.path, kProfileDefaultRGB);
    // As with the built-in profiles, the display profile at the end is taken absolute
    // colorimetric, and that is the conversion transicc's intent 3 makes.
    const TConversionCase cmyk = ConversionCases()[0];
    for (int32_t intent : {0, 1, 3}) {
        // Here the profile reaches the finder as a stream in memory and not as a built-in number.
        // Stream and finder are new for each intent, so no cached world can answer for another
        // intent.
        TempRef<TBufferStream> stream(new TBufferStream(int32_t(bytes.size()), false));
        std::memcpy(stream->Buffer(nullptr), bytes.data(), bytes.size());
        TValue source;
        source.Set(stream.Get(), kTStreamClassTag);
        TempRef<CProfileFinder> finder = NewFinder();
        TempRef<CColorWorld> world(finder->AcquireColorWorld(&source, nullptr, intent));
        std::vector<uint16_t> ours;
        for (const auto& colour : cmyk.colours) {
            std::vector<uint16_t> e = Entry(cmyk.source, colour);
            // No padding is needed as in MatchThroughFinder, because these colours are all CMYK
            // and already fill four slots.
            ours.insert(ours.end(), e.begin(), e.end());
        }
        ASSERT_EQ(world->MatchColors(reinterpret_cast<TSetColor*>(ours.data()),
                                     int32_t(cmyk.colours.size())),
                  0);
        const auto theirs =
            RunTool({"transicc", "-n", "-t3", "-i" + path, "-o" + rgb}, Lines(cmyk), folder.path);
        ASSERT_EQ(theirs.size(), cmyk.colours.size());
        for (size_t k = 0; k < theirs.size(); ++k)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(ours[4 * k + ch] / 257.0, std::clamp(theirs[k][ch], 0.0, 255.0), 1.0)
                    << "colour " << k << " channel " << ch << " intent " << intent;
    }
}

TEST(ProfileFinderConversions, TheColourValuesConvertThroughTheBuiltInProfiles) {
    TColor cmyk;
    cmyk.kind = kColorCMYK;
    cmyk.components[0] = 0xFFFF; // cyan
    TRGBColor rgb;
    cmyk.ConvertToRGB(&rgb);
    // Full cyan absorbs red and leaves green and blue. The bounds are loose on purpose of
    // direction only: red below one eighth of the range (0x2000 of 0xFFFF), the others above seven
    // eighths (0xE000).
    EXPECT_LT(rgb.red, 0x2000);
    EXPECT_GT(rgb.green, 0xE000);
    EXPECT_GT(rgb.blue, 0xE000);
}

} // namespace
