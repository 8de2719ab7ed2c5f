// File > Print…'s dialog and its Separations window, answered by script: what the user leaves
// with Cancel stays as the dialog showed it.
#include "core/kernel/exception.h"
#include "desktop/windows/modal_window.h"
#include "desktop/windows/print_dialogs.h"
#include "print/loops/spot_sep_loop.h"
#include "print/tests/win/win_print_fixture.h"
#include "print/win/win_print_job.h"
#include "runtime/application/application.h"
#include "ui/tests/views/windows/program_templates.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr uint16_t kBeforeDialog = 1;
// The print dialog's answer that opens the Separations window.
constexpr int32_t kAnswerSeparations = 3;

class PrintDialogsTest : public WinPrintTest {
protected:
    void SetUp() override {
        WinPrintTest::SetUp();
        templates = std::make_unique<TProgramTemplates>();
        if (!gApplication) application = new CApplication;
    }
    void TearDown() override {
        ScriptModalAnswers({});
        if (application) application->Release();
        templates.reset();
        WinPrintTest::TearDown();
    }
    // Asks the dialog with the answers scripted; true when it ended with the user's Cancel.
    bool Cancelled(CPrintJob* asked, std::vector<int32_t> answers) {
        ScriptModalAnswers(std::move(answers));
        try {
            AskPrintDialog(kCWinPrintJobClassTag, asked);
        } catch (CException* e) {
            const bool cancel = e->IsA(kCCancelExceptionClassTag);
            e->Release();
            return cancel;
        }
        return false;
    }

    std::unique_ptr<TProgramTemplates> templates;
    CApplication* application = nullptr;
};

TEST_F(PrintDialogsTest, TheSeparationsCancelLeavesTheColourModeAsTheDialogShowedIt) {
    CWinPrintJob* made = MakeJob();
    made->Initialize(kBeforeDialog);
    made->HandleSetup(kBeforeDialog);
    made->SortLoops(kBeforeDialog);
    ASSERT_TRUE(made->IsPostScript());
    ASSERT_EQ(made->ColourMode(), kPrintColour);
    // Separations…, their Cancel, then the print dialog's Cancel.
    EXPECT_TRUE(Cancelled(made, {kAnswerSeparations, kModalCancelAnswer, kModalCancelAnswer}));
    EXPECT_EQ(made->ColourMode(), kPrintColour);
    EXPECT_EQ(made->FindLoop(kCSpotSepLoopClassTag), nullptr);
}

} // namespace
