// Fields in a layout's text, made as the Text menu makes them: a page number shows the number of
// the page it stands on, also on the page the text flows onto and after the document is saved and
// opened again; a date shows the day it was made in the date format.
#include "components/commands/command.h"
#include "components/component_list/component_list.h"
#include "components/styles/ruler_desc.h"
#include "calc/calculator/calc_interface.h"
#include "calc/format/format_list.h"
#include "calc/formula/formula_service.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "components/kernel/containers.h"
#include "core/tests/exception_expect.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "draw/drawings/draw_contents.h"
#include "host/kernel/clock.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_selection.h"
#include "draw/tests/text_objects.h"
#include "draw/tools/text_tool.h"
#include "layout/chains/pipeline.h"
#include "layout/module/layout_module_document.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/page.h"
#include "calc/functions/builtin_function_tags.h"
#include "calc/functions/calc_function_group.h"
#include "calc/functions/function_group.h"
#include "layout/pages/layout_function_group.h"
#include "layout/pages/pages.h"
#include "product/mivo_app.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/loom.h"
#include "runtime/tests/dispatch_fixture.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_document.h"
#include "storage/tests/document_file_fixture.h"
#include "ui/panes/std_ruler_controller.h"
#include "tests/program/document_layout.h"
#include "tests/program/drawing_view_bits.h"
#include "tests/program/drawn_shapes.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/text_sel_properties.h"
#include "text/editing/undo_word.h"
#include "text/engine/text_block_list.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "text/reflow/reflow_thread.h"
#include "word/small_text.h"
#include "word/word_contents.h"
#include "core/tests/live_observers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace text_fields_test {

using draw_testing::MakeTextObject;
using draw_testing::TextObjectPart;
using draw_testing::TextObjectWords;
using mivo_app_testing::MivoAppTest;
using program_testing::LayoutOf;

constexpr uint32_t kElemStartComponent = 0x145101A;
constexpr const char* kDocumentFileType = "C#+D";
constexpr uint32_t kDocumentClusterType = 0x6D042;
// The Text menu's fields: their ready-made formulas' numbers.
constexpr int32_t kFieldDate = 1;
constexpr int32_t kFieldPageNumber = 3;
constexpr int32_t kFieldToday = 4;

// The text of the layout's first page; in a document without layout, its text.
CWordContents* FirstPageText(CMivoDocument* document) {
    CPages* pages = LayoutOf(document);
    if (!pages) {
        auto* components = static_cast<CComponentList*>(document->ComponentList());
        for (int32_t k = 1; components && k <= components->Count(); ++k)
            if (components->ComponentValid(k))
                if (auto* text = dynamic_cast<CWordContents*>(components->ComponentObjectAt(k)))
                    return text;
        return nullptr;
    }
    CPage* page = pages ? pages->GetVisiblePage(1) : nullptr;
    auto* drawing = page ? dynamic_cast<CDrawContents*>(page->Contents()) : nullptr;
    TDrawObjHeader head{};
    if (!drawing || !drawing->ObjectHead(1, &head) || head.tenant == 0) return nullptr;
    auto* chain =
        dynamic_cast<CPipeline*>(TenantObjectOf(drawing->Tenants()->AddressAt(head.tenant)));
    return chain ? dynamic_cast<CWordContents*>(chain->Contents()) : nullptr;
}

// The word text that object `index` of the drawing shows (through its chain), or null.
CWordContents* TextOfObject(CDrawContents* drawing, int32_t index) {
    TDrawObjHeader head{};
    if (!drawing || !drawing->ObjectHead(index, &head) || head.tenant == 0) return nullptr;
    CObject* shown = TenantObjectOf(drawing->Tenants()->AddressAt(head.tenant));
    if (auto* chain = dynamic_cast<CPipeline*>(shown)) shown = chain->Contents();
    return dynamic_cast<CWordContents*>(shown);
}

// The text of the page's copy of a master object: the object that names its master.
CWordContents* MasterCopyText(CPage* page) {
    auto* drawing = page ? dynamic_cast<CDrawContents*>(page->Contents()) : nullptr;
    for (int32_t i = 1; drawing && i <= drawing->Count(); ++i) {
        TDrawObjHeader head{};
        if (drawing->ObjectHead(i, &head) && head.masterLink != 0) return TextOfObject(drawing, i);
    }
    return nullptr;
}

std::u16string BodyOf(CWordContents* text) {
    CTextBlockList* blocks = text->TextBlocks();
    const TTextRange body = text->BodyRange();
    const int32_t from = blocks->PosOfTP(body.start);
    const int32_t to = body.end ? blocks->PosOfTP(body.end) : blocks->TextLength();
    std::u16string out(static_cast<size_t>(to - from), u'\0');
    TBlockCursor cursor(blocks, from);
    out.resize(static_cast<size_t>(cursor.ProcessRange(out.data(), to - from, nullptr)));
    return out;
}

// A document property of no meaning to the program, set as a real change to be saved.
constexpr uint32_t kCountTag = 0xF3658A;

class TextFields : public TDocumentFileTest<MivoAppTest> {
protected:
    TextFields() : TDocumentFileTest("fields.vld", kDocumentFileType, kDocumentClusterType) {}

    void SetUp() override {
        TDocumentFileTest::SetUp();
        StartModules();
        main = new CMainThread;
        main->SetPriority(kMainThreadPriority);
        loom = new CLoom(main);
        main->Release(); // the loom keeps its own
        // The fields' formulas arrive as posted messages, run on a user thread.
        app->SetLoom(loom);
        app->MakeDispatchers();
        app->MsgDispatcher()->Start();
        // The functions of the formulas, as the program's start installs them.
        CCalcFunctionGroup::Install();
        CLayoutFunctionGroup::Install();
        document = NewDocument(true);
        TempRef<TRecord> record(new TRecord);
        TValue kind;
        StartKind(&kind);
        record->SetElement(kElemStartComponent, &kind, true);
        document->Initialize(nullptr, record.Get());
        text = FirstPageText(document);
        if (StartsWithText()) ASSERT_NE(text, nullptr);
    }
    // Whether the new document shows a text (a drawing has none).
    virtual bool StartsWithText() const { return true; }
    // What a new document starts with: the program's preference (a layout).
    virtual void StartKind(TValue* kind) { app->StartWithPref(kind); }
    void TearDown() override {
        if (selection) selection->Release();
        selection = nullptr;
        if (loom) {
            app->MsgDispatcher()->FlushQueue();
            loom->KillThreads();
            loom->Release();
        }
        TDocumentFileTest::TearDown();
        CLayoutFunctionGroup::Uninstall();
        CCalcFunctionGroup::Uninstall();
    }
    // Runs what a user's event does in an undo group of its own, as the program's event loop
    // runs it.
    template <typename TEvent>
    void AsUserEvent(TEvent&& event) {
        CUIThread* thread = CUIThread::Current();
        ASSERT_NE(thread, nullptr);
        thread->OpenGroup(true);
        event();
        thread->CloseGroup(true);
    }
    // Lets the posted messages, the recalculation and the layout run, as idle time does.
    void Settle() {
        for (int round = 0; round < 12; ++round) {
            ASSERT_TRUE(SettleDispatcher(app->MsgDispatcher(), main, loom));
            // The formulas are calculated on the recalculation thread.
            if (CFormulaService* service = CFormulaService::Service()) {
                CThread* thread = service->CurrentRecalcThread(false);
                if (thread)
                    while (thread->Pending())
                        main->Wait(thread, kWaitUninterruptible);
            }
            // The pages follow their master pages in the background.
            if (CPages* pages = LayoutOf(document)) program_testing::SettleMasterPages(app, pages);
            AsUserEvent([&] {
                app->DeliverNotifications();
                if (CReflowThread* thread = CReflowThread::Get(false)) thread->RunAll();
            });
        }
    }
    void Insert(int32_t at, const std::u16string& typed) {
        AsUserEvent([&] {
            CTextBlockList* blocks = text->TextBlocks();
            const TTextRange where{blocks->NewTPAt(at, 0), blocks->NewTPAt(at, 0), 0};
            ASSERT_NE(text->BeginTypingUndo(kUndoKindTyping, false, &where), nullptr);
            text->ReplaceText(&where, nullptr, typed.data(), static_cast<int32_t>(typed.size()), 0);
        });
        Settle();
    }
    // The Text menu's field item with the caret at the position.
    int32_t InsertField(int32_t at, int32_t field) {
        CTextBlockList* blocks = text->TextBlocks();
        TTextSelection caret;
        caret.range.start = blocks->NewTPAt(at, 0);
        caret.range.end = blocks->NewTPAt(at, 0);
        if (selection) selection->Release();
        selection = new CTextSelList(text, nullptr, nullptr, 0, nullptr, &caret, 0);
        TempRef<TMessage> query(new TMessage(kMsgInsertSpecialFormula | kMsgQueryBit, nullptr));
        if (const int32_t answer = selection->Message(query.Get()); answer < 0) return answer;
        TempRef<TMessage> command(new TMessage(kMsgInsertSpecialFormula, nullptr));
        TValue which(kTypeIndex, static_cast<uintptr_t>(field));
        command->AddElement(kElemPerformParameter, &which, true);
        int32_t answer = 0;
        AsUserEvent([&] { answer = selection->Message(command.Get()); });
        Settle();
        return answer;
    }

    // Reads the saved document again, opens it and shows it, as the program's opening does.
    void ReadOpenAndShowDocument() {
        if (selection) selection->Release();
        selection = nullptr;
        document = Reopen();
        if (!document) return;
        document->Opened(0);
        Settle();
        document->Show(0);
        Settle();
    }
    // Saves the document, then reads and shows it twice (the first opening gives it the name of
    // its file), each save under the clean-clusters check: the second showing must leave the
    // document unmarked. A property set after it (`value`) is a real change and is read back.
    void ExpectShownSavesCleanAndKeepsAChange(uint32_t value);

    // Types a header with a page number into `header` (a text of the master page), lets the
    // body flow onto a second page and checks the number each page's copy shows.
    void ExpectEachPageShowsItsOwnNumber(CWordContents* header);

    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CMivoDocument* document = nullptr;
    CWordContents* text = nullptr;
    CTextSelList* selection = nullptr;
};

TEST_F(TextFields, APageNumberShowsThePageItStandsOnAlsoAfterReopening) {
    std::u16string lines;
    for (int i = 1; i <= 90; ++i)
        lines += u"Line of the long text\r";
    Insert(0, u"Page  of the text\r" + lines + u"Last page ");
    CPages* pages = LayoutOf(document);
    ASSERT_EQ(pages->VisiblePageCount(), 2) << "the text flows onto a second page";
    ASSERT_GE(InsertField(5, kFieldPageNumber), 0);
    const std::u16string first = BodyOf(text);
    EXPECT_EQ(first.substr(0, 18), u"Page 1 of the text") << "the number of the first page";
    ASSERT_GE(InsertField(static_cast<int32_t>(first.size()), kFieldPageNumber), 0);
    std::u16string both = BodyOf(text);
    EXPECT_EQ(both.substr(both.size() - 11), u"Last page 2") << "the number of the second page";
    auto* formulas = dynamic_cast<CCalculatedText*>(text->ElementList(kListFormulas, false));
    ASSERT_NE(formulas, nullptr);
    EXPECT_EQ(formulas->ValidCount(), 2) << "two fields, each a formula of the text";

    // Lines put in front push both fields a page on: each shows its new page.
    Insert(0, lines);
    ASSERT_EQ(pages->VisiblePageCount(), 3);
    both = BodyOf(text);
    EXPECT_EQ(both.substr(lines.size(), 18), u"Page 2 of the text") << "moved onto page 2";
    EXPECT_EQ(both.substr(both.size() - 11), u"Last page 3") << "moved onto page 3";

    selection->Release();
    selection = nullptr;
    Save(document);
    document = nullptr;
    CMivoDocument* back = Reopen();
    ASSERT_NE(back, nullptr);
    back->Opened(0);
    document = back;
    text = FirstPageText(back);
    ASSERT_NE(text, nullptr);
    Settle();
    EXPECT_EQ(BodyOf(text), both) << "the fields keep their pages";
}

// A text window (the File Browser's Text) has no layout: its window is its one page, and a page
// number field there shows 1.
class TextWindowFields : public TextFields {
protected:
    void StartKind(TValue* kind) override { kind->Set(kTypeTag, kCWordContentsClassTag); }
};

TEST_F(TextWindowFields, APageNumberInATextWindowShowsItsOnePage) {
    EXPECT_EQ(LayoutOf(document), nullptr);
    Insert(0, u"Page  of the note");
    ASSERT_GE(InsertField(5, kFieldPageNumber), 0);
    EXPECT_EQ(BodyOf(text).substr(0, 18), u"Page 1 of the note");
}

// The day and time now as the date field's format writes them.
std::u16string NowAsFieldShowsIt() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%d/%m/%Y %H:%M", &local);
    return std::u16string(buffer, buffer + std::strlen(buffer));
}

TEST_F(TextFields, ADateShowsTheDayItWasMadeInTheDateFormat) {
    Insert(0, u"Made on  here");
    const std::u16string before = NowAsFieldShowsIt();
    ASSERT_GE(InsertField(8, kFieldDate), 0);
    const std::u16string after = NowAsFieldShowsIt();
    const std::u16string body = BodyOf(text);
    EXPECT_TRUE(body == u"Made on " + before + u" here" || body == u"Made on " + after + u" here")
        << CStr(body.c_str()).ToUTF8();
    auto* formulas = dynamic_cast<CCalculatedText*>(text->ElementList(kListFormulas, false));
    ASSERT_NE(formulas, nullptr);
    EXPECT_EQ(formulas->ValidCount(), 1) << "the date is a formula of the text";
}

// The clock pinned for one test (the system's again at its end).
class TPinnedClock {
public:
    explicit TPinnedClock(int64_t utcSeconds) { Move(utcSeconds); }
    ~TPinnedClock() { PinHostClock(false); }
    TPinnedClock(const TPinnedClock&) = delete;
    TPinnedClock& operator=(const TPinnedClock&) = delete;
    void Move(int64_t utcSeconds) { PinHostClock(true, utcSeconds, 0); }
};

// Today's date is a formula of the today function, which is worked out again whenever the
// document is shown: opened on the next day it shows that day; the date of Insert Date is kept
// as text that no recalculation changes.
TEST_F(TextFields, TodaysDateFollowsTheDayWhereInsertDateKeepsIt) {
    constexpr int64_t kTenthOfMarch = 1773136800; // 2026-03-10 10:00
    constexpr int64_t kOneDay = 86400;
    TPinnedClock clock(kTenthOfMarch);
    Insert(0, u"Today  here");
    ASSERT_GE(InsertField(6, kFieldToday), 0);
    EXPECT_EQ(BodyOf(text), u"Today 10/03/2026 here");
    EXPECT_TRUE(CFunctionGroup::RecalcFunction(kFnToday, document))
        << "the field's formula uses the today function";
    ASSERT_GE(InsertField(0, kFieldDate), 0);
    Settle();
    EXPECT_TRUE(CFunctionGroup::RecalcFunction(kFnToday, document)) << "the one field still";
    const std::u16string made = BodyOf(text);
    EXPECT_NE(made.find(u"10/03/2026 10:00"), std::u16string::npos) << CStr(made.c_str()).ToUTF8();
    EXPECT_NE(made.find(u"Today 10/03/2026 here"), std::u16string::npos);

    selection->Release();
    selection = nullptr;
    Save(document);
    document = nullptr;
    clock.Move(kTenthOfMarch + kOneDay);
    CMivoDocument* back = Reopen();
    ASSERT_NE(back, nullptr);
    back->Opened(0);
    document = back;
    text = FirstPageText(back);
    ASSERT_NE(text, nullptr);
    Settle();
    EXPECT_TRUE(CFunctionGroup::RecalcFunction(kFnToday, document))
        << "the reopened field is still today's";
    Settle();
    const std::u16string next = BodyOf(text);
    EXPECT_NE(next.find(u"Today 11/03/2026 here"), std::u16string::npos)
        << "the day it is shown: " << CStr(next.c_str()).ToUTF8();
    EXPECT_NE(next.find(u"10/03/2026 10:00"), std::u16string::npos) << "Insert Date keeps its day";
}

TEST_F(TextFields, AFieldNeedsOneRecordAndAFieldNumber) {
    Insert(0, u"Two records");
    CTextBlockList* blocks = text->TextBlocks();
    TTextSelection one;
    one.range.start = blocks->NewTPAt(0, 0);
    one.range.end = blocks->NewTPAt(3, 0);
    selection = new CTextSelList(text, nullptr, nullptr, 0, nullptr, &one, 0);
    TTextSelection two;
    two.range.start = blocks->NewTPAt(4, 0);
    two.range.end = blocks->NewTPAt(6, 0);
    selection->AddSelection(two, true);
    TempRef<TMessage> query(new TMessage(kMsgInsertSpecialFormula | kMsgQueryBit, nullptr));
    EXPECT_ERROR_STATUS(selection->Message(query.Get()), kStatusNeedsSingleSelection);
    selection->RemoveAllSelections();
    TTextSelection caret;
    caret.range.start = blocks->NewTPAt(0, 0);
    caret.range.end = blocks->NewTPAt(0, 0);
    selection->AddSelection(caret, false);
    TempRef<TMessage> bare(new TMessage(kMsgInsertSpecialFormula, nullptr));
    EXPECT_ERROR_STATUS(selection->Message(bare.Get()), kStatusBadParameter);
    EXPECT_EQ(BodyOf(text), u"Two records");
}

// A field is one step: one Undo takes back its space, its value format and its formula.
TEST_F(TextFields, OneUndoTakesAFieldBackWithItsSpace) {
    Insert(0, u"Made on  here");
    CActor* context = text->UndoContext();
    ASSERT_NE(context, nullptr);
    auto* undo = static_cast<CUndoBehavior*>(context->FindBehavior(kCUndoBehaviorClassTag));
    ASSERT_NE(undo, nullptr);
    auto formulas = [&] {
        return dynamic_cast<CCalculatedText*>(text->ElementList(kListFormulas, false));
    };
    for (const int32_t field : {kFieldPageNumber, kFieldDate, kFieldToday}) {
        SCOPED_TRACE(field);
        ASSERT_GE(InsertField(8, field), 0);
        const std::u16string made = BodyOf(text);
        ASSERT_NE(made, u"Made on  here");
        ASSERT_EQ(formulas() ? formulas()->ValidCount() : 0, 1);
        AsUserEvent([&] { undo->Undo(); });
        Settle();
        EXPECT_EQ(BodyOf(text), u"Made on  here") << "no space is left behind";
        EXPECT_EQ(formulas() ? formulas()->ValidCount() : 0, 0);
        if (::testing::Test::HasFailure()) return;
    }
}

// A formula's result in a text shows in the value format of its characters: giving them
// another format, or a character style that has one, calculates the formula again and the
// text shows the result in the new format.
TEST_F(TextFields, AnotherValueFormatShowsTheFormulasResultAnew) {
    Insert(0, u"Page  here");
    ASSERT_GE(InsertField(5, kFieldPageNumber), 0);
    ASSERT_EQ(BodyOf(text), u"Page 1 here");
    CFormatList* formats = document->FormatList();
    ASSERT_NE(formats, nullptr);
    CTextBlockList* blocks = text->TextBlocks();
    // The field's result, whatever it shows now, stands at 5 up to the space before "here".
    const auto resultEnd = [&] { return static_cast<int32_t>(BodyOf(text).rfind(u" here")); };
    const struct {
        const char16_t* picture;
        bool asStyle; // given by a character style that has the format
        const char16_t* shown;
    } cases[] = {
        {u"0.00", false, u"Page 1.00 here"},
        {u"000", false, u"Page 001 here"},
        {u"0.0", true, u"Page 1.0 here"},
        {u"0", false, u"Page 1 here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CStr(c.picture).ToUTF8());
        const CStr picture(c.picture);
        const int16_t format = formats->AddFormat(&picture, 1, nullptr);
        ASSERT_GT(format, 0);
        const TValue formatRef(kTypeFormatRef, static_cast<uint32_t>(format));
        const int32_t from = blocks->NewTPAt(5, 0), to = blocks->NewTPAt(resultEnd(), 0);
        AsUserEvent([&] {
            if (!c.asStyle) {
                EXPECT_GE(text->ChangeCharProperty(kCharPropFormat, &formatRef, from, to), 0);
                return;
            }
            TTaggedMallocAccess access(0);
            access.SetTypedData(kCharPropFormat, kTypeFormatRef, &format, sizeof format);
            const CStr name((u"Shown as " + std::u16string(c.picture)).c_str());
            CTextStyles* sheet = text->TextStyles();
            const int32_t style =
                sheet->AddStyleElement(kCCharStyleClassTag, 0, &name, access.Buffer(),
                                       static_cast<uint32_t>(access.BufferSize()));
            ASSERT_GT(style, 0);
            const TValue styleRef(kTypeTextStyleRef, static_cast<uint32_t>(style));
            EXPECT_GE(text->ChangeCharProperty(kPropApplyCharStyle, &styleRef, from, to), 0);
        });
        blocks->FreeTP(from);
        blocks->FreeTP(to);
        Settle();
        EXPECT_EQ(BodyOf(text), c.shown);
    }
}

// What a user does to a document saved and opened again, each step saved as it is done: no
// save passes over a cluster whose bytes changed, and the document reads back as it was last
// saved.
TEST_F(TextFields, EverySaveAfterAUserStepWritesEachClusterItChanged) {
    Insert(0, u"Made on  here");
    Save(document);
    document = nullptr;
    CMivoDocument* back = Reopen();
    ASSERT_NE(back, nullptr);
    back->Opened(0);
    document = back;
    text = FirstPageText(document);
    ASSERT_NE(text, nullptr);
    Settle();
    // The clusters read are written again here (the drawings' view bits cleared), and the
    // saves compare with those bytes.
    for (const auto& found : clean_clusters_check::UnmarkedChanges(container))
        EXPECT_TRUE(program_testing::OnlyViewBitsOfADrawing(found)) << found.line;

    clean_clusters_check::TCleanClustersLook look;
    look.meaningless = &program_testing::OnlyViewBitsOfADrawing;
    const auto saved = [&](const char* step) {
        look.step = step;
        TMessage save(kMsgSaveRequest, nullptr);
        document->HandleSave(&save);
    };
    CActor* context = text->UndoContext();
    ASSERT_NE(context, nullptr);
    auto* undo = static_cast<CUndoBehavior*>(context->FindBehavior(kCUndoBehaviorClassTag));
    ASSERT_NE(undo, nullptr);
    const auto undoAndRedo = [&] {
        ASSERT_TRUE(undo->CanUndo());
        AsUserEvent([&] { undo->Undo(); });
        Settle();
        AsUserEvent([&] { undo->Redo(); });
        Settle();
    };

    saved("nothing done");
    Insert(0, u"Typed first. ");
    saved("text typed");
    Insert(0, u"Taken back. ");
    AsUserEvent([&] { undo->Undo(); });
    Settle();
    saved("typing undone");
    ASSERT_GE(InsertField(21, kFieldDate), 0);
    saved("a date's formula entered and calculated");
    ASSERT_GE(InsertField(0, kFieldPageNumber), 0);
    undoAndRedo();
    ASSERT_FALSE(HasFatalFailure());
    saved("a page number's formula entered, undone and redone");
    ASSERT_GE(InsertField(0, kFieldToday), 0);
    saved("today's date entered");
    // A new day: the formulas of the today function wait for their recalculation, and a
    // save keeps them for the next opening; once calculated, the next save lets them go.
    ASSERT_TRUE(CFunctionGroup::RecalcFunction(kFnToday, document));
    saved("today's formulas waiting for their recalculation");
    Settle();
    saved("today's formulas recalculated");
    const std::u16string withFields = BodyOf(text);

    std::u16string lines;
    for (int i = 1; i <= 90; ++i)
        lines += u"Line of the long text\r";
    Insert(static_cast<int32_t>(withFields.size()), u"\r" + lines);
    ASSERT_EQ(LayoutOf(document)->VisiblePageCount(), 2) << "a page added for the text";
    saved("a page added");

    CFormatList* formats = document->FormatList();
    ASSERT_NE(formats, nullptr);
    const CStr picture(u"000");
    const int16_t format = formats->AddFormat(&picture, 1, nullptr);
    ASSERT_GT(format, 0);
    saved("a value format made");
    const TValue formatRef(kTypeFormatRef, static_cast<uint32_t>(format));
    CTextBlockList* blocks = text->TextBlocks();
    const auto typed = static_cast<int32_t>(BodyOf(text).find(u"Typed first."));
    ASSERT_GE(typed, 0);
    const int32_t from = blocks->NewTPAt(typed, 0), to = blocks->NewTPAt(typed + 5, 0);
    AsUserEvent(
        [&] { EXPECT_GE(text->ChangeCharProperty(kCharPropFormat, &formatRef, from, to), 0); });
    blocks->FreeTP(from);
    blocks->FreeTP(to);
    Settle();
    saved("the characters' format changed");
    TValue count(kTypeUInt32, 7);
    document->SetDocuProperty(kCountTag, &count);
    saved("a document property set");

    EXPECT_EQ(look.saves, 12) << "each save looked";
    for (const std::string& line : look.found)
        ADD_FAILURE() << line;
    const std::u16string made = BodyOf(text);
    if (selection) selection->Release();
    selection = nullptr;
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    text = FirstPageText(document);
    ASSERT_NE(text, nullptr);
    Settle();
    EXPECT_EQ(BodyOf(text), made) << "read back as saved";
    EXPECT_EQ(LayoutOf(document)->VisiblePageCount(), 2);
    TValue stored;
    ASSERT_EQ(document->GetDocuPropertyOrDefault(kCountTag, &stored), 0);
    EXPECT_EQ(stored.payload, 7u);
}

// A layout document opened and saved unchanged writes nothing of its own cluster: the layout's
// module document watches the document again as it opens, and the file it was read from holds
// that observation already; the module documents staying in the document's cluster are its
// behaviours again as they were read. A real change after the opening is still written. (The
// first opening gives the document the name of the file it was saved to here, which its save
// writes.)
TEST_F(TextFields, ALayoutDocumentOpenedAndSavedUnchangedWritesNothingOfItsOwnCluster) {
    Insert(0, u"Made on  here");
    if (selection) selection->Release();
    selection = nullptr;
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    Settle();
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    Settle();
    auto* layout =
        dynamic_cast<CLayoutModuleDocument*>(document->LookupModuleDocument(kLayoutModuleKind));
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(live_observers::Observes(document, layout)) << "it watches its document again";
    EXPECT_EQ(document->Flags() & kObjClusterDirty, 0) << "the opening marks nothing";
    {
        clean_clusters_check::TCleanClustersLook look;
        look.meaningless = &program_testing::OnlyViewBitsOfADrawing;
        look.step = "opened and saved unchanged";
        TMessage save(kMsgSaveRequest, nullptr);
        document->HandleSave(&save);
        EXPECT_EQ(look.saves, 1);
        for (const std::string& line : look.found)
            ADD_FAILURE() << line;
    }

    const Fixed start = layout->BaselineGridStart() + 0x00030000;
    ASSERT_TRUE(layout->SetBaseLineGridStart(start));
    EXPECT_NE(document->Flags() & kObjClusterDirty, 0) << "a real change marks it";
    TMessage save(kMsgSaveRequest, nullptr);
    document->HandleSave(&save);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    Settle();
    layout =
        dynamic_cast<CLayoutModuleDocument*>(document->LookupModuleDocument(kLayoutModuleKind));
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->BaselineGridStart(), start) << "the change was written";
    EXPECT_TRUE(live_observers::Observes(document, layout));
    EXPECT_EQ(document->Flags() & kObjClusterDirty, 0);
}

// Saved after it was read and before it opened, the file no longer holds the layout module
// document's watching: the opening marks the document, and the save after it writes the
// watching again, so that the next opening marks nothing.
TEST_F(TextFields, ALayoutDocumentSavedBeforeItOpensHasItsWatchingWrittenAgain) {
    Insert(0, u"Made on  here");
    if (selection) selection->Release();
    selection = nullptr;
    Save(document);
    // Opened once: the document takes the name of the file it was saved to.
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    Settle();
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    Save(document); // before it opens: the layout module document does not watch it
    document->Opened(0);
    Settle();
    auto* layout =
        dynamic_cast<CLayoutModuleDocument*>(document->LookupModuleDocument(kLayoutModuleKind));
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(live_observers::Observes(document, layout));
    EXPECT_NE(document->Flags() & kObjClusterDirty, 0) << "the watching is not in the file";
    TMessage save(kMsgSaveRequest, nullptr);
    document->HandleSave(&save);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    Settle();
    EXPECT_EQ(document->Flags() & kObjClusterDirty, 0) << "the file names the watching again";
}

void TextFields::ExpectShownSavesCleanAndKeepsAChange(uint32_t value) {
    if (selection) selection->Release();
    selection = nullptr;
    Save(document);
    TValue count(kTypeUInt32, value);
    for (int opening = 1; opening <= 2; ++opening) {
        ReadOpenAndShowDocument();
        ASSERT_NE(document, nullptr);
        if (opening == 2) {
            EXPECT_EQ(document->Flags() & kObjClusterDirty, 0) << "the showing marks nothing";
            // The window's rulers name the descriptions the document holds without a use; a
            // window's rulers made here as well, since the drawing's showing makes none.
            CRulerDescList* rulers = RulerDescListOf(document);
            ASSERT_NE(rulers, nullptr);
            void* out = nullptr;
            XMivoStdRulerController* made = CreateMivoStdRulerController(
                nullptr, IID_IVLRulerController, &out, document, nullptr, 0);
            ASSERT_TRUE(made);
            TempRef<IVLRulerController> hold(static_cast<IVLRulerController*>(out));
            EXPECT_EQ(made->RulerDescIndex(kRulerHorizontal), 1);
            made->Disconnect();
            EXPECT_EQ(rulers->Flags() & kObjClusterDirty, 0) << "nor the ruler list";
            document->SetDocuProperty(kCountTag, &count);
            EXPECT_NE(document->Flags() & kObjClusterDirty, 0) << "a real change marks it";
        }
        clean_clusters_check::TCleanClustersLook look;
        look.meaningless = &program_testing::OnlyViewBitsOfADrawing;
        look.step = "read, shown and saved";
        TMessage save(kMsgSaveRequest, nullptr);
        document->HandleSave(&save);
        EXPECT_EQ(look.saves, 1);
        for (const std::string& line : look.found)
            ADD_FAILURE() << line;
    }
    ReadOpenAndShowDocument();
    ASSERT_NE(document, nullptr);
    TValue stored;
    ASSERT_EQ(document->GetDocuPropertyOrDefault(kCountTag, &stored), 0);
    EXPECT_EQ(stored.payload, value) << "the change after the showing was written";
}

// A saved layout document read and shown leaves its own cluster unmarked: the drawing view
// that showing a page makes joins the document's cluster, which its making marked, though a
// view is never written.
TEST_F(TextFields, ASavedLayoutDocumentShownLeavesTheDocumentUnmarked) {
    Insert(0, u"Shown and saved");
    ExpectShownSavesCleanAndKeepsAChange(3);
}

// A drawing document (the File Browser's Drawing) read and shown leaves its document's cluster
// unmarked as well: its window's drawing view is made the same way. This one passed before the
// view stopped marking too (its window's view was not the one that marked): it pins that the
// showing stays clean and that a real change after it is still saved.
class DrawingDocumentShown : public TextFields {
protected:
    void StartKind(TValue* kind) override { kind->Set(kTypeTag, kCDrawContentsClassTag); }
    bool StartsWithText() const override { return false; }
};

TEST_F(DrawingDocumentShown, ASavedDrawingDocumentShownLeavesTheDocumentUnmarked) {
    ASSERT_EQ(LayoutOf(document), nullptr);
    ExpectShownSavesCleanAndKeepsAChange(5);
}

// A behaviour made in the document's runtime home (as the picture module's is at every opening)
// is never written: coming and going while the document keeps other behaviours, it changes
// nothing stored and marks nothing. A behaviour in the document's cluster still marks it.
TEST_F(TextFields, ABehaviourOfTheRuntimeHomeComingAndGoingLeavesTheDocumentUnmarked) {
    if (selection) selection->Release();
    selection = nullptr;
    Save(document);
    // Opened once: the document takes the name of the file it was saved to.
    ReadOpenAndShowDocument();
    ASSERT_NE(document, nullptr);
    TMessage first(kMsgSaveRequest, nullptr);
    document->HandleSave(&first);
    ReadOpenAndShowDocument();
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->FirstBehavior(), nullptr) << "the module documents are its behaviours";
    ASSERT_EQ(document->Flags() & kObjClusterDirty, 0);
    TempRef<CBehavior> runtime(new CBehavior(document->RuntimeOnlyHome()));
    runtime->AddTo(document);
    EXPECT_EQ(document->Flags() & kObjClusterDirty, 0) << "attached";
    runtime->Remove();
    EXPECT_EQ(document->Flags() & kObjClusterDirty, 0) << "removed";
    {
        clean_clusters_check::TCleanClustersLook look;
        look.meaningless = &program_testing::OnlyViewBitsOfADrawing;
        look.step = "a runtime behaviour came and went";
        TMessage save(kMsgSaveRequest, nullptr);
        document->HandleSave(&save);
        EXPECT_EQ(look.saves, 1);
        for (const std::string& line : look.found)
            ADD_FAILURE() << line;
    }
    TempRef<CBehavior> stored(new CBehavior(document));
    stored->AddTo(document);
    EXPECT_NE(document->Flags() & kObjClusterDirty, 0) << "one of the cluster marks it";
    stored->Remove();
}

// A field that cannot be made leaves the text as it was: the space typed for it goes again.
TEST_F(TextFields, AFieldThatCannotBeMadeLeavesNoSpace) {
    Insert(0, u"Made on  here");
    // A field number the list lacks is refused after the space went in.
    CTextBlockList* blocks = text->TextBlocks();
    TTextSelection caret;
    caret.range.start = blocks->NewTPAt(8, 0);
    caret.range.end = blocks->NewTPAt(8, 0);
    if (selection) selection->Release();
    selection = new CTextSelList(text, nullptr, nullptr, 0, nullptr, &caret, 0);
    constexpr int32_t kNoSuchField = 999;
    TempRef<TMessage> command(new TMessage(kMsgInsertSpecialFormula, nullptr));
    TValue which(kTypeIndex, static_cast<uintptr_t>(kNoSuchField));
    command->AddElement(kElemPerformParameter, &which, true);
    AsUserEvent([&] {
        EXPECT_ERROR_STATUS(selection->Message(command.Get()), kStatusMissingSpecialFormula);
    });
    Settle();
    EXPECT_EQ(BodyOf(text), u"Made on  here") << "no stray space";
}

// A header typed on the master page with a page number in it: every page that follows the
// master shows the header with its own page's number, also a page the body flows onto later,
// and what is typed into the header afterwards reaches the pages as it is typed; the master
// page shows a mark in place of a number.
void TextFields::ExpectEachPageShowsItsOwnNumber(CWordContents* header) {
    CWordContents* body = text;
    CPages* pages = LayoutOf(document);
    text = header;
    Insert(0, u"Page  of the report");
    ASSERT_GE(InsertField(5, kFieldPageNumber), 0);
    std::u16string lines;
    for (int i = 1; i <= 90; ++i)
        lines += u"Line of the long text\r";
    text = body;
    Insert(0, lines);
    ASSERT_EQ(pages->VisiblePageCount(), 2) << "the body flows onto a second page";
    auto expectOnEveryPage = [&](const std::u16string& tail) {
        for (int16_t n = 1; n <= 2; ++n) {
            SCOPED_TRACE(n);
            CWordContents* shown = MasterCopyText(pages->GetVisiblePage(n));
            ASSERT_NE(shown, nullptr);
            EXPECT_NE(shown, header) << "a copy of its own";
            const std::u16string expected = u"Page " + std::u16string(1, u'0' + n) + tail;
            EXPECT_EQ(BodyOf(shown).substr(0, expected.size()), expected);
        }
    };
    expectOnEveryPage(u" of the report");
    text = header;
    Insert(static_cast<int32_t>(BodyOf(header).size()), u", draft");
    expectOnEveryPage(u" of the report, draft");
    // The pages' copies leave the master page its own header.
    ASSERT_NE(header->Containers(), nullptr);
    EXPECT_EQ(header->Containers()->Count(), 1) << "the master page still shows its header";
    // On the master page itself the field shows a mark standing for each page's number, not
    // an error.
    EXPECT_EQ(BodyOf(header).substr(0, 20), u"Page # of the report");
}

TEST_F(TextFields, AMasterPageHeaderShowsEachPagesOwnNumber) {
    CMPagePart* part = LayoutOf(document)->MasterPageList()->MasterPageAt(1)->Right();
    TToken none;
    ASSERT_TRUE(part->CreateAutomaticFrame(&none, nullptr));
    auto* masterDrawing = dynamic_cast<CDrawContents*>(part->Contents());
    CWordContents* header = TextOfObject(masterDrawing, masterDrawing->Count());
    ASSERT_NE(header, nullptr);
    ExpectEachPageShowsItsOwnNumber(header);
}

// The same header typed into a rectangle drawn on the master page, as the Draw menu's shapes
// take typing: the pages first share the shape's text, and each gets a copy of its own once a
// field makes the text differ from page to page.
TEST_F(TextFields, AMasterPageShapesHeaderShowsEachPagesOwnNumber) {
    CMasterPages* masters = LayoutOf(document)->MasterPageList();
    auto* masterDrawing =
        dynamic_cast<CDrawContents*>(masters->MasterPageAt(1)->Right()->Contents());
    ASSERT_NE(masterDrawing, nullptr);
    const int32_t index = program_testing::DrawShape(
        masterDrawing, kCRectDToolClassTag,
        TRect(program_testing::Points(20), program_testing::Points(60),
              program_testing::Points(300), program_testing::Points(40)));
    ASSERT_GT(index, 0);
    const TValue wordKind(kTypeTag, kCWordContentsClassTag);
    TempRef<TValue> code(masterDrawing->MakePartCode(index, 0, 0));
    ASSERT_GE(masterDrawing->SetProperty(kPropContentKind, &wordKind, code.Get()), 0);
    auto* header = dynamic_cast<CWordContents*>(masterDrawing->TenantObjectAt(index));
    ASSERT_NE(header, nullptr);
    // Back in the layout, the pages take what was drawn on the master page.
    AsUserEvent([&] { masters->NotifyDependents(nullptr, kMasterContentsChanged, 0); });
    Settle();
    ExpectEachPageShowsItsOwnNumber(header);
}

// The same header typed into a rectangle of the master page once the body has flowed onto a
// second page: each page's copy shows its own number too.
TEST_F(TextFields, AHeaderTypedIntoAMasterShapeOnceThePagesAreThereShowsEachPagesNumber) {
    CPages* pages = LayoutOf(document);
    std::u16string lines;
    for (int i = 1; i <= 90; ++i)
        lines += u"Line of the long text\r";
    Insert(0, lines);
    ASSERT_EQ(pages->VisiblePageCount(), 2) << "the body flows onto a second page";
    CMasterPages* masters = pages->MasterPageList();
    auto* masterDrawing =
        dynamic_cast<CDrawContents*>(masters->MasterPageAt(1)->Right()->Contents());
    ASSERT_NE(masterDrawing, nullptr);
    const int32_t index = program_testing::DrawShape(
        masterDrawing, kCRectDToolClassTag,
        TRect(program_testing::Points(20), program_testing::Points(60),
              program_testing::Points(300), program_testing::Points(40)));
    ASSERT_GT(index, 0);
    const TValue wordKind(kTypeTag, kCWordContentsClassTag);
    TempRef<TValue> code(masterDrawing->MakePartCode(index, 0, 0));
    ASSERT_GE(masterDrawing->SetProperty(kPropContentKind, &wordKind, code.Get()), 0);
    auto* header = dynamic_cast<CWordContents*>(masterDrawing->TenantObjectAt(index));
    ASSERT_NE(header, nullptr);
    AsUserEvent([&] { masters->NotifyDependents(nullptr, kMasterContentsChanged, 0); });
    Settle();
    text = header;
    Insert(0, u"Page  of the report");
    ASSERT_GE(InsertField(5, kFieldPageNumber), 0);
    for (int16_t n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        CWordContents* shown = MasterCopyText(pages->GetVisiblePage(n));
        ASSERT_NE(shown, nullptr);
        EXPECT_NE(shown, header) << "a copy of its own";
        const std::u16string expected = u"Page " + std::u16string(1, u'0' + n) + u" of the report";
        EXPECT_EQ(BodyOf(shown).substr(0, expected.size()), expected);
    }
    EXPECT_EQ(BodyOf(header).substr(0, 20), u"Page # of the report");
}

// The page's copy of a master object: the object that names its master; 0 for none.
int32_t MasterCopyOn(CPage* page) {
    auto* drawing = page ? dynamic_cast<CDrawContents*>(page->Contents()) : nullptr;
    for (int32_t i = 1; drawing && i <= drawing->Count(); ++i) {
        TDrawObjHeader head{};
        if (drawing->ObjectHead(i, &head) && head.masterLink != 0) return i;
    }
    return 0;
}

// A page number typed into a text object (Draw > Text) of the master page: each page shows its
// own page's number in its copy, also a page the body flows onto later; the master page itself
// shows the mark once several pages follow it.
TEST_F(TextFields, AMasterPageTextObjectShowsEachPagesOwnNumber) {
    CPages* pages = LayoutOf(document);
    CMasterPages* masters = pages->MasterPageList();
    auto* masterDrawing =
        dynamic_cast<CDrawContents*>(masters->MasterPageAt(1)->Right()->Contents());
    ASSERT_NE(masterDrawing, nullptr);
    ASSERT_TRUE(MakeTextObject(masterDrawing, u"Page  of the report"));
    const int32_t frame = masterDrawing->Count();
    AsUserEvent([&] { masters->NotifyDependents(nullptr, kMasterContentsChanged, 0); });
    Settle();
    CSmallText* masterWords = masterDrawing->GetSmallText(false);
    ASSERT_NE(masterWords, nullptr);
    TTextElemRecord part;
    ASSERT_TRUE(
        masterWords->Partitions()->GetTextElem(TextObjectPart(masterDrawing, frame), &part));
    const int32_t from = masterWords->TextBlocks()->PosOfTP(part.head.range.start);
    CWordContents* body = text;
    text = masterWords;
    ASSERT_GE(InsertField(from + 5, kFieldPageNumber), 0);
    std::u16string lines;
    for (int i = 1; i <= 90; ++i)
        lines += u"Line of the long text\r";
    text = body;
    Insert(0, lines);
    ASSERT_EQ(pages->VisiblePageCount(), 2) << "the body flows onto a second page";
    for (int16_t n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        CPage* page = pages->GetVisiblePage(n);
        auto* drawing = dynamic_cast<CDrawContents*>(page->Contents());
        EXPECT_EQ(TextObjectWords(drawing, MasterCopyOn(page)),
                  u"Page " + std::u16string(1, u'0' + n) + u" of the report");
    }
    EXPECT_EQ(TextObjectWords(masterDrawing, frame), u"Page # of the report");

    // Page 2 follows another master page: the first is followed by page 1 alone, whose number
    // its own text shows again, though no container changed.
    CMasterPage* other = nullptr;
    AsUserEvent([&] { other = masters->NewMasterPage(2, nullptr); });
    ASSERT_NE(other, nullptr);
    const TToken chosen(other, nullptr);
    AsUserEvent([&] { pages->GetVisiblePage(2)->ChooseMaster(&chosen); });
    Settle();
    ASSERT_EQ(pages->GetVisiblePage(2)->MasterPage(false), other->Right());
    EXPECT_EQ(TextObjectWords(masterDrawing, frame), u"Page 1 of the report");
}

// A saved layout document read and shown leaves its master pages and its layout unmarked:
// reading them ran the pages' bracket, whose notice to the views marked the cluster though
// nothing stored changed, and the layout's master check marked the layout as owing its pages
// an update until the pass, so the first save after every opening wrote both again. The save
// after the showing passes the clean-clusters check, and a real change of the master pages
// after it is written.
TEST_F(TextFields, ASavedLayoutDocumentReadAndShownLeavesItsMasterPagesAndLayoutUnmarked) {
    Insert(0, u"Shown and saved");
    if (selection) selection->Release();
    selection = nullptr;
    Save(document);
    for (int opening = 1; opening <= 2; ++opening) {
        document = Reopen();
        ASSERT_NE(document, nullptr);
        document->Opened(0);
        Settle();
        document->Show(0);
        Settle();
        CMasterPages* masters = LayoutOf(document)->MasterPageList();
        ASSERT_NE(masters, nullptr);
        EXPECT_EQ(masters->Flags() & kObjClusterDirty, 0) << "opening " << opening;
        // The first opening drops the page reference list the new layout was saved with, which
        // no page uses: a real change, written by that save.
        if (opening == 2)
            EXPECT_EQ(LayoutOf(document)->Flags() & kObjClusterDirty, 0) << "the layout";
        clean_clusters_check::TCleanClustersLook look;
        look.meaningless = &program_testing::OnlyViewBitsOfADrawing;
        look.step = "read, shown and saved";
        TMessage save(kMsgSaveRequest, nullptr);
        document->HandleSave(&save);
        EXPECT_EQ(look.saves, 1);
        for (const std::string& line : look.found)
            ADD_FAILURE() << line;
    }

    CMasterPages* masters = LayoutOf(document)->MasterPageList();
    masters->SetFirstPageNumber(5);
    EXPECT_NE(masters->Flags() & kObjClusterDirty, 0) << "a real change marks them";
    TMessage save(kMsgSaveRequest, nullptr);
    document->HandleSave(&save);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    document->Opened(0);
    Settle();
    masters = LayoutOf(document)->MasterPageList();
    ASSERT_NE(masters, nullptr);
    EXPECT_EQ(masters->NumberOffset(), 4) << "the change was written";
    EXPECT_EQ(masters->Flags() & kObjClusterDirty, 0);
}

// A layout saved while it owed its pages an update: the pass after the opening does it, and the
// layout that owes nothing any more is marked and written so, also when a read of it and its
// check ran before (a save after the pass passes the clean-clusters check).
TEST_F(TextFields, ALayoutSavedOwingItsPagesAnUpdateIsWrittenOwingNothingOnceThePassIsDone) {
    Insert(0, u"Owed");
    if (selection) selection->Release();
    selection = nullptr;
    Settle();
    CPages* layout = LayoutOf(document);
    ASSERT_NE(layout, nullptr);
    layout->SetPagesFlags(static_cast<uint16_t>(layout->PagesFlags() | kPagesUpdatePending));
    layout->SetClusterDirty();
    Save(document);
    document = Reopen();
    ASSERT_NE(document, nullptr);
    layout = LayoutOf(document);
    ASSERT_NE(layout, nullptr);
    EXPECT_NE(layout->PagesFlags() & kPagesUpdatePending, 0) << "read owing the update";
    document->Opened(0);
    Settle();
    EXPECT_EQ(layout->PagesFlags() & kPagesUpdatePending, 0) << "the pass did it";
    EXPECT_NE(layout->Flags() & kObjClusterDirty, 0) << "the layout owes nothing now";
    {
        clean_clusters_check::TCleanClustersLook look;
        look.meaningless = &program_testing::OnlyViewBitsOfADrawing;
        look.step = "the owed update done and saved";
        TMessage save(kMsgSaveRequest, nullptr);
        document->HandleSave(&save);
        EXPECT_EQ(look.saves, 1);
        for (const std::string& line : look.found)
            ADD_FAILURE() << line;
    }
    document = Reopen();
    ASSERT_NE(document, nullptr);
    layout = LayoutOf(document);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->PagesFlags() & kPagesUpdatePending, 0) << "written owing nothing";
    document->Opened(0);
    Settle();
    EXPECT_EQ(layout->Flags() & kObjClusterDirty, 0) << "nothing more to write";
}

} // namespace text_fields_test
