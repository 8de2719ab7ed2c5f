#include "storage/documents/document.h"
#include "storage/documents/docu_scrap.h"

#include "core/collections/key_value_service.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/lists/list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"
#include "runtime/hooks/event_hooks.h"
#include "runtime/application/threads/ui_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace Sorvex;

namespace {

// What happened to the documents of a test, in order.
using TJournal = std::vector<std::string>;

// Listens to a document's events.
class XEventSink final : public XBase<TInterfaceList<IKeyEventSink>> {
public:
    explicit XEventSink(TJournal* journal) : journal(journal) {}
    // Compares the incoming key with that of each event number and notes the name at the same
    // index; a key that matches none leaves no trace.
    void ReceiveKeyEvent(const TKeyRecord* key, IVLUnknown*, int32_t, int32_t) override {
        for (int e = 0; e <= CDocument::kEventDirtyChange; ++e)
            if (CDocument::EventKey(e) == key->key) journal->push_back(kNames[e]);
    }
    // Indexed by event number, so the names must stand in the order of the document's event
    // constants, with the dirty change last.
    static constexpr const char* kNames[] = {"OnAboutToShow", "OnDidToShow", "OnAboutToSave",
                                             "OnDidSave",     "OnWillClose", "OnDirtyChange"};

private:
    TJournal* journal;
};

// Runs the document's save when it is sent the translate request.
class CSaveTranslator : public CObject {
public:
    static TClass sClass;
    // Ties the translate request to Run in this class's message table; the class record below is
    // given this function for that purpose.
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgTranslateSave, &Run); }
    TClass* Class() const override { return &sClass; }
    explicit CSaveTranslator(CDocument* document) : document(document) {}
    // A static function, because the message table calls handlers with the object as an argument.
    // It hands the same message on to the document's HandleSave, which is how the document's save
    // gets back to DoSaveSelf.
    static uintptr_t Run(CObject* self, TMessage* message) {
        auto* me = static_cast<CSaveTranslator*>(self);
        // The document adds the request's original tag as a parameter before it sends the message
        // here. The lookup hands out a reference, so a value found has to be released.
        TValue* former = message->LookupParameter(kElemFormerTag);
        me->formerTag = former ? former->GetTag() : 0;
        if (former) former->Release();
        me->document->HandleSave(message);
        return 0;
    }
    CDocument* document;
    uint32_t formerTag = 0;
};
TClass CSaveTranslator::sClass(ClassId(0xF0501), kCObjectClassTag, 0,
                               &CSaveTranslator::RegisterClass);

// A document that notes its own operations and saves through a translator of its own.
class TTestDocument : public CDocument {
public:
    explicit TTestDocument(TJournal* journal) : journal(journal) {}
    void ShowSelf(uint16_t how) override {
        journal->push_back("ShowSelf");
        CDocument::ShowSelf(how);
    }
    // Hands out a new translator at each call and keeps no pointer to it; the reference goes to
    // the caller.
    CObject* AcquireSaveTranslatorSelf(TMessage*) override { return new CSaveTranslator(this); }
    void DoSaveSelf(TMessage* message) override {
        journal->push_back("DoSaveSelf");
        // Runs after the note and before the real save, so a hook that throws leaves the journal
        // entry but keeps the base save from running.
        if (duringSave) duringSave();
        CDocument::DoSaveSelf(message);
    }
    void CloseDocumentSelf() override {
        journal->push_back("CloseDocumentSelf");
        // Fails before the base class does its part. The literal is too large for int32_t, so the
        // cast makes it a negative status.
        if (closeSelfFails) ThrowError(static_cast<int32_t>(0x80777728));
        CDocument::CloseDocumentSelf();
    }
    std::function<void()> duringSave;
    bool closeSelfFails = false;

private:
    TJournal* journal;
};

// A behaviour whose part of the close fails.
class CFailingClose : public CDocuBehavior {
public:
    // Throws at once, which lets a test fail a close while the behaviours are being told, before
    // the document's own part.
    void CloseDocument() override { ThrowError(static_cast<int32_t>(0x80777738)); }
};

// A behaviour that handles Show.
class CShowingBehavior : public CDocuBehavior {
public:
    explicit CShowingBehavior(TJournal* journal) : journal(journal) {}
    // Answering true means the show was handled, so the document leaves out its own ShowSelf.
    bool Show(uint16_t) override {
        journal->push_back("behaviour Show");
        return true;
    }
    void CloseDocument() override {
        journal->push_back("behaviour CloseDocument");
        // An empty std::function throws when called, hence the check; tests set the hook to act
        // from inside a running close.
        if (duringClose) duringClose();
    }
    std::function<void()> duringClose;

private:
    TJournal* journal;
};

// The questions the application asks, answered with a four-character code.
class TAnswering final : public IAskUserService {
public:
    // Notes the question and puts the answer into the record under the same element a close
    // request uses to bring its answer along.
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        questions.push_back(question);
        TValue code;
        code.Set(kTypeEnumeration, answer);
        record->SetElement(kElemCloseAnswer, &code, true);
    }
    std::vector<uint32_t> questions;
    // Yes unless a test changes it, so a question that is asked leads to a save by default.
    uint32_t answer = kAnswerYes;
};

// The desktop, modal or not.
class TDesktop final : public IDesktopHooks {
public:
    int32_t Modality() override { return modality; }
    HWND FrontDialogWindow() override { return nullptr; }
    HWND ClientWindow() override { return nullptr; }
    CSelection* SelectionOfWindow(HWND, bool* found) override {
        if (found) *found = false;
        return nullptr;
    }
    bool TrackMouse(CObject*, TEventData*) override { return false; }
    void CloseAllWindows() override {}
    // 0 is not modal; the save test sets 1 to have a save refused.
    int32_t modality = 0;
};

// Windows: closing one takes it out of its document's list.
class TWindows final : public IDocumentWindows {
public:
    uint32_t WindowFlags(CObject*) override { return 0; }
    uint32_t WindowId(CObject*) override { return 0; }
    void SelectWindow(CObject*) override {}
    void PrepareClose(CObject*) override {}
    // Notes the window and then takes it off the document's list, as the close of a real window
    // would. Without that the list would not be empty after the document's close.
    void CloseWindow(CObject* window) override {
        closed.push_back(window);
        if (document) document->SetWindow(window, false);
    }
    CObject* ModelessFrontWindow() override { return nullptr; }
    CObject* ModelessTargetWindow() override { return targetWindow; }
    void PopTemporarySelections(CObject* window, CObject* sender) override {
        popped.push_back(window);
        senders.push_back(sender);
        // Throws after both notes, so a test sees that the pop was tried although it failed.
        if (popFails) ThrowError(static_cast<int32_t>(0x80777718));
    }
    // The fixture's document; windows closed for another document are noted here but would be
    // taken off this one's list.
    CDocument* document = nullptr;
    std::vector<CObject*> closed;
    CObject* targetWindow = nullptr;
    std::vector<CObject*> popped;
    std::vector<CObject*> senders;
    bool popFails = false;
};

// Sets up one application with one listed document and observes that document's events. Documents
// a test makes itself have no sink, so the journal shows their overridden methods but not their
// events.
class DocumentTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        application = new CApplication;
        previousAsk = gAskUserService;
        gAskUserService = &answering;
        previousDesktop = gDesktopHooks;
        gDesktopHooks = &desktop;
        previousWindows = SetDocumentWindows(&windows);
        document = new TTestDocument(&journal);
        windows.document = document;
        application->AddDocument(document);
        sink.Attach(new XEventSink(&journal));
        TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        registration.Attach(static_cast<IKeyValueService*>(
            registry->AcquireService(kKeyValueServiceId, IID_IKeyValueService)));
        // One registration for each event number, since the service is given one key at a time;
        // the observed object is the document's event object, not the document.
        for (int e = 0; e <= CDocument::kEventDirtyChange; ++e) {
            const uint32_t key = CDocument::EventKey(e);
            registration->AddEventSink(document->EventObject(), sink.Get(), &key, 0, 0);
        }
    }
    void TearDown() override {
        // The observers go first, while the document can still name its event object; the sink is
        // dropped after that.
        registration->RemoveAllObservers(document->EventObject());
        registration = {};
        sink = {};
        // Tests that closed the document have already taken it off the list, so this call must
        // also bear a document that is not there.
        application->RemoveDocument(document);
        document->Release();
        SetDocumentWindows(previousWindows);
        gDesktopHooks = previousDesktop;
        gAskUserService = previousAsk;
        application->Release();
        KernelTest::TearDown();
    }
    // Swapping empties the journal, so the next call returns just what happened after this one.
    // Several tests drop the result to clear what their preparation noted.
    TJournal Take() {
        TJournal taken;
        taken.swap(journal);
        return taken;
    }
    // A request of that tag naming the document, with an answer when one is given.
    TMessage Request(uint32_t tag, uint32_t answer = 0) {
        TMessage message(tag, nullptr);
        TToken token(document, nullptr);
        message.SetElement(kElemDirectObject, &token, true);
        if (answer) {
            TValue code;
            code.Set(kTypeEnumeration, answer);
            message.SetElement(kElemCloseAnswer, &code, true);
        }
        return message;
    }
    // Reads the about-to-be-closed flag. The fixture's own reference keeps the document alive, so
    // this can be asked after a close.
    bool Closed() const { return document->AboutToBeClosed(); }

    TJournal journal;
    CApplication* application = nullptr;
    TAnswering answering;
    IAskUserService* previousAsk = nullptr;
    TDesktop desktop;
    IDesktopHooks* previousDesktop = nullptr;
    TWindows windows;
    IDocumentWindows* previousWindows = nullptr;
    TTestDocument* document = nullptr;
    TempRef<XEventSink> sink;
    TempRef<IKeyValueService> registration;
};

TEST_F(DocumentTest, ABehaviourHandlingShowSuppressesShowSelfAndTheDidEventOnly) {
    document->Show(1);
    EXPECT_EQ(Take(), (TJournal{"OnAboutToShow", "ShowSelf", "OnDidToShow"}));
    EXPECT_TRUE(document->Visible());

    auto* behavior = new CShowingBehavior(&journal);
    document->AttachBehavior(behavior);
    document->Show(1);
    EXPECT_EQ(Take(), (TJournal{"OnAboutToShow", "behaviour Show"}));
    // The walk starts behind the behaviour named: the document's own show runs.
    document->Show(1, behavior);
    EXPECT_EQ(Take(), (TJournal{"OnAboutToShow", "ShowSelf", "OnDidToShow"}));
    behavior->Release();
}

TEST_F(DocumentTest, TheSaveRequestAnswersByTheDocumentsState) {
    struct TCase {
        const char* what;
        bool readOnly;
        bool query;
        bool changed;
        bool withFile;
        int32_t modality;
        int32_t answer;
        bool saves;
    };
    // Reading across: tag, read-only, query, counted change, target file, modality, answer,
    // whether it saves. A target file changes two outcomes: a query without changes is answered 0,
    // and a read-only document may be saved.
    const TCase cases[] = {
        {"read-only without a file", true, false, true, false, 0, kStatusDocumentReadOnly, false},
        {"read-only query", true, true, true, false, 0, kStatusDocumentReadOnly, false},
        {"query with nothing to save", false, true, false, false, 0, kStatusNothingToSave, false},
        {"query with a change", false, true, true, false, 0, 0, false},
        {"query with a file", false, true, false, true, 0, 0, false},
        {"while modal", false, false, true, false, 1, kStatusRefusedWhileModal, false},
        {"a save", false, false, true, false, 0, 0, true},
        {"a save of a read-only document to a file", true, false, false, true, 0, 0, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Read-only is lifted first and set again after the change, because a read-only document
        // counts no changes; set earlier, the rows with a change would have none.
        document->SetReadOnly(false);
        document->DocuResetDirty();
        if (c.changed) document->DocuIncDirty();
        document->SetReadOnly(c.readOnly);
        desktop.modality = c.modality;
        // Drops the dirty event the preparation above may have caused, so the comparison sees the
        // request's own entries.
        Take();
        TMessage message = Request(c.query ? kMsgSaveRequest | kMsgQueryBit : kMsgSaveRequest);
        if (c.withFile) {
            TValue file;
            // A plain number is enough for this test; the rows depend on the element being there,
            // not on a real file.
            file.Set(kTypeInt32, 1u);
            message.SetElement(kElemTargetFile, &file, true);
        }
        EXPECT_EQ(document->Message(&message), c.answer);
        // The dirty event after the save also comes in the last row, where no change had been
        // counted before.
        const TJournal saved = {"OnAboutToSave", "DoSaveSelf", "OnDidSave", "OnDirtyChange"};
        EXPECT_EQ(Take(), c.saves ? saved : TJournal{});
        // The request's own tag is back after the translation.
        EXPECT_EQ(message.MessageTag() & ~kMsgQueryBit, kMsgSaveRequest);
    }
    desktop.modality = 0;
}

TEST_F(DocumentTest, RequestsNamingAnotherObjectAreNotTheDocuments) {
    auto* other = new CObject;
    for (const uint32_t tag : {kMsgSaveRequest, kMsgDeleteObject}) {
        TMessage message(tag, nullptr);
        TToken token(other, nullptr);
        message.SetElement(kElemDirectObject, &token, true);
        // The message reaches the document, but its direct object names something else, so both
        // requests are turned down without an event or a close.
        EXPECT_EQ(document->Message(&message), kStatusNotMyToken);
    }
    EXPECT_FALSE(Closed());
    EXPECT_TRUE(Take().empty());
    other->Release();
}

TEST_F(DocumentTest, TheTranslatorSeesTheRequestsTagWhileTheSaveRuns) {
    document->DocuIncDirty();
    TMessage message = Request(kMsgSaveRequest);
    // Calls Save directly, past the checks made for a request. The message is lent to the
    // translator under another tag, and afterwards the tag and the parameters must be as the
    // caller left them.
    document->Save(&message);
    EXPECT_EQ(document->ChangeCount(), 0);
    EXPECT_EQ(message.MessageTag(), kMsgSaveRequest);
    TValue* former = message.LookupParameter(kElemFormerTag);
    EXPECT_EQ(former, nullptr) << "the added parameter goes again";
    if (former) former->Release();
}

TEST_F(DocumentTest, AnsweringYesSavesWithoutAsking) {
    TMessage message = Request(kMsgDeleteObject, kAnswerYes);
    // The document has no counted change here, yet it saves: a yes in the request is an order to
    // save and not just the answer to a question.
    EXPECT_EQ(document->Message(&message), 0);
    EXPECT_TRUE(answering.questions.empty());
    // The save is complete, dirty event included, before the close announces itself.
    EXPECT_EQ(Take(), (TJournal{"OnAboutToSave", "DoSaveSelf", "OnDidSave", "OnDirtyChange",
                                "OnWillClose", "CloseDocumentSelf"}));
    EXPECT_TRUE(Closed());
}

TEST_F(DocumentTest, AChangedDocumentAsksAndSavesOnlyOnYes) {
    struct TCase {
        uint32_t userAnswer;
        bool saves;
    };
    for (const TCase c : {TCase{kAnswerYes, true}, TCase{0x6E6F2020 /* 'no  ' */, false}}) {
        // A new document for each case, as a close is final. It is not in the application's list
        // and has no sink, so just its own method entries appear.
        auto* other = new TTestDocument(&journal);
        other->DocuIncDirty();
        answering.answer = c.userAnswer;
        answering.questions.clear();
        Take();
        // Without a direct object the request counts as meant for the document that receives it.
        TMessage message(kMsgDeleteObject, nullptr);
        EXPECT_EQ(other->Message(&message), 0);
        EXPECT_EQ(answering.questions, std::vector<uint32_t>{kQuestionAskSave});
        const TJournal taken = Take();
        EXPECT_EQ(std::count(taken.begin(), taken.end(), "DoSaveSelf"), c.saves ? 1 : 0);
        // Both answers end in the close; the answer decides about the save alone.
        EXPECT_EQ(taken.back(), "CloseDocumentSelf");
        other->Release();
    }
    // Unchanged and without an answer: closed without a question.
    answering.questions.clear();
    TMessage message = Request(kMsgDeleteObject);
    EXPECT_EQ(document->Message(&message), 0);
    EXPECT_TRUE(answering.questions.empty());
    EXPECT_TRUE(Closed());
}

// A change that is no user's (a window's place, a cache brought up to date) is written by a
// save, so the save request offers itself; closing asks only about the user's own changes, so
// such a document closes without a question and without a save.
TEST_F(DocumentTest, AnUncountedChangeIsSavableButClosesWithoutAsking) {
    // Marks the document as needing a write without raising the count, which the next line checks.
    document->DocuSetNitDirty();
    ASSERT_EQ(document->ChangeCount(), 0);
    TMessage query = Request(kMsgSaveRequest | kMsgQueryBit);
    // 0 means the save is on offer; with nothing to write the answer would be the nothing-to-save
    // status.
    EXPECT_EQ(document->Message(&query), 0);
    Take();
    TMessage message = Request(kMsgDeleteObject);
    EXPECT_EQ(document->Message(&message), 0);
    EXPECT_TRUE(answering.questions.empty());
    const TJournal taken = Take();
    EXPECT_EQ(std::count(taken.begin(), taken.end(), "DoSaveSelf"), 0);
    EXPECT_TRUE(Closed());
}

// A document made or imported stands as a new one: its changes are no longer counted, it can be
// saved at once, and closing it asks nothing.
TEST_F(DocumentTest, ADocumentMarkedAsNewIsSavableAndClosesWithoutAsking) {
    // Once from a clean document and once with two counted changes, which the mark has to wipe
    // out.
    for (const int32_t before : {0, 2}) {
        SCOPED_TRACE(before);
        document->DocuResetDirty();
        for (int32_t i = 0; i < before; ++i)
            document->DocuIncDirty();
        // Counting the first change announces it, so that event is taken off before the mark is
        // checked for silence.
        Take();
        document->DocuMarkAsNew();
        EXPECT_TRUE(Take().empty()) << "no user's change to announce";
        EXPECT_EQ(document->ChangeCount(), 0);
        EXPECT_TRUE(document->IsChanged());
    }
    TMessage query = Request(kMsgSaveRequest | kMsgQueryBit);
    EXPECT_EQ(document->Message(&query), 0);
    Take();
    TMessage message = Request(kMsgDeleteObject);
    EXPECT_EQ(document->Message(&message), 0);
    EXPECT_TRUE(answering.questions.empty());
    const TJournal taken = Take();
    EXPECT_EQ(std::count(taken.begin(), taken.end(), "DoSaveSelf"), 0);
    EXPECT_TRUE(Closed());
}

TEST_F(DocumentTest, ACloseUnderALockRunsOnceWithTheLastRequestWhenTheLastLockGoes) {
    document->DocuIncDirty();
    // Adding and releasing a lock both return the number of locks left: 1 here, 2 with the holder
    // below, 1 when its scope ends, and 0 at the last release.
    EXPECT_EQ(document->AddCloseLock(), 1);
    {
        TCloseLockHolder holder(document);
        EXPECT_EQ(document->CloseLocks(), 2);
        // Run by itself, this request would put the question, as there is a counted change. The
        // later one replaces it, so no question may be seen at the end.
        TMessage ask = Request(kMsgDeleteObject, kAnswerAsk);
        // A held-back request is answered 0 like one that ran, so the answer does not tell whether
        // the document is closed.
        EXPECT_EQ(document->Message(&ask), 0);
        TMessage yes = Request(kMsgDeleteObject, kAnswerYes);
        EXPECT_EQ(document->Message(&yes), 0);
        EXPECT_FALSE(Closed());
    }
    EXPECT_EQ(document->CloseLocks(), 1);
    EXPECT_FALSE(Closed()) << "one lock is still held";
    Take();
    // The held-back close runs inside this call, so its effects can be checked right after it.
    // With a started dispatcher it is sent to the queue instead, as a later test shows.
    EXPECT_EQ(document->ReleaseCloseLock(), 0);
    EXPECT_TRUE(Closed());
    // The last request ('yes ') ran, once: saved without a question.
    EXPECT_TRUE(answering.questions.empty());
    const TJournal taken = Take();
    EXPECT_EQ(std::count(taken.begin(), taken.end(), "DoSaveSelf"), 1);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), "CloseDocumentSelf"), 1);
    // Nothing is pending any more.
    document->AddCloseLock();
    document->ReleaseCloseLock();
    EXPECT_TRUE(Take().empty());
}

// An open of the file waits for a close that runs (the opener asks ClosingDocumentOf): from the
// save answer on, the save may yield to the opener, and a failed save leaves nothing running.
TEST_F(DocumentTest, TheCloseRunsFromTheSaveAnswerOnAndAFailedSaveEndsIt) {
    const TFilePath file("/nowhere/closing.vld");
    document->SetFile(file);
    // The failing round comes first because it leaves the document open for the second; the other
    // way round there would be nothing left to close.
    for (const bool saveFails : {true, false}) {
        SCOPED_TRACE(saveFails ? "the save fails" : "the save runs");
        CDocument* closing = nullptr;
        bool onThread = false;
        // Looks from inside the save, the one moment at which the close can be seen running. The
        // variables are captured by reference and belong to this round of the loop.
        document->duringSave = [&] {
            closing = CDocument::ClosingDocumentOf(file, &onThread);
            if (saveFails) ThrowError(static_cast<int32_t>(0x80777748));
        };
        TMessage message = Request(kMsgDeleteObject, kAnswerYes);
        EXPECT_EQ(ErrorStatusOf([&] { document->Message(&message); }),
                  saveFails ? static_cast<int32_t>(0x80777748) : 0);
        EXPECT_EQ(closing, document) << "the close runs while it saves";
        EXPECT_TRUE(onThread);
        // Gone after both rounds: a close that finished and one that failed are both no longer
        // running.
        EXPECT_EQ(CDocument::ClosingDocumentOf(file), nullptr);
        EXPECT_EQ(Closed(), !saveFails);
        EXPECT_EQ(application->DocumentList().size(), saveFails ? 1u : 0u);
    }
    // The hook still refers to variables of the finished loop, so it is cleared before something
    // could call it again.
    document->duringSave = nullptr;
}

// A close that fails must not keep the file in use until the program quits: failed before
// anything of the document went, the document stays open and usable; failed on the way, it
// has left the application's list.
TEST_F(DocumentTest, AFailedCloseLeavesTheDocumentOpenOrOffTheList) {
    const TFilePath file("/nowhere/failing.vld");
    struct TCase {
        const char* name;
        bool behaviourFails;
        bool staysListed;
    };
    // Behaviours are told before the document's own part. A failure there comes early enough to
    // turn back, while one in the document's own part comes after the point of no return.
    for (const TCase c : {TCase{"a behaviour's close fails", true, true},
                          TCase{"the document's own close fails", false, false}}) {
        SCOPED_TRACE(c.name);
        auto* other = new TTestDocument(&journal);
        other->SetFile(file);
        application->AddDocument(other);
        auto* failing = new CFailingClose;
        if (c.behaviourFails)
            other->AttachBehavior(failing);
        else
            other->closeSelfFails = true;
        EXPECT_NE(ErrorStatusOf([&] { other->CloseDocument(); }), 0);
        EXPECT_EQ(CDocument::ClosingDocumentOf(file), nullptr);
        const auto& list = application->DocumentList();
        EXPECT_EQ(std::find(list.begin(), list.end(), other) != list.end(), c.staysListed);
        // The flag is taken back with an early failure and stays with a late one, in step with the
        // place in the list.
        EXPECT_EQ(other->AboutToBeClosed(), !c.staysListed);
        if (c.staysListed) {
            // Still usable, it closes once nothing fails.
            other->DetachBehavior(failing);
            other->CloseDocument();
            EXPECT_TRUE(other->AboutToBeClosed());
            EXPECT_EQ(std::find(list.begin(), list.end(), other), list.end());
        }
        // The test's own reference; in the second case the behaviour was not attached at all.
        failing->Release();
        other->Release();
    }
}

// A close held back by a lock is sent to the message queue when the lock goes: from then on it
// counts as running (for the thread that is to run it too, which cannot wait for it), until
// the request comes to the document, or the document goes.
TEST_F(DocumentTest, AHeldBackCloseRunsFromItsSendingOn) {
    const TFilePath file("/nowhere/held.vld");
    if (!application->MsgDispatcher()) application->MakeDispatchers();
    // With a started dispatcher the release of the last lock posts the close instead of running it
    // in place, which is the state this test is about.
    application->MsgDispatcher()->Start();
    for (const bool arrives : {true, false}) {
        SCOPED_TRACE(arrives ? "the request arrives" : "the document goes first");
        auto* other = new TTestDocument(&journal);
        other->SetFile(file);
        other->AddCloseLock();
        TMessage close(kMsgDeleteObject, nullptr);
        EXPECT_EQ(other->Message(&close), 0);
        EXPECT_EQ(CDocument::ClosingDocumentOf(file), nullptr) << "held back, it is not sent";
        // The release returns with the document still open: the request is in the queue and the
        // close counts as running from here.
        other->ReleaseCloseLock();
        bool onThread = false;
        EXPECT_EQ(CDocument::ClosingDocumentOf(file, &onThread), other);
        EXPECT_TRUE(onThread) << "no thread runs the queue here";
        if (arrives) {
            // Delivers a close request by hand, as nothing takes messages off the queue in this
            // test.
            EXPECT_EQ(other->Message(&close), 0);
            EXPECT_TRUE(other->AboutToBeClosed());
            EXPECT_EQ(CDocument::ClosingDocumentOf(file), nullptr);
        }
        // In the second round the request was not delivered, so the document goes while its close
        // is still queued; the mark of a running close must go with it.
        other->Release();
    }
    EXPECT_EQ(CDocument::ClosingDocumentOf(file), nullptr) << "the queue holds no document";
}

TEST_F(DocumentTest, OnlyTheFirstCountedChangeIsAnnounced) {
    document->DocuIncDirty();
    document->DocuIncDirty();
    document->DocuIncDirty();
    // The count went 1, 2, 3, and just the step from 0 to 1 sent an event.
    EXPECT_EQ(Take(), TJournal{"OnDirtyChange"});
    EXPECT_EQ(document->ChangeCount(), 3);
    document->DocuDecDirty();
    document->DocuDecDirty();
    document->DocuDecDirty();
    document->DocuIncDirty();
    // Three steps down to 0 and one up again gave a single entry, so counting down announces
    // nothing.
    EXPECT_EQ(Take(), TJournal{"OnDirtyChange"}) << "counted from zero again";
    // A read-only document counts nothing.
    document->DocuResetDirty();
    document->SetReadOnly(true);
    document->DocuIncDirty();
    EXPECT_EQ(document->ChangeCount(), 0);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(document->WantChangeSelf(0x1234, 0), kStatusDocumentReadOnly);
}

// Changes that are no user's count nothing, not even for a moment (nested brackets alike); once
// the last bracket ends the document only needs a write, and changes counted before stay counted.
TEST_F(DocumentTest, UncountedChangesLeaveTheCountAsItWasAndMarkTheDocumentChanged) {
    for (const int32_t before : {0, 2}) {
        SCOPED_TRACE(before);
        document->DocuResetDirty();
        for (int32_t i = 0; i < before; ++i)
            document->DocuIncDirty();
        {
            // The bracket lasts for this scope. With 2 counted before, the two increments inside
            // leave 2, the end of the bracket marks the document changed, and the increment after
            // it gives 3.
            TUncountedChanges quiet(document);
            EXPECT_FALSE(document->CountsChanges());
            document->DocuIncDirty();
            {
                TUncountedChanges inner(document);
                document->DocuIncDirty();
            }
            EXPECT_EQ(document->ChangeCount(), before);
            // The inner bracket has already ended here, but the outer one is open, so a document
            // that was clean must still look clean.
            EXPECT_EQ(document->IsChanged(), before != 0) << "marked when the last one ends";
        }
        EXPECT_TRUE(document->CountsChanges());
        EXPECT_EQ(document->ChangeCount(), before);
        EXPECT_TRUE(document->IsChanged()) << "the store still needs writing";
        document->DocuIncDirty();
        EXPECT_EQ(document->ChangeCount(), before + 1) << "counting again";
    }
    // A change taken back inside takes nothing off the count either: a counted change stays
    // counted, and nothing goes below what was there.
    for (const int32_t before : {0, 1}) {
        SCOPED_TRACE(before);
        document->DocuResetDirty();
        for (int32_t i = 0; i < before; ++i)
            document->DocuIncDirty();
        Take();
        {
            TUncountedChanges quiet(document);
            document->DocuDecDirty();
            EXPECT_EQ(document->ChangeCount(), before);
            EXPECT_EQ(document->IsChanged(), before != 0);
        }
        EXPECT_EQ(document->ChangeCount(), before);
        // Taking a change back also touched the document, so it is marked just as after an
        // increment.
        EXPECT_TRUE(document->IsChanged()) << "the store still needs writing";
    }
    // Nothing counted inside: nothing changes.
    document->DocuResetDirty();
    { TUncountedChanges quiet(document); }
    EXPECT_FALSE(document->IsChanged());
    { TUncountedChanges none(nullptr); }
    Take();
}

// A document in its making stands as a new one from the making's start (what was counted
// before goes), counts none of the making's changes and stands as new at its end, also when the
// making took the mark away; a change after it counts. One whose close began is left to it.
TEST_F(DocumentTest, ADocumentInItsMakingStandsAsNewAndCountsNoneOfItsChanges) {
    document->DocuIncDirty();
    {
        // From the constructor on, the one change counted above is gone and the document is marked
        // as savable, before anything is made.
        const TDocumentMaking making(document);
        EXPECT_EQ(document->ChangeCount(), 0);
        EXPECT_TRUE(document->IsChanged()) << "it can be saved at once";
        EXPECT_FALSE(document->CountsChanges());
        document->DocuIncDirty();
        // Stands for a making step that clears the document's marks; the end of the scope has to
        // put the mark back.
        document->DocuResetDirty();
        document->DocuIncDirty();
        EXPECT_EQ(document->ChangeCount(), 0);
    }
    EXPECT_TRUE(document->CountsChanges());
    EXPECT_EQ(document->ChangeCount(), 0);
    EXPECT_TRUE(document->DocuFlags() & kDocuChangedUncounted) << "as new at the end";
    document->DocuIncDirty();
    EXPECT_EQ(document->ChangeCount(), 1) << "a change after the making counts";

    {
        const TDocumentMaking making(document);
        document->DocuResetDirty();
        // Sets the flag by hand to look like a close begun during the making. The end of the scope
        // must then leave the cleared mark alone.
        document->SetDocuFlag(kDocuAboutToBeClosed, true);
    }
    EXPECT_FALSE(document->IsChanged()) << "a closing document keeps its close's marks";
    // Takes the pretended close back, so that the document is an ordinary open one again for the
    // rest of the test and TearDown.
    document->SetDocuFlag(kDocuAboutToBeClosed, false);
    { const TDocumentMaking none(nullptr); }
    Take();
}

TEST_F(DocumentTest, TheLastWindowClosesTheDocumentThroughItsCloseRequest) {
    auto* first = new CObject;
    auto* second = new CObject;
    document->SetWindow(first, true);
    document->SetWindow(second, true);
    // Adding a window that is already listed must not list it twice, or closing it once would
    // leave an entry and the document would not see its last window go.
    document->SetWindow(second, true); // once
    ASSERT_EQ(document->WindowList()->size(), 2u);

    TMessage closeFirst(kMsgDeleteObject, nullptr);
    // Another window remains, so this closes just the one window and the document stays open.
    EXPECT_TRUE(document->CloseWindow(first, &closeFirst));
    EXPECT_EQ(windows.closed, std::vector<CObject*>{first});
    EXPECT_FALSE(Closed());
    EXPECT_FALSE(document->CloseWindow(first, &closeFirst)) << "no longer the document's";

    // The last window: the request goes to the document, so a close lock holds it back.
    document->AddCloseLock();
    TMessage closeLast(kMsgDeleteObject, nullptr);
    // The answer is true although the lock holds the close back: the call took care of the window,
    // even if it is still open.
    EXPECT_TRUE(document->CloseWindow(second, &closeLast));
    // The message was made without a direct object; the document added itself before passing it
    // on, so that the request names what is really to be closed.
    TValue* named = closeLast.LookupParameter(kElemDirectObject);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(static_cast<TToken*>(named)->Object(), document);
    named->Release();
    EXPECT_FALSE(Closed());
    Take();
    document->ReleaseCloseLock();
    EXPECT_TRUE(Closed());
    // The second window is closed as a part of the document's close, not by the CloseWindow call
    // above.
    EXPECT_EQ(windows.closed, (std::vector<CObject*>{first, second}));
    EXPECT_TRUE(document->WindowList()->empty());
    // The windows are the test's own objects and are released after the document has let go of
    // them.
    first->Release();
    second->Release();
}

TEST_F(DocumentTest, ClosingTellsEveryBehaviourAndLeavesTheApplication) {
    auto* a = new CShowingBehavior(&journal);
    auto* b = new CShowingBehavior(&journal);
    document->AttachBehavior(a);
    document->AttachBehavior(b);
    ASSERT_EQ(application->DocumentList().size(), 1u);
    document->CloseDocument();
    // Both behaviours are told before the document's own part runs. They write the same text, so
    // the journal does not show which came first.
    EXPECT_EQ(Take(), (TJournal{"OnWillClose", "behaviour CloseDocument", "behaviour CloseDocument",
                                "CloseDocumentSelf"}));
    EXPECT_EQ(document->FirstBehavior(), nullptr);
    EXPECT_TRUE(application->DocumentList().empty());
    // The observers went with the close: a later event reaches nobody.
    document->DocuIncDirty();
    EXPECT_TRUE(Take().empty());
    // The close detached the behaviours, but these references of the test kept them alive.
    a->Release();
    b->Release();
}

// A close reached again from within the close (a session end's quit dispatched while it
// waits, a part of it asking) leaves the one under way to finish: nothing runs twice.
TEST_F(DocumentTest, ACloseAskedForAgainWithinTheCloseLeavesItToFinish) {
    auto* behaviour = new CShowingBehavior(&journal);
    document->AttachBehavior(behaviour);
    // Starts at a value the request does not return, so a hook that was not called cannot pass for
    // an answer of 0.
    int32_t requested = -1;
    // Tries both ways back in, by request and by direct call. The request even says yes to saving,
    // and the journal must still show no save.
    behaviour->duringClose = [&] {
        TMessage again = Request(kMsgDeleteObject, kAnswerYes);
        requested = document->Message(&again);
        document->CloseDocument();
    };
    document->CloseDocument();
    EXPECT_EQ(requested, 0);
    EXPECT_EQ(Take(), (TJournal{"OnWillClose", "behaviour CloseDocument", "CloseDocumentSelf"}));
    EXPECT_TRUE(application->DocumentList().empty());
    behaviour->Release();
}

// What a part of the close posts for the document is withdrawn with it, whatever kind of
// document it is.
TEST_F(DocumentTest, WhatTheClosePostsForTheDocumentIsWithdrawn) {
    if (!application->MsgDispatcher()) application->MakeDispatchers();
    CMsgDispatcher* dispatcher = application->MsgDispatcher();
    auto* behaviour = new CShowingBehavior(&journal);
    document->AttachBehavior(behaviour);
    auto* other = new CObject;
    // Posts the same kind of message to the document and to an unrelated object, to show that the
    // withdrawal goes by receiver and not by message.
    behaviour->duringClose = [&] {
        for (CObject* receiver : {static_cast<CObject*>(document), other}) {
            auto* posted = new TMessage(kMsgSaveRequest, nullptr);
            dispatcher->PostMessage(posted, receiver, nullptr, 0);
            // Gives up the poster's reference after posting; the entry left in the queue is still
            // examined below.
            posted->Release();
        }
    };
    document->CloseDocument();
    const TMsgQueueElement* left = dispatcher->MainQueue()->First();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->receiver, other) << "the other object's stays";
    // The queue element is viewed as its link part to reach the next pointer; null shows that the
    // entry found is the last one.
    EXPECT_EQ(reinterpret_cast<const TQueueElement*>(left)->next, nullptr);
    // Empties the queue before the object it names as receiver is released.
    dispatcher->FlushQueue();
    behaviour->Release();
    other->Release();
}

TEST_F(DocumentTest, AScrapStandInAnswersForItsDocumentAndClosesItWhenItGoes) {
    document->ChangeName(u"Scrap");
    auto* scrap = new CDocuScrap(document);
    EXPECT_EQ(scrap->RealScrap(), document);
    TValue name;
    ASSERT_EQ(scrap->GetProperty(kPropElementName, &name, nullptr, false), 0);
    CStr* text = name.AcquireStr();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->ToUTF16(), u"Scrap");
    text->Release();
    name.Dispose();
    TMessage close = Request(kMsgDeleteObject, kAnswerYes);
    EXPECT_EQ(scrap->Message(&close), kStatusNotHandled) << "only its two messages pass on";
    EXPECT_FALSE(Closed());
    Take();
    scrap->Release();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(Take(), (TJournal{"OnWillClose", "CloseDocumentSelf"}));
}

TEST_F(DocumentTest, PropertiesShowTheFlagsAndRefuseWhatIsFixed) {
    TValue on;
    on.Set(kTypeBoolean, 1u);
    TValue out;
    // The draw bit 1 toggles, counts a change and is answered.
    EXPECT_EQ(document->SetProperty(kDocuPropDrawBit1, &on, nullptr), kStatusChanged);
    EXPECT_EQ(document->SetProperty(kDocuPropDrawBit1, &on, nullptr), 0) << "no change";
    // Draw bit 0 is set from the start, so both bits stand after setting one.
    EXPECT_EQ(document->DrawFlags(), kDrawBit0 | kDrawBit1);
    EXPECT_EQ(document->ChangeCount(), 1);
    ASSERT_EQ(document->GetProperty(kDocuPropDrawBit1, &out, nullptr, false), 0);
    EXPECT_TRUE(out.GetBoolean());
    // Bit 1 of the persistent flags is shown inverted; bit 3 marks an uncounted change.
    ASSERT_EQ(document->GetProperty(kDocuPropPersBit1Inverted, &out, nullptr, false), 0);
    // The bit is clear and shown as true. Setting true therefore asks for the state it already
    // has, and the answer is 0.
    EXPECT_TRUE(out.GetBoolean());
    EXPECT_EQ(document->SetProperty(kDocuPropPersBit1Inverted, &on, nullptr), 0);
    document->DocuResetDirty();
    TValue off;
    off.Set(kTypeBoolean, 0u);
    // False on an inverted property sets the bit. The document then needs a write, but its change
    // count stays 0.
    EXPECT_EQ(document->SetProperty(kDocuPropPersBit3Inverted, &off, nullptr), kStatusChanged);
    EXPECT_EQ(document->ChangeCount(), 0);
    EXPECT_TRUE(document->IsChanged());
    // Whether there are counted changes is answered as a boolean.
    document->DocuIncDirty();
    // Success has a special status here instead of 0, so a caller that compares with 0 would take
    // this answer for a failure.
    EXPECT_EQ(document->GetProperty(kDocuPropHasChanges, &out, nullptr, false),
              kStatusAnsweredAsBool);
    EXPECT_TRUE(out.GetBoolean());
    ASSERT_EQ(document->GetProperty(kDocuPropChangeCount, &out, nullptr, false), 0);
    EXPECT_EQ(out.GetInt32(), 1);
    ASSERT_EQ(document->GetProperty(kDocuPropListPosition, &out, nullptr, false), 0);
    // Positions in the application's list count from 1, and this is its one document.
    EXPECT_EQ(out.GetIndex(), 1);
    // The two fixed properties refuse with different statuses, so a caller cannot test for just
    // one of them.
    EXPECT_EQ(document->SetProperty(kDocuPropListPosition, &on, nullptr), kStatusReadOnly);
    EXPECT_EQ(document->SetProperty(kDocuPropHasChanges, &on, nullptr), kStatusPropertyReadOnly);
    out.Dispose();
}

TEST_F(DocumentTest, TheLastReferenceOfADocumentWithoutWindowsClosesIt) {
    // The count goes 1, 2, 1, 0, and the close comes with the step to 0. No window is attached, so
    // nothing else keeps the document open.
    document->ReferenceDocu(true);
    document->ReferenceDocu(true);
    document->ReferenceDocu(false);
    EXPECT_FALSE(Closed());
    document->ReferenceDocu(false);
    EXPECT_TRUE(Closed());
}

TEST_F(DocumentTest, OneDocumentIsTheTargetAtATime) {
    auto* other = new TTestDocument(&journal);
    document->WndTargetChange(nullptr, true);
    EXPECT_TRUE(document->IsTargetDocu());
    EXPECT_EQ(CDocument::TargetDocument(), document);
    // Making another document the target is enough; the former one is not told by the test, yet it
    // must lose its flag.
    other->WndTargetChange(nullptr, true);
    EXPECT_TRUE(other->IsTargetDocu());
    EXPECT_FALSE(document->IsTargetDocu()) << "the former target gave way";
    EXPECT_EQ(CDocument::TargetDocument(), other);
    // Closing the target leaves no target.
    other->CloseDocument();
    EXPECT_FALSE(other->IsTargetDocu());
    EXPECT_EQ(CDocument::TargetDocument(), nullptr);
    other->Release();
}

TEST_F(DocumentTest, ClosingTheTargetDocumentFirstPopsTheTargetWindowsTemporarySelections) {
    CObject targetWindow;
    windows.targetWindow = &targetWindow;
    auto* other = new TTestDocument(&journal);
    // Another document's close must leave the target window's selections alone, even though a
    // target window exists.
    other->CloseDocument(); // not the target: nothing is popped
    EXPECT_TRUE(windows.popped.empty());
    other->Release();
    // A failing pop does not stop the close.
    windows.popFails = true;
    document->WndTargetChange(nullptr, true);
    document->CloseDocument();
    EXPECT_EQ(windows.popped, std::vector<CObject*>{&targetWindow});
    EXPECT_EQ(windows.senders, std::vector<CObject*>{document});
    EXPECT_FALSE(document->IsTargetDocu());
    EXPECT_TRUE(Closed());
    // The window lives on this test's stack and is gone before TearDown runs, so the pointer to it
    // is cleared.
    windows.targetWindow = nullptr;
}

TEST_F(DocumentTest, APlainCloneCarriesTheFlags) {
    auto* plain = new CDocument;
    TValue on;
    on.Set(kTypeBoolean, 1u);
    plain->SetProperty(kDocuPropStationery, &on, nullptr);
    // This set counts a change in the source, which makes the check for a count of 0 in the clone
    // meaningful.
    plain->SetProperty(kDocuPropDrawBit1, &on, nullptr);
    CObject* clone = plain->SimpleClone(nullptr, 0, 0);
    // Asserted before the casts below, which rely on getting an object that really is a document.
    ASSERT_NE(clone, nullptr);
    ASSERT_TRUE(clone->IsA(kCDocumentClassTag));
    EXPECT_EQ(static_cast<CDocument*>(clone)->PersFlags(), kPersStationery);
    EXPECT_EQ(static_cast<CDocument*>(clone)->DrawFlags(), kDrawBit0 | kDrawBit1);
    EXPECT_EQ(static_cast<CDocument*>(clone)->ChangeCount(), 0);
    clone->Release();
    plain->Release();
}

} // namespace
