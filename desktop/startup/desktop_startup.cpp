// The desktop as the program's start-up makes it: made once a display shows the program, its
// application frame made and shown as the application starts, and all of it closed at quit.
#include "core/kernel/application_hooks.h"
#include "desktop/dialogs/personal_dict_window.h"
#include "desktop/dialogs/spelling_dialog.h"
#include "desktop/dialogs/word_finder_window.h"
#include "desktop/mdi/mdi_frame.h"
#include "desktop/palettes/palette_service.h"
#include "desktop/services/scrap_service.h"
#include "desktop/windows/colours_window.h"
#include "desktop/windows/font_replace_dialog.h"
#include "desktop/windows/style_palette_window.h"
#include "desktop/services/win_desktop.h"
#include "desktop/windows/alert_windows.h"
#include "desktop/windows/template_windows.h"
#include "draw/drawings/document_texts_walk.h"
#include "host/window/window_calls.h"
#include "host/window/window_manager.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "runtime/hooks/desktop_startup.h"
#include "text/editing/typing_settings.h"
#include "ui/desktop/desktop.h"

namespace {

CDesktop* TheDesktop() {
    return gDesktop && gDesktop->IsA(kCDesktopClassTag) ? static_cast<CDesktop*>(gDesktop)
                                                        : nullptr;
}

class XDesktopStartup final : public IDesktopStartup {
public:
    XDesktopStartup() { gDesktopStartup = this; }

    void MakeDesktop() override {
        if (gDesktop) return;
        // The desktop's window order comes from the window manager.
        Sorvex::Win::InstallWinDesktopPart();
        // The creation reference is the desktop's own, let go as it closes.
        auto* desktop = new CDesktop(gApplication);
        desktop->SetVisibleOnScreen(true);
        // The application's questions are asked in windows of the desktop.
        InstallDesktopQuestions();
        // Windows made from templates are opened, and found again, on the desktop.
        InstallTemplateWindows();
        // Typing hides the mouse cursor through the desktop.
        TTypingSettings typing = SetTypingSettings(TTypingSettings());
        typing.obscureCursor = &CDesktop::ObscureCursor;
        SetTypingSettings(typing);
        // Copies and pastes go through the program's clipboard from now on.
        Sorvex::Win::InstallScrapService();
        // Edit > Check Spelling… opens the spelling dialog.
        InstallSpellingDialog();
        // Search and replace, spelling and hyphenation can walk every text of a document.
        InstallDocumentTextsWalk();
        // Edit > Personal Dictionaries… opens the list of the personal dictionaries.
        InstallPersonalDictWindow();
        // Text > Find Words… lists the words that fit a pattern or are made of a word's letters.
        InstallWordFinderWindow();
        // Format > Fonts… shows the document's fonts, whose family or typeface can be
        // replaced.
        InstallDocumentFontsWindow();
        // Format > Styles… lists the text's styles to apply, define and base.
        InstallStylePaletteWindow();
        // Format > Colours… shows the document's colours, to make, change, delete and fill
        // with.
        InstallDocumentColoursWindow();
        // Palettes float and dock, and open where they were at the last quit.
        InstallPaletteService();
    }
    void InitDesktop(int32_t showCommand) override {
        CDesktop* desktop = TheDesktop();
        if (!desktop) return;
        desktop->InitDesktop(showCommand);
        CWindow* frame = desktop->Frame();
        if (!frame) return;
        frame->SetVisibleOnScreen(true);
        if (frame->IsA(kCMDIFrameClassTag)) static_cast<CMDIFrame*>(frame)->FixVisibility();
        RestorePaletteStates();
    }
    void CloseDesktop() override {
        // The palettes keep their states: their windows close with the desktop's, unstored.
        RemovePaletteService();
        CDesktop* desktop = TheDesktop();
        if (desktop) desktop->CloseDesktop();
        RemoveTemplateWindows();
        Sorvex::Win::RemoveScrapService();
    }
    void BringFrameToFront() override {
        RunOnMainThread([] {
            CMDIFrame* frame = DesktopMDIFrame();
            HWND window = frame ? frame->FrameWindow() : nullptr;
            if (window && IsWindow(window)) SetForegroundWindow(window);
        });
    }
};

XDesktopStartup sDesktopStartup;

} // namespace
