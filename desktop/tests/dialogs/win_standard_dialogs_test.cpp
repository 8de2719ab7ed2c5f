// The standard dialogs for files, folders and colours, run headless by scripts: filters and
// their index, results of single and multiple choices, save names and their extensions, the
// location picker, the hook's failures, the extension area, colours and folders.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "components/commands/command.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/os_error.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "host/input/keyboard_state.h"
#include "host/input/virtual_keys.h"
#include "host/window/dialogs/common_dialogs.h"
#include "desktop/tests/mouse_test_support.h"
#include "host/window/dialogs/dialog_box.h"
#include "host/window/window_calls.h"
#include "core/kernel/temp_ref.h"
#include "desktop/dialogs/colour_picker.h"
#include "desktop/dialogs/dialog_registry.h"
#include "desktop/dialogs/file_dialog_extension.h"
#include "desktop/dialogs/file_dialog_handler.h"
#include "desktop/dialogs/file_dialog_template.h"
#include "desktop/dialogs/folder_dialog_handler.h"
#include "desktop/windows/win_sorvex_window.h"
#include "runtime/application/application.h"
#include "transfer/dialogs/platform_dialog.h"
#include "transfer/files/file_spec.h"
#include "ui/views/container.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

using namespace Sorvex::Win;

namespace {

// One status serves both places that fail on purpose, the target's property read and the command's
// perform. A test that looks for the failure in an alert first enters an error text for this
// status.
constexpr int32_t kHookFailure = ErrorStatus(0x7B1, 3);

// A target that keeps the properties it is given and answers them.
class CDialogTarget : public CObject {
public:
    // The failing tag is checked before the lookup, so it throws even when a value is stored for
    // it. A tag with no value answers kStatusMissing and leaves the out value untouched.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue*, bool) override {
        if (tag == failingProperty) ThrowError(kHookFailure);
        const auto found = values.find(tag);
        if (found == values.end()) return kStatusMissing;
        *out = found->second;
        return 0;
    }
    // A later write replaces the earlier one, so after a run the map holds the last result the
    // dialog stored under that tag.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue*) override {
        values[tag] = *value;
        return kStatusPropertyTaken;
    }
    // The value holds its own reference to the string. Releasing the one from new leaves the map
    // as the only holder, and the string goes when the entry is overwritten or cleared.
    void SetString(uint32_t tag, const char16_t* text) {
        CStr* str = new CStr(text);
        values[tag] = TValue(str, kTypeCStr);
        str->Release();
    }
    // Holds both what a test gives the dialog and what the dialog writes back. Tests that run
    // several dialogs clear it in between, since a result left from an earlier run would pass for
    // a new one.
    std::map<uint32_t, TValue> values;
    uint32_t failingProperty = 0;
};

// A behaviour whose extension area gets a given view.
class CExtendedDialogBehavior : public CFileDialogBehavior {
public:
    // The view is kept as a plain pointer without a reference, so the test must keep its own
    // reference until the behaviour has handed the view out.
    CExtendedDialogBehavior(CObject* target, int16_t kind, CView* view)
        : CFileDialogBehavior(target, kind), view(view) {}
    // Hands the view out once and answers null from then on, also when there was no view to begin
    // with. The reference added here belongs to the caller, which is why the tests can expect a
    // count of 1 again once the behaviour is gone.
    CObject* AcquireConstructor() override {
        if (given || !view) return nullptr;
        given = true;
        view->AddRef();
        return view;
    }
    // Keeps the event numbers in order of arrival and drops the second argument, so a test can
    // check both which events came and how many.
    void DialogHook(int32_t event, int32_t) override { events.push_back(event); }
    CView* view;
    bool given = false;
    std::vector<int32_t> events;
};

// An application that records alerts, answers the program's colour dialog and keeps the
// custom colours.
class CDialogApplication : public CApplication {
public:
    // An alert without text is kept as an empty string, so the size of the list still equals the
    // number of alerts posed.
    void PoseAlert(uint32_t, const CStr* text, CObject*, bool) override {
        alerts.push_back(text ? text->ToUTF8() : "");
    }
    // Stands in for the user at the program's colour dialog. With an answer set, the colour goes
    // into the record under kColourDialogColour; without one the question is only noted and the
    // record stays as it came.
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        asked.push_back(question);
        if (answer) {
            TValue colour(kTypeDirectColor, &*answer, kColorRecordBytes, false);
            record->SetElement(kColourDialogColour, &colour, true);
        }
    }
    // Only the custom colours are answered here, and every other tag goes on to the base class.
    // Before the first store the answer is kStatusMissing, which lets a test see what the picker
    // shows when nothing has been kept.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropCustomColours) {
            if (custom.IsEmpty()) return kStatusMissing;
            *out = custom;
            return 0;
        }
        return CApplication::GetProperty(tag, out, parameter, flag);
    }
    // Keeps the whole value as it was given, so the type and byte size the picker stored can be
    // checked afterwards.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag == kPropCustomColours) {
            custom = *value;
            return kStatusPropertyTaken;
        }
        return CApplication::SetProperty(tag, value, parameter);
    }
    std::vector<std::string> alerts;
    std::vector<uint32_t> asked;
    std::optional<TDirectColor> answer;
    TValue custom;
};

// A command that supplies filters, a preselected one, and hears filter changes; its perform
// fails when asked to.
class CFilterCommand : public CCommand {
public:
    // The length is passed in bytes, two for each UTF-16 unit, so 36 units give 72 bytes. Giving a
    // length rather than a terminated string carries the zeros between the filter names and
    // patterns across.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kCommandFilterText) return CCommand::GetProperty(tag, out, parameter, flag);
        CStr* text = new CStr;
        text->Set(filters.data(), static_cast<int32_t>(filters.size() * 2), kStrEncodingUTF16);
        *out = TValue(text, kTypeCStr);
        text->Release();
        return 0;
    }
    // The pointer leads into the command's own vector, so it holds only until the selection is
    // changed. An empty selection gives a count of 0.
    const int32_t* CurrentSelectionList(int16_t* count) override {
        *count = static_cast<int16_t>(selection.size());
        return selection.data();
    }
    // The call is noted before the failure is thrown, so a failing perform is still counted. A
    // missing parameter is noted as -1, which no filter number can be confused with.
    int32_t Perform(CObject*, const TValue* parameter, int16_t variant, uint16_t) override {
        performed.push_back({parameter ? static_cast<int32_t>(parameter->payload) : -1, variant});
        if (fails) ThrowError(kHookFailure);
        return 0;
    }
    static constexpr uint32_t kCommandFilterText = 0x33401A;
    // Pairs of a display name and a pattern, each ended by a zero. It has to be built with an
    // explicit length, because a string made from the bare literal would end at the first zero.
    std::u16string filters;
    std::vector<int32_t> selection;
    std::vector<std::pair<int32_t, int16_t>> performed;
    bool fails = false;
};

// Holds a tool as the current mouse command for a scope.
class TCurrentTool {
public:
    explicit TCurrentTool(CCommand* tool) : before(gMouseCommand) { gMouseCommand = tool; }
    // Puts the earlier command back on every way out of the scope, including the early return of a
    // failed ASSERT, so a test's tool does not stay current for the tests after it.
    ~TCurrentTool() { gMouseCommand = before; }

private:
    CCommand* before;
};

// A modal window whose performs are counted.
class CPerformingWindow : public CWindow {
public:
    CPerformingWindow() { SetModal(true); }
    // Notes the question and does not call the base class, so the window's own reaction to a
    // perform is left out of the test.
    void Perform(uint32_t question) override { questions.push_back(question); }
    std::vector<uint32_t> questions;
};

// The window side of a framework window (one reference), or null.
ISorvexWindowAccess* WindowSideOf(CWindow* window) {
    // The reference belongs to the caller, who lets it go with Release or hands it to a TempRef.
    // Holding it lets a test still ask about the window side after the dialog has closed.
    return static_cast<ISorvexWindowAccess*>(window->AcquireInterface(IID_ISorvexWindowAccess));
}

// The three ways Run can end: it returns, it throws the shared cancel exception, or it throws
// something else.
enum class TDialogEnd { kChosen, kCancelled, kFailed };

struct TDialogOutcome {
    TDialogEnd end = TDialogEnd::kChosen;
    // Stays 0 for a choice, for a cancel, and for an exception of neither of the two classes that
    // carry a code.
    int32_t code = 0;
};

// Turns the exceptions of Run into a plain result, so that a test can compare the ending instead
// of catching. The outcome starts as chosen, and only a caught exception changes it.
TDialogOutcome RunBehaviour(CPlfmDialogBehavior* behaviour) {
    TDialogOutcome outcome;
    try {
        behaviour->Run(nullptr);
    } catch (CException* e) {
        // A cancel is known by its address, since it is one shared object; its class would not
        // tell it from other exceptions.
        if (e == &gCancelException) {
            outcome.end = TDialogEnd::kCancelled;
        } else {
            outcome.end = TDialogEnd::kFailed;
            // The error code sits in two different classes, so the class tag is asked before each
            // cast.
            if (e->IsA(kCOSErrExceptionClassTag))
                outcome.code = static_cast<COSErrException*>(e)->ErrorCode();
            else if (e->IsA(kCErrorExceptionClassTag))
                outcome.code = static_cast<CErrorException*>(e)->ErrorCode();
        }
        // The catcher owns a reference to whatever it caught, and gives it up for the shared
        // cancel exception as well.
        e->Release();
    }
    return outcome;
}

// A null value, a value of another type and an empty payload all give "?", so a wrong result shows
// up as a failed comparison instead of a crash in the cast below.
std::string PathOf(const TValue* value) {
    if (!value || value->Type() != kFileSpecValueType || !value->payload) return "?";
    CStr path;
    reinterpret_cast<const TFileSpec*>(value->payload)->Path(&path);
    return path.ToUTF8();
}

// The paths of a result: one file, or a list of them.
std::vector<std::string> PathsOf(const TValue& value) {
    // A single file becomes a list of one, so callers compare both shapes the same way. A test
    // that cares which shape it was checks the value's type itself.
    if (value.Type() == kFileSpecValueType) return {PathOf(&value)};
    std::vector<std::string> paths;
    const int32_t n = TValueList::CountOf(&value);
    // List elements are counted from 1. NthElement hands over a reference, which is released once
    // the path has been read, and a null element shows as "?" in its place.
    for (int32_t i = 1; i <= n; ++i) {
        TValue* element = static_cast<const TValueList*>(&value)->NthElement(i);
        paths.push_back(PathOf(element));
        if (element) element->Release();
    }
    return paths;
}

std::u16string ControlText(HWND frame, int32_t id) {
    // The zeroed buffer gives an empty string when the control supplies no text. The longest text
    // read is 255 units plus the terminating zero.
    char16_t text[256] = {};
    GetWindowTextW(GetDlgItem(frame, id), text, 256);
    return text;
}

// The order of the extensions is kept, and the dialog's filters are expected in the same order.
// The list is returned as a plain value and can be stored like any other property.
TValue FileTypes(std::initializer_list<const char*> extensions) {
    TValueList list;
    for (const char* extension : extensions) {
        TValue type(kFileTypeValueType, reinterpret_cast<uintptr_t>(new TFileType(0, extension)));
        list.AddElement(&type, true);
    }
    return list;
}

class StandardDialogsTest : public KernelTest {
protected:
    // The base fixture comes first because the objects made here need a running kernel. Error
    // texts are cleared so that only those a test enters itself can turn up in an alert.
    void SetUp() override {
        KernelTest::SetUp();
        CException::ClearErrorTexts();
        app = new CDialogApplication;
        target = new CDialogTarget;
    }
    void TearDown() override {
        // The scripts are lambdas that hold references to locals of the finished test. Left in
        // place, one could run in a later test and write to variables that no longer exist.
        SetHostFileDialogScript({});
        SetHostColourDialogScript({});
        SetHostFolderDialogScript({});
        // The key state outlives a test, and the colour test ends with Shift still down. Without
        // this the next colour dialog would start with its choice swapped.
        NoteHostKeyInput(kVKShift, false, false);
        target->Release();
        app->Release();
        CException::ResetErrorTexts();
        KernelTest::TearDown();
    }

    // The labels compared below, such as "All Files (*.*)" and "Location:", are the English ones.
    // As a member it is in place before SetUp and lasts until after TearDown.
    TEnglishProgramResources english;
    CDialogApplication* app = nullptr;
    CDialogTarget* target = nullptr;
};

TEST_F(StandardDialogsTest, KindOneListsEveryFileFirstAndMovesTheIndex) {
    target->values[kPropDialogFileTypes] = FileTypes({"txt", "csv", "log"});
    std::vector<THostFileFilter> filters;
    uint32_t index = 0;
    // The session exists only while the dialog runs, so the script copies what it sees into locals
    // and the checks follow after Run. Most scripts in these tests work this way.
    SetHostFileDialogScript([&](IHostFileDialogSession& dialog) {
        filters = dialog.Filters();
        index = dialog.FilterIndex();
        dialog.Cancel();
    });
    auto* behaviour = new CFileDialogBehavior(target, kFileDialogOpenAllFiles);
    EXPECT_EQ(RunBehaviour(behaviour).end, TDialogEnd::kCancelled);
    behaviour->Release();
    // Three types from the target and the all-files filter in front of them make four. The display
    // names are built from the bare extensions, so "txt" gives "Files (*.txt)".
    ASSERT_EQ(filters.size(), 4u);
    EXPECT_EQ(filters[0].display, u"All Files (*.*)");
    EXPECT_EQ(filters[0].pattern, u"*.*");
    EXPECT_EQ(filters[1].display, u"Files (*.txt)");
    EXPECT_EQ(filters[3].pattern, u"*.log");
    EXPECT_EQ(index, 2u); // the list's first filter, behind the all-files one
    // A command's preselected filter 2 is the dialog's 3 in kind 1 only.
    EXPECT_EQ(CWinFileDialogHandler::ShownFilterIndex(kFileDialogOpenAllFiles, 2), 3u);
    // No preselection, 0, shows the first filter. In this kind each number moves up by one, 0 to 1
    // and 2 to 3, while kind 0 has no extra filter in front and leaves 2 as 2.
    EXPECT_EQ(CWinFileDialogHandler::ShownFilterIndex(kFileDialogOpenAllFiles, 0), 1u);
    EXPECT_EQ(CWinFileDialogHandler::ShownFilterIndex(0, 2), 2u);
    // A cancelled dialog writes no result at all, not even an empty one.
    EXPECT_TRUE(target->values.find(kPropDefaultResult) == target->values.end());
}

TEST_F(StandardDialogsTest, ACommandsPreselectedFilterMovesBehindAllFilesAndHearsTheChange) {
    auto* command = new CFilterCommand;
    // The length counts every zero: 6 + 6 for the texts, 7 + 6 for the tables and 5 + 6 for the
    // logs make 36. A smaller number would cut off the last pattern or its ending zero.
    command->filters = std::u16string(u"Texts\0*.txt\0Tables\0*.csv\0Logs\0*.log\0", 36);
    command->selection = {2};
    std::vector<THostFileFilter> filters;
    uint32_t index = 0;
    SetHostFileDialogScript([&](IHostFileDialogSession& dialog) {
        filters = dialog.Filters();
        index = dialog.FilterIndex();
        dialog.ChooseFilter(4); // the dialog's fourth is the command's third
        dialog.ChooseFilter(1); // all files: the command hears 1
        dialog.Cancel();
    });
    auto* behaviour = new CFileDialogBehavior(target, kFileDialogOpenAllFiles);
    // The handler is made ahead of Run because the command is given to the handler, not to the
    // behaviour.
    ASSERT_TRUE(behaviour->MakeHandler());
    {
        // The value holds a reference to the command. The block ends it before the run, so that
        // the count checked at the end shows only what the dialog itself kept.
        const TValue given(command, kCCommandClassTag);
        EXPECT_EQ(behaviour->PlfmHandler()->SetProperty(kPropDialogCommand, &given, nullptr),
                  kStatusPropertyTaken);
    }
    EXPECT_EQ(RunBehaviour(behaviour).end, TDialogEnd::kCancelled);
    behaviour->Release();
    ASSERT_EQ(filters.size(), 4u);
    EXPECT_EQ(filters[0].pattern, u"*.*");
    EXPECT_EQ(filters[2].display, u"Tables");
    EXPECT_EQ(index, 3u);
    using TPerformed = std::vector<std::pair<int32_t, int16_t>>;
    // Both changes arrive with variant 64, in the order the script made them. There are just these
    // two entries, so showing the preselected filter on opening does not count as a change.
    EXPECT_EQ(command->performed, (TPerformed{{3, 64}, {1, 64}}));
    // The dialog let the command go when it closed.
    EXPECT_EQ(command->RefCount(), 1);
    command->Release();
}

TEST_F(StandardDialogsTest, AHookThatFailsShowsTheFailureAndAnswersZero) {
    // Entering a text for the status lets the alert be recognised by its words; the count alone
    // would not show which failure was posed.
    CException::EnterErrorText(static_cast<uint32_t>(kHookFailure), 9, CStr("filter failed"));
    auto* command = new CFilterCommand;
    command->filters = std::u16string(u"Texts\0*.txt\0Tables\0*.csv\0", 25);
    command->fails = true;
    // Starts at a value the hook is not expected to give, so a 0 afterwards shows that the call
    // returned normally and the exception did not pass through it.
    intptr_t answer = -1;
    size_t alertsAfterNotice = 0;
    SetHostFileDialogScript([&](IHostFileDialogSession& dialog) {
        // Kind 0 puts no all-files filter in front, so 2 is the command's own second filter, the
        // tables.
        dialog.ChooseFilter(2); // the notice reaches the hook through the frame
        alertsAfterNotice = app->alerts.size();
        OFNOTIFYW notice;
        notice.hdr.hwndFrom = dialog.Frame();
        notice.hdr.code = kCDNTypeChange;
        notice.lpOFN = const_cast<OPENFILENAMEW*>(&dialog.Request());
        // The same notice is sent again straight to the hook procedure, because its return value
        // cannot be seen when the notice goes through the frame.
        answer = CWinDialogHandler::WinHookProc(dialog.HookDialog(), kWMNotify, 0,
                                                reinterpret_cast<LPARAM>(&notice));
        dialog.Cancel();
    });
    auto* behaviour = new CFileDialogBehavior(target, 0);
    ASSERT_TRUE(behaviour->MakeHandler());
    {
        const TValue given(command, kCCommandClassTag);
        behaviour->PlfmHandler()->SetProperty(kPropDialogCommand, &given, nullptr);
    }
    EXPECT_EQ(RunBehaviour(behaviour).end, TDialogEnd::kCancelled);
    behaviour->Release();
    command->Release();
    // One alert comes from the change made through the frame and the second from the direct call,
    // so a failure is shown each time and not just once.
    EXPECT_EQ(alertsAfterNotice, 1u);
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(app->alerts.size(), 2u);
    EXPECT_NE(app->alerts[1].find("filter failed"), std::string::npos);
}

TEST_F(StandardDialogsTest, ChoicesBecomeFileSpecificationsRelativeToTheFolder) {
    struct Case {
        const char16_t* folder;
        std::vector<std::u16string> names;
        std::vector<std::string> expected;
        bool list;
    };
    // The folders "/", "/x" and "/x/" must each give exactly one slash before the name, so "/"
    // with "a.txt" is "/a.txt" and not "//a.txt". The last row shows that one chosen name comes
    // back as a bare file and not as a list of one.
    const Case cases[] = {
        {u"/", {u"a.txt", u"b.txt"}, {"/a.txt", "/b.txt"}, true},
        {u"/x", {u"a.txt", u"b.txt"}, {"/x/a.txt", "/x/b.txt"}, true},
        {u"/x/", {u"a.txt", u"b.txt"}, {"/x/a.txt", "/x/b.txt"}, true},
        {u"/x", {u"a.txt"}, {"/x/a.txt"}, false},
    };
    for (const Case& c : cases) {
        target->values.clear();
        SetHostFileDialogScript([&](IHostFileDialogSession& dialog) {
            dialog.ChangeFolder(c.folder);
            dialog.Select(c.names);
            dialog.Confirm();
        });
        auto* behaviour = new CFileDialogBehavior(target, 0);
        EXPECT_EQ(RunBehaviour(behaviour).end, TDialogEnd::kChosen);
        behaviour->Release();
        const auto found = target->values.find(kPropDefaultResult);
        ASSERT_TRUE(found != target->values.end());
        // Checked apart from the paths, because PathsOf makes a single file and a list of one look
        // the same.
        EXPECT_EQ(found->second.Type() == kFileSpecValueType, !c.list);
        EXPECT_EQ(PathsOf(found->second), c.expected);
    }
}

TEST_F(StandardDialogsTest, ASaveNameShowsItsExtensionOnceAndFollowsANewOne) {
    // The name already ends in the default extension. The field must show "report.txt" and not
    // "report.txt.txt".
    target->SetString(kPropDialogFileName, u"report.txt");
    target->SetString(kPropDialogDefaultExtension, u"txt");
    std::u16string shown, afterChange, afterClear;
    int32_t refused = 0;
    SetHostFileDialogScript([&](IHostFileDialogSession& dialog) {
        shown = ControlText(dialog.Frame(), kFileDialogNameField);
        // The request carries the handler as a number made from a CWinDialogHandler pointer. It is
        // turned back into that type first and only then cast down to the file handler.
        auto* handler = static_cast<CWinFileDialogHandler*>(
            reinterpret_cast<CWinDialogHandler*>(dialog.Request().lCustData));
        CStr* csv = new CStr(u"csv");
        const TValue extension(csv, kTypeCStr);
        csv->Release();
        EXPECT_EQ(handler->SetProperty(kPropDialogDefaultExtension, &extension, nullptr),
                  kStatusPropertyTaken);
        afterChange = ControlText(dialog.Frame(), kFileDialogNameField);
        EXPECT_EQ(dialog.DefaultExtension(), u"csv");
        // An empty value takes the extension away, so the field goes from "report.csv" to
        // "report". The extension is set again afterwards so that the confirmed name ends in it.
        const TValue none;
        handler->SetProperty(kPropDialogDefaultExtension, &none, nullptr);
        afterClear = ControlText(dialog.Frame(), kFileDialogNameField);
        handler->SetProperty(kPropDialogDefaultExtension, &extension, nullptr);
        dialog.Confirm();
        (void)refused;
    });
    auto* behaviour = new CFileDialogBehavior(target, kFileDialogSave);
    EXPECT_EQ(RunBehaviour(behaviour).end, TDialogEnd::kChosen);
    behaviour->Release();
    EXPECT_EQ(shown, u"report.txt");
    EXPECT_EQ(afterChange, u"report.csv");
    EXPECT_EQ(afterClear, u"report");
    const auto found = target->values.find(kPropDefaultResult);
    ASSERT_TRUE(found != target->values.end());
    ASSERT_EQ(PathsOf(found->second).size(), 1u);
    // The test never sets a folder, so the path in front depends on where the dialog starts, and
    // only the name is looked for.
    EXPECT_NE(PathsOf(found->second)[0].find("report.csv"), std::string::npos);
    // The extension is compared without regard to case and then written as the default spells it,
    // so "report.TXT" becomes "report.txt".
    EXPECT_EQ(CWinFileDialogHandler::SaveBufferName(u"report.TXT", u"txt"), u"report.txt");
    EXPECT_EQ(CWinFileDialogHandler::SaveBufferName(u"report", u"txt"), u"report.txt");
}

// A saved document's name gives up the program's own extension for the one of the format it is
// exported (or saved) as; other extensions of the name stay part of it.
TEST(SaveBufferNameTest, TheDocumentsOwnExtensionGivesWayToTheFormats) {
    // The rows mark the limits of the rule. Only the last ending is replaced, so "notes.txt.vld"
    // as "rtf" gives "notes.txt.rtf"; "2.5" does not count as an extension; ".vld" has nothing
    // before the dot and is kept whole as a name; and an empty extension leaves the name alone.
    const struct {
        const char16_t* name;
        const char16_t* extension;
        const char16_t* shown;
    } cases[] = {
        {u"Untitled 1.vld", u"txt", u"Untitled 1.txt"},
        {u"Untitled 1.VLD", u"pdf", u"Untitled 1.pdf"},
        {u"Plan.vlt", u"rtf", u"Plan.rtf"},
        {u"Plan.vld", u"vlt", u"Plan.vlt"},
        {u"Plan.vld", u"vld", u"Plan.vld"},
        {u"Report 2.5", u"txt", u"Report 2.5.txt"},
        {u"notes.txt.vld", u"rtf", u"notes.txt.rtf"},
        {u".vld", u"txt", u".vld.txt"},
        {u"Untitled 1.vld", u"", u"Untitled 1.vld"},
    };
    int row = 0;
    for (const auto& c : cases) {
        // Names the failing row in the message, counted from 0.
        SCOPED_TRACE(row++);
        EXPECT_EQ(CWinFileDialogHandler::SaveBufferName(c.name, c.extension), c.shown);
    }
}

TEST_F(StandardDialogsTest, ATypedSaveNameWithoutExtensionGetsTheDefault) {
    target->SetString(kPropDialogDefaultExtension, u"vld");
    SetHostFileDialogScript([&](IHostFileDialogSession& dialog) {
        // A fixed folder lets the whole path be compared: "/tmp", the typed "plan" and the default
        // "vld" give "/tmp/plan.vld".
        dialog.ChangeFolder(u"/tmp");
        dialog.TypeName(u"plan");
        dialog.Confirm();
    });
    auto* behaviour = new CFileDialogBehavior(target, kFileDialogSave);
    EXPECT_EQ(RunBehaviour(behaviour).end, TDialogEnd::kChosen);
    behaviour->Release();
    EXPECT_EQ(PathsOf(target->values[kPropDefaultResult]),
              std::vector<std::string>{"/tmp/plan.vld"});
}

TEST_F(StandardDialogsTest, ASaveOnlyPropertyIsRefusedByAnOpenDialog) {
    int32_t status = 0;
    SetHostFileDialogScript([&](IHostFileDialogSession& dialog) {
        auto* handler = reinterpret_cast<CWinDialogHandler*>(dialog.Request().lCustData);
        CStr* name = new CStr(u"x.txt");
        const TValue value(name, kTypeCStr);
        name->Release();
        // Called while the dialog is open, on a behaviour of kind 0, which is not a save dialog.
        // The status is kept and compared after the run, and the refusal does not stop the dialog
        // from being cancelled as usual.
        status = handler->SetProperty(kPropDialogFileName, &value, nullptr);
        dialog.Cancel();
    });
    auto* behaviour = new CFileDialogBehavior(target, 0);
    EXPECT_EQ(RunBehaviour(behaviour).end, TDialogEnd::kCancelled);
    behaviour->Release();
    EXPECT_EQ(status, kStatusPropertyRefused);
}

TEST_F(StandardDialogsTest, TheLocationPickerHidesTheTypesAndTakesTheLocationAsAChoice) {
    // Both start as true, so the checks for false also prove that the script ran and looked at the
    // controls.
    bool typesShown = true, labelShown = true;
    std::u16string label;
    SetHostFileDialogScript([&](IHostFileDialogSession& dialog) {
        typesShown = IsWindowVisible(GetDlgItem(dialog.Frame(), kFileDialogTypeBox));
        labelShown = IsWindowVisible(GetDlgItem(dialog.Frame(), kFileDialogTypeLabel));
        label = ControlText(dialog.Frame(), kFileDialogNameLabel);
        dialog.ChangeFolder(u"/srv/out");
        dialog.TypeName(u"place");
        dialog.Confirm();
    });
    auto* behaviour = new CFileDialogBehavior(target, kFileDialogPickLocation);
    EXPECT_EQ(RunBehaviour(behaviour).end, TDialogEnd::kChosen);
    behaviour->Release();
    EXPECT_FALSE(typesShown);
    EXPECT_FALSE(labelShown);
    EXPECT_EQ(label, u"Location:");
    // The typed name is joined to the current folder and gets no extension, since the target gives
    // no default one.
    EXPECT_EQ(PathsOf(target->values[kPropDefaultResult]),
              std::vector<std::string>{"/srv/out/place"});

    // Its Cancel is still a cancellation.
    target->values.clear();
    SetHostFileDialogScript([&](IHostFileDialogSession& dialog) { dialog.Cancel(); });
    behaviour = new CFileDialogBehavior(target, kFileDialogPickLocation);
    EXPECT_EQ(RunBehaviour(behaviour).end, TDialogEnd::kCancelled);
    behaviour->Release();
    // The map was cleared after the first run, so its being empty shows that the cancelled picker
    // stored nothing.
    EXPECT_TRUE(target->values.empty());
}

TEST_F(StandardDialogsTest, AHooksExceptionIsShownAndTheDialogGoesOn) {
    CException::EnterErrorText(static_cast<uint32_t>(kHookFailure), 9, CStr("hook failed"));
    // The target throws when the dialog's hook asks for this text. The dialog must turn that into
    // an alert and stay usable, which the script tests by finding it open and cancelling it.
    target->failingProperty = kPropDialogOkText;
    bool open = false;
    SetHostFileDialogScript([&](IHostFileDialogSession& dialog) {
        open = dialog.Open();
        dialog.Cancel();
    });
    auto* behaviour = new CFileDialogBehavior(target, 0);
    EXPECT_EQ(RunBehaviour(behaviour).end, TDialogEnd::kCancelled);
    behaviour->Release();
    EXPECT_TRUE(open);
    ASSERT_EQ(app->alerts.size(), 1u);
    EXPECT_NE(app->alerts[0].find("hook failed"), std::string::npos);
}

TEST_F(StandardDialogsTest, AnUnscriptedDialogFailsAtOnce) {
    // No script is set at this point, as TearDown empties them after each test. The run must then
    // end in a failure, since a headless run has nobody to close the dialog.
    auto* behaviour = new CFileDialogBehavior(target, 0);
    const TDialogOutcome outcome = RunBehaviour(behaviour);
    behaviour->Release();
    EXPECT_EQ(outcome.end, TDialogEnd::kFailed);
    // A script that leaves the dialog open fails it too.
    SetHostFileDialogScript([](IHostFileDialogSession&) {});
    behaviour = new CFileDialogBehavior(target, 0);
    EXPECT_EQ(RunBehaviour(behaviour).end, TDialogEnd::kFailed);
    behaviour->Release();
    OPENFILENAMEW request;
    char16_t buffer[16] = {};
    request.lpstrFile = buffer;
    request.nMaxFile = 16;
    // The script set above would otherwise answer this call too. Now the bare system call is seen
    // to return 0 and leave its reason in the extended error.
    SetHostFileDialogScript({});
    EXPECT_EQ(GetOpenFileNameW(&request), 0);
    EXPECT_EQ(CommDlgExtendedError(), kCDErrDialogFailure);
}

TEST_F(StandardDialogsTest, TheExtensionTemplateComesFromTheBaseUnits) {
    // The base units come packed in one number, the horizontal one in the low word and the
    // vertical one in the high word.
    const int32_t units = GetDialogBaseUnits();
    const int32_t baseX = units & 0xFFFF, baseY = (units >> 16) & 0xFFFF;
    const RECT placeholder{10, 20, 310, 220};
    const std::vector<uint8_t> bytes = MakeExtensionTemplate(400, 300, &placeholder, units);
    ASSERT_EQ(bytes.size(), kExtensionTemplateBytes);
    // Templates are little-endian, so the low byte comes first. A double word is read as two such
    // words because its place in the byte vector need not be aligned.
    auto word = [&](size_t at) { return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8); };
    auto dword = [&](size_t at) { return word(at) | word(at + 2) << 16; };
    EXPECT_EQ(dword(0), 0x44000404u);
    EXPECT_EQ(word(8), 1u);
    // Pixels become dialog units at 4 to a horizontal and 8 to a vertical base unit. With base
    // units of 8 and 16, for example, 400 by 300 pixels would be 400 * 4 / 8 = 200 by 300 * 8 / 16
    // = 150.
    EXPECT_EQ(word(14), static_cast<uint32_t>(400 * 4 / baseX));
    EXPECT_EQ(word(16), static_cast<uint32_t>(300 * 8 / baseY));
    // The item starts at byte 24, after the 18-byte header and one empty word each for menu, class
    // and title. Within the item, x is at 8, the width at 12 and the id at 16.
    EXPECT_EQ(word(24 + 8), static_cast<uint32_t>(10 * 4 / baseX));
    // The width is right minus left, 310 - 10 = 300, and not the right edge itself.
    EXPECT_EQ(word(24 + 12), static_cast<uint32_t>(300 * 4 / baseX));
    EXPECT_EQ(word(24 + 16), 1119u);
    // In a dialog template 0xFFFF says that the class is given by number instead of by name, and
    // 0x0082 is the number of the static control.
    EXPECT_EQ(word(24 + 18), 0xFFFFu);
    EXPECT_EQ(word(24 + 20), 0x0082u);
    // Without a placeholder there is no item.
    EXPECT_EQ(MakeExtensionTemplate(400, 300, nullptr, units)[8], 0);
}

TEST_F(StandardDialogsTest, TheExtensionViewFollowsTheFrameAndIsReleasedAtTheEnd) {
    auto* view = new CView;
    view->SetSizeDirect(TPoint(IntToFixed(200), IntToFixed(60)));
    auto* behaviour = new CExtendedDialogBehavior(target, 0, view);
    RECT client{};
    bool selectionHeard = false;
    SetHostFileDialogScript([&](IHostFileDialogSession& dialog) {
        // The frame is resized after the view has been put in, so the view can match the client
        // area only by following the frame; it began at 200 by 60.
        SetWindowPos(dialog.Frame(), nullptr, 0, 0, 640, 480, kSWPNoMove | kSWPNoZOrder);
        GetClientRect(dialog.Frame(), &client);
        dialog.Select({u"a.txt"});
        // Read right after the selection, which shows that the event comes at once and not when
        // the dialog closes.
        selectionHeard = !behaviour->events.empty();
        dialog.Cancel();
    });
    EXPECT_EQ(RunBehaviour(behaviour).end, TDialogEnd::kCancelled);
    EXPECT_TRUE(selectionHeard);
    // Exactly one event in the whole run: neither opening, resizing nor cancelling adds another.
    EXPECT_EQ(behaviour->events, std::vector<int32_t>{kDialogEventSelectionChanged});
    EXPECT_EQ(FixedRound(view->Size().x), client.right);
    EXPECT_EQ(FixedRound(view->Size().y), client.bottom);
    behaviour->Release();
    EXPECT_EQ(view->RefCount(), 1); // the handler let it go when the dialog went
    view->Release();
}

TEST_F(StandardDialogsTest, TheExtensionViewLivesInAWrapperOfTheHookDialogUntilItsEnd) {
    auto* view = new CContainer;
    view->SetSizeDirect(TPoint(IntToFixed(240), IntToFixed(80)));
    auto* placeholder = new CView;
    placeholder->SetTag(kFileDialogPlaceholderTag);
    view->AddSubView(placeholder, nullptr, 0);
    // The container holds the placeholder from here on, so the plain pointer stays good for as
    // long as the view lives.
    placeholder->Release();
    placeholder->SetSizeDirect(TPoint(IntToFixed(200), IntToFixed(40)));
    // Made dirty on purpose and checked to be so. Finding it clean while the dialog is open then
    // proves that opening did the layout.
    placeholder->MarkLayoutDirty();
    ASSERT_TRUE(placeholder->LayoutIsDirty());
    auto* behaviour = new CExtendedDialogBehavior(target, 0, view);
    CWindow* wrapper = nullptr;
    HWND hookDialog = nullptr;
    CWinFileDialogExtension* extension = nullptr;
    bool placeholderClean = false, viewInWrapper = false, behaviourOnWrapper = false;
    bool wrapperShown = false;
    HWND extensionWindow = nullptr;
    SetHostFileDialogScript([&](IHostFileDialogSession& dialog) {
        hookDialog = dialog.HookDialog();
        auto* handler = static_cast<CWinFileDialogHandler*>(behaviour->PlfmHandler());
        wrapper = handler->Wrapper();
        // The dialog closes its wrapper and the handler forgets it at the end. This reference
        // keeps the object alive for the checks after the run.
        if (wrapper) wrapper->AddRef();
        extension = FileDialogExtensionOf(view);
        // The extension has left the view by the time Run returns, so its window is read here, and
        // afterwards its pointer is only compared with null.
        extensionWindow = extension ? extension->WinWindow() : nullptr;
        // These ties between view, wrapper and behaviour are undone when the dialog ends, so they
        // are noted as flags while they still hold.
        viewInWrapper = wrapper && view->SuperView() == wrapper;
        wrapperShown = wrapper && !wrapper->IsHidden();
        behaviourOnWrapper = wrapper && behaviour->Actor() == wrapper;
        placeholderClean = !placeholder->LayoutIsDirty();
        dialog.Cancel();
    });
    EXPECT_EQ(RunBehaviour(behaviour).end, TDialogEnd::kCancelled);
    ASSERT_NE(wrapper, nullptr);
    ASSERT_NE(hookDialog, nullptr);
    // While open: the wrapper is the hook dialog's, the behaviour rides on it, the view is its
    // sub-view and its window behaviour keeps the hook dialog.
    EXPECT_EQ(wrapper->WinWindow(), hookDialog);
    EXPECT_TRUE(wrapperShown);
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extensionWindow, hookDialog);
    EXPECT_TRUE(viewInWrapper);
    EXPECT_TRUE(behaviourOnWrapper);
    EXPECT_TRUE(placeholderClean);
    // At the end: the wrapper was closed once, the behaviour left it, the extension forgot the
    // dialog's window and left the view, the handler let the view go.
    EXPECT_EQ(wrapper->Closes(), 1);
    EXPECT_EQ(behaviour->Actor(), nullptr);
    EXPECT_EQ(FileDialogExtensionOf(view), nullptr);
    EXPECT_FALSE(IsWindow(hookDialog));
    // The behaviour keeps its handler after the run, so the handler can still be asked; what it no
    // longer has is the wrapper.
    EXPECT_EQ(static_cast<CWinFileDialogHandler*>(behaviour->PlfmHandler())->Wrapper(), nullptr);
    wrapper->Release();
    behaviour->Release();
    // The view is out of the wrapper and back to the test's single reference, so it could be used
    // in another dialog.
    EXPECT_EQ(view->SuperView(), nullptr);
    EXPECT_EQ(view->RefCount(), 1);
    view->Release();
}

TEST_F(StandardDialogsTest, AClickInTheExtensionAreaReachesTheViewThroughTheModalWrapper) {
    auto* view = new CView;
    view->SetSizeDirect(TPoint(IntToFixed(200), IntToFixed(60)));
    view->SetMouseMask(1);
    auto* behaviour = new CExtendedDialogBehavior(target, 0, view);
    auto* tool = new CHitFindingTool;
    // Makes the tool the current mouse command, so that it is the one to receive the click sent to
    // the hook dialog.
    const TCurrentTool current(tool);
    bool enteredWhileOpen = false;
    ISorvexWindowAccess* side = nullptr;
    SetHostFileDialogScript([&](IHostFileDialogSession& dialog) {
        CWindow* wrapper = static_cast<CWinFileDialogHandler*>(behaviour->PlfmHandler())->Wrapper();
        // The wrapper goes with the dialog, but this reference to its window side remains, so the
        // same panel can be asked about before and after closing.
        side = wrapper ? WindowSideOf(wrapper) : nullptr;
        enteredWhileOpen = IsDialogPanelEntered(side) && FrontDialogPanel() == side;
        // The click as the window layer delivers it to the hook dialog: its client point.
        SendMessageW(dialog.HookDialog(), kWMLButtonDown, kMKLButton, (20 << 16) | 30);
        // The release carries no key flag, because the message parameter lists the buttons that
        // are still held down.
        SendMessageW(dialog.HookDialog(), kWMLButtonUp, 0, (20 << 16) | 30);
        dialog.Cancel();
    });
    EXPECT_EQ(RunBehaviour(behaviour).end, TDialogEnd::kCancelled);
    ASSERT_NE(side, nullptr);
    // The wrapper of the modal dialog was an open dialog's panel until the dialog went.
    EXPECT_TRUE(enteredWhileOpen);
    EXPECT_FALSE(IsDialogPanelEntered(side));
    side->Release();
    // The tool heard the mouse-down once, and it hit the extension view where it was made.
    ASSERT_EQ(tool->hits.size(), 1u);
    EXPECT_EQ(tool->hits[0], view);
    // A mouse message packs y in the high word and x in the low one, so (20 << 16) | 30 is x 30
    // and y 20. Different numbers are used so that swapped coordinates would show.
    EXPECT_EQ(FixedRound(tool->points[0].x), 30);
    EXPECT_EQ(FixedRound(tool->points[0].y), 20);
    behaviour->Release();
    tool->Release();
    EXPECT_EQ(view->RefCount(), 1);
    view->Release();
}

TEST_F(StandardDialogsTest, TheModalPanelIsAnOpenDialogAndPerformsOnlyWhenTheChoiceIsMade) {
    struct Case {
        bool confirm;
        size_t performs;
    };
    for (const Case c : {Case{true, 1}, Case{false, 0}}) {
        auto* panel = new CPerformingWindow;
        TempRef<ISorvexWindowAccess> side(WindowSideOf(panel));
        ASSERT_NE(side.Get(), nullptr);
        auto* behaviour = new CFileDialogBehavior(target, 0);
        // Here the behaviour already sits on a window of its own, so that panel, and not a
        // wrapper, is entered as the open dialog's.
        behaviour->AddTo(panel);
        bool enteredWhileOpen = false;
        SetHostFileDialogScript([&](IHostFileDialogSession& dialog) {
            enteredWhileOpen = IsDialogPanelEntered(side.Get());
            dialog.Select({u"a.txt"});
            if (c.confirm)
                dialog.Confirm();
            else
                dialog.Cancel();
        });
        EXPECT_EQ(RunBehaviour(behaviour).end,
                  c.confirm ? TDialogEnd::kChosen : TDialogEnd::kCancelled);
        EXPECT_TRUE(enteredWhileOpen);
        EXPECT_FALSE(IsDialogPanelEntered(side.Get()));
        // The behaviour stays on its own panel.
        EXPECT_EQ(behaviour->Actor(), panel);
        // Confirming performs once and cancelling not at all, so the panel's action cannot follow
        // a choice that was never made.
        EXPECT_EQ(panel->questions.size(), c.performs);
        // The behaviour is taken off the panel before either of them is released, since the run
        // leaves it attached.
        behaviour->Remove();
        behaviour->Release();
        panel->Release();
    }
}

TEST_F(StandardDialogsTest, HandlersComeFromTheConstructorRegistryWithTheirParameters) {
    // Through the behaviour: its kind names the class, the registry makes it for the behaviour.
    for (const int16_t kind : {kFileDialogOpenAllFiles, kFileDialogFolder}) {
        // The two kinds name different handler classes, so the loop covers both the file and the
        // folder handler.
        auto* behaviour = new CFileDialogBehavior(target, kind);
        ASSERT_TRUE(behaviour->MakeHandler());
        CPlfmDialogHandler* made = behaviour->PlfmHandler();
        EXPECT_TRUE(made->IsA(behaviour->HandlerClass()));
        EXPECT_EQ(made->Owner(), behaviour);
        TValue result;
        // With no result property given, the handler answers the default tag, the one under which
        // the other tests find their results.
        EXPECT_EQ(made->GetProperty(kPropDialogResultTag, &result, nullptr, false), 0);
        EXPECT_EQ(result.GetTag(), kPropDefaultResult);
        behaviour->Release();
    }
    // With every parameter given: the result property, the command, the title, the options.
    auto* behaviour = new CFileDialogBehavior(target, 0);
    auto* command = new CFilterCommand;
    command->filters = std::u16string(u"Texts\0*.txt\0", 12);
    CStr* title = new CStr(u"Chosen title");
    constexpr uint32_t kOwnResult = 0x12340A;
    // A construction request is a message whose code is the class to make, and its elements are
    // the named parameters.
    TMessage request(kCWinFileDialogHandlerClassTag, nullptr);
    TValue owner(kTypeObjectPtr, reinterpret_cast<uintptr_t>(behaviour));
    TValue result(kTypeTag, kOwnResult);
    TValue commandValue(kTypeObjectPtr, reinterpret_cast<uintptr_t>(command));
    TValue titleValue(title, kTypeCStr);
    TValue options(kTypeInt32, kFileDialogKeepReadOnly);
    request.AddElement(kParamDialogHandlerOwner, &owner, true);
    request.AddElement(kPropDialogResultTag, &result, true);
    request.AddElement(kPropDialogCommand, &commandValue, true);
    request.AddElement(kParamDialogTitle, &titleValue, true);
    request.AddElement(kParamFileDialogOptions, &options, true);
    TempRef<CObject> made(gConstructorList->Construct(&request));
    // The null check comes first, and the class is checked before the cast below relies on it.
    ASSERT_TRUE(made.Get() && made->IsA(kCWinFileDialogHandlerClassTag));
    behaviour->SetPlfmHandler(static_cast<CPlfmDialogHandler*>(made.Get()));
    std::u16string shownTitle;
    uint32_t flags = 0;
    std::vector<THostFileFilter> filters;
    SetHostFileDialogScript([&](IHostFileDialogSession& dialog) {
        // The title pointer may be null, and a string cannot be built from null, so an untitled
        // dialog is noted as an empty title.
        shownTitle = dialog.Request().lpstrTitle ? dialog.Request().lpstrTitle : u"";
        flags = dialog.Request().Flags;
        filters = dialog.Filters();
        dialog.ChangeFolder(u"/x");
        dialog.Select({u"a.txt"});
        dialog.Confirm();
    });
    EXPECT_EQ(RunBehaviour(behaviour).end, TDialogEnd::kChosen);
    EXPECT_EQ(shownTitle, u"Chosen title");
    // The handler option to keep the read-only box shows in the request as the absence of the flag
    // that hides it.
    EXPECT_EQ(flags & kOFNHideReadOnly, 0u);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].display, u"Texts");
    // The result is under the tag given in the request, not under the default one.
    EXPECT_EQ(PathsOf(target->values[kOwnResult]), std::vector<std::string>{"/x/a.txt"});
    behaviour->Release();
    title->Release();
    command->Release();
    // A class the registry cannot make gives no handler.
    struct CUnknownDialogBehavior : CPlfmDialogBehavior {
        // No class is registered under this tag, so MakeHandler answers false and the behaviour is
        // left without a handler.
        uint32_t HandlerClass() const override { return 0x7FFF042; }
    };
    auto* unknown = new CUnknownDialogBehavior;
    EXPECT_FALSE(unknown->MakeHandler());
    EXPECT_EQ(unknown->PlfmHandler(), nullptr);
    unknown->Release();
}

TEST_F(StandardDialogsTest, ACMYKColourAsksTheProgramsDialogAndShiftSwaps) {
    constexpr uint32_t kColourProperty = 0x12340A;
    const TDirectColor cmyk(kColorCMYK, 0, 0x8000, 0, 0);
    target->values[kColourProperty] = TValue(kTypeDirectColor, &cmyk, kColorRecordBytes, false);
    // The answer is CMYK like the colour it replaces, so the second run below starts from a CMYK
    // colour again and only Shift makes the difference.
    app->answer = TDirectColor(kColorCMYK, 0x1000, 0, 0, 0);
    int32_t systemRuns = 0;
    SetHostColourDialogScript([&](CHOOSECOLORA& request) {
        ++systemRuns;
        // The result has red in the lowest byte, then green, then blue: red 0x10, green 0x20, blue
        // 0x30.
        request.rgbResult = 0x02302010;
        return true;
    });
    // Made through the constructor registry and run by its message; the object it holds goes
    // when it has run.
    auto* held = new CObject;
    TMessage making(kCWinColorPickerClassTag, nullptr);
    TValue targetValue(kTypeObjectPtr, reinterpret_cast<uintptr_t>(target));
    TValue property(kTypeTag, kColourProperty);
    TValue heldValue(kTypeObjectPtr, reinterpret_cast<uintptr_t>(held));
    making.AddElement(kParamPickerTarget, &targetValue, true);
    making.AddElement(kParamPickerColourProperty, &property, true);
    making.AddElement(kParamPickerHeld, &heldValue, true);
    CObject* made = gConstructorList->Construct(&making);
    ASSERT_TRUE(made && made->IsA(kCWinColorPickerClassTag));
    auto* picker = static_cast<CWinColorPicker*>(made);
    // One reference is the test's and the other the picker's. After the run message the count is
    // back to 1, so the picker drops the object when it has run and does not wait for its own end.
    EXPECT_EQ(held->RefCount(), 2);
    TMessage run(kMsgRunColorPicker, nullptr);
    EXPECT_EQ(picker->Message(&run), 0);
    EXPECT_EQ(app->asked, std::vector<uint32_t>{kAskColourDialog});
    EXPECT_EQ(systemRuns, 0);
    EXPECT_EQ(held->RefCount(), 1);
    held->Release();
    // Shift held: the system's dialog, whose bytes come back × 257.
    NoteHostKeyInput(kVKShift, true, false);
    picker->Run();
    EXPECT_EQ(systemRuns, 1);
    const TValue& result = target->values[kColourProperty];
    ASSERT_EQ(result.Type(), kTypeDirectColor);
    TDirectColor got;
    // The payload is the address of a colour record. Its bytes are copied into a real colour
    // object, so that the fields can be read by name.
    std::memcpy(static_cast<TColor*>(&got), reinterpret_cast<const void*>(result.payload),
                kColorRecordBytes);
    EXPECT_EQ(got.kind, kColorRGB);
    // A byte times 257 fills 16 bits evenly: 0x10 * 257 is 0x1010, and 255 * 257 is 65535, so full
    // strength stays full.
    EXPECT_EQ(got.components[0], 0x10 * 257);
    EXPECT_EQ(got.components[1], 0x20 * 257);
    EXPECT_EQ(got.components[2], 0x30 * 257);
    // An RGB colour with Shift held goes to the program's dialog.
    picker->Run();
    // The colour is RGB now, for which the system's dialog is the usual one, so the same held
    // Shift key turns the picker the other way.
    EXPECT_EQ(app->asked.size(), 2u);
    picker->Release();
}

TEST_F(StandardDialogsTest, TheCustomColoursSurviveBetweenRuns) {
    constexpr uint32_t kColourProperty = 0x12340A;
    std::vector<uint32_t> seen;
    SetHostColourDialogScript([&](CHOOSECOLORA& request) {
        // Copied out, because the array belongs to the request. One slot is then changed, so the
        // next run can show whether the picker stored it.
        seen.assign(request.lpCustColors, request.lpCustColors + kCustomColourCount);
        request.lpCustColors[3] = 0x02445566;
        request.rgbResult = 0x02000000;
        return true;
    });
    auto* picker = new CWinColorPicker(target, kColourProperty);
    picker->Run();
    ASSERT_EQ(seen.size(), 16u);
    EXPECT_EQ(seen[3], 0x02FFFFFFu); // none stored yet: white
    ASSERT_EQ(app->custom.Type(), kTypeCustomColours);
    // Sixteen colours in 96 bytes, so six bytes are kept for each.
    EXPECT_EQ(app->custom.size, 96);
    picker->Run();
    // The changed slot comes back exactly as the script left it, and slot 0 beside it is still
    // white, so neither the order nor the other colours moved.
    EXPECT_EQ(seen[3], 0x02445566u);
    EXPECT_EQ(seen[0], 0x02FFFFFFu);
    // A cancel keeps the target's colour and is silent.
    SetHostColourDialogScript([](CHOOSECOLORA&) { return false; });
    // Emptied before the cancelled run, so a colour found afterwards could only have been written
    // by it.
    target->values.clear();
    bool cancelled = false;
    try {
        picker->Run();
    } catch (CException* e) {
        // The picker is run directly, without RunBehaviour, so the shared cancel exception is
        // recognised and released here.
        cancelled = e == &gCancelException;
        e->Release();
    }
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(target->values.empty());
    picker->Release();
}

TEST_F(StandardDialogsTest, FolderKindsAskTheirFlagsAndLongNonLatinPathsComeBackWhole) {
    std::string longPath = "/tmp";
    // Starts from 4 bytes and adds 25 each time, so twelve rounds give 304 bytes, past the classic
    // Windows path limit of 260.
    while (longPath.size() <= 300)
        longPath += "/Ordner-\xC3\xBC\xC3\xB6-\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x80";
    std::vector<uint32_t> flags;
    // The script plays the folder dialog: it notes the flags, fills in the path and returns true
    // for a choice. Returning false, as further down, is a cancel.
    SetHostFolderDialogScript([&](const THostFolderRequest& request, std::string* path) {
        flags.push_back(request.flags);
        *path = longPath;
        return true;
    });
    for (int16_t kind : {kFileDialogFolderAncestors, kFileDialogFolder}) {
        target->values.clear();
        auto* behaviour = new CFileDialogBehavior(target, kind);
        EXPECT_EQ(RunBehaviour(behaviour).end, TDialogEnd::kChosen);
        behaviour->Release();
        const TValue& result = target->values[kPropDefaultResult];
        // A chosen folder comes back as a directory value, not as a file one, so it is checked
        // before the payload is cast.
        ASSERT_EQ(result.Type(), kDirSpecValueType);
        std::string got = reinterpret_cast<const TDirSpec*>(result.payload)->NativePath();
        // A directory path may or may not end in a slash, and either is accepted; the rest must
        // match byte for byte.
        if (!got.empty() && got.back() == '/') got.pop_back();
        EXPECT_GT(got.size(), 260u);
        EXPECT_EQ(got, longPath);
    }
    // The flags are in the order of the loop, so this also pairs each kind with its own flag.
    EXPECT_EQ(flags, (std::vector<uint32_t>{kBIFReturnFSAncestors, kBIFReturnOnlyFSDirs}));
    SetHostFolderDialogScript([](const THostFolderRequest&, std::string*) { return false; });
    auto* behaviour = new CFileDialogBehavior(target, kFileDialogFolder);
    EXPECT_EQ(RunBehaviour(behaviour).end, TDialogEnd::kCancelled);
    behaviour->Release();
}

} // namespace
