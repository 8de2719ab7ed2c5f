// The walk of search and replace, spelling and hyphenation through a word text, driven with a
// step record as the traversal's handlers drive it.
#include "components/kernel/tenants.h"
#include "components/kernel/traversal.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/testing/font_access_stub.h"
#include "storage/item_addresses/address.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_selection.h"
#include "text/engine/text_block_list.h"
#include "text/linguistics/ling_service.h"
#include "text/search/spell_check_handler.h"
#include "word/testing/placed_component.h"
#include "word/testing/styled_text_place.h"
#include "word/text_selection_value.h"
#include "word/word_search_iterator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

// A spelling action that keeps the words it is asked about and stops at one of them.
class TRecordingSpeller : public CSpellCheckHandler {
public:
    explicit TRecordingSpeller(std::string stop = {})
        : CSpellCheckHandler(nullptr), stopAt(std::move(stop)) {}
    int32_t DoSpellAction(const uint8_t* text, int32_t length, uint16_t) override {
        words.emplace_back(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
        return words.back() == stopAt ? 1 : 0;
    }
    std::vector<std::string> words;
    std::string stopAt;
};

class WordSearchIteratorTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        text = place->Text();
        blocks = text->TextBlocks();
    }
    void TearDown() override {
        iterator.reset();
        delete place;
        KernelTest::TearDown();
    }
    void Type(const std::u16string& chars) {
        const TTextRange body = text->BodyRange();
        text->ReplaceText(&body, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
    }
    // A token naming [from, to) of the text as a selection.
    TToken Selection(int32_t from, int32_t to, uint16_t flags = 0) {
        const TTextRange range{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, kTPAfter), 0};
        TValue* part = text->SelectionValue(&range, nullptr, flags);
        TToken token(text, part);
        part->Release();
        return token;
    }
    TWordSaRIterator* Walk(uint32_t kind, uint16_t flags = 0, const TToken* from = nullptr,
                           const TToken* to = nullptr) {
        iterator = std::make_unique<TWordSaRIterator>(text, kind, flags, nullptr, from, to);
        return iterator.get();
    }
    // The search step record for a text.
    TTraversalData Looking(const char16_t* what, uint16_t options = kSearchMatchCase) {
        TTraversalData data;
        searchText = std::make_unique<CStr>(what);
        data.text = searchText.get();
        data.options = options;
        data.address = &address;
        return data;
    }
    // Every occurrence the walk reports from here on, as [start, end).
    std::vector<std::pair<int32_t, int32_t>> All(TTraversalData* data) {
        std::vector<std::pair<int32_t, int32_t>> found;
        for (int guard = 0; guard < 100 && iterator->UPlusPlus(data); ++guard)
            found.emplace_back(iterator->FoundStartPosition(), iterator->FoundEndPosition());
        return found;
    }
    using TSpans = std::vector<std::pair<int32_t, int32_t>>;
    // A footnote referenced at the position; answers its element record.
    TTextElemRecord AddFootnote(int32_t at) {
        const TTextRange anchor{blocks->NewTPAt(at, 0), blocks->NewTPAt(at, 0), 0};
        TTextElemRecord element;
        EXPECT_NE(text->InsertFootnote(anchor, &element, false, 0), 0u);
        blocks->FreeTP(anchor.start);
        blocks->FreeTP(anchor.end);
        return element;
    }
    // A floating object over [at, at + 1) whose tenant is a component of the text's container;
    // answers the component's own address.
    TAddress AddFloater(int32_t at) {
        constexpr uint32_t kComponentClusterType = 0x636F6D70;
        constexpr uint32_t kFirstSlot = 0x80000001;
        CObject* placeholder = nullptr;
        RClusterItem cluster(place->container, &placeholder, kComponentClusterType, 1);
        auto* component = new word_testing::CPlacedComponent(placeholder);
        cluster.SetClusterHead(component, &placeholder);
        component->Release();
        TTextElemRecord record;
        record.head.range.start = blocks->NewTPAt(at, 0);
        record.head.range.end = blocks->NewTPAt(at + 1, 0);
        CFloatingObjects* floaters = text->FloatingObjects(true);
        const uint32_t id = floaters->CreateTextElem(&record);
        TAddress tenant;
        EXPECT_GT(floaters->AddTenant(id, TAddress(component, kFirstSlot), &tenant), 0);
        return TAddress(component, 0);
    }
    // Words typed at the end of a footnote's own text go into it.
    void TypeIntoFootnote(const TTextElemRecord& note, const std::u16string& words) {
        const int32_t at = blocks->PosOfTP(note.Data<int32_t>(kFootnoteTextAt + 4));
        const TTextRange end{blocks->NewTPAt(at, 0), blocks->NewTPAt(at, 0), 0};
        text->ReplaceText(&end, nullptr, words.data(), static_cast<int32_t>(words.size()), 0);
        blocks->FreeTP(end.start);
        blocks->FreeTP(end.end);
    }
    // Where the text a selection value names begins and ends.
    std::pair<int32_t, int32_t> Span(const TValue* part) {
        TTextRangeInfo range;
        if (!text->ValueToTextRange(part, &range, false, false)) return {-1, -1};
        const std::pair<int32_t, int32_t> span{blocks->PosOfTP(range.start),
                                               blocks->PosOfTP(range.end)};
        blocks->FreeTP(range.start);
        blocks->FreeTP(range.end);
        return span;
    }

    TStyledTextPlace* place = nullptr;
    CWordContents* text = nullptr;
    CTextBlockList* blocks = nullptr;
    std::unique_ptr<TWordSaRIterator> iterator;
    std::unique_ptr<CStr> searchText;
    TAddress address;
};

TEST_F(WordSearchIteratorTest, AWordFoundTwiceThenTheWalkEndsAtTheRangeEnd) {
    Type(u"the cat and the dog");
    TWordSaRIterator* walk = Walk(kCSaRClassTag);
    TTraversalData data = Looking(u"the");
    ASSERT_TRUE(walk->UPlusPlus(&data));
    EXPECT_EQ(walk->FoundStartPosition(), 0);
    EXPECT_EQ(walk->FoundEndPosition(), 3);
    EXPECT_FALSE(data.place);
    TToken found;
    ASSERT_TRUE(walk->UCurrentPos(&found));
    EXPECT_EQ(found.Object(), text);
    ASSERT_TRUE(walk->UPlusPlus(&data));
    EXPECT_EQ(walk->FoundStartPosition(), 12);
    EXPECT_FALSE(walk->UPlusPlus(&data));
    EXPECT_EQ(walk->CurrentPosition(), walk->RangeEndPosition());
    EXPECT_FALSE(walk->UCurrentPos(nullptr));
    EXPECT_FALSE(walk->UPlusPlus(nullptr));
}

TEST_F(WordSearchIteratorTest, OptionsDecideWhatMatches) {
    Type(u"Cafe caf\u00E9 cafeteria CAFE");
    struct TCase {
        const char16_t* what;
        uint16_t options;
        TSpans expected;
    };
    const TCase cases[] = {
        {u"cafe", kSearchMatchCase | kSearchExactCharacters, {{10, 14}}},
        {u"cafe", kSearchExactCharacters, {{0, 4}, {10, 14}, {20, 24}}},
        {u"cafe", 0, {{0, 4}, {5, 9}, {10, 14}, {20, 24}}},
        // Whole words pass over the one inside "cafeteria".
        {u"cafe", kSearchWholeWords, {{0, 4}, {5, 9}, {20, 24}}},
        // Longer than anything left: nothing at once.
        {u"cafe cafe cafeteria cafe and more", 0, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.options));
        Walk(kCSaRClassTag);
        TTraversalData data = Looking(c.what, c.options);
        EXPECT_EQ(All(&data), c.expected);
    }
}

TEST_F(WordSearchIteratorTest, TokensInsideTheBodyWidenToTheWholeBodyButAScopeRangeStays) {
    Type(u"the cat and the dog");
    // A walk covers whole editing contexts, so that it can come round to the text before its
    // start; a start that is a selection puts the first step there. A search whose scope is a
    // range of the text (the selection chosen as where to search) stays inside that range.
    struct TCase {
        const char* what;
        std::pair<int32_t, int32_t> scope, from; // {-1, -1}: no token
        uint16_t selectionFlags;
        int32_t current;
        TSpans found;                      // of "the"
        std::pair<int32_t, int32_t> range; // {-1, -1}: the whole body
    };
    const std::pair<int32_t, int32_t> none{-1, -1};
    const TCase cases[] = {
        {"no tokens", none, none, 0, 0, {{0, 3}, {12, 15}}, none},
        {"a scope over part of the body", {4, 11}, none, 0, 4, {}, {4, 11}},
        {"a scope over a word of it", {11, 16}, none, 0, 11, {{12, 15}}, {11, 16}},
        {"a start that is no selection", none, {8, 8}, 0, 0, {{0, 3}, {12, 15}}, none},
        {"a start that is a selection",
         none,
         {8, 8},
         kSelectionClearedInCopies,
         8,
         {{12, 15}},
         none},
    };
    const int32_t end = blocks->PosOfTP(text->BodyRange().end);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto token = [&](std::pair<int32_t, int32_t> span) {
            return span.first < 0 ? std::unique_ptr<TToken>()
                                  : std::make_unique<TToken>(
                                        Selection(span.first, span.second, c.selectionFlags));
        };
        const auto scope = token(c.scope), from = token(c.from);
        iterator = std::make_unique<TWordSaRIterator>(text, kCSaRClassTag, 0, scope.get(),
                                                      from.get(), nullptr);
        EXPECT_EQ(iterator->RangeStartPosition(), c.range.first < 0 ? 0 : c.range.first);
        EXPECT_EQ(iterator->RangeEndPosition(), c.range.first < 0 ? end : c.range.second);
        EXPECT_EQ(iterator->CurrentPosition(), c.current);
        TTraversalData data = Looking(u"the");
        EXPECT_EQ(All(&data), c.found);
    }
}

// A font that knows itself by its family only, as a substitute or another instance would.
class TFamilyFont final : public graphics_testing::TFontAccessStub<> {
public:
    explicit TFamilyFont(int family) : family(family) {}
    bool IsEquivalent(IVLUnknown* other) override {
        TempRef<IVLUnknown> access(other ? other->AcquireInterface(TPX::IID_IFontAccess) : nullptr);
        return access &&
               static_cast<TFamilyFont*>(static_cast<TPX::IFontAccess*>(access.Get()))->family ==
                   family;
    }
    int family;
};

TEST(WordSearchWantedValues, EachPropertyComparesInItsOwnWay) {
    TempRef<TFamilyFont> serif(new TFamilyFont(1)), serifAgain(new TFamilyFont(1)),
        mono(new TFamilyFont(2));
    const TValue serifValue(static_cast<IVLUnknown*>(static_cast<TPX::IFontAccess*>(serif.Get())));
    const TValue serifAgainValue(
        static_cast<IVLUnknown*>(static_cast<TPX::IFontAccess*>(serifAgain.Get())));
    const TValue monoValue(static_cast<IVLUnknown*>(static_cast<TPX::IFontAccess*>(mono.Get())));
    const TValue three(kTypeInt32, 3), four(kTypeInt32, 4);
    // Two attribute masks: bits wanted set (first word) and wanted clear (second word).
    auto masks = [](uint32_t a, uint32_t b) {
        const uint32_t words[2] = {a, b};
        return TValue(kTypeOnOffStyleBits, words, sizeof words, false);
    };
    struct TCase {
        const char* what;
        uint32_t tag;
        const TValue* want;
        TValue have;
        bool same;
    };
    const TCase cases[] = {
        {"another instance of the same font", kCharPropFont, &serifValue, serifAgainValue, true},
        {"another font", kCharPropFont, &monoValue, serifValue, false},
        {"a font against a value without one", kCharPropFont, &three, serifValue, false},
        {"a font value without a font compares whole", kCharPropFont, &three, three, true},
        {"the same number", 0x7A01A, &three, three, true},
        {"another number", 0x7A01A, &three, four, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TWordSaRIterator::WantedValueMatches(c.tag, *c.want, c.have, nullptr), c.same);
    }
    // Style bits switched on and off: bold on (0x1) and italic off (0x2) are wanted. Bold and
    // underlined with italic off passes; bold italic does not, nor bold with italic unsaid.
    const TValue wanted = masks(0x1, 0x2);
    const std::pair<TValue, bool> bits[] = {
        {masks(0x5, 0x2), true}, {masks(0x3, 0x0), false}, {masks(0x1, 0x0), false}};
    for (const auto& [have, same] : bits)
        EXPECT_EQ(TWordSaRIterator::WantedValueMatches(kCharPropStyleBits, wanted, have, nullptr),
                  same);
}

// A family of a plain and a bold face; each face is equivalent only to itself.
class TFaceFamily;
class TFace final : public graphics_testing::TFontAccessStub<> {
public:
    bool IsEquivalent(IVLUnknown* other) override {
        TempRef<IVLUnknown> access(other ? other->AcquireInterface(TPX::IID_IFontAccess) : nullptr);
        return access.Get() == static_cast<IVLUnknown*>(static_cast<TPX::IFontAccess*>(this));
    }
    IVLUnknown* AcquireFamily(const TGUID&) override;
    TFaceFamily* family = nullptr;
};
class TFaceFamily final : public Sorvex::XBase<Sorvex::TInterfaceList<TPX::IFontFamily>> {
public:
    explicit TFaceFamily(uint32_t atom) : atom(atom) { plain.family = bold.family = this; }
    uint32_t FamilyAtom() override { return atom; }
    IVLUnknown* AcquireMatchingInstance(uint32_t, const int32_t*, int32_t, const TGUID&) override {
        plain.AddRef();
        return static_cast<TPX::IFontAccess*>(&plain);
    }
    void GetStyleCoverage(int32_t out[2]) override { out[0] = out[1] = 0; }
    uint32_t atom;
    TFace plain, bold;
};
IVLUnknown* TFace::AcquireFamily(const TGUID&) {
    family->AddRef();
    return static_cast<TPX::IFontFamily*>(family);
}

TEST(WordSearchWantedValues, AFamilysPlainestFaceStandsForEveryFaceOfTheFamily) {
    TFaceFamily serif(1), sans(2);
    const auto value = [](TFace& face) {
        return TValue(static_cast<IVLUnknown*>(static_cast<TPX::IFontAccess*>(&face)));
    };
    struct TCase {
        const char* what;
        TFace* want;
        TFace* have;
        bool same;
    } cases[] = {
        {"the family's plain face against its bold face", &serif.plain, &serif.bold, true},
        {"the bold face asked for against the plain one", &serif.bold, &serif.plain, false},
        {"another family's plain face", &sans.plain, &serif.bold, false},
        {"the same face", &serif.bold, &serif.bold, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TValue want = value(*c.want), have = value(*c.have);
        EXPECT_EQ(TWordSaRIterator::WantedValueMatches(kCharPropFont, want, have, nullptr), c.same);
    }
    // A text that answers the family of its characters: any face of that family is it.
    const TValue serifFamily(static_cast<IVLUnknown*>(static_cast<TPX::IFontFamily*>(&serif)));
    const TValue sansFamily(static_cast<IVLUnknown*>(static_cast<TPX::IFontFamily*>(&sans)));
    EXPECT_TRUE(TWordSaRIterator::WantedValueMatches(kCharPropFont, value(serif.bold), serifFamily,
                                                     nullptr));
    EXPECT_FALSE(TWordSaRIterator::WantedValueMatches(kCharPropFont, value(sans.plain), serifFamily,
                                                      nullptr));
    EXPECT_TRUE(
        TWordSaRIterator::WantedValueMatches(kCharPropFont, sansFamily, sansFamily, nullptr));
}

TEST_F(WordSearchIteratorTest, AFloatingObjectAheadIsReportedInTheSameStep) {
    Type(std::u16string(u"abc") + kAnchorChar + u"def");
    const TAddress tenant = AddFloater(3);
    ASSERT_FALSE(tenant.IsEmpty());
    TWordSaRIterator* walk = Walk(kCSaRClassTag, kSaRReportSubObjects);
    TTraversalData data = Looking(u"zz");
    // Nothing before the object: the same call reports it, by its component's own address and
    // as no place, so that the component is walked as a whole.
    ASSERT_TRUE(walk->UPlusPlus(&data));
    EXPECT_FALSE(data.place);
    EXPECT_EQ(walk->FoundStartPosition(), 3);
    EXPECT_EQ(walk->FoundEndPosition(), 4);
    EXPECT_EQ(address, tenant);
    EXPECT_FALSE(walk->UPlusPlus(&data));
    EXPECT_FALSE(data.place);
    EXPECT_TRUE(address.IsEmpty());
    // A match before the object comes first; without the flag the object is not reported.
    Walk(kCSaRClassTag, kSaRReportSubObjects);
    data = Looking(u"b");
    ASSERT_TRUE(iterator->UPlusPlus(&data));
    EXPECT_TRUE(address.IsEmpty());
    EXPECT_EQ(iterator->FoundStartPosition(), 1);
    ASSERT_TRUE(iterator->UPlusPlus(&data));
    EXPECT_EQ(address, tenant);
    Walk(kCSaRClassTag);
    data = Looking(u"e");
    EXPECT_EQ(All(&data), (TSpans{{5, 6}}));
}

// A traversal over a text that holds a floating component goes over the text's words once:
// the object is walked as its component, not as a second walk of the text from the object on.
// Its caller gives no place of its own, as Find and spelling call it.
TEST_F(WordSearchIteratorTest, ATraversalOverATextWithAFloatingComponentVisitsEachWordOnce) {
    Type(std::u16string(u"abc") + kAnchorChar + u"def e");
    ASSERT_FALSE(AddFloater(3).IsEmpty());
    TToken scope(text, nullptr);
    {
        TempRef<CTraversal> traversal(
            new CTraversal(nullptr, kCSaRClassTag, kTraverseEnterComponents));
        traversal->SetScope(&scope, true);
        TTraversalData data = Looking(u"e");
        data.address = nullptr;
        std::vector<int32_t> found;
        for (int guard = 0; guard < 20 && traversal->PlusPlus(&data); ++guard) {
            TToken at;
            if (!traversal->CurrentPos(&at) || at.IsEmpty() || !at.PartCode()) continue;
            if (at.Object() != text) continue;
            found.push_back(Span(at.PartCode()).first);
        }
        EXPECT_EQ(found, (std::vector<int32_t>{5, 8}));
    }
    TempRef<CTraversal> spelling(
        new CTraversal(nullptr, kCSpellCheckHandlerClassTag, kTraverseEnterComponents));
    spelling->SetScope(&scope, true);
    TRecordingSpeller speller;
    TTraversalData data;
    data.speller = &speller;
    for (int guard = 0; guard < 20 && spelling->PlusPlus(&data); ++guard) {
    }
    EXPECT_EQ(speller.words, (std::vector<std::string>{"abc", "def", "e"}));
}

TEST_F(WordSearchIteratorTest, AWalkStartingInAFootnoteEndsAtItsEnd) {
    Type(u"one two");
    const TTextElemRecord element = AddFootnote(3);
    const int32_t ownStart = blocks->PosOfTP(element.Data<int32_t>(kFootnoteTextAt));
    // An own text of one character (the tab behind the number) holds its start.
    const TToken atTab = Selection(ownStart, ownStart);
    EXPECT_EQ(Walk(kCSaRClassTag, 0, &atTab)->RangeEndPosition(), ownStart + 1);
    TypeIntoFootnote(element, u"two notes");
    const int32_t ownEnd = blocks->PosOfTP(element.Data<int32_t>(kFootnoteTextAt + 4));
    ASSERT_EQ(ownEnd, ownStart + 10);
    // The walk covers the footnote that holds its start, whole.
    const TToken from = Selection(ownStart + 5, ownStart + 5);
    TWordSaRIterator* walk = Walk(kCSaRClassTag, 0, &from);
    EXPECT_EQ(walk->RangeStartPosition(), ownStart);
    EXPECT_EQ(walk->RangeEndPosition(), ownEnd);
    // "two" of the body lies before the start, and the walk stays in the footnote.
    TTraversalData data = Looking(u"two");
    EXPECT_EQ(All(&data), (TSpans{{ownStart + 1, ownStart + 4}}));
    // A walk of the body stays in the body: footnotes are entered at their references.
    EXPECT_EQ(Walk(kCSaRClassTag)->RangeEndPosition(), blocks->PosOfTP(text->BodyRange().end));
    // From a selection in the footnote, the walk begins at the selection.
    const TToken selected = Selection(ownStart + 5, ownStart + 5, kSelectionClearedInCopies);
    Walk(kCSaRClassTag, 0, &selected);
    data = Looking(u"not");
    EXPECT_EQ(All(&data), (TSpans{{ownStart + 5, ownStart + 8}}));
}

TEST_F(WordSearchIteratorTest, SpellingFromInsideAWordChecksFromItsStart) {
    Type(u"alpha beta gamma");
    const TToken from = Selection(7, 7, kSelectionClearedInCopies);
    TWordSaRIterator* walk = Walk(kCSpellCheckHandlerClassTag, 0, &from);
    EXPECT_EQ(walk->CurrentPosition(), 6);
    TRecordingSpeller speller("gamma");
    TTraversalData data;
    data.speller = &speller;
    ASSERT_TRUE(walk->UPlusPlus(&data));
    EXPECT_EQ(speller.words, (std::vector<std::string>{"beta", "gamma"}));
    EXPECT_EQ(walk->FoundStartPosition(), 11);
    EXPECT_EQ(walk->FoundEndPosition(), 16);
    EXPECT_FALSE(walk->UPlusPlus(&data));
}

TEST_F(WordSearchIteratorTest, HyphenationHandlesTheWholeRangeInOneStep) {
    Type(u"hyphenation of words");
    const int32_t told = text->ChangeBroadcasts();
    TWordSaRIterator* walk = Walk(kCHyphenateHandlerClassTag);
    TTraversalData data;
    bool clear = false;
    data.formats = &clear;
    EXPECT_FALSE(walk->UPlusPlus(&data));
    EXPECT_EQ(walk->CurrentPosition(), walk->RangeEndPosition());
    EXPECT_EQ(text->ChangeBroadcasts(), told + 1);
    EXPECT_FALSE(walk->UPlusPlus(&data));
}

TEST_F(WordSearchIteratorTest, ABackwardRequestAfterTheForwardEndWaitsForReset) {
    Type(u"ab ab ab");
    TWordSaRIterator* walk = Walk(kCSaRClassTag);
    TTraversalData data = Looking(u"ab");
    ASSERT_TRUE(walk->UPlusPlus(&data));
    // Turning round continues from the range's far end, backward.
    data.backwards = true;
    ASSERT_TRUE(walk->UPlusPlus(&data));
    EXPECT_TRUE(walk->Backward());
    EXPECT_EQ(walk->FoundStartPosition(), 6);
    EXPECT_EQ(All(&data), (TSpans{{3, 5}, {0, 2}}));
    // Forward to the end, then backward: nothing until Reset.
    data.backwards = false;
    EXPECT_EQ(All(&data).size(), 3u);
    data.backwards = true;
    EXPECT_FALSE(walk->UPlusPlus(&data));
    walk->Reset();
    EXPECT_FALSE(walk->Backward());
    ASSERT_TRUE(walk->UPlusPlus(&data));
    EXPECT_EQ(walk->FoundStartPosition(), 6);
}

TEST_F(WordSearchIteratorTest, WantedPropertiesAloneFindTheRunsThatHaveThem) {
    Type(u"small large small large");
    const TValue large(kTypePoints, static_cast<uint32_t>(18 << 16));
    for (int32_t from : {6, 18}) {
        const int32_t a = blocks->NewTPAt(from, 0), b = blocks->NewTPAt(from + 5, 0);
        text->ChangeCharProperty(kCharPropSize, &large, a, b);
        blocks->FreeTP(a);
        blocks->FreeTP(b);
    }
    TRecord wanted(0, 1, kCharPropSize, kEncodeCopy, &large);
    Walk(kCSaRClassTag);
    TTraversalData data = Looking(u"");
    data.formats = &wanted;
    EXPECT_EQ(All(&data), (TSpans{{6, 11}, {18, 23}}));
    // With a text, the occurrence must have the properties too.
    Walk(kCSaRClassTag);
    data = Looking(u"large");
    data.formats = &wanted;
    EXPECT_EQ(All(&data), (TSpans{{6, 11}, {18, 23}}));
    data = Looking(u"small");
    data.formats = &wanted;
    Walk(kCSaRClassTag);
    EXPECT_EQ(All(&data), TSpans{});
    // Backward, by properties alone.
    Walk(kCSaRClassTag);
    data = Looking(u"");
    data.formats = &wanted;
    data.backwards = true;
    EXPECT_EQ(All(&data), (TSpans{{18, 23}, {6, 11}}));
}

TEST_F(WordSearchIteratorTest, TheTextMakesItsWalkOnTheTraversalsRequest) {
    Type(u"one two one");
    TIterator* made = nullptr;
    TMessage request(kMsgCreateTIterator, nullptr);
    TToken object(text, nullptr);
    request.SetElement(kElemDirectObject, &object, true);
    TValue kind(kTypeTag, kCSaRClassTag);
    request.SetElement(kElemIteratorKind, &kind, true);
    TValue out(kTypeIteratorOut, reinterpret_cast<uintptr_t>(&made));
    request.SetElement(kElemIteratorOut, &out, true);
    // The walk starts where the start token's range does.
    TToken start = Selection(4, 4, kSelectionClearedInCopies);
    request.SetElement(kElemIteratorStart, &start, true);
    ASSERT_EQ(text->Message(&request), 0);
    ASSERT_NE(made, nullptr);
    TTraversalData data = Looking(u"one");
    ASSERT_TRUE(made->UPlusPlus(&data));
    TToken found;
    ASSERT_TRUE(made->UCurrentPos(&found));
    EXPECT_EQ(Span(found.PartCode()), (std::pair<int32_t, int32_t>{8, 11}));
    made->Release();
}

TEST_F(WordSearchIteratorTest, ATraversalFindsTheWordInTheBodyAndInAFootnote) {
    Type(u"one two");
    const TTextElemRecord element = AddFootnote(3);
    TypeIntoFootnote(element, u"two more");
    TempRef<CTraversal> traversal(new CTraversal(nullptr, kCSaRClassTag, kTraverseEnterComponents));
    TToken scope(text, nullptr);
    traversal->SetScope(&scope, true);
    TTraversalData data = Looking(u"two");
    std::vector<int32_t> found;
    for (int guard = 0; guard < 20 && traversal->PlusPlus(&data); ++guard) {
        TToken at;
        if (!traversal->CurrentPos(&at) || at.IsEmpty() || !at.PartCode()) continue;
        found.push_back(Span(at.PartCode()).first);
    }
    const int32_t own = blocks->PosOfTP(element.Data<int32_t>(kFootnoteTextAt));
    EXPECT_EQ(found, (std::vector<int32_t>{own + 1, 5}));
}

TEST_F(WordSearchIteratorTest, AWalkOverADeletedTextAnswersNothing) {
    auto* other = new TStyledTextPlace;
    CWordContents* gone = other->Text();
    const TTextRange body = gone->BodyRange();
    gone->ReplaceText(&body, nullptr, u"abc", 3, 0);
    auto* walk = new TWordSaRIterator(gone, kCSaRClassTag, 0, nullptr, nullptr, nullptr);
    delete other; // the text goes with its document; the walk's hold keeps its memory
    TTraversalData data = Looking(u"b");
    EXPECT_FALSE(walk->UPlusPlus(&data));
    EXPECT_FALSE(walk->UCurrentPos(nullptr));
    walk->Reset();
    EXPECT_EQ(walk->CurrentPosition(), -1);
    delete walk;
}

} // namespace
