// The records dialog of a mail-merge print as the user meets it: titled, the two bounds in edit
// fields and the choice of a job per record only where the job offers it; what the user types
// goes back into the question's record, and Cancel cancels.
#include "desktop/windows/alert_windows.h"
#include "desktop/windows/mail_merge_dialog.h"
#include "desktop/windows/modal_window.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "host/input/keyboard_state.h"
#include "host/messages/event_source.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "host/window/controls/control_messages.h"
#include "host/window/window_calls.h"
#include "host/window/window_types.h"
#include "print/loops/mail_merge_loop.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/main_event_loop.h"
#include "runtime/hooks/alert_windows.h"
#include "runtime/hooks/ask_user_service.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/tests/views/windows/program_templates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The key press that cues LookAtRecordsDialog; the hook answers false to any other key or message.
constexpr uint8_t kMergeLookKey = 'Z';
constexpr int32_t kMergeOK = 1;

// What the hook saw of the dialog, and what it types into the first field before it clicks.
struct TMergeLook {
    // Stays false when the hook never met its key, so the tests assert it before they trust the
    // other fields.
    bool seen = false;
    std::u16string title;
    std::vector<std::u16string> fields; // the edit fields' texts, in order
    int32_t checkBoxes = 0;
    // Left empty, the hook types nothing and the first field keeps the text the dialog gave it.
    std::u16string typeFirst;
    // A control id, looked up with GetDlgItem in the dialog's window.
    int32_t click = kMergeOK;
};
// Shared by the tests and the hook, which is a plain function and has no object of its own to
// write to. SetUp resets it for each test.
TMergeLook sMergeLook;

// Reads at most 255 characters; the zeroed buffer makes a window without text come back as an
// empty string.
std::u16string WindowText(HWND window) {
    char16_t buffer[256] = {};
    GetWindowTextW(window, buffer, 256);
    return buffer;
}

bool LookAtRecordsDialog(TEventData* event) {
    if (event->message != kWMKeyDown || event->wParam != kMergeLookKey) return false;
    HWND host = GetAncestor(GetFocus(), kGARoot); // the window in front, its control focused
    while (host && GetParent(host))
        host = GetParent(host);
    sMergeLook.seen = true;
    sMergeLook.title = WindowText(host);
    // The edit fields from the top of the window down.
    std::vector<std::pair<int32_t, HWND>> edits;
    // Visits direct children only, in sibling order, which need not be their order on screen;
    // hence the sort by top edge below.
    for (HWND child = GetWindow(host, kGWChild); child; child = GetWindow(child, kGWHwndNext)) {
        char16_t kind[64] = {};
        GetClassNameW(child, kind, 64);
        const std::u16string name = kind;
        if (name == u"Edit") {
            RECT r;
            GetWindowRect(child, &r);
            edits.emplace_back(r.top, child);
        } else if (name == u"Button" &&
                   (static_cast<uint32_t>(GetWindowLongPtrW(child, kGWLStyle)) & kBSTypeMask) ==
                       kBSCheckBox) {
            // The button type is a number in the low style bits, not a flag, so it is masked out
            // and compared whole; other kinds of button are not counted.
            ++sMergeLook.checkBoxes;
        }
    }
    std::sort(edits.begin(), edits.end());
    for (const auto& edit : edits)
        sMergeLook.fields.push_back(WindowText(edit.second));
    // The texts were collected above, before this typing, so fields shows what the dialog opened
    // with: "2" in the first test, although "5" goes into the record.
    HWND first = edits.empty() ? nullptr : edits.front().second;
    if (first && !sMergeLook.typeFirst.empty()) SetWindowTextW(first, sMergeLook.typeFirst.c_str());
    // Posted, not sent: the click waits in the queue until the hook has returned, so the dialog is
    // not answered while it is still being examined.
    if (HWND button = GetDlgItem(host, sMergeLook.click)) PostMessageW(button, kBMClick, 0, 0);
    return true;
}

class MailMergeDialogTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        templates = std::make_unique<TProgramTemplates>();
        before = SetAlertWindows(&WinAlertWindows());
        // Saved before the desktop's questions are installed, so that TearDown can put the earlier
        // service back.
        previousQuestions = gAskUserService;
        InstallDesktopQuestions();
        sMergeLook = TMergeLook{};
    }
    void TearDown() override {
        gAskUserService = previousQuestions;
        SetAlertWindows(before);
        ScriptModalAnswers({});
        MSG m;
        // Empties the queue so that no leftover key or click reaches the next test.
        while (PeekMessageW(&m, nullptr, 0, 0, kPMRemove)) {
        }
        ResetHostKeyboardState();
        templates.reset();
        LoomTest::TearDown();
    }
    static void PutText(TRecord* record, uint32_t tag, const char16_t* text) {
        TSafeObjPtr s(new CStr(text));
        TValue v(s.Get(), kCStrClassTag);
        record->SetElement(tag, &v, true);
    }
    // "(none)" tells a missing element, or one that yields no string, from an empty text; an
    // expected u"" therefore also proves that the element is there.
    static std::u16string TextOf(TRecord* record, uint32_t tag) {
        TempRef<TValue> v(record->LookupElement(tag));
        TempRef<CStr> s(v ? v->AcquireStr() : nullptr);
        return s ? s->ToUTF16() : u"(none)";
    }
    // Asks with the record, the hook looking at the window through a posted key.
    void Ask(CApplication* app, TRecord* record) {
        TMainEventLoopHook hook(&LookAtRecordsDialog);
        THostEventSource source{HostMainQueue()};
        // The key is queued before the question is asked, because AskUser returns only once the
        // dialog is answered; the dialog's own event loop then meets it.
        source.KeyDown(kMergeLookKey);
        try {
            app->AskUser(kAskMailMergeRecords, nullptr, record);
        } catch (...) {
            // Cancel leaves AskUser as an exception, so the key must be let go on this path too
            // before the exception travels on to the test.
            source.KeyUp(kMergeLookKey);
            throw;
        }
        source.KeyUp(kMergeLookKey);
    }
    std::unique_ptr<TProgramTemplates> templates;
    IAlertWindows* before = nullptr;
    IAskUserService* previousQuestions = nullptr;
};

TEST_F(MailMergeDialogTest, TheUserTypesTheBoundsAndChoosesAJobPerRecord) {
    TempRef<CApplication> app(new CApplication);
    TRecord record(0);
    PutText(&record, kElemMailMergeFirst, u"2");
    PutText(&record, kElemMailMergeLast, u"");
    TValue on(kTypeBoolean, 1u);
    // This element's presence offers the choice: here one check box appears, while the next test
    // leaves it out and expects none.
    record.SetElement(kElemMailMergeSeparateJobs, &on, true);
    sMergeLook.typeFirst = u"5";
    Ask(app.Get(), &record);
    ASSERT_TRUE(sMergeLook.seen);
    EXPECT_EQ(sMergeLook.title, u"Mail Merge");
    EXPECT_EQ(sMergeLook.fields, (std::vector<std::u16string>{u"2", u""}));
    EXPECT_EQ(sMergeLook.checkBoxes, 1);
    EXPECT_EQ(TextOf(&record, kElemMailMergeFirst), u"5");
    EXPECT_EQ(TextOf(&record, kElemMailMergeLast), u"");
    TempRef<TValue> choice(record.LookupElement(kElemMailMergeSeparateJobs));
    ASSERT_TRUE(choice);
    EXPECT_TRUE(choice->GetBoolean());
}

TEST_F(MailMergeDialogTest, AJobWithoutTheChoiceShowsNoCheckBoxAndCancelCancels) {
    TempRef<CApplication> app(new CApplication);
    TRecord record(0);
    PutText(&record, kElemMailMergeFirst, u"");
    PutText(&record, kElemMailMergeLast, u"");
    Ask(app.Get(), &record);
    ASSERT_TRUE(sMergeLook.seen);
    EXPECT_EQ(sMergeLook.checkBoxes, 0);
    EXPECT_FALSE(TempRef<TValue>(record.LookupElement(kElemMailMergeSeparateJobs)))
        << "no choice comes back that was not offered";
    // A second question within one test needs a fresh look: fields and checkBoxes accumulate, and
    // an old seen would hide a dialog that never came.
    sMergeLook = TMergeLook{};
    sMergeLook.click = kModalCancelAnswer;
    bool cancelled = false;
    try {
        Ask(app.Get(), &record);
    } catch (CException* e) {
        // The class is checked before the reference is released; an exception of another class
        // leaves cancelled false and fails the test.
        cancelled = e->IsA(kCCancelExceptionClassTag);
        e->Release();
    }
    EXPECT_TRUE(cancelled);
}

} // namespace
