#include "ui/palettes/filebrowser/sp_element_view.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "runtime/application/application.h"
#include "text/styles/ui_text_styles.h"
#include "transfer/files/file_ref.h"
#include "transfer/files/file_spec.h"
#include "ui/mouse/mouse_tracker.h"
#include "ui/palettes/filebrowser/sp_element_controller.h"
#include "ui/palettes/filebrowser/sp_service.h"
#include "ui/views/container.h"
#include "ui/views/view_hit_test.h"
#include "ui/views/windows/window.h"
#include "core/kernel/message.h"
#include "host/processes/desktop_launch.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "ui/palettes/filebrowser/sp_controller.h"
#include "ui/palettes/filebrowser/sp_folder_panel.h"
#include "ui/palettes/filebrowser/sp_panel.h"
#include "graphics/shapes/bitmap_interface.h"

#include <algorithm>
#include <string>

using namespace Sorvex;

TClass CSPElementView::sClass(kCSPElementViewClassTag, kCViewClassTag, 0,
                              &CSPElementView::RegisterClass);
TClass CSPComponentView::sClass(kCSPComponentViewClassTag, kCSPElementViewClassTag, 0,
                                &CSPComponentView::RegisterClass);
TClass CSPFileView::sClass(kCSPFileViewClassTag, kCSPElementViewClassTag, 0,
                           &CSPFileView::RegisterClass);

namespace {

// The label's text style, the tiles' drawing passes and the caution of a file that is gone.
constexpr int32_t kLabelTextStyle = 15;
constexpr int16_t kCautionFileGone = 18;
constexpr uint16_t kPostForUser = 16;
// The side of a tile's picture.
constexpr int32_t kPictureSide = 48;
// A tile draws in the pass before its sub-views and takes presses of the first button.
constexpr uint16_t kTileDrawNeeds = 0x4;
constexpr uint8_t kTileMouseMask = 1;

// The messages of the tiles' context menus (their commands' tags with the low four bits clear).
constexpr uint32_t kMsgMakeDefault = 0x17F7070;
constexpr uint32_t kMsgAddToFavourites = 0x17F70B0;
constexpr uint32_t kMsgShowInFileManager = 0x17F7080;
constexpr uint32_t kMsgOpenTile = 0x17F7090;
constexpr uint32_t kMsgNewFromTemplate = 0x17F70A0;
constexpr uint32_t kMsgOpenOriginal = 0x17F70C0;
constexpr uint32_t kMsgRemove = 0x7D060;
// The create-element message a favourites panel takes files with.
constexpr uint32_t kMsgCreateElement = 0x7D034;
constexpr uint32_t kElemElementClass = 0x7D047;
constexpr uint32_t kElemValues = 0x7D017;
constexpr uint32_t kClassFileSpec = 0x1F6840;
constexpr uint32_t kTypeClassTag = 0x3E800;
// A press with these modifier bits shows the context menu.
constexpr uint32_t kMenuModifiers = 0x6;
constexpr int32_t kRightButton = 2;

uintptr_t TileCommandHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CSPElementView*>(self)->CommandMessage(message));
}

bool IsCancellation(CException* e) {
    return e->IsA(kCCancelExceptionClassTag);
}

void FillRect(IFocus* focus, TRect r, TInkData* ink) {
    RShape face(kShapeRect, &r, kShapeCopy);
    face.SetFill(kFillPaint);
    face.SetInk(ink);
    focus->DrawShape(face);
}

void FrameRect(IFocus* focus, TRect r, TInkData* ink) {
    RShape frame(kShapeRect, &r, kShapeCopy);
    frame.SetFill(kFillClosedFrame);
    frame.SetInk(ink);
    focus->DrawShape(frame);
}

// A page with a folded corner, the kind's short text on it.
void DrawPage(IFocus* focus, Fixed offset, const std::u16string& mark, bool dimmed,
              TInkData* band) {
    const Fixed half = IntToFixed(kPictureSide / 2);
    const Fixed centre = IntToFixed(kSPPictureCentre) + offset;
    TRect page(centre - half + IntToFixed(6), centre - half, centre + half - IntToFixed(6),
               centre + half);
    FillRect(focus, page, kWhiteInk.Record());
    TRect strip(page.left, page.top + IntToFixed(8), page.right, page.top + IntToFixed(16));
    if (band) FillRect(focus, strip, band);
    FrameRect(focus, page, (dimmed ? kGrayInks[3] : kGrayInks[7]).Record());
    if (mark.empty()) return;
    RStyle style(UITextStyle(kLabelTextStyle));
    const CStr text(mark.c_str());
    const Fixed width = style.TextWidth(text);
    TPoint anchor(centre - width / 2, page.bottom - IntToFixed(10));
    RShape shape(&text, &anchor);
    shape.SetStyle(style.Record());
    shape.SetInk((dimmed ? kGrayInks[4] : kBlackInk).Record());
    focus->DrawShape(shape);
}

} // namespace

// ---- the tile ----

void CSPElementView::RegisterClass() {
    for (uint32_t tag : {kMsgMakeDefault, kMsgAddToFavourites, kMsgShowInFileManager, kMsgOpenTile,
                         kMsgNewFromTemplate, kMsgOpenOriginal, kMsgRemove})
        RegisterMessageMethod(&sClass, tag, &TileCommandHandler);
}

int32_t CSPElementView::CommandMessage(TMessage* message) {
    if (!message) return kStatusNotHandled;
    const uint32_t tag = message->MessageTag() & ~0xFu;
    const bool isFile = IsA(kCSPFileViewClassTag);
    if (!isFile && tag != kMsgMakeDefault && tag != kMsgOpenTile && tag != kMsgRemove)
        return kStatusNotHandled;
    if (message->IsQuery()) return 0;
    AddRef();
    TempRef<CView> hold(this);
    switch (tag) {
    case kMsgMakeDefault:
        MakeDefault();
        return 0;
    case kMsgAddToFavourites:
        static_cast<CSPFileView*>(this)->AddToFavourites();
        return 0;
    case kMsgShowInFileManager:
        static_cast<CSPFileView*>(this)->ShowInFileManager();
        return 0;
    case kMsgOpenTile:
    case kMsgNewFromTemplate:
        Open(false);
        return 0;
    case kMsgOpenOriginal:
        Open(true);
        return 0;
    case kMsgRemove:
        return elementController ? elementController->RemoveElement(this) : kStatusNotAvailable;
    default:
        return kStatusNotHandled;
    }
}

bool CSPElementView::GetContextualMenu(CView*, TPoint*, TValue* menu) {
    return elementController && elementController->BuildContextMenu(this, menu);
}

CSPElementView::CSPElementView(const CObject* owner, ISPElementController* controller)
    : CView(owner, nullptr, nullptr, kViewWantsMouseHits), elementController(controller) {
    if (elementController) elementController->AddRef();
    DeclareHINeeds(kTileDrawNeeds, kTileMouseMask);
    const TRect frame(0, 0, IntToFixed(kSPTileWidth), IntToFixed(kSPTileHeight));
    Resize(frame.left, frame.top, frame.right, frame.bottom, 0);
}

CSPElementView::~CSPElementView() {
    if (elementController) elementController->Release();
}

void CSPElementView::SetLabel(const CStr& text) {
    label = text;
    InvalidateView(nullptr);
}

void CSPElementView::SetEmphasis(bool on) {
    if (emphasis == on) return;
    emphasis = on;
    InvalidateView(nullptr);
}

void CSPElementView::SetDisabled(bool on) {
    if (disabled == on) return;
    disabled = on;
    InvalidateView(nullptr);
}

void CSPElementView::Draw(IFocus* focus, uint16_t pass) {
    CView::Draw(focus, pass);
    if (!focus || !(pass & kPassBefore)) return;
    const Fixed offset = hover == 2 ? IntToFixed(1) : 0;
    DrawPicture(focus, offset);
    if (label.IsEmpty()) return;
    RStyle style(UITextStyle(kLabelTextStyle));
    Fixed width = style.TextWidth(label);
    Fixed x = (IntToFixed(kSPLabelWidth) - width) / 2 + IntToFixed(kSPLabelInset);
    const bool truncated = x < IntToFixed(kSPLabelInset);
    if (truncated) x = IntToFixed(kSPLabelInset);
    const Fixed top = IntToFixed(kSPLabelTop);
    const Fixed baseline = top + IntToFixed(11);
    focus->SaveState();
    TRect clip(IntToFixed(kSPLabelInset) - IntToFixed(3), top - IntToFixed(3),
               IntToFixed(kSPLabelInset + kSPLabelWidth + 3), top + IntToFixed(17));
    if (emphasis) {
        TRect mark(truncated ? clip.left : x - IntToFixed(3), clip.top,
                   truncated ? clip.right : x + width + IntToFixed(3), clip.bottom);
        FillRect(focus, mark, kInkHilite.Record());
    }
    focus->ClipShape(kClipIntersect, RShape(kShapeRect, &clip, kShapeCopy), 0);
    TPoint anchor(x + offset, baseline + offset);
    RShape text(&label, &anchor);
    text.SetStyle(style.Record());
    text.SetInk((disabled ? kGrayInks[4] : (emphasis ? kWhiteInk : kBlackInk)).Record());
    focus->DrawShape(text);
    focus->RestoreState();
}

bool CSPElementView::DoHitTest(TViewHitTest* test, bool* hit, bool* goOn) {
    if (!test) return false;
    const TRect bounds(0, 0, Size().x, Size().y);
    if (test->message == kHitTestMouseDown && bounds.Contains(test->point)) {
        *hit = true;
        if (test->rect) *test->rect = bounds;
        return true;
    }
    return CView::DoHitTest(test, hit, goOn);
}

int32_t CSPElementView::HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                        uint8_t, int16_t, int32_t, CMouseCommand*,
                                        TEventData* event) {
    // The second button, or a press with the menu modifiers, shows the element's menu.
    if ((button & (kRightButton | kTrackRightButton)) || (modifiers & kMenuModifiers)) {
        AddRef();
        TempRef<CView> hold(this);
        DoContextualMenu(&where, static_cast<uint8_t>(button));
        InvalidateView(nullptr);
        return 1;
    }
    if (!(button & (1 | kTrackLeftButton))) return 1;
    // A press opens the element when the button goes up over it.
    bool opens = false;
    try {
        TempRef<CMouseTracker> tracker(new CMouseTracker(
            this, kTrackLeftButton, where, static_cast<uint8_t>(modifiers), 0, event));
        tracker->NoAutoScrolling();
        // Moved, the press drags the tile itself (a favourites panel takes it); a drag that
        // ran opens nothing.
        try {
            tracker->DragData(UnknownInterface(), nullptr, nullptr, false);
        } catch (CException* e) {
            if (IsCancellation(e)) throw;
            e->Release(); // without the platform's drag and drop the press only opens
        }
        hover = 2;
        InvalidateView(nullptr);
        const TRect bounds(0, 0, Size().x, Size().y);
        for (;;) {
            const uint16_t changes = tracker->WaitForChange();
            const bool dragged = (changes & kTrackMoved) && (changes & kTrackReleased);
            const int32_t now = bounds.Contains(tracker->CurrentPoint()) ? 2 : 3;
            if (now != hover) {
                hover = now;
                InvalidateView(nullptr);
            }
            if (changes & (kTrackReleased | kTrackReleasedForever)) {
                opens = hover == 2 && !dragged;
                break;
            }
            if (changes & kTrackCancelled) break;
        }
    } catch (CException* e) {
        if (IsCancellation(e)) throw;
        e->Release(); // without a tracker the press opens at once
        opens = true;
    }
    hover = 0;
    InvalidateView(nullptr);
    if (opens) {
        AddRef();
        TempRef<CView> hold(this);
        Open(false);
    }
    return 1;
}

// ---- a kind of component ----

CSPComponentView::CSPComponentView(const CObject* owner, ISPElementController* controller,
                                   uint32_t classTag, const CStr& name, bool emphasis)
    : CSPElementView(owner, controller), tag(classTag) {
    SetLabel(name);
    SetEmphasis(emphasis);
}

void CSPComponentView::Open(bool) {
    CSPService::PostNewDocument(tag, kPostForUser);
    if (CView* window = GetWindow(); window && window->IsA(kCWindowClassTag))
        static_cast<CWindow*>(window)->RequestClose(true);
}

void CSPComponentView::MakeDefault() {
    CSPController* controller = ElementController() ? ElementController()->Controller() : nullptr;
    if (controller && controller->Service()) controller->Service()->SetDefaultComponent(tag);
}

void CSPComponentView::DrawPicture(IFocus* focus, Fixed offset) {
    std::u16string mark;
    const std::u16string name = Label().ToUTF16();
    if (!name.empty()) mark = name.substr(0, 1);
    DrawPage(focus, offset, mark, Disabled(), kGrayInks[2].Record());
}

// ---- a file ----

CSPFileView::CSPFileView(const CObject* owner, ISPElementController* controller,
                         IFileReference* file, int16_t option, bool emphasis, int32_t fileMode)
    : CSPElementView(owner, controller), openOption(option), mode(fileMode) {
    SetFileReference(file, emphasis);
}

CSPFileView::~CSPFileView() {
    DropThumbnail();
    if (reference) reference->Release();
}

IVLUnknown* CSPFileView::AcquireInterface(const TGUID& iid) {
    if (iid == RAVudoro::IID_IThumbnailDestination) {
        AddRef();
        return static_cast<RAVudoro::IThumbnailDestination*>(this);
    }
    return CSPElementView::AcquireInterface(iid);
}

void CSPFileView::DropThumbnail() {
    if (thumbnail) thumbnail->Release();
    thumbnail = nullptr;
    thumbnailState = TSPThumbnailState::kNone;
    thumbnailError = 0;
}

void CSPFileView::SetFileReference(IFileReference* file, bool emphasis) {
    SetEmphasis(emphasis);
    if (file && reference && file->Equals(reference)) {
        SetDisabled(!reference->Resolve()); // the same file: only its availability is new
        return;
    }
    if (file) file->AddRef();
    if (reference) reference->Release();
    reference = file;
    DropThumbnail();
    Refresh();
}

void CSPFileView::Refresh() {
    if (!reference) {
        SetLabel(CStr());
        SetDisabled(true);
        return;
    }
    TempRef<CStr> name(reference->AcquireDisplayName());
    SetLabel(name ? *name.Get() : CStr());
    const bool there = reference->Resolve();
    SetDisabled(!there);
    if (!there || thumbnailState != TSPThumbnailState::kNone) return;
    CSPController* controller = ElementController() ? ElementController()->Controller() : nullptr;
    CSPService* service = controller ? controller->Service() : CSPService::Current();
    if (!service) return;
    thumbnailState = TSPThumbnailState::kAsked;
    AddRef();
    TempRef<CView> hold(this);
    service->RequestThumbnail(reference, mode > 0, static_cast<IThumbnailDestination*>(this));
}

void CSPFileView::ThumbnailReady(IBitmap* bitmap) {
    if (bitmap) bitmap->AddRef();
    if (thumbnail) thumbnail->Release();
    thumbnail = bitmap;
    thumbnailState = bitmap ? TSPThumbnailState::kReady : TSPThumbnailState::kFailed;
    thumbnailError = 0;
    Redraw();
}

void CSPFileView::Redraw() {
    // The window redraws a tile that changes outside its own events through the panel box.
    CSPController* controller = ElementController() ? ElementController()->Controller() : nullptr;
    if (controller && controller->PanelBox())
        controller->PanelBox()->InvalidateView(nullptr);
    else
        InvalidateView(nullptr);
}

void CSPFileView::ThumbnailPending() {
    if (thumbnailState != TSPThumbnailState::kReady) thumbnailState = TSPThumbnailState::kPending;
}

void CSPFileView::ThumbnailFailed(CException* error) {
    if (thumbnailState == TSPThumbnailState::kReady) return;
    thumbnailState = TSPThumbnailState::kFailed;
    thumbnailError = 0;
    if (error && error->IsA(kCErrorExceptionClassTag))
        thumbnailError = static_cast<CErrorException*>(error)->ErrorCode();
    else if (error)
        thumbnailError = kStatusMissing;
    Redraw();
}

void CSPFileView::DrawPicture(IFocus* focus, Fixed offset) {
    if (thumbnail) {
        // The thumbnail stands centred in its 64-point box, which stands in the picture area.
        try {
            const int32_t w = std::min(thumbnail->Width(), SPThumbnails::kSide);
            const int32_t h = std::min(thumbnail->Height(), SPThumbnails::kSide);
            const Fixed left = IntToFixed((SPThumbnails::kSide - w) / 2 + 9) + offset;
            const Fixed top = IntToFixed((SPThumbnails::kSide - h) / 2 + 7) + offset;
            TRect box(left, top, left + IntToFixed(w), top + IntToFixed(h));
            focus->SaveState();
            RShape picture(thumbnail, box);
            focus->DrawShape(picture);
            FrameRect(focus, box, kGrayInks[4].Record());
            focus->RestoreState();
            return;
        } catch (CException* e) {
            e->Release(); // a thumbnail that cannot be drawn leaves the file's icon
            focus->RestoreState();
            DropThumbnail();
            thumbnailState = TSPThumbnailState::kFailed;
        }
    }
    std::u16string mark;
    const std::u16string name = Label().ToUTF16();
    const auto dot = name.rfind(u'.');
    if (dot != std::u16string::npos && dot + 1 < name.size()) mark = name.substr(dot + 1, 4);
    DrawPage(focus, offset, mark, Disabled(), nullptr);
}

void CSPFileView::MakeDefault() {
    CSPController* controller = ElementController() ? ElementController()->Controller() : nullptr;
    if (controller && controller->Service() && reference)
        controller->Service()->SetDefaultFile(reference);
}

void CSPFileView::ShowInFileManager() {
    TempRef<IFileRefToFileSpec> named(
        reference
            ? static_cast<IFileRefToFileSpec*>(reference->AcquireInterface(IID_IFileRefToFileSpec))
            : nullptr);
    TFileSpec spec;
    if (!named || !named->FileSpec(&spec)) return;
    TDirSpec folder;
    spec.GetParentDir(&folder);
    HostLaunch::OpenFile(folder.NativePath());
}

void CSPFileView::AddToFavourites() {
    CSPController* controller = ElementController() ? ElementController()->Controller() : nullptr;
    CSPFavouritePanel* favourites = controller ? controller->CurrentFavouritesPanel() : nullptr;
    if (!favourites || !reference) ThrowError(kStatusMissing);
    auto* create = new TMessage(kMsgCreateElement, nullptr);
    try {
        TValue kind(kTypeClassTag, kClassFileSpec);
        create->SetElement(kElemElementClass, &kind, true);
        TValue file(static_cast<IVLUnknown*>(reference));
        create->SetElement(kElemValues, &file, true);
        CMsgDispatcher* dispatcher = gApplication ? gApplication->MsgDispatcher() : nullptr;
        if (!dispatcher) ThrowError(kStatusNotAvailable);
        dispatcher->PostMessage(create, favourites, nullptr, kPostForUser);
    } catch (...) {
        create->Release();
        throw;
    }
    create->Release();
}

void CSPFileView::Open(bool original) {
    if (!reference) return;
    TFileSpec spec;
    TempRef<IFileRefToFileSpec> named(
        static_cast<IFileRefToFileSpec*>(reference->AcquireInterface(IID_IFileRefToFileSpec)));
    if (named && named->FileSpec(&spec)) {
        SetDisabled(false);
        // PDF files and pictures are no documents of the program: the desktop's application
        // for them opens them.
        if (CSPFolderPanel::IsPDFFile(spec) || CSPService::IsPictureFile(&spec))
            HostLaunch::OpenFile(spec.NativePath());
        else
            CSPService::PostOpenFile(spec, original || openOption == 1, kPostForUser);
        if (CView* window = GetWindow(); window && window->IsA(kCWindowClassTag))
            static_cast<CWindow*>(window)->RequestClose(true);
        return;
    }
    SetDisabled(true);
    // The file is gone: the user hears of it, and the panel may drop it when the user agrees.
    if (CApplication* app = gApplication) {
        TRecord named2;
        TempRef<CStr> name(reference->AcquireDisplayName());
        TValue nameValue(name.Get(), kTypeCStr);
        named2.SetElement(kElemDirectObject, &nameValue, true);
        try {
            app->CautionUser(kStrListSPMessages, kCautionFileGone, nullptr, &named2, this, nullptr);
        } catch (CException* e) {
            if (!IsCancellation(e)) throw;
            e->Release(); // the user keeps the entry
            return;
        }
    }
    AddRef();
    TempRef<CView> hold(this);
    if (ElementController()) ElementController()->RemoveElement(this);
}
