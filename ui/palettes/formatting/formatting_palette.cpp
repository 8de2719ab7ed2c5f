#include "ui/palettes/formatting/formatting_palette.h"

#include "components/commands/action_command.h"
#include "components/commands/bool_prop_command.h"
#include "components/commands/enum_prop_command.h"
#include "components/commands/prop_command.h"
#include "components/styles/draw_styles.h"
#include "components/styles/gradient_fill.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/numeric/fixed_geometry.h"
#include "core/numeric/platform_wrappers.h"
#include "core/services/service_registry.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "runtime/application/actors/targeteer.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "text/style_records/style_bits.h"
#include "text/styles/char_style.h"
#include "text/editing/text_sel_list.h"
#include "text/styles/para_style.h"
#include "text/styles/replace_font_state.h"
#include "text/styles/std_style_commands.h"
#include "ui/menus/grid_view_mgr.h"
#include "ui/menus/menu_element.h"
#include "ui/menus/menu_item.h"
#include "ui/menus/sub_menu_item.h"
#include "ui/palettes/fonts/font_choices.h"
#include "ui/palettes/formatting/formatting_palette_controller.h"
#include "ui/palettes/formatting/docu_color_grid.h"
#include "ui/palettes/formatting/grid_sources.h"
#include "ui/palettes/formatting/grid_view.h"
#include "ui/palettes/formatting/palette_choice_command.h"
#include "ui/palettes/formatting/style_editors.h"
#include "ui/palettes/formatting/style_previews.h"
#include "ui/palettes/palette_content.h"
#include "ui/views/container.h"
#include "ui/views/view_iterator.h"
#include "ui/views/controls/controls.h"
#include "ui/views/controls/disclosure_control.h"
#include "ui/views/menu_interfaces.h"
#include "ui/views/windows/window.h"

#include <string>
#include <vector>

namespace {

// The palette's texts.
constexpr int16_t kStrListFormattingPalette = 790;
// The help texts of the palette's controls (each its hint, then its explanation): a control
// titled by an entry of the palette's texts has its help at the same entry, the pattern
// section's header and its Invert button theirs after them.
constexpr int16_t kStrListFormattingHelp = 3020;
constexpr int32_t kHelpPattern = 32;
constexpr int32_t kHelpInvert = 33;
constexpr int32_t kTextTitle = 1;
constexpr int32_t kTextCharacter = 2;
constexpr int32_t kTextParagraph = 3;
constexpr int32_t kTextTextColor = 4;
constexpr int32_t kTextFillColor = 5;
constexpr int32_t kTextLine = 6;
constexpr int32_t kTextBold = 7;
constexpr int32_t kTextItalic = 8;
constexpr int32_t kTextUnderline = 9;
constexpr int32_t kTextFont = 10;
constexpr int32_t kTextSize = 11;
constexpr int32_t kTextLeft = 12;
constexpr int32_t kTextCentre = 13;
constexpr int32_t kTextRight = 14;
constexpr int32_t kTextJustify = 15;
constexpr int32_t kTextWidth = 16;
constexpr int32_t kTextPoints = 17; // after a number of points
constexpr int32_t kTextMixed = 18;
constexpr int32_t kTextChosen = 19; // before a choice the selection has
constexpr int32_t kTextGradient = 20;
constexpr int32_t kTextGradientKind = 21;
constexpr int32_t kTextGradientNone = 22;
constexpr int32_t kTextGradientLinear = 23;
constexpr int32_t kTextGradientRadial = 24;
constexpr int32_t kTextGradientAngle = 25;
constexpr int32_t kTextGradientEnd = 26;
constexpr int32_t kTextOpacity = 27;
constexpr int32_t kTextDegrees = 28; // after a number of degrees
constexpr int32_t kTextPercent = 29; // after a percentage
constexpr int32_t kTextGradientEndOpacity = 30;
constexpr int32_t kTextTint = 31;
// The texts of the editors and previews.
constexpr int16_t kStrListPaletteEditors = 1120;
constexpr int32_t kTextPattern = 1;
constexpr int32_t kTextInvert = 2;
constexpr int32_t kTextSample = 3;

// The layout, in pixels.
constexpr int32_t kHeaderHeight = 20;
constexpr int32_t kButtonHeight = 24;
constexpr int32_t kRowGap = 4;
constexpr int32_t kInitialWidth = 264;
constexpr int32_t kInitialHeight = 500;
constexpr int32_t kInitialLeft = 740;
constexpr int32_t kInitialTop = 60;
constexpr int32_t kDashGridHeight = 110;
constexpr int32_t kDashEditorHeight = 40;
constexpr int32_t kLinePreviewHeight = 30;
constexpr int32_t kTextPreviewHeight = 40;
constexpr int32_t kPatternEditorSize = 96;
// A colour grid's height until the palette measures it.
constexpr int32_t kColorGridHeight = 40;

// The choices.
constexpr int32_t kFontSizes[] = {8, 9, 10, 11, 12, 14, 18, 24, 36, 48};
constexpr const char* kFontFamilies[] = {"Liberation Sans", "Liberation Serif", "Liberation Mono",
                                         "DejaVu Sans", "DejaVu Serif"};
// Line widths in quarter points.
constexpr int32_t kLineWidthQuarters[] = {1, 2, 4, 8, 16};
constexpr Fixed kQuarterPoint = 0x4000;
// Gradient angles in degrees, and fill opacities in per cent.
constexpr int32_t kGradientDegrees[] = {0, 45, 90, 135, 180, 225, 270, 315};
constexpr int32_t kDegreesPerTurn = 360;
constexpr int32_t kOpacityPercents[] = {100, 75, 50, 25, 10};
constexpr int32_t kPercentWhole = 100;
constexpr int32_t kAlignCodeLeft = 0x6C656674;   // "left"
constexpr int32_t kAlignCodeCentre = 0x63656E74; // "cent"
constexpr int32_t kAlignCodeRight = 0x72676874;  // "rght"

CWindow* sWindow = nullptr;      // not counted: the desktop holds it
CView* sPlacedContent = nullptr; // the content the palette service placed, not counted
CContainer* sContent = nullptr;  // not counted: the window holds it
CFormattingPaletteController* sController = nullptr; // not counted: the content view holds it
std::vector<CCommand*> sHeaderCommands;              // not counted: the headers hold them

CStr PaletteText(int32_t index) {
    CStr text;
    TStringList(kStrListFormattingPalette, nullptr).GetString(index, &text);
    return text;
}

CStr EditorText(int32_t index) {
    CStr text;
    TStringList(kStrListPaletteEditors, nullptr).GetString(index, &text);
    return text;
}

TRect Frame(int32_t left, int32_t top, int32_t width, int32_t height) {
    return TRect(IntToFixed(left), IntToFixed(top), IntToFixed(left + width),
                 IntToFixed(top + height));
}

void Report(CException* e) {
    if (gApplication && gApplication->MsgDispatcher())
        gApplication->MsgDispatcher()->PostException(e, nullptr);
    else
        e->Release();
}

// The selection's answer for a property (its first value when it gives several); empty when
// there is no selection or no answer. `mixed` tells whether the values differ.
TValue SelectionValue(uint32_t tag, bool* mixed = nullptr) {
    if (mixed) *mixed = false;
    TValue answer;
    CObject* selection = gModelessSelTargeteer.TargetObject();
    if (!selection) return answer;
    try {
        if (selection->GetProperty(tag, &answer, nullptr, false) < 0) return TValue();
    } catch (CException* e) {
        e->Release();
        return TValue();
    }
    if (answer.Kind() == kKindList && answer.Type() != kTypeRecord) {
        const auto* list =
            static_cast<const TValueList*>(static_cast<const TSimpleValue*>(&answer));
        if (mixed) *mixed = list->ElementCount() > 1;
        TempRef<TValue> first(list->ElementCount() > 0 ? list->NthElement(1) : nullptr);
        return first ? TValue(*first.Get()) : TValue();
    }
    if (answer.Type() == kTypeMixedValues && mixed) *mixed = true;
    return answer;
}

// The text a value gives of itself (a font family its name), empty when it gives none.
std::string NameOf(const TValue& value) {
    if (value.IsEmpty()) return {};
    try {
        if (value.Type() == kTypeInterface) {
            TempRef<IVLUnknown> family(value.AcquireInterface(IID_IVLUnknown));
            std::u16string name = FamilyName(family.Get());
            if (name.empty()) name = FontFamilyName(family.Get());
            return CStr(name.c_str()).ToUTF8();
        }
        TempRef<CStr> text(value.AcquireStr());
        return text ? text->ToUTF8() : std::string();
    } catch (CException* e) {
        e->Release();
        return {};
    }
}

// The property commands of the palette: aimed at the modeless selection, set through the
// document's undo.
// What a selection answers when asked only whether a property is available and it is.
constexpr int32_t kStatusAvailableWhenAsked = static_cast<int32_t>(0x8003C098);

// Which selections a palette command is offered for: the same colour property colours a text's
// characters and fills cells and drawing objects. A text colour is offered for a text and for
// the text part of any other selection (a sheet's cells, whose colour alone is their fill).
enum class TOffered { kAny, kTextOnly, kNotText, kTextPart };
// The part of a selection that means its text (as a command's target tag).
constexpr uint32_t kPartSelectionText = 0x57840;

class CPaletteCommand final : public CPropCommand {
public:
    // `provider` (taken over; may be null) offers the choices.
    CPaletteCommand(uint32_t tag, TListProvider* provider, TOffered offered_)
        : CPropCommand(kUIKindChoice, 0, &gModelessSelTargeteer, nullptr, tag, 0),
          offered(offered_) {
        if (!provider) return;
        provider->SetOwner(this);
        SetListProvider(provider);
    }
    int32_t Available(CObject* context) override {
        CObject* selection = gModelessSelTargeteer.TargetObject();
        const bool text = CObject::IsA(selection, kCTextSelListClassTag);
        if ((offered == TOffered::kTextOnly && !text) || (offered == TOffered::kNotText && text))
            return 0;
        AimAtPart();
        const int32_t available = CPropCommand::Available(context);
        if (available != 0 || !selection) return available;
        if (offered == TOffered::kNotText) {
            // What only a gradient has (its angle, its end) is greyed for a fill without one.
            if (IsGradientTag(PropertyTag())) return 0;
            // Cells without a fill of their own still take one: asked only whether it is
            // available, the selection says so. A drawing's objects answer no fill or dash of
            // their own through the selection, yet take one; they take a dash or a width when
            // they answer their line itself, which cells (that take no line) do not. (A text
            // is never asked: its selection is not offered these.)
            const int32_t status = AskOnly(selection, nullptr);
            if (status == kStatusAvailableWhenAsked) return 1;
            if (status != kStatusRefused) return 0;
            if (!IsLineTag(PropertyTag())) return 1;
            TValue line;
            try {
                return selection->GetProperty(kLinePropSelf, &line, nullptr, false) >= 0 ? 1 : 0;
            } catch (CException* e) {
                e->Release();
                return 0;
            }
        }
        if (offered == TOffered::kTextPart && !text) {
            // Cells whose text has no colour of its own still take one.
            const TValue part(kTypePartCode, kPartSelectionText);
            return AskOnly(selection, &part) == kStatusAvailableWhenAsked ? 1 : 0;
        }
        return available;
    }
    bool Setup(CObject* context, uint16_t flags) override {
        AimAtPart();
        return CPropCommand::Setup(context, flags);
    }
    int32_t Perform(CObject* context, const TValue* parameter, int16_t item,
                    uint16_t flags) override {
        AimAtPart();
        return CPropCommand::Perform(context, parameter, item, flags);
    }

private:
    // A text colour goes to a text's characters as they are, and to the text part of any other
    // selection: the part rides with the property to the selection.
    void AimAtPart() {
        if (offered != TOffered::kTextPart) return;
        const bool text = CObject::IsA(gModelessSelTargeteer.TargetObject(), kCTextSelListClassTag);
        target.targetTag = text ? 0 : kPartSelectionText;
    }
    static bool IsGradientTag(uint32_t tag) {
        return tag == kGradientPropAngle || tag == kFillPropSecondAlpha ||
               tag == kFillPropSecondColor;
    }
    static bool IsLineTag(uint32_t tag) {
        return tag == kLinePropSelf || tag == kLinePropDash || tag == kLinePropWidth;
    }
    int32_t AskOnly(CObject* selection, const TValue* part) {
        TValue probe;
        try {
            return selection->GetProperty(PropertyTag(), &probe, part, true);
        } catch (CException* e) {
            e->Release();
            return kStatusRefused;
        }
    }

    TOffered offered;
};

CPropCommand* MakeValueCommand(uint32_t tag) {
    return new CPaletteCommand(tag, nullptr, TOffered::kAny);
}

struct TChoice {
    CStr title;
    TValue value;
    bool marked = false; // shown with a check mark
};

// The font choice: the front document's families, a separator and all installed families, those
// the document uses checked.
std::vector<TChoice> FontChoices() {
    std::vector<TChoice> offered;
    for (const TFontChoice& font : FrontDocumentFontChoices()) {
        if (font.separator) {
            offered.push_back({CStr(), TValue(), false});
            continue;
        }
        TempRef<CStr> name(new CStr(font.family.c_str()));
        offered.push_back({*name.Get(), TValue(name.Get(), kTypeCStr), font.inUse});
    }
    return offered;
}

// The palette's buttons: a style bit switched on and off, one value sent, or a pop-up of
// choices. Each shows what the selection has: a chosen mark before a bit or value the
// selection carries, the selection's choice in a pop-up's title.
class CPaletteButton final : public CPushButton {
public:
    enum class TKind { kStyleBit, kValue, kPopup };

    CPaletteButton(CView* parent, const TRect& frame, const CStr& title_, CPropCommand* command,
                   TKind kind_)
        : CPushButton(nullptr, parent, &frame, 0, nullptr, 0, &title_, 0, 0, 0), title(title_),
          kind(kind_) {
        SetCommand(command);
    }
    void SetBit(uint32_t bit_) { bit = bit_; }
    void SetChoiceValue(const TValue& value_) { value = value_; }
    void AddChoice(const CStr& text, const TValue& choice) {
        choices.push_back({text, choice, false});
    }
    // The pop-up offers what `source` answers when it opens (an empty title a separator), and
    // its own choices when that is nothing.
    void SetChoiceSource(std::vector<TChoice> (*source)()) { choiceSource = source; }

    void Press(bool) override {
        auto* command = static_cast<CPropCommand*>(Command());
        if (!command) return;
        try {
            if (!command->Available(this)) {
                VHBeep();
                return;
            }
            switch (kind) {
            case TKind::kStyleBit: {
                const bool on =
                    (StyleBitsOnThroughout(SelectionValue(command->PropertyTag())) & bit) != 0;
                const TOnOffStyleBits pair{on ? 0u : bit, on ? bit : 0u};
                const TValue sent(kTypeOnOffStyleBits, &pair, int16_t{sizeof pair}, false);
                command->SendValue(this, &sent, true, false);
                break;
            }
            case TKind::kValue:
                command->SendValue(this, &value, true, false);
                break;
            case TKind::kPopup:
                ShowChoices(command);
                break;
            }
        } catch (CException* e) {
            Report(e);
        }
    }

    void Setup(uint16_t flags) override {
        CPushButton::Setup(flags);
        auto* command = static_cast<CPropCommand*>(Command());
        if (!command) return;
        bool mixed = false;
        const TValue now = SelectionValue(command->PropertyTag(), &mixed);
        CStr shown;
        switch (kind) {
        case TKind::kStyleBit:
            // Checked when every character has the bit: a caret's typing style answers relative
            // to its base style, a range over runs that differ has the bit on and off.
            if (!now.IsEmpty() && (StyleBitsOnThroughout(now) & bit))
                shown.Concat(PaletteText(kTextChosen));
            shown.Concat(title);
            break;
        case TKind::kValue:
            if (!now.IsEmpty() && !mixed && now.Equal(value))
                shown.Concat(PaletteText(kTextChosen));
            shown.Concat(title);
            break;
        case TKind::kPopup: {
            shown.Concat(title);
            const CStr* choice = nullptr;
            for (const TChoice& c : choices)
                if (!now.IsEmpty() && now.Equal(c.value)) choice = &c.title;
            // A value that names itself (a font) matches the choice of its name.
            const std::string named = NameOf(now);
            for (const TChoice& c : choices)
                if (!choice && !named.empty() && c.title.ToUTF8() == named) choice = &c.title;
            if (mixed) {
                shown.Concat(": ");
                shown.Concat(PaletteText(kTextMixed));
            } else if (choice) {
                shown.Concat(": ");
                shown.Concat(*choice);
            } else if (now.Type() == kTypeInterface && !named.empty()) {
                // A font outside the offered families still shows by its name.
                shown.Concat(": ");
                shown.Concat(named.c_str());
            }
            break;
        }
        }
        if (shown.ToUTF8() != Title().ToUTF8()) SetTitle(shown);
    }

private:
    void ShowChoices(CPropCommand* command) {
        TempRef<Sorvex::ISorvexMenuService> menus(static_cast<Sorvex::ISorvexMenuService*>(
            AcquireSorvexMenuService(Sorvex::IID_ISorvexMenuService)));
        if (!menus) return;
        TempRef<Sorvex::ISorvexMenu> menu(static_cast<Sorvex::ISorvexMenu*>(
            menus->CreateMenu(Sorvex::kMenuKindContextual, Sorvex::IID_ISorvexMenu)));
        if (!menu) return;
        std::vector<TChoice> offered = choiceSource ? choiceSource() : std::vector<TChoice>();
        if (offered.empty()) offered = choices;
        for (const TChoice& c : offered) {
            if (c.title.ByteLength() == 0) {
                TempRef<Sorvex::ISorvexMenuElement> line(new TSeparatorElement);
                menu->InsertElementBefore(menu->Count() + 1, line.Get());
                continue;
            }
            TempRef<CStr> text(CStr::Create(c.title));
            TempRef<CPaletteChoiceCommand> choice(
                new CPaletteChoiceCommand(command, c.value, c.marked));
            TempRef<CCommandMenuItem> item(
                new CCommandMenuItem(choice.Get(), nullptr, text.Get(), 0));
            TempRef<Sorvex::ISorvexMenuElement> element(static_cast<Sorvex::ISorvexMenuElement*>(
                item->AcquireInterface(Sorvex::IID_ISorvexMenuElement)));
            if (element) menu->InsertElementBefore(menu->Count() + 1, element.Get());
        }
        TValue shown(static_cast<IVLUnknown*>(menu.Get()));
        TempRef<Sorvex::ISorvexStandaloneMenu> popup(AcquireContextualMenu(shown));
        if (popup) popup->PopUpTemporarily(this, 0, TPoint{0, Size().y}, 0);
    }

    CStr title;
    TKind kind;
    uint32_t bit = 0;
    TValue value;
    std::vector<TChoice> choices;
    std::vector<TChoice> (*choiceSource)() = nullptr;
};

// The control's help: its hint (the tool tip) and what context help explains.
void GiveHelp(CView* view, int32_t help) {
    TStrListRef ref;
    ref.listId = kStrListFormattingHelp;
    ref.index = static_cast<uint16_t>(help);
    CView::RegisterHelpTextRef(view, ref, nullptr);
}

CPaletteButton* AddButton(CView* parent, const TRect& frame, int32_t text, CPropCommand* command,
                          CPaletteButton::TKind kind) {
    auto* button = new CPaletteButton(parent, frame, PaletteText(text), command, kind);
    GiveHelp(button, text);
    button->Release(); // the parent holds it
    return button;
}

CStr PointsText(int32_t whole, int32_t quarters) {
    std::string number = std::to_string(whole);
    if (quarters) number += quarters == 2 ? ".5" : quarters == 1 ? ".25" : ".75";
    CStr text(number.c_str());
    text.Concat(PaletteText(kTextPoints));
    return text;
}

// A section's header: a disclosure control whose command switches the section's open state in
// the controller.
void AddHeader(uint32_t sectionTag, const CStr& title, int32_t width, int32_t help) {
    TempRef<CBoolPropCommand> command(
        new CBoolPropCommand(0, sController, 0, nullptr, sectionTag, nullptr, nullptr, nullptr, 0));
    const TRect frame = Frame(0, 0, width, kHeaderHeight);
    TempRef<CStr> text(CStr::Create(title));
    auto* header = new CDisclosureControl(nullptr, sContent, &frame, sectionTag, command.Get(), 0,
                                          nullptr, nullptr, text.Get(), 0, 0, 0, nullptr, 0);
    GiveHelp(header, help);
    header->Release(); // the content view holds it
    sHeaderCommands.push_back(command.Get());
}

CContainer* AddBox(int32_t width, int32_t height) {
    const TRect frame = Frame(0, 0, width, height);
    auto* box = new CContainer(nullptr, sContent, &frame, 0);
    box->Release(); // the content view holds it
    return box;
}

void AddGrid(CView* parent, const TRect& frame, uint32_t tag, CCommand* command) {
    auto* grid = new CGridView(nullptr, parent, &frame, tag, command, 0, 0);
    grid->Release(); // the parent holds it
    // The grid takes its source now, so that the palette can measure it.
    grid->DoSetup(0);
}

void BuildCharacterSection(int32_t width) {
    AddHeader(kSectionCharacter, PaletteText(kTextCharacter), width, kTextCharacter);
    CContainer* box = AddBox(width, 3 * kButtonHeight + 3 * kRowGap + kTextPreviewHeight);
    TempRef<CPropCommand> font(MakeValueCommand(kCharPropFont));
    CPaletteButton* fonts = AddButton(box, Frame(0, 0, width, kButtonHeight), kTextFont, font.Get(),
                                      CPaletteButton::TKind::kPopup);
    for (const char* family : kFontFamilies) {
        TempRef<CStr> name(new CStr(family));
        fonts->AddChoice(*name.Get(), TValue(name.Get(), kTypeCStr));
    }
    fonts->SetChoiceSource(&FontChoices);
    TempRef<CPropCommand> size(MakeValueCommand(kCharPropSize));
    CPaletteButton* sizes = AddButton(box, Frame(0, kButtonHeight + kRowGap, width, kButtonHeight),
                                      kTextSize, size.Get(), CPaletteButton::TKind::kPopup);
    for (int32_t points : kFontSizes)
        sizes->AddChoice(PointsText(points, 0),
                         TValue(kTypePoints, static_cast<uintptr_t>(IntToFixed(points))));
    TempRef<CPropCommand> bits(MakeValueCommand(kCharPropStyleBits));
    const struct {
        int32_t text;
        uint32_t bit;
    } styles[] = {
        {kTextBold, kStyleBold}, {kTextItalic, kStyleItalic}, {kTextUnderline, kStyleUnderline}};
    const int32_t third = width / 3;
    int32_t x = 0;
    for (const auto& s : styles) {
        CPaletteButton* button =
            AddButton(box, Frame(x, 2 * (kButtonHeight + kRowGap), third - kRowGap, kButtonHeight),
                      s.text, bits.Get(), CPaletteButton::TKind::kStyleBit);
        button->SetBit(s.bit);
        x += third;
    }
    // The selection's character style, shown in itself.
    TempRef<CCommand> follow(
        new CPaletteCommand(kCharPropStyleObject, nullptr, TOffered::kTextOnly));
    const CStr sample = EditorText(kTextSample);
    const TRect previewFrame = Frame(0, 3 * (kButtonHeight + kRowGap), width, kTextPreviewHeight);
    auto* preview = new CTextStyleView(nullptr, box, &previewFrame, kTextPreviewTag, nullptr,
                                       kCharPropStyleObject, follow.Get(), &sample);
    preview->Release(); // the box holds it
}

void BuildParagraphSection(int32_t width) {
    AddHeader(kSectionParagraph, PaletteText(kTextParagraph), width, kTextParagraph);
    CContainer* box = AddBox(width, kButtonHeight);
    TempRef<CPropCommand> alignment(MakeValueCommand(kParaPropAlignment));
    const struct {
        int32_t text;
        uint32_t code;
    } aligns[] = {{kTextLeft, kAlignCodeLeft},
                  {kTextCentre, kAlignCodeCentre},
                  {kTextRight, kAlignCodeRight},
                  {kTextJustify, kAlignCodeFull}};
    const int32_t quarter = width / 4;
    int32_t x = 0;
    for (const auto& a : aligns) {
        CPaletteButton* button = AddButton(box, Frame(x, 0, quarter - kRowGap, kButtonHeight),
                                           a.text, alignment.Get(), CPaletteButton::TKind::kValue);
        button->SetChoiceValue(TValue(kTypeEnumeration, static_cast<uintptr_t>(a.code)));
        x += quarter;
    }
}

void BuildLineSection(int32_t width) {
    AddHeader(kSectionLine, PaletteText(kTextLine), width, kTextLine);
    CContainer* box = AddBox(width, kLinePreviewHeight + kDashGridHeight + kDashEditorHeight +
                                        3 * kRowGap + kButtonHeight);
    // The selection's line style, as it draws.
    TempRef<CCommand> follow(new CPaletteCommand(kLinePropSelf, nullptr, TOffered::kNotText));
    const TRect previewFrame = Frame(0, 0, width, kLinePreviewHeight);
    auto* preview = new CDrawStyleView(nullptr, box, &previewFrame, kLinePreviewTag, nullptr,
                                       kLinePropSelf, follow.Get());
    preview->Release(); // the box holds it
    int32_t y = kLinePreviewHeight + kRowGap;
    TempRef<CCommand> dash(MakeDashCommand());
    AddGrid(box, Frame(0, y, width, kDashGridHeight), kDashGridTag, dash.Get());
    y += kDashGridHeight + kRowGap;
    // The dash itself, its segments dragged.
    TempRef<CCommand> dashEdit(new CPaletteCommand(kLinePropDash, nullptr, TOffered::kNotText));
    const TRect editorFrame = Frame(0, y, width, kDashEditorHeight);
    auto* editor = new CDashEditView(nullptr, box, &editorFrame, kDashEditorTag, dashEdit.Get());
    editor->Release(); // the box holds it
    y += kDashEditorHeight + kRowGap;
    TempRef<CPropCommand> lineWidth(
        new CPaletteCommand(kLinePropWidth, nullptr, TOffered::kNotText));
    CPaletteButton* widths = AddButton(box, Frame(0, y, width, kButtonHeight), kTextWidth,
                                       lineWidth.Get(), CPaletteButton::TKind::kPopup);
    for (int32_t quarters : kLineWidthQuarters)
        widths->AddChoice(PointsText(quarters / 4, quarters % 4),
                          TValue(kTypeLineWidth, static_cast<uintptr_t>(quarters * kQuarterPoint)));
}

// A button that inverts the pattern of the palette's pattern editor.
class CInvertPatternButton final : public CPushButton {
public:
    CInvertPatternButton(CView* parent, const TRect& frame, const CStr& title,
                         CPatEditView* editor_)
        : CPushButton(nullptr, parent, &frame, 0, nullptr, 0, &title, 0, 0, 0), editor(editor_) {}
    void Press(bool) override {
        try {
            if (editor->Invert(true) != 0) {
                VHBeep();
                return;
            }
            editor->Invert(false);
        } catch (CException* e) {
            Report(e);
        }
    }

private:
    CPatEditView* editor; // not counted: a sibling in the same box
};

// The fill pattern: the selection's fill as it draws, and its 8 x 8 pattern edited cell by
// cell.
void BuildPatternSection(int32_t width) {
    AddHeader(kSectionPattern, EditorText(kTextPattern), width, kHelpPattern);
    CContainer* box = AddBox(width, kLinePreviewHeight + kRowGap + kPatternEditorSize);
    TempRef<CCommand> follow(new CPaletteCommand(kFillPropSelf, nullptr, TOffered::kNotText));
    const TRect previewFrame = Frame(0, 0, width, kLinePreviewHeight);
    auto* preview = new CDrawStyleView(nullptr, box, &previewFrame, kFillPreviewTag, nullptr,
                                       kFillPropSelf, follow.Get());
    preview->Release(); // the box holds it
    const int32_t y = kLinePreviewHeight + kRowGap;
    TempRef<CCommand> pattern(
        new CPaletteCommand(kFillTriggerPattern, nullptr, TOffered::kNotText));
    const TRect editorFrame = Frame(0, y, kPatternEditorSize, kPatternEditorSize);
    auto* editor = new CPatEditView(nullptr, box, &editorFrame, kPatternEditorTag, pattern.Get());
    editor->Release(); // the box holds it
    const int32_t left = kPatternEditorSize + 2 * kRowGap;
    auto* invert = new CInvertPatternButton(box, Frame(left, y, width - left, kButtonHeight),
                                            EditorText(kTextInvert), editor);
    GiveHelp(invert, kHelpInvert);
    invert->Release(); // the box holds it
}

CStr NumberText(int32_t number, int32_t unitText) {
    CStr text(std::to_string(number).c_str());
    text.Concat(PaletteText(unitText));
    return text;
}

// A pop-up of percentages, from the whole down, for the fill's own alpha or its gradient's end,
// or the tint of the fill's colour.
void AddPercentChoices(CView* box, const TRect& frame, int32_t text, uint32_t tag) {
    TempRef<CPropCommand> alpha(MakeFillPropCommand(tag));
    CPaletteButton* alphas =
        AddButton(box, frame, text, alpha.Get(), CPaletteButton::TKind::kPopup);
    for (int32_t percent : kOpacityPercents)
        alphas->AddChoice(
            NumberText(percent, kTextPercent),
            TValue(kTypePercent, static_cast<uintptr_t>(percent * kFillFull / kPercentWhole)));
}

// The fill's gradient: none (a plain fill again), linear along an angle or radial; the angle
// of a linear one, and the opacity of its end.
void BuildGradientSection(int32_t width) {
    AddHeader(kSectionGradient, PaletteText(kTextGradient), width, kTextGradient);
    CContainer* box = AddBox(width, 3 * kButtonHeight + 2 * kRowGap);
    TempRef<CPropCommand> kind(MakeFillPropCommand(kGradientPropKind));
    CPaletteButton* kinds = AddButton(box, Frame(0, 0, width, kButtonHeight), kTextGradientKind,
                                      kind.Get(), CPaletteButton::TKind::kPopup);
    const struct {
        int32_t text;
        uint32_t code;
    } codes[] = {{kTextGradientNone, kCodeNoGradient},
                 {kTextGradientLinear, kCodeGradientLinear},
                 {kTextGradientRadial, kCodeGradientRadial}};
    for (const auto& c : codes)
        kinds->AddChoice(PaletteText(c.text),
                         TValue(kTypeEnumeration, static_cast<uintptr_t>(c.code)));
    TempRef<CPropCommand> angle(MakeFillPropCommand(kGradientPropAngle));
    CPaletteButton* angles =
        AddButton(box, Frame(0, kButtonHeight + kRowGap, width, kButtonHeight), kTextGradientAngle,
                  angle.Get(), CPaletteButton::TKind::kPopup);
    for (int32_t degrees : kGradientDegrees)
        angles->AddChoice(
            NumberText(degrees, kTextDegrees),
            TValue(kTypeGradientAngle,
                   static_cast<uintptr_t>(degrees * kGradientTurn / kDegreesPerTurn)));
    AddPercentChoices(box, Frame(0, 2 * (kButtonHeight + kRowGap), width, kButtonHeight),
                      kTextGradientEndOpacity, kFillPropSecondAlpha);
}

// The tint of the fill's colour: the whole colour, or lighter (a spot colour prints screened on
// its plate).
void BuildTintSection(int32_t width) {
    AddHeader(kSectionTint, PaletteText(kTextTint), width, kTextTint);
    CContainer* box = AddBox(width, kButtonHeight);
    AddPercentChoices(box, Frame(0, 0, width, kButtonHeight), kTextTint, kFillPropTint);
}

// The fill's opacity (of a gradient, its start).
void BuildOpacitySection(int32_t width) {
    AddHeader(kSectionOpacity, PaletteText(kTextOpacity), width, kTextOpacity);
    CContainer* box = AddBox(width, kButtonHeight);
    AddPercentChoices(box, Frame(0, 0, width, kButtonHeight), kTextOpacity, kFillPropAlpha);
}

void Forget() {
    sPlacedContent = nullptr;
    sHeaderCommands.clear();
    sController = nullptr;
    sWindow = nullptr;
    sContent = nullptr;
}

void OpenPaletteMessage(TMessage* message, uint32_t) {
    if (message->IsQuery()) return;
    OpenFormattingPalette();
}

TMsgReg sOpenPaletteDispatch(kMsgOpenFormattingPalette, &OpenPaletteMessage);

} // namespace

namespace {

CCommand* MakeGridCommand(uint32_t tag, Sorvex::ISorvexGridUI* grid, TOffered offered) {
    return new CPaletteCommand(tag, new TGridUIListProvider(grid, nullptr), offered);
}

// A colour of a fill or a text: the document's colours, then the fixed ones (the palette's own
// when none are given).
CCommand* MakeDocuColorCommand(uint32_t tag, TOffered offered,
                               Sorvex::ISorvexGridUI* given = nullptr) {
    TempRef<Sorvex::ISorvexGridUI> fixed(given ? given : AcquireColorGrid());
    if (given) given->AddRef();
    TempRef<TDocuColorGrid> colours(new TDocuColorGrid(fixed.Get()));
    return new CPaletteCommand(tag, new TDocuColorGridProvider(colours.Get()), offered);
}

} // namespace

CCommand* MakeTextColorCommand(Sorvex::ISorvexGridUI* grid) {
    return MakeDocuColorCommand(kFillPropColor, TOffered::kTextPart, grid);
}

CCommand* MakeFillColorCommand(Sorvex::ISorvexGridUI* grid) {
    if (grid) return MakeGridCommand(kFillPropColor, grid, TOffered::kNotText);
    return MakeDocuColorCommand(kFillPropColor, TOffered::kNotText);
}

CPropCommand* MakeFillPropCommand(uint32_t tag) {
    return new CPaletteCommand(tag, nullptr, TOffered::kNotText);
}

CCommand* MakeGradientEndColorCommand(Sorvex::ISorvexGridUI* grid) {
    if (grid) return MakeGridCommand(kFillPropSecondColor, grid, TOffered::kNotText);
    return MakeDocuColorCommand(kFillPropSecondColor, TOffered::kNotText);
}

CCommand* MakeDashCommand(Sorvex::ISorvexGridUI* grid) {
    if (grid) return MakeGridCommand(kLinePropDash, grid, TOffered::kNotText);
    const TResSpec spec{kStandardGridList, nullptr, nullptr};
    TempRef<Sorvex::ISorvexGridUI> dashes(new TDashGrid(&spec));
    return MakeGridCommand(kLinePropDash, dashes.Get(), TOffered::kNotText);
}

CWindow* FormattingPaletteWindow() {
    ITemplateWindows* windows = TemplateWindows();
    CObject* open = windows ? windows->FindWindow(kFormattingPaletteTemplate) : nullptr;
    return open && open == sWindow ? sWindow : nullptr;
}

CFormattingPaletteController* FormattingPaletteController() {
    return FormattingPaletteWindow() || sPlacedContent ? sController : nullptr;
}

namespace {

void BuildSections(int32_t width);

// Builds the palette's sections into a new content view of the width (its parent, when given,
// takes it in).
void BuildContent(CView* parent, int32_t width, int32_t height) {
    Forget();
    const TRect all = Frame(0, 0, width, height);
    sContent = new CContainer(nullptr, parent, &all, 0);
    try {
        BuildSections(width);
    } catch (...) {
        CView* made = sContent;
        Forget();
        made->Release(); // the creation reference
        throw;
    }
}

void BuildSections(int32_t width) {
    sController = new CFormattingPaletteController(sContent);
    sController->Release(); // the content view's chain holds it
    sController->SetRelayoutOnChange(true);
    const int32_t inner = width - 2 * static_cast<int32_t>(kPaletteSectionMargin);
    BuildCharacterSection(inner);
    BuildParagraphSection(inner);
    TempRef<CCommand> textColor(MakeTextColorCommand());
    AddHeader(kSectionTextColor, PaletteText(kTextTextColor), inner, kTextTextColor);
    AddGrid(sContent, Frame(0, 0, inner, kColorGridHeight), kTextColorGridTag, textColor.Get());
    TempRef<CCommand> fillColor(MakeFillColorCommand());
    AddHeader(kSectionFillColor, PaletteText(kTextFillColor), inner, kTextFillColor);
    AddGrid(sContent, Frame(0, 0, inner, kColorGridHeight), kFillColorGridTag, fillColor.Get());
    BuildTintSection(inner);
    BuildLineSection(inner);
    BuildPatternSection(inner);
    BuildGradientSection(inner);
    TempRef<CCommand> endColor(MakeGradientEndColorCommand());
    AddHeader(kSectionGradientEnd, PaletteText(kTextGradientEnd), inner, kTextGradientEnd);
    AddGrid(sContent, Frame(0, 0, inner, kColorGridHeight), kGradientEndGridTag, endColor.Get());
    BuildOpacitySection(inner);
}

// Shown, every control registers with its command, which then follows the selection.
void ContentShown() {
    sController->VisibilityWillChange(true);
    for (CCommand* command : sHeaderCommands)
        command->MarkStateDirty(true);
}

// The palette as the palette service floats and docks it.
CStr ServiceTitle() {
    return PaletteText(kTextTitle);
}

CView* ServiceMakeContent(int32_t width) {
    // One formatting palette at a time: a window opened before the service took over closes,
    // rather than staying open with a controller nothing knows of.
    if (CWindow* open = FormattingPaletteWindow()) {
        Forget();
        if (ITemplateWindows* windows = TemplateWindows()) windows->CloseWindow(open);
    }
    BuildContent(nullptr, width > 0 ? width : kInitialWidth, kInitialHeight);
    sPlacedContent = sContent;
    return sContent; // the creation reference is the caller's
}

void ServicePlaced(CView* content) {
    if (content != sPlacedContent || !sController) return;
    ContentShown();
    sController->Relayout();
}

void ServiceGone(CView* content) {
    if (content == sPlacedContent) Forget();
}

const bool sDescribed = [] {
    TPaletteDescription description;
    description.tag = kFormattingPaletteTemplate;
    // Its flags (dock site, docked, caption) and its place in the palette list come
    // from its palette resource, which the palette service reads; its size is its content's.
    description.left = kInitialLeft;
    description.top = kInitialTop;
    description.width = kInitialWidth;
    description.height = kInitialHeight;
    description.title = &ServiceTitle;
    description.makeContent = &ServiceMakeContent;
    description.placed = &ServicePlaced;
    description.gone = &ServiceGone;
    RegisterPaletteDescription(description);
    return true;
}();

} // namespace

void OpenFormattingPalette() {
    // The desktop's palette service floats or docks the palette where it was last.
    if (OpenPaletteOfTag(kFormattingPaletteTemplate)) return;
    ITemplateWindows* windows = TemplateWindows();
    if (!windows) return;
    if (CWindow* open = FormattingPaletteWindow()) {
        windows->SelectWindow(open);
        return;
    }
    Forget();
    TempRef<CObject> made(windows->CreateWindow(kFormattingPaletteTemplate, nullptr));
    if (!CObject::IsA(made.Get(), kCWindowClassTag)) return;
    CWindow* window = static_cast<CWindow*>(made.Get());
    try {
        window->SetTitle(PaletteText(kTextTitle));
        const int32_t width = window->Size().x > 0 ? window->Size().x >> 16 : kInitialWidth;
        const int32_t height = window->Size().y >> 16;
        BuildContent(window, width, height);
        sContent->Release(); // the window holds it
        sWindow = window;
        ContentShown();
        windows->ShowWindow(sWindow);
        sController->Relayout();
    } catch (...) {
        Forget();
        windows->CloseWindow(window);
        throw;
    }
}
