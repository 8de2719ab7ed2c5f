// A text frame edited in place: its bounds keep their size while its edit session's lines run
// on below them, so the drawing shows the session's view, every line once, also in a repaint
// of only the area below the bounds; the frame takes the text in when the edit ends.
#include "draw/tests/draw_fixture.h"

#include "components/component_list/component_list.h"
#include "components/kernel/container_views.h"
#include "components/styles/draw_style_list.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "graphics/values/matrix.h"
#include "draw/drawings/draw_object_tags.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_tool.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_view.h"
#include "draw/tools/text_tool.h"
#include "runtime/application/actors/context_target.h"
#include "storage/tests/document_file_fixture.h"
#include "text/calculated/text_element_kinds.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/tests/reflow/recording_focus.h"
#include "word/small_text.h"
#include "word/word_contents.h"
#include "word/views/small_text_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

class CEditingDrawView : public CDrawView {
public:
    CEditingDrawView(CDrawContents* contents, CContextTarget* target, const TRect& frame)
        : CDrawView(nullptr, contents, 0, nullptr, &frame), target(target) {}
    CContextTarget* TargetObject(uint16_t*) override { return target; }
    CContextTarget* target;
};

// The drawing's open view, under a context target.
class CEditingOpenView : public COpenDrawView {
public:
    CEditingOpenView(CDrawContents* contents, CContextTarget* target)
        : COpenDrawView(nullptr, contents, nullptr, 0), target(target) {}
    CContextTarget* TargetObject(uint16_t*) override { return target; }
    CContextTarget* target;
};

// A repaint of only the area below a frame, where typing added lines.

class TUpdateFocus final : public reflow_test::TRecordingFocus {
public:
    explicit TUpdateFocus(const TRect& update) : update(update) {}
    bool IsRectVisible(const TRect& r) override {
        return r.left < update.right && update.left < r.right && r.top < update.bottom &&
               update.top < r.bottom;
    }
    TRect update;
};

// The program's edit sessions show in small text views.
CView* MakeFrameSessionView(CTextReflow* reflow, const TRect& frame, uint16_t flags) {
    return new CSmallTextView(nullptr, nullptr, &frame, reflow, 0, flags, false);
}

class TextFrameEdit : public DocumentFileTest {
protected:
    TextFrameEdit() : DocumentFileTest("frame.vld", "C#+D", 0x6D042) {}
    void SetUp() override {
        DocumentFileTest::SetUp();
        maker = CSmallText::SetEditViewMaker(&MakeFrameSessionView);
        CDrawStyleList::RegisterClass();
        module = new CDrawModule;
        ASSERT_NE(module->LookupTool(kCTextDToolClassTag, true), nullptr);
        document = NewDocument();
        document->Initialize(nullptr, nullptr);
        auto* part = new CDrawModuleDocument(document);
        document->AddModuleDocument(part);
        part->Release();
        auto* list = static_cast<CComponentList*>(document->ComponentList());
        const RClusterItem item = list->CreateComponent(document, kCDrawContentsClassTag,
                                                        kCompUnnamed, nullptr, nullptr, nullptr);
        contents = static_cast<CDrawContents*>(list->ComponentObjectAt(list->IndexOfItem(item)));
        ASSERT_TRUE(CObject::IsA(contents, kCDrawContentsClassTag));
        target = new CContextTarget;
    }
    void TearDown() override {
        target->MakeEmpty();
        target->Release();
        Close();
        module->Release();
        CDrawModule::ResetDuplSelection(nullptr);
        CSmallText::SetEditViewMaker(maker);
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        DocumentFileTest::TearDown();
    }
    // A frame of the width, made with the text, as the text tool makes one by a drag.
    int32_t MakeFrame(const TRect& rect, const char16_t* words) {
        CDrawTool* tool = module->LookupTool(kCTextDToolClassTag, true);
        TDrawObjHeader h{};
        h.toolInfoIndex = contents->ModuleDocument()->GetDrawToolInfoIndex(kCTextDToolClassTag);
        const int32_t index = contents->InsertBefore(contents->Count() + 1, &h, sizeof h);
        TempRef<CStr> text;
        text.Attach(new CStr(words));
        TValue value;
        value.Set(text.Get(), kTypeCStr);
        EXPECT_GE(tool->Create(contents, index, &value, nullptr), 0);
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(index, &handle, &size, true);
        const TValue r(kTypeRect, &rect, sizeof rect, false);
        tool->SetObjProperty(contents, index, &handle, size, kPropObjectRect, &r, 0, 0);
        contents->ReleaseObjectData(index, &handle, true);
        return index;
    }
    uint32_t PartOfFrame(int32_t index) {
        std::vector<uint8_t> record(kTextFrameRecordBytes);
        contents->GetObjectData(index, record.data(), kTextFrameRecordBytes, nullptr);
        THandle handle(record.data());
        return CTextDTool::PartOf(&handle);
    }
    TRect Bounds(int32_t index) {
        TDrawObjHeader head{};
        EXPECT_TRUE(contents->ObjectHead(index, &head));
        return head.bounds;
    }
    // The words of the text shapes drawn, in their order.
    static std::vector<std::u16string> Words(const reflow_test::TRecordingFocus& focus) {
        std::vector<std::u16string> words;
        for (const auto& shape : focus.Of(kShapeText)) {
            std::u16string word;
            for (char16_t c : shape.text + u" ") {
                if (c != u' ') {
                    word += c;
                } else if (!word.empty()) {
                    words.push_back(word);
                    word.clear();
                }
            }
        }
        return words;
    }

    CSmallText::TEditViewMaker maker = nullptr;
    CDrawModule* module = nullptr;
    CMivoDocument* document = nullptr;
    CDrawContents* contents = nullptr;
    CContextTarget* target = nullptr;
};

// Of the notices a master's small text sends, a change of its words or of their formats goes
// on to the pages that follow the drawing; its notices of sections and of its going do not.
TEST_F(TextFrameEdit, OnlyTheSmallTextsChangesOfWordsAndFormatsGoOnToThePages) {
    MakeFrame(TRect(F(20), F(20), F(120), F(40)), u"one");
    CSmallText* words = contents->GetSmallText(false);
    ASSERT_NE(words, nullptr);
    TempRef<CContextTarget> page(new CContextTarget);
    contents->AddObserver(page.Get());
    const struct {
        uint32_t what;
        int32_t answer;
    } cases[] = {{kChangeTextReplaced, 0},
                 {0, kStatusPassToBase},
                 {kNoticeDeleted, kStatusPassToBase},
                 {kChangeSectionsChanged, kStatusPassToBase},
                 {kCharPropSize, 0},
                 {kCharPropStyleBits, 0},
                 {kParaPropLeftIndent, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(contents->ChangedNotification(nullptr, words, c.what), c.answer);
    }
    contents->RemoveObserver(page.Get());
}

TEST_F(TextFrameEdit, TheLinesTypedBelowTheFrameShowWhileItIsEditedAndOnceOnly) {
    const int32_t frame = MakeFrame(TRect(F(20), F(20), F(120), F(40)), u"one");
    ASSERT_NE(PartOfFrame(frame), 0u);
    const int32_t below = (Bounds(frame).bottom >> 16) + 2;
    ASSERT_LT(below, 60) << "one line high";

    CEditingDrawView view(contents, target, TRect(0, 0, F(300), F(200)));
    CDrawSelection* selection = contents->GetOrCreateSelection(&view);
    ASSERT_NE(selection, nullptr);
    selection->AddToSelection(frame);
    ASSERT_TRUE(CTextDTool::StartTextEdit(contents, selection, frame));
    ASSERT_NE(view.TextEditView(), nullptr);
    // Typed into the session at the text's end, as keys at a caret there type; the frame
    // hears of it when the edit ends.
    CSmallText* text = contents->GetSmallText(false);
    CTextBlockList* blocks = text->TextBlocks();
    TTextElemRecord record;
    ASSERT_TRUE(text->Partitions()->GetTextElem(PartOfFrame(frame), &record));
    const int32_t at = blocks->TPList()->CloneTP(record.head.range.end, 0, 0);
    const TTextRange caret{at, at, 0};
    const std::u16string typed = u" two three four five six seven eight nine ten eleven twelve";
    text->ReplaceText(&caret, nullptr, typed.data(), static_cast<int32_t>(typed.size()), 0);
    blocks->FreeTP(at);
    text->SessionReflow(contents->TextEditSession())->WaitForReflow();
    ASSERT_LT(Bounds(frame).bottom >> 16, below);

    const std::vector<std::u16string> all = {u"one",  u"two", u"three",  u"four",
                                             u"five", u"six", u"seven",  u"eight",
                                             u"nine", u"ten", u"eleven", u"twelve"};
    reflow_test::TRecordingFocus editing;
    view.Display(&editing, 0);
    EXPECT_EQ(Words(editing), all) << "every line shown, each once";
    TUpdateFocus typedBelow(TRect(0, F(below), F(300), F(200)));
    view.Display(&typedBelow, 0);
    const std::vector<std::u16string> shown = Words(typedBelow);
    EXPECT_NE(std::find(shown.begin(), shown.end(), u"twelve"), shown.end())
        << "the last line is drawn though the frame's bounds lie outside the repaint";

    view.EndTextEdit();
    EXPECT_GT(Bounds(frame).bottom >> 16, below) << "the frame took its text in";
    reflow_test::TRecordingFocus after;
    view.Display(&after, 0);
    EXPECT_EQ(Words(after), all);
    target->MakeEmpty(); // the selection goes before its view
}

// A turned frame is edited turned: the edit view is mapped as the frame draws its text, about
// the centre of its text rectangle, so that its text stays where it was and the caret with it.
TEST_F(TextFrameEdit, ATurnedFrameIsEditedTurned) {
    const TRect place(F(20), F(20), F(120), F(40));
    const int32_t frame = MakeFrame(place, u"one");
    TMatrix turn;
    turn.Rotate(0x2000); // an eighth of a turn
    const int16_t matrix = contents->SetTransformation(0, &turn);
    TRect text;
    {
        THeldDrawRecord record(contents, frame, true, kTextFrameRecordBytes);
        drawrec::PutFieldAt<int16_t>(&record.handle, offsetof(TDrawObjHeader, transformation),
                                     matrix);
        drawrec::PutFlags(&record.handle, drawrec::Flags(&record.handle) | kDrawObjTransformed);
        text = drawrec::FieldAt<TRect>(&record.handle, kTextFrameTextRectOffset);
    }
    TMatrix mapping;
    {
        THeldDrawRecord record(contents, frame, false, kTextFrameRecordBytes);
        mapping = CDrawTool::GetMapping(contents, &record.handle, text.Center());
    }
    ASSERT_NE(mapping, TSMatrix());

    CEditingDrawView view(contents, target, TRect(0, 0, F(300), F(200)));
    CDrawSelection* selection = contents->GetOrCreateSelection(&view);
    ASSERT_NE(selection, nullptr);
    selection->AddToSelection(frame);
    ASSERT_TRUE(CTextDTool::StartTextEdit(contents, selection, frame));
    CView* edit = view.TextEditView();
    ASSERT_NE(edit, nullptr);
    TPoint corners[2] = {TPoint(0, 0), TPoint(edit->Size().x, 0)};
    edit->LocalToGlobal(corners, &view, 2);
    TPoint expected[2] = {edit->Location(),
                          TPoint(edit->Location().x + edit->Size().x, edit->Location().y)};
    mapping.TransformPoints(2, expected);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(corners[i].x, expected[i].x, 2) << i;
        EXPECT_NEAR(corners[i].y, expected[i].y, 2) << i;
    }
    EXPECT_NE(corners[0].y, corners[1].y) << "the top edge runs turned";
    view.EndTextEdit();
    target->MakeEmpty(); // the selection goes before its view
}

// A turned frame that grows while typed into turns about its new centre, as it is drawn once
// the edit ends: the edit view's corners lie where the frame's mapping puts them, whether its
// width is fixed (the lines wrap and it grows down) or follows the text (it grows right).
TEST_F(TextFrameEdit, ATurnedFrameGrowingWhileTypedIntoTurnsAboutItsNewCentre) {
    for (const bool fixed : {true, false}) {
        SCOPED_TRACE(fixed ? "fixed width" : "auto-size");
        const TRect place = fixed ? TRect(F(20), F(20), F(120), F(40)) : TRect(F(20), F(20), 0, 0);
        const int32_t frame = MakeFrame(place, u"one");
        TMatrix turn;
        turn.Rotate(0x2000); // an eighth of a turn
        const int16_t matrix = contents->SetTransformation(0, &turn);
        TRect before;
        {
            THeldDrawRecord record(contents, frame, true, kTextFrameRecordBytes);
            drawrec::PutFieldAt<int16_t>(&record.handle, offsetof(TDrawObjHeader, transformation),
                                         matrix);
            drawrec::PutFlags(&record.handle, drawrec::Flags(&record.handle) | kDrawObjTransformed);
            before = drawrec::FieldAt<TRect>(&record.handle, kTextFrameTextRectOffset);
        }
        CEditingDrawView view(contents, target, TRect(0, 0, F(300), F(200)));
        CDrawSelection* selection = contents->GetOrCreateSelection(&view);
        ASSERT_NE(selection, nullptr);
        selection->AddToSelection(frame);
        ASSERT_TRUE(CTextDTool::StartTextEdit(contents, selection, frame));
        ASSERT_NE(view.TextEditView(), nullptr);
        CSmallText* text = contents->GetSmallText(false);
        CTextBlockList* blocks = text->TextBlocks();
        TTextElemRecord record;
        ASSERT_TRUE(text->Partitions()->GetTextElem(PartOfFrame(frame), &record));
        const int32_t at = blocks->TPList()->CloneTP(record.head.range.end, 0, 0);
        const TTextRange caret{at, at, 0};
        const std::u16string typed = u" two three four five six seven eight nine ten eleven";
        text->ReplaceText(&caret, nullptr, typed.data(), static_cast<int32_t>(typed.size()), 0);
        blocks->FreeTP(at);
        text->SessionReflow(contents->TextEditSession())->WaitForReflow();
        CView* edit = view.TextEditView();
        ASSERT_NE(edit, nullptr);
        TPoint corners[2] = {TPoint(0, 0), TPoint(edit->Size().x, 0)};
        edit->LocalToGlobal(corners, &view, 2);

        view.EndTextEdit();
        TRect after;
        TMatrix mapping;
        {
            THeldDrawRecord held(contents, frame, false, kTextFrameRecordBytes);
            after = drawrec::FieldAt<TRect>(&held.handle, kTextFrameTextRectOffset);
            mapping = CDrawTool::GetMapping(contents, &held.handle, after.Center());
        }
        ASSERT_FALSE(after.Center() == before.Center()) << "the frame grew";
        TPoint expected[2] = {TPoint(after.left, after.top), TPoint(after.right, after.top)};
        mapping.TransformPoints(2, expected);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(corners[i].x, expected[i].x, 4) << i;
            EXPECT_NEAR(corners[i].y, expected[i].y, 4) << i;
        }
        target->MakeEmpty(); // the selection goes before its view
    }
}

// The small text tells the drawing that a frame's words are being selected (a search found
// them there): the drawing edits that frame, so that the words are selected in its edit view;
// a frame edited already keeps its session, and address data of no frame starts nothing.
// The drawing's view is in a window of its own, the front one, where the drawing finds it,
// while this lives.
class TFrontWindow {
public:
    TFrontWindow() : window(new CObject(nullptr)) {
        shownIn = window.Get();
        TViewCalls calls;
        calls.windowOf = [](CObject*) { return shownIn; };
        calls.frontDocumentWindow = []() { return shownIn; };
        before = SetViewCalls(calls);
    }
    ~TFrontWindow() {
        SetViewCalls(before);
        shownIn = nullptr;
    }
    TFrontWindow(const TFrontWindow&) = delete;
    TFrontWindow& operator=(const TFrontWindow&) = delete;

private:
    static inline CObject* shownIn = nullptr;
    TempRef<CObject> window;
    TViewCalls before;
};

TEST_F(TextFrameEdit, SelectingTheWordsOfAFrameStartsItsEdit) {
    TFrontWindow front;
    const int32_t first = MakeFrame(TRect(F(20), F(20), F(120), F(40)), u"one");
    const int32_t second = MakeFrame(TRect(F(20), F(60), F(120), F(80)), u"two");
    CEditingOpenView view(contents, target);
    CSmallText* text = contents->GetSmallText(false);
    ASSERT_NE(text, nullptr);
    const TValue yes(kTypeBoolean, uintptr_t{1});
    const auto notice = [&](uint32_t addressData) {
        const TValue parameter(kTypeAddressPart, uintptr_t{addressData});
        return contents->SetProperty(kSmallTextSelectPart, &yes, &parameter);
    };
    const uint32_t firstData = text->GetAddrDataPart(PartOfFrame(first));
    const uint32_t secondData = text->GetAddrDataPart(PartOfFrame(second));
    ASSERT_NE(firstData, 0u);

    EXPECT_EQ(notice(kTextFrameOwnerMark | 0x7FFF), 0);
    EXPECT_EQ(contents->TextEditSession(), 0) << "no frame of that reference";

    EXPECT_EQ(notice(firstData), 0);
    const int32_t session = contents->TextEditSession();
    ASSERT_NE(session, 0);
    EXPECT_EQ(contents->GetRefObject(contents->TextEditReference()), first);
    ASSERT_NE(view.TextEditView(), nullptr);
    EXPECT_EQ(notice(firstData), 0);
    EXPECT_EQ(contents->TextEditSession(), session) << "the edit goes on as it was";

    EXPECT_EQ(notice(secondData), 0);
    EXPECT_NE(contents->TextEditSession(), 0);
    EXPECT_EQ(contents->GetRefObject(contents->TextEditReference()), second);
    view.EndTextEdit();

    // A list of address data: values of no frame are passed over, a reference to no frame
    // ends the list.
    const auto listNotice = [&](std::initializer_list<std::pair<uint32_t, uint32_t>> values) {
        TValueList list(static_cast<int>(values.size()), false);
        for (const auto& [type, payload] : values) {
            TValue element(type, uintptr_t{payload});
            list.AddElement(&element, true);
        }
        return contents->SetProperty(kSmallTextSelectPart, &yes, &list);
    };
    const uint32_t noFrame = kTextFrameOwnerMark | 0x7FFF;
    EXPECT_EQ(listNotice({{kTypeAddressPart, noFrame}, {kTypeAddressPart, secondData}}), 0);
    EXPECT_EQ(contents->TextEditSession(), 0) << "the list ended at the reference of no frame";
    EXPECT_EQ(listNotice({{kTypeInt32, 7}, {kTypeAddressPart, 3}, {kTypeAddressPart, firstData}}),
              0);
    EXPECT_EQ(contents->GetRefObject(contents->TextEditReference()), first);
    view.EndTextEdit();
    target->MakeEmpty(); // the selection goes before its view
}

// The small text asks the drawing for the name of a frame it holds the words of (a marker's
// place names it): a named frame answers its name, an unnamed one its number among the text
// objects; no other property is answered, nor a frame that is not there.
TEST_F(TextFrameEdit, TheSmallTextHearsAFramesNameOrItsNumberAmongTheTextObjects) {
    TEnglishProgramResources english;
    const int32_t first = MakeFrame(TRect(F(20), F(20), F(120), F(40)), u"one");
    const int32_t second = MakeFrame(TRect(F(20), F(60), F(120), F(80)), u"two");
    const int32_t third = MakeFrame(TRect(F(20), F(100), F(120), F(120)), u"six");
    {
        CDrawTool* tool = module->LookupTool(kCTextDToolClassTag, true);
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(second, &handle, &size, true);
        TempRef<CStr> given;
        given.Attach(new CStr("Title"));
        TValue name;
        name.Set(given.Get(), kTypeCStr);
        tool->SetObjProperty(contents, second, &handle, size, kPropObjName, &name, 0, 0);
        contents->ReleaseObjectData(second, &handle, true);
    }
    CSmallText* text = contents->GetSmallText(false);
    ASSERT_NE(text, nullptr);
    const auto nameOf = [&](uint32_t tag, uint32_t addressData) {
        const TValue parameter(kTypeAddressPart, uintptr_t{addressData});
        TValue out;
        EXPECT_EQ(contents->GetProperty(tag, &out, &parameter, false), 0);
        TempRef<CStr> said;
        if (out.Type() == kTypeCStr) said.Attach(out.AcquireStr());
        return said ? said->ToUTF16() : std::u16string(u"(none)");
    };
    const struct {
        uint32_t tag;
        uint32_t addressData;
        std::u16string name;
    } cases[] = {
        {kPropNameRangeText, text->GetAddrDataPart(PartOfFrame(first)), u"Text Frame 1"},
        {kPropNameRangeText, text->GetAddrDataPart(PartOfFrame(second)), u"Title"},
        {kPropNameRangeText, text->GetAddrDataPart(PartOfFrame(third)), u"Text Frame 3"},
        {kPropNameRangeText, kTextFrameOwnerMark | 0x7FFF, u"(none)"},
        {kPropObjName, text->GetAddrDataPart(PartOfFrame(third)), u"(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addressData);
        EXPECT_EQ(nameOf(c.tag, c.addressData), c.name);
    }
}

// Going to another frame ends the edit before, which deletes a frame left empty and so moves
// the frames behind it: the frame asked for is the one edited all the same.
TEST_F(TextFrameEdit, AFrameLeftEmptyGoesAndTheNextEditIsOfTheFrameAskedFor) {
    TFrontWindow front;
    const int32_t first = MakeFrame(TRect(F(20), F(20), F(120), F(40)), u"one");
    const int32_t second = MakeFrame(TRect(F(20), F(60), F(120), F(80)), u"two");
    const int32_t third = MakeFrame(TRect(F(20), F(100), F(120), F(120)), u"six");
    CEditingOpenView view(contents, target);
    CSmallText* text = contents->GetSmallText(false);
    ASSERT_NE(text, nullptr);
    const uint32_t firstPart = PartOfFrame(first), secondPart = PartOfFrame(second),
                   thirdPart = PartOfFrame(third);
    const TValue yes(kTypeBoolean, uintptr_t{1});
    const auto notice = [&](uint32_t part) {
        const TValue parameter(kTypeAddressPart, uintptr_t{text->GetAddrDataPart(part)});
        return contents->SetProperty(kSmallTextSelectPart, &yes, &parameter);
    };
    ASSERT_EQ(notice(firstPart), 0);
    ASSERT_NE(contents->TextEditSession(), 0);
    // The user takes every word of the first frame out.
    TTextElemRecord record;
    ASSERT_TRUE(text->Partitions()->GetTextElem(firstPart, &record));
    const TTextRange all = record.head.Range();
    text->ReplaceText(&all, nullptr, u"", 0, 0);
    const int32_t count = contents->Count();

    ASSERT_EQ(notice(secondPart), 0);
    EXPECT_EQ(contents->Count(), count - 1) << "the emptied frame went";
    ASSERT_NE(contents->TextEditSession(), 0);
    const int32_t edited = contents->GetRefObject(contents->TextEditReference());
    EXPECT_EQ(PartOfFrame(edited), secondPart) << "the reference held is the second frame's";
    view.EndTextEdit();
    // Ending that edit changed neither frame left.
    EXPECT_EQ(contents->Count(), count - 1);
    EXPECT_TRUE(text->PartExists(secondPart));
    EXPECT_TRUE(text->PartExists(thirdPart));
    EXPECT_EQ(PartOfFrame(edited + 1), thirdPart);
    target->MakeEmpty(); // the selection goes before its view
}

} // namespace
