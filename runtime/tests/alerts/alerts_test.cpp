// Cautions ('Caut' entries found by their sizes, the caution before the loom and through the
// alert windows), notes (counted codes, the long-text mark, the count texts and their levels)
// and alerts that are not shown while the program quits.
#include "core/kernel/exception.h"
#include "core/kernel/record_wrapper.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "host/alerts/alert_log.h"
#include "host/window/window_calls.h"
#include "runtime/hooks/alert_windows.h"
#include "runtime/alerts/caution.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"
#include "runtime/tests/alerts/dialog_service_scope.h"
#include "runtime/tests/loom_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The bytes of one flattened UTF-16 string.
void PutString(std::vector<uint8_t>* out, const std::u16string& text) {
    // The length covers the two bytes 0x00 0x80 and the text, but not the length field itself.
    // "One" gives 2 + 6 = 8 and is stored as 08 00 80 followed by six text bytes; an empty string
    // takes three bytes, 02 00 80.
    const size_t length = 2 + text.size() * 2;
    if (length < 0x80) {
        out->push_back(static_cast<uint8_t>(length));
    } else {
        // From 128 on the length takes two bytes, high part first with its top bit set, although
        // the other numbers here go low byte first. 62 units give 126 and still fit one byte; 63
        // units give 128, stored as 80 80. The form can hold lengths up to 0x7FFF.
        out->push_back(static_cast<uint8_t>(0x80 | (length >> 8)));
        out->push_back(static_cast<uint8_t>(length));
    }
    out->push_back(0x00);
    out->push_back(0x80);
    for (char16_t unit : text) {
        out->push_back(static_cast<uint8_t>(unit));
        out->push_back(static_cast<uint8_t>(unit >> 8));
    }
}

// Appends the low byte first: 0x8000 becomes 00 80.
void Put16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

struct TEntry {
    uint16_t flags;
    std::u16string text, first, second;
    int extra = 0; // bytes inside the entry after its texts
};

// A 'Caut' resource of the entries, each entry's size covering its extra bytes.
std::vector<uint8_t> CautionBytes(const std::vector<TEntry>& entries, int16_t count) {
    std::vector<uint8_t> out;
    // The count is written as the caller gives it and is not derived from the entries, so a test
    // can choose the two independently.
    Put16(&out, static_cast<uint16_t>(count));
    for (const TEntry& e : entries) {
        // The body is built apart because its size has to stand in front of it.
        std::vector<uint8_t> body;
        Put16(&body, e.flags);
        Put16(&body, 0x8000);
        PutString(&body, e.text);
        PutString(&body, e.first);
        PutString(&body, e.second);
        body.insert(body.end(), static_cast<size_t>(e.extra), 0xEE);
        // The stored size counts its own two bytes. For flags 0 and the texts "Text", "" and ""
        // the body has 4 + 11 + 3 + 3 = 21 bytes, so the size is 23 and a resource with this
        // single entry is 25 bytes long.
        Put16(&out, static_cast<uint16_t>(body.size() + 2));
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

// Takes over the exception and releases it, so the caller must not touch it afterwards; the code
// is read out before that. An exception of another class, such as a cancel, answers -1.
int32_t StatusOf(CException* e) {
    const int32_t status =
        e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
    e->Release();
    return status;
}

// Answers copies in the order of the log, so the result survives a later ClearHostAlertLog.
std::vector<THostAlertEntry> Boxes() {
    std::vector<THostAlertEntry> boxes;
    for (const THostAlertEntry& e : HostAlertLog())
        if (e.kind == THostAlertKind::kMessageBox) boxes.push_back(e);
    return boxes;
}

size_t Beeps() {
    size_t n = 0;
    for (const THostAlertEntry& e : HostAlertLog())
        n += e.kind == THostAlertKind::kBeep;
    return n;
}

// Alert windows that note what they are asked to show.
class TNotedWindows final : public IAlertWindows {
public:
    // Installs itself for its own lifetime and remembers what was there before, so nested
    // instances have to end in reverse order of their making.
    TNotedWindows() : previous(SetAlertWindows(this)) {}
    ~TNotedWindows() { SetAlertWindows(previous); }
    void ShowHideProgress(bool show) override { progress.push_back(show); }
    void ShowCaution(uint32_t templateId, CObject* data, const CStr& text, const CStr& first,
                     const CStr& second, bool secondIsDefault) override {
        // The texts are copied, while the data object is kept as a bare pointer without a
        // reference.
        cautions.push_back(
            {templateId, text.ToUTF8(), first.ToUTF8(), second.ToUTF8(), secondIsDefault, data});
        // Without a loom there is no main thread to compare with, and the call counts as made on
        // it.
        onMainThread.push_back(!gLoom || gLoom->MainThread()->IsCurrentThread());
        // Comes last because the cancel leaves by an exception: a cancelled caution is thus noted
        // like one that was answered.
        if (cancelCautions) Cancel();
    }
    std::vector<bool> onMainThread;
    bool cancelCautions = false;
    void ShowAlert(uint32_t templateId, const CStr* text, CObject*) override {
        // "-" stands for a null text, so that a test can tell it from an empty one.
        alerts.push_back({templateId, text ? text->ToUTF8() : "-"});
    }
    CObject* PoseModalWindow(uint32_t, CObject*) override { return nullptr; }
    int32_t AskUser(uint32_t templateId, CObject*, CObject* data) override {
        asked.push_back({templateId, data});
        if (data) askedData.emplace_back(data);
        // The TempRef above takes over a reference without adding one; this AddRef supplies it.
        // Without it, clearing askedData would release the data once too often.
        if (data) data->AddRef();
        // An answer that tests can tell from the 7 of the registry's dialog service.
        return 1;
    }
    std::vector<TempRef<CObject>> askedData; // the data kept alive for the test to look at
    std::vector<std::pair<uint32_t, CObject*>> asked;
    struct TCautionShown {
        uint32_t templateId;
        std::string text, first, second;
        bool secondIsDefault;
        CObject* data;
    };
    std::vector<TCautionShown> cautions;
    std::vector<std::pair<uint32_t, std::string>> alerts;
    std::vector<bool> progress;
    IAlertWindows* previous;
};

class CautionTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // The log and the scripted answers are shared by the whole process. They are reset before
        // and after a test, so neither leftover entries nor unused answers reach the next one.
        ClearHostAlertLog();
        ScriptHostMessageBoxAnswers({});
    }
    void TearDown() override {
        ScriptHostMessageBoxAnswers({});
        ClearHostAlertLog();
        KernelTest::TearDown();
    }
};

TEST_F(CautionTest, EntriesAreFoundBySkippingTheirSizes) {
    // The first entry holds bytes after its texts: only its size leads to the second.
    const std::vector<uint8_t> bytes = CautionBytes({{0x10, u"One", u"Yes", u"No", 7},
                                                     {0x02, u"Two ^0", u"", u"Stop", 0},
                                                     {0x20, u"Three", u"A", u"B", 1}},
                                                    3);
    struct TCase {
        int32_t n;
        bool found;
        uint16_t flags;
        const char* text;
        const char* first;
        const char* second;
    };
    // Entries are numbered from 1. Asking for 0, for a negative number or for a number beyond the
    // count of 3 answers false and does not throw, unlike a damaged entry.
    const TCase cases[] = {
        {1, true, 0x10, "One", "Yes", "No"}, {2, true, 0x02, "Two ^0", "", "Stop"},
        {3, true, 0x20, "Three", "A", "B"},  {4, false, 0, "", "", ""},
        {0, false, 0, "", "", ""},           {-1, false, 0, "", "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.n);
        TCaution caution;
        ASSERT_EQ(caution.Read(bytes.data(), static_cast<int32_t>(bytes.size()), c.n), c.found);
        if (!c.found) continue;
        EXPECT_EQ(caution.Flags(), c.flags);
        EXPECT_EQ(caution.Text().ToUTF8(), c.text);
        EXPECT_EQ(caution.FirstButton().ToUTF8(), c.first);
        EXPECT_EQ(caution.SecondButton().ToUTF8(), c.second);
    }
}

TEST_F(CautionTest, DamagedEntriesAreRefusedAndNeverReadPast) {
    std::vector<uint8_t> good =
        CautionBytes({{0, u"First text", u"Go", u"Stop", 0}, {0, u"Second", u"", u"", 0}}, 2);
    // A size below the fixed part, one past the resource, texts past their entry.
    std::vector<uint8_t> small = good;
    // Bytes 2 and 3 hold the first entry's size, right behind the two-byte count. A size of 4
    // cannot even cover the size field, the flags and the word after them, which take 6 bytes.
    small[2] = 4;
    small[3] = 0;
    std::vector<uint8_t> past = good;
    // Makes the size 0x7FFF, far beyond the resource but still positive when taken as a signed
    // 16-bit number.
    past[2] = 0xFF;
    past[3] = 0x7F;
    std::vector<uint8_t> shortEntry = CautionBytes({{0, u"Text", u"", u"", 0}}, 1);
    // Takes the size from 23 to 20 and the resource from 25 bytes to 22. Both still agree with
    // each other, but the three bytes of the last empty string are gone, so the damage shows only
    // when the texts are read against the entry's end.
    shortEntry[2] = static_cast<uint8_t>(shortEntry[2] - 3);
    shortEntry.resize(shortEntry.size() - 3);
    for (const auto* bytes : {&small, &past, &shortEntry}) {
        TCaution caution;
        try {
            caution.Read(bytes->data(), static_cast<int32_t>(bytes->size()), 1);
            // Reached only when Read neither threw nor noticed the damage.
            ADD_FAILURE() << "read a damaged entry";
        } catch (CException* e) {
            EXPECT_EQ(StatusOf(e), kStatusDamagedCaution);
        }
    }
    // Cut at every length, each entry is either found whole or refused with the status.
    const size_t ends[] = {0, 2u + (good[2] | good[3] << 8), good.size()};
    for (size_t length = 0; length <= good.size(); ++length) {
        // Each cut is a vector of exactly this length, so a read past it does not quietly find the
        // remaining good bytes.
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(length));
        for (int32_t n = 1; n <= 2; ++n) {
            TCaution caution;
            try {
                // At length 60, entry 1 is found because 60 reaches its end at 49, while entry 2
                // must be refused with the status. The plain answer "not found" is left for
                // lengths 0 and 1, where even the count is cut off.
                if (caution.Read(cut.data(), static_cast<int32_t>(cut.size()), n)) {
                    EXPECT_GE(length, ends[n]);
                } else {
                    EXPECT_LT(length, 2u);
                }
            } catch (CException* e) {
                EXPECT_EQ(StatusOf(e), kStatusDamagedCaution);
            }
        }
    }
}

// The program's own cautions, read in English.
class ProgramCautionTest : public CautionTest {
protected:
    // As a member of the fixture this is built before SetUp and destroyed after TearDown, so the
    // resources are in place for the whole test.
    TEnglishProgramResources resources;
};

TEST_F(ProgramCautionTest, BeforeTheLoomAScriptedNoCancels) {
    auto* app = new CApplication;
    // The answers are used up in order: the first call gets No and cancels, the second gets Yes
    // and returns normally.
    ScriptHostMessageBoxAnswers({kIDNo, kIDYes});
    bool cancelled = false;
    try {
        app->CautionUser(700, 1, nullptr, nullptr, nullptr, nullptr);
    } catch (CException* e) {
        // The catcher owns the exception, so its class is read before it is released.
        cancelled = e->IsA(kCCancelExceptionClassTag);
        e->Release();
    }
    EXPECT_TRUE(cancelled);
    app->CautionUser(700, 1, nullptr, nullptr, nullptr, nullptr); // Yes goes on
    std::vector<THostAlertEntry> boxes = Boxes();
    // An assertion that ends the test, since the lines below index into the list.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "This cannot be undone. Go on anyway?");
    EXPECT_EQ(boxes[0].style, 0x40034u);
    EXPECT_EQ(boxes[0].caption, "");
    // One beep goes with each of the two boxes.
    EXPECT_EQ(Beeps(), 2u);
    // Silent entries, an entry beyond the count and a missing resource show nothing.
    ClearHostAlertLog();
    app->CautionUser(700, 2, nullptr, nullptr, nullptr, nullptr);
    app->CautionUser(700, 13, nullptr, nullptr, nullptr, nullptr);
    app->CautionUser(700, 18, nullptr, nullptr, nullptr, nullptr);
    app->CautionUser(777, 1, nullptr, nullptr, nullptr, nullptr);
    // Checks the whole log and not just the boxes, so a beep without a box would fail here as
    // well.
    EXPECT_TRUE(HostAlertLog().empty());
    app->Release();
}

TEST_F(ProgramCautionTest, AFailedModuleIsNamedWithTheErrorsText) {
    auto* app = new CApplication;
    TRecord record;
    CStr* error = CStr::Create("It broke.");
    CStr* file = CStr::Create("Tools.vlx");
    TValue errorValue(error, kTypeCStr);
    TValue fileValue(file, kTypeCStr);
    // The direct object carries the error's text and the second element the file's name. The
    // expected sentence shows the file's name in the middle and the error's text at the end.
    record.SetElement(kElemDirectObject, &errorValue, true);
    record.SetElement(0x7D01A, &fileValue, true);
    // The local references can go here because the values keep the strings alive until the caution
    // is shown.
    error->Release();
    file->Release();
    app->CautionUser(700, 12, nullptr, &record, nullptr, nullptr);
    std::vector<THostAlertEntry> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The extension Tools.vlx could not be loaded. It broke.");
    app->Release();
}

class LoomCautionTest : public LoomTest {
protected:
    TEnglishProgramResources resources;
};

TEST_F(LoomCautionTest, WithTheLoomTheCautionWindowShowsTheEntry) {
    auto* app = new CApplication;
    TNotedWindows windows;
    // This fixture does not build on CautionTest, so the test clears the log itself.
    ClearHostAlertLog();
    app->CautionUser(3000, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(windows.cautions.size(), 1u);
    EXPECT_EQ(windows.cautions[0].templateId, kCautionTemplate);
    EXPECT_EQ(windows.cautions[0].text, "Styles or text use this style. Delete it anyway?");
    EXPECT_EQ(windows.cautions[0].first, "Delete");
    EXPECT_EQ(windows.cautions[0].second, "Cancel");
    EXPECT_FALSE(windows.cautions[0].secondIsDefault);
    // The progress display is hidden before the caution and brought back after it.
    EXPECT_EQ(windows.progress, (std::vector<bool>{false, true}));
    // The window takes the place of the message box; it does not come in addition to it.
    EXPECT_TRUE(Boxes().empty());
    app->Release();
}

TEST_F(LoomCautionTest, NothingIsShownWhileTheProgramQuits) {
    auto* app = new CApplication;
    TNotedWindows windows;
    CStr text("Quitting");
    // Posed once before the quit to prove that alerts do reach the windows. Otherwise the
    // unchanged count at the end would say nothing.
    app->PoseAlert(kNoteAlertTemplate, &text, app, false);
    ASSERT_EQ(windows.alerts.size(), 1u);
    EXPECT_EQ(windows.alerts[0],
              (std::pair<uint32_t, std::string>{kNoteAlertTemplate, "Quitting"}));
    loom->Quit();
    app->PoseAlert(kNoteAlertTemplate, &text, app, false);
    // Both values of the last argument are tried, and neither gets an alert through after the
    // quit.
    app->PoseAlert(kNoteAlertTemplate, &text, app, true);
    EXPECT_EQ(windows.alerts.size(), 1u);
    app->Release();
    // The quit woke the main thread's loop with a message that no loop here takes: taken
    // here, so that no later test's loop finds it.
    MSG wake;
    while (PeekMessageW(&wake, nullptr, 0, 0, kPMRemove)) {
    }
}

TEST_F(LoomCautionTest, ACautionOfAnotherThreadIsShownOnTheMainThreadAndCancelsThere) {
    auto* app = new CApplication;
    TNotedWindows windows;
    bool wentOn = false, cancelled = false;
    auto* t = new CTestThread(loom, 0, [&](CTestThread*) {
        // The first caution is answered and must return normally; only then does the flag make the
        // second one cancel. Both calls run on the same worker, so the order is fixed.
        app->CautionUser(3000, 1, nullptr, nullptr, nullptr, nullptr);
        wentOn = true;
        // Switched between the two requests, while the main thread is showing no caution.
        windows.cancelCautions = true;
        try {
            app->CautionUser(3000, 1, nullptr, nullptr, nullptr, nullptr);
        } catch (CException* e) {
            cancelled = e->IsA(kCCancelExceptionClassTag);
            e->Release();
        }
    });
    // The main thread has to serve the worker's requests while it joins. If it merely blocked, the
    // worker would wait for its caution forever.
    Join(t);
    t->Release();
    EXPECT_TRUE(wentOn);
    EXPECT_TRUE(cancelled) << "the cancel of the main thread comes back to the asking thread";
    // Two entries, because the cancelled caution is noted too, and both were shown on the main
    // thread.
    EXPECT_EQ(windows.onMainThread, (std::vector<bool>{true, true}));
    app->Release();
}

TEST_F(LoomCautionTest, AWorkerThreadAsksOnlyOnceTheProgramIsInFront) {
    auto* app = new CApplication;
    TNotedWindows windows;
    ClearHostAlertLog();
    app->SwitchSignal()->SetPending(true); // in the background
    // Reads the log anew on every call and answers the flash states in order, so front() is the
    // first switch and back() the latest.
    const auto flashes = [] {
        std::vector<bool> on;
        for (const THostAlertEntry& e : HostAlertLog())
            if (e.kind == THostAlertKind::kFlash) on.push_back(e.flashOn);
        return on;
    };
    size_t asked = 0;
    auto* t = new CTestThread(loom, 0, [&](CTestThread*) {
        app->AskUser(0x9F027, app, nullptr, nullptr);
        // Taken on the worker as soon as the call returns; the test reads it after the join.
        asked = windows.asked.size();
    });
    // The main thread serves the worker's requests while it waits for it.
    constexpr uint32_t kServeMs = 20;
    // Ends when the first flash is logged or the worker is done. With 250 rounds of at most 20 ms
    // it gives up after about 5 seconds instead of hanging.
    for (int i = 0; i < 250 && flashes().empty() && t->Pending(); ++i)
        main->Wait(t, kServeMs);
    // Also keeps front() below from being called on an empty list.
    ASSERT_FALSE(flashes().empty());
    // The worker must still be held back at this point, with its request not yet passed to the
    // windows.
    EXPECT_TRUE(windows.asked.empty()) << "nothing is asked while the program is behind";
    EXPECT_TRUE(flashes().front()) << "the main thread flashes the program's window";
    // Lets the waiting worker go on. The join has to follow, because the question is put on the
    // main thread's time and the final flash state is known only afterwards.
    app->SwitchSignal()->Alert(); // to the front
    Join(t);
    t->Release();
    EXPECT_EQ(asked, 1u);
    EXPECT_FALSE(flashes().back()) << "the flashing stops";
    // A thread that is not a UI thread still refuses requests for the user of its own.
    EXPECT_ERROR_STATUS(main->RequestUser(static_cast<uint32_t>(-1), 0), 0x8007C818);
    // Leaves the shared log empty for whichever test reads it next.
    ClearHostAlertLog();
    app->Release();
}

// ---- asking with a window ----

class AskUserTest : public KernelTest {};

TEST_F(AskUserTest, TheWindowGetsTheObjectOrARecordWrapperAsItsData) {
    auto* app = new CApplication;
    TNotedWindows windows;
    // Any object will do as the asker; a string is simply easy to make.
    TempRef<CStr> object(new CStr("asker"));
    // Without records the object itself is handed to the window as its data.
    EXPECT_EQ(app->AskUser(0x9F027, object.Get(), nullptr, nullptr), 1);
    // Each record is passed alone in turn: either one is enough to make the window get a wrapper
    // instead of the object.
    TRecord read, written;
    app->AskUser(0x9F027, object.Get(), &read, nullptr);
    app->AskUser(0x9F027, object.Get(), nullptr, &written);
    ASSERT_EQ(windows.asked.size(), 3u);
    EXPECT_EQ(windows.asked[0], (std::pair<uint32_t, CObject*>{0x9F027, object.Get()}));
    for (size_t i = 1; i < 3; ++i) {
        // The null check ends the test before IsA could be called on a missing object.
        ASSERT_NE(windows.asked[i].second, nullptr);
        EXPECT_TRUE(windows.asked[i].second->IsA(kCRecordWrapperClassTag)) << i;
    }
    // Three questions give three pairs of hide and show, one after the other and never nested.
    EXPECT_EQ(windows.progress, (std::vector<bool>{false, true, false, true, false, true}));
    windows.askedData.clear(); // the wrappers go before the records they hold
    app->Release();
}

TEST_F(AskUserTest, TheRegistrysDialogServiceTakesTheWholeRequestWithBothRecords) {
    auto* app = new CApplication;
    TNotedWindows windows;
    TRecord read, written;
    {
        // The service is registered for this block, so the question after it goes to the windows
        // again.
        TDialogServiceScope scope;
        // The service answers 7 and the noted windows answer 1, so the result alone tells which of
        // them was asked.
        EXPECT_EQ(app->AskUser(0x9F027, app, &read, &written), 7) << "the service's answer";
        EXPECT_EQ(scope.service.asked, 0x9F027u);
        EXPECT_EQ(scope.service.who, app);
        // The service receives the two records themselves, where a window would get a wrapper
        // around them.
        EXPECT_EQ(scope.service.got, (std::pair<TRecord*, TRecord*>{&read, &written}));
        EXPECT_TRUE(windows.asked.empty());
        EXPECT_EQ(scope.service.count, 2) << "held by the registry only";
    }
    // The installed question service does not take dialogs of templates.
    struct XQuestions final : IAskUserService {
        void AskUser(uint32_t, CObject*, TRecord*) override { ++asked; }
        int asked = 0;
    } questions;
    IAskUserService* before = gAskUserService;
    // The global points to a local object here, so the former service is put back right after the
    // call, before the checks.
    gAskUserService = &questions;
    // The answer 1 comes from the windows: the installed question service is passed over, as its
    // zero count confirms.
    EXPECT_EQ(app->AskUser(0x9F027, app, nullptr, &written), 1);
    gAskUserService = before;
    EXPECT_EQ(questions.asked, 0);
    ASSERT_EQ(windows.asked.size(), 1u);
    windows.askedData.clear(); // the wrapper goes before the record it holds
    app->Release();
}

TEST_F(AskUserTest, SuppressedDialogsAndNoWindowsCancel) {
    auto* app = new CApplication;
    {
        // Windows are installed in this half, so the cancel can only come from the suppression and
        // not from their absence.
        TNotedWindows windows;
        // Dialogs suppressed: the cancel exception.
        app->SetDialogSuppression(32);
        bool cancelled = false;
        try {
            app->AskUser(0x9F027, app, nullptr, nullptr);
        } catch (CException* e) {
            cancelled = e->IsA(kCCancelExceptionClassTag);
            e->Release();
        }
        EXPECT_TRUE(cancelled);
        // The cancel comes before the windows are reached, so they have noted nothing.
        EXPECT_TRUE(windows.asked.empty());
        // Lifted again, so that the second half tests the missing windows and not the suppression.
        app->SetDialogSuppression(0);
    }
    // With no windows installed the question cannot be put, and it ends in the same cancel
    // exception as a suppressed one.
    IAlertWindows* before = SetAlertWindows(nullptr);
    bool cancelled = false;
    try {
        app->AskUser(0x9F027, app, nullptr, nullptr);
    } catch (CException* e) {
        cancelled = e->IsA(kCCancelExceptionClassTag);
        e->Release();
    }
    EXPECT_TRUE(cancelled);
    // Posing a modal window differs from asking: without windows it fails with an error status and
    // does not cancel.
    EXPECT_ERROR_STATUS(app->PoseModalWindow(0x9F0A7, app), kStatusMissing);
    SetAlertWindows(before);
    app->Release();
}

// ---- notes ----

// An application that notes the alerts it is asked to show.
class TRecordingApplication final : public CApplication {
public:
    // Takes the place of the real alert, so a note's text and template can be checked without
    // installing windows.
    void PoseAlert(uint32_t alertId, const CStr* text, CObject*, bool) override {
        alerts.push_back({alertId, text ? text->ToUTF16() : u"-"});
    }
    std::vector<std::pair<uint32_t, std::u16string>> alerts;
};

class NoteTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // The count texts outlive a single note. They are dropped before and after each test, so
        // that every test looks them up from its own resources.
        TNoteAlert::ForgetNoteCountTexts();
    }
    void TearDown() override {
        // Done before the base class takes the kernel down.
        TNoteAlert::ForgetNoteCountTexts();
        KernelTest::TearDown();
    }
    // Reads an expected text from the program's string list, so the tests using it do not depend
    // on its wording.
    static std::u16string String(int32_t n) {
        CStr s;
        ResGetString(kStrListProgram, n, &s, nullptr);
        return s.ToUTF16();
    }
    // Consumes the counted string it is given. Null becomes "(none)", so that a missing text
    // differs from an empty one.
    static std::u16string TextOf(CStr* s) {
        std::u16string t = s ? s->ToUTF16() : u"(none)";
        if (s) s->Release();
        return t;
    }
    TEnglishProgramResources resources;
};

TEST_F(NoteTest, FiveErrorCodesFillThreePairsAndTheFourthKeepsTheLatest) {
    TNoteAlert note(TNoteCountRecord{});
    // All five are negative, which is what marks a code as an error; the positive 0x00012345 below
    // is passed over.
    const int32_t codes[] = {-0x7FF00018, -0x7FF00028, -0x7FF00038, -0x7FF00048, -0x7FF00058};
    // Codes 0 to 2 open the first three pairs with counts 1, 2 and 3. Code 3 goes to the fourth
    // pair with 4, then code 4 takes that pair over and adds its 5 to the count, which makes 9.
    for (int i = 0; i < 5; ++i)
        note.CountNote(codes[i], i + 1);
    note.CountNote(codes[0], 10);  // an error met again adds to its own pair
    note.CountNote(0x00012345, 7); // not an error: not counted
    // The repeated first code adds 10 to its own 1, giving 11; it is not treated as a new kind.
    EXPECT_EQ(note.CodeAt(0), codes[0]);
    EXPECT_EQ(note.CountAt(0), 11);
    EXPECT_EQ(note.CodeAt(1), codes[1]);
    EXPECT_EQ(note.CountAt(1), 2);
    EXPECT_EQ(note.CodeAt(2), codes[2]);
    EXPECT_EQ(note.CountAt(2), 3);
    EXPECT_EQ(note.CodeAt(3), codes[4]);
    EXPECT_EQ(note.CountAt(3), 4 + 5);
    // Without a counter block nothing is counted; SetNoteAction makes one.
    TNoteAlert plain;
    plain.CountNote(codes[0], 1);
    EXPECT_FALSE(plain.HasCounters());
    plain.SetNoteAction(0, 0, nullptr);
    plain.CountNote(codes[0], 1);
    // The count is 1 and not 2, because the call made before the counter block existed left no
    // trace.
    EXPECT_EQ(plain.CountAt(0), 1);
    // Copies have their own counters.
    TNoteAlert copy(note);
    // Raises the copy's second pair from 2 to 3, while the original must stay at 2: the block is
    // duplicated and not shared.
    copy.CountNote(codes[1], 1);
    EXPECT_EQ(copy.CountAt(1), 3);
    EXPECT_EQ(note.CountAt(1), 2);
}

TEST_F(NoteTest, ALongNoteGetsTheLeftOutMarkOnce) {
    const std::u16string more = String(kStrNotesLeftOut);
    // With an empty mark the comparison below would hold even if no mark were appended.
    ASSERT_FALSE(more.empty());
    TNoteAlert short_;
    short_.PostNote(u"one", 0);
    short_.PostNote(nullptr, 0);
    short_.PostNote(u"", 0);
    short_.PostNote(u"two", 0);
    // Three posts follow "one", but there are only two separators: of the null text and the empty
    // text, just one adds a line.
    EXPECT_EQ(short_.Text(), u"one\r\rtwo");
    EXPECT_EQ(short_.AlertTemplate(), kNoteAlertTemplate);
    // The flag alone switches to the large template; the text is still far too short to ask for
    // it.
    short_.PostNote(u"large", kNoteLarge);
    EXPECT_EQ(short_.AlertTemplate(), kNoteAlertLargeTemplate);

    const std::u16string long_(900, u'x');
    TNoteAlert note;
    note.PostNote(long_, 0);
    // The first of the five posts appends the mark in place of its text, and the other four change
    // nothing.
    for (int i = 0; i < 5; ++i)
        note.PostNote(u"later", 0);
    EXPECT_EQ(note.Text(), long_ + more);
    // 800 characters still take one more note.
    TNoteAlert edge;
    edge.PostNote(std::u16string(800, u'y'), 0);
    edge.PostNote(u"z", 0);
    // 800 characters, a separator and one letter make 802, with no mark. Together with the 900
    // above this fixes the limit only to within that range.
    EXPECT_EQ(edge.Text(), std::u16string(800, u'y') + u"\rz");
}

TEST_F(NoteTest, CountTextsFallBackToTheFamilyThenToString33) {
    struct TCase {
        int32_t code;
        int8_t level;
        std::u16string text;
    };
    // The first three codes must find a text and its level in the resources; the last one has no
    // match and gets the fallback string with level 16.
    const TCase cases[] = {
        {static_cast<int32_t>(0x800CE018), 16, u"^0 times an element was missing."},
        {static_cast<int32_t>(0x800CC038), 16, u"^0 items could not be read or written."},
        {static_cast<int32_t>(0x8003B018), 4, u"^0 values were not valid."},
        {static_cast<int32_t>(0x80777018), 16, String(kStrNoteCountFallback)},
    };
    for (const TCase& c : cases) {
        // No case expects 0, so a lookup that leaves the level unset fails.
        int8_t level = 0;
        EXPECT_EQ(TextOf(TNoteAlert::LookupNoteCountText(c.code, &level)), c.text);
        EXPECT_EQ(level, c.level);
    }
    // The expected fallback comes from the same resources as the answer, so two empty strings
    // would match; this rules that out.
    EXPECT_FALSE(cases[3].text.empty());
}

TEST_F(NoteTest, CountedLinesAreShownOnlyWhenOneIsImportant) {
    TNoteAlert quiet(TNoteCountRecord{});
    quiet.CountNote(static_cast<int32_t>(0x8003B018), 2); // level 4: not shown
    quiet.CountNote(static_cast<int32_t>(0x80041018), 3); // level 12: shown, not important
    // Counted lines without an important one among them, and no posted text, leave nothing to
    // show: the answer is null.
    EXPECT_EQ(quiet.NoteText(), nullptr);
    quiet.PostNote(u"kept", 0);
    // The posted text is shown alone, and the counted lines stay hidden.
    EXPECT_EQ(TextOf(quiet.NoteText()), u"kept");

    TNoteAlert loud(TNoteCountRecord{});
    loud.CountNote(static_cast<int32_t>(0x80041018), 3);
    loud.CountNote(static_cast<int32_t>(0x800CC038), 2); // level 16
    loud.CountNote(static_cast<int32_t>(0x8003B018), 1);
    loud.CountNote(static_cast<int32_t>(0x80777018), 4); // the fourth pair
    // The first line sums every count, 3 + 2 + 1 + 4 = 10, including the level 4 code that gets no
    // line of its own. The level 16 line makes the level 12 line appear as well. The lines follow
    // the order of the pairs, with the fourth pair last.
    EXPECT_EQ(TextOf(loud.NoteText()), u"10 problems occurred.\r"
                                       u"3 times a part that the task needs was missing.\r"
                                       u"2 items could not be read or written.\r"
                                       u"4 further problems of other kinds occurred.");
}

TEST_F(NoteTest, ShowAlertPosesTheTextInTheTemplateOfItsLength) {
    // The notes below are never handed this application; creating it is enough for their alerts to
    // reach it.
    auto* app = new TRecordingApplication;
    TNoteAlert empty;
    // A note without text poses no alert at all.
    empty.ShowAlert();
    EXPECT_TRUE(app->alerts.empty());
    TNoteAlert note;
    note.PostNote(u"Done.", 0);
    note.ShowAlert();
    TNoteAlert longer;
    // No flag is given here, so the length of 501 characters is what selects the large template.
    longer.PostNote(std::u16string(501, u'w'), 0);
    longer.ShowAlert();
    ASSERT_EQ(app->alerts.size(), 2u);
    EXPECT_EQ(app->alerts[0], (std::pair<uint32_t, std::u16string>{kNoteAlertTemplate, u"Done."}));
    EXPECT_EQ(app->alerts[1].first, kNoteAlertLargeTemplate);
    app->Release();
}

} // namespace

namespace {

// Entries 1 to `count` of one of the main program's caution lists, read in a language: each
// must be found and read (an entry whose size is off makes every entry behind it unreadable).
// Answers the entries' flags; `each` sees every entry read.
std::vector<uint16_t>
ReadProgramCautions(const char* language, int16_t list, int32_t count,
                    const std::function<void(int32_t, const TCaution&)>& each) {
    std::vector<uint16_t> flags;
    // The language is set before the domain list is built and changed again only after the list is
    // gone, so every entry is read under the same language.
    PinUILanguage(language);
    {
        TTestDomainList domains{ProgramResourceFolder()};
        for (int32_t n = 1; n <= count; ++n) {
            TCaution caution;
            bool found = false;
            // These checks do not end the run, so all unreadable entries are reported at once. The
            // fatal kind could not be used anyway in a function that returns a value.
            EXPECT_NO_THROW(found = caution.Load(list, n, nullptr)) << language << " " << n;
            EXPECT_TRUE(found) << language << " " << n;
            // Added even when the entry was not found, so that position n - 1 keeps belonging to
            // entry n.
            flags.push_back(caution.Flags());
            each(n, caution);
        }
    }
    PinUILanguage("");
    return flags;
}

TEST_F(CautionTest, EveryCautionOfTheProgramsComponentListReadsInEveryLanguage) {
    constexpr int16_t kComponentCautions = 3000;
    constexpr int32_t kCount = 20;
    // 6 names the missing extensions, 18 the file browser's file that is gone, 20 the folder
    // panel about to be removed.
    for (const char* language : {"EN", "DE"}) {
        ReadProgramCautions(
            language, kComponentCautions, kCount, [&](int32_t n, const TCaution& caution) {
                // The other entries are only required to be readable; what follows applies to
                // these three.
                if (n != 6 && n != 18 && n != 20) return;
                // The doubled backslash is an escape: the text searched for is one backslash
                // followed by 0003B017, standing as plain characters in the caution.
                EXPECT_NE(caution.Text().ToUTF8().find("\\0003B017"), std::string::npos)
                    << language << ": " << caution.Text().ToUTF8();
                // A silent entry is skipped by CautionUser, so the user would never see it.
                EXPECT_EQ(caution.Flags() & kCautionSilent, 0) << language << " " << n;
            });
    }
}

// The program's own list, up to the caution before printing colours the printer cannot match:
// a translated list stands for the English one as a whole, so each language shows the same
// entries.
TEST_F(CautionTest, EveryCautionOfTheProgramsOwnListReadsInEveryLanguage) {
    constexpr int16_t kProgramCautions = 700;
    constexpr int32_t kUnmatchedColours = 17;
    // Builds the check for one language. The returned function keeps only the pointer, which is
    // enough because the callers pass string literals.
    const auto lastIsShown = [](const char* language) {
        return [language](int32_t n, const TCaution& caution) {
            // The earlier entries are covered by being read and by the comparison of their flags.
            if (n != kUnmatchedColours) return;
            EXPECT_EQ(caution.Flags() & kCautionSilent, 0) << language;
            EXPECT_FALSE(caution.Text().ToUTF8().empty()) << language;
            EXPECT_FALSE(caution.FirstButton().ToUTF8().empty()) << language;
            EXPECT_FALSE(caution.SecondButton().ToUTF8().empty()) << language;
        };
    };
    // The English flags serve as the reference. The comparison runs entry by entry, so a
    // translation fails as soon as one entry's flags differ, for instance if it is silent in one
    // language only.
    const std::vector<uint16_t> english =
        ReadProgramCautions("EN", kProgramCautions, kUnmatchedColours, lastIsShown("EN"));
    for (const char* language : {"DE", "FR", "NL"})
        EXPECT_EQ(ReadProgramCautions(language, kProgramCautions, kUnmatchedColours,
                                      lastIsShown(language)),
                  english)
            << language;
}

} // namespace
