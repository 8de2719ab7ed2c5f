// The pop-up menu control: a field that shows one of a list of choices and opens the list when
// clicked, through the platform's pop-up menu (IENumPopUpMenuImpl). The choices are the entries
// of its command, or those of a string list its template names; the choice is its value (from
// 1), and choosing performs the command with it.
#pragma once

#include "ui/views/controls/controls.h"

#include <cstdint>
#include <string>
#include <vector>

class IENumPopUpMenuImpl;

constexpr uint32_t kCENumPopUpMenuClassTag = 0x1A3042;
// The template format: tag, frame, title (optional), the 'Str#' list of its choices (of the
// main program), the choice shown first.
constexpr uint32_t kFmtPopUpMenu = 0x1A3040;
constexpr uint32_t kElemPopUpChoices = 0x1A301A; // int16: the 'Str#' list
constexpr uint32_t kElemPopUpChosen = 0x1A302A;  // int16: the choice shown first (1 unless given)

class CENumPopUpMenu : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CENumPopUpMenu(const CObject* owner = nullptr);
    // From a command: the title given (an empty one counts as none), else the command's unless
    // control flag 0x2000 is set; the text style of a floating palette unless one is given; a
    // measure above 0 sets the width of the title beside the menu.
    CENumPopUpMenu(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
                   Fixed measure, CObject* command, uint32_t commandTag, CObject* target,
                   uintptr_t extra, CScript* script, const CStr* title, int16_t textStyle,
                   uint16_t controlFlags, uint16_t viewFlags, TMessage* message);
    ~CENumPopUpMenu() override;

    // The choices of a string list (its entries, in order; none for a list that is missing).
    void TakeChoices(int16_t listId);
    void SetChoices(std::vector<std::u16string> texts) { choices = std::move(texts); }
    // The command's entries when it lists some, else the choices given.
    std::vector<std::u16string> Choices();
    // The choice shown (from 1; 0 for none).
    int32_t Chosen();
    // The user chose entry n: kept, and the command performed with it. Outside the choices
    // nothing changes.
    void Choose(int32_t n);
    IENumPopUpMenuImpl* Impl() const { return impl; }

    void Setup(uint16_t flags) override;
    void SetCommand(CCommand* command) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    void HierachyChange(THierachyInfo* info, int32_t kind) override;
    // A change notice renews the list and the availability.
    int32_t ChangeNotice();
    bool StyleFromWindow() const { return styleFromWindow != 0; }

private:
    void MakeImpl(uintptr_t extra = 0);
    void TakeTitleFromCommand();

    IENumPopUpMenuImpl* impl = nullptr;
    std::vector<std::u16string> choices;
    int32_t chosen = 0;
    uint8_t styleFromWindow = 0;
};

// The window kind of the enumeration pop-up menus' dialogs that take the palette text style.
constexpr int8_t kPopUpPaletteLikeKind = 70;
// The constructors of the enumeration pop-up menu from a command: without the implementation
// extra, and the short form (owner, enclosing view, command, control flags, view flags).
constexpr uint32_t kENumPopUpNoExtraConstructor = 0x1B6042;
constexpr uint32_t kENumPopUpShortConstructor = 0x1A3016;
// Elements of the pop-up menu's construction message: the title's measure, the extra.
constexpr uint32_t kElemPopUpMeasure = 0x19581A;
constexpr uint32_t kElemPopUpExtra = 0x1A305A;

class IPopDownMenuImpl;

constexpr uint32_t kCPopDownMenuClassTag = 0x1AB042;
// Elements of the pop-down menu's construction message: the menu resource its implementation
// reads, the picture shown in place of the title.
constexpr uint32_t kElemPopDownMenuResource = 0x1AB01A;
constexpr uint32_t kElemPopDownTitlePicture = 0x7108A;
// Control flag: no title from the command.
constexpr uint16_t kControlNoCommandTitle = 0x2000;
// The view flag every menu control adds.
constexpr uint16_t kViewFlagMenuControl = 0x4000;
// The window kinds of the floating palettes, and the text style of controls in them.
constexpr int8_t kFirstPaletteKind = 101;
constexpr int8_t kLastPaletteKind = 120;
constexpr int16_t kPaletteControlTextStyle = 15;

// The pull-down menu control: a button with a title (or a picture) that opens a menu of its
// command's entries, and of a menu resource when its template names one.
class CPopDownMenu : public CControl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CPopDownMenu(const CObject* owner, CView* parent, const TRect* frame, uint32_t viewTag,
                 CObject* command, uint32_t commandTag, CObject* target, const CStr* title,
                 const TResSpec* menuResource, int16_t textStyle, const TResSpec* titlePicture,
                 uint16_t controlFlags, uint16_t viewFlags, TMessage* message);
    ~CPopDownMenu() override;

    // The picture shown in place of the title with a reference, or null.
    IVLUnknown* AcquireTitleGraphic();
    IPopDownMenuImpl* Impl() const { return impl; }
    bool StyleFromWindow() const { return styleFromWindow != 0; }

    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    void HierachyChange(THierachyInfo* info, int32_t kind) override;

private:
    void TakeTitleFromCommand();

    IPopDownMenuImpl* impl = nullptr;
    IVLUnknown* titleGraphic = nullptr; // counted
    uint8_t styleFromWindow = 0;
};

// A menu control in a floating palette (window kinds 101 to 120, and `alsoKind` when not 0)
// takes the palette's control text style; false when `window` is no window to say.
bool MenuControlStyleFromWindow(CControl* control, CView* window, int8_t alsoKind);
