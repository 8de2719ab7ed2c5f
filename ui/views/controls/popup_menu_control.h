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

private:
    void MakeImpl();

    IENumPopUpMenuImpl* impl = nullptr;
    std::vector<std::u16string> choices;
    int32_t chosen = 0;
};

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
    // The control text style in a floating palette; false when no window was there to say.
    bool StyleFrom(CView* window);

    IPopDownMenuImpl* impl = nullptr;
    IVLUnknown* titleGraphic = nullptr; // counted
    uint8_t styleFromWindow = 0;
};
