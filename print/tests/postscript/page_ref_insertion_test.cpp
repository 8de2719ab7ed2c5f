// The page-reference insertion: what it writes through a PostScript focus whose output keeps a
// page-reference list, what it leaves out when a piece is missing, and the order in which it
// gives the interfaces back.
#include "core/kernel/interfaces.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "print/postscript/flatten_state.h"
#include "print/postscript/page_ref_insertion.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "print/tests/postscript/ps_focus_fixture.h"
#include "text/reflow/line_drawing.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

namespace {

// A page-reference list that notes when its interfaces are released.
class TLoggedPageRefs final : public IPageRefList {
public:
    explicit TLoggedPageRefs(std::vector<std::string>* log) : log(log) {}
    // A successful answer raises the count before the pointer goes out, so the caller owes one
    // Release for it. For any other identifier the answer is null, the count stays as it was and
    // there is nothing to give back.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_IVLUnknown && iid != IID_IPageRefList) return nullptr;
        ++refs;
        return this;
    }
    int32_t AddRef() override { return ++refs; }
    // Logs each release and lowers the count, but does not delete the object when the count
    // reaches zero. The object therefore stays readable after the code under test has let go of
    // it, and a test that made it with new has to delete it itself.
    int32_t Release() override {
        log->push_back("list");
        return --refs;
    }
    void AddPageRef(int32_t component, int32_t index, int32_t page) override {
        entries.push_back({component, index, page});
    }
    int32_t PageRefCount() override { return static_cast<int32_t>(entries.size()); }
    // An index outside the entries gives an entry of zeros instead of reading past the vector.
    // With one entry stored, index 0 gives that entry, while -1 and 1 both give zeros.
    TPageRef PageRefAt(int32_t i) override {
        return i >= 0 && i < PageRefCount() ? entries[static_cast<size_t>(i)] : TPageRef{0, 0, 0};
    }
    // The count starts at one for whoever created the list. Storing it in a table adds another, so
    // a stored list that nobody else is using stands at 2.
    int32_t refs = 1;

private:
    std::vector<std::string>* log;
    std::vector<TPageRef> entries;
};

// A PostScript focus that records what is written through it; with a flatten state it offers
// the store of the output's objects.
class TPSFocus final : public Sorvex::IPSFocus, public IFocusFlattenState {
public:
    explicit TPSFocus(bool flattens) : flattens(flattens) {}
    // The casts choose which base is handed out as IVLUnknown, since the object is a focus and a
    // flatten state at once. The flatten state's identifier is answered only when `flattens` is
    // set, which is how a test gets a focus without a store.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == Sorvex::IID_IPSFocus || iid == IID_IVLUnknown)
            return static_cast<Sorvex::IPSFocus*>(this);
        if (iid == IID_IFocusFlattenState && flattens) {
            acquired.push_back("state");
            return static_cast<IFocusFlattenState*>(this);
        }
        return nullptr;
    }
    // The reference count is a constant because this object lives on the test's stack. Nothing the
    // code under test acquires or releases can end its life early.
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    IFlattenStore* Store() override { return &store; }

    // Only records the insertion and takes a reference to it, without running it. A test that
    // wants to see what the insertion writes has to call the insertion's own SendInsertion with
    // this focus.
    void SendInsertion(TPSInsertion* insertion) override {
        insertion->AddRef();
        insertions.push_back(insertion);
    }
    void AddInsertion(Sorvex::IPSInsertion*) override {}
    void AddInsertionAfter(Sorvex::IPSInsertion*, IVLUnknown*) override {}
    void RemoveInsertion(TPSInsertion*) override {}
    void RemoveInsertion(Sorvex::IPSInsertion*) override {}
    IVLUnknown* Reserved1() override { return nullptr; }
    IVLUnknown* AcquireSaveLevel(const TGUID&) override { return nullptr; }
    IVLUnknown* CommonSaveLevel(IVLUnknown*, IVLUnknown*, const TGUID&) override { return nullptr; }
    void MarkProcSetIncluded(int16_t, CDomain*) override {}
    void WriteResource(int16_t, CDomain*) override {}
    // Reads its arguments as pairs of a code and a value until it meets a code of zero, so a call
    // must end with 0. For kPSArgStr the value is a pointer to a CStr, and for any other code it
    // is read as an int32_t. A code that passes a different kind of value would put the reading
    // out of step.
    void WriteFormatted(const char* text, ...) override {
        // The format is replaced by each call, while the arguments and strings pile up. A test can
        // therefore compare all three with one expected write only while `writes` is still 1.
        format = text;
        va_list args;
        va_start(args, text);
        for (uint32_t code = va_arg(args, uint32_t); code != 0; code = va_arg(args, uint32_t)) {
            if (code == Sorvex::kPSArgStr) {
                // The text is copied out during the call, so the record does not depend on how
                // long the caller's CStr lives. The pair stored in `arguments` has 0 in place of
                // the pointer, which keeps the position of the string among the other arguments
                // comparable.
                strings.push_back(va_arg(args, const CStr*)->ToUTF8());
                arguments.emplace_back(code, 0);
                continue;
            }
            arguments.emplace_back(code, va_arg(args, int32_t));
        }
        va_end(args);
        ++writes;
    }
    void WriteText(const char*) override {}
    void WriteBytes(const char*, int32_t) override {}
    void WriteFixed(const char*, int32_t, ...) override {}
    void WriteName(const char*) override {}
    void WriteString(const uint8_t*, int32_t, int32_t) override {}
    void BeginEncodedData(int8_t) override {}
    void WriteData(int32_t, const char*) override {}
    void EndEncodedData() override {}
    int16_t GetColumn() override { return 0; }
    void SetScreen(const double*, const double*, uint32_t, const CStr*) override {}
    IVLUnknown* Reserved2() override { return nullptr; }
    TStream* GetOutputStream() override { return nullptr; }
    void FontManagerRequest(int32_t) override {}
    void SetLineStyle(const RStyle*) override {}
    bool SetInk(const RInk*, const RStyle*) override { return false; }
    void FlushGSave() override {}
    void ClearUserWord() override {}
    void WriteColorOperator(const TColor*) override {}
    void SetCustomColor(const TDirectColor*, Fixed, const char*) override {}

    // Gives back the reference that SendInsertion took for each recorded insertion.
    ~TPSFocus() {
        for (TPSInsertion* i : insertions)
            i->Release();
    }
    // Copying is ruled out because a copy would hold the same insertion pointers without
    // references of its own, and both destructors would then release them.
    TPSFocus(const TPSFocus&) = delete;
    TPSFocus& operator=(const TPSFocus&) = delete;

    bool flattens;
    TFlattenStore store;
    std::vector<std::string> acquired;
    std::string format;
    std::vector<std::pair<uint32_t, int32_t>> arguments;
    std::vector<std::string> strings; // the CStr arguments, in order
    int32_t writes = 0;
    std::vector<TPSInsertion*> insertions;
};

// The focus's flatten state notes its release in the same log.
class TLoggingFocus final : public IFocusFlattenState {
public:
    // Keeps plain pointers to the inner focus and the log without owning either, so both have to
    // outlive this object.
    TLoggingFocus(TPSFocus* inner, std::vector<std::string>* log) : inner(inner), log(log) {}
    IVLUnknown* AcquireInterface(const TGUID& iid) override { return inner->AcquireInterface(iid); }
    int32_t AddRef() override { return 1; }
    // Writes "state" into the log that the page-reference list also writes to, so the two kinds of
    // release can be compared in one sequence.
    int32_t Release() override {
        log->push_back("state");
        return 1;
    }
    IFlattenStore* Store() override { return &inner->store; }

private:
    TPSFocus* inner;
    std::vector<std::string>* log;
};

class PageRefInsertionTest : public KernelTest {
protected:
    TEnglishProgramResources resources;
    std::vector<std::string> log;
    // The coordinates are 16.16 fixed point, so 10 << 16 stands for 10 and is stored as 655360.
    // The four edges have four different values, so an exchanged pair would show up in the
    // comparison of the written arguments.
    const TRect area{Fixed(10 << 16), Fixed(20 << 16), Fixed(110 << 16), Fixed(32 << 16)};

    // Stores a list of one entry under "PageRefList" in the level the collectors fill.
    TLoggedPageRefs* StoreList(TPSFocus* focus) {
        // The caller keeps the creator's reference and the store holds a second one. At its end a
        // test must first store null under the same key and then delete the list; the other way
        // round, the store would be left holding a pointer to a deleted object.
        auto* list = new TLoggedPageRefs(&log);
        list->AddPageRef(7, 3, 12);
        IKeyedObjectTable* table = focus->store.Table(kFlattenLevelOutput);
        table->StoreObject(table->KeyOfName(kPageRefListKey), list);
        return list;
    }
};

TEST_F(PageRefInsertionTest, AKnownReferenceWritesItsAreaAndNumberThroughTheFragment) {
    TPSFocus focus(true);
    TLoggedPageRefs* list = StoreList(&focus);
    // The pair 7 and 3 is the key of the entry that StoreList added with page 12, so the lookup
    // succeeds and 12 is the number to expect in the output.
    auto* insertion = new TPageRefInsertion(7, 3, area);
    EXPECT_EQ(insertion->RefCount(), 1);
    insertion->SendInsertion(&focus, nullptr);
    ASSERT_EQ(focus.writes, 1);
    CStr expected;
    ResGetString(kPSFragmentsList, kPSPageRefFragment, &expected, nullptr);
    EXPECT_FALSE(expected.ToUTF8().empty());
    EXPECT_EQ(focus.format, expected.ToUTF8()) << "string 4 of list 5026";
    // The edges are passed as raw fixed values in the order left, top, right, bottom, here 655360,
    // 1310720, 7208960 and 2097152. The page number 12 follows under a different code, as a plain
    // integer.
    const std::vector<std::pair<uint32_t, int32_t>> args = {{0x33000, area.left},
                                                            {0x33000, area.top},
                                                            {0x33000, area.right},
                                                            {0x33000, area.bottom},
                                                            {0x34800, 12}};
    EXPECT_EQ(focus.arguments, args);
    EXPECT_FALSE(insertion->HasGraphicalOutput(nullptr, nullptr));
    insertion->Release();
    // The store has to let go of the list before the delete below, because `focus` and its store
    // live on until the end of the test.
    focus.store.Table(kFlattenLevelOutput)
        ->StoreObject(focus.store.Table(kFlattenLevelOutput)->KeyOfName(kPageRefListKey), nullptr);
    delete list;
}

TEST_F(PageRefInsertionTest, AMissingPieceWritesNothing) {
    {
        SCOPED_TRACE("a focus without the flatten state");
        // With `false` the focus answers null for the flatten state, so the insertion cannot reach
        // a store and must stop before writing.
        TPSFocus focus(false);
        TPageRefInsertion insertion(7, 3, area);
        insertion.SendInsertion(&focus, nullptr);
        EXPECT_EQ(focus.writes, 0);
    }
    {
        SCOPED_TRACE("no \"PageRefList\"");
        TPSFocus focus(true);
        TPageRefInsertion insertion(7, 3, area);
        insertion.SendInsertion(&focus, nullptr);
        EXPECT_EQ(focus.writes, 0);
    }
    {
        SCOPED_TRACE("a key the list does not know");
        TPSFocus focus(true);
        TLoggedPageRefs* list = StoreList(&focus);
        // The pairs fail in different ways: 7 and 4 match the stored entry in the first half only,
        // 8 and 3 in the second half only, and 0 and 0 in neither. An entry therefore counts only
        // when both halves agree.
        for (const auto& [first, second] : {std::pair{7, 4}, std::pair{8, 3}, std::pair{0, 0}}) {
            TPageRefInsertion insertion(first, second, area);
            insertion.SendInsertion(&focus, nullptr);
        }
        EXPECT_EQ(focus.writes, 0);
        // Two references are the creator's and the store's. A higher number would mean that one of
        // the three failed lookups had kept the list it acquired.
        EXPECT_EQ(list->refs, 2) << "the store's reference is all that is left";
        IKeyedObjectTable* table = focus.store.Table(kFlattenLevelOutput);
        table->StoreObject(table->KeyOfName(kPageRefListKey), nullptr);
        delete list;
    }
    // A null focus does nothing.
    TPageRefInsertion insertion(7, 3, area);
    // There is no focus to inspect here, so the check is simply that the call returns.
    insertion.SendInsertion(nullptr, nullptr);
}

// The PostScript focus answers the flatten state's identifier with its information context: no
// flatten state, so a reference drawn onto it writes nothing (and is not taken for one).
TEST_F(PageRefInsertionTest, ThePostScriptFocusHasNoFlattenStateUnderItsIdentifier) {
    // Without deferral the text goes to the stream as it is written, so two readings of Text can
    // be compared without closing the focus.
    TPSFocusFixture output(false);
    IVLUnknown* answer = output.focus->AcquireInterface(IID_IFocusFlattenState);
    ASSERT_NE(answer, nullptr) << "the identifier is the information context's too";
    answer->Release();
    // Asking the focus directly gives a non-null interface, as shown just above, so a non-null
    // answer alone does not prove a flatten state. AcquireFocusFlattenState has to tell the two
    // apart and return null here.
    EXPECT_EQ(AcquireFocusFlattenState(static_cast<Sorvex::IPSFocus*>(output.focus.Get())),
              nullptr);
    const std::string before = output.Text();
    TPageRefInsertion insertion(7, 3, area);
    insertion.SendInsertion(static_cast<Sorvex::IPSFocus*>(output.focus.Get()), nullptr);
    EXPECT_EQ(output.Text(), before);
    // The counterpart: the same function does return the state for a focus that really offers one,
    // so the null above does not come from a function that refuses everything.
    TPSFocus faked(true);
    IFocusFlattenState* state = AcquireFocusFlattenState(static_cast<Sorvex::IPSFocus*>(&faked));
    EXPECT_NE(state, nullptr);
    if (state) state->Release();
}

TEST_F(PageRefInsertionTest, EveryInterfaceIsReleasedInTheReverseOrderOfAcquiring) {
    TPSFocus inner(true);
    TLoggingFocus state(&inner, &log);
    // The focus hands out the logging flatten state.
    struct TFocus final : Sorvex::IPSFocus {
        // Both pointers are set after the object is declared and have to be in place before the
        // insertion is sent, since AcquireInterface uses them without a check.
        TPSFocus* inner;
        IFocusFlattenState* state;
        IVLUnknown* AcquireInterface(const TGUID& iid) override {
            // Replaces just the flatten state and leaves the other identifiers to the inner focus.
            // The state goes out without an AddRef, which is harmless because its count is a
            // constant and its Release does nothing but log.
            if (iid == IID_IFocusFlattenState) return state;
            return inner->AcquireInterface(iid);
        }
        int32_t AddRef() override { return 1; }
        int32_t Release() override { return 1; }
        void SendInsertion(TPSInsertion* i) override { inner->SendInsertion(i); }
        void AddInsertion(Sorvex::IPSInsertion*) override {}
        void AddInsertionAfter(Sorvex::IPSInsertion*, IVLUnknown*) override {}
        void RemoveInsertion(TPSInsertion*) override {}
        void RemoveInsertion(Sorvex::IPSInsertion*) override {}
        IVLUnknown* Reserved1() override { return nullptr; }
        IVLUnknown* AcquireSaveLevel(const TGUID&) override { return nullptr; }
        IVLUnknown* CommonSaveLevel(IVLUnknown*, IVLUnknown*, const TGUID&) override {
            return nullptr;
        }
        void MarkProcSetIncluded(int16_t, CDomain*) override {}
        void WriteResource(int16_t, CDomain*) override {}
        // Counts the write on the inner focus without reading the variable arguments, since this
        // test is about releases and not about the text.
        void WriteFormatted(const char*, ...) override { inner->writes++; }
        void WriteText(const char*) override {}
        void WriteBytes(const char*, int32_t) override {}
        void WriteFixed(const char*, int32_t, ...) override {}
        void WriteName(const char*) override {}
        void WriteString(const uint8_t*, int32_t, int32_t) override {}
        void BeginEncodedData(int8_t) override {}
        void WriteData(int32_t, const char*) override {}
        void EndEncodedData() override {}
        int16_t GetColumn() override { return 0; }
        void SetScreen(const double*, const double*, uint32_t, const CStr*) override {}
        IVLUnknown* Reserved2() override { return nullptr; }
        TStream* GetOutputStream() override { return nullptr; }
        void FontManagerRequest(int32_t) override {}
        void SetLineStyle(const RStyle*) override {}
        bool SetInk(const RInk*, const RStyle*) override { return false; }
        void FlushGSave() override {}
        void ClearUserWord() override {}
        void WriteColorOperator(const TColor*) override {}
        void SetCustomColor(const TDirectColor*, Fixed, const char*) override {}
    } focus;
    focus.inner = &inner;
    focus.state = &state;
    TLoggedPageRefs* list = StoreList(&inner);
    TPageRefInsertion insertion(7, 3, area);
    insertion.SendInsertion(&focus, nullptr);
    EXPECT_EQ(inner.writes, 1);
    // Taken: the flatten state, the stored object, its list interface; given back the other
    // way round.
    EXPECT_EQ(log, (std::vector<std::string>{"list", "list", "state"}));
    // Emptying the key makes the store release the list, which adds another "list" to the log. The
    // comparison of the log therefore has to come before this step.
    IKeyedObjectTable* table = inner.store.Table(kFlattenLevelOutput);
    table->StoreObject(table->KeyOfName(kPageRefListKey), nullptr);
    delete list;
}

TEST_F(PageRefInsertionTest, TheLineDrawingHandsItsPageReferencesToThePostScriptFocus) {
    // An assertion that stops the test, because the next steps call through this pointer.
    ASSERT_NE(PageRefInsertionHook(), nullptr) << "installed with the program";
    TPSFocus focus(true);
    EXPECT_TRUE(PageRefInsertionHook()(static_cast<Sorvex::IPSFocus*>(&focus), 7, 3, area));
    ASSERT_EQ(focus.insertions.size(), 1u);
    auto* made = dynamic_cast<TPageRefInsertion*>(focus.insertions[0]);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->First(), 7);
    EXPECT_EQ(made->Second(), 3);
    EXPECT_EQ(made->Area(), area);
    // The focus added its own reference when it recorded the insertion, so a count of 1 shows that
    // the hook has given back the one it created the insertion with.
    EXPECT_EQ(made->RefCount(), 1) << "the focus holds the one reference";
    // A focus that is no PostScript focus takes none.
    struct TPlain final : IVLUnknown {
        IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
        int32_t AddRef() override { return 1; }
        int32_t Release() override { return 1; }
    } plain;
    // This object answers null to every identifier, so the hook finds no PostScript focus behind
    // it and reports false instead of casting blindly.
    EXPECT_FALSE(PageRefInsertionHook()(&plain, 7, 3, area));
}

TEST_F(PageRefInsertionTest, ALinkToAnAddressWritesTheAnnotationWithItsAreaAndEscapedAddress) {
    ASSERT_NE(LinkInsertionHook(), nullptr) << "installed with the program";
    // A link needs no page-reference list, so a focus without the flatten state is enough.
    TPSFocus focus(false);
    EXPECT_TRUE(LinkInsertionHook()(static_cast<Sorvex::IPSFocus*>(&focus), area,
                                    u"http://example.org/a(b)\\c"));
    ASSERT_EQ(focus.insertions.size(), 1u);
    auto* made = dynamic_cast<TLinkInsertion*>(focus.insertions[0]);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Area(), area);
    // The focus has only recorded the insertion, so it is run by hand here to produce the write
    // that is checked next.
    made->SendInsertion(&focus, nullptr);
    ASSERT_EQ(focus.writes, 1);
    CStr expected;
    ResGetString(kPSFragmentsList, kPSLinkAnnotation, &expected, nullptr);
    EXPECT_FALSE(expected.ToUTF8().empty());
    EXPECT_EQ(focus.format, expected.ToUTF8()) << "string 1 of list 5026";
    const std::vector<std::pair<uint32_t, int32_t>> args = {{0x33000, area.left},
                                                            {0x33000, area.top},
                                                            {0x33000, area.right},
                                                            {0x33000, area.bottom},
                                                            {Sorvex::kPSArgStr, 0}};
    EXPECT_EQ(focus.arguments, args);
    // The address stays one PostScript string whatever it holds.
    EXPECT_EQ(focus.strings, std::vector<std::string>{"http://example.org/a\\(b\\)\\\\c"});
    // Traced through: the line feed and the character 1 are dropped, a and b stay, and the closing
    // parenthesis gets a backslash, which gives four characters.
    EXPECT_EQ(EscapePSString(u"a\nb\x01)"), u"ab\\)") << "control characters go";
    // An x needs no escape, so the length of the result is exactly the limit; the ten characters
    // beyond it are cut off.
    EXPECT_EQ(EscapePSString(std::u16string(kMaxLinkAddress + 10, u'x')).size(), kMaxLinkAddress);
    // An empty address writes nothing.
    auto* empty = new TLinkInsertion(area, u"");
    // The count is still 1 from the earlier link, so an unchanged count shows that the empty
    // address added no write.
    empty->SendInsertion(&focus, nullptr);
    EXPECT_EQ(focus.writes, 1);
    empty->Release();
}

TEST_F(PageRefInsertionTest, TheNumberIsThePageOfTheKeyPairsFirstEntry) {
    TLoggedPageRefs list(&log);
    list.AddPageRef(1, 2, 5);
    list.AddPageRef(1, 3, 6);
    // The same key pair a second time, with page 9. The lookup has to stay with the first entry
    // and answer 5.
    list.AddPageRef(1, 2, 9);
    EXPECT_EQ(PageRefNumber(&list, 1, 2), 5);
    EXPECT_EQ(PageRefNumber(&list, 1, 3), 6);
    // The order within the pair matters: 1 and 2 are listed, 2 and 1 are not, and an unlisted pair
    // gives 0. A null list gives the same 0.
    EXPECT_EQ(PageRefNumber(&list, 2, 1), 0);
    EXPECT_EQ(PageRefNumber(nullptr, 1, 2), 0);
}

} // namespace
