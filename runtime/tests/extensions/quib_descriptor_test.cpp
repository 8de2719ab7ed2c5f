// Module descriptors as read from resources: fields, dependencies, damaged data and the
// version check between a dependency and a provider.
#include "runtime/extensions/quib_descriptor.h"

#include "core/kernel/exception.h"
#include "runtime/tests/extensions/quib_descriptor_bytes.h"

#include <gtest/gtest.h>

namespace {

// Turns the outcome of a read into a number the tests can compare: 0 when nothing is thrown, the
// error code of a CErrorException, and -1 for another CException, which therefore can't pass for a
// refusal. The code is copied out before Release, since the exception may be gone afterwards.
int32_t ReadStatus(const std::vector<uint8_t>& bytes) {
    try {
        ReadQuibDescriptor(bytes.data(), bytes.size());
    } catch (CException* e) {
        const auto* error = dynamic_cast<CErrorException*>(e);
        const int32_t code = error ? error->ErrorCode() : -1;
        e->Release();
        return code;
    }
    return 0;
}

TEST(QuibDescriptor, ReadsVersionsNameAndDependencies) {
    const auto bytes = QuibDescriptorBytes("Spell", 0x00060001, 0x00050000,
                                           {{"Unicode", 0x10, 0x08}, {"Dict", 3, 2}});
    const TQuibDescriptor d = ReadQuibDescriptor(bytes.data(), bytes.size());
    EXPECT_EQ(d.version, 0x00060001);
    EXPECT_EQ(d.oldestCompatible, 0x00050000);
    // No argument above gives a region code, so this 7 has to match what QuibDescriptorBytes puts
    // in by itself.
    EXPECT_EQ(d.regionCode, 7);
    EXPECT_EQ(d.name, QuibName("Spell"));
    // An assertion and not an expectation, because the lines below index both entries.
    ASSERT_EQ(d.dependencies.size(), 2u);
    EXPECT_EQ(d.dependencies[0].name, QuibName("Unicode"));
    EXPECT_EQ(d.dependencies[0].wanted, 0x10);
    EXPECT_EQ(d.dependencies[0].minimum, 0x08);
    EXPECT_EQ(d.dependencies[1].name, QuibName("Dict"));
    EXPECT_EQ(QuibNameText(d.name), "Spell");
}

TEST(QuibDescriptor, DamagedDataIsRefusedWithItsStatus) {
    const auto good = QuibDescriptorBytes("Spell", 1, 1, {{"Unicode", 1, 1}});
    // Every cut short of the whole is refused, never read past.
    for (size_t size = 0; size < good.size(); ++size)
        EXPECT_EQ(ReadStatus(std::vector<uint8_t>(good.begin(), good.begin() + size)),
                  kStatusQuibBadDescriptor)
            << size;
    // The whole, unchanged bytes must read without error; otherwise the refusals around this line
    // would prove nothing.
    EXPECT_EQ(ReadStatus(good), 0);
    struct TCase {
        const char* what;
        size_t offset;
        uint8_t value;
    };
    // The offsets count into the bytes of `good`, so they depend on how that descriptor is built.
    // A value of 0x80 sets the top bit of a signed number and so makes it negative.
    const TCase cases[] = {
        {"format 2", 0, 2},
        {"negative name length", 19, 0x80},
        {"name longer than its area", 20, 200},
        {"negative entry count", 27, 0x80},
        {"too many dependencies", 40, 5},
    };
    for (const TCase& c : cases) {
        // A fresh copy for each case keeps the damage to a single byte.
        std::vector<uint8_t> bad = good;
        bad[c.offset] = c.value;
        EXPECT_EQ(ReadStatus(bad), kStatusQuibBadDescriptor) << c.what;
    }
}

TEST(QuibDescriptor, VersionCheckFollowsWantedMinimumAndOldestCompatible) {
    struct TCase {
        int32_t wanted, minimum, current, oldest, status;
    };
    // In the last row -1 is below 1, so the provider counts as newer, and its oldest compatible 0
    // is above -1: incompatible. Compared unsigned, -1 would be the larger number and the provider
    // would come out too old instead.
    const TCase cases[] = {
        {5, 9, 5, 9, 0},                                 // equal: accepted whatever the minimum
        {6, 4, 5, 0, 0},                                 // older provider, above the minimum
        {6, 6, 5, 0, kStatusQuibProviderTooOld},         // older than the minimum
        {4, 0, 5, 4, 0},                                 // newer, still compatible
        {4, 0, 5, 5, kStatusQuibProviderIncompatible},   // newer, no longer compatible
        {-1, -2, 1, 0, kStatusQuibProviderIncompatible}, // compared as signed numbers
    };
    for (const TCase& c : cases) {
        const TQuibPartDependency dependency{c.wanted, c.minimum, QuibName("X")};
        EXPECT_EQ(dependency.Check(c.current, c.oldest), c.status)
            << c.wanted << " " << c.minimum << " " << c.current << " " << c.oldest;
    }
}

} // namespace
