// The button contents as the head of a cluster: defaults, every stored field back from its
// bytes written low byte first and from the same bytes as a machine writing high byte first
// stores them, the sound values that damaged stored fields take, and the title rules.
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/tests/cluster_byte_order.h"
#include "runtime/tests/dispatch_fixture.h"
#include "calc/calculator/calc_interface.h"
#include "components/commands/command.h"
#include "ui/views/layout/layouter.h"
#include "host/alerts/beep.h"
#include "calc/editing/formula_palette.h"
#include "calc/formula/formula_service.h"
#include "core/tests/exception_expect.h"
#include "extensions/Button/calc/bt_formula_edit_interface.h"
#include "extensions/Button/selection/button_selection.h"
#include "extensions/Button/calc/calc_bt_interface.h"
#include "components/commands/command_list.h"
#include "components/commands/document_commands.h"
#include "extensions/Button/contents/button_contents.h"
#include "extensions/Button/view/button_view.h"
#include "extensions/tests/Button/button_document_fixture.h"
#include "core/kernel/value_list.h"
#include "storage/item_addresses/address.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "storage/documents/mivo_document_save.h"
#include "text/testing/document_text_styles.h"
#include "components/tests/failing_copy_list.h"
#include "storage/tests/document_file_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class ButtonClusterTest : public KernelTest, protected TStoredListCluster {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        OpenCluster();
    }
    void TearDown() override {
        CloseCluster();
        KernelTest::TearDown();
    }
    CButtonContents* NewButton() {
        return NewHead<CButtonContents>(kCButtonContentsClassTag, [](CObject* placeholder) {
            return new CButtonContents(placeholder, 0);
        });
    }
    CButtonContents* Back() {
        CObject* head = *cluster;
        return CObject::IsA(head, kCButtonContentsClassTag) ? static_cast<CButtonContents*>(head)
                                                            : nullptr;
    }
    // The stored bytes turned high byte first: the titles' and the command name's 16-bit units
    // too.
    cluster_byte_order::Bytes HighByteFirst(const cluster_byte_order::Bytes& lo) {
        bool unexpected = false;
        auto units = [&](uint32_t tag, uint8_t* e, size_t size) {
            if (tag != kCStrClassTag && tag != kCStrListClassTag) {
                unexpected = true;
                return;
            }
            for (size_t u = 0; u + 2 <= size; u += 2)
                cluster_byte_order::Reverse(e + u, 2);
        };
        cluster_byte_order::Bytes hi =
            cluster_byte_order::ToHiLo(lo, container->DocuClassList(), units, &unexpected, units);
        EXPECT_FALSE(unexpected);
        return hi;
    }
};

std::string TitlesOf(const CButtonContents* b) {
    CStr text;
    b->UnParseTitle(&text);
    return text.ToUTF8();
}

std::string Text(const TValue& v) {
    CStr* s = v.AcquireStr();
    if (!s) return "<none>";
    std::string t = s->ToUTF8();
    s->Release();
    return t;
}

TValue Code(const char (&code)[5]) {
    return TValue(kTypeEnumeration, BtCode(code));
}

TValue String(const char* text) {
    auto* s = new CStr(text);
    TValue v(s, kCStrClassTag);
    s->Release();
    return v;
}

// Values whose bytes differ, so that a field read in the wrong order or place shows.
void Fill(CButtonContents* b, int16_t kind) {
    const CStr titles("Eins\rZwei\rDrei");
    b->ParseTitle(titles);
    b->SetKind(kind);
    b->SetStyle(kBtStyleWindows);
    b->SetStoredValue(2);
    b->SetFlags(kBtFlagValueIsText | kBtFlagComponent);
    b->SetDependencyIndex(0x01020304);
    b->SetCommandTag(0x1D4D0CA);
    const CStr name(u"Drucken");
    b->SetCommandName(&name);
    b->SetTextStyle(0x0102);
    b->SetLayouterId(8002);
    b->SetFormulaNumbers(0x0A0B0C0D, 7, 0x00010002);
    b->SetAlignment(kBtAlignRight);
}

void ExpectFilled(const CButtonContents* b, int16_t kind) {
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(TitlesOf(b), "Eins\rZwei\rDrei\r");
    EXPECT_EQ(b->Kind(), kind);
    EXPECT_EQ(b->Style(), kBtStyleWindows);
    EXPECT_EQ(b->Value(), 2);
    EXPECT_EQ(b->Flags(), kBtFlagValueIsText | kBtFlagComponent);
    EXPECT_EQ(b->DependencyIndex(), 0x01020304u);
    EXPECT_EQ(b->CommandTag(), 0x1D4D0CAu);
    ASSERT_NE(b->CommandName(), nullptr);
    EXPECT_EQ(b->CommandName()->ToUTF8(), "Drucken");
    EXPECT_EQ(b->TextStyle(), 0x0102);
    EXPECT_EQ(b->LayouterId(), 8002);
    EXPECT_EQ(b->TitleFormula(), 0x0A0B0C0Du);
    EXPECT_EQ(b->EnabledFormula(), 7u);
    EXPECT_EQ(b->ActionFormula(), 0x00010002u);
    EXPECT_EQ(b->Alignment(), kBtAlignRight);
}

TEST_F(ButtonClusterTest, ANewButtonIsACentredPushButtonWithOneTitle) {
    CButtonContents* b = NewButton();
    bool done = false;
    b->Initialize(nullptr, &done, nullptr, false, nullptr);
    EXPECT_EQ(b->Kind(), kBtKindPush);
    EXPECT_EQ(b->Style(), kBtStylePlatform);
    EXPECT_EQ(b->Alignment(), kBtAlignCentre);
    EXPECT_EQ(b->Value(), 0);
    EXPECT_EQ(b->TitleCount(), 1);
    EXPECT_EQ(b->LayouterId(), kBtLayouterAuto);
    EXPECT_EQ(b->CommandTag(), 0u);
    EXPECT_EQ(b->CommandName(), nullptr);
    EXPECT_TRUE(b->DocuCommand().IsEmpty());
    EXPECT_EQ(b->TitleFormula(), 0u);
    EXPECT_EQ(b->EnabledFormula(), 0u);
    EXPECT_EQ(b->ActionFormula(), 0u);
    TValue kind;
    ASSERT_EQ(b->GetProperty(kPropBtKind, &kind, nullptr, false), 0);
    EXPECT_EQ(uint32_t(kind.GetEnumeration()), BtCode("TyPB"));
    TValue action;
    ASSERT_EQ(b->GetProperty(kPropBtActionKind, &action, nullptr, false), 0);
    EXPECT_EQ(action.GetTag(), kPropBtCommandName);
    // Two new buttons take consecutive numbers of the document.
    TValue counter;
    document->GetDocuPropertyOrDefault(0x1D4D0FA, &counter);
    const auto before = int32_t(counter.payload);
    // (Their texts come from the module's resources: the loaded module's test reads them.)
    for (int i = 0; i < 2; ++i) {
        CStr* name = b->CreateDefaultName();
        ASSERT_NE(name, nullptr);
        name->Release();
    }
    document->GetDocuPropertyOrDefault(0x1D4D0FA, &counter);
    EXPECT_EQ(int32_t(counter.payload), before + 2);
}

TEST_F(ButtonClusterTest, EveryStoredFieldComesBackInEitherByteOrder) {
    for (const int16_t kind :
         {kBtKindPush, kBtKindRadio, kBtKindCheckBox, kBtKindPopup, kBtKindInvisible}) {
        SCOPED_TRACE(kind);
        Fill(NewButton(), kind);
        const cluster_byte_order::Bytes lo = Rewritten(*cluster);
        const cluster_byte_order::Bytes hi = HighByteFirst(lo);
        EXPECT_NE(hi, lo);
        for (const bool highByteFirst : {false, true}) {
            SCOPED_TRACE(highByteFirst);
            Reopen(highByteFirst ? hi : lo, highByteFirst);
            ExpectFilled(Back(), kind);
            // Written again here, it reads the same.
            const cluster_byte_order::Bytes again = Rewritten(*cluster);
            Reopen(again, false);
            ExpectFilled(Back(), kind);
        }
        cluster.DeleteCluster();
    }
}

// Stored buttons are outside data: each damaged field reads back as its sound value.
TEST_F(ButtonClusterTest, DamagedStoredFieldsTakeSoundValues) {
    struct Case {
        const char* what;
        void (*damage)(CButtonContents*);
        void (*expect)(const CButtonContents*);
    };
    const Case cases[] = {
        {"a value above the titles", [](CButtonContents* b) { b->SetStoredValue(9); },
         [](const CButtonContents* b) { EXPECT_EQ(b->Value(), 1); }},
        {"a negative value", [](CButtonContents* b) { b->SetStoredValue(-4); },
         [](const CButtonContents* b) { EXPECT_EQ(b->Value(), 0); }},
        {"a kind outside 1-5", [](CButtonContents* b) { b->SetKind(6); },
         [](const CButtonContents* b) { EXPECT_EQ(b->Kind(), kBtKindPush); }},
        {"a kind of 0", [](CButtonContents* b) { b->SetKind(0); },
         [](const CButtonContents* b) { EXPECT_EQ(b->Kind(), kBtKindPush); }},
        {"a style outside 1-3", [](CButtonContents* b) { b->SetStyle(-1); },
         [](const CButtonContents* b) { EXPECT_EQ(b->Style(), kBtStylePlatform); }},
        {"a layouter outside 8000-8003", [](CButtonContents* b) { b->SetLayouterId(8004); },
         [](const CButtonContents* b) { EXPECT_EQ(b->LayouterId(), kBtLayouterAuto); }},
        {"an alignment that is no code",
         [](CButtonContents* b) { b->SetAlignment(BtCode("xxxx")); },
         [](const CButtonContents* b) { EXPECT_EQ(b->Alignment(), kBtAlignCentre); }},
        {"a command name of 128 bytes",
         [](CButtonContents* b) {
             const CStr name(std::string(128, 'c').c_str());
             b->SetCommandName(&name);
         },
         [](const CButtonContents* b) { EXPECT_EQ(b->CommandName(), nullptr); }},
        {"an empty titles list",
         [](CButtonContents* b) {
             while (b->Titles()->Count() > 0)
                 b->Titles()->DeleteAt(1);
         },
         [](const CButtonContents* b) {
             EXPECT_EQ(b->TitleCount(), 1);
             EXPECT_EQ(TitlesOf(b), "\r");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CButtonContents* b = NewButton();
        b->ParseTitle(CStr("A\rB"));
        c.damage(b);
        const cluster_byte_order::Bytes lo = Rewritten(*cluster);
        for (const bool highByteFirst : {false, true}) {
            Reopen(highByteFirst ? HighByteFirst(lo) : lo, highByteFirst);
            ASSERT_NE(Back(), nullptr);
            c.expect(Back());
        }
        cluster.DeleteCluster();
    }
}

TEST_F(ButtonClusterTest, AnOldFormatCentresItsButtons) {
    CButtonContents* b = NewButton();
    for (const TDocuFormatConversion formats :
         {TDocuFormatConversion{0x2FF, 0x400}, TDocuFormatConversion{0x400, 0x2FF}}) {
        b->SetAlignment(kBtAlignLeft);
        TDocuFormatConversion f = formats;
        b->FlattenExtra(kFlattenConvertFormat, &f);
        EXPECT_EQ(b->Alignment(), kBtAlignCentre) << formats.from << " " << formats.to;
    }
    b->SetAlignment(kBtAlignLeft);
    TDocuFormatConversion newer{0x400, 0x500};
    b->FlattenExtra(kFlattenConvertFormat, &newer);
    EXPECT_EQ(b->Alignment(), kBtAlignLeft);
}

TEST(ButtonTitles, TextIsCutIntoTitlesByTheTitleRules) {
    struct Case {
        std::u16string text;
        std::vector<std::u16string> titles;
    };
    const Case cases[] = {
        {u"A\r\n\r\nB\r\n", {u"A", u"", u"B"}},
        {u"\nA", {u"A"}},
        {u"", {}},
        {u"A\n\n", {u"A"}},
        {u"A\n\rB", {u"A", u"B"}},
        {u"A\r\rB", {u"A", u"", u"B"}},
        {u"\r\n\r\n", {}},
        {u"Eins", {u"Eins"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitButtonTitles(c.text), c.titles);
}

TEST_F(ButtonClusterTest, TheTitleTextPropertyKeepsTheListNeverEmpty) {
    CButtonContents* b = NewButton();
    struct Case {
        const char* text;
        const char* titles;
    };
    const Case cases[] = {
        {"A\r\n\r\nB\r\n", "A\r\rB\r"}, {"\nA", "A\r"}, {"", "\r"}, {"A\n\n", "A\r"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TValue text = String(c.text);
        b->SetProperty(kPropBtTitleText, &text, nullptr);
        TValue back;
        ASSERT_EQ(b->GetProperty(kPropBtTitleText, &back, nullptr, false), 0);
        EXPECT_EQ(Text(back), c.titles);
    }
    // The same text again changes nothing.
    const TValue same = String("Q\r");
    EXPECT_EQ(b->SetProperty(kPropBtTitleText, &same, nullptr), kStatusChangeDone);
    EXPECT_EQ(b->SetProperty(kPropBtTitleText, &same, nullptr), 0);
    const TValue two = String("X\rY");
    EXPECT_EQ(b->SetProperty(kPropBtTitleText, &two, nullptr), kStatusChangeDone);
}

TEST_F(ButtonClusterTest, ValuesKindsAndCodesAsProperties) {
    CButtonContents* b = NewButton();
    b->ParseTitle(CStr("A\rB\rC"));
    // Kind "TyRB" on value 0 sets 1.
    const TValue radio = Code("TyRB");
    EXPECT_EQ(b->SetProperty(kPropBtKind, &radio, nullptr), kStatusChangeDone);
    EXPECT_EQ(b->Kind(), kBtKindRadio);
    EXPECT_EQ(b->Value(), 1);
    // Value 7 on three titles stores 3.
    const TValue seven(kTypeInt32, 7);
    EXPECT_EQ(b->SetProperty(kPropBtValue, &seven, nullptr), kStatusChangeDone);
    EXPECT_EQ(b->Value(), 3);
    // "ValT": the value is a title text; a text that is no title changes nothing.
    const TValue text = Code("ValT");
    EXPECT_EQ(b->SetProperty(kPropBtValueType, &text, nullptr), kStatusChangeDone);
    TValue v;
    ASSERT_EQ(b->GetProperty(kPropBtValue, &v, nullptr, false), 0);
    EXPECT_EQ(Text(v), "C");
    const TValue none = String("Z");
    EXPECT_EQ(b->SetProperty(kPropBtValue, &none, nullptr), 0);
    EXPECT_EQ(b->Value(), 3);
    const TValue bee = String("B");
    EXPECT_EQ(b->SetProperty(kPropBtValue, &bee, nullptr), kStatusChangeDone);
    EXPECT_EQ(b->Value(), 2);
    // The alignment of a radio group is not available and is not written.
    TValue alignment;
    EXPECT_EQ(b->GetProperty(kPropBtAlignment, &alignment, nullptr, false), kStatusBtNotAvailable);
    const TValue left = Code("left");
    EXPECT_EQ(b->SetProperty(kPropBtAlignment, &left, nullptr), 0);
    EXPECT_EQ(b->Alignment(), kBtAlignCentre);
    // The pop-up value only of pop-up menus.
    TValue popup;
    EXPECT_EQ(b->GetProperty(kPropBtPopupValue, &popup, nullptr, false), kStatusBtNotPopup);
    // The action kind is read only.
    TValue kind;
    ASSERT_EQ(b->GetProperty(kPropBtActionKind, &kind, nullptr, false), 0);
    EXPECT_EQ(kind.GetTag(), kPropBtCommandName);
    EXPECT_EQ(b->SetProperty(kPropBtActionKind, &kind, nullptr), kStatusPropertyRefused);
    // A push button: its value is title 1, and its alignment is written.
    const TValue push = Code("TyPB");
    EXPECT_EQ(b->SetProperty(kPropBtKind, &push, nullptr), kStatusChangeDone);
    ASSERT_EQ(b->GetProperty(kPropBtValue, &v, nullptr, false), 0);
    EXPECT_EQ(Text(v), "A");
    EXPECT_EQ(b->SetProperty(kPropBtAlignment, &left, nullptr), kStatusChangeDone);
    EXPECT_EQ(b->Alignment(), kBtAlignLeft);
    EXPECT_EQ(b->SetProperty(kPropBtAlignment, &left, nullptr), 0);
    EXPECT_EQ(b->GetProperty(kPropBtPopupValue, &popup, nullptr, false), kStatusBtNotPopup);
    // Looks by code; an unknown code changes nothing.
    const TValue mac = Code("StMc");
    EXPECT_EQ(b->SetProperty(kPropBtStyle, &mac, nullptr), kStatusChangeDone);
    EXPECT_EQ(b->Style(), kBtStyleMac);
    const TValue odd = Code("StXX");
    EXPECT_EQ(b->SetProperty(kPropBtStyle, &odd, nullptr), 0);
    EXPECT_EQ(b->Style(), kBtStyleMac);
    // The class tags.
    for (const uint32_t tag : {0x7D0DAu, 0x7D0EAu, 0x7D0FAu}) {
        TValue cls;
        ASSERT_EQ(b->GetProperty(tag, &cls, nullptr, false), 0);
        EXPECT_EQ(cls.GetTag(), kCButtonContentsClassTag);
    }
}

TEST_F(ButtonClusterTest, InsertionPositionsAtAnIndexPart) {
    CButtonContents* b = NewButton();
    struct Case {
        uint32_t position;
        int32_t index;
    };
    const Case cases[] = {{BtCode("afte"), 4},
                          {BtCode("befo"), 3},
                          {BtCode("bgng"), 1},
                          {BtCode("rplc"), -3},
                          {BtCode("xyzw"), 0x7FFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        TValue part(kTypeIndex, 3);
        TToken result;
        TTokPositionParams p{&part, 0, c.position, &result};
        ASSERT_EQ(b->TokenAccessor(kTokRequestInsertionPos, &p), 0);
        EXPECT_EQ(result.Object(), b);
        ASSERT_NE(result.PartCode(), nullptr);
        EXPECT_EQ(result.PartCode()->GetIndex(), c.index);
    }
    // Without an index part the request is of the wrong kind.
    TToken result;
    TTokPositionParams none{nullptr, 0, BtCode("afte"), &result};
    EXPECT_EQ(b->TokenAccessor(kTokRequestInsertionPos, &none), kStatusBtWrongRequest);
    // The button itself as the piece of request 0x57840.
    TToken piece;
    TTokPieceParams self{nullptr, kBtPieceRequest, &piece};
    ASSERT_EQ(b->TokenAccessor(kTokRequestPiece, &self), 0);
    EXPECT_EQ(piece.Object(), b);
}

TEST_F(ButtonClusterTest, PlainAndPieceCopiesOnlyAreMade) {
    CButtonContents* b = NewButton();
    TClonePB pb;
    pb.value1 = 0x12345;
    try {
        b->Clone(&pb);
        ADD_FAILURE() << "no failure";
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusBtCloneClass);
        e->Release();
    }
}

// A command that counts its performs and keeps the target it was given.
class TCountingCommand : public CCommand {
public:
    int32_t Perform(CObject* context, const TValue*, int16_t, uint16_t) override {
        ++performs;
        target = context;
        return 0;
    }
    int performs = 0;
    CObject* target = nullptr;
};

constexpr uint32_t kTestCommandTag = 0x1D4DF07;

TEST_F(ButtonClusterTest, PressingAPushButtonPerformsItsCommandWithTheButtonAsTarget) {
    CButtonContents* b = NewButton();
    auto* command = new TCountingCommand;
    command->SetCommandName(CStr("Count"));
    EXPECT_EQ(b->InstallCommand(kTestCommandTag, command), kStatusChangeDone);
    EXPECT_EQ(b->CommandTag(), kTestCommandTag);
    ASSERT_NE(b->CommandName(), nullptr);
    EXPECT_EQ(b->CommandName()->ToUTF8(), "Count");
    const uint32_t beeps = HostBeepCount();
    EXPECT_EQ(b->Execute(), 0);
    EXPECT_EQ(command->performs, 1);
    EXPECT_EQ(command->target, b);
    EXPECT_EQ(HostBeepCount(), beeps);
    // The press through its message does the same.
    TMessage press(kMsgBtExecute, nullptr);
    b->Message(&press);
    EXPECT_EQ(command->performs, 2);
    // The same tag again changes nothing.
    EXPECT_EQ(b->InstallCommand(kTestCommandTag, nullptr), 0);
    command->Release();
}

// A command whose information names the button it was asked for, with the request's parameter
// and flags.
class THelpfulCommand : public CCommand {
public:
    void GetInfo(CObject* context, TCommandInfo* info) override {
        ++asked;
        this->context = context;
        parameter = info->parameter;
        flags = info->contextFlags;
        if (info->header && !text.empty()) *info->header = CStr(text.c_str());
    }
    std::string text;
    int asked = 0;
    CObject* context = nullptr;
    const TValue* parameter = nullptr;
    uint16_t flags = 0;
};

TEST_F(ButtonClusterTest, TheHelpTextIsTheCommandsTextForTheButton) {
    CButtonContents* b = NewButton();
    TValue out;
    EXPECT_FALSE(b->GetHelpText(&out, nullptr, 0)); // no command
    EXPECT_TRUE(out.IsEmpty());
    auto* command = new THelpfulCommand;
    command->SetCommandName(CStr("Help"));
    b->InstallCommand(kTestCommandTag, command);
    const TValue hit(kTypeTag, 0x1D4E027);
    EXPECT_FALSE(b->GetHelpText(&out, &hit, 0x20)); // the command has no text
    EXPECT_TRUE(out.IsEmpty());
    command->text = "Next page";
    EXPECT_TRUE(b->GetHelpText(&out, &hit, 0x20));
    EXPECT_EQ(Text(out), "Next page");
    EXPECT_EQ(command->asked, 2);
    EXPECT_EQ(command->context, b);
    EXPECT_EQ(command->parameter, &hit);
    EXPECT_EQ(command->flags, 0x20);
    command->Release();
}

TEST_F(ButtonClusterTest, PressingWithoutCommandBeepsAndOtherKindsAreRefused) {
    CButtonContents* b = NewButton();
    const uint32_t beeps = HostBeepCount();
    EXPECT_EQ(b->Execute(), 0);
    EXPECT_EQ(HostBeepCount(), beeps + 1);
    b->SetKind(kBtKindInvisible);
    EXPECT_EQ(b->Execute(), 0);
    EXPECT_EQ(HostBeepCount(), beeps + 2);
    for (int16_t kind : {kBtKindRadio, kBtKindCheckBox, kBtKindPopup}) {
        b->SetKind(kind);
        EXPECT_EQ(b->Execute(), kStatusBtWrongRequest) << kind;
    }
    EXPECT_EQ(HostBeepCount(), beeps + 2);
}

TEST_F(ButtonClusterTest, AnUnknownCommandNameIsKeptWithoutTagAndThrows) {
    CButtonContents* b = NewButton();
    b->SetCommandTag(kTestCommandTag);
    TValue name;
    auto* text = new CStr("No such command");
    name.Set(text, kCStrClassTag);
    text->Release();
    try {
        b->SetProperty(kPropBtCommandName, &name, nullptr);
        ADD_FAILURE() << "no failure";
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusBtNoCommand);
        e->Release();
    }
    ASSERT_NE(b->CommandName(), nullptr);
    EXPECT_EQ(b->CommandName()->ToUTF8(), "No such command");
    EXPECT_EQ(b->CommandTag(), 0u);
    // An empty name removes the binding.
    const CStr empty;
    EXPECT_EQ(b->InstallNamedCommand(&empty), kStatusChangeDone);
    EXPECT_EQ(b->CommandName(), nullptr);
    // A name of 128 bytes or more binds nothing either.
    const CStr longName(std::string(128, 'c').c_str());
    try {
        b->InstallNamedCommand(&longName);
        ADD_FAILURE() << "no failure";
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusBtNoCommand);
        e->Release();
    }
}

// A calculation service that counts the formulas it calculates (and fails when asked).
class TCountingCalculator : public CCalculator {
public:
    TCountingCalculator() : CCalculator(kServiceCalculator) {}
    CFormulaList* CreateFormulaList(CObject*, uint16_t) override { return nullptr; }
    int32_t TransferFormula(const TAddress&, const TAddress&, uint16_t flags, TExtFunctionCallPB*,
                            int32_t) override {
        transferFlags.push_back(flags);
        return 0;
    }
    std::vector<uint16_t> transferFlags;
    void RecalcDependees(CObject*, int32_t depIndex, bool) override {
        recalculated.push_back(depIndex);
    }
    std::vector<int32_t> recalculated;
    int32_t CalcFormula(const TAddress&, const TAddress&, TValue*) override {
        ++calculations;
        if (fail) ThrowError(static_cast<int32_t>(0x800B88A8));
        return 0;
    }
    int calculations = 0;
    bool fail = false;
};

// The counting service registered while it lives.
class TCalculatorScope {
public:
    TCalculatorScope() : calculator(new TCountingCalculator) {
        EXPECT_EQ(CMivoService::LookupService(kServiceCalculator), nullptr);
        CMivoService::RegisterService(calculator, kServiceCalculator);
        calculator->Release(); // the service dictionary holds it
    }
    ~TCalculatorScope() { CMivoService::RegisterService(nullptr, kServiceCalculator); }
    TCountingCalculator* calculator;
};

// A copy made by both passes into `to` for the purpose, its cluster kept by `to`.
CButtonContents* CopyInto(CButtonContents* b, TOwnDocument& to, uint32_t purpose = 0) {
    TClonePB make;
    make.destination = to.document;
    make.value1 = purpose;
    CObject* made = b->Clone(&make);
    if (!CObject::IsA(made, kCButtonContentsClassTag)) return nullptr;
    auto* copy = static_cast<CButtonContents*>(made);
    TClonePB transfer;
    transfer.phase = kClonePassTransfer;
    transfer.destination = to.document;
    transfer.result = copy;
    b->Clone(&transfer);
    copy->ClusterItem()->AddRef();
    to.buttons.emplace_back(RItem(copy->ClusterItem()));
    copy->Release();
    return copy;
}

// A plain copy and a copy of the button as a piece are both whole copies of its fields.
TEST_F(ButtonClusterTest, PlainAndPieceCopiesCarryTheButtonsFields) {
    TOwnDocument one;
    CButtonContents* b = one.NewButton();
    b->ParseTitle(CStr("Left\rRight"));
    b->SetKind(kBtKindCheckBox);
    b->SetStyle(kBtStyleMac);
    b->SetStoredValue(2);
    b->SetAlignment(kBtAlignRight);
    for (const uint32_t purpose : {0u, kClonePurposePiece}) {
        SCOPED_TRACE(purpose);
        CButtonContents* copy = CopyInto(b, one, purpose);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, b);
        EXPECT_EQ(TitlesOf(copy), "Left\rRight\r");
        EXPECT_EQ(copy->Kind(), kBtKindCheckBox);
        EXPECT_EQ(copy->Style(), kBtStyleMac);
        EXPECT_EQ(copy->Value(), 2);
        EXPECT_EQ(copy->Alignment(), kBtAlignRight);
    }
}

// A copy in the same document names the same command item: each holds one use, so deleting
// the copy leaves the item to the source (the fuzz target's copy once gave back a use it never
// had, and the last use going deleted the document's own cluster).
TEST_F(ButtonClusterTest, ACopyInTheSameDocumentHoldsItsOwnUseOfTheCommandItem) {
    TOwnDocument one;
    CButtonContents* b = one.NewButton();
    auto* item = static_cast<XClusterItemRecord*>(one.store->MakeItem(4, 0, nullptr));
    b->SetDocuCommand(RItem(item)); // the item's first use is the button's
    ASSERT_EQ(item->ItemUses(), 1);
    CButtonContents* copy = CopyInto(b, one);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->DocuCommand().Record(), item);
    EXPECT_EQ(item->ItemUses(), 2);
    one.buttons.back().DeleteCluster();
    EXPECT_EQ(item->ItemUses(), 1);
    EXPECT_EQ(b->DocuCommand().Record(), item);
}

// Into another document the copy lives in that document's container with titles of its own;
// its formulas are made again there and the source's command item, which no document command
// list takes over, stays the source's alone.
TEST_F(ButtonClusterTest, ACopyIntoAnotherDocumentTakesItsOwnTitlesFormulasAndNoForeignItem) {
    TOwnDocument one;
    TOwnDocument two;
    CButtonContents* b = one.NewButton();
    b->ParseTitle(CStr("Yes\rNo"));
    b->SetKind(kBtKindRadio);
    b->SetFormulaNumbers(0, 4, 5);
    auto* item = static_cast<XClusterItemRecord*>(one.store->MakeItem(4, 0, nullptr));
    b->SetDocuCommand(RItem(item));
    CButtonContents* copy = nullptr;
    {
        TCalculatorScope scope;
        copy = CopyInto(b, two);
        EXPECT_EQ(scope.calculator->transferFlags, (std::vector<uint16_t>{0, 2048}));
    }
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Document(), two.document);
    EXPECT_EQ(TitlesOf(copy), "Yes\rNo\r");
    ASSERT_NE(copy->Titles(), nullptr);
    EXPECT_NE(copy->Titles(), b->Titles());
    EXPECT_EQ(copy->Kind(), kBtKindRadio);
    EXPECT_EQ(copy->EnabledFormula(), 0u);
    EXPECT_EQ(copy->ActionFormula(), 0u);
    EXPECT_EQ(b->EnabledFormula(), 4u);
    EXPECT_EQ(b->ActionFormula(), 5u);
    EXPECT_TRUE(copy->DocuCommand().IsEmpty());
    EXPECT_EQ(item->ItemUses(), 1);
    EXPECT_EQ(b->DocuCommand().Record(), item);
}

// Into another document the copy's character style is brought into that document's sheet: a
// named style is made there once under its name and taken again by later copies, a variant of
// the button's own keeps its property. The source keeps its style and its use of it.
TEST_F(ButtonClusterTest, ACopyIntoAnotherDocumentTakesItsCharacterStyleIntoThatDocumentsSheet) {
    TOwnDocument one;
    TOwnDocument two;
    CTextStyles* from = one.styles->Sheet();
    CTextStyles* to = two.styles->Sheet();
    // The two sheets' indexes differ.
    two.styles->AddNamed(kCCharStyleClassTag, u"Other");
    one.styles->AddNamed(kCCharStyleClassTag, u"Spare");
    one.styles->AddNamed(kCCharStyleClassTag, u"Quote");
    const int32_t title = one.styles->AddNamed(kCCharStyleClassTag, u"Title");
    ASSERT_GT(title, 0);
    CButtonContents* b = one.NewButton();
    from->UseFreeAt(title, true); // the button's use
    b->SetTextStyle(int16_t(title));
    const int32_t sourceUses = from->UseCountAt(title);

    CButtonContents* copy = CopyInto(b, two);
    ASSERT_NE(copy, nullptr);
    const int32_t mapped = copy->TextStyle();
    EXPECT_GT(mapped, 0);
    EXPECT_NE(mapped, title);
    EXPECT_EQ(two.styles->NameAt(mapped, kCCharStyleClassTag), "Title");
    EXPECT_EQ(mapped, to->FindNamedStyle(CStr(u"Title"), kCCharStyleClassTag));
    EXPECT_EQ(to->UseCountAt(mapped), 2); // its name's and the copy's
    EXPECT_EQ(b->TextStyle(), title);
    EXPECT_EQ(one.styles->NameAt(title, kCCharStyleClassTag), "Title");
    EXPECT_EQ(from->UseCountAt(title), sourceUses);
    // A second copy takes the style made by the first.
    CButtonContents* again = CopyInto(b, two);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->TextStyle(), mapped);
    EXPECT_EQ(to->UseCountAt(mapped), 3);

    // A property of the button's own makes it a variant of its style; the copy's variant in the
    // second sheet has the property and stands on that sheet's style of the name.
    constexpr uint32_t kEighteenPoints = 18u << 16;
    const TValue size(kTypePoints, kEighteenPoints);
    ASSERT_EQ(b->SetProperty(kCharPropSize, &size, nullptr), kStatusChangeDone);
    const int32_t variant = b->TextStyle();
    ASSERT_GT(variant, 0);
    EXPECT_NE(variant, title);
    CButtonContents* varied = CopyInto(b, two);
    ASSERT_NE(varied, nullptr);
    const int32_t mappedVariant = varied->TextStyle();
    EXPECT_GT(mappedVariant, 0);
    EXPECT_NE(mappedVariant, mapped);
    EXPECT_EQ(two.styles->NameAt(mappedVariant, kCCharStyleClassTag), "");
    CStyle* style = to->StyleAt(mappedVariant, kCCharStyleClassTag);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->BasedUpon(), mapped);
    for (CButtonContents* holder : {b, varied}) {
        TValue answer;
        ASSERT_EQ(holder->GetProperty(kCharPropSize, &answer, nullptr, false), 0);
        EXPECT_EQ(uint32_t(answer.payload), kEighteenPoints);
    }
    EXPECT_EQ(b->TextStyle(), variant);
    EXPECT_EQ(one.styles->NameAt(variant, kCCharStyleClassTag), "");
}

TEST_F(ButtonClusterTest, PressingWithAnActionFormulaCalculatesItOnceAndPerformsNoCommand) {
    CButtonContents* b = NewButton();
    auto* command = new TCountingCommand;
    b->InstallCommand(kTestCommandTag, command);
    b->SetFormulaNumbers(0, 0, 5);
    {
        TCalculatorScope scope;
        const uint32_t beeps = HostBeepCount();
        EXPECT_EQ(b->Execute(), 0);
        EXPECT_EQ(scope.calculator->calculations, 1);
        EXPECT_EQ(command->performs, 0);
        // A failing formula still ends the press with 0.
        scope.calculator->fail = true;
        EXPECT_EQ(b->Execute(), 0);
        EXPECT_EQ(scope.calculator->calculations, 2);
        EXPECT_EQ(HostBeepCount(), beeps);
    }
    // The action kind names the action formula while one is installed.
    TValue kind;
    EXPECT_EQ(b->GetProperty(kPropBtActionKind, &kind, nullptr, false), 0);
    EXPECT_EQ(uint32_t(kind.payload), kPropBtActionFormula);
    command->Release();
}

TEST_F(ButtonClusterTest, TheCalcInterfaceKeepsTheFormulaNumbersAndTheTitleFlag) {
    CButtonContents* b = NewButton();
    TValue answer;
    ASSERT_EQ(b->GetProperty(kPropCalcInterface, &answer, nullptr, false), 0);
    auto* calc = static_cast<CCalcInterface*>(answer.ObjectPayload());
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc, static_cast<CCalcInterface*>(b->CalcInterface()));
    calc->SetFormulaAddr(kBtPartTitle, 4, 0);
    EXPECT_EQ(b->TitleFormula(), 4u);
    EXPECT_TRUE(b->Flags() & kBtFlagTitleFormula);
    calc->SetFormulaAddr(kBtPartAction, 6, 0);
    EXPECT_EQ(calc->GetFormulaAddr(kBtPartAction), 6);
    b->SetFlags(b->Flags() | kBtFlagDisabled);
    calc->SetFormulaAddr(kBtPartEnabled, 0, 0);
    EXPECT_FALSE(b->Flags() & kBtFlagDisabled);
    calc->SetFormulaAddr(kBtPartTitle, 0, 0);
    EXPECT_FALSE(b->Flags() & kBtFlagTitleFormula);
    calc->SetDepIndex(10753, 9);
    uint16_t refFlags = 0;
    EXPECT_EQ(calc->GetDepIndex(10753 | (3u << 16), nullptr, nullptr, &refFlags, false), 9);
    EXPECT_EQ(refFlags, 3);
    EXPECT_EQ(calc->GetDepIndex(kBtPartTitle, nullptr, nullptr, nullptr, false), 0);
    calc->ForgetAllDependencies();
    EXPECT_EQ(b->DependencyIndex(), 0u);
    EXPECT_EQ(calc->OwnerFlags(1, kBtPartAction), 1u);
    EXPECT_EQ(calc->OwnerFlags(2, kBtPartAction), 0u);
}

TEST_F(ButtonClusterTest, SettingAnActionFormulaRemovesTheCommand) {
    CButtonContents* b = NewButton();
    auto* command = new TCountingCommand;
    command->SetCommandName(CStr("Count"));
    b->InstallCommand(kTestCommandTag, command);
    TValue text;
    auto* formula = new CStr("1+1");
    text.Set(formula, kCStrClassTag);
    formula->Release();
    b->SetProperty(kPropBtActionFormula, &text, nullptr);
    EXPECT_EQ(b->CommandName(), nullptr);
    EXPECT_EQ(b->CommandTag(), 0u);
    // Without a command or formula the press beeps.
    const uint32_t beeps = HostBeepCount();
    b->Execute();
    EXPECT_EQ(HostBeepCount(), beeps + 1);
    EXPECT_EQ(command->performs, 0);
    command->Release();
}

TEST_F(ButtonClusterTest, DesiredSizesOfTitleLessButtonsByKindAndLook) {
    CButtonContents* b = NewButton();
    b->ParseTitle(CStr());
    ASSERT_EQ(b->TitleCount(), 1);
    const Fixed pt = IntToFixed(1);
    // Pixels to points: 11 px 8.25 pt, 13 px 9.75 pt.
    const Fixed small = 8 * pt + pt / 4;
    const Fixed large = 9 * pt + 3 * pt / 4;
    struct TCase {
        int16_t kind;
        int16_t style;
        TPoint item;
    } cases[] = {
        {kBtKindPush, kBtStylePlatform, {20 * pt, 19 * pt}},
        {kBtKindCheckBox, kBtStyleWindows, {28 * pt, small}},
        {kBtKindRadio, kBtStyleMac, {28 * pt, small}},
        {kBtKindRadio, kBtStyleWindows, {28 * pt, large}},
        {kBtKindRadio, kBtStylePlatform, {28 * pt, large}},
        {kBtKindInvisible, kBtStylePlatform, {0, 0}},
    };
    for (const TCase& c : cases) {
        b->SetKind(c.kind);
        b->SetStyle(c.style);
        const TPoint item = b->ItemSize(1);
        EXPECT_EQ(item.x, c.item.x) << c.kind << "/" << c.style;
        EXPECT_EQ(item.y, c.item.y) << c.kind << "/" << c.style;
    }
    // A push button without title wants 24 x 23 points; the modes of the axes decide.
    b->SetKind(kBtKindPush);
    TLayoutPB layout;
    b->DesiredSize(&layout);
    EXPECT_EQ(layout.desired.x, 24 * pt);
    EXPECT_EQ(layout.desired.y, 23 * pt);
    layout = TLayoutPB();
    layout.kindX = kLayoutPBPreferred;
    layout.desired.x = 40 * pt;
    layout.kindY = kLayoutPBFree;
    layout.max.y = 20 * pt;
    b->DesiredSize(&layout);
    EXPECT_EQ(layout.desired.x, 40 * pt);
    EXPECT_EQ(layout.desired.y, 20 * pt);
    layout = TLayoutPB();
    layout.kindX = kLayoutPBFixed;
    layout.desired.x = 40 * pt;
    b->DesiredSize(&layout);
    EXPECT_EQ(layout.desired.x, 24 * pt);
}

TEST_F(ButtonClusterTest, ACopyGetsItsFormulasMadeAgainAndTheSourceKeepsItsOwn) {
    CButtonContents* b = NewButton();
    b->SetFormulaNumbers(0, 4, 5);
    // The copy as the making pass leaves it: the source's formula numbers.
    TempRef<CButtonContents> copy;
    copy.Attach(new CButtonContents(b));
    copy->SetFormulaNumbers(0, 4, 5);
    {
        TCalculatorScope scope;
        TClonePB pb;
        pb.phase = kClonePassTransfer;
        pb.result = copy.Get();
        b->Clone(&pb);
        EXPECT_EQ(scope.calculator->transferFlags, (std::vector<uint16_t>{0, 2048}));
    }
    EXPECT_EQ(copy->EnabledFormula(), 0u);
    EXPECT_EQ(copy->ActionFormula(), 0u);
    EXPECT_EQ(b->EnabledFormula(), 4u);
    EXPECT_EQ(b->ActionFormula(), 5u);
}

TEST_F(ButtonClusterTest, TokensOfOtherClassesOrWithPartCodesAreRefused) {
    CButtonContents* b = NewButton();
    TValue part(kTypeIndex, uintptr_t(2));
    const TToken withPart(b, &part);
    const TToken whole(b, nullptr);
    EXPECT_EQ(b->SetDataFromToken(nullptr, 0x1474042, &whole, 0), kStatusBtNotHandled);
    EXPECT_EQ(b->SetDataFromToken(nullptr, kCButtonContentsClassTag, &withPart, 0),
              kStatusBtPartCode);
    EXPECT_EQ(b->Select(nullptr, &withPart), kStatusBtPartCode);
    EXPECT_EQ(b->Select(nullptr, &whole), 0);
}

TEST_F(ButtonClusterTest, ChangesOfTheValueRecalculateItsDependantsOnlyWithADependencyIndex) {
    CButtonContents* b = NewButton();
    b->ParseTitle(CStr("A\rB\rC"));
    b->SetKind(kBtKindRadio);
    TCalculatorScope scope;
    EXPECT_TRUE(b->SetValue(2));
    EXPECT_TRUE(scope.calculator->recalculated.empty());
    b->SetDependencyIndex(7);
    EXPECT_TRUE(b->SetValue(3));
    EXPECT_FALSE(b->SetValue(3));
    const TValue valT = Code("ValT");
    EXPECT_EQ(b->SetProperty(kPropBtValueType, &valT, nullptr), kStatusChangeDone);
    EXPECT_EQ(scope.calculator->recalculated, (std::vector<int32_t>{7, 7}));
}

// ---- views and messages ----

constexpr uint32_t kMsgCreateViewForTest = 0x1451864;
constexpr uint32_t kElemViewResultForTest = 0x1451887;
constexpr uint32_t kTypeViewResultForTest = 0x65062;

// The view the make-view message answers (one reference for the caller), or null.
CObject* CreateViewByMessage(CButtonContents* b) {
    CObject* made = nullptr;
    TValue result(kTypeViewResultForTest, reinterpret_cast<uintptr_t>(&made));
    TMessage create(kMsgCreateViewForTest, nullptr, 0, 1, kElemViewResultForTest, kEncodeCopy,
                    &result);
    EXPECT_EQ(b->Message(&create), 0);
    return made;
}

TEST_F(ButtonClusterTest, AViewMadeWithoutExtentIs200PointsSquareAndIsTakenAgain) {
    CButtonContents* b = NewButton();
    TempRef<CObject> view;
    view.Attach(CreateViewByMessage(b));
    ASSERT_TRUE(CObject::IsA(view.Get(), kCButtonViewClassTag));
    auto* shown = static_cast<CButtonView*>(view.Get());
    EXPECT_EQ(shown->Size().x, IntToFixed(200));
    EXPECT_EQ(shown->Size().y, IntToFixed(200));
    EXPECT_EQ(shown->Button(), b);
    EXPECT_EQ(shown->Items().size(), 1u);
    EXPECT_EQ(b->ViewCount(), 1);
    // A view that no superview holds is taken again for the same container.
    TempRef<CObject> again;
    again.Attach(CreateViewByMessage(b));
    EXPECT_EQ(again.Get(), view.Get());
    EXPECT_EQ(b->ViewCount(), 1);
    again = TempRef<CObject>();
    view = TempRef<CObject>();
    EXPECT_EQ(b->ViewCount(), 0);
}

TEST_F(ButtonClusterTest, ShownChangesAndCharacterStyleChangesRebuildTheViews) {
    CButtonContents* b = NewButton();
    // Empty titles, which measure without fonts.
    b->ParseTitle(CStr());
    b->Titles()->InsertBefore(1, CStr());
    b->Titles()->InsertBefore(1, CStr());
    ASSERT_EQ(b->TitleCount(), 3);
    TempRef<CObject> view;
    view.Attach(CreateViewByMessage(b));
    ASSERT_TRUE(CObject::IsA(view.Get(), kCButtonViewClassTag));
    auto* shown = static_cast<CButtonView*>(view.Get());
    EXPECT_EQ(shown->Items().size(), 1u);
    // A radio group shows one item per title and the view takes its arrangement.
    const TValue radio = Code("TyRB");
    EXPECT_EQ(b->SetProperty(kPropBtKind, &radio, nullptr), kStatusChangeDone);
    EXPECT_EQ(shown->Items().size(), 3u);
    EXPECT_EQ(shown->LayouterId(), kBtLayouterAuto);
    // Titles changed behind the view's back show after a change of character styles only.
    b->Titles()->DeleteAt(3);
    EXPECT_EQ(shown->Items().size(), 3u);
    TMessage other(0x1451054, nullptr);
    TValue paragraph(kTypeTag, 0x1475042);
    other.AddElement(kElemDirectObject, &paragraph, true);
    b->Message(&other);
    EXPECT_EQ(shown->Items().size(), 3u);
    TMessage characters(0x1451054, nullptr);
    TValue charClass(kTypeTag, kCCharStyleClassTag);
    characters.AddElement(kElemDirectObject, &charClass, true);
    b->Message(&characters);
    EXPECT_EQ(shown->Items().size(), 2u);
    // Every item is measured as the button measures it.
    const TPoint first = b->ItemSize(1);
    EXPECT_EQ(shown->Items()[1].right - shown->Items()[1].left, first.x);
    EXPECT_EQ(shown->Items()[1].bottom - shown->Items()[1].top, first.y);
}

TEST_F(ButtonClusterTest, TheButtonReportsItsCharacterStyleAndAnswersAddressTokens) {
    CButtonContents* b = NewButton();
    b->SetTextStyle(7);
    TFontUseRecord list[] = {{3, 0, 0, 0}, {7, 0, 0, 0}, {0, 0, 0, 0}, {7, 0, 0, 0}};
    TValue uses(kTypeFontUsesPtr, reinterpret_cast<uintptr_t>(list));
    TMessage message(kMsgFontUses, nullptr, 0, 1, kParamFontUses, kEncodeCopy, &uses);
    b->Message(&message);
    EXPECT_EQ(list[0].inUse, 0);
    EXPECT_EQ(list[1].inUse, 1);
    EXPECT_EQ(list[3].inUse, 0); // beyond the end of the list
    // Without containers no address names the button.
    TToken token;
    TTokAddressParams address{0x80000001, &token};
    EXPECT_EQ(b->TokenAccessor(kTokRequestAddressToken, &address), kStatusNoGenericAddr);
}

TEST_F(ButtonClusterTest, DeletingWithATokenOfSomethingElseKeepsTheButton) {
    CButtonContents* b = NewButton();
    TToken token;
    token.SetToken(container, nullptr);
    EXPECT_EQ(b->Delete(&token, 0), 0);
    EXPECT_EQ(Back(), b);
}

TEST_F(ButtonClusterTest, AskingWhetherClearIsAvailableDeletesNothing) {
    // The Edit menu asks the button window's content before it offers Clear: only a delete
    // that names the button would do anything.
    CButtonContents* b = NewButton();
    TMessage query(0x7D060 | kMsgQueryBit, nullptr);
    EXPECT_EQ(b->Message(&query), kStatusBtNotAvailable) << "nothing named";
    TToken other;
    other.SetToken(container, nullptr);
    query.SetElement(kElemDirectObject, &other, true);
    EXPECT_EQ(b->Message(&query), kStatusBtNotAvailable) << "something else named";
    TToken whole;
    whole.SetToken(b, nullptr);
    query.SetElement(kElemDirectObject, &whole, true);
    EXPECT_EQ(b->Message(&query), 0);
    EXPECT_EQ(Back(), b) << "the question deleted nothing";
}

TEST_F(ButtonClusterTest, FormulaResultsSetTheTitlesTheEnabledStateAndTheValue) {
    CButtonContents* b = NewButton();
    CCalcBtInterface* calc = b->CalcInterface();
    ASSERT_NE(calc, nullptr);
    // The last element with a value fixes the number of titles.
    TValueList titles;
    TValue a = String("A");
    TValue bee = String("B");
    TValue empty;
    titles.SetList(3).AddElement(&a, true).AddElement(&bee, true).AddElement(&empty, true);
    EXPECT_EQ(calc->SetFormulaValue(kBtPartTitle, &titles, nullptr, nullptr, 0), 1);
    EXPECT_EQ(TitlesOf(b), "A\rB\r");
    TValueList none;
    none.SetList(2).AddElement(&empty, true).AddElement(&empty, true);
    calc->SetFormulaValue(kBtPartTitle, &none, nullptr, nullptr, 0);
    EXPECT_EQ(b->TitleCount(), 1);
    EXPECT_EQ(TitlesOf(b), "\r");
    // An enabled formula giving false disables the button; removing it enables it again.
    TValue off(kTypeBoolean, 0);
    calc->SetFormulaValue(kBtPartEnabled, &off, nullptr, nullptr, 0);
    EXPECT_TRUE(b->Flags() & kBtFlagDisabled);
    calc->SetFormulaAddr(kBtPartEnabled, 0, 0);
    EXPECT_FALSE(b->Flags() & kBtFlagDisabled);
    // The value part sets the value within the titles.
    b->ParseTitle(CStr("A\rB\rC"));
    b->SetKind(kBtKindRadio);
    TValue three(kTypeInt32, 3);
    calc->SetFormulaValue(kBtPartValue, &three, nullptr, nullptr, 0);
    EXPECT_EQ(b->Value(), 3);
}

TEST_F(ButtonClusterTest, AReferenceToAButtonGetsItsValueByKind) {
    CButtonContents* b = NewButton();
    CCalcBtInterface* calc = b->CalcInterface();
    b->ParseTitle(CStr("Eins\rZwei\rDrei"));
    b->SetKind(kBtKindRadio);
    b->SetStoredValue(3);
    TValue out;
    calc->GetCalcValue(kBtPartValue, &out, nullptr, 1);
    EXPECT_EQ(out.Type(), kTypeFixed);
    EXPECT_EQ(out.payload, uintptr_t(3) << 16);
    b->SetFlags(kBtFlagValueIsText);
    calc->GetCalcValue(kBtPartValue, &out, nullptr, 1);
    EXPECT_EQ(Text(out), "Drei");
    calc->GetCalcValue(kBtPartValue, &out, nullptr, 0);
    EXPECT_EQ(Text(out), "Eins");
    b->SetKind(kBtKindCheckBox);
    b->SetStoredValue(1);
    calc->GetCalcValue(kBtPartValue, &out, nullptr, 1);
    EXPECT_EQ(out.payload, uintptr_t(0x10000));
    // The texts of the parts: "X" for the value, the receivers' names, nothing for the value
    // as a receiver.
    CStr text("keep");
    calc->CreateTextForReceiver(TAddress(b, kBtPartValue), 0, &text);
    EXPECT_EQ(text.ToUTF8(), "keep");
    calc->CreateTextForReceiver(TAddress(b, kBtPartAction), 0, &text);
    EXPECT_EQ(text.ToUTF8(), "Action");
    calc->CreateText(nullptr, kBtPartValue, 0, &text);
    EXPECT_EQ(text.ToUTF8(), "X");
    EXPECT_EQ(calc->ConvertOldDataPart(0x1D4D01A, 2, 0), (2u << 16) + kBtPartValue);
}

} // namespace

namespace {

// A command defined in a document: it names the item that holds its definition.
class TItemCommand : public CCommand {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropDocuCommandItem && item) {
            if (out) out->Set(kTypeDocuCommandItem, reinterpret_cast<uintptr_t>(item));
            return 0;
        }
        return CCommand::GetProperty(tag, out, parameter, flag);
    }
    Sorvex::IItemRecord* item = nullptr;
};

// A document's list that counts the commands handed on to it.
class TTransferCountingList : public CUserCommandList {
public:
    void TransferCommand(RItem* item) override {
        if (item && !item->IsEmpty()) ++transfers;
    }
    int transfers = 0;
};

} // namespace

// A command of the button's own document is kept by its item; copied into another document,
// the command goes to that document's list and the copy keeps no item of the first document.
TEST_F(ButtonClusterTest, ADocumentCommandIsKeptByItsItemAndHandedOnWhenCopied) {
    TOwnDocument one;
    TOwnDocument two;
    CUserCommandList* commands = DocuCommands(one.document);
    ASSERT_NE(commands, nullptr);
    EXPECT_EQ(DocuCommands(one.document), commands);
    auto* item = static_cast<XClusterItemRecord*>(one.store->MakeItem(4, 0, nullptr));
    TempRef<TItemCommand> command;
    command.Attach(new TItemCommand);
    command->SetCommandName(CStr("Tidy"));
    command->item = item;
    commands->AddCommand(command.Get());
    TempRef<TTransferCountingList> target;
    target.Attach(new TTransferCountingList);
    two.document->SetUserCommands(target.Get());

    CButtonContents* b = one.NewButton();
    const TValue tidy = String("Tidy");
    EXPECT_EQ(b->SetProperty(kPropBtCommandName, &tidy, nullptr), kStatusChangeDone);
    // The item's first use is its definition's; the button takes one more.
    EXPECT_EQ(b->DocuCommand().Record(), item);
    EXPECT_EQ(item->ItemUses(), 2);
    EXPECT_EQ(b->LoadCommand(), command.Get());

    CButtonContents* copy = CopyInto(b, two);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(target->transfers, 1);
    EXPECT_TRUE(copy->DocuCommand().IsEmpty());
    ASSERT_NE(copy->CommandName(), nullptr);
    EXPECT_EQ(copy->CommandName()->ToUTF8(), "Tidy");
    EXPECT_EQ(item->ItemUses(), 2);
    // Another name gives the item back.
    const TValue none = String("");
    EXPECT_EQ(b->SetProperty(kPropBtCommandName, &none, nullptr), kStatusChangeDone);
    EXPECT_TRUE(b->DocuCommand().IsEmpty());
    EXPECT_EQ(item->ItemUses(), 1);
    one.document->SetUserCommands(nullptr);
    two.document->SetUserCommands(nullptr);
    item->Release(); // the reference that making it gave
}

// The title's formula editor: where the formula lives, the titles as its text, a plain text
// in place of the formula, a compiled formula moved to the title, and no formula without the
// calculation service.
TEST_F(ButtonClusterTest, TheTitleEditorShowsTheTitlesAndSetsTextsAndFormulas) {
    CButtonContents* b = NewButton();
    b->ParseTitle(CStr("A\rB"));
    TValue answer;
    ASSERT_EQ(b->GetProperty(kPropBtTitleEditor, &answer, nullptr, false), 0);
    CObject* object = answer.ObjectPayload();
    ASSERT_TRUE(CObject::IsA(object, kCFormulaEditInterfaceClassTag));
    ASSERT_TRUE(CObject::IsA(object, kCBtFormulaEditInterfaceClassTag));
    auto* editor = static_cast<CBtFormulaEditInterface*>(object);
    EXPECT_EQ(editor->FormulaProperty(), kPropBtTitleFormula);
    EXPECT_EQ(editor->TextProperty(), kPropBtTitleText);
    TAddress where;
    editor->FormulaAddress(&where);
    EXPECT_EQ(where.Part(), uint32_t(kBtPartTitle));
    EXPECT_EQ(where.Object(), b);
    TempRef<CStr> text;
    text.Attach(editor->CurrentText(nullptr));
    EXPECT_EQ(text->ToUTF8(), "A\rB\r");
    TempRef<CCalcInterface> calc;
    calc.Attach(editor->AcquireCalcInterface());
    EXPECT_EQ(calc.Get(), static_cast<CCalcInterface*>(b->CalcInterface()));

    TValue results;
    TValue x = String("x");
    results.AddToList(&x, true, true);
    results.AddToList(&x, true, true);
    CStr shown;
    editor->ValueToText(&results, &shown);
    EXPECT_EQ(shown.ToUTF8(), "x\rx\r");

    // A plain text takes the formula's place.
    b->SetFormulaNumbers(4, 0, 0);
    editor->SetText(CStr("One\nTwo\n"), false);
    EXPECT_EQ(TitlesOf(b), "One\rTwo\r");
    EXPECT_EQ(b->TitleFormula(), 0u);

    // A compiled formula moves to the title.
    {
        TCalculatorScope scope;
        editor->SetFormula(TAddress(b, uint32_t(kBtPartAction)), false);
        EXPECT_EQ(scope.calculator->transferFlags, (std::vector<uint16_t>{0}));
    }
    // Without the calculation service no text becomes a formula.
    try {
        editor->TextToFormula(CStr("A\rB"), where);
        ADD_FAILURE() << "no service, yet a formula";
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusNoCalcInterface);
        e->Release();
    }
}

// A selected button's enabled and action formulas as the formula palette edits them: their
// own formula properties, no plain text (the formula mode cannot be switched), and an emptied
// field that removes the formula without touching the titles; a text has no such places.
TEST_F(ButtonClusterTest, TheEnabledAndActionEditorsHaveNoPlainTextAndLeaveTheTitles) {
    CButtonContents* b = NewButton();
    b->ParseTitle(CStr("A\rB"));
    TempRef<CButtonSelection> selection(new CButtonSelection(b, nullptr, 0, nullptr));
    const struct {
        int32_t place;
        int16_t part;
        uint32_t formula;
        uint32_t text;
    } places[] = {{kFormulaPlaceMain, kBtPartTitle, kPropBtTitleFormula, kPropBtTitleText},
                  {kFormulaPlaceEnabled, kBtPartEnabled, kPropBtEnabledFormula, 0},
                  {kFormulaPlaceAction, kBtPartAction, kPropBtActionFormula, 0}};
    for (const auto& p : places) {
        SCOPED_TRACE(p.place);
        TempRef<CFormulaEditInterface> editor;
        editor.Attach(CBtFormulaEditInterface::MakeForSelection(selection.Get(), p.place));
        ASSERT_TRUE(CObject::IsA(editor.Get(), kCBtFormulaEditInterfaceClassTag));
        TAddress where;
        editor->FormulaAddress(&where);
        EXPECT_EQ(where.Part(), uint32_t(p.part));
        EXPECT_EQ(editor->FormulaProperty(), p.formula);
        EXPECT_EQ(editor->TextProperty(), p.text);
        if (p.place == kFormulaPlaceMain) continue;
        TempRef<CStr> text;
        text.Attach(editor->CurrentText(nullptr));
        EXPECT_TRUE(text->IsEmpty());
        editor->SetText(CStr("ignored"), false);
        EXPECT_EQ(TitlesOf(b), "A\rB\r") << "the titles stay";
    }
    EXPECT_EQ(CBtFormulaEditInterface::MakeForSelection(selection.Get(), kFormulaPlaceCount),
              nullptr);
    EXPECT_EQ(CBtFormulaEditInterface::MakeForSelection(b, kFormulaPlaceMain), nullptr)
        << "not a button's selection";
}

// Emptying the action field of a button that runs a named command keeps the command; a button
// with an action formula loses the formula.
TEST_F(ButtonClusterTest, AnEmptiedActionFieldKeepsTheButtonsCommand) {
    CButtonContents* b = NewButton();
    auto* command = new TCountingCommand;
    command->SetCommandName(CStr("Count"));
    b->InstallCommand(kTestCommandTag, command);
    TempRef<CButtonSelection> selection(new CButtonSelection(b, nullptr, 0, nullptr));
    TempRef<CFormulaEditInterface> editor;
    editor.Attach(CBtFormulaEditInterface::MakeForSelection(selection.Get(), kFormulaPlaceAction));
    ASSERT_NE(editor.Get(), nullptr);
    editor->SetText(CStr(""), false);
    ASSERT_NE(b->CommandName(), nullptr);
    EXPECT_EQ(b->CommandName()->ToUTF8(), "Count");
    EXPECT_EQ(b->CommandTag(), kTestCommandTag);
    // A formula that cannot be had from its place is refused aloud, and changes nothing.
    EXPECT_ERROR_STATUS(editor->SetFormula(TAddress(b, uint32_t(kBtPartEnabled)), false),
                        kStatusFormulaTransferFailed);
    EXPECT_EQ(b->CommandTag(), kTestCommandTag);
    command->Release();
}

// Titles typed into the formula palette for a selected button, and the enabled formula emptied
// there, are each one step of Edit > Undo, as the button's other changes are.
TEST_F(ButtonClusterTest, ThePalettesChangesOfAButtonAreStepsOfUndo) {
    CButtonContents* b = NewButton();
    b->ParseTitle(CStr("A\rB"));
    TempRef<CButtonSelection> selection(new CButtonSelection(b, nullptr, 0, nullptr));
    TUndoProgram program;
    program.Start(b);
    TempRef<CFormulaEditInterface> titles;
    titles.Attach(CBtFormulaEditInterface::MakeForSelection(selection.Get(), kFormulaPlaceMain));
    ASSERT_NE(titles.Get(), nullptr);
    titles->SetText(CStr("C\rD"), false);
    ASSERT_TRUE(program.Settle());
    EXPECT_EQ(TitlesOf(b), "C\rD\r");
    program.undo->Undo();
    EXPECT_EQ(TitlesOf(b), "A\rB\r") << "undo brings the titles back";
    program.undo->Redo();
    EXPECT_EQ(TitlesOf(b), "C\rD\r");
    program.Stop();
}

namespace {

// Records the undo group each posted change runs in.
constexpr uint32_t kMsgUndoProbe = 0x1D4DF04;
std::vector<int16_t> gProbeGroups;

void UndoProbe(TMessage*, uint32_t) {
    CUIThread* thread = CUIThread::Current();
    gProbeGroups.push_back(thread ? thread->UndoGroupId() : int16_t(-1));
}
TMsgReg sUndoProbe(kMsgUndoProbe, &UndoProbe);

// A command that posts two changes, as a command that edits its document does.
class TPostingCommand : public CCommand {
public:
    explicit TPostingCommand(CMsgDispatcher* to) : dispatcher(to) {}
    int32_t Perform(CObject*, const TValue*, int16_t, uint16_t) override {
        for (int i = 0; i < 2; ++i) {
            TempRef<TMessage> change;
            change.Attach(new TMessage(kMsgUndoProbe, nullptr));
            dispatcher->PostMessage(change.Get(), nullptr, nullptr, 0);
        }
        return 0;
    }

private:
    CMsgDispatcher* dispatcher;
};

// A button in a program whose posted messages run on user threads.
class ButtonPressTest : public DispatchTest, protected TStoredListCluster {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        OpenCluster();
        dispatcher->Start();
        gProbeGroups.clear();
    }
    void TearDown() override {
        CloseCluster();
        DispatchTest::TearDown();
        gProbeGroups.clear();
    }
};

// A button whose copy fails after it was entered (a list of its own fails to be copied) leaves
// no half copy behind: no entry of the document's list names it and no object stays for it in
// the file.
class ButtonCopyFailureTest : public DocumentFileTest {
protected:
    ButtonCopyFailureTest() : DocumentFileTest("buttons.vdoc", "C#+D", 0x6D042) {}
};

TEST_F(ButtonCopyFailureTest, AButtonWhoseCopyFailsHalfWayLeavesNoHalfCopy) {
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    CMivoComponent* source = failing_copy_list::NewEnteredComponent(
        document, kCButtonContentsClassTag,
        [](CObject* placeholder) { return new CButtonContents(placeholder); });
    ASSERT_NE(source, nullptr);
    failing_copy_list::ExpectFailedCopiesLeaveNothing(
        source, document, [&] { Save(document); }, [&] { return FileObjects(); });
}

} // namespace

// What a press's command posts runs as one undo step; performed outside a press, the same
// command's changes are two.
TEST_F(ButtonPressTest, APressIsOneUndoStep) {
    auto* b = NewHead<CButtonContents>(kCButtonContentsClassTag, [](CObject* placeholder) {
        return new CButtonContents(placeholder, 0);
    });
    TempRef<TPostingCommand> command;
    command.Attach(new TPostingCommand(dispatcher));
    ASSERT_EQ(b->InstallCommand(kTestCommandTag, command.Get()), kStatusChangeDone);
    EXPECT_EQ(b->Execute(), 0);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(gProbeGroups.size(), 2u);
    EXPECT_GT(gProbeGroups[0], 0);
    EXPECT_EQ(gProbeGroups[0], gProbeGroups[1]);
    gProbeGroups.clear();
    command->Perform(b, nullptr, 0, 0);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(gProbeGroups.size(), 2u);
    EXPECT_NE(gProbeGroups[0], gProbeGroups[1]);
}
