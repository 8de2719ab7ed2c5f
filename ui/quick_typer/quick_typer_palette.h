// The quick typer's palette: a window that shows the AutoText list in two columns (key and
// text) whose cells are edited in place, with buttons that make a new entry above the selected
// one, delete the selected entry and insert its expansion into the text of the front document.
// An edit that breaks the list's rules is refused with its error, so that the list never holds
// a bad key or text. The Edit menu's AutoText List opens it.
#pragma once

#include "ui/views/view_behavior.h"

#include <cstdint>

class CActa;
class CWindow;

constexpr uint32_t kCQuickTyperControlClassTag = 0x127042;
// The message of the menu command that opens the palette.
constexpr uint32_t kMsgOpenQuickTyperPalette = 0x127064;
// The constructor of the palette's list (its tree list's root node).
constexpr uint32_t kQuickTyperListConstructor = 0x127016;
// The tree list's view tag in the palette's template.
constexpr uint32_t kQuickTyperListViewTag = 0x11A057;
// The palette's commands: a new entry, delete the selected one, insert its expansion.
constexpr uint32_t kMsgQTNewEntry = 0x127010;
constexpr uint32_t kMsgQTDeleteEntry = 0x127020;
constexpr uint32_t kMsgQTInsertExpansion = 0x71010;

// What the palette does for its window: the commands of its buttons over its list. A view
// behaviour of the palette's kind, held by the palette's buttons.
class CQuickTyperControl : public CViewBehavior {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CQuickTyperControl(CWindow* window, CActa* list);
    ~CQuickTyperControl() override;

    // The row of the single selected entry, 0 without one.
    int32_t SelectedRow() const;
    void SelectRow(int32_t row, bool edit);
    // A new empty entry above the selected one (at the end without one), its key in edit.
    void NewEntry();
    void DeleteEntry();
    // Posts the selected entry's expansion to the front document's selection and closes the
    // palette; the status of the attempt.
    int32_t InsertExpansion();
    // Carries out one of the three commands.
    void Perform(uint32_t command);

    CWindow* Window() const { return window; }

private:
    CWindow* window; // not counted: the window holds the buttons that hold this
    CActa* list;     // counted
};

// Opens the palette, or brings it to the front.
void OpenQuickTyperPalette();
// The palette's control while the palette is open, else null.
CQuickTyperControl* QuickTyperPalette();
