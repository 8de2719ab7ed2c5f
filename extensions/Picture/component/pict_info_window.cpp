/*
 * Collects the facts of a picture as texts and shows them in a modal window, from which the user
 * can go on to the size dialog. OpenPictInfoWindow finds the picture, gathers the facts before the
 * window exists, and fills the views through a callback passed to AskWithWindow. The size dialog
 * is reached by message, once as a query to learn whether it is available and again to open it.
 * InstallPictInfoWindow hooks the opener in and out and remembers the one it replaced.
 */
#include "extensions/Picture/component/pict_info_window.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/numeric/fixed_geometry.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "desktop/windows/modal_window.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_records.h"
#include "extensions/Picture/component/pict_selection.h"
#include "extensions/Picture/component/pict_size_dialog.h"
#include "extensions/Picture/module_entry.h"
#include "runtime/application/application.h"
#include "ui/views/controls/controls.h"
#include "ui/views/windows/window.h"

#include <cmath>
#include <functional>
#include <string>

namespace {

// The window's texts: list 241, its lines' labels first (the template names them), then the
// texts for a picture without pixels and for data kept in the document, and the unit of the
// resolution.
constexpr int16_t kPictInfoStrings = 241;
constexpr int32_t kStrNoPixels = 11;
constexpr int32_t kStrKeptInDocument = 12;
constexpr int32_t kStrPerInch = 13;
constexpr double kPointsPerInch = 72.0;
constexpr double kInfoFixedOne = 65536.0;
// The button that goes on to the size dialog.
constexpr uint32_t kPictInfoSizeButton = 0x01723097;

std::u16string Text(int32_t entry) {
    CStr text;
    ResGetString(entry, kPictInfoStrings, PictModuleDomain(), &text);
    return text.ToUTF16();
}

// Digits and the minus sign are ASCII, so each char widens directly to one UTF-16 unit.
std::u16string Number(long n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

std::u16string TextOf(CStr* text) {
    return text ? text->ToUTF16() : std::u16string();
}

// With the query bit the message asks whether the dialog could open, without opening it; a
// negative answer means no.
bool SizeAvailable() {
    TMessage query(kMsgPictSizeDialog | kMsgQueryBit, nullptr);
    return PictSizeDialogMessage(&query, nullptr) >= 0;
}

// A view that is missing or is not static text is skipped, so the window's template may leave
// lines out.
void Show(CWindow* window, uint32_t tag, const std::u16string& text) {
    CView* view = window->FindSubViewWithTag(tag, nullptr, 0);
    if (view && view->IsA(kCStaticTextClassTag))
        static_cast<CStaticText*>(view)->SetText(CStr(text.c_str()));
}

} // namespace

TPictInfoFacts PictInfoFacts(CPictContents* picture, CObject* context) {
    TPictInfoFacts facts;
    // Without a picture every text stays empty.
    if (!picture) return facts;
    CStr name;
    picture->GetComponentName(&name);
    facts.name = name.ToUTF16();
    TempRef<CStr> kind;
    kind.Attach(picture->GetTypeDescribingString());
    facts.kind = TextOf(kind.Get());
    const TPictDataInfo& info = picture->PictInfo();
    TPoint size;
    picture->GetPictureSize(false, &size);
    const double dpiX = info.resolution.x / kInfoFixedOne;
    const double dpiY = info.resolution.y / kInfoFixedOne;
    // Both resolutions must be positive; otherwise the pixel and resolution lines both show the
    // text for a picture without pixels.
    if (dpiX > 0 && dpiY > 0) {
        // Pixels across and down: the natural size in inches times the resolution.
        const auto pixels = [](Fixed points, double dpi) {
            return std::lround(points / kInfoFixedOne / kPointsPerInch * dpi);
        };
        // A width of 144 pt is 2 inches, which at 300 per inch makes 600 pixels.
        facts.pixels = Number(pixels(size.x, dpiX)) + u" \u00D7 " + Number(pixels(size.y, dpiY));
        facts.resolution = Number(std::lround(dpiX));
        // The rounded values are compared, so 299.9 by 300.2 is shown as a single 300.
        if (std::lround(dpiX) != std::lround(dpiY)) {
            facts.resolution += u" \u00D7 ";
            facts.resolution += Number(std::lround(dpiY));
        }
        facts.resolution += u' ';
        facts.resolution += Text(kStrPerInch);
    } else {
        facts.pixels = Text(kStrNoPixels);
        facts.resolution = Text(kStrNoPixels);
    }
    facts.size = PictLengthText(size.x, context, true) + u" \u00D7 " +
                 PictLengthText(size.y, context, false);
    CStr space;
    picture->ColorSpaceName(&space);
    facts.colours = space.ToUTF16();
    TempRef<CStr> file;
    // A file is looked up for linked contents alone. If there is none or its text is empty, the
    // line says that the data is kept in the document.
    if (info.contentFlags & kPictContentLinked) file.Attach(picture->GetFileInfoFromFileList(-1));
    facts.data = file && !file->IsEmpty() ? file->ToUTF16() : Text(kStrKeptInDocument);
    return facts;
}

// The owner comes first, as a selection or as the picture itself; failing both, the target that
// the size dialog would use is tried the same way. The result may be null and carries no reference
// for the caller.
CPictContents* PictInfoPicture(CObject* owner) {
    if (CObject::IsA(owner, kCPictSelectionClassTag))
        return static_cast<CPictSelection*>(owner)->Picture();
    if (auto* picture = dynamic_cast<CPictContents*>(owner)) return picture;
    TempRef<CObject> target(PictSizeTarget(nullptr));
    if (CObject::IsA(target.Get(), kCPictSelectionClassTag))
        return static_cast<CPictSelection*>(target.Get())->Picture();
    return dynamic_cast<CPictContents*>(target.Get());
}

void OpenPictInfoWindow(CObject* owner) {
    CPictContents* picture = PictInfoPicture(owner);
    if (!picture) return;
    // The picture must outlive the modal window, during which other references to it may go; hold
    // gives this one back on every way out, exceptions included.
    picture->AddRef();
    TempRef<CPictContents> hold(picture);
    const TPictInfoFacts facts = PictInfoFacts(picture);
    const bool sizable = SizeAvailable();
    // The callback captures locals by reference, which works because AskWithWindow gets it for the
    // length of this call.
    const std::function<void(CWindow*)> prepare = [&](CWindow* window) {
        Show(window, kPictInfoName, facts.name);
        Show(window, kPictInfoKind, facts.kind);
        Show(window, kPictInfoPixels, facts.pixels);
        Show(window, kPictInfoResolution, facts.resolution);
        Show(window, kPictInfoSize, facts.size);
        Show(window, kPictInfoColours, facts.colours);
        Show(window, kPictInfoData, facts.data);
        CView* button = window->FindSubViewWithTag(kPictInfoSizeButton, nullptr, 0);
        // The button is greyed by adding one flag to those it already has.
        if (!sizable && button && button->IsA(kCControlClassTag)) {
            auto* control = static_cast<CControl*>(button);
            control->SetControlFlags(control->ControlFlags() | kControlUnavailable);
        }
    };
    // Availability is checked again, so the size answer has no effect if the dialog could not be
    // opened.
    if (AskWithWindow(kPictInfoWindow, nullptr, picture, nullptr, nullptr, &prepare) ==
            kPictInfoSizeAnswer &&
        sizable) {
        TMessage size(kMsgPictSizeDialog, nullptr);
        const int32_t answer = PictSizeDialogMessage(&size, nullptr);
        // A failure of the dialog is passed on as an exception instead of being dropped.
        if (answer < 0) ThrowError(answer);
    }
}

void InstallPictInfoWindow(bool on) {
    static TWindowOpener before = nullptr;
    if (on) {
        const TWindowOpener was = SetWindowOpener(kPictInfoWindow, &OpenPictInfoWindow);
        // Installing twice finds the own opener in place. Saving that one would make a later
        // removal put it back instead of the earlier opener.
        if (was != &OpenPictInfoWindow) before = was;
    } else {
        // Only the module's own opener is taken back: one installed after it stays.
        const TWindowOpener now = SetWindowOpener(kPictInfoWindow, before);
        // The current opener can be learnt just by replacing it, so a foreign one is put back at
        // once. The remembered opener is then kept for a later removal.
        if (now != &OpenPictInfoWindow)
            SetWindowOpener(kPictInfoWindow, now);
        else
            before = nullptr;
    }
}
