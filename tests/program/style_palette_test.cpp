// The style palette on a new document's text, as Format > Styles… uses it: the document's styles
// in their two groups, applying a paragraph or a character style to the selection as one undo
// step, defining styles from the selection's formatting (names in use refused), basing,
// renaming and deleting styles, each an undo step, and the styles with their use kept through
// saving and reopening.
#include "components/styles/color_list.h"
#include "components/styles/style.h"
#include "components/styles/style_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "desktop/windows/modal_window.h"
#include "desktop/windows/style_format_window.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "product/mivo_app.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/style_change_notifier.h"
#include "storage/tests/document_file_fixture.h"
#include "tests/program/document_layout.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/undo_word.h"
#include "text/engine/style_runs_list.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/text_styles.h"
#include "text/styles/std_style_commands.h"
#include "ui/palettes/styles/style_edit_target.h"
#include "ui/palettes/styles/style_edit_undoer.h"
#include "ui/palettes/styles/style_palette.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <string>

namespace style_palette_test {

using mivo_app_testing::MivoAppTest;
using program_testing::LayoutOf;

constexpr uint32_t kElemStartComponent = 0x145101A;
constexpr const char* kDocumentFileType = "C#+D";
constexpr uint32_t kDocumentClusterType = 0x6D042;
// "Heading line" is paragraph 1 (0-11), "Body line one" paragraph 2 (13-25), "Body line two"
// paragraph 3 (27-39).
constexpr char16_t kThreeParagraphs[] = u"Heading line\rBody line one\rBody line two";

CWordContents* FirstPageText(CMivoDocument* document) {
    CPages* pages = LayoutOf(document);
    CPage* page = pages ? pages->GetVisiblePage(1) : nullptr;
    auto* drawing = page ? dynamic_cast<CDrawContents*>(page->Contents()) : nullptr;
    TDrawObjHeader head{};
    if (!drawing || !drawing->ObjectHead(1, &head) || head.tenant == 0) return nullptr;
    auto* chain =
        dynamic_cast<CPipeline*>(TenantObjectOf(drawing->Tenants()->AddressAt(head.tenant)));
    return chain ? dynamic_cast<CWordContents*>(chain->Contents()) : nullptr;
}

// The document's component lists as installed; it counts the walks through every component and
// fails the one it is told to (from 1), as a text that cannot follow a change fails.
class TFailingWalks final : public CMivoDocument::IComponentLists {
public:
    TFailingWalks() : lists(CMivoDocument::SetComponentLists(this)) {}
    ~TFailingWalks() { CMivoDocument::SetComponentLists(lists); }
    TFailingWalks(const TFailingWalks&) = delete;
    TFailingWalks& operator=(const TFailingWalks&) = delete;

    CObject* MakeComponentList(CMivoDocument* d) override { return lists->MakeComponentList(d); }
    RClusterItem CreateComponent(CMivoDocument* d, uint32_t tag) override {
        return lists->CreateComponent(d, tag);
    }
    RClusterItem CreateComponentWith(CMivoDocument* d, uint32_t tag, const TValue* data,
                                     const TValue* properties, TMessage* message) override {
        return lists->CreateComponentWith(d, tag, data, properties, message);
    }
    void InitList(CMivoDocument* d, const RClusterItem& list, int16_t resource) override {
        lists->InitList(d, list, resource);
    }
    void LeaveLists(CMivoDocument* d) override { lists->LeaveLists(d); }
    void EndInitializing(CMivoDocument* d) override { lists->EndInitializing(d); }
    void LoadList(CMivoDocument* d, RClusterItem* list) override { lists->LoadList(d, list); }
    void ForEachComponent(CMivoDocument* d, uint32_t tag, TVisit visit, void* data) override {
        if (tag == 0 && ++walks == failAt) ThrowError(kStatusBadParameter);
        lists->ForEachComponent(d, tag, visit, data);
    }
    void RemoveComponent(CMivoDocument* d, const RClusterItem& item) override {
        lists->RemoveComponent(d, item);
    }
    int32_t ComponentCount(CMivoDocument* d) override { return lists->ComponentCount(d); }
    CObject* ComponentAt(CMivoDocument* d, int32_t n) override { return lists->ComponentAt(d, n); }
    RClusterItem FindComponent(CMivoDocument* d, uint32_t tag) override {
        return lists->FindComponent(d, tag);
    }
    CObject* FirstFlaggedComponent(CMivoDocument* d, uint16_t mask) override {
        return lists->FirstFlaggedComponent(d, mask);
    }
    void AddComponent(CMivoDocument* d, const RClusterItem& item) override {
        lists->AddComponent(d, item);
    }
    CIndList* CreateInventoryList(CMivoDocument* d) override {
        return lists->CreateInventoryList(d);
    }
    CIndList* CreateStatisticsList(CMivoDocument* d) override {
        return lists->CreateStatisticsList(d);
    }
    CIndList* CreateClassList(CMivoDocument* d, uint32_t tag) override {
        return lists->CreateClassList(d, tag);
    }
    CIndList* CreateNamesList(CMivoDocument* d) override { return lists->CreateNamesList(d); }
    void ListingOptionsChanged(CMivoDocument* d) override { lists->ListingOptionsChanged(d); }

    int walks = 0;
    int failAt = 0;

private:
    CMivoDocument::IComponentLists* lists;
};

class StylePalette : public TDocumentFileTest<MivoAppTest> {
protected:
    StylePalette() : TDocumentFileTest("styles.vld", kDocumentFileType, kDocumentClusterType) {}

    void SetUp() override {
        TDocumentFileTest::SetUp();
        StartModules();
        main = new CMainThread;
        main->SetPriority(kMainThreadPriority);
        loom = new CLoom(main);
        main->Release(); // the loom keeps its own
        // The palette's changes arrive as posted messages, run on a user thread.
        app->SetLoom(loom);
        app->MakeDispatchers();
        app->SetUndoLevel(1);
        app->MsgDispatcher()->Start();
        document = NewDocument(true);
        TempRef<TRecord> record(new TRecord);
        TValue kind;
        app->StartWithPref(&kind);
        record->SetElement(kElemStartComponent, &kind, true);
        document->Initialize(nullptr, record.Get());
        text = FirstPageText(document);
        ASSERT_NE(text, nullptr);
    }
    void TearDown() override {
        if (selection) selection->Release();
        selection = nullptr;
        if (loom) {
            app->MsgDispatcher()->FlushQueue();
            loom->KillThreads();
            loom->Release();
        }
        TDocumentFileTest::TearDown();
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
    // Lets the posted messages and the layout run, as idle time does.
    void Settle() {
        for (int round = 0; round < 6; ++round) {
            ASSERT_TRUE(SettleDispatcher(app->MsgDispatcher(), main, loom));
            // The document tells its components of changed styles from a thread of its own:
            // its end is waited for.
            if (CThread* notifier = document->StyleNotifier()) {
                notifier->AddRef();
                main->Wait(notifier, kWaitUninterruptible);
                notifier->Release();
            }
            ASSERT_EQ(document->StyleNotifier(), nullptr);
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
        if (CUndoBehavior* undo = Undo()) undo->KillUndo(); // the typing is not the test's
    }
    // The text's selection from one position to another (a caret when they are equal).
    CTextSelList* Select(int32_t from, int32_t to) {
        CTextBlockList* blocks = text->TextBlocks();
        TTextSelection record;
        record.range.start = blocks->NewTPAt(from, 0);
        record.range.end = blocks->NewTPAt(to, 0);
        if (selection) selection->Release();
        selection = new CTextSelList(text, nullptr, nullptr, 0, nullptr, &record, 0);
        // Its changes are the text's to undo, as the view passes them on.
        selection->SetNextActor(text);
        return selection;
    }
    // Applies the style to the selection as a user's choice in the palette does.
    void Apply(TStylePalette& palette, int32_t index) {
        AsUserEvent([&] { palette.Apply(selection, index); });
        Settle();
    }
    void Bold(int32_t from, int32_t to) {
        Select(from, to);
        const TOnOffStyleBits bold{kStyleBold, 0};
        const TValue value(kTypeOnOffStyleBits, &bold, int16_t{sizeof bold}, false);
        AsUserEvent(
            [&] { ASSERT_GE(selection->SetProperty(kCharPropStyleBits, &value, nullptr), 0); });
        Settle();
    }
    CUndoBehavior* Undo() { return document ? document->UndoBehavior() : nullptr; }
    // The named styles in effect at a position, as the palette shows them.
    TStylesAtSelection At(int32_t position) {
        Select(position, position);
        return TStylePalette::StylesAt(selection);
    }
    CCharStyle* CharsAt(int32_t position) {
        CTextBlockList* blocks = text->TextBlocks();
        const int32_t at = blocks->NewTPAt(position, kTPTemporary);
        TFoundRun found;
        text->StyleRuns()->FindRun(at, &found);
        blocks->FreeTP(at);
        return text->StyleRuns()->RunCharStyle(found.run);
    }
    int32_t Named(const char16_t* name, uint32_t kind) {
        return text->TextStyles()->FindNamedStyle(CStr(name), kind);
    }

    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CMivoDocument* document = nullptr;
    CWordContents* text = nullptr;
    CTextSelList* selection = nullptr;
};

TEST_F(StylePalette, TheListHoldsTheNamedParagraphStylesThenTheCharacterStyles) {
    TStylePalette palette(text->TextStyles());
    const std::vector<TStylePaletteEntry> entries = palette.Entries();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_TRUE(entries.front().paragraph);
    EXPECT_FALSE(entries.back().paragraph);
    bool characters = false;
    for (const TStylePaletteEntry& entry : entries) {
        EXPECT_FALSE(entry.name.empty());
        EXPECT_FALSE(characters && entry.paragraph) << "the paragraph styles come first";
        characters = characters || !entry.paragraph;
        EXPECT_EQ(palette.IsParagraphStyle(entry.index), entry.paragraph);
    }
    Insert(0, kThreeParagraphs);
    const TStylesAtSelection at = At(3);
    EXPECT_GT(at.paragraph, 0) << "a new text's paragraphs are in the default paragraph style";
    EXPECT_EQ(at.character, 0) << "no character style of their own";
    EXPECT_EQ(palette.NameOf(at.paragraph), entries.front().name);
}

TEST_F(StylePalette, AStyleAppliesToTheSelectionAsOneStepThatUndoTakesBack) {
    Insert(0, kThreeParagraphs);
    Bold(2, 7);
    TStylePalette palette(text->TextStyles());
    const int32_t body = At(15).paragraph;
    Select(4, 4);
    int32_t heading = 0;
    ASSERT_EQ(ErrorStatusOf([&] { heading = palette.Define(selection, u"Heading", true); }), 0);
    ASSERT_GT(heading, 0);
    Select(4, 4);
    int32_t strong = 0;
    ASSERT_EQ(ErrorStatusOf([&] { strong = palette.Define(selection, u" Strong ", false); }), 0);
    EXPECT_EQ(strong, Named(u"Strong", kCCharStyleClassTag)) << "the spaces around it go";

    const struct {
        const char* what;
        int32_t from, to;
        int32_t style;
        // Positions that take the style, and one that keeps what it had.
        int32_t inside[2];
        int32_t outside;
    } cases[] = {
        {"a paragraph style at a caret: the paragraph", 20, 20, heading, {13, 25}, 30},
        {"a paragraph style over two paragraphs", 20, 30, heading, {13, 38}, 5},
        {"a character style over a range: those characters", 18, 22, strong, {19, 21}, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(Undo(), nullptr);
        Undo()->KillUndo();
        const bool paragraph = palette.IsParagraphStyle(c.style);
        const TStylesAtSelection before = At(c.outside);
        Select(c.from, c.to);
        Apply(palette, c.style);
        for (const int32_t p : c.inside) {
            const TStylesAtSelection now = At(p);
            EXPECT_EQ(paragraph ? now.paragraph : now.character, c.style) << p;
            EXPECT_TRUE(CharsAt(p)->GetBold()) << "both styles are bold: " << p;
        }
        const TStylesAtSelection kept = At(c.outside);
        EXPECT_EQ(kept.paragraph, before.paragraph);
        EXPECT_EQ(kept.character, before.character);
        ASSERT_TRUE(Undo()->CanUndo());
        Undo()->Undo();
        EXPECT_FALSE(Undo()->CanUndo()) << "one step";
        for (const int32_t p : c.inside) {
            const TStylesAtSelection back = At(p);
            EXPECT_EQ(back.paragraph, body) << p;
            EXPECT_EQ(back.character, 0) << p;
            EXPECT_FALSE(CharsAt(p)->GetBold()) << p;
        }
    }
}

TEST_F(StylePalette, ANewStyleTakesTheSelectionsFormattingAndANameInUseIsRefused) {
    Insert(0, kThreeParagraphs);
    Bold(0, 12);
    TStylePalette palette(text->TextStyles());
    const int32_t body = At(15).paragraph;
    const std::u16string bodyName = palette.NameOf(body);
    ASSERT_FALSE(bodyName.empty());
    Select(2, 2);
    const struct {
        std::u16string name;
        bool paragraph;
        int32_t status;
    } refusals[] = {
        {u"", true, kStatusStyleNameEmpty},
        {u"   ", false, kStatusStyleNameEmpty},
        {std::u16string(kMaxStyleNameLength + 1, u'x'), true, kStatusStyleNameEmpty},
        {bodyName, true, kStatusStyleNameInUse},
        {bodyName, false, kStatusStyleNameInUse},
    };
    const size_t count = palette.Entries().size();
    for (const auto& r : refusals) {
        CException* refused = nullptr;
        try {
            palette.Define(selection, r.name, r.paragraph);
        } catch (CException* e) {
            refused = e;
        }
        ASSERT_NE(refused, nullptr);
        EXPECT_TRUE(refused->IsA(kCErrorExceptionClassTag));
        EXPECT_EQ(static_cast<CErrorException*>(refused)->ErrorCode(), r.status);
        if (r.status == kStatusStyleNameInUse) {
            ASSERT_NE(refused->ParamText(), nullptr) << "the message names the name";
            EXPECT_EQ(refused->ParamText()->ToUTF16(), bodyName);
        }
        refused->Release();
    }
    EXPECT_EQ(palette.Entries().size(), count) << "nothing was made";

    // The bold first paragraph gives a paragraph style based on its own, with bold characters.
    const int32_t heading = palette.Define(selection, u"Heading", true);
    auto* made = dynamic_cast<CParaStyle*>(text->TextStyles()->StyleAt(heading, 0));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->BasedUpon(), body);
    ASSERT_NE(made->CharStyleCache(), nullptr);
    EXPECT_TRUE(made->CharStyleCache()->GetBold());
    EXPECT_EQ(palette.Entries().size(), count + 1);
    // A character style of the bold characters, based on the style they vary.
    const int32_t strong = palette.Define(selection, u"Strong", false);
    auto* chars = dynamic_cast<CCharStyle*>(text->TextStyles()->StyleAt(strong, 0));
    ASSERT_NE(chars, nullptr);
    EXPECT_TRUE(chars->GetBold());
    EXPECT_GT(chars->BasedUpon(), 0);
    EXPECT_TRUE(text->TextStyles()->StyleAt(chars->BasedUpon(), 0)->Named());
    EXPECT_NE(chars->Index(), CharsAt(2)->Index()) << "the characters' own style is not renamed";
    // Plain characters give a character style like the paragraph's own characters.
    Select(20, 20);
    const int32_t plain = palette.Define(selection, u"Plain", false);
    auto* plainChars = dynamic_cast<CCharStyle*>(text->TextStyles()->StyleAt(plain, 0));
    ASSERT_NE(plainChars, nullptr);
    EXPECT_FALSE(plainChars->GetBold());
    EXPECT_EQ(palette.Entries().size(), count + 3);
    // The paragraphs after the bold one keep their paragraph style itself (no bold variant of
    // it), and one defined from them has no bold characters.
    {
        CTextBlockList* blocks = text->TextBlocks();
        const int32_t at = blocks->NewTPAt(20, kTPTemporary);
        TFoundRun found;
        text->StyleRuns()->FindRun(at, &found);
        blocks->FreeTP(at);
        CParaStyle* para = text->StyleRuns()->ParaStyleAt(found.run);
        ASSERT_NE(para, nullptr);
        EXPECT_EQ(para->Index(), body);
    }
    Select(20, 20);
    const int32_t quiet = palette.Define(selection, u"Quiet", true);
    auto* quietStyle = dynamic_cast<CParaStyle*>(text->TextStyles()->StyleAt(quiet, 0));
    ASSERT_NE(quietStyle, nullptr);
    EXPECT_FALSE(quietStyle->CharStyleCache() && quietStyle->CharStyleCache()->GetBold());
}

TEST_F(StylePalette, AStyleBasedOnAnotherFollowsItsChangesAndNoLoopIsMade) {
    Insert(0, kThreeParagraphs);
    TStylePalette palette(text->TextStyles());
    Select(15, 15);
    const int32_t first = palette.Define(selection, u"First", true);
    const int32_t second = palette.Define(selection, u"Second", true);
    const int32_t chars = palette.Define(selection, u"Characters", false);
    CTextStyles* styles = text->TextStyles();
    auto* a = static_cast<CParaStyle*>(styles->StyleAt(first, 0));
    auto* b = static_cast<CParaStyle*>(styles->StyleAt(second, 0));
    ASSERT_TRUE(a && b);
    ASSERT_NE(Undo(), nullptr);
    AsUserEvent([&] { palette.Base(second, first); });
    EXPECT_EQ(b->BasedUpon(), first);
    bool listed = false;
    for (const TStylePaletteEntry& entry : palette.Entries())
        if (entry.index == second) listed = entry.base == first;
    EXPECT_TRUE(listed) << "the list shows the base";
    // The base's change reaches the style based on it; the style's own setting stays its own.
    const TValue right(kTypeEnumeration, uintptr_t{kTabCodeRight});
    ASSERT_GE(a->SetProperty(kParaPropAlignment, &right, nullptr), 0);
    ASSERT_NE(a->GetAlignment(), 0);
    EXPECT_EQ(b->GetAlignment(), a->GetAlignment());
    const TValue indent(kTypeParaPoints, static_cast<uint32_t>(20 << 16));
    ASSERT_GE(b->SetProperty(kParaPropLeftIndent, &indent, nullptr), 0);
    const TValue wider(kTypeParaPoints, static_cast<uint32_t>(40 << 16));
    ASSERT_GE(a->SetProperty(kParaPropLeftIndent, &wider, nullptr), 0);
    EXPECT_EQ(b->GetLeftIndent(), 20 << 16);

    EXPECT_ERROR_STATUS(palette.Base(first, second), kStatusStyleCycle);
    EXPECT_ERROR_STATUS(palette.Base(first, first), kStatusStyleCycle);
    EXPECT_ERROR_STATUS(palette.Base(second, chars), kStatusStyleNotHere);
    EXPECT_EQ(a->BasedUpon() == second, false) << "a refused base leaves the style as it was";
    palette.Base(second, 0);
    EXPECT_EQ(b->BasedUpon(), 0);
}

// A style dragged onto the palette's list: where it may go, and the drop re-bases it as one
// undo step.
TEST_F(StylePalette, AStyleDroppedOnTheListIsBasedOnTheRowsStyleOrOnNone) {
    Insert(0, kThreeParagraphs);
    TStylePalette palette(text->TextStyles());
    Select(15, 15);
    int32_t first = 0, second = 0, third = 0, chars = 0;
    AsUserEvent([&] {
        first = palette.Define(selection, u"First", true);
        second = palette.Define(selection, u"Second", true);
        third = palette.Define(selection, u"Third", true);
        chars = palette.Define(selection, u"Characters", false);
        palette.Base(third, second);
    });
    Settle();
    CTextStyles* styles = text->TextStyles();
    CStyle* dragged = styles->StyleAt(second, 0);
    ASSERT_NE(dragged, nullptr);
    const struct {
        const char* what;
        int32_t row;
        bool paragraphHeading;
        int32_t base; // -1: refused
    } cases[] = {
        {"a paragraph style", first, false, first},
        {"the paragraph styles' heading", 0, true, 0},
        {"the character styles' heading", 0, false, -1},
        {"a character style", chars, false, -1},
        {"itself", second, false, -1},
        {"a style based on it", third, false, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(palette.DropBase(dragged, c.row, c.paragraphHeading), c.base) << c.what;
    EXPECT_EQ(palette.DropBase(styles->StyleAt(chars, 0), 0, false), 0) << "its own heading";
    Undo()->KillUndo();
    AsUserEvent([&] { palette.Base(second, palette.DropBase(dragged, first, false)); });
    Settle();
    EXPECT_EQ(dragged->BasedUpon(), first);
    ASSERT_TRUE(Undo()->CanUndo());
    Undo()->Undo();
    Settle();
    EXPECT_NE(dragged->BasedUpon(), first);
    EXPECT_FALSE(Undo()->CanUndo()) << "one step";
}

// A change of several styles that is refused part-way leaves every style as it was, the one
// refused too: its new name, taken before its base was refused, goes back.
TEST_F(StylePalette, AChangeRefusedPartWayLeavesEveryStyleAsItWas) {
    Insert(0, kThreeParagraphs);
    TStylePalette palette(text->TextStyles());
    Select(15, 15);
    const int32_t first = palette.Define(selection, u"First", true);
    const int32_t second = palette.Define(selection, u"Second", true);
    CTextStyles* styles = text->TextStyles();
    AsUserEvent([&] { palette.Base(second, first); });
    ASSERT_EQ(styles->StyleAt(second, 0)->BasedUpon(), first);
    Undo()->KillUndo();
    TStyleEdit other;
    other.before = ReadStyleEditState(styles, second, false);
    other.after = other.before;
    other.after.name = u"Other";
    TStyleEdit looped; // renamed, then based on the style based on it
    looped.before = ReadStyleEditState(styles, first, false);
    looped.after = looped.before;
    looped.after.name = u"Looped";
    looped.after.base = second;
    AsUserEvent([&] {
        EXPECT_ERROR_STATUS(MakeStyleEdit(styles, kStyleEditRename, {other, looped}),
                            kStatusStyleCycle);
    });
    EXPECT_EQ(palette.NameOf(first), u"First");
    EXPECT_EQ(palette.NameOf(second), u"Second");
    EXPECT_EQ(Named(u"First", kCParaStyleClassTag), first);
    EXPECT_EQ(Named(u"Looped", kCParaStyleClassTag), 0);
    EXPECT_EQ(styles->StyleAt(first, 0)->BasedUpon(), looped.before.base);
    EXPECT_EQ(styles->StyleAt(second, 0)->BasedUpon(), first);
    EXPECT_NE(Undo()->UndoMsg(nullptr, 0), 0) << "no step for a refusal";
}

// Defining a style and applying it, as the window's New buttons do, is one step: undone, the
// text is as it was and the style is gone from the list; redone, both are back.
TEST_F(StylePalette, DefiningAndApplyingAStyleIsOneStepThatUndoAndRedoTakeBackAndForth) {
    Insert(0, kThreeParagraphs);
    Bold(2, 7);
    TStylePalette palette(text->TextStyles());
    const int32_t body = At(15).paragraph;
    const size_t count = palette.Entries().size();
    for (const bool paragraph : {true, false}) {
        SCOPED_TRACE(paragraph ? "paragraph style" : "character style");
        const char16_t* name = paragraph ? u"Lead" : u"Loud";
        const uint32_t kind = paragraph ? kCParaStyleClassTag : kCCharStyleClassTag;
        int32_t made = 0;
        Select(4, 4);
        AsUserEvent([&] {
            made = palette.Define(selection, name, paragraph);
            Select(20, 22);
            palette.Apply(selection, made);
        });
        Settle();
        ASSERT_GT(made, 0);
        auto styleAt = [&](int32_t p) {
            const TStylesAtSelection at = At(p);
            return paragraph ? at.paragraph : at.character;
        };
        EXPECT_EQ(styleAt(21), made);
        EXPECT_TRUE(CharsAt(21)->GetBold()) << "the style has the formatting it came from";
        EXPECT_EQ(palette.Entries().size(), count + 1);
        ASSERT_TRUE(Undo()->CanUndo());
        Undo()->Undo();
        EXPECT_FALSE(Undo()->CanUndo()) << "one step";
        EXPECT_EQ(Named(name, kind), 0) << "the style is gone";
        EXPECT_EQ(palette.Entries().size(), count);
        EXPECT_EQ(At(21).paragraph, body);
        EXPECT_EQ(At(21).character, 0);
        EXPECT_FALSE(CharsAt(21)->GetBold());
        EXPECT_TRUE(CharsAt(4)->GetBold()) << "what was there before stays";
        ASSERT_TRUE(Undo()->CanRedo());
        Undo()->Redo();
        Settle();
        EXPECT_EQ(Named(name, kind), made);
        EXPECT_EQ(styleAt(21), made);
        EXPECT_TRUE(CharsAt(21)->GetBold());
        Undo()->Undo();
        Undo()->KillUndo();
        EXPECT_EQ(Named(name, kind), 0);
    }
}

TEST_F(StylePalette, BasingRenamingAndDeletingAStyleAreStepsThatUndoAndRedoTakeBackAndForth) {
    Insert(0, kThreeParagraphs);
    Bold(0, 12);
    TStylePalette palette(text->TextStyles());
    CTextStyles* styles = text->TextStyles();
    const int32_t body = At(15).paragraph;
    Select(2, 2);
    const int32_t heading = palette.Define(selection, u"Heading", true);
    Select(15, 15);
    const int32_t sub = palette.Define(selection, u"Sub", true);
    Select(2, 2);
    const int32_t strong = palette.Define(selection, u"Strong", false);
    // Paragraph 2 in the heading, paragraph 3 in the sub style, strong characters in the bold
    // first paragraph.
    Select(20, 20);
    Apply(palette, heading);
    Select(35, 35);
    Apply(palette, sub);
    Select(2, 5);
    Apply(palette, strong);
    auto* subStyle = static_cast<CParaStyle*>(styles->StyleAt(sub, 0));
    auto* headingStyle = static_cast<CParaStyle*>(styles->StyleAt(heading, 0));
    ASSERT_TRUE(subStyle && headingStyle);
    ASSERT_TRUE(headingStyle->CharStyleCache() && headingStyle->CharStyleCache()->GetBold());
    ASSERT_FALSE(subStyle->CharStyleCache() && subStyle->CharStyleCache()->GetBold());
    ASSERT_TRUE(CharsAt(3)->GetBold());
    ASSERT_TRUE(CharsAt(21)->GetBold());
    ASSERT_FALSE(CharsAt(35)->GetBold());

    // Basing: the sub style takes the heading's bold characters, and gives them up undone.
    Undo()->KillUndo();
    AsUserEvent([&] { palette.Base(sub, heading); });
    EXPECT_EQ(subStyle->BasedUpon(), heading);
    EXPECT_TRUE(CharsAt(35)->GetBold());
    ASSERT_TRUE(Undo()->CanUndo());
    Undo()->Undo();
    EXPECT_EQ(subStyle->BasedUpon(), body);
    EXPECT_FALSE(CharsAt(35)->GetBold());
    Undo()->Redo();
    EXPECT_EQ(subStyle->BasedUpon(), heading);
    EXPECT_TRUE(CharsAt(35)->GetBold());

    // Renaming: refused for a name another style has, not for the style's own in other
    // capitals.
    EXPECT_ERROR_STATUS(palette.Rename(sub, u"Heading"), kStatusStyleNameInUse);
    EXPECT_ERROR_STATUS(palette.Rename(strong, u"Heading"), kStatusStyleNameInUse);
    EXPECT_ERROR_STATUS(palette.Rename(sub, u"  "), kStatusStyleNameEmpty);
    AsUserEvent([&] { palette.Rename(sub, u" Sub Heading "); });
    EXPECT_EQ(palette.NameOf(sub), u"Sub Heading");
    EXPECT_EQ(Named(u"Sub", kCParaStyleClassTag), 0);
    EXPECT_EQ(Named(u"Sub Heading", kCParaStyleClassTag), sub);
    EXPECT_EQ(At(35).paragraph, sub) << "the text keeps its style";
    Undo()->Undo();
    EXPECT_EQ(palette.NameOf(sub), u"Sub");
    EXPECT_EQ(Named(u"Sub Heading", kCParaStyleClassTag), 0);
    Undo()->Redo();
    EXPECT_EQ(palette.NameOf(sub), u"Sub Heading");
    AsUserEvent([&] { palette.Rename(sub, u"SUB HEADING"); });
    EXPECT_EQ(palette.NameOf(sub), u"SUB HEADING");

    // The document's default paragraph style cannot be deleted.
    EXPECT_ERROR_STATUS(palette.Delete(body), kStatusStyleIsDefault);
    EXPECT_EQ(palette.NameOf(body).empty(), false);

    // Deleting the heading: the sub style is based on the heading's base, and the heading's
    // text falls to that base.
    const size_t count = palette.Entries().size();
    Undo()->KillUndo();
    AsUserEvent([&] { palette.Delete(heading); });
    Settle();
    EXPECT_EQ(Named(u"Heading", kCParaStyleClassTag), 0);
    EXPECT_EQ(palette.Entries().size(), count - 1);
    EXPECT_EQ(subStyle->BasedUpon(), body);
    EXPECT_EQ(At(21).paragraph, body);
    EXPECT_FALSE(CharsAt(21)->GetBold());
    EXPECT_FALSE(CharsAt(35)->GetBold());
    EXPECT_TRUE(CharsAt(3)->GetBold()) << "the text's own character style stays";
    ASSERT_TRUE(Undo()->CanUndo());
    Undo()->Undo();
    Settle();
    EXPECT_EQ(Named(u"Heading", kCParaStyleClassTag), heading);
    EXPECT_EQ(headingStyle->BasedUpon(), body);
    EXPECT_EQ(subStyle->BasedUpon(), heading);
    EXPECT_EQ(At(21).paragraph, heading);
    EXPECT_TRUE(CharsAt(21)->GetBold()) << "its own formatting is back";
    EXPECT_TRUE(CharsAt(35)->GetBold());
    Undo()->Redo();
    Settle();
    EXPECT_EQ(Named(u"Heading", kCParaStyleClassTag), 0);
    EXPECT_EQ(subStyle->BasedUpon(), body);
    EXPECT_FALSE(CharsAt(21)->GetBold());

    // A character style deleted: its text falls to what it was based on.
    AsUserEvent([&] { palette.Delete(strong); });
    Settle();
    EXPECT_EQ(Named(u"Strong", kCCharStyleClassTag), 0);
    EXPECT_EQ(At(3).character, 0);
    EXPECT_FALSE(CharsAt(3)->GetBold());
    Undo()->Undo();
    Settle();
    EXPECT_EQ(At(3).character, strong);
    EXPECT_TRUE(CharsAt(3)->GetBold());
    EXPECT_ERROR_STATUS(palette.Delete(0), kStatusNoStyleAtIndex);
}

// A style chosen in the palette is the target of the style-bit commands and of property changes:
// each change is one undo step, and the text in the style follows it (a paragraph style's
// character change reaches its paragraphs' characters, a character style's its characters),
// while other text stays as it was.
TEST_F(StylePalette, AChosenStylesPropertiesChangeOneStepEachAndItsTextFollows) {
    Insert(0, kThreeParagraphs);
    TStylePalette palette(text->TextStyles());
    int32_t heading = 0, strong = 0;
    AsUserEvent([&] {
        Select(4, 4);
        heading = palette.Define(selection, u"Heading", true);
        palette.Apply(selection, heading);
        Select(20, 20);
        strong = palette.Define(selection, u"Strong", false);
        Select(18, 22);
        palette.Apply(selection, strong);
    });
    Settle();
    ASSERT_GT(heading, 0);
    ASSERT_GT(strong, 0);
    Undo()->KillUndo();
    TempRef<CStyleEditTarget> target(new CStyleEditTarget);
    const TValue big(kTypePoints, static_cast<uintptr_t>(30 << 16));
    const struct {
        const char* what;
        int32_t style;
        bool bold; // else the size
        int32_t inside, outside;
    } cases[] = {
        {"bold for a paragraph style", heading, true, 2, 15},
        {"a size for a paragraph style", heading, false, 10, 30},
        {"bold for a character style", strong, true, 19, 23},
        {"a size for a character style", strong, false, 21, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        target->Choose(text->TextStyles(), c.style);
        ASSERT_EQ(target->Chosen(), text->TextStyles()->StyleAt(c.style, 0));
        const auto shows = [&](int32_t p) {
            CCharStyle* chars = CharsAt(p);
            return c.bold ? chars->GetBold() : chars->GetSize() == (30 << 16);
        };
        ASSERT_FALSE(shows(c.inside));
        TempRef<CStdCharStylesCmd> bold(new CStdCharStylesCmd(0, target.Get(), 0, nullptr, 0, 0));
        AsUserEvent([&] {
            if (c.bold)
                bold->Perform(nullptr, nullptr, 0, 0);
            else {
                EXPECT_EQ(target->SetProperty(kCharPropSize, &big, nullptr), kStatusStyleChanged);
            }
        });
        Settle();
        EXPECT_TRUE(shows(c.inside));
        EXPECT_FALSE(shows(c.outside));
        if (c.bold) {
            bold->DoSetup(nullptr, 0);
            EXPECT_EQ(bold->State(), kBoolOn) << "the command reads the style";
        }
        // The sample shows the style's characters as they are now.
        auto* sample = dynamic_cast<CCharStyle*>(target->Preview());
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(c.bold ? sample->GetBold() : sample->GetSize() == (30 << 16), true);
        ASSERT_TRUE(Undo()->CanUndo());
        Undo()->Undo();
        Settle();
        EXPECT_FALSE(Undo()->CanUndo()) << "one step";
        EXPECT_FALSE(shows(c.inside));
        Undo()->Redo();
        Settle();
        EXPECT_TRUE(shows(c.inside));
        EXPECT_FALSE(shows(c.outside));
        Undo()->Undo();
        Settle();
        Undo()->KillUndo();
        EXPECT_FALSE(shows(c.inside)) << "the record lets go of what it held";
    }
    // Two changes are two steps: undoing the last leaves the one before.
    target->Choose(text->TextStyles(), heading);
    TempRef<CStdCharStylesCmd> bold(new CStdCharStylesCmd(0, target.Get(), 0, nullptr, 0, 0));
    AsUserEvent([&] { bold->Perform(nullptr, nullptr, 0, 0); });
    AsUserEvent([&] { target->SetProperty(kCharPropSize, &big, nullptr); });
    Settle();
    ASSERT_TRUE(CharsAt(2)->GetBold());
    ASSERT_EQ(CharsAt(2)->GetSize(), 30 << 16);
    Undo()->Undo();
    Settle();
    EXPECT_TRUE(CharsAt(2)->GetBold());
    EXPECT_NE(CharsAt(2)->GetSize(), 30 << 16);
    Undo()->KillUndo();
    // A character style's change reaches the character style based on it.
    const int32_t base = text->TextStyles()->StyleAt(strong, 0)->BasedUpon();
    ASSERT_GT(base, 0);
    target->Choose(text->TextStyles(), base);
    ASSERT_NE(target->Chosen(), nullptr);
    ASSERT_FALSE(CharsAt(19)->GetItalic());
    TempRef<CStdCharStylesCmd> italic(new CStdCharStylesCmd(0, target.Get(), 0, nullptr, 1, 0));
    AsUserEvent([&] { italic->Perform(nullptr, nullptr, 0, 0); });
    Settle();
    EXPECT_TRUE(CharsAt(19)->GetItalic()) << "the style based on it follows";
    Undo()->Undo();
    Settle();
    EXPECT_FALSE(CharsAt(19)->GetItalic());
    Undo()->KillUndo();
    // Without a chosen style the target takes nothing.
    target->Choose(nullptr, 0);
    EXPECT_LT(target->SetProperty(kCharPropSize, &big, nullptr), 0);
}

// The format window of a chosen style: the fields changed (size, indents, spacing) and the
// alignment chosen reach the style itself as one undo step, its text follows, and a field that
// cannot be read refuses the whole change before anything changes.
TEST_F(StylePalette, AStylesFormatWindowChangesItsFormattingAsOneStepAndRefusesBadFields) {
    Insert(0, kThreeParagraphs);
    TStylePalette palette(text->TextStyles());
    CTextStyles* sheet = text->TextStyles();
    int32_t heading = 0, strong = 0;
    AsUserEvent([&] {
        Select(4, 4);
        heading = palette.Define(selection, u"Heading", true);
        palette.Apply(selection, heading);
        Select(20, 20);
        strong = palette.Define(selection, u"Strong", false);
        Select(18, 22);
        palette.Apply(selection, strong);
    });
    Settle();
    ASSERT_GT(heading, 0);
    ASSERT_GT(strong, 0);
    Undo()->KillUndo();
    auto para = [&] {
        return static_cast<CParaStyle*>(sheet->StyleAt(heading, 0))->GetStyleInfo(0);
    };
    auto alignment = [&] {
        TValue value;
        sheet->StyleAt(heading, 0)->GetProperty(kParaPropAlignment, &value, nullptr, false);
        return static_cast<uint32_t>(value.payload);
    };
    const TRecord shown = StyleFormatRecord(sheet, heading, nullptr);
    auto* seen = const_cast<TRecord*>(&shown);
    EXPECT_EQ(RecordField(seen, kCharPropSize),
              DecimalFieldText(static_cast<double>(CharsAt(2)->GetSize()) / 65536.0));
    EXPECT_EQ(RecordField(seen, kParaPropLeftIndent), u"0 pt");
    const int32_t size = CharsAt(2)->GetSize();
    const uint32_t aligned = alignment();
    const Fixed bodySize = CharsAt(30)->GetSize();
    const TRLineInfo spaceBefore = para()->spaceBefore;

    // Fields that cannot be read: nothing changes, also where another field could be.
    const struct {
        const char* what;
        const char16_t* size;
        const char16_t* indent;
        int32_t status;
    } refused[] = {
        {"a size of 0", u"0", u"24", kStatusStyleFormatBadSize},
        {"a size past the largest", u"3000", u"", kStatusStyleFormatBadSize},
        {"a size that is no number", u"big", u"", kStatusStyleFormatBadSize},
        {"a negative indent", u"20", u"-5", kStatusBadParameter},
        {"an indent that is no length", u"20", u"wide", kStatusBadParameter},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        TRecord typed = StyleFormatRecord(sheet, heading, nullptr);
        PutRecordField(&typed, kCharPropSize, c.size);
        if (*c.indent) PutRecordField(&typed, kParaPropLeftIndent, c.indent);
        TStyleFormatChoices choices;
        choices.alignment = kTabCodeCentred;
        AsUserEvent([&] {
            EXPECT_EQ(ErrorStatusOf([&] {
                          ApplyStyleFormat(sheet, heading, shown, typed, choices, nullptr);
                      }),
                      c.status);
        });
        Settle();
        EXPECT_EQ(CharsAt(2)->GetSize(), size);
        EXPECT_EQ(para()->leftIndent, 0);
        EXPECT_EQ(alignment(), aligned);
        EXPECT_FALSE(Undo()->CanUndo());
    }

    // Size, left indent, space before and alignment at once: one step.
    TRecord typed = StyleFormatRecord(sheet, heading, nullptr);
    PutRecordField(&typed, kCharPropSize, u"20");
    PutRecordField(&typed, kParaPropLeftIndent, u"24 pt");
    PutRecordField(&typed, kParaPropSpaceBefore, u"6 pt");
    TStyleFormatChoices choices;
    choices.alignment = kTabCodeCentred;
    bool changed = false;
    AsUserEvent(
        [&] { changed = ApplyStyleFormat(sheet, heading, shown, typed, choices, nullptr); });
    Settle();
    EXPECT_TRUE(changed);
    EXPECT_EQ(CharsAt(2)->GetSize(), 20 << 16) << "the text in the style follows";
    EXPECT_EQ(para()->leftIndent, 24 << 16);
    EXPECT_EQ(para()->spaceBefore, (TRLineInfo{kSpacingPoints, 6 << 16}));
    EXPECT_EQ(alignment(), kTabCodeCentred);
    EXPECT_EQ(CharsAt(30)->GetSize(), bodySize) << "another paragraph style is left alone";
    ASSERT_TRUE(Undo()->CanUndo());
    Undo()->Undo();
    Settle();
    EXPECT_FALSE(Undo()->CanUndo()) << "one step";
    EXPECT_EQ(CharsAt(2)->GetSize(), size);
    EXPECT_EQ(para()->leftIndent, 0);
    EXPECT_EQ(para()->spaceBefore, spaceBefore);
    EXPECT_EQ(alignment(), aligned);
    Undo()->Redo();
    Settle();
    EXPECT_EQ(CharsAt(2)->GetSize(), 20 << 16);
    EXPECT_EQ(alignment(), kTabCodeCentred);
    Undo()->KillUndo();

    // Nothing changed: no step. A character style takes its size; its paragraph fields are none.
    AsUserEvent([&] {
        EXPECT_FALSE(
            ApplyStyleFormat(sheet, heading, typed, typed, TStyleFormatChoices{}, nullptr));
    });
    EXPECT_FALSE(Undo()->CanUndo());
    const TRecord charShown = StyleFormatRecord(sheet, strong, nullptr);
    EXPECT_EQ(RecordField(const_cast<TRecord*>(&charShown), kParaPropLeftIndent), u"");
    TRecord charTyped = StyleFormatRecord(sheet, strong, nullptr);
    PutRecordField(&charTyped, kCharPropSize, u"9");
    AsUserEvent([&] {
        EXPECT_TRUE(
            ApplyStyleFormat(sheet, strong, charShown, charTyped, TStyleFormatChoices{}, nullptr));
    });
    Settle();
    EXPECT_EQ(CharsAt(19)->GetSize(), 9 << 16);
    EXPECT_EQ(CharsAt(2)->GetSize(), 20 << 16);
    Undo()->Undo();
    Settle();
    EXPECT_NE(CharsAt(19)->GetSize(), 9 << 16);
}

// The paragraphs of a new text in "Body Text" are laid out as the style's format window leaves
// it: a left indent moves the whole paragraph (its first line with it), a first-line indent the
// first line alone, a right indent breaks the lines earlier, the spacing and the alignment move
// the lines, and undo brings the lines back.
TEST_F(StylePalette, TheParagraphsInAStyleAreLaidOutAsItsFormatWindowLeavesIt) {
    // Paragraph 1 runs over several lines; paragraph 2 (from 201) fits on one.
    std::u16string words;
    for (int i = 0; i < 40; ++i)
        words += u"word ";
    Insert(0, words + u"\rShort one");
    constexpr int32_t kSecond = 201;
    CTextStyles* sheet = text->TextStyles();
    const int32_t body = Named(u"Body Text", kCParaStyleClassTag);
    ASSERT_GT(body, 0);
    ASSERT_EQ(At(2).paragraph, body);
    ASSERT_EQ(At(kSecond + 2).paragraph, body);
    // The laid-out line that holds a position.
    const auto lineAt = [&](int32_t position) -> const TComposedLine* {
        CTextBlockList* blocks = text->TextBlocks();
        CTextReflow* reflow = text->ReflowAtPosition(position, false, 1, blocks->TextLength(), 0);
        if (!reflow) return nullptr;
        const int32_t at = blocks->NewTPAt(position, kTPTemporary);
        const int32_t line = reflow->FindLine(at, kFirstLinePosition, kModeLineAfter);
        blocks->FreeTP(at);
        return line ? reflow->LineAt(line) : nullptr;
    };
    struct TLook {
        Fixed firstStart, nextStart, secondStart; // where the lines' text starts
        int32_t firstLength;                      // the characters of paragraph 1's first line
        Fixed nextDown, secondDown; // line 2 below line 1, paragraph 2 below paragraph 1's end
    };
    const auto look = [&] {
        TLook seen{};
        const TComposedLine* first = lineAt(0);
        const TComposedLine* next = first ? lineAt(first->Length()) : nullptr;
        const TComposedLine* last = lineAt(kSecond - 2);
        const TComposedLine* second = lineAt(kSecond + 1);
        EXPECT_TRUE(first && next && last && second);
        if (!first || !next || !last || !second) return seen;
        EXPECT_NE(first, next) << "paragraph 1 runs over more than one line";
        seen.firstStart = first->bounds.left + first->Run(0).x;
        seen.nextStart = next->bounds.left + next->Run(0).x;
        seen.secondStart = second->bounds.left + second->Run(0).x;
        seen.firstLength = first->Length();
        seen.nextDown = next->bounds.top - first->bounds.top;
        seen.secondDown = second->bounds.top - last->bounds.bottom;
        return seen;
    };
    const TLook plain = look();
    constexpr Fixed kCm = 0x1C5883; // 28.3465 points
    const struct {
        const char* what;
        uint32_t field; // 0: the alignment pop-up
        const char16_t* typed;
        Fixed firstBy, nextBy, secondBy; // how far the lines' starts move
        bool shorter;                    // paragraph 1's first line holds less
        Fixed nextDownBy, secondDownBy;
    } cases[] = {
        {"a left indent moves the whole paragraph", kParaPropLeftIndent, u"2 cm", 2 * kCm, 2 * kCm,
         2 * kCm, true, 0, 0},
        {"a first-line indent moves the first line", kParaPropFirstIndent, u"1 cm", kCm, 0, kCm,
         true, 0, 0},
        {"a right indent breaks earlier", kParaPropRightIndent, u"5 cm", 0, 0, 0, true, 0, 0},
        {"a space before", kParaPropSpaceBefore, u"12 pt", 0, 0, 0, false, 0, 12 << 16},
        {"a space after", kParaPropSpaceAfter, u"9 pt", 0, 0, 0, false, 0, 9 << 16},
        {"a double line spacing", kParaPropLineSpacing, u"2 lines", 0, 0, 0, false, plain.nextDown,
         0},
        {"a centred alignment", 0, nullptr, 0, 0, 1, false, 0, 0},
    };
    constexpr Fixed kNear = 0x8000; // half a point
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TRecord shown = StyleFormatRecord(sheet, body, nullptr);
        TRecord typed = StyleFormatRecord(sheet, body, nullptr);
        TStyleFormatChoices choices;
        if (c.field)
            PutRecordField(&typed, c.field, c.typed);
        else
            choices.alignment = kTabCodeCentred;
        bool changed = false;
        AsUserEvent(
            [&] { changed = ApplyStyleFormat(sheet, body, shown, typed, choices, nullptr); });
        Settle();
        ASSERT_TRUE(changed);
        const TLook now = look();
        if (c.field) {
            EXPECT_NEAR(now.firstStart - plain.firstStart, c.firstBy, kNear);
            EXPECT_NEAR(now.nextStart - plain.nextStart, c.nextBy, kNear);
            EXPECT_NEAR(now.secondStart - plain.secondStart, c.secondBy, kNear);
        } else {
            EXPECT_GT(now.secondStart - plain.secondStart, 20 << 16) << "the short line centred";
        }
        EXPECT_EQ(now.firstLength < plain.firstLength, c.shorter);
        EXPECT_NEAR(now.nextDown - plain.nextDown, c.nextDownBy, kNear);
        EXPECT_NEAR(now.secondDown - plain.secondDown, c.secondDownBy, kNear);
        Undo()->Undo();
        Settle();
        const TLook back = look();
        EXPECT_EQ(back.firstStart, plain.firstStart) << "undone";
        EXPECT_EQ(back.secondStart, plain.secondStart);
        EXPECT_EQ(back.firstLength, plain.firstLength);
        EXPECT_EQ(back.secondDown, plain.secondDown);
        Undo()->KillUndo();
    }
}

// Bold set on a character style in the palette reaches the face of every word given that style:
// a word in the style alone, one with direct formatting on top, one
// in a style based on it, also after the document was saved and opened again; taken off, the
// words are plain once more.
TEST_F(StylePalette, ACharacterStylesBoldReachesTheFaceOfItsWords) {
    // "two" in Strong, "three" in Strong and italic, "four" in Sub (based on Strong), "five"
    // bold of its own, "six" plain: each word its own run, the spaces plain.
    Insert(0, u"one two three four five six seven");
    TStylePalette palette(text->TextStyles());
    int32_t strong = 0, sub = 0;
    AsUserEvent([&] {
        Select(4, 7);
        strong = palette.Define(selection, u"Strong", false);
        palette.Apply(selection, strong);
        Select(8, 13);
        palette.Apply(selection, strong);
        Select(14, 18);
        sub = palette.Define(selection, u"Sub", false);
        palette.Base(sub, strong);
        palette.Apply(selection, sub);
    });
    Settle();
    ASSERT_GT(strong, 0);
    ASSERT_GT(sub, 0);
    Select(8, 13);
    const TOnOffStyleBits italicOn{kStyleItalic, 0};
    const TValue italic(kTypeOnOffStyleBits, &italicOn, int16_t{sizeof italicOn}, false);
    AsUserEvent(
        [&] { ASSERT_GE(selection->SetProperty(kCharPropStyleBits, &italic, nullptr), 0); });
    Settle();
    Bold(19, 23);
    Undo()->KillUndo();
    // The face a word is drawn with (its resolved font and the bold its drawing style adds).
    const auto face = [&](int32_t at) {
        const TRCharProp* prop = CharsAt(at)->GetStyleInfo(0);
        return std::make_pair(prop->resolvedFont, prop->style.GetStdStyles() & kStyleBold);
    };
    const struct {
        const char* what;
        int32_t from, to;
        bool italic;
    } words[] = {
        {"a word in the style", 4, 7, false},
        {"a word in the style with italic of its own", 8, 13, true},
        {"a word in a style based on it", 14, 18, false},
    };
    std::vector<std::pair<int16_t, uint32_t>> plain;
    for (const auto& w : words)
        plain.push_back(face(w.from));
    const auto boldFace = face(20);
    ASSERT_NE(boldFace, face(25)) << "bold is a face of its own or a drawn bold";
    TempRef<CStyleEditTarget> target(new CStyleEditTarget);
    const auto toggleBold = [&] {
        target->Choose(text->TextStyles(), Named(u"Strong", kCCharStyleClassTag));
        TempRef<CStdCharStylesCmd> bold(new CStdCharStylesCmd(0, target.Get(), 0, nullptr, 0, 0));
        AsUserEvent([&] { bold->Perform(nullptr, nullptr, 0, 0); });
        Settle();
    };
    const auto check = [&](bool bold) {
        for (size_t i = 0; i < std::size(words); ++i) {
            const auto& w = words[i];
            SCOPED_TRACE(w.what);
            CCharStyle* chars = CharsAt(w.from + 1);
            EXPECT_EQ(chars->GetBold(), bold);
            EXPECT_EQ(chars->GetItalic(), w.italic);
            if (bold && !w.italic) {
                EXPECT_EQ(face(w.from), boldFace) << "the face a bold word of its own has";
            } else if (!bold) {
                EXPECT_EQ(face(w.from), plain[i]);
            } else {
                EXPECT_NE(face(w.from), plain[i]);
            }
        }
    };
    toggleBold();
    {
        SCOPED_TRACE("bold");
        check(true);
    }
    // Saved and opened again: taking the bold off and putting it back reaches the words too.
    if (selection) selection->Release();
    selection = nullptr;
    target->Choose(nullptr, 0);
    Save(document);
    document = nullptr;
    CMivoDocument* back = Reopen();
    ASSERT_NE(back, nullptr);
    back->Opened(0);
    document = back;
    text = FirstPageText(back);
    ASSERT_NE(text, nullptr);
    Settle();
    {
        SCOPED_TRACE("reopened");
        check(true);
    }
    toggleBold();
    {
        SCOPED_TRACE("reopened, bold taken off");
        check(false);
    }
    toggleBold();
    {
        SCOPED_TRACE("reopened, bold again");
        check(true);
    }
}

// A property the style refuses after others changed: the style is as it was, and no step (nor
// a part of one) is left to undo.
TEST_F(StylePalette, AStylesFormatWindowRefusedPartWayTakesBackTheChangesBeforeTheRefusal) {
    Insert(0, kThreeParagraphs);
    TStylePalette palette(text->TextStyles());
    CTextStyles* sheet = text->TextStyles();
    int32_t heading = 0;
    AsUserEvent([&] {
        Select(4, 4);
        heading = palette.Define(selection, u"Heading", true);
        palette.Apply(selection, heading);
    });
    Settle();
    ASSERT_GT(heading, 0);
    Undo()->KillUndo();
    const Fixed size = CharsAt(2)->GetSize();
    const TRecord shown = StyleFormatRecord(sheet, heading, nullptr);
    TRecord typed = StyleFormatRecord(sheet, heading, nullptr);
    PutRecordField(&typed, kCharPropSize, u"30");
    const TValue notAColour(kTypeBoolean, 1);
    TStyleFormatChoices choices;
    choices.colour = &notAColour;
    AsUserEvent([&] {
        EXPECT_LT(ErrorStatusOf(
                      [&] { ApplyStyleFormat(sheet, heading, shown, typed, choices, nullptr); }),
                  0);
    });
    Settle();
    EXPECT_EQ(CharsAt(2)->GetSize(), size) << "the size changed before the refusal goes back";
    EXPECT_FALSE(Undo()->CanUndo()) << "no step is left";
    EXPECT_FALSE(Undo()->CanRedo());
}

// The colour pop-up starts from the style's own colour: each document colour given to the style
// is the choice the window shows it with next time.
TEST_F(StylePalette, AStylesFormatWindowsColourStartsAtTheStylesOwnColour) {
    Insert(0, kThreeParagraphs);
    TStylePalette palette(text->TextStyles());
    CTextStyles* sheet = text->TextStyles();
    int32_t heading = 0, strong = 0;
    AsUserEvent([&] {
        Select(4, 4);
        heading = palette.Define(selection, u"Heading", true);
        palette.Apply(selection, heading);
        Select(20, 20);
        strong = palette.Define(selection, u"Strong", false);
    });
    Settle();
    ASSERT_GT(heading, 0);
    ASSERT_GT(strong, 0);
    const TStyleFormatColours colours = StyleFormatColours(sheet, heading);
    ASSERT_GE(colours.references.size(), 2u);
    ASSERT_EQ(colours.names.size(), colours.references.size());
    for (const int32_t style : {heading, strong}) {
        for (size_t i = colours.references.size(); i-- > 0;) {
            SCOPED_TRACE(i);
            const TValue colour(kTypeColorRef, static_cast<uintptr_t>(
                                                   static_cast<uint32_t>(colours.references[i])));
            TStyleFormatChoices choices;
            choices.colour = &colour;
            const TRecord shown = StyleFormatRecord(sheet, style, nullptr);
            AsUserEvent([&] { ApplyStyleFormat(sheet, style, shown, shown, choices, nullptr); });
            Settle();
            EXPECT_EQ(StyleFormatColours(sheet, style).own, static_cast<int32_t>(i + 2));
        }
    }
    EXPECT_EQ(StyleFormatColours(sheet, 0).own, 1) << "no style: as it is";
}

TEST_F(StylePalette, AParagraphStylesCharacterChangeReachesStylesBasedOnItAndWordsFormattedInIt) {
    Insert(0, kThreeParagraphs);
    TStylePalette palette(text->TextStyles());
    int32_t body = 0, quote = 0;
    AsUserEvent([&] {
        Select(15, 30);
        body = palette.Define(selection, u"Body", true);
        palette.Apply(selection, body);
    });
    Settle();
    AsUserEvent([&] {
        Select(30, 30);
        quote = palette.Define(selection, u"Quote", true);
        palette.Apply(selection, quote);
    });
    Settle();
    ASSERT_GT(body, 0);
    ASSERT_GT(quote, 0);
    ASSERT_EQ(text->TextStyles()->StyleAt(quote, 0)->BasedUpon(), body);
    // Quote varies Body's characters (italic); words of both paragraphs are formatted apart.
    const TOnOffStyleBits italicOn{kStyleItalic, 0};
    const TValue italic(kTypeOnOffStyleBits, &italicOn, int16_t{sizeof italicOn}, false);
    AsUserEvent([&] { palette.Change(quote, kCharPropStyleBits, &italic); });
    Settle();
    Bold(13, 17);   // "Body" of paragraph 2
    Bold(27, 31);   // "Body" of paragraph 3
    Select(22, 25); // "one"
    const TValue small(kTypePoints, static_cast<uintptr_t>(18 << 16));
    AsUserEvent([&] { ASSERT_GE(selection->SetProperty(kCharPropSize, &small, nullptr), 0); });
    Settle();
    Undo()->KillUndo();
    constexpr Fixed kBig = 30 << 16;
    const Fixed plain = CharsAt(20)->GetSize();
    ASSERT_NE(plain, kBig);
    const struct {
        const char* what;
        int32_t at;
        bool bold, italic;
        Fixed sizeAfter; // 0: the size the change gives
    } cases[] = {
        {"Body's own text", 20, false, false, 0},
        {"a bold word in Body", 14, true, false, 0},
        {"a word of its own size in Body", 23, false, false, 18 << 16},
        {"Quote's text, based on Body", 33, false, true, 0},
        {"a bold word in Quote", 28, true, true, 0},
        {"the heading, in neither", 3, false, false, plain},
    };
    const auto check = [&](bool changed) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            CCharStyle* chars = CharsAt(c.at);
            ASSERT_NE(chars, nullptr);
            EXPECT_EQ(chars->GetBold(), c.bold);
            EXPECT_EQ(chars->GetItalic(), c.italic);
            const Fixed before = c.sizeAfter != 0 ? c.sizeAfter : plain;
            const Fixed after = c.sizeAfter != 0 ? c.sizeAfter : kBig;
            EXPECT_EQ(chars->GetSize(), changed ? after : before);
        }
    };
    check(false);
    const TValue big(kTypePoints, static_cast<uintptr_t>(kBig));
    AsUserEvent([&] { EXPECT_EQ(palette.Change(body, kCharPropSize, &big), kStatusStyleChanged); });
    Settle();
    {
        SCOPED_TRACE("changed");
        check(true);
    }
    ASSERT_TRUE(Undo()->CanUndo());
    Undo()->Undo();
    Settle();
    EXPECT_FALSE(Undo()->CanUndo()) << "one step";
    {
        SCOPED_TRACE("undone");
        check(false);
    }
    Undo()->Redo();
    Settle();
    {
        SCOPED_TRACE("redone");
        check(true);
    }
    Undo()->KillUndo();
}

TEST_F(StylePalette, StylesTheirBasesAndTheirUseComeBackWithTheDocument) {
    Insert(0, kThreeParagraphs);
    Bold(2, 7);
    TStylePalette palette(text->TextStyles());
    Select(4, 4);
    const int32_t heading = palette.Define(selection, u"Heading", true);
    Select(4, 4);
    const int32_t strong = palette.Define(selection, u"Strong", false);
    Select(14, 14);
    const int32_t sub = palette.Define(selection, u"Sub Heading", true);
    palette.Base(sub, heading);
    Select(20, 30);
    Apply(palette, sub);
    Select(27, 31);
    Apply(palette, strong);
    ASSERT_EQ(At(20).paragraph, sub);
    ASSERT_EQ(At(29).character, strong);

    if (selection) selection->Release();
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
    const int32_t headingBack = Named(u"Heading", kCParaStyleClassTag);
    const int32_t subBack = Named(u"Sub Heading", kCParaStyleClassTag);
    const int32_t strongBack = Named(u"Strong", kCCharStyleClassTag);
    ASSERT_GT(headingBack, 0);
    ASSERT_GT(subBack, 0);
    ASSERT_GT(strongBack, 0);
    EXPECT_EQ(text->TextStyles()->StyleAt(subBack, 0)->BasedUpon(), headingBack);
    EXPECT_EQ(At(15).paragraph, subBack);
    EXPECT_EQ(At(35).paragraph, subBack);
    EXPECT_EQ(At(29).character, strongBack);
    EXPECT_TRUE(CharsAt(29)->GetBold());
    TStylePalette again(text->TextStyles());
    int32_t found = 0;
    for (const TStylePaletteEntry& entry : again.Entries())
        if (entry.name == u"Sub Heading" || entry.name == u"Strong" || entry.name == u"Heading")
            ++found;
    EXPECT_EQ(found, 3);
}

TEST_F(StylePalette, AParagraphStylesCharacterChangeThatFailsInTheTextsCanStillBeUndone) {
    Insert(0, kThreeParagraphs);
    TStylePalette palette(text->TextStyles());
    int32_t body = 0;
    AsUserEvent([&] {
        Select(15, 30);
        body = palette.Define(selection, u"Body", true);
        palette.Apply(selection, body);
    });
    Settle();
    ASSERT_GT(body, 0);
    Bold(13, 17); // a word formatted apart: the change has a run to follow
    Undo()->KillUndo();
    const Fixed plain = CharsAt(20)->GetSize();
    constexpr Fixed kBig = 30 << 16;
    ASSERT_NE(plain, kBig);
    const TValue big(kTypePoints, static_cast<uintptr_t>(kBig));
    TFailingWalks walks;
    // A first change counts its walks through the document; its last reaches the texts.
    AsUserEvent([&] { EXPECT_EQ(palette.Change(body, kCharPropSize, &big), kStatusStyleChanged); });
    const int walksOfAChange = walks.walks;
    ASSERT_GT(walksOfAChange, 0) << "the texts were not reached";
    Settle();
    Undo()->Undo();
    Settle();
    Undo()->KillUndo();
    ASSERT_EQ(CharsAt(20)->GetSize(), plain);
    walks.walks = 0;
    walks.failAt = walksOfAChange;
    AsUserEvent([&] {
        EXPECT_ERROR_STATUS(palette.Change(body, kCharPropSize, &big), kStatusBadParameter);
    });
    walks.failAt = 0;
    Settle();
    // The styles changed before the failure: the change is a step that undo takes back.
    ASSERT_TRUE(Undo()->CanUndo()) << "a change with no undo step";
    Undo()->Undo();
    Settle();
    EXPECT_EQ(CharsAt(20)->GetSize(), plain);
    EXPECT_EQ(CharsAt(14)->GetSize(), plain);
    EXPECT_TRUE(CharsAt(14)->GetBold());
    // The redo brings the change back, the word that stayed behind following it now.
    ASSERT_TRUE(Undo()->CanRedo());
    Undo()->Redo();
    Settle();
    EXPECT_EQ(CharsAt(20)->GetSize(), kBig);
    EXPECT_EQ(CharsAt(14)->GetSize(), kBig);
    EXPECT_TRUE(CharsAt(14)->GetBold());
    Undo()->KillUndo();
}

} // namespace style_palette_test
