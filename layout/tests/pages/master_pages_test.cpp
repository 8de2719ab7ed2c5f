// Master pages: the rules that choose the part a page follows and their counts, master pages
// and their parts, the page's link to its part, automatic frames, and a layout attached to and
// detached from a master-page list, across saving and reading.
#include "calc/calculator/calc_interface.h"
#include "components/component_list/component_list.h"
#include "core/collections/property_dict.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/lists/fixed_list.h"
#include "core/persistence/cluster.h"
#include "core/lists/ind_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/tests/exception_expect.h"
#include "core/tests/fixed_literal.h"
#include "host/kernel/waitable_event.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/master_page.h"
#include "word/read_copies.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/layout_print_handler.h"
#include "layout/pages/master_updater.h"
#include "layout/pages/pages_selection.h"
#include "layout/pages/pages_undoer.h"
#include "layout/tests/chains/chain_fixture.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/semaphore.h"
#include "runtime/application/threads/ui_thread.h"
#include "components/tests/valid_components.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The literal lies above INT32_MAX, so it is unsigned; the cast gives the negative int32_t that
// the tested calls answer. Without it the comparisons would mix signed and unsigned values.
constexpr int32_t kStatusOtherEnum = static_cast<int32_t>(0x8007D118);
constexpr int32_t kStatusNothingPending = static_cast<int32_t>(0x8007D018);
// One key serves both ends of the attach test: the list's print dictionary is made under it, and
// the layout's own dictionary is then looked up under it.
constexpr uint32_t kPrintKey = 0x01492042;
constexpr uint32_t kSomePrintSetting = 0x01492A1A;
// These three numbers are compared with the part of the formula's address in CalcFormula, so a
// test selects a behaviour just by passing one of them to SetFormula.
constexpr int32_t kEvenFormula = 7;
constexpr int32_t kFailingFormula = 8;
constexpr int32_t kThrowingFormula = 9;

// A calculation service whose formulas answer for the page they are evaluated for: formula 7
// is true on even page numbers, 8 answers an error status, 9 throws.
class TPageCalculator final : public CCalculator {
public:
    TPageCalculator() : CCalculator(kServiceCalculator) {}
    // The call is counted before anything else, so evaluations that fail or throw are counted too.
    // Both of those exits come before target and out are touched: the caller's value is left as it
    // was. Any other formula number takes the even-page path, not just 7.
    int32_t CalcFormula(const TAddress& formula, const TAddress& target, TValue* out) override {
        ++calls;
        if (formula.Part() == static_cast<uint32_t>(kFailingFormula))
            return static_cast<int32_t>(0x800B8818);
        if (formula.Part() == static_cast<uint32_t>(kThrowingFormula))
            ThrowError(kStatusNotAvailable);
        // The cast is unchecked. The target has to be an address inside a page list, whose part
        // carries the reference of the page being evaluated.
        auto* layout = static_cast<CPages*>(target.Object());
        // The low 16 bits of the part are the page reference, narrowed to the signed type that
        // ResolvePageRef takes. A reference that resolves to no page gives null, which the result
        // below turns into false instead of reading a page number.
        CPage* page = layout->ResolvePageRef(static_cast<int16_t>(target.Part() & 0xFFFF));
        out->Dispose();
        // The conditional binds last, so this reads as (page exists and number is even) ? 1 : 0.
        // Page number 4 gives 4 % 2 == 0 and so 1; page number 3 gives 0, as does a null page.
        out->Set(kTypeBoolean, page && page->PageNumber() % 2 == 0 ? 1 : 0);
        return 0;
    }
    // Lets a test prove that the rules really went through this service; without it, pages that
    // happened to match would look like a correct evaluation.
    int32_t calls = 0;
};

// A page that tells what its size changes were asked with, may refuse them, and may ask its
// layout to wait for the master-page updater while one is applied.
class CWitnessPage : public CPage {
public:
    using CPage::CPage;
    // Answers false whatever the page holds, so code that asks sees a witness as a page in use.
    bool IsEmpty() override { return false; }
    // The pointer is noted before the base class runs, so the request is on record even if the
    // base throws. The record itself still belongs to the caller.
    void PreflightSizeChange(TMessage* message, TRecord* record) override {
        preflights.push_back(record);
        CPage::PreflightSizeChange(message, record);
    }
    // Bare pointers that may outlive their records. Compare them for identity or against null, as
    // the tests do, but do not read through them later.
    std::vector<TRecord*> preflights;
    // The order matters: the mode is noted first, then the wait is tried, then the refusal is
    // thrown, and the base applies the size last. A refused change therefore still adds an entry
    // to modes, while the page keeps the size it had.
    void UpdatePageSize(TMessage* message, bool fromLayout, TRecord* record) override {
        // The element is optional. When the message carries no resize mode, -1 is noted, so an
        // absent mode can be told apart from kResizeNone given explicitly.
        TempRef<TValue> mode(message->LookupElement(kElemResizeMode));
        modes.push_back(mode ? static_cast<int16_t>(mode->payload) : int16_t{-1});
        // The wait is sent from inside the size change, which is the one moment when a page asks
        // its layout to wait for the very work that is running. The answer is kept for the test,
        // since a failure here would surface in the middle of the pass.
        if (askToWait) {
            TMessage wait(kMsgSynchronizeWithMaster, nullptr, 0, 0);
            waitAnswers.push_back(Pages()->Message(&wait));
            // The updater's signal as a waiter would find it now.
            if (CMasterUpdater* updater = Pages()->MasterUpdater())
                signalSetDuringUpdate.push_back(updater->Remember(nullptr)->IsSet());
        }
        // Thrown before the base class is called, so the refusal leaves the size unchanged.
        // UpdPageFromMaster has to cope with the exception and go on with the rest of the page.
        if (refuse) ThrowError(kStatusNotAvailable);
        CPage::UpdatePageSize(message, fromLayout, record);
    }
    // One entry for each size change asked for, refused ones included. Its length serves as a
    // count of how often the page was asked.
    std::vector<int16_t> modes;
    std::vector<int32_t> waitAnswers;
    // Sampled during a size change, and just when the layout has an updater at that moment, so it
    // can hold fewer entries than waitAnswers.
    std::vector<bool> signalSetDuringUpdate;
    bool refuse = false;
    bool askToWait = false;
};

// A clone witness that makes the copy of a piece: the copy is named by a token of the
// destination with a part.
class CFrameCloneWitness : public CPageCloneWitness {
public:
    // The base is called first so that the step and its kind are logged as for the plain witness;
    // its answer is dropped. The result token is then set to name the clone with part 77, and true
    // reports that the copy was made.
    bool ClonePiece(const TToken* piece, TToken* result, CObject* clone, const TValue* element,
                    int32_t* index) override {
        CPageCloneWitness::ClonePiece(piece, result, clone, element, index);
        // 77 is an arbitrary marker. The test that continues an element looks for it in the
        // successor token, which shows that the token made here travelled all the way to the
        // element.
        auto* part = new TValue(kTypeInt32, 77u);
        result->SetToken(clone, part);
        // Gives up the reference that new created, once the token has been set. The test still
        // reads the part through the successor token afterwards.
        part->Release();
        return true;
    }
};

// The element an automatic frame continues: it lies in a container and takes a successor.
class CTestElement : public CObject {
public:
    // Answers the container property with a pointer to the member and hands other tags to the base
    // class. The answer is good for as long as this element lives and its container member is not
    // reassigned.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropElementContainer) return CObject::GetProperty(tag, out, parameter, flag);
        out->Dispose();
        out->Set(kTypeAddressPointer, reinterpret_cast<uintptr_t>(&container));
        // The value points at a member of this object, not at an allocation of its own. The flag
        // has to follow Set, and it keeps the value from freeing the member when it is disposed
        // of.
        out->flags |= kValueDataNotOwned;
        return 0;
    }
    // Takes the successor and reports a change even when the same token is set twice. Other tags
    // go to the base class.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        if (tag != kPropSuccessor) return CObject::SetProperty(tag, value, parameter);
        // The cast is unchecked, so the caller has to pass a token under this property. It is
        // assigned into the member, so the test can read it after the caller's value is gone.
        successor = *static_cast<const TToken*>(value);
        return kStatusFlagChanged;
    }
    // Filled in by the test before the element is used: the address of the frame that the
    // automatic frame takes as its model.
    TAddress container;
    TToken successor;
};

class MasterPagesTest : public ChainTest {
protected:
    // Undoes what a test changed in the process-wide state, before the base fixture takes down the
    // document. Otherwise the calculator or the chain maker of one test would still answer in the
    // next.
    void TearDown() override {
        // A service found by InstallCalculator is put back first and released afterwards. The
        // reference taken there has to last until the registration is done.
        if (previousService) {
            CMivoService::RegisterService(previousService, kServiceCalculator);
            previousService->Release();
            previousService = nullptr;
        } else if (calculatorInstalled) {
            // No service was registered before the test, so registering null takes the test's
            // calculator out. The flag distinguishes this case from a test that installed nothing,
            // where the registration is left alone.
            CMivoService::RegisterService(nullptr, kServiceCalculator);
        }
        // Done in both cases, since tests replace this global without a flag. For a test that left
        // it alone the assignment changes nothing.
        gAutomaticChainMaker = keptMaker;
        ChainTest::TearDown();
    }

    // A new master-page list of the document (one master page), answered without a reference.
    CMasterPages* NewList() {
        auto* list = static_cast<CComponentList*>(document->ComponentList());
        // The item is a local that ends with the function, so the caller gets a bare pointer. The
        // list's life hangs on the document's component, not on the test.
        RClusterItem item =
            list->CreateComponent(document, kCMasterPagesClassTag, 0, nullptr, nullptr, nullptr);
        return static_cast<CMasterPages*>(*item);
    }
    // Sets the kind and then the parameter, as two separate property changes. Between them the
    // master page has the new kind with its old parameter, and a list with dependents may send
    // more than one notice, so tests count notices with "at least".
    static void SetRule(CMasterPage* master, uint32_t kind, int16_t parameter) {
        const TValue k(kTypeEnumeration, kind);
        master->SetProperty(kPropRuleKind, &k, nullptr);
        // The detour over uint16_t keeps the sign bits out of the upper half of the payload. A
        // parameter of -3 is stored as 0x0000FFFD; a direct conversion to uint32_t would store
        // 0xFFFFFFFD in a value typed as 16 bits.
        const TValue p(kTypeInt16, static_cast<uint32_t>(static_cast<uint16_t>(parameter)));
        master->SetProperty(kPropRuleParam, &p, nullptr);
    }
    // The list's first master page gets the first rule, new ones the others.
    static std::vector<CMasterPage*>
    Masters(CMasterPages* list, const std::vector<std::pair<uint32_t, int16_t>>& rules) {
        std::vector<CMasterPage*> out;
        for (size_t i = 0; i < rules.size(); ++i) {
            // A new list already has a master page, so the first rule reuses it and the others are
            // appended. That keeps masters[i] at list position i + 1, and expectations can be
            // written as positions in the rule table.
            CMasterPage* master =
                i == 0 ? list->MasterPageAt(1) : list->NewMasterPage(kNoPageIndex, nullptr);
            SetRule(master, rules[i].first, rules[i].second);
            out.push_back(master);
        }
        return out;
    }
    int32_t Follow(CPages* pages, CMasterPages* list) {
        // A token without a part names the list as a whole. SetMasterPages answers
        // kStatusFlagChanged when the layout starts to follow the list, and 0 when it already
        // does.
        TToken token(list, nullptr);
        return pages->SetMasterPages(&token);
    }
    // The layout's one page is a witness that follows a new list whose part then takes another
    // size, not yet asked for; the document has its semaphore. Answers the page (null when
    // the layout got no updater or document).
    CWitnessPage* WitnessOfAPartsNewSize(CMasterPages* list, TPoint size) {
        auto* page = new CWitnessPage(layout);
        layout->InsertPage(page, kNoPageIndex);
        // Drops the creator's reference; from here on the layout holds the page, and the pointer
        // stays usable while the page is in it.
        page->Release();
        // The layout has to follow the list before the part is resized. The other way round, the
        // pass that comes with following would already bring the new size to the page, and the
        // callers would have no work left to observe.
        Follow(layout, list);
        CMivoDocument* owner = layout->MivoDocument();
        if (!layout->MasterUpdater() || !owner) return nullptr;
        // The callers hold this semaphore while a pass wants it, so it must exist before the pass
        // starts. One that the document already has is kept.
        if (!owner->Semaphore()) owner->CreateSemaphore();
        list->MasterPageAt(1)->Right()->SetPageSize(size);
        return page;
    }
    // The master page each page of the layout follows, in page order.
    static std::vector<CMasterPage*> Followed(CPages* pages) {
        // The pages are asked with MasterPage(false), and each part is mapped back to its master
        // page. A page without a part gives null, so the answer has one entry per page and can be
        // compared with a plain vector.
        std::vector<CMasterPage*> out;
        // Page positions start at 1 and PageCount is a valid position, hence the inclusive bound.
        for (int32_t i = 1; i <= pages->PageCount(); ++i) {
            CMPagePart* part = pages->PageAt(i)->MasterPage(false);
            out.push_back(part ? part->Master() : nullptr);
        }
        return out;
    }
    // Swaps the calculator for the whole process; TearDown swaps it back. Call it once in a test:
    // a second call would overwrite the remembered service and leave its reference behind.
    TPageCalculator* InstallCalculator() {
        previousService = CMivoService::LookupService(kServiceCalculator);
        // Our own reference is taken before the registration below replaces this service, since
        // the lookup result is not released here and TearDown needs the object alive.
        if (previousService) previousService->AddRef();
        auto* calculator = new TPageCalculator;
        CMivoService::RegisterService(calculator, kServiceCalculator);
        // The registration keeps the calculator alive from here on. The returned pointer is valid
        // until TearDown registers another service in its place.
        calculator->Release();
        calculatorInstalled = true;
        return calculator;
    }
    // Counts the posted messages with this tag. A null target means any target, which the
    // automatic frame test uses for the selection message. Messages sent directly do not appear
    // here, so the count also tells posting from sending.
    size_t Posted(uint32_t tag, CObject* to) const {
        return static_cast<size_t>(std::count_if(
            application->posted.begin(), application->posted.end(),
            [&](const auto& p) { return p.first == tag && (!to || p.second == to); }));
    }
    static int32_t Choose(CPage* page, const TValue* value) {
        return page->SetProperty(kPropFollowedMasterPage, value, nullptr);
    }

    // Null when no service was registered before or no calculator was installed;
    // calculatorInstalled tells the two apart.
    CMivoService* previousService = nullptr;
    bool calculatorInstalled = false;
    // Initialized while the fixture is constructed, thus before a test body can replace the global
    // maker.
    TAutomaticChainMaker keptMaker = gAutomaticChainMaker;
};

// ---- rules ----

TEST_F(MasterPagesTest, RulesChooseTheMasterPageOfEachPage) {
    // Runs each rule table on a layout and a list of its own, so links made by one case cannot
    // satisfy the next.
    struct TCase {
        const char* what;
        std::vector<std::pair<uint32_t, int16_t>> rules;
        int32_t pages;
        std::vector<int> expected; // per page the master's position in `rules`, -1 for none
    };
    // Two cases traced. With 4 pages, the start rule 1 takes page 1, the end rule 1 takes page 4
    // and the general rule fills pages 2 and 3: {0, 2, 2, 1}. With 6 pages, the end rule 2 counts
    // back to page 5, the same page that the number rule before it names; the index wins, so
    // position 5 expects 1. A start index of 40 or a page number of -3 reaches no page, and
    // without a general rule the pages stay empty.
    const TCase cases[] = {
        {"first, last and general",
         {{kEnumRuleIndexStart, 1}, {kEnumRuleIndexEnd, 1}, {kEnumRuleGeneral, 0}},
         4,
         {0, 2, 2, 1}},
        {"an index from the start beats an earlier page number",
         {{kEnumRulePageNumber, 5}, {kEnumRuleIndexStart, 5}, {kEnumRuleGeneral, 0}},
         6,
         {2, 2, 2, 2, 1, 2}},
        {"an index from the end beats an earlier page number",
         {{kEnumRulePageNumber, 5}, {kEnumRuleIndexEnd, 2}, {kEnumRuleGeneral, 0}},
         6,
         {2, 2, 2, 2, 1, 2}},
        {"a later general master does not replace a page number",
         {{kEnumRulePageNumber, 3}, {kEnumRuleGeneral, 0}},
         4,
         {1, 1, 0, 1}},
        {"a parameter outside the pages matches nothing",
         {{kEnumRuleIndexStart, 40}, {kEnumRulePageNumber, -3}},
         2,
         {-1, -1}},
    };
    for (const TCase& c : cases) {
        CPages* pages = NewLayout(document);
        Grow(pages, c.pages);
        CMasterPages* list = NewList();
        const std::vector<CMasterPage*> masters = Masters(list, c.rules);
        EXPECT_EQ(Follow(pages, list), kStatusFlagChanged) << c.what;
        std::vector<CMasterPage*> expected;
        // Turns the table's positions into master pages of this case's list. The comparison is by
        // pointer, so a master page with an equal rule from another list would not pass.
        for (int at : c.expected)
            expected.push_back(at < 0 ? nullptr : masters[static_cast<size_t>(at)]);
        EXPECT_EQ(Followed(pages), expected) << c.what;
    }
}

TEST_F(MasterPagesTest, AFormulaRulePicksTheEvenPagesAndAFailingOneIsSkipped) {
    // The calculator has to be registered before the layout follows the list, because that is when
    // the formulas are evaluated.
    TPageCalculator* calculator = InstallCalculator();
    Grow(layout, 4);
    CMasterPages* list = NewList();
    // Pages 1 and 3: the first formula fails, the second says odd, the index rule matches no page,
    // so the general rule applies. Pages 2 and 4: the second formula says even and wins over the
    // general rule after it. A failing formula treated as a match would show up as masters[0].
    const std::vector<CMasterPage*> masters = Masters(list, {{kEnumRuleFormula, 0},
                                                             {kEnumRuleFormula, 0},
                                                             {kEnumRuleIndexStart, 0},
                                                             {kEnumRuleGeneral, 0}});
    masters[0]->SetFormula(kFailingFormula);
    masters[1]->SetFormula(kEvenFormula);
    // A formula that throws for an index rule leaves the parameter as it was: 0, no page.
    masters[2]->SetFormula(kThrowingFormula);
    // The failing and the throwing formula must be absorbed in here; an exception that escaped
    // would end the test at this call.
    Follow(layout, list);
    EXPECT_EQ(Followed(layout),
              (std::vector<CMasterPage*>{masters[3], masters[1], masters[3], masters[1]}));
    // Guards the expectation above: the calculator was really asked. Evaluating for a page makes a
    // reference to it, which is why the use counts are looked at next.
    EXPECT_GT(calculator->calls, 0);
    // Page references made for the evaluations are given back.
    for (int32_t r = 1; layout->PageRefs() && r <= layout->PageRefs()->Count(); ++r)
        EXPECT_LE(layout->PageRefUses(static_cast<int16_t>(r)), 1) << r;
}

TEST_F(MasterPagesTest, RuleCountsTakeTheLeadingRunOfIndexes) {
    struct TCase {
        std::vector<std::pair<uint32_t, int16_t>> rules;
        int16_t first, last;
    } const cases[] = {
        {{{kEnumRuleIndexStart, 1}, {kEnumRuleIndexStart, 2}}, 2, 0},
        {{{kEnumRuleIndexStart, 2}}, 0, 0},
        {{{kEnumRuleIndexStart, 1}, {kEnumRuleIndexStart, 40}}, 1, 0},
        {{{kEnumRuleIndexEnd, 1}, {kEnumRuleIndexStart, 1}, {kEnumRuleIndexEnd, 2}}, 1, 2},
        {{{kEnumRuleIndexStart, -1}, {kEnumRuleIndexStart, 33}}, 0, 0},
    };
    // The count is the unbroken run 1, 2, 3... found for each end. {1, 2} from the start gives 2;
    // {2} alone gives 0, since 1 is absent; {1, 40} stops after 1. In the mixed case the end rules
    // 1 and 2 give 2, although a start rule stands between them. Values such as -1 and 33 begin no
    // run.
    for (const auto& c : cases) {
        CMasterPages* list = NewList();
        Masters(list, c.rules);
        // Called directly because no layout follows these lists, so nothing else in the test asks
        // for the counts.
        list->ComputeRuleCounts();
        EXPECT_EQ(list->FirstPageCount(), c.first);
        EXPECT_EQ(list->LastPageCount(), c.last);
    }
}

TEST_F(MasterPagesTest, AShortLayoutAsksForItsPagesBeforeAnyUpdate) {
    CMasterPages* list = NewList();
    // One page from the start and one from the end need two different pages, so a layout of one
    // page is too short by one for these rules.
    const std::vector<CMasterPage*> masters =
        Masters(list, {{kEnumRuleIndexStart, 1}, {kEnumRuleIndexEnd, 1}});
    ASSERT_EQ(layout->PageCount(), 1);
    Follow(layout, list);
    ASSERT_NE(layout->MasterUpdater(), nullptr);
    // A pass now would settle page 1 against a page count that is about to change: the same page
    // would be first and last at once.
    EXPECT_EQ(layout->MasterUpdater()->Passes(), 0) << "no update while a page is missing";
    EXPECT_EQ(Posted(kMsgExtendRequest, layout), 1u);
    EXPECT_EQ(layout->PageCount(), 1) << "the request is posted, not sent";
    // Runs the posted messages: the layout gets its second page, and the update that was held back
    // follows.
    Deliver();
    ASSERT_EQ(layout->PageCount(), 2);
    // A lower bound, since the test fixes the outcome and not how many passes the delivery takes.
    EXPECT_GE(layout->MasterUpdater()->Passes(), 1);
    EXPECT_EQ(Followed(layout), (std::vector<CMasterPage*>{masters[0], masters[1]}));
}

// ---- master pages and parts ----

TEST_F(MasterPagesTest, ANewListHasOneNamedMasterPageWithARightPart) {
    CMasterPages* list = NewList();
    ASSERT_EQ(list->PageCount(), 1);
    CMasterPage* master = list->MasterPageAt(1);
    ASSERT_NE(master, nullptr);
    CStr expected;
    // The expected name comes from the same string resource and not from a literal, so the test
    // holds in any language of the resources.
    ResGetString(kStrFirstMasterName, kLayoutStringList, nullptr, &expected);
    CStr name;
    ASSERT_NE(master->PageName(&name), nullptr);
    EXPECT_EQ(name.ToUTF8(), expected.ToUTF8());
    EXPECT_FALSE(name.IsEmpty());
    EXPECT_EQ(master->Left(), nullptr);
    ASSERT_NE(master->Right(), nullptr);
    // A single part sits in the right slot and serves both sides. Callers can ask PartForSide for
    // a left page without checking first whether there is a pair.
    EXPECT_EQ(master->PartForSide(kSideLeft), master->Right());
    EXPECT_EQ(master->PartForSide(kSideRight), master->Right());
    EXPECT_TRUE(list->HasFeature(kFeatureMasterPages));
    // A second master page is named too, and differently.
    CMasterPage* second = list->NewMasterPage(kNoPageIndex, nullptr);
    CStr other;
    ASSERT_NE(second->PageName(&other), nullptr);
    EXPECT_NE(other.ToUTF8(), name.ToUTF8());
    EXPECT_NE(second->Right(), nullptr);
}

// The part a token of the list names, or null.
CPage* PageOfToken(CPages* list, const TToken& token) {
    // A token of the list without a part code names the list itself, so it gives null here. The
    // object is compared as well, because a reference number means something just within the list
    // that issued it.
    const TValue* code = token.PartCode();
    if (token.Object() != list || !code) return nullptr;
    return list->ResolvePageRef(static_cast<int16_t>(code->payload));
}

TEST_F(MasterPagesTest, TokensOfMasterPagesAndPartsNameThemForScripts) {
    CMasterPages* list = NewList();
    CMasterPage* master = list->MasterPageAt(1);
    // A piece of type left or right part: that part; a missing part or another type is refused.
    const struct {
        uint32_t type;
        bool twoParts;
        int32_t status;
    } pieces[] = {
        {kElemRightPart, false, 0},
        {kElemLeftPart, false, static_cast<int32_t>(0x8007D018)},
        {0x12345678, false, static_cast<int32_t>(0x8007D018)},
        {kElemLeftPart, true, 0},
    };
    // The order of the cases matters: the left part is refused while the master page has a single
    // part, and the last case adds one for good. Everything after this loop relies on the pair it
    // leaves behind.
    for (const auto& c : pieces) {
        // The check for an existing left part keeps AddPart from being asked for a third part,
        // which is an error.
        if (c.twoParts && !master->Left()) master->AddPart(kPartAtBeginning);
        TToken piece;
        TTokPieceParams params{nullptr, c.type, &piece};
        EXPECT_EQ(master->TokenAccessor(kTokRequestPiece, &params), c.status) << c.type;
        if (c.status == 0) {
            EXPECT_EQ(PageOfToken(list, piece),
                      c.type == kElemLeftPart ? master->Left() : master->Right());
        }
    }
    // Elements of a master page with two visible parts are refused.
    TValue element;
    TTokGetElementParams get{};
    get.result = &element;
    // With two parts in view there is no one page whose elements could be meant, so the request is
    // refused instead of picking a side.
    EXPECT_EQ(master->TokenAccessor(kTokRequestGetElement, &get), kStatusBadTokenPosition);
    // A position: the master page with the position as enumeration.
    TToken position;
    // The position is not resolved to a place here. The master page hands it back inside a token,
    // and the enumeration code is interpreted when an element is inserted there.
    TTokPositionParams at{nullptr, 0, kPartAtBeginning, &position};
    EXPECT_EQ(master->TokenAccessor(kTokRequestInsertionPos, &at), 0);
    EXPECT_EQ(position.Object(), master);
    ASSERT_NE(position.PartCode(), nullptr);
    EXPECT_EQ(position.PartCode()->typeId, kTypeEnumeration);
    EXPECT_EQ(position.PartCode()->payload, kPartAtBeginning);
    // Described: the master page by name, a part as the left or right part of it.
    TValue key;
    // Describing goes one level up at a time: a master page is identified by its name, while a
    // part is identified by the property of the master page that holds it. The container request
    // on the part then leads back to that master page.
    TTokDescribeParams described{nullptr, 1, 0, 0, &key};
    EXPECT_EQ(master->TokenAccessor(kTokRequestDescribe, &described), 0);
    EXPECT_EQ(described.elementClass, kCMasterPageClassTag);
    EXPECT_EQ(described.keyForm, kKeyFormName);
    // AcquireStr hands over a reference, which the TempRef gives back at the end of the test.
    TempRef<CStr> name(key.AcquireStr());
    CStr expected;
    ASSERT_NE(master->PageName(&expected), nullptr);
    ASSERT_TRUE(name.Get());
    EXPECT_EQ(name.Get()->ToUTF8(), expected.ToUTF8());
    // Both slots are filled at this point because the last piece case added the left part.
    for (CMPagePart* part : {master->Left(), master->Right()}) {
        TValue partKey;
        TTokDescribeParams partDescribed{nullptr, 1, 0, 0, &partKey};
        EXPECT_EQ(part->TokenAccessor(kTokRequestDescribe, &partDescribed), 0);
        EXPECT_EQ(partDescribed.elementClass, kCMPagePartClassTag);
        EXPECT_EQ(partDescribed.keyForm, kKeyFormProperty);
        EXPECT_EQ(partKey.payload, part == master->Left() ? kElemLeftPart : kElemRightPart);
        TToken owner;
        TTokContainerParams container{nullptr, &owner};
        EXPECT_EQ(part->TokenAccessor(kTokRequestContainer, &container), 0);
        EXPECT_EQ(owner.Object(), master) << "a part lies in its master page";
    }
}

TEST_F(MasterPagesTest, AMasterPageOffersTheViewTagWhileOnlyOnePartIsVisible) {
    CMasterPages* list = NewList();
    CMasterPage* master = list->MasterPageAt(1);
    // Asks for the property afresh at every call and copies the payloads into a vector, so that
    // answers taken before and after a change of the parts can be compared. List elements are
    // counted from 1.
    const auto offered = [&](uint32_t tag) {
        TValue answer;
        EXPECT_EQ(master->GetProperty(tag, &answer, nullptr, false), 0);
        std::vector<uint32_t> tags;
        const int32_t count = TValueList::CountOf(&answer);
        for (int32_t i = 1; i <= count; ++i) {
            TempRef<TValue> element(static_cast<TValueList&>(answer).NthElement(i));
            if (element) tags.push_back(static_cast<uint32_t>(element->payload));
        }
        return tags;
    };
    for (uint32_t tag : {kPropOfferedTags1, kPropOfferedTags2}) {
        SCOPED_TRACE(tag);
        const std::vector<uint32_t> single = offered(tag);
        // The assertion stops the test before front() is called on an empty vector.
        ASSERT_FALSE(single.empty());
        EXPECT_EQ(single.front(), kOfferedViewTag);
    }
    master->AddPart(kPartAtBeginning);
    for (uint32_t tag : {kPropOfferedTags1, kPropOfferedTags2}) {
        const std::vector<uint32_t> pair = offered(tag);
        EXPECT_EQ(std::count(pair.begin(), pair.end(), kOfferedViewTag), 0) << "two parts";
    }
    // Hidden is enough: the offer depends on the parts in view, so a pair with its left part
    // hidden counts as a single part again.
    master->Left()->HidePage(nullptr, false, 0);
    EXPECT_EQ(offered(kPropOfferedTags1).front(), kOfferedViewTag) << "the left part hidden";
}

TEST_F(MasterPagesTest, APageIsOfferedTheVisibleMasterPagesInOrder) {
    CPage* page = layout->PageAt(1);
    TValue none;
    // Asked before the layout follows a list. The refusal tells a caller that there is no choice
    // to offer, as opposed to an empty list of master pages.
    EXPECT_EQ(page->GetProperty(0x014B6017, &none, nullptr, false), kStatusPropertyRefused)
        << "without a master-page list";
    CMasterPages* list = NewList();
    const std::vector<CMasterPage*> masters =
        Masters(list, {{kEnumRuleGeneral, 0}, {kEnumRuleGeneral, 0}, {kEnumRuleGeneral, 0}});
    // The middle one of the three is hidden, so a view that merely cut off the end or kept the
    // original positions would fail. The visible ones are then numbered 1 and 2, for masters[0]
    // and masters[2].
    masters[1]->HidePage(nullptr, false, 0);
    Follow(layout, list);
    TValue answer;
    ASSERT_EQ(page->GetProperty(0x014B6017, &answer, nullptr, false), 0);
    // AcquireObject hands over a reference, which is released at the end of the test.
    auto* visible = static_cast<CIndList*>(answer.AcquireObject(kCIndListClassTag));
    ASSERT_NE(visible, nullptr);
    ASSERT_EQ(visible->Count(), 2);
    const CMasterPage* expected[] = {masters[0], masters[2]};
    for (int32_t i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        // The index filter picks an entry by its position in the view, not by its position in the
        // master-page list. Index 2 therefore means the third master page here.
        const TValue at(kTypeIndex, static_cast<uint32_t>(i));
        // The two tags name the same master page when asked with an index. Without one they
        // differ, as the end of the test shows.
        for (uint32_t tag : {0x0006A01Au, 0x0007D11Au}) {
            TValue token;
            ASSERT_EQ(visible->GetPropertyWithFilter(tag, &token, &at), 0);
            ASSERT_TRUE(TToken::IsToken(&token));
            EXPECT_EQ(PageOfToken(list, static_cast<const TToken&>(token)), expected[i - 1]);
        }
        TValue name;
        ASSERT_EQ(visible->GetPropertyWithFilter(0x0006A03A, &name, &at), 0);
        TempRef<CStr> text(name.AcquireStr());
        CStr wanted;
        ASSERT_TRUE(text.Get() && const_cast<CMasterPage*>(expected[i - 1])->PageName(&wanted));
        EXPECT_EQ(text.Get()->ToUTF8(), wanted.ToUTF8());
        TValue kind;
        EXPECT_EQ(visible->GetPropertyWithFilter(kPropRuleKind, &kind, &at), 0)
            << "asked of the master page";
        EXPECT_EQ(kind.payload, kEnumRuleGeneral);
        TValue nothing;
        EXPECT_LT(visible->GetPropertyWithFilter(0x12345678, &nothing, &at), 0);
    }
    TValue owner;
    // Without an index the question is about the view itself: one tag answers with a token on the
    // document, and the other has no answer.
    ASSERT_EQ(visible->GetPropertyWithFilter(0x0007D11A, &owner, nullptr), 0);
    ASSERT_TRUE(TToken::IsToken(&owner));
    EXPECT_EQ(static_cast<const TToken&>(owner).Object(), document) << "the list's own token";
    TValue other;
    EXPECT_LT(visible->GetPropertyWithFilter(0x0006A01A, &other, nullptr), 0);
    // A master page shown again joins the view.
    masters[1]->HidePage(nullptr, true, 0);
    // The view is asked of the list again instead of being read from the object obtained earlier,
    // so the test does not depend on an old view following later changes.
    TempRef<CIndList> again(list->VisibleMasterPages());
    EXPECT_EQ(again.Get()->Count(), 3);
    visible->Release();
}

TEST_F(MasterPagesTest, PartsAreAddedOnEitherSideAndAtMostTwo) {
    CMasterPages* list = NewList();
    CMasterPage* atStart = list->MasterPageAt(1);
    CMasterPage* atEnd = list->NewMasterPage(kNoPageIndex, nullptr);
    const struct {
        CMasterPage* master;
        uint32_t position;
    } cases[] = {{atStart, kPartAtBeginning}, {atEnd, kPartAtEnd}};
    for (const auto& c : cases) {
        // Remembers the single part, which sits in the right slot, to see where it ends up once
        // there are two.
        CMPagePart* before = c.master->Right();
        TValue type(kTypeTag, kCMPagePartClassTag);
        TValue where(kTypeEnumeration, c.position);
        // The position is an optional element of the message. The two refused messages below leave
        // it out, so they are refused for the count and for the class, not for the place.
        TMessage add(kMsgCreateElement, nullptr, 0, 2, kElemElementClass, kEncodeCopy, &type,
                     kElemInsertPos, kEncodeCopy, &where);
        ASSERT_EQ(c.master->Message(&add), 0);
        TempRef<TValue> made(add.LookupElement(kElemResult));
        ASSERT_TRUE(made && TToken::IsToken(made.Get()));
        ASSERT_NE(c.master->Left(), nullptr);
        // At the beginning the new part takes the left slot and the old one stays right. At the
        // end the new part takes the right slot and the old one has to move left. Code that keeps
        // a pointer to a slot's part across an insertion must not assume that the slot is
        // unchanged.
        if (c.position == kPartAtBeginning) {
            EXPECT_EQ(c.master->Right(), before);
            EXPECT_NE(c.master->Left(), before);
        } else {
            EXPECT_EQ(c.master->Left(), before);
            EXPECT_NE(c.master->Right(), before);
        }
        // Both back links are checked because one of the two parts may just have changed its slot.
        EXPECT_EQ(c.master->Left()->Master(), c.master);
        EXPECT_EQ(c.master->Right()->Master(), c.master);
        EXPECT_TRUE(c.master->HasTwoParts(false));
        EXPECT_EQ(c.master->PartForSide(kSideLeft), c.master->Left());
        EXPECT_EQ(c.master->PartForSide(kSideRight), c.master->Right());
        // A third part is refused.
        TMessage third(kMsgCreateElement, nullptr, 0, 1, kElemElementClass, kEncodeCopy, &type);
        EXPECT_ERROR_STATUS(c.master->Message(&third), kStatusTooManyParts);
        // Another kind of element is not a part.
        TValue page(kTypeTag, kCPageClassTag);
        TMessage wrong(kMsgCreateElement, nullptr, 0, 1, kElemElementClass, kEncodeCopy, &page);
        // Failure is an exception here and not a returned status. The class is refused even though
        // the master page is already full, so the kind of element is reported, not the number of
        // parts.
        EXPECT_ERROR_STATUS(c.master->Message(&wrong), static_cast<int32_t>(0x8007D058));
    }
    EXPECT_TRUE(list->HasTwoPartMaster());
    // Two positions per master page in the views.
    EXPECT_EQ(atStart->Left()->ViewPageIndex(), 1);
    // The first master page takes positions 1 and 2, the second 3 and 4. Left comes before right
    // within a pair.
    EXPECT_EQ(atStart->Right()->ViewPageIndex(), 2);
    EXPECT_EQ(atEnd->Left()->ViewPageIndex(), 3);
    EXPECT_EQ(atEnd->Right()->ViewPageIndex(), 4);
}

TEST_F(MasterPagesTest, HidingTheLeftPartLeavesTheRightAndShowingRestoresThePair) {
    CMasterPages* list = NewList();
    CMasterPage* master = list->MasterPageAt(1);
    CMPagePart* right = master->Right();
    CMPagePart* left = master->AddPart(kPartAtBeginning);
    // The undo record keeps what is hidden.
    auto* undo = new CPagesUndoer(list, kMsgDelete, kMsgDelete);
    // Hiding with an undo record keeps the part alive, so the pointer can be used for the checks
    // below and for showing it again.
    left->HidePage(undo, false, 0);
    EXPECT_EQ(master->Left(), nullptr);
    EXPECT_EQ(master->Right(), right);
    EXPECT_FALSE(master->HasTwoParts(false));
    EXPECT_EQ(master->PartForSide(kSideLeft), right);
    EXPECT_EQ(right->ViewPageIndex(), 1) << "a single part takes one position";
    // Its reference is kept hidden and names nothing meanwhile.
    TPageRefData data;
    // The reference number stays taken while the part is hidden, with a flag added. Holders of the
    // number keep it, but resolving it gives null until the part is shown again.
    ASSERT_TRUE(list->GetPageRef(left->CachedPageRef(), &data));
    EXPECT_TRUE(data.flags & kPageRefHiddenPart);
    EXPECT_EQ(list->ResolvePageRef(left->CachedPageRef()), nullptr);
    left->HidePage(nullptr, true, 0);
    EXPECT_EQ(master->Left(), left);
    EXPECT_EQ(master->Right(), right);
    EXPECT_TRUE(master->HasTwoParts(false));
    // Making a reference adds a use, and FreePageRef below gives it back. After the part is shown
    // again, the reference leads to the same object as before.
    const int16_t reference = left->MakePageRef(0);
    EXPECT_EQ(list->ResolvePageRef(reference), left);
    list->FreePageRef(reference);
    // Hiding the right part of a pair leaves the left one as single part, in the right slot.
    right->HidePage(undo, false, 0);
    // The remaining part moves from the left slot to the right one. That keeps the rule that a
    // single part is found through Right() and serves both sides.
    EXPECT_EQ(master->Right(), left);
    EXPECT_EQ(master->Left(), nullptr);
    // Hiding the only part hides the master page.
    left->HidePage(undo, false, 0);
    // A master page without a part in view could give a page nothing to follow, so hiding its last
    // part hides the master page as well.
    EXPECT_TRUE(master->Hidden());
    master->HidePage(nullptr, true, 0);
    EXPECT_FALSE(master->Hidden());
    // The last argument chooses the side. With 0, as for the left part earlier, the part came back
    // on the left; with 1 it comes back on the right, and the part that had moved into the right
    // slot returns to the left.
    right->HidePage(nullptr, true, 1); // back on the right: the former single part goes left
    EXPECT_EQ(master->Right(), right);
    EXPECT_EQ(master->Left(), left);
    undo->Release();
}

// A part hidden by a change that can no longer be undone goes for good: its hidden page
// reference is given back and its drawing leaves the document. (It was only let go: the
// reference stayed taken and the drawing stayed, shown by no page.)
TEST_F(MasterPagesTest, AHiddenPartGoesForGoodWithItsUndoRecord) {
    CMasterPages* list = NewList();
    CMasterPage* master = list->MasterPageAt(1);
    // Counts the valid components of the document. A part's drawing is one of them, so the count
    // shows whether the drawing is still there without looking at the part itself.
    auto validComponents = [&] { return components_testing::ValidComponentsOf(document); };
    const int32_t before = validComponents();
    CMPagePart* left = master->AddPart(kPartAtBeginning);
    ASSERT_NE(left->Contents(), nullptr);
    const int32_t withPart = validComponents();
    ASSERT_EQ(withPart, before + 1) << "the part's drawing";
    // The record is what separates the two stages: as long as it holds the hidden part, nothing of
    // the part may be given up.
    auto* undo = new CPagesUndoer(list, kMsgDelete, kMsgDelete);
    left->HidePage(undo, false, 0);
    // Read before the record is flattened, because the part may be gone after that and must not be
    // asked any more.
    const int16_t reference = left->CachedPageRef();
    TPageRefData data;
    ASSERT_TRUE(list->GetPageRef(reference, &data));
    EXPECT_EQ(validComponents(), withPart) << "kept while the change can be undone";
    // Ends the possibility of undoing the deletion. What the record held is taken out for good,
    // along with the part's reference and its drawing.
    undo->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_FALSE(list->GetPageRef(reference, &data)) << "the hidden reference is given back";
    EXPECT_EQ(validComponents(), before) << "the part's drawing has gone";
    // The part that stayed is not affected: the master page still has its single right part.
    EXPECT_EQ(master->Left(), nullptr);
    EXPECT_NE(master->Right(), nullptr);
    undo->Release();
}

TEST_F(MasterPagesTest, RuleAndNameProperties) {
    CMasterPages* list = NewList();
    CMasterPage* master = list->MasterPageAt(1);
    const struct {
        uint32_t code;
        uint8_t kind;
    } kinds[] = {{kEnumRulePageNumber, kRulePageNumber},
                 {kEnumRuleIndexStart, kRuleIndexFromStart},
                 {kEnumRuleIndexEnd, kRuleIndexFromEnd},
                 {kEnumRuleFormula, kRuleFormula},
                 {0x61626364, kRuleGeneral},
                 {kEnumRuleGeneral, kRuleGeneral}};
    // A code that is none of the known ones falls back to the general rule instead of failing. The
    // table ends with the general code on purpose: the check for an unchanged value after the loop
    // relies on it.
    for (const auto& k : kinds) {
        const TValue value(kTypeEnumeration, k.code);
        master->SetProperty(kPropRuleKind, &value, nullptr);
        EXPECT_EQ(master->RuleKind(), k.kind) << std::hex << k.code;
        TValue back;
        EXPECT_EQ(master->GetProperty(kPropRuleKind, &back, nullptr, false), 0);
        EXPECT_EQ(back.typeId, kTypeEnumeration);
    }
    const TValue same(kTypeEnumeration, kEnumRuleGeneral);
    // Setting the value that is already there answers 0, not the changed status. Callers can use
    // this to leave out notices and undo steps for edits that change nothing.
    EXPECT_EQ(master->SetProperty(kPropRuleKind, &same, nullptr), 0) << "unchanged";
    const TValue three(kTypeInt16, 3u);
    EXPECT_EQ(master->SetProperty(kPropRuleParam, &three, nullptr), kStatusFlagChanged);
    EXPECT_EQ(master->SetProperty(kPropRuleParam, &three, nullptr), 0);
    EXPECT_EQ(master->RuleParam(), 3);
    for (const char16_t* blank : {u"", u"   "}) {
        CStr text(blank);
        TValue name(&text, kCStrClassTag);
        // A name without visible characters raises an error, and the name that was there stays.
        EXPECT_ERROR_STATUS(master->SetProperty(kPropElementName, &name, nullptr),
                            kStatusBlankName);
    }
    CStr cover(u"Cover");
    TValue name(&cover, kCStrClassTag);
    EXPECT_EQ(master->SetProperty(kPropElementName, &name, nullptr), kStatusFlagChanged);
    CStr now;
    ASSERT_NE(master->PageName(&now), nullptr);
    EXPECT_EQ(now.ToUTF8(), "Cover");
    // A part answers with its master page's name and says it is one.
    TValue asked;
    EXPECT_EQ(master->Right()->GetProperty(kPropIsMasterPage, &asked, nullptr, false), 0);
    EXPECT_TRUE(asked.payload);
    // A part is followed by pages but follows none itself, so the property is refused and not
    // answered with an empty value.
    EXPECT_EQ(master->Right()->GetProperty(kPropFollowedMasterPage, &asked, nullptr, false),
              kStatusPropertyRefused);
    // A part with a pair is named after its side.
    master->AddPart(kPartAtBeginning);
    CStr leftName, rightName;
    ASSERT_NE(master->Left()->PageName(&leftName), nullptr);
    ASSERT_NE(master->Right()->PageName(&rightName), nullptr);
    // The names have to differ because both parts belong to one master page; its name alone would
    // not tell them apart.
    EXPECT_NE(leftName.ToUTF8(), rightName.ToUTF8());
}

TEST_F(MasterPagesTest, PageReferencesOfTheList) {
    CMasterPages* list = NewList();
    CMasterPage* master = list->MasterPageAt(1);
    master->AddPart(kPartAtBeginning);
    const struct {
        TPageRefData data;
        CPage* expected;
    } cases[] = {
        {{0, 1}, master},
        {{kPageRefLeftPart, 1}, master->Left()},
        {{kPageRefRightPart, 1}, master->Right()},
        {{kPageRefRightPart | kPageRefHiddenPart, 1}, nullptr},
        {{kPageRefBefore, 1}, nullptr},
        {{kPageRefRightPart, 0}, nullptr},
        {{kPageRefRightPart, 2}, nullptr},
        {{kPageRefRightPart, 0xFFFF}, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list->PageRefToPage(c.data), c.expected) << c.data.flags << " " << c.data.index;
    // A part answers with the position of its master page, since parts have no position of their
    // own in the list.
    EXPECT_EQ(list->GetPageIndex(master->Left()), 1);
}

TEST_F(MasterPagesTest, NotificationsGoToEachDependentAndNowhereWithoutOne) {
    CMasterPages* list = NewList();
    // Posted messages pile up over a test, so the log is cleared before each step that is counted.
    application->posted.clear();
    list->NotifyDependents(nullptr, kMasterAssignment, 0);
    EXPECT_TRUE(application->posted.empty());
    Follow(layout, list);
    CPages* second = NewLayout(document);
    Follow(second, list);
    application->posted.clear();
    // One call on the list reaches both layouts, with exactly one notice for each.
    list->NotifyDependents(nullptr, kMasterListSizes, 0);
    EXPECT_EQ(Posted(kMsgMasterPagesChanged, layout), 1u);
    EXPECT_EQ(Posted(kMsgMasterPagesChanged, second), 1u);
    // A rule change reaches the dependents by a posted notice, not at once.
    application->posted.clear();
    // Kind and parameter are two changes, so more than one notice may be posted; the test asks for
    // at least one.
    SetRule(list->MasterPageAt(1), kEnumRuleIndexStart, 1);
    EXPECT_GE(Posted(kMsgMasterPagesChanged, layout), 1u);
}

// ---- links ----

TEST_F(MasterPagesTest, TheSelectedPagesSetupIsItsOwnOrItsMasterPagesWithPrintSettings) {
    Grow(layout, 2);
    TempRef<CPagesSelection> selection;
    // Attach takes over the reference that new created, so the selection goes away with the
    // TempRef.
    selection.Attach(new CPagesSelection(nullptr, layout, nullptr, nullptr));
    CPage* page = layout->PageAt(1);
    // The page whose setup a print handler answered for, or the status.
    const auto setupOf = [&](CPage** setup) {
        // Answers the status and passes the page through the pointer, which stays null on failure.
        // The class is checked before the cast, because the property could answer successfully
        // with another kind of object.
        TValue out;
        const int32_t status = selection->GetProperty(kPropPagePrintHandler, &out, nullptr, false);
        *setup = nullptr;
        if (status == 0 && CObject::IsA(out.ObjectPayload(), kCLayoutPrintHandlerClassTag)) {
            auto* handler = static_cast<CLayoutPrintHandler*>(out.ObjectPayload());
            *setup = handler->SetupPage();
            // Its component is the page list of the page it edits.
            EXPECT_EQ(handler->Pages(), *setup ? (*setup)->Pages() : nullptr);
        }
        return status;
    };
    const auto kindOf = [&] {
        TValue out;
        // Folds two results into one number: the tag on success, the status on failure. This lets
        // one comparison cover both.
        const int32_t status = selection->GetProperty(kPropPageSetupKind, &out, nullptr, false);
        return status == 0 ? static_cast<int32_t>(out.payload) : status;
    };
    CPage* setup = nullptr;
    // Without master pages: the page's own setup.
    selection->AddPage(page);
    EXPECT_EQ(setupOf(&setup), 0);
    EXPECT_EQ(setup, page);
    EXPECT_EQ(kindOf(), static_cast<int32_t>(kPageSetupKindTag));
    // Two pages have no one setup.
    selection->AddPage(layout->PageAt(2));
    EXPECT_NE(setupOf(&setup), 0);
    EXPECT_EQ(setup, nullptr);
    // Returns to a selection of one page; otherwise the checks below would fail because two pages
    // are selected and not because of the master page.
    selection->Clear(false);
    selection->AddPage(page);
    // Following a master page: its setup when it has print settings of its own, else none.
    CMasterPages* list = NewList();
    Masters(list, {{kEnumRuleGeneral, 0}});
    ASSERT_GE(Follow(layout, list), 0);
    CMPagePart* part = page->MasterPage(false);
    ASSERT_NE(part, nullptr);
    // The flag decides, not the link: a page that follows a part has no setup of its own to show,
    // and a part without print settings offers none either. The answer is then "not available" and
    // not the page's old setup.
    part->SetPageFlags(static_cast<uint16_t>(part->PageFlags() & ~kPageOwnPrint));
    EXPECT_EQ(setupOf(&setup), kStatusNotAvailable);
    EXPECT_EQ(kindOf(), kStatusNotAvailable);
    part->SetPageFlags(static_cast<uint16_t>(part->PageFlags() | kPageOwnPrint));
    EXPECT_EQ(setupOf(&setup), 0);
    // The setup being edited is now the part's, so a change made through it would reach the other
    // pages that follow this part as well.
    EXPECT_EQ(setup, part);
    EXPECT_EQ(kindOf(), static_cast<int32_t>(kPageSetupKindTag));
}

TEST_F(MasterPagesTest, ALinkToADeletedMasterPageIsRepaired) {
    Grow(layout, 2);
    CMasterPages* list = NewList();
    const std::vector<CMasterPage*> masters =
        Masters(list, {{kEnumRuleGeneral, 0}, {kEnumRuleGeneral, 0}});
    Follow(layout, list);
    CPage* page = layout->PageAt(1);
    TToken second(masters[1], nullptr);
    // A master page chosen by hand marks the page as explicit, so the link differs from the one
    // that the rules would give. Both rules are general, and the test picks the second one so that
    // the choice is visible.
    EXPECT_EQ(Choose(page, &second), kStatusFlagChanged);
    EXPECT_TRUE(page->PageFlags() & kPageMasterExplicit);
    ASSERT_NE(page->MasterPage(false), nullptr);
    EXPECT_EQ(page->MasterPage(false)->Master(), masters[1]);
    EXPECT_EQ(Choose(page, &second), 0) << "the same master page again";
    // Deleting the master page takes the link and the explicit mark away together. If the mark
    // stayed, the page would count as "none chosen by hand", and the rules would no longer assign
    // it a master page.
    list->DeletePage(masters[1]);
    EXPECT_EQ(page->MasterPage(false), nullptr);
    EXPECT_TRUE(page->MasterLink().IsEmpty());
    EXPECT_FALSE(page->PageFlags() & kPageMasterExplicit);
    EXPECT_EQ(page->MasterPage(true), nullptr);
}

TEST_F(MasterPagesTest, FacingPagesFollowTheirSide) {
    Grow(layout, 4);
    CMasterPages* list = NewList();
    CMasterPage* master = list->MasterPageAt(1);
    master->AddPart(kPartAtBeginning);
    // The layout starts without facing pages and takes the flag over from the list when it follows
    // it, because a pair of parts has a meaning just for left and right pages.
    EXPECT_FALSE(layout->PagesFlags() & kPagesFacing);
    Follow(layout, list);
    EXPECT_TRUE(layout->PagesFlags() & kPagesFacing) << "the list has facing pages";
    // Page 3 is a right page and page 4 a left one, so each gets the part of its side from the
    // same master page.
    EXPECT_EQ(layout->PageAt(3)->MasterPage(false), master->Right());
    EXPECT_EQ(layout->PageAt(4)->MasterPage(false), master->Left());
    EXPECT_EQ(layout->PageAt(4)->Side(), kSideLeft);
    master->Left()->HidePage(nullptr, false, 0);
    // Hiding a part is announced to the layout by a posted notice. Until that is delivered, page 4
    // still has its old link.
    Deliver();
    EXPECT_EQ(layout->PageAt(4)->MasterPage(false), master->Right());
    EXPECT_EQ(layout->PageAt(3)->MasterPage(false), master->Right());
}

TEST_F(MasterPagesTest, ChoosingNoneKeepsThePageWithoutMasterPage) {
    Grow(layout, 2);
    CMasterPages* list = NewList();
    Follow(layout, list);
    CPage* page = layout->PageAt(2);
    ASSERT_NE(page->MasterPage(false), nullptr);
    EXPECT_FALSE(page->PageFlags() & kPageMasterExplicit);
    const TValue none(kTypeEnumeration, kEnumNone);
    // "None" is a choice like any other: the link is emptied but the explicit mark is set. The
    // mark tells this page from one that simply has not been given a master page yet.
    EXPECT_EQ(Choose(page, &none), kStatusFlagChanged);
    EXPECT_TRUE(page->MasterLink().IsEmpty());
    EXPECT_TRUE(page->PageFlags() & kPageMasterExplicit);
    // The rules leave it alone from now on.
    layout->MasterPagesChanged(nullptr, kUpdateAssignment, nullptr);
    // The same update leaves page 2 alone and keeps page 1 on its master page, which shows that
    // the rules did run.
    EXPECT_EQ(page->MasterPage(false), nullptr);
    EXPECT_NE(layout->PageAt(1)->MasterPage(false), nullptr);
    EXPECT_EQ(Choose(page, &none), 0) << "none again";
    const TValue other(kTypeEnumeration, 0x41424344);
    // Other enumeration values raise an error instead of being taken for "none".
    EXPECT_ERROR_STATUS(Choose(page, &other), kStatusOtherEnum);
    // Back to the rules.
    const TValue off(kTypeBoolean, 0u);
    // Clearing the mark does not assign anything by itself; the page gets its master page when the
    // posted update has been delivered.
    EXPECT_EQ(page->SetProperty(kPropMasterExplicit, &off, nullptr), kStatusFlagChanged);
    Deliver();
    EXPECT_NE(page->MasterPage(false), nullptr);
}

TEST_F(MasterPagesTest, TheContentsAreToldWhichPartToShowAndAskedWhetherTheyShowIt) {
    chain_test::CTestFrames* contents = FramesOn(1);
    CPage* page = layout->PageAt(1);
    // The contents have to be in place before the layout follows the list, since the message about
    // the part is sent to them at that time.
    page->SetContentsAddress(TAddress(contents, 0));
    CMasterPages* list = NewList();
    Follow(layout, list);
    ASSERT_NE(page->MasterPage(false), nullptr);
    EXPECT_EQ(std::count(contents->log.begin(), contents->log.end(), kMsgMasterContentsChanged), 1);
    for (const int32_t answer : {1, 0}) {
        contents->queryAnswer = answer;
        // The page passes on the answer of its contents instead of judging by the link alone.
        EXPECT_EQ(page->CheckContentsFromMaster(), answer != 0);
    }
    // The question is the check message with the query bit added. Two questions were asked above,
    // so two entries are expected.
    EXPECT_EQ(std::count(contents->log.begin(), contents->log.end(),
                         kMsgCheckMasterContents | kMsgQueryBit),
              2);
    // Detached, the page stops showing the part and asks nothing more.
    const TValue none(kTypeEnumeration, kEnumNone);
    layout->SetProperty(kPropMasterPages, &none, nullptr);
    EXPECT_EQ(std::count(contents->log.begin(), contents->log.end(), kMsgMasterContentsChanged), 2);
    // The log's length is compared before and after, so a message of any kind to the contents
    // would be noticed.
    const size_t before = contents->log.size();
    EXPECT_FALSE(page->CheckContentsFromMaster());
    EXPECT_EQ(contents->log.size(), before) << "no link: no message";
}

TEST_F(MasterPagesTest, AMasterChainThatLeavesTakesItsSlavesWithIt) {
    CMasterPages* list = NewList();
    CPipeline* masterChain = NewChain();
    // The chain is named by its storage item, passed as a pointer inside the value. The same value
    // serves for adding, removing and changing, since the list recognizes a chain by this item.
    TValue item(kTypeStorageItemRef, reinterpret_cast<uintptr_t>(masterChain->ClusterItem()));
    TMessage add(kMsgAddSubMaster, nullptr, 0, 1, kElemClusterItem, kEncodeCopy, &item);
    // Added before the layout follows the list, so that attaching already creates the slave whose
    // removal is tested.
    list->Message(&add);
    Follow(layout, list);
    ASSERT_NE(layout->SubChains(), nullptr);
    application->posted.clear();
    TMessage leave(0x01451A04, nullptr, 0, 1, kElemClusterItem, kEncodeCopy, &item);
    EXPECT_EQ(list->Message(&leave), 0);
    // The layout's collection is gone altogether, whereas the list keeps an empty one.
    EXPECT_EQ(layout->SubChains(), nullptr);
    EXPECT_EQ(list->SubChains()->Count(), 0);
    EXPECT_EQ(Posted(kMsgMasterPagesChanged, layout), 1u) << "the sub-objects changed";
    // A change of a master chain of another list tells the layouts nothing; one of this list's
    // tells them that the assignment may have changed.
    TValue stranger(kTypeStorageItemRef, reinterpret_cast<uintptr_t>(NewChain()->ClusterItem()));
    TMessage changed(kMsgMasterChanged, nullptr, 0, 1, kElemClusterItem, kEncodeCopy, &stranger);
    list->Message(&changed);
    // The log was not cleared since the chain left, so 1 means that the stranger added nothing.
    EXPECT_EQ(Posted(kMsgMasterPagesChanged, layout), 1u);
    list->Message(&add);
    // The log is cleared after the chain has been added again, so the one notice counted below
    // comes from the change and not from the adding.
    application->posted.clear();
    TMessage ours(kMsgMasterChanged, nullptr, 0, 1, kElemClusterItem, kEncodeCopy, &item);
    EXPECT_EQ(list->Message(&ours), 0);
    EXPECT_EQ(Posted(kMsgMasterPagesChanged, layout), 1u);
}

TEST_F(MasterPagesTest, WithoutAListNoMasterPageCanBeChosen) {
    const TValue none(kTypeEnumeration, kEnumNone);
    // Even "none" is refused: with no list to follow there is nothing to opt out of, and the page
    // must not get the explicit mark.
    EXPECT_EQ(Choose(layout->PageAt(1), &none), kStatusPropertyRefused);
    EXPECT_EQ(layout->PageAt(1)->MasterPage(false), nullptr);
    EXPECT_FALSE(layout->PageAt(1)->CheckContentsFromMaster()) << "no link: no master contents";
}

TEST_F(MasterPagesTest, APageTakesItsPartsSizeAndPrintableArea) {
    CMasterPages* list = NewList();
    CMPagePart* part = list->MasterPageAt(1)->Right();
    const TPoint partSize(IntToFixed(600), IntToFixed(800));
    part->SetPageSize(partSize);
    const TRect area(IntToFixed(10), IntToFixed(20), IntToFixed(590), IntToFixed(780));
    part->SetPrintableArea(&area);
    auto* page = new CWitnessPage(layout);
    layout->InsertPage(page, kNoPageIndex);
    page->Release();
    // A size different from the part's, so that taking over the part's size is a real change.
    page->SetPageSize(TPoint(IntToFixed(595), IntToFixed(842)));
    // The arguments are the part followed before, the part followed now, and the resize mode.
    // Without a mode the page is asked with kResizeNone.
    page->UpdPageFromMaster(nullptr, part, nullptr);
    EXPECT_EQ(page->PageSize(), partSize);
    EXPECT_EQ(page->modes, (std::vector<int16_t>{kResizeNone}));
    ASSERT_NE(page->PrintableArea(), nullptr);
    EXPECT_EQ(*page->PrintableArea(), area);
    // A part without printable area takes the page's away; a refused resize keeps the size.
    part->SetPrintableArea(nullptr);
    part->SetPageSize(TPoint(IntToFixed(300), IntToFixed(300)));
    page->refuse = true;
    const TValue mode(kTypeInt16, static_cast<uint32_t>(kResizeProportional));
    // The page refuses 300 x 300 and stays at 600 x 800, but the rest of the update still runs:
    // the printable area is taken away. A refusal must therefore not leave the method early.
    page->UpdPageFromMaster(part, part, &mode);
    EXPECT_EQ(page->PageSize(), partSize);
    EXPECT_EQ(page->modes.back(), kResizeProportional);
    EXPECT_EQ(page->PrintableArea(), nullptr);
    // No part: nothing happens.
    page->UpdPageFromMaster(part, nullptr, nullptr);
    // Two entries, from the two updates that had a part. The third call ended before it asked for
    // a size change.
    EXPECT_EQ(page->modes.size(), 2u);
}

TEST_F(MasterPagesTest, ASizeChangeOfTheListIsPreparedInEveryDependentWithOneRecord) {
    CMasterPages* list = NewList();
    Follow(layout, list);
    auto* page = new CWitnessPage(layout);
    layout->InsertPage(page, kNoPageIndex);
    page->Release();
    TRecord answers;
    TMessage* change =
        layout->DispatchPreflightPageSize(IntToFixed(300), IntToFixed(300), &answers);
    ASSERT_NE(change, nullptr);
    // The change is asked for on the layout but sent by the list. That is what takes it to the
    // other layouts following the same list.
    EXPECT_EQ(change->Sender(), list) << "the list's own change";
    change->Release();
    // The page got the caller's own record and not a copy, so answers written by different pages
    // end up in one place.
    EXPECT_EQ(page->preflights, (std::vector<TRecord*>{&answers}));
}

TEST_F(MasterPagesTest, ASizeChangeOfAPartIsPreparedByThePagesThatFollowIt) {
    CMasterPages* list = NewList();
    CMasterPage* master = list->MasterPageAt(1);
    master->AddPart(kPartAtBeginning);
    Follow(layout, list);
    ASSERT_TRUE(layout->PagesFlags() & kPagesFacing);
    std::vector<CWitnessPage*> pages;
    for (int i = 0; i < 2; ++i) {
        auto* page = new CWitnessPage(layout);
        layout->InsertPage(page, kNoPageIndex);
        page->Release();
        pages.push_back(page);
    }
    // The first witness is page 2 (left side), the second page 3 (right side).
    ASSERT_EQ(pages[0]->MasterPage(false), master->Left());
    ASSERT_EQ(pages[1]->MasterPage(false), master->Right());
    const TPoint size = master->Right()->PageSize();
    // Asking for the size that the part already has gives no message, so callers have to expect
    // null and must not release it blindly.
    EXPECT_EQ(master->Right()->PreflightPageSize(size.x, size.y, nullptr), nullptr) << "unchanged";
    TRecord answers;
    TMessage* change =
        master->Right()->PreflightPageSize(IntToFixed(300), IntToFixed(300), &answers);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->Sender(), master->Right()) << "the part's own change";
    change->Release();
    EXPECT_TRUE(pages[0]->preflights.empty()) << "the left part's page is not asked";
    EXPECT_EQ(pages[1]->preflights, (std::vector<TRecord*>{&answers}));
    // Without a record the pages share one of the part's.
    change = master->Left()->PreflightPageSize(IntToFixed(300), IntToFixed(300), nullptr);
    ASSERT_NE(change, nullptr);
    change->Release();
    ASSERT_EQ(pages[0]->preflights.size(), 1u);
    // Checked just for not being null: the pointer was noted during the call, and the record may
    // be gone by now.
    EXPECT_NE(pages[0]->preflights[0], nullptr);
    EXPECT_EQ(pages[1]->preflights.size(), 1u);
}

TEST_F(MasterPagesTest, APageTakesACopyOfItsPartsPrintSettings) {
    CMasterPages* list = NewList();
    CMasterPage* master = list->MasterPageAt(1);
    auto* dict = new CPropertyDict(master, true);
    const TValue setting(kTypeInt32, 5u);
    dict->AddProperty(kSomePrintSetting, &setting);
    // The settings are set on the master page, and its part then shares the very same dictionary
    // object and reports print settings of its own.
    master->SetPrintProps(dict);
    dict->Release();
    EXPECT_TRUE(master->Right()->PageFlags() & kPageOwnPrint);
    EXPECT_EQ(master->Right()->PrintProps(), master->PrintProps()) << "the master page's";
    CPage* page = layout->PageAt(1);
    page->UpdPageFromMaster(nullptr, master->Right(), nullptr);
    ASSERT_NE(page->PrintProps(), nullptr);
    // The page gets a copy. If it shared the object, printing changes made on this page would
    // alter the master page and the other pages that follow it.
    EXPECT_NE(page->PrintProps(), master->PrintProps());
    TValue copied;
    EXPECT_EQ(static_cast<CPropertyDict*>(page->PrintProps())
                  ->GetDictProperty(kSomePrintSetting, &copied),
              0);
    EXPECT_EQ(copied.payload, 5u);
    master->SetPrintProps(nullptr);
    EXPECT_FALSE(master->Right()->PageFlags() & kPageOwnPrint);
    // Taking the settings away works in the same manner: the page loses its copy at the next
    // update from the part, not at the moment the master page changes.
    page->UpdPageFromMaster(nullptr, master->Right(), nullptr);
    EXPECT_EQ(page->PrintProps(), nullptr);
}

// ---- automatic frames ----

namespace frames {

// The maker is installed as a plain function and has no object to store results in, so these
// globals carry them. The test clears them before use.
std::vector<TRecord> gRecords;
std::vector<int32_t> gFrameCounts;
// The chain the maker hands out. It is not owned here, and the test sets it back to null at the
// end so that no pointer to a chain of an old document stays behind.
CPipeline* gChain = nullptr;

// Stores a copy of the record, since the caller's record may not last beyond the call, and just
// the number of frames. It creates nothing and answers with the prepared chain.
CObject* RecordingMaker(CMivoDocument*, TValueList* frameList, TRecord* record) {
    gRecords.push_back(*record);
    gFrameCounts.push_back(frameList->ElementCount());
    return gChain;
}

} // namespace frames

TEST_F(MasterPagesTest, ANewLayoutAsksForAutomaticFramesUnlessItFollowsMasterPages) {
    struct TCase {
        const char* what;
        std::optional<bool> asked; // the creation record's element, none without one
        bool want;
    } const cases[] = {
        {"no record: the global default", std::nullopt, true},
        {"asked for", true, true},
        {"refused", false, false},
    };
    for (const TCase& c : cases) {
        TRecord creation(0);
        // Without a case value this is just a placeholder: it is not added to the record, and null
        // is passed in place of the record.
        TValue asked(kTypeBoolean, c.asked.value_or(false) ? 1u : 0u);
        if (c.asked) creation.AddElement(kElemAutomaticFrame, &asked, true);
        EXPECT_EQ(layout->AutomaticFrameWanted(c.asked ? &creation : nullptr), c.want) << c.what;
    }
    TValue notARecord(kTypeInt32, 0u);
    // A value that is no record is treated like no record, so the global default applies instead
    // of an error.
    EXPECT_TRUE(layout->AutomaticFrameWanted(&notARecord));
    Follow(layout, NewList());
    TRecord asking(0);
    TValue yes(kTypeBoolean, 1u);
    asking.AddElement(kElemAutomaticFrame, &yes, true);
    // Following a list overrides an explicit wish. Otherwise a page would get a frame of its own
    // on top of those its part brings.
    EXPECT_FALSE(layout->AutomaticFrameWanted(&asking)) << "the master parts bring the frames";
}

TEST_F(MasterPagesTest, AnAutomaticFrameIsInsetAndHoldsANewTextChain) {
    CPage* page = layout->PageAt(1);
    page->SetPageSize(TPoint(IntToFixed(595), IntToFixed(842)));
    chain_test::CTestFrames* contents = FramesOn(1);
    page->SetContentsAddress(TAddress(contents, 0));
    // The contents answer that they do not show a master page's content.
    contents->queryAnswer = 0;
    frames::gChain = NewChain();
    frames::gRecords.clear();
    frames::gFrameCounts.clear();
    gAutomaticChainMaker = &frames::RecordingMaker;
    application->posted.clear();
    EXPECT_TRUE(page->CreateAutomaticFrame(nullptr));
    ASSERT_EQ(contents->created.size(), 1u);
    EXPECT_EQ(contents->created[0].first, kFrameClassTag);
    // The inset is 40 on each side: 595 - 40 = 555 and 842 - 40 = 802, with 40, 40 as the top left
    // corner.
    EXPECT_EQ(contents->created[0].second,
              TRect(IntToFixed(40), IntToFixed(40), IntToFixed(555), IntToFixed(802)));
    ASSERT_EQ(frames::gRecords.size(), 1u);
    EXPECT_EQ(frames::gFrameCounts[0], 1);
    TempRef<TValue> kind(frames::gRecords[0].LookupElement(kPropTenantKind));
    ASSERT_TRUE(kind);
    EXPECT_EQ(kind->payload, kCWordContentsTag);
    TempRef<TValue> extends(frames::gRecords[0].LookupElement(kPropAutoExtendFrame));
    ASSERT_TRUE(extends);
    EXPECT_TRUE(extends->payload);
    EXPECT_EQ(frames::gChain->OwnerRef().Record(), layout->ClusterItem())
        << "the chain asks this layout for pages";
    // The chain belongs to the layout but is no slave of a master chain, since no master page is
    // involved.
    EXPECT_EQ(frames::gChain->MasterItem(), nullptr);
    EXPECT_EQ(Posted(kMsgSelect, nullptr), 1u) << "selected once the operation is over";
    frames::gChain = nullptr;
}

TEST_F(MasterPagesTest, AnAutomaticFrameContinuesAnElementInACopyOfItsContainer) {
    CPage* page = layout->PageAt(1);
    auto* witness = new CFrameCloneWitness;
    document->AttachBehavior(witness);
    auto* element = new CTestElement;
    // The model is the frame on page 1, and the element lies in it. The page has to find the frame
    // through the element's container property.
    element->container = FramesOn(1)->FrameAddress(1);
    TToken at(element, nullptr);
    EXPECT_TRUE(page->CreateAutomaticFrame(&at));
    ASSERT_FALSE(witness->steps.empty());
    for (const auto& [step, kind] : witness->steps)
        EXPECT_EQ(kind, kCloneAutomaticFrame) << step;
    EXPECT_EQ(witness->destinations, (std::vector<CObject*>{page->Contents()}));
    // The successor was set by the page and names the copy: the object is the page's contents, and
    // the part is the marker 77 that the witness put into the result token.
    EXPECT_EQ(*element->successor, page->Contents());
    ASSERT_NE(element->successor.PartCode(), nullptr);
    EXPECT_EQ(element->successor.PartCode()->payload, 77u);
    document->DetachBehavior(witness);
    witness->Release();
    // The token still names the element. It is cleared first, so that it does not outlive the last
    // reference given up below.
    at = TToken();
    element->Release();
}

TEST_F(MasterPagesTest, TheChainsMakeAnAutomaticChainThroughTheFrames) {
    TValueList list(false);
    TToken frame = Frame(1, 1);
    list.AddElement(&frame, true);
    TRecord record(0);
    TValue extend(kTypeBoolean, 1u);
    record.AddElement(kPropAutoExtendFrame, &extend, true);
    TValue kind(kTypeTag, chain_test::kTestTextClassTag);
    record.AddElement(kPropTenantKind, &kind, true);
    // Called directly and not through the page, so the test sees what the real maker does with a
    // frame list and a record.
    auto* chain = static_cast<CPipeline*>(CPipeline::MakeAutomaticChain(document, &list, &record));
    ASSERT_NE(chain, nullptr);
    EXPECT_TRUE(chain->ChainFlags() & kChainAutoExtend);
    EXPECT_EQ(chain->UsedElements(), 1);
    // It leaves its frame through an exit, so that an overflow asks the layout for a page.
    TPipeElement last;
    ASSERT_TRUE(chain->GetAt(chain->Head(), nullptr, &last, true));
    // A negative successor does not name an element but an exit. The flag is checked too, since
    // the two have to agree for an overflow to reach the layout.
    EXPECT_LT(last.next, 0);
    EXPECT_TRUE(last.flags & kPipeEleExit);
    ASSERT_TRUE(chain->HasContents());
    EXPECT_EQ(chain->ContentsAddress().Object()->ClassTag(), chain_test::kTestTextClassTag);
}

TEST_F(MasterPagesTest, AnAutomaticChainThroughSeveralFramesFlowsThroughThemInOrder) {
    TValueList list(false);
    // Frames of two pages, to show that the order of the list decides and a chain may pass from
    // one page to the next.
    TToken first = Frame(1, 1), second = Frame(1, 2), third = Frame(2, 1);
    for (TToken* frame : {&first, &second, &third})
        list.AddElement(frame, true);
    TRecord record(0);
    TValue kind(kTypeTag, chain_test::kTestTextClassTag);
    record.AddElement(kPropTenantKind, &kind, true);
    auto* chain = static_cast<CPipeline*>(CPipeline::MakeAutomaticChain(document, &list, &record));
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->UsedElements(), 3);
    // UsedElements shows that the frames are in the chain; the walk shows that they are also
    // linked. Three unlinked elements would pass the first check but not this one.
    EXPECT_EQ(chain_test::WalkOf(chain, 0, true, false).size(), 3u)
        << "each frame is the successor of the one before";
}

// ---- assignment ----

TEST_F(MasterPagesTest, AttachingCopiesTheListsSettingsAndDetachingDisconnects) {
    Grow(layout, 3);
    CMasterPages* list = NewList();
    list->SetDefaultPageSize(TPoint(IntToFixed(500), IntToFixed(700)));
    CPropertyDict* dict = list->AcquirePrintDict(kPrintKey, true);
    // Settings are put on the list before the layout follows it, because they are handed over when
    // the layout is attached.
    const TValue setting(kTypeInt32, 9u);
    dict->AddProperty(kSomePrintSetting, &setting);
    dict->Release();
    // A master chain of the list gets a slave in the layout.
    CPipeline* masterChain = NewChain();
    TValue item(kTypeStorageItemRef, reinterpret_cast<uintptr_t>(masterChain->ClusterItem()));
    TMessage add(kMsgAddSubMaster, nullptr, 0, 1, kElemClusterItem, kEncodeCopy, &item);
    EXPECT_EQ(list->Message(&add), 0);
    ASSERT_NE(list->SubChains(), nullptr);
    EXPECT_EQ(Follow(layout, list), kStatusFlagChanged);
    // The second call finds nothing to do. Repeating the attachment would otherwise create a
    // second slave for the same master chain; the count of 1 below would show it.
    EXPECT_EQ(Follow(layout, list), 0) << "the same list again";
    EXPECT_EQ(layout->DefaultPageSize(), list->DefaultPageSize());
    CPropertyDict* mine = layout->AcquirePrintDict(kPrintKey, false);
    ASSERT_NE(mine, nullptr);
    TValue copied;
    EXPECT_EQ(mine->GetDictProperty(kSomePrintSetting, &copied), 0);
    EXPECT_EQ(copied.payload, 9u);
    CPropertyDict* theirs = list->AcquirePrintDict(kPrintKey, false);
    // Equal content in different objects: the layout can change its print settings afterwards
    // without changing the list's.
    EXPECT_NE(mine, theirs);
    mine->Release();
    theirs->Release();
    ASSERT_NE(layout->SubChains(), nullptr);
    ASSERT_EQ(layout->SubChains()->Count(), 1);
    auto* slave = dynamic_cast<CPipeline*>(TAddress(layout->SubChains()->At(1), 0).Object());
    ASSERT_NE(slave, nullptr);
    // The slave points to its master by storage item and belongs to the layout. Both links are
    // needed: one to follow changes of the master, the other to ask for pages.
    EXPECT_EQ(slave->MasterItem(), masterChain->ClusterItem());
    EXPECT_EQ(slave->OwnerRef().Record(), layout->ClusterItem());
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_NE(layout->PageAt(i)->MasterPage(false), nullptr) << i;
    // Detached: every page leaves its part and every slave goes.
    const TValue none(kTypeEnumeration, kEnumNone);
    EXPECT_EQ(layout->SetProperty(kPropMasterPages, &none, nullptr), kStatusFlagChanged);
    EXPECT_EQ(layout->MasterPageList(), nullptr);
    EXPECT_EQ(layout->SubChains(), nullptr);
    EXPECT_EQ(layout->MasterUpdater(), nullptr);
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_TRUE(layout->PageAt(i)->MasterLink().IsEmpty()) << i;
    // The connection is undone at both ends. A layout left among the dependents would go on
    // getting notices from a list it no longer follows.
    EXPECT_TRUE(list->Dependents().empty());
}

TEST_F(MasterPagesTest, WaitingForTheUpdaterOnItsOwnWorkAnswersAtOnce) {
    TValue nothing;
    TMessage wait(kMsgSynchronizeWithMaster, nullptr, 0, 0);
    EXPECT_EQ(layout->Message(&wait), kStatusNothingPending) << "no updater";
    CMasterPages* list = NewList();
    // The part gets another size before the layout follows it, so that attaching has a size change
    // to make and the witness is called.
    list->MasterPageAt(1)->Right()->SetPageSize(TPoint(IntToFixed(400), IntToFixed(400)));
    auto* page = new CWitnessPage(layout);
    page->askToWait = true;
    layout->InsertPage(page, kNoPageIndex);
    page->Release();
    // No loom runs in this test, so the pass takes place within this call. The page's own wait is
    // thus sent from inside the pass; a real wait there could not end.
    Follow(layout, list);
    // Without this check the loop below would also pass if the page had not been updated at all.
    ASSERT_FALSE(page->waitAnswers.empty()) << "the page was updated from its part";
    for (const int32_t answer : page->waitAnswers)
        EXPECT_EQ(answer, kStatusNothingPending);
    EXPECT_EQ(layout->Message(&wait), kStatusNothingPending) << "nothing left to wait for";
}

TEST_F(MasterPagesTest, TheUpdaterSignalIsPendingFromARequestUntilItsPassIsDone) {
    CMasterPages* list = NewList();
    list->MasterPageAt(1)->Right()->SetPageSize(TPoint(IntToFixed(400), IntToFixed(400)));
    auto* page = new CWitnessPage(layout);
    page->askToWait = true;
    layout->InsertPage(page, kNoPageIndex);
    page->Release();
    // The samples are taken during this call, while the pass is at work on the page. The event is
    // looked at again afterwards, so both states of the signal are covered.
    Follow(layout, list);
    CMasterUpdater* updater = layout->MasterUpdater();
    ASSERT_NE(updater, nullptr);
    ASSERT_FALSE(page->signalSetDuringUpdate.empty()) << "the page was updated within a pass";
    for (const bool set : page->signalSetDuringUpdate)
        EXPECT_FALSE(set) << "a waiter would have waited for the pass";
    // Asserted because the next check reads through the pointer; the event exists after the page
    // asked the updater for it.
    ASSERT_NE(updater->Event(), nullptr);
    EXPECT_TRUE(updater->Event()->IsSet()) << "the signal fired when the pass was done";
    EXPECT_FALSE(updater->Pending());
    EXPECT_EQ(updater->PendingBits(), 0);
}

// In a program with threads the updater works in the background: requests made one after
// another (keystrokes in a master text) wait for one pass, which a waiter lets run.
TEST_F(MasterPagesTest, OnTheLoomRequestsShareOneBackgroundPassThatWaitersWaitFor) {
    Grow(layout, 3);
    CMasterPages* list = NewList();
    Follow(layout, list);
    CMasterUpdater* updater = layout->MasterUpdater();
    ASSERT_NE(updater, nullptr);
    // Following the list has already caused passes, so later counts are taken relative to this
    // number.
    const int32_t before = updater->Passes();
    // From here to the end of the test the updater has threads to work on. What came before still
    // ran at once, on the calling thread.
    const TTestLoom loom;
    for (int i = 0; i < 3; ++i)
        layout->MasterPagesChanged(nullptr, kUpdateAll, nullptr);
    EXPECT_EQ(updater->Passes(), before) << "no pass on the requesting thread";
    EXPECT_TRUE(updater->Pending());
    EXPECT_TRUE(layout->PagesFlags() & kPagesUpdatePending);
    TMessage wait(kMsgSynchronizeWithMaster, nullptr, 0, 0);
    // 0 means that there was work and it is done now, whereas kStatusNothingPending means that
    // there was none. The second wait below gets that other answer.
    EXPECT_EQ(layout->Message(&wait), 0) << "the caller waited";
    EXPECT_EQ(updater->Passes(), before + 1) << "one pass for the three requests";
    EXPECT_FALSE(updater->Pending());
    EXPECT_FALSE(layout->PagesFlags() & kPagesUpdatePending);
    EXPECT_EQ(layout->Message(&wait), kStatusNothingPending);
    // A request left pending when the layout lets its updater go ends the thread, not the
    // program.
    layout->MasterPagesChanged(nullptr, kUpdateAll, nullptr);
    const TValue none(kTypeEnumeration, kEnumNone);
    // Detaching with a request still open: the layout has to end the updater's thread while the
    // loom is running, before the updater goes away.
    EXPECT_EQ(layout->SetProperty(kPropMasterPages, &none, nullptr), kStatusFlagChanged);
    EXPECT_EQ(layout->MasterUpdater(), nullptr);
}

// A background pass that fails has no caller to tell: the user hears of it at once, not at the
// next change, and the updater is ready for the next request, whose pass then works.
TEST_F(MasterPagesTest, ABackgroundPassThatFailsIsReportedToTheUser) {
    chain_test::CTestFrames* contents = FramesOn(1);
    layout->PageAt(1)->SetContentsAddress(TAddress(contents, 0));
    Follow(layout, NewList());
    CMasterUpdater* updater = layout->MasterUpdater();
    ASSERT_NE(updater, nullptr);
    const TTestLoom loom;
    // Counted beforehand, so the test measures the alerts added by the failing pass.
    const size_t alerts = application->alerts.size();
    contents->failMasterContents = true;
    layout->MasterPagesChanged(nullptr, kUpdateAll, nullptr);
    TMessage wait(kMsgSynchronizeWithMaster, nullptr, 0, 0);
    // The wait is answered with 0 although the pass failed. The answer says that the pass is over,
    // not that it worked; the pending flag on the layout says the latter.
    EXPECT_EQ(layout->Message(&wait), 0) << "the caller waited for the pass";
    EXPECT_FALSE(updater->Pending());
    // Two marks that must not be confused: the updater has no request left, but the layout flag
    // stays set because the pages are not up to date.
    EXPECT_TRUE(layout->PagesFlags() & kPagesUpdatePending)
        << "the layout still owes its pages the update: a save keeps the mark";
    ASSERT_EQ(application->alerts.size(), alerts + 1) << "the failure was shown";
    EXPECT_EQ(application->alertThreads.back(), HostCurrentThreadId())
        << "shown on the waiting caller's thread, not on the updater's";
    // A failure that lasts is shown once, however many changes ask again.
    for (int again = 0; again < 3; ++again) {
        layout->MasterPagesChanged(nullptr, kUpdateAll, nullptr);
        EXPECT_EQ(layout->Message(&wait), 0);
    }
    EXPECT_EQ(application->alerts.size(), alerts + 1) << "one alert for the lasting failure";
    contents->failMasterContents = false;
    // The contents log what they are told, so a longer log proves that a pass reached them and
    // that the earlier failure did not disable the updater.
    const size_t told = contents->log.size();
    layout->MasterPagesChanged(nullptr, kUpdateAll, nullptr);
    EXPECT_EQ(layout->Message(&wait), 0);
    EXPECT_GT(contents->log.size(), told) << "the next request has its pass";
    EXPECT_FALSE(layout->PagesFlags() & kPagesUpdatePending) << "owed no more";
    EXPECT_EQ(application->alerts.size(), alerts + 1);
    // After a pass that succeeded, a new failure is shown again.
    contents->failMasterContents = true;
    layout->MasterPagesChanged(nullptr, kUpdateAll, nullptr);
    EXPECT_EQ(layout->Message(&wait), 0);
    // The successful pass in between ended the first failure, so this one counts as new: two
    // alerts in all, for five failing passes.
    EXPECT_EQ(application->alerts.size(), alerts + 2);
    contents->failMasterContents = false;
}

// The check a read asks for owes nothing stored, but a pass of it that fails leaves the layout
// owing its pages the update, marked for the save: on the updater's thread, and when the pass
// runs at once (no loom) and its failure goes up to the caller.
TEST_F(MasterPagesTest, AReadsCheckWhosePassFailsLeavesTheLayoutOwingTheUpdate) {
    chain_test::CTestFrames* contents = FramesOn(1);
    CPage* page = layout->PageAt(1);
    page->SetContentsAddress(TAddress(contents, 0));
    Follow(layout, NewList());
    TMessage wait(kMsgSynchronizeWithMaster, nullptr, 0, 0);
    // The loom lives in the inner block, so it is gone when the second round runs the same request
    // on the calling thread.
    for (const bool onLoom : {true, false}) {
        SCOPED_TRACE(onLoom ? "on the updater's thread" : "run at once");
        // The page is made to owe a copy, so the pass has to go to the contents, where it fails.
        page->SetOwedCopies({7});
        contents->failMasterContents = true;
        // Both marks are cleared first. If they were still set from following the list, the checks
        // after the pass would hold without the failure having set them.
        layout->SetPagesFlags(static_cast<uint16_t>(layout->PagesFlags() & ~kPagesUpdatePending));
        layout->ClearClusterDirty();
        if (onLoom) {
            const TTestLoom loom;
            // The last argument marks the request as the check that follows a read. On the loom
            // the failure does not reach the caller, so the wait is still answered with 0.
            layout->MasterPagesChanged(nullptr, kUpdateAssignment, nullptr, true);
            EXPECT_EQ(layout->Message(&wait), 0);
        } else {
            // Without a loom the pass is part of this call and its error comes out here. The marks
            // for the save have to be set all the same, before the exception leaves.
            EXPECT_ERROR_STATUS(
                layout->MasterPagesChanged(nullptr, kUpdateAssignment, nullptr, true),
                kStatusBadParameter);
        }
        EXPECT_TRUE(layout->PagesFlags() & kPagesUpdatePending) << "still owed";
        EXPECT_NE(layout->Flags() & kObjClusterDirty, 0) << "marked for the save";
        contents->failMasterContents = false;
    }
}

// The copies a page read from a file still owed their masters' texts are taken again by the
// pass that brings the page up to date, and only those; a pass that fails on the page leaves it
// owing exactly what it owed, and the pass that succeeds leaves it owing nothing.
TEST_F(MasterPagesTest, APageOwesItsCopiesTheirMastersTextsUntilAPassOnItSucceeds) {
    chain_test::CTestFrames* contents = FramesOn(1);
    CPage* page = layout->PageAt(1);
    page->SetContentsAddress(TAddress(contents, 0));
    Follow(layout, NewList());
    // The contents have three copies, while the page owes two of them. An update that takes
    // everything again would include 8 and be noticed.
    contents->askedRetaken = {7, 8, 9};
    EXPECT_FALSE(page->OwesCopies());
    const std::vector<uint32_t> owed = {7, 9};
    page->SetOwedCopies(owed);
    ASSERT_EQ(page->OwedCopies(), owed);
    const TTestLoom loom;
    TMessage wait(kMsgSynchronizeWithMaster, nullptr, 0, 0);
    // A request that asks nothing of the contents still brings them what the page owes.
    struct TCase {
        const char* what;
        bool fail;
        std::vector<uint32_t> owedAfter;
        bool pendingAfter;
    };
    // The order matters. The owed copies are set once, before the loop, so the second case works
    // with what the failed pass left behind.
    const TCase cases[] = {
        {"a pass that fails on the page", true, owed, true},
        {"a pass that succeeds", false, {}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        contents->failMasterContents = c.fail;
        contents->retaken.clear();
        layout->MasterPagesChanged(nullptr, kUpdateAssignment, nullptr);
        EXPECT_EQ(layout->Message(&wait), 0);
        ASSERT_FALSE(contents->retaken.empty()) << "the contents were brought up to date";
        // The failing pass was given the right list as well. It did ask for 7 and 9, and the page
        // still owes both because the pass did not finish.
        EXPECT_EQ(contents->retaken.front(), owed) << "only the owed copies are taken again";
        EXPECT_EQ(page->OwedCopies(), c.owedAfter);
        EXPECT_EQ((layout->PagesFlags() & kPagesUpdatePending) != 0, c.pendingAfter);
    }
    contents->retaken.clear();
    layout->MasterPagesChanged(nullptr, kUpdateAll, nullptr);
    EXPECT_EQ(layout->Message(&wait), 0);
    ASSERT_FALSE(contents->retaken.empty());
    // The contents are asked again, but with an empty list: a full update does not take copies
    // again that are not owed.
    EXPECT_TRUE(contents->retaken.front().empty()) << "nothing is owed any more";
}

// A layout saved with its update pending before pages kept what they owe (as a layout never
// written is): after reading, every copy on its pages is taken again, once.
TEST_F(MasterPagesTest, ALayoutReadWithItsUpdatePendingAndNoRecordTakesEveryCopyAgainOnce) {
    chain_test::CTestFrames* contents = FramesOn(1);
    CPage* page = layout->PageAt(1);
    page->SetContentsAddress(TAddress(contents, 0));
    Follow(layout, NewList());
    contents->askedRetaken = {7, 8};
    const TTestLoom loom;
    TMessage wait(kMsgSynchronizeWithMaster, nullptr, 0, 0);
    contents->retaken.clear();
    // True says that the layout was read with its update pending. The page has no list of owed
    // copies, so it is marked as owing every one of them.
    layout->MasterPagesRead(true);
    // A single marker stands for all copies, since the page cannot know their numbers here. The
    // contents resolve it during the pass: they report 7 and 8 as taken again.
    EXPECT_EQ(page->OwedCopies(), std::vector<uint32_t>{kEveryMasterCopy});
    EXPECT_EQ(layout->Message(&wait), 0);
    ASSERT_FALSE(contents->retaken.empty());
    EXPECT_EQ(contents->retaken.front(), (std::vector<uint32_t>{7, 8})) << "every copy";
    // The marker goes away with the successful pass. If it stayed, each later update would
    // overwrite the texts on the page again.
    EXPECT_FALSE(page->OwesCopies());
    contents->retaken.clear();
    layout->MasterPagesChanged(nullptr, kUpdateAll, nullptr);
    EXPECT_EQ(layout->Message(&wait), 0);
    ASSERT_FALSE(contents->retaken.empty());
    EXPECT_TRUE(contents->retaken.front().empty()) << "only once";
}

// A waiter that holds the document's semaphore, which the background pass takes page by page,
// cannot wait for that pass: it runs at once, and the page is in line when the answer comes.
TEST_F(MasterPagesTest, AWaiterHoldingTheDocumentSemaphoreHasThePassRunAtOnce) {
    const TPoint size(IntToFixed(400), IntToFixed(400));
    CWitnessPage* page = WitnessOfAPartsNewSize(NewList(), size);
    ASSERT_NE(page, nullptr);
    CMasterUpdater* updater = layout->MasterUpdater();
    CMivoDocument* document = layout->MivoDocument();
    const TTestLoom loom;
    // The request stays open because the updater's thread has not had its turn yet; the assertion
    // after it makes sure of that.
    layout->MasterPagesChanged(nullptr, kUpdateStart, nullptr);
    ASSERT_TRUE(updater->Pending());
    const size_t before = page->modes.size();
    {
        // The holder ends with the inner block. The checks that matter are made inside it, because
        // afterwards a background pass could get the semaphore and do the same work.
        TSemaphoreHolder hold(document->Semaphore(), 0);
        TMessage wait(kMsgSynchronizeWithMaster, nullptr, 0, 0);
        EXPECT_EQ(layout->Message(&wait), 0);
        // Compared with the count from before the wait, so the size change must have been made
        // during the wait itself.
        EXPECT_GT(page->modes.size(), before) << "the page took its part's size before";
        EXPECT_FALSE(updater->Pending());
    }
    EXPECT_EQ(page->PageSize(), size);
}

// A background pass that waits for the document's semaphore between pages is no pass of the
// semaphore's holder: the holder's wait has the work done at once, and the waiting pass, once
// it runs again, finds the work done and leaves the pages alone.
TEST_F(MasterPagesTest, AHolderOfTheSemaphoreDoesTheWorkOfAPassWaitingForIt) {
    const TPoint size(IntToFixed(400), IntToFixed(400));
    CWitnessPage* page = WitnessOfAPartsNewSize(NewList(), size);
    ASSERT_NE(page, nullptr);
    CMasterUpdater* updater = layout->MasterUpdater();
    CSemaphore* semaphore = layout->MivoDocument()->Semaphore();
    const TTestLoom loom;
    const int32_t passes = updater->Passes();
    {
        TSemaphoreHolder hold(semaphore, 0);
        // Requested while the semaphore is already held, so the updater's thread can start its
        // pass but cannot get to a page.
        layout->MasterPagesChanged(nullptr, kUpdateStart, nullptr);
        // The updater's thread starts its pass and waits for the semaphore.
        const auto waitsForSemaphore = [&] {
            // True when the updater's thread waits for exactly one signal and that signal is the
            // document's semaphore. Its idle wait for new requests does not count.
            int32_t count = 0;
            CSignal* const* signals = updater->WaitingFor(&count);
            return count == 1 && signals[0] == semaphore;
        };
        // An upper bound for the yields, so that a thread which does not reach the semaphore fails
        // the test and does not hang it.
        constexpr int kMostYields = 20000;
        for (int i = 0; i < kMostYields && !waitsForSemaphore(); ++i)
            gLoom->YieldThread();
        ASSERT_TRUE(waitsForSemaphore());
        // The waiting pass has been counted already: the number goes up when a pass starts, not
        // when it ends.
        ASSERT_EQ(updater->Passes(), passes + 1);
        const size_t before = page->modes.size();
        TMessage wait(kMsgSynchronizeWithMaster, nullptr, 0, 0);
        EXPECT_EQ(layout->Message(&wait), 0) << "not the waiter's own pass";
        // Exactly one size change more, made by the holder's own pass. The thread's pass cannot
        // have made it, since it still waits for the semaphore.
        EXPECT_EQ(page->modes.size(), before + 1) << "the page took its part's size before";
        EXPECT_EQ(updater->PendingBits(), 0);
    }
    // The thread's pass goes on, sees the work done and stops; the updater waits again.
    const size_t after = page->modes.size();
    constexpr int kMostYields = 20000;
    // The semaphore is free now. Yielding lets the thread finish the pass that was held up.
    for (int i = 0; i < kMostYields && updater->Pending(); ++i)
        gLoom->YieldThread();
    EXPECT_FALSE(updater->Pending());
    // No further size change: the resumed pass has to look again at what is still to be done
    // instead of relying on what it knew before it waited.
    EXPECT_EQ(page->modes.size(), after);
    EXPECT_EQ(updater->Passes(), passes + 2) << "the thread's pass and the waiter's, no other";
    EXPECT_EQ(page->PageSize(), size);
    EXPECT_FALSE(layout->PagesFlags() & kPagesUpdatePending);
}

TEST_F(MasterPagesTest, MasterPagesSurviveSavingAndReading) {
    Grow(layout, 4);
    CMasterPages* list = NewList();
    // With 4 pages the start rule takes page 1 and the end rule page 4; the general pair is left
    // for page 2 on its left part and page 3 on its right part. The checks after reading expect
    // the same assignment.
    const std::vector<CMasterPage*> masters =
        Masters(list, {{kEnumRuleIndexStart, 1}, {kEnumRuleIndexEnd, 1}, {kEnumRuleGeneral, 0}});
    masters[2]->AddPart(kPartAtBeginning);
    CStr cover(u"Cover");
    TValue name(&cover, kCStrClassTag);
    masters[0]->SetProperty(kPropElementName, &name, nullptr);
    Follow(layout, list);
    ASSERT_TRUE(layout->PagesFlags() & kPagesFacing);
    // An update left unfinished is done after reading.
    layout->SetPagesFlags(static_cast<uint16_t>(layout->PagesFlags() | kPagesUpdatePending));
    // The flag was set directly on the layout, so the cluster is marked as changed for the save to
    // include it.
    layout->SetClusterDirty();
    ASSERT_NE(SaveAndReopen(), nullptr);
    // After reopening, the list is taken from the layout again; the pointers from before the save
    // are not used any more.
    CMasterPages* read = layout->MasterPageList();
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->PageCount(), 3);
    const std::vector<CMasterPage*> back = {read->MasterPageAt(1), read->MasterPageAt(2),
                                            read->MasterPageAt(3)};
    for (CMasterPage* master : back)
        ASSERT_NE(master, nullptr);
    EXPECT_EQ(back[0]->RuleKind(), kRuleIndexFromStart);
    EXPECT_EQ(back[1]->RuleKind(), kRuleIndexFromEnd);
    EXPECT_EQ(back[1]->RuleParam(), 1);
    EXPECT_TRUE(back[2]->HasTwoParts(false));
    EXPECT_EQ(back[2]->Left()->Master(), back[2]);
    CStr readName;
    ASSERT_NE(back[0]->PageName(&readName), nullptr);
    EXPECT_EQ(readName.ToUTF8(), "Cover");
    // The updater exists and has made a pass without the test asking for one, so reading itself
    // picked up the pending flag.
    ASSERT_NE(layout->MasterUpdater(), nullptr) << "the unfinished update ran";
    EXPECT_GE(layout->MasterUpdater()->Passes(), 1);
    EXPECT_FALSE(layout->PagesFlags() & kPagesUpdatePending);
    EXPECT_EQ(layout->PageAt(1)->MasterPage(false), back[0]->Right());
    EXPECT_EQ(layout->PageAt(2)->MasterPage(false), back[2]->Left());
    EXPECT_EQ(layout->PageAt(3)->MasterPage(false), back[2]->Right());
    EXPECT_EQ(layout->PageAt(4)->MasterPage(false), back[1]->Right());
    // The list learns of its follower again while reading. Without this entry, later changes of
    // the master pages would not reach the layout.
    EXPECT_EQ(read->Dependents(), (std::vector<CPages*>{layout}));
}

// ---- copying and deleting ----

TEST_F(MasterPagesTest, PastingAListCopiesItsVisibleMasterPagesWithPartsAndRules) {
    CMasterPages* list = NewList();
    CMasterPage* own = list->MasterPageAt(1);
    CMasterPages* other = NewList();
    CMasterPage* pair = other->MasterPageAt(1);
    pair->Right()->SetPageSize(TPoint(F(400), F(600)));
    pair->AddPart(kPartAtBeginning);
    pair->Left()->SetPageSize(TPoint(F(300), F(500)));
    SetRule(pair, kEnumRuleIndexStart, 1);
    CMasterPage* single = other->NewMasterPage(kNoPageIndex, nullptr);
    SetRule(single, kEnumRuleIndexEnd, 2);
    CMasterPage* hidden = other->NewMasterPage(kNoPageIndex, nullptr);
    auto* keep = new CPagesUndoer(other, kMsgDelete, kMsgDelete);
    // Hidden and kept by an undo record, so the source list still has three master pages, two of
    // them visible.
    hidden->HidePage(keep, false, 0);
    auto* witness = new CPageCloneWitness;
    document->AttachBehavior(witness);

    // Before the list's only master page.
    const int16_t before = list->MakePageRef(TPageRefData{kPageRefBefore, 1});
    auto* part = new TValue(kPageRefValueType, static_cast<uint32_t>(before));
    TToken target;
    target.SetToken(kPageTokenType, list, part);
    part->Release();
    TToken source(other, nullptr);
    TMessage paste(kMsgSetDataFromToken, nullptr, 0, 2, kElemDirectObject, kEncodeCopy, &target,
                   kElemSourceToken, kEncodeCopy, &source);
    EXPECT_EQ(list->Message(&paste), 0);
    // Two visible ones copied plus the list's own make three. The own one moves from position 1 to
    // 3, and the hidden one is not copied.
    ASSERT_EQ(list->PageCount(), 3) << "the two visible master pages, in front";
    EXPECT_EQ(list->MasterPageAt(3), own);
    CMasterPage* first = list->MasterPageAt(1);
    CMasterPage* second = list->MasterPageAt(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, pair);
    EXPECT_EQ(first->MasterList(), list);
    EXPECT_EQ(first->RuleKind(), pair->RuleKind());
    EXPECT_EQ(first->RuleParam(), 1);
    EXPECT_EQ(second->RuleKind(), single->RuleKind());
    EXPECT_EQ(second->RuleParam(), 2);
    // The pair keeps its slots and sizes, in parts of its own that name the copy.
    ASSERT_TRUE(first->HasTwoParts(false));
    // The two parts have different sizes, so a copy that swapped the slots would be noticed.
    EXPECT_EQ(first->Left()->PageSize(), TPoint(F(300), F(500)));
    EXPECT_EQ(first->Right()->PageSize(), TPoint(F(400), F(600)));
    EXPECT_NE(first->Left(), pair->Left());
    // The copied parts have to name the copied master page. A back link to the original would make
    // pages of this list follow a master page of another.
    EXPECT_EQ(first->Left()->Master(), first);
    EXPECT_EQ(first->Right()->Master(), first);
    EXPECT_FALSE(second->HasTwoParts(false));
    ASSERT_NE(second->Right(), nullptr);
    EXPECT_EQ(second->PartForSide(kSideLeft), second->Right());
    EXPECT_EQ(list->ResolvePageRef(first->Left()->MakePageRef(0)), first->Left());
    // Each copy is one single-piece clone the document fills.
    EXPECT_EQ(witness->destinations, (std::vector<CObject*>{first, second}));
    for (const auto& [step, kind] : witness->steps)
        EXPECT_EQ(kind, kCloneSinglePiece) << step;
    // The source is untouched.
    EXPECT_EQ(other->PageCount(), 3);
    EXPECT_EQ(pair->Left()->Master(), pair);

    // Into itself the paste is refused; without a source value it is not handled.
    TToken self(list, nullptr);
    TMessage onItself(kMsgSetDataFromToken, nullptr, 0, 1, kElemSourceToken, kEncodeCopy, &self);
    // The list would be read and extended at the same time, so this is an error. A message without
    // a source is a different case: it is answered as not available and raises nothing.
    EXPECT_ERROR_STATUS(list->Message(&onItself), static_cast<int32_t>(0x8007D0E8));
    TMessage nothing(kMsgSetDataFromToken, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &self);
    EXPECT_EQ(list->Message(&nothing), kStatusMasterEditNotAvailable);
    EXPECT_EQ(list->PageCount(), 3);
    document->DetachBehavior(witness);
    witness->Release();
    keep->Release();
}

TEST_F(MasterPagesTest, APartCopyIsANewPartOfTheListThatNoMasterPageHoldsYet) {
    CMasterPages* list = NewList();
    CMasterPage* master = list->MasterPageAt(1);
    master->Right()->SetPageSize(TPoint(F(200), F(300)));
    auto* dict = new CPropertyDict(master->Right(), true);
    const TValue setting(kTypeInt32, 5u);
    dict->AddProperty(kSomePrintSetting, &setting);
    master->Right()->SetPrintProps(dict);
    dict->Release();
    // The caller gets a reference to the copy and releases it below. The list does not hold it, so
    // the copy goes away unless a master page takes it.
    CPage* copy = list->CloneOnePage(master->Right(), kCloneSinglePiece, nullptr, 1);
    ASSERT_TRUE(CObject::IsA(copy, kCMPagePartClassTag));
    auto* part = static_cast<CMPagePart*>(copy);
    // No master page yet, but the list is already set. Code that handles such a part has to expect
    // a null Master().
    EXPECT_EQ(part->Master(), nullptr);
    EXPECT_EQ(part->Pages(), list);
    EXPECT_EQ(part->PageSize(), TPoint(F(200), F(300)));
    EXPECT_TRUE(part->PageFlags() & kPageOwnPrint);
    ASSERT_NE(part->PrintProps(), nullptr);
    EXPECT_NE(part->PrintProps(), master->Right()->PrintProps()) << "a copy of its own";
    EXPECT_EQ(list->PageCount(), 1) << "a part is not inserted";
    copy->Release();
    // Anything but a master page or a part is refused.
    CPage* plain = layout->PageAt(1);
    // A page of the layout is neither a master page nor a part, so the list refuses it instead of
    // copying it as something else.
    EXPECT_ERROR_STATUS(list->CloneOnePage(plain, kCloneSinglePiece, nullptr, 1),
                        kStatusNotAvailable);
}

TEST_F(MasterPagesTest, DeletingHidesMasterPagesAndPartsAndAFollowedListStays) {
    CMasterPages* list = NewList();
    CMasterPage* master = list->MasterPageAt(1);
    CMPagePart* right = master->Right();
    CMPagePart* left = master->AddPart(kPartAtBeginning);
    CMasterPage* second = list->NewMasterPage(kNoPageIndex, nullptr);
    // A reference of the test's own. The deletion below has no undo record and lets the master
    // page go for good, and GetPageIndex is still called with this pointer afterwards.
    second->AddRef();
    auto tokenOf = [&](CPage* page) {
        TToken token;
        // MakeToken produces the same kind of token for a part and for a master page, so both
        // deletions below use one kind of message.
        list->MakeToken(&token, page);
        return token;
    };
    // A part of a pair: the other part stays as single part.
    TToken partToken = tokenOf(left);
    TMessage dropPart(kMsgDelete, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &partToken);
    EXPECT_EQ(list->Message(&dropPart), 0);
    EXPECT_EQ(master->Left(), nullptr);
    EXPECT_EQ(master->Right(), right);
    // A master page: without undo it goes for good.
    TToken pageToken = tokenOf(second);
    TMessage dropPage(kMsgDelete, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &pageToken);
    EXPECT_EQ(list->Message(&dropPage), 0);
    EXPECT_EQ(list->PageCount(), 1);
    EXPECT_EQ(list->GetPageIndex(second), 0);
    second->Release();
    // A reference that names nothing fails.
    const int16_t gone = list->MakePageRef(TPageRefData{0, 9});
    auto* code = new TValue(kPageRefValueType, static_cast<uint32_t>(gone));
    TToken nowhere;
    nowhere.SetToken(kPageTokenType, list, code);
    code->Release();
    TMessage dropNowhere(kMsgDelete, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &nowhere);
    EXPECT_ERROR_STATUS(list->Message(&dropNowhere), static_cast<int32_t>(0x8007D048));
    // The list itself stays while a layout follows it.
    ASSERT_GE(Follow(layout, list), 0);
    TToken whole(list, nullptr);
    TMessage dropList(kMsgDelete, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &whole);
    // The deletion is refused with an error and the list keeps its master page. The same message
    // shape deletes a part, a page or the whole list, depending on the part of the token.
    EXPECT_ERROR_STATUS(list->Message(&dropList), kStatusMasterPagesInUse);
    EXPECT_EQ(list->PageCount(), 1);
}

// Pages that go (the text that needed them deleted) and a layout that goes leave the master
// pages they followed: the list is the document's, shared by its layouts, and every page left
// still follows it, also after saving and reading.
TEST_F(MasterPagesTest, PagesAndLayoutsThatGoLeaveTheMasterPagesTheyFollowed) {
    Grow(layout, 3);
    CMasterPages* list = NewList();
    ASSERT_GE(Follow(layout, list), 0);
    // The list is looked up by its component index later on, so its presence can be checked
    // without touching a pointer that might no longer be valid.
    const int32_t listIndex = list->ComponentIndex();
    auto* components = static_cast<CComponentList*>(document->ComponentList());
    // The uses of the list's page references: each page that follows a part holds one.
    auto uses = [&] {
        int32_t total = 0;
        // Sums the uses over every reference of the list and checks first that there is a
        // reference table. Comparing totals finds a use that was left behind, whichever reference
        // it belongs to.
        for (int32_t r = 1; list->PageRefs() && r <= list->PageRefs()->Count(); ++r)
            total += list->PageRefUses(static_cast<int16_t>(r));
        return total;
    };
    const int32_t withThree = uses();
    // Page 3 goes before page 2, so the position of the second page is still right after the first
    // deletion.
    layout->DeletePage(layout->PageAt(3));
    layout->DeletePage(layout->PageAt(2));
    ASSERT_EQ(layout->PageCount(), 1);
    const int32_t withOne = uses();
    EXPECT_EQ(withOne, withThree - 2) << "a page that goes gives back its use";
    // Pages that come and go again and again leave no uses behind.
    for (int round = 0; round < 20; ++round) {
        // Each round adds two pages and deletes them again. A use lost per page would add up to 40
        // after 20 rounds, so even a slow leak shows in the total.
        Grow(layout, 3);
        layout->DeletePage(layout->PageAt(3));
        layout->DeletePage(layout->PageAt(2));
    }
    EXPECT_EQ(uses(), withOne);
    ASSERT_TRUE(components->ComponentValid(listIndex));
    EXPECT_EQ(layout->MasterPageList(), list);
    // The comparison is with the list's present first master page: the link of the remaining page
    // still works and was not merely left in place.
    EXPECT_EQ(Followed(layout), (std::vector<CMasterPage*>{list->MasterPageAt(1)}));
    // A second layout that follows the list goes: the list stays for the first.
    CPages* second = NewLayout(document);
    ASSERT_GE(Follow(second, list), 0);
    const int32_t secondIndex = second->ComponentIndex();
    // Taken before the component is removed, because the index does not lead to the item any more
    // after that.
    RClusterItem secondItem = components->ComponentItemAt(secondIndex);
    components->RemoveComponent(secondIndex);
    // Deletes the layout itself, not just its entry in the component list. Its link to the master
    // pages ends here, and the list must lose one dependent without going away.
    secondItem.DeleteCluster();
    ASSERT_TRUE(components->ComponentValid(listIndex));
    EXPECT_EQ(list->Dependents(), (std::vector<CPages*>{layout}));
    EXPECT_EQ(layout->MasterPageList(), list);
    ASSERT_NE(SaveAndReopen(), nullptr);
    CMasterPages* read = layout->MasterPageList();
    ASSERT_NE(read, nullptr);
    // The list is read back through the layout, and the master page is compared with the one just
    // read, not with an object from before the save.
    EXPECT_EQ(Followed(layout), (std::vector<CMasterPage*>{read->MasterPageAt(1)}));
}

} // namespace
