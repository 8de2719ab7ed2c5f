/*
 * Runs one slide show at a time: it opens the show window, turns pages on request or by timer, and
 * takes everything down at the end. Messages and the shown-page property lead to GoToPage, which
 * arms a timer, shows a picture already prepared or has a thread render it. The thread reports
 * through PagePrepared, and ShowPreparedPage displays the picture, prepares a page ahead and arms
 * the timer for the next turn. `currentPage` is the page asked for, `shownPage` the one on screen,
 * `preparingPage` and `preparedPage` the state of the rendering; 0 means none.
 */
#include "extensions/Pagereel/present_app_behavior.h"

#include "calc/functions/function_group.h"
#include "components/component_list/component_list.h"
#include "core/collections/default_value.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "core/number_text/date_time.h"
#include "core/services/domain_services.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/string_list.h"
#include "extensions/Pagereel/module_entry.h"
#include "extensions/Pagereel/placement.h"
#include "extensions/Pagereel/prepare_thread.h"
#include "extensions/Pagereel/present_window.h"
#include "extensions/Pagereel/show_codes.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/values/point_to_pixel.h"
#include "host/kernel/tick_count.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/semaphore.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/hooks/application_files.h"
#include "storage/documents/mivo_document.h"
#include "ui/component_views/mivo_window.h"
#include "ui/component_views/window_content.h"
#include "ui/desktop/desktop.h"
#include "ui/views/windows/window.h"

#include <cmath>
#include <cstring>

namespace Pagereel {

TClass CPresentAppBehavior::sClass(kCPresentAppBehaviorClassTag, 0x6F842, 0,
                                   &CPresentAppBehavior::RegisterClass);

namespace {

// The controller constructed last. The handlers for an unanswered start message have no object of
// their own and reach the show through it.
CPresentAppBehavior* gController = nullptr;

// The message that turns a layout's window to a page, and the open message of a component.
constexpr uint32_t kMsgTurnToPage = 0x14B5824;
constexpr uint32_t kMsgOpenComponent = 0x7D084;
// A window's zoom.
constexpr uint32_t kPropWindowZoom = 0x10581A;

// The settings' defaults.
constexpr int32_t kDefaultUserScale[2] = {0x10000, 0x10000};
constexpr int32_t kDefaultUserOffset[2] = {0, 0};
// A colour value: its kind, then four components.
constexpr uint16_t kDefaultBackground[5] = {50, 0, 0, 0, 0};
constexpr double kDefaultPageTime = 0.0;
// The screen is a global setting, while the settings after it belong to the document.
// OpenShowWindow looks them up in the same two places.
const TDefaultValue sScreen(kSetScreen, kTypeIndex, 1, 0, &gGlobalDefaults);
const TDefaultValue sScaleMode(kSetScaleMode, kTypeEnumeration, kScaleFit, 0, &gDocumentDefaults);
const TDefaultValue sUserScale(kSetUserScale, kTypePoint,
                               reinterpret_cast<uintptr_t>(kDefaultUserScale),
                               sizeof kDefaultUserScale, &gDocumentDefaults);
const TDefaultValue sPositionMode(kSetPositionMode, kTypeEnumeration, kPlaceCentre, 0,
                                  &gDocumentDefaults);
const TDefaultValue sUserOffset(kSetUserOffset, kTypePoint,
                                reinterpret_cast<uintptr_t>(kDefaultUserOffset),
                                sizeof kDefaultUserOffset, &gDocumentDefaults);
const TDefaultValue sBackground(kSetBackground, kTypeColour,
                                reinterpret_cast<uintptr_t>(kDefaultBackground),
                                sizeof kDefaultBackground, &gDocumentDefaults);
const TDefaultValue sPageSeconds(kSetPageSeconds, kTypeUInt32, 0, 0, &gDocumentDefaults);
const TDefaultValue sPageTime(kSetPageTime, kTypeDouble,
                              reinterpret_cast<uintptr_t>(&kDefaultPageTime),
                              sizeof kDefaultPageTime, &gDocumentDefaults);
const TDefaultValue sLoop(kSetLoop, kTypeBoolean, 0, 0, &gDocumentDefaults);
const TDefaultValue sTurnToLast(kSetTurnToLastPage, kTypeBoolean, 0, 0, &gDocumentDefaults);
const TDefaultValue sMouseMode(kSetMouseMode, kTypeEnumeration, kMouseOnward, 0,
                               &gDocumentDefaults);

// Without an application or its dispatcher the message is dropped silently.
void PostThroughDispatcher(TMessage* message, uint16_t flags) {
    auto* application = gApplication;
    if (!application || !application->MsgDispatcher()) return;
    application->MsgDispatcher()->PostMessage(message, application, nullptr, flags);
}

TShowPoster gPoster = &PostThroughDispatcher;
bool gHaveScreenWithoutDesktop = false;
// Holds a meaningful rectangle only while the flag above is set.
TRect gScreenWithoutDesktop;

// The setting of the document, or null when it has none of that type.
bool Setting(CMivoDocument* document, uint32_t tag, uint32_t type, TValue* out) {
    // A `type` of 0 accepts a value of whatever type, so the caller must be ready for the
    // conversion to fail. A null document counts as having no setting, which lets callers pass
    // ShowDocument() unchecked.
    if (!document || document->GetDocuPropertyOrDefault(tag, out) != 0) return false;
    return type == 0 || out->Type() == type;
}

void ReadPoint(const TValue& value, int32_t* x, int32_t* y) {
    // A value too short for two 32-bit numbers leaves both outputs as they were, so callers set
    // their defaults beforehand.
    if (!value.payload || value.size < 8) return;
    int32_t p[2];
    std::memcpy(p, reinterpret_cast<const void*>(value.payload), sizeof p);
    *x = p[0];
    *y = p[1];
}

// A colour value: its kind, then four components.
bool ReadColour(const TValue& value, TDirectColor* out) {
    // Five 16-bit numbers make 10 bytes. A shorter value leaves the colour already in `out`
    // standing.
    if (!value.payload || value.size < 10) return false;
    uint16_t c[5];
    std::memcpy(c, reinterpret_cast<const void*>(value.payload), sizeof c);
    *out = TDirectColor(static_cast<int16_t>(c[0]), c[1], c[2], c[3], c[4]);
    return true;
}

uintptr_t StartHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CPresentAppBehavior*>(self)->StartMessage(message));
}
uintptr_t StartLaterHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CPresentAppBehavior*>(self)->StartLaterMessage(message));
}
uintptr_t EndHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CPresentAppBehavior*>(self)->EndMessage(message));
}
uintptr_t NextHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CPresentAppBehavior*>(self)->StepMessage(message, kPageNext));
}
uintptr_t PreviousHandler(CObject* self, TMessage* message) {
    return StatusAnswer(
        static_cast<CPresentAppBehavior*>(self)->StepMessage(message, kPagePrevious));
}
uintptr_t AgainHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CPresentAppBehavior*>(self)->StepMessage(message, kPageAgain));
}
// The program quits: a running show ends first and the quit comes again once its window is
// gone, so that the questions of the quit (saving changes) stand in front of the documents.
uintptr_t QuitHandler(CObject* self, TMessage* message) {
    auto* controller = static_cast<CPresentAppBehavior*>(self);
    // With no show running, the quit is left to the objects after this one. The message posted
    // again below takes this way too, since EndShow has cleared the pages by then, so the quit
    // does not go round in circles.
    if (message->IsQuery() || !controller->Pages()) return StatusAnswer(kStatusNotHandled);
    controller->EndShow(0);
    TempRef<TMessage> again(new TMessage(message->MessageTag(), nullptr));
    PostToApplication(again.Get(), 0);
    return 0;
}

uintptr_t SetDataHandler(CObject* self, TMessage* message) {
    return StatusAnswer(static_cast<CPresentAppBehavior*>(self)->SetDataMessage(message));
}

// The start message as the menu sends it goes to whatever answers first: the controller
// answers it from here when no object of the target chain did. Its query is answered the same
// way, so that the menu's Start Slide Show is offered only in front of a layout.
void UnansweredStart(TMessage* message, uint32_t) {
    CPresentAppBehavior* controller = CPresentAppBehavior::Current();
    // These handlers return nothing, so an error status can only leave them as an exception.
    if (!controller) ThrowError(kStatusNotAvailable);
    const int32_t status = controller->StartMessage(message);
    if (status < 0) ThrowError(status);
}
TMsgReg sUnansweredStart(kMsgStartShow, &UnansweredStart);
TMsgReg sUnansweredStartQuery(kMsgStartShow | kMsgQueryBit, &UnansweredStart);

CObject* MakeController() {
    return new CPresentAppBehavior;
}

// What a token's object shows: a window content's object, the object of a document window,
// else the object itself.
CObject* PagesOrObjectShown(CObject* object) {
    if (!object) return nullptr;
    TempRef<ISorvexWindowContentHolder> holder(static_cast<ISorvexWindowContentHolder*>(
        object->AcquireInterface(IID_ISorvexWindowContentHolder)));
    if (holder) {
        TempRef<ISorvexWindowContent> content(static_cast<ISorvexWindowContent*>(
            holder->AcquireActiveContent(IID_ISorvexWindowContent)));
        // A content holder without active content shows nothing. Falling through to the object
        // itself would pass the window off as its content.
        if (!content) return nullptr;
        TToken token;
        content->GetContentToken(&token);
        return *token;
    }
    if (object->IsA(kCMivoWindowClassTag))
        return *static_cast<CMivoWindow*>(object)->ContentToken();
    return object;
}

// The page list a token's object stands for.
CPages* PagesOf(CObject* object) {
    CObject* shown = PagesOrObjectShown(object);
    return CObject::IsA(shown, kCPagesClassTag) ? static_cast<CPages*>(shown) : nullptr;
}

// A missing or empty delay reads as 0, which GoToPage takes as a move to make at once.
double DelayOf(TMessage* message) {
    TempRef<TValue> delay(message->LookupParameter(kElemDelay));
    return delay && !delay->IsEmpty() ? delay->GetDouble() : 0.0;
}

bool BooleanOf(TMessage* message, uint32_t key) {
    TempRef<TValue> value(message->LookupParameter(key));
    return value && !value->IsEmpty() && value->GetBoolean();
}

} // namespace

// Answers the poster in use before, so that a caller can put it back later. Null restores the
// dispatcher.
TShowPoster SetShowPoster(TShowPoster poster) {
    TShowPoster before = gPoster;
    gPoster = poster ? poster : &PostThroughDispatcher;
    return before;
}

void PostToApplication(TMessage* message, uint16_t flags) {
    gPoster(message, flags);
}

// Null withdraws the rectangle. OpenShowWindow uses it only when there is no desktop to ask for a
// screen.
void SetScreenWithoutDesktop(const TRect* screen) {
    gHaveScreenWithoutDesktop = screen != nullptr;
    if (screen) gScreenWithoutDesktop = *screen;
}

void CPresentAppBehavior::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CPresentAppBehavior), nullptr);
    if (gConstructorList) RegisterMaker(kCPresentAppBehaviorClassTag, &MakeController);
    struct {
        uint32_t tag;
        uintptr_t (*handler)(CObject*, TMessage*);
    } const handlers[] = {
        {kMsgStartShow, &StartHandler},       {kMsgStartShowLater, &StartLaterHandler},
        {kMsgEndShow, &EndHandler},           {kMsgNextPage, &NextHandler},
        {kMsgPreviousPage, &PreviousHandler}, {kMsgShowAgain, &AgainHandler},
        {kMsgSetData, &SetDataHandler},
    };
    // Each tag is registered twice, plain and with the query bit, and both reach the same handler.
    // A handler that must not act on a query has to test IsQuery itself.
    for (const auto& entry : handlers)
        for (const uint32_t tag : {entry.tag, entry.tag | kMsgQueryBit})
            RegisterMessageMethod(&sClass, tag, entry.handler);
    RegisterMessageMethod(&sClass, kMsgQuit, &QuitHandler);
}

CPresentAppBehavior::CPresentAppBehavior()
    : scaleMode(kScaleNatural), positionMode(kPlaceCentre), background(50, 0),
      mouseMode(kMouseOnward) {
    gController = this;
}

CPresentAppBehavior::~CPresentAppBehavior() {
    // Passing true leaves out the recalculations and the restoring of the cursor, which are meant
    // for a controller that lives on.
    TearDownShow(true);
    // A controller made later may have taken the place already, and then its pointer must stay.
    if (gController == this) gController = nullptr;
    if (endComponent) endComponent->Release();
    if (endZoom) endZoom->Release();
    StopTimer();
    if (screenNames) screenNames->Release();
}

CObject* CPresentAppBehavior::Make() {
    return MakeController();
}

CPresentAppBehavior* CPresentAppBehavior::Current() {
    return gController;
}

IVLUnknown* CPresentAppBehavior::AcquireInterface(const TGUID& iid) {
    if (iid == IID_ITimerFunction) {
        // The caller receives its own reference, as with other acquired interfaces.
        AddRef();
        return static_cast<Sorvex::ITimerFunction*>(this);
    }
    return CObject::AcquireInterface(iid);
}

// The pages are the only link to the document, so this answers null as soon as TearDownShow has
// let go of them. Code that needs the document afterwards must fetch it first.
CMivoDocument* CPresentAppBehavior::ShowDocument() const {
    CDocument* document = pages ? pages->Document() : nullptr;
    return CObject::IsA(document, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(document)
                                                          : nullptr;
}

bool CPresentAppBehavior::Loops() const {
    TValue loop;
    return Setting(ShowDocument(), kSetLoop, 0, &loop) && loop.GetBoolean();
}

// The semaphore is made at its first use. The prepare thread and the user's actions both change
// the show's state, and the methods that hold it keep those changes apart.
CSemaphore* CPresentAppBehavior::OwnSemaphore() {
    return Semaphore() ? Semaphore() : CreateSemaphore();
}

void CPresentAppBehavior::Recalc(uint32_t function, CDocument* document) {
    if (document) CFunctionGroup::RecalcFunction(function, document);
}

int32_t CPresentAppBehavior::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                         bool flag) {
    switch (tag) {
    case kPropScreenNames: {
        // The list is built at the first request and kept until the controller goes. Without a
        // desktop it stays empty.
        if (!screenNames) {
            screenNames = new CStrList;
            auto* desktop = CObject::IsA(gDesktop, kCDesktopClassTag)
                                ? static_cast<CDesktop*>(gDesktop)
                                : nullptr;
            for (int32_t i = 1; desktop && i <= desktop->MaxScreenIndex(); ++i) {
                CStr name;
                if (desktop->GetDeviceName(i, &name)) screenNames->InsertInOrder(name);
            }
        }
        if (out) out->Set(screenNames, screenNames->Class()->tag);
        return 0;
    }
    case kPropShownPage:
        // Answers the page on screen. While a newly requested page is still being rendered this is
        // the page before it, unlike `currentPage`.
        if (out) out->Set(kTypeIndex, static_cast<uint32_t>(shownPage));
        return 0;
    case kPropShowTitle: {
        auto* title = new CStr;
        ResGetString(kTextShowTitle, kStrListShow, PagereelModuleDomain(), title);
        if (out) out->Set(title, kTypeCStr);
        title->Release();
        return 0;
    }
    default:
        return CBehavior::GetProperty(tag, out, parameter, flag);
    }
}

int32_t CPresentAppBehavior::SetProperty(uint32_t tag, const TValue* value,
                                         const TValue* parameter) {
    // Writing the shown page is a page turn like any other, so range checks and preparation apply
    // to it too.
    if (tag == kPropShownPage && !parameter && value) return GoToPage(value->GetIndex(), 0);
    return CBehavior::SetProperty(tag, value, parameter);
}

// ---- Messages ----

int32_t CPresentAppBehavior::StartMessage(TMessage* message) {
    // Either pointer alone is enough to refuse, so a second start cannot interfere with a show
    // that is half opened or half closed.
    if (window || pages) return kStatusShowRunning;
    TempRef<TValue> tokenValue(message->LookupParameter(kElemToken));
    CObject* object = nullptr;
    if (tokenValue && TToken::IsToken(tokenValue.Get()))
        object = *static_cast<const TToken&>(*tokenValue.Get());
    // The menu's command names nothing: the front document window is what it shows.
    auto* desktop =
        CObject::IsA(gDesktop, kCDesktopClassTag) ? static_cast<CDesktop*>(gDesktop) : nullptr;
    if (!tokenValue && desktop) object = desktop->FrontDocumentWindow();
    CPages* shown = PagesOf(object);
    // The menu's command in front of no layout is simply not available (a quiet answer).
    if (!shown) return tokenValue ? kStatusNotAToken : kStatusNotAvailable;
    // Tested before the query is answered, so that the command is not offered for master pages.
    if (shown->IsA(kCMasterPagesClassTag)) return kStatusCannotShow;
    if (message->IsQuery()) return 0;
    int32_t start = 0;
    if (TempRef<TValue> page(message->LookupParameter(kElemStartPage)); page && !page->IsEmpty())
        start = page->GetIndex();
    if (start == 0) {
        start = 1;
        // A document that steers its show by the next-page function may name the first page.
        if (CFunctionGroup::RecalcFunction(kFnNextPage, shown->Document()) && nextRequest >= 1 &&
            nextRequest <= shown->VisiblePageCount())
            start = nextRequest;
    }
    TempRef<TValue> name(message->LookupParameter(kElemEndComponent));
    TempRef<CStr> text(name && !name->IsEmpty() ? name->AcquireStr() : nullptr);
    TempRef<TValue> zoom(message->LookupParameter(kElemEndZoom));
    return StartShow(shown, start, text.Get(), zoom.Get(), BooleanOf(message, kElemCloseOthers));
}

int32_t CPresentAppBehavior::StartLaterMessage(TMessage* message) {
    TempRef<TValue> tokenValue(message->LookupParameter(kElemToken));
    if (!tokenValue || !TToken::IsToken(tokenValue.Get())) return kStatusNotAToken;
    CObject* object = *static_cast<const TToken&>(*tokenValue.Get());
    // Only a token of the page list itself will do here, whereas StartMessage also accepts a
    // window and looks up what it shows.
    if (!CObject::IsA(object, kCPagesClassTag)) return kStatusNotAToken;
    int32_t page = 0;
    if (TempRef<TValue> given(message->LookupParameter(kElemStartPage)); given && !given->IsEmpty())
        page = given->GetIndex();
    TempRef<TMessage> start(new TMessage(kMsgStartShow, this));
    start->SetElement(kElemToken, tokenValue.Get(), true);
    // A page of 0 is sent as 1, because StartMessage takes 0 as leave to ask the next-page
    // function for the first page.
    TValue index(kTypeIndex, static_cast<uint32_t>(page == 0 ? 1 : page));
    start->SetElement(kElemStartPage, &index, true);
    PostToApplication(start.Get(), kDispatchWhileModal);
    return 0;
}

int32_t CPresentAppBehavior::EndMessage(TMessage* message) {
    if (!window || !pages) return kStatusNoShow;
    if (message->IsQuery()) return 0;
    EndShow(0);
    return 0;
}

int32_t CPresentAppBehavior::StepMessage(TMessage* message, int32_t target) {
    if (!window || !pages) return kStatusNoShow;
    if (message->IsQuery()) return 0;
    const int32_t status = GoToPage(target, DelayOf(message));
    // Stepping off either end closes the show unless the message asks to stay: on page 5 of 5
    // without looping, the next page would be 6, GoToPage refuses it and EndShow follows. A
    // delayed step past the end is accepted by GoToPage and ends the show when its timer fires.
    if (status == kStatusNoSuchPage && target != kPageAgain && !BooleanOf(message, kElemStay)) {
        EndShow(0);
        return 0;
    }
    return status;
}

int32_t CPresentAppBehavior::SetDataMessage(TMessage* message) {
    TempRef<TValue> tokenValue(message->LookupParameter(kElemToken));
    TempRef<TValue> value(message->LookupParameter(kElemNewValue));
    if (!tokenValue || !value || !TToken::IsToken(tokenValue.Get())) return kStatusNotHandled;
    const auto& token = static_cast<const TToken&>(*tokenValue.Get());
    // Only the shown page of the application object is taken. Tokens for other properties, parts
    // or objects are answered as not handled, so that their own objects can deal with them.
    if (!token.IsPropertyToken() || token.Property() != kPropShownPage || token.PartCode() ||
        *token != ApplicationObject())
        return kStatusNotHandled;
    if (message->IsQuery()) return 0;
    return GoToPage(value->GetIndex(), DelayOf(message));
}

// ---- The show ----

int32_t CPresentAppBehavior::StartShow(CPages* list, int32_t startPage, const CStr* component,
                                       const TValue* zoom, bool closeAll) {
    if (!list) return kStatusBadParameter;
    // The new reference is taken before the old one is given up, so passing the list already held
    // cannot free it.
    list->AddRef();
    if (pages) pages->Release();
    pages = list;
    // Counted once for the whole show; range checks, looping and the page prepared ahead all rely
    // on this number.
    pageCount = pages->VisiblePageCount();
    startTime = VHDateTime();
    if (pageCount < 1) {
        TearDownShow(false);
        return kStatusBadParameter;
    }
    // TearDownShow leaves the end component and zoom alone because EndShow still needs them after
    // it. What an earlier show left behind is therefore replaced here.
    if (endComponent) endComponent->Release();
    endComponent = nullptr;
    if (endZoom) endZoom->Release();
    endZoom = nullptr;
    if (component) {
        endComponent = new CStr(*component);
        if (zoom && !zoom->IsEmpty()) endZoom = new TValue(*zoom);
    }
    closeOthers = closeAll ? 1 : 0;
    const int32_t opened = OpenShowWindow();
    if (opened < 0) {
        TearDownShow(false);
        return opened;
    }
    try {
        GoToPage(startPage, 0);
        Recalc(kFnLayoutName, pages ? pages->Document() : nullptr);
        Recalc(kFnStartTime, pages ? pages->Document() : nullptr);
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}

int32_t CPresentAppBehavior::OpenShowWindow() {
    // The settings read in this method hold for the whole show. Looping, the page times and the
    // turn to the last page are read from the document when they are needed, so changes to them
    // take effect during a show.
    scaleMode = kScaleFit;
    positionMode = kPlaceCentre;
    {
        TValue colour;
        sBackground.Get(&colour);
        ReadColour(colour, &background);
    }
    mouseMode = kMouseOnward;
    screenIndex = 0;
    if (auto* application = gApplication) {
        TValue screen;
        // The application's own preference comes first and the registered default second. If
        // neither answers, the index stays 0.
        if (application->GetPropertyPreference(kSetScreen, &screen) == 0 &&
            screen.Type() == kTypeIndex)
            screenIndex = screen.GetIndex();
        else if (gGlobalDefaults.GetDefault(kSetScreen, &screen))
            screenIndex = screen.GetIndex();
    }
    CMivoDocument* document = ShowDocument();
    TValue value;
    if (Setting(document, kSetScaleMode, kTypeEnumeration, &value))
        scaleMode = value.GetEnumeration();
    scaleX = scaleY = 0x10000;
    if (scaleMode == kScaleUser) {
        if (Setting(document, kSetUserScale, kTypePoint, &value))
            ReadPoint(value, &scaleX, &scaleY);
        // A user scale is turned from points into pixels in 16.16 arithmetic: 0x8000 (0.5) times a
        // factor of 0x14000 (1.25) gives 0xA000 (0.625).
        scaleX = FixMul(scaleX, gPointToPixel.x);
        scaleY = FixMul(scaleY, gPointToPixel.y);
    }
    if (Setting(document, kSetPositionMode, kTypeEnumeration, &value))
        positionMode = value.GetEnumeration();
    offsetX = offsetY = 0;
    if (positionMode == kPlaceUser && Setting(document, kSetUserOffset, kTypePoint, &value))
        ReadPoint(value, &offsetX, &offsetY);
    if (Setting(document, kSetBackground, kTypeColour, &value)) ReadColour(value, &background);
    // The type is not checked here, so the conversion may throw. The mouse mode then falls back to
    // its default and the show still opens.
    if (Setting(document, kSetMouseMode, 0, &value)) {
        try {
            mouseMode = static_cast<uint32_t>(value.GetEnumeration());
        } catch (CException* e) {
            e->Release();
            mouseMode = kMouseOnward;
        }
    }
    TRect screen;
    auto* desktop =
        CObject::IsA(gDesktop, kCDesktopClassTag) ? static_cast<CDesktop*>(gDesktop) : nullptr;
    if (desktop) {
        // The chosen screen may no longer be there. Index 0 is tried next, and only when that
        // fails too is the show given up.
        if (!desktop->GetScreenBounds(&screen, screenIndex, 0)) {
            screenIndex = 0;
            if (!desktop->GetScreenBounds(&screen, 0, 0)) return kStatusMissing;
        }
    } else if (gHaveScreenWithoutDesktop) {
        screen = gScreenWithoutDesktop;
    } else {
        return kStatusMissing;
    }
    screenWidth = screen.right - screen.left;
    screenHeight = screen.bottom - screen.top;
    window = new CPresentWindow(this, screen, mouseMode);
    window->DispatchSetVisible(true);
    // With `currentPage` at 0, a valid start page always differs from it, so the first GoToPage
    // takes the path that prepares a picture.
    shownPage = currentPage = preparedPage = preparingPage = 0;
    return 0;
}

void CPresentAppBehavior::StopTimer() {
    if (timer) {
        Sorvex::ITimer* held = timer;
        // The member is cleared before the timer is touched, and the deadline goes as well, so a
        // Fire that still arrives returns at its first test.
        timer = nullptr;
        held->Invalidate();
        held->Release();
    }
    timerDeadline = 0;
}

// Resolves the target to a page number, checks it, then delays the move or makes it. Answers
// kStatusFlagChanged when the current page changed, 0 when the move was delayed or the page stayed
// the same, and an error without a show or such a page.
int32_t CPresentAppBehavior::GoToPage(int32_t target, double delay) {
    if (!window || !pages) return kStatusNoShow;
    int32_t page = target;
    bool pastEnd = false;
    bool again = false;
    if (target == kPageAgain) {
        page = shownPage;
        again = true;
    } else if (target == kPageNext) {
        // A page named by a formula goes before the natural order and before looping. Without one,
        // page 5 of 5 leads to 6, or to 1 when the show loops.
        if (nextRequest != 0) {
            page = nextRequest;
        } else {
            page = currentPage + 1;
            if (currentPage == pageCount && Loops()) page = 1;
        }
        // A delayed step past the end is allowed so that the last page keeps its time on screen.
        // It is stored as timer target 0, which Fire takes as the end of the show.
        pastEnd = page > pageCount && delay > 0;
    } else if (target == kPagePrevious) {
        if (previousRequest != 0) {
            page = previousRequest;
        } else {
            page = currentPage - 1;
            if (currentPage == 1 && Loops()) page = pageCount;
        }
        pastEnd = currentPage == 1 && page < 1 && delay > 0;
    }
    // A request serves for one move only. It can be cleared already here, even for a delayed move,
    // because `page` holds the resolved number.
    if (page != currentPage) nextRequest = previousRequest = 0;
    if ((page < 1 || page > pageCount) && !pastEnd) return kStatusNoSuchPage;
    // An accepted move replaces the one still waiting. A refused move has returned above and
    // leaves the timer running.
    StopTimer();
    if (delay != 0) {
        timerTarget = pastEnd ? 0 : page;
        // The deadline is in milliseconds and may wrap round: a tick count of 0xFFFFFC18 plus 1000
        // is exactly 0. As 0 stands for no timer, that one value is moved to 1.
        timerDeadline = HostTickCount() + static_cast<uint32_t>(delay * 1000.0);
        if (timerDeadline == 0) timerDeadline = 1;
        TempRef<Sorvex::ITimerService> service(static_cast<Sorvex::ITimerService*>(
            AcquireSorvexServiceIfRegistry(kTimerServiceId, IID_ITimerService)));
        if (!service) {
            timerDeadline = 0;
            ThrowError(kStatusMissing);
        }
        timer = service->CreateOneShotTimer(delay, this, IID_ITimer);
        return 0;
    }
    if (page != currentPage) {
        // Set before the recalculation, so that the functions already read the new page.
        currentPage = page;
        Recalc(kFnCurrentPage, pages->Document());
        if (page == preparedPage) {
            ShowPreparedPage();
        } else {
            if (window) window->ShowWaitCursor();
            // Marks the cursor as visible again, so that ShowPreparedPage hides it once the
            // picture is up.
            cursorHidden = 0;
            PreparePage(page);
        }
        return kStatusFlagChanged;
    }
    // Showing the page again throws its picture away and renders it afresh. Naming the page that
    // is already shown only restarts its page time.
    if (page == shownPage) {
        if (again) {
            if (window) window->ShowWaitCursor();
            cursorHidden = 0;
            preparedPage = 0;
            PreparePage(page);
        } else {
            pageTime = VHDateTime();
            Recalc(kFnPageTime, pages->Document());
        }
    }
    return 0;
}

void CPresentAppBehavior::Fire(Sorvex::ITimer*) {
    if (timerDeadline == 0) return;
    // The signed difference copes with a tick count that wraps: a deadline of 0xFFFFFFFE at tick 5
    // gives 7, which is due, while a deadline of 5 at tick 0xFFFFFFFE gives -7, which is too
    // early.
    if (static_cast<int32_t>(HostTickCount() - timerDeadline) < 0) return;
    timerDeadline = 0;
    if (timer) {
        Sorvex::ITimer* held = timer;
        timer = nullptr;
        held->Release();
    }
    const int32_t target = timerTarget;
    timerTarget = 0;
    if (!pages || !window) return;
    if (target == 0)
        EndShow(0);
    else if (target == shownPage && target == currentPage)
        GoToPage(kPageAgain, 0);
    else
        GoToPage(target, 0);
}

// Does nothing if the page is already being rendered, and kills a thread that is busy with a
// different page. A thread that has delivered its page but not yet left Run is given the new
// number and goes round once more.
void CPresentAppBehavior::PreparePage(int32_t page) {
    if (page == preparingPage && prepareThread) return;
    if (preparingPage != 0 && prepareThread) {
        CPRPrepareThread* old = prepareThread;
        prepareThread = nullptr;
        old->Kill();
        old->Release();
    }
    preparingPage = page;
    preparedPage = 0;
    if (prepareThread)
        prepareThread->SetPage(page);
    else
        prepareThread = new CPRPrepareThread(this, page);
}

void CPresentAppBehavior::PagePrepared() {
    TSemaphoreHolder hold(OwnSemaphore(), 0);
    // The show may have ended while the page was being rendered.
    if (!pages) return;
    preparedPage = preparingPage;
    preparingPage = 0;
    // A page prepared ahead just waits here. With page 1 on screen and 2 prepared, `preparedPage`
    // is 2 and `currentPage` 1; the later move to 2 finds its picture ready and shows it without
    // delay.
    if (preparedPage == currentPage) ShowPreparedPage();
}

void CPresentAppBehavior::SetPagePicture(const RShape& picture) {
    pagePicture = picture;
}

void CPresentAppBehavior::ShowPreparedPage() {
    TSemaphoreHolder hold(OwnSemaphore(), 0);
    if (!pages || !window) return;
    window->ShowPicture();
    pageTime = VHDateTime();
    if (!cursorHidden) {
        window->HideCursor();
        cursorHidden = 1;
    }
    CDocument* document = pages->Document();
    // Showing the same page again renews its time but does not count as another page change.
    if (preparedPage != shownPage) {
        shownPage = preparedPage;
        Recalc(kFnShownPage, document);
        ++shownCount;
        Recalc(kFnShownCount, document);
    }
    Recalc(kFnPageTime, document);
    if (pageCount > 1) {
        // Chooses the page to render ahead: a valid request, else the following page, and page 1
        // after the last, whether or not the show loops. On page 5 of 5 without a request, 6
        // becomes 1.
        int32_t ahead =
            nextRequest >= 1 && nextRequest <= pageCount ? nextRequest : preparedPage + 1;
        if (ahead > pageCount) ahead = 1;
        if (ahead != shownPage) PreparePage(ahead);
    }
    TValue whole, fraction;
    CMivoDocument* settings = ShowDocument();
    const bool haveWhole = Setting(settings, kSetPageSeconds, 0, &whole);
    const bool haveFraction = Setting(settings, kSetPageTime, 0, &fraction);
    // The setting for whole seconds has to be readable for a page to turn by itself; the fraction
    // alone has no effect.
    const double seconds =
        haveWhole ? PageSeconds(&whole, haveFraction ? &fraction : nullptr) : 0.0;
    // The target is resolved now, when the timer is armed. A next-page request that arrives later
    // does not change where this timer leads.
    if (seconds > 0) GoToPage(kPageNext, seconds);
}

void CPresentAppBehavior::EndShow(int32_t status) {
    TSemaphoreHolder hold(OwnSemaphore(), 0);
    if (!pages) return;
    // TearDownShow clears the shown page, the pages and with them the way to the document, so all
    // three are secured beforehand.
    const int32_t last = shownPage;
    CPages* shown = pages;
    shown->AddRef();
    TempRef<CPages> keep;
    keep.Attach(shown);
    CMivoDocument* document = ShowDocument();
    TearDownShow(false);
    // An end component takes precedence: the document's window is turned to the last page only
    // when none was named.
    if (endComponent && document) {
        OpenEndComponent(document);
    } else if (last > 0 && document) {
        TValue turn;
        if (Setting(document, kSetTurnToLastPage, 0, &turn) && turn.GetBoolean()) {
            try {
                TMessage turnTo(kMsgTurnToPage, this);
                TToken token(shown, nullptr);
                turnTo.SetElement(kElemToken, &token, true);
                CPage* page = shown->GetVisiblePage(static_cast<int16_t>(last));
                // The show counts visible pages only, while the message takes the page's index in
                // the list, so the number is converted. A page that is no longer found gives 0.
                TValue at(kPageRefValueType,
                          static_cast<uint32_t>(page ? shown->GetPageIndex(page) : 0));
                turnTo.SetElement(kElemNewValue, &at, true);
                shown->Message(&turnTo);
            } catch (CException* e) {
                e->Release();
            }
        }
    }
    // Thrown last, so that the show is fully taken down before a caller sees the error.
    if (status < 0) ThrowError(status);
}

namespace {

// A note of the show's string list, ^0 the end component's name, ^1 the document's, ^2 why.
void PostShowNote(int32_t text, const CStr& component, CMivoDocument* document, CStr* why) {
    // Notes can be posted only with a loom and from a user interface thread; otherwise the message
    // is left out without an error.
    if (!gLoom || !CUIThread::Current()) return;
    TNoteAlert* alert = gLoom->AcquireCurrentNoteAlert();
    if (!alert) return;
    TempRef<CStr> note(ResGetString(kStrListShow, text, nullptr, PagereelModuleDomain()));
    if (!note.Get()) return;
    TValue name;
    TempRef<CStr> documentName;
    if (document->GetProperty(kDocuPropName, &name, nullptr, false) >= 0 && !name.IsEmpty())
        documentName.Attach(name.AcquireStr());
    note->ReplaceParam(&component, 0);
    note->ReplaceParam(documentName.Get(), 1);
    if (why) note->ReplaceParam(why, 2);
    alert->PostNote(note.Get(), 0, 0);
}

// The open document window that shows the component, or null.
CWindow* ComponentWindow(CObject* component) {
    auto* desktop =
        CObject::IsA(gDesktop, kCDesktopClassTag) ? static_cast<CDesktop*>(gDesktop) : nullptr;
    if (!desktop) return nullptr;
    for (CWindow* window : desktop->OpenWindows())
        if (PagesOrObjectShown(window) == component) return window;
    return nullptr;
}

} // namespace

void CPresentAppBehavior::OpenEndComponent(CMivoDocument* document) {
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    // Component indices start at 1, and 0 or less means that no component has the name.
    const int32_t index = list ? list->LookupByName(*endComponent) : 0;
    CObject* component = index > 0 ? list->ComponentObjectAt(index) : nullptr;
    if (!component) {
        PostShowNote(kTextEndComponentMissing, *endComponent, document, nullptr);
        return;
    }
    try {
        TMessage open(kMsgOpenComponent, this);
        component->Message(&open);
    } catch (CException* e) {
        TempRef<CStr> why(e->ErrorText(nullptr, 0));
        e->Release();
        PostShowNote(kTextEndComponentFailed, *endComponent, document, why.Get());
        // When the component did not open, the document's other windows are kept. The code goes
        // on, because a window that already shows the component can still be zoomed.
        closeOthers = 0;
    }
    CWindow* window = ComponentWindow(component);
    if (!window) return;
    if (endZoom) {
        // The zoom is posted to the window instead of being set directly, so it is handled after
        // the work in hand.
        TempRef<TMessage> zoom(new TMessage(kMsgSetData, this));
        TToken property(window, kPropWindowZoom, nullptr);
        zoom->SetElement(kElemToken, &property, true);
        zoom->SetElement(kElemNewValue, endZoom, true);
        auto* application = gApplication;
        if (application && application->MsgDispatcher())
            application->MsgDispatcher()->PostMessage(zoom.Get(), window, nullptr,
                                                      kDispatchWhileModal);
    }
    if (closeOthers) {
        // The cast needs no class check, since ComponentWindow finds a window only through a
        // desktop of this class.
        auto* desktop = static_cast<CDesktop*>(gDesktop);
        for (CWindow* other : desktop->OpenWindows())
            if (other != window && WindowDocument(other) == document) other->RequestClose(false);
    }
}

// Ends the show's state without opening or turning anything, and copes with a show that was only
// partly set up. Each member is cleared before its object is released, so that code called back on
// the way finds no show.
void CPresentAppBehavior::TearDownShow(bool destroying) {
    CDocument* document = pages ? pages->Document() : nullptr;
    const bool hadPages = pages != nullptr;
    if (pages) {
        CPages* held = pages;
        pages = nullptr;
        held->Release();
    }
    startTime = pageTime = 0;
    shownCount = 0;
    StopTimer();
    if (prepareThread) {
        CPRPrepareThread* thread = prepareThread;
        prepareThread = nullptr;
        // The thread that ends its own show only lets go of it: it finishes by itself.
        if (!thread->IsCurrentThread()) thread->Kill();
        thread->Release();
    }
    preparingPage = preparedPage = 0;
    if (window) {
        // With the member already null, a WindowGone call made while the window closes returns at
        // once and does not end the show a second time.
        CPresentWindow* held = window;
        window = nullptr;
        held->Detach();
        held->CloseWindow(0);
        if (!destroying) held->RestoreCursor();
        held->Release();
    }
    pagePicture = RShape();
    cursorHidden = 0;
    if (destroying) return;
    // The recalculations come after all other state has been reset, so the functions see the
    // finished show. A page number that was 0 already has not changed and causes none.
    if (currentPage != 0) {
        currentPage = 0;
        Recalc(kFnCurrentPage, document);
    }
    if (shownPage != 0) {
        shownPage = 0;
        Recalc(kFnShownPage, document);
    }
    if (hadPages) {
        for (const uint32_t f : {kFnLayoutName, kFnStartTime, kFnPageTime, kFnShownCount})
            Recalc(f, document);
    }
}

void CPresentAppBehavior::SetNextPageRequest(int32_t page) {
    nextRequest = page;
    // Rendering starts at once so that the requested page is ready when the step comes. A number
    // outside the pages is only stored: the next step then finds no such page, and 0 withdraws the
    // request.
    if (window && pages && page >= 1 && page <= pageCount) PreparePage(page);
}

void CPresentAppBehavior::SetPreviousPageRequest(int32_t page) {
    // Kept for the next step back, without preparing the page ahead.
    previousRequest = page;
}

void CPresentAppBehavior::ReleasePrepareThread(CPRPrepareThread* thread) {
    TSemaphoreHolder hold(OwnSemaphore(), 0);
    // A thread that was replaced or taken down is no longer held here, and its reference has
    // already been given up.
    if (prepareThread != thread) return;
    prepareThread = nullptr;
    thread->Release();
}

void CPresentAppBehavior::WindowGone(CPresentWindow* gone) {
    if (window != gone) return;
    // The window went away by itself. Clearing the member first keeps TearDownShow from closing
    // and releasing it again.
    window = nullptr;
    gone->Release();
    EndShow(0);
}

} // namespace Pagereel
