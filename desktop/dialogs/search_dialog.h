// Edit > Find and Replace…: the search dialog as a modeless window. It stands beside the
// documents while the user goes on working in them; its fields are edit fields holding the
// search object's texts, and its buttons send the search object their messages, which take
// what the fields hold at that moment. The search object's changes (Find Selection's new
// text, an option set elsewhere, formats chosen) show in it.
#pragma once

class CObject;
class CWindow;

// Installs the dialog's opener for its template and its face for the search object (the
// desktop's start-up does).
void InstallSearchDialog();
// Opens the dialog, or brings the open one to the front; null without a window layer.
CWindow* OpenSearchDialog();
