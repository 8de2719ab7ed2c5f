// The product document's windows hidden by a close until the document closes them.
#include "storage/documents/mivo_document.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "runtime/application/threads/loom.h"

#include <algorithm>
#include <vector>

namespace {

bool Hidden(IDocumentWindows* windows, CObject* window) {
    return (windows->WindowFlags(window) & kWindowFlagHidden) != 0;
}

} // namespace

size_t CMivoDocument::ShownWindowCount(CObject* except) {
    const std::vector<CObject*>* windows = WindowList();
    IDocumentWindows* side = DocumentWindows();
    if (!windows) return 0;
    return static_cast<size_t>(std::count_if(windows->begin(), windows->end(), [&](CObject* w) {
        return w != except && !(side && Hidden(side, w));
    }));
}

void CMivoDocument::CloseWindowKeepingState(CObject* window) {
    IDocumentWindows* side = DocumentWindows();
    if (!window || !side) return;
    window->AddRef();
    TempRef<CObject> held(window);
    try {
        window->FlattenExtra(kFlattenWindowWillClose, nullptr);
    } catch (CException* e) {
        e->Release(); // a state that cannot be kept does not keep the window open
    }
    side->CloseWindow(window);
}

bool CMivoDocument::CloseWindowSelf(CObject* window, TMessage* message) {
    const std::vector<CObject*>* windows = WindowList();
    if (!windows || std::find(windows->begin(), windows->end(), window) == windows->end())
        return false;
    IDocumentWindows* side = DocumentWindows();
    if (!side) return CItemDocument::CloseWindowSelf(window, message);
    // A window already off the screen leaves at once; the document keeps its shown ones.
    if (Hidden(side, window)) {
        CloseWindowKeepingState(window);
        return true;
    }
    if (ShownWindowCount(window) == 0) {
        // The last window on the screen: the document closes with it.
        if (message) {
            CloseWindowAsDocument(message);
            return true;
        }
        // No window of the document stays behind off the screen either.
        CloseHiddenWindows();
        return CItemDocument::CloseWindowSelf(window, message);
    }
    // Hiding changes nothing the document keeps: it is not marked as changed.
    side->HideWindow(window);
    SetHasHiddenWindows(true);
    return true;
}

void CMivoDocument::CloseHiddenWindows() {
    if (sSaveServices.closeHiddenWindows) sSaveServices.closeHiddenWindows(this);
    if (hiddenWindows && !closingHidden) {
        RunOnMainThread([this] {
            IDocumentWindows* side = DocumentWindows();
            if (!side || closingHidden) return;
            closingHidden = true;
            TempRef<CMivoDocument> hold(this);
            AddRef();
            try {
                // Each pass closes what is hidden now; a window hidden meanwhile waits for
                // the next pass.
                while (hiddenWindows) {
                    hiddenWindows = false;
                    const std::vector<CObject*>* list = WindowList();
                    if (!list) break;
                    std::vector<CObject*> hidden;
                    for (CObject* w : *list)
                        if (Hidden(side, w) && CObject::TestZombie(w)) hidden.push_back(w);
                    for (CObject* w : hidden)
                        CloseWindowKeepingState(w);
                }
            } catch (...) {
                closingHidden = false;
                throw;
            }
            closingHidden = false;
        });
    }
    // None is hidden afterwards.
    SetHasHiddenWindows(false);
}
