/*
 * Checks the printer layer end to end against fake printers read from a text description, so no
 * real device takes part. The fixture writes that description into a temporary folder, loads it,
 * installs the result as the back end and opens one printer by name. The tests then follow a
 * print's path: capabilities and default settings, merging a caller's device mode, making a
 * context with its page measures, and passing a document to a queue or a file. What was spooled is
 * read back from the fake's document and record files. The last tests need no fixture: they feed
 * the description parser and the text conversion directly.
 */
#include "host/printing/fake_printers.h"
#include "host/printing/printer.h"
#include "host/text/utf_text.h"

#include "printer_test_support.h"
#include "host/tests/process_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using namespace HostPrinting;
using HostGraphics::DeviceCaps;
using HostGraphics::TDeviceContext;
using PrinterTest::PassDocument;
using PrinterTest::PostScriptPages;
using PrinterTest::TScopedBackEnd;
using ProcessTest::ReadFile;
using ProcessTest::TTempFolder;

// Margins after a media name are left, top, right and bottom in hundredths of a millimetre, and
// `custom` is the least width and length, then the greatest. Device modes and capabilities count
// in tenths, so custom 7620 is expected back as 762. Many expectations below are derived from
// these numbers: a change here means recomputing the paper, merge and device caps tables. The
// second printer exists to be stopped and to refuse jobs, and has neither a PPD nor the default
// mark.
constexpr char kDescription[] = R"(# the printers of the tests
[Office Laser]
default = yes
driver = Fake PostScript
port = usb://fake/laser
location = Room 12
comment = Second floor
reasons = toner-low-warning
colour = no
duplex = yes
resolutions = 300 600
default-resolution = 600
media = iso_a4_210x297mm 420 500 300 700
media = na_letter_8.5x11in 635 635 635 635
media = om_small-photo_100x150mm 0 0 0 0
default-media = iso_a4_210x297mm
sources = auto main manual by-pass-tray
default-source = main
custom = 7620 12700 30480 45720
ppd = laser.ppd

[Closed Printer]
accepting = no
state = stopped
media = na_letter_8.5x11in 635 635 635 635
)";

// Gives each test its own folder, job folder and back end, so checks such as "the job folder is
// empty" or "four entries remain" depend on that test alone.
class PrinterTest : public ::testing::Test {
protected:
    // The order matters: the job folder and both files exist before the description is loaded, and
    // the fake is installed before the printer is opened, because opening looks the name up in the
    // installed back end. The assertions are fatal because the tests use `laser` and `fake`
    // without checking them for null.
    void SetUp() override {
        ASSERT_FALSE(temporary.path.empty());
        jobs = temporary.path + "/jobs";
        ASSERT_TRUE(std::filesystem::create_directory(jobs));
        std::ofstream(temporary.path + "/printers.txt") << kDescription;
        std::ofstream(temporary.path + "/laser.ppd") << "*PPD-Adobe: \"4.3\"\n";
        int32_t line = -1;
        ASSERT_EQ(TFakePrinters::Load(temporary.path + "/printers.txt", jobs, &fake, &line), 0u);
        installed = std::make_unique<TScopedBackEnd>(fake);
        ASSERT_EQ(TPrinter::Open(u"Office Laser", &laser), 0u);
    }

    // A device mode of the laser's defaults with the given changes, followed by private bytes.
    std::vector<uint8_t> ModeWith(uint32_t fields, void (*change)(TDeviceMode*),
                                  const std::vector<uint8_t>& privateBytes = {}) {
        // The block holds the public part directly followed by the private bytes, as the merge
        // expects them. `change` runs after the header fields are set, so a test can override
        // those too. It is a plain function pointer: only lambdas without captures can be given.
        std::vector<uint8_t> block(kDeviceModeSize + privateBytes.size());
        TDeviceMode mode{};
        mode.dmSize = kDeviceModeSize;
        mode.dmDriverExtra = static_cast<uint16_t>(privateBytes.size());
        mode.dmFields = fields;
        change(&mode);
        std::memcpy(block.data(), &mode, sizeof mode);
        std::copy(privateBytes.begin(), privateBytes.end(), block.begin() + kDeviceModeSize);
        return block;
    }

    // Returns a copy of the merged public part and, on request, the whole output block. That block
    // is larger than needed, by one more public part than the input, so a caller comparing private
    // bytes must take an exact range and not run to the block's end. The check is EXPECT because a
    // fatal assertion cannot be used in a function that returns a value.
    TDeviceMode Merged(const std::vector<uint8_t>& given, std::vector<uint8_t>* out = nullptr) {
        std::vector<uint8_t> block(kDeviceModeSize + given.size());
        auto* in = reinterpret_cast<const TDeviceMode*>(given.data());
        EXPECT_EQ(laser->MergeDeviceMode(in, static_cast<int32_t>(given.size()),
                                         reinterpret_cast<TDeviceMode*>(block.data()),
                                         static_cast<int32_t>(block.size())),
                  0u);
        TDeviceMode mode;
        std::memcpy(&mode, block.data(), sizeof mode);
        if (out) *out = block;
        return mode;
    }

    // Members are destroyed in reverse order: the printer goes first, then the installed back end,
    // then this reference to the fake, and the folder last. Keep the folder first, since the files
    // and jobs of the others lie in it.
    TTempFolder temporary;
    std::string jobs;
    std::shared_ptr<TFakePrinters> fake;
    std::unique_ptr<TScopedBackEnd> installed;
    std::unique_ptr<TPrinter> laser;
};

TEST_F(PrinterTest, PrintersAndTheDefaultAreListed) {
    std::vector<std::u16string> names;
    int32_t defaultIndex = -1;
    ASSERT_EQ(ListPrinters(&names, &defaultIndex), 0u);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Office Laser", u"Closed Printer"}));
    EXPECT_EQ(defaultIndex, 0);
    std::u16string name;
    ASSERT_EQ(DefaultPrinterName(&name), 0u);
    EXPECT_EQ(name, u"Office Laser");
    // The string joins the printer's name, a fixed middle part and the port with commas. Without a
    // default printer only the two commas remain, as the next test shows.
    EXPECT_EQ(DefaultPrinterProfileString(), u"Office Laser,vorlano,usb://fake/laser");

    TPrinterInfo info;
    ASSERT_EQ(laser->Info(&info), 0u);
    EXPECT_EQ(info.driverName, u"Fake PostScript");
    EXPECT_EQ(info.location, u"Room 12");
    EXPECT_EQ(info.comment, u"Second floor");
    EXPECT_EQ(info.status, kPrinterStatusTonerLow);
    std::unique_ptr<TPrinter> closed;
    ASSERT_EQ(TPrinter::Open(u"Closed Printer", &closed), 0u);
    ASSERT_EQ(closed->Info(&info), 0u);
    // `state = stopped` and `accepting = no` are reported together as two status bits. Such a
    // printer can still be opened and asked for its information; it is a job that it refuses.
    EXPECT_EQ(info.status, kPrinterStatusPaused | kPrinterStatusNotAvailable);
}

// This back end stands in for the fixture's during the test. It is a local, so it is gone before
// the fixture's own is taken down.
TEST_F(PrinterTest, WithoutADefaultThereIsNoDefaultName) {
    std::ofstream(temporary.path + "/none.txt") << "[Only]\nmedia = iso_a5_148x210mm 0 0 0 0\n";
    std::shared_ptr<TFakePrinters> none;
    int32_t line = 0;
    ASSERT_EQ(TFakePrinters::Load(temporary.path + "/none.txt", jobs, &none, &line), 0u);
    TScopedBackEnd scoped(none);
    std::u16string name;
    EXPECT_EQ(DefaultPrinterName(&name), HostError::kFileNotFound);
    EXPECT_EQ(DefaultPrinterProfileString(), u",,");
}

// A device mode holds a paper's measures as 16-bit tenths of a millimetre, at most 32767. The
// banner is 5000 mm wide, which is 50000 tenths, so it is left out although it is named as the
// default, and A4 takes its place. The greatest custom width, 900000 hundredths or 90000 tenths,
// is cut to INT16_MAX instead of being dropped.
TEST_F(PrinterTest, MediaLargerThanADeviceModeHoldsAreNotOffered) {
    std::ofstream(temporary.path + "/roll.txt")
        << "[Roll]\nmedia = custom_banner_5000x900mm 0 0 0 0\nmedia = iso_a4_210x297mm 0 0 0 0\n"
           "default-media = custom_banner_5000x900mm\ncustom = 1000 1000 900000 900000\n";
    std::shared_ptr<TFakePrinters> roll;
    int32_t line = 0;
    ASSERT_EQ(TFakePrinters::Load(temporary.path + "/roll.txt", jobs, &roll, &line), 0u);
    TScopedBackEnd scoped(roll);
    std::unique_ptr<TPrinter> printer;
    ASSERT_EQ(TPrinter::Open(u"Roll", &printer), 0u);
    ASSERT_EQ(printer->Capabilities().papers.size(), 1u);
    EXPECT_EQ(printer->Capabilities().papers[0].code, 9);
    EXPECT_EQ(printer->Capabilities().maxWidth, INT16_MAX);
    TDeviceMode mode{};
    ASSERT_EQ(printer->DefaultDeviceMode(&mode, sizeof mode), 0u);
    EXPECT_EQ(mode.dmPaperSize, 9);
}

// Whatever a description says, a context keeps the measures of a page: its resolution within
// the layer's bounds and its printable area inside the paper; where no page can be made the
// context is refused with kInvalidParameter.
TEST_F(PrinterTest, ContextsOfAnyDescriptionKeepThePromisesOfAPage) {
    // The third row leaves 10 mm to print on: 210 mm less 100 mm on either side. The user's sizes
    // are squares that take A4's margins: 15 mm less 200 mm leaves nothing and is refused, while
    // 150 mm less 20 mm leaves 130 mm. The last row names no resolution and is expected to get
    // 300.
    const struct {
        const char* description;
        int16_t userWidth; // tenths of a millimetre; 0: the printer's own paper
        uint32_t answer;
        int32_t dpi;
    } cases[] = {
        {"[P]\ndefault-resolution = 6\nmedia = iso_a4_210x297mm 0 0 0 0\n", 0, 0, 72},
        {"[P]\ndefault-resolution = 9600\nmedia = iso_a4_210x297mm 0 0 0 0\n", 0, 0, 2400},
        {"[P]\ndefault-resolution = 71\nmedia = iso_a4_210x297mm 10000 0 10000 0\n", 0, 0, 72},
        // Without papers there is no page to print on.
        {"[P]\ndefault-resolution = 300\n", 0, HostError::kInvalidParameter, 0},
        // A size of the user's own takes the default paper's margins, which leave nothing.
        {"[P]\nmedia = iso_a4_210x297mm 10000 0 10000 0\ncustom = 1000 1000 30000 30000\n", 150,
         HostError::kInvalidParameter, 0},
        {"[P]\nmedia = iso_a4_210x297mm 1000 0 1000 0\ncustom = 1000 1000 30000 30000\n", 1500, 0,
         300},
    };
    for (const auto& c : cases) {
        std::shared_ptr<TFakePrinters> own;
        int32_t line = 0;
        ASSERT_EQ(TFakePrinters::Make(c.description, jobs, jobs, &own, &line), 0u) << c.description;
        TScopedBackEnd scoped(own);
        std::unique_ptr<TPrinter> printer;
        ASSERT_EQ(TPrinter::Open(u"P", &printer), 0u);
        TDeviceMode mode{};
        // Default settings are answered even by the printer without papers; the refusal comes only
        // when a context is made from them.
        ASSERT_EQ(printer->DefaultDeviceMode(&mode, sizeof mode), 0u);
        EXPECT_GE(mode.dmPrintQuality, kLowestResolution) << c.description;
        EXPECT_LE(mode.dmYResolution, kHighestResolution) << c.description;
        if (c.userWidth) {
            // A size of the user's own needs all three: the two field bits, the measures and the
            // user paper code in place of the default paper's code. Other fields keep the
            // printer's defaults.
            mode.dmFields |= kDmPaperWidth | kDmPaperLength;
            mode.dmPaperWidth = mode.dmPaperLength = c.userWidth;
            mode.dmPaperSize = kPaperUser;
        }
        TDeviceContext context;
        ASSERT_EQ(printer->CreateContext(&mode, &context), c.answer) << c.description;
        if (c.answer != 0) {
            // A refused context must not be left half made, with a printer but no page. There are
            // no measures to read from it, so the loop moves on.
            EXPECT_EQ(context.printer, nullptr);
            continue;
        }
        using namespace HostGraphics;
        EXPECT_EQ(DeviceCaps(context, kCapsLogPixelsX), c.dpi) << c.description;
        EXPECT_EQ(DeviceCaps(context, kCapsLogPixelsY), c.dpi) << c.description;
        const int32_t width = DeviceCaps(context, kCapsPhysicalWidth);
        const int32_t height = DeviceCaps(context, kCapsPhysicalHeight);
        EXPECT_GE(DeviceCaps(context, kCapsPhysicalOffsetX), 0);
        EXPECT_GE(DeviceCaps(context, kCapsHorzRes), 1) << c.description;
        // Offset plus printable extent may reach the paper's edge but not pass it, in pixels after
        // rounding.
        EXPECT_LE(DeviceCaps(context, kCapsPhysicalOffsetX) + DeviceCaps(context, kCapsHorzRes),
                  width);
        EXPECT_LE(DeviceCaps(context, kCapsPhysicalOffsetY) + DeviceCaps(context, kCapsVertRes),
                  height);
    }
}

// Measures are in tenths of a millimetre: Letter is 8.5 by 11 inches, 8.5 x 254 = 2159 and 11 x
// 254 = 2794. The photo size has no code of its own and gets the first one for other papers. In
// the same way `by-pass-tray` gets the user bin code, with a readable name made from its keyword.
// Papers and bins keep the description's order, which the indexes rely on.
TEST_F(PrinterTest, PapersTraysAndExtentsComeFromTheMedia) {
    const TPrinterCapabilities& caps = laser->Capabilities();
    ASSERT_EQ(caps.papers.size(), 3u);
    EXPECT_EQ(caps.papers[0].code, 9);
    EXPECT_EQ(caps.papers[0].name, u"A4");
    EXPECT_EQ(caps.papers[0].width, 2100);
    EXPECT_EQ(caps.papers[0].length, 2970);
    EXPECT_EQ(caps.papers[0].left, 420);
    EXPECT_EQ(caps.papers[0].bottom, 700);
    EXPECT_EQ(caps.papers[1].code, 1);
    EXPECT_EQ(caps.papers[1].name, u"Letter");
    EXPECT_EQ(caps.papers[1].width, 2159);
    EXPECT_EQ(caps.papers[1].length, 2794);
    EXPECT_EQ(caps.papers[2].code, kFirstOtherPaper);
    EXPECT_EQ(caps.papers[2].width, 1000);
    ASSERT_EQ(caps.bins.size(), 4u);
    const int16_t codes[] = {kBinAuto, kBinUpper, kBinManual, kBinUser};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(caps.bins[i].code, codes[i]) << i;
    EXPECT_EQ(caps.bins[3].name, u"By pass tray");
    EXPECT_EQ(caps.orientationAngle, 90);
    EXPECT_EQ(caps.minWidth, 762);
    EXPECT_EQ(caps.minLength, 1270);
    EXPECT_EQ(caps.maxWidth, 3048);
    EXPECT_EQ(caps.maxLength, 4572);
    EXPECT_EQ(caps.resolutions, (std::vector<int32_t>{300, 600}));
    EXPECT_FALSE(caps.colour);
    EXPECT_TRUE(caps.duplex);
}

TEST_F(PrinterTest, TheDefaultDeviceModeIsThePrintersSettings) {
    TDeviceMode mode{};
    // A buffer one byte too small is refused outright, not filled in part.
    EXPECT_EQ(laser->DefaultDeviceMode(&mode, kDeviceModeSize - 1), HostError::kInsufficientBuffer);
    ASSERT_EQ(laser->DefaultDeviceMode(&mode, sizeof mode), 0u);
    EXPECT_EQ(DeviceModeName(mode.dmDeviceName), u"Office Laser");
    EXPECT_EQ(mode.dmSize, kDeviceModeSize);
    EXPECT_EQ(mode.dmDriverExtra, 0);
    EXPECT_EQ(mode.dmPaperSize, 9);
    EXPECT_EQ(DeviceModeName(mode.dmFormName), u"A4");
    EXPECT_EQ(mode.dmDefaultSource, kBinUpper);
    EXPECT_EQ(mode.dmPrintQuality, 600);
    EXPECT_EQ(mode.dmColor, kColorMonochrome);
    EXPECT_EQ(mode.dmFields & (kDmScale | kDmColor), 0u); // the program scales; no colour
    EXPECT_NE(mode.dmFields & kDmDuplex, 0u);
}

// A settings dialog that answers as its user would: OK with what `change` wrote, or not.
class TTestSettingsDialog final : public IPrinterSettingsDialog {
public:
    // Notes the number of copies before `change` runs, so `shownCopies` is what the caller's
    // record held and not the edit. `change` runs even when the answer will be a cancel, which
    // lets a test prove that edits made before a cancel are dropped.
    bool Run(uintptr_t, const TPrinter& printer, TDeviceMode* mode) override {
        ++runs;
        shownPrinter = printer.Name();
        shownCopies = mode->dmCopies;
        if (change) change(mode);
        return ok;
    }
    void (*change)(TDeviceMode*) = nullptr;
    bool ok = true;
    int runs = 0;
    std::u16string shownPrinter;
    int16_t shownCopies = 0;
};

TEST_F(PrinterTest, TheSettingsDialogEditsACheckedRecordAndKeepsThePrivateBytes) {
    constexpr int kExtra = 6;
    std::vector<uint8_t> in(kDeviceModeSize + kExtra, 0);
    auto* given = reinterpret_cast<TDeviceMode*>(in.data());
    // Only the public part is filled here, and this sets dmDriverExtra to 0. The count of private
    // bytes therefore has to be written afterwards, or the six bytes behind the record would not
    // belong to it.
    ASSERT_EQ(laser->DefaultDeviceMode(given, kDeviceModeSize), 0u);
    given->dmCopies = 2;
    given->dmDriverExtra = kExtra;
    for (int i = 0; i < kExtra; ++i)
        in[kDeviceModeSize + i] = static_cast<uint8_t>(0xA0 + i);
    std::vector<uint8_t> out(in.size(), 0);
    auto* answer = reinterpret_cast<TDeviceMode*>(out.data());
    const int32_t size = static_cast<int32_t>(in.size());

    EXPECT_EQ(laser->PromptDeviceMode(0, given, size, answer, size), HostError::kCancelled)
        << "without a dialog every prompt is cancelled";

    TTestSettingsDialog dialog;
    IPrinterSettingsDialog* before = SetPrinterSettingsDialog(&dialog);
    dialog.change = [](TDeviceMode* m) {
        m->dmCopies = 5;
        m->dmOrientation = 7;  // no orientation at all: the checked record keeps portrait
        m->dmDriverExtra = 40; // the dialog cannot add private bytes
    };
    ASSERT_EQ(laser->PromptDeviceMode(0, given, size, answer, size), 0u);
    EXPECT_EQ(dialog.shownPrinter, u"Office Laser");
    EXPECT_EQ(dialog.shownCopies, 2) << "the dialog shows the caller's record";
    EXPECT_EQ(answer->dmCopies, 5);
    EXPECT_EQ(answer->dmOrientation, kOrientPortrait);
    EXPECT_EQ(answer->dmDriverExtra, kExtra);
    EXPECT_TRUE(std::equal(in.begin() + kDeviceModeSize, in.end(), out.begin() + kDeviceModeSize));

    // The edits in `change` still happen, but the dialog now answers no. The output is first
    // filled with 0x55 so that any byte written to it would show.
    dialog.ok = false;
    std::vector<uint8_t> untouched(out.size(), 0x55);
    out = untouched;
    // Assigning to a vector invalidates pointers into it, so the pointer is taken again.
    answer = reinterpret_cast<TDeviceMode*>(out.data());
    EXPECT_EQ(laser->PromptDeviceMode(0, given, size, answer, size), HostError::kCancelled);
    EXPECT_EQ(out, untouched) << "a cancel leaves the answer as it was";
    // The output has room for the public part but not for the six private bytes. The dialog would
    // still cancel, so this answer shows that the size error takes precedence over the dialog's.
    EXPECT_EQ(laser->PromptDeviceMode(0, given, size, answer, kDeviceModeSize),
              HostError::kInsufficientBuffer);
    SetPrinterSettingsDialog(before);
}

// One change to a default-free device mode and the public fields expected after the merge. Only
// what `fields` names counts as given. Widths and lengths are in tenths of a millimetre.
struct TMergeCase {
    const char* what;
    uint32_t fields;
    void (*change)(TDeviceMode*);
    int16_t paper, width, length, copies, source, quality, orientation, duplex;
};

// The rule in the table is that a value the printer cannot use falls back to its default and does
// not fail the merge. Copies above the limit are cut to it, but 0 copies become 1. A size given
// without a paper code is matched with a little tolerance: 2159 x 2795 is taken for Letter, and
// the answer carries Letter's exact 2794.
TEST_F(PrinterTest, MergesTakeThePublicFieldsThePrinterCanUse) {
    const TMergeCase cases[] = {
        {"letter, landscape, three copies from the manual feed",
         kDmPaperSize | kDmOrientation | kDmCopies | kDmDefaultSource,
         [](TDeviceMode* m) {
             m->dmPaperSize = 1, m->dmOrientation = kOrientLandscape, m->dmCopies = 3;
             m->dmDefaultSource = kBinManual;
         },
         1, 2159, 2794, 3, kBinManual, 600, kOrientLandscape, kDuplexSimplex},
        {"a paper the printer lacks gives its default", kDmPaperSize,
         [](TDeviceMode* m) { m->dmPaperSize = 8; }, 9, 2100, 2970, 1, kBinUpper, 600,
         kOrientPortrait, kDuplexSimplex},
        {"a size alone finds its paper", kDmPaperWidth | kDmPaperLength,
         [](TDeviceMode* m) { m->dmPaperWidth = 2159, m->dmPaperLength = 2795; }, 1, 2159, 2794, 1,
         kBinUpper, 600, kOrientPortrait, kDuplexSimplex},
        {"a size of the user's own within the limits",
         kDmPaperSize | kDmPaperWidth | kDmPaperLength,
         [](TDeviceMode* m) {
             // 150 x 200 mm lies between the custom limits of 76.2 x 127 mm and 304.8 x 457.2 mm,
             // so it is kept as given.
             m->dmPaperSize = kPaperUser, m->dmPaperWidth = 1500, m->dmPaperLength = 2000;
         },
         kPaperUser, 1500, 2000, 1, kBinUpper, 600, kOrientPortrait, kDuplexSimplex},
        {"a size past the limits gives the default", kDmPaperSize | kDmPaperWidth | kDmPaperLength,
         [](TDeviceMode* m) {
             // 500 mm is past both upper limits. The size is not cut to them: the default paper
             // replaces it.
             m->dmPaperSize = kPaperUser, m->dmPaperWidth = 5000, m->dmPaperLength = 5000;
         },
         9, 2100, 2970, 1, kBinUpper, 600, kOrientPortrait, kDuplexSimplex},
        {"copies are kept within 1 to 9999, bins to the printer's", kDmCopies | kDmDefaultSource,
         [](TDeviceMode* m) { m->dmCopies = 20000, m->dmDefaultSource = 99; }, 9, 2100, 2970,
         kMostCopies, kBinUpper, 600, kOrientPortrait, kDuplexSimplex},
        {"no copies and a bad orientation change nothing", kDmCopies | kDmOrientation,
         [](TDeviceMode* m) { m->dmCopies = 0, m->dmOrientation = 7; }, 9, 2100, 2970, 1, kBinUpper,
         600, kOrientPortrait, kDuplexSimplex},
        {"a resolution and duplex", kDmPrintQuality | kDmDuplex,
         [](TDeviceMode* m) { m->dmPrintQuality = 300, m->dmDuplex = kDuplexVertical; }, 9, 2100,
         2970, 1, kBinUpper, 300, kOrientPortrait, kDuplexVertical},
        {"a draft quality keeps the printer's resolution", kDmPrintQuality,
         [](TDeviceMode* m) { m->dmPrintQuality = -3; }, 9, 2100, 2970, 1, kBinUpper, 600,
         kOrientPortrait, kDuplexSimplex},
        {"fields not named are not taken", 0,
         [](TDeviceMode* m) { m->dmPaperSize = 1, m->dmCopies = 5; }, 9, 2100, 2970, 1, kBinUpper,
         600, kOrientPortrait, kDuplexSimplex},
    };
    for (const TMergeCase& c : cases) {
        const TDeviceMode m = Merged(ModeWith(c.fields, c.change));
        EXPECT_EQ(m.dmPaperSize, c.paper) << c.what;
        EXPECT_EQ(m.dmPaperWidth, c.width) << c.what;
        EXPECT_EQ(m.dmPaperLength, c.length) << c.what;
        EXPECT_EQ(m.dmCopies, c.copies) << c.what;
        EXPECT_EQ(m.dmDefaultSource, c.source) << c.what;
        EXPECT_EQ(m.dmPrintQuality, c.quality) << c.what;
        EXPECT_EQ(m.dmOrientation, c.orientation) << c.what;
        EXPECT_EQ(m.dmDuplex, c.duplex) << c.what;
        // ModeWith leaves the device name empty, so the name found here was put in by the merge.
        EXPECT_EQ(DeviceModeName(m.dmDeviceName), u"Office Laser") << c.what;
    }
}

TEST_F(PrinterTest, UnknownPrivateBytesSurviveARoundTrip) {
    // The pattern runs from 1 to 253 (36 x 7 + 1) without wrapping, so the 37 values all differ
    // and none is 0. Bytes that were shifted, swapped or cleared would show.
    std::vector<uint8_t> privateBytes(37);
    for (size_t i = 0; i < privateBytes.size(); ++i)
        privateBytes[i] = static_cast<uint8_t>(i * 7 + 1);
    std::vector<uint8_t> block = ModeWith(
        kDmScale | kDmColor | kDmCollate | kDmCopies,
        [](TDeviceMode* m) {
            m->dmScale = 50, m->dmColor = kColorColor;
            m->dmCollate = kCollateTrue, m->dmCopies = 2;
        },
        privateBytes);
    // Through the driver twice, the second time in place.
    std::vector<uint8_t> once;
    Merged(block, &once);
    auto* mode = reinterpret_cast<TDeviceMode*>(once.data());
    // Input and output are the same block, so the merge must not overwrite a field or a private
    // byte that it has yet to read.
    ASSERT_EQ(laser->MergeDeviceMode(mode, static_cast<int32_t>(once.size()), mode,
                                     static_cast<int32_t>(once.size())),
              0u);
    EXPECT_EQ(mode->dmDriverExtra, privateBytes.size());
    EXPECT_EQ(
        std::vector<uint8_t>(once.begin() + kDeviceModeSize, once.begin() + kDeviceModeSize + 37),
        privateBytes);
    EXPECT_EQ(mode->dmCollate, kCollateTrue);
    EXPECT_EQ(mode->dmCopies, 2);
    // Scale and colour are requests this printer does not take: their field bits are cleared and
    // the values reset to 100 and monochrome. Collation and copies come through both merges
    // unchanged.
    EXPECT_EQ(mode->dmScale, 100);
    EXPECT_EQ(mode->dmFields & (kDmScale | kDmColor), 0u);
    EXPECT_EQ(mode->dmColor, kColorMonochrome);
}

TEST_F(PrinterTest, ShortAndFaultyDeviceModesAreCheckedBeforeUse) {
    std::vector<uint8_t> block = ModeWith(kDmPaperSize, [](TDeviceMode* m) { m->dmPaperSize = 1; });
    auto* mode = reinterpret_cast<TDeviceMode*>(block.data());
    TDeviceMode out{};
    // An older, shorter public part (through dmCollate) is read as far as it goes.
    mode->dmSize = offsetof(TDeviceMode, dmFormName);
    // The size passed is that of the short part, so nothing past it may be read. The answer is
    // still a full-size record.
    ASSERT_EQ(laser->MergeDeviceMode(mode, mode->dmSize, &out, sizeof out), 0u);
    EXPECT_EQ(out.dmPaperSize, 1);
    EXPECT_EQ(out.dmSize, kDeviceModeSize);
    mode->dmSize = 60;
    EXPECT_EQ(laser->MergeDeviceMode(mode, kDeviceModeSize, &out, sizeof out),
              HostError::kInvalidParameter);
    // The size is put right again before the next fault, so that each refusal has one cause.
    mode->dmSize = kDeviceModeSize;
    mode->dmDriverExtra = 500; // more private bytes than the block holds
    EXPECT_EQ(laser->MergeDeviceMode(mode, kDeviceModeSize, &out, sizeof out),
              HostError::kInvalidParameter);
    mode->dmDriverExtra = 0;
    EXPECT_EQ(laser->MergeDeviceMode(mode, kDeviceModeSize, &out, 100),
              HostError::kInsufficientBuffer);
    // A merge needs a record to start from. Making a context is different: there a null device
    // mode stands for the printer's defaults.
    EXPECT_EQ(laser->MergeDeviceMode(nullptr, 0, &out, sizeof out), HostError::kInvalidParameter);
}

// A page choice and the measures expected for it, in pixels at the given resolution.
struct TCapsCase {
    int16_t paper;
    int16_t orientation;
    int16_t dpi;
    int32_t physicalWidth, physicalHeight, offsetX, offsetY, horzRes, vertRes;
};

// Paper and margins are each rounded to whole pixels and the printable extent is their difference.
// For A4 at 600 dpi the height is 7016, the top margin 118 and the bottom one 165, which gives
// 6733; converting the remaining 285 mm in one go would give 6732. In landscape at 300 dpi the
// bottom margin, 83, becomes the left one, and the portrait left, 50, the top one: 3508 - 83 - 59
// = 3366.
TEST_F(PrinterTest, DeviceCapsFollowPaperMarginsAndResolution) {
    // A4 margins: left 4.2 mm, top 5 mm, right 3 mm, bottom 7 mm; landscape turns the page a
    // quarter counter-clockwise, so its left margin is the portrait bottom one.
    const TCapsCase cases[] = {
        {9, kOrientPortrait, 300, 2480, 3508, 50, 59, 2395, 3366},
        {9, kOrientPortrait, 600, 4961, 7016, 99, 118, 4791, 6733},
        {9, kOrientLandscape, 300, 3508, 2480, 83, 50, 3366, 2395},
        {1, kOrientPortrait, 300, 2550, 3300, 75, 75, 2400, 3150},
        {1, kOrientPortrait, 600, 5100, 6600, 150, 150, 4800, 6300},
        {1, kOrientLandscape, 600, 6600, 5100, 150, 150, 6300, 4800},
    };
    for (const TCapsCase& c : cases) {
        // ModeWith takes a plain function pointer, so the lambda cannot capture the case. A static
        // can be used in it without a capture.
        static TCapsCase current;
        current = c;
        const std::vector<uint8_t> block =
            ModeWith(kDmPaperSize | kDmOrientation | kDmPrintQuality, [](TDeviceMode* m) {
                m->dmPaperSize = current.paper, m->dmOrientation = current.orientation;
                m->dmPrintQuality = current.dpi;
            });
        TDeviceContext context;
        ASSERT_EQ(
            laser->CreateContext(reinterpret_cast<const TDeviceMode*>(block.data()), &context), 0u);
        const std::string what = std::to_string(c.paper) + "/" + std::to_string(c.orientation) +
                                 "/" + std::to_string(c.dpi);
        EXPECT_EQ(DeviceCaps(context, HostGraphics::kCapsLogPixelsX), c.dpi) << what;
        EXPECT_EQ(DeviceCaps(context, HostGraphics::kCapsLogPixelsY), c.dpi) << what;
        EXPECT_EQ(DeviceCaps(context, HostGraphics::kCapsPhysicalWidth), c.physicalWidth) << what;
        EXPECT_EQ(DeviceCaps(context, HostGraphics::kCapsPhysicalHeight), c.physicalHeight) << what;
        EXPECT_EQ(DeviceCaps(context, HostGraphics::kCapsPhysicalOffsetX), c.offsetX) << what;
        EXPECT_EQ(DeviceCaps(context, HostGraphics::kCapsPhysicalOffsetY), c.offsetY) << what;
        EXPECT_EQ(DeviceCaps(context, HostGraphics::kCapsHorzRes), c.horzRes) << what;
        EXPECT_EQ(DeviceCaps(context, HostGraphics::kCapsVertRes), c.vertRes) << what;
        EXPECT_TRUE(PassThroughSupported(context));
        EXPECT_EQ(context.surface, nullptr);
    }
}

// The counterpart of a printer's context: with a surface set, the page is the whole bitmap,
// without margins. An index that is not known answers 0. Such a context takes no pass-through
// data, and starting a document on it is an error.
TEST_F(PrinterTest, AContextOverASurfaceAnswersTheSurfacesMeasures) {
    TDeviceContext context;
    HostGraphics::TGraphicsStatus status{};
    context.surface =
        HostGraphics::TBitmap::Create(40, 30, HostGraphics::kPixelFormat32bppRGB, &status);
    ASSERT_NE(context.surface, nullptr);
    EXPECT_EQ(DeviceCaps(context, HostGraphics::kCapsHorzRes), 40);
    EXPECT_EQ(DeviceCaps(context, HostGraphics::kCapsPhysicalHeight), 30);
    EXPECT_EQ(DeviceCaps(context, HostGraphics::kCapsPhysicalOffsetX), 0);
    EXPECT_GT(DeviceCaps(context, HostGraphics::kCapsLogPixelsX), 0);
    EXPECT_EQ(DeviceCaps(context, 12345), 0);
    int32_t number = 0;
    EXPECT_FALSE(PassThroughSupported(context));
    EXPECT_EQ(StartDocument(context, u"x", nullptr, &number), HostError::kInvalidHandle);
}

TEST_F(PrinterTest, AJobOfSeveralPagesSpoolsExactlyTheBytesWritten) {
    TDeviceContext context;
    ASSERT_EQ(laser->CreateContext(nullptr, &context), 0u);
    // Quotes, shell characters and a letter outside ASCII must reach the job's record as they are,
    // only converted to UTF-8.
    const std::u16string title = u"Report \"Q3\"; $(rm -rf ~) & `id` \u00e9";
    int32_t number = 0;
    ASSERT_EQ(StartDocument(context, title, nullptr, &number), 0u);
    EXPECT_GT(number, 0);
    const std::string document = PostScriptPages(3);
    ASSERT_EQ(PassDocument(context, document, 97), 0u);
    ASSERT_EQ(EndDocument(context), 0u);
    EXPECT_EQ(ReadFile(fake->DocumentPath(number)), document);
    const std::string record = ReadFile(fake->RecordPath(number));
    EXPECT_NE(record.find("title: " + HostText::Utf16ToUtf8(title) + "\n"), std::string::npos);
    // The null device mode gave the defaults, and they are sent under the description's own media
    // and tray names, not as device mode codes.
    EXPECT_NE(record.find("option: media=iso_a4_210x297mm\n"), std::string::npos);
    EXPECT_NE(record.find("option: media-source=main\n"), std::string::npos);
    EXPECT_NE(record.find("state: completed\n"), std::string::npos);
    TJobState state{};
    ASSERT_EQ(laser->JobState(number, &state), 0u);
    EXPECT_EQ(state, TJobState::kCompleted);
}

TEST_F(PrinterTest, AJobCancelledBetweenPiecesEndsCancelled) {
    TDeviceContext context;
    ASSERT_EQ(laser->CreateContext(nullptr, &context), 0u);
    int checks = 0;
    ASSERT_EQ(SetAbortCheck(context,
                            [&](int32_t code) {
                                EXPECT_EQ(code, kAbortCheckSpooling);
                                // The first two checks answer yes (1 < 3, 2 < 3) and the third
                                // answers no, so the cancel falls in the middle of the document
                                // and not at its start.
                                return ++checks < 3;
                            }),
              0u);
    int32_t number = 0;
    ASSERT_EQ(StartDocument(context, u"Cancelled", nullptr, &number), 0u);
    EXPECT_EQ(PassDocument(context, PostScriptPages(4), 50), HostError::kPrintCancelled);
    // The cancel sticks: later calls on the document get the same error until it is aborted, and
    // the abort itself succeeds.
    EXPECT_EQ(StartPage(context), HostError::kPrintCancelled);
    EXPECT_EQ(AbortDocument(context), 0u);
    TJobState state{};
    ASSERT_EQ(laser->JobState(number, &state), 0u);
    EXPECT_EQ(state, TJobState::kCanceled);
    EXPECT_NE(ReadFile(fake->RecordPath(number)).find("state: canceled\n"), std::string::npos);
}

// The inner block ends the context's life with the document still open. The job number is kept
// outside it, so that the job can be asked for its state afterwards.
TEST_F(PrinterTest, ADocumentLeftOpenIsCancelledWithItsContext) {
    int32_t number = 0;
    {
        TDeviceContext context;
        ASSERT_EQ(laser->CreateContext(nullptr, &context), 0u);
        ASSERT_EQ(StartDocument(context, u"Left open", nullptr, &number), 0u);
        ASSERT_EQ(PassDocument(context, "%!PS\n", 10), 0u);
    }
    TJobState state{};
    ASSERT_EQ(laser->JobState(number, &state), 0u);
    EXPECT_EQ(state, TJobState::kCanceled);
}

TEST_F(PrinterTest, PrintToFileWritesTheFileAndNothingReachesAQueue) {
    const std::string path = temporary.path + "/out put;$(id).ps";
    const std::u16string path16 = HostText::Utf8ToUtf16(path);
    const std::string document = PostScriptPages(2);
    // The aborted run has to come first: both runs check that the file is absent until the
    // document ends, and the finished one leaves it behind.
    for (bool finish : {false, true}) {
        TDeviceContext context;
        ASSERT_EQ(laser->CreateContext(nullptr, &context), 0u);
        int32_t number = 0;
        ASSERT_EQ(StartDocument(context, u"To a file", &path16, &number), 0u);
        EXPECT_GT(number, 0);
        // A context holds one open document. The refused second start does not disturb the first,
        // which goes on to take its data.
        EXPECT_EQ(StartDocument(context, u"Again", nullptr, &number), HostError::kInvalidParameter);
        ASSERT_EQ(PassDocument(context, document, 64), 0u);
        EXPECT_FALSE(std::filesystem::exists(path)); // whole or not at all
        ASSERT_EQ(finish ? EndDocument(context) : AbortDocument(context), 0u);
        EXPECT_EQ(std::filesystem::exists(path), finish);
    }
    EXPECT_EQ(ReadFile(path), document);
    EXPECT_TRUE(std::filesystem::is_empty(jobs));
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(temporary.path))
        ++files;
    EXPECT_EQ(files, 4u); // printers.txt, laser.ppd, jobs and the output: no leftovers
}

TEST_F(PrinterTest, APrintedFileGetsTheMaskedModeOrTheModeOfTheFileItReplaces) {
    const std::string path = temporary.path + "/shared.ps";
    const std::u16string path16 = HostText::Utf8ToUtf16(path);
    // Prints to the same path on each call, first making the file and then replacing it. A fatal
    // assertion in here leaves only this lambda, not the test.
    const auto print = [&] {
        TDeviceContext context;
        ASSERT_EQ(laser->CreateContext(nullptr, &context), 0u);
        int32_t number = 0;
        ASSERT_EQ(StartDocument(context, u"Shared", &path16, &number), 0u);
        ASSERT_EQ(PassDocument(context, PostScriptPages(1), 64), 0u);
        ASSERT_EQ(EndDocument(context), 0u);
    };
    const auto mode = [&] {
        struct stat st;
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st.st_mode & 07777;
    };
    {
        // The mask is the process's: given back however the printing ends.
        struct TMask {
            mode_t saved = ::umask(027);
            ~TMask() { ::umask(saved); }
        } mask;
        print();
    }
    // A new file asks for 0666, and the mask 027 takes away the group's write bit and all rights
    // of others, which leaves 0640. The next mode, 0604, is chosen to differ from it, so the
    // second check cannot pass on the first result.
    EXPECT_EQ(mode(), 0640u) << "a new file as readable as the mask lets any new file be";
    ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
    print();
    EXPECT_EQ(mode(), 0604u) << "a file printed over keeps its mode";
}

TEST_F(PrinterTest, UnknownPrintersRefusedJobsAndBadRecordsGiveErrors) {
    std::unique_ptr<TPrinter> printer;
    EXPECT_EQ(TPrinter::Open(u"No Such Printer", &printer), HostError::kInvalidPrinterName);
    EXPECT_EQ(TPrinter::Open(u"", &printer), HostError::kInvalidPrinterName);
    EXPECT_EQ(printer, nullptr);

    ASSERT_EQ(TPrinter::Open(u"Closed Printer", &printer), 0u);
    TDeviceContext context;
    // A printer that takes no jobs still gives a context, so a program can lay out pages for it.
    // The refusal comes when a document is started, and then the job number stays 0 and nothing is
    // spooled.
    ASSERT_EQ(printer->CreateContext(nullptr, &context), 0u);
    int32_t number = 0;
    EXPECT_EQ(StartDocument(context, u"Refused", nullptr, &number),
              HostError::kInvalidPrinterState);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(EndDocument(context), HostError::kInvalidParameter);
    EXPECT_TRUE(std::filesystem::is_empty(jobs));

    ASSERT_EQ(laser->CreateContext(nullptr, &context), 0u);
    ASSERT_EQ(StartDocument(context, u"Records", nullptr, &number), 0u);
    // A pass-through record starts with its length in two bytes, low byte first, followed by the
    // data. A single byte is too short even for the length. A length of 0 is valid and writes
    // nothing.
    const uint8_t lying[] = {10, 0, 'a', 'b'}; // says ten bytes, holds two
    EXPECT_EQ(PassThrough(context, lying, sizeof lying), HostError::kInvalidParameter);
    EXPECT_EQ(PassThrough(context, lying, 1), HostError::kInvalidParameter);
    const uint8_t empty[] = {0, 0};
    EXPECT_EQ(PassThrough(context, empty, sizeof empty), 0u);
    ASSERT_EQ(EndDocument(context), 0u);
    // The document stays usable after the refused records, and none of their bytes got into it.
    EXPECT_EQ(ReadFile(fake->DocumentPath(number)), "");
}

TEST_F(PrinterTest, TheDriverDataFileIsThePrintersPpd) {
    std::u16string path;
    ASSERT_EQ(laser->DriverDataFile(&path), 0u);
    // A relative PPD name is resolved against the description's own folder.
    EXPECT_EQ(path, HostText::Utf8ToUtf16(temporary.path + "/laser.ppd"));
    std::unique_ptr<TPrinter> closed;
    ASSERT_EQ(TPrinter::Open(u"Closed Printer", &closed), 0u);
    EXPECT_EQ(closed->DriverDataFile(&path), HostError::kFileNotFound);
}

TEST(PrinterDescriptionTest, FaultsAreRefusedWithTheirLine) {
    const struct {
        const char* text;
        int32_t line;
    } cases[] = {
        {"driver = before any printer\n", 1},
        {"[A]\n# fine\nunknown-key = 1\n", 3},
        {"[A]\n[A]\n", 2},
        {"[A\n", 1},
        {"[]\n", 1},
        {"[A]\nmedia = iso_a4_210x297mm 1 2 3\n", 2},
        {"[A]\nmedia = no-such-size 0 0 0 0\n", 2},
        {"[A]\nmedia = iso_a4_210x297mm -1 0 0 0\n", 2},
        {"[A]\nmedia = iso_a4_210x297mm 15000 0 15000 0\n", 2},
        {"[A]\nmedia = iso_a4_210x297mm 0 0 0 0\nmedia = iso_a4_210x297mm 0 0 0 0\n", 3},
        {"[A]\nresolutions = 300 lots\n", 2},
        {"[A]\nresolutions = 99999\n", 2},
        {"[A]\ncustom = 10 10 5 5\n", 2},
        {"[A]\ncustom = 10 10 20\n", 2},
        {"[A]\naccepting = perhaps\n", 2},
        {"[A]\nstate = asleep\n", 2},
        {"[A]\ncomment = bell\a\n", 2},
        {"[A]\nno equals sign\n", 2},
    };
    for (const auto& c : cases) {
        std::vector<TFakePrinter> printers;
        int32_t line = 0;
        EXPECT_EQ(ParsePrinterDescription(c.text, "/tmp", &printers, &line),
                  HostError::kInvalidData)
            << c.text;
        EXPECT_EQ(line, c.line) << c.text;
    }
    // The value alone has the greatest length allowed, so the key in front of it takes the line
    // past the limit.
    std::string longLine = "[A]\ncomment = " + std::string(kLongestDescriptionLine, 'x') + "\n";
    std::vector<TFakePrinter> printers;
    int32_t line = 0;
    EXPECT_EQ(ParsePrinterDescription(longLine, "/tmp", &printers, &line), HostError::kInvalidData);
    std::string many;
    // The loop runs to the limit inclusive, which makes one printer too many.
    for (size_t i = 0; i <= kMostFakePrinters; ++i)
        many += "[P" + std::to_string(i) + "]\n";
    EXPECT_EQ(ParsePrinterDescription(many, "/tmp", &printers, &line), HostError::kInvalidData);
    // CR LF line ends are accepted, and the carriage return does not end up in the path. The list
    // then holds just this printer, with nothing left from the refused parses before it.
    EXPECT_EQ(ParsePrinterDescription("[A]\r\nppd = a.ppd\r\n", "/d", &printers, &line), 0u);
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].ppd, "/d/a.ppd");
}

// The last character of the text lies beyond U+FFFF, so the round trip also covers a surrogate
// pair. A lead byte cut off at the end gives one U+FFFD, while in the two malformed three-byte
// sequences each byte gives its own. In the other direction a lone surrogate becomes EF BF BD,
// which is U+FFFD in UTF-8.
TEST(PrinterTextTest, Utf8AndUtf16RoundTripAndMalformedTextIsReplaced) {
    const std::u16string text = u"Dr\u00fccker \u20ac \U0001F5A8";
    EXPECT_EQ(HostText::Utf8ToUtf16(HostText::Utf16ToUtf8(text)), text);
    EXPECT_EQ(HostText::Utf8ToUtf16("a\xC3"), u"a\uFFFD");
    EXPECT_EQ(HostText::Utf8ToUtf16("\xE0\x80\x80"), u"\uFFFD\uFFFD\uFFFD"); // overlong
    EXPECT_EQ(HostText::Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD"); // a surrogate
    EXPECT_EQ(HostText::Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

} // namespace
