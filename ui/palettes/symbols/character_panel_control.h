// CCharacterPanelControl: the controller behind the symbol palette. It keeps the palette's
// state (the current character, the font, whether that font is used in block mode), answers
// what the grid, the preview and the palette's other controls read, follows the grid as the
// user moves through it, builds the description of the current character, keeps its settings
// from one run to the next and owns the favourite characters. One exists at a time.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>
#include <functional>
#include <string>

class CFavoriteCharControl;
class CSymbolSelectView;

constexpr uint32_t kCCharacterPanelControlClassTag = 0x123842;
// Properties of the panel besides those it shares with the grid.
constexpr uint32_t kPropSymbolDescription = 0x11A84A;
constexpr uint32_t kPropSymbolShowable = 0x11A89A;
constexpr uint32_t kPropSymbolPanelTitle = 0x12385A;
// The favourite commands: a shortcut asked for and given to the favourite, its shortcut taken
// away, the favourite deleted. The favourite is the one the message names (0x7D0F7, its text),
// else the one chosen in the palette.
constexpr uint32_t kMsgAssignFavoriteShortcut = 0x123810;
constexpr uint32_t kMsgRemoveFavoriteShortcut = 0x123820;
constexpr uint32_t kMsgDeleteFavorite = 0x123830;
constexpr uint32_t kElemFavoriteNamed = 0x7D0F7;
// The panel's texts: its titles (grid, favourites) and the description's parts.
constexpr int16_t kStrListSymbolPanel = 914;
constexpr int16_t kStrListSymbolDescription = 915;

class CCharacterPanelControl : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Takes the font of the text selection, then the settings kept from the last run.
    CCharacterPanelControl();
    // Saves the settings.
    ~CCharacterPanelControl() override;

    // The grid the panel follows (observed; null lets it go).
    void AttachSymbolView(CSymbolSelectView* view);
    CSymbolSelectView* SymbolView() const { return symbolView; }
    // The row of favourites, whose selection is the chosen favourite (observed; null lets go).
    void AttachFavoritesView(CSymbolSelectView* view);
    CFavoriteCharControl* Favorites() const { return favorites; }

    uint16_t CurrentChar() const { return current; }
    IVLUnknown* Font() const { return font; }
    bool UseSpecificFont() const { return useSpecificFont; }
    bool Alternate() const { return alternate; }
    bool BlockMode() const;
    // Whether the current character can be shown.
    bool Showable() const;
    // The description of the current character, its lines separated by carriage returns.
    std::u16string Description() const;
    void SetFont(IVLUnknown* newFont);
    void SetUseSpecificFont(bool use);

    // Told after every change the panel reports (the palette's texts follow it).
    void SetChangeHook(std::function<void()> hook) { changeHook = std::move(hook); }
    // Told when the panel goes (with the last view that shows it).
    void SetGoneHook(std::function<void()> hook) { goneHook = std::move(hook); }
    // Reports a change to the observers and the hook.
    void ReportChange();

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // A change of the grid: the character and the alternate flag are read again.
    int32_t ViewChanged(CObject* sender);

    // The favourite the palette's favourites show as chosen (0xFFFF: none).
    void SetChosenFavorite(uint16_t ch) { chosenFavorite = ch; }
    uint16_t ChosenFavorite() const { return chosenFavorite; }
    // The favourite commands; a query answers 0.
    int32_t FavoriteCommand(TMessage* message);

private:
    void LoadSettings();
    void SaveSettings();

    CSymbolSelectView* symbolView = nullptr;    // not counted; observed while attached
    CSymbolSelectView* favoritesView = nullptr; // zombie-held; observed while attached
    CFavoriteCharControl* favorites = nullptr;  // counted
    IVLUnknown* font = nullptr;                 // counted
    uint16_t current = 0xFFFF;
    uint16_t chosenFavorite = 0xFFFF;
    bool useSpecificFont = true;
    bool alternate = false;
    std::function<void()> changeHook;
    std::function<void()> goneHook;
};

// The keyboard code line part of a character: "0" and its code for codes 0 to 127 and 160 to 255,
// "0" and its windows-1252 byte for the other characters that have one from 128 to 159; empty
// otherwise.
std::u16string SymbolKeyboardCode(uint16_t ch);
