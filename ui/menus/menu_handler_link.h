// The menu handler as the menus see it: the program's one object that lists every menu with a
// native menu, hands out the native command identifiers of their entries and performs the
// entry chosen, and redraws the menu bar. The desktop installs it (`gMenuHandler`); without
// it menus still keep their entries but choosing one goes through the menu itself.
#pragma once

#include "host/window/window_types.h"

#include <cstdint>

class CMenu;
class TValue;
class ICommandPerform;

class IMenuHandler {
public:
    // The menu's 1-based menu slot (the first free one).
    virtual int32_t AddMenu(CMenu* menu) = 0;
    // The menu's slot; when absent and `create`, the menu makes its native menu and is
    // activated; else 0.
    virtual int32_t FindMenuSlot(CMenu* menu, bool create) = 0;
    virtual void RemoveMenu(CMenu* menu) = 0;
    // A native command identifier (1 to 32767) for an entry that performs `perform` (kept
    // with a reference) with the value index.
    virtual int16_t AddItemCommand(CMenu* menu, ICommandPerform* perform, const TValue* value,
                                   int16_t valueIndex) = 0;
    virtual void RemoveItemCommand(int16_t id) = 0;
    // Performs the entry of the identifier; ids that name none are ignored.
    virtual void MenuSelection(int16_t id) = 0;
    // Redraws the menu bar (once at the end of a change).
    virtual void DrawMenubar() = 0;
    virtual void BeginMenubarChange() = 0;
    virtual void EndMenubarChange() = 0;
    // The checked bitmap of an entry with a mixed selection.
    virtual HANDLE MixedSelectionMarker() = 0;
    // Whether the active document window is maximised (its icon is then the menu bar's
    // first item).
    virtual bool ActiveChildMaximized() = 0;
    // A menu resource names the command of `tag`: the program makes it when it has none yet.
    virtual void PrepareCommand(uint32_t tag) = 0;

protected:
    ~IMenuHandler() = default;
};

extern IMenuHandler* gMenuHandler;
