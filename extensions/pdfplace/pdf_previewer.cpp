#include "extensions/pdfplace/pdf_previewer.h"

#include "components/commands/command_target.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "desktop/windows/modal_window.h"
#include "extensions/pdfplace/pdf_import_translator.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "runtime/application/application.h"
#include "runtime/application/threads/loom.h"
#include "ui/views/panels/panel.h"
#include "ui/views/windows/window.h"

// The module's own domain, which its resources are looked up in.
extern CDomain* gOwnDomain;

TClass CPDFPreviewer::sClass(kCPDFPreviewerClassTag, kCControlClassTag, 0,
                             &CPDFPreviewer::RegisterClass);

namespace {

constexpr uint16_t kPreviewerViewFlags = 0xC100;
constexpr uint16_t kPreviewerOwnViewFlag = 0x4000;
constexpr uint16_t kPreviewerControlFlag = 0x0200;
// The middle grey behind the page.
constexpr uint16_t kPreviewerGrey = 40092;
constexpr int32_t kStatusPageChanged = 0x3C028;
// The caption of the dialog that names the page shown: string 1 of the module's list 3011 ("^0"
// the page, "^1" the page count).
constexpr int16_t kStrListPreviewer = 3011;
constexpr int32_t kStrPageOfPages = 1;
// The texts of the dialog's window and parts, by their tags: the title (the window, tag 0), the
// prompt, the page buttons, Place and Cancel.
constexpr int32_t kStrDialogTitle = 2;
constexpr uint32_t kTagPDFPagePrompt = 0x2D5185A;
constexpr struct {
    uint32_t tag;
    int32_t index;
} kDialogPartTexts[] = {{kTagPDFPagePrompt, 3},       {kMsgPDFFirstPage | 4, 4},
                        {kMsgPDFPreviousPage | 4, 5}, {kMsgPDFNextPage | 4, 6},
                        {kMsgPDFLastPage | 4, 7},     {kMsgCloseOK, 8},
                        {kCancelButtonViewTag, 9}};

std::u16string PreviewerText(int32_t index) {
    TempRef<CStr> text(ResGetString(kStrListPreviewer, index, nullptr, gOwnDomain));
    return text.Get() ? text->ToUTF16() : std::u16string();
}

uintptr_t PageCommandHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CPDFPreviewer*>(self)->PageCommand(message));
}

uintptr_t ConfirmedHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CPDFPreviewer*>(self)->Confirmed(message));
}

// The invalidation of a previewer, on the main thread (the rendering thread tells it). The
// previewer is looked up here, through its callback: the rendering thread holds no reference to
// it, so that a view is never let go of off the main thread.
uintptr_t InvalidatePreviewer(uintptr_t argument) {
    CPDFPreviewer* view = reinterpret_cast<XPDFAccessCallback*>(argument)->View();
    if (!view) return 0; // it went meanwhile
    view->AddRef();
    TempRef<CPDFPreviewer> hold(view);
    try {
        view->Invalidate(nullptr, nullptr, 0);
        // In the posed dialog, its face.
        RedrawModalFace(view);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}

} // namespace

void XPDFAccessCallback::PreviewReady() {
    // The callback stays while the main thread looks at it.
    AddRef();
    TempRef<XPDFAccessCallback> hold(this);
    if (gLoom && gLoom->ThisThread() != gLoom->MainThread())
        gLoom->DoUIOperation(&InvalidatePreviewer, reinterpret_cast<uintptr_t>(this));
    else
        InvalidatePreviewer(reinterpret_cast<uintptr_t>(this));
}

CPDFPreviewer* XPDFAccessCallback::DetachView() {
    CPDFPreviewer* was = previewer;
    previewer = nullptr;
    return was;
}

void CPDFPreviewer::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CPDFPreviewer), nullptr);
    EnterControlMaker(kCPDFPreviewerClassTag, &MakeTemplateControl<CPDFPreviewer>);
    for (const uint32_t tag :
         {kMsgPDFFirstPage, kMsgPDFPreviousPage, kMsgPDFNextPage, kMsgPDFLastPage})
        RegisterMessageMethod(&sClass, tag, &PageCommandHandler);
    RegisterMessageMethod(&sClass, kMsgCloseOK, &ConfirmedHandler);
}

CPDFPreviewer::CPDFPreviewer(const CObject* owner) : CControl(owner) {
    SetViewFlags(kPreviewerViewFlags | kPreviewerOwnViewFlag, true);
    SetControlFlags(static_cast<uint16_t>(ControlFlags() | kPreviewerControlFlag));
}

CPDFPreviewer::CPDFPreviewer(const CObject* owner, CView* superView, const TRect* frame,
                             uint16_t viewFlags)
    : CControl(owner, nullptr, frame, 0, 0, nullptr, nullptr, 0, 0,
               static_cast<uint16_t>(viewFlags | kPreviewerViewFlags)) {
    SetViewFlags(kPreviewerOwnViewFlag, true);
    SetControlFlags(static_cast<uint16_t>(ControlFlags() | kPreviewerControlFlag));
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CPDFPreviewer::~CPDFPreviewer() {
    // A preview that is ready later finds no previewer.
    if (callback) callback->DetachView();
    // No Ghostscript goes on rendering a page nobody will see.
    if (access) StopAccessPreview(access);
    if (callback) callback->Release();
    if (fileName) fileName->Release();
    if (access) access->Release();
}

CPanel* CPDFPreviewer::TargetPanel() {
    for (CView* view = SuperView(); view; view = view->SuperView())
        if (view->IsA(kCPanelClassTag)) return static_cast<CPanel*>(view);
    return nullptr;
}

void CPDFPreviewer::SetUp() {
    if (access) return;
    CPanel* panel = TargetPanel();
    if (!panel) return;
    // Confirming the dialog tells the previewer.
    if (!queued) {
        panel->AddDelayedCommand(this);
        queued = true;
    }
    TTarget target;
    panel->GetPanelTarget(&target);
    TValue held;
    if (target.GetProperty(kElemPDFAccess, &held) >= 0 && !held.IsEmpty()) {
        auto* found =
            static_cast<Sorvex::IPDFAccess*>(held.AcquireInterface(Sorvex::IID_IPDFAccess));
        if (found) {
            access = found;
            callback = new XPDFAccessCallback(this);
            access->SetPage(page);
            access->SetCallback(callback);
            ShowCaption();
        }
    }
    if (!fileName) {
        TValue name;
        if (target.GetProperty(kElemPDFFileName, &name) >= 0 && !name.IsEmpty())
            fileName = name.AcquireStr();
    }
}

void CPDFPreviewer::Setup(uint16_t flags) {
    CControl::Setup(flags);
    SetUp();
    ShowTexts();
}

void CPDFPreviewer::ShowTexts() {
    CView* window = Window();
    if (!CObject::IsA(window, kCWindowClassTag)) return;
    auto* shown = static_cast<CWindow*>(window);
    const std::u16string title = PreviewerText(kStrDialogTitle);
    if (!title.empty()) shown->SetTitle(CStr(title.c_str()));
    for (const auto& part : kDialogPartTexts) {
        const std::u16string text = PreviewerText(part.index);
        if (text.empty()) continue;
        SetWindowPartTitle(shown, part.tag, text);
        SetWindowPartText(shown, part.tag, text);
    }
    ShowCaption();
}

void CPDFPreviewer::ShowCaption() {
    CView* window = Window();
    if (!access || !CObject::IsA(window, kCWindowClassTag)) return;
    TempRef<CStr> text(new CStr(PreviewerText(kStrPageOfPages).c_str()));
    if (text->IsEmpty()) text->Concat("^0 / ^1");
    TempRef<CStr> shown(new CStr(std::to_string(page).c_str()));
    TempRef<CStr> count(new CStr(std::to_string(access->CountPages()).c_str()));
    text->ReplaceParam(shown.Get(), 0);
    text->ReplaceParam(count.Get(), 1);
    SetModalShownText(static_cast<CWindow*>(window), kTagPDFPageCaption, text->ToUTF16());
}

int32_t CPDFPreviewer::PageCount() {
    SetUp();
    return access ? access->CountPages() : 0;
}

int32_t CPDFPreviewer::ChangePage(int32_t n) {
    if (n == page) return 0;
    page = n;
    if (access) access->SetPage(n);
    ShowCaption();
    Changed(kElemPDFPage, true);
    Changed(kPropPDFPreviewPage, true);
    Invalidate(nullptr, nullptr, 0);
    if (gApplication) gApplication->Pause();
    return kStatusPageChanged;
}

int32_t CPDFPreviewer::PageCommand(TMessage* message) {
    SetUp();
    if (!access) return kStatusNotAvailable;
    const uint32_t tag = message->MessageTag() & ~uint32_t{0xF};
    const int32_t count = access->CountPages();
    if ((tag == kMsgPDFPreviousPage && page <= 1) || (tag == kMsgPDFNextPage && page >= count))
        return kStatusNotAvailable;
    if (message->MessageTag() & kMsgQueryBit) return 0;
    const int32_t n = tag == kMsgPDFFirstPage      ? 1
                      : tag == kMsgPDFPreviousPage ? page - 1
                      : tag == kMsgPDFNextPage     ? page + 1
                                                   : count;
    ChangePage(n);
    return 0;
}

int32_t CPDFPreviewer::Confirmed(TMessage* message) {
    if (message && (message->MessageTag() & kMsgQueryBit)) return 0;
    CPanel* panel = TargetPanel();
    if (!panel) return 0;
    TTarget target;
    panel->GetPanelTarget(&target);
    TValue chosen(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(page)));
    target.SetProperty(kElemPDFPage, &chosen);
    return 0;
}

int32_t CPDFPreviewer::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag == kElemPDFPage || tag == kPropPDFPreviewPage || tag == kPropPDFPreviewPageCount) {
        SetUp();
        if (!access) return kStatusNotAvailable;
        if (out)
            out->Set(kTypeInt32,
                     static_cast<uint32_t>(tag == kPropPDFPreviewPageCount ? access->CountPages()
                                                                           : page));
        return 0;
    }
    if (tag == kElemPDFFileName) {
        if (!fileName) SetUp();
        if (!fileName) return kStatusNotAvailable;
        if (out) out->Set(fileName, kTypeCStr);
        return 0;
    }
    return CControl::GetProperty(tag, out, parameter, flag);
}

int32_t CPDFPreviewer::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (tag != kElemPDFPage && tag != kPropPDFPreviewPage)
        return CControl::SetProperty(tag, value, parameter);
    SetUp();
    if (!access) return kStatusNotAvailable;
    if (!value) return kStatusNotAvailable;
    const int32_t n = value->GetInt32();
    // A page outside the document is not shown.
    if (n < 1 || n > access->CountPages()) return static_cast<int32_t>(0x8003C038);
    return ChangePage(n);
}

void CPDFPreviewer::Draw(IFocus* focus, uint16_t pass) {
    if (focus && (pass & kPassBefore)) {
        if (gApplication) gApplication->Pause();
        SetUp();
        TRect all(0, 0, Size().x, Size().y);
        RShape back(kShapeRect, &all, kShapeCopy);
        back.SetInk(
            RInk(TDirectColor(kColorRGB, kPreviewerGrey, kPreviewerGrey, kPreviewerGrey)).Record());
        focus->DrawShape(back);
        if (access) {
            try {
                access->DrawPage(focus);
            } catch (CException* e) {
                e->Release(); // a page that cannot be shown leaves the grey
            }
        }
    }
    CControl::Draw(focus, pass);
}

bool CPDFPreviewer::HasFeature(uint32_t feature) {
    return feature == kFeatureDrawsOwnFace || CControl::HasFeature(feature);
}
