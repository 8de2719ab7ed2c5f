// The small text of many parts over a word text: parts made, filled, styled, appended, cloned
// and deleted, each ended by its separator in the one text, and rich-text values that own their
// part.
#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/lists/list.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/documents/document.h"
#include "storage/item_addresses/address.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_style_ref.h"
#include "text/styles/text_styles.h"
#include "word/small_text.h"
#include "word/small_text_session.h"
#include "word/text_selection_value.h"
#include "word/testing/fake_calculator.h"
#include "word/testing/styled_text_place.h"
#include "components/styles/style_index_list.h"
#include "core/lists/list.h"
#include "text/editing/text_sel_properties.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/tp_list.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

using TRuns = std::vector<CSmallText::TRun>;

class SmallTextTest : public KernelTest {
protected:
    void SetText(uint32_t part, const char16_t* text) {
        TempRef<CStr> string(new CStr(text));
        TValue value;
        value.Set(string.Get(), kCStrClassTag);
        ASSERT_TRUE(server->SetDataForPart(part, &value));
    }
    void SetUp() override {
        KernelTest::SetUp();
        place = new word_testing::TStyledTextPlace;
        // A small text heading its own cluster of the document's store: its style sheet gives
        // the runs their styles, and letting go of the cluster frees it.
        server = CSmallText::NewInCluster(place->Text(), &serverItem);
        ASSERT_NE(server, nullptr);
        body = static_cast<int16_t>(place->bodyText);
        emphasis = static_cast<int16_t>(place->emphasis);
    }
    void TearDown() override {
        server = nullptr;
        serverItem = RClusterItem();
        delete place;
        KernelTest::TearDown();
    }
    // A second part holding "inside" (address data 0x77), and a token of characters 2 to 3 of
    // it; answers the part.
    uint32_t TokenInAPart(TToken* token) {
        server->NewPart(0x1, 0, nullptr, false);
        const uint32_t part = server->NewPart(0x77, 0, nullptr, false);
        SetText(part, u"inside");
        TempRef<TValue> code(server->BuildPartCode(part, 2, 1));
        token->SetToken(server, code.Get());
        return part;
    }
    int32_t Length() { return server->TextBlocks()->TextLength(); }
    std::u16string Whole() { return server->TextBlocks()->Text(); }

    word_testing::TStyledTextPlace* place = nullptr;
    RClusterItem serverItem;
    CSmallText* server = nullptr; // the cluster holds it
    int16_t body = 0;
    int16_t emphasis = 0;
};

TEST_F(SmallTextTest, ANewPartIsEmptyAndFollowedByItsSeparator) {
    const int32_t before = Length();
    const uint32_t a = server->NewPart(0, 0, nullptr, false);
    EXPECT_EQ(a, (kSmallTextPartKind << kElementKindShift) | 1);
    EXPECT_EQ(server->NumberOfChars(a), 0);
    EXPECT_EQ(Length(), before + 1);
    EXPECT_EQ(Whole().substr(0, 1), u"\uE834");
    TTextElemRecord record;
    ASSERT_TRUE(server->Partitions()->GetTextElem(a, &record));
    EXPECT_EQ(record.head.range.kind, 2) << "the range flags of a new part";
    SetText(a, u"ab");
    const uint32_t b = server->NewPart(0, 0, nullptr, false);
    SetText(b, u"cd");
    EXPECT_EQ(Whole().substr(0, 6), u"ab\uE834cd\uE834");
    // Text put at a part's end is the part's; the next part keeps its own.
    server->Concat(a, u"x", 1, 0);
    EXPECT_EQ(server->Text(a), u"abx");
    EXPECT_EQ(server->Text(b), u"cd");
    // Deleting a part takes its separator: making and deleting leaves the length as it was.
    const int32_t full = Length();
    const uint32_t c = server->NewPart(0, 0, nullptr, false);
    server->DeletePart(c);
    EXPECT_EQ(Length(), full);
    server->DeletePart(a);
    EXPECT_EQ(Whole().substr(0, 3), u"cd\uE834");
    EXPECT_EQ(server->Text(b), u"cd");
}

TEST_F(SmallTextTest, PartsKeepTheirRunsInTheirStyles) {
    const uint32_t a = server->NewPart(0, 0, nullptr, false);
    const uint32_t b = server->NewPart(0, 0, nullptr, false);
    EXPECT_EQ(a >> kElementKindShift, kSmallTextPartKind);
    EXPECT_NE(a, b);
    server->SetPartStyle(a, emphasis);
    SetText(a, u"one");
    SetText(b, u"two");
    server->SetPartStyle(b, body);
    EXPECT_EQ(server->Runs(a), (TRuns{{u"one", emphasis}}));
    EXPECT_EQ(server->Runs(b), (TRuns{{u"two", body}}));
    // Appending keeps each run's style; equal neighbours merge; a part may follow itself.
    const uint32_t joined = server->NewPart(0, 0, nullptr, false);
    ASSERT_TRUE(server->InsertPartAfter(joined, a));
    ASSERT_TRUE(server->InsertPartAfter(joined, b));
    ASSERT_TRUE(server->InsertPartAfter(joined, b));
    EXPECT_EQ(server->Runs(joined), (TRuns{{u"one", emphasis}, {u"twotwo", body}}));
    EXPECT_EQ(server->NumberOfChars(joined), 9);
    EXPECT_EQ(server->NumberOfRuns(joined), 2);
    ASSERT_TRUE(server->InsertPartAfter(a, a));
    EXPECT_EQ(server->Text(a), u"oneone");
    // A deleted part is gone everywhere and its number is made again.
    server->DeletePart(b);
    EXPECT_FALSE(server->PartExists(b));
    EXPECT_FALSE(server->InsertPartAfter(joined, b));
    TValue out;
    EXPECT_FALSE(server->GetDataForPart(b, &out));
    EXPECT_FALSE(server->SetPartStyle(b, body));
    EXPECT_EQ(server->NewPart(0, 0, nullptr, false), b);
    // Element codes of other kinds or numbers name no part.
    EXPECT_FALSE(server->PartExists(0));
    EXPECT_FALSE(server->PartExists((3u << kElementKindShift) | 1));
    EXPECT_FALSE(server->PartExists((kSmallTextPartKind << kElementKindShift) | 99));
    server->SuspendUpdates();
    server->SuspendUpdates();
    server->ResumeUpdates();
    EXPECT_EQ(server->UpdateSuspension(), 1);
    server->ResumeUpdates();
    server->ResumeUpdates();
    EXPECT_EQ(server->UpdateSuspension(), 0);
}

// The face the calculation engine sees: parts made in a style, appended, copied and deleted,
// and the owner's notifications held while the engine builds them.
TEST_F(SmallTextTest, TheRichTextServerFaceBuildsPartsOfStyledRuns) {
    IRichTextServer* face = server;
    EXPECT_EQ(face->ServerObject(), server);
    const uint32_t bold = face->NewRichPart(u"bold", emphasis);
    // Style 0: the text's default character style.
    const uint32_t plain = face->NewRichPart(u" text", 0);
    const uint32_t result = face->NewRichPart(u"", body);
    EXPECT_EQ(face->RichPartRuns(result), TRuns{}) << "an empty part has no runs";
    face->AppendRichPart(result, bold);
    face->AppendRichPart(result, plain);
    face->AppendRichPart(result, result); // a part may follow itself
    EXPECT_EQ(
        face->RichPartRuns(result),
        (TRuns{{u"bold", emphasis}, {u" text", body}, {u"bold", emphasis}, {u" text", body}}));
    EXPECT_EQ(face->RichPartText(result), u"bold textbold text");
    const uint32_t copy = face->CopyRichPart(result);
    EXPECT_NE(copy, result);
    EXPECT_EQ(face->RichPartRuns(copy), face->RichPartRuns(result));
    EXPECT_EQ(face->CopyRichPart(0), 0u) << "no such part";
    face->DeleteRichPart(bold);
    face->DeleteRichPart(plain);
    EXPECT_FALSE(server->PartExists(bold));
    EXPECT_EQ(server->PartCount(), 2);
    face->HoldRichNotifications(true);
    EXPECT_EQ(server->UpdateSuspension(), 1);
    face->HoldRichNotifications(false);
    EXPECT_EQ(server->UpdateSuspension(), 0);
}

TEST_F(SmallTextTest, ARichTextValueOwnsItsPartAndCopiesIt) {
    const uint32_t part = server->NewPart(0, 0, nullptr, false);
    SetText(part, u"rich");
    {
        TValue value;
        SetRichTextValue(&value, server, part);
        EXPECT_EQ(value.Type(), kTypeRichText);
        // Converted to a string, it gives its part's text.
        TempRef<CStr> text(value.AcquireStr());
        ASSERT_NE(text.Get(), nullptr);
        EXPECT_EQ(text->ToUTF16(), u"rich");
        TValue copy(value);
        IRichTextServer* holder = nullptr;
        uint32_t copyPart = 0;
        ASSERT_TRUE(RichTextOf(&copy, &holder, &copyPart));
        EXPECT_NE(copyPart, part);
        EXPECT_EQ(server->PartCount(), 2);
    }
    EXPECT_EQ(server->PartCount(), 0);
    TValue plain(kTypeInt32, 5);
    IRichTextServer* holder = nullptr;
    uint32_t p = 0;
    EXPECT_FALSE(RichTextOf(&plain, &holder, &p));
}

} // namespace

TEST_F(SmallTextTest, AWholePartIsAddressedByItsCode) {
    const uint32_t part = server->NewPart(0, 0, nullptr, false);
    TempRef<TValue> code(server->BuildPartCode(part, 0, -1));
    ASSERT_TRUE(code);
    EXPECT_EQ(code->Type(), kTypeAddressPart);
    EXPECT_EQ(code->payload, uintptr_t{part});
    EXPECT_EQ(server->BuildPartCode(part + 1, 0, -1), nullptr) << "no such part";
    EXPECT_EQ(server->BuildPartCode(0, 0, -1), nullptr);
    EXPECT_EQ(server->BuildPartCode(0, 2, 3), nullptr);
}

// A character range of a part is a selection value of the text that names the part; its
// characters count from the part's start, behind the parts before it.
TEST_F(SmallTextTest, ACharacterRangeOfAPartIsASelectionOfTheText) {
    SetText(server->NewPart(0, 0, nullptr, false), u"xy");
    const uint32_t part = server->NewPart(0, 0, nullptr, false);
    SetText(part, u"abcdefgh");
    const int32_t partStart = 3; // "xy" and its separator
    struct Case {
        int32_t start, length;
        const char16_t* chars;
    };
    for (const Case& c : {Case{2, 3, u"cde"}, Case{0, 0, u""}, Case{0, 8, u"abcdefgh"}}) {
        TempRef<TValue> code(server->BuildPartCode(part, c.start, c.length));
        ASSERT_TRUE(code) << c.start;
        const TTextSelectionRecord* record = TextSelectionRecord(code.Get());
        ASSERT_NE(record, nullptr) << c.start;
        EXPECT_EQ(record->text, server);
        EXPECT_TRUE(record->flags & kSelectionHasPart);
        EXPECT_EQ(record->part, static_cast<int32_t>(part));
        CTextBlockList* blocks = server->TextBlocks();
        const int32_t from = blocks->PosOfTP(record->start);
        const int32_t to = blocks->PosOfTP(record->end);
        EXPECT_EQ(from, partStart + c.start) << c.start;
        EXPECT_EQ(Whole().substr(from, to - from), c.chars) << c.start;
    }
}

namespace {

// An owner that notes what the small text tells it and answers as told.
class CPartOwner final : public CObject {
public:
    struct TCall {
        uint32_t tag;
        uint32_t valueType;
        uintptr_t value;
        uint32_t parameterType;
        uintptr_t parameter;
    };
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override {
        calls.push_back({tag, value ? value->Type() : 0, value ? value->payload : 0,
                         parameter ? parameter->Type() : 0, parameter ? parameter->payload : 0});
        return answer;
    }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool) override {
        asked.push_back(tag);
        if (parameter) return kStatusBadParameter; // the owner is asked without one
        if (out) out->Set(kTypeInt32, uintptr_t{42});
        return 0;
    }
    std::vector<TCall> calls;
    std::vector<uint32_t> asked;
    int32_t answer = 7;
};

TEST_F(SmallTextTest, TheOwnerIsToldAboutPartsWithTheirAddressData) {
    TempRef<CPartOwner> owner(new CPartOwner);
    TempRef<CPartOwner> other(new CPartOwner);
    const uint32_t part = server->NewPart(0, 0, nullptr, false);
    const uint32_t unplaced = server->NewPart(0, 0, nullptr, false);
    EXPECT_EQ(server->NotifyOwner(kSmallTextPartChanged, part), kStatusSmallTextNotNotified)
        << "no owner yet";
    server->SetOwner(owner.Get(), nullptr, 1, nullptr);
    EXPECT_EQ(server->OwnerFlags(), 1);
    EXPECT_EQ(server->NotifyOwner(kSmallTextPartChanged, part), kStatusSmallTextNotNotified)
        << "no address data yet";
    EXPECT_EQ(server->ChangeAddrDataPart(part, 0x20003), 0u);
    EXPECT_TRUE(server->TransferPart(part, 0x20004));
    EXPECT_TRUE(server->TransferPart(0, 5)) << "a missing part is re-homed as a no-op";
    EXPECT_EQ(server->GetAddrDataPart(part), 0x20004u);
    EXPECT_EQ(server->GetAddrDataPart(unplaced), 0u);
    EXPECT_EQ(server->GetAddrDataPart(0), 0u);

    struct {
        uint32_t tag;
        CObject* receiver;
        CPartOwner* told;
        uint32_t valueType;
    } const cases[] = {
        {kSmallTextPartResized, nullptr, owner.Get(), 0},
        {kSmallTextPartStyleChanged, other.Get(), other.Get(), 0},
        {kSmallTextSelectPart, CSmallText::kNotifyOwnerWithTrue, owner.Get(), kTypeBoolean},
    };
    for (const auto& c : cases) {
        c.told->calls.clear();
        EXPECT_EQ(server->NotifyOwner(c.tag, part, c.receiver), 7) << std::hex << c.tag;
        ASSERT_EQ(c.told->calls.size(), 1u);
        const CPartOwner::TCall& call = c.told->calls[0];
        EXPECT_EQ(call.tag, c.tag);
        EXPECT_EQ(call.valueType, c.valueType);
        EXPECT_EQ(call.value, c.valueType == kTypeBoolean ? 1u : 0u);
        EXPECT_EQ(call.parameterType, kTypeAddressPart);
        EXPECT_EQ(call.parameter, 0x20004u);
    }
    // While held, nothing reaches the owner.
    owner->calls.clear();
    server->SuspendUpdates();
    EXPECT_EQ(server->NotifyOwner(kSmallTextPartChanged, part), kStatusSmallTextNotNotified);
    server->ResumeUpdates();
    EXPECT_TRUE(owner->calls.empty());
    owner->answer = -3;
    EXPECT_EQ(server->NotifyOwner(kSmallTextPartChanged, part), -3) << "passed back unchanged";
    server->SetOwner(nullptr, nullptr, 0, nullptr);
}

// A part's own changes inside the owner's hold reach no owner, and the hold ends as it began.
TEST_F(SmallTextTest, PartChangesInsideAHoldReachNoOwner) {
    TempRef<CPartOwner> owner(new CPartOwner);
    const uint32_t part = server->NewPart(0x33, 0, nullptr, false);
    SetText(part, u"ab");
    server->SetPartStyle(part, body);
    server->SetOwner(owner.Get(), nullptr, 0, nullptr);
    owner->calls.clear();
    server->SuspendUpdates();
    const TValue style(kTypeTextStyleReference, uintptr_t(emphasis));
    EXPECT_GE(server->SetPropertyForPart(part, kParaPropCharStyle, &style), 0);
    EXPECT_EQ(server->Runs(part), (TRuns{{u"ab", emphasis}})) << "the part changed";
    const uint32_t made = server->NewPart(0x44, 0, nullptr, false);
    server->DeletePart(made);
    EXPECT_EQ(server->UpdateSuspension(), 1);
    server->ResumeUpdates();
    EXPECT_EQ(server->UpdateSuspension(), 0);
    EXPECT_TRUE(owner->calls.empty());
    server->SetOwner(nullptr, nullptr, 0, nullptr);
}

// Selecting a range of the text announces the first part it overlaps (a caret: touches) to
// the owner as selected; a range outside every part reaches no one.
TEST_F(SmallTextTest, SelectingInAPartAnnouncesItToTheOwner) {
    TempRef<CPartOwner> owner(new CPartOwner);
    server->SetOwner(owner.Get(), nullptr, 0, nullptr);
    SetText(server->NewPart(0x11, 0, nullptr, false), u"ab");
    SetText(server->NewPart(0x22, 0, nullptr, false), u"cdef");
    // "ab" 0..2, its separator, "cdef" 3..7, its separator, the text's end.
    struct Case {
        int32_t from, to;
        int32_t answer;
        uintptr_t told; // the address data the owner is told, 0 for none
    } const cases[] = {
        {4, 6, 7, 0x22},
        {1, 5, 7, 0x11},
        {2, 2, 7, 0x11}, // a caret at a part's end
        {8, 8, kStatusSmallTextNotNotified, 0},
    };
    CTextBlockList* blocks = server->TextBlocks();
    const auto livePointers = [blocks] {
        CTPList* tps = blocks->TPList();
        int32_t live = 0;
        for (int32_t tp = 1; tp <= tps->Count(); ++tp)
            live += tps->IsLiveTP(tp) ? 1 : 0;
        return live;
    };
    for (const Case& c : cases) {
        owner->calls.clear();
        const int32_t from = blocks->NewTPAt(c.from, 0), to = blocks->NewTPAt(c.to, 0);
        TempRef<TValue> value(new TValue);
        server->RangeValueOf({from, to, 0}, value.Get());
        blocks->FreeTP(from);
        blocks->FreeTP(to);
        TToken token(server, value.Get());
        TMessage select(kMsgSelect, nullptr);
        select.SetElement(kElemDirectObject, &token, true);
        const int32_t before = livePointers();
        EXPECT_EQ(server->SelectPartMsg(&select), c.answer) << c.from << ".." << c.to;
        EXPECT_EQ(livePointers(), before) << "the selected range's pointers are freed";
        if (!c.told) {
            EXPECT_TRUE(owner->calls.empty()) << c.from;
            continue;
        }
        ASSERT_EQ(owner->calls.size(), 1u) << c.from;
        EXPECT_EQ(owner->calls[0].tag, kSmallTextSelectPart);
        EXPECT_EQ(owner->calls[0].valueType, kTypeBoolean);
        EXPECT_EQ(owner->calls[0].parameter, c.told) << c.from;
    }
    // An owner that agrees lets the base go on, and the running thread's next selection
    // starts afresh; a refusing owner leaves the thread's flag alone.
    auto* main = new CMainThread;
    CLoom* loom = new CLoom(main);
    main->Release();
    CUIThread* thread = CUIThread::Current();
    ASSERT_NE(thread, nullptr);
    const int32_t at = blocks->NewTPAt(4, 0);
    TempRef<TValue> value(new TValue);
    server->RangeValueOf({at, at, 0}, value.Get());
    blocks->FreeTP(at);
    TToken token(server, value.Get());
    TMessage select(kMsgSelect, nullptr);
    select.SetElement(kElemDirectObject, &token, true);
    struct Agree {
        int32_t owner, answer;
        bool addsUp;
    } const agrees[] = {{0, kStatusPassToBase, false}, {-3, -3, true}};
    for (const Agree& a : agrees) {
        owner->answer = a.owner;
        thread->SetStateFlag(kUIStateSelectionsAddUp, true);
        EXPECT_EQ(server->SelectPartMsg(&select), a.answer) << a.owner;
        EXPECT_EQ(thread->TestStateFlag(kUIStateSelectionsAddUp), a.addsUp) << a.owner;
    }
    loom->KillThreads();
    loom->Release();
    server->SetOwner(nullptr, nullptr, 0, nullptr);
}

// A style change reaches the owner once for each part that uses a changed style, and only for
// changes since the last notification; a refusing owner ends the walk.
TEST_F(SmallTextTest, TheOwnerHearsOfStyleChangesInItsParts) {
    TempRef<CPartOwner> owner(new CPartOwner);
    server->SetOwner(owner.Get(), nullptr, 0, nullptr);
    const uint32_t plain = server->NewPart(0x11, 0, nullptr, false);
    SetText(plain, u"ab");
    server->SetPartStyle(plain, body);
    const uint32_t marked = server->NewPart(0x22, 0, nullptr, false);
    SetText(marked, u"cd");
    server->SetPartStyle(marked, emphasis);
    EXPECT_EQ(server->StyleChangeNoti(kCCharStyleClassTag), 0); // takes the document's seed
    owner->calls.clear();
    EXPECT_EQ(server->StyleChangeNoti(kCCharStyleClassTag), 0);
    EXPECT_TRUE(owner->calls.empty()) << "nothing changed since";
    const auto styleOf = [&](int16_t index) {
        return dynamic_cast<CStyle*>(place->sheet->StyleAt(index, kCCharStyleClassTag));
    };
    ASSERT_NE(styleOf(emphasis), nullptr);
    styleOf(emphasis)->TriggerDocuStyleChanged();
    EXPECT_EQ(server->StyleChangeNoti(kCCharStyleClassTag), 0);
    ASSERT_EQ(owner->calls.size(), 1u);
    EXPECT_EQ(owner->calls[0].tag, kSmallTextPartStyleChanged);
    EXPECT_EQ(owner->calls[0].parameter, 0x22u);
    owner->calls.clear();
    EXPECT_EQ(server->StyleChangeNoti(0x12345678), kStatusPassToBase) << "another kind";
    // Held: nothing is told now, the change is told with the next notification.
    styleOf(emphasis)->TriggerDocuStyleChanged();
    server->SuspendUpdates();
    EXPECT_EQ(server->StyleChangeNoti(kCCharStyleClassTag), 0);
    server->ResumeUpdates();
    EXPECT_TRUE(owner->calls.empty());
    EXPECT_EQ(server->StyleChangeNoti(kCCharStyleClassTag), 0);
    ASSERT_EQ(owner->calls.size(), 1u);
    EXPECT_EQ(owner->calls[0].parameter, 0x22u);
    owner->calls.clear();
    // Both styles changed, and the owner refuses the first it hears of.
    styleOf(body)->TriggerDocuStyleChanged();
    styleOf(emphasis)->TriggerDocuStyleChanged();
    owner->answer = kStatusRefused;
    EXPECT_EQ(server->StyleChangeNoti(kCCharStyleClassTag), 0);
    ASSERT_EQ(owner->calls.size(), 1u);
    EXPECT_EQ(owner->calls[0].parameter, 0x11u);
    server->SetOwner(nullptr, nullptr, 0, nullptr);
}

TEST_F(SmallTextTest, AnyOtherPropertyOfAPartIsTheTextsOwnOverItsCharacters) {
    const uint32_t part = server->NewPart(0, 0, nullptr, true);
    SetText(part, u"ab");
    TempRef<TValue> code(server->BuildPartCode(part, 0, server->NumberOfChars(part)));
    const TValue right(kTypeEnumeration, uintptr_t{kTabCodeRight});
    ASSERT_EQ(server->SetProperty(kParaPropAlignment, &right, code.Get()), kStatusFlagChanged);
    TValue out;
    EXPECT_EQ(server->GetPropertyForPart(part, kParaPropAlignment, &out), 0);
    EXPECT_EQ(out.GetEnumeration(), static_cast<int32_t>(kTabCodeRight));
    EXPECT_EQ(server->GetPropertyForPart(0, kParaPropAlignment, &out), kStatusSmallTextNoPart);
}

TEST_F(SmallTextTest, AVerticalPartIsAPropertyOfThePart) {
    const uint32_t part = server->NewPart(0, 0, nullptr, false);
    const TValue yes(kTypeBoolean, 1);
    const TValue no(kTypeBoolean, 0);
    EXPECT_EQ(server->SetPropertyForPart(0, kPropPartVertical, &yes), kStatusSmallTextNoPart);
    EXPECT_EQ(server->SetPropertyForPart(part, kPropPartVertical, &yes), kStatusFlagChanged);
    EXPECT_EQ(server->SetPropertyForPart(part, kPropPartVertical, &yes), 0) << "already vertical";
    TValue out;
    EXPECT_EQ(server->GetPropertyForPart(part, kPropPartVertical, &out), 0);
    EXPECT_EQ(out.Type(), kTypeBoolean);
    EXPECT_TRUE(out.GetBoolean());
    EXPECT_EQ(server->PartFlags(part), kPartVertical);
    EXPECT_EQ(server->GetPropertyForPart(0, kPropPartVertical, &out), kStatusSmallTextNoPart);
    // A copy stays vertical and belongs nowhere until its owner says.
    server->ChangeAddrDataPart(part, 9);
    const uint32_t copy = server->ClonePart(part);
    EXPECT_EQ(server->PartFlags(copy), kPartVertical);
    EXPECT_EQ(server->GetAddrDataPart(copy), 0u);
    EXPECT_EQ(server->SetPropertyForPart(part, kPropPartVertical, &no), kStatusFlagChanged);
    EXPECT_EQ(server->PartFlags(part), 0);
}

// A copied part keeps its text, the area it is laid out in and its flags, with those the
// caller adds.
TEST_F(SmallTextTest, ACopiedPartKeepsItsTextAreaAndFlags) {
    const TRect area(0, 0, 40 * 0x10000, 0);
    struct Case {
        const char* what;
        const TRect* area;
        uint16_t flags, added;
        TPoint size;
    } const cases[] = {
        {"bounded width", &area, kPartRealWhiteSpace, 0, {40 * 0x10000, kSmallTextUnbounded}},
        {"no area", nullptr, 0, kPartVertical, {kSmallTextUnbounded, kSmallTextUnbounded}},
    };
    for (const Case& c : cases) {
        const uint32_t part = server->NewPart(0, c.flags, c.area, false);
        SetText(part, u"copied");
        const uint32_t copy = server->ClonePartFrom(*server, part, c.added);
        ASSERT_NE(copy, 0u) << c.what;
        EXPECT_EQ(server->Text(copy), u"copied") << c.what;
        EXPECT_EQ(server->PartFlags(copy), c.flags | c.added) << c.what;
        TPoint size;
        server->CalcAreaSize(copy, &size);
        EXPECT_EQ(size.x, c.size.x) << c.what;
        EXPECT_EQ(size.y, c.size.y) << c.what;
    }
    EXPECT_EQ(server->ClonePartFrom(*server, 0, 0), 0u);
}

// A part copied into another small text takes its markers and hyperlinks along, at the same
// places of its text; a hidden part's copy is hidden with its markers kept aside.
TEST_F(SmallTextTest, ACopiedPartBringsItsMarkersAndLinksIntoAnotherText) {
    RClusterItem otherItem;
    CSmallText* other = CSmallText::NewInCluster(place->Text(), &otherItem);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->MivoDocument(), nullptr) << "the piece goes through the document's clone";
    // The elements of a list inside a part, as offsets from the part's start.
    const auto spans = [](CSmallText* text, CCalculatedText* list, uint32_t part) {
        std::vector<std::pair<int32_t, int32_t>> found;
        TTextElemRecord record;
        if (!list || !text->Partitions()->GetTextElem(part, &record)) return found;
        CTextBlockList* blocks = text->TextBlocks();
        const int32_t first = blocks->PosOfTP(record.head.range.start);
        const int32_t last = blocks->PosOfTP(record.head.range.end);
        TTextElemIter it(list);
        TTextElemRecord element;
        while (it.NextValid(&element)) {
            const int32_t a = blocks->PosOfTP(element.head.range.start);
            const int32_t b = blocks->PosOfTP(element.head.range.end);
            if (a >= first && b <= last) found.push_back({a - first, b - first});
        }
        return found;
    };
    const auto range = [this](uint32_t part, int32_t from, int32_t to) {
        TTextElemRecord record;
        server->Partitions()->GetTextElem(part, &record);
        CTextBlockList* blocks = server->TextBlocks();
        const int32_t at = blocks->PosOfTP(record.head.range.start);
        return TTextRange{blocks->NewTPAt(at + from, kTPTemporary),
                          blocks->NewTPAt(at + to, kTPTemporary), 0};
    };
    using TSpans = std::vector<std::pair<int32_t, int32_t>>;
    // The formula service moves each copied formula to its new element.
    auto* service = new word_testing::CFakeCalculator;
    CMivoService::RegisterService(service, kServiceCalculator);
    for (const bool hidden : {false, true}) {
        other->NewPart(0, 0, nullptr, false); // the copy is not the other text's first part
        const uint32_t part = server->NewPart(0, 0, nullptr, false);
        SetText(part, u"see the link here");
        ASSERT_NE(server->NewHyperlinkElement(range(part, 8, 12)), 0u);
        CFormulas* formulas = server->Formulas(true);
        const TTextRange over = range(part, 4, 7);
        const auto formula = static_cast<uint32_t>(formulas->CreateTextElem(&over, 0));
        ASSERT_NE(formula, 0u);
        TTextElemRecord stored;
        formulas->GetTextElem(formula, &stored);
        stored.SetData<int32_t>(kFormulaNumberAt, 5);
        formulas->PrepareForPassiveStorage(&stored);
        formulas->ReplaceTextElem(formula, &stored);
        service->transfers.clear();
        server->CreateINDEXEntry(range(part, 0, 3), 0, 0);
        ASSERT_EQ(spans(server, server->TextMarkers(false), part), (TSpans{{0, 3}}));
        if (hidden) server->ShowHidePart(part, false);
        const uint32_t copy = other->ClonePartFrom(*server, part);
        ASSERT_NE(copy, 0u) << hidden;
        EXPECT_EQ(other->Text(copy), u"see the link here") << hidden;
        EXPECT_EQ(spans(other, other->HyperLinks(false), copy), (TSpans{{8, 12}})) << hidden;
        // The copy's formula element lies over the same characters, without a number until
        // the service gives it one; the service was asked to move the formula there.
        EXPECT_EQ(spans(other, other->Formulas(false), copy), (TSpans{{4, 7}})) << hidden;
        ASSERT_EQ(service->transfers.size(), 1u) << hidden;
        const auto& moved = service->transfers[0];
        EXPECT_EQ(moved.from, TAddress(server, formula));
        EXPECT_EQ(moved.to.Object(), other);
        EXPECT_EQ(moved.flags, 0x1000);
        TTextElemRecord made;
        ASSERT_TRUE(other->Formulas(false)->GetTextElem(moved.to.Part(), &made));
        EXPECT_TRUE(made.head.Valid());
        EXPECT_EQ(made.Data<int32_t>(kFormulaNumberAt), 0);
        EXPECT_EQ((other->PartFlags(copy) & kPartHidden) != 0, hidden);
        if (!hidden) {
            EXPECT_EQ(spans(other, other->TextMarkers(false), copy), (TSpans{{0, 3}}));
        } else {
            EXPECT_TRUE(spans(other, other->TextMarkers(false), copy).empty())
                << "a hidden copy keeps its markers aside";
            EXPECT_EQ(spans(other, other->HiddenMarkers(), copy), (TSpans{{0, 3}}));
            EXPECT_TRUE(server->PartFlags(part) & kPartHidden) << "the source is hidden again";
            EXPECT_EQ(spans(server, server->HiddenMarkers(), part), (TSpans{{0, 3}}));
        }
        EXPECT_EQ(other->UpdateSuspension(), 0) << "the hold is released";
    }
    CMivoService::RegisterService(nullptr, kServiceCalculator);
    service->Release();
    other = nullptr;
    otherItem = RClusterItem();
}

// A part changed with the quiet flag marks its document only quietly dirty, and the text's
// quiet-change flag is as it was afterwards (also after a character property).
TEST_F(SmallTextTest, AQuietPartChangeLeavesTheChangeCountAlone) {
    auto* document = dynamic_cast<CDocument*>(server->Document());
    ASSERT_NE(document, nullptr);
    const uint32_t part = server->NewPart(0, 0, nullptr, false);
    SetText(part, u"abc");
    TempRef<CStr> string(new CStr(u"xyz"));
    TValue text;
    text.Set(string.Get(), kCStrClassTag);
    struct Case {
        uint16_t flags;
        int16_t style;
        bool counted;
    } const cases[] = {{kPartQuietChange, emphasis, false}, {0, body, true}};
    for (const Case& c : cases) {
        const int32_t before = document->ChangeCount();
        ASSERT_TRUE(server->SetDataForPart(part, c.flags, &text));
        EXPECT_EQ(document->ChangeCount() != before, c.counted) << c.flags;
        EXPECT_EQ(server->TextFlags() & kTextFlagNitDirty, 0u);
        const TValue style(kTypeTextStyleRef, static_cast<uint32_t>(c.style));
        EXPECT_EQ(server->SetPropertyForPart(part, kPropApplyCharStyle, c.flags, &style),
                  kStatusFlagChanged);
        EXPECT_EQ(server->TextFlags() & kTextFlagNitDirty, 0u) << "property " << c.flags;
    }
    EXPECT_EQ(server->Text(part), u"xyz");
}

TEST_F(SmallTextTest, AHiddenPartIsShownAgainByItsFlag) {
    const uint32_t part = server->NewPart(0, kPartVertical, nullptr, false);
    struct Case {
        uint32_t part;
        bool show;
        uint16_t flags;
    } const cases[] = {
        {part, true, kPartVertical},                // not hidden: nothing to show
        {part, false, kPartVertical | kPartHidden}, // hidden
        {part, false, kPartVertical | kPartHidden}, // already hidden
        {part, true, kPartVertical},
        {0, false, kPartVertical}, // no part: nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(server->ShowHidePart(c.part, c.show), 0);
        EXPECT_EQ(server->PartFlags(part), c.flags) << c.part << " " << c.show;
    }
}

TEST_F(SmallTextTest, SpecialWhiteSpaceTurnsBetweenItsRealAndPrivateForms) {
    const uint32_t part = server->NewPart(0, 0, nullptr, false);
    SetText(part, u"a\tb\vc\rd\uE830e");
    server->ConvertSpecWhite(part, true);
    const std::u16string once = server->Text(part);
    EXPECT_EQ(once, u"a\uE830b\uE831c\uE832d\uE830e");
    EXPECT_EQ(server->PartFlags(part) & kPartRealWhiteSpace, 0);
    server->ConvertSpecWhite(part, true);
    EXPECT_EQ(server->Text(part), once) << "a second turn changes nothing";
    server->ConvertSpecWhite(part, false);
    EXPECT_EQ(server->Text(part), u"a\tb\vc\rd\te");
    EXPECT_EQ(server->PartFlags(part) & kPartRealWhiteSpace, kPartRealWhiteSpace);
    server->ConvertSpecWhite(part, false);
    EXPECT_EQ(server->Text(part), u"a\tb\vc\rd\te");
    server->ConvertSpecWhite(0, true); // a missing part: nothing
}

} // namespace

// The small text's own properties: tags no small text answers are refused, two are the
// owner's, and a change made through a part's code reaches the owner as a change of that part.
TEST_F(SmallTextTest, TheTextsOwnPropertiesAreRefusedAnsweredByTheOwnerOrToldToIt) {
    TempRef<CPartOwner> owner(new CPartOwner);
    const uint32_t part = server->NewPart(0x30001, 0, nullptr, true);
    SetText(part, u"ab");
    TValue out;
    const TValue right(kTypeEnumeration, uintptr_t{kTabCodeRight});
    for (uint32_t tag : kSmallTextRefusedTags) {
        EXPECT_EQ(server->GetProperty(tag, &out, nullptr, false), kStatusRefused)
            << std::hex << tag;
        EXPECT_EQ(server->SetProperty(tag, &right, nullptr), kStatusRefused) << std::hex << tag;
    }
    constexpr uint32_t kOwnerAnswered[] = {0x145481B, 0x145492A};
    for (uint32_t tag : kOwnerAnswered) {
        out.Dispose();
        server->GetProperty(tag, &out, nullptr, false);
        EXPECT_NE(out.payload, 42u) << "no owner to answer";
    }
    server->SetOwner(owner.Get(), nullptr, 0, nullptr);
    TempRef<TValue> whole(server->BuildPartCode(part, 0, -1));
    for (uint32_t tag : kOwnerAnswered) {
        out.Dispose();
        EXPECT_EQ(server->GetProperty(tag, &out, whole.Get(), false), 0) << std::hex << tag;
        EXPECT_EQ(out.payload, 42u);
    }
    EXPECT_EQ(owner->asked, (std::vector<uint32_t>{0x145481B, 0x145492A}));

    // A change through the whole part's code: its measures go and the owner hears of it.
    TSmallTextMetrics first;
    server->SmallTextMetrics(part, &first, 0, 0, false);
    owner->calls.clear();
    ASSERT_EQ(server->SetProperty(kParaPropAlignment, &right, whole.Get()), kStatusFlagChanged);
    // The word text's own broadcast of a property change tells it as flagged; the text then
    // tells it as a change of the part.
    ASSERT_FALSE(owner->calls.empty());
    EXPECT_EQ(owner->calls.back().tag, kSmallTextPartChanged);
    EXPECT_EQ(owner->calls.back().parameter, 0x30001u);
    EXPECT_EQ(
        std::count_if(owner->calls.begin(), owner->calls.end(),
                      [](const CPartOwner::TCall& c) { return c.tag == kSmallTextPartChanged; }),
        1);
    // A refused setting tells no one.
    owner->calls.clear();
    EXPECT_EQ(server->SetProperty(kSmallTextRefusedTags[0], &right, whole.Get()), kStatusRefused);
    EXPECT_TRUE(owner->calls.empty());
    server->SetOwner(nullptr, nullptr, 0, nullptr);
}

TEST_F(SmallTextTest, APartsTextIsAPropertyOfThePartCutToItsLongestAnswer) {
    const uint32_t shortPart = server->NewPart(0, 0, nullptr, false);
    const uint32_t longPart = server->NewPart(0, 0, nullptr, false);
    const uint32_t empty = server->NewPart(0, 0, nullptr, false);
    SetText(shortPart, u"two words");
    const std::u16string many(1500, u'x');
    SetText(longPart, many.c_str());
    struct {
        uint32_t part;
        int32_t status;
        std::u16string text;
    } const cases[] = {
        {shortPart, 0, u"two words"},
        {longPart, 0, std::u16string(1024, u'x')},
        {empty, kStatusSmallTextNoPart, u""},
        {0, kStatusSmallTextNoPart, u""},
    };
    for (const auto& c : cases) {
        TValue out;
        ASSERT_EQ(server->GetPropertyForPart(c.part, kPropSelText, &out), c.status);
        if (c.status != 0) continue;
        ASSERT_EQ(out.Type(), kCStrClassTag);
        const auto* text = static_cast<CStr*>(reinterpret_cast<CObject*>(out.payload));
        ASSERT_NE(text, nullptr);
        std::u16string got(2048, u'\0');
        text->Get(got.data(), static_cast<int32_t>(got.size() * sizeof(char16_t)));
        got.resize(got.find(u'\0'));
        EXPECT_EQ(got, c.text);
    }
    EXPECT_EQ(server->GetPropertyForPart(shortPart, kPropSelText, nullptr), kStatusSmallTextNoPart);
}

// Editing works on the part that holds the selection, with its separator; a selection across
// parts gets an empty context at its start.
TEST_F(SmallTextTest, TheEditingContextOfASelectionIsItsPart) {
    const uint32_t first = server->NewPart(0, 0, nullptr, false);
    const uint32_t second = server->NewPart(0, 0, nullptr, false);
    SetText(first, u"abc");
    SetText(second, u"defg");
    CTextBlockList* blocks = server->TextBlocks();
    struct {
        int32_t from, to;
        int32_t start, end;
    } const cases[] = {
        {5, 6, 4, 8}, // inside the second part
        {4, 4, 4, 8}, // a caret at its start
        {8, 9, 4, 8}, // its separator
        {1, 3, 0, 3}, // inside the first
        {2, 6, 2, 2}, // across both
    };
    for (const auto& c : cases) {
        TSimpleTextSelection given;
        given.start = blocks->NewTPAt(c.from, 0);
        given.end = blocks->NewTPAt(c.to, 0);
        TSimpleTextSelection context;
        server->SmartContext(&context, &given);
        EXPECT_EQ(blocks->PosOfTP(context.start), c.start) << c.from << ".." << c.to;
        EXPECT_EQ(blocks->PosOfTP(context.end), c.end) << c.from << ".." << c.to;
        for (int32_t tp : {given.start, given.end, context.start, context.end})
            blocks->TPList()->DisposeTP(tp);
    }
}

TEST_F(SmallTextTest, APartsStylesListTheirCharacterAndParagraphStyles) {
    const uint32_t styled = server->NewPart(0, 0, nullptr, true);
    SetText(styled, u"plain");
    const char16_t more[] = u" loud";
    server->Concat(styled, more, 5, emphasis);
    TStyleIndexList chars, paras;
    server->GetStyleIndexes(styled, &chars, &paras);
    EXPECT_NE(std::find(chars.indexes.begin(), chars.indexes.end(), emphasis), chars.indexes.end());
    EXPECT_NE(std::find(chars.indexes.begin(), chars.indexes.end(), body), chars.indexes.end())
        << "the paragraph style's own character style";
    TTextElemRecord record;
    ASSERT_TRUE(server->Partitions()->GetTextElem(styled, &record));
    TFoundRun run;
    server->StyleRuns()->FindRun(record.head.range.start, &run);
    ASSERT_NE(run.para, nullptr);
    EXPECT_EQ(paras.indexes, (std::vector<int16_t>{static_cast<int16_t>(run.para->Index())}));
    // Either list may be left out; a missing part lists nothing.
    TStyleIndexList alone;
    server->GetStyleIndexes(styled, nullptr, &alone);
    EXPECT_EQ(alone.indexes, paras.indexes);
    TStyleIndexList none;
    server->GetStyleIndexes(0, &none, &none);
    EXPECT_TRUE(none.indexes.empty());
}

// The part list is copied only with its text, whole or as a piece.
TEST_F(SmallTextTest, ThePartListRefusesCopiesOfOtherPurposes) {
    server->NewPart(0, 0, nullptr, false);
    TClonePB pb;
    pb.value1 = kClonePurposeAddress;
    try {
        server->Partitions()->Clone(&pb);
        ADD_FAILURE() << "an address copy of the parts alone";
    } catch (CException* e) {
        auto* error = dynamic_cast<CErrorException*>(e);
        EXPECT_EQ(error ? error->ErrorCode() : 0, kStatusCloneRequestRefused);
        e->Release();
    }
}

// What the owner's token-accessor call was asked, and the call itself.
struct TAskedContainer {
    uint32_t addressData = 0;
    int32_t request = -1;
    uint32_t partType = 0;
    uintptr_t part = 0;
};
std::vector<TAskedContainer> sAskedContainers;
int32_t OwnerContainer(CObject* owner, uint32_t addressData, int32_t request, void* params) {
    auto* p = static_cast<TTokContainerParams*>(params);
    sAskedContainers.push_back({addressData, request, p->partCode ? p->partCode->Type() : 0,
                                p->partCode ? p->partCode->payload : 0});
    p->result->SetToken(owner, nullptr);
    return 5;
}

// The container of text inside a part is the owner's to give, asked by the part's address.
TEST_F(SmallTextTest, TheContainerOfAPartsTextIsAskedOfTheOwner) {
    TempRef<CPartOwner> owner(new CPartOwner);
    server->NewPart(0x111, 0, nullptr, false);
    const uint32_t part = server->NewPart(0x222, 0, nullptr, false);
    SetText(part, u"inner");
    TempRef<TValue> range(server->BuildPartCode(part, 1, 2));
    auto ask = [&](TToken* result) {
        TTokContainerParams params{range.Get(), result};
        const int32_t answer = server->TokenAccessor(kTokRequestContainer, &params);
        EXPECT_EQ(params.partCode, range.Get()) << "the caller's part code is put back";
        return answer;
    };
    // Without an owner's call the word text's answer stands: the text itself.
    server->SetOwner(owner.Get(), nullptr, 0, nullptr);
    TToken plain;
    EXPECT_EQ(ask(&plain), 0);
    EXPECT_EQ(plain.Object(), server);
    server->SetOwner(owner.Get(), nullptr, 0, &OwnerContainer);
    TToken told;
    EXPECT_EQ(ask(&told), 5);
    EXPECT_EQ(told.Object(), owner.Get());
    ASSERT_EQ(sAskedContainers.size(), 1u);
    EXPECT_EQ(sAskedContainers[0].addressData, 0x222u);
    EXPECT_EQ(sAskedContainers[0].request, kTokRequestContainer);
    EXPECT_EQ(sAskedContainers[0].partType, kTypeAddressPart);
    EXPECT_EQ(sAskedContainers[0].part, 0x222u);
    // The container of a part's whole code is the word text's (its document).
    TempRef<TValue> whole(server->BuildPartCode(part, 0, -1));
    TToken document;
    TTokContainerParams params{whole.Get(), &document};
    EXPECT_EQ(server->TokenAccessor(kTokRequestContainer, &params), 0);
    EXPECT_NE(document.Object(), owner.Get());
    EXPECT_EQ(sAskedContainers.size(), 1u);
    sAskedContainers.clear();
    server->SetOwner(nullptr, nullptr, 0, nullptr);
}

// An owner that names its parts, gives the page of a container's part and wants to hear of
// the text's names.
class CNamingOwner final : public CObject, public ISmallTextOwner {
public:
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_ISmallTextOwner) {
            AddRef();
            return static_cast<ISmallTextOwner*>(this);
        }
        return CObject::AcquireInterface(iid);
    }
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }
    void SmallTextNamesChanging(ICObject* text) override { offered.push_back(text->BaseObject()); }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool) override {
        if (tag == kPropNameRangeText && parameter && parameter->payload == 0x77) {
            TempRef<CStr> name(new CStr(u"B2"));
            out->Set(name.Get(), kCStrClassTag);
            return 0;
        }
        if (tag == kPropPageOfPart && out) {
            out->Set(kTypeInt32, static_cast<uintptr_t>(page));
            return 0;
        }
        return kStatusRefused;
    }
    std::vector<CObject*> offered;
    int32_t page = 7;
};

struct TAskedIterator {
    uint32_t part;
    int32_t flags;
};
std::vector<TAskedIterator> sAskedIterators;
// The owner's containers of a part: one container, a token of the owner itself.
void* OwnerContainers(CObject* owner, uint32_t part, TToken* partToken, int32_t flags) {
    sAskedIterators.push_back({part, flags});
    if (partToken) partToken->SetToken(owner, nullptr);
    return nullptr;
}

// The containers of the text's parts are the owner's: asked with the part that holds the
// token, or with part 0 when the owner takes the whole text.
TEST_F(SmallTextTest, TheContainersOfAPartAreTheOwners) {
    TempRef<CNamingOwner> owner(new CNamingOwner);
    TToken token;
    const uint32_t part = TokenInAPart(&token);
    TToken single;
    EXPECT_EQ(server->GetContainersIterator(&token, &single, 0), nullptr);
    EXPECT_TRUE(sAskedIterators.empty()) << "no owner";
    struct {
        uint16_t ownerFlags;
        const TToken* filter;
        bool asked;
        uint32_t part;
    } const cases[] = {
        {0, &token, true, part},
        {0, nullptr, false, 0}, // no token names a part
        {kSmallTextOwnerWholeText, &token, true, 0},
        {kSmallTextOwnerWholeText, nullptr, true, 0},
    };
    for (const auto& c : cases) {
        server->SetOwner(owner.Get(), &OwnerContainers, c.ownerFlags, nullptr);
        sAskedIterators.clear();
        TToken got;
        EXPECT_EQ(server->GetContainersIterator(c.filter, &got, 3), nullptr);
        ASSERT_EQ(sAskedIterators.size(), c.asked ? 1u : 0u);
        if (!c.asked) continue;
        EXPECT_EQ(sAskedIterators[0].part, c.part);
        EXPECT_EQ(sAskedIterators[0].flags, 3);
        EXPECT_EQ(got.Object(), owner.Get());
    }
    sAskedIterators.clear();
    server->SetOwner(nullptr, nullptr, 0, nullptr);
}

// An owner component without a containers call is asked as a component, for the part.
class CHostingOwner final : public CMivoComponent {
public:
    explicit CHostingOwner(const CObject* parent) : CMivoComponent(parent, nullptr, 0, 0) {}
    CStr* CreateDefaultName() override { return nullptr; }
    TIterator* GetContainersIteratorForSmallText(int32_t part, TToken* single, int flags) override {
        sAskedIterators.push_back({static_cast<uint32_t>(part), flags});
        if (single) single->SetToken(this, nullptr);
        return nullptr;
    }
};

TEST_F(SmallTextTest, AnOwnerWithoutACallGivesThePartsContainersAsAComponent) {
    TempRef<CHostingOwner> owner(new CHostingOwner(place->Text()));
    TToken token;
    const uint32_t part = TokenInAPart(&token);
    sAskedIterators.clear();
    for (const uint16_t flags : {uint16_t{0}, kSmallTextOwnerWholeText}) {
        server->SetOwner(owner.Get(), nullptr, flags, nullptr);
        TToken got;
        EXPECT_EQ(server->GetContainersIterator(&token, &got, 3), nullptr);
        EXPECT_EQ(got.Object(), owner.Get()) << flags;
    }
    ASSERT_EQ(sAskedIterators.size(), 2u);
    EXPECT_EQ(sAskedIterators[0].part, part);
    EXPECT_EQ(sAskedIterators[0].flags, 3);
    EXPECT_EQ(sAskedIterators[1].part, 0u) << "the owner takes the whole text";
    // An owner that is no component has nothing to say.
    TempRef<CNamingOwner> plain(new CNamingOwner);
    server->SetOwner(plain.Get(), nullptr, 0, nullptr);
    TToken none;
    EXPECT_EQ(server->GetContainersIterator(&token, &none, 3), nullptr);
    EXPECT_EQ(none.Object(), nullptr);
    sAskedIterators.clear();
    server->SetOwner(nullptr, nullptr, 0, nullptr);
}

// A whole copy of a small text holds every part under its own number, with its text, runs,
// address data, flags, area and hidden markers, and is a text of its own.
TEST_F(SmallTextTest, AWholeCopyKeepsEveryPartUnderItsNumber) {
    const TRect area(0, 0, 40 * 0x10000, 12 * 0x10000);
    const uint32_t first = server->NewPart(0x11, 0, &area, false);
    SetText(first, u"first");
    server->SetPartStyle(first, emphasis);
    const uint32_t gone = server->NewPart(0x12, 0, nullptr, false);
    const uint32_t hidden = server->NewPart(0x13, kPartVertical, nullptr, false);
    SetText(hidden, u"kept aside");
    server->DeletePart(gone); // its number stays free
    {
        TTextElemRecord record;
        server->Partitions()->GetTextElem(hidden, &record);
        CTextBlockList* blocks = server->TextBlocks();
        const int32_t at = blocks->PosOfTP(record.head.range.start);
        server->CreateINDEXEntry(
            TTextRange{blocks->NewTPAt(at, kTPTemporary), blocks->NewTPAt(at + 4, kTPTemporary), 0},
            0, 0);
    }
    server->ShowHidePart(hidden, false);
    ASSERT_NE(server->HiddenMarkers(), nullptr);
    const std::u16string whole = Whole();

    // Both roads: a copy the clone makes in the destination's store, and one it is given.
    for (const bool given : {false, true}) {
        SCOPED_TRACE(given);
        RClusterItem givenItem;
        TClonePB pb;
        pb.destination = place->Text();
        if (given) {
            // As a document makes one for a copy: its making holds a use of its cluster, which
            // the copy gives back when it enters the document's components.
            pb.result = CSmallText::NewInCluster(place->Text(), &givenItem);
            givenItem.Item().Record()->ChangeUseCount(true);
        }
        CObject* made = server->Clone(&pb);
        ASSERT_TRUE(CObject::IsA(made, kCSmallTextClassTag));
        auto* copy = static_cast<CSmallText*>(made);
        ASSERT_NE(copy, server);
        EXPECT_NE(copy->TextBlocks(), server->TextBlocks());
        EXPECT_EQ(copy->TextBlocks()->Text(), whole);
        EXPECT_EQ(copy->PartCount(), server->PartCount());
        EXPECT_EQ(copy->Partitions()->Owner(), copy);
        EXPECT_FALSE(copy->PartExists(gone));
        for (const uint32_t part : {first, hidden}) {
            EXPECT_EQ(copy->Text(part), server->Text(part));
            EXPECT_EQ(copy->GetAddrDataPart(part), server->GetAddrDataPart(part));
            EXPECT_EQ(copy->PartFlags(part), server->PartFlags(part));
            TPoint a, b;
            copy->CalcAreaSize(part, &a);
            server->CalcAreaSize(part, &b);
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.y, b.y);
        }
        EXPECT_EQ(copy->Runs(first).front().style, emphasis);
        ASSERT_NE(copy->HiddenMarkers(), nullptr);
        EXPECT_NE(copy->HiddenMarkers(), server->HiddenMarkers());
        EXPECT_EQ(copy->HiddenMarkers()->ValidCount(), 1);
        // Showing the copy's part brings its marker back in the copy alone.
        copy->ShowHidePart(hidden, true);
        EXPECT_EQ(copy->HiddenMarkers(), nullptr);
        EXPECT_NE(server->HiddenMarkers(), nullptr);
        // The copy is edited on its own.
        copy->Concat(first, u"!", 1, 0);
        EXPECT_EQ(copy->Text(first), u"first!");
        EXPECT_EQ(server->Text(first), u"first");
        const uint32_t added = copy->NewPart(0x14, 0, nullptr, false);
        EXPECT_EQ(added, gone) << "the free number is the copy's next";
        if (!given) made->Release();
    }
    // Another purpose is refused.
    TClonePB refused;
    refused.value1 = 0x1490040;
    refused.destination = place->Text();
    EXPECT_ERROR_STATUS(server->Clone(&refused), kStatusCloneRequestRefused);
}

// The headings of the parts are found on the page of the owner that shows them.
TEST_F(SmallTextTest, APartsHeadingsAreOnTheOwnersPage) {
    TempRef<CNamingOwner> owner(new CNamingOwner);
    const uint32_t part = server->NewPart(0x77, 0, nullptr, false);
    SetText(part, u"Title");
    const uint32_t tiny = server->NewPart(0x78, 0, nullptr, false);
    SetText(tiny, u"x");
    server->SetOwner(owner.Get(), &OwnerContainers, 0, nullptr);
    const THeadingLevelCall previous =
        SetHeadingLevelCall([](CWordContents*, int32_t) -> int32_t { return 2; });
    TRecord heading;
    struct TSeen {
        TPagesXREFContext context;
        std::vector<std::pair<int32_t, int32_t>> hits; // number, page
        std::vector<std::u16string> texts;             // the heading handed over with each
    } seen{{kPagesHeadings, {}, &heading}, {}, {}};
    const auto report = [](void* data, int32_t number, const TPages* pages) {
        auto* s = static_cast<TSeen*>(data);
        EXPECT_EQ(pages->first, pages->last);
        s->hits.emplace_back(number, pages->first);
        TempRef<TValue> text(s->context.heading->LookupElement(kElemDirectObject));
        TempRef<CStr> chars(text ? text->AcquireStr() : nullptr);
        s->texts.push_back(chars ? chars->ToUTF16() : u"(none)");
    };
    EXPECT_EQ(server->GetPagesXREF(owner.Get(), report, &seen), 0);
    SetHeadingLevelCall(previous);
    // The one-character part is no heading.
    EXPECT_EQ(seen.hits, (std::vector<std::pair<int32_t, int32_t>>{{2, 7}}));
    EXPECT_EQ(seen.texts, std::vector<std::u16string>{u"Title"});
    // A page owner that shows none of the parts finds nothing.
    TempRef<CNamingOwner> other(new CNamingOwner);
    seen.hits.clear();
    SetHeadingLevelCall([](CWordContents*, int32_t) -> int32_t { return 2; });
    EXPECT_EQ(server->GetPagesXREF(other.Get(), report, &seen), 0);
    SetHeadingLevelCall(previous);
    EXPECT_TRUE(seen.hits.empty());
    sAskedIterators.clear();
    server->SetOwner(nullptr, nullptr, 0, nullptr);
}

// Where a marker lies is told in the part's own positions, with the owner's name of the part.
TEST_F(SmallTextTest, AMarkersPlaceIsToldInItsPartWithTheOwnersName) {
    const uint32_t first = server->NewPart(0x76, 0, nullptr, false);
    SetText(first, u"before");
    const uint32_t part = server->NewPart(0x77, 0, nullptr, false);
    SetText(part, u"marked text");
    TTextElemRecord record;
    server->Partitions()->GetTextElem(part, &record);
    CTextBlockList* blocks = server->TextBlocks();
    const int32_t at = blocks->PosOfTP(record.head.range.start);
    server->CreateINDEXEntry(
        TTextRange{blocks->NewTPAt(at + 2, kTPTemporary), blocks->NewTPAt(at + 5, kTPTemporary), 0},
        0, 0);
    TTextElemIter it(server->TextMarkers(false));
    TTextElemRecord marker;
    ASSERT_TRUE(it.NextValid(&marker));
    const uint32_t code = it.CurrentCode();
    const auto said = [&] {
        TempRef<CStr> text(server->TextMarkerRangeText(code, nullptr));
        return text ? text->ToUTF16() : std::u16string(u"(none)");
    };
    EXPECT_EQ(said(), u"Characters 2 to 5");
    TempRef<CNamingOwner> owner(new CNamingOwner);
    server->SetOwner(owner.Get(), nullptr, 0, nullptr);
    EXPECT_EQ(said(), u"B2, characters 2 to 5");
    CStr kept(u"kept?");
    server->TextMarkerRangeText(code + 40, &kept);
    EXPECT_TRUE(kept.IsEmpty());
    server->SetOwner(nullptr, nullptr, 0, nullptr);
}

// The owner hears of the text's names before the first is made and before they all go, and
// the document's names of its markers name the owner.
TEST_F(SmallTextTest, TheOwnerIsOfferedTheTextBeforeItsNamesChange) {
    TempRef<CNamingOwner> owner(new CNamingOwner);
    server->SetOwner(owner.Get(), nullptr, 0, nullptr);
    EXPECT_EQ(server->MarkerNamesObject(), owner.Get());
    server->AddElementName(CStr(u"first"), 0x09000001);
    server->AddElementName(CStr(u"second"), 0x09000002);
    EXPECT_EQ(owner->offered, (std::vector<CObject*>{server})) << "only before the first";
    server->DropCalcPropertyDict();
    EXPECT_EQ(owner->offered.size(), 2u);
    server->DropCalcPropertyDict();
    EXPECT_EQ(owner->offered.size(), 2u) << "no names, nothing to tell";
    server->SetOwner(nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(server->MarkerNamesObject(), server);
}
