#include "ui/palettes/symbols/symbol_palette.h"

#include "components/commands/action_command.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/numeric/platform_wrappers.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/services/service_registry.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/palettes/symbols/character_panel_control.h"
#include "ui/palettes/symbols/favorite_char_control.h"
#include "ui/palettes/symbols/symbol_glyphs.h"
#include "ui/palettes/symbols/symbol_preview_view.h"
#include "ui/palettes/symbols/symbol_select_view.h"
#include "ui/scrolling/scrollbar.h"
#include "ui/menus/menu_element.h"
#include "ui/menus/menu_item.h"
#include "ui/palettes/palette_content.h"
#include "ui/views/container.h"
#include "ui/views/controls/controls.h"
#include "ui/views/menu_interfaces.h"
#include "ui/views/windows/window.h"

#include <vector>

namespace {

// The palette's texts.
constexpr int16_t kStrListSymbolPalette = 916;
constexpr int32_t kTextShowBlocks = 1;
constexpr int32_t kTextShowFont = 2;
constexpr int32_t kTextAddFavorite = 3;
constexpr int32_t kTextFavorites = 4;
constexpr int32_t kTextPreviousBlock = 5;
constexpr int32_t kTextNextBlock = 6;
constexpr int32_t kTextUseFont = 7;
constexpr int32_t kTextUseInterfaceFont = 8;
constexpr int32_t kTextDeleteFavorite = 9;
// The texts of the favourites' shortcuts.
constexpr int16_t kStrListFavoriteShortcuts = 1341;
constexpr int32_t kTextAssignShortcut = 1;
constexpr int32_t kTextRemoveShortcut = 2;
constexpr int32_t kTextShortcutOf = 3;
constexpr int32_t kTextNoShortcut = 4;

// The layout, in pixels.
constexpr int32_t kMargin = 8;
constexpr int32_t kColumns = 16;
constexpr int32_t kCellWidth = 24;
constexpr int32_t kGridRows = 12;
constexpr int32_t kCellHeight = 21;
constexpr int32_t kTopRowHeight = 24;
constexpr int32_t kModeButtonWidth = 120;
constexpr int32_t kStepButtonWidth = 28;
constexpr int32_t kBlockLabelWidth = 176;
constexpr int32_t kSideWidth = 200;
constexpr int32_t kDescriptionLines = 5;
constexpr int32_t kDescriptionLineHeight = 16;
constexpr int32_t kLabelHeight = 18;
constexpr int32_t kButtonHeight = 24;
constexpr int32_t kTextStyleSmall = 1;
constexpr int16_t kJustifyLeft = 0;
constexpr char16_t kLineBreak = 0x0D;

constexpr int32_t kGridLeft = kMargin;
constexpr int32_t kGridTop = kMargin + kTopRowHeight + kMargin;
constexpr int32_t kGridWidth = kColumns * kCellWidth;
constexpr int32_t kGridHeight = kGridRows * kCellHeight + 1;
constexpr int32_t kScrollbarWidth = 16;
constexpr int32_t kSideLeft = kGridLeft + kGridWidth + kScrollbarWidth + kMargin;
constexpr int32_t kFavoritesLabelTop = kGridTop + kGridHeight + kMargin;
constexpr int32_t kFavoritesTop = kFavoritesLabelTop + kLabelHeight;
constexpr int32_t kShortcutRowTop = kFavoritesTop + kCellHeight + 1 + kMargin;
constexpr int32_t kShortcutButtonWidth = 114;

// The palette as the palette service floats and docks it: where its window first stands and
// its size (those of its window template), its title (string 71 of list 71, as its template
// names it), and its default dock site, the bottom bar, where its wide grid fits.
constexpr int32_t kPaletteLeft = 200;
constexpr int32_t kPaletteTop = 120;
constexpr int32_t kPaletteWidth = 624;
constexpr int32_t kPaletteHeight = 384;
constexpr int32_t kStrPaletteTitle = 71;

enum class TPaletteAction {
    kToggleMode,
    kPreviousBlock,
    kNextBlock,
    kChooseBlock,
    kAddFavorite,
    kDeleteFavorite,
    kToggleFont,
    kAssignShortcut,
    kRemoveShortcut
};

// The view that holds the palette's views: its own window, or the content view that the palette
// service floats and docks.
CView* sHost = nullptr;                   // not counted: the desktop or the service holds it
CWindow* sWindow = nullptr;               // not counted: the palette's own window, or null
CCharacterPanelControl* sPanel = nullptr; // not counted: the palette's views hold it
CSymbolSelectView* sGrid = nullptr;       // not counted: the window holds it
CScrollbar* sScrollbar = nullptr;         // not counted
CSymbolSelectView* sFavorites = nullptr;  // not counted
CPushButton* sBlockLabel = nullptr;       // not counted: the block popup's button
CPushButton* sModeButton = nullptr;       // not counted
CPushButton* sFontButton = nullptr;       // not counted
std::vector<CStaticText*> sDescription;   // not counted
CStaticText* sShortcutLabel = nullptr;    // not counted
bool sDocked = false;                     // the content stands in a bar of the frame

CStr PaletteText(int32_t index) {
    CStr text;
    TStringList(kStrListSymbolPalette, nullptr).GetString(index, &text);
    return text;
}

CStr ShortcutButtonText(int32_t index) {
    CStr text;
    TStringList(kStrListFavoriteShortcuts, nullptr).GetString(index, &text);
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

// The chosen favourite: the one the favourites' row shows selected.
uint16_t ChosenFavorite() {
    return sFavorites && sFavorites->SelectedRow() ? sFavorites->SelectedChar() : kNoSymbol;
}

// The chosen favourite's shortcut, or that it has none.
void ShowShortcut() {
    if (!sShortcutLabel || !sPanel) return;
    CFavoriteCharControl* favorites = sPanel->Favorites();
    const int32_t index = favorites ? favorites->IndexOf(ChosenFavorite()) : -1;
    CStr text;
    TFavoriteShortcut keys;
    if (index >= 0 && favorites->ShortcutOf(index, &keys)) {
        TStringList(kStrListFavoriteShortcuts, nullptr).GetString(kTextShortcutOf, &text);
        const CStr name(CFavoriteCharControl::ShortcutText(keys).c_str());
        text.ReplaceParam(&name, 0);
    } else if (index >= 0) {
        TStringList(kStrListFavoriteShortcuts, nullptr).GetString(kTextNoShortcut, &text);
    }
    sShortcutLabel->SetText(text);
}

void ShowFavorites() {
    if (!sFavorites || !sPanel) return;
    std::vector<uint16_t> characters;
    if (CFavoriteCharControl* favorites = sPanel->Favorites())
        for (const TFavoriteChar& f : favorites->Favorites())
            characters.push_back(static_cast<uint16_t>(f.text[0]));
    sFavorites->TakeCharacters(std::move(characters));
    ShowShortcut();
}

// The palette's texts follow the panel: the block of the selection and the description.
void PanelChanged() {
    if (!sPanel || !sHost) return;
    if (sBlockLabel) {
        CStr name;
        if (sGrid && sGrid->BlockMode() && !sGrid->BlockNames().empty()) {
            const auto index = static_cast<size_t>(sGrid->SelectedBlock() - 1);
            if (index < sGrid->BlockNames().size()) name = CStr(sGrid->BlockNames()[index].c_str());
        }
        sBlockLabel->SetTitle(name);
    }
    const std::u16string description = sPanel->Description();
    size_t start = 0;
    for (CStaticText* line : sDescription) {
        const size_t end = std::min(description.find(kLineBreak, start), description.size());
        const std::u16string text =
            start < description.size() ? description.substr(start, end - start) : u"";
        line->SetText(CStr(text.c_str()));
        start = end < description.size() ? end + 1 : description.size();
    }
    ShowShortcut();
}

CSymbolSelectView* MakeGrid(bool blockMode) {
    const TRect frame = Frame(kGridLeft, kGridTop, kGridWidth, kGridHeight);
    auto* grid = new CSymbolSelectView(nullptr, sHost, &frame, sPanel, kSymbolGridViewTag, kColumns,
                                       blockMode ? kSymbolViewBlockMode : 0, 0);
    grid->Release(); // the window holds it
    grid->SetClosesItsWindow(!sDocked);
    sPanel->AttachSymbolView(grid);
    if (sScrollbar) sScrollbar->SetClient(grid);
    return grid;
}

void UpdateButtons() {
    if (sModeButton)
        sModeButton->SetTitle(
            PaletteText(sGrid && sGrid->BlockMode() ? kTextShowFont : kTextShowBlocks));
    if (sFontButton)
        sFontButton->SetTitle(PaletteText(
            sPanel && sPanel->UseSpecificFont() ? kTextUseInterfaceFont : kTextUseFont));
}

void Perform(TPaletteAction action) {
    if (!sPanel || !sHost) return;
    switch (action) {
    case TPaletteAction::kToggleMode: {
        const bool blocks = !(sGrid && sGrid->BlockMode());
        if (sGrid) {
            sPanel->AttachSymbolView(nullptr);
            CSymbolSelectView* old = sGrid;
            sGrid = nullptr;
            sHost->RemoveSubView(old, 0);
        }
        sGrid = MakeGrid(blocks);
        sGrid->InvalidateView(nullptr);
        break;
    }
    case TPaletteAction::kPreviousBlock:
    case TPaletteAction::kNextBlock:
        if (!sGrid || !sGrid->BlockMode()) {
            VHBeep();
            return;
        }
        sGrid->GoToBlock(sGrid->SelectedBlock() + (action == TPaletteAction::kNextBlock ? 1 : -1));
        break;
    case TPaletteAction::kChooseBlock:
        break;
    case TPaletteAction::kAddFavorite: {
        CFavoriteCharControl* favorites = sPanel->Favorites();
        if (!favorites || !favorites->AddFavorite(sPanel->CurrentChar())) {
            VHBeep();
            return;
        }
        ShowFavorites();
        break;
    }
    case TPaletteAction::kDeleteFavorite: {
        CFavoriteCharControl* favorites = sPanel->Favorites();
        const uint16_t chosen =
            sFavorites && sFavorites->SelectedRow() ? sFavorites->SelectedChar() : kNoSymbol;
        if (!favorites || !favorites->DeleteFavorite(chosen)) {
            VHBeep();
            return;
        }
        ShowFavorites();
        break;
    }
    case TPaletteAction::kToggleFont:
        sPanel->SetUseSpecificFont(!sPanel->UseSpecificFont());
        break;
    case TPaletteAction::kAssignShortcut:
    case TPaletteAction::kRemoveShortcut: {
        // The favourite commands of the panel, for the favourite chosen in the row.
        const uint16_t chosen = ChosenFavorite();
        CFavoriteCharControl* favorites = sPanel->Favorites();
        if (!favorites || favorites->IndexOf(chosen) < 0) {
            VHBeep();
            return;
        }
        sPanel->SetChosenFavorite(chosen);
        TMessage command(action == TPaletteAction::kAssignShortcut ? kMsgAssignFavoriteShortcut
                                                                   : kMsgRemoveFavoriteShortcut,
                         nullptr);
        const int32_t answer = sPanel->FavoriteCommand(&command);
        if (answer < 0) ThrowError(answer);
        ShowShortcut();
        break;
    }
    }
    UpdateButtons();
    PanelChanged();
}

// A block of the popup: choosing it shows the block in the grid.
class CSymbolBlockCommand final : public CActionCommand {
public:
    explicit CSymbolBlockCommand(int32_t block_)
        : CActionCommand(0, nullptr, 0, kMsgOpenSymbolPalette, nullptr, 0), block(block_) {}
    bool Setup(CObject*, uint16_t) override { return true; }
    int32_t Available(CObject*) override { return 1; }
    int32_t Perform(CObject*, const TValue*, int16_t, uint16_t) override {
        if (sGrid && sGrid->BlockMode()) sGrid->GoToBlock(block);
        PanelChanged();
        return 0;
    }

private:
    int32_t block;
};

// The popup of the blocks' names below the view.
void ShowBlockPopup(CView* below) {
    if (!sGrid || !sGrid->BlockMode() || sGrid->BlockNames().empty()) {
        VHBeep();
        return;
    }
    TempRef<Sorvex::ISorvexMenuService> menus(static_cast<Sorvex::ISorvexMenuService*>(
        AcquireSorvexMenuService(Sorvex::IID_ISorvexMenuService)));
    if (!menus) return;
    TempRef<Sorvex::ISorvexMenu> menu(static_cast<Sorvex::ISorvexMenu*>(
        menus->CreateMenu(Sorvex::kMenuKindContextual, Sorvex::IID_ISorvexMenu)));
    if (!menu) return;
    const std::vector<std::u16string>& names = sGrid->BlockNames();
    for (size_t i = 0; i < names.size(); ++i) {
        TempRef<CStr> text(new CStr(names[i].c_str()));
        TempRef<CSymbolBlockCommand> command(new CSymbolBlockCommand(static_cast<int32_t>(i + 1)));
        TempRef<CCommandMenuItem> item(new CCommandMenuItem(command.Get(), nullptr, text.Get(), 0));
        TempRef<Sorvex::ISorvexMenuElement> element(static_cast<Sorvex::ISorvexMenuElement*>(
            item->AcquireInterface(Sorvex::IID_ISorvexMenuElement)));
        if (element) menu->InsertElementBefore(menu->Count() + 1, element.Get());
    }
    TValue value(static_cast<IVLUnknown*>(menu.Get()));
    TempRef<Sorvex::ISorvexStandaloneMenu> shown(AcquireContextualMenu(value));
    if (shown) shown->PopUpTemporarily(below, 0, TPoint{0, below->Size().y}, 0);
}

class CSymbolPaletteButton final : public CPushButton {
public:
    CSymbolPaletteButton(CView* parent, const TRect& frame, const CStr& title,
                         TPaletteAction action_)
        : CPushButton(nullptr, parent, &frame, 0, nullptr, 0, &title, 0, 0, 0), action(action_) {}
    void Press(bool) override {
        try {
            if (action == TPaletteAction::kChooseBlock) {
                ShowBlockPopup(this);
                return;
            }
            Perform(action);
        } catch (CException* e) {
            Report(e);
        }
    }

private:
    TPaletteAction action;
};

CPushButton* AddButton(const TRect& frame, int32_t title, TPaletteAction action) {
    auto* button = new CSymbolPaletteButton(sHost, frame, PaletteText(title), action);
    button->Release(); // the window holds it
    return button;
}

CStaticText* AddText(const TRect& frame, const CStr& text) {
    auto* label =
        new CStaticText(nullptr, sHost, &frame, 0, &text, kTextStyleSmall, kJustifyLeft, 0, 0);
    label->Release(); // the window holds it
    return label;
}

void Forget() {
    sHost = nullptr;
    sDocked = false;
    sWindow = nullptr;
    sGrid = nullptr;
    sScrollbar = nullptr;
    sFavorites = nullptr;
    sBlockLabel = nullptr;
    sModeButton = nullptr;
    sFontButton = nullptr;
    sDescription.clear();
    sShortcutLabel = nullptr;
    sPanel = nullptr;
}

void OpenPaletteMessage(TMessage* message, uint32_t) {
    if (message->IsQuery()) return;
    OpenSymbolPalette();
}

TMsgReg sOpenPaletteDispatch(kMsgOpenSymbolPalette, &OpenPaletteMessage);

// Puts the palette's views into `host` (its window or the service's content view).
void BuildViews(CView* host) {
    Forget();
    sHost = host;
    try {
        TempRef<CCharacterPanelControl> panel(new CCharacterPanelControl);
        sPanel = panel.Get();
        sPanel->SetChangeHook(&PanelChanged);
        // The palette's views keep the panel; when the last goes, so does the panel.
        sPanel->SetGoneHook(&Forget);
        // The top row: the mode, the block chooser, the font switch.
        int32_t x = kMargin;
        sModeButton = AddButton(Frame(x, kMargin, kModeButtonWidth, kButtonHeight), kTextShowBlocks,
                                TPaletteAction::kToggleMode);
        x += kModeButtonWidth + kMargin;
        AddButton(Frame(x, kMargin, kStepButtonWidth, kButtonHeight), kTextPreviousBlock,
                  TPaletteAction::kPreviousBlock);
        x += kStepButtonWidth + kMargin / 2;
        sBlockLabel = AddButton(Frame(x, kMargin, kBlockLabelWidth, kButtonHeight), 0,
                                TPaletteAction::kChooseBlock);
        x += kBlockLabelWidth + kMargin / 2;
        AddButton(Frame(x, kMargin, kStepButtonWidth, kButtonHeight), kTextNextBlock,
                  TPaletteAction::kNextBlock);
        sFontButton = AddButton(Frame(kSideLeft, kMargin, kSideWidth, kButtonHeight),
                                kTextUseInterfaceFont, TPaletteAction::kToggleFont);
        try {
            const TRect barFrame =
                Frame(kGridLeft + kGridWidth, kGridTop, kScrollbarWidth, kGridHeight);
            sScrollbar = new CScrollbar(nullptr, sHost, &barFrame, 0, nullptr, kScrollAxisV, 0, 0);
            sScrollbar->Release(); // the window holds it
        } catch (CException* e) {
            // Without a native scroll bar the grid still scrolls by its selection and blocks.
            e->Release();
            sScrollbar = nullptr;
        }
        sGrid = MakeGrid(false);
        const TRect previewFrame =
            Frame(kSideLeft, kGridTop, kSymbolPreviewWidth, kSymbolPreviewHeight);
        (new CSymbolPreviewView(nullptr, sHost, &previewFrame, sPanel, 0, 0))->Release();
        int32_t y = kGridTop + kSymbolPreviewHeight + kMargin;
        for (int32_t i = 0; i < kDescriptionLines; ++i, y += kDescriptionLineHeight)
            sDescription.push_back(
                AddText(Frame(kSideLeft, y, kSideWidth, kDescriptionLineHeight), CStr()));
        AddText(Frame(kGridLeft, kFavoritesLabelTop, kGridWidth, kLabelHeight),
                PaletteText(kTextFavorites));
        const TRect favoritesFrame = Frame(kGridLeft, kFavoritesTop, kGridWidth, kCellHeight + 1);
        sFavorites = new CSymbolSelectView(nullptr, sHost, &favoritesFrame, nullptr,
                                           kSymbolFavoritesViewTag, kColumns, 0, 0);
        sFavorites->Release();
        sPanel->AttachFavoritesView(sFavorites);
        AddButton(Frame(kSideLeft, kFavoritesTop - 2, kSideWidth, kButtonHeight), kTextAddFavorite,
                  TPaletteAction::kAddFavorite);
        AddButton(Frame(kSideLeft, kFavoritesTop - 2 - kButtonHeight - kMargin / 2, kSideWidth,
                        kButtonHeight),
                  kTextDeleteFavorite, TPaletteAction::kDeleteFavorite);
        // The chosen favourite's shortcut and the buttons that give and take it.
        sShortcutLabel =
            AddText(Frame(kGridLeft, kShortcutRowTop + 4,
                          kGridWidth - 2 * (kShortcutButtonWidth + kMargin), kLabelHeight),
                    CStr());
        auto* assign = new CSymbolPaletteButton(
            sHost,
            Frame(kGridLeft + kGridWidth - 2 * kShortcutButtonWidth - kMargin, kShortcutRowTop,
                  kShortcutButtonWidth, kButtonHeight),
            ShortcutButtonText(kTextAssignShortcut), TPaletteAction::kAssignShortcut);
        assign->Release();
        auto* remove = new CSymbolPaletteButton(
            sHost,
            Frame(kGridLeft + kGridWidth - kShortcutButtonWidth, kShortcutRowTop,
                  kShortcutButtonWidth, kButtonHeight),
            ShortcutButtonText(kTextRemoveShortcut), TPaletteAction::kRemoveShortcut);
        remove->Release();
        ShowFavorites();
        UpdateButtons();
        PanelChanged();
    } catch (...) {
        if (sPanel) sPanel->SetGoneHook(nullptr);
        Forget();
        throw;
    }
}

// The palette as the palette service floats and docks it.
CView* ServiceMakeContent(int32_t) {
    const TRect all = Frame(0, 0, kPaletteWidth, kPaletteHeight);
    auto* content = new CContainer(nullptr, nullptr, &all, 0);
    try {
        BuildViews(content);
    } catch (...) {
        content->Release();
        throw;
    }
    return content; // the creation reference is the caller's
}

// A double click that types a character closes a floating palette (as the preferences ask),
// never the frame that holds a docked one.
void ServicePlaced(CView* content) {
    if (content != sHost) return;
    CView* super = content->SuperView();
    sDocked = super && !super->IsA(kCWindowClassTag);
    for (CSymbolSelectView* view : {sGrid, sFavorites})
        if (view) view->SetClosesItsWindow(!sDocked);
}

void ServiceGone(CView* content) {
    if (content != sHost) return;
    if (sPanel) sPanel->SetGoneHook(nullptr);
    Forget();
}

const bool sDescribed = [] {
    TPaletteDescription description;
    description.tag = kSymbolPaletteTemplate;
    // Its flags (dock site, docked, caption) and its place in the palette list come
    // from its palette resource, which the palette service reads; its size is its content's.
    description.left = kPaletteLeft;
    description.top = kPaletteTop;
    description.width = kPaletteWidth;
    description.height = kPaletteHeight;
    description.titleString = kStrPaletteTitle;
    description.makeContent = &ServiceMakeContent;
    description.placed = &ServicePlaced;
    description.gone = &ServiceGone;
    RegisterPaletteDescription(description);
    return true;
}();

} // namespace

CWindow* SymbolPaletteWindow() {
    ITemplateWindows* windows = TemplateWindows();
    CObject* open = windows ? windows->FindWindow(kSymbolPaletteTemplate) : nullptr;
    return open && open == sWindow ? sWindow : nullptr;
}

CCharacterPanelControl* SymbolPalettePanel() {
    if (sWindow) return SymbolPaletteWindow() ? sPanel : nullptr;
    return sHost ? sPanel : nullptr;
}

void OpenSymbolPalette() {
    // The desktop's palette service floats or docks the palette where it was last.
    if (OpenPaletteOfTag(kSymbolPaletteTemplate)) return;
    ITemplateWindows* windows = TemplateWindows();
    if (!windows) return;
    if (CWindow* open = SymbolPaletteWindow()) {
        windows->SelectWindow(open);
        return;
    }
    TempRef<CObject> made(windows->CreateWindow(kSymbolPaletteTemplate, nullptr));
    if (!CObject::IsA(made.Get(), kCWindowClassTag)) return;
    CWindow* window = static_cast<CWindow*>(made.Get());
    try {
        BuildViews(window);
        sWindow = window;
        windows->ShowWindow(sWindow);
    } catch (...) {
        windows->CloseWindow(window);
        throw;
    }
}
