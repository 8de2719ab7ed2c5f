#include "desktop/windows/style_palette_window.h"

#include "components/commands/prop_command.h"
#include "components/styles/style_list.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/exception.h"
#include "core/kernel/identifier.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "desktop/drag_drop/dragger.h"
#include "desktop/windows/modal_window.h"
#include "desktop/windows/style_format_window.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/text_style_data.h"
#include "product/mivo_app.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/documents/mivo_document.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/text_sel_properties.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/std_style_commands.h"
#include "text/styles/text_styles.h"
#include "text/styles/ui_text_styles.h"
#include "ui/palettes/formatting/style_previews.h"
#include "ui/palettes/palette_content.h"
#include "ui/palettes/styles/style_edit_target.h"
#include "ui/palettes/styles/style_palette.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/views/container.h"
#include "ui/views/controls/controls.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/windows/window.h"

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The parts of the posed windows: the line above the list or the field, the name field, and
// the buttons, whose titles the program sets.
constexpr uint32_t kViewHint = 0x145D5C7;
constexpr uint32_t kViewNameField = 0x145D5D7;
constexpr uint32_t kButtonOK = 0x145D5B5;
constexpr uint32_t kButtonCancel = 0x145D5C5;
// The palette's views.
constexpr uint32_t kViewStyleList = 0x145D6D7;
// The class of the list, which takes drops of its own styles.
constexpr uint32_t kCStyleListViewClassTag = ClassId(12350);
constexpr uint32_t kViewStyleSample = 0x145D6E7;
// The texts of the palette.
constexpr int16_t kStylePaletteTexts = 2353;
constexpr int32_t kTextParagraphGroup = 1;
constexpr int32_t kTextCharacterGroup = 2;
constexpr int32_t kTextBasedOn = 3; // ^0 the style, ^1 its base
constexpr int32_t kTextAtSelectionMark = 4;
constexpr int32_t kTextApply = 5;
constexpr int32_t kTextBasedOnButton = 8;
constexpr int32_t kTextNoBase = 12;
constexpr int32_t kTextBasePrompt = 13; // ^0 the style
constexpr int32_t kTextOK = 14;
constexpr int32_t kTextCancel = 15;
constexpr int32_t kTextDelete = 17;
constexpr int32_t kTextBold = 18;
constexpr int32_t kTextItalic = 19;
constexpr int32_t kTextUnderline = 20;
constexpr int32_t kTextSmaller = 21;
constexpr int32_t kTextLarger = 22;
constexpr int32_t kTextNewParagraphAsk = 23;
constexpr int32_t kTextNewCharacterAsk = 24;
constexpr int32_t kTextRenameAsk = 25;
constexpr int32_t kTextNewNamePrompt = 26;
constexpr int32_t kTextRenamePrompt = 27; // ^0 the style
constexpr int32_t kTextChosenMark = 28;
constexpr int32_t kTextSample = 29;
constexpr int32_t kTextScrollUp = 30;
constexpr int32_t kTextScrollDown = 31;
constexpr int32_t kTextFormat = 32;
// The palette's title: string 90 of list 71.
constexpr int32_t kStrPaletteTitle = 90;
// Room before a style's name, so that the groups' titles stand out.
constexpr char16_t kIndent[] = u"      ";

// The layout, in pixels; the palette floats on the right at first and docks on the right.
constexpr int32_t kMargin = 8;
constexpr int32_t kWidth = 300;
constexpr int32_t kInner = kWidth - 2 * kMargin;
constexpr int32_t kRowHeight = 18;
constexpr int32_t kListRows = 13;
constexpr int32_t kScrollWidth = 22;
constexpr int32_t kListWidth = kInner - kScrollWidth - 4;
constexpr int32_t kListHeight = kListRows * kRowHeight;
constexpr int32_t kSampleTop = kMargin + kListHeight + kMargin;
constexpr int32_t kSampleHeight = 40;
constexpr int32_t kButtonHeight = 24;
constexpr int32_t kButtonGap = 4;
constexpr int32_t kButtonsTop = kSampleTop + kSampleHeight + kMargin;
constexpr int32_t kButtonRows = 6;
constexpr int32_t kHeight = kButtonsTop + kButtonRows * (kButtonHeight + kButtonGap) + kMargin;
constexpr int32_t kPaletteLeft = 900;
constexpr int32_t kPaletteTop = 120;
constexpr int32_t kListUIStyle = 1;
constexpr uint16_t kHiliteGrey = 0xD8D8;
// The sizes Smaller and Larger step through (points).
constexpr int32_t kSizes[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 32, 36, 48, 60, 72};
// The style-bit numbers of the buttons.
constexpr int16_t kBitBold = 0;
constexpr int16_t kBitItalic = 1;
constexpr int16_t kBitUnderline = 15;

std::u16string PaletteText(int32_t entry) {
    CStr text;
    ResGetString(entry, kStylePaletteTexts, nullptr, &text);
    return text.ToUTF16();
}

std::u16string WithParam(int32_t entry, int32_t n, const std::u16string& by) {
    CStr text;
    ResGetString(entry, kStylePaletteTexts, nullptr, &text);
    const CStr param(by.c_str());
    text.ReplaceParam(&param, n);
    return text.ToUTF16();
}

TRect Frame(int32_t left, int32_t top, int32_t width, int32_t height) {
    return TRect(IntToFixed(left), IntToFixed(top), IntToFixed(left + width),
                 IntToFixed(top + height));
}

// The text selection of the front document, or null.
CTextSelList* FrontTextSelection() {
    CObject* selection = gModelessSelTargeteer.TargetObject();
    if (!CObject::IsA(selection, kCTextSelListClassTag)) return nullptr;
    auto* text = static_cast<CTextSelList*>(selection);
    return TStylePalette::SheetOf(text) ? text : nullptr;
}

// The list's rows: the paragraph group's title, its styles, the character group's title and its
// styles; each row's style index (0 for a title).
struct TRows {
    std::vector<std::u16string> shown;
    std::vector<int32_t> styles;
};

TRows StyleRows(const TStylePalette& palette, const TStylesAtSelection& at) {
    TRows rows;
    const std::vector<TStylePaletteEntry> entries = palette.Entries();
    for (const bool paragraphs : {true, false}) {
        rows.shown.push_back(PaletteText(paragraphs ? kTextParagraphGroup : kTextCharacterGroup));
        rows.styles.push_back(0);
        for (const TStylePaletteEntry& entry : entries) {
            if (entry.paragraph != paragraphs) continue;
            const bool here = entry.index == (paragraphs ? at.paragraph : at.character);
            std::u16string row = here ? PaletteText(kTextAtSelectionMark) : kIndent;
            if (entry.base > 0) {
                CStr text;
                ResGetString(kTextBasedOn, kStylePaletteTexts, nullptr, &text);
                const CStr name(entry.name.c_str());
                const CStr base(palette.NameOf(entry.base).c_str());
                text.ReplaceParam(&name, 0);
                text.ReplaceParam(&base, 1);
                row += text.ToUTF16();
            } else {
                row += entry.name;
            }
            rows.shown.push_back(row);
            rows.styles.push_back(entry.index);
        }
    }
    return rows;
}

// Asks what the style is to be based on; false when the user cancelled.
bool AskBase(TStylePalette& palette, int32_t style, int32_t* base) {
    const bool paragraph = palette.IsParagraphStyle(style);
    std::vector<std::u16string> choices{PaletteText(kTextNoBase)};
    std::vector<int32_t> indexes{0};
    int32_t chosen = 1;
    for (const TStylePaletteEntry& entry : palette.Entries()) {
        if (entry.paragraph != paragraph || entry.index == style) continue;
        choices.push_back(entry.name);
        indexes.push_back(entry.index);
        if (entry.index == *base) chosen = static_cast<int32_t>(indexes.size());
    }
    const std::u16string prompt = WithParam(kTextBasePrompt, 0, palette.NameOf(style));
    const std::function<void(CWindow*)> prepare = [&](CWindow* window) {
        SetWindowPartTitle(window, kButtonOK, PaletteText(kTextOK));
        SetWindowPartTitle(window, kButtonCancel, PaletteText(kTextCancel));
        SetWindowPartText(window, kViewHint, prompt);
    };
    const int32_t answer =
        AskChoiceWithWindow(kStyleBaseWindow, nullptr, choices, &chosen, prepare);
    if (answer == kModalCancelAnswer || answer == 0 || chosen < 1 ||
        chosen > static_cast<int32_t>(indexes.size()))
        return false;
    *base = indexes[static_cast<size_t>(chosen - 1)];
    return true;
}

// Asks for a style's name (starting from `name`); false when the user cancelled.
bool AskName(const std::u16string& prompt, std::u16string* name) {
    TRecord record(0);
    PutRecordField(&record, kViewNameField, *name);
    const std::function<void(CWindow*)> prepare = [&](CWindow* window) {
        SetWindowPartTitle(window, kButtonOK, PaletteText(kTextOK));
        SetWindowPartTitle(window, kButtonCancel, PaletteText(kTextCancel));
        SetWindowPartText(window, kViewHint, prompt);
    };
    const int32_t answer =
        AskWithWindow(kStyleNameWindow, nullptr, nullptr, &record, nullptr, &prepare);
    if (answer == kModalCancelAnswer || answer == 0) return false;
    *name = RecordField(&record, kViewNameField);
    return true;
}

class CStyleListView;

// The list's command: aimed at the front window's selection, it tells the list whenever it
// sets itself up anew, which it does each time the selection changes (a caret move too).
class CSelectionFollowCommand final : public CPropCommand {
public:
    CSelectionFollowCommand()
        : CPropCommand(kUIKindChoice, 0, &gModelessSelTargeteer, nullptr, kCharPropStyleObject, 0) {
    }
    bool Setup(CObject* context, uint16_t flags) override {
        const bool enabled = CPropCommand::Setup(context, flags);
        StateChange(context);
        return enabled;
    }
};

// The palette's views while it is shown (not counted: the content holds them), and the chosen
// style as a target of the property buttons (counted).
CView* sContent = nullptr;
CStyleListView* sList = nullptr;
CTextStyleView* sSample = nullptr;
CStyleEditTarget* sTarget = nullptr;
std::vector<CControl*> sPropertyButtons;
// Every button of the palette (not counted): dimmed while no text's styles are shown.
std::vector<CControl*> sButtons;

void ShowChosen();
void AsOwnStep(const std::function<void()>& change);

// The list of the styles: follows the selection of the front window, marks the styles there,
// and shows the chosen style highlighted; a click chooses, a double click applies.
class CStyleListView final : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CStyleListView(CView* parent, const TRect& frame, CCommand* follow)
        : CControl(nullptr, nullptr, &frame, kViewStyleList, 0, nullptr, nullptr, 0, 0, 0) {
        SetStateA(kStateDrawsAfter, true);
        SetMouseMask(1); // it takes the clicks on its rows
        SetCommand(follow);
        parent->AddSubView(this, nullptr, 0);
    }

    void Setup(uint16_t flags) override {
        CControl::Setup(flags);
        Reread();
    }

    // The document whose styles the list shows: a style dragged from it belongs there.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        CMivoDocument* document =
            sTarget && sTarget->Sheet() ? sTarget->Sheet()->StyleDocument() : nullptr;
        if (tag != kPropDocumentObject || parameter || !document)
            return CControl::GetProperty(tag, out, parameter, flag);
        if (out) out->Set(document, kCMivoDocumentClassTag);
        return 0;
    }

    // Reads the front text's styles and what the selection has, and shows them.
    void Reread() {
        CTextSelList* selection = FrontTextSelection();
        CTextStyles* sheet = TStylePalette::SheetOf(selection);
        const TStylePalette palette(sheet);
        const TStylesAtSelection at =
            selection ? TStylePalette::StylesAt(selection) : TStylesAtSelection{};
        TRows now = StyleRows(palette, at);
        if (!sheet) now = TRows{};
        int32_t chosen = sTarget ? sTarget->Index() : 0;
        // Another document's sheet (or a style gone) starts from the paragraph style there.
        if (!sTarget || sTarget->Sheet() != sheet || !sTarget->Chosen()) chosen = at.paragraph;
        const bool same = now.shown == rows.shown && now.styles == rows.styles;
        rows = std::move(now);
        if (sTarget && (sTarget->Sheet() != sheet || sTarget->Index() != chosen)) {
            sTarget->Choose(sheet, chosen);
            ScrollTo(chosen);
        } else if (sTarget) {
            // The style may have changed meanwhile (an undo, a redo): its sample and buttons
            // show it as it is now.
            sTarget->Refresh();
        }
        if (!same) InvalidateView(nullptr);
        for (CControl* button : sButtons)
            button->SetAvailable(sheet ? 1 : 0);
        ShowChosen();
    }

    int32_t StyleOfRow(int32_t row) const {
        return row >= 0 && row < static_cast<int32_t>(rows.styles.size())
                   ? rows.styles[static_cast<size_t>(row)]
                   : 0;
    }

    void Scroll(int32_t by) {
        const int32_t most = std::max(0, static_cast<int32_t>(rows.shown.size()) - kListRows);
        const int32_t top = std::clamp(topRow + by, 0, most);
        if (top == topRow) return;
        topRow = top;
        InvalidateView(nullptr);
    }

    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t, int32_t, CMouseCommand*, TEventData* event) override {
        const int32_t row = topRow + (where.y >> 16) / kRowHeight;
        const int32_t style = StyleOfRow(row);
        if (style == 0 || !sTarget || !(button & (1 | kTrackLeftButton))) return 1;
        if (style != sTarget->Index()) {
            sTarget->Choose(sTarget->Sheet(), style);
            ShowChosen();
        }
        if (clicks >= 2) {
            ApplyChosen();
            return 1;
        }
        DragStyle(where, modifiers, event);
        return 1;
    }

    // Moved while the button is held, the press drags the chosen style: dropped on a text, a
    // paragraph style goes to the paragraph there and a character style to the word there, as
    // one step of Edit > Undo; a text of another document takes the style into its sheet first.
    void DragStyle(const TPoint& where, uint32_t modifiers, TEventData* event) {
        CStyle* style = sTarget ? sTarget->Chosen() : nullptr;
        if (!style) return;
        const uint32_t property =
            style->IsA(kCParaStyleClassTag) ? kPropApplyParaStyleTag : kPropApplyCharStyleTag;
        try {
            TempRef<CMouseTracker> tracker(new CMouseTracker(
                this, kTrackLeftButton, where, static_cast<uint8_t>(modifiers), 0, event));
            tracker->NoAutoScrolling();
            // The drag holds the value (counted) as long as it lasts: a token of the style's
            // sheet, so that a text of another document can take the style into its own.
            TempRef<TToken> value(new TToken);
            sTarget->Sheet()->MakeStyleToken(style->Index(), value.Get());
            tracker->DragProperty(property, value.Get(), nullptr, nullptr);
            for (;;) {
                const uint16_t changes = tracker->WaitForChange();
                if (changes & (kTrackReleased | kTrackReleasedForever | kTrackCancelled)) break;
            }
        } catch (CException* e) {
            // Without the platform's drag and drop the press only chooses.
            if (e->IsA(kCCancelExceptionClassTag)) throw;
            e->Release();
        }
    }

    // A style of the list dragged over a row: dropped there, it is based on that row's style,
    // and on its group's heading on none.
    bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) override {
        if (!CControl::DoHitTest(test, hit, goOn)) return false;
        if (test->message != kHitTestDrag) return true;
        auto* drag = dynamic_cast<IDropAcceptance*>(test->dragger);
        const int32_t onto = DropPlace(dynamic_cast<IDropTypes*>(test->dragger), test->point);
        if (!drag || onto < 0) return true;
        drag->AcceptProperty();
        drag->SetTargetDrop();
        const TValue place(kTypeIndex, static_cast<uintptr_t>(onto));
        drag->SetCurrentDropData(&place);
        test->dropHit = true;
        *hit = true;
        return true;
    }

    // The style a drag of the palette carries (a token of its sheet), or null.
    static CStyle* DraggedStyle(IDropTypes* types) {
        if (!types || (types->DropProperty() != kPropApplyParaStyleTag &&
                       types->DropProperty() != kPropApplyCharStyleTag))
            return nullptr;
        const TValue* value = types->DropPropertyValue();
        return TToken::IsToken(value) ? CStyleList::ResolveToken(value) : nullptr;
    }

    // The style the dragged style would be based on, dropped at the point (0: none); -1 where
    // it cannot go.
    int32_t DropPlace(IDropTypes* types, const TPoint& point) const {
        CStyle* dragged = DraggedStyle(types);
        if (!dragged || !sTarget || dragged->List() != sTarget->Sheet()) return -1;
        const int32_t row = topRow + (point.y >> 16) / kRowHeight;
        if (point.y < 0 || row >= static_cast<int32_t>(rows.styles.size())) return -1;
        // The paragraph styles' heading comes first.
        return TStylePalette(sTarget->Sheet())
            .DropBase(dragged, rows.styles[static_cast<size_t>(row)], row == 0);
    }

    // The token of a drop's place: this list with the place's value.
    int32_t HitTokenMsg(const TValue* hit, TToken* token) {
        if (!token) return 0;
        if (!hit || hit->Type() == 0) {
            *token = TToken();
            return 0;
        }
        TempRef<TValue> copy(new TValue(*hit));
        token->SetToken(this, copy.Get());
        return 0;
    }

    // The drop: the dragged style is based on the place's style, one undo step.
    int32_t TargetDropMsg(TMessage* message) {
        TempRef<TValue> target(message ? message->LookupElement(kElemDirectObject) : nullptr);
        TempRef<TValue> dragger(message ? message->LookupElement(kElemDropDragger) : nullptr);
        const TToken* place =
            target && TToken::IsToken(target.Get()) ? TToken::Verify(target.Get()) : nullptr;
        const TValue* part = place ? place->PartCode() : nullptr;
        CObject* drag = dragger ? dragger->ObjectPayload() : nullptr;
        CStyle* dragged = DraggedStyle(dynamic_cast<IDropTypes*>(drag));
        if (!part || !dragged || !sTarget || dragged->List() != sTarget->Sheet())
            return kStatusDropNotTaken;
        const auto onto = static_cast<int32_t>(part->payload);
        const int32_t style = dragged->Index();
        AsOwnStep([&] { TStylePalette(sTarget->Sheet()).Base(style, onto); });
        return 0;
    }

    void Draw(IFocus* focus, uint16_t pass) override {
        CControl::Draw(focus, pass);
        if (!focus || !(pass & kPassAfter)) return;
        const Fixed w = Size().x;
        const Fixed h = Size().y;
        Fill(focus, TRect(0, 0, w, h), kWhiteInk);
        RStyle style(RStyle(UITextStyle(kListUIStyle)), true);
        const int32_t chosen = sTarget ? sTarget->Index() : 0;
        for (int32_t i = 0; i < kListRows; ++i) {
            const auto row = static_cast<size_t>(topRow + i);
            if (row >= rows.shown.size()) break;
            const Fixed top = IntToFixed(i * kRowHeight);
            if (rows.styles[row] != 0 && rows.styles[row] == chosen)
                Fill(focus, TRect(0, top, w, top + IntToFixed(kRowHeight)),
                     RInk(TDirectColor(kColorRGB, kHiliteGrey, kHiliteGrey, 0xFFFF, 0)));
            const CStr text(rows.shown[row].c_str());
            const TPoint anchor{IntToFixed(4), top + IntToFixed(kRowHeight - 5)};
            RShape shape(&text, &anchor);
            shape.SetStyle(style.Record());
            shape.SetInk(kBlackInk.Record());
            focus->DrawShape(shape);
        }
        TRect frame(0, 0, w, h);
        RShape edge(kShapeRect, &frame, kShapeCopy);
        edge.SetFill(kFillOpenFrame);
        edge.SetInk(kBlackInk.Record());
        focus->DrawShape(edge);
    }

    void ScrollTo(int32_t style) {
        for (size_t i = 0; i < rows.styles.size(); ++i) {
            if (style <= 0 || rows.styles[i] != style) continue;
            const auto row = static_cast<int32_t>(i);
            if (row < topRow) Scroll(row - topRow);
            if (row >= topRow + kListRows) Scroll(row - topRow - kListRows + 1);
        }
        InvalidateView(nullptr);
    }

    static void ApplyChosen();

private:
    static void Fill(IFocus* focus, const TRect& rect, const RInk& ink) {
        TRect r = rect;
        RShape shape(kShapeRect, &r, kShapeCopy);
        shape.SetFill(kFillPaint);
        shape.SetInk(ink.Record());
        focus->DrawShape(shape);
    }

    TRows rows;
    int32_t topRow = 0;
};

TClass CStyleListView::sClass(kCStyleListViewClassTag, kCControlClassTag, 0,
                              &CStyleListView::RegisterClass);

uintptr_t StyleListHitToken(CObject* self, const TValue* hit, TToken* token) {
    return static_cast<uint32_t>(static_cast<CStyleListView*>(self)->HitTokenMsg(hit, token));
}

uintptr_t StyleListTargetDrop(CStyleListView* self, TMessage* message) {
    return static_cast<uint32_t>(self->TargetDropMsg(message));
}

void CStyleListView::RegisterClass() {
    RegisterHitTokenHandler(&sClass, &StyleListHitToken);
    RegisterMessageMethod(&sClass, kMsgTargetDrop, &StyleListTargetDrop);
}

// The chosen style changed: its sample and its property buttons show it.
void ShowChosen() {
    if (sSample) sSample->InvalidateView(nullptr);
    for (CControl* button : sPropertyButtons)
        if (CCommand* command = button->Command()) command->MarkStateDirty(true);
    if (sList) sList->InvalidateView(nullptr);
}

// After a change made in the palette: the palette shows the styles as they are now, and so
// does the front text's ruler (the paragraphs' settings may have changed with their style).
void ShowChange() {
    if (sTarget) sTarget->Refresh();
    if (sList) sList->Reread();
    ShowChosen();
    if (CTextSelList* selection = FrontTextSelection()) selection->UpdateTextRuler();
}

// Each change made in the palette is an undo step of its own; a refusal is told the user.
void AsOwnStep(const std::function<void()>& change) {
    try {
        TOwnUndoStep step;
        change();
    } catch (CException* e) {
        TellUser(e);
    }
    ShowChange();
}

void CStyleListView::ApplyChosen() {
    CTextSelList* selection = FrontTextSelection();
    if (!selection || !sTarget || !sTarget->Chosen() ||
        TStylePalette::SheetOf(selection) != sTarget->Sheet()) {
        VHBeep();
        return;
    }
    selection->AddRef();
    TempRef<CTextSelList> hold(selection);
    AsOwnStep([&] { TStylePalette(sTarget->Sheet()).Apply(selection, sTarget->Index()); });
}

enum class TAction {
    kApply,
    kNewParagraph,
    kNewCharacter,
    kBasedOn,
    kRename,
    kDelete,
    kSmaller,
    kLarger,
    kFormat,
    kScrollUp,
    kScrollDown
};

// The size one step below or above the chosen style's (empty at either end).
TValue SteppedSize(bool larger) {
    CCharStyle* chars = sTarget ? sTarget->Characters() : nullptr;
    if (!chars) return {};
    const int32_t points = (chars->GetSize() + 0x8000) >> 16;
    int32_t next = points;
    if (larger) {
        for (const int32_t s : kSizes)
            if (s > points) {
                next = s;
                break;
            }
    } else {
        for (const int32_t s : kSizes)
            if (s < points) next = s;
    }
    if (next == points) return {};
    return TValue(kTypePoints, static_cast<uintptr_t>(IntToFixed(next)));
}

void Perform(TAction action) {
    if (action == TAction::kScrollUp || action == TAction::kScrollDown) {
        if (sList) sList->Scroll(action == TAction::kScrollUp ? -kListRows / 2 : kListRows / 2);
        return;
    }
    if (action == TAction::kApply) {
        CStyleListView::ApplyChosen();
        return;
    }
    CTextStyles* sheet = sTarget ? sTarget->Sheet() : nullptr;
    const int32_t style = sTarget && sTarget->Chosen() ? sTarget->Index() : 0;
    TStylePalette palette(sheet);
    switch (action) {
    case TAction::kNewParagraph:
    case TAction::kNewCharacter: {
        CTextSelList* selection = FrontTextSelection();
        if (!selection || TStylePalette::SheetOf(selection) != sheet) break;
        const bool paragraph = action == TAction::kNewParagraph;
        std::u16string name;
        if (!AskName(PaletteText(kTextNewNamePrompt), &name)) return;
        selection = FrontTextSelection();
        if (!selection || TStylePalette::SheetOf(selection) != sheet) break;
        selection->AddRef();
        TempRef<CTextSelList> hold(selection);
        int32_t made = 0;
        AsOwnStep([&] {
            made = palette.Define(selection, name, paragraph);
            palette.Apply(selection, made);
        });
        if (made > 0 && sTarget) {
            sTarget->Choose(sheet, made);
            if (sList) sList->ScrollTo(made);
            ShowChosen();
        }
        return;
    }
    case TAction::kBasedOn:
        if (style == 0) break;
        {
            int32_t base = 0;
            for (const TStylePaletteEntry& entry : palette.Entries())
                if (entry.index == style) base = entry.base;
            if (AskBase(palette, style, &base)) AsOwnStep([&] { palette.Base(style, base); });
        }
        return;
    case TAction::kRename:
        if (style == 0) break;
        {
            std::u16string name = palette.NameOf(style);
            if (AskName(WithParam(kTextRenamePrompt, 0, name), &name))
                AsOwnStep([&] { palette.Rename(style, name); });
        }
        return;
    case TAction::kDelete:
        if (style == 0) break;
        AsOwnStep([&] { palette.Delete(style); });
        return;
    case TAction::kFormat:
        if (style == 0) break;
        // The window changes the style as one undo step of its own; the palette shows it after.
        AskStyleFormat(sheet, style, FrontTextSelection());
        ShowChange();
        return;
    case TAction::kSmaller:
    case TAction::kLarger: {
        if (style == 0) break;
        const TValue size = SteppedSize(action == TAction::kLarger);
        if (size.IsEmpty()) break;
        AsOwnStep([&] { sTarget->SetProperty(kCharPropSize, &size, nullptr); });
        return;
    }
    default:
        return;
    }
    VHBeep();
}

class CStylePaletteButton final : public CPushButton {
public:
    CStylePaletteButton(CView* parent, const TRect& frame, const CStr& title, TAction action_)
        : CPushButton(nullptr, parent, &frame, 0, nullptr, 0, &title, 0, 0, 0), action(action_) {}
    void Press(bool) override {
        try {
            Perform(action);
        } catch (CException* e) {
            TellUser(e);
        }
    }

private:
    TAction action;
};

// A style bit of the chosen style, switched on and off by the style-bit command aimed at it;
// checked while the style has the bit.
class CStyleBitButton final : public CPushButton {
public:
    CStyleBitButton(CView* parent, const TRect& frame, const std::u16string& title_,
                    CStdCharStylesCmd* command)
        : CPushButton(nullptr, parent, &frame, 0, nullptr, 0, nullptr, 0, 0, 0), title(title_) {
        SetCommand(command);
        Show();
    }
    void Press(bool) override {
        CCommand* command = Command();
        if (!command || !sTarget || !sTarget->Chosen()) {
            VHBeep();
            return;
        }
        AsOwnStep([&] { command->Perform(nullptr, nullptr, 0, 0); });
    }
    void Setup(uint16_t flags) override {
        CPushButton::Setup(flags);
        Show();
    }

private:
    void Show() {
        auto* command = static_cast<CStdCharStylesCmd*>(Command());
        std::u16string shown;
        if (command && sTarget && sTarget->Chosen()) {
            command->DoSetup(nullptr, 0);
            if (command->State() == kBoolOn) shown = PaletteText(kTextChosenMark);
        }
        shown += title;
        const CStr text(shown.c_str());
        if (text.ToUTF8() != Title().ToUTF8()) SetTitle(text);
    }

    std::u16string title;
};

void AddButton(int32_t column, int32_t row, int32_t columns, int32_t text, TAction action) {
    const int32_t width = (kInner - (columns - 1) * kButtonGap) / columns;
    const TRect frame =
        Frame(kMargin + column * (width + kButtonGap),
              kButtonsTop + row * (kButtonHeight + kButtonGap), width, kButtonHeight);
    const CStr title(PaletteText(text).c_str());
    auto* button = new CStylePaletteButton(sContent, frame, title, action);
    sButtons.push_back(button);
    button->Release(); // the content holds it
}

void AddBitButton(int32_t column, int16_t bit, int32_t text) {
    const int32_t width = (kInner - 2 * kButtonGap) / 3;
    const TRect frame =
        Frame(kMargin + column * (width + kButtonGap), kButtonsTop, width, kButtonHeight);
    TempRef<CStdCharStylesCmd> command(new CStdCharStylesCmd(0, sTarget, 0, nullptr, bit, 0));
    auto* button = new CStyleBitButton(sContent, frame, PaletteText(text), command.Get());
    sPropertyButtons.push_back(button);
    sButtons.push_back(button);
    button->Release(); // the content holds it
}

void Forget() {
    if (sTarget && sList) sTarget->RemoveObserver(sList);
    sContent = nullptr;
    sList = nullptr;
    sSample = nullptr;
    sPropertyButtons.clear();
    sButtons.clear();
    if (sTarget) sTarget->Release();
    sTarget = nullptr;
}

CView* MakeContent(int32_t) {
    Forget();
    const TRect all = Frame(0, 0, kWidth, kHeight);
    auto* content = new CContainer(nullptr, nullptr, &all, 0);
    sContent = content;
    try {
        sTarget = new CStyleEditTarget;
        // The list follows the selection of the front window through a command aimed at it.
        TempRef<CPropCommand> follow(new CSelectionFollowCommand);
        sList = new CStyleListView(content, Frame(kMargin, kMargin, kListWidth, kListHeight),
                                   follow.Get());
        // It also hears of the changes of the chosen style's sheet (an undo or a redo too).
        sTarget->AddObserver(sList);
        sList->Release(); // the content holds it
        const int32_t scrollLeft = kMargin + kListWidth + 4;
        const CStr up(PaletteText(kTextScrollUp).c_str());
        const CStr down(PaletteText(kTextScrollDown).c_str());
        for (const auto& [top, title, action] :
             {std::tuple{kMargin, &up, TAction::kScrollUp},
              std::tuple{kMargin + kListHeight - kButtonHeight, &down, TAction::kScrollDown}}) {
            auto* button = new CStylePaletteButton(
                content, Frame(scrollLeft, top, kScrollWidth, kButtonHeight), *title, action);
            sButtons.push_back(button);
            button->Release(); // the content holds it
        }
        const CStr sample(PaletteText(kTextSample).c_str());
        const TRect sampleFrame = Frame(kMargin, kSampleTop, kInner, kSampleHeight);
        sSample = new CTextStyleView(nullptr, content, &sampleFrame, kViewStyleSample, sTarget,
                                     kCharPropStyleObject, nullptr, &sample);
        sSample->Release(); // the content holds it
        AddBitButton(0, kBitBold, kTextBold);
        AddBitButton(1, kBitItalic, kTextItalic);
        AddBitButton(2, kBitUnderline, kTextUnderline);
        AddButton(0, 1, 3, kTextSmaller, TAction::kSmaller);
        AddButton(1, 1, 3, kTextLarger, TAction::kLarger);
        AddButton(2, 1, 3, kTextFormat, TAction::kFormat);
        AddButton(0, 2, 2, kTextApply, TAction::kApply);
        AddButton(1, 2, 2, kTextBasedOnButton, TAction::kBasedOn);
        AddButton(0, 3, 1, kTextNewParagraphAsk, TAction::kNewParagraph);
        AddButton(0, 4, 1, kTextNewCharacterAsk, TAction::kNewCharacter);
        AddButton(0, 5, 2, kTextRenameAsk, TAction::kRename);
        AddButton(1, 5, 2, kTextDelete, TAction::kDelete);
        sList->Reread();
    } catch (...) {
        Forget();
        content->Release();
        throw;
    }
    return content; // the creation reference is the caller's
}

void ServicePlaced(CView* content) {
    if (content != sContent || !sList) return;
    if (CCommand* follow = sList->Command()) follow->MarkStateDirty(true);
    sList->Reread();
}

void ServiceGone(CView* content) {
    if (content == sContent) Forget();
}

const bool sDescribed = [] {
    TPaletteDescription description;
    description.tag = kStylePaletteWindow;
    // Its flags (dock site, docked, caption) and its place in the palette list come
    // from its palette resource, which the palette service reads; its size is its content's.
    description.left = kPaletteLeft;
    description.top = kPaletteTop;
    description.width = kWidth;
    description.height = kHeight;
    description.titleString = kStrPaletteTitle;
    description.makeContent = &MakeContent;
    description.placed = &ServicePlaced;
    description.gone = &ServiceGone;
    RegisterPaletteDescription(description);
    return true;
}();

uintptr_t ShowStylePaletteMessage(CObject*, TMessage* message) {
    if (!FrontTextSelection()) return static_cast<uint32_t>(kStatusNotAvailable);
    if (!message || message->IsQuery()) return 0;
    // The palette service floats or docks the palette where it was last.
    if (!OpenPaletteOfTag(kStylePaletteWindow)) return static_cast<uint32_t>(kStatusNotAvailable);
    return 0;
}

} // namespace

void InstallStylePaletteWindow() {
    for (const uint32_t t : {kMsgShowStylePalette, kMsgShowStylePalette | kMsgQueryBit})
        CObject::RegisterMessageMethod(&CMivoApp::sClass, t, &ShowStylePaletteMessage);
}
