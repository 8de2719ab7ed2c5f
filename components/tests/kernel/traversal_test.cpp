// The traversal: walking a document's components in order and reporting the end of each level,
// choosing among the offered scopes, the scopes a selection inside nested components offers,
// and the options that a scope takes back.
#include "components/kernel/traversal.h"

#include "core/kernel/class_list.h"
#include "core/kernel/iterator.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/fixed_list.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "core/kernel/token_iterator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Drives a CTraversal over small trees of hand-made objects and checks what it gives, which scope
// it picks and how long its list of scopes lives. Each object answers the iterator request with
// its own parts, so a walk descends through those answers, and a helper turns the steps into one
// string to compare. A derived traversal supplies the selection, the component around it and the
// document, from which the scope records are built. Scope records last only while somebody holds
// the scopes list, so a test that picks a scope by number acquires the list first. The objects
// belong to the fixture and outlive the traversals.
constexpr uint32_t kWalkedClassTag = ClassId(0x7F3D1);
constexpr uint32_t kPropWalkedName = 0x7F3D11A;
constexpr uint32_t kPropHasContents = 0x8781A;
constexpr uint32_t kPropWalkedObjectName = 0x7D01A;

// An object of the walk: it answers the iterator request with its parts (each a place inside
// it, or an object of its own) and names the component it lies in.
class CWalked : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgCreateTIterator, &Request); }
    TClass* Class() const override { return &sClass; }

    CWalked(std::string name_, bool place_) : name(std::move(name_)), place(place_) {}

    // A cursor over the owner's parts. `at` is the index of the part to give next, so 0 means that
    // no part has been given yet. The owner is not counted and must outlive the iterator.
    struct TParts : public TIterator {
        explicit TParts(CWalked* owner_) : owner(owner_) {}
        bool UPlusPlus(void* out) override {
            // At the end `out` is left untouched and `at` stays put, so further calls keep
            // answering false until Reset.
            if (at >= owner->parts.size()) return false;
            auto* data = static_cast<TTraversalData*>(out);
            CWalked* part = owner->parts[at++];
            data->piece->SetToken(part, nullptr);
            // Tells the traversal whether the part is a place inside this object or an object of
            // its own, which decides if it is entered without being asked for.
            data->place = part->place;
            return true;
        }
        void Reset() override { at = 0; }
        bool UCurrentPos(void* out) override {
            // UPlusPlus has already moved `at` past the part it gave, so the current one is at -
            // 1: after the first step `at` is 1 and parts[0] is current. Before that step there is
            // no current part, and the index would wrap below zero.
            if (at == 0) return false;
            static_cast<TToken*>(out)->SetToken(owner->parts[at - 1], nullptr);
            return true;
        }
        CWalked* owner;
        size_t at = 0;
    };

    static uintptr_t Request(CObject* self, TMessage* message) {
        auto* walked = static_cast<CWalked*>(self);
        // Counted before the message is checked, so a request that is then not handled counts as
        // well. The tests read this to see which objects a walk entered, even when the walk
        // reports nothing.
        ++walked->requests;
        // The payload of this element is the address of the asker's iterator pointer. The new
        // iterator is stored through it and not kept here, so it is the asker's from then on.
        TempRef<TValue> out(message->LookupElement(kElemIteratorOut));
        if (!out || out->Type() != kTypeIteratorOut)
            return static_cast<uint32_t>(kStatusNotHandled);
        *reinterpret_cast<TIterator**>(out->payload) = new TParts(walked);
        return 0;
    }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        // An object with no component set falls through to the base class's answer instead of
        // handing out a token of nothing.
        if (tag == kPropComponentOf && component) {
            TToken token(component, nullptr);
            out->AddToList(&token, true, true);
            return 0;
        }
        // Answers success without writing to `out`; the status alone is the reply.
        if (tag == kPropHasContents) return 0;
        if (tag == kPropWalkedObjectName) {
            // The name is widened char by char, which gives the right text for plain ASCII names
            // only. The names in these tests are all ASCII.
            TempRef<CStr> text(new CStr(std::u16string(name.begin(), name.end()).c_str()));
            out->AddToList(text.Get(), kCStrClassTag, true);
            return 0;
        }
        return CObject::GetProperty(tag, out, parameter, flag);
    }

    std::string name;
    bool place;
    std::vector<CWalked*> parts; // not counted: the test keeps them
    // The component this object lies in, not counted either. Tests set it on the selection and may
    // change it midway to move the selection elsewhere.
    CWalked* component = nullptr;
    int requests = 0;
};
TClass CWalked::sClass(kWalkedClassTag, kCObjectClassTag, 0, &CWalked::RegisterClass);

// Starts the class list around each test and owns the objects made in it. Teardown runs in the
// opposite order of setup: the objects go first, then the string resources, and the class list
// last.
class TraversalTest : public ::testing::Test {
protected:
    void SetUp() override {
        CClassList::FirstStart();
        resources.emplace();
    }
    void TearDown() override {
        for (CWalked* w : made)
            w->Release();
        resources.reset();
        CClassList::ShutDown();
    }
    // Makes an object and keeps its one reference in `made`, which TearDown releases. Parents hold
    // their parts as plain pointers, so each object is released once however the tree is built,
    // and a test never releases what it gets from here.
    CWalked* Make(const char* name, bool place, std::vector<CWalked*> parts = {}) {
        auto* w = new CWalked(name, place);
        w->parts = std::move(parts);
        made.push_back(w);
        return w;
    }
    std::vector<CWalked*> made;
    // Optional, so that the resources are created in SetUp after the class list has started, and
    // not together with the fixture object.
    std::optional<TEnglishProgramResources> resources; // the scopes' string list
};

// The names of the pieces each step gives, "|" for a level's end.
std::string Walk(CTraversal* traversal) {
    std::string seen;
    TTraversalData data;
    // The traversal writes each piece into this token through data.piece, so it has to be attached
    // before the first step. An empty token after a step marks the end of a level.
    TToken piece;
    data.piece = &piece;
    // The limit turns a walk that never finishes into a wrong string instead of a hanging test.
    // The trees here need far fewer steps: the largest takes eight.
    for (int guard = 0; guard < 100 && traversal->PlusPlus(&data); ++guard) {
        CObject* object = piece.Object();
        // The cast holds only because every object walked in these tests is a CWalked.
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
    // The scope's own object is not given, only what lies in it. The first \"|\" closes A, the
    // second closes B, and the last closes the level of Offer itself: five pieces and three ends.
    EXPECT_EQ(Walk(traversal.Get()), "A a1 a2 | B b1 | | ");
    EXPECT_EQ(Walk(traversal.Get()), ""); // finished

    // Without the level reports the walk goes through silently; places are not entered unless
    // asked for.
    TempRef<CTraversal> quiet(new CTraversal(nullptr, 0x7F3D017, 0));
    quiet->SetScope(&scope, true);
    EXPECT_EQ(Walk(quiet.Get()), "");
    // One request comes from the first walk and one from the quiet walk. The call on the finished
    // traversal in between asks nobody, and the quiet walk still enters A and B although it gives
    // no piece.
    EXPECT_EQ(a->requests, 2);
    EXPECT_EQ(b->requests, 2);
}

// Scope numbers count from 1. With five records the third from last is 5 - 2 = 3, the drawing;
// with two records that sum gives 0, which is no record, so the first one is taken.
TEST_F(TraversalTest, CheckScopeFallsBackToTheFirstOrTheThirdFromLastRecord) {
    using S = CTraversal::TScope;
    TempRef<CTraversal> two(new CTraversal(nullptr, 0, 0));
    TempRef<CObject> twoScopes(two->AcquireScopes());
    const TToken none; // no scope chosen: nothing matches
    two->SetScope(&none, false);
    two->UpdateScopes({S{kScopeSelection, TToken(), 1}, S{kScopeAllDocuments, TToken(), 4}});
    EXPECT_EQ(two->CurrentScope(), 1);
    EXPECT_EQ(two->ScopeKind(), kScopeSelection);

    CWalked* text = Make("Text", false);
    CWalked* drawing = Make("Drawing", false);
    TempRef<CTraversal> five(new CTraversal(nullptr, 0, 0));
    TempRef<CObject> fiveScopes(five->AcquireScopes());
    five->SetScope(&none, false);
    five->UpdateScopes({S{kScopeSelection, TToken(), 1},
                        S{kScopeComponent, TToken(text, nullptr), 2},
                        S{kScopeComponent, TToken(drawing, nullptr), 2},
                        S{kScopeDocument, TToken(), 3}, S{kScopeAllDocuments, TToken(), 4}});
    EXPECT_EQ(five->CurrentScope(), 3);
    EXPECT_EQ(five->ScopeToken().Object(), drawing);
    // There are five records, so 9 is out of range. The exception is thrown as a pointer that the
    // catcher has to release, so it is caught here, released and replaced by an int that
    // EXPECT_THROW can match. If SetScope threw nothing, the expectation would fail.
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
    // The base options passed here enter components. The scope tests rely on that bit to see a
    // scope change clear it and bring it back.
    CNestedTraversal(CWalked* selection_, CWalked* text_, CWalked* drawing_, CWalked* document_)
        : CTraversal(nullptr, 0, kTraverseEnterComponents), selection(selection_), text(text_),
          drawing(drawing_), document(document_) {}
    // Read from the field at each call, so a test can point `selection` at another object and the
    // next update of the scopes sees it.
    TToken SelectionToken() override { return TToken(selection, nullptr); }
    bool EnclosingComponent(const TToken& component, TToken* outer) override {
        // Only the text has something around it. From a selection in the text the climb gives
        // Text, then Drawing, and stops when the drawing answers false; from a selection in the
        // drawing it gives Drawing alone.
        if (component.Object() != text) return false;
        outer->SetToken(drawing, nullptr);
        return true;
    }
    bool DocumentOf(const TToken&, TToken* out) override {
        out->SetToken(document, nullptr);
        return true;
    }
    CWalked *selection, *text, *drawing, *document; // the selection may move
};

TEST_F(TraversalTest, ASelectionInNestedComponentsOffersTheInnermostFirst) {
    CWalked* text = Make("Text", false);
    CWalked* drawing = Make("Drawing", false);
    CWalked* document = Make("Offer", false);
    CWalked* selection = Make("word", true);
    selection->component = text;
    TempRef<CNestedTraversal> traversal(new CNestedTraversal(selection, text, drawing, document));
    // This vector counts from 0 while scope numbers count from 1: offered[3], the document, is the
    // scope chosen below as SetScope(4), and offered[1], the text, is SetScope(2).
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
    TempRef<CObject> scopes(traversal->AcquireScopes());
    traversal->SetScope(4);
    EXPECT_EQ(traversal->Options() & kTraverseEnterComponents, 0);
    traversal->SetScope(2);
    EXPECT_EQ(traversal->Options() & kTraverseEnterComponents, kTraverseEnterComponents);
    TValue index;
    ASSERT_GE(traversal->GetProperty(kPropTraversalScope, &index, nullptr, false), 0);
    EXPECT_EQ(index.GetIndex(), 2);
    // Writing back the very index just read is accepted and still answered with the changed
    // status.
    EXPECT_EQ(traversal->SetProperty(kPropTraversalScope, &index, nullptr), kStatusFlagChanged);
}

// The kinds of the records, one letter each: Selection, Component (its name), Document, All.
std::string ScopeKinds(const CTraversal& traversal) {
    std::string out;
    for (const auto& s : traversal.Scopes()) {
        switch (s.kind) {
        case kScopeSelection: out += "S "; break;
        case kScopeComponent:
            // A component record without an object prints as \"C?\", so an empty token shows up in
            // the comparison instead of being dereferenced.
            out += "C" + (s.token.Object() ? static_cast<CWalked*>(s.token.Object())->name : "?") +
                   " ";
            break;
        case kScopeDocument: out += "D "; break;
        case kScopeAllDocuments: out += "A "; break;
        default: out += "? "; break;
        }
    }
    return out;
}

std::u16string ScopeEntryName(CObject* list, int32_t index) {
    TValue out;
    const TValue part(kTypeIndex, static_cast<uint32_t>(index));
    EXPECT_EQ(list->GetProperty(kPropScopeName, &out, &part, false), 0);
    TempRef<CStr> text(out.AcquireStr());
    return text.Get() ? text->ToUTF16() : u"<none>";
}

TEST_F(TraversalTest, TheScopesListNamesItsEntriesAndIsTheTraversalsProperty) {
    CWalked* text = Make("Text", false);
    CWalked* drawing = Make("Drawing", false);
    CWalked* document = Make("Offer", false);
    CWalked* selection = Make("word", true);
    selection->component = text;
    TempRef<CNestedTraversal> traversal(new CNestedTraversal(selection, text, drawing, document));
    EXPECT_EQ(traversal->ScopesList(), nullptr); // made on first use

    TValue out;
    // Reading the property is what makes the list. `out` keeps hold of it, so the same list is
    // still there for the comparisons further down.
    ASSERT_EQ(traversal->GetProperty(kPropTraversalScopes, &out, nullptr, false), 0);
    CObject* list = out.ObjectPayload();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list, traversal->ScopesList());
    EXPECT_TRUE(list->IsA(kCFixedListClassTag));
    EXPECT_EQ(ScopeKinds(*traversal.Get()), "S CText CDrawing D A ");
    // Making the list also starts following the selection, with one observer.
    EXPECT_EQ(traversal->SelectionObservers(), 1);
    // The selection kind was not chosen yet: the first matching record is the third from last.
    EXPECT_EQ(traversal->CurrentScope(), 3);

    const std::u16string names[] = {u"Selection", u"Text", u"Drawing", u"Offer",
                                    u"All Documents"};
    for (int32_t i = 1; i <= 5; ++i)
        EXPECT_EQ(ScopeEntryName(list, i), names[i - 1]) << "entry " << i;

    // Asked again, the traversal hands out the same list, brought up to date.
    TempRef<CObject> again(traversal->AcquireScopes());
    EXPECT_EQ(again.Get(), list);
    // The selection now lies directly in the drawing, where the climb ends at once, so the next
    // acquisition drops the text's record and leaves four.
    selection->component = drawing;
    TempRef<CObject> third(traversal->AcquireScopes());
    EXPECT_EQ(ScopeKinds(*traversal.Get()), "S CDrawing D A ");
}

TEST_F(TraversalTest, TheScopesFollowTheSelectionUntilTheListGoes) {
    CWalked* text = Make("Text", false);
    CWalked* drawing = Make("Drawing", false);
    CWalked* document = Make("Offer", false);
    CWalked* inText = Make("word", true);
    inText->component = text;
    CWalked* inDrawing = Make("shape", true);
    inDrawing->component = drawing;
    TempRef<CNestedTraversal> traversal(new CNestedTraversal(inText, text, drawing, document));
    {
        // The only holder of the list. The block around it ends that hold while the traversal
        // lives on, which is the case checked after it.
        TempRef<CObject> scopes(traversal->AcquireScopes());
        EXPECT_EQ(ScopeKinds(*traversal.Get()), "S CText CDrawing D A ");
        // A change notice of the document's selection brings the list up to date.
        traversal->selection = inDrawing;
        // Nothing acquires the scopes again here, so the records can only have changed through the
        // notice.
        gDocuSelTargeteer.Changed(0, false);
        EXPECT_EQ(ScopeKinds(*traversal.Get()), "S CDrawing D A ");
    }
    // The last user let go: the list is forgotten and the selection no longer followed.
    EXPECT_EQ(traversal->ScopesList(), nullptr);
    EXPECT_EQ(traversal->SelectionObservers(), 0);
    traversal->selection = inText;
    gDocuSelTargeteer.Changed(0, false);
    // With no list left, a notice must not build the records anew, even though the selection has
    // moved back into the text.
    EXPECT_TRUE(traversal->Scopes().empty());
}

TEST_F(TraversalTest, AScopesListOutlivesItsTraversal) {
    CWalked* text = Make("Text", false);
    CWalked* drawing = Make("Drawing", false);
    CWalked* document = Make("Offer", false);
    CWalked* selection = Make("word", true);
    selection->component = text;
    // A plain pointer, since the traversal is released in the middle of the test while the list is
    // still held.
    auto* traversal = new CNestedTraversal(selection, text, drawing, document);
    TempRef<CObject> scopes(traversal->AcquireScopes());
    traversal->Release();
    // The list keeps its records (and their tokens, freed with it) without a traversal; the
    // selection's notices reach nobody.
    EXPECT_EQ(ScopeEntryName(scopes.Get(), 2), u"Text");
    // The traversal is gone by now. Had it stayed registered as an observer, this notice would
    // reach a freed object.
    gDocuSelTargeteer.Changed(0, false);
    EXPECT_EQ(static_cast<CFixedList*>(scopes.Get())->Count(), 5);
}

// Each case brings a traversal from one set of records to another and compares the outcome as
// letters. The rows cover a record removed, one inserted, a component replaced while the selection
// goes, several inserted in front, all but the last removed, the list emptied, and two components
// swapped. In the third row, S CText D A becomes CTable D A.
TEST_F(TraversalTest, UpdatingTheScopesKeepsInsertsReplacesAndDeletesRecords) {
    CWalked* text = Make("Text", false);
    CWalked* drawing = Make("Drawing", false);
    CWalked* table = Make("Table", false);
    using S = CTraversal::TScope;
    const S sel{kScopeSelection, TToken(), 1};
    const S t{kScopeComponent, TToken(text, nullptr), 2};
    const S d{kScopeComponent, TToken(drawing, nullptr), 2};
    const S b{kScopeComponent, TToken(table, nullptr), 2};
    const S doc{kScopeDocument, TToken(), 3};
    const S all{kScopeAllDocuments, TToken(), 4};
    struct Case {
        std::vector<S> before, after;
        std::string kinds;
    } cases[] = {
        {{sel, t, d, doc, all}, {sel, d, doc, all}, "S CDrawing D A "},
        {{sel, d, doc, all}, {sel, t, d, doc, all}, "S CText CDrawing D A "},
        {{sel, t, doc, all}, {b, doc, all}, "CTable D A "},
        {{doc, all}, {sel, t, d, doc, all}, "S CText CDrawing D A "},
        {{sel, t, d, doc, all}, {all}, "A "},
        {{all}, {}, ""},
        {{t, d}, {d, t}, "CDrawing CText "},
    };
    for (const Case& c : cases) {
        TempRef<CTraversal> traversal(new CTraversal(nullptr, 0, 0));
        // The list has to be held across both updates, or the records would go with it.
        TempRef<CObject> scopes(traversal->AcquireScopes());
        traversal->UpdateScopes(c.before);
        traversal->UpdateScopes(c.after);
        EXPECT_EQ(ScopeKinds(*traversal.Get()), c.kinds) << "from " << c.before.size() << " records";
    }
}

TEST_F(TraversalTest, AResetEmptiesTheVisitedList) {
    TempRef<CTraversal> traversal(new CTraversal(nullptr, 0, 0));
    auto* visited = new CFixedList(nullptr, 4, 0, 0, kFixedNoContainer, 0);
    const uint32_t one = 1;
    visited->InsertBefore(1, &one, true);
    visited->InsertBefore(1, &one, true);
    // The traversal takes the list over, so the test never releases it, and `visited` may be used
    // only while the traversal lives.
    traversal->SetVisitedList(visited);
    traversal->Reset();
    EXPECT_EQ(visited->Count(), 0);
    // Changing the options resets too; the list goes with the traversal.
    visited->InsertBefore(1, &one, true);
    traversal->SetOptions(kTraverseReportLevels);
    EXPECT_EQ(visited->Count(), 0);
}

// An application that keeps what it is told to select.
constexpr uint32_t kSelectingAppClassTag = ClassId(0x7F3D2);
// Records the target of each select message instead of acting on it, so a test can see both how
// many messages came and what they named.
class CSelectingApp : public CApplication {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgSelect, &Select); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Select(CObject* self, TMessage* message) {
        TempRef<TValue> token(message->LookupElement(kElemDirectObject));
        const TToken* named = token ? TToken::Verify(token.Get()) : nullptr;
        // A message without a valid token is recorded as null, so it still counts as one.
        static_cast<CSelectingApp*>(self)->selected.push_back(named ? named->Object() : nullptr);
        return 0;
    }
    std::vector<CObject*> selected;
};
TClass CSelectingApp::sClass(kSelectingAppClassTag, ClassId(206), 0, &CSelectingApp::RegisterClass);

TEST_F(TraversalTest, ShowingTheCurrentPositionSelectsItAtOnce) {
    CWalked* a1 = Make("a1", true);
    CWalked* a = Make("A", false, {a1, Make("a2", true)});
    // The application is never handed to the traversal; creating it is enough for the select
    // message to reach it. It is released after the block, once the traversal is gone.
    auto* app = new CSelectingApp;
    {
        TempRef<CTraversal> traversal(new CTraversal(nullptr, 0x7F3D017, kTraverseReportLevels));
        traversal->ShowCurrent(); // no iterator: nothing to show
        EXPECT_TRUE(app->selected.empty());
        TToken scope(a, nullptr);
        traversal->SetScope(&scope, true);
        TTraversalData data;
        TToken piece;
        data.piece = &piece;
        ASSERT_TRUE(traversal->PlusPlus(&data));
        traversal->ShowCurrent();
        ASSERT_EQ(app->selected.size(), 1u);
        // The scope is A, so the first step gives its first part a1 and not A itself. The entry is
        // there as soon as ShowCurrent returns, with no message loop run in between.
        EXPECT_EQ(app->selected[0], a1);
        // Without a start of the walk there is nothing to post.
        traversal->ShowStart();
        EXPECT_EQ(app->selected.size(), 1u);
    }
    app->Release();
}

// Nobody acquires the scopes list here, so there are no records to choose from. The walk takes the
// component the selection lies in, Text, as its scope.
TEST_F(TraversalTest, WithoutOfferedScopesTheSelectionsComponentIsWalked) {
    CWalked* text = Make("Text", false, {Make("t1", true), Make("t2", true)});
    CWalked* drawing = Make("Drawing", false);
    CWalked* document = Make("Offer", false);
    CWalked* selection = Make("word", true);
    selection->component = text;
    TempRef<CNestedTraversal> traversal(new CNestedTraversal(selection, text, drawing, document));
    EXPECT_EQ(Walk(traversal.Get()), "");
    EXPECT_EQ(traversal->ScopeKind(), kScopeComponent);
    EXPECT_EQ(traversal->ScopeToken().Object(), text);
    EXPECT_EQ(traversal->Options(), kTraverseEnterComponents); // the base options
    // The empty string alone would not show that anything was walked. The one request shows that
    // Text was entered, though its two places were passed over without a report.
    EXPECT_EQ(text->requests, 1);

    // Nothing selected: no scope, nothing walked.
    TempRef<CTraversal> idle(new CTraversal(nullptr, 0, kTraverseReportLevels));
    EXPECT_EQ(Walk(idle.Get()), "");
    // Kind 0 stands for no scope chosen. Even with level reports on, such a walk gives no level
    // end, since no level was ever opened.
    EXPECT_EQ(idle->ScopeKind(), 0u);
    EXPECT_TRUE(idle->ScopeToken().IsEmpty());
}

} // namespace
