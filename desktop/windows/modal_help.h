// The help of a dialog's controls. A control whose view has a help text shows its hint (the
// text's first part) in a tool tip once the pointer rests on it; asked about in the dialog's
// context-help mode (its caption's help box, or Shift+F1), or with F1 while it has the
// keyboard, it shows its help text in a help balloon, titled by the hint.
#pragma once

#include "host/window/window_types.h"

#include <string>
#include <vector>

class CView;
struct HELPINFO;

class TModalHelp {
public:
    TModalHelp() = default;
    ~TModalHelp();
    TModalHelp(const TModalHelp&) = delete;
    TModalHelp& operator=(const TModalHelp&) = delete;

    // Keeps the help of the view for the host control that stands for it (nothing when the view
    // has no help text).
    void Note(HWND control, CView* view);
    // Makes the dialog's tool tip with a tool for each noted control that has a hint.
    void MakeTips(HWND host);
    // A message of the dialog's loop: the pointer's messages over the dialog reach the tool tip,
    // a key takes the tip away, F1 shows the balloon of the control with the keyboard and
    // Shift+F1 starts the dialog's context-help mode. True when the message was taken.
    bool Take(HWND host, const MSG& message);
    // WM_HELP reaching the dialog: the balloon of the control asked about, at the point asked
    // (false when that control has no help).
    bool Help(HWND host, const HELPINFO* info);

    HWND ToolTip() const { return tip; }
    // The hint and the help text kept for the control (null when it has none).
    const std::u16string* HintOf(HWND control) const;
    const std::u16string* TextOf(HWND control) const;

private:
    struct TEntry {
        HWND control;
        std::u16string hint;
        std::u16string text;
    };
    const TEntry* EntryOf(HWND control) const;
    bool ShowBalloon(HWND host, HWND control, POINT anchor) const;

    std::vector<TEntry> entries;
    HWND tip = nullptr;
};
