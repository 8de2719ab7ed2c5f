// The traversal: walking a document's components in order and reporting the end of each level,
// choosing among the offered scopes, the scopes a selection inside nested components offers,
// and the options that a scope takes back.
#include "components/kernel/traversal.h"

#include "core/kernel/class_list.h"
#include "core/kernel/iterator.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kWalkedClassTag = ClassId(0x7F3D1);
constexpr uint32_t kPropWalkedName = 0x7F3D11A;
constexpr uint32_t kPropHasContents = 0x8781A;

// An object of the walk: it answers the iterator request with its parts (each a place inside
// it, or an object of its own) and names the component it lies in.
class CWalked : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgCreateTIterator, &Request); }
    TClass* Class() const override { return &sClass; }

    CWalked(std::string name_, bool place_) : name(std::move(name_)), place(place_) {}

    struct TParts : public TIterator {
        explicit TParts(CWalked* owner_) : owner(owner_) {}
        bool UPlusPlus(void* out) override {
            if (at >= owner->parts.size()) return false;
            auto* data = static_cast<TTraversalData*>(out);
            CWalked* part = owner->parts[at++];
            data->piece->SetToken(part, nullptr);
            data->place = part->place;
            return true;
        }
        void Reset() override { at = 0; }
        CWalked* owner;
        size_t at = 0;
    };

    static uintptr_t Request(CObject* self, TMessage* message) {
        auto* walked = static_cast<CWalked*>(self);
        ++walked->requests;
        TempRef<TValue> out(message->LookupElement(kElemIteratorOut));
        if (!out || out->Type() != kTypeIteratorOut)
            return static_cast<uint32_t>(kStatusNotHandled);
        *reinterpret_cast<TIterator**>(out->payload) = new TParts(walked);
        return 0;
    }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropComponentOf && component) {
            TToken token(component, nullptr);
            out->AddToList(&token, true, true);
            return 0;
        }
        if (tag == kPropHasContents) return 0;
        return CObject::GetProperty(tag, out, parameter, flag);
    }

    std::string name;
    bool place;
    std::vector<CWalked*> parts; // not counted: the test keeps them
    CWalked* component = nullptr;
    int requests = 0;
};
TClass CWalked::sClass(kWalkedClassTag, kCObjectClassTag, 0, &CWalked::RegisterClass);

class TraversalTest : public ::testing::Test {
protected:
    void SetUp() override { CClassList::FirstStart(); }
    void TearDown() override {
        for (CWalked* w : made)
            w->Release();
        CClassList::ShutDown();
    }
    CWalked* Make(const char* name, bool place, std::vector<CWalked*> parts = {}) {
        auto* w = new CWalked(name, place);
        w->parts = std::move(parts);
        made.push_back(w);
        return w;
    }
    std::vector<CWalked*> made;
};

// The names of the pieces each step gives, "|" for a level's end.
std::string Walk(CTraversal* traversal) {
    std::string seen;
    TTraversalData data;
    TToken piece;
    data.piece = &piece;
    for (int guard = 0; guard < 100 && traversal->PlusPlus(&data); ++guard) {
        CObject* object = piece.Object();
        seen += object ? static_cast<CWalked*>(object)->name + " " : std::string("| ");
    }
    return seen;
}

TEST_F(TraversalTest, AWalkVisitsTheComponentsInDocumentOrderAndReportsEachLevelsEnd) {
    CWalked* a = Make("A", false, {Make("a1", true), Make("a2", true)});
    CWalked* b = Make("B", false, {Make("b1", true)});
    CWalked* document = Make("Offer", false, {a, b});
    TempRef<CTraversal> traversal(new CTraversal(nullptr, 0x7F3D017, kTraverseReportLevels));
    TToken scope(document, nullptr);
    traversal->SetScope(&scope, true);
    EXPECT_EQ(Walk(traversal.Get()), "A a1 a2 | B b1 | | ");
    EXPECT_EQ(Walk(traversal.Get()), ""); // finished

    // Without the level reports the walk goes through silently; places are not entered unless
    // asked for.
    TempRef<CTraversal> quiet(new CTraversal(nullptr, 0x7F3D017, 0));
    quiet->SetScope(&scope, true);
    EXPECT_EQ(Walk(quiet.Get()), "");
    EXPECT_EQ(a->requests, 2);
    EXPECT_EQ(b->requests, 2);
}

TEST_F(TraversalTest, CheckScopeFallsBackToTheFirstOrTheThirdFromLastRecord) {
    using S = CTraversal::TScope;
    TempRef<CTraversal> two(new CTraversal(nullptr, 0, 0));
    two->UpdateScopes({S{kScopeSelection, TToken(), 1}, S{kScopeAllDocuments, TToken(), 4}});
    EXPECT_EQ(two->CurrentScope(), 1);
    EXPECT_EQ(two->ScopeKind(), kScopeSelection);

    CWalked* text = Make("Text", false);
    CWalked* drawing = Make("Drawing", false);
    TempRef<CTraversal> five(new CTraversal(nullptr, 0, 0));
    five->UpdateScopes({S{kScopeSelection, TToken(), 1},
                        S{kScopeComponent, TToken(text, nullptr), 2},
                        S{kScopeComponent, TToken(drawing, nullptr), 2},
                        S{kScopeDocument, TToken(), 3}, S{kScopeAllDocuments, TToken(), 4}});
    EXPECT_EQ(five->CurrentScope(), 3);
    EXPECT_EQ(five->ScopeToken().Object(), drawing);
    EXPECT_THROW(
        {
            try {
                five->SetScope(9);
            } catch (CException* e) {
                e->Release();
                throw 1;
            }
        },
        int);
}

// A selection in a text inside a drawing: the drawing holds the text, the document the drawing.
class CNestedTraversal : public CTraversal {
public:
    CNestedTraversal(CWalked* selection_, CWalked* text_, CWalked* drawing_, CWalked* document_)
        : CTraversal(nullptr, 0, kTraverseEnterComponents), selection(selection_), text(text_),
          drawing(drawing_), document(document_) {}
    TToken SelectionToken() override { return TToken(selection, nullptr); }
    bool EnclosingComponent(const TToken& component, TToken* outer) override {
        if (component.Object() != text) return false;
        outer->SetToken(drawing, nullptr);
        return true;
    }
    bool DocumentOf(const TToken&, TToken* out) override {
        out->SetToken(document, nullptr);
        return true;
    }
    CWalked *selection, *text, *drawing, *document;
};

TEST_F(TraversalTest, ASelectionInNestedComponentsOffersTheInnermostFirst) {
    CWalked* text = Make("Text", false);
    CWalked* drawing = Make("Drawing", false);
    CWalked* document = Make("Offer", false);
    CWalked* selection = Make("word", true);
    selection->component = text;
    TempRef<CNestedTraversal> traversal(new CNestedTraversal(selection, text, drawing, document));
    const auto offered = traversal->OfferedScopes();
    ASSERT_EQ(offered.size(), 5u);
    EXPECT_EQ(offered[0].kind, kScopeSelection);
    EXPECT_EQ(offered[1].kind, kScopeComponent);
    EXPECT_EQ(offered[1].token.Object(), text);
    EXPECT_EQ(offered[2].kind, kScopeComponent);
    EXPECT_EQ(offered[2].token.Object(), drawing);
    EXPECT_EQ(offered[3].kind, kScopeDocument);
    EXPECT_EQ(offered[3].token.Object(), document);
    EXPECT_EQ(offered[4].kind, kScopeAllDocuments);

    // The document scope clears option bit 0; a component scope takes the base options back.
    traversal->UpdateScopes(offered);
    traversal->SetScope(4);
    EXPECT_EQ(traversal->Options() & kTraverseEnterComponents, 0);
    traversal->SetScope(2);
    EXPECT_EQ(traversal->Options() & kTraverseEnterComponents, kTraverseEnterComponents);
    TValue index;
    ASSERT_GE(traversal->GetProperty(kPropTraversalScope, &index, nullptr, false), 0);
    EXPECT_EQ(index.GetIndex(), 2);
    EXPECT_EQ(traversal->SetProperty(kPropTraversalScope, &index, nullptr), kStatusFlagChanged);
}

} // namespace
