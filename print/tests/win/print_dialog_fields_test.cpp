// The print dialog's and the page setup's values: read from the job (or the page-setup handler),
// and only what the user changed set back, with values out of range refused before anything
// changes.
#include "print/tests/win/win_print_fixture.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "print/loops/page_loop.h"
#include "print/win/print_dialog_fields.h"
#include "print/win/win_page_setup_handler.h"
#include "print/win/win_print_job.h"
#include "print/loops/spot_sep_loop.h"
#include "print/job/print_job.h"
#include "runtime/application/application.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// The phase that JobBeforeDialog hands to all three set-up calls, so that they agree on the stage
// the job has reached.
constexpr uint16_t kBeforeDialog = 1;

// Runs f and answers whether it threw a CException. Which error it was is not looked at, so every
// CException counts as a refusal; an exception of another type passes through and fails the test.
bool Refused(const std::function<void()>& f) {
    try {
        f();
    } catch (CException* e) {
        // The exception arrives as a counted pointer, so catching it means giving its reference
        // back.
        e->Release();
        return true;
    }
    return false;
}

class PrintDialogFieldsTest : public WinPrintTest {
protected:
    void SetUp() override {
        WinPrintTest::SetUp();
        // Made only when no application exists yet. The member stays null otherwise, so TearDown
        // releases only an application that this fixture created.
        if (!gApplication) application = new CApplication;
        // With no range chosen, these are the page numbers the dialog shows: 1 to 5.
        handler->firstPage = 1;
        handler->lastPage = 5;
    }
    // The order matters. A setup still holding its print handler is hidden first, while window and
    // handler exist; releasing the window then lets go of the setup in its aggregate; the
    // application goes after both, because the setup is registered with it while it lives. The
    // null checks are for the tests that open no window.
    void TearDown() override {
        if (setup && setup->PrintHandler()) setup->ViewShown(false);
        setup = nullptr;
        if (window) window->Release();
        if (application) application->Release();
        WinPrintTest::TearDown();
    }
    // A job set up as before the print dialog, as the print run has it when it asks.
    CWinPrintJob* JobBeforeDialog() {
        // The tests use the returned job without releasing it; it stays the base fixture's.
        CWinPrintJob* made = MakeJob();
        made->Initialize(kBeforeDialog);
        made->HandleSetup(kBeforeDialog);
        made->SortLoops(kBeforeDialog);
        return made;
    }
    // Opens the page setup on the fixture's handler. The target has to be set before
    // ViewShown(true), because showing is when the setup takes its print handler from the window's
    // target. The pointer returned is borrowed and lasts only as long as the window.
    CWinPageSetupHandler* ShownSetup() {
        window = new CWindow(nullptr, 0);
        window->SetTarget(handler, nullptr);
        setup = new CWinPageSetupHandler(nullptr, window);
        setup->Release(); // the creation reference counts on the window's aggregate
        setup->ViewShown(true);
        return setup;
    }
    // Counts the entries for one tag in the handler's log, so a property written twice gives 2.
    // Tests clear the log first when only later writes should count.
    int32_t Written(uint32_t tag) const {
        return static_cast<int32_t>(
            std::count(handler->written.begin(), handler->written.end(), tag));
    }

    CApplication* application = nullptr;
    CWindow* window = nullptr;
    CWinPageSetupHandler* setup = nullptr;
};

TEST_F(PrintDialogFieldsTest, TheDialogShowsTheJobsPrinterCopiesAndAllPages) {
    CWinPrintJob* made = JobBeforeDialog();
    TPrintDialogFields fields;
    ReadPrintDialogFields(made, &fields);
    // The list and the place are checked with ASSERT so that a failure ends the test before the
    // lookup below. Places count from 1: printer 1 is element 0.
    ASSERT_GE(fields.printers.size(), 3u);
    ASSERT_GE(fields.printer, 1);
    EXPECT_EQ(fields.printers[static_cast<size_t>(fields.printer - 1)], u"Office Laser");
    EXPECT_EQ(fields.copies, 1);
    EXPECT_FALSE(fields.collated);
    EXPECT_TRUE(fields.allPages);
    EXPECT_EQ(fields.firstPage, 1);
    EXPECT_EQ(fields.lastPage, 5);
}

TEST_F(PrintDialogFieldsTest, CopiesAndARangeReachTheJobAndItsLoops) {
    CWinPrintJob* made = JobBeforeDialog();
    TPrintDialogFields fields;
    ReadPrintDialogFields(made, &fields);
    fields.copies = 2;
    fields.collated = true;
    fields.allPages = false;
    fields.firstPage = 2;
    fields.lastPage = 3;
    ApplyPrintDialogFields(made, fields);
    EXPECT_EQ(made->Copies(), 2);
    EXPECT_TRUE(made->CollatedCopies());
    // The cast relies on the class tag given to FindLoop; the null check must come before the loop
    // is used.
    auto* pages = static_cast<CPageLoop*>(made->FindLoop(kCPageLoopClassTag));
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->FirstPage(), 2);
    EXPECT_EQ(pages->LastPage(), 3);
    // Read again, the dialog shows what was chosen.
    TPrintDialogFields again;
    ReadPrintDialogFields(made, &again);
    EXPECT_FALSE(again.allPages);
    EXPECT_EQ(again.firstPage, 2);
    EXPECT_EQ(again.lastPage, 3);
    // All pages again takes the range back.
    again.allPages = true;
    // The fields still carry pages 2 and 3 here, but allPages outweighs them. The loop goes back
    // to its "not given" marks, not to the handler's 1 and 5.
    ApplyPrintDialogFields(made, again);
    EXPECT_EQ(pages->FirstPage(), kPageNotGivenFirst);
    EXPECT_EQ(pages->LastPage(), kPageNotGivenLast);
}

TEST_F(PrintDialogFieldsTest, TheChosenPrinterBecomesTheDocumentsPrinter) {
    CWinPrintJob* made = JobBeforeDialog();
    TPrintDialogFields fields;
    ReadPrintDialogFields(made, &fields);
    const auto hall = std::find(fields.printers.begin(), fields.printers.end(), u"Hall Laser");
    ASSERT_NE(hall, fields.printers.end());
    // From index to place: a printer found at index 1 becomes 2.
    fields.printer = static_cast<int32_t>(hall - fields.printers.begin()) + 1;
    ApplyPrintDialogFields(made, fields);
    EXPECT_TRUE(made->HasDocuPrinter());
    EXPECT_EQ(made->Printer().PrinterName().ToUTF16(), u"Hall Laser");
}

TEST_F(PrintDialogFieldsTest, ADialogConfirmedAsItCameChangesNothing) {
    CWinPrintJob* made = JobBeforeDialog();
    TPrintDialogFields fields;
    ReadPrintDialogFields(made, &fields);
    // Drops what the set-up logged, so that anything found below was written by applying the
    // fields.
    handler->written.clear();
    ApplyPrintDialogFields(made, fields);
    EXPECT_TRUE(handler->written.empty());
    // Confirming the printer already shown must not turn it into a printer of the document's own.
    EXPECT_FALSE(made->HasDocuPrinter());
}

TEST_F(PrintDialogFieldsTest, ValuesOutOfRangeAreRefusedBeforeAnythingChanges) {
    struct TCase {
        int32_t copies;
        bool all;
        int32_t first, last;
    };
    // The first three rows break the copies, with all pages chosen so that the range plays no
    // part. The other four ask for 3 copies with a bad range: first page 0, first after last,
    // negative pages, and a last page of 32768, one more than a signed 16-bit number holds.
    const TCase cases[] = {{0, true, 1, 1},     {-1, true, 1, 1}, {32768, true, 1, 1},
                           {3, false, 0, 2},    {3, false, 4, 2}, {3, false, -1, -1},
                           {3, false, 2, 32768}};
    for (const TCase& c : cases) {
        // A job is set up again for each row, so that no row depends on what an earlier one left.
        CWinPrintJob* made = JobBeforeDialog();
        TPrintDialogFields fields;
        ReadPrintDialogFields(made, &fields);
        fields.copies = c.copies;
        fields.allPages = c.all;
        fields.firstPage = c.first;
        fields.lastPage = c.last;
        EXPECT_TRUE(Refused([&] { ApplyPrintDialogFields(made, fields); })) << c.copies;
        // In the rows with 3 copies this would read 3 if the copies were set before the range was
        // checked.
        EXPECT_EQ(made->Copies(), 1) << c.copies;
        auto* pages = static_cast<CPageLoop*>(made->FindLoop(kCPageLoopClassTag));
        ASSERT_TRUE(pages);
        EXPECT_EQ(pages->FirstPage(), kPageNotGivenFirst) << c.first;
    }
}

// The place (from 1) of the printer among the dialog's printers, 0 when it is not there.
int32_t PrinterPlace(const TPrintDialogFields& fields, const std::u16string& name) {
    const auto at = std::find(fields.printers.begin(), fields.printers.end(), name);
    return at == fields.printers.end() ? 0 : static_cast<int32_t>(at - fields.printers.begin()) + 1;
}

// True only when the property is read without an error, holds a value, and that value is true. A
// job that has no value for it therefore counts as not printing to a file.
bool PrintsToFile(CPrintJob* job) {
    TValue value;
    return job->GetProperty(kPropPrintToFile, &value, nullptr, false) >= 0 && !value.IsEmpty() &&
           value.GetBoolean();
}

TEST_F(PrintDialogFieldsTest, APostScriptPrinterOffersSeparationsWhichTheJobThenPrints) {
    CWinPrintJob* made = JobBeforeDialog();
    ASSERT_TRUE(made->IsPostScript());
    TPrintDialogFields fields;
    ReadPrintDialogFields(made, &fields);
    // The order counts, since colourMode is a place from 1 in this list: 3 is element 2, the
    // separations.
    const std::vector<uint32_t> all = {kPrintColour, kPrintGrey, kPrintSeparations};
    EXPECT_EQ(fields.colourModes, all);
    EXPECT_EQ(fields.colourMode, 1);
    // Each mode chosen reaches the job, the separations with their loop, and shows again.
    for (const int32_t chosen : {3, 2, 1}) {
        fields.colourMode = chosen;
        ApplyPrintDialogFields(made, fields);
        EXPECT_EQ(made->ColourMode(), all[static_cast<size_t>(chosen - 1)]) << chosen;
        EXPECT_EQ(made->FindLoop(kCSpotSepLoopClassTag) != nullptr, chosen == 3) << chosen;
        TPrintDialogFields again;
        ReadPrintDialogFields(made, &again);
        EXPECT_EQ(again.colourMode, chosen);
    }
    // A mode the printer does not offer is refused and changes nothing.
    for (const int32_t chosen : {0, 4, -1}) {
        fields.colourMode = chosen;
        // A good value beside the bad mode: the copies must stay at 1, so the mode has to be
        // checked before anything is set.
        fields.copies = 2;
        EXPECT_TRUE(Refused([&] { ApplyPrintDialogFields(made, fields); })) << chosen;
        EXPECT_EQ(made->ColourMode(), kPrintColour) << chosen;
        EXPECT_EQ(made->Copies(), 1) << chosen;
    }
}

// Separations chosen together with a printer that takes no PostScript: the modes were those of
// the printer the dialog opened with, and the job prints in colour on the new one.
TEST_F(PrintDialogFieldsTest, SeparationsGiveWayToColourOnAPrinterChosenWithoutPostScript) {
    CWinPrintJob* made = JobBeforeDialog();
    ASSERT_TRUE(made->IsPostScript());
    TPrintDialogFields fields;
    ReadPrintDialogFields(made, &fields);
    ASSERT_EQ(fields.colourModes.size(), 3u);
    const int32_t photo = PrinterPlace(fields, u"Photo Printer");
    ASSERT_NE(photo, 0);
    fields.printer = photo;
    // Place 3 is valid in the list read from the first printer, so the choice is not refused; it
    // has to be settled against the new printer instead.
    fields.colourMode = 3;
    ApplyPrintDialogFields(made, fields);
    ASSERT_FALSE(made->IsPostScript());
    EXPECT_EQ(made->ColourMode(), kPrintColour);
    EXPECT_EQ(made->FindLoop(kCSpotSepLoopClassTag), nullptr);
}

TEST_F(PrintDialogFieldsTest, PrintToFileReachesTheJobExceptOnTheFilePrinter) {
    CWinPrintJob* made = JobBeforeDialog();
    TPrintDialogFields fields;
    ReadPrintDialogFields(made, &fields);
    EXPECT_TRUE(fields.canChooseFile);
    EXPECT_FALSE(fields.toFile);
    fields.toFile = true;
    ApplyPrintDialogFields(made, fields);
    EXPECT_TRUE(PrintsToFile(made));
    TPrintDialogFields again;
    ReadPrintDialogFields(made, &again);
    EXPECT_TRUE(again.toFile);
    again.toFile = false;
    ApplyPrintDialogFields(made, again);
    EXPECT_FALSE(PrintsToFile(made));
    // The file printer always prints to a file: the box is ticked and cannot be cleared.
    const int32_t file = PrinterPlace(fields, u"PostScript File");
    // The file printer may be absent from the list. Place 0 names no printer, so the test ends
    // here rather than applying it.
    if (file == 0) return;
    fields.printer = file;
    fields.toFile = false;
    ApplyPrintDialogFields(made, fields);
    ReadPrintDialogFields(made, &again);
    EXPECT_FALSE(again.canChooseFile);
    EXPECT_TRUE(again.toFile);
    again.toFile = false;
    // Clearing the box on the file printer is ignored, not refused: the call returns normally and
    // the job still prints to a file.
    ApplyPrintDialogFields(made, again);
    EXPECT_TRUE(PrintsToFile(made));
}

TEST_F(PrintDialogFieldsTest, ThePageSetupShowsAndChangesThePaperOrientationAndScale) {
    CWinPageSetupHandler* shown = ShownSetup();
    ASSERT_TRUE(shown->Job());
    TPageSetupFields fields;
    ReadPageSetupFields(shown, &fields);
    ASSERT_EQ(fields.papers.size(), 2u); // the default printer's A4 and Letter
    ASSERT_GE(fields.paper, 1);
    EXPECT_TRUE(fields.canTurn);
    EXPECT_FALSE(fields.landscape);
    EXPECT_EQ(fields.scalePercent, 100);
    // Takes whichever of the two papers is not current, so that the paper really changes: 1 gives
    // 2, 2 gives 1.
    const int32_t other = fields.paper == 1 ? 2 : 1;
    fields.paper = other;
    fields.landscape = true;
    fields.scalePercent = 80;
    ApplyPageSetupFields(shown, fields);
    TPageSetupFields again;
    ReadPageSetupFields(shown, &again);
    EXPECT_EQ(again.paper, other);
    EXPECT_TRUE(again.landscape);
    EXPECT_EQ(again.scalePercent, 80);
    EXPECT_TRUE(shown->Job()->Landscape());
    // Confirmed, the page setup is written into the print handler.
    handler->written.clear();
    // Until this call the choices live in the setup's job. The counts below ask for at least one
    // write, since a tag may be written more than once. Afterwards the setup holds no print
    // handler, so TearDown does not hide it again.
    shown->ApplyPageSetup(nullptr);
    EXPECT_GE(Written(kPropLandscape), 1);
    EXPECT_GE(Written(kPropScale), 1);
    EXPECT_GE(Written(kPropPaperFormat), 1);
    EXPECT_EQ(shown->PrintHandler(), nullptr);
}

TEST_F(PrintDialogFieldsTest, AScaleOutOfRangeChangesNothing) {
    CWinPageSetupHandler* shown = ShownSetup();
    // 9 and 1001 lie just outside the accepted 10 to 1000. The same setup serves every round, so a
    // landscape that slipped through would be seen at once.
    for (const int32_t percent : {0, 9, 1001, -5}) {
        TPageSetupFields fields;
        ReadPageSetupFields(shown, &fields);
        fields.landscape = true;
        fields.scalePercent = percent;
        EXPECT_TRUE(Refused([&] { ApplyPageSetupFields(shown, fields); })) << percent;
        EXPECT_FALSE(shown->Job()->Landscape()) << percent;
    }
    // The limits themselves are taken.
    for (const int32_t percent : {10, 1000}) {
        TPageSetupFields fields;
        ReadPageSetupFields(shown, &fields);
        fields.scalePercent = percent;
        ApplyPageSetupFields(shown, fields);
        ReadPageSetupFields(shown, &fields);
        EXPECT_EQ(fields.scalePercent, percent);
    }
}

TEST_F(PrintDialogFieldsTest, ACancelledPageSetupWritesNothingIntoTheHandler) {
    CWinPageSetupHandler* shown = ShownSetup();
    TPageSetupFields fields;
    ReadPageSetupFields(shown, &fields);
    fields.landscape = true;
    ApplyPageSetupFields(shown, fields);
    // Cleared after the fields are applied, so the counts below cover only the hiding, which here
    // stands for the cancel.
    handler->written.clear();
    shown->ViewShown(false);
    for (const uint32_t tag : {kPropLandscape, kPropScale, kPropPaperFormat})
        EXPECT_EQ(Written(tag), 0) << tag;
}

} // namespace

// The file printer keeps what it prints off the paper's edge as a PostScript printer does: its
// unprintable border becomes the job's margins, which a text printed by itself starts inside.
TEST_F(PrintDialogFieldsTest, TheFilePrinterGivesThePageItsMargins) {
    // Has to come before the job is made, so that the job's dialog lists the file printer; the
    // test requires it to be there.
    LoadPrinters(kWinPrinters, true);
    CWinPrintJob* made = JobBeforeDialog();
    TPrintDialogFields fields;
    ReadPrintDialogFields(made, &fields);
    const int32_t file = PrinterPlace(fields, u"PostScript File");
    ASSERT_NE(file, 0);
    fields.printer = file;
    ApplyPrintDialogFields(made, fields);
    TRect margins;
    // Starts as true so that the false expected below can only come from PaperMargins.
    bool userSet = true;
    made->PaperMargins(&margins, &userSet);
    EXPECT_FALSE(userSet);
    // A quarter inch at the sides, half an inch at the top and the bottom, within a point.
    const auto near = [](Fixed value, int32_t points) {
        return std::abs(value - (points << 16)) <= 0x10000;
    };
    EXPECT_TRUE(near(margins.left, 18)) << margins.left / 65536.0;
    EXPECT_TRUE(near(margins.top, 36)) << margins.top / 65536.0;
    // The right and bottom margins are negative, as they are measured inwards from the far edges
    // of the paper.
    EXPECT_TRUE(near(margins.right, -18)) << margins.right / 65536.0;
    EXPECT_TRUE(near(margins.bottom, -36)) << margins.bottom / 65536.0;
    TRect client;
    // The client area must start at the same left and top margins, which shows that the margins
    // reach the page's layout.
    made->CalcClientArea(&client);
    EXPECT_TRUE(near(client.left, 18)) << client.left / 65536.0;
    EXPECT_TRUE(near(client.top, 36)) << client.top / 65536.0;
}
