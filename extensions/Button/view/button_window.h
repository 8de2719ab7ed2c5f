// The button's window: a user sets a button up in it — its kind, look, titles (one a line), the
// arrangement of radio items, the alignment, and the command or action formula that pressing
// runs, the formulas of its titles and of its being enabled, its value type and whether it fills
// its frame. A double click on a button, or the info-window command on a selected button, opens it;
// OK changes the button as one undo step.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CButtonContents;
class CButtonSelection;
class TValue;

// The key of the window's template in the resource dictionary: the button's class.
constexpr uint32_t kBtWindowTemplate = 0x1D4D042;
// The module's string list of the window: its title, labels, buttons and choices.
constexpr int16_t kBtWindowStrings = 2130;

// What the window shows and hands back: the codes of the kind, look and alignment, the
// arrangement's id, the titles with CR LF between them, the command name, the texts of the
// action, title and enabled formulas, the value type's code and whether the button fills its
// containers.
struct TButtonSetup {
    uint32_t kind = 0;
    uint32_t style = 0;
    int16_t layouter = 0;
    uint32_t alignment = 0;
    std::u16string titles;
    std::u16string command;
    std::u16string action;
    std::u16string titleFormula;
    std::u16string enabledFormula;
    uint32_t valueType = 0;
    bool fill = false;
};

// The button as the window shows it.
TButtonSetup ReadButtonSetup(CButtonContents* button);
// Gives the button what differs from what it has, one property at a time through `set`: the
// kind first, so that the alignment goes only to a kind that has one; a non-empty action formula
// takes the place of the command, else the command name is given (an empty one removes the
// command); a title formula takes the place of typed titles, an empty one keeps the titles it
// gave. A command name that no command has is refused (0x81D4D018), and a formula that does not
// compile with the compiler's refusal, before anything is given.
using TButtonSetter = std::function<void(uint32_t tag, const TValue& value)>;
void ApplyButtonSetup(CButtonContents* button, const TButtonSetup& wanted,
                      const TButtonSetter& set);
// The same, setting the button's properties at once.
void ApplyButtonSetup(CButtonContents* button, const TButtonSetup& wanted);
// Shows the window for the selection's button and applies what OK gives; a refused command
// name is shown and the window is asked again.
int32_t OpenButtonWindow(CButtonSelection* selection);
