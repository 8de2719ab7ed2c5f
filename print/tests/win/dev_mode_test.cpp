// Device modes: the scale, the two forms and their conversion, stored records from outside in
// either byte order, the merges of printers, documents and pages, and the printer's status.
#include "print/tests/win/win_print_fixture.h"

#include "core/collections/property_dict.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/stream_test_medium.h"
#include "host/printing/printer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

namespace HP = HostPrinting;
using TWide = TDevMode::TWide;

// A wide record with every field set, names and private bytes.
std::vector<uint8_t> FullRecord(uint16_t extra, const char16_t* device, const char16_t* form) {
    // The vector starts zeroed, with the public part of 220 bytes first and the private bytes
    // straight after it. Callers may keep a TWide pointer into the result for as long as they do
    // not resize it.
    std::vector<uint8_t> bytes(HP::kDeviceModeSize + extra);
    auto* w = reinterpret_cast<TWide*>(bytes.data());
    HP::SetDeviceModeName(w->dmDeviceName, device);
    w->dmSpecVersion = 0x401;
    w->dmDriverVersion = 0x0302;
    // dmSize covers the public part alone; the length of the whole record is dmSize plus
    // dmDriverExtra.
    w->dmSize = HP::kDeviceModeSize;
    w->dmDriverExtra = extra;
    // Each bit says that its field counts. Tests clear single bits and leave the value in place,
    // so a reader that ignores the bits gives a wrong answer.
    w->dmFields = 0x7FFFFFF;
    w->dmOrientation = 2;
    w->dmPaperSize = 9;
    // Paper lengths are in tenths of a millimetre, so 2970 by 2100 is A4, in agreement with paper
    // size 9.
    w->dmPaperLength = 2970;
    w->dmPaperWidth = 2100;
    w->dmScale = 75;
    w->dmCopies = 3;
    w->dmDefaultSource = 7;
    w->dmPrintQuality = 600;
    w->dmColor = 2;
    w->dmDuplex = 3;
    w->dmYResolution = 600;
    w->dmTTOption = 2;
    w->dmCollate = 1;
    HP::SetDeviceModeName(w->dmFormName, form);
    w->dmLogPixels = 96;
    w->dmBitsPerPel = 24;
    w->dmPelsWidth = 1024;
    w->dmPelsHeight = 768;
    w->dmDisplayFlags = 5;
    w->dmDisplayFrequency = 60;
    w->dmICMMethod = 2;
    w->dmICMIntent = 3;
    w->dmMediaType = 4;
    w->dmDitherType = 5;
    // Counting up from 0xA0 makes a shifted or lost private byte visible; the first one, at offset
    // 220, is 0xA0.
    for (uint16_t i = 0; i < extra; ++i)
        bytes[HP::kDeviceModeSize + i] = static_cast<uint8_t>(0xA0 + i);
    return bytes;
}

TDevMode ModeOf(const std::vector<uint8_t>& bytes) {
    // Only a pointer is passed, so the length comes from the record's own size fields and the
    // bytes must hold all of it. The mode has to keep its own copy, since many callers pass a
    // temporary vector.
    return TDevMode(reinterpret_cast<const TWide*>(bytes.data()));
}

// The result is percent / 100 in 16.16 fixed point, cut and not rounded: 33 gives 21626.88, which
// becomes 21626, or 0x547A.
TEST_F(WinPrintTest, TheScaleIsAFractionOfTheDriversPercent) {
    const struct {
        int16_t percent;
        bool hasScale;
        int32_t expected;
    } cases[] = {{100, true, 0x10000},
                 {50, true, 0x8000},
                 {33, true, 0x547A},
                 {250, true, 0x28000},
                 {100, false, 0}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = FullRecord(0, u"P", u"A4");
        auto* w = reinterpret_cast<TWide*>(bytes.data());
        w->dmScale = c.percent;
        // dmScale still says 100 here, so the expected 0 comes from the cleared bit alone.
        if (!c.hasScale) w->dmFields &= ~HP::kDmScale;
        EXPECT_EQ(ModeOf(bytes).Scale(), c.expected) << c.percent;
    }
    EXPECT_EQ(TDevMode().Scale(), 0);
}

TEST_F(WinPrintTest, SettingTheScaleNeedsTheScaleField) {
    TDevMode mode = ModeOf(FullRecord(0, u"P", u"A4"));
    mode.SetScale(0x18000);
    // 0x18000 is 1.5, stored as 150 percent. The edited record then no longer counts as validated
    // by a driver.
    EXPECT_EQ(mode.Wide()->dmScale, 150);
    EXPECT_FALSE(mode.WideValidated());

    // The printer's own settings carry no scale: setting one changes nothing, not even the
    // validated state.
    TWinPrinterCache printer;
    const CStr name("Office Laser");
    printer.SetNames(nullptr, &name);
    TDevMode current;
    current.GetDefault(&printer);
    ASSERT_TRUE(current.Valid());
    ASSERT_TRUE(current.WideValidated());
    ASSERT_FALSE(current.Wide()->dmFields & HP::kDmScale);
    // A copy of the bytes and not a pointer, so that the comparison after SetScale sees a change
    // made in place.
    const std::vector<uint8_t> before(current.WideBytes(), current.WideBytes() + current.SizeW());
    current.SetScale(0x18000);
    EXPECT_TRUE(current.WideValidated());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), current.WideBytes()));
}

TEST_F(WinPrintTest, TheNarrowFormKeepsEveryFieldAndThePrivateBytes) {
    std::vector<uint8_t> bytes = FullRecord(9, u"P", u"Form");
    // A name that fills its 32 characters has no zero; it is cut to the 32 bytes.
    const std::u16string full = u"A printer whose name is longer than thirty-two";
    std::copy_n(full.begin(), 32, reinterpret_cast<TWide*>(bytes.data())->dmDeviceName);
    TDevMode mode = ModeOf(bytes);
    // 220 public bytes and 9 private ones. The narrow form stores each of the two 32-character
    // names in 32 bytes instead of 64, which takes off 64 and leaves 165.
    EXPECT_EQ(mode.SizeW(), 229);
    // The narrow size is already known before GetA makes the narrow form, and must agree with the
    // real one checked below.
    EXPECT_EQ(mode.SizeA(), 229 - 64) << "without a narrow form";
    const TDevMode::TNarrow* narrow = mode.GetA(nullptr);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(mode.SizeA(), 165);
    EXPECT_EQ(narrow->dmSize, HP::kDeviceModeNarrowSize);
    // The length is given because the name fills its field and has no closing zero; reading on to
    // a zero would run into the next fields.
    EXPECT_EQ(std::string(narrow->dmDeviceName, 32), "A printer whose name is longer t")
        << "cut to the 32 bytes of the narrow form";
    EXPECT_EQ(std::string(narrow->dmFormName), "Form");

    TDevMode back(narrow);
    ASSERT_EQ(back.SizeW(), 229);
    const uint8_t* a = bytes.data();
    const uint8_t* b = back.WideBytes();
    // The comparison starts behind the device name, which was cut on the way and is checked by
    // itself at the end.
    const size_t from = offsetof(TWide, dmSpecVersion);
    EXPECT_TRUE(std::equal(a + from, a + offsetof(TWide, dmFormName), b + from));
    EXPECT_TRUE(std::equal(a + offsetof(TWide, dmFormName), a + bytes.size(),
                           b + offsetof(TWide, dmFormName)))
        << "the form name, the rest of the public part and the private bytes";
    EXPECT_EQ(HP::DeviceModeName(back.Wide()->dmDeviceName),
              std::u16string(u"A printer whose name is longer t"));
}

// ChangeA and ChangeW hand out a form for editing, and EndChange closes the edit. Only after it
// may the other form be read: copies set to 7 in the narrow form then show in the wide one.
TEST_F(WinPrintTest, ChangesOfEitherFormReachTheWideForm) {
    TDevMode mode = ModeOf(FullRecord(4, u"P", u"A4"));
    mode.ChangeA()->dmCopies = 7;
    mode.EndChange(false);
    EXPECT_EQ(mode.Wide()->dmCopies, 7);
    EXPECT_FALSE(mode.NarrowValidated());
    mode.ChangeW()->dmCopies = 2;
    mode.EndChange(false);
    EXPECT_EQ(mode.Narrow(), nullptr) << "a change of the wide form drops the narrow one";
    // GetA builds the dropped narrow form anew from the wide one, so it has the 2 and not the
    // earlier 7.
    EXPECT_EQ(mode.GetA(nullptr)->dmCopies, 2);
}

// A wide record as a machine that writes high byte first stores it: every field turned, the
// private bytes as they stand.
std::vector<uint8_t> HighByteFirst(std::vector<uint8_t> big) {
    // big is this function's own copy, so the caller's record stays low byte first. Turning
    // reverses the n bytes of one field: a paper width of 2100 goes from 34 08 to 08 34.
    auto turn = [&](size_t at, size_t n) { std::reverse(big.begin() + at, big.begin() + at + n); };
    // Names are turned one 16-bit character at a time; reversing a whole name would also reverse
    // the order of its letters.
    for (size_t i = 0; i < 32; ++i) {
        turn(offsetof(TWide, dmDeviceName) + 2 * i, 2);
        turn(offsetof(TWide, dmFormName) + 2 * i, 2);
    }
    // The four 16-bit numbers from dmSpecVersion to dmDriverExtra, the record's own sizes among
    // them: 220 turned reads as 56320 to a reader that expects the low byte first.
    for (size_t at = 64; at < 72; at += 2)
        turn(at, 2);
    turn(72, 4);
    // Thirteen 16-bit fields, from dmOrientation to dmCollate, which ends where the form name
    // begins at 102.
    for (size_t at = 76; at < 102; at += 2)
        turn(at, 2);
    // dmLogPixels stands alone between the form name and the 32-bit fields that run from 168 to
    // the end of the public part.
    turn(166, 2);
    for (size_t at = 168; at < 220; at += 4)
        turn(at, 4);
    return big;
}

// A document's stored page setup: the print dictionary read back from its stored bytes.
class TStoredPageSetup : public CObject {
public:
    explicit TStoredPageSetup(CPropertyDict* dict) : dict(dict) {}
    // A request with a parameter is answered from the dictionary, and a tag it does not hold is
    // refused. Without a parameter the base class answers, so the stored settings do not show as
    // plain properties.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (!parameter) return CObject::GetProperty(tag, out, parameter, flag);
        if (dict->Lookup(tag) <= 0) return kStatusRefused;
        return dict->GetDictProperty(tag, out);
    }
    // A bare pointer: whoever makes the object keeps the dictionary alive for longer, as the test
    // does by declaring read before document.
    CPropertyDict* dict;
};

TEST_F(WinPrintTest, AStoredRecordReadsTheSameInEitherByteOrder) {
    const std::vector<uint8_t> little = FullRecord(6, u"Office Laser", u"A4");
    const std::vector<uint8_t> big = HighByteFirst(little);
    TDevMode a;
    TDevMode b;
    ASSERT_TRUE(a.AssignWideBytes(little.data(), little.size()));
    ASSERT_TRUE(b.AssignWideBytes(big.data(), big.size()));
    ASSERT_EQ(a.SizeW(), b.SizeW());
    // Comparing all bytes also covers the size fields, which have to be turned before the length
    // of the record can be known.
    EXPECT_TRUE(std::equal(a.WideBytes(), a.WideBytes() + a.SizeW(), b.WideBytes()));
    EXPECT_EQ(b.Wide()->dmPaperWidth, 2100);
    EXPECT_EQ(b.WideBytes()[220], 0xA0) << "private bytes as they stand";
}

TEST_F(WinPrintTest, AHighByteFirstPageSetupLoads) {
    // The ":HiLo" page setup: the print dictionary with the device mode and the page-settings
    // choice, stored high byte first by a machine that writes its records so too.
    const std::vector<uint8_t> little = FullRecord(6, u"Office Laser", u"A4");
    const std::vector<uint8_t> big = HighByteFirst(little);
    std::vector<uint8_t> stored;
    std::vector<uint8_t> storedLowByteFirst;
    {
        TempRef<CPropertyDict> dict(new CPropertyDict(nullptr, true));
        TValue mode;
        // The record goes in as an opaque block that is already high byte first. The stream's byte
        // order does not reach inside it, so the mode has to find the order of the record by
        // itself.
        mode.AddToList(kTypeDevModeBlock, big.data(), static_cast<int16_t>(big.size()), false,
                       true);
        dict->SetDictProperty(kPropDevMode, &mode);
        TValue only(kTypeBoolean, 0u);
        dict->SetDictProperty(kPropPageSettingsOnly, &only);
        // The same dictionary is written in both orders, so that the check below can show that the
        // order really changes the stored bytes.
        for (const bool highByteFirst : {true, false}) {
            TVectorStream out;
            out.SetSex(highByteFirst);
            dict->WriteContents(out);
            out.Flush();
            (highByteFirst ? stored : storedLowByteFirst) = out.bytes;
        }
    }
    ASSERT_EQ(stored.size(), storedLowByteFirst.size());
    ASSERT_NE(stored, storedLowByteFirst) << "the dictionary itself is stored high byte first";
    TempRef<CPropertyDict> read(new CPropertyDict(nullptr, true));
    TVectorStream in(0, false);
    in.bytes = stored;
    // The byte order is set before the first read, as the stream holds the bytes written high byte
    // first.
    in.SetSex(true);
    read->ReadContents(in);
    TempRef<TStoredPageSetup> document(new TStoredPageSetup(read.Get()));

    TDevMode loaded;
    loaded.GetDevMode(document.Get());
    ASSERT_TRUE(loaded.Valid());
    ASSERT_EQ(loaded.SizeW(), static_cast<int>(little.size()));
    // Compared with the low-byte-first record, although the high-byte-first one was stored: the
    // load has to turn every field and leave the private bytes alone.
    EXPECT_TRUE(std::equal(little.begin(), little.end(), loaded.WideBytes()));
    EXPECT_EQ(loaded.Wide()->dmPaperLength, 2970);

    // The default printer takes the stored settings: the document keeps all of them.
    TWinPrinterCache cache;
    TDevMode chosen;
    // False reports that no printer was found by name, not that the setup failed; chosen is filled
    // all the same.
    EXPECT_FALSE(cache.SetupFromDocument(document.Get(), driver, &chosen)) << "no printer named";
    ASSERT_TRUE(chosen.Valid());
    EXPECT_EQ(chosen.Wide()->dmOrientation, HP::kOrientLandscape);
    EXPECT_EQ(chosen.Wide()->dmCopies, 3);
    EXPECT_EQ(chosen.Wide()->dmDuplex, HP::kDuplexHorizontal);
}

TEST_F(WinPrintTest, RecordsFromOutsideMustLieWithinTheirBytes) {
    std::vector<uint8_t> record = FullRecord(8, u"P", u"A4");
    TDevMode mode;
    // The record claims 220 + 8 = 228 bytes and 227 are given. It is refused whole, not shortened,
    // and the mode stays empty.
    EXPECT_FALSE(mode.AssignWideBytes(record.data(), record.size() - 1)) << "private bytes cut";
    EXPECT_FALSE(mode.Valid());
    // 50 bytes end inside the device name, before the size fields at offset 68 can be read.
    EXPECT_FALSE(mode.AssignWideBytes(record.data(), 50));
    EXPECT_FALSE(mode.AssignWideBytes(nullptr, 0));
    // A record with a shorter public part reads with the missing fields absent.
    auto* w = reinterpret_cast<TWide*>(record.data());
    // 156 ends within the form name. The record is still taken and widened to 220 with zeros, so
    // dmPelsWidth reads 0 although the source bytes behind the cut still hold 1024.
    w->dmSize = 156;
    w->dmDriverExtra = 0;
    ASSERT_TRUE(mode.AssignWideBytes(record.data(), 156));
    EXPECT_EQ(mode.Wide()->dmSize, 220);
    EXPECT_EQ(mode.Wide()->dmPelsWidth, 0u);
    EXPECT_EQ(mode.Wide()->dmPaperWidth, 2100);
}

// The older stored block: a header whose byte 18 plus two numbers give the narrow record.
std::vector<uint8_t> StoredBlock(uint8_t first, uint32_t a, uint32_t b,
                                 const std::vector<uint8_t>& narrow) {
    // The narrow record starts a + b bytes behind the header; with 4 and 6 there are ten zero
    // bytes between them. Both numbers are stored low byte first, at bytes 2 and 6.
    std::vector<uint8_t> block(kStoredBlockHeader + a + b, 0);
    block[0] = first;
    for (int i = 0; i < 4; ++i) {
        block[2 + i] = static_cast<uint8_t>(a >> (8 * i));
        block[6 + i] = static_cast<uint8_t>(b >> (8 * i));
    }
    block.insert(block.end(), narrow.begin(), narrow.end());
    return block;
}

TEST_F(WinPrintTest, AStoredBlockIsUsedOnlyWhenWhole) {
    TDevMode wide = ModeOf(FullRecord(3, u"Office Laser", u"A4"));
    const auto* n = wide.GetA(nullptr);
    // SizeA is asked after GetA, so it gives the length of the narrow form that is being copied.
    const std::vector<uint8_t> narrow(reinterpret_cast<const uint8_t*>(n),
                                      reinterpret_cast<const uint8_t*>(n) + wide.SizeA());
    struct {
        const char* what;
        std::vector<uint8_t> block;
        bool used;
    } cases[] = {
        {"whole", StoredBlock(1, 4, 6, narrow), true},
        {"first byte 2", StoredBlock(2, 4, 6, narrow), false},
        {"first byte 0", StoredBlock(0, 0, 0, narrow), false},
        {"offsets past the end", StoredBlock(1, 4, 6, {}), false},
        {"offsets that wrap", StoredBlock(1, 0, 0, narrow), false},
    };
    // The block is long enough for its header and offsets, but 40 bytes cannot hold the narrow
    // record of 159 that should follow.
    cases[3].block.resize(40, 0);
    // Offsets whose 32-bit sum would wrap to a small number.
    cases[4].block[5] = 0xFF, cases[4].block[4] = 0xFF, cases[4].block[3] = 0xFF;
    // The first number now reads 0xFFFFFFF0 and the second 0x20. Added in 32 bits they make 0x10,
    // which lies inside the block, so the sum has to be taken wider to be refused.
    cases[4].block[2] = 0xF0, cases[4].block[6] = 0x20;
    for (auto& c : cases) {
        TDevMode mode;
        EXPECT_EQ(mode.AssignStoredBlock(c.block.data(), c.block.size()), c.used) << c.what;
        // A refusal must also leave the mode empty, not half filled.
        EXPECT_EQ(mode.Valid(), c.used) << c.what;
    }
    // A record whose size claims more than the block holds.
    std::vector<uint8_t> cut = StoredBlock(1, 0, 0, narrow);
    // Two of the three private bytes go, while the sizes in the record still claim them.
    cut.resize(cut.size() - 2);
    TDevMode mode;
    EXPECT_FALSE(mode.AssignStoredBlock(cut.data(), cut.size()));

    // Through the document's property.
    TSafeObjPtr document(new TStoredSettings);
    auto* settings = static_cast<TStoredSettings*>(document.Get());
    settings->blocks[kPropDevMode] = {kTypeStoredDevModeBlock, StoredBlock(1, 2, 1, narrow)};
    mode.GetDevMode(settings);
    ASSERT_TRUE(mode.Valid());
    EXPECT_EQ(mode.Wide()->dmPaperWidth, 2100);
    EXPECT_EQ(mode.WideBytes()[220], 0xA0);
    // The mode holds a good record from the step before, so this also checks that a refused block
    // clears it and does not leave the old settings in force.
    settings->blocks[kPropDevMode] = {kTypeStoredDevModeBlock, StoredBlock(3, 2, 1, narrow)};
    mode.GetDevMode(settings);
    EXPECT_FALSE(mode.Valid());
}

TEST_F(WinPrintTest, MergingWithTheSameDriverTakesAllButTheDeviceName) {
    TDevMode mine = ModeOf(FullRecord(2, u"Mine", u"Letter"));
    std::vector<uint8_t> otherBytes = FullRecord(5, u"Other", u"A5");
    auto* o = reinterpret_cast<TWide*>(otherBytes.data());
    o->dmCopies = 9;
    o->dmPaperSize = 11;
    TDevMode other = ModeOf(otherBytes);
    TDevMode whole(mine);
    whole.MergeDevModes(other, true, false);
    // The other record's private bytes come along, so the size grows from 222 to 225.
    ASSERT_EQ(whole.SizeW(), other.SizeW());
    EXPECT_EQ(HP::DeviceModeName(whole.Wide()->dmDeviceName), std::u16string(u"Mine"));
    // The device name takes up the first 64 bytes, and from there on the two records must be
    // equal. The merged record then needs validating again.
    EXPECT_TRUE(std::equal(otherBytes.begin() + 64, otherBytes.end(), whole.WideBytes() + 64));
    EXPECT_FALSE(whole.WideValidated());

    // Page fields only, each where both records carry it.
    std::vector<uint8_t> mineBytes = FullRecord(2, u"Mine", u"Letter");
    // Each side now lacks one field the other has, and the differing values left in place, 1480
    // for the width and 99 for the source, would show a merge that looks at one side's bits only.
    reinterpret_cast<TWide*>(mineBytes.data())->dmFields &= ~HP::kDmPaperWidth;
    TDevMode page = ModeOf(mineBytes);
    o->dmFields &= ~HP::kDmDefaultSource;
    o->dmDefaultSource = 99;
    o->dmOrientation = 1;
    o->dmPaperWidth = 1480;
    o->dmPaperLength = 2100;
    o->dmScale = 40;
    // The mode has its own copy, so edits made through o reach it only when it is built again.
    other = ModeOf(otherBytes);
    page.MergeDevModes(other, true, true);
    const TWide* p = page.Wide();
    EXPECT_EQ(p->dmOrientation, 1);
    EXPECT_EQ(p->dmPaperSize, 11);
    EXPECT_EQ(p->dmPaperLength, 2100);
    EXPECT_EQ(p->dmPaperWidth, 2100) << "this record lacks the field";
    EXPECT_EQ(p->dmScale, 40);
    EXPECT_EQ(p->dmDefaultSource, 7) << "the other lacks the field";
    EXPECT_EQ(HP::DeviceModeName(p->dmFormName), std::u16string(u"A5"));
    // The other record has 9 copies here, so a merge that went beyond the page fields would show.
    EXPECT_EQ(p->dmCopies, 3) << "not a page field";
    EXPECT_EQ(page.SizeW(), 222) << "this record's private bytes stay";
}

// The merge compares the page with the base and carries only the differences into the job. Base
// and page start out equal here, so the job keeps its own orientation 1 and paper 1 even though
// both differ from the base.
TEST_F(WinPrintTest, AThreeWayMergeTakesOnlyWhatThePageChanged) {
    const std::vector<uint8_t> baseBytes = FullRecord(0, u"P", u"A4");
    TDevMode base = ModeOf(baseBytes);
    std::vector<uint8_t> jobBytes = baseBytes;
    auto* j = reinterpret_cast<TWide*>(jobBytes.data());
    j->dmOrientation = 1;
    j->dmPaperSize = 1;
    TSafeObjPtr document(new TStoredSettings);
    auto* pageSource = static_cast<TStoredSettings*>(document.Get());
    pageSource->blocks[kPropDevMode] = {kTypeDevModeBlock, baseBytes};
    TDevMode job = ModeOf(jobBytes);
    job.ThreeWayMerge(base, pageSource);
    EXPECT_EQ(job.Wide()->dmOrientation, 1) << "the page did not change it";
    EXPECT_EQ(job.Wide()->dmPaperSize, 1);

    std::vector<uint8_t> pageBytes = baseBytes;
    auto* pg = reinterpret_cast<TWide*>(pageBytes.data());
    pg->dmPaperSize = 8;
    HP::SetDeviceModeName(pg->dmFormName, u"A3");
    pageSource->blocks[kPropDevMode] = {kTypeDevModeBlock, pageBytes};
    // Built anew from jobBytes, so the result does not hang on the merge before.
    job = ModeOf(jobBytes);
    job.ThreeWayMerge(base, pageSource);
    // The page differs from the base in its paper, 8 against 9, and in the form name, so both
    // replace the job's. Its orientation equals the base's 2, so the job keeps its 1.
    EXPECT_EQ(job.Wide()->dmPaperSize, 8);
    EXPECT_EQ(job.Wide()->dmOrientation, 1);
    EXPECT_EQ(HP::DeviceModeName(job.Wide()->dmFormName), std::u16string(u"A3"));

    // A page without a device mode of its own brings its page properties.
    pageSource->blocks.clear();
    pageSource->scalars[kPropDevLandscape] = {kTypeBoolean, 0};
    job = ModeOf(jobBytes);
    // The job starts out landscape like the base, so the 1 expected below can come from the page's
    // property alone.
    j->dmOrientation = 2;
    job = ModeOf(jobBytes);
    job.ThreeWayMerge(base, pageSource);
    EXPECT_EQ(job.Wide()->dmOrientation, 1) << "portrait against the landscape base";
}

TEST_F(WinPrintTest, ThePrinterStatusReadsTheStatusTexts) {
    CStr text;
    PrinterStatusText(0, &text);
    EXPECT_EQ(text.ToUTF8(), "Ready");
    // Two status bits at once: their texts are joined by a semicolon, the lower bit first, and
    // replace the earlier text.
    PrinterStatusText(0x1 | 0x10, &text);
    EXPECT_EQ(text.ToUTF8(), "Paused; Out of paper");
    PrinterStatusText(1u << 24, &text);
    EXPECT_EQ(text.ToUTF8(), "Power save");

    TWinPrinterCache printer;
    const CStr name("Office Laser");
    printer.SetNames(nullptr, &name);
    CStr port, status, driverName, where, comment;
    TDevMode mode;
    ASSERT_TRUE(printer.GetPrinterInfo(&mode, &port, &status, &driverName, &where, &comment));
    EXPECT_EQ(status.ToUTF8(), "Toner low");
    EXPECT_EQ(driverName.ToUTF8(), "Fake PostScript");
    EXPECT_EQ(printer.DriverName().ToUTF8(), "Fake PostScript");
    EXPECT_EQ(port.ToUTF8(), "usb://fake/laser");
    EXPECT_EQ(comment.ToUTF8(), "Second floor");
    EXPECT_TRUE(mode.Valid());
    const CStr missing("No Such Printer");
    // The same cache has just answered for another printer, so a handle or record kept from it
    // would show up here.
    printer.SetNames(nullptr, &missing);
    EXPECT_FALSE(printer.GetPrinterInfo(&mode, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(printer.OpenPrinter(), nullptr);
}

TEST_F(WinPrintTest, ThePageInformationFollowsTheDeviceMode) {
    TWinPrinterCache printer;
    const CStr name("Office Laser");
    printer.SetNames(nullptr, &name);
    TDevMode mode;
    mode.GetDefault(&printer);
    TPaperInfo info;
    printer.GetPageInfo(mode, &info);
    EXPECT_EQ(info.paperSize, TPoint(595 * kPt, 842 * kPt));
    // Margins of 4.2 mm left and 5 mm top on the A4 paper.
    EXPECT_NEAR(info.printable.left / 65536.0, 4.2 * 72 / 25.4, 0.2);
    EXPECT_NEAR(info.printable.top / 65536.0, 5.0 * 72 / 25.4, 0.2);
    // The right side is a position measured from the left edge of the paper, not an inset: 210 mm
    // less 3 mm is about 586.8 points.
    EXPECT_NEAR(info.printable.right / 65536.0, (210 - 3.0) * 72 / 25.4, 0.2);

    TDevMode::TWide* w = mode.ChangeW();
    w->dmPaperSize = 1;
    w->dmPaperWidth = w->dmPaperLength = 0; // a size would name the paper instead
    mode.EndChange(false);
    printer.GetPageInfo(mode, &info);
    EXPECT_EQ(info.paperSize, TPoint(612 * kPt, 792 * kPt)) << "Letter";
    // The record was edited by hand above, and asking for the page information leaves it
    // validated.
    EXPECT_TRUE(mode.WideValidated());
}

} // namespace

namespace {

TEST_F(WinPrintTest, PagePropertiesAreWrittenIntoTheDeviceMode) {
    std::vector<uint8_t> bytes = FullRecord(0, u"P", u"A4");
    auto* w = reinterpret_cast<TWide*>(bytes.data());
    w->dmFields &= ~HP::kDmOrientation; // written all the same
    w->dmOrientation = 1;
    w->dmTTOption = HP::kTTOptionDownload;
    // The page brings three properties: landscape, a scale of 1.5 and device fonts. They must turn
    // into orientation 2, 150 percent and the substitute-device font option.
    TSafeObjPtr held(new TStoredSettings);
    auto* page = static_cast<TStoredSettings*>(held.Get());
    page->scalars[kPropDevLandscape] = {kTypeBoolean, 1};
    page->scalars[kPropDevScale] = {kTypeFixed, 0x18000};
    page->scalars[kPropDeviceFonts] = {kTypeBoolean, 1};
    TDevMode mode = ModeOf(bytes);
    mode.MergePrintProps(page);
    EXPECT_EQ(mode.Wide()->dmOrientation, HP::kOrientLandscape);
    EXPECT_EQ(mode.Wide()->dmScale, 150);
    EXPECT_EQ(mode.Wide()->dmTTOption, HP::kTTOptionSubstituteDevice);
    EXPECT_FALSE(mode.WideValidated());

    // Without the scale and font fields those stay as they are.
    w->dmFields &= ~(HP::kDmScale | HP::kDmTTOption);
    // w still points into bytes, so clearing the bits there and building the mode again gives a
    // record without the two fields. The page offers the same values as before, yet 75 percent and
    // the download option stay.
    mode = ModeOf(bytes);
    mode.MergePrintProps(page);
    EXPECT_EQ(mode.Wide()->dmScale, 75);
    EXPECT_EQ(mode.Wide()->dmTTOption, HP::kTTOptionDownload);
    TDevMode empty;
    // Merging into an empty mode does not make a record out of the properties alone.
    empty.MergePrintProps(page);
    EXPECT_FALSE(empty.Valid());
}

} // namespace

namespace {

TEST_F(WinPrintTest, SizeFieldsAChangeSpoiledReadNoFurtherThanTheRecord) {
    TDevMode mode = ModeOf(FullRecord(4, u"P", u"A4"));
    // The record now claims 220 + 5000 bytes, while 224 are really held. Trusting the field would
    // read far beyond the block, here and again when the mode is copied.
    mode.ChangeW()->dmDriverExtra = 5000;
    mode.EndChange(false);
    EXPECT_EQ(mode.SizeW(), 224) << "the block's own length";
    TDevMode copy(mode);
    EXPECT_EQ(copy.SizeW(), 224);
    // 40 is shorter than the device name alone, so neither way of asking for a narrow form may
    // give one; both answer null.
    mode.ChangeW()->dmSize = 40;
    mode.EndChange(false);
    EXPECT_EQ(mode.GetA(nullptr), nullptr) << "no public part to convert";
    EXPECT_EQ(mode.ChangeA(), nullptr);
    // The change begun by ChangeA is still closed, although there was no form to edit.
    mode.EndChange(true);
}

} // namespace
