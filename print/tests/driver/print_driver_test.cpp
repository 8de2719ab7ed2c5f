// The print driver's paper formats: the guess of a format from a paper size.
#include "core/tests/kernel_fixture.h"
#include "print/driver/print_driver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using PrintDriverTest = KernelTest;

constexpr Fixed kPoint = 0x10000;
constexpr uint32_t kA4 = 0x70464134;     // 'pFA4'
constexpr uint32_t kA5 = 0x70464135;     // 'pFA5'
constexpr uint32_t kLetter = 0x70464C65; // 'pFLe'

CPrintDriver* DriverWith(const std::vector<TPaperFormat>& formats) {
    auto* driver = new CPrintDriver;
    for (const TPaperFormat& f : formats)
        driver->AddPaperFormat(f);
    return driver;
}

TEST_F(PrintDriverTest, AFormatIsGuessedWithinThreePoints) {
    CPrintDriver* driver = DriverWith({{kLetter, 612 * kPoint, 792 * kPoint, {1}},
                                       {kA4, 595 * kPoint, 842 * kPoint, {9}},
                                       {kA5, 420 * kPoint, 595 * kPoint, {11}}});
    const struct {
        Fixed width, height;
        bool found;
        uint32_t id;
        uint16_t flags;
    } cases[] = {
        {595 * kPoint, 842 * kPoint, true, kA4, 0},
        {597 * kPoint, 840 * kPoint + 1, true, kA4, 0},
        {598 * kPoint, 842 * kPoint, false, 0, 0}, // exactly 3 points off
        {842 * kPoint, 595 * kPoint, true, kA4, kPaperTurned},
        {794 * kPoint, 610 * kPoint, true, kLetter, kPaperTurned},
        {300 * kPoint, 300 * kPoint, false, 0, 0},
    };
    for (const auto& c : cases) {
        TPaperFormat format;
        uint16_t flags = 0xFFFF;
        EXPECT_EQ(driver->GuessPaperFormat(c.width, c.height, &format, &flags), c.found)
            << c.width / kPoint << " x " << c.height / kPoint;
        if (c.found) {
            EXPECT_EQ(format.id, c.id);
            EXPECT_EQ(flags, c.flags);
        }
    }
    TPaperFormat a5;
    EXPECT_TRUE(driver->GetPaperFormat(kA5, &a5));
    EXPECT_EQ(a5.winCodes[0], 11);
    EXPECT_FALSE(driver->GetPaperFormat(0x70464378, nullptr));
    driver->Release();
}

TEST_F(PrintDriverTest, AnUprightMatchExcludesLaterTurnedOnes) {
    // A square-ish size: the first format fits upright within 2 points, the second exactly
    // turned.
    CPrintDriver* first =
        DriverWith({{kA4, 500 * kPoint, 502 * kPoint, {}}, {kA5, 500 * kPoint, 500 * kPoint, {}}});
    TPaperFormat format;
    uint16_t flags = 0;
    ASSERT_TRUE(first->GuessPaperFormat(500 * kPoint, 500 * kPoint, &format, &flags));
    EXPECT_EQ(format.id, kA5) << "the exact upright match is cheaper";
    first->Release();
    // A turned match first is replaced only by a cheaper upright one.
    CPrintDriver* turned =
        DriverWith({{kA4, 700 * kPoint, 500 * kPoint, {}}, {kA5, 502 * kPoint, 699 * kPoint, {}}});
    ASSERT_TRUE(turned->GuessPaperFormat(500 * kPoint, 700 * kPoint, &format, &flags));
    EXPECT_EQ(format.id, kA4);
    EXPECT_EQ(flags, kPaperTurned);
    turned->Release();
    CPrintDriver* cheaper =
        DriverWith({{kA4, 701 * kPoint, 502 * kPoint, {}}, {kA5, 500 * kPoint, 700 * kPoint, {}}});
    ASSERT_TRUE(cheaper->GuessPaperFormat(500 * kPoint, 700 * kPoint, &format, &flags));
    EXPECT_EQ(format.id, kA5);
    EXPECT_EQ(flags, 0);
    cheaper->Release();
}

TEST_F(PrintDriverTest, InstallingGivesTheDriverBefore) {
    auto* driver = new CPrintDriver;
    CPrintDriver* before = CPrintDriver::Install(driver);
    EXPECT_EQ(CPrintDriver::Installed(), driver);
    CPrintDriver* back = CPrintDriver::Install(before);
    EXPECT_EQ(back, driver);
    back->Release();
    if (before) before->Release();
    driver->Release();
}

} // namespace
