// Dropping and pasting text styles: which drops a place of the sheet accepts, drops within a
// sheet and between documents (new, overwritten and kept styles, the references a paragraph
// style brings along), and paragraph styles that arrive by name with another character style.
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/types_array.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/use_var_list.h"
#include "core/strings/str.h"
#include "core/tests/offering_drag.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/hooks/ask_user_service.h"
#include "storage/documents/mivo_document.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Whole points as Fixed: DropPt(12) is 786432, or 0xC0000.
constexpr Fixed DropPt(int n) {
    return static_cast<Fixed>(n * 65536);
}

// Answers whether the user keeps the existing style, and counts the questions.
class XKeepAnswer final : public IAskUserService {
public:
    // The answer goes back in the record under the question's own tag: 1 keeps the existing style,
    // 0 gives it up to be overwritten.
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        ++asked;
        EXPECT_EQ(question, kQuestionKeepStyle);
        TValue answer(kTypeBoolean, keep ? 1u : 0u);
        record->SetElement(kQuestionKeepStyle, &answer, true);
    }
    // False by default, so a test that says nothing lets the incoming style overwrite the existing
    // one.
    bool keep = false;
    int asked = 0;
};

// Puts the answering service in place for one test.
class TAskScope {
public:
    explicit TAskScope(IAskUserService* service) : before(gAskUserService) {
        gAskUserService = service;
    }
    // The service is a local of the test, so the global pointer must be put back before that local
    // dies. Declaring the scope after the service ensures this, since locals are destroyed in
    // reverse order.
    ~TAskScope() { gAskUserService = before; }

private:
    IAskUserService* before;
};

// Two documents with a sheet each. In the drops between documents sheet 0 is the source and sheet
// 1 the receiver, and an index means something only together with its sheet.
class StyleDropTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        CCharStyle::RegisterClass();
        CParaStyle::RegisterClass();
        for (int k = 0; k < 2; ++k) {
            documents[k] = new CMivoDocument;
            sheets[k] = new CTextStyles(nullptr, nullptr, 0, 0);
            sheets[k]->SetStyleDocument(documents[k]);
            // The link is made in both directions: the sheet has just been told its document, and
            // here the document is told its sheet.
            documents[k]->SetTextStyles(sheets[k]);
        }
    }
    void TearDown() override {
        // Undoes SetUp backwards, each sheet before the document it belongs to.
        for (int k = 1; k >= 0; --k) {
            sheets[k]->Release();
            documents[k]->Release();
        }
        KernelTest::TearDown();
    }
    int32_t AddChar(int k, const char16_t* name, int32_t base = 0) {
        CStr n(name);
        return sheets[k]->AddStyleElement(kCCharStyleClassTag, base, &n, nullptr, 0);
    }
    // A paragraph style naming a character style, holding the element's use.
    int32_t AddPara(int k, const char16_t* name, int32_t base, int32_t chars) {
        TTaggedMallocAccess access(0);
        // With chars 0 the element is left out, so the new style names no character style itself
        // and depends on its base for one.
        if (chars > 0) {
            access.SetTypedData(kParaPropCharStyle, kTypeTextStyleRef, &chars, sizeof chars);
            // The buffer stores a bare index, so the use it stands for is counted here by hand.
            // Later tests compare these counts exactly.
            sheets[k]->UseFreeAt(chars, true);
        }
        CStr n(name);
        return sheets[k]->AddStyleElement(kCParaStyleClassTag, base, &n, access.Buffer(),
                                          static_cast<uint32_t>(access.BufferSize()));
    }
    TToken StyleToken(int k, int32_t index) {
        TToken token;
        sheets[k]->MakeStyleToken(index, &token);
        return token;
    }
    // A place of sheet k: insert here, based on `base`.
    TToken InsertHere(int k, int32_t base) {
        // Negative numbers name groups: -2 is the character styles' group and -3 the paragraph
        // styles'. The cast keeps the bits, so -3 travels as 0xFFFFFFFD.
        TempRef<TValue> part(new TValue(kTypeInsertHere, static_cast<uint32_t>(base)));
        return TToken(sheets[k], part.Get());
    }
    // Null when the index holds no style or one of another class.
    CParaStyle* Para(int k, int32_t index) {
        return dynamic_cast<CParaStyle*>(sheets[k]->StyleAt(index, 0));
    }
    // Gives 0 when no style has the name, so a found style is tested with > 0.
    int32_t Named(int k, const char16_t* name, uint32_t kind) {
        return sheets[k]->FindNamedStyle(CStr(name), kind);
    }
    // The receiver is sheet 1 in each call, with no window to open and no view. The mode is both
    // input and output: it says what is wanted and comes back saying what was done, so tests set
    // it again before another drop.
    int32_t Drop(const TToken& target, const TToken& source, uint32_t classTag, int16_t* mode,
                 TValue* result = nullptr) {
        return sheets[1]->SetDataFromToken(&target, &source, classTag, mode, false, nullptr,
                                           result);
    }
    // Walks the list instead of looking the name up, because a lookup gives one index and would
    // hide a second style of the same name.
    int32_t CountNamed(int k, const char16_t* name, uint32_t kind) {
        int32_t n = 0;
        TStyleListIterator styles(sheets[k], 0x1, kind, -1);
        for (CStyle* s = nullptr; styles.PlusPlus(&s);) {
            CStr got;
            if (s->Name(&got) && got.Equal(CStr(name), 0)) ++n;
        }
        return n;
    }

    CMivoDocument* documents[2] = {};
    CTextStyles* sheets[2] = {};
};

TEST_F(StyleDropTest, DropTestAcceptsTheClassOfThePlace) {
    const int32_t text = AddChar(0, u"Text");
    const int32_t body = AddPara(0, u"Body", 0, 0);
    // The type index is the position of the accepted class among the offered ones, or -1 if none
    // fits. A verdict of 40 goes with an accepted type and 0 with a refusal. Targets are
    // functions, so each token is built when its case runs.
    struct TCase {
        std::function<TToken()> target;
        std::vector<uint32_t> offered;
        int32_t typeIndex;
        int32_t verdict;
    };
    auto group = [&](uint32_t code) {
        TempRef<TValue> part(new TValue(kTypeStyleListPart, code));
        return TToken(sheets[0], part.Get());
    };
    auto index = [&](int32_t i) {
        TempRef<TValue> part(new TValue(kTypeIndex, static_cast<uint32_t>(i)));
        return TToken(sheets[0], part.Get());
    };
    // The offered order matters. The paragraph group takes the first of two classes and gives 0,
    // while the character group passes over that one and gives 1. The whole sheet takes the
    // general style class, and a paragraph style refuses a character style.
    const std::vector<TCase> cases = {
        {[&] { return TToken(sheets[0], nullptr); }, {0x1234, kCStyleClassTag}, 1, 40},
        {[&] { return group(kCharGroupCode); }, {kCParaStyleClassTag, kCCharStyleClassTag}, 1, 40},
        {[&] { return group(kParaGroupCode); }, {kCParaStyleClassTag, kCCharStyleClassTag}, 0, 40},
        {[&] { return index(-3); }, {kCCharStyleClassTag, kCParaStyleClassTag}, 1, 40},
        {[&] { return index(text); }, {kCCharStyleClassTag}, 0, 40},
        {[&] { return index(body); }, {kCCharStyleClassTag}, -1, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // The test holds its own reference to the drag and releases it at the end of each round.
        auto* drag = new COfferingDrag(cases[i].offered);
        TActaDropTestResult result;
        const TToken target = cases[i].target();
        // The call returns 0 for refusals too; only the result record tells the cases apart.
        EXPECT_EQ(sheets[0]->DropTest(&target, drag, &result), 0);
        EXPECT_EQ(result.typeIndex, cases[i].typeIndex) << i;
        EXPECT_EQ(result.verdict, cases[i].verdict) << i;
        drag->Release();
    }
    // Through the message the sheet's class registers.
    auto* drag = new COfferingDrag({kCParaStyleClassTag});
    TActaDropTestResult result;
    const TToken target = group(kParaGroupCode);
    TValue dragger(drag, kTypeObjectPtr);
    // The payload is the address of the local result, so the handler writes its verdict straight
    // into it and no answer has to be read back from the message.
    TValue answer(0x110050, reinterpret_cast<uintptr_t>(&result));
    TMessage message(kMsgDropTest, nullptr);
    message.SetElement(0x3B017, const_cast<TToken*>(&target), true);
    message.SetElement(0x104177, &dragger, true);
    message.SetElement(0x104187, &answer, true);
    sheets[0]->Message(&message);
    EXPECT_EQ(result.verdict, 40);
    EXPECT_EQ(result.typeIndex, 0);
    drag->Release();
}

TEST_F(StyleDropTest, ANewNameArrivesAsANewStyleWithItsCharacterStyleOnce) {
    const int32_t emph = AddChar(0, u"Emphasis");
    const int32_t quote = AddPara(0, u"Quote", 0, emph);
    // The same starting mode serves for each plain drop here; its value after the call tells what
    // happened.
    int16_t mode = 10;
    TValue result;
    EXPECT_EQ(Drop(InsertHere(1, -3), StyleToken(0, quote), kCParaStyleClassTag, &mode, &result),
              0);
    EXPECT_EQ(mode, kDropModeNew);
    CStyle* made = CStyleList::ResolveToken(&result);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->List(), sheets[1]);
    EXPECT_EQ(made->StyleFlags() & kStyleBeingCreated, 0); // finished, seen by iterators
    const int32_t madeIndex = made->Index(); // the object goes when the style is overwritten
    EXPECT_EQ(madeIndex, Named(1, u"Quote", kCParaStyleClassTag));
    const int32_t there = Named(1, u"Emphasis", kCCharStyleClassTag);
    ASSERT_GT(there, 0);
    // The source paragraph names emph, an index of sheet 0. In the copy it has to be the index
    // that Emphasis got in sheet 1, or it would point at an unrelated style.
    EXPECT_EQ(Para(1, madeIndex)->GetStyleInfo(0)->charStyle, there);
    EXPECT_EQ(sheets[1]->UseCountAt(there), 2); // its name and the paragraph's element

    // Pasted again and the user gives the existing style up: overwritten, nothing doubled.
    XKeepAnswer answer;
    TAskScope scope(&answer);
    mode = 10;
    // The name Quote now exists in sheet 1, so the user is asked once. With keep false the
    // existing style is replaced in its place.
    EXPECT_EQ(Drop(InsertHere(1, -3), StyleToken(0, quote), kCParaStyleClassTag, &mode), 0);
    EXPECT_EQ(answer.asked, 1);
    EXPECT_EQ(mode, kDropModeOverwrite);
    EXPECT_EQ(CountNamed(1, u"Quote", kCParaStyleClassTag), 1);
    EXPECT_EQ(CountNamed(1, u"Emphasis", kCCharStyleClassTag), 1);
    // Still 2: the overwritten paragraph's reference was given back when the new one was taken. A
    // forgotten release would leave 3 here.
    EXPECT_EQ(sheets[1]->UseCountAt(there), 2);

    // Kept by the user: the pasted one comes as a copy.
    answer.keep = true;
    mode = 10;
    TValue copy;
    EXPECT_EQ(Drop(InsertHere(1, -3), StyleToken(0, quote), kCParaStyleClassTag, &mode, &copy), 0);
    EXPECT_EQ(mode, kDropModeNew);
    CStyle* copied = CStyleList::ResolveToken(&copy);
    ASSERT_NE(copied, nullptr);
    // The existing Quote keeps its index, so the copy must have got another one.
    EXPECT_NE(copied->Index(), madeIndex);
}

TEST_F(StyleDropTest, WithinTheSheetADropOnlyRebasesUnlessTheModeAsksForACopy) {
    const int32_t text = AddChar(1, u"Text");
    const int32_t body = AddPara(1, u"Body", 0, 0);
    const int32_t child = AddPara(1, u"Child", 0, text);
    // Taken once all three styles exist, so the comparisons below show whether a drop added an
    // element.
    const int32_t count = sheets[1]->Elements()->UsedCount();
    int16_t mode = 10;
    TValue result;
    EXPECT_EQ(Drop(InsertHere(1, body), StyleToken(1, child), kCParaStyleClassTag, &mode, &result),
              0);
    // The mode comes back unchanged because nothing was created or overwritten; the drop only gave
    // Child another base.
    EXPECT_EQ(mode, 10);
    EXPECT_EQ(Para(1, child)->BasedUpon(), body);
    // The result names the dropped style itself, the same object and not a copy.
    EXPECT_EQ(CStyleList::ResolveToken(&result), Para(1, child));
    EXPECT_EQ(sheets[1]->Elements()->UsedCount(), count);

    // Read before the copy is made, since the copy is expected to add exactly one use of Text.
    const int32_t uses = sheets[1]->UseCountAt(text);
    // With 11 instead of 10 the drop within one sheet makes a copy: one more element, and the mode
    // comes back as new.
    mode = 11;
    EXPECT_EQ(Drop(InsertHere(1, -3), StyleToken(1, child), kCParaStyleClassTag, &mode, &result),
              0);
    EXPECT_EQ(mode, kDropModeNew);
    EXPECT_EQ(sheets[1]->Elements()->UsedCount(), count + 1);
    EXPECT_EQ(sheets[1]->UseCountAt(text), uses + 1); // the copy's own reference
}

TEST_F(StyleDropTest, DropsOnTheWrongPlaceAreRefused) {
    const int32_t text = AddChar(0, u"Text");
    const int32_t body = AddPara(0, u"Body", 0, 0);
    const int32_t here = AddChar(1, u"Here");
    int16_t mode = 10;
    // A paragraph style cannot go into the character styles' group.
    EXPECT_ERROR_STATUS(Drop(InsertHere(1, -2), StyleToken(0, body), kCParaStyleClassTag, &mode),
                        kStatusDropTargetKind);
    // Nor can it be based on a character style: the kind of the named base counts, not only that
    // of the group.
    EXPECT_ERROR_STATUS(Drop(InsertHere(1, here), StyleToken(0, body), kCParaStyleClassTag, &mode),
                        kStatusDropTargetKind);
    // Sheet 1 has no style at index 40, which is reported differently from a base of the wrong
    // kind.
    EXPECT_ERROR_STATUS(Drop(InsertHere(1, 40), StyleToken(0, text), kCCharStyleClassTag, &mode),
                        kStatusDropTargetMissing);
    // The target is now a style itself and not a place between styles, and the class of the
    // dropped data does not match it.
    EXPECT_ERROR_STATUS(Drop(StyleToken(1, here), StyleToken(0, body), kCParaStyleClassTag, &mode),
                        kStatusBadElement);
    // A class that this drop does not handle is no error: the status comes back as a return value,
    // so this call is not wrapped like the ones above.
    EXPECT_EQ(Drop(StyleToken(1, here), StyleToken(0, text), kCTextStylesClassTag, &mode),
              kStatusPassToBase);
    // A character style dropped onto one overwrites it.
    EXPECT_EQ(Drop(StyleToken(1, here), StyleToken(0, text), kCCharStyleClassTag, &mode), 0);
    EXPECT_EQ(mode, kDropModeOverwrite);
}

// A style named by a token of another document's sheet, given to a holder of this sheet (a
// text's paragraph, a style dragged from the Styles palette into another document), comes over
// by name: a style of that name here is taken, else the style is copied in.
TEST_F(StyleDropTest, AStyleTokenOfAnotherSheetGivenToAHolderComesOverByName) {
    const int32_t serif = AddChar(0, u"Serif");
    const int32_t quote = AddPara(0, u"Quote", 0, serif);
    const int32_t body = AddPara(0, u"Body", 0, serif);
    const int32_t plain = AddPara(0, u"Plain", 0, serif);
    // The receiving sheet is prepared for the cases: Body matches the source in its character
    // style, Plain differs by naming none, and Quote is missing.
    const int32_t serifHere = AddChar(1, u"Serif");
    AddPara(1, u"Body", 0, serifHere);
    AddPara(1, u"Plain", 0, 0);
    const struct {
        const char* what;
        int32_t style;
        uint32_t tag;
        const char16_t* name; // the style the holder gets here
    } cases[] = {
        {"a name this sheet has", body, kCParaStyleClassTag, u"Body"},
        {"a name it has not", quote, kCParaStyleClassTag, u"Quote"},
        {"a name it has with other characters", plain, kCParaStyleClassTag, u"Plain 2"},
        {"a character style", serif, kCCharStyleClassTag, u"Serif"},
    };
    // Each case starts from a document token and ends with an index of sheet 1. Body is reused as
    // it is, Quote is copied in, and Plain arrives as "Plain 2", because the Plain that is already
    // there has other characters.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The slot stands for the holder's field. It starts at 0, no style, so each assignment
        // counts as a change.
        int16_t slot = 0;
        const TToken token = StyleToken(0, c.style);
        EXPECT_EQ(sheets[1]->SetDirectProperty(&slot, c.tag, &token, 0), kStatusStyleChanged);
        const int32_t here = Named(1, c.name, c.tag);
        EXPECT_GT(here, 0);
        EXPECT_EQ(slot, here);
        // One deletion for the one assignment, so no use taken by the slot is left over for the
        // next case.
        sheets[1]->DeleteAt(slot);
    }
}

TEST_F(StyleDropTest, ASecondTransferByNameReusesTheVariant) {
    const int32_t serif = AddChar(0, u"Serif");
    const int32_t theirs = AddPara(0, u"Body", 0, serif);
    const int32_t sans = AddChar(1, u"Sans");
    // Same name as the source's Body but with Sans instead of Serif, so the transfer by name
    // cannot simply take this style.
    const int32_t ours = AddPara(1, u"Body", 0, sans);
    constexpr int kByName = 16;
    const int32_t first = sheets[1]->Transfer(sheets[0], theirs, kByName, kCParaStyleClassTag);
    ASSERT_GT(first, 0);
    EXPECT_NE(first, ours);
    CParaStyle* variant = Para(1, first);
    ASSERT_NE(variant, nullptr);
    // The variant is based on the existing Body and names the transferred Serif itself.
    EXPECT_EQ(variant->BasedUpon(), ours);
    TempRef<CStr> name(variant->Name(nullptr));
    ASSERT_NE(name.Get(), nullptr);
    EXPECT_TRUE(name.Get()->Equal(CStr(u"Body 2"), 0));
    const int32_t serifHere = Named(1, u"Serif", kCCharStyleClassTag);
    EXPECT_EQ(variant->GetStyleInfo(0)->charStyle, serifHere);
    // The transfer is repeated with nothing changed. It has to find "Body 2" again; otherwise each
    // paste would add another variant, beginning with "Body 3".
    const int32_t second = sheets[1]->Transfer(sheets[0], theirs, kByName, kCParaStyleClassTag);
    EXPECT_EQ(second, first);
    EXPECT_EQ(CountNamed(1, u"Serif", kCCharStyleClassTag), 1);
    EXPECT_EQ(Named(1, u"Body 3", kCParaStyleClassTag), 0);
    // The same character style by name keeps the existing paragraph style.
    const int32_t plain = AddPara(0, u"Plain", 0, serif);
    // Here name and character style both agree, so no variant is needed and the existing Plain is
    // the answer.
    AddPara(1, u"Plain", 0, serifHere);
    const int32_t kept = sheets[1]->Transfer(sheets[0], plain, kByName, kCParaStyleClassTag);
    EXPECT_EQ(kept, Named(1, u"Plain", kCParaStyleClassTag));
    // first and second are the same index, so the calls go with the three transfers and not with
    // the number of styles.
    sheets[1]->DeleteAt(first);
    sheets[1]->DeleteAt(second);
    sheets[1]->DeleteAt(kept);
}

} // namespace

TEST_F(StyleDropTest, ACopyWithoutBaseKeepsWhatItsBaseGaveIt) {
    const int32_t emph = AddChar(0, u"Emphasis");
    TTaggedMallocAccess access(0);
    access.SetTypedData(kParaPropCharStyle, kTypeTextStyleRef, &emph, sizeof emph);
    // Counts the use for the reference written into the buffer, as AddPara does; this style is
    // built by hand because it needs a tab and a gap as well.
    sheets[0]->UseFreeAt(emph, true);
    const TRTabInfo distance{DropPt(20), kTabLeft, 0};
    access.SetTypedData(kParaPropDefaultTab, kTypeTabInfo, &distance, sizeof distance);
    const Fixed gap = DropPt(10);
    access.SetTypedData(kParaPropColumnGap, kTypeParaPoints, &gap, sizeof gap);
    CStr name(u"Body");
    const int32_t body = sheets[0]->AddStyleElement(kCParaStyleClassTag, 0, &name, access.Buffer(),
                                                    access.BufferSize());
    // Quote sets nothing itself: its character style, default tab and column gap all come from
    // Body.
    const int32_t quote = AddPara(0, u"Quote", body, 0);
    int16_t mode = 10;
    TValue result;
    EXPECT_EQ(Drop(InsertHere(1, -3), StyleToken(0, quote), kCParaStyleClassTag, &mode, &result),
              0);
    CStyle* made = CStyleList::ResolveToken(&result);
    ASSERT_NE(made, nullptr);
    const int32_t index = made->Index();
    // Placed into the group and not under a style, the copy has no base, so 0 or a negative group
    // number is expected. The values checked below can therefore no longer come from Body.
    ASSERT_LE(Para(1, index)->BasedUpon(), 0);
    const int32_t there = Named(1, u"Emphasis", kCCharStyleClassTag);
    ASSERT_GT(there, 0);
    const TRParaProp* r = Para(1, index)->GetStyleInfo(0);
    EXPECT_EQ(r->charStyle, there);
    EXPECT_EQ(r->defaultTab.position, DropPt(20));
    EXPECT_EQ(r->columnGap, DropPt(10));
    EXPECT_EQ(sheets[1]->UseCountAt(there), 2); // its name and the copy's pinned element
}

TEST_F(StyleDropTest, TheSheetsDefaultStaysFlaggedWhenOverwritten) {
    const int32_t body0 = AddPara(0, u"Body", 0, 0);
    // An indent that only the source's Body has, so that afterwards it shows whose contents the
    // style carries.
    TValue indent(kTypeParaPoints, static_cast<uintptr_t>(DropPt(12)));
    ASSERT_GE(Para(0, body0)->SetProperty(kParaPropLeftIndent, &indent, nullptr), 0);
    const int32_t body1 = AddPara(1, u"Body", 0, 0);
    sheets[1]->SetDefaultParaStyle(body1);
    // The flags belong to the style's role in sheet 1 and not to its contents, so an incoming
    // style without them must not clear them.
    Para(1, body1)->SetStyleFlags(kStyleDefault | kStyleProtectedDefault, false);
    XKeepAnswer answer; // gives the existing style up
    TAskScope scope(&answer);
    int16_t mode = 10;
    EXPECT_EQ(Drop(InsertHere(1, -3), StyleToken(0, body0), kCParaStyleClassTag, &mode), 0);
    ASSERT_EQ(mode, kDropModeOverwrite);
    // Fetched again by index, since overwriting replaces the object and a pointer taken earlier
    // would no longer be good.
    CParaStyle* now = Para(1, body1);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->GetStyleInfo(0)->leftIndent, DropPt(12));
    // Compared with the whole mask, so losing either of the two flags fails the test.
    EXPECT_EQ(now->StyleFlags() & 0x30, 0x30);
}

namespace {

// Records the window kinds asked for and answers no window (or the given object).
std::vector<uint32_t> sAskedWindows;
// Borrowed, not owned: a test that sets it keeps the object alive itself. Null means that no
// window can be had.
CObject* sOpenedWindow = nullptr;
// The hook is a plain function pointer and can carry no object, which is why the record and the
// answer are kept in file-level variables.
CObject* RecordingOpener(uint32_t kind) {
    sAskedWindows.push_back(kind);
    return sOpenedWindow;
}

// Puts the recording opener in place for one test.
class TOpenerScope {
public:
    // Setting the opener returns the previous one, which is kept for the destructor. The record is
    // cleared so that a test counts only its own requests.
    TOpenerScope() : before(SetStyleWindowOpener(&RecordingOpener)) { sAskedWindows.clear(); }
    ~TOpenerScope() {
        // The earlier opener goes back first, then the shared variables are reset for the next
        // test.
        SetStyleWindowOpener(before);
        sAskedWindows.clear();
        sOpenedWindow = nullptr;
    }
    // A copy would put the earlier opener back a second time, possibly while another scope is in
    // use.
    TOpenerScope(const TOpenerScope&) = delete;
    TOpenerScope& operator=(const TOpenerScope&) = delete;

private:
    TStyleWindowOpener before;
};

TEST_F(StyleDropTest, TheWindowOfAStylesKindIsAnsweredForStylesGroupsAndPlaces) {
    const int32_t text = AddChar(1, u"Text");
    const int32_t body = AddPara(1, u"Body", 0, 0);
    struct TCase {
        const char* what;
        TStyleInfo info;
        uint32_t window;
    };
    // The cases below hold the addresses of these tokens, so the tokens are named locals that live
    // until the loop is done.
    TToken onText = StyleToken(1, text), onBody = StyleToken(1, body);
    TToken charGroup = InsertHere(1, kCharStyleGroup), paraGroup = InsertHere(1, -3);
    // The kind can come from a style object, from a token or from a bare class tag, and each case
    // fills in just one of them. StyleAt with -2 or -3 gives the group itself, and the general
    // style class belongs to neither window and gives 0.
    const TCase cases[] = {
        {"a character style", {0, 0, sheets[1]->StyleAt(text, 0), nullptr}, kCharStyleWindow},
        {"a paragraph style", {0, 0, sheets[1]->StyleAt(body, 0), nullptr}, kParaStyleWindow},
        {"the character group", {0, 0, sheets[1]->StyleAt(-2, 0), nullptr}, kCharStyleWindow},
        {"the paragraph group", {0, 0, sheets[1]->StyleAt(-3, 0), nullptr}, kParaStyleWindow},
        {"a character style's token", {0, 0, nullptr, &onText}, kCharStyleWindow},
        {"a paragraph style's token", {0, 0, nullptr, &onBody}, kParaStyleWindow},
        {"a place in the character group", {0, 0, nullptr, &charGroup}, kCharStyleWindow},
        {"a place in the paragraph group", {0, 0, nullptr, &paraGroup}, kParaStyleWindow},
        {"the character class", {kCCharStyleClassTag, 0, nullptr, nullptr}, kCharStyleWindow},
        {"the paragraph class", {kCParaStyleClassTag, 0, nullptr, nullptr}, kParaStyleWindow},
        {"another class", {kCStyleClassTag, 0, nullptr, nullptr}, 0},
    };
    for (const TCase& c : cases) {
        // GetInfo takes a pointer it may write through, so each call gets its own copy and the
        // table stays const.
        TStyleInfo info = c.info;
        EXPECT_EQ(sheets[1]->GetInfo(kStyleInfoPalette, &info), c.window) << c.what;
    }
}

TEST_F(StyleDropTest, OpenedWithoutAViewTheStyleWindowOfItsKindIsAskedFor) {
    const int32_t emph = AddChar(0, u"Emphasis");
    const int32_t quote = AddPara(0, u"Quote", 0, emph);
    // Installed before the first drop and in place to the end of the test, so the list of requests
    // grows over all three drops.
    TOpenerScope opener;
    // No window to be had: the drop is done all the same, nothing is sent.
    const TToken paraPlace = InsertHere(1, -3), charPlace = InsertHere(1, -2);
    const TToken quoteToken = StyleToken(0, quote), emphToken = StyleToken(0, emph);
    int16_t mode = 10;
    TValue result;
    // The true asks for a window to be opened, and the null after it means that there is no view.
    // The paragraph styles' window is requested even though the opener has none to give.
    EXPECT_EQ(sheets[1]->SetDataFromToken(&paraPlace, &quoteToken, kCParaStyleClassTag, &mode, true,
                                          nullptr, &result),
              0);
    EXPECT_EQ(mode, kDropModeNew);
    EXPECT_NE(CStyleList::ResolveToken(&result), nullptr);
    EXPECT_EQ(sAskedWindows, (std::vector<uint32_t>{kParaStyleWindow}));
    // A character style asks for the character styles' window; an open window takes the token
    // (a window that does not handle it is no failure).
    TempRef<CObject> window(new CObject);
    // The opener now hands out this object; the TempRef keeps it alive through the drops that
    // follow.
    sOpenedWindow = window.Get();
    mode = 10;
    EXPECT_EQ(sheets[1]->SetDataFromToken(&charPlace, &emphToken, kCCharStyleClassTag, &mode, true,
                                          nullptr, nullptr),
              0);
    // The list was not cleared, so it shows one request for each of the two drops, in order.
    EXPECT_EQ(sAskedWindows, (std::vector<uint32_t>{kParaStyleWindow, kCharStyleWindow}));
    // Not asked to open, or with a view: no window is asked for.
    mode = 10;
    EXPECT_EQ(sheets[1]->SetDataFromToken(&charPlace, &emphToken, kCCharStyleClassTag, &mode, false,
                                          nullptr, nullptr),
              0);
    // Still the two earlier requests: the last drop was done without asking the opener.
    EXPECT_EQ(sAskedWindows.size(), 2u);
}

} // namespace
