// The writer's options dialog inside the file dialog: the record gets the options it lacks,
// the user's answers become the export's options and the preferences' ones, a cancellation
// leaves the record and the preferences as they were; the mode's description goes to the
// option summary target.
#include "core/collections/property_dict.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/tests/exception_expect.h"
#include "extensions/tests/ZHQ/zhq_writer_fixture.h"
#include "runtime/tests/alerts/dialog_service_scope.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using zhq_testing::ZHQWriterTest;

// The options dialog as the user answers it: it notes the navigation shown, sets the mode and
// single file in the record it writes, or cancels.
struct TOptionsAnswers {
    // Stays 0 if the dialog was never asked or the record it showed lacked the element.
    uint32_t shownNavigation = 0;
    bool cancel = false;
    // Gets two records: the one the dialog shows and the one that takes the user's answers. What
    // is shown is noted before a cancellation, and a cancellation comes before any answer is
    // written.
    int32_t operator()(uint32_t, CObject*, TRecord* read, TRecord* written) {
        if (read) {
            TempRef<TValue> shown(read->LookupElement(kElemZHQNavigationLinks));
            shownNavigation = shown ? static_cast<uint32_t>(shown->GetEnumeration()) : 0;
        }
        if (cancel) Cancel();
        TValue mode(kTypeZHQEnumeration, kZHQModeSimple);
        TValue single(kTypeZHQBoolean, 1);
        written->SetElement(kElemZHQExportMode, &mode, true);
        // Only two options are answered. The others must come from what the translator put into
        // the record before.
        written->SetElement(kElemZHQSingleFile, &single, true);
        return 1;
    }
};

// The object whose mode description property the writer sets.
class CSummaryTarget : public CObject {
public:
    // Catches the one property the writer is expected to set and leaves all others to the base
    // class.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kPropZHQModeDescription) return CObject::SetProperty(tag, value, parameter);
        // A value that gives no string leaves the old text in place. The string is released after
        // copying because AcquireStr hands over a reference.
        if (CStr* s = value->AcquireStr()) {
            text = s->ToUTF8();
            s->Release();
        }
        return 0;
    }
    std::string text;
};

class ZHQOptionsDialogTest : public ZHQWriterTest {
protected:
    // The fixture's own setup comes first, since it provides the app. The preferences are loaded
    // here because KeptMode reads them in the tests.
    void SetUp() override {
        ZHQWriterTest::SetUp();
        app->LoadPreferences();
        translator = new CHTMLTranslator(nullptr);
    }
    // The translator's reference is given up before the fixture takes down what it was built on.
    void TearDown() override {
        translator->Release();
        ZHQWriterTest::TearDown();
    }
    // Answers 0 when no mode is stored, which lets a test tell "nothing kept" from a mode.
    uint32_t KeptMode() {
        TValue kept;
        if (app->UIPreferences()->GetDictProperty(kElemZHQExportMode, &kept) < 0) return 0;
        return static_cast<uint32_t>(kept.GetEnumeration());
    }
    CHTMLTranslator* translator = nullptr;
};

TEST_F(ZHQOptionsDialogTest, ConfirmedAnswersBecomeTheOptionsAndThePreferences) {
    TOptionsAnswers user;
    // Passed by reference: a copied functor would keep the navigation it was shown to itself, and
    // user would still hold 0.
    TDialogServiceScope dialog(std::ref(user));
    TempRef<CSummaryTarget> summary(new CSummaryTarget);
    translator->SetOptionSummaryTarget(summary.Get());
    // The record starts empty, so the navigation the dialog shows can only have been put in by the
    // translator.
    TRecord record(0);
    translator->OptionsDialog(&record);
    EXPECT_EQ(dialog.service.asked, kDialogZHQOptions);
    EXPECT_EQ(dialog.service.who, translator);
    EXPECT_EQ(user.shownNavigation, kZHQNavigationBoth) << "the default is shown";
    EXPECT_EQ(CHTMLTranslator::Options().exportMode, kZHQModeSimple);
    EXPECT_TRUE(CHTMLTranslator::Options().singleFile);
    EXPECT_EQ(KeptMode(), kZHQModeSimple);
    EXPECT_EQ(summary->text, CHTMLTranslator::ListText(kZHQModeDescriptionList, 2));
    // Two missing list texts would be equal as well, so the comparison above needs this check
    // beside it.
    EXPECT_FALSE(summary->text.empty());
    // The translator lives until TearDown, but summary is released at the end of the test, so the
    // target is taken away first.
    translator->SetOptionSummaryTarget(nullptr);
}

// The record comes with one element, the mode. The translator adds the options it lacks for the
// dialog, and when the dialog is cancelled it has to take out just those.
TEST_F(ZHQOptionsDialogTest, ACancelledDialogLeavesTheRecordAndThePreferences) {
    TOptionsAnswers user;
    user.cancel = true;
    TDialogServiceScope dialog(std::ref(user));
    TRecord record(0);
    TValue mode(kTypeZHQEnumeration, kZHQModeImages);
    record.SetElement(kElemZHQExportMode, &mode, true);
    bool cancelled = false;
    try {
        translator->OptionsDialog(&record);
    } catch (CException* e) {
        // Distinguishes a cancellation from any other error, which would also arrive as a
        // CException.
        cancelled = dynamic_cast<CCancelException*>(e) != nullptr;
        e->Release();
    }
    EXPECT_TRUE(cancelled) << "the cancellation is thrown on";
    EXPECT_EQ(record.ElementCount(), 1) << "the options it added are taken out again";
    TempRef<TValue> kept(record.LookupElement(kElemZHQExportMode));
    ASSERT_TRUE(kept);
    EXPECT_EQ(static_cast<uint32_t>(kept->GetEnumeration()), kZHQModeImages);
    EXPECT_EQ(KeptMode(), 0u) << "nothing stored";
}

// Checks the description without a dialog: the mode is read from the record that is passed in.
TEST_F(ZHQOptionsDialogTest, TheModeDescriptionFollowsTheChosenMode) {
    TempRef<CSummaryTarget> summary(new CSummaryTarget);
    translator->SetOptionSummaryTarget(summary.Get());
    for (uint32_t mode : {kZHQModeImages, kZHQModeSimple, kZHQModeAbsolute}) {
        TRecord record(0);
        TValue value(kTypeZHQEnumeration, mode);
        record.SetElement(kElemZHQExportMode, &value, true);
        EXPECT_EQ(translator->ShowModeDescription(&record, 0), 0);
        // The entries of the list are numbered from 1, in the order images, simple, absolute.
        const int32_t entry = mode == kZHQModeImages ? 1 : mode == kZHQModeSimple ? 2 : 3;
        EXPECT_EQ(summary->text, CHTMLTranslator::ListText(kZHQModeDescriptionList, entry));
    }
    // Without this, the text of the last mode would still be there and a wrong update couldn't be
    // told from none.
    summary->text.clear();
    EXPECT_EQ(translator->ShowModeDescription(nullptr, 5), 5) << "a status is answered as it is";
    EXPECT_TRUE(summary->text.empty());
    translator->SetOptionSummaryTarget(nullptr);
}

} // namespace
