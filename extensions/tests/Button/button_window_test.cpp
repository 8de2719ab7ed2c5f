// What the button's window gives a button: each choice and field as the button's property, only
// what differs, and a command name that no command has refused before anything changes.
#include "calc/formula/formula_service.h"
#include "components/commands/command_list.h"
#include "calc/formula/formula_parser.h"
#include "components/commands/command.h"
#include "components/commands/document_commands.h"
#include "components/kernel/containers.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Button/contents/button_contents.h"
#include "extensions/Button/view/button_window.h"
#include "extensions/tests/Button/button_document_fixture.h"
#include "extensions/tests/Picture/pict_container_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class ButtonWindowTest : public KernelTest {};

std::string TitlesOf(CButtonContents* b) {
    std::string out;
    for (int32_t n = 1; n <= b->TitleCount(); ++n) {
        CStr title;
        b->Title(n, &title);
        out += title.ToUTF8() + "|";
    }
    return out;
}

// Each case changes the window's answers as a user would and checks the button after OK.
TEST_F(ButtonWindowTest, EachChoiceAndFieldSetsTheButton) {
    struct Case {
        const char* what;
        std::function<void(TButtonSetup&)> change;
        std::function<void(CButtonContents*)> check;
    };
    const Case cases[] = {
        {"a check box with two titles",
         [](TButtonSetup& s) {
             s.kind = BtCode("TyCB");
             s.titles = u"Keep\r\nDrop";
         },
         [](CButtonContents* b) {
             EXPECT_EQ(b->Kind(), kBtKindCheckBox);
             EXPECT_EQ(TitlesOf(b), "Keep|Drop|");
         }},
        {"the Mac look", [](TButtonSetup& s) { s.style = BtCode("StMc"); },
         [](CButtonContents* b) { EXPECT_EQ(b->Style(), kBtStyleMac); }},
        {"radio buttons in one row",
         [](TButtonSetup& s) {
             s.kind = BtCode("TyRB");
             s.titles = u"A\r\nB\r\nC";
             s.layouter = kBtLayouterRow;
         },
         [](CButtonContents* b) {
             EXPECT_EQ(b->Kind(), kBtKindRadio);
             EXPECT_EQ(b->LayouterId(), kBtLayouterRow);
             EXPECT_EQ(b->Value(), 1);
             EXPECT_EQ(TitlesOf(b), "A|B|C|");
         }},
        {"a push button at the left", [](TButtonSetup& s) { s.alignment = kBtAlignLeft; },
         [](CButtonContents* b) { EXPECT_EQ(b->Alignment(), kBtAlignLeft); }},
        {"radio buttons keep their alignment",
         [](TButtonSetup& s) {
             s.kind = BtCode("TyRB");
             s.alignment = kBtAlignRight;
         },
         [](CButtonContents* b) {
             EXPECT_EQ(b->Kind(), kBtKindRadio);
             EXPECT_EQ(b->Alignment(), kBtAlignCentre);
         }},
        {"a pop-up menu of the titles typed",
         [](TButtonSetup& s) {
             s.kind = BtCode("TyPU");
             s.titles = u"\r\nOne\r\n\r\nThree\r\n";
         },
         [](CButtonContents* b) {
             EXPECT_EQ(b->Kind(), kBtKindPopup);
             EXPECT_EQ(TitlesOf(b), "One||Three|");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TOwnDocument own;
        CButtonContents* b = own.NewButton();
        TButtonSetup wanted = ReadButtonSetup(b);
        c.change(wanted);
        ApplyButtonSetup(b, wanted);
        c.check(b);
        // Read again, the window shows what was set.
        EXPECT_EQ(ReadButtonSetup(b).kind, wanted.kind);
    }
}

// Answers that the button already has give it nothing: typing its titles again would drop a
// title formula, and every write is a step of undo.
TEST_F(ButtonWindowTest, OnlyWhatDiffersIsGiven) {
    TOwnDocument own;
    CButtonContents* b = own.NewButton();
    b->ParseTitle(CStr("A\rB"));
    std::vector<uint32_t> given;
    const TButtonSetter record = [&](uint32_t tag, const TValue& value) {
        given.push_back(tag);
        b->SetProperty(tag, &value, nullptr);
    };
    TButtonSetup same = ReadButtonSetup(b);
    EXPECT_EQ(same.titles, u"A\r\nB");
    ApplyButtonSetup(b, same, record);
    EXPECT_TRUE(given.empty());
    TButtonSetup look = same;
    look.style = BtCode("StWn");
    ApplyButtonSetup(b, look, record);
    EXPECT_EQ(given, std::vector<uint32_t>{kPropBtStyle});
}

// A command the document has is bound by its name; pressing then performs it. A name that no
// command has is refused before the kind or the titles change, and the button keeps its command.
TEST_F(ButtonWindowTest, ACommandIsBoundByNameAndAnUnknownNameChangesNothing) {
    TOwnDocument own;
    CUserCommandList* commands = DocuCommands(own.document);
    ASSERT_NE(commands, nullptr);
    class TCounting : public CCommand {
    public:
        int32_t Perform(CObject*, const TValue*, int16_t, uint16_t) override {
            ++performs;
            return 0;
        }
        int performs = 0;
    };
    TempRef<TCounting> count;
    count.Attach(new TCounting);
    count->SetCommandName(CStr("Count"));
    commands->AddCommand(count.Get());
    CButtonContents* b = own.NewButton();
    TButtonSetup wanted = ReadButtonSetup(b);
    wanted.command = u"Count";
    ApplyButtonSetup(b, wanted);
    ASSERT_NE(b->CommandName(), nullptr);
    EXPECT_EQ(b->CommandName()->ToUTF8(), "Count");
    EXPECT_EQ(b->Execute(), 0);
    EXPECT_EQ(count->performs, 1);

    const std::string titles = TitlesOf(b);
    TButtonSetup unknown = ReadButtonSetup(b);
    unknown.kind = BtCode("TyCB");
    unknown.titles = u"Other";
    unknown.command = u"Nothing Like It";
    int32_t refused = 0;
    try {
        ApplyButtonSetup(b, unknown);
    } catch (CException* x) {
        if (x->IsA(kCErrorExceptionClassTag))
            refused = static_cast<CErrorException*>(x)->ErrorCode();
        x->Release();
    }
    EXPECT_EQ(refused, kStatusBtNoCommand);
    EXPECT_EQ(b->Kind(), kBtKindPush);
    EXPECT_EQ(TitlesOf(b), titles);
    ASSERT_NE(b->CommandName(), nullptr);
    EXPECT_EQ(b->CommandName()->ToUTF8(), "Count");
    // An empty command removes the binding.
    TButtonSetup none = ReadButtonSetup(b);
    none.command.clear();
    ApplyButtonSetup(b, none);
    EXPECT_EQ(b->CommandName(), nullptr);
    own.document->SetUserCommands(nullptr);
}

// The formulas, the value type and the fill go to the button as their own properties, only when
// they differ: a title formula in the place of typed titles.
TEST_F(ButtonWindowTest, FormulasValueTypeAndFillAreGivenAsTheirProperties) {
    struct Case {
        const char* what;
        std::function<void(TButtonSetup&)> change;
        std::vector<uint32_t> given;
    };
    const Case cases[] = {
        {"a title formula wins over typed titles",
         [](TButtonSetup& s) {
             s.titles = u"Typed";
             s.titleFormula = u"\"A\"";
         },
         {kPropBtTitleText, kPropBtTitleFormula}},
        {"an enabled formula",
         [](TButtonSetup& s) { s.enabledFormula = u"1=1"; },
         {kPropBtEnabledFormula}},
        {"the title text as the value",
         [](TButtonSetup& s) { s.valueType = kValueTypeText; },
         {kPropBtValueType}},
        {"the same value type gives nothing",
         [](TButtonSetup& s) { s.valueType = kValueTypeIndex; },
         {}},
        {"filling the frame", [](TButtonSetup& s) { s.fill = true; }, {kPropBtFillContainer}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TOwnDocument own;
        CButtonContents* b = own.NewButton();
        std::vector<uint32_t> given;
        TButtonSetup wanted = ReadButtonSetup(b);
        c.change(wanted);
        ApplyButtonSetup(b, wanted, [&](uint32_t tag, const TValue&) { given.push_back(tag); });
        EXPECT_EQ(given, c.given);
    }
    TOwnDocument own;
    CButtonContents* b = own.NewButton();
    // The value type set reads back.
    TButtonSetup text = ReadButtonSetup(b);
    text.valueType = kValueTypeText;
    ApplyButtonSetup(b, text);
    EXPECT_EQ(ReadButtonSetup(b).valueType, kValueTypeText);
}

// A formula that does not compile is refused with the compiler's exception before anything is
// given to the button.
TEST_F(ButtonWindowTest, AFormulaThatDoesNotCompileChangesNothing) {
    TempRef<CFormulaService> formulas(new CFormulaService);
    CMivoService::RegisterService(formulas.Get(), kServiceCalculator);
    TOwnDocument own;
    CButtonContents* b = own.NewButton();
    for (auto field :
         {&TButtonSetup::titleFormula, &TButtonSetup::enabledFormula, &TButtonSetup::action}) {
        TButtonSetup wanted = ReadButtonSetup(b);
        wanted.style = BtCode("StMc");
        wanted.*field = u"1+";
        std::vector<uint32_t> given;
        bool refused = false;
        try {
            ApplyButtonSetup(b, wanted, [&](uint32_t tag, const TValue&) { given.push_back(tag); });
        } catch (CException* x) {
            refused = x->IsA(kCFormulaParserExceptionClassTag);
            x->Release();
        }
        EXPECT_TRUE(refused);
        EXPECT_TRUE(given.empty());
    }
    // One that compiles passes the check.
    TButtonSetup good = ReadButtonSetup(b);
    good.enabledFormula = u"1=1";
    std::vector<uint32_t> given;
    ApplyButtonSetup(b, good, [&](uint32_t tag, const TValue&) { given.push_back(tag); });
    EXPECT_EQ(given, std::vector<uint32_t>{kPropBtEnabledFormula});
    CMivoService::RegisterService(nullptr, kServiceCalculator);
}

// Filling is set for every container the button is in, read back from them, and a second
// setting that changes nothing answers so.
TEST_F(ButtonWindowTest, FillingGoesToEveryContainerOfTheButton) {
    TOwnDocument own;
    CButtonContents* b = own.NewButton();
    pict_test::CPictTestHost::RegisterClass();
    pict_test::THostCluster first(own.store), second(own.store);
    b->InstallInContainer(&first.token);
    b->InstallInContainer(&second.token);
    ASSERT_NE(b->Containers(), nullptr);
    ASSERT_EQ(b->Containers()->Count(), 2);
    EXPECT_FALSE(ReadButtonSetup(b).fill);
    const TValue on(kTypeBoolean, 1);
    EXPECT_EQ(b->SetProperty(kPropBtFillContainer, &on, nullptr), kStatusChangeDone);
    EXPECT_TRUE(ReadButtonSetup(b).fill);
    for (int32_t slot = 1; slot <= 2; ++slot)
        EXPECT_TRUE(CContainers::ReadContFlag(b->Containers(), slot, kContConnected)) << slot;
    TValue read;
    ASSERT_EQ(b->GetProperty(kPropBtFillContainer, &read, nullptr, false), 0);
    EXPECT_EQ(TValueList::CountOf(&read), 2);
    EXPECT_EQ(b->SetProperty(kPropBtFillContainer, &on, nullptr), 0);
    TButtonSetup off = ReadButtonSetup(b);
    off.fill = false;
    ApplyButtonSetup(b, off);
    EXPECT_FALSE(ReadButtonSetup(b).fill);
}

} // namespace
