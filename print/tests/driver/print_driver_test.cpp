// The print driver's paper formats: the guess of a format from a paper size.
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "print/driver/print_driver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using PrintDriverTest = KernelTest;

// Checks how CPrintDriver finds a paper format (by a size less than three points off, by its id,
// by a paper number) and what it answers when its default paper is unknown. Tests that need a
// known table start from EmptyDriver, which uses up the table's one reading where there are no
// resources, and then add rows of their own; the resource reader is fed hand-built bytes instead.
// Sizes are 16.16 fixed point, so kPoint is one point and 595 * kPoint is 0x2530000. Each test
// gives back the driver references it holds, and those that install a driver put the former one
// back.
constexpr Fixed kPoint = 0x10000;
constexpr uint32_t kA4 = 0x70464134;     // 'pFA4'
constexpr uint32_t kA5 = 0x70464135;     // 'pFA5'
constexpr uint32_t kLetter = 0x70464C65; // 'pFLe'

// A driver whose table holds only the test's rows: it was read where there are no resources.
CPrintDriver* EmptyDriver() {
    auto* driver = new CPrintDriver;
    // The list has to stand before LoadPaperFormats runs and may go at the return: a table once
    // read, even an empty one, is not read again, so later calls see just the rows a test adds.
    TTestDomainList none("/nonexistent/Resources");
    driver->LoadPaperFormats();
    return driver;
}

// Rows are added in the order given, which the tests of competing matches depend on. The caller
// owns the returned reference and must release it.
CPrintDriver* DriverWith(const std::vector<TPaperFormat>& formats) {
    CPrintDriver* driver = EmptyDriver();
    for (const TPaperFormat& f : formats)
        driver->AddPaperFormat(f);
    return driver;
}

TEST_F(PrintDriverTest, AFormatIsGuessedWithinThreePoints) {
    CPrintDriver* driver = DriverWith({{kLetter, 612 * kPoint, 792 * kPoint, {1}},
                                       {kA4, 595 * kPoint, 842 * kPoint, {9}},
                                       {kA5, 420 * kPoint, 595 * kPoint, {11}}});
    // The limit holds for each side by itself and is exclusive: 597 x just over 840 is about 2
    // points off the A4 row on both sides and passes, while one side off by exactly 3 fails. 794 x
    // 610 fits the 612 x 792 row with its sides exchanged, 2 points off on each, hence
    // kPaperTurned.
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
        // Starts with all bits set, so an upright match has to write the 0 itself.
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
    // No row holds this id; the answer is false, and no place for the format is needed to ask.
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
    // The 500 x 502 row comes first and is 2 points off; the later row fits exactly and replaces
    // it.
    ASSERT_TRUE(first->GuessPaperFormat(500 * kPoint, 500 * kPoint, &format, &flags));
    EXPECT_EQ(format.id, kA5) << "the exact upright match is cheaper";
    first->Release();
    // A turned match first is replaced only by a cheaper upright one.
    CPrintDriver* turned =
        DriverWith({{kA4, 700 * kPoint, 500 * kPoint, {}}, {kA5, 502 * kPoint, 699 * kPoint, {}}});
    // Turned, the first row is 500 x 700 and fits exactly. The second is upright but off by 2 and
    // 1, so it cannot displace it.
    ASSERT_TRUE(turned->GuessPaperFormat(500 * kPoint, 700 * kPoint, &format, &flags));
    EXPECT_EQ(format.id, kA4);
    EXPECT_EQ(flags, kPaperTurned);
    turned->Release();
    CPrintDriver* cheaper =
        DriverWith({{kA4, 701 * kPoint, 502 * kPoint, {}}, {kA5, 500 * kPoint, 700 * kPoint, {}}});
    // Now the turned row is off by 2 and 1 and the upright one is exact, so the later row wins.
    // The flags still hold kPaperTurned from the call before and must be written back to 0.
    ASSERT_TRUE(cheaper->GuessPaperFormat(500 * kPoint, 700 * kPoint, &format, &flags));
    EXPECT_EQ(format.id, kA5);
    EXPECT_EQ(flags, 0);
    cheaper->Release();
}

TEST_F(PrintDriverTest, InstallingGivesTheDriverBefore) {
    auto* driver = new CPrintDriver;
    // Install takes its own reference to the driver it is given and hands over the former one with
    // a reference to release. The new driver thus has two, from new and from Install, and both
    // `back` and `driver` are released below; `before` is null if none was installed.
    CPrintDriver* before = CPrintDriver::Install(driver);
    EXPECT_EQ(CPrintDriver::Installed(), driver);
    CPrintDriver* back = CPrintDriver::Install(before);
    EXPECT_EQ(back, driver);
    back->Release();
    if (before) before->Release();
    driver->Release();
}

} // namespace

namespace {

using Bytes = std::vector<uint8_t>;

// A 'PaFo' resource as the resource files hold it (low byte first), or with the high byte
// first as a resource of another byte order would have it.
Bytes PaperResource(int16_t count, const std::vector<TPaperFormat>& rows, bool highFirst) {
    Bytes out;
    // Writes the lowest `bytes` bytes of v. For the id 0x70464134 the shifts 0, 8, 16, 24 give 34
    // 41 46 70; with the high byte first they run from 24 down to 0 and give 70 46 41 34.
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = highFirst ? 8 * (bytes - 1 - i) : 8 * i;
            out.push_back(static_cast<uint8_t>(v >> shift));
        }
    };
    put(static_cast<uint16_t>(count), 2);
    for (const TPaperFormat& f : rows) {
        put(f.id, 4);
        put(static_cast<uint32_t>(f.width), 4);
        put(static_cast<uint32_t>(f.height), 4);
        for (int16_t code : f.winCodes)
            put(static_cast<uint16_t>(code), 2);
    }
    return out;
}

// The first row is 210 x 297 mm, about 595.28 x 841.89 points. The four bytes of each of its sizes
// all differ, so a wrong byte order cannot go unseen.
const std::vector<TPaperFormat> kTwoRows = {{kA4, 0x0253468D, 0x0349E3C8, {9, 0x4009}},
                                            {kLetter, 612 * kPoint, 792 * kPoint, {1}}};

TEST_F(PrintDriverTest, TheResourceIsReadLowByteFirstAndOnlyItsWholeRecords) {
    const Bytes lo = PaperResource(2, kTwoRows, false);
    std::vector<TPaperFormat> read = ReadPaperFormats(lo.data(), static_cast<int32_t>(lo.size()));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].id, kA4);
    EXPECT_EQ(read[0].width, 0x0253468D);
    EXPECT_EQ(read[0].winCodes[1], 0x4009);
    EXPECT_EQ(read[1].height, 792 * kPoint);

    // The same rows with the high byte first: the count reads as 0x200 and the one id as
    // another; no more records than the bytes hold are taken.
    const Bytes hi = PaperResource(2, kTwoRows, true);
    read = ReadPaperFormats(hi.data(), static_cast<int32_t>(hi.size()));
    ASSERT_EQ(read.size(), 2u) << "a count of 0x200 takes the two whole records there are";
    EXPECT_NE(read[0].id, kA4);
    EXPECT_EQ(read[0].id, 0x34414670u) << std::hex << read[0].id;

    // The count and the bytes both limit the result: 5 announced records yield the 2 present, 1
    // yields 1 although 2 are there, and a single byte cut off the end costs the whole second
    // record. A zero or negative count gives an empty table.
    const struct {
        int16_t count;
        size_t cut; // bytes taken off the end
        size_t expected;
    } cases[] = {
        {2, 0, 2}, {5, 0, 2}, {2, 1, 1}, {2, 24, 1}, {1, 0, 1}, {0, 0, 0}, {-3, 0, 0}, {2, 48, 0},
    };
    for (const auto& c : cases) {
        Bytes bytes = PaperResource(c.count, kTwoRows, false);
        bytes.resize(bytes.size() - c.cut);
        EXPECT_EQ(ReadPaperFormats(bytes.data(), static_cast<int32_t>(bytes.size())).size(),
                  c.expected)
            << "count " << c.count << " cut " << c.cut;
    }
    // One byte is too short for the two-byte count, and a null pointer of size 0 must not be read
    // at all.
    const uint8_t one = 1;
    EXPECT_TRUE(ReadPaperFormats(&one, 1).empty());
    EXPECT_TRUE(ReadPaperFormats(nullptr, 0).empty());
}

TEST_F(PrintDriverTest, APaperNumberIsFoundByItsCodeWithoutTheFlagBitOnly) {
    auto* driver = new CPrintDriver;
    EXPECT_FALSE(driver->LookupWinPaperFormat(0, nullptr, nullptr));
    EXPECT_FALSE(driver->LookupWinPaperFormat(-9, nullptr, nullptr));
    EXPECT_FALSE(driver->PaperFormatsLoaded()) << "numbers below 1 read no table";
    driver->Release();
    driver = EmptyDriver();
    driver->AddPaperFormat({kA5, 420 * kPoint, 595 * kPoint, {static_cast<int16_t>(0x800B), 0}});
    driver->AddPaperFormat({kA4, 595 * kPoint, 842 * kPoint, {0x4009, 9}});
    driver->AddPaperFormat({kLetter, 612 * kPoint, 792 * kPoint, {1}});
    // The flag bit 0x4000 is taken off the stored code and reported in the flags, but it is not
    // taken off the number asked for. So 9 finds 0x4009 with flags 0x4000, while a request for
    // 0x4009 finds nothing.
    const struct {
        int32_t number;
        bool found;
        uint32_t id;
        uint16_t flags;
    } cases[] = {
        {9, true, kA4, 0x4000},                    // the flagged code comes first in the record
        {1, true, kLetter, 0},  {11, false, 0, 0}, // 0x800B: bit 15 never matches
        {0x4009, false, 0, 0},  {0x800B, false, 0, 0}, {2, false, 0, 0},
    };
    for (const auto& c : cases) {
        TPaperFormat format;
        uint16_t flags = 0xFFFF;
        EXPECT_EQ(driver->LookupWinPaperFormat(c.number, &format, &flags), c.found) << c.number;
        if (c.found) {
            EXPECT_EQ(format.id, c.id) << c.number;
            EXPECT_EQ(flags, c.flags) << c.number;
        }
    }
    driver->Release();
}

TEST_F(PrintDriverTest, APageWithoutAKnownDefaultPaperIsA4AllOverAndThePropertiesAnswerIt) {
    CPrintDriver* driver = EmptyDriver();
    driver->AddPaperFormat({kLetter, 612 * kPoint, 792 * kPoint, {1}});
    CPrintDriver* before = CPrintDriver::Install(driver);
    TPaperInfo info;
    // A stale value, to see that GetPageInfo clears the flags.
    info.flags = 7;
    driver->GetPageInfo(&info);
    // 595 x 842 whole points (0x253 and 0x34A in the upper 16 bits): the fallback's size, since
    // the one row added is not the default paper.
    EXPECT_EQ(info.paperSize.x, 0x2530000);
    EXPECT_EQ(info.paperSize.y, 0x34A0000);
    EXPECT_EQ(info.paperFormat, kA4);
    EXPECT_EQ(info.flags, 0);
    EXPECT_EQ(info.printable.left, 0);
    EXPECT_EQ(info.printable.top, 0);
    EXPECT_EQ(info.printable.right, 0x2530000);
    EXPECT_EQ(info.printable.bottom, 0x34A0000);

    TValue size;
    EXPECT_EQ(driver->GetPrintProp(kPropPaperSize, &size), 0);
    EXPECT_EQ(size.Type(), kTypePoint);
    // Two Fixed coordinates of four bytes each; the rectangle below has four of them.
    EXPECT_EQ(size.size, 8);
    TValue rect;
    EXPECT_EQ(driver->GetPrintProp(kPropPrintableRect, &rect), 0);
    EXPECT_EQ(rect.Type(), kTypeRect);
    EXPECT_EQ(rect.size, 16);
    // Without a place for the value the call still succeeds, which lets a caller ask whether the
    // property is known.
    EXPECT_EQ(driver->GetPrintProp(kPropPaperSize, nullptr), 0);
    TValue unknown;
    EXPECT_EQ(driver->GetPrintProp(0xB5F9A, &unknown), kStatusPropertyRefused);
    CPrintDriver* back = CPrintDriver::Install(before);
    back->Release();
    if (before) before->Release();
    driver->Release();
}

} // namespace
