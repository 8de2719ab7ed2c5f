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

bool CMivoDocument::CloseWindowSelf(CObject* window, TMessage* message) {
    const std::vector<CObject*>* windows = WindowList();
    if (!windows || std::find(windows->begin(), windows->end(), window) == windows->end())
        return false;
    IDocumentWindows* side = DocumentWindows();
    if (!side) return CItemDocument::CloseWindowSelf(window, message);
    const auto shown = std::count_if(windows->begin(), windows->end(),
                                     [side](CObject* w) { return !Hidden(side, w); });
    if (shown <= 1) {
        // The last window on the screen: the document closes with it.
        if (message) {
            CloseWindowAsDocument(message);
            return true;
        }
        return CItemDocument::CloseWindowSelf(window, message);
    }
    side->HideWindow(window);
    SetHasHiddenWindows(true);
    DocuSetNitDirty();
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
                    for (CObject* w : hidden) {
                        w->AddRef();
                        TempRef<CObject> held(w);
                        try {
                            w->FlattenExtra(kFlattenWindowWillClose, nullptr);
                        } catch (CException* e) {
                            e->Release(); // a state that cannot be kept does not keep it open
                        }
                        side->CloseWindow(w);
                    }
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
