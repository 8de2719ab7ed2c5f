/*
 * Answers the slide-show functions of formulas. StdFunctionCall bundles the call's arguments into
 * a TBuiltinCall and picks the case by id. Cases that only ask read the current controller, while
 * those that start, end, move or repeat a show post a message to the application, so their result
 * is set before the show has changed. Bad arguments and a missing controller or show mostly end in
 * a thrown calculation status.
 */
#include "extensions/Pagereel/pr_function_group.h"

#include "calc/functions/builtin_call.h"
#include "calc/functions/function_group_list.h"
#include "calc/functions/runtime_function.h"
#include "calc/interpreter/interpreter.h"
#include "components/component_list/component_list.h"
#include "core/kernel/application_hooks.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/number_text/date_time.h"
#include "core/strings/str.h"
#include "extensions/Pagereel/module_entry.h"
#include "extensions/Pagereel/present_app_behavior.h"
#include "extensions/Pagereel/show_codes.h"
#include "layout/pages/pages.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"

#include <cmath>

namespace Pagereel {

TClass CPrFunctionGroup::sClass(kCPrFunctionGroupClassTag, kCFunctionGroupClassTag, 0,
                                &CPrFunctionGroup::RegisterClass);

namespace {

// Turns seconds into a part of a day for SetTimePoint: 21600 seconds give 0.25.
constexpr double kDaysPerSecond = 1.0 / 86400;
// The longest delay a formula may ask for.
constexpr double kMostDelaySeconds = 3600;
constexpr uint32_t kPropComponentName = 0x7D01A;

// For functions that cannot answer without a controller; the callers use the result with no null
// test.
CPresentAppBehavior* Controller() {
    CPresentAppBehavior* controller = CPresentAppBehavior::Current();
    if (!controller) ThrowError(kStatusCalcNotAvailable);
    return controller;
}

// A show counts as running only with both a layout and a window. Callers rely on this before they
// use Pages().
bool ShowRuns(const CPresentAppBehavior* controller) {
    return controller->Pages() && controller->Window();
}

double Delay(const TBuiltinCall& c, int i) {
    const double delay = c.count > i && c.Has(i) ? c.Number(i) : 0.0;
    // The test is written as a negation so that a NaN, which fails both comparisons, is refused
    // too. Both 0 and 3600 are accepted, and an absent argument counts as 0.
    if (!(delay >= 0 && delay <= kMostDelaySeconds)) ThrowError(kStatusCalcNumber);
    return delay;
}

// The set message that moves the show to a page, after the calculation.
void PostGoTo(int32_t page, const double* delay) {
    TempRef<TMessage> go(new TMessage(kMsgSetData, nullptr));
    TToken shown(ApplicationObject(), kPropShownPage, nullptr);
    go->SetElement(kElemToken, &shown, true);
    TValue index(kTypeIndex, static_cast<uint32_t>(page));
    go->SetElement(kElemNewValue, &index, true);
    // A null delay leaves the element out of the message, which is different from sending a delay
    // of 0. StartShow passes null; the go-to-page function passes its delay even when it is 0.
    if (delay) {
        TValue seconds(kTypeDouble, delay, static_cast<int16_t>(sizeof *delay), false);
        go->SetElement(kElemDelay, &seconds, true);
    }
    PostToApplication(go.Get(), kDispatchWhileModal);
}

// The first layout of the formula's document with that name.
CPages* LayoutNamed(const TBuiltinCall& c, const std::u16string& text) {
    CMivoDocument* document = MivoDocumentOf(c.object);
    auto* list = document ? static_cast<CComponentList*>(document->ComponentList()) : nullptr;
    if (!list) return nullptr;
    const CStr name(text.c_str());
    // The list counts from 1. Invalid entries and other classes are passed over before any name is
    // fetched, and with duplicate names the lowest position wins.
    for (int32_t k = 1; k <= list->Count(); ++k) {
        if (!list->ComponentValid(k) || list->ComponentClassAt(k) != kCPagesClassTag) continue;
        CStr own;
        list->GetComponentName(k, &own);
        if (!own.Equal(name, 0)) continue;
        CObject* layout = list->ComponentObjectAt(k);
        // The list's class entry is not enough for the cast: the object itself is checked, and if
        // it is something else the search goes on.
        if (CObject::IsA(layout, kCPagesClassTag)) return static_cast<CPages*>(layout);
    }
    return nullptr;
}

// Settles the layout and page before it posts anything, so a refused call leaves a running show
// alone. The page defaults to 1 and is counted from 1 among the layout's visible pages.
void StartShow(const TBuiltinCall& c) {
    const std::u16string text = c.Text(0);
    const int32_t page = c.count >= 2 && c.Has(1) ? c.Integer(1) : 1;
    CPresentAppBehavior* controller = Controller();
    CPages* layout = LayoutNamed(c, text);
    if (!layout || page < 1 || page > layout->VisiblePageCount())
        ThrowError(kStatusCalcNotAvailable);
    // The result is the first argument as it came.
    c.result->value = c.args[0].value;
    // The layout is already being shown, so only the page changes. The arguments from the third on
    // are not read in this case.
    if (controller->Pages() == layout) {
        PostGoTo(page, nullptr);
        return;
    }
    // A show of another layout is still running. Its end message is posted ahead of the start
    // message, so that the old show is asked to close before the new one is asked to open.
    if (ShowRuns(controller)) {
        TempRef<TMessage> end(new TMessage(kMsgEndShow, nullptr));
        PostToApplication(end.Get(), kDispatchWhileModal);
    }
    TempRef<TMessage> start(new TMessage(kMsgStartShow, nullptr));
    TToken token(layout, nullptr);
    start->SetElement(kElemToken, &token, true);
    TValue first(kTypeIndex, static_cast<uint32_t>(page));
    start->SetElement(kElemStartPage, &first, true);
    if (c.count >= 3 && c.Has(2)) {
        const std::u16string component = c.Text(2);
        auto* name = new CStr(component.c_str());
        TValue named(name, kTypeCStr);
        name->Release();
        start->SetElement(kElemEndComponent, &named, true);
    }
    if (c.count >= 4 && c.Has(3)) {
        const TValue& zoom = c.args[3].value;
        double number = 0;
        // A zoom that is not a number is accepted only as the text "auto", which asks for the
        // fitting zoom. Other text raises no error here; the message just goes without a zoom
        // element.
        if (zoom.Type() != kTypeFixed && !AsNumber(&zoom, c.scan, &number)) {
            if (CStr(c.Text(3).c_str()).Equal(CStr(u"auto"), 1)) {
                TValue fit(kTypeEnumeration, kZoomFit);
                start->SetElement(kElemEndZoom, &fit, true);
            }
        } else {
            number = c.Number(3);
            // The zoom is sent in 16.16 fixed point: 1.5 gives 98304.5, cut to 98304. A result of
            // 0 is not sent, as if no zoom had been given.
            const auto fixed = static_cast<int32_t>(number * 65536 + 0.5);
            if (fixed != 0) {
                TValue scaled(kTypeFixedValue, static_cast<uint32_t>(fixed));
                start->SetElement(kElemEndZoom, &scaled, true);
            }
        }
    }
    if (c.count >= 5 && c.Has(4)) {
        TValue closeAll(kTypeBoolean, c.Boolean(4) ? 1 : 0);
        start->SetElement(kElemCloseOthers, &closeAll, true);
    }
    PostToApplication(start.Get(), kDispatchWhileModal);
}

void LayoutName(const TBuiltinCall& c, CPresentAppBehavior* controller) {
    // No running show is an ordinary state here and gives an empty result, while a running show
    // whose layout name cannot be read is an error.
    if (!ShowRuns(controller)) return c.SetEmpty();
    TValue name;
    if (controller->Pages()->GetProperty(kPropComponentName, &name, nullptr, false) < 0 ||
        name.IsEmpty())
        ThrowError(kStatusCalcNotAvailable);
    c.SetText(CInterpreter::TextOfValue(&name, c.scan));
}

void SetInteger(const TBuiltinCall& c, int32_t value) {
    c.SetNumber(value);
}

CObject* MakeGroup() {
    return new CPrFunctionGroup;
}

} // namespace

void CPrFunctionGroup::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CPrFunctionGroup), nullptr);
    // The maker is registered only if the constructor registry exists. Install does not depend on
    // it, since it hands the group list a maker of its own.
    if (gConstructorList) RegisterMaker(kCPrFunctionGroupClassTag, &MakeGroup);
}

CPrFunctionGroup::CPrFunctionGroup() : CFunctionGroup(kCPrFunctionGroupClassTag, 1) {}

CObject* CPrFunctionGroup::Make() {
    return MakeGroup();
}

bool CPrFunctionGroup::FunctionWasRemoved(uint32_t id) {
    return id == kFnRemoved;
}

void CPrFunctionGroup::Install() {
    CFunctionGroupList::InstallGroup(kCPrFunctionGroupClassTag, [] {
        return static_cast<CFunctionGroup*>(new CPrFunctionGroup);
    });
}

void CPrFunctionGroup::Uninstall() {
    CFunctionGroupList::UninstallGroup(kCPrFunctionGroupClassTag);
}

void CPrFunctionGroup::StdFunctionCall(uint32_t id, TVStackElement* result,
                                       TVStackElement* parameters, int count, CObject* object,
                                       uint32_t part) {
    // Gathers the call once, with the scan settings of the formula's object, so that the helpers
    // above need only this one argument.
    const TBuiltinCall c{id, result, parameters, count, object, part, ScanSettings(object)};
    switch (id) {
    case kFnStartShow:
        return StartShow(c);
    case kFnEndShow: {
        // Asks for the controller directly instead of through Controller(), so that ending a show
        // where there is none gives false and not an error.
        CPresentAppBehavior* controller = CPresentAppBehavior::Current();
        const bool runs = controller && ShowRuns(controller);
        if (runs) {
            TempRef<TMessage> end(new TMessage(kMsgEndShow, nullptr));
            PostToApplication(end.Get(), kDispatchWhileModal);
        }
        // True means that a show was running at the call and its end has been posted, not that it
        // has already closed.
        c.result->value.Set(kTypeBoolean, runs ? 1 : 0);
        return;
    }
    case kFnGoToPage: {
        CPresentAppBehavior* controller = Controller();
        const int32_t page = c.Integer(0);
        const double delay = Delay(c, 1);
        // The limit is the page count of the running show, so a show must be there before the page
        // can be judged.
        if (!ShowRuns(controller) || page < 1 || page > controller->PageCount())
            ThrowError(kStatusCalcNotAvailable);
        PostGoTo(page, &delay);
        // Gives back the page asked for; the move itself waits for the posted message.
        return SetInteger(c, page);
    }
    case kFnShownPage:
        return SetInteger(c, Controller()->ShownPage());
    case kFnCurrentPage:
        return SetInteger(c, Controller()->CurrentPage());
    case kFnLayoutName:
        return LayoutName(c, Controller());
    case kFnStartTime:
    case kFnPageTime: {
        CPresentAppBehavior* controller = Controller();
        const uint32_t seconds =
            id == kFnStartTime ? controller->StartTime() : controller->PageTime();
        // A time of 0 seconds stands for no time to report, so it becomes an error instead of
        // midnight.
        if (seconds == 0) ThrowError(kStatusCalcNotAvailable);
        return c.SetTimePoint(seconds * kDaysPerSecond);
    }
    case kFnShowAgain: {
        CPresentAppBehavior* controller = Controller();
        // The delay is this function's first argument, and may be left out.
        const double delay = Delay(c, 0);
        if (!ShowRuns(controller)) ThrowError(kStatusCalcNotAvailable);
        TempRef<TMessage> again(new TMessage(kMsgShowAgain, nullptr));
        TValue seconds(kTypeDouble, &delay, static_cast<int16_t>(sizeof delay), false);
        again->SetElement(kElemDelay, &seconds, true);
        PostToApplication(again.Get(), kDispatchWhileModal);
        // The result is the time of the call; the delay is not added to it.
        return c.SetTimePoint(VHDateTime() * kDaysPerSecond);
    }
    case kFnShownCount:
        return SetInteger(c, Controller()->ShownCount());
    case kFnNextPage:
    case kFnPreviousPage: {
        CPresentAppBehavior* controller = Controller();
        const int32_t page = c.Integer(0);
        // The request is stored on the controller at once, with no message. This needs a
        // controller but not a running show, and the result is the argument as it came.
        if (id == kFnNextPage)
            controller->SetNextPageRequest(page);
        else
            controller->SetPreviousPageRequest(page);
        c.result->value = c.args[0].value;
        return;
    }
    default:
        break;
    }
    // Ids not handled above go on to the base class with the original arguments.
    CFunctionGroup::StdFunctionCall(id, result, parameters, count, object, part);
}

} // namespace Pagereel
