/*
 * Runs CItemDocument against real container files in a temporary folder and checks what opening,
 * saving, moving, compacting and closing do to the document and to the bytes and time of its file.
 * Most tests call MakeFile, then OpenDocument, work on the document and finish with CloseDocument.
 * Those that look at stored state go through SaveAndReopen and CloseReopened instead. The
 * fixture's `container` and `cluster` carry the open file between these helpers, so their order
 * matters. Hooks for windows, progress, notes and stationery extensions are global: a test that
 * installs one keeps the former value and puts it back.
 */
#include "storage/documents/item_document.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/lists/var_list.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/actors/actor.h"
#include "runtime/application/undo/undo_behavior.h"
#include "core/strings/str.h"
#include "storage/item_containers/bento_container.h"
#include "storage/item_containers/task_progress.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr char kType[] = "VTst";
constexpr uint32_t kDocumentClusterType = 0x6D042;

// A file that can't be opened gives an empty vector and no test failure, so a wrong path shows up
// as a difference in bytes, not as an error here.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A failed stat is reported but does not stop the test: the zeroed struct then gives time 0.
timespec ModTime(const std::string& path) {
    struct stat s = {};
    EXPECT_EQ(stat(path.c_str(), &s), 0);
    return s.st_mtim;
}

// Both fields have to agree, since a write within the same second would leave tv_sec alone
// unchanged.
bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Holds one open container at a time. Document pointers handed out by the helpers are borrowed:
// they stay valid through the reference `cluster` holds, so a test that resets `cluster` while
// still using its document needs a reference of its own.
class ItemDocumentTest : public KernelTest {
protected:
    std::string Path() const { return folder.path + "/document.vtst"; }

    // A saved container file with one item, its modification time set back to a time with
    // nanoseconds.
    void MakeFile() {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(Path()).Create(kPermReadWriteExclusive));
        auto* container = new CBentoContainer(nullptr, kType);
        container->OpenNew(stream.Get());
        RItem item(container->MakeItem(8, 0, nullptr));
        item.Record()->Write(0, "contents", 8);
        container->Save();
        // The item's handle is dropped before the container it belongs to is closed.
        item = RItem();
        container->Close();
        container->Release();
        // The stream is let go before the time is set, so that nothing done on closing it can move
        // the time again.
        stream = {};
        // The first entry is the access time, the second the modification time. The nanoseconds
        // use all nine digits so that a coarser restore is noticed: one in microseconds would give
        // 123'456'000, one in seconds 0.
        const timespec times[2] = {{1'500'000'000, 123'456'789}, {1'500'000'000, 123'456'789}};
        // A failing ASSERT returns from MakeFile alone, not from the test that called it, and it
        // needs a function returning void.
        ASSERT_EQ(utimensat(AT_FDCWD, Path().c_str(), times, 0), 0);
    }
    // The container of the file, opened (writable or in update mode), with a document at the
    // head of a new cluster of it.
    CItemDocument* OpenDocument(bool writable) {
        TempRef<TStream> stream;
        stream.Attach(TFilePath(Path()).Open(writable ? kPermReadWriteExclusive : kPermReadShared));
        container = new CBentoContainer(nullptr, kType);
        container->OpenOnStream(stream.Get(), writable, false, false);
        CObject* placeholder = nullptr;
        // The document has to be constructed in an object of its cluster, yet the cluster has no
        // head until the document exists. The placeholder breaks this circle: the cluster is made
        // with it, the document is built on it, and SetClusterHead then puts the document in its
        // place.
        cluster = RClusterItem(container, &placeholder, kDocumentClusterType, 1);
        auto* document = new CItemDocument(placeholder, false);
        cluster.SetClusterHead(document, &placeholder);
        document->Release(); // the cluster holds its head
        return document;
    }
    // A document saved twice, the second time leaving much of its file free; `saved` gets the
    // file's size then.
    CItemDocument* OpenDocumentWithFreeSpace(size_t* saved);
    // Closes the document (and with it its container).
    void CloseDocument(CItemDocument* document) {
        // This extra reference keeps the document alive through its own close and through the
        // reset of `cluster`, so that Container() can still be asked afterwards.
        document->AddRef();
        document->CloseDocument();
        EXPECT_EQ(document->Container(), nullptr);
        // The order is cluster, document, container: handles into the container go before the last
        // reference to it held here. The member is then nulled so that OpenDocument can be called
        // again in the same test.
        cluster = RClusterItem();
        document->Release();
        container->Release();
        container = nullptr;
    }

    // Saves the document as the container's root, closes it and opens the file again: the
    // document read back (held by `cluster`), null when the root holds none.
    CItemDocument* SaveAndReopen(CItemDocument* document) {
        // Both steps belong before Save: the root item is how the document is found after
        // reopening, and flattening puts the cluster's objects into its item so that Save has them
        // to write.
        container->SetRootItem(cluster.Item().Record());
        gClassList->FlattenCluster(&cluster);
        container->Save();
        // From here on the caller's `document` pointer is dead; only the returned one may be used.
        CloseDocument(document);
        TempRef<TStream> stream;
        stream.Attach(TFilePath(Path()).Open(kPermReadWriteExclusive));
        container = new CBentoContainer(nullptr, kType);
        container->OpenOnStream(stream.Get(), true, false, false);
        RItem root;
        container->RootItem(&root);
        cluster = RClusterItem(root);
        // Reaching through the cluster gives its head object. Its class is checked before the
        // cast, so a root with another kind of head, or none, ends in a null result that the tests
        // catch with ASSERT_NE.
        CObject* head = *cluster;
        return CObject::IsA(head, kCItemDocumentClassTag) ? static_cast<CItemDocument*>(head)
                                                          : nullptr;
    }
    // Closes the container opened again by SaveAndReopen.
    void CloseReopened() {
        // Closes the container directly, without the document's CloseDocument. The cluster goes
        // first, and the document returned by SaveAndReopen with it.
        cluster = RClusterItem();
        container->Close();
        container->Release();
        container = nullptr;
    }

    // Declared first and so destroyed last: the folder outlives the cluster handle even when a
    // test stops early at a failed ASSERT.
    TestChild::TTempFolder folder;
    // Owned through the reference from `new`; whoever closes the file has to release it and set
    // this to null.
    CBentoContainer* container = nullptr;
    RClusterItem cluster;
};

TEST_F(ItemDocumentTest, ADocumentKnowsItsContainerAndItsFile) {
    MakeFile();
    CItemDocument* document = OpenDocument(true);
    EXPECT_EQ(document->Container(), container);
    EXPECT_EQ(container->Document(), document);
    EXPECT_FALSE(document->ReadOnly());
    TFilePath file;
    ASSERT_NE(document->GetFile(&file), nullptr);
    EXPECT_EQ(file.PathString(), Path());
    // The home for runtime objects exists although it belongs to no cluster, which is what keeps
    // objects made in it out of the file.
    EXPECT_NE(document->RuntimeOnlyHome(), nullptr);
    EXPECT_EQ(document->RuntimeOnlyHome()->ClusterItem(), nullptr);
    CloseDocument(document);
}

TEST_F(ItemDocumentTest, ASecondDocumentInTheContainerLeavesItToTheFirst) {
    MakeFile();
    CItemDocument* document = OpenDocument(true);
    CObject* placeholder = nullptr;
    RClusterItem other(container, &placeholder, kDocumentClusterType, 1);
    // Unlike in OpenDocument, the reference from `new` is kept, so `second` can be closed and
    // still be valid until its Release below.
    auto* second = new CItemDocument(placeholder, false);
    other.SetClusterHead(second, &placeholder);
    EXPECT_EQ(container->Document(), document) << "the container keeps its document";
    // Closing the second one neither closes the file nor takes the container from the first.
    second->CloseDocument();
    EXPECT_TRUE(container->IsOpen());
    EXPECT_EQ(container->Document(), document);
    EXPECT_EQ(document->Container(), container);
    second->Release();
    other = RClusterItem();
    TFilePath file;
    ASSERT_NE(document->GetFile(&file), nullptr);
    EXPECT_EQ(file.PathString(), Path());
    CloseDocument(document);
}

TEST_F(ItemDocumentTest, ADocumentInATemporaryContainerHasNoFileButItsName) {
    auto* scratch = new CBentoContainer(nullptr, kType);
    // A temporary container is opened by name, without a stream from the test, so there is no path
    // for GetFile to report.
    scratch->OpenTemporary("scratch");
    CObject* placeholder = nullptr;
    RClusterItem own(scratch, &placeholder, kDocumentClusterType, 1);
    auto* document = new CItemDocument(placeholder, false);
    own.SetClusterHead(document, &placeholder);
    document->ChangeName(u"Report");
    // Its name is no path: taken for one, it named a file in the working folder.
    TFilePath file;
    EXPECT_EQ(document->GetFile(&file), nullptr);
    TValue spec;
    // The file property still succeeds, with a value of some type, where GetFile returns null.
    // Callers can't take a successful property as proof that a file exists.
    ASSERT_EQ(document->GetProperty(kDocuPropFileSpec, &spec, nullptr, false), 0);
    EXPECT_NE(spec.Type(), 0u);
    document->AddRef();
    document->CloseDocument();
    // Two releases: one for the AddRef above, one for the reference from `new`, which this test
    // did not give up after SetClusterHead.
    document->Release();
    document->Release();
    own = RClusterItem();
    scratch->Release();
}

TEST_F(ItemDocumentTest, ClosingWithoutSavingLeavesTheFileAndItsTimeToTheNanosecond) {
    MakeFile();
    const std::vector<uint8_t> before = FileBytes(Path());
    const timespec then = ModTime(Path());
    CItemDocument* document = OpenDocument(true);
    // The document is marked changed and the container gets a new item, so there is real unsaved
    // work. Closing must drop it, not write it.
    document->DocuIncDirty();
    RItem item(container->MakeItem(4, 0, nullptr));
    item.Record()->Write(0, "more", 4);
    item = RItem();
    CloseDocument(document);
    EXPECT_TRUE(SameTime(ModTime(Path()), then));
    EXPECT_EQ(FileBytes(Path()), before);
}

TEST_F(ItemDocumentTest, ASaveWritesTheFileAndSetsItsTime) {
    MakeFile();
    // MakeFile has set the time back to a fixed past moment, so a save shows as a different time
    // without the test having to wait.
    const timespec then = ModTime(Path());
    CItemDocument* document = OpenDocument(true);
    document->DocuIncDirty();
    RItem item(container->MakeItem(4, 0, nullptr));
    item.Record()->Write(0, "more", 4);
    item = RItem();
    TMessage save(kMsgSaveRequest, nullptr);
    document->HandleSave(&save);
    // A save brings the count of changes back to zero and labels the container as a document, the
    // counterpart of the stationery label in the next test.
    EXPECT_EQ(document->ChangeCount(), 0);
    EXPECT_TRUE(container->WasSaved());
    EXPECT_EQ(container->LabelKind(), kHeaderKindDocument);
    CloseDocument(document);
    EXPECT_FALSE(SameTime(ModTime(Path()), then));
}

TEST_F(ItemDocumentTest, TheStationeryBitMarksTheFileHeader) {
    MakeFile();
    CItemDocument* document = OpenDocument(true);
    TValue on;
    on.Set(kTypeBoolean, 1u);
    EXPECT_EQ(document->SetProperty(kDocuPropStationery, &on, nullptr), 0x3C028);
    // The label follows the property at once, with no save in between. Set this way the bit counts
    // as one change, unlike when Opened derives it from the extension.
    EXPECT_EQ(container->LabelKind(), kHeaderKindStationery);
    EXPECT_EQ(document->ChangeCount(), 1);
    CloseDocument(document);
}

TEST_F(ItemDocumentTest, InUpdateModeTheDocumentIsReadOnlyAndMovingCopiesTheFile) {
    MakeFile();
    const std::vector<uint8_t> before = FileBytes(Path());
    const timespec then = ModTime(Path());
    CItemDocument* document = OpenDocument(false);
    EXPECT_TRUE(document->InUpdateMode());
    EXPECT_TRUE(document->ReadOnly());
    EXPECT_EQ(document->WantChangeSelf(0x1234, 0), kStatusDocumentReadOnly);
    // In update mode marking the document as changed has no effect: the count stays at 0, so no
    // later step can take it for unsaved.
    document->DocuIncDirty();
    EXPECT_EQ(document->ChangeCount(), 0);
    // The save goes through Message, addressed to the document by a token as direct object,
    // because the refusal is read from the status Message returns.
    TMessage save(kMsgSaveRequest, nullptr);
    TToken token(document, nullptr);
    save.SetElement(kElemDirectObject, &token, true);
    EXPECT_EQ(document->Message(&save), kStatusDocumentReadOnly);

    const std::string copyPath = folder.path + "/copy.vtst";
    TempRef<TStream> target;
    target.Attach(TFilePath(copyPath).Create(kPermReadWriteExclusive));
    // False means that the document did not move: the target received a copy of the file and the
    // container stays on its old stream.
    EXPECT_FALSE(document->MoveToStream(target.Get()));
    // The copy is read back through a separate ifstream, so it has to be flushed and let go first.
    target->Flush();
    target = {};
    EXPECT_EQ(FileBytes(copyPath), before);
    EXPECT_EQ(document->Container(), container) << "the document stays in its file";
    CloseDocument(document);
    EXPECT_EQ(FileBytes(Path()), before);
    EXPECT_TRUE(SameTime(ModTime(Path()), then));
}

TEST_F(ItemDocumentTest, MovingAWritableDocumentTakesItIntoTheNewFile) {
    MakeFile();
    const std::vector<uint8_t> before = FileBytes(Path());
    CItemDocument* document = OpenDocument(true);
    const std::string movedPath = folder.path + "/moved.vtst";
    {
        // The inner scope drops the test's own reference to the target; after it the moved
        // document has to keep the new file open by itself.
        TempRef<TStream> target;
        target.Attach(TFilePath(movedPath).Create(kPermReadWriteExclusive));
        EXPECT_TRUE(document->MoveToStream(target.Get()));
    }
    TFilePath file;
    ASSERT_NE(document->GetFile(&file), nullptr);
    EXPECT_EQ(file.PathString(), movedPath);
    TMessage save(kMsgSaveRequest, nullptr);
    document->HandleSave(&save);
    CloseDocument(document);
    // The old file is unchanged because nothing was saved before the move. The cluster made by
    // OpenDocument reaches a file first with the save after it.
    EXPECT_EQ(FileBytes(Path()), before);
    EXPECT_NE(FileBytes(movedPath), before) << "the document with its new cluster was saved there";
}

TEST_F(ItemDocumentTest, TheNameTheStoredReferenceAndTheWindowStatesAreKeptWithTheDocument) {
    MakeFile();
    CItemDocument* document = OpenDocument(true);
    document->ChangeName(u"Quarterly Report");
    auto* note = new CStr(static_cast<const CObject*>(document)); // lives in its cluster
    note->Set(u"kept", kStrZeroTerminated, kStrEncodingUTF16);
    document->SetStoredReference(note);
    // The document holds the stored reference from here on, so the test gives up its own.
    note->Release();
    EXPECT_EQ(document->PersWndList(), nullptr);
    // The windows' side makes the list of window states in a cluster of its own.
    CObject* placeholder = nullptr;
    RClusterItem states(container, &placeholder, kDocumentClusterType, 1);
    auto* list = new CVarList(placeholder, 0, 16, 0, 0);
    states.SetClusterHead(list, &placeholder);
    list->Release();
    document->SetWindowStates(states);
    EXPECT_EQ(document->PersWndList(), list);
    // SaveAndReopen flattens the document's cluster alone. The list lives in another cluster and
    // has to be flattened here, and its handle dropped, before the container is saved and closed.
    gClassList->FlattenCluster(&states);
    states = RClusterItem();
    CItemDocument* read = SaveAndReopen(document);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Name(), u"Quarterly Report");
    ASSERT_NE(read->StoredReference(), nullptr);
    ASSERT_TRUE(read->StoredReference()->IsA(kCStrClassTag));
    EXPECT_EQ(static_cast<CStr*>(read->StoredReference())->ToUTF8(), "kept");
    EXPECT_NE(read->PersWndList(), nullptr) << "the window states' cluster is found again";
    CloseReopened();
}

TEST_F(ItemDocumentTest, TheResponsibleClustersAreKeptWithTheDocument) {
    MakeFile();
    CItemDocument* document = OpenDocument(true);
    constexpr uint32_t kTag = 0x7D1AA;
    constexpr uint32_t kOtherTag = 0x7D1BA;
    constexpr uint32_t kGoneTag = 0x7D1CA;
    // A lookup in a document without registrations gives an empty cluster item, not an error.
    EXPECT_TRUE(document->LookupRespCluster(kTag).Item().IsEmpty()) << "none before the first";
    // A cluster whose head answers for the tags.
    CObject* placeholder = nullptr;
    RClusterItem answering(container, &placeholder, kDocumentClusterType, 1);
    auto* head = new CStr(static_cast<const CObject*>(placeholder));
    head->Set(u"answers", kStrZeroTerminated, kStrEncodingUTF16);
    answering.SetClusterHead(head, &placeholder);
    head->Release();
    document->RegClusterResp(kTag, answering);
    document->RegClusterResp(kOtherTag, answering);
    // Registered and then taken out again, so that the check after reopening shows a removed tag
    // stays removed in the stored table too.
    document->RegClusterResp(kGoneTag, answering);
    document->RegClusterResp(kTag, RClusterItem()) /* an entry made already is kept */;
    document->UnRegClusterResp(kGoneTag);
    EXPECT_EQ(document->LookupRespCluster(kTag).Item().Record(), answering.Item().Record());
    EXPECT_TRUE(document->LookupRespCluster(kGoneTag).Item().IsEmpty());
    gClassList->FlattenCluster(&answering);
    answering = RClusterItem();
    CItemDocument* reopened = SaveAndReopen(document);
    ASSERT_NE(reopened, nullptr);
    // The record compared above belonged to the container now closed, so after reopening the
    // clusters are recognised by the text of their head. Both tags have to lead to it, since one
    // cluster may answer for several.
    for (const uint32_t tag : {kTag, kOtherTag}) {
        RClusterItem found = reopened->LookupRespCluster(tag);
        ASSERT_FALSE(found.Item().IsEmpty()) << std::hex << tag;
        CObject* answer = *found;
        ASSERT_TRUE(CObject::IsA(answer, kCStrClassTag));
        EXPECT_EQ(static_cast<CStr*>(answer)->ToUTF8(), "answers");
    }
    EXPECT_TRUE(reopened->LookupRespCluster(kGoneTag).Item().IsEmpty());
    CloseReopened();
}

// A behaviour of the runtime home is never written: its coming or going changes the stored
// flag word's behaviours bit alone, so it marks the document only as the chain gets its first
// behaviour or loses its last. The undo behaviour, off the chain while a save writes, does not
// count.
TEST_F(ItemDocumentTest, ARuntimeBehaviourMarksTheDocumentOnlyAsTheFirstOrTheLast) {
    MakeFile();
    CItemDocument* document = OpenDocument(true);
    ASSERT_EQ(document->FirstBehavior(), nullptr);
    // The behaviours are made in the runtime home, not in the document's cluster, so attaching one
    // can't add an object to what is stored.
    CObject* home = document->RuntimeOnlyHome();
    TempRef<CBehavior> a(new CBehavior(home)), b(new CBehavior(home));
    TempRef<CUndoBehavior> undo(new CUndoBehavior(home));
    // Clears the dirty flag before the step and reads it after, so each step is judged alone and
    // not by marks left from an earlier one.
    const auto marks = [&](auto&& step) {
        document->ClearClusterDirty();
        step();
        return (document->Flags() & kObjClusterDirty) != 0;
    };
    struct Case {
        const char* what;
        std::function<void()> step;
        bool marks;
    };
    // The order of the cases is part of the test, as each starts from the chain the one before
    // left. Without the undo behaviour the count runs 0, 1, 2, 1, 0, and the mark appears on 0 to
    // 1 and on 1 to 0. With undo attached, `a` still counts as the first and the last.
    const Case cases[] = {
        {"the first attached", [&] { a->AddTo(document); }, true},
        {"a second beside it", [&] { b->AddTo(document); }, false},
        {"one of two removed", [&] { a->Remove(); }, false},
        {"the last removed", [&] { b->Remove(); }, true},
        {"the undo behaviour attached", [&] { undo->AddTo(document); }, false},
        {"the first beside the undo behaviour", [&] { a->AddTo(document); }, true},
        {"the last beside the undo behaviour", [&] { a->Remove(); }, true},
        {"the undo behaviour removed", [&] { undo->Remove(); }, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(marks(c.step), c.marks) << c.what;
    CloseDocument(document);
}

// Windows that note whose temporary selections are popped.
class TPoppingWindows final : public IDocumentWindows {
public:
    uint32_t WindowFlags(CObject*) override { return 0; }
    uint32_t WindowId(CObject*) override { return 0; }
    void SelectWindow(CObject*) override {}
    void PrepareClose(CObject*) override {}
    // Takes the window off the document's list, so `document` has to be set before anything can
    // close a window through this object.
    void CloseWindow(CObject* window) override { document->SetWindow(window, false); }
    CObject* ModelessFrontWindow() override { return nullptr; }
    CObject* ModelessTargetWindow() override { return targetWindow; }
    void PopTemporarySelections(CObject* window, CObject*) override { popped.push_back(window); }
    CDocument* document = nullptr;
    CObject* targetWindow = nullptr;
    std::vector<CObject*> popped;
};

TEST_F(ItemDocumentTest, AVisibleDocumentDropsItsTemporarySelectionsBeforeItIsSaved) {
    MakeFile();
    CItemDocument* document = OpenDocument(true);
    TPoppingWindows windows;
    windows.document = document;
    IDocumentWindows* before = SetDocumentWindows(&windows);
    // Plain objects on the stack serve as windows. The document must have let go of them before
    // the test returns, hence the two SetWindow calls with false below.
    CObject first, second, target;
    windows.targetWindow = &target;
    TMessage save(kMsgSaveRequest, nullptr);
    document->HandleSave(&save); // not visible: nothing to drop
    EXPECT_TRUE(windows.popped.empty());
    document->Show(0);
    document->SetWindow(&first, true);
    document->SetWindow(&second, true);
    document->HandleSave(&save);
    // One call for each window of the document; no target window has been announced yet.
    EXPECT_EQ(windows.popped.size(), 2u);
    windows.popped.clear();
    // After a target change the front target window is asked as well: the target plus the two
    // windows makes three, with the target at index 0.
    document->WndTargetChange(nullptr, true);
    document->HandleSave(&save);
    ASSERT_EQ(windows.popped.size(), 3u);
    EXPECT_EQ(windows.popped[0], &target) << "the target window's first";
    document->SetWindow(&first, false);
    document->SetWindow(&second, false);
    // Cleared before the close, so the document can't be handed the stack object as a target while
    // it shuts down.
    windows.targetWindow = nullptr;
    CloseDocument(document);
    SetDocumentWindows(before);
}

TEST_F(ItemDocumentTest, AStationeryExtensionFlipsTheBitWithoutCountingAChange) {
    MakeFile();
    // The extension reaches the hook without its dot: "document.vtst" gives "vtst".
    TExtensionIsStationary before =
        SetExtensionIsStationary([](const std::string& extension) { return extension == "vtst"; });
    CItemDocument* document = OpenDocument(true);
    document->Opened(0);
    EXPECT_EQ(document->PersFlags() & kPersStationery, kPersStationery);
    EXPECT_EQ(container->LabelKind(), kHeaderKindStationery);
    EXPECT_EQ(document->ChangeCount(), 0);
    EXPECT_TRUE(document->IsChanged()) << "changed without a count";
    // Opened again: the bit already agrees with the extension.
    document->DocuResetDirty();
    document->Opened(0);
    EXPECT_FALSE(document->IsChanged());
    CloseDocument(document);
    SetExtensionIsStationary(before);
}

// An actor that answers element requests for one class.
class TElementActor final : public CActor {
public:
    int32_t TokenAccessor(int32_t request, void* params) override {
        // Counted before the request is examined, so refused requests count as well. The test
        // relies on this to tell "asked and declined" from "not asked".
        ++asked;
        if (request != kTokRequestGetElement) return kStatusTokenRequestUnsupported;
        return static_cast<TTokGetElementParams*>(params)->keyForm == kKeyFormIndex
                   ? 0
                   : kStatusTokenRequestUnsupported;
    }
    int asked = 0;
};

TEST_F(ItemDocumentTest, ElementRequestsGoToTheActorResponsibleForTheirClass) {
    auto* document = new CItemDocument;
    auto* actor = new TElementActor;
    constexpr uint32_t kClass = 0x1234042;
    document->RegObjectResp(kClass, actor);
    TTokGetElementParams params = {};
    params.elementClass = kClass;
    params.keyForm = kKeyFormIndex;
    // The 0 comes from the actor, which accepts the index form. The document needs no container
    // for this, so the test makes it bare.
    EXPECT_EQ(document->HandleTokenAccessor(kTokRequestGetElement, &params), 0);
    EXPECT_EQ(actor->asked, 1);
    // Not answered by it: the document's own answer.
    params.keyForm = 0x6E616D65; // 'name'
    EXPECT_EQ(document->HandleTokenAccessor(kTokRequestGetElement, &params),
              kStatusTokenRequestUnsupported);
    // The count rose although the result is a refusal: the actor is asked first, and the document
    // answers after it has declined.
    EXPECT_EQ(actor->asked, 2);
    params.elementClass = 0x5678042;
    document->HandleTokenAccessor(kTokRequestGetElement, &params);
    EXPECT_EQ(actor->asked, 2) << "another class is not its";
    // The registration is taken back before the actor is released, so the document is not left
    // with an entry for an object that is gone.
    document->UnRegObjectResp(kClass);
    actor->Release();
    document->Release();
}

// A file written from a document is proposed under the document's name; from nothing, or from
// an object of no document, under none.
TEST_F(ItemDocumentTest, TheProposedFileNameIsTheDocumentsName) {
    auto* document = new CItemDocument;
    // The name has the form of a path, and its last part alone is proposed: "/somewhere/Report"
    // becomes "Report".
    document->ChangeName(u"/somewhere/Report");
    auto* loose = new TElementActor;
    EXPECT_EQ(ProposedDocumentFileName(document), u"Report");
    EXPECT_EQ(ProposedDocumentFileName(loose), u"");
    EXPECT_EQ(ProposedDocumentFileName(nullptr), u"");
    loose->Release();
    document->Release();
}

// A progress the tests install: notes the progresses made, their title and their tasks.
struct TShownProgress final : ITaskProgress {
    void SetTask(const CStr*) override { ++sTasks; }
    void StartProgress(int32_t) override {}
    void Step(int32_t) override {}
    static ITaskProgress* Make(const CStr* title, const CStr*, int32_t) {
        // The figures are static because the maker is a plain function and each progress object is
        // handed to its caller; the test has no pointer to ask. A null title is noted as an empty
        // string.
        ++sMade;
        sTitle = title ? title->ToUTF8() : "";
        return new TShownProgress;
    }
    static inline int sTasks = 0;
    static inline int sMade = 0;
    static inline std::string sTitle;
};

TEST_F(ItemDocumentTest, ClosingAfterASaveThatLeftMuchFreeSpaceCompactsTheFile) {
    size_t saved = 0;
    CItemDocument* document = OpenDocumentWithFreeSpace(&saved);
    document->ChangeName(u"/somewhere/Report");
    EXPECT_EQ(document->DisplayName(0), u"Report");
    // The user interface's progress shows the compaction under the document's shown name.
    TShownProgress::sTasks = TShownProgress::sMade = 0;
    TTaskProgressMaker before = SetTaskProgressMaker(&TShownProgress::Make);
    CloseDocument(document);
    SetTaskProgressMaker(before);
    EXPECT_EQ(TShownProgress::sMade, 1);
    EXPECT_EQ(TShownProgress::sTasks, 4);
    EXPECT_NE(TShownProgress::sTitle.find("Report"), std::string::npos) << TShownProgress::sTitle;
    // `saved` is above 200,000 bytes, most of it freed space, while the item still in use holds
    // 20,000. A compacted file is thus far below half, and one left alone would fail.
    EXPECT_LT(FileBytes(Path()).size(), saved / 2);
    document = OpenDocument(true); // and it opens
    EXPECT_FALSE(document->CompactionWanted());
    CloseDocument(document);
}

// An error that notes what it was reported with.
class CNotedError final : public CException {
public:
    CStr* ErrorText(TMessage* message, uint16_t) override {
        // The task and the document's name are copied out while the message is at hand, since the
        // test looks at them after the error has been dealt with.
        sTaskTag = TaskTag();
        if (TValue* name = message->LookupElement(kElemNoteDocumentName)) {
            if (CObject::IsA(name->ObjectPayload(), kCStrClassTag))
                sName = static_cast<CStr*>(name->ObjectPayload())->ToUTF8();
            // The looked-up value comes with a reference that has to be given back, whether or not
            // its payload was a string.
            name->Release();
        }
        return new CStr("The copy failed");
    }
    static inline uint32_t sTaskTag = 0;
    static inline std::string sName;
};

// A progress that fails at its first task.
struct TFailingProgress final : ITaskProgress {
    // Thrown as a pointer, so a handler has to catch a pointer type. With this maker installed,
    // the first task named during the compaction fails it.
    void SetTask(const CStr*) override { throw new CNotedError; }
    void StartProgress(int32_t) override {}
    void Step(int32_t) override {}
    static ITaskProgress* Make(const CStr*, const CStr*, int32_t) { return new TFailingProgress; }
};

// At namespace scope, so that the lambdas given to SetPostNote can reach it without a capture.
// Tests clear it before they install their poster.
std::vector<std::string> sNotes;

TEST_F(ItemDocumentTest, AFailedCompactionIsPostedAsANoteAndLeavesTheFile) {
    size_t saved = 0;
    CItemDocument* document = OpenDocumentWithFreeSpace(&saved);
    document->ChangeName(u"/somewhere/Report");
    const std::vector<uint8_t> bytes = FileBytes(Path());
    sNotes.clear();
    TTaskProgressMaker before = SetTaskProgressMaker(&TFailingProgress::Make);
    TPostNote formerPost = SetPostNote([](CStr* text) { sNotes.push_back(text->ToUTF8()); });
    // The failure must not come out of the close: the helper runs to its end, and the error
    // appears as a single note.
    CloseDocument(document);
    SetPostNote(formerPost);
    SetTaskProgressMaker(before);
    // ASSERT, not EXPECT, because the lines below index sNotes[0].
    ASSERT_EQ(sNotes.size(), 1u);
    EXPECT_NE(sNotes[0].find("The copy failed"), std::string::npos) << sNotes[0];
    EXPECT_EQ(CNotedError::sTaskTag, kTaskCompaction);
    EXPECT_EQ(CNotedError::sName, "Report");
    EXPECT_EQ(FileBytes(Path()), bytes) << "the old file stays as it was";
}

// The file closed beneath its container before the document's close (as a file system gone
// away leaves it): the container's close fails, which is told once, as a note under the close's
// task, and does not reach the caller; the document and its container end closed and the file
// stays as it was.
TEST_F(ItemDocumentTest, AContainerWhoseCloseFailsIsToldOnceAndEndsClosed) {
    MakeFile();
    const std::vector<uint8_t> bytes = FileBytes(Path());
    CItemDocument* document = OpenDocument(true);
    document->ChangeName(u"/somewhere/Report");
    container->Stream()->Close();
    sNotes.clear();
    TPostNote formerPost = SetPostNote([](CStr* text) { sNotes.push_back(text->ToUTF8()); });
    // The steps of the CloseDocument helper are written out here, since the close has to run
    // inside ErrorCodeOf and the container is looked at before it is released. A result of 0 means
    // that no error reached the caller.
    document->AddRef();
    EXPECT_EQ(ErrorCodeOf([&] { document->CloseDocument(); }), 0);
    SetPostNote(formerPost);
    EXPECT_EQ(document->Container(), nullptr);
    EXPECT_FALSE(container->IsOpen());
    EXPECT_EQ(container->Stream(), nullptr) << "the file is let go of";
    ASSERT_EQ(sNotes.size(), 1u);
    // rfind with position 0 can match at the start alone, so this asks whether the note begins
    // with the sentence; the rest of the text is left open.
    EXPECT_EQ(sNotes[0].rfind("Closing could not be completed.", 0), 0u) << sNotes[0];
    cluster = RClusterItem();
    document->Release();
    container->Release();
    container = nullptr;
    EXPECT_EQ(FileBytes(Path()), bytes);
}

CItemDocument* ItemDocumentTest::OpenDocumentWithFreeSpace(size_t* saved) {
    MakeFile();
    CItemDocument* document = OpenDocument(true);
    std::vector<uint8_t> noise(200000);
    // A linear congruential generator in wrapping 32-bit arithmetic, giving the same bytes on each
    // run. From 7 the first state is 7 * 1103515245 + 12345 modulo 2^32 = 3429651764; shifted
    // right by 16 that is 52332, whose low byte is 108. The shift matters because the low bits of
    // such a generator repeat quickly.
    uint32_t state = 7;
    for (uint8_t& b : noise)
        b = uint8_t((state = state * 1103515245u + 12345u) >> 16);
    RItem big(container->MakeItem(0, 0, nullptr));
    big.Record()->Write(0, noise.data(), int32_t(noise.size()));
    document->DocuIncDirty();
    TMessage save(kMsgSaveRequest, nullptr);
    document->HandleSave(&save);
    // Written behind it, the next item keeps the freed space inside the file.
    RItem after(container->MakeItem(0, 0, nullptr));
    // Without an item behind it, the large one would be at the end of the file, where its space
    // could simply be cut off.
    after.Record()->Write(0, noise.data(), 20000);
    after = RItem();
    // Emptying the item frees its 200,000 bytes, but the file does not shrink on the next save:
    // the size check below still finds more than that.
    big.Record()->SetSize(0, 0);
    big = RItem();
    document->DocuIncDirty();
    document->HandleSave(&save);
    EXPECT_TRUE(document->CompactionWanted());
    *saved = FileBytes(Path()).size();
    EXPECT_GT(*saved, noise.size());
    return document;
}

TEST(ItemDocumentRatio, TheFreeShareIsRoundedSixteenDotSixteen) {
    // The ratio is free bytes over total size, scaled by 65536. A size of 0 gives -1, which no
    // real share can be, in place of a division by zero. 20 of 100 is 13107.2 and gives 13107; 1
    // of 3 is 21845.33 and gives 21845; a wholly free file gives 65536, which is 1.0.
    EXPECT_EQ(CItemDocument::FreeRatio(0, 0), -1);
    EXPECT_EQ(CItemDocument::FreeRatio(0, 100), 0);
    EXPECT_EQ(CItemDocument::FreeRatio(20, 100), 13107);
    EXPECT_EQ(CItemDocument::FreeRatio(1, 3), 21845);
    EXPECT_EQ(CItemDocument::FreeRatio(100, 100), 65536);
}

} // namespace
