#include "print/loops/spot_sep_loop.h"

#include "core/kernel/exception.h"
#include "core/kernel/interfaces.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "graphics/focus/focus_interfaces.h"
#include "print/handlers/mivo_print_handler.h"
#include "print/job/print_job.h"
#include "print/postscript/ps_std_insertions.h"

#include <algorithm>

TClass CSpotSepLoop::sClass(kCSpotSepLoopClassTag, kCPrintLoopClassTag, 0,
                            &CSpotSepLoop::RegisterClass);

namespace {

// What a change that rebuilt the plates answers.
constexpr int32_t kStatusSepPlatesRebuilt = 0x3C028;
constexpr const char16_t* kProcessNames[] = {u"Cyan", u"Magenta", u"Yellow", u"Black"};
// The set-up pass in which the plates are built.
constexpr int32_t kPlatesPass = 0;
// The focus option of a plate that leaves cyan, magenta and yellow out.
constexpr uint32_t kFocusBlackAndSpots = 0x4;

bool RecordBoolean(TRecord* record, uint32_t tag) {
    if (!record) return false;
    TempRef<TValue> value(record->LookupElement(tag));
    return value && !value->IsEmpty() && value->GetBoolean();
}

std::u16string TextOf(const TValue& value) {
    TempRef<CStr> text(value.AcquireStr());
    return text ? text->ToUTF16() : std::u16string();
}

void SetFocusObject(IVLProperty* focus, uint32_t tag, CObject* object, uint32_t type) {
    const TValue value(object, type);
    focus->SetProperty(tag, &value, nullptr);
}

// A string list of the names, for the page focus.
CStrList* ListOf(const std::vector<std::u16string>& names) {
    auto* list = new CStrList();
    for (const std::u16string& name : names)
        list->InsertBefore(list->Count() + 1, CStr(name.c_str()));
    return list;
}

} // namespace

CSpotSepLoop::CSpotSepLoop(CPrintJob* job)
    : CPrintLoop(job, kCSpotSepLoopClassTag, kLoopOrderSeparations) {
    BuildPlates();
}

CSpotSepLoop::~CSpotSepLoop() {
    if (colourList) colourList->Release();
}

bool CSpotSepLoop::Setup(uint16_t flags, TRecord* settings, int32_t pass) {
    if (pass != kPlatesPass || (flags & kPrintPhaseMask) == kPrintPhaseAfterDialog) return false;
    processOnly = RecordBoolean(settings, kPropSepProcessOnly);
    blackAndSpotsOnly = !processOnly && RecordBoolean(settings, kPropSepBlackAndSpotsOnly);
    if (!colourList) {
        // The document's colours, through the job's chain of loops, handler and driver; a
        // document without a list prints the four process plates.
        TValue answer;
        try {
            if (Job()->GetProperty(kPropPrintColourList, &answer, nullptr, false) >= 0) {
                colourList = answer.ObjectPayload();
                if (colourList) colourList->AddRef();
            }
        } catch (CException* none) {
            none->Release();
        }
    }
    BuildPlates();
    return false;
}

void CSpotSepLoop::BuildPlates() {
    plates.clear();
    spotNames.clear();
    int32_t count = 0;
    TValue answer;
    if (colourList && colourList->GetProperty(kPropColourCount, &answer, nullptr, false) >= 0 &&
        !answer.IsEmpty())
        count = answer.Type() == kTypeIndex ? static_cast<int32_t>(answer.GetIndex())
                                            : answer.GetInt32();
    bool processSeen[4] = {false, false, false, false};
    for (int32_t i = 1; i <= count; ++i) {
        const TValue index(kTypeIndex, static_cast<uint32_t>(i));
        TValue separation;
        if (colourList->GetProperty(kPropColourSeparation, &separation, &index, false) < 0)
            continue;
        TPlate plate;
        if (separation.Type() == kCStrClassTag || separation.Type() == kCStrListClassTag) {
            if (processOnly) continue;
            if (separation.Type() == kCStrClassTag) {
                plate.inks.push_back(TextOf(separation));
            } else {
                TempRef<CObject> object(separation.AcquireObject(kCStrListClassTag));
                auto* names = static_cast<CStrList*>(object.Get());
                for (int32_t n = 1; names && n <= names->Count(); ++n) {
                    TempRef<CStr> name(names->GetAt(n, nullptr));
                    if (name) plate.inks.push_back(name->ToUTF16());
                }
            }
            TValue name;
            plate.name = colourList->GetProperty(kPropColourName, &name, &index, false) >= 0
                             ? TextOf(name)
                             : std::u16string();
            if (plate.name.empty() && !plate.inks.empty()) plate.name = plate.inks.front();
            for (const std::u16string& ink : plate.inks)
                if (std::find(spotNames.begin(), spotNames.end(), ink) == spotNames.end())
                    spotNames.push_back(ink);
        } else if (separation.Type() == kTypeProcessPlate) {
            // The plate's number is the value's own 32 bits.
            const auto process = static_cast<int32_t>(static_cast<uint32_t>(separation.payload));
            if (process < kProcessPlateBlack || process > kProcessPlateCyan) continue;
            if (blackAndSpotsOnly && process != kProcessPlateBlack) continue;
            processSeen[-process - 1] = true;
            plate.process = process;
            plate.name = kProcessNames[-process - 1];
        } else {
            continue;
        }
        plates.push_back(plate);
    }
    // The process plates print also where the list does not name them.
    for (int32_t p = 0; p < 4; ++p) {
        if (processSeen[p] || (blackAndSpotsOnly && -(p + 1) != kProcessPlateBlack)) continue;
        TPlate plate;
        plate.process = -(p + 1);
        plate.name = kProcessNames[p];
        const auto at = std::find_if(plates.begin(), plates.end(),
                                     [&](const TPlate& other) { return other.process == 0; });
        plates.insert(
            std::find_if(plates.begin(), at,
                         [&](const TPlate& other) { return other.process < plate.process; }),
            plate);
    }
    std::sort(spotNames.begin(), spotNames.end());
}

bool CSpotSepLoop::First(uint16_t flags) {
    cursor = -1;
    return Next(flags);
}

bool CSpotSepLoop::Next(uint16_t) {
    ++cursor;
    return cursor < static_cast<int32_t>(plates.size());
}

void CSpotSepLoop::CheckFocus(uint16_t, IFocus** focus) {
    if (!focus || !*focus) return;
    TempRef<IVLProperty> properties;
    if (properties.AcquireFrom(*focus, IID_IVLProperty)) TellFocusPlate(properties.Get());
    if (blackAndSpotsOnly) (*focus)->SetFlags(kFocusBlackAndSpots, true);
}

void CSpotSepLoop::TellFocusPlate(IVLProperty* focus) {
    if (!focus || cursor < 0 || cursor >= static_cast<int32_t>(plates.size())) return;
    const TPlate& plate = plates[static_cast<size_t>(cursor)];
    // A process plate and a spot ink are named by a string, a mixture by the list of its inks.
    TSafeObjPtr inks(plate.process != 0 || plate.inks.size() == 1
                         ? static_cast<CObject*>(CStr::Create(CStr(
                               (plate.process != 0 ? plate.name : plate.inks.front()).c_str())))
                         : static_cast<CObject*>(ListOf(plate.inks)));
    SetFocusObject(focus, kPropPlateColorNames, inks.Get(),
                   inks->IsA(kCStrListClassTag) ? kCStrListClassTag : kCStrClassTag);
    TSafeObjPtr name(CStr::Create(CStr(plate.name.c_str())));
    SetFocusObject(focus, kPropPlateColor, name.Get(), kCStrClassTag);
    if (!processOnly) {
        TSafeObjPtr spots(ListOf(spotNames));
        SetFocusObject(focus, kPropSpotColorNames, spots.Get(), kCStrListClassTag);
    }
    const TValue asProcess(kTypeBoolean, processOnly ? 1u : 0u);
    focus->SetProperty(kPropSepProcessOnly, &asProcess, nullptr);
}

int32_t CSpotSepLoop::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (!parameter && (tag == kPropSepProcessOnly || tag == kPropSepBlackAndSpotsOnly)) {
        if (out)
            out->Set(kTypeBoolean,
                     static_cast<uintptr_t>(
                         (tag == kPropSepProcessOnly ? processOnly : blackAndSpotsOnly) ? 1 : 0));
        return 0;
    }
    if (!parameter && tag == kPropPrintColourList) {
        if (!colourList) return kStatusRefused;
        if (out) out->AddToList(colourList, colourList->ClassTag(), true);
        return 0;
    }
    return CPrintLoop::GetProperty(tag, out, parameter, flag);
}

int32_t CSpotSepLoop::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (!parameter && value && (tag == kPropSepProcessOnly || tag == kPropSepBlackAndSpotsOnly)) {
        const bool on = value->GetBoolean();
        if (tag == kPropSepProcessOnly) {
            processOnly = on;
            if (on) blackAndSpotsOnly = false;
        } else {
            blackAndSpotsOnly = on;
            if (on) processOnly = false;
        }
        BuildPlates();
        return kStatusSepPlatesRebuilt;
    }
    if (!parameter && tag == kPropPrintColourList) {
        // The document's colours are set once.
        if (!colourList && value) {
            colourList = value->ObjectPayload();
            if (colourList) colourList->AddRef();
            BuildPlates();
        }
        return 0;
    }
    return CObject::SetProperty(tag, value, parameter);
}
