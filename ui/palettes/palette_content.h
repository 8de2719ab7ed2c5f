// The palettes whose content an area builds in code rather than from a view template: each
// such area describes its palette once (its tag, its flags, its default size, how its content
// is made and what it needs once it is shown), and the palette service of the desktop floats
// and docks them. The area opens its palette through the opener the service installs; without
// one (no desktop, as in tests) the area opens its own window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CStr;
class CView;

struct TPaletteDescription {
    uint32_t tag = 0;   // the palette's kind, also its window's tag and its key in the state
    uint16_t flags = 0; // as the palette service reads them (dock site, docked by default, ...)
    int16_t order = 0;  // its place in the palette list
    int32_t left = 0;   // where its floating window first stands (screen pixels)
    int32_t top = 0;
    int32_t width = 0; // the default size in pixels (0: none)
    int32_t height = 0;
    // The palette's title: the string of the palette-title list it names (0: none), else what
    // the function answers.
    int32_t titleString = 0;
    CStr (*title)() = nullptr;
    // A new content view for the palette (one reference for the caller), sized to `width`.
    CView* (*makeContent)(int32_t width) = nullptr;
    // The content was placed (in a floating window or a docking bar) and is shown: it lays its
    // controls out for its new size and lets them follow the selection.
    void (*placed)(CView* content) = nullptr;
    // The content is about to go (its window closes or it leaves a bar).
    void (*gone)(CView* content) = nullptr;
    // The user asks to close the palette (the close box of its window or of its docked
    // caption): false keeps it open, the content having told the user why. Null: it closes.
    bool (*mayClose)(CView* content) = nullptr;
};

// A palette's title in the user's language (empty without one).
CStr PaletteDescriptionTitle(const TPaletteDescription& description);

// A palette's content made from the window template of a palette that once had a window of its
// own: the views the template puts into its window, moved into a container of the window's size
// (one reference for the caller). The template's window itself is never shown.
CView* MakeContentFromWindowTemplate(uint32_t templateId);

// A palette did what it was opened for (an insert): its own window closes (one opened without
// the palette service), and so does the palette service's floating window; a docked palette
// stays in its bar. `host` is the palette's window or its content.
void CloseFinishedPalette(CView* host, uint32_t tag);

// Enters a palette (at load time, from a static of the area that builds it).
void RegisterPaletteDescription(const TPaletteDescription& description);
// Takes a palette's description out again (its area is going).
void UnregisterPaletteDescription(uint32_t tag);
const std::vector<TPaletteDescription>& PaletteDescriptions();
// The description of a tag, or null.
const TPaletteDescription* FindPaletteDescription(uint32_t tag);

// Opens the palette of a tag (floating or docked, as it was last); false when no opener is
// installed or it knows no such palette.
using TPaletteOpener = bool (*)(uint32_t tag);
// Installs the opener and answers the one installed before (null: none).
TPaletteOpener SetPaletteOpener(TPaletteOpener opener);
bool OpenPaletteOfTag(uint32_t tag);
// Gives the open palette of a tag the keyboard for one of its fields (the typing goes there)
// once the event being handled is over, so that what that event gives back to the window in
// front at its end (a menu's command) does not take the keys again; false when no giver is
// installed or the palette is not open.
using TPaletteKeyboardGiver = bool (*)(uint32_t tag, CView* field);
// Installs the giver and answers the one installed before (null: none).
TPaletteKeyboardGiver SetPaletteKeyboardGiver(TPaletteKeyboardGiver giver);
bool GivePaletteTheKeyboard(uint32_t tag, CView* field);

// The palette list of a menu: the listed palettes in list order, each with its title and
// whether it is open (floating or docked). The palette service installs the lister and the
// switch; without them (no desktop) the list is empty.
struct TPaletteListEntry {
    uint32_t tag = 0;
    std::u16string title;
    bool open = false;
};
using TPaletteLister = std::vector<TPaletteListEntry> (*)();
// Opens the palette of a tag when it is closed and closes it when it is open; false when no
// such palette is listed.
using TPaletteSwitch = bool (*)(uint32_t tag);
// Install the lister and the switch and answer the ones installed before (null: none).
TPaletteLister SetPaletteLister(TPaletteLister lister);
TPaletteSwitch SetPaletteSwitch(TPaletteSwitch toggle);
std::vector<TPaletteListEntry> ListedPalettes();
bool SwitchPaletteOfTag(uint32_t tag);
