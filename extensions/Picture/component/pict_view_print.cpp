// The picture view on a printing focus: the reader that suits the device (the first screen
// representation for screen-quality output, the PostScript-skilled reader for PostScript, else
// the picture's own), the colour as the device wants it (a grey of the tint on separations, a
// grey of the luminance on grey devices), and the placeholder when nothing could be drawn.
#include "extensions/Picture/component/pict_view.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_rep_requests.h"
#include "extensions/Picture/component/pict_geometry.h"
#include "extensions/Picture/readers/ghostscript_error.h"
#include "extensions/Picture/readers/bitmap_reader.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/colour.h"
#include "print/postscript/ps_notifiers.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "storage/documents/document.h"
#include "storage/documents/mivo_document.h"

namespace {

// Takes the place of the crop in Print when the picture's info flags say it cannot be cropped, so
// the reader gets a rectangle in both cases.
constexpr TRect kPrintWholePicture = {0, 0, 0x7FFF0000, 0x7FFF0000};
// The focus flags the print path reads and sets: screen-quality output, grey output, the
// container's own switch, and the one that asks for the draw flag below.
constexpr uint32_t kFocusScreenQuality = 0x00010000;
constexpr uint32_t kFocusGreyOutput = 0x04;
constexpr uint32_t kFocusContainerSwitch = 0x80;
constexpr uint32_t kFocusAsksDrawFlag = 0x40;
// The task a Ghostscript failure is shown under.
constexpr uint32_t kPictGhostscriptTask = 0x8170F828;

// One flag for all views. It is set just before a Ghostscript failure is posted and holds back
// later posts until SetGhostscriptErrorShown clears it.
bool sGhostscriptErrorShown = false;

// Whether the focus separates colours: a focus that offers no separation query separates none.
bool Separating(IFocus* focus) {
    TempRef<Sorvex::IFocusColorSep> separations;
    return separations.AcquireFrom(focus, Sorvex::kIID_IFocusColorSep) &&
           separations->IsSeparating();
}

} // namespace

bool CPictView::GhostscriptErrorShown() {
    return sGhostscriptErrorShown;
}

// Passing false lets the next Ghostscript failure in AcquirePrintReader be posted again.
void CPictView::SetGhostscriptErrorShown(bool shown) {
    sGhostscriptErrorShown = shown;
}

// Makes two attempts: first the reader that fits the focus, then, if that gave nothing or threw,
// the first representation's reader. Cancel exceptions pass through both attempts and other
// CExceptions are released here, so the caller must expect a null result.
CPictReader* CPictView::AcquirePrintReader(IFocus* focus) {
    CPictContents* picture = Contents();
    CPictReader* reader = nullptr;
    try {
        // Screen quality is tested before PostScript, so a PostScript focus that carries this flag
        // still gets the first representation.
        if (focus->GetFlags() & kFocusScreenQuality)
            reader = picture->GetFirstRepReader();
        else if (IsPostScriptFocus(focus))
            reader = picture->AcquireReaderWithSkill(kPictSkillPostScript);
        // Also reached when the device's preferred reader came back null, not only when neither
        // test above applied.
        if (!reader) reader = picture->AcquireReaderWithSkill(kPictSkillScreen);
    } catch (CException* e) {
        // Rethrown without a release, because the exception now belongs to whoever catches it
        // next.
        if (CObject::IsA(e, kCCancelExceptionClassTag)) throw;
        if (CObject::IsA(e, kCWinGhostscriptErrExceptionClassTag) && !sGhostscriptErrorShown) {
            // A document flagged as wanting a thumbnail gets no message. The shown flag then stays
            // clear, so a later ordinary print can still report the failure.
            CMivoDocument* document = picture->MivoDocument();
            if (!document || !(document->DocuFlags() & kDocuThumbnailWanted)) {
                sGhostscriptErrorShown = true;
                e->SetTaskTag(kPictGhostscriptTask);
                if (gApplication && gApplication->MsgDispatcher())
                    gApplication->MsgDispatcher()->PostException(e, nullptr);
            }
        }
        // The failure ends here whether or not it was posted. The null reader sends control on to
        // the second attempt.
        e->Release();
        reader = nullptr;
    }
    if (!reader) {
        try {
            reader = picture->GetFirstRepReader();
        } catch (CException* e) {
            if (CObject::IsA(e, kCCancelExceptionClassTag)) throw;
            e->Release();
        }
    }
    return reader;
}

// Answers false when the draw style gives no colour, and Print then hands the reader a null
// colour. Flags are added to drawFlags, so bits set by the caller remain.
bool CPictView::PrintColour(IFocus* focus, TDirectColor* colour, uint32_t* drawFlags) {
    CPictContents* picture = Contents();
    // Separation is decided first and returns at once, so the style's own colour and the grey
    // output flag have no say on a separating focus.
    if (Separating(focus)) {
        *colour = TDirectColor(kColorGrey, picture->DrawStyleTintAsGray());
        *drawFlags |= kDrawGreyOutput;
        return true;
    }
    if (!picture->DrawStyleToColor(focus, colour, false)) return false;
    if (focus->GetFlags() & kFocusGreyOutput) {
        *colour = TDirectColor(kColorGrey, colour->Lumi());
        *drawFlags |= kDrawGreyOutput;
    }
    return true;
}

void CPictView::Print(IFocus* focus) {
    CPictContents* picture = Contents();
    // These early exits, like the empty rectangle below, draw nothing at all, not even the
    // placeholder.
    if (!focus || !picture || !picture->HasPicture()) return;
    TRect rect;
    // A drag rectangle, when set, replaces the picture's default rectangle for this container.
    if (dragRect)
        rect = *dragRect;
    else
        picture->GetPictDefRect(ContainerIndex(), &rect);
    if (rect.Empty()) return;

    TTempPictReader reader(AcquirePrintReader(focus));
    bool drawn = false;
    if (reader.Get()) {
        // The container switch is changed before SaveState, so RestoreState is not relied on for
        // it. The old value is kept here and put back by hand below.
        const uint32_t oldFlags = focus->GetFlags();
        if (ContainerIndex() != 0) {
            TCompletePictContainerInfo info;
            info.index = ContainerIndex();
            picture->GetContInfo(&info, false);
            // The switch goes on when the container's second switch flag is clear, and off when it
            // is set. Container 0 leaves it as it was.
            focus->SetFlags(kFocusContainerSwitch, !(info.info.flags & kPictContSecondSwitch));
        }
        uint32_t drawFlags = 0;
        if (picture->PictInfo().contentFlags & kPictContentColorized)
            drawFlags |= kDrawInvertedSamples;
        TDirectColor colour;
        const bool coloured = PrintColour(focus, &colour, &drawFlags);
        if (focus->GetFlags() & kFocusAsksDrawFlag) drawFlags |= kBitmapPSHexData;
        const TRect crop = (picture->PictInfo().infoFlags & kPictInfoNotCroppable)
                               ? kPrintWholePicture
                               : picture->CropRect();
        // A failure is held rather than thrown at once, so that the focus state and the container
        // switch are put back first.
        CException* failure = nullptr;
        focus->SaveState();
        try {
            reader->AdjustFocusClip(focus, rect, crop, picture);
            drawn = reader->Draw(focus, coloured ? &colour : nullptr, rect, &crop, drawFlags, this,
                                 picture);
        } catch (CException* e) {
            failure = e;
        }
        focus->RestoreState();
        focus->SetFlags(kFocusContainerSwitch, (oldFlags & kFocusContainerSwitch) != 0);
        // Remembered for failed draws too, since this runs before the held exception is thrown.
        lastPrintFlags = drawFlags;
        lastPrintColour = coloured ? colour : TDirectColor();
        if (failure) throw failure;
    }
    // Reached with drawn false when there was no reader or when Draw itself answered false; an
    // exception from the draw leaves before this point.
    if (!drawn) {
        DrawPlaceholder(focus, rect, false);
        TempRef<CStr> text;
        // The awaiting bit is masked out of the state, so the text does not depend on it, and the
        // failure text is given only when the view has a failure.
        text.Attach(picture->InfoText(kStrListGeneric, kStrPictInfoText,
                                      state & uint8_t(~kPictViewAwaitingRep), kPictInfoAllParts,
                                      (state & kPictViewHasFailure) ? failureText : nullptr));
        // Takes the size, not the position: a rectangle from 10 to 110 across gives a width of
        // 100.
        picture->DrawCenteredDescription(
            focus, TPoint(rect.right - rect.left, rect.bottom - rect.top), text.Get());
    }
}
