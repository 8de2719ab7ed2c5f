/*
 * Turns the document's colour list and the user's choices into an ordered list of plates, then
 * steps a cursor through it so that a page can be drawn once per plate. BuildPlates is the centre:
 * it reads the colour list, the two boxes and the plate settings, so a change to one of these
 * needs a rebuild before the next First. Setup gathers the inputs in order: colour list, printer's
 * screens, kept choices, plates. During printing First and Next move the cursor, and CheckFocus,
 * TellFocusPlate and AdornPage read the plate under it. Screens are looked up when the focus is
 * told, so choosing another set needs no rebuild.
 */
#include "print/loops/spot_sep_loop.h"

#include "core/strings/string_list.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "print/loops/cutmarks_loop.h"
#include "print/loops/sep_choices.h"
#include "core/collections/property_dict.h"
#include "components/kernel/mivo_component.h"
#include "storage/documents/mivo_document.h"
#include "print/ppd/ppd_parser.h"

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
#include <memory>

TClass CSpotSepLoop::sClass(kCSpotSepLoopClassTag, kCPrintLoopClassTag, 0,
                            &CSpotSepLoop::RegisterClass);

namespace {

// What a change that rebuilt the plates answers.
constexpr int32_t kStatusSepPlatesRebuilt = 0x3C028;
// Indexed by -process - 1: cyan (-1) is entry 0 and black (-4) entry 3. The long names below keep
// the same order, since SettingNames uses one index for both.
constexpr const char16_t* kProcessNames[] = {u"Cyan", u"Magenta", u"Yellow", u"Black"};
// The set-up pass in which the plates are built.
constexpr int32_t kPlatesPass = 0;
// The focus option of a plate that leaves cyan, magenta and yellow out.
constexpr uint32_t kFocusBlackAndSpots = 0x4;
constexpr int16_t kListPrintTexts = 700;
// The names a plate setting may give a process plate by.
constexpr const char16_t* kProcessLongNames[] = {u"Process Cyan", u"Process Magenta",
                                                 u"Process Yellow", u"Process Black"};
// The PPD's default screen set is named by the translation of this key's value.
constexpr char kPPDDefaultColorSep[] = "DefaultColorSep";
// The printer's name in its PPD, which tells whether the printer changed.
constexpr char kPPDNickName[] = "NickName";

// A screen's frequency (lines per inch) or angle (degrees) for the focus.
void SetFocusDouble(IVLProperty* focus, uint32_t tag, double value) {
    const TValue v(kTypeDouble, &value, static_cast<int16_t>(sizeof value), false);
    focus->SetProperty(tag, &v, nullptr);
}

// A missing record, a missing element and an empty value all read as false; HasElement tells a
// stored false from an absent one.
bool RecordBoolean(TRecord* record, uint32_t tag) {
    if (!record) return false;
    TempRef<TValue> value(record->LookupElement(tag));
    return value && !value->IsEmpty() && value->GetBoolean();
}

// The record must not be null here; Setup tests that before it asks.
bool HasElement(TRecord* record, uint32_t tag) {
    TempRef<TValue> value(record->LookupElement(tag));
    return value && !value->IsEmpty();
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
    // Positions count from 1, so inserting at Count() + 1 appends and the names keep their order.
    // The new list belongs to the caller, which holds it in a TSafeObjPtr.
    auto* list = new CStrList();
    for (const std::u16string& name : names)
        list->InsertBefore(list->Count() + 1, CStr(name.c_str()));
    return list;
}

} // namespace

CSpotSepLoop::CSpotSepLoop(CPrintJob* job)
    : CPrintLoop(job, kCSpotSepLoopClassTag, kLoopOrderSeparations) {
    // The choices the document keeps are offered from the start (the loop is made when
    // separations are chosen in the print dialog).
    RestoreChoices(false);
    // The colour list is still null here, so this gives process plates only; Setup builds again
    // once it has asked for the document's colours.
    BuildPlates();
}

CSpotSepLoop::~CSpotSepLoop() {
    // This gives back the reference added in Setup or SetProperty, whichever supplied the list
    // first.
    if (colourList) colourList->Release();
}

// May run more than once for a job: the colour list is kept once found and the kept choices are
// taken once, but the screens are read and the plates built anew each time.
bool CSpotSepLoop::Setup(uint16_t flags, TRecord* settings, int32_t pass) {
    if (pass != kPlatesPass || (flags & kPrintPhaseMask) == kPrintPhaseAfterDialog) return false;
    // The settings' choices of plates, where they hold any: those the user made in the
    // separations window stand otherwise.
    const bool boxesFromSettings = settings && (HasElement(settings, kPropSepProcessOnly) ||
                                                HasElement(settings, kPropSepBlackAndSpotsOnly));
    if (boxesFromSettings) {
        processOnly = RecordBoolean(settings, kPropSepProcessOnly);
        // Process only wins where the settings hold both boxes, because the two exclude each
        // other. A box the settings lack reads as off.
        blackAndSpotsOnly = !processOnly && RecordBoolean(settings, kPropSepBlackAndSpotsOnly);
    }
    if (!colourList) {
        // The document's colours, through the job's chain of loops, handler and driver; a
        // document without a list prints the four process plates.
        TValue answer;
        try {
            if (Job()->GetProperty(kPropPrintColourList, &answer, nullptr, false) >= 0) {
                colourList = answer.ObjectPayload();
                // The loop needs a reference of its own, as the list is used long after `answer`
                // is gone.
                if (colourList) colourList->AddRef();
            }
        } catch (CException* none) {
            // The failure leaves colourList null, so the print goes on with the process plates and
            // a later Setup asks again.
            none->Release();
        }
    }
    // The printer may have changed since the screens were read.
    LoadScreenSets();
    // This must follow LoadScreenSets, which resets the chosen set and would undo the one restored
    // here by name. The plates come last because they depend on the restored boxes and plate
    // settings.
    RestoreChoices(boxesFromSettings);
    BuildPlates();
    return false;
}

namespace {

// The print handler of what is printed, where it keeps print settings.
CMivoPrHdl* SettingsHandler(CPrintJob* job) {
    // Null for a missing job, a job without a handler or a handler of another class; both callers
    // then leave the choices alone.
    return job ? dynamic_cast<CMivoPrHdl*>(job->Handler()) : nullptr;
}

} // namespace

// Changes the choices without rebuilding the plates; both callers call BuildPlates afterwards.
void CSpotSepLoop::RestoreChoices(bool boxesFromSettings) {
    if (choicesRestored) return;
    CMivoPrHdl* handler = SettingsHandler(Job());
    if (!handler) return; // asked again once the job has its handler
    // Set before anything is read, so an absent or damaged form is not tried again and a later
    // Setup cannot overwrite what the user has chosen since.
    choicesRestored = true;
    // The kept screen set is known by its name among the printer's.
    if (!screensLoaded) LoadScreenSets();
    TempRef<CPropertyDict> dict(handler ? handler->AcquirePrintDict(false) : nullptr);
    if (!dict) return;
    TValue kept;
    TSepChoices choices;
    try {
        if (dict->GetDictProperty(kPropSepChoices, &kept) < 0 || kept.IsEmpty()) return;
        if (!ReadSepChoices(TextOf(kept), &choices)) return; // a damaged form is not taken
    } catch (CException* e) {
        e->Release();
        return;
    }
    // Boxes given by the print settings outrank the kept ones, but the plate settings and the
    // screen set are still taken from the kept form.
    if (!boxesFromSettings) {
        processOnly = choices.processOnly;
        blackAndSpotsOnly = choices.blackAndSpotsOnly;
    }
    plateSettings = choices.plates;
    // The name is widened character by character exactly as StoreChoices does it, so the two must
    // change together. A match at i = 2 chooses set 3; a name the printer does not have leaves the
    // set LoadScreenSets picked.
    for (size_t i = 0; i < screenSets.size(); ++i)
        if (!choices.screenSet.empty() &&
            std::u16string(screenSets[i].name.begin(), screenSets[i].name.end()) ==
                choices.screenSet)
            screenSet = static_cast<int32_t>(i + 1);
}

void CSpotSepLoop::StoreChoices() {
    // A print uses its settings read only, which keeps the page setup as it is; the choices of
    // plates are the user's own, kept unless the document itself may not change.
    CMivoPrHdl* handler = SettingsHandler(Job());
    if (!handler) return;
    TSepChoices choices;
    choices.processOnly = processOnly;
    choices.blackAndSpotsOnly = blackAndSpotsOnly;
    if (screenSet >= 1) {
        // screenSet counts from 1 and the vector from 0, so set 1 is element 0.
        const std::string& name = screenSets[static_cast<size_t>(screenSet - 1)].name;
        choices.screenSet = std::u16string(name.begin(), name.end());
    }
    choices.plates = plateSettings;
    const std::u16string form = WriteSepChoices(choices);
    // Comparing the written form with the kept text covers all the choices at once and spares the
    // document a change when nothing differs.
    if (TempRef<CPropertyDict> dict(handler->AcquirePrintDict(false)); dict) {
        TValue kept;
        if (dict->GetDictProperty(kPropSepChoices, &kept) >= 0 && !kept.IsEmpty() &&
            TextOf(kept) == form)
            return;
    }
    TempRef<CStr> text(new CStr(form.c_str()));
    const TValue value(text.Get(), kCStrClassTag);
    handler->KeepPrintChoice(kPropSepChoices, &value);
}

// A spot plate must match by its exact name, a process plate by either of its two names: process
// -3 gives p = 2, so both "Yellow" and "Process Yellow" name it.
bool CSpotSepLoop::SettingNames(const TPlateSetting& setting, const TPlate& plate) {
    if (plate.process == 0) return setting.name == plate.name;
    const int32_t p = -plate.process - 1;
    return setting.name == kProcessNames[p] || setting.name == kProcessLongNames[p];
}

// The first setting that matches counts. The pointer leads into plateSettings and holds only until
// that vector changes.
const TPlateSetting* CSpotSepLoop::SettingOf(const TPlate& plate) const {
    for (const TPlateSetting& setting : plateSettings)
        if (SettingNames(setting, plate)) return &setting;
    return nullptr;
}

void CSpotSepLoop::SetPlateSettings(const std::vector<TPlateSetting>& settings) {
    // The whole list is replaced, so a plate that `settings` does not name prints again, with the
    // chosen set's screen.
    plateSettings = settings;
    BuildPlates();
}

void CSpotSepLoop::UpdatePlateSettings(const std::vector<TPlate>& shown,
                                       const std::vector<TPlateSetting>& rows) {
    // Rows beyond the shorter of the two lists are ignored. `rows` must not be plateSettings
    // itself, since the loop erases from it; `shown` may be the loop's own plates or candidates,
    // which stay untouched until BuildPlates.
    for (size_t i = 0; i < shown.size() && i < rows.size(); ++i) {
        // Removes the plate's setting under either name it may go by, so an old "Process Cyan"
        // entry cannot hide the new "Cyan" row from SettingOf.
        plateSettings.erase(std::remove_if(plateSettings.begin(), plateSettings.end(),
                                           [&](const TPlateSetting& setting) {
                                               return SettingNames(setting, shown[i]);
                                           }),
                            plateSettings.end());
        // A row that prints with frequency 0 says nothing beyond the default and is not stored:
        // "Cyan", printed, 0 leaves no setting, while "Magenta", not printed, is kept.
        if (!rows[i].printed || rows[i].HasScreen()) plateSettings.push_back(rows[i]);
    }
    BuildPlates();
}

void CSpotSepLoop::ChooseScreenSet(int32_t chosen) {
    // A number outside the sets becomes 0, which keeps the later indexing by screenSet - 1 within
    // range.
    screenSet = chosen >= 1 && chosen <= static_cast<int32_t>(screenSets.size()) ? chosen : 0;
}

// `out` may be null here when the user's own screen applies. An own screen counts by its
// frequency; an angle with frequency 0 does not make one.
bool CSpotSepLoop::ScreenOf(const TPlate& plate, TPlateScreen* out) const {
    // The user's own screen first, else the chosen set's for the plate's colour.
    if (const TPlateSetting* own = SettingOf(plate); own && own->HasScreen()) {
        if (out) *out = TPlateScreen{own->frequency, own->angle};
        return true;
    }
    if (screenSet < 1) return false;
    // The set is asked with the plate's index plus one: cyan (index 1) asks for 2, black (index 4)
    // for 5, and a spot colour at position 7 of the list for 8.
    return screenSets[static_cast<size_t>(screenSet - 1)].ScreenOf(
        static_cast<uint32_t>(plate.index + 1), out);
}

void CSpotSepLoop::LoadScreenSets() {
    const bool loadedBefore = screensLoaded;
    // The name is saved before the sets are cleared, because the same set may have another number
    // after the PPD is read again.
    const std::string chosenBefore =
        screenSet >= 1 ? screenSets[static_cast<size_t>(screenSet - 1)].name : std::string();
    screensLoaded = true;
    screenSets.clear();
    screenSet = 0;
    screenProcedure.clear();
    std::string nickName;
    std::unique_ptr<TPPDParser> parser;
    try {
        parser.reset(Job()->AcquirePPDParser());
        if (parser) {
            // nickKey and defaultKey are held back so their values can be read after Send; the
            // other keys are given the addresses of the members. Both colour separation keys share
            // screenSets, so one numbering runs through what the two add.
            TPPDRequest* request = parser->CreateRequest();
            auto* nickKey = new TPPDKey(kPPDNickName);
            request->AddKey(nickKey);
            auto* defaultKey = new TPPDKey(kPPDDefaultColorSep);
            request->AddKey(defaultKey);
            request->AddKey(new TPPDScreenProcKey(&screenProcedure));
            request->AddKey(new TPPDColorSepKey(false, &screenSets));
            request->AddKey(new TPPDColorSepKey(true, &screenSets));
            request->Send();
            CStr nick;
            if (CStr* name = nickKey->GetValue(&nick)) nickName = name->ToUTF8();
            if (!screenSets.empty()) {
                // The first set stands in unless the PPD's default names another: with sets A and
                // B and the default "B" the choice becomes 2, with an unknown default it stays 1.
                screenSet = 1;
                CStr translation;
                if (CStr* name = defaultKey->GetValTrans(&translation)) {
                    const std::string wanted = name->ToUTF8();
                    for (size_t i = 0; i < screenSets.size(); ++i)
                        if (screenSets[i].name == wanted) screenSet = static_cast<int32_t>(i + 1);
                }
            }
        }
    } catch (CException* e) {
        // A printer description that cannot be read gives no screens: the printer's own print.
        e->Release();
        // The failure may come after some keys have filled in their part, so the sets, the choice
        // and the procedure are reset together; a choice left above 0 with no sets would index
        // past the end in ScreenOf.
        screenSets.clear();
        screenSet = 0;
        screenProcedure.clear();
    }
    if (loadedBefore && nickName == printerName) {
        // The same printer: the set the user chose stays chosen.
        for (size_t i = 0; i < screenSets.size(); ++i)
            if (!chosenBefore.empty() && screenSets[i].name == chosenBefore)
                screenSet = static_cast<int32_t>(i + 1);
    } else if (loadedBefore) {
        // Screens typed for another device would print at the wrong ruling on this one.
        for (TPlateSetting& setting : plateSettings)
            setting.frequency = setting.angle = 0;
        // With its screen gone, a setting for a plate that prints holds nothing more, so just the
        // plates left out remain. A plate set to 60 lines is dropped; one marked as not printed
        // stays.
        plateSettings.erase(
            std::remove_if(plateSettings.begin(), plateSettings.end(),
                           [](const TPlateSetting& setting) { return setting.printed; }),
            plateSettings.end());
    }
    printerName = nickName;
}

void CSpotSepLoop::BuildPlates() {
    plates.clear();
    spotNames.clear();
    int32_t count = 0;
    TValue answer;
    // No list, a refused question or an empty answer leaves the count at 0, and the later loop
    // over the process colours then supplies the plates. The count may come as an index or as a
    // plain integer.
    if (colourList && colourList->GetProperty(kPropColourCount, &answer, nullptr, false) >= 0 &&
        !answer.IsEmpty())
        count = answer.Type() == kTypeIndex ? static_cast<int32_t>(answer.GetIndex())
                                            : answer.GetInt32();
    bool processSeen[4] = {false, false, false, false};
    for (int32_t i = 1; i <= count; ++i) {
        const TValue index(kTypeIndex, static_cast<uint32_t>(i));
        TValue separation;
        // A colour whose separation cannot be had is passed over; the others keep their positions
        // in the list.
        if (colourList->GetProperty(kPropColourSeparation, &separation, &index, false) < 0)
            continue;
        TPlate plate;
        plate.index = i;
        if (separation.Type() == kCStrClassTag || separation.Type() == kCStrListClassTag) {
            // Spot colours then get no plate of their own, and their inks stay out of spotNames
            // too.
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
            // A colour without a name goes by its first ink, as the name is what the user's
            // settings are matched by.
            if (plate.name.empty() && !plate.inks.empty()) plate.name = plate.inks.front();
            // Several colours may use the same ink, so an ink is entered once.
            for (const std::u16string& ink : plate.inks)
                if (std::find(spotNames.begin(), spotNames.end(), ink) == spotNames.end())
                    spotNames.push_back(ink);
        } else if (separation.Type() == kTypeProcessPlate) {
            // The plate's number is the value's own 32 bits.
            const auto process = static_cast<int32_t>(static_cast<uint32_t>(separation.payload));
            // Values outside -4 to -1 are skipped, which also keeps -process - 1 within the
            // four-element arrays.
            if (process < kProcessPlateBlack || process > kProcessPlateCyan) continue;
            if (blackAndSpotsOnly && process != kProcessPlateBlack) continue;
            processSeen[-process - 1] = true;
            plate.process = process;
            // Replaces the position in the list with the process colour's number, so magenta has
            // index 2 wherever the list names it and ScreenOf finds its screen.
            plate.index = -process;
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
        plate.index = p + 1;
        plate.name = kProcessNames[p];
        // A missing process plate goes before the first spot plate, and among the process plates
        // before the first with a lower number. With black (-4) and one spot present, cyan goes
        // before black, magenta (-2) between cyan and black, then yellow: C, M, Y, K, spot.
        const auto at = std::find_if(plates.begin(), plates.end(),
                                     [&](const TPlate& other) { return other.process == 0; });
        plates.insert(
            std::find_if(plates.begin(), at,
                         [&](const TPlate& other) { return other.process < plate.process; }),
            plate);
    }
    std::sort(spotNames.begin(), spotNames.end());
    // The plates the user left out do not print.
    candidates = plates;
    // A plate without a setting prints. The copy in candidates is taken before this, so a plate
    // left out can still be offered; spotNames likewise keeps the inks of plates left out.
    plates.erase(std::remove_if(plates.begin(), plates.end(),
                                [this](const TPlate& plate) {
                                    const TPlateSetting* setting = SettingOf(plate);
                                    return setting && !setting->printed;
                                }),
                 plates.end());
}

bool CSpotSepLoop::First(uint16_t flags) {
    // Starting before the first plate lets Next do the range test, so First answers false when no
    // plate is left to print.
    cursor = -1;
    return Next(flags);
}

bool CSpotSepLoop::Next(uint16_t) {
    ++cursor;
    // With four plates the cursor runs 0 to 3, then stops the loop at 4; the methods that read the
    // cursor treat that value and -1 as no current plate.
    return cursor < static_cast<int32_t>(plates.size());
}

void CSpotSepLoop::CheckFocus(uint16_t, IFocus** focus) {
    if (!focus || !*focus) return;
    if (cursor >= 0 && cursor < static_cast<int32_t>(plates.size())) {
        // The focus reduces what it cannot leave to the separation dictionary (pictures) to
        // the plate.
        const TPlate& plate = plates[static_cast<size_t>(cursor)];
        TempRef<Sorvex::IFocusColorSep> separation;
        if (separation.AcquireFrom(*focus, Sorvex::kIID_IFocusColorSep)) {
            // A process plate is told by its number, a spot plate by its ink: a string for one
            // ink, a list for a mixture.
            if (plate.process != 0) {
                separation->SetPlate(static_cast<int16_t>(plate.process));
            } else {
                TSafeObjPtr inks(
                    plate.inks.size() == 1
                        ? static_cast<CObject*>(CStr::Create(CStr(plate.inks.front().c_str())))
                        : static_cast<CObject*>(ListOf(plate.inks)));
                separation->SetPlateName(inks.Get());
            }
        }
    }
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
    // The type given has to match the object made above, a string or a list, so it is asked of the
    // object itself.
    SetFocusObject(focus, kPropPlateColorNames, inks.Get(),
                   inks->IsA(kCStrListClassTag) ? kCStrListClassTag : kCStrClassTag);
    // For a mixture this name is the colour's own, while the property before it lists the separate
    // inks.
    TSafeObjPtr name(CStr::Create(CStr(plate.name.c_str())));
    SetFocusObject(focus, kPropPlateColor, name.Get(), kCStrClassTag);
    if (!processOnly) {
        TSafeObjPtr spots(ListOf(spotNames));
        SetFocusObject(focus, kPropSpotColorNames, spots.Get(), kCStrListClassTag);
    }
    const TValue asProcess(kTypeBoolean, processOnly ? 1u : 0u);
    focus->SetProperty(kPropSepProcessOnly, &asProcess, nullptr);
    TPlateScreen screen;
    // Without a screen none of the three screen properties is set, which leaves the printer's own
    // in force.
    if (ScreenOf(plate, &screen)) {
        // The procedure from the PPD serves as the dot's kind where there is one; otherwise the
        // round dot stands in.
        if (!screenProcedure.empty()) {
            TSafeObjPtr procedure(CStr::Create(CStr(screenProcedure.c_str())));
            SetFocusObject(focus, kPropScreenKind, procedure.Get(), kCStrClassTag);
        } else {
            const TValue roundDot(kTypeScreenKind, kScreenRoundDot);
            focus->SetProperty(kPropScreenKind, &roundDot, nullptr);
        }
        SetFocusDouble(focus, kPropScreenFrequency, screen.frequency);
        SetFocusDouble(focus, kPropScreenAngle, screen.angle);
    }
}

void CSpotSepLoop::AdornPage(uint16_t flags, IFocus* focus) {
    if (!(flags & kAdornPageDrawn) || !focus) return;
    const TRect trim = TrimRectOf(Job());
    // Centres a bar of 120 points in the upper half of the trim. At a height of 792 points the
    // half is 396, so d is (396 - 120) / 2 = 138: the ten squares run from 138 to 258 points below
    // the top.
    const Fixed d = ((trim.bottom - trim.top) / 2 - kSepMarkLeastHalfHeight) / 2;
    const auto square = [&](Fixed left, int32_t step, const RInk& fillInk) {
        TRect box{left, trim.top + d + step * kSepMarkSquare, left + kSepMarkSquare,
                  trim.top + d + (step + 1) * kSepMarkSquare};
        RShape filled(kShapeRect, &box, kShapeCopy);
        filled.SetFill(kFillPaint);
        filled.SetInk(fillInk.Record());
        focus->DrawShape(filled);
        // The frame follows the fill so that it is not painted over. It uses the registration ink,
        // so the square's edge also shows on a plate where its colour leaves nothing.
        const RInk outline = RegistrationInk(kNoTint);
        RShape framed(kShapeRect, &box, kShapeCopy);
        framed.SetFill(kFillClosedFrame);
        framed.SetInk(outline.Record());
        focus->DrawShape(framed);
    };
    // A trim of 240 points or less has no room for the bars and gets none; the plate's name is
    // still drawn. Step k of the tint bar has k tenths of the full tint, so the third square has
    // three tenths.
    if (d > 0) {
        // The tint bar: the registration ink from a tenth to full.
        for (int32_t k = 1; k <= kSepTintSteps; ++k)
            square(trim.right + kSepMarkOffset, k - 1,
                   RegistrationInk(
                       static_cast<int32_t>(static_cast<int64_t>(kTintFull) * k / kSepTintSteps)));
        // The colour bar: C, M, Y, C+M, M+Y, C+Y, C+M+Y, K.
        constexpr uint16_t F = 0xFFFF;
        const TDirectColor colours[] = {{kColorCMYK, F, 0, 0, 0}, {kColorCMYK, 0, F, 0, 0},
                                        {kColorCMYK, 0, 0, F, 0}, {kColorCMYK, F, F, 0, 0},
                                        {kColorCMYK, 0, F, F, 0}, {kColorCMYK, F, 0, F, 0},
                                        {kColorCMYK, F, F, F, 0}, {kColorCMYK, 0, 0, 0, F}};
        for (int32_t k = 0; k < static_cast<int32_t>(std::size(colours)); ++k) {
            // Each square's ink holds its process colour: an ink without one would be the
            // document's black in place of the black plate's.
            RInk ink;
            ink.SetTint(kTintFull);
            ink.SetColor(colours[k]);
            // The left edge lies 11 + 12 = 23 points outside the trim, which leaves the same gap
            // of 11 points as on the right.
            square(trim.left - kSepMarkOffset - kSepMarkSquare, k, ink);
        }
    }
    if (cursor < 0 || cursor >= static_cast<int32_t>(plates.size())) return;
    TempRef<CStr> text(NewResGetVarString(kListPrintTexts, kTextPlateLabel, nullptr));
    if (!text) return;
    const CStr name(plates[static_cast<size_t>(cursor)].name.c_str());
    text->ReplaceParam(&name, 0);
    // Dividing before multiplying keeps the intermediate value within the trim's width. A trim 612
    // points wide puts the label 459 points from its left edge.
    DrawMarkLabel(focus, *text.Get(), trim.left + 3 * ((trim.right - trim.left) / 4), trim);
}

int32_t CSpotSepLoop::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (!parameter && (tag == kPropSepProcessOnly || tag == kPropSepBlackAndSpotsOnly)) {
        // `out` may be null, for a caller that wants just the status.
        if (out)
            out->Set(kTypeBoolean,
                     static_cast<uintptr_t>(
                         (tag == kPropSepProcessOnly ? processOnly : blackAndSpotsOnly) ? 1 : 0));
        return 0;
    }
    if (!parameter && tag == kPropPrintColourList) {
        // Also the answer while Setup is still looking for the list, so the loop does not offer an
        // empty one as its own.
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
            // Switching one box on switches the other off; switching one off leaves the other as
            // it was.
            if (on) blackAndSpotsOnly = false;
        } else {
            blackAndSpotsOnly = on;
            if (on) processOnly = false;
        }
        // The rebuild comes before the answer, so whoever receives the status finds the new plates
        // in place.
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
        // A later list, or a null value, is ignored but still answered with 0.
        return 0;
    }
    return CObject::SetProperty(tag, value, parameter);
}
