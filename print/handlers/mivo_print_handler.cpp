#include "print/handlers/mivo_print_handler.h"

#include "components/commands/command.h"
#include "components/kernel/mivo_component.h"
#include "components/styles/color_list.h"
#include "components/styles/draw_style_list.h"
#include "core/collections/default_value.h"
#include "core/collections/property_dict.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "graphics/colour_management/profile_finder.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/colour.h"
#include "print/info/print_info_session.h"
#include "print/job/print_job.h"
#include "product/mivo_app.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/hooks/application_files.h"
#include "storage/documents/measure_kind_units.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/view.h"

#include <algorithm>

TClass CMivoPrHdl::sClass(kCMivoPrHdlClassTag, kCPrintHandlerClassTag, 0,
                          &CMivoPrHdl::RegisterClass);
TPropDictFilterGroup gAreaPrintFilters;

// How colour separations are printed (a tag; none: as separations), a program-wide preference.
const TDefaultValue sSeparationMode(kPrefSeparationMode, kTypeTag, 0, 0, &gGlobalDefaults);

namespace {

// What the base answers for the kind of what is printed: a component.
constexpr uint32_t kPrintedComponent = 0x332007;
// The texts of the program's list 3000: the job title (^0 the document, ^1 the component) and
// the caution before separations with a profile that is not CMYK.
constexpr int16_t kPrintTexts = 3000;
constexpr int32_t kTextJobTitle = 68;
constexpr int32_t kTextNotCMYK = 14;
constexpr uint32_t kCMYK = 0x434D594B; // 'CMYK'
// A colour space value (6: CMYK, 3: RGB) given where there is no printer profile.
constexpr uint32_t kTypeColourSpace = 0x234800;
constexpr uint32_t kColourSpaceCMYK = 6;
constexpr uint32_t kColourSpaceRGB = 3;
constexpr uint32_t kPropDriverColourKind = 0x8602A;
constexpr int32_t kDriverPrintsCMYK = 2;
constexpr uint32_t kTypePrintDriverPtr = 0x86052;
constexpr uint32_t kMsgSeparationModeChanged = 0x7D084;
constexpr uint16_t kPostNotification = 16;
constexpr int32_t kStatusNoComponent = static_cast<int32_t>(0x80041018);
constexpr int32_t kStatusNoProfiles = static_cast<int32_t>(0x8003B038);

uintptr_t PrepareForSeparationHandler(CObject* self, TMessage* message, CObject* driver) {
    return static_cast<uintptr_t>(static_cast<uint32_t>(
        static_cast<CMivoPrHdl*>(self)->PrepareForSeparation(message, driver)));
}

CObject* HomeOf(CMivoComponent* component) {
    if (!component) ThrowError(kStatusNoComponent);
    CMivoDocument* document = component->MivoDocument();
    return document ? reinterpret_cast<CObject*>(document->RuntimeOnlyHome()) : nullptr;
}

void PutString(TValue* out, const CStr& text) {
    TempRef<CStr> held(new CStr(text));
    out->AddToList(held.Get(), kCStrClassTag, true);
}

} // namespace

void CMivoPrHdl::RegisterClass() {
    const int32_t at =
        RegisterMessageMethod(&sClass, kMsgPrepareForSeparation, &PrepareForSeparationHandler);
    AddParameter(&sClass, at, kElemPrintDriver, kTypePrintDriverPtr, kParamOptional, sizeof(void*),
                 0);
}

CMivoPrHdl::CMivoPrHdl(CMivoComponent* component_, TPropDictFilterGroup* filters_)
    : CPrintHandler(HomeOf(component_)), component(component_), filters(filters_) {
    component->ZombieHold();
    printedKind = kPrintedComponent;
}

CMivoPrHdl::~CMivoPrHdl() {
    if (printDict) printDict->Release();
    CObject::ZombieFree(component);
}

uint32_t CMivoPrHdl::PrintKey() const {
    return SetupPropertiesKey() ? SetupPropertiesKey() : kCMivoPrHdlClassTag;
}

void CMivoPrHdl::GetPrintedPiece(TToken* piece) {
    piece->SetToken(component, nullptr);
}

CPropertyDict* CMivoPrHdl::AcquirePrintDict(bool create) {
    CObject* live = CObject::TestZombie(component);
    if (!live) return nullptr;
    CList* list = component->GetPropertyList(PrintKey());
    if (list && list->IsA(kCPropertyDictClassTag)) {
        list->AddRef();
        return static_cast<CPropertyDict*>(list);
    }
    if (!create) return nullptr;
    auto* dict = new CPropertyDict(component, false);
    dict->SetListKey(PrintKey());
    component->AddPropertyList(dict); // the chain takes the creation's reference
    dict->AddRef();
    return dict;
}

void CMivoPrHdl::DoAcquirePrintDict(bool create) {
    if (printDict) printDict->Release();
    printDict = AcquirePrintDict(create);
    if (!printDict) return;
    printDict->SetDefaults(&gPrintDefaults);
    printDict->SetFilters(filters);
}

void CMivoPrHdl::AddTo(CActor* actor) {
    CPrintHandler::AddTo(actor);
    if (!printDict) DoAcquirePrintDict(false);
}

void CMivoPrHdl::BeginUse(uint16_t flags, CObject* job, CObject* data, bool readOnly,
                          uint32_t setupKey) {
    const uint32_t before = SetupPropertiesKey();
    CPrintHandler::BeginUse(flags, job, data, readOnly, setupKey);
    if (!printDict || setupKey != before) DoAcquirePrintDict(false);
}

void CMivoPrHdl::ChangeSetupProperties(bool readOnly, uint32_t setupKey) {
    CPrintHandler::ChangeSetupProperties(readOnly, setupKey);
    DoAcquirePrintDict(false);
}

void CMivoPrHdl::EndUse(uint16_t flags) {
    CPrintHandler::EndUse(flags);
}

void CMivoPrHdl::PrintDone(uint16_t, CException*) {
    CObject::TestZombie(component);
}

void CMivoPrHdl::SetDialogStatus(int status) {
    CPrintHandler::SetDialogStatus(status);
    if (status == kPrintDialogConfirmed && !ReadOnly()) DoAcquirePrintDict(true);
}

void CMivoPrHdl::PreparePrint(uint16_t flags) {
    CPrintHandler::PreparePrint(flags);
    if (flags & kPreflightPrinting) Preflight(flags);
}

void CMivoPrHdl::Preflight(uint16_t) {
    TempRef<CTraversal> walk(new CTraversal(this, kPreflightTraversal, kTraverseEnterComponents));
    TToken piece;
    GetPrintedPiece(&piece);
    walk->SetScope(&piece, true);
    TPrintTraversalData data;
    data.handler = this;
    data.jobData = JobData();
    while (walk->PlusPlus(&data)) {
    }
}

int32_t CMivoPrHdl::GetDictProperty(CPropertyDict* dict, uint32_t tag, TValue* out,
                                    const TValue* parameter, bool flag) {
    const bool ownEntry =
        parameter && parameter->Type() == kTypeTag && parameter->GetTag() == kParamOwnEntryRead;
    if (dict) {
        if (!ownEntry) return dict->GetProperty(tag, out, parameter, flag);
        if (dict->Lookup(tag) <= 0) return kStatusRefused;
        return dict->GetDictProperty(tag, out);
    }
    if (filters) {
        const int32_t answer = filters->CallFilter(nullptr, kFilterGet, tag, out, parameter, flag);
        if (answer != kStatusRefused) return answer;
    }
    if (parameter) return kStatusRefused;
    if (!gPrintDefaults.FindDefault(tag)) return kStatusRefused;
    if (!out) return 0;
    TValue value;
    gPrintDefaults.GetDefault(tag, &value);
    if (out->IsEmpty())
        out->Set(&value, false);
    else
        out->AddToList(&value, false, true);
    return 0;
}

CDocument* CMivoPrHdl::PrintedDocument() const {
    if (CDocument* document = CPrintHandler::PrintedDocument()) return document;
    auto* live = static_cast<CMivoComponent*>(CObject::TestZombie(component));
    return live ? live->MivoDocument() : nullptr;
}

bool CMivoPrHdl::KeepPrintChoice(uint32_t tag, const TValue* value) {
    CMivoComponent* live = static_cast<CMivoComponent*>(CObject::TestZombie(component));
    CMivoDocument* document = live ? live->MivoDocument() : nullptr;
    if (!document || document->ReadOnly()) return false;
    TempRef<CPropertyDict> dict(AcquirePrintDict(true));
    if (!dict || dict->SetDictProperty(tag, value) < 0) return false;
    dict->IncDirty();
    live->IncDirty();
    return true;
}

int32_t CMivoPrHdl::Profiles(TValue* out) {
    auto* app = dynamic_cast<CMivoApp*>(gApplication);
    if (!gGestaltColorSync || !app || !(app->CMStatus() & kCMEnabled)) return kStatusNoProfiles;
    if (!out) return 0;
    TValueList list;
    TValue profile;
    const bool proofing = (app->CMStatus() & kCMProofPrinting) != 0;
    if (app->GetPrinterProfile(&profile)) {
        list.AddElement(&profile, true);
    } else {
        uint32_t space = kColourSpaceCMYK;
        if (!proofing) {
            TValue kind;
            CObject* driver = JobData();
            const bool cmykDriver =
                driver &&
                driver->HandleGetProp(kPropDriverColourKind, &kind, nullptr, false) >= 0 &&
                !kind.IsEmpty() && kind.GetInt32() == kDriverPrintsCMYK;
            space = cmykDriver ? kColourSpaceCMYK : kColourSpaceRGB;
        }
        TValue value(kTypeColourSpace, space);
        list.AddElement(&value, true);
    }
    TValue proof;
    if (proofing && app->GetProofPrinterProfile(&proof)) list.AddElement(&proof, true);
    out->Set(&list, false);
    return 0;
}

int32_t CMivoPrHdl::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (!parameter) {
        switch (tag) {
        case kPropPrintJobTitle: {
            CStr name;
            component->GetComponentName(&name);
            if (!Actor()) {
                if (out) PutString(out, name);
                return 0;
            }
            CMivoDocument* document = component->MivoDocument();
            const CStr documentName(document ? document->DisplayName(0).c_str() : u"");
            // A component without a name of its own is the document's only one: the document's
            // name alone titles the job (and proposes the print file's name).
            if (name.IsEmpty()) {
                if (out) PutString(out, documentName);
                return 0;
            }
            CStr title;
            ResGetString(kTextJobTitle, kPrintTexts, nullptr, &title);
            title.ReplaceParam(&documentName, 0);
            title.ReplaceParam(&name, 1);
            if (out) PutString(out, title);
            return 0;
        }
        case kPropPrintProfiles:
            return Profiles(out);
        case kPropPrintUsesColours: {
            CMivoDocument* document = component->MivoDocument();
            CDrawStyleList* styles = document ? document->DrawStyleList() : nullptr;
            const bool colours = styles && styles->UsesColors();
            if (out) out->AddToList(kTypeBoolean, colours ? 1u : 0u, false);
            return 0;
        }
        case kPropPrintColourList: {
            CMivoDocument* document = component->MivoDocument();
            CColorList* colours = document ? document->ColorList() : nullptr;
            if (!colours) return kStatusRefused;
            return colours->GetProperty(tag, out, nullptr, flag);
        }
        default:
            break;
        }
    }
    const int32_t answer = GetDictProperty(printDict, tag, out, parameter, flag);
    if (answer != kStatusRefused) return answer;
    return CPrintHandler::GetProperty(tag, out, parameter, flag);
}

int32_t CMivoPrHdl::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    const bool ownEntry =
        parameter && parameter->Type() == kTypeTag && parameter->GetTag() == kParamOwnEntrySet;
    auto answered = [this](int32_t result) {
        if (result > 0) IncDirty();
        return result;
    };
    if ((DialogStatus() >> kPrintDialogEditingShift) != 0) {
        if (!ReadOnly() && printDict) {
            const int32_t result = ownEntry ? printDict->SetDictProperty(tag, value)
                                            : printDict->SetProperty(tag, value, parameter);
            if (result != kStatusRefused) return answered(result);
        }
    } else if (!JobRunning()) {
        int32_t result = kStatusRefused;
        if (ownEntry) {
            if (!printDict) DoAcquirePrintDict(true);
            if (printDict) result = printDict->SetDictProperty(tag, value);
        } else {
            const int32_t known = GetDictProperty(nullptr, tag, nullptr, parameter, false);
            if (known == kStatusSecondAvailability) return kStatusPropertyNotSettable;
            if (known >= 0) {
                if (!printDict) DoAcquirePrintDict(true);
                if (printDict) result = printDict->SetProperty(tag, value, parameter);
            }
        }
        if (result != kStatusRefused) return answered(result);
    }
    return CPrintHandler::SetProperty(tag, value, parameter);
}

void CMivoPrHdl::ValidateProperty(uint32_t tag, TValue* value, int32_t* result,
                                  const TValue* parameter, bool flag) {
    if (result && *result == kStatusRefused && !parameter) {
        CObject* live = CObject::TestZombie(component);
        if (live) *result = component->GetProperty(tag, value, nullptr, flag);
        if (tag == kPropPrintValidated && *result == kStatusRefused) {
            if (value) value->AddToList(kTypeBoolean, 0u, true);
            *result = 0;
        }
    }
    CPrintHandler::ValidateProperty(tag, value, result, parameter, flag);
}

int32_t CMivoPrHdl::PrepareForSeparation(TMessage*, CObject*) {
    TValue profiles;
    if (GetProperty(kPropPrintProfiles, &profiles, nullptr, false) >= 0 && gApplication) {
        if (CProfileFinder* finder = gApplication->AcquireProfileFinder()) {
            uint32_t space = 0;
            try {
                space = finder->GetDataColorSpace(&profiles);
            } catch (CException* e) {
                e->Release(); // no readable profile: not CMYK
            }
            finder->Release();
            if (space == kCMYK) return 0;
        }
    }
    if (gApplication) {
        try {
            gApplication->CautionUser(kPrintTexts, kTextNotCMYK, nullptr, nullptr, this, nullptr);
            const TValue composite(kTypeTag, kSeparationComposite);
            gApplication->SetPropertyPreference(kPrefSeparationMode, &composite);
            if (CMsgDispatcher* dispatcher = gApplication->MsgDispatcher()) {
                TempRef<TMessage> told(new TMessage(kMsgSeparationModeChanged, this));
                TToken app(gApplication, nullptr);
                told->SetElement(kPrefSeparationMode, &app, true);
                dispatcher->PostMessage(told.Get(), gApplication, nullptr, kPostNotification);
            }
        } catch (CException* e) {
            e->Release(); // the user declined
        }
    }
    return kStatusNotCMYK;
}

int32_t CMivoPrHdl::AreaPrintDictFilter(CPropertyDict* dict, int operation, uint32_t tag,
                                        TValue* value, const TValue* parameter, bool, uint32_t,
                                        uint32_t) {
    if (parameter || (tag != kPropPrintAreaSize && tag != kPropPrintAreaFlag) ||
        (operation != kFilterGet && operation != kFilterSet))
        return kStatusRefused;
    const bool size = tag == kPropPrintAreaSize;
    if (operation == kFilterGet) {
        if (dict && dict->Lookup(tag) > 0) return dict->GetDictProperty(tag, value);
        if (value) {
            if (size)
                value->AddToList(kMeasureHorizontalSize, 0u, true);
            else
                value->AddToList(kTypeBoolean, 0u, true);
        }
        return 0;
    }
    if (!dict || !value) return kStatusRefused;
    if (size) {
        TempRef<TValue> converted(value->Convert(kMeasureHorizontalSize));
        TValue stored(kMeasureHorizontalSize, 0u);
        if (converted && converted->Type() == kMeasureHorizontalSize)
            stored.Set(converted.Get(), true);
        return dict->SetDictProperty(tag, &stored);
    }
    const TValue flagValue(kTypeBoolean, value->IsEmpty() ? 0u : (value->GetBoolean() ? 1u : 0u));
    return dict->SetDictProperty(tag, &flagValue);
}

int32_t CMivoPrHdl::PageRangeWithin(TPageRangeInfo* info, int64_t pages) {
    if (!info) return 0;
    switch (info->kind) {
    case 0:
        return 1;
    case 1:
        return 0;
    case kPageRangeKind:
        info->firstPage = std::max<int16_t>(info->firstPage, 1);
        info->lastPage = static_cast<int16_t>(
            std::min<int64_t>(info->lastPage, std::min<int64_t>(pages, INT16_MAX)));
        return 1;
    default:
        return CPrintHandler::GetPageRangeInfo(info);
    }
}

bool CMivoPrHdl::PrintViewOnPage(uint16_t flags, CView* view, Fixed dx, Fixed dy, bool seeded) {
    CPrintJob* job = PrintJob();
    IFocus* focus = job ? job->OpenPage(flags) : nullptr;
    if (!focus) return true;
    CException* failure = nullptr;
    try {
        focus->SetView(view);
        if (seeded) focus->SetFocusSeed(view->FocusSeed());
        focus->SaveState();
        try {
            focus->Translate(dx, dy);
            view->Display(focus, 0);
        } catch (...) {
            focus->RestoreState();
            throw;
        }
        focus->RestoreState();
    } catch (CException* e) {
        failure = e;
    }
    job->ClosePage(flags, focus);
    if (failure) throw failure;
    return true;
}

bool CMivoPrHdl::ReadTileFormat(Fixed* width, Fixed* height, Fixed* overlap) {
    *width = *height = *overlap = 0;
    TPoint printable;
    // Automatic paper (the paper follows the page) leaves the page without a size.
    if (!AskPrintableSize(this, &printable)) return false;
    *width = printable.x;
    *height = printable.y;
    TValue value;
    if (GetProperty(kPropPrintAreaSize, &value, nullptr, false) >= 0 && value.Type() != 0)
        *overlap = Fixed(uint32_t(value.payload));
    return *width > 0 && *height > 0;
}
