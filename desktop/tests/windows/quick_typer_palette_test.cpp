// The quick typer's palette made from the program's template: its list shows the AutoText
// entries; an edit session writes a good key and text to the list (and so to the file at the
// end) and puts a bad key back when its row is left; the window stays open while a new row has
// no key or no text.
#include "ui/quick_typer/quick_typer_palette.h"

#include "components/collection_list/collection_ui_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "word/testing/styled_text_place.h"
#include "ui/desktop/desktop.h"
#include "text/engine/text_block_list.h"
#include "text/editing/text_sel_list.h"
#include "runtime/application/actors/context_target.h"
#include "host/alerts/beep.h"
#include "desktop/windows/template_windows.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/tests/dispatch_fixture.h"
#include "core/kernel/data_exchange.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/tests/loom_fixture.h"
#include "text/editing/quick_typer_service.h"
#include "ui/palettes/palette_content.h"
#include "ui/tests/views/windows/program_templates.h"
#include "ui/tree_list/acta.h"
#include "ui/tree_list/acta_node.h"
#include "ui/tree_list/std_acta_node.h"
#include "ui/views/controls/edit_text.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::string sPaletteUserFile;
std::string PaletteUserFile() {
    return sPaletteUserFile;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class QuickTyperPaletteTest : public LoomTest {
protected:
    void SetUp() override {
        LoomTest::SetUp();
        templates = std::make_unique<TProgramTemplates>();
        app = new CApplication;
        InstallTemplateWindows();
        sPaletteUserFile = folder.path + "/AutoText.xml";
        std::ofstream(sPaletteUserFile)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
               "<key>AutoText</key><array>"
               "<dict><key>Key</key><string>brb</string><key>Result</key>"
               "<string>be right back</string></dict>"
               "<dict><key>Key</key><string>sig</string><key>Result</key>"
               "<string>Best regards</string></dict>"
               "</array></dict></plist>\n";
        TQuickTyperHooks hooks;
        hooks.userFile = &PaletteUserFile;
        before = SetQuickTyperHooks(hooks);
        ASSERT_TRUE(StartQuickTyperService());
        OpenQuickTyperPalette();
        palette = QuickTyperPalette();
        ASSERT_NE(palette, nullptr);
        rows = Rows();
        ASSERT_NE(rows, nullptr);
    }
    void TearDown() override {
        if (CObject* open = FindTemplateWindow(kQuickTyperPaletteTemplate))
            static_cast<CWindow*>(open)->CloseWindow(0);
        EXPECT_EQ(QuickTyperPalette(), nullptr) << "the control went with its window";
        EndQuickTyperService();
        SetQuickTyperHooks(before, true);
        RemoveTemplateWindows();
        app->Release();
        templates.reset();
        LoomTest::TearDown();
    }
    CCollectionUIList* Rows() {
        TValue value;
        if (palette->GetProperty(kPropQTListObject, &value, nullptr, false) < 0) return nullptr;
        return static_cast<CCollectionUIList*>(value.ObjectPayload());
    }
    std::string Cell(int32_t row, uint32_t column) {
        CStr text;
        rows->GetCell(row, column, &text);
        return text.ToUTF8();
    }
    // The key or text of the selected row as the palette answers it.
    std::string Field(uint32_t tag) {
        TValue value;
        if (palette->GetProperty(tag, &value, nullptr, false) < 0) return "(none)";
        TempRef<CStr> text(value.AcquireStr());
        return text ? text->ToUTF8() : "";
    }
    int32_t SetField(uint32_t tag, const char16_t* text) {
        TempRef<CStr> given(new CStr(text));
        TValue value(given.Get(), kCStrClassTag);
        return palette->SetProperty(tag, &value, nullptr);
    }
    // The close of the window as its close box asks for it.
    int32_t Close() {
        CObject* open = FindTemplateWindow(kQuickTyperPaletteTemplate);
        if (!open) return 0;
        TMessage request(kMsgDeleteObject, nullptr);
        return static_cast<CWindow*>(open)->Message(&request);
    }
    bool Open() const { return FindTemplateWindow(kQuickTyperPaletteTemplate) != nullptr; }

    std::unique_ptr<TProgramTemplates> templates;
    CApplication* app = nullptr;
    TestChild::TTempFolder folder;
    TQuickTyperHooks before;
    CQuickTyperControl* palette = nullptr;
    CCollectionUIList* rows = nullptr;
};

TEST_F(QuickTyperPaletteTest, TheListShowsTheEntriesAndAGoodEditIsKeptAndStored) {
    CActa* acta = palette->ListControl();
    ASSERT_NE(acta->Root(), nullptr);
    EXPECT_EQ(acta->Root()->TopicCount(), 2);
    EXPECT_EQ(Cell(1, kPropQTKey), "brb");
    EXPECT_EQ(Cell(2, kPropQTResult), "Best regards");
    EXPECT_EQ(palette->SelectedRow(), 1) << "the first row is selected as the palette opens";
    ASSERT_NE(palette->Session(), nullptr);
    EXPECT_EQ(Field(kPropQTKey), "brb");
    EXPECT_EQ(Field(kPropQTResult), "be right back");

    EXPECT_EQ(SetField(kPropQTKey, u"b r"), kStatusQTBadCharacter) << "refused at once";
    EXPECT_EQ(Cell(1, kPropQTKey), "brb");
    EXPECT_GE(SetField(kPropQTKey, u"cu"), 0);
    EXPECT_GE(SetField(kPropQTResult, u"see you"), 0);
    EXPECT_EQ(palette->CheckEdit(), 0);
    palette->SelectRow(2, false);
    EXPECT_EQ(palette->Session()->Row(), 2) << "the session follows the selected row";
    EXPECT_EQ(Cell(1, kPropQTKey), "cu") << "a good key stays";

    TempRef<Sorvex::IQTService> service(AcquireQuickTyperService());
    const CStr key(u"cu");
    TempRef<CStr> expansion(service->Expand(&key));
    ASSERT_TRUE(expansion);
    EXPECT_EQ(expansion->ToUTF8(), "see you");
    service.Reset();
    EXPECT_EQ(Close(), 0);
    EXPECT_FALSE(Open());
    EndQuickTyperService();
    const std::string written = ReadFile(sPaletteUserFile);
    EXPECT_NE(written.find("<string>cu</string>"), std::string::npos) << written;
    EXPECT_NE(written.find("<string>see you</string>"), std::string::npos) << written;
    EXPECT_EQ(written.find("brb"), std::string::npos) << written;
}

// Tab in a cell being edited takes its text and edits the row's next column, Shift+Tab the one
// before; the last column keeps its edit.
TEST_F(QuickTyperPaletteTest, TabMovesTheCellEditToTheNextColumnAndShiftTabBack) {
    CActa* acta = palette->ListControl();
    auto* node = dynamic_cast<CStdActaNode*>(acta->Root());
    ASSERT_NE(node, nullptr);
    palette->SelectRow(1, false);
    TempRef<CView> opened(node->AcquireEditTopic(1, 0, 0));
    ASSERT_TRUE(opened) << "the key cell opens";
    ASSERT_EQ(acta->EditColumn(), 1);
    const auto tab = [&](uint8_t modifiers) {
        CEditText* edit = node->EditView();
        if (!edit || !edit->Selection()) return -1;
        return static_cast<int>(
            edit->Selection()->HandleKeyEvent(false, kSelKeyTab, modifiers, nullptr, nullptr));
    };
    const CStr typed(u"cu");
    node->EditView()->SetText(&typed);
    EXPECT_EQ(tab(0), kKeyHandled);
    EXPECT_EQ(Cell(1, kPropQTKey), "cu") << "the key was taken";
    EXPECT_EQ(acta->EditColumn(), 2);
    ASSERT_NE(node->EditView(), nullptr);
    EXPECT_EQ(node->EditView()->Text().ToUTF8(), "be right back");
    EXPECT_EQ(tab(kSelTabBackwards), kKeyHandled);
    EXPECT_EQ(acta->EditColumn(), 1);
    EXPECT_EQ(node->EditView()->Text().ToUTF8(), "cu");
    EXPECT_EQ(tab(0), kKeyHandled);
    EXPECT_NE(tab(0), -1);
    EXPECT_EQ(acta->EditColumn(), 2) << "no column after the text";
}

TEST_F(QuickTyperPaletteTest, ABadKeyGoesBackWhenItsRowIsLeft) {
    const struct {
        const char16_t* key;
        int32_t status;
    } cases[] = {
        {u"sig", kStatusQTDuplicateKey},
        {u"", kStatusQTEmptyKey},
        {u"U0041", kStatusQTUnicodeKey},
    };
    for (const auto& c : cases) {
        palette->SelectRow(1, false);
        EXPECT_GE(SetField(kPropQTKey, c.key), 0) << "the cell takes it for now";
        EXPECT_EQ(palette->CheckEdit(), c.status);
        palette->SelectRow(2, false);
        EXPECT_EQ(Cell(1, kPropQTKey), "brb") << "put back";
    }
    // An emptied text gets the row's own back.
    palette->SelectRow(1, false);
    EXPECT_GE(SetField(kPropQTResult, u""), 0);
    EXPECT_EQ(palette->CheckEdit(), kStatusQTEmptyResult);
    palette->SelectRow(2, false);
    EXPECT_EQ(Cell(1, kPropQTResult), "be right back");
}

TEST_F(QuickTyperPaletteTest, TheWindowStaysOpenWhileANewRowLacksItsKeyOrText) {
    palette->SelectRow(2, false);
    palette->Perform(kMsgQTNewEntry);
    ASSERT_EQ(rows->Count(), 3);
    EXPECT_EQ(Cell(2, kPropQTKey), "") << "the new row stands above the selected one";
    EXPECT_EQ(palette->SelectedRow(), 2);
    EXPECT_EQ(Close(), kStatusQTEmptyKey);
    EXPECT_TRUE(Open());
    EXPECT_GE(SetField(kPropQTKey, u"ty"), 0);
    EXPECT_EQ(Close(), kStatusQTEmptyResult);
    EXPECT_TRUE(Open());
    EXPECT_GE(SetField(kPropQTResult, u"thank you"), 0);
    EXPECT_EQ(Close(), 0);
    EXPECT_FALSE(Open());
    TempRef<Sorvex::IQTService> service(AcquireQuickTyperService());
    const CStr key(u"ty");
    EXPECT_TRUE(service->HasEntry(&key));
}

// What is typed into a cell still open is the row's once a command of the palette, a move to
// another row or the close reads it: a new row's key typed, Tab, its text typed and then Insert,
// New, a click on another row or the close box keeps both, and the entry is stored.
TEST_F(QuickTyperPaletteTest, TheTextOfACellStillOpenIsTakenByTheCommandsAndTheClose) {
    CActa* acta = palette->ListControl();
    auto* node = dynamic_cast<CStdActaNode*>(acta->Root());
    ASSERT_NE(node, nullptr);
    const auto type = [&](const char16_t* text) {
        CEditText* edit = node->EditView();
        ASSERT_NE(edit, nullptr) << "a cell is open";
        const CStr typed(text);
        edit->SetText(&typed);
    };
    const auto tab = [&] {
        CEditText* edit = node->EditView();
        ASSERT_TRUE(edit && edit->Selection());
        EXPECT_EQ(edit->Selection()->HandleKeyEvent(false, kSelKeyTab, 0, nullptr, nullptr),
                  kKeyHandled);
    };
    enum class TThen { kInsert, kNew, kOtherRow, kClose };
    const struct {
        TThen then;
        const char16_t* key;
        const char16_t* text;
    } cases[] = {
        {TThen::kInsert, u"ty", u"thank you"},
        {TThen::kNew, u"cu", u"see you\u00e9"},
        {TThen::kOtherRow, u"zz", u"one^ptwo"},
        {TThen::kClose, u"\u00e9t\u00e9", u"summer \u2014 \u00e9t\u00e9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CStr(c.key).ToUTF8());
        palette->SelectRow(rows->Count(), false);
        palette->Perform(kMsgQTNewEntry);
        const int32_t row = palette->SelectedRow();
        ASSERT_GE(row, 1);
        TempRef<CView> opened(node->AcquireEditTopic(row, 1, 0));
        ASSERT_TRUE(opened);
        type(c.key);
        tab();
        EXPECT_EQ(acta->EditColumn(), 2);
        type(c.text);
        switch (c.then) {
        case TThen::kInsert:
            palette->Perform(kMsgQTInsertExpansion);
            break;
        case TThen::kNew:
            palette->Perform(kMsgQTNewEntry);
            break;
        case TThen::kOtherRow:
            palette->SelectRow(row + 1, false);
            EXPECT_EQ(palette->Session()->Row(), row + 1);
            break;
        case TThen::kClose:
            EXPECT_EQ(Close(), 0) << "the row is complete";
            break;
        }
        if (c.then != TThen::kClose) EXPECT_EQ(node->EditView(), nullptr) << "the cell is closed";
        // A new entry stands above the row, which moves down by one.
        const int32_t now = c.then == TThen::kNew ? row + 1 : row;
        EXPECT_EQ(Cell(now, kPropQTKey), CStr(c.key).ToUTF8());
        EXPECT_EQ(Cell(now, kPropQTResult), CStr(c.text).ToUTF8()) << "the open cell was taken";
        TempRef<Sorvex::IQTService> service(AcquireQuickTyperService());
        const CStr key(c.key);
        TempRef<CStr> expansion(service->Expand(&key));
        ASSERT_TRUE(expansion);
        EXPECT_EQ(expansion->ToUTF8(), CStr(c.text).ToUTF8());
    }
    EXPECT_FALSE(Open());
    EndQuickTyperService();
    const std::string written = ReadFile(sPaletteUserFile);
    EXPECT_NE(written.find("<string>thank you</string>"), std::string::npos) << written;
    EXPECT_NE(written.find("<string>one^ptwo</string>"), std::string::npos) << written;
    EXPECT_NE(written.find("<string>summer \u2014 \u00e9t\u00e9</string>"), std::string::npos)
        << written;
}

// A quit closes the palette's window with no close check: the palette service says the content
// is going while the window still has its views, and a new row's text still being typed into
// its cell is kept and written with the row as the service ends.
TEST_F(QuickTyperPaletteTest, TheQuitKeepsTheTextOfACellStillOpen) {
    static_cast<CWindow*>(FindTemplateWindow(kQuickTyperPaletteTemplate))->CloseWindow(0);
    const TPaletteDescription* described = FindPaletteDescription(kQuickTyperPaletteTemplate);
    ASSERT_TRUE(described && described->makeContent && described->gone);
    TempRef<CView> content;
    content.Attach(described->makeContent(described->width));
    CQuickTyperControl* control = QuickTyperPalette();
    ASSERT_NE(control, nullptr);
    auto* node = dynamic_cast<CStdActaNode*>(control->ListControl()->Root());
    ASSERT_NE(node, nullptr);
    control->Perform(kMsgQTNewEntry);
    const int32_t row = control->SelectedRow();
    ASSERT_GE(row, 1);
    TempRef<CView> opened(node->AcquireEditTopic(row, 1, 0));
    ASSERT_TRUE(opened);
    const CStr key(u"zz");
    node->EditView()->SetText(&key);
    ASSERT_TRUE(node->EditNextColumn(false));
    ASSERT_NE(node->EditView(), nullptr);
    const CStr text(u"last one \u00e9");
    node->EditView()->SetText(&text);
    described->gone(content.Get());
    EXPECT_EQ(QuickTyperPalette(), nullptr);
    content = TempRef<CView>();
    EndQuickTyperService();
    const std::string written = ReadFile(sPaletteUserFile);
    EXPECT_NE(written.find("<string>zz</string>"), std::string::npos) << written;
    EXPECT_NE(written.find("<string>last one \u00e9</string>"), std::string::npos) << written;
    EXPECT_NE(written.find("<string>brb</string>"), std::string::npos) << written;
}

// A field of the palette's list about to open (a slow second click's) is dropped once a command
// takes the open cell, so it opens on no row after the command; another list's stays.
TEST_F(QuickTyperPaletteTest, ACommandDropsThePalettesPendingFieldOnly) {
    CActa* acta = palette->ListControl();
    auto* node = dynamic_cast<CStdActaNode*>(acta->Root());
    ASSERT_NE(node, nullptr);
    const auto pend = [](CActaNode* on) {
        TempRef<XSingleEditTimer> start(new XSingleEditTimer(on, 1, 1));
        CActa::SetStartEdit(start.Get());
        return start.Get();
    };
    TempRef<CStdActaNode> other(new CStdActaNode(nullptr, nullptr, 0));
    const struct { bool mine; } cases[] = {{true}, {false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mine ? "the palette's" : "another list's");
        palette->SelectRow(1, false);
        TempRef<CView> opened(node->AcquireEditTopic(1, 2, 0));
        ASSERT_TRUE(opened);
        XSingleEditTimer* start = pend(c.mine ? static_cast<CActaNode*>(node) : other.Get());
        palette->TakeOpenEdit();
        EXPECT_EQ(node->EditView(), nullptr) << "the cell is closed";
        EXPECT_EQ(CActa::PendingStartEdit(), c.mine ? nullptr : start);
        CActa::KillStartEdit();
    }
    EXPECT_EQ(Cell(1, kPropQTResult), "be right back");
}

TEST_F(QuickTyperPaletteTest, ANewRowLeftWithoutTextGoesWithTheCancelledPalette) {
    palette->Perform(kMsgQTNewEntry);
    ASSERT_EQ(rows->Count(), 3);
    EXPECT_GE(SetField(kPropQTKey, u"ty"), 0);
    TMessage request(kMsgDeleteObject, nullptr);
    TValue cancel(kTypeCloseCancel, 1);
    request.SetElement(kElemCloseCancel, &cancel, true);
    static_cast<CWindow*>(FindTemplateWindow(kQuickTyperPaletteTemplate))->Message(&request);
    EXPECT_FALSE(Open());
    TempRef<Sorvex::IQTService> service(AcquireQuickTyperService());
    const CStr key(u"ty");
    EXPECT_FALSE(service->HasEntry(&key));
    const CStr brb(u"brb");
    EXPECT_TRUE(service->HasEntry(&brb)) << "the other entries stay";
}

// As the palette service floats and docks it, the palette is the template's list and the
// buttons in a view of the template's size, its control in that view's chain; while a new row
// lacks its key the palette may not close, and once its content goes the control goes too.
TEST_F(QuickTyperPaletteTest, ThePaletteServicesContentHoldsTheListAndKeepsABadEditOpen) {
    auto* floating = static_cast<CWindow*>(FindTemplateWindow(kQuickTyperPaletteTemplate));
    ASSERT_NE(floating, nullptr);
    floating->CloseWindow(0);
    ASSERT_EQ(QuickTyperPalette(), nullptr);
    const TPaletteDescription* described = FindPaletteDescription(kQuickTyperPaletteTemplate);
    ASSERT_NE(described, nullptr);
    ASSERT_NE(described->makeContent, nullptr);
    ASSERT_NE(described->mayClose, nullptr);
    EXPECT_EQ(PaletteDescriptionTitle(*described).ToUTF8(), "AutoText");
    TempRef<CView> content;
    content.Attach(described->makeContent(described->width));
    ASSERT_NE(content.Get(), nullptr);
    EXPECT_EQ(content->Size().x, IntToFixed(described->width));
    EXPECT_EQ(content->Size().y, IntToFixed(described->height));
    CQuickTyperControl* control = QuickTyperPalette();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->Host(), content.Get());
    EXPECT_EQ(content->FindBehavior(kCQuickTyperControlClassTag), control);
    EXPECT_NE(content->FindSubViewWithTag(kQuickTyperListViewTag, nullptr, 0), nullptr);
    EXPECT_EQ(control->SelectedRow(), 1);
    EXPECT_TRUE(described->mayClose(content.Get()));
    control->Perform(kMsgQTNewEntry);
    ASSERT_EQ(rows->Count(), 3);
    EXPECT_FALSE(described->mayClose(content.Get()));
    described->gone(content.Get());
    EXPECT_EQ(QuickTyperPalette(), nullptr);
    content = TempRef<CView>();
    EXPECT_EQ(rows->Count(), 2) << "the new row without a text went with the palette";
}

// Insert with no document selection named by the targeteer types into the front document
// window's text as keys do: over a range from the body into a note, or behind the notes, it only
// beeps, the text stays as it was and the palette stays open for another place.
TEST_F(QuickTyperPaletteTest, InsertWhereTheFrontTextTakesNoTypingOnlyBeepsAndThePaletteStays) {
    word_testing::TStyledTextPlace place;
    CWordContents* text = place.Text();
    CTextBlockList* blocks = place.Blocks();
    place.Insert(0, u"one two");
    const TTextRange anchor{blocks->NewTPAt(3, 0), blocks->NewTPAt(3, 0), 0};
    TTextElemRecord element;
    ASSERT_NE(text->InsertFootnote(anchor, &element, false, 0), 0u);
    blocks->FreeTP(anchor.start);
    blocks->FreeTP(anchor.end);
    int32_t noteStart = 0;
    int32_t noteEnd = 0;
    ASSERT_TRUE(text->FootnoteTextRange(1, &noteStart, &noteEnd));
    // A desktop of its own whose front document window's stack holds the text's selection; the
    // program's desktop comes back, and the window goes, whatever the test's end.
    struct TFrontText {
        CObject* previous = gDesktop;
        CDesktop* desktop = nullptr;
        CTextSelList* selection = nullptr;
        explicit TFrontText(CWordContents* text) {
            gDesktop = nullptr;
            desktop = new CDesktop;
            auto* window = new CWindow;
            window->SetDocumentWindow(true);
            desktop->AddSubView(window, nullptr, 0);
            window->Release();
            auto* target = new CContextTarget(nullptr, window);
            window->SetContextTarget(target);
            target->Release();
            selection = new CTextSelList(text, nullptr, nullptr, 0, nullptr, nullptr, 0);
            target->SetSelection(selection, 0);
            selection->Release();
        }
        ~TFrontText() {
            desktop->RemoveAllSubViews(true);
            desktop->Release();
            gDesktop = previous;
        }
    } front(text);
    const std::u16string all = TextChars(blocks, 0, blocks->TextLength());
    for (const auto& [from, to] :
         {std::pair{5, noteStart}, std::pair{blocks->TextLength(), blocks->TextLength()}}) {
        SCOPED_TRACE(testing::Message() << from << " to " << to);
        TTextSelection range;
        range.range.start = blocks->NewTPAt(from, 0);
        range.range.end = blocks->NewTPAt(to, 0);
        front.selection->RemoveAllSelections();
        front.selection->AddSelection(range, false);
        const uint32_t beeps = HostBeepCount();
        TMessage insert(kMsgQTInsertExpansion, nullptr);
        int32_t answer = -1;
        EXPECT_NO_THROW(answer = static_cast<int32_t>(palette->Message(&insert)));
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(HostBeepCount(), beeps + 1);
        EXPECT_EQ(TextChars(blocks, 0, blocks->TextLength()), all);
        EXPECT_TRUE(Open()) << "the palette stays for another place";
    }
}

// The document selection that the palette's Insert is posted to: it takes the text, or refuses
// it with a status.
class CInsertTarget : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgSetData, &SetDataMsg); }
    TClass* Class() const override { return &sClass; }
    CInsertTarget() : CObject(nullptr) {}

    static uintptr_t SetDataMsg(CObject* self, TMessage*) {
        auto* target = static_cast<CInsertTarget*>(self);
        ++target->told;
        return StatusAnswer(target->answer);
    }
    int32_t answer = 0;
    int told = 0;
};
TClass CInsertTarget::sClass(ClassId(0xF07D1), kCObjectClassTag, 0, &CInsertTarget::RegisterClass);

// Insert posted to the document's selection (the documents' targeteer names one) closes the
// palette once the selection took the text; a refusal leaves it open for another place, as
// the typed route does.
TEST_F(QuickTyperPaletteTest, APostedInsertThatIsRefusedLeavesThePaletteOpen) {
    app->SetLoom(loom);
    app->MakeDispatchers();
    CMsgDispatcher* dispatcher = app->MsgDispatcher();
    dispatcher->Start();
    auto* targeteer = static_cast<CTargeteer*>(app->LookupTargeteer(kTargetDocuSelTargeteer));
    ASSERT_NE(targeteer, nullptr);
    TempRef<CInsertTarget> target(new CInsertTarget);
    // The targeteer is the program's: it names nothing again whatever the test's end.
    struct TTargetBack {
        CTargeteer* targeteer;
        ~TTargetBack() { targeteer->ClearTargetPiece(true); }
    } back{targeteer};
    targeteer->SetTargetPiece(target.Get(), nullptr);
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "taken");
        if (!Open()) {
            OpenQuickTyperPalette();
            palette = QuickTyperPalette();
            ASSERT_NE(palette, nullptr);
        }
        target->answer = refused ? kStatusBadParameter : 0;
        const int told = target->told;
        palette->SelectRow(1, false);
        palette->Perform(kMsgQTInsertExpansion);
        ASSERT_TRUE(SettleDispatcher(dispatcher, main, loom));
        EXPECT_EQ(target->told, told + 1) << "the selection was sent the text";
        EXPECT_EQ(Open(), refused);
    }
    dispatcher->FlushQueue();
    loom->KillThreads();
}

} // namespace
