// The document a selection's drag offers and the document a script finds in a selection: the
// selection's own document, else the one document every selected piece lies in.
#include "storage/documents/item_document.h"

#include "core/kernel/class_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/token_iterator.h"
#include "core/persistence/cluster_item.h"
#include "core/streams/file_stream.h"
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/selections/selection.h"
#include "storage/item_containers/bento_container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr char kSelDocType[] = "VTst";
constexpr uint32_t kSelDocClusterType = 0x6D042;

// A new container file with a document at the head of a cluster: objects made with the
// document as parent lie in it.
struct TSelDocFile {
    TSelDocFile(const std::string& path) {
        stream.Attach(TFilePath(path).Create(kPermReadWriteExclusive));
        container = new CBentoContainer(nullptr, kSelDocType);
        container->OpenNew(stream.Get());
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kSelDocClusterType, 1);
        document = new CItemDocument(placeholder, false);
        cluster.SetClusterHead(document, &placeholder);
        document->Release(); // the cluster holds its head
    }
    ~TSelDocFile() {
        document->AddRef();
        document->CloseDocument();
        cluster = RClusterItem();
        document->Release();
        container->Release();
        stream = {};
    }
    TSelDocFile(const TSelDocFile&) = delete;
    TSelDocFile& operator=(const TSelDocFile&) = delete;

    TempRef<TStream> stream;
    CBentoContainer* container = nullptr;
    RClusterItem cluster;
    CItemDocument* document = nullptr;
};

// Selects the objects given.
class CSelDocSelection : public CSelection {
public:
    explicit CSelDocSelection(const CObject* parent = nullptr) : CSelection(parent) {}
    void GetSelectionToken(TValue* out) override {
        for (CObject* object : selected) {
            TToken t(object, nullptr);
            out->AddToList(&t, true, true);
        }
    }
    std::vector<CObject*> selected;
};

class SelectionDocumentTest : public KernelTest {
protected:
    void TearDown() override {
        for (CObject* o : made)
            o->Release();
        made.clear();
        KernelTest::TearDown();
    }
    CObject* PieceIn(CItemDocument* document) {
        made.push_back(new CObject(document));
        return made.back();
    }
    // The document the drag offers (as its object), null when none.
    static CObject* Offered(CSelection* selection) {
        IVLUnknown* unknown =
            static_cast<Sorvex::IDragSource*>(selection)->AcquireDocument(IID_ICObject);
        if (!unknown) return nullptr;
        auto* object = static_cast<CObject*>(static_cast<ICObject*>(unknown));
        unknown->Release();
        return object;
    }
    TestChild::TTempFolder folder;
    std::vector<CObject*> made;
};

TEST_F(SelectionDocumentTest, ADragOffersTheOneDocumentOfItsPieces) {
    TSelDocFile a(folder.path + "/a.vtst");
    TSelDocFile b(folder.path + "/b.vtst");
    ASSERT_EQ(PieceIn(a.document)->Document(), a.document);
    struct TCase {
        std::vector<int> in; // 0: document a, 1: document b
        CItemDocument* offered;
    };
    const TCase cases[] = {
        {{0, 0, 0}, a.document}, {{1}, b.document}, {{0, 1}, nullptr},
        {{1, 1, 0}, nullptr},    {{}, nullptr},
    };
    for (const TCase& c : cases) {
        TempRef<CSelDocSelection> selection{new CSelDocSelection};
        for (int which : c.in)
            selection->selected.push_back(PieceIn(which ? b.document : a.document));
        EXPECT_EQ(Offered(selection.Get()), c.offered) << c.in.size();
    }
    // A selection in a document offers its own, whatever it selects.
    TempRef<CSelDocSelection> inB{new CSelDocSelection(b.document)};
    inB->selected = {PieceIn(a.document)};
    EXPECT_EQ(Offered(inB.Get()), b.document);
}

TEST_F(SelectionDocumentTest, AScriptFindsTheSelectionsDocument) {
    TSelDocFile a(folder.path + "/a.vtst");
    TempRef<CSelDocSelection> selection{new CSelDocSelection(a.document)};
    selection->selected = {PieceIn(a.document)};
    TToken answer;
    TTokPieceParams params{nullptr, kPropDocumentObject, &answer};
    ASSERT_EQ(selection->HandleTokenAccessor(kTokRequestPiece, &params), 0);
    TTokenIterator each(&answer, kTokenIteratePieces);
    TToken* first = nullptr;
    ASSERT_TRUE(each.PlusPlus(&first) && first);
    EXPECT_EQ(first->Object(), a.document);
}

} // namespace
