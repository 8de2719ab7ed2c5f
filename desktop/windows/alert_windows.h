// The windows that show the application's cautions and alerts once the window layer is up:
// InitInstance installs them, so cautions and alerts no longer go to the host's message box and
// to standard error. Each is a posed modal window made from its template (the program's
// resources), its text put into the template's text view and its buttons' titles and default
// set on the template's buttons; Return presses the default button, Escape the cancelling one.
#pragma once

#include <cstdint>
#include <string>

class IAlertWindows;

// The one set of alert windows of the window layer.
IAlertWindows& WinAlertWindows();

// Control ids of an alert window's parts when shown: its text and its two buttons (the
// template's buttons answer 1 and 2; the second cancels).
constexpr int32_t kAlertTextId = 100;
constexpr int32_t kAlertFirstButtonId = 1;
constexpr int32_t kAlertSecondButtonId = 2;

// The height an alert gives its text within the width: as many lines as the text view draws it
// in, in the control font, each a line of that font.
float AlertTextHeight(const std::u16string& text, float width);

// The folder of the last file chosen in a file dialog of this run, where a dialog without a
// folder of its own opens; the setter answers the one before (tests put it back).
std::string ChosenFileFolder();
std::string SetChosenFileFolder(std::string folder);

// Installs the application's questions on the desktop: whether to save a document's changes
// (Save, Don't Save, Cancel), the file to open and the file to save into (the native file
// dialogs), and any other question as the window of its template.
void InstallDesktopQuestions();
