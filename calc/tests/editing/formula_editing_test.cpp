// Formula edit fields: where a picked reference goes into the typed text, the calculation
// interface that holds the one formula being edited in front of its target's, the equal-sign
// filter, and the formula command's compile, commit and failure paths against a sheet of the
// formula world.
#include "calc/calculator/formula_edit_interface.h"
#include "calc/editing/fc_calc_interface.h"
#include "calc/editing/formula_command.h"
#include "calc/editing/formula_edit.h"
#include "calc/editing/formula_palette.h"
#include "ui/palettes/palette_content.h"
#include "calc/editing/function_palette.h"
#include "calc/editing/mouse_ref_command.h"
#include "calc/functions/calc_function_group.h"
#include "calc/functions/function_category_list.h"
#include "calc/functions/function_name_list.h"
#include "calc/formula/formula_list.h"
#include "calc/formula/formula_parser.h"
#include "calc/formula/formula_service.h"
#include "calc/interpreter/interpreter.h"
#include "calc/module/calc_module_document.h"
#include "calc/parser/parser.h"
#include "calc/recalc/recalc_thread.h"
#include "calc/tests/formula/formula_fixture.h"
#include "calc/tests/formula/formula_service_world.h"
#include "calc/tests/recalc/recalc_world.h"
#include "core/kernel/exception.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/lists/ind_list.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "ui/views/windows/window.h"
#include "ui/views/controls/controls.h"
#include "core/strings/str.h"
#include "storage/item_addresses/address.h"
#include "storage/testing/memory_cluster_store.h"
#include "ui/tests/views/controls/control_impl_fakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- the placing of a picked reference ----

TEST(FormulaEditPlacement, AReferenceGoesInWithAPlusWhereItFollowsAnOperand) {
    struct Case {
        const char16_t* text;
        int32_t selStart, selEnd, tempStart;
        const char16_t* reference;
        bool startNew, select;
        const char16_t* after;
        int32_t afterStart, afterEnd, afterTemp;
    } const cases[] = {
        // After an operator or an opening parenthesis the reference stands alone.
        {u"=", 1, 1, 0, u"A1", true, true, u"=A1", 1, 3, 1},
        {u"=SUM(", 5, 5, 0, u"A1", true, true, u"=SUM(A1", 5, 7, 5},
        {u"=1*", 3, 3, 0, u"B2", true, false, u"=1*B2", 5, 5, 3},
        // After a reference, a number, a name or a closing bracket it is added.
        {u"=B2", 3, 3, 0, u"C3", true, true, u"=B2+C3", 3, 6, 3},
        {u"=(1)", 4, 4, 0, u"C3", true, true, u"=(1)+C3", 4, 7, 4},
        {u"=x[1]", 5, 5, 0, u"C3", true, false, u"=x[1]+C3", 8, 8, 5},
        // The reference that follows the mouse replaces the temporary one, plus sign and all.
        {u"=A1", 1, 3, 1, u"A1:B2", false, true, u"=A1:B2", 1, 6, 1},
        {u"=B2+C3", 3, 6, 3, u"C4", false, true, u"=B2+C4", 3, 6, 3},
        // A selection typed over is replaced by the reference.
        {u"=1+99", 3, 5, 0, u"D4", true, true, u"=1+D4", 3, 5, 3},
        // A selection beyond the text is kept inside it.
        {u"=", 7, 9, 0, u"A1", true, false, u"=A1", 3, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        TReferencePlacement before;
        before.text = c.text;
        before.selStart = c.selStart;
        before.selEnd = c.selEnd;
        before.tempStart = c.tempStart;
        const TReferencePlacement after =
            CFormulaEdit::PlaceReference(before, c.reference, c.startNew, c.select);
        EXPECT_EQ(after.text, std::u16string(c.after));
        EXPECT_EQ(after.selStart, c.afterStart);
        EXPECT_EQ(after.selEnd, c.afterEnd);
        EXPECT_EQ(after.tempStart, c.afterTemp);
    }
}

// ---- the equal-sign filter ----

TEST(FormulaEditFilter, EveryCharacterPassesUnchangedAndTheFilterCountsItsUses) {
    auto* sniffer = new XEqualSniffer(nullptr);
    for (char16_t c : std::u16string(u"=A+1 é"))
        EXPECT_EQ(sniffer->Filter(c), c);
    IVLUnknown* asFilter = sniffer->AcquireInterface(IID_ISorvexEditTextFilter);
    EXPECT_EQ(asFilter, static_cast<IVLUnknown*>(sniffer));
    EXPECT_EQ(sniffer->AcquireInterface(IID_ISorvexTextSelection), nullptr);
    EXPECT_EQ(sniffer->Release(), 1);
    // The last release deletes it (the sanitizers see a leak otherwise).
    EXPECT_EQ(sniffer->Release(), 0);
}

// ---- the calculation interface and the command, with the formula service ----

constexpr uint32_t kPropTestEditor = 0x7E57001A;
constexpr uint32_t kPropTestFormula = 0x7E57002A;
constexpr uint32_t kPropTestText = 0x7E57003A;
constexpr uint32_t kA1 = SheetCell('A', 1);
constexpr uint32_t kB1 = SheetCell('B', 1);

// The plain text every cell editor shows.
std::u16string sCellText = u"plain";

// The editor of a sheet's cell: what the command changes is logged.
class TCellEditInterface final : public CFormulaEditInterface {
public:
    TCellEditInterface(CSheet* sheet, uint32_t part, bool plainText)
        : CFormulaEditInterface(nullptr), sheet(sheet), part(part), plainText(plainText) {}
    uint32_t FormulaProperty() override { return kPropTestFormula; }
    void FormulaAddress(TAddress* out) override { *out = TAddress(sheet, part); }
    CStr* CurrentText(CStr* text) override {
        if (!text) return new CStr(sCellText.c_str());
        *text = CStr(sCellText.c_str());
        return text;
    }
    uint32_t TextProperty() override { return plainText ? kPropTestText : 0; }
    void SetText(const CStr& text, bool record) override {
        texts.push_back(text.ToUTF16());
        CFormulaEditInterface::SetText(text, record);
    }
    void SetEditStatus(int status) override { statuses.push_back(status); }

    CSheet* sheet;
    uint32_t part;
    bool plainText;
    std::vector<std::u16string> texts;
    std::vector<int> statuses;
};

constexpr uint32_t kCEditTargetClassTag = ClassId(0xF2481);

// The object whose value the command edits: it answers the editor.
class CEditTarget final : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
    explicit CEditTarget(CObject* editor, uint32_t tag = kCFormulaEditInterfaceClassTag)
        : CObject(nullptr), editor(editor), valueType(tag) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != kPropTestEditor) return CObject::GetProperty(tag, out, parameter, flag);
        if (out) out->Set(editor, valueType);
        return 0;
    }
    CObject* editor; // not counted: the test holds it
    uint32_t valueType;
};
TClass CEditTarget::sClass(kCEditTargetClassTag, kCObjectClassTag, 0, &CEditTarget::RegisterClass);

class FormulaEditingTest : public FormulaTest {
protected:
    void SetUp() override {
        FormulaTest::SetUp();
        scope = std::make_unique<TRecalcServiceScope>();
        CCalcModule::ModuleDoc(world->document)->SetStore(world->container);
        sheet = MakeSheet(world->container, &sheetCluster);
        thread = new CRecalcThread(nullptr, scope->service);
        sheet->calc.SetNumber(kB1, 2);
    }
    void TearDown() override {
        command.reset();
        target.reset();
        editor.reset();
        thread->Release();
        CInterpreter::CloseStacks();
        world.reset();
        sheetCluster.DisposeClusterObjects();
        sheetCluster = RClusterItem();
        scope.reset();
        FormulaTest::TearDown();
    }
    void Run() {
        for (int n = 0; n < 100000 && thread->Step(); ++n) {
        }
    }
    // A command over the editor of the sheet's cell A1, set up from its target.
    void MakeCommand(bool plainText) {
        editor.reset(new TCellEditInterface(sheet, kA1, plainText));
        target.reset(new CEditTarget(editor.get()));
        command.reset(new CFormulaCommand(0, target.get(), kPropTestEditor, 0));
        command->Setup(nullptr, 0);
    }
    static int32_t Thrown(const std::function<void()>& call) {
        try {
            call();
        } catch (CException* e) {
            const int32_t code = e->IsA(kCErrorExceptionClassTag)
                                     ? static_cast<CErrorException*>(e)->ErrorCode()
                                     : -1;
            e->Release();
            return code;
        }
        return 0;
    }
    int32_t Perform(const std::u16string& text) {
        TempRef<CStr> string(new CStr(text.c_str()));
        const TValue value(string.Get(), kCStrClassTag);
        return Thrown([&] { command->Perform(nullptr, &value, 0, 0); });
    }
    std::u16string CellFormulaText(uint32_t part) {
        const int32_t index = sheet->calc.GetFormulaAddr(part);
        if (index <= 0) return u"";
        sheet->calc.MakeFormulaList(0);
        CStr text;
        sheet->calc.FormulaListField()->RecordText(index, 0, &text);
        return text.ToUTF16();
    }

    struct TRelease {
        void operator()(CObject* o) const {
            if (o) o->Release();
        }
    };
    std::unique_ptr<TRecalcServiceScope> scope;
    RClusterItem sheetCluster;
    CSheet* sheet = nullptr;
    CRecalcThread* thread = nullptr;
    std::unique_ptr<TCellEditInterface, TRelease> editor;
    std::unique_ptr<CEditTarget, TRelease> target;
    std::unique_ptr<CFormulaCommand, TRelease> command;
};

// A palette asks its selection anew for an edit interface: a new one for the same place keeps
// the mode and text the user has, one for another place reads that place.
TEST_F(FormulaEditingTest, ANewEditInterfaceForTheSamePlaceKeepsWhatIsTyped) {
    MakeCommand(true);
    ASSERT_FALSE(command->FormulaMode());
    ASSERT_TRUE(command->SetFormulaMode(true));
    std::unique_ptr<TCellEditInterface, TRelease> again(new TCellEditInterface(sheet, kA1, true));
    target->editor = again.get();
    command->Setup(nullptr, 0);
    EXPECT_TRUE(command->FormulaMode()) << "the same cell: the formula mode stays";
    EXPECT_EQ(command->EditInterface(), again.get());
    std::unique_ptr<TCellEditInterface, TRelease> other(new TCellEditInterface(sheet, kB1, true));
    target->editor = other.get();
    command->Setup(nullptr, 0);
    EXPECT_FALSE(command->FormulaMode()) << "another cell shows its plain text";
    EXPECT_EQ(command->Text().ToUTF16(), u"plain");
    command.reset();
}

// The palette asks the makers in the order they came for the selection's edit interface: the
// first that knows the selection answers, one that goes is asked no more.
CFormulaEditInterface* sMadeByFirst = nullptr;
CFormulaEditInterface* KnowsNothing(CObject*, int32_t) {
    return nullptr;
}
CFormulaEditInterface* KnowsEverything(CObject*, int32_t place) {
    if (place != kFormulaPlaceMain) return nullptr;
    sMadeByFirst->AddRef();
    return sMadeByFirst;
}

TEST_F(FormulaEditingTest, ThePaletteTakesTheEditInterfaceOfTheFirstMakerThatKnowsTheSelection) {
    TempRef<TCellEditInterface> edit(new TCellEditInterface(sheet, 1, false));
    sMadeByFirst = edit.Get();
    CObject* selection = sheet; // any object stands for a selection here
    EXPECT_EQ(AcquireFormulaEditor(selection), nullptr) << "no maker";
    AddFormulaEditorMaker(&KnowsNothing);
    EXPECT_EQ(AcquireFormulaEditor(selection), nullptr);
    AddFormulaEditorMaker(&KnowsEverything);
    AddFormulaEditorMaker(&KnowsEverything); // once only
    TempRef<CFormulaEditInterface> made;
    made.Attach(AcquireFormulaEditor(selection));
    EXPECT_EQ(made.Get(), edit.Get());
    EXPECT_EQ(AcquireFormulaEditor(selection, kFormulaPlaceAction), nullptr)
        << "a place the maker does not know";
    EXPECT_EQ(AcquireFormulaEditor(nullptr), nullptr) << "without a selection nothing is asked";
    RemoveFormulaEditorMaker(&KnowsEverything);
    EXPECT_EQ(AcquireFormulaEditor(selection), nullptr) << "a removed maker is not asked";
    RemoveFormulaEditorMaker(&KnowsNothing);
    sMadeByFirst = nullptr;
}

// Runs its clean-up when the scope ends, a failed ASSERT's early return too, so that no test
// leaves a maker, a target or an observing palette behind for the tests after it.
struct TOnExit {
    std::function<void()> cleanUp;
    ~TOnExit() { cleanUp(); }
};

// The selection a palette follows: the cell it stands for changes as a caret moves in a text.
class CCellSelection final : public CObject {
public:
    uint32_t cell = kA1;
};
CCellSelection* sFollowed = nullptr;
CSheet* sFollowedSheet = nullptr;
// Its second place is the cell below.
CFormulaEditInterface* EditsTheFollowedCell(CObject* selection, int32_t place) {
    if (selection != sFollowed || !sFollowedSheet || place > kFormulaPlaceEnabled) return nullptr;
    return new TCellEditInterface(sFollowedSheet, sFollowed->cell + (place ? 1 : 0), false);
}

// The palette edits the formula at the selection of the window in front: a new selection, and
// the same selection now selecting elsewhere, set its command up again for that place; while
// the user types into the field, the same selection changing leaves the field alone.
TEST_F(FormulaEditingTest, ThePaletteFollowsTheSelectionAndWhatItSelects) {
    EnterFakeControlImpls();
    TempRef<CCellSelection> followed(new CCellSelection);
    TempRef<CCellSelection> other(new CCellSelection);
    sFollowed = followed.Get();
    sFollowedSheet = sheet;
    AddFormulaEditorMaker(&EditsTheFollowedCell);
    const TOnExit unfollow{[] {
        RemoveFormulaEditorMaker(&EditsTheFollowedCell);
        sFollowed = nullptr;
        sFollowedSheet = nullptr;
    }};
    gModelessSelTargeteer.SetTargetPiece(followed.Get(), nullptr);
    const TOnExit untarget{[] { gModelessSelTargeteer.ClearTargetPiece(true); }};
    TempRef<CWindow> window(new CWindow(nullptr, 0));
    TempRef<CFormulaPalette> palette(new CFormulaPalette(window.Get()));
    palette->Build(nullptr);
    const TOnExit close{[&] { palette->WindowGone(); }}; // the palette and its command let go
    CFormulaCommand* edits = palette->Command();
    const auto placeNow = [&] {
        edits->Setup(nullptr, 0);
        TAddress at;
        if (edits->EditInterface()) edits->EditInterface()->FormulaAddress(&at);
        return at.Part();
    };
    const auto dirty = [&] { return (edits->StateFlags() & kStateUpToDate) == 0; };
    ASSERT_EQ(placeNow(), kA1);
    edits->MarkStateUpToDate(true);
    followed->cell = kB1; // the caret moved
    gModelessSelTargeteer.TargetChanged();
    EXPECT_TRUE(dirty()) << "the same selection selecting elsewhere";
    EXPECT_EQ(placeNow(), kB1);
    // The selection's second formula, chosen by its button; a place it has not is refused, and
    // only a button's formulas offer the choice.
    EXPECT_TRUE(palette->ShowPlace(kFormulaPlaceEnabled));
    EXPECT_EQ(palette->Place(), kFormulaPlaceEnabled);
    EXPECT_EQ(placeNow(), kB1 + 1);
    EXPECT_FALSE(palette->ShowPlace(kFormulaPlaceAction));
    EXPECT_EQ(palette->Place(), kFormulaPlaceEnabled);
    TMessage asked(MakeId(0x2AD1, 3, TIdKind::kMessage) | kMsgQueryBit, nullptr);
    EXPECT_EQ(palette->ShowPlaceMsg(&asked, kFormulaPlaceEnabled), kStatusNotAvailable);
    ASSERT_TRUE(palette->ShowPlace(kFormulaPlaceMain));
    edits->MarkStateUpToDate(true);
    // Typing in the field: the field keeps what is typed.
    ASSERT_NE(palette->Field(), nullptr);
    palette->Field()->MarkAsDirty();
    followed->cell = kA1;
    gModelessSelTargeteer.TargetChanged();
    EXPECT_FALSE(dirty());
    palette->Field()->ResetDirty();
    // Another selection is followed whatever the field holds.
    palette->Field()->MarkAsDirty();
    gModelessSelTargeteer.SetTargetPiece(other.Get(), nullptr);
    EXPECT_TRUE(dirty());
    EXPECT_EQ(palette->Selection(), other.Get());
    EXPECT_EQ(palette->Place(), kFormulaPlaceMain);
    palette->Field()->ResetDirty();
}

// The followed cell's plain text, as a button's title is.
CFormulaEditInterface* EditsTheFollowedCellsText(CObject* selection, int32_t place) {
    if (selection != sFollowed || !sFollowedSheet || place != kFormulaPlaceMain) return nullptr;
    return new TCellEditInterface(sFollowedSheet, sFollowed->cell, true);
}

// The object whose text the field shows changes behind it (an undo puts a button's old title
// back): the field shows what it holds now, unless the user is typing into it.
TEST_F(FormulaEditingTest, ThePaletteShowsWhatTheEditedObjectHoldsAfterItChanged) {
    EnterFakeControlImpls();
    TempRef<CCellSelection> followed(new CCellSelection);
    sFollowed = followed.Get();
    sFollowedSheet = sheet;
    AddFormulaEditorMaker(&EditsTheFollowedCellsText);
    const TOnExit unfollow{[] {
        RemoveFormulaEditorMaker(&EditsTheFollowedCellsText);
        sFollowed = nullptr;
        sFollowedSheet = nullptr;
        sCellText = u"plain";
    }};
    gModelessSelTargeteer.SetTargetPiece(followed.Get(), nullptr);
    const TOnExit untarget{[] { gModelessSelTargeteer.ClearTargetPiece(true); }};
    TempRef<CWindow> window(new CWindow(nullptr, 0));
    TempRef<CFormulaPalette> palette(new CFormulaPalette(window.Get()));
    palette->Build(nullptr);
    const TOnExit close{[&] { palette->WindowGone(); }};
    CFormulaCommand* edits = palette->Command();
    edits->Setup(nullptr, 0);
    ASSERT_EQ(edits->Text().ToUTF16(), u"plain");
    sCellText = u"put back";
    sheet->Changed(0, false);
    edits->Setup(nullptr, 0);
    EXPECT_EQ(edits->Text().ToUTF16(), u"put back");
    // Typing in the field: a change behind it leaves what is typed.
    ASSERT_NE(palette->Field(), nullptr);
    palette->Field()->MarkAsDirty();
    sCellText = u"changed again";
    sheet->Changed(0, false);
    edits->Setup(nullptr, 0);
    EXPECT_EQ(edits->Text().ToUTF16(), u"put back");
    palette->Field()->ResetDirty();
}

// The palette as the palette service floats and docks it: each content it makes holds a palette
// of its own with its field, the open one; a content that goes takes its palette out of the
// typing at once, and the old content's late end leaves the new palette open.
TEST_F(FormulaEditingTest, ThePaletteServiceMakesThePalettesContentAndLetsItGo) {
    EnterFakeControlImpls();
    const TPaletteDescription* description = FindPaletteDescription(kFormulaPaletteTemplate);
    ASSERT_NE(description, nullptr);
    ASSERT_NE(description->makeContent, nullptr);
    ASSERT_NE(description->gone, nullptr);
    EXPECT_EQ(FormulaPalette(), nullptr);
    CView* first = description->makeContent(description->width);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Size().x, IntToFixed(description->width));
    EXPECT_EQ(first->Size().y, IntToFixed(description->height));
    CFormulaPalette* made = FormulaPalette();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Host(), first);
    EXPECT_NE(made->Field(), nullptr);
    ASSERT_NE(made->Command(), nullptr);

    description->gone(first);
    EXPECT_EQ(FormulaPalette(), nullptr);
    EXPECT_EQ(made->Command(), nullptr);
    CView* second = description->makeContent(description->width);
    ASSERT_NE(second, nullptr);
    first->Release();
    ASSERT_NE(FormulaPalette(), nullptr);
    EXPECT_EQ(FormulaPalette()->Host(), second);
    EXPECT_NE(FormulaPalette()->Command(), nullptr);

    description->gone(second);
    second->Release();
    EXPECT_EQ(FormulaPalette(), nullptr);
}

// An emptied field of a formula without plain text (a button's enabled formula) hands the
// target the empty text, which takes its formula away.
TEST_F(FormulaEditingTest, AnEmptiedFormulaFieldRemovesTheTargetsFormula) {
    MakeCommand(false);
    ASSERT_EQ(Perform(u"B1+1"), 0);
    ASSERT_EQ(CellFormulaText(kA1), u"B1+1");
    ASSERT_EQ(Perform(u""), 0);
    ASSERT_FALSE(editor->texts.empty());
    EXPECT_EQ(editor->texts.back(), u"");
    EXPECT_EQ(CellFormulaText(kA1), u"");
}

// Once the command's formula went into its target, the target is read again when the command
// is set up, also for the same place: the field shows what the target holds now.
TEST_F(FormulaEditingTest, AfterItsFormulaWentInTheCommandReadsTheSamePlaceAgain) {
    MakeCommand(false);
    ASSERT_TRUE(command->FormulaMode());
    ASSERT_EQ(Perform(u"B1+1"), 0);
    ASSERT_EQ(CellFormulaText(kA1), u"B1+1");
    // The cell's formula changes elsewhere; the palette asks its selection anew.
    std::unique_ptr<TCellEditInterface, TRelease> elsewhere(
        new TCellEditInterface(sheet, kA1, false));
    std::unique_ptr<CEditTarget, TRelease> otherTarget(new CEditTarget(elsewhere.get()));
    std::unique_ptr<CFormulaCommand, TRelease> other(
        new CFormulaCommand(0, otherTarget.get(), kPropTestEditor, 0));
    other->Setup(nullptr, 0);
    TempRef<CStr> changed(new CStr(u"B1+5"));
    const TValue value(changed.Get(), kCStrClassTag);
    ASSERT_EQ(Thrown([&] { other->Perform(nullptr, &value, 0, 0); }), 0);
    ASSERT_EQ(CellFormulaText(kA1), u"B1+5");
    std::unique_ptr<TCellEditInterface, TRelease> again(new TCellEditInterface(sheet, kA1, false));
    target->editor = again.get();
    command->Setup(nullptr, 0);
    EXPECT_EQ(command->Text().ToUTF16(), u"B1+5");
    other.reset();
    command.reset();
}

TEST_F(FormulaEditingTest, TheEditInterfaceHoldsOneFormulaAndHandsTheRestToItsTarget) {
    EXPECT_EQ(Thrown([] { CFCCalcInterface none(nullptr, nullptr); }),
              static_cast<int32_t>(0x80041018));
    CObject* placeholder = nullptr;
    RClusterItem cluster(world->container, &placeholder, kCFCCalcInterfaceClassTag, 1);
    auto* calc = new CFCCalcInterface(placeholder, &sheet->calc);
    cluster.SetClusterHead(calc, &placeholder);
    calc->Release(); // the cluster holds it
    EXPECT_EQ(CCalculator::CalcInterface(calc), calc) << "it is its own calculation interface";
    calc->SetFormulaAddr(17, 5, 0);
    for (uint32_t part : {0u, 17u, kA1})
        EXPECT_EQ(calc->GetFormulaAddr(part), 5) << "the one formula, whatever the part";
    calc->SetFormulaAddr(0, 0, 0);
    // A text made a formula for it is a text constant.
    CStr text(u"B1+1");
    editor.reset(new TCellEditInterface(sheet, kA1, false));
    editor->TextToFormula(text, TAddress(calc, 0));
    EXPECT_GT(calc->FormulaIndex(), 0);
    EXPECT_EQ(calc->FormulaListField(), sheet->calc.FormulaListField()) << "one shared list";
    CStr printed;
    calc->FormulaListField()->RecordText(calc->FormulaIndex(), 0, &printed);
    EXPECT_EQ(printed.ToUTF16(), u"'B1+1'");
    // A compiled formula reads the target's references; the target's own part keeps none.
    TempRef<CStr> source(new CStr(u"B1+1"));
    TValue receiver;
    TAddress(calc, 0).ToValue(&receiver);
    TMessage create(kMsgCreateFormula, nullptr);
    create.AppendMessage(1, kElemDirectObject, kEncodeObject, static_cast<CObject*>(source.Get()),
                         uint32_t{0});
    create.AppendMessage(1, kElemFormulaReceiver, kEncodeCopy, &receiver);
    EXPECT_EQ(scope->service->Message(&create), 0);
    Run();
    EXPECT_EQ(sheet->calc.uses[kB1], 1);
    EXPECT_EQ(sheet->calc.GetFormulaAddr(kA1), 0);
    calc->FormulaListField()->RecordText(calc->FormulaIndex(), 0, &printed);
    EXPECT_EQ(printed.ToUTF16(), u"B1+1");
    calc->DeleteOwnFormula();
    EXPECT_EQ(calc->FormulaIndex(), 0);
    EXPECT_EQ(calc->GetFormulaAddr(0), 0);
    EXPECT_EQ(sheet->calc.uses[kB1], 0) << "its reference went with it";
    CCalculator::ForgetInterface(calc);
    cluster.DeleteCluster();
}

TEST_F(FormulaEditingTest, APerformedFormulaIsCompiledFirstAndThenMovedToTheTarget) {
    MakeCommand(false);
    EXPECT_TRUE(command->FormulaMode()) << "a target without plain text edits formulas";
    EXPECT_EQ(command->EditInterface(), editor.get());
    EXPECT_EQ(Perform(u"B1*10"), 0);
    Run();
    EXPECT_EQ(editor->statuses, (std::vector<int>{0})) << "compiled";
    EXPECT_EQ(command->Text().ToUTF16(), u"B1*10") << "the compiled formula's own text";
    EXPECT_FALSE(command->Pending());
    EXPECT_EQ(CellFormulaText(kA1), u"B1*10") << "the formula moved to the cell";
    EXPECT_DOUBLE_EQ(sheet->calc.Number(kA1), 20);
    // Set up again, the command shows the cell's formula.
    command->MarkStateDirty(false);
    command->Setup(nullptr, 0);
    EXPECT_EQ(command->Text().ToUTF16(), u"B1*10");
    EXPECT_TRUE(command->FormulaMode());
}

TEST_F(FormulaEditingTest, AFormulaThatDoesNotCompileLeavesTheTargetAndMarksTheField) {
    MakeCommand(false);
    ASSERT_EQ(Perform(u"B1+1"), 0);
    Run();
    const std::u16string before = CellFormulaText(kA1);
    for (const char16_t* wrong : {u"1+", u"SUM(1", u"(((", u"B1+*2"}) {
        SCOPED_TRACE(std::string(wrong, wrong + std::char_traits<char16_t>::length(wrong)));
        editor->statuses.clear();
        EXPECT_LT(Perform(wrong), 0) << "the failure reaches the caller";
        EXPECT_EQ(editor->statuses, (std::vector<int>{2}));
        EXPECT_EQ(CellFormulaText(kA1), before);
        EXPECT_FALSE(command->Pending());
    }
}

TEST_F(FormulaEditingTest, ModesSwitchBetweenThePlainTextAndTheFormula) {
    MakeCommand(true);
    EXPECT_FALSE(command->FormulaMode()) << "a target with its plain text shows it";
    EXPECT_EQ(command->Text().ToUTF16(), u"plain");
    TValue mode;
    EXPECT_EQ(command->GetProperty(kPropFormulaMode, &mode, nullptr, false), 0);
    EXPECT_EQ(mode.GetInt32(), 0);
    // Switching on and off again without editing shows the plain text of before.
    const TValue on(kTypeBoolean, 1u);
    const TValue off(kTypeBoolean, 0u);
    EXPECT_EQ(command->SetProperty(kPropFormulaMode, &on, nullptr), 0x0003C028);
    EXPECT_EQ(command->SetProperty(kPropFormulaMode, &on, nullptr), 0) << "no change";
    EXPECT_EQ(command->SetProperty(kPropFormulaMode, &off, nullptr), 0x0003C028);
    EXPECT_EQ(command->Text().ToUTF16(), u"plain");
    EXPECT_TRUE(command->HasSavedPlainText());
    // In text mode the text goes to the target as it is; its formula goes.
    EXPECT_EQ(Perform(u"=not a formula("), 0);
    EXPECT_EQ(editor->texts, (std::vector<std::u16string>{u"=not a formula("}));
    EXPECT_EQ(sheet->calc.GetFormulaAddr(kA1), 0);
    // Without plain text the mode cannot be switched.
    MakeCommand(false);
    EXPECT_EQ(command->GetProperty(kPropFormulaMode, &mode, nullptr, false), 0x0003C0A8);
    EXPECT_EQ(command->SetProperty(kPropFormulaMode, &off, nullptr),
              static_cast<int32_t>(0x8003C078));
}

TEST_F(FormulaEditingTest, DroppingTheTemporaryFormulaRemovesItsInterfaceAndCluster) {
    MakeCommand(false);
    {
        TempRef<CFCCalcInterface> calc(command->AcquireEditCalcInterface());
        ASSERT_TRUE(calc);
        CStr text(u"B1+5");
        editor->TextToFormula(text, TAddress(calc.Get(), 0));
        EXPECT_GT(calc->FormulaIndex(), 0);
    }
    // A save of the document drops it through the hook, as does dropping it at once.
    if (CFormulaCommandDocuHook* hook = command->DocuHook())
        hook->BeforeSave(nullptr);
    else
        command->DropEditFormula();
    EXPECT_EQ(command->EditCalcInterface(), nullptr);
    EXPECT_EQ(command->DocuHook(), nullptr);
    EXPECT_EQ(sheet->calc.GetFormulaAddr(kA1), 0) << "nothing reached the cell";
}

TEST_F(FormulaEditingTest, WithoutEditorThePerformedTextIsTheValueAndTheMessagesAnswer) {
    // A target whose value is no editor: its text is taken as it is.
    TempRef<CStr> plain(new CStr(u"=1+2"));
    auto* holder = new CEditTarget(plain.Get(), kCStrClassTag);
    target.reset(holder);
    command.reset(new CFormulaCommand(0, holder, kPropTestEditor, 0));
    command->Setup(nullptr, 0);
    EXPECT_EQ(command->EditInterface(), nullptr);
    EXPECT_TRUE(command->FormulaMode());
    TValue self;
    EXPECT_EQ(command->GetProperty(kPropFormulaCommand, &self, nullptr, false), 0);
    EXPECT_EQ(self.ObjectPayload(), command.get());
    // Without a field the field's messages have nowhere to go.
    TMessage setText(kMsgSetFormulaEditText, nullptr);
    EXPECT_EQ(command->SetEditTextMsg(&setText), static_cast<int32_t>(0x8003B018));
    TMessage forward(kMsgForwardToEditField, nullptr);
    EXPECT_EQ(command->ForwardToEditFieldMsg(&forward), static_cast<int32_t>(0x8003B018));
    EXPECT_EQ(command->AcquireEditCalcInterface(), nullptr);
}

TEST_F(FormulaEditingTest, TheFieldFollowsTheCommandsModeAndAnEqualSignStartsAFormula) {
    EnterFakeControlImpls();
    MakeCommand(true);
    TempRef<CObject> made(command->CreateStdUI(nullptr));
    ASSERT_TRUE(CObject::IsA(made.Get(), kCFormulaEditClassTag));
    auto* field = static_cast<CFormulaEdit*>(made.Get());
    EXPECT_EQ(command->Field(), field);
    EXPECT_EQ(field->MaximumLength(), 32000);
    field->ForceImplementation();
    ASSERT_NE(CFakeEditImpl::last, nullptr);
    field->Setup(0);
    EXPECT_FALSE(field->FormulaMode()) << "the command shows the plain text";
    EXPECT_TRUE(field->ModeSwitchable());
    EXPECT_EQ(field->Text().ToUTF16(), u"plain");
    // An equal sign typed over the whole text (nothing outside the selection) starts a formula.
    struct Case {
        const char16_t* text;
        bool formulaBefore;
        bool formulaAfter;
        const char16_t* after;
    } const cases[] = {
        {u"  \r\n", false, true, u""},
        {u"plain", false, true, u""},
        {u"=1+", true, true, u"=1+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        const TValue mode(kTypeBoolean, c.formulaBefore ? 1u : 0u);
        field->SetProperty(kPropFormulaMode, &mode, nullptr);
        ASSERT_EQ(field->FormulaMode(), c.formulaBefore);
        const CStr text(c.text);
        field->SetText(&text);
        field->EqualSignTyped();
        EXPECT_EQ(field->FormulaMode(), c.formulaAfter);
        EXPECT_EQ(command->FormulaMode(), c.formulaAfter);
        EXPECT_EQ(field->Text().ToUTF16(), std::u16string(c.after));
    }
    // Cancel shows the command's text again; OK with an unchanged text sends nothing.
    const CStr typed(u"=B1");
    field->SetText(&typed);
    editor->statuses.clear();
    field->OKOrCancel(false);
    EXPECT_FALSE(field->Dirty());
    EXPECT_EQ(field->Text().ToUTF16(), command->Text().ToUTF16());
    field->OKOrCancel(true);
    // The editor hears at most of editing that ended; nothing was compiled.
    for (int status : editor->statuses)
        EXPECT_EQ(status, 3);
    EXPECT_FALSE(field->PicksReferences()) << "no selection, no reference picking";
}

// The program's functions and categories for one test, and a window layer that only counts the
// palettes it is asked to make.
class FunctionPaletteTest : public FormulaEditingTest {
protected:
    class TCountingWindows final : public ITemplateWindows {
    public:
        CObject* FindWindow(uint32_t) override { return nullptr; }
        void SelectWindow(CObject*) override {}
        CObject* CreateWindow(uint32_t templateId, CObject*) override {
            made.push_back(templateId);
            return nullptr;
        }
        void ShowWindow(CObject*) override {}
        void CloseWindow(CObject*) override {}
        std::vector<uint32_t> made;
    };
    void SetUp() override {
        FormulaEditingTest::SetUp();
        // The functions' names, texts and categories come with the program's resources.
        resources = std::make_unique<TEnglishProgramResources>();
        CFunctionCategoryList::Close();
        CCalcFunctionGroup::Install();
        before = SetTemplateWindows(&windows);
    }
    void TearDown() override {
        SetTemplateWindows(before);
        CFunctionCategoryList::Close();
        CCalcFunctionGroup::Uninstall();
        resources.reset();
        FormulaEditingTest::TearDown();
    }
    std::unique_ptr<TEnglishProgramResources> resources;
    static std::u16string Text(CObject* list, uint32_t tag, int32_t row) {
        TValue answer;
        const TValue at(kTypeIndex, static_cast<uint32_t>(row));
        if (list->GetProperty(tag, &answer, &at, false) < 0 || answer.IsEmpty()) return u"-";
        TempRef<CStr> text;
        if (TValueList::CountOf(&answer) > 0) {
            TempRef<TValue> first(
                static_cast<const TValueList&>(static_cast<const TSimpleValue&>(answer))
                    .NthElement(1));
            text.Attach(first->AcquireStr());
        } else {
            text.Attach(answer.AcquireStr());
        }
        return text->ToUTF16();
    }
    // The function list of the category at the position of the category list's order.
    static TempRef<CIndList> FunctionsOf(int32_t position) {
        TValue answer;
        const TValue at(kTypeIndex, static_cast<uint32_t>(position));
        EXPECT_EQ(CFunctionCategoryList::Complete()->GetProperty(kPropCategorySubList, &answer, &at,
                                                                 false),
                  0);
        return TempRef<CIndList>(static_cast<CIndList*>(answer.AcquireObject(kCIndListClassTag)));
    }
    static std::vector<std::u16string> Names(CIndList* list) {
        std::vector<std::u16string> names;
        for (int32_t row = 1; row <= list->Count(); ++row)
            names.push_back(Text(list, kPropTopicNameForTest, row));
        return names;
    }
    static constexpr uint32_t kPropTopicNameForTest = 0x7D01A;
    // A field of a formula command over the sheet's cell, set up in formula mode.
    CFormulaEdit* MakeField(TempRef<CObject>* made) {
        EnterFakeControlImpls();
        MakeCommand(true);
        made->Attach(command->CreateStdUI(nullptr));
        auto* field = static_cast<CFormulaEdit*>(made->Get());
        field->ForceImplementation();
        field->Setup(0);
        const TValue on(kTypeBoolean, 1u);
        field->SetProperty(kPropFormulaMode, &on, nullptr);
        return field;
    }

    // Has the command insert SUM's first form of call, as the palette does; the status.
    int32_t InsertSum() {
        TempRef<CIndList> maths = FunctionsOf(1);
        const std::vector<std::u16string> names = Names(maths.Get());
        const int32_t sum =
            static_cast<int32_t>(std::find(names.begin(), names.end(), u"SUM") - names.begin() + 1);
        TValue answer;
        const TValue at(kTypeIndex, static_cast<uint32_t>(sum));
        if (maths->GetProperty(kPropFunctionToken, &answer, &at, false) < 0) return -1;
        TempRef<TValue> token(
            TToken::IsToken(&answer)
                ? new TValue(answer)
                : static_cast<const TValueList&>(static_cast<const TSimpleValue&>(answer))
                      .NthElement(1));
        if (!TToken::IsToken(token.Get())) return -1;
        TMessage insert(kMsgInsertFunctionName, nullptr);
        TValue form(kTypeIndex, 1u);
        insert.SetElement(kElemFunctionToken, token.Get(), true);
        insert.SetElement(kElemFunctionForm, &form, true);
        return command->Message(&insert);
    }

    TCountingWindows windows;
    ITemplateWindows* before = nullptr;
};

TEST_F(FunctionPaletteTest, TheCategoriesComeInTheirSortOrderEachWithItsFunctionsByName) {
    CFunctionCategoryList* categories = CFunctionCategoryList::Complete();
    std::vector<std::u16string> titles;
    TValue count;
    ASSERT_EQ(categories->GetProperty(kPropCategoryCount, &count, nullptr, false), 0);
    for (int32_t position = 1; position <= static_cast<int32_t>(count.payload); ++position)
        titles.push_back(Text(categories, kPropCategoryName, position));
    ASSERT_GE(titles.size(), 4u);
    // Sort orders 1, 2, 5, 6 whatever order they were entered in.
    const std::vector<std::u16string> first(titles.begin(), titles.begin() + 2);
    EXPECT_EQ(first, (std::vector<std::u16string>{u"Mathematical", u"Statistical"}));
    EXPECT_LT(std::find(titles.begin(), titles.end(), u"Text"),
              std::find(titles.begin(), titles.end(), u"Logical"));

    // A category lists its own functions only, in the order of their names.
    TempRef<CIndList> maths = FunctionsOf(1);
    ASSERT_NE(maths.Get(), nullptr);
    const std::vector<std::u16string> names = Names(maths.Get());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_NE(std::find(names.begin(), names.end(), u"SUM"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), u"ABS"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), u"LEN"), names.end());
    const int32_t text =
        static_cast<int32_t>(std::find(titles.begin(), titles.end(), u"Text") - titles.begin() + 1);
    const std::vector<std::u16string> texts = Names(FunctionsOf(text).Get());
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"LEN"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), u"SUM"), texts.end());

    // A listed function tells its call and its description through its group.
    const int32_t sum =
        static_cast<int32_t>(std::find(names.begin(), names.end(), u"SUM") - names.begin() + 1);
    EXPECT_EQ(Text(maths.Get(), kPropCallTexts, sum), u"SUM(number1; number2; ...)");
    EXPECT_EQ(Text(maths.Get(), kPropDescriptionText, sum), u"The sum of the values.");
}

TEST_F(FunctionPaletteTest, CallTextsSelectTheirFirstArgumentOrLeaveTheCaretBetweenParentheses) {
    const struct {
        const char16_t* text;
        bool clear;
        const char16_t* after;
        int32_t start;
        int32_t end;
    } cases[] = {
        {u"SUM(number1; number2; ...)", false, u"SUM(number1; number2; ...)", 4, 11},
        {u"ROUND(number, digits)", false, u"ROUND(number, digits)", 6, 12},
        {u"ABS(number)", false, u"ABS(number)", 4, 10},
        {u"SUM(number1; number2)", true, u"SUM()", 4, 4},
        {u"PI()", false, u"PI()", 3, 3},
        {u"PI", false, u"PI", 2, 2},
        {u"F)(", false, u"F)(", 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        CStr text(c.text);
        int32_t start = -1;
        int32_t end = -1;
        CFunctionGroup::SetSel(&text, &start, &end, c.clear);
        EXPECT_EQ(text.ToUTF16(), std::u16string(c.after));
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
}

TEST_F(FunctionPaletteTest, InsertingSumPutsItsCallIntoTheFieldWithTheFirstArgumentSelected) {
    TempRef<CObject> made;
    CFormulaEdit* field = MakeField(&made);
    const CStr empty;
    field->SetText(&empty);
    // The field opens the palette for itself.
    TMessage open(kMsgInsertFunction, nullptr);
    EXPECT_EQ(field->Message(&open), 0);
    EXPECT_EQ(windows.made, (std::vector<uint32_t>{kFunctionPaletteTemplate}));

    // What the palette sends for the chosen function: its token and the first form of call.
    EXPECT_EQ(InsertSum(), 0);
    std::u16string text;
    ASSERT_TRUE(field->TextAndSelection(&text, nullptr, nullptr));
    EXPECT_EQ(text, u"SUM(number1; number2; ...)");
    // The first argument is selected, counted from the start of the inserted call.
    ASSERT_NE(CFakeEditImpl::last, nullptr);
    EXPECT_EQ(CFakeEditImpl::last->selected, (std::pair<int32_t, int32_t>{4, 11}));
    EXPECT_EQ(text.substr(4, 7), u"number1");

    // A token that names no function is refused and changes nothing.
    TToken other(field, nullptr);
    TMessage wrong(kMsgInsertFunctionName, nullptr);
    wrong.SetElement(kElemFunctionToken, &other, true);
    EXPECT_LT(command->Message(&wrong), 0);
    ASSERT_TRUE(field->TextAndSelection(&text, nullptr, nullptr));
    EXPECT_EQ(text, u"SUM(number1; number2; ...)");
}

TEST_F(FunctionPaletteTest, ACallIntoAnEmptyLineOfAPlainTextStartsAFormulaWithAnEqualSign) {
    // A line whose text is its target's value (a sheet's entry line): a formula there is the
    // text behind an equal sign.
    const struct {
        const char16_t* before;
        int32_t from, to; // the selection the call replaces
        const char16_t* after;
        int32_t selected; // where the first argument starts
    } cases[] = {
        {u"", 0, 0, u"=SUM(number1; number2; ...)", 5},
        {u"  ", 2, 2, u"=SUM(number1; number2; ...)", 5},
        // A line with text in it gets the call alone in place of its selection.
        {u"=1+", 0, 3, u"SUM(number1; number2; ...)", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(CStr(c.before).ToUTF8()));
        TempRef<CStr> plain(new CStr(u""));
        auto* holder = new CEditTarget(plain.Get(), kCStrClassTag);
        command.reset();
        target.reset(holder);
        command.reset(new CFormulaCommand(0, holder, kPropTestEditor, 0));
        command->Setup(nullptr, 0);
        ASSERT_EQ(command->EditInterface(), nullptr);
        TempRef<CWindow> window(new CWindow(nullptr, 0));
        TempRef<CContextTarget> context(new CContextTarget(nullptr, window.Get()));
        window->SetContextTarget(context.Get());
        EnterFakeControlImpls();
        TempRef<CObject> made(command->CreateStdUI(window.Get()));
        auto* field = static_cast<CFormulaEdit*>(made.Get());
        field->ForceImplementation();
        field->Setup(0);
        const CStr text(c.before);
        field->SetText(&text);
        ASSERT_TRUE(field->MakeTarget());
        field->Select(c.from, c.to);
        EXPECT_EQ(InsertSum(), 0);
        std::u16string shown;
        ASSERT_TRUE(field->TextAndSelection(&shown, nullptr, nullptr));
        EXPECT_EQ(shown, c.after);
        ASSERT_NE(CFakeEditImpl::last, nullptr);
        EXPECT_EQ(CFakeEditImpl::last->selected,
                  (std::pair<int32_t, int32_t>{c.selected, c.selected + 7}));
        context->RemoveSelection(field, 0);
        window->SetContextTarget(nullptr);
    }
}

TEST_F(FunctionPaletteTest, AReadOnlyFieldRefusesTheInsertAndOpensNothing) {
    TempRef<CObject> made;
    CFormulaEdit* field = MakeField(&made);
    field->SetControlFlags(static_cast<uint16_t>(field->ControlFlags() | kControlUnavailable2));
    TMessage open(kMsgInsertFunction, nullptr);
    EXPECT_EQ(field->Message(&open), static_cast<int32_t>(0x8003B038));
    TMessage asked(kMsgInsertFunction | kMsgQueryBit, nullptr);
    EXPECT_EQ(field->Message(&asked), static_cast<int32_t>(0x8003B038));
    EXPECT_TRUE(windows.made.empty());
    EXPECT_EQ(FunctionPalette(), nullptr);
}

// The menu's Insert Function… asks first: the field answers that it would take a function
// without opening the palette, and with no formula line in front no one would.
TEST_F(FunctionPaletteTest, AskingWhetherAFunctionCanBeInsertedOpensNothing) {
    TempRef<CObject> made;
    CFormulaEdit* field = MakeField(&made);
    TMessage asked(kMsgInsertFunction | kMsgQueryBit, nullptr);
    EXPECT_EQ(field->Message(&asked), 0);
    EXPECT_TRUE(windows.made.empty());
    EXPECT_EQ(FunctionPalette(), nullptr);
    // The menu's road: the application's handler of the question finds no active formula line.
    TMsgHandler global = TMsgReg::Lookup(kMsgInsertFunction | kMsgQueryBit);
    ASSERT_NE(global, nullptr);
    EXPECT_ERROR_STATUS(global(&asked, asked.MessageTag()), kStatusNotAvailable);
    EXPECT_TRUE(windows.made.empty());
}

// The field set up again while the user types into it (the "=" that switched the mode to
// formulas goes in just before the command's change notice sets the field up) keeps what is
// typed; a field without changes shows the command's text.
TEST_F(FunctionPaletteTest, AFieldSetUpAgainWhileTypedIntoKeepsWhatIsTyped) {
    TempRef<CObject> made;
    CFormulaEdit* field = MakeField(&made);
    CFakeEditImpl::last->Type(u"=");
    ASSERT_TRUE(field->Dirty());
    command->MarkStateDirty(true);
    field->Setup(0);
    EXPECT_EQ(field->Text().ToUTF16(), u"=");
    EXPECT_TRUE(field->Dirty());
    field->ResetDirty();
    field->Setup(0);
    EXPECT_EQ(field->Text().ToUTF16(), command->Text().ToUTF16());
}

TEST_F(FunctionPaletteTest, OnlyThePalettesWindowLeavesTheFieldsSelectionStanding) {
    TempRef<CObject> made;
    CFormulaEdit* field = MakeField(&made);
    TempRef<CWindow> palette(new CWindow(nullptr, 0));
    palette->SetTag(kFunctionPaletteKind);
    TempRef<CWindow> other(new CWindow(nullptr, 0));
    other->SetTag(0x1485027);
    EXPECT_TRUE(field->IsTemporarySelection(palette.Get()));
    EXPECT_FALSE(field->IsTemporarySelection(other.Get()));
    EXPECT_FALSE(field->IsTemporarySelection(nullptr));
}

// The selection the field edits for: it notes the keys it is handed.
class TNotingKeysSelection final : public CSelection {
public:
    int32_t HandleKeyEvent(bool, uint16_t key, uint8_t modifiers, TEventData*,
                           TShortcutDesc*) override {
        keys.push_back({key, modifiers});
        return kKeyHandled;
    }
    std::vector<std::pair<uint16_t, uint8_t>> keys;
};

TEST_F(FunctionPaletteTest, ReturnEndsTheEntryAndGoesOnToTheSelectionBelowWhenAsked) {
    constexpr uint16_t kReturn = 13;
    constexpr uint8_t kShift = 0x02;
    for (const bool handsOn : {false, true}) {
        SCOPED_TRACE(handsOn ? "hands on" : "stays");
        TempRef<CWindow> window(new CWindow(nullptr, 0));
        TempRef<CContextTarget> context(new CContextTarget(nullptr, window.Get()));
        window->SetContextTarget(context.Get());
        TempRef<TNotingKeysSelection> below(new TNotingKeysSelection);
        context->SetSelection(below.Get(), 0);
        EnterFakeControlImpls();
        MakeCommand(true);
        TempRef<CObject> made(command->CreateStdUI(window.Get()));
        auto* field = static_cast<CFormulaEdit*>(made.Get());
        field->ForceImplementation();
        field->SetReturnHandsOn(handsOn);
        for (const uint8_t modifiers : {uint8_t{0}, kShift}) {
            ASSERT_TRUE(field->MakeTarget());
            CSelection* own = field->Selection();
            ASSERT_EQ(context->TopSelection(), own);
            const CStr typed(u"=B1");
            field->SetText(&typed);
            const int32_t answer = own->HandleKeyEvent(false, kReturn, modifiers, nullptr, nullptr);
            if (!handsOn) {
                EXPECT_EQ(context->TopSelection(), own) << "the field's own control decides";
                break;
            }
            EXPECT_EQ(answer, kKeyHandled);
            EXPECT_EQ(context->TopSelection(), below.Get()) << "the entry ended";
            ASSERT_FALSE(below->keys.empty());
            EXPECT_EQ(below->keys.back(), std::make_pair(kReturn, modifiers));
        }
        // Return with Ctrl is left to the field's own control.
        if (handsOn) {
            ASSERT_TRUE(field->MakeTarget());
            field->Selection()->HandleKeyEvent(false, kReturn, 0x10, nullptr, nullptr);
            EXPECT_EQ(context->TopSelection(), field->Selection());
        }
        context->RemoveSelection(field, 0);
        window->SetContextTarget(nullptr);
    }
}

} // namespace

namespace {

// A window that has the field take the selection when asked for one, as the field's native
// control does when it gets the focus.
class CRetakingWindow final : public CWindow {
public:
    CRetakingWindow() : CWindow(nullptr, 0) {}
    int32_t AquireSel(uint16_t how) override {
        if ((how & 1) && field) field->MakeTarget();
        return 1;
    }
    CEditText* field = nullptr;
};

} // namespace

// The formula field as the only view of a palette window: OK and Cancel take its selection off
// the window's stack, and the field that takes it back keeps it, so the palette stays open with
// its field ready; the field's own selection is the window's, every time.
TEST_F(FunctionPaletteTest, AFieldAloneInItsWindowKeepsItsSelectionAfterOKAndCancel) {
    TempRef<CRetakingWindow> window(new CRetakingWindow());
    TempRef<CContextTarget> context(new CContextTarget(nullptr, window.Get()));
    window->SetContextTarget(context.Get());
    const TOnExit unhook{[&] {
        window->field = nullptr;
        context->MakeEmpty();
        window->SetContextTarget(nullptr);
    }};
    EnterFakeControlImpls();
    MakeCommand(true);
    TempRef<CObject> made(command->CreateStdUI(window.Get()));
    auto* field = static_cast<CFormulaEdit*>(made.Get());
    field->ForceImplementation();
    window->field = field;
    ASSERT_TRUE(field->MakeTarget());
    CSelection* own = field->Selection();
    for (const bool ok : {true, false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        const CStr typed(u"=B1+1");
        field->SetText(&typed);
        field->MarkAsDirty();
        field->OKOrCancel(ok);
        EXPECT_EQ(field->Selection(), own);
        EXPECT_EQ(context->TopSelection(), own);
        ASSERT_TRUE(field->MakeTarget());
        EXPECT_EQ(context->TopSelection(), own) << "nothing new is stacked";
    }
}

// Without a mouse-hook service the reference tool cannot start: it stays off and keeps no tool
// to go back to, and the tool before stays current.
TEST_F(FormulaEditingTest, AReferenceToolThatCannotHookLeavesTheToolBeforeCurrent) {
    // A tool that switches off without the service.
    class CPlainTool final : public CMouseCommand {
    public:
        CPlainTool() : CMouseCommand(0, nullptr, nullptr, nullptr, 0, 0) {}
    };
    TempRef<CPlainTool> arrow(new CPlainTool);
    gMouseCommand = arrow.Get();
    TempRef<CMouseRefCommand> pointing(new CMouseRefCommand(nullptr, 0));
    EXPECT_ERROR_STATUS(pointing->SwitchOn(0), kStatusMissing);
    EXPECT_EQ(CMouseCommand::Current(), arrow.Get());
    EXPECT_FALSE(pointing->Hooked());
    EXPECT_EQ(pointing->Previous(), nullptr);
    gMouseCommand = nullptr;
}
