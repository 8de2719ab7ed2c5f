// The OLE clipboard on the desktop: text the program puts on the clipboard through the OLE
// manager is read by another program (xclip), and text another program put there reaches
// GetFlavorData; the take-over by the other program tells the manager. Runs on an X server
// (ctest starts one with xvfb-run); without one the tests are skipped.
#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"
#include "core/tests/test_domain_list.h"
#include "host/kernel/tick_count.h"
#include "host/messages/message_numbers.h"
#include "host/messages/message_queue.h"
#include "host/processes/child_process.h"
#include "host/window/clipboard/clipboard.h"
#include "host/window/gtk/gtk_desktop.h"
#include "host/window/window_calls.h"
#include "runtime/application/application.h"
#include "transfer/ole/ole_manager.h"
#include "transfer/tests/ole/test_data_object.h"
#include "transfer/tests/transfer_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <cstdlib>
#include <unistd.h>

#include <string>
#include <vector>

using namespace OleTest;
using namespace TransferTest;

namespace {

// Applies to each wait on its own, not to the whole test.
constexpr uint32_t kWaitMs = 10000;

// Runs the message loop until done() holds. Pending messages are dispatched first and the clock is
// looked at last, so done() is asked at least once even with a limit of 0. The wait between rounds
// ends after 20 ms at the latest, because a child's exit or a change in a file need not bring a
// message.
template <class F>
bool PumpUntil(F done, uint32_t ms = kWaitMs) {
    const uint32_t start = HostTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, kPMRemove)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done()) return true;
        if (HostTickCount() - start > ms) return false;
        HostMainQueue().MsgWait(nullptr, 0, 20, kQSAllInput | kQSAllPostMessage);
    }
}

// Starts a program with its output going to a new or emptied file. The output descriptor opened
// here is closed again whether or not the start succeeds; an input descriptor remains the caller's
// to close.
bool Start(HostProcess::TChild& child, std::vector<std::string> arguments,
           const std::string& output, int input = -1) {
    const int descriptor = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) return false;
    HostProcess::TCommand command;
    command.arguments = std::move(arguments);
    command.output = descriptor;
    command.input = input;
    const bool started = child.Start(command) == 0;
    ::close(descriptor);
    return started;
}

// Copies the item's data out while it is locked, so the result stays valid after Unlock. An empty
// item gives no bytes and is never locked.
std::vector<uint8_t> Bytes(const RItem& item) {
    if (item.IsEmpty()) return {};
    THandle access;
    item.Lock(&access, false);
    std::vector<uint8_t> bytes(access.Lock(), access.Lock() + item.Size());
    item.Unlock(&access);
    return bytes;
}

class OleClipboardGtkTest : public ::testing::Test {
protected:
    // The back end is installed once for all tests of the suite; the result decides in SetUp
    // whether they run or are skipped.
    static void SetUpTestSuite() { installed = InstallHostGtkBackEnd(); }
    static void TearDownTestSuite() { RemoveHostGtkBackEnd(); }
    void SetUp() override {
        if (!installed)
            GTEST_SKIP() << "no X server could be opened: these tests need one (ctest runs them "
                            "under xvfb-run)";
        application = new CApplication;
        manager = static_cast<COleMgr*>(application->AcquireOleManager());
        DataObjectManager() = manager;
        previousMaker = COleMgr::SetDataObjectMaker(&MakeTestDataObject);
        // The channel comes with a reference that is not needed here and is given back at once.
        CObject* channel = manager->SetUpScrap();
        if (channel) channel->Release();
        // The start-up's echo.
        manager->HandleScrapRequest(nullptr);
    }
    void TearDown() override {
        // gtest calls TearDown after a skipped SetUp as well, when there is neither manager nor
        // application to clean up.
        if (!installed) return;
        // The clipboard is cleaned up while the manager is still the registered one and the test's
        // object maker is in place; only then are these undone, and the manager is released before
        // the application it came from.
        manager->CleanUpScrap();
        COleMgr::SetDataObjectMaker(previousMaker);
        DataObjectManager() = nullptr;
        ScrapTexts().clear();
        manager->Release();
        application->Release();
        COleMgr::DisposeFormatTable();
    }
    static inline bool installed = false;
    TEnglishProgramResources english;
    CApplication* application = nullptr;
    COleMgr* manager = nullptr;
    COleMgr::TDataObjectMaker previousMaker = nullptr;
    TTempFolder folder;
};

TEST_F(OleClipboardGtkTest, TextPutOnTheClipboardIsReadByAnotherProgram) {
    // The text is set before the request, so that it is there when the scrap's data is asked for.
    ScrapTexts() = {"copied from Vorlano"};
    auto* scrap = new CTestScrap(0);
    manager->HandleScrapRequest(scrap);
    ASSERT_NE(manager->ClipboardDataObject(), nullptr);
    const std::string out = folder / "out";
    // The child is only polled with Wait(0) below. A blocking wait would stop the message loop
    // that has to answer xclip, and each side would wait for the other.
    HostProcess::TChild child;
    ASSERT_TRUE(Start(child, {"xclip", "-o", "-selection", "clipboard"}, out));
    // Our loop runs while the peer asks: the data is handed over then.
    EXPECT_TRUE(PumpUntil([&] { return child.Wait(0); }));
    EXPECT_EQ(child.ExitCode(), 0);
    EXPECT_EQ(ReadFile(out), "copied from Vorlano");
    scrap->Release();
}

// At the end the program's data is handed to the desktop's clipboard manager (a small one of
// the tests), which has it after the program has let its data object go.
TEST_F(OleClipboardGtkTest, AtTheEndTheClipboardIsHandedToTheClipboardManager) {
    const char* build = std::getenv("VORLANO_BUILD_DIR");
    if (!build) GTEST_SKIP() << "VORLANO_BUILD_DIR names the build (ctest sets it)";
    const std::string log = folder / "keeper-log";
    const std::string kept = folder / "kept";
    HostProcess::TChild keeper;
    ASSERT_TRUE(
        Start(keeper, {std::string(build) + "/tests/clipboard_keeper", kept, "UTF8_STRING"}, log));
    // Also ends when the keeper exits early, so a failed start is reported at once and not after
    // the full time; the assertion below tells the two apart.
    ASSERT_TRUE(PumpUntil([&] { return ReadFile(log) == "ready\n" || keeper.Wait(0); }));
    ASSERT_EQ(ReadFile(log), "ready\n") << "the keeper owns the clipboard manager's selection";
    ScrapTexts() = {"kept after the end"};
    auto* scrap = new CTestScrap(0);
    manager->HandleScrapRequest(scrap);
    scrap->Release();
    // The count is static and runs on from test to test, so only its difference means anything.
    const int destroyed = TTestDataObject::sDestroyed;
    // TearDown calls this a second time, so cleaning up twice has to work. The data object must be
    // gone on return, without the message loop running in between.
    manager->CleanUpScrap();
    EXPECT_EQ(TTestDataObject::sDestroyed, destroyed + 1) << "the data object is let go";
    EXPECT_TRUE(PumpUntil([&] { return keeper.Wait(0); }));
    // The keeper ends with 0 only once its file is written, so the file is read after its exit.
    EXPECT_EQ(keeper.ExitCode(), 0);
    EXPECT_EQ(ReadFile(kept), "kept after the end");
}

TEST_F(OleClipboardGtkTest, TextOfAnotherProgramReachesGetFlavorData) {
    // Our own text goes on the clipboard first, so that the other program has something to
    // displace.
    ScrapTexts() = {"ours"};
    auto* scrap = new CTestScrap(0);
    manager->HandleScrapRequest(scrap);
    const int destroyed = TTestDataObject::sDestroyed;
    const std::string in = folder / "in";
    WriteFile(in, "from xclip \xE2\x82\xAC");
    const int descriptor = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    HostProcess::TChild peer;
    // With -quiet xclip stays in the foreground, so this child remains the clipboard's owner and
    // can be stopped at the end.
    const bool started = Start(peer, {"xclip", "-i", "-selection", "clipboard", "-quiet"},
                               folder / "peer", descriptor);
    ::close(descriptor);
    ASSERT_TRUE(started);
    // The peer takes the clipboard over: our data object goes, and the manager hears of it.
    EXPECT_TRUE(PumpUntil([&] { return TTestDataObject::sDestroyed == destroyed + 1; }));
    EXPECT_EQ(manager->ClipboardDataObject(), nullptr);
    IDataObject* clipboard = manager->GetScrapDataObject();
    ASSERT_NE(clipboard, nullptr);
    const std::vector<uint8_t> text = Bytes(manager->GetFlavorData(clipboard, CF_UNICODETEXT));
    // The Unicode text starts with the byte order mark FF FE, then has each unit low byte first:
    // U+20AC becomes AC 20. Twelve characters make 26 bytes in all, with no closing zero.
    std::vector<uint8_t> expected = {0xFF, 0xFE};
    for (const char16_t c : std::u16string(u"from xclip \u20AC")) {
        expected.push_back(static_cast<uint8_t>(c));
        expected.push_back(static_cast<uint8_t>(c >> 8));
    }
    EXPECT_EQ(text, expected);
    // As CF_TEXT each character is one byte; the euro sign is 0x80 in Windows code page 1252.
    EXPECT_EQ(Bytes(manager->GetFlavorData(clipboard, CF_TEXT)),
              (std::vector<uint8_t>{'f', 'r', 'o', 'm', ' ', 'x', 'c', 'l', 'i', 'p', ' ', 0x80}));
    clipboard->Release();
    // The peer is stopped only after both reads, since the owner of an X selection has to be
    // running to supply its data.
    peer.Stop(100);
    scrap->Release();
}

} // namespace
