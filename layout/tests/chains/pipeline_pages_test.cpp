// The layout's side of a growing chain: pages appended for a chain that extends automatically,
// trailing pages dropped when the text shrinks, and the page library refused where there is none.
#include "components/kernel/component_windows.h"
#include "core/kernel/data_exchange.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "layout/tests/chains/chain_fixture.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"
#include "transfer/files/file_list.h"
#include "transfer/files/file_spec.h"
#include "transfer/translators/mivo_docu_translator.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

// A page that holds contents of its own, and one that holds only what its master page gives.
class COwnContentsPage : public CPage {
public:
    using CPage::CPage;
    // Shrinking stops at a page that answers false here and may drop a trailing one that answers
    // true.
    bool CheckContentsFromMaster() override { return false; }
};
class CMasterContentsPage : public CPage {
public:
    using CPage::CPage;
    bool CheckContentsFromMaster() override { return true; }
};

class ChainPagesTest : public ChainTest {
protected:
    // Sends the layout an extend request in the name of the chain. As a query it only asks whether
    // a page could be had and adds none. The exit id passes through uint16_t so that a negative
    // one does not spread its sign into the upper half: -1 travels as 0x0000FFFF, not 0xFFFFFFFF.
    int32_t Extend(CPipeline* from, int16_t exitId, bool query) {
        TMessage request(kMsgExtendRequest, from, 0, 1, kElemExitId, kEncode32, kTypeInt16,
                         static_cast<uint32_t>(static_cast<uint16_t>(exitId)));
        if (query) request.MakeQuery();
        return layout->Message(&request);
    }
    // The layout follows a master-page list of its own cluster whose last pages are `last`.
    CMasterPages* FollowMasterPages(int16_t last) {
        CObject* placeholder = nullptr;
        masterCluster = RClusterItem(container, &placeholder, 0x6D707473, 1);
        auto* list = new CMasterPages(placeholder, CPages::TApart{0});
        masterCluster.SetClusterHead(list, &placeholder);
        // Gives up the reference from creation, which is possible only after SetClusterHead has
        // handed the list to the cluster. The pointer returned is borrowed, and callers must not
        // release it.
        list->Release();
        list->SetLastPageCount(last);
        layout->SetMasterAddress(TAddress(masterCluster.Item().Record(), 0));
        return list;
    }
    // The layout lets go of the master address first, then the cluster handle is dropped, and both
    // happen before the base class takes down what they were built on.
    void TearDown() override {
        if (layout) layout->SetMasterAddress(TAddress());
        masterCluster = RClusterItem();
        ChainTest::TearDown();
    }
    // Kept in the fixture, not in FollowMasterPages, so that the cluster is still held while the
    // test uses the returned list.
    RClusterItem masterCluster;
};

TEST_F(ChainPagesTest, PagesFromMasterPagesGoInFrontOfTheLastPages) {
    // The insert position is the page count less the last pages, plus one. With 4 pages and 1 last
    // page that is 4, with 5 pages it is 5, and with 6 pages and no last pages it is 7.
    Grow(layout, 4);
    ASSERT_NE(FollowMasterPages(1), nullptr);
    ASSERT_NE(layout->MasterPageList(), nullptr);
    CPage* last = layout->PageAt(4);
    CPipeline* chain = NewChain();
    EXPECT_EQ(Extend(chain, 0, true), 0) << "master pages can always give a page";
    EXPECT_EQ(Extend(chain, 0, false), 0);
    ASSERT_EQ(layout->PageCount(), 5);
    EXPECT_NE(layout->PageAt(4), last) << "inserted at 4, in front of the last page";
    EXPECT_EQ(layout->PageAt(5), last);
    // A page created by message without position goes to the same place: 5 visible, at 5.
    TValue classValue(kTypeTag, kCPageClassTag);
    TMessage create(kMsgCreateElement, nullptr, 0, 1, kElemElementClass, kEncodeCopy, &classValue);
    EXPECT_EQ(layout->Message(&create), 0);
    EXPECT_EQ(layout->PageAt(6), last);
    // Without last pages they are appended.
    layout->MasterPageList()->SetLastPageCount(0);
    EXPECT_EQ(layout->DefaultInsertPosition(), 7);
}

TEST_F(ChainPagesTest, AnAutomaticallyExtendingChainGetsABlankPageAppended) {
    Grow(layout, 2);
    CPipeline* chain = NewChain();
    EXPECT_EQ(Extend(chain, 1, true), kStatusNotAvailable);
    chain->SetChainFlags(chain->ChainFlags() | kChainAutoExtend);
    EXPECT_EQ(Extend(chain, 1, true), 0);
    // Without master pages a request without exit asks for nothing.
    EXPECT_EQ(Extend(chain, 0, true), kStatusNotAvailable);
    // The real request returns 0 even though it adds nothing, unlike the query before it. The
    // status therefore does not tell whether a page came, and the page count has to be checked as
    // well.
    EXPECT_EQ(Extend(chain, 0, false), 0);
    EXPECT_EQ(layout->PageCount(), 2);
    EXPECT_EQ(Extend(chain, 1, false), 0);
    EXPECT_EQ(layout->PageCount(), 3);
    // A chain that does not extend by itself and a document without page library: nothing.
    chain->SetChainFlags(static_cast<uint16_t>(chain->ChainFlags() & ~kChainAutoExtend));
    EXPECT_EQ(Extend(chain, 1, false), 0);
    EXPECT_EQ(layout->PageCount(), 3);
}

TEST_F(ChainPagesTest, ShrinkingDropsTrailingPagesUpToOneWithItsOwnContents) {
    Grow(layout, 3);
    // Pages 1 to 3 come from Grow, this one becomes page 4, and the two from the loop become 5 and
    // 6. Shrinking with page 3 as target removes 6 and 5 and halts at 4, which leaves four pages.
    auto* own = new COwnContentsPage(layout);
    layout->InsertPage(own, kNoPageIndex);
    // The layout holds the page from here on. The pointer is used later only to recognise the
    // page.
    own->Release();
    for (int k = 0; k < 2; ++k) {
        auto* onlyMaster = new CMasterContentsPage(layout);
        layout->InsertPage(onlyMaster, kNoPageIndex);
        onlyMaster->Release();
    }
    CPage* third = layout->PageAt(3);
    TToken target;
    layout->MakeToken(&target, third);
    TMessage shrink(kMsgShrinkRequest, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &target);
    EXPECT_EQ(layout->Message(&shrink), 0);
    EXPECT_EQ(layout->PageCount(), 4);
    EXPECT_EQ(layout->PageAt(4), own);
    // A token of another object names no page of this layout.
    TToken other(NewChain(), nullptr);
    TMessage wrong(kMsgShrinkRequest, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &other);
    // The hexadecimal literal is too large for int32_t and would be unsigned, so it is cast to the
    // signed type that Message returns.
    EXPECT_ERROR_STATUS(layout->Message(&wrong), static_cast<int32_t>(0x8007D048));
}

TEST_F(ChainPagesTest, ALayoutFollowingMasterPagesChangesTheirSize) {
    CMasterPages* list = FollowMasterPages(0);
    // Remembered before the change, to show at the end that the new size went to the master-page
    // list and left the layout's own size alone.
    const TPoint mine = layout->DefaultPageSize();
    list->SetDefaultPageSize(TPoint(IntToFixed(600), IntToFixed(800)));
    // Changing the size takes two steps: the preflight returns a message that describes the
    // change, and the update carries it out. The message belongs to the caller, who releases it
    // after the update.
    TMessage* change = layout->DispatchPreflightPageSize(IntToFixed(500), IntToFixed(500), nullptr);
    ASSERT_NE(change, nullptr);
    layout->DispatchUpdatePageSize(change, nullptr);
    change->Release();
    EXPECT_EQ(list->DefaultPageSize(), TPoint(IntToFixed(500), IntToFixed(500)));
    EXPECT_EQ(layout->DefaultPageSize(), mine);
    // The printable area follows the master-page list's too.
    EXPECT_TRUE(layout->UpdatePrintableAreas(nullptr));
    EXPECT_FALSE(layout->UpdatePrintableAreas(nullptr)) << "unchanged the second time";
    TRect area;
    // The area starts at the origin and covers the whole page, here 500 by 500, the size just
    // given to the list and not the 600 by 800 set before it.
    EXPECT_EQ(*list->GetDefaultPrintableArea(&area), TRect(0, 0, IntToFixed(500), IntToFixed(500)));
    // Without master pages the layout's own.
    layout->SetMasterAddress(TAddress());
    layout->SetDefaultPageSize(TPoint(IntToFixed(300), IntToFixed(400)));
    EXPECT_TRUE(layout->UpdatePrintableAreas(nullptr));
    EXPECT_EQ(*layout->GetDefaultPrintableArea(&area),
              TRect(0, 0, IntToFixed(300), IntToFixed(400)));
}

// The window machinery as the library window needs it: a proxy that is its own window
// content, and the windows made, kept by component.
namespace library_windows {

class XTestProxy final : public IVLUnknown {
public:
    explicit XTestProxy(CMivoComponent* component) : component(component) {}
    // Hands out the same object whatever interface is asked for, with one more reference that the
    // caller has to release.
    IVLUnknown* AcquireInterface(const TGUID&) override {
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++uses; }
    int32_t Release() override {
        // The count is copied because the member is gone once the object has deleted itself. The
        // component is told to forget its proxy before the deletion, so that it does not keep a
        // pointer to freed memory.
        const int32_t left = --uses;
        if (left == 0) {
            component->ClearSingleProxy();
            delete this;
        }
        return left;
    }

private:
    // Not counted as a reference, so the component must outlive the proxy, whose last Release
    // still calls it.
    CMivoComponent* component;
    // Starts at 1 for whoever called NewProxy.
    int32_t uses = 1;
};

// Global because the window calls are free functions that know nothing of the fixture. The fixture
// empties it before and after each test, so no component pointers carry over.
std::vector<CMivoComponent*> gWindows;

IVLUnknown* NewProxy(CMivoComponent* component) {
    return new XTestProxy(component);
}

// Records the component and makes no window. Nothing holds on to the proxy here, so it can go as
// soon as the caller releases it.
CObject* MakeWindow(CMivoComponent* component, int16_t, IVLUnknown*) {
    gWindows.push_back(component);
    return nullptr;
}

} // namespace library_windows

class LibraryPagesTest : public ChainPagesTest {
protected:
    // The base class comes first because the witness is attached to the document it sets up. The
    // window calls found here are kept in before, and TearDown has to put them back for the tests
    // that follow.
    void SetUp() override {
        ChainPagesTest::SetUp();
        library_windows::gWindows.clear();
        TComponentWindowCalls calls;
        calls.newProxy = &library_windows::NewProxy;
        calls.makeWindow = &library_windows::MakeWindow;
        before = SetComponentWindowCalls(calls);
        witness = new CPageCloneWitness;
        document->AttachBehavior(witness);
    }
    // The witness is detached while the document still exists and released only then, so the
    // document is not left with a behavior that has gone.
    void TearDown() override {
        document->DetachBehavior(witness);
        witness->Release();
        SetComponentWindowCalls(before);
        library_windows::gWindows.clear();
        ChainPagesTest::TearDown();
    }
    // A request with no sender and no elements, so it names no target page.
    TMessage Request() { return TMessage(kMsgExtendRequest, nullptr); }
    TComponentWindowCalls before;
    // Logs the steps and destination pages of page cloning. An empty log is how the tests show
    // that no page was cloned.
    CPageCloneWitness* witness = nullptr;
};

TEST_F(LibraryPagesTest, ALibraryLayoutOfSeveralPagesOpensInAWindow) {
    CPages* library = NewLayout(document);
    Grow(library, 3);
    TMessage request = Request();
    // The -1 names no page, so the size of the library decides: with three pages a window opens
    // for the choice, while a library of one page is copied directly, as the next test shows.
    EXPECT_EQ(layout->CopyFromLibrary(document, &request, -1), 0);
    EXPECT_EQ(layout->PageCount(), 1) << "nothing copied";
    EXPECT_TRUE(witness->steps.empty());
    EXPECT_EQ(library_windows::gWindows, (std::vector<CMivoComponent*>{library}));
    EXPECT_EQ(library->SingleProxy(), nullptr) << "the proxy went with the window";
}

TEST_F(LibraryPagesTest, TheOnlyPageOfTheLibraryIsCopiedAfterTheLastPage) {
    Grow(layout, 2);
    // Not grown, so it has just the one page a new layout starts with. It is not set as library
    // layout either: the call finds it and stores its component index.
    CPages* library = NewLayout(document);
    TMessage request = Request();
    ASSERT_EQ(layout->CopyFromLibrary(document, &request, -1), 0);
    ASSERT_EQ(layout->PageCount(), 3);
    EXPECT_EQ(witness->destinations, (std::vector<CObject*>{layout->PageAt(3)}));
    EXPECT_EQ(witness->steps, (std::vector<std::pair<int, int>>{{0, 22}, {1, 22}}));
    EXPECT_EQ(layout->LibraryLayout(), library->ComponentIndex()) << "remembered";
    // The request came without elements, so a container element found now was written by the call.
    // It tells the requester where the page went.
    TempRef<TValue> position(request.LookupElement(kElemContainer));
    ASSERT_TRUE(position);
    // The first star gives the token, the second the object the token stands for.
    EXPECT_EQ(**static_cast<const TToken*>(position.Get()), layout) << "the last page's token";
    EXPECT_TRUE(library_windows::gWindows.empty());
}

TEST_F(LibraryPagesTest, ANumberedLibraryPageGoesAfterTheTarget) {
    Grow(layout, 3);
    CPages* library = NewLayout(document);
    Grow(library, 3);
    layout->SetLibraryLayout(library->ComponentIndex());
    CPage* first = layout->PageAt(1);
    TToken target;
    layout->MakeToken(&target, first);
    TMessage request(kMsgExtendRequest, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &target);
    // The 2 is the page number in the library and has nothing to do with the place of the copy.
    // That follows from the target: behind page 1, so the copy becomes page 2 and the count goes
    // from 3 to 4.
    ASSERT_EQ(layout->CopyFromLibrary(document, &request, 2), 0);
    ASSERT_EQ(layout->PageCount(), 4);
    EXPECT_EQ(witness->destinations, (std::vector<CObject*>{layout->PageAt(2)}));
    // No such page, or no library layout.
    EXPECT_EQ(layout->CopyFromLibrary(document, &request, 7), kStatusNotAvailable);
    layout->SetLibraryLayout(0);
    EXPECT_EQ(layout->CopyFromLibrary(document, &request, 2), kStatusNotAvailable);
    EXPECT_EQ(layout->PageCount(), 4);
}

TEST_F(LibraryPagesTest, WithoutLibraryDocumentNothingIsCopied) {
    // A second layout in the same document is no substitute: CopyLibraryPage takes its library
    // from the library file the document names, whereas CopyFromLibrary is handed the document to
    // search.
    NewLayout(document);
    TMessage request = Request();
    // The document names no library file.
    EXPECT_EQ(layout->CopyLibraryPage(&request, -1), 0);
    // Starts as true so that the false checked below must come from the call.
    bool opened = true;
    EXPECT_EQ(layout->LibraryDocument(&opened), nullptr);
    EXPECT_FALSE(opened);
    EXPECT_EQ(layout->PageCount(), 1);
    EXPECT_TRUE(witness->steps.empty());
}

// Answers the question for a file with the path the test names (none: no answer).
class TLocateAnswers final : public IAskUserService {
public:
    // The question is logged before the answer is looked at, so unanswered ones count too. With an
    // empty path the record stays untouched, which stands for a user who chooses nothing.
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        questions.push_back(question);
        if (answer.empty()) return;
        TValue file;
        auto* spec = new TFileSpec;
        spec->SetNativePath(answer);
        file.Set(kFileSpecValueType, reinterpret_cast<uintptr_t>(spec));
        record->SetElement(kElemFindFileAnswer, &file, true);
    }
    std::vector<uint32_t> questions;
    std::string answer;
};

// An application whose questions go to the answers, for the length of a test.
struct TLocateProgram {
    explicit TLocateProgram(IAskUserService* answers)
        : application(new CApplication), previous(gAskUserService) {
        // The members are initialised in the order of their declaration, so previous holds the
        // service in place after the application was made. The service is not owned and must
        // outlive this object, which is why the test declares the answers first.
        gAskUserService = answers;
    }
    ~TLocateProgram() {
        // The former service is put back before the application is released, so nothing asks the
        // test's answers after this point.
        gAskUserService = previous;
        application->Release();
    }
    CApplication* application;
    IAskUserService* previous;
};

TEST_F(LibraryPagesTest, AMissingOrUnreadableLibraryGivesNoPageAndOpensNothingElse) {
    TLocateAnswers answers;
    TLocateProgram program(&answers);
    CFileList* files = document->FileList(true);
    ASSERT_NE(files, nullptr);
    const std::string gone = Path() + ".library-gone.vld";
    // Makes sure that no file of this name is left from an earlier run, since the test depends on
    // its absence.
    std::remove(gone.c_str());
    const int32_t entry = files->Create(CStr(gone.c_str()), kFileKindLibrary, 0, 0);
    ASSERT_GT(entry, 0);
    document->SetLibraryFile(entry);
    TMessage request = Request();
    bool opened = true;
    // Not there: the user is asked once and chooses nothing.
    EXPECT_EQ(layout->LibraryDocument(&opened), nullptr);
    EXPECT_FALSE(opened);
    EXPECT_EQ(answers.questions, std::vector<uint32_t>{kDialogFindFile});
    // The user chooses a file that is no document: it is not taken as a library.
    const std::string text = Path() + ".notes.txt";
    if (FILE* f = std::fopen(text.c_str(), "w")) {
        std::fputs("not a document\n", f);
        std::fclose(f);
    }
    answers.answer = text;
    EXPECT_EQ(layout->CopyLibraryPage(&request, -1), 0);
    // The second question shows that the failed search was not remembered: the library is looked
    // for again at the next request.
    EXPECT_EQ(answers.questions.size(), 2u);
    EXPECT_EQ(layout->PageCount(), 1);
    EXPECT_TRUE(witness->steps.empty());
    EXPECT_TRUE(library_windows::gWindows.empty());
    std::remove(text.c_str());
}

TEST_F(LibraryPagesTest, ALayoutIsNotItsOwnLibrary) {
    layout->SetLibraryLayout(layout->ComponentIndex());
    TMessage request = Request();
    // The layout's own index is refused for a numbered page and equally for -1, although this
    // layout has exactly one page and would otherwise be copied into itself.
    EXPECT_EQ(layout->CopyFromLibrary(document, &request, 1), kStatusNotAvailable);
    EXPECT_EQ(layout->CopyFromLibrary(document, &request, -1), kStatusNotAvailable);
    EXPECT_EQ(layout->PageCount(), 1);
}

} // namespace
