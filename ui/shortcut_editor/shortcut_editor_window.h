// The keyboard shortcuts window: the command tree by group with the shortcut each command shows
// in menus, the list of the shortcuts of the selected command below it, and buttons that add a
// shortcut to the selected command (the keys pressed in the key-capture window), remove the
// shortcut selected in the list and put every shortcut back to the program's defaults. Edit >
// Keyboard Shortcuts… opens it.
#pragma once

#include <cstdint>
#include <vector>

class CActa;
struct TActaChoice;
class CShortcutActaNode;

// The message of the command that opens the window.
constexpr uint32_t kMsgOpenShortcutsWindow = 0x1AE817;
// The list of the selected command's shortcuts: its view tag and its root node's constructor.
constexpr uint32_t kShortcutListViewTag = 0x1AE867;
constexpr uint32_t kShortcutListConstructor = 0x1AE826;
// The messages of the window's buttons: add a shortcut, remove the selected one, reset.
constexpr uint32_t kMsgShortcutsAdd = 0x1AE837;
constexpr uint32_t kMsgShortcutsRemove = 0x1AE847;
constexpr uint32_t kMsgShortcutsReset = 0x1AE877;
// The buttons' texts in the window's string list.
constexpr int16_t kStrListShortcutsWindow = 72;
constexpr int32_t kStringAddShortcut = 3;
constexpr int32_t kStringRemoveShortcut = 4;
constexpr int32_t kStringResetShortcuts = 5;

// The list's column that chooses whether menus show a shortcut, and its choices' texts (in the
// order automatic, always, never).
constexpr int kShortcutDisplayColumn = 2;
constexpr int16_t kStrListDisplayChoices = 906;
// The choices of that column: the display options with their texts.
std::vector<TActaChoice> ShortcutDisplayChoices();

// Enters the constructor of the shortcut list's root.
void EnterShortcutListConstructor();

// Opens the window, or brings it to the front.
void OpenShortcutsWindow();

// What the buttons do, given the window's two lists: ask for keys and add them to the command
// shown in the list (nothing without one: false); remove the shortcut selected in the list
// (false without one); back to the defaults. Errors are thrown.
bool AddShortcutToShownCommand(CShortcutActaNode* list);
bool RemoveSelectedShortcut(CActa* listControl);
void ResetShortcutsToDefaults();
