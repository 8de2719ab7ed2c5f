// The events a product document tells its subscribers around saving and changes, and the
// request to close hidden windows that its first change posts.
#include "storage/documents/document_events.h"

#include "core/kernel/exception.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A subscriber that writes what it is told into a shared journal; it may unsubscribe another
// sink or subscribe a new one when told.
class TEventsJournalSink final : public IVLDocumentEvents {
public:
    TEventsJournalSink(std::string name, std::vector<std::string>* journal)
        : name(std::move(name)), journal(journal) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (!(iid == kIID_IVLDocumentEvents)) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++count; }
    int32_t Release() override { return --count; }
    void FileChanged(const TFilePath&) override { Note("file"); }
    void Shown() override { Note("shown"); }
    void BeforeSave() override { Note("before save"); }
    void Unused() override {}
    void Closing() override { Note("closing"); }
    void DirtyChanged(bool dirty) override { Note(dirty ? "dirty" : "clean"); }

    std::string name;
    std::vector<std::string>* journal;
    TDocumentEventsCP* point = nullptr;
    IVLDocumentEvents* removeWhenTold = nullptr;
    IVLUnknown* addWhenTold = nullptr;
    int32_t count = 1;

private:
    void Note(const char* what) {
        journal->push_back(name + " " + what);
        if (removeWhenTold) point->Unadvise(std::exchange(removeWhenTold, nullptr));
        if (addWhenTold) point->Advise(std::exchange(addWhenTold, nullptr));
    }
};

// An object without the events interface.
class TNoEventsSink final : public IVLUnknown {
public:
    IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
};

class MivoDocumentEventsTest : public KernelTest {
protected:
    void TearDown() override {
        document->Release();
        KernelTest::TearDown();
    }
    std::vector<std::string> journal;
    // The sinks outlive the document, which holds them until it goes.
    TEventsJournalSink a{"a", &journal}, b{"b", &journal}, c{"c", &journal}, late{"late", &journal};
    CMivoDocument* document = new CMivoDocument;
};

TEST_F(MivoDocumentEventsTest, SavingAndTheFirstChangeAreToldToEverySinkInOrder) {
    EXPECT_EQ(document->DocumentEvents(false), nullptr);
    TDocumentEventsCP* point = document->DocumentEvents(true);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(document->DocumentEvents(false), point);
    IVLDocumentEvents* cookieA = point->Advise(&a);
    point->Advise(&b);
    EXPECT_EQ(a.count, 2); // the point holds each sink
    document->BeforeSaveSelf(nullptr);
    document->AfterSaveSelf(nullptr);
    document->DocuIncDirty();
    document->DocuIncDirty(); // already changed: nothing new
    document->DocuResetDirty();
    document->DocuIncDirty();
    EXPECT_EQ(journal,
              (std::vector<std::string>{"a before save", "b before save", "a clean", "b clean",
                                        "a dirty", "b dirty", "a dirty", "b dirty"}));
    point->Unadvise(cookieA);
    point->Unadvise(cookieA); // unknown now: nothing
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(point->SinkCount(), 1);
    TNoEventsSink none;
    bool refused = false;
    try {
        point->Advise(&none);
    } catch (CException* e) {
        refused = true;
        EXPECT_TRUE(e->IsA(kCMissingInterfaceClassTag));
        e->Release();
    }
    EXPECT_TRUE(refused);
}

TEST_F(MivoDocumentEventsTest, SinksMayComeAndGoWhileTheyAreTold) {
    TDocumentEventsCP* point = document->DocumentEvents(true);
    a.point = b.point = c.point = late.point = point;
    point->Advise(&a);
    IVLDocumentEvents* cookieB = point->Advise(&b);
    IVLDocumentEvents* cookieC = point->Advise(&c);
    // a removes b before b is told; c removes itself and adds a late sink, which is told too.
    a.removeWhenTold = cookieB;
    c.removeWhenTold = cookieC;
    c.addWhenTold = &late;
    document->BeforeSaveSelf(nullptr);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"a before save", "c before save", "late before save"}));
    EXPECT_EQ(point->SinkCount(), 2);
    EXPECT_EQ(b.count, 1);
    EXPECT_EQ(c.count, 1);
}

TEST_F(MivoDocumentEventsTest, TheFirstChangeAsksOnceForTheHiddenWindowsToClose) {
    auto* application = new CApplication;
    document->DocuIncDirty(); // no hidden windows: nothing posted
    EXPECT_EQ(application->SendNotis(document), 0);
    document->DocuResetDirty();
    document->SetHasHiddenWindows(true);
    document->DocuIncDirty();
    document->DocuIncDirty();
    EXPECT_EQ(application->SendNotis(document), 1);
    document->DocuResetDirty();
    document->DocuIncDirty(); // posted already while the windows stay hidden
    EXPECT_EQ(application->SendNotis(document), 0);
    document->SetHasHiddenWindows(false);
    document->SetHasHiddenWindows(true);
    document->DocuIncDirty();
    EXPECT_EQ(application->SendNotis(document), 1);
    application->Release();
}

// A change that counts nothing (a working copy kept up as a cursor moves) is no first change:
// no sink hears the document became dirty, and no hidden window is asked to close. A counted
// change afterwards is the first again.
TEST_F(MivoDocumentEventsTest, AnUncountedChangeIsToldToNoSinkAndClosesNoWindow) {
    auto* application = new CApplication;
    TDocumentEventsCP* point = document->DocumentEvents(true);
    point->Advise(&a);
    document->SetHasHiddenWindows(true);
    {
        TUncountedChanges quiet(document);
        document->DocuIncDirty();
    }
    EXPECT_TRUE(document->IsChanged());
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(application->SendNotis(document), 0);
    document->DocuIncDirty();
    EXPECT_EQ(journal, (std::vector<std::string>{"a dirty"}));
    EXPECT_EQ(application->SendNotis(document), 1);
    application->Release();
}

} // namespace
