// The profile container ("icms"): which file is chosen, which entries are listed, their
// profiles opened and named, and damaged directories refused without reading past the file.
#include "graphics/colour_management/profile_container.h"

#include "core/kernel/module_resources.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/streams/stream_kinds.h"
#include "core/strings/str.h"
#include "graphics/colour_management/profile_finder.h"
#include "graphics/tests/status_of.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One directory entry to be written by Container. A test that names no class or space gets an RGB
// entry of class 'mntr'.
struct TEntry {
    int32_t number;
    std::u16string name;
    uint32_t profileClass = 0x6D6E7472; // 'mntr'
    uint32_t space = 0x52474220;        // 'RGB '
};

// Writes the most significant byte first, the byte order of the container's fields: 208 becomes 00
// 00 00 D0.
void Put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(uint8_t(v >> shift));
}
void Put16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(uint8_t(v >> 8));
    out->push_back(uint8_t(v));
}

// A container: head, one profile's bytes that every entry points at, then the directory.
std::vector<uint8_t> Container(uint8_t version, const std::vector<TEntry>& entries,
                               const std::vector<uint8_t>& profile) {
    // The head is 8 bytes: its own length, the version, a 16-bit entry count and the 32-bit offset
    // of the directory. With a 200-byte profile the directory starts at 208.
    std::vector<uint8_t> out{8, version};
    Put16(&out, uint16_t(entries.size()));
    Put32(&out, uint32_t(8 + profile.size()));
    out.insert(out.end(), profile.begin(), profile.end());
    for (const TEntry& e : entries) {
        // Each entry takes 288 bytes. Counted from its start, the name length is at 12, the name
        // at 16, the profile's offset at 272, its size at 276 and the number at 280.
        // DamagedDirectoriesAreRefused patches bytes at these positions, so a change of layout
        // must be made there too.
        Put32(&out, e.profileClass);
        Put32(&out, e.space);
        Put32(&out, 0);
        Put16(&out, uint16_t(e.name.size()));
        Put16(&out, 0);
        // The name field has a fixed 128 units, padded with zeros; the length written above tells
        // how many count.
        for (size_t c = 0; c < 128; ++c)
            Put16(&out, c < e.name.size() ? e.name[c] : 0);
        // The profile directly follows the 8-byte head, and all entries share it.
        Put32(&out, 8);
        Put32(&out, uint32_t(profile.size()));
        Put32(&out, uint32_t(e.number));
        Put32(&out, 0);
    }
    return out;
}

std::vector<uint8_t> BuiltInBytes(int16_t number) {
    TResourceBytes bytes;
    // An EXPECT is used because gtest's ASSERT macros return without a value, which a function
    // returning a vector cannot do.
    EXPECT_TRUE(FindResource(DomainResFile(BaseDomain()), kProfileResourceType,
                             int16_t(kProfileResourceBase + number), &bytes));
    return {bytes.data, bytes.data + bytes.size};
}

// Gives consecutive numbers and letters: Numbered(400, 12) covers 400 to 411, with 405 named
// "Profile F".
std::vector<TEntry> Numbered(int32_t first, int count) {
    std::vector<TEntry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back({first + i, u"Profile " + std::u16string(1, char16_t(u'A' + i))});
    return entries;
}

// Gives each test a fresh temporary folder. Writing a file does not select it; a test calls
// SetProfileContainerFolder once its files are in place.
class ProfileContainer : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char name[] = "/tmp/vorlano-icms-test-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override {
        // The folder setting lives outside the fixture, so it is reset before the directory it
        // names is deleted.
        SetProfileContainerFolder("");
        // The error_code overload keeps a failed deletion from throwing out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        // The temporary stream closes at the end of the statement, so the file is complete when
        // Write returns.
        std::ofstream(folder + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string folder;
};

// Each losing file fails for its own reason: ten.icms has fewer entries, newer.icms has version 2,
// old.icms has a lower version despite its 30 entries, and ignored.icc has another extension.
TEST_F(ProfileContainer, TheNewestVersionWithTheMostEntriesIsUsed) {
    const std::vector<uint8_t> lab = BuiltInBytes(kProfileDefaultLab);
    Write("ten.icms", Container(1, Numbered(300, 10), lab));
    Write("twelve.icms", Container(1, Numbered(400, 12), lab));
    Write("newer.icms", Container(2, Numbered(500, 20), lab));
    Write("old.icms", Container(0, Numbered(600, 30), lab));
    Write("ignored.icc", Container(1, Numbered(700, 40), lab));
    SetProfileContainerFolder(folder);
    EXPECT_EQ(ProfileContainerEntryCount(), 12);
    TempRef<CProfileFinder> finder(new CProfileFinder);
    // 405 lies in the chosen file's 400 to 411. 305 exists only in ten.icms, so its refusal shows
    // that the directories are not merged.
    const TValue inTwelve(kTypeBuiltInProfile, 405), inTen(kTypeBuiltInProfile, 305);
    EXPECT_EQ(finder->GetDataColorSpace(&inTwelve), 0x4C616220u); // 'Lab '
    EXPECT_EQ(StatusOf([&] { delete finder->AcquireProfiles(&inTen); }), kErrNoBuiltInProfile);
    TempRef<CStr> name(finder->GetProfileName(&inTwelve, false, nullptr));
    // Nine UTF-16 units of two bytes each.
    EXPECT_EQ(name->ByteLength(), 2 * 9); // "Profile F"
    EXPECT_EQ(finder->ValidateProfile(inTwelve, nullptr), kProfileValid);
}

TEST_F(ProfileContainer, NumbersOutsideTheContainerRangeAreNotListed) {
    const std::vector<uint8_t> lab = BuiltInBytes(kProfileDefaultLab);
    // Tests both ends of the range from each side: 257 and 0x7FFE are listed, while their
    // neighbours 256 and 0x7FFF are not.
    Write(
        "c.icms",
        Container(1, {{256, u"low"}, {257, u"first"}, {0x7FFE, u"last"}, {0x7FFF, u"high"}}, lab));
    SetProfileContainerFolder(folder);
    EXPECT_EQ(ProfileContainerEntryCount(), 2);
}

// Covers two states with one expected answer: a folder without files, then a container whose
// directory has no entries.
TEST_F(ProfileContainer, AnEmptyOrMissingContainerValidatesAsMissing) {
    TempRef<CProfileFinder> finder(new CProfileFinder);
    const TValue number(kTypeBuiltInProfile, 300);
    SetProfileContainerFolder(folder);
    EXPECT_EQ(finder->ValidateProfile(number, nullptr), kProfileContainerMissing);
    Write("c.icms", Container(1, {}, {}));
    // Set again so that the folder is considered with the new file in it.
    SetProfileContainerFolder(folder);
    EXPECT_EQ(finder->ValidateProfile(number, nullptr), kProfileContainerMissing);
}

// A search lists the matching entries in directory order, each row answering its reference
// and name; the same search again answers the same list.
TEST_F(ProfileContainer, ProfileListsHoldTheMatchingEntries) {
    const std::vector<uint8_t> lab = BuiltInBytes(kProfileDefaultLab);
    constexpr uint32_t kPrinter = 0x70727472; // 'prtr'
    constexpr uint32_t kCMYK = 0x434D594B;    // 'CMYK'
    Write("c.icms", Container(1,
                              {{300, u"Screen"},
                               {301, u"Press", kPrinter, kCMYK},
                               {302, u"Proof", kPrinter, 0x52474220},
                               {303, u"Offset", kPrinter, kCMYK}},
                              lab));
    SetProfileContainerFolder(folder);
    TempRef<CProfileFinder> finder(new CProfileFinder);
    // The mask decides which criteria count. Mask 0 lists all four entries, the class alone drops
    // the screen entry, class and space together also drop the RGB proof, and a space that no
    // entry has gives an empty list rather than null.
    const struct {
        uint32_t mask;
        uint32_t profileClass;
        uint32_t space;
        std::vector<int32_t> numbers;
    } cases[] = {
        {0, 0, 0, {300, 301, 302, 303}},
        {kSearchClass, kPrinter, 0, {301, 302, 303}},
        {kSearchClass | kSearchDataSpace, kPrinter, kCMYK, {301, 303}},
        {kSearchDataSpace, 0, 0x4752415A, {}},
    };
    for (const auto& c : cases) {
        TPFSearchRecord criteria;
        criteria.searchMask = c.mask;
        criteria.profileClass = c.profileClass;
        criteria.dataColorSpace = c.space;
        TempRef<CList> list(finder->AcquireProfileList(criteria));
        ASSERT_NE(list.Get(), nullptr);
        ASSERT_EQ(list->Count(), int32_t(c.numbers.size())) << c.mask;
        for (int32_t i = 1; i <= list->Count(); ++i) {
            // Rows are numbered from 1 while the expected numbers are indexed from 0, hence the i
            // - 1 below.
            const TValue row(kTypeIndex, static_cast<uint32_t>(i));
            TValue reference;
            ASSERT_EQ(list->GetProperty(kProfileRowReference, &reference, &row, false), 0);
            EXPECT_EQ(reference.Type(), kTypeBuiltInProfile);
            // The profile number is in the low 16 bits of the reference's payload, so the rest is
            // masked off.
            EXPECT_EQ(int32_t(reference.payload & 0xFFFF), c.numbers[size_t(i - 1)]);
            TValue name;
            ASSERT_EQ(list->GetProperty(kProfileRowName, &name, &row, false), 0);
            TempRef<CStr> text(name.AcquireStr());
            ASSERT_NE(text.Get(), nullptr);
            EXPECT_GT(text->ByteLength(), 0);
        }
        // Asked again, the cached search answers the same list; other fields than the mask's
        // do not count.
        TPFSearchRecord again = criteria;
        again.manufacturer = 0x41424344;
        TempRef<CList> cached(finder->AcquireProfileList(again));
        // The first list is still held here, so equal pointers mean the same object and not a
        // reused address.
        EXPECT_EQ(cached.Get(), list.Get());
    }
    // Checks the matching rule directly, without a container. Once the header's space is RGB it
    // fails a search on class and space, but passes again when the mask asks for the class alone.
    TVHProfileHeader entry;
    entry.profileClass = kPrinter;
    entry.dataSpace = kCMYK;
    TPFSearchRecord criteria;
    criteria.searchMask = kSearchClass | kSearchDataSpace;
    criteria.profileClass = kPrinter;
    criteria.dataColorSpace = kCMYK;
    EXPECT_TRUE(CProfileFinder::DoesVHResourceMatch(&entry, criteria));
    entry.dataSpace = 0x52474220;
    EXPECT_FALSE(CProfileFinder::DoesVHResourceMatch(&entry, criteria));
    criteria.searchMask = kSearchClass;
    EXPECT_TRUE(CProfileFinder::DoesVHResourceMatch(&entry, criteria));
}

// Each case damages one thing in a good container and leaves the head readable, so the refusal
// must come from reading the directory. The good file is 784 bytes: head 8, profile 200 and two
// entries of 288.
TEST(ProfileContainerReader, DamagedDirectoriesAreRefused) {
    const std::vector<uint8_t> profile(200, 0);
    std::vector<uint8_t> good = Container(1, Numbered(300, 2), profile);
    struct TCase {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<TCase> cases;
    // Leaves 774 bytes, so the second entry is cut short.
    cases.push_back({"truncated directory", {good.begin(), good.end() - 10}});
    std::vector<uint8_t> lyingOffset = good;
    // This is the top byte of the directory offset, which goes from 0x000000D0 to 0x7F0000D0.
    lyingOffset[4] = 0x7F; // the directory far past the end
    cases.push_back({"directory past the end", lyingOffset});
    std::vector<uint8_t> longName = good;
    // 208 is the start of the first entry and 12 the position of its name length. 129 is one more
    // than the name field holds.
    longName[8 + 200 + 12] = 0;
    longName[8 + 200 + 13] = 129; // name length 129
    cases.push_back({"name of 129 characters", longName});
    std::vector<uint8_t> lyingRange = good;
    // The top byte of the first entry's profile size: 200 (0xC8) becomes 0x100000C8.
    lyingRange[8 + 200 + 276] = 0x10; // data length past the end
    cases.push_back({"profile past the end", lyingRange});
    for (const TCase& c : cases) {
        // The stream is exactly as long as the case's bytes, so the damaged ranges really lie
        // beyond its end.
        TempRef<TBufferStream> stream(new TBufferStream(int32_t(c.bytes.size()), false));
        std::memcpy(stream->Buffer(nullptr), c.bytes.data(), c.bytes.size());
        TProfileContainerHead head;
        // An ASSERT, because the directory is read using the head filled in here.
        ASSERT_TRUE(ReadProfileContainerHead(stream.Get(), &head)) << c.name;
        EXPECT_EQ(StatusOf([&] { ReadProfileContainerDirectory(stream.Get(), head); }),
                  kErrProfileNotOpenable)
            << c.name;
    }
    // Heads that are not taken.
    for (std::vector<uint8_t> head :
         {std::vector<uint8_t>{8, 1, 0}, std::vector<uint8_t>{7, 1, 0, 1, 0, 0, 0, 8},
          std::vector<uint8_t>{8, 2, 0, 1, 0, 0, 0, 8}}) {
        // The three heads are one cut off after three bytes, one whose length byte is 7 instead of
        // 8, and one with version 2. A refused head is reported as false, not thrown as for a
        // damaged directory.
        TempRef<TBufferStream> stream(new TBufferStream(int32_t(head.size()), false));
        std::memcpy(stream->Buffer(nullptr), head.data(), head.size());
        TProfileContainerHead read;
        EXPECT_FALSE(ReadProfileContainerHead(stream.Get(), &read));
    }
}

// The result is an index into the list of heads, or -1 when none qualifies.
TEST(ProfileContainerReader, ChoosesByVersionThenEntries) {
    auto head = [](uint8_t version, int16_t count) {
        TProfileContainerHead h;
        h.headerLength = 8;
        h.version = version;
        h.count = count;
        return h;
    };
    // Index 1 wins with 12 entries against 10; version 2 is passed over in spite of its 30.
    EXPECT_EQ(ChooseProfileContainer({head(1, 10), head(1, 12), head(2, 30)}), 1);
    // Version is compared before the count, so one entry at version 1 beats fifty at version 0.
    EXPECT_EQ(ChooseProfileContainer({head(0, 50), head(1, 1)}), 1);
    // A container without entries is not chosen even when it is the sole candidate, while version
    // 0 with a single entry is.
    EXPECT_EQ(ChooseProfileContainer({head(0, 0)}), -1);
    EXPECT_EQ(ChooseProfileContainer({head(0, 1)}), 0);
    EXPECT_EQ(ChooseProfileContainer({}), -1);
}

} // namespace
