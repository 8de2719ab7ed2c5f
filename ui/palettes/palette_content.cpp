/*
 * Keeps the table of palette descriptions, one for each tag, and passes requests to open, switch,
 * list or focus palettes on to handlers installed at run time. This code therefore needs no
 * knowledge of who carries them out; until a handler is set, its request answers false or an empty
 * list. It also builds palette content by moving the views of a window template into a plain
 * container.
 */
#include "ui/palettes/palette_content.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "runtime/application/application.h"
#include "ui/views/container.h"
#include "ui/views/windows/window.h"

namespace {

std::vector<TPaletteDescription>& Descriptions() {
    // Made at the first call, so descriptions can be registered from static initialisers in other
    // files, whatever order those run in.
    static std::vector<TPaletteDescription> all;
    return all;
}

TPaletteOpener sOpener = nullptr;
TPaletteKeyboardGiver sKeyboardGiver = nullptr;
TPaletteLister sLister = nullptr;
TPaletteSwitch sSwitch = nullptr;

} // namespace

void RegisterPaletteDescription(const TPaletteDescription& description) {
    for (TPaletteDescription& known : Descriptions())
        if (known.tag == description.tag) {
            // A known tag is replaced in place and keeps its position, so a tag never appears
            // twice.
            known = description;
            return;
        }
    Descriptions().push_back(description);
}

void UnregisterPaletteDescription(uint32_t tag) {
    std::vector<TPaletteDescription>& all = Descriptions();
    for (auto at = all.begin(); at != all.end(); ++at)
        if (at->tag == tag) {
            // Erasing invalidates the iterator, so the loop must end here; as tags are unique,
            // there is nothing more to find.
            all.erase(at);
            return;
        }
}

CView* MakeContentFromWindowTemplate(uint32_t templateId) {
    TempRef<CWindow> window(CWindow::CreateFromTemplate(templateId, nullptr, nullptr, 0, nullptr));
    if (!window) ThrowError(kStatusMissing);
    const TRect bounds = window->Bounds();
    // The frame is moved to the origin: a window from 100 to 300 across gives a container from 0
    // to 200.
    const TRect all{0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top};
    TempRef<CContainer> content(new CContainer(nullptr, nullptr, &all, 0));
    // The views keep their frames: the container's origin is the window's.
    while (CView* view = window->Index2SubView(1)) {
        // Removing a view moves the next one up to index 1, so the loop asks for 1 until none is
        // left. The added reference, which moving releases, keeps the view alive while it belongs
        // to neither parent.
        TempRef<CView> moving(view);
        view->AddRef();
        window->RemoveSubView(view, 0);
        content->AddSubView(view, nullptr, 0);
    }
    // The caller receives the container's reference; the emptied window is released here.
    return content.Forget();
}

void CloseFinishedPalette(CView* host, uint32_t tag) {
    if (!host) return;
    if (host->IsA(kCWindowClassTag)) {
        if (ITemplateWindows* windows = TemplateWindows()) windows->CloseWindow(host);
        return;
    }
    CView* super = host->SuperView();
    // A host placed directly in a window goes through the palette switch under its tag; inside
    // another kind of view nothing happens.
    if (super && super->IsA(kCWindowClassTag)) SwitchPaletteOfTag(tag);
}

const std::vector<TPaletteDescription>& PaletteDescriptions() {
    return Descriptions();
}

const TPaletteDescription* FindPaletteDescription(uint32_t tag) {
    for (const TPaletteDescription& known : Descriptions())
        if (known.tag == tag) return &known;
    return nullptr;
}

TPaletteOpener SetPaletteOpener(TPaletteOpener opener) {
    // The previous handler is returned so that a caller can put it back later; the other setters
    // below do the same.
    TPaletteOpener before = sOpener;
    sOpener = opener;
    return before;
}

bool OpenPaletteOfTag(uint32_t tag) {
    return sOpener && sOpener(tag);
}

TPaletteKeyboardGiver SetPaletteKeyboardGiver(TPaletteKeyboardGiver giver) {
    TPaletteKeyboardGiver before = sKeyboardGiver;
    sKeyboardGiver = giver;
    return before;
}

bool GivePaletteTheKeyboard(uint32_t tag, CView* field) {
    return sKeyboardGiver && sKeyboardGiver(tag, field);
}

TPaletteLister SetPaletteLister(TPaletteLister lister) {
    TPaletteLister before = sLister;
    sLister = lister;
    return before;
}

TPaletteSwitch SetPaletteSwitch(TPaletteSwitch toggle) {
    TPaletteSwitch before = sSwitch;
    sSwitch = toggle;
    return before;
}

std::vector<TPaletteListEntry> ListedPalettes() {
    return sLister ? sLister() : std::vector<TPaletteListEntry>{};
}

bool SwitchPaletteOfTag(uint32_t tag) {
    return sSwitch && sSwitch(tag);
}

CStr PaletteDescriptionTitle(const TPaletteDescription& description) {
    // The list of the palettes' titles, in every language's resources.
    constexpr int16_t kStrListPaletteTitles = 71;
    // A string number other than 0 wins over the title function; with neither, the title stays
    // empty.
    CStr title;
    if (description.titleString != 0)
        TStringList(kStrListPaletteTitles, nullptr).GetString(description.titleString, &title);
    else if (description.title)
        title = description.title();
    return title;
}
