// The colour profiles the user chooses for the product application: kept as persistent
// references in the application's file list, handed out as references to its entries, and
// checked when colour management comes on, the user asked about a profile that cannot serve.
#include "product/mivo_app.h"

#include "core/collections/property_dict.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "graphics/colour_management/profile_finder.h"
#include "runtime/application/threads/ui_thread.h"
#include "transfer/files/file_spec.h"
#include "transfer/files/file_list.h"

namespace {

// The questions about a chosen profile: colour management goes off for a missing one; for one
// that cannot serve, the user keeps colour management on by picking another file.
constexpr uint32_t kQuestionProfileMissing = 0x145D627;
constexpr uint32_t kQuestionProfileProblem = 0x145D637;
// The answer to the problem question that switches colour management off.
constexpr int32_t kAnswerSwitchOff = 1;
// Entries of string list 3000: the questions' texts, the profiles' roles, the problems and the
// prompt of the file dialog.
constexpr int32_t kStrProfileMissing = 69;
constexpr int32_t kStrProfileProblem = 70;
constexpr int32_t kStrRolePrinter = 71;
constexpr int32_t kStrRoleProofPrinter = 72;
constexpr int32_t kStrRoleMonitor = 73;
constexpr int32_t kStrProblemMissing = 76;
constexpr int32_t kStrProblemNotMatching = 77;
constexpr int32_t kStrProblemUnreadable = 78;
constexpr int32_t kStrPickProfile = 79;
// The file type the dialog offers.
constexpr uint32_t kProfileFileType = kProfileResourceType; // profiles are 'prof' alike
// The text a question shows.
constexpr uint32_t kElemQuestionText = 0x3B017;

// The entry of list 3000 with its parameters (^0, ^1, ^2) put in.
CStr* ProductText(int32_t entry, std::initializer_list<const CStr*> parameters) {
    CStr* text = ResGetString(kStrListProductNames, entry, nullptr, nullptr);
    if (!text) text = new CStr;
    int32_t n = 0;
    for (const CStr* parameter : parameters)
        text->ReplaceParam(parameter, n++);
    return text;
}

CStr* RoleText(int32_t role) {
    return ProductText(role, {});
}

int32_t ProblemText(int32_t status) {
    switch (status) {
    case kProfileFileMissing:
        return kStrProblemMissing;
    case kProfileNotMatching:
        return kStrProblemNotMatching;
    default:
        return kStrProblemUnreadable; // unreadable, or not a profile this program can use
    }
}

// Asks the question with the text (the caller's reference passes); false when the user
// cancelled.
bool Ask(CMivoApp* app, uint32_t question, CStr* text, TRecord* record) {
    TempRef<CStr> held(text);
    TValue shown(text, kTypeCStr);
    record->SetElement(kElemQuestionText, &shown, true);
    try {
        app->AskUser(question, app, record);
    } catch (CException* e) {
        e->Release();
        return false;
    }
    return true;
}

CFileList* ApplicationFileList(CMivoApp* app) {
    return dynamic_cast<CFileList*>(app->AppFileList(true));
}

} // namespace

void CMivoApp::SwitchColourManagementOff() {
    SetCMStatus(static_cast<uint16_t>((cmStatus & ~kCMModeMask) | kCMModeOff));
}

bool CMivoApp::ValidateProfile(TValue* value, CFileList* files, bool* replaced,
                               const TPFSearchRecord* criteria, int32_t role) {
    if (replaced) *replaced = false;
    if (!CUIThread::Current()) return true;
    TSafeObjPtr held(AcquireProfileFinder());
    auto* finder = static_cast<CProfileFinder*>(held.Get());
    if (!finder) return true;
    TempRef<CStr> roleText(RoleText(role));
    int32_t status = finder->ValidateProfile(*value, files, criteria);
    TValue candidate;
    const TValue* examined = value;
    for (;;) {
        if (status == kProfileValid) {
            if (examined != value) {
                *value = candidate;
                if (replaced) *replaced = true;
            }
            return true;
        }
        if (status == kProfileContainerMissing) {
            if ((cmStatus & kCMModeMask) == kCMModeOn) {
                TRecord question(kTypeRecord);
                Ask(this, kQuestionProfileMissing,
                    ProductText(kStrProfileMissing, {roleText.Get()}), &question);
                SwitchColourManagementOff();
            }
            return false;
        }
        CStr fileName;
        finder->GetProfileName(examined, false, &fileName);
        TempRef<CStr> problem(ProductText(ProblemText(status), {}));
        TRecord question(kTypeRecord);
        if (!Ask(this, kQuestionProfileProblem,
                 ProductText(kStrProfileProblem, {roleText.Get(), &fileName, problem.Get()}),
                 &question))
            return false;
        TempRef<TValue> answer(question.LookupElement(kQuestionProfileProblem));
        if (answer && !answer->IsEmpty() && answer->GetInt32() == kAnswerSwitchOff) {
            SwitchColourManagementOff();
            return false;
        }
        // Another profile file, examined the same way.
        TRecord pick(kTypeRecord);
        TempRef<CStr> prompt(ProductText(kStrPickProfile, {&fileName}));
        TValue promptValue(prompt.Get(), kTypeCStr);
        pick.SetElement(kElemFindFilePrompt, &promptValue, true);
        TValue type;
        type.Set(kFileTypeValueType,
                 reinterpret_cast<uintptr_t>(new TFileType(kProfileFileType, nullptr)));
        pick.SetElement(kElemFindFileType, &type, true);
        try {
            AskUser(kDialogFindFile, this, &pick);
        } catch (CException* e) {
            e->Release();
            return false;
        }
        TempRef<TValue> picked(pick.LookupElement(kElemFindFileAnswer));
        if (!picked || picked->Type() != kFileSpecValueType || !picked->payload) return false;
        candidate = *picked.Get();
        examined = &candidate;
        status = finder->ValidateProfile(candidate, nullptr, criteria);
    }
}

void CMivoApp::ValidateProfiles(uint16_t previous) {
    if (!(cmStatus & kCMEnabled) || !CUIThread::Current()) return;
    // Each check may switch colour management off; the later ones then have nothing to do.
    auto check = [&](uint32_t tag, int32_t role, const TPFSearchRecord* criteria) {
        if (!(cmStatus & kCMEnabled) || (cmStatus & kCMModeMask) != kCMModeOn) return;
        TValue value;
        if (!GetProfilePreference(tag, &value)) return;
        bool replaced = false;
        ValidateProfile(&value, ApplicationFileList(this), &replaced, criteria, role);
        if (replaced) SetProfilePreference(tag, &value);
    };
    if ((cmStatus & kCMModeMask) == kCMModeOn && (previous & kCMModeMask) < kCMModeOn)
        check(kPropPrinterProfile, kStrRolePrinter, nullptr);
    if ((cmStatus & kCMProofPrinting) && !(previous & kCMProofPrinting))
        check(kPropProofPrinterProfile, kStrRoleProofPrinter, nullptr);
    if (!(previous & kCMEnabled)) {
        TPFSearchRecord monitor;
        monitor.profileClass = kProfileClassMonitor;
        monitor.searchMask = kSearchClass;
        check(kPropMonitorProfile, kStrRoleMonitor, &monitor);
    }
}

bool CMivoApp::SetProfilePreference(uint32_t tag, const TValue* value) {
    TSafeObjPtr held(AcquireProfileFinder());
    auto* finder = static_cast<CProfileFinder*>(held.Get());
    CFileList* files = ApplicationFileList(this);
    TValue persistent;
    if (finder && value && !value->IsEmpty())
        finder->MakePersProfileRef(value, files, &persistent);
    else if (value)
        persistent = *value;
    TValue old;
    const bool hadOld = GetPropertyPreference(tag, &old) == 0 && !old.IsEmpty();
    if (hadOld && old.Equal(persistent)) {
        // The same choice again: the use the new reference took goes back.
        if (finder) finder->FreePersProfileRef(&persistent, files);
        return false;
    }
    if (hadOld && finder) finder->FreePersProfileRef(&old, files);
    SetPropertyPreference(tag, &persistent);
    return true;
}
