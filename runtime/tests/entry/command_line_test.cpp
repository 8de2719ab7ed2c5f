// The command line: arguments turned into one text that reads back whole, and that text turned
// into the queued open and print messages; the open message of a missing file, and the
// file-type entries of a 'wReg' resource.
#include "core/kernel/exception.h"
#include "core/tests/exception_expect.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/numeric/fixed_geometry.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "host/processes/desktop_launch.h"
#include "host/processes/instance_channel.h"
#include "runtime/application/application.h"
#include "runtime/application/dde_server.h"
#include "runtime/application/dispatch/msg_dispatcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr char kFolder[] = "/home/u";

TEST(CommandLineText, QuotesWhatABlankOrQuoteWouldSplitAndMakesPathsAbsolute) {
    const struct {
        std::vector<std::string> arguments;
        const char* line;
    } cases[] = {
        {{"/p/vorlano", "a b.vld"}, "/p/vorlano \"/home/u/a b.vld\""},
        {{"/p/vorlano", "/P", "a", "b"}, "/p/vorlano /P /home/u/a /home/u/b"},
        {{"/p/vorlano", "a", "/L", "de"}, "/p/vorlano /home/u/a /L de"},
        {{"/p/vorlano", "-l", "fr"}, "/p/vorlano -l fr"},
        {{"/p/vorlano", "/home/u/x.vld"}, "/p/vorlano /home/u/x.vld"},
        {{"/p/vorlano", "say \"hi\".vld"}, "/p/vorlano \"/home/u/say \"\"hi\"\".vld\""},
        {{"/p/vorlano", ""}, "/p/vorlano \"\""},
        {{"/p/vorlano", "tab\there"}, "/p/vorlano \"/home/u/tab\there\""},
        {{"/p/vorlano", "-long"}, "/p/vorlano /home/u/-long"},
        // A long option chooses how the program runs: it is kept as it is.
        {{"/p/vorlano", "--headless", "a"}, "/p/vorlano --headless /home/u/a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostInstance::CommandLineText(c.arguments, kFolder), c.line) << c.line;
}

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        application = new CApplication;
        application->MakeDispatchers(); // not started: the posts stay queued
    }
    void TearDown() override { application->Release(); }

    struct TPosted {
        uint32_t tag;
        std::string path;
        bool toApplication;
        bool operator==(const TPosted& o) const {
            return tag == o.tag && path == o.path && toApplication == o.toApplication;
        }
    };
    std::vector<TPosted> Posted() {
        std::vector<TPosted> posted;
        CMsgQueue* queue = application->MsgDispatcher()->MainQueue();
        for (const TMsgQueueElement* e = queue->First(); e;
             e = reinterpret_cast<const TMsgQueueElement*>(e->link.next)) {
            TPosted p{e->message->MessageTag(), "", e->receiver == application};
            if (TValue* file = e->message->LookupParameter(kParamDirectObject)) {
                PathOfValue(*file, &p.path);
                file->Release();
            }
            posted.push_back(p);
        }
        return posted;
    }
    bool Perform(const std::vector<std::string>& arguments) {
        std::vector<std::string> all{"/p/vorlano"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        CStr line(HostInstance::CommandLineText(all, kFolder).c_str());
        return application->PerformCommandLine(line.ToUTF16());
    }

    CApplication* application = nullptr;
};

TEST_F(CommandLineTest, ArgumentsBecomeOpenAndPrintMessagesInOrder) {
    constexpr uint32_t kOpen = kMsgOpenDocument;
    constexpr uint32_t kPrint = kMsgPrintDocument;
    const struct {
        std::vector<std::string> arguments;
        bool named;
        std::vector<TPosted> posted;
    } cases[] = {
        {{"a b.vld"}, true, {{kOpen, "/home/u/a b.vld", true}}},
        {{"/P", "a", "b"},
         true,
         {{kOpen, "/home/u/a", true},
          {kPrint, "/home/u/a", false},
          {kOpen, "/home/u/b", true},
          {kPrint, "/home/u/b", false}}},
        {{"/N"}, true, {}},
        {{"a", "/L", "de"}, false, {{kOpen, "/home/u/a", true}}},
        {{"/home/u/x.vld"}, true, {{kOpen, "/home/u/x.vld", true}}},
        {{"say \"hi\".vld"}, true, {{kOpen, "/home/u/say \"hi\".vld", true}}},
        {{"/X"}, false, {}},
        {{"--headless"}, false, {}},
        {{"--headless", "a"}, true, {{kOpen, "/home/u/a", true}}},
        {{""}, false, {}},
        {{}, false, {}},
    };
    for (const auto& c : cases) {
        application->MsgDispatcher()->FlushQueue();
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(Perform(c.arguments), c.named) << label;
        EXPECT_EQ(Posted(), c.posted) << label;
    }
    application->MsgDispatcher()->FlushQueue();
    // Without even the program's own path nothing is named.
    EXPECT_FALSE(application->PerformCommandLine(u""));
    EXPECT_TRUE(Posted().empty());
}

TEST_F(CommandLineTest, DocumentsToPrintAreOpenedReadOnly) {
    ASSERT_TRUE(Perform({"a", "/P", "b"}));
    std::vector<bool> readOnly;
    CMsgQueue* queue = application->MsgDispatcher()->MainQueue();
    for (const TMsgQueueElement* e = queue->First(); e;
         e = reinterpret_cast<const TMsgQueueElement*>(e->link.next)) {
        TempRef<TValue> access(e->message->LookupElement(kElemOpenAccess));
        readOnly.push_back(access &&
                           access->GetEnumeration() == static_cast<int32_t>(kOpenAccessRead));
    }
    // a is opened as it is; b is opened, and then printed, only to be read.
    EXPECT_EQ(readOnly, (std::vector<bool>{false, true, true}));
    application->MsgDispatcher()->FlushQueue();
}

TEST_F(CommandLineTest, OpeningAMissingFileFails) {
    TMessage open(kMsgOpenDocument, nullptr);
    TValue file;
    MakeFileValue("/nonexistent/folder/a.vld", &file);
    open.SetElement(kParamDirectObject, &file, true);
    EXPECT_ERROR_STATUS(application->Open(&open, nullptr), 0x801F6868);
    // Its alert names the file.
    std::string named;
    try {
        application->Open(&open, nullptr);
    } catch (CException* e) {
        if (e->ParamText()) named = e->ParamText()->ToUTF8();
        e->Release();
    }
    EXPECT_EQ(named, "/nonexistent/folder/a.vld");
    // Asked only whether it is available, it is.
    open.MakeQuery();
    EXPECT_EQ(application->Open(&open, nullptr), 0);
}

// A file that no translator opens, asked for with 0x670D4, goes to the desktop's launcher (a
// fake xdg-open first on PATH, which writes the file it was given); with 0x7D084 the failure
// stands.
TEST_F(CommandLineTest, AFileNoTranslatorOpensGoesToTheDesktopWithTheShellFallback) {
    TestChild::TFakeTool launcher(HostLaunch::kOpenTool);
    ASSERT_FALSE(launcher.Folder().empty());
    const auto before = CApplication::SetOpenDocumentWay(
        [](const TFilePath&, TMessage*, uint16_t) -> CActor* { ThrowError(0x8003B018); });
    const std::string file = launcher.Folder() + "/notes.xyz";
    std::ofstream(file) << "not a document";
    TValue value;
    MakeFileValue(file, &value);
    TMessage plain(kMsgOpenDocument, nullptr);
    plain.SetElement(kParamDirectObject, &value, true);
    EXPECT_ERROR_STATUS(application->Open(&plain, nullptr), 0x8003B018);
    TMessage shell(kMsgOpenFilesOrShell, nullptr);
    shell.SetElement(kParamDirectObject, &value, true);
    EXPECT_EQ(application->Open(&shell, nullptr), 0);
    CApplication::SetOpenDocumentWay(before);
    EXPECT_EQ(launcher.Argument(20000), file);
}

// The window layer as the open test sets it: windows are plain objects whose moves, showing
// and closing are noted; the frame around a window's content is 2 by 20 points.
class TOpenedWindows final : public ITemplateWindows {
public:
    TOpenedWindows() : before(SetTemplateWindows(this)) {}
    ~TOpenedWindows() {
        SetTemplateWindows(before);
        for (CObject* w : windows)
            w->Release();
    }
    TOpenedWindows(const TOpenedWindows&) = delete;
    TOpenedWindows& operator=(const TOpenedWindows&) = delete;
    CObject* FindWindow(uint32_t) override { return nullptr; }
    void SelectWindow(CObject*) override {}
    CObject* CreateWindow(uint32_t templateId, CObject*) override {
        made.push_back(templateId);
        auto* window = new CObject;
        window->AddRef();
        windows.push_back(window);
        return window;
    }
    void ShowWindow(CObject*) override {
        if (showFails) ThrowError(kStatusRefused);
        ++shown;
    }
    void CloseWindow(CObject*) override { ++closed; }
    void MoveWindow(CObject*, const TPoint& where) override { moves.push_back(where); }
    bool SizeInfo(CObject*, int16_t kind, TRect* info) override {
        if (kind != 3) return false;
        *info = TRect{IntToFixed(2), IntToFixed(20), IntToFixed(402), IntToFixed(320)};
        return true;
    }
    std::vector<uint32_t> made;
    std::vector<TPoint> moves;
    std::vector<CObject*> windows;
    int shown = 0;
    int closed = 0;
    bool showFails = false;

private:
    ITemplateWindows* before;
};

TMessage OpenMessage(const TValue& what) {
    TMessage open(kMsgOpenDocument, nullptr);
    open.SetElement(kParamDirectObject, const_cast<TValue*>(&what), true);
    return open;
}

TEST_F(CommandLineTest, ATemplateTokenOpensItsWindowWhereTheMessageSays) {
    constexpr uint32_t kTemplate = 0x145D347;
    TOpenedWindows windows;
    TValue kind(0x3E800, kTemplate);
    TToken window(application, &kind);
    // No point: made and shown where the window layer puts it.
    {
        TMessage open = OpenMessage(window);
        EXPECT_EQ(application->Open(&open, nullptr), 0);
        EXPECT_EQ(windows.made, std::vector<uint32_t>{kTemplate});
        EXPECT_TRUE(windows.moves.empty());
        EXPECT_EQ(windows.shown, 1);
    }
    // A point: the window's corner goes there.
    const TPoint corner(IntToFixed(50), IntToFixed(60));
    {
        TMessage open = OpenMessage(window);
        TValue at(kTypePoint, const_cast<TPoint*>(&corner), sizeof corner, false);
        open.SetElement(kElemOpenWindowAt, &at, true);
        EXPECT_EQ(application->Open(&open, nullptr), 0);
        ASSERT_EQ(windows.moves.size(), 1u);
        EXPECT_EQ(windows.moves.back(), corner);
    }
    // The place of the content: the frame's offset is taken off, and the place is answered as
    // the first point in place of the second.
    {
        TMessage open = OpenMessage(window);
        const TPoint content(IntToFixed(52), IntToFixed(80));
        TValue near(kTypePoint, const_cast<TPoint*>(&content), sizeof content, false);
        open.SetElement(kElemOpenContentAt, &near, true);
        EXPECT_EQ(application->Open(&open, nullptr), 0);
        ASSERT_EQ(windows.moves.size(), 2u);
        EXPECT_EQ(windows.moves.back(), corner);
        TempRef<TValue> answered(open.LookupParameter(kElemOpenWindowAt, kTypePoint));
        ASSERT_TRUE(answered);
        TPoint place;
        std::memcpy(&place, reinterpret_cast<const void*>(answered->payload), sizeof place);
        EXPECT_EQ(place, corner);
        EXPECT_FALSE(TempRef<TValue>(open.LookupParameter(kElemOpenContentAt)));
    }
    // A window that cannot be shown is closed and the failure goes on.
    windows.showFails = true;
    {
        TMessage open = OpenMessage(window);
        EXPECT_ERROR_STATUS(application->Open(&open, nullptr), kStatusRefused);
        EXPECT_EQ(windows.closed, 1);
    }
    EXPECT_EQ(windows.made.size(), 4u);
}

TEST_F(CommandLineTest, TheElementsOfAnOpenRequestAreOpenedInTheirOrder) {
    TOpenedWindows windows;
    TValue kind(0x3E800, 0x145D7E7u);
    TToken window(application, &kind);
    TValue missing;
    MakeFileValue("/nonexistent/folder/a.vld", &missing);
    TValueList both;
    both.AddElement(&window, true);
    both.AddElement(&missing, true);
    TMessage open = OpenMessage(both);
    // The window opens before the missing file stops the request.
    EXPECT_ERROR_STATUS(application->Open(&open, nullptr), 0x801F6868);
    EXPECT_EQ(windows.shown, 1);
    // A token without a part names nothing to open.
    TToken whole(application, nullptr);
    TMessage bare = OpenMessage(whole);
    EXPECT_ERROR_STATUS(application->Open(&bare, nullptr), kStatusTokenWithoutPart);
    // Without a window layer, a template cannot be opened.
    SetTemplateWindows(nullptr);
    TMessage alone = OpenMessage(window);
    EXPECT_ERROR_STATUS(application->Open(&alone, nullptr), kStatusServiceMissing);
    SetTemplateWindows(&windows);
}

TEST_F(CommandLineTest, ElementsOfUnknownClassesAreRefused) {
    TMessage create(0x7D034, application);
    EXPECT_ERROR_STATUS(application->CreateElement(&create, 0x12345842),
                        kStatusUnknownElementClass);
}

} // namespace
