// The printer-side print driver: the choice of a document's printer, the default printer read
// afresh after it changed, whether it takes PostScript, and the print defaults.
#include "print/tests/win/win_print_fixture.h"

#include "core/collections/default_value.h"
#include "runtime/hooks/application_files.h"

#include <string>

namespace {

// Runs a call that may throw and turns the outcome into a number the tests can compare: 0 when
// nothing was thrown, the error code of a CErrorException, and -1 for another kind of CException.
// The code is read before the exception is released. The tests use it after changing the fake
// printers, to see which error the driver gives when no default printer is left.
int32_t DriverTestErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (CException* e) {
        const int32_t code =
            e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
        e->Release();
        return code;
    }
    return 0;
}

TEST_F(WinPrintTest, TheDocumentsPrinterIsChosenByNameThenByDriver) {
    // The rows go from the strongest match to the weakest. An existing name wins even with a
    // different driver; a name that is gone falls back to a printer of the stored driver, then to
    // the default. Office Laser is both the default and the first with its driver, so there the
    // result code tells the cases apart.
    const struct {
        const char* driverName;
        const char* printerName;
        int32_t result;
        const char* chosen;
    } cases[] = {
        {"Another Driver", "Hall Laser", kSelectNamedPrinter, "Hall Laser"},
        {"Fake PostScript", "Gone Printer", kSelectSameDriver, "Office Laser"},
        {"Photo Inkjet", "Gone Printer", kSelectOtherPrinter, "Office Laser"},
        {nullptr, "Gone Printer", kSelectOtherPrinter, "Office Laser"},
        {"Fake PostScript", nullptr, kSelectNoName, "Office Laser"},
        {"Fake PostScript", "", kSelectNoName, "Office Laser"},
    };
    for (const auto& c : cases) {
        TSafeObjPtr held(new TStoredSettings);
        auto* document = static_cast<TStoredSettings*>(held.Get());
        // A null in the table leaves the property out, and the document refuses to answer for it.
        // An empty string is stored and answered, and the last two rows show that both count as no
        // name.
        if (c.driverName) document->texts[kPropDriverName] = c.driverName;
        if (c.printerName) document->texts[kPropPrinterName] = c.printerName;
        // A new cache per case, so no printer chosen for an earlier row is left in it.
        TWinPrinterCache cache;
        EXPECT_EQ(driver->SelectPrinter(document, &cache), c.result) << c.printerName;
        EXPECT_EQ(cache.PrinterName().ToUTF8(), c.chosen);
        EXPECT_NE(cache.OpenPrinter(), nullptr);
    }
    TWinPrinterCache cache;
    // No document at all is treated like one without a printer name.
    EXPECT_EQ(driver->SelectPrinter(nullptr, &cache), kSelectNoName);
}

TEST_F(WinPrintTest, ADocumentsStoredSettingsComeWithItsPrinter) {
    // The document keeps all its settings and names a printer of the same driver.
    TWinPrinterCache laser;
    const CStr hall("Hall Laser");
    // The device mode is built from Hall Laser, a printer other than the one the document ends up
    // with, so its device name has to change on the way.
    laser.SetNames(nullptr, &hall);
    TDevMode storedMode;
    storedMode.GetDefault(&laser);
    // Copies stand for the settings outside the page and the paper for those of the page; the flag
    // in the loop below decides which survive.
    storedMode.ChangeW()->dmCopies = 4;
    storedMode.ChangeW()->dmPaperSize = 11; // A5
    storedMode.EndChange(false);
    TSafeObjPtr held(new TStoredSettings);
    auto* document = static_cast<TStoredSettings*>(held.Get());
    document->texts[kPropDriverName] = "Fake PostScript";
    document->texts[kPropPrinterName] = "Gone Printer";
    document->blocks[kPropDevMode] = {
        kTypeDevModeBlock,
        std::vector<uint8_t>(storedMode.WideBytes(), storedMode.WideBytes() + storedMode.SizeW())};
    // The flag false keeps the whole stored device mode, true only its page fields.
    for (const bool pageOnly : {false, true}) {
        document->scalars[kPropPageSettingsOnly] = {kTypeBoolean, pageOnly ? 1u : 0u};
        TWinPrinterCache cache;
        TDevMode mode;
        EXPECT_TRUE(cache.SetupFromDocument(document, driver, &mode));
        EXPECT_EQ(cache.PrinterName().ToUTF8(), "Office Laser");
        ASSERT_TRUE(mode.Valid());
        // The stored bytes name Hall Laser, yet the result must carry the name of the printer
        // really chosen.
        EXPECT_EQ(HostPrinting::DeviceModeName(mode.Wide()->dmDeviceName),
                  std::u16string(u"Office Laser"));
        // Office Laser lists no A5, but the stored paper is still there at this stage. Fitting it
        // to the printer's papers is done by the job's AdjustDevMode.
        EXPECT_EQ(mode.Wide()->dmPaperSize, 11);
        EXPECT_EQ(mode.Wide()->dmCopies, pageOnly ? 1 : 4) << "copies are not a page field";
    }
}

TEST_F(WinPrintTest, ALongDefaultPrinterNameIsReadWhole) {
    // With 600 characters a name cut at some shorter buffer length would fail the comparison.
    const std::string name(600, 'n');
    LoadPrinters("[" + name + "]\ndefault = yes\nmedia = iso_a4_210x297mm 0 0 0 0\n");
    CStr out;
    driver->GetDefaultPrinterName(&out);
    EXPECT_EQ(out.ToUTF8(), name);

    // There is a printer here but none is marked as default, and that is enough for the error. The
    // same code comes from SelectPrinter, because without a document it depends on the default.
    LoadPrinters("[Nobody's Default]\nmedia = iso_a4_210x297mm 0 0 0 0\n");
    EXPECT_EQ(DriverTestErrorOf([&] { driver->GetDefaultPrinterName(&out); }),
              kStatusNoUsablePrinter);
    TWinPrinterCache cache;
    EXPECT_EQ(DriverTestErrorOf([&] { driver->SelectPrinter(nullptr, &cache); }),
              kStatusNoUsablePrinter);
}

TEST_F(WinPrintTest, ThePageInformationReadsTheNewDefaultAfterItChanged) {
    TPaperInfo info;
    driver->GetPageInfo(&info);
    // These are the whole points of the A4 row the fixture added to the paper table.
    EXPECT_EQ(info.paperSize, TPoint(595 * kPt, 842 * kPt));
    // Replacing the printers does not by itself reach the driver. The next check still sees A4,
    // and Letter appears only after DefaultPrinterChanged.
    LoadPrinters("[Letter Printer]\ndefault = yes\nmedia = na_letter_8.5x11in 0 0 0 0\n");
    driver->GetPageInfo(&info);
    EXPECT_EQ(info.paperSize, TPoint(595 * kPt, 842 * kPt)) << "the default is kept";
    driver->DefaultPrinterChanged();
    driver->GetPageInfo(&info);
    EXPECT_EQ(info.paperSize, TPoint(612 * kPt, 792 * kPt));
    EXPECT_EQ(driver->DefaultPrinter().PrinterName().ToUTF8(), "Letter Printer");

    // Without printers the program's own default paper answers.
    LoadPrinters("");
    driver->DefaultPrinterChanged();
    // Cleared so that the Letter size from the last reading cannot satisfy the check below.
    info = TPaperInfo();
    driver->GetPageInfo(&info);
    EXPECT_GT(info.paperSize.x, 0);
    // Having no printer is not an error on this path: the cache is simply left without a name.
    EXPECT_TRUE(driver->DefaultPrinter().PrinterName().IsEmpty());
}

TEST_F(WinPrintTest, TheDriverTellsWhetherTheDefaultPrinterTakesPostScript) {
    TValue answer;
    // Without a place for the answer the call only tells whether the property is available.
    EXPECT_EQ(driver->GetProperty(kPropTakesPostScript, nullptr, nullptr, false), 0);
    ASSERT_EQ(driver->GetProperty(kPropTakesPostScript, &answer, nullptr, false), 0);
    // Office Laser's description says nothing about PostScript, so a fake printer takes it unless
    // told "postscript = no", as the next one is.
    EXPECT_EQ(answer.GetInt32(), kPostScriptYes);
    LoadPrinters("[Raster]\ndefault = yes\npostscript = no\nmedia = iso_a4_210x297mm 0 0 0 0\n");
    driver->DefaultPrinterChanged();
    // The value is emptied before it receives another answer.
    answer.Dispose();
    ASSERT_EQ(driver->GetProperty(kPropTakesPostScript, &answer, nullptr, false), 0);
    EXPECT_EQ(answer.GetInt32(), kPostScriptNo);
}

TEST_F(WinPrintTest, TheDriverRegistersThePrintDefaultsItOwns) {
    TValue value;
    // The test registers nothing itself: the defaults must be in the table once the fixture has
    // made the driver.
    ASSERT_TRUE(gPrintDefaults.GetDefault(kPropPageSettingsOnly, &value));
    EXPECT_TRUE(value.GetBoolean());
    value.Dispose();
    ASSERT_TRUE(gPrintDefaults.GetDefault(0x868BA, &value));
    EXPECT_EQ(value.GetInt32(), 9999);
    // Here only the presence of an entry is checked, not a value.
    EXPECT_NE(gPrintDefaults.FindDefault(kPropDevMode), nullptr);
}

} // namespace
