// Documents in the order of the desktop's document windows: the index property, relative
// token requests and the application's walk, with documents that have windows and without.
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/value.h"
#include "core/streams/file_stream.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/application.h"
#include "runtime/hooks/event_hooks.h"
#include "storage/documents/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The desktop's document windows, front first.
class TWindowOrder final : public IDesktopTargets {
public:
    // Same answer as the document front window: the window kinds are not told apart in this
    // desktop, so the front of the order serves for both.
    CObject* FrontWindow() override { return FrontDocumentWindow(); }
    CObject* ModelessFrontWindow() override { return nullptr; }
    CObject* ModelessTargetWindow() override { return nullptr; }
    CObject* ModalWindow() override { return nullptr; }
    CObject* FrontDocumentWindow() override { return order.empty() ? nullptr : order.front(); }
    CObject* WindowOf(CObject* actor) override { return actor; }
    bool IsDocumentWindow(CObject*) override { return true; }
    bool WindowMilieu(CObject*, uint32_t*) override { return false; }
    // Steps to the window behind the given one. Null comes back for the last window and for one
    // that is not in the order, so a walk ends there. With the order w1, w2, w3, asking for w2
    // gives w3 and asking for w3 gives null.
    CObject* NextWindow(CObject* window, int32_t) override {
        auto at = std::find(order.begin(), order.end(), window);
        return at == order.end() || at + 1 == order.end() ? nullptr : *(at + 1);
    }
    // Plain pointers without references; the fixture's own window list keeps the objects alive.
    std::vector<CObject*> order;
};

// Turns a thrown kernel exception into a number: 0 when nothing was thrown, the error code of an
// error exception, -1 for another kind. A bare function pointer with a context is taken, so
// callers pass their locals through a struct instead of a capture.
int32_t ErrorOf(void (*run)(void*), void* context) {
    try {
        run(context);
    } catch (CException* e) {
        const int32_t code =
            e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
        // The caught exception is released here, after its code was read; reading it later would
        // touch an object that may be gone.
        e->Release();
        return code;
    }
    return 0;
}

class DocumentIndexTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        application = new CApplication;
        previousTargets = gDesktopTargets;
        // The desktop is a global the index walk reads, so the former one is kept and put back in
        // TearDown; otherwise it would point into a fixture that is gone.
        gDesktopTargets = &desktop;
        previousWindows = SetDocumentWindows(nullptr);
        for (auto*& d : documents) {
            d = new CDocument;
            application->AddDocument(d);
        }
    }
    void TearDown() override {
        // Each document leaves the application's list before the fixture's reference goes. The
        // windows follow after the documents that list them, and the application is released last.
        for (CDocument* d : documents) {
            application->RemoveDocument(d);
            d->Release();
        }
        for (CObject* w : windows)
            w->Release();
        SetDocumentWindows(previousWindows);
        gDesktopTargets = previousTargets;
        application->Release();
        KernelTest::TearDown();
    }
    // A new window of the document behind the windows there are.
    CObject* AddWindow(CDocument* document) {
        auto* window = new CObject;
        windows.push_back(window);
        document->SetWindow(window, true);
        // Appending puts the window at the back, so the order of AddWindow calls in a test is the
        // front-to-back order.
        desktop.order.push_back(window);
        return window;
    }
    // Returns the property's status and gives 0 as the index on failure, so a test does not read a
    // position left from an earlier call.
    int32_t IndexProperty(CDocument* document, uint32_t* index) {
        TValue value;
        const int32_t status = document->GetProperty(kDocuPropIndex, &value, nullptr, false);
        *index = status == 0 ? static_cast<uint32_t>(value.GetIndex()) : 0;
        return status;
    }
    // The 'rele' element request of `document` with the keyword.
    int32_t Relative(CDocument* document, uint32_t keyword, CObject** found) {
        TValue key;
        key.Set(kTypeKeyword, keyword);
        TToken result;
        TTokGetElementParams params{};
        params.elementClass = kCDocumentClassTag;
        params.keyForm = kKeyFormRelative;
        params.keyData = &key;
        params.result = &result;
        // The accessor reports a failure by throwing, so the call runs inside ErrorOf; this struct
        // carries both arguments through its untyped context.
        struct TCall {
            CDocument* document;
            TTokGetElementParams* params;
        } call{document, &params};
        const int32_t error = ErrorOf(
            [](void* c) {
                auto* call = static_cast<TCall*>(c);
                call->document->HandleTokenAccessor(kTokRequestGetElement, call->params);
            },
            &call);
        *found = error == 0 ? result.Object() : nullptr;
        return error;
    }

    CApplication* application = nullptr;
    TWindowOrder desktop;
    IDesktopTargets* previousTargets = nullptr;
    IDocumentWindows* previousWindows = nullptr;
    CDocument* documents[3] = {};
    // Holds the reference from creation for each window, released in TearDown.
    std::vector<CObject*> windows;
};

TEST_F(DocumentIndexTest, ADocumentCountsOnceAtItsFrontMostWindow) {
    // Windows front to back: b, a, b, c.
    AddWindow(documents[1]);
    AddWindow(documents[0]);
    AddWindow(documents[1]);
    AddWindow(documents[2]);
    const std::pair<CDocument*, uint32_t> expected[] = {
        {documents[1], 1}, {documents[0], 2}, {documents[2], 3}};
    // The third window belongs to documents[1] again and is skipped, so the fourth window gives
    // documents[2] the position 3 and not 4.
    for (const auto& [document, position] : expected) {
        uint32_t index = 0;
        EXPECT_EQ(IndexProperty(document, &index), 0);
        EXPECT_EQ(index, position);
    }
    TToken all;
    // Position 0 asks for the whole list: the return value is the number of documents and the
    // token becomes a list with one piece for each.
    EXPECT_EQ(application->DocuIndexHelper(0, nullptr, 0, &all), 3);
    std::vector<CObject*> listed;
    TTokenIterator it(&all, kTokenIteratePieces);
    for (TToken* token = nullptr; it.PlusPlus(&token);)
        listed.push_back(token->Object());
    EXPECT_EQ(listed, (std::vector<CObject*>{documents[1], documents[0], documents[2]}));
    TToken second;
    // With a position above 0 the token names that one document and the position itself comes
    // back.
    EXPECT_EQ(application->DocuIndexHelper(2, nullptr, 0, &second), 2);
    EXPECT_EQ(second.Object(), documents[0]);
}

TEST_F(DocumentIndexTest, RelativeRequestsNameTheNeighbouringDocuments) {
    AddWindow(documents[0]);
    AddWindow(documents[1]);
    AddWindow(documents[0]);
    AddWindow(documents[2]);
    CObject* found = nullptr;
    // The order is 0, 1, 0, 2, which counts as 0, 1, 2. The third window lies directly behind that
    // of documents[1], but its document was counted at the front already, so the next one is
    // documents[2].
    EXPECT_EQ(Relative(documents[1], kRelationNext, &found), 0);
    EXPECT_EQ(found, documents[2]);
    EXPECT_EQ(Relative(documents[1], kRelationPrevious, &found), 0);
    EXPECT_EQ(found, documents[0]);
    // The walk does not wrap around: the last document has no next one and the first no previous
    // one.
    EXPECT_EQ(Relative(documents[2], kRelationNext, &found), kStatusBadTokenPosition);
    EXPECT_EQ(Relative(documents[0], kRelationPrevious, &found), kStatusBadTokenPosition);
    // A keyword that is neither relation gets a status of its own, different from the one for
    // running off an end.
    EXPECT_EQ(Relative(documents[0], 0x61626364, &found), kStatusUnknownPositionKeyword);
}

TEST_F(DocumentIndexTest, ADocumentWithoutWindowsHasNoIndex) {
    AddWindow(documents[0]);
    uint32_t index = 0;
    EXPECT_EQ(IndexProperty(documents[1], &index), kStatusBadTokenPosition);
    CObject* found = nullptr;
    EXPECT_EQ(Relative(documents[1], kRelationNext, &found), kStatusBadTokenPosition);
    TToken token;
    struct TCall {
        CApplication* application;
        TToken* token;
    } call{application, &token};
    // Position 2 lies behind the single counted document; the helper throws here instead of
    // returning a status.
    EXPECT_EQ(ErrorOf(
                  [](void* c) {
                      auto* call = static_cast<TCall*>(c);
                      call->application->DocuIndexHelper(2, nullptr, 0, call->token);
                  },
                  &call),
              kStatusBadTokenPosition)
        << "only one document has a window";
    // Without the desktop nothing is counted.
    gDesktopTargets = nullptr;
    // documents[0] still has its window, so the failure comes from the missing desktop alone.
    EXPECT_EQ(IndexProperty(documents[0], &index), kStatusBadTokenPosition);
    gDesktopTargets = &desktop;
    // Nothing to answer into: no walk at all.
    EXPECT_EQ(documents[0]->GetProperty(kDocuPropIndex, nullptr, nullptr, false), 0);
}

TEST_F(DocumentIndexTest, TheApplicationFindsADocumentByItsFile) {
    documents[1]->SetFile(TFilePath("/nowhere/b.vl"));
    documents[2]->SetFile(TFilePath("/nowhere/c.vl"));
    EXPECT_EQ(application->FindDocument(TFilePath("/nowhere/c.vl"), 0), documents[2]);
    EXPECT_EQ(application->FindDocument(TFilePath("/nowhere/b.vl"), 0), documents[1]);
    EXPECT_EQ(application->FindDocument(TFilePath("/nowhere/a.vl"), 0), nullptr);
    // documents[0] was given no file, so an empty path must not be taken as equal to a missing
    // one.
    EXPECT_EQ(application->FindDocument(TFilePath(), 0), nullptr) << "no file finds nothing";
}

} // namespace
