// The export session's printer description (PPD file and its parser) and its output colour
// profile: chosen, checked against the colour mode, and written into and read from the
// settings record (in the preferences' form, as entries of the application's file list).
#include "extensions/pdfwriter/session/pdf_session.h"

#include "core/kernel/exception.h"
#include "core/kernel/status_results.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/pdfwriter/module_entry.h"
#include "graphics/colour_management/profile_finder.h"
#include "print/ppd/ppd_parser.h"
#include "runtime/application/application.h"
#include "storage/documents/document.h"
#include "transfer/files/file_list.h"

namespace Pdfwriter {

namespace {

// The kind under which the PPD file is entered in the application's file list.
constexpr uint32_t kFileKindPPD = 0x50504420; // 'PPD '
// The dialog that asks for the PPD file; the current one is offered as its folder element.
constexpr uint32_t kDialogPPDFile = kPropPPDFile;
// The alert of a PPD file that cannot be read, and its text in string list 21200.
constexpr uint32_t kAlertBadPPDFile = 0x9F0A7;
constexpr int32_t kStringBadPPDFile = 11;
// The application's default output profile.
constexpr uint32_t kPropDefaultProfile = 0x145015A;
// The profile class and data colour space an output profile is searched for.
constexpr uint32_t kProfileClassPrinter = 0x70727472; // 'prtr'
constexpr uint32_t kDataSpaceCMYK = 0x434D594B;       // 'CMYK'
// Tested as a single bit, so flags of 0x21 select the preferences' form just as 0x20 does, and
// flags of 0 select the request's form.
constexpr uint32_t kFlagPreferencesForm = 0x20;

// Null when there is no application or when its list is not a CFileList. The callers either test
// for that or hand the null on to the profile finder.
CFileList* AppFiles() {
    return gApplication ? dynamic_cast<CFileList*>(gApplication->AppFileList(true)) : nullptr;
}

// The payload becomes a pointer to a new copy of the spec, so a later change to the session's own
// file does not reach the value.
void PutFileSpec(TValue* out, const TFileSpec& spec) {
    out->Dispose();
    out->Set(kFileSpecValueType, reinterpret_cast<uintptr_t>(new TFileSpec(spec)));
}

// The file a value names: a file specification, or anything that names a path.
bool FileSpecOfValue(const TValue& value, TFileSpec* out) {
    // A specification without a payload is not an answer in itself; it falls through to the path
    // test below. The out spec can be overwritten even when the result is false, which is why
    // callers pass a local one and take it over only on true.
    if ((value.Type() == kTypeProfileFileSpec || value.Type() == kTypeProfileFileSpecAlt) &&
        value.payload) {
        *out = *reinterpret_cast<const TFileSpec*>(value.payload);
        return out->ValidName();
    }
    std::string path;
    if (!PathOfValue(value, &path) || path.empty()) return false;
    out->SetNativePath(path);
    return out->ValidName();
}

// A record without a colour mode gives 0, the same as a mode stored as 0.
uint32_t ColourModeOf(const TRecord* record) {
    TRecordElement mode(record, kPropColourMode);
    return mode.Present() ? static_cast<uint32_t>(mode.value->payload) : 0;
}

} // namespace

// A parser describes the file it was built from, so a new file drops the old one. The null it
// leaves is also what makes EnsurePPDParser go round again after a new choice.
void CPDFSession::SetPPDFile(const TFileSpec& file) {
    ppdFile = file;
    delete ppdParser;
    ppdParser = nullptr;
}

// Ownership passes to the caller: the member is cleared, so a later SetPPDFile cannot delete the
// parser handed out. Without a ready parser one is built from the current file, and its
// constructor's exception goes straight to the caller, with no alert. Null means there is no valid
// PPD file.
TPPDParser* CPDFSession::TakePPDParser() {
    TPPDParser* taken = ppdParser;
    ppdParser = nullptr;
    if (!taken && ppdFile.Valid()) taken = new TPPDParser(ppdFile);
    return taken;
}

void CPDFSession::ChoosePPDFile() {
    if (!gApplication) ThrowError(kStatusMissing);
    // The record carries the question and the answer under different tags: the current file goes
    // in as kPropFileFolder, the chosen one comes back as kPropPPDFile. An answer without a usable
    // file throws, leaving the session's file and parser untouched.
    TRecord record(0);
    if (ppdFile.Valid()) {
        TValue offered;
        PutFileSpec(&offered, ppdFile);
        record.SetElement(kPropFileFolder, &offered, true);
    }
    gApplication->AskUser(kDialogPPDFile, this, &record);
    TRecordElement chosen(&record, kPropPPDFile);
    TFileSpec file;
    if (!chosen.Present() || !FileSpecOfValue(*chosen.value, &file)) ThrowError(kStatusMissing);
    SetPPDFile(file);
    Changed(kPropPPDFile, true);
}

// Returns with a parser in place or leaves by exception. True means this call built the parser,
// false that one was there already. An unreadable file raises an alert and then the file dialog,
// and the loop tries whatever was chosen, as often as needed.
bool CPDFSession::EnsurePPDParser() {
    bool made = false;
    while (!ppdParser) {
        if (ppdFile.Valid()) {
            try {
                ppdParser = new TPPDParser(ppdFile);
                made = true;
                break;
            } catch (CException* e) {
                if (gApplication) {
                    TStringList strings(kStringsPDFExport, PdfwriterDomain());
                    CStr* text = strings.GetString(kStringBadPPDFile, nullptr);
                    // The reason is put into the alert's text only when the exception has one;
                    // otherwise the text is shown as it was loaded.
                    if (CStr* why = e->ErrorText(nullptr, 0)) {
                        text->ReplaceParam(why, 0);
                        why->Release();
                    }
                    gApplication->PoseAlert(kAlertBadPPDFile, text, this, false);
                    text->Release();
                }
                e->Release();
            }
        }
        ChoosePPDFile(); // a cancelled dialog ends the loop with its error
    }
    return made;
}

// Only separations restrict the profile, which must then have CMYK as its data colour space. A
// missing finder or a profile that cannot be read counts as a refusal, not as an error for the
// caller.
bool CPDFSession::ProfileAccepted(const TValue* profile, uint32_t colourMode) const {
    if (colourMode != kColourModeSeparations) return true;
    TSafeObjPtr held(AcquireProfileFinder());
    auto* finder = static_cast<CProfileFinder*>(held.Get());
    if (!finder) return false;
    try {
        return finder->GetDataColorSpace(profile) == kDataSpaceCMYK;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

// Gives the session's profile in a form usable outside it. On false the out value is empty,
// whether no profile is set, the file list is missing or the colour mode refuses the profile.
bool CPDFSession::AcquireOutputProfile(TValue* out, uint32_t colourMode) const {
    out->Dispose();
    if (outputProfile.Type() == 0) return false;
    if (outputProfile.Type() == kTypeFileListIndex) {
        // An index means something only together with its list, so entry 5, say, goes out as the
        // pair of the application's list and 5.
        TFileListEntryRef entry{AppFiles(), static_cast<int32_t>(outputProfile.payload)};
        if (!entry.list) return false;
        out->Set(kTypeFileListPair, &entry, static_cast<int16_t>(sizeof entry), false);
    } else {
        out->Set(const_cast<TValue*>(&outputProfile), true);
    }
    if (ProfileAccepted(out, colourMode)) return true;
    out->Dispose();
    return false;
}

bool CPDFSession::DefaultOutputProfile(TValue* out, uint32_t colourMode) const {
    out->Dispose();
    if (!gApplication) return false;
    // A failed query, an empty value and a built-in profile with payload 0 all count as having no
    // default.
    if (gApplication->GetProperty(kPropDefaultProfile, out, nullptr, false) < 0 ||
        out->Type() == 0 || (out->Type() == kTypeBuiltInProfile && out->payload == 0)) {
        out->Dispose();
        return false;
    }
    if (ProfileAccepted(out, colourMode)) return true;
    out->Dispose();
    return false;
}

int32_t CPDFSession::SetOutputProfile(const TValue* value, uint32_t colourMode) {
    // Grey output takes no profile; this returns before the one already set is touched.
    if (colourMode == kColourModeGrey) return kStatusNotAvailable;
    TSafeObjPtr held(AcquireProfileFinder());
    auto* finder = static_cast<CProfileFinder*>(held.Get());
    if (!finder) ThrowError(kStatusMissing);
    TPFSearchRecord criteria;
    criteria.profileClass = kProfileClassPrinter;
    criteria.searchMask = kSearchClass;
    // Separations narrow the search by data colour space as well as by class; other modes search
    // by class alone.
    if (colourMode == kColourModeSeparations) {
        criteria.dataColorSpace = kDataSpaceCMYK;
        criteria.searchMask |= kSearchDataSpace;
    }
    CFileList* files = AppFiles();
    TValue made;
    // The new reference is made before the old one is freed: if making it throws, the session
    // still holds its former profile.
    finder->MakePersProfileRef(value, files, &made, &criteria);
    finder->FreePersProfileRef(&outputProfile, files);
    outputProfile.Set(&made, true);
    return kStatusChanged;
}

// The finder gives up the reference first, while the value still names it; the value is emptied
// afterwards even when there is no finder.
void CPDFSession::FreeOutputProfile() {
    if (outputProfile.Type() == 0) return;
    TSafeObjPtr held(AcquireProfileFinder());
    if (auto* finder = static_cast<CProfileFinder*>(held.Get()))
        finder->FreePersProfileRef(&outputProfile, AppFiles());
    outputProfile.Dispose();
}

// Elements absent from the record leave the session's values as they are. The PPD part has its own
// try block, so a bad PPD element does not stop the profile from being read. The profile is not
// checked against a colour mode here; AcquireOutputProfile does that when it is used.
void CPDFSession::LoadOutputSettings(const TRecord* record) {
    try {
        TRecordElement ppd(record, kPropPPDFile);
        if (ppd.Present()) {
            TFileSpec file;
            if (ppd.value->Type() == kTypeFileListIndex) {
                CFileList* files = AppFiles();
                const auto index = static_cast<int32_t>(ppd.value->payload);
                // A folder is no printer description.
                if (files && files->ElementValid(index) && files->GetFileSpec(index, &file) &&
                    file.ValidName() && !file.IsDirectory())
                    SetPPDFile(file);
            } else if (FileSpecOfValue(*ppd.value, &file)) {
                SetPPDFile(file);
            }
        }
    } catch (CException* e) {
        e->Release(); // an unusable PPD element leaves the PPD file as it was
    }
    TRecordElement profile(record, kPropOutputProfile);
    if (!profile.Present()) return;
    TSafeObjPtr held(AcquireProfileFinder());
    auto* finder = static_cast<CProfileFinder*>(held.Get());
    if (!finder) return;
    CFileList* files = AppFiles();
    TValue made;
    try {
        finder->MakePersProfileRef(profile.value, files, &made);
    } catch (CException* e) {
        e->Release(); // a profile that names nothing usable is left out
        return;
    }
    // Reached only once the new reference exists, so a failed load keeps the old profile.
    finder->FreePersProfileRef(&outputProfile, files);
    outputProfile.Set(&made, true);
}

void CPDFSession::WriteOutputSettings(uint32_t flags, TRecord* record) {
    // The mode comes from the record, not from the session, so it has to be written there before
    // this call.
    const uint32_t mode = ColourModeOf(record);
    if (!(flags & kFlagPreferencesForm)) {
        // In this form the PPD file goes along only for separations and the profile for any mode
        // but grey. Elements that do not apply are deleted, so a reused record keeps no stale
        // ones.
        if (ppdFile.Valid() && mode == kColourModeSeparations) {
            TValue file;
            PutFileSpec(&file, ppdFile);
            record->SetElement(kPropPPDFile, &file, true);
        } else {
            record->DeleteElement(kPropPPDFile);
        }
        if (outputProfile.Type() != 0 && mode != kColourModeGrey)
            record->SetElement(kPropOutputProfile, &outputProfile, true);
        else
            record->DeleteElement(kPropOutputProfile);
        return;
    }
    // The preferences keep the PPD file as an entry of the application's file list.
    CFileList* files = AppFiles();
    {
        TRecordElement stored(record, kPropPPDFile);
        // Index 0 stands for no entry. With a valid PPD file and a stored, valid index 7, entry 7
        // is updated in place and the record stays as it is; without such an entry a new one is
        // created and its index stored.
        const int32_t index = stored.Present() && stored.value->Type() == kTypeFileListIndex
                                  ? static_cast<int32_t>(stored.value->payload)
                                  : 0;
        const bool entry = files && index > 0 && files->ElementValid(index);
        if (!ppdFile.Valid()) {
            // The index was read above, before the element holding it is deleted; the list entry
            // is given up first.
            if (entry) files->UseFreeAt(index, false);
            record->DeleteElement(kPropPPDFile);
        } else if (!entry) {
            if (files) {
                const int32_t made = files->Create(ppdFile, kFileKindPPD);
                TValue v;
                v.Set(kTypeFileListIndex, static_cast<uint32_t>(made));
                record->SetElement(kPropPPDFile, &v, true);
            } else {
                record->DeleteElement(kPropPPDFile);
            }
        } else {
            files->Update(index, ppdFile, nullptr, false);
        }
    }
    TSafeObjPtr held(AcquireProfileFinder());
    auto* finder = static_cast<CProfileFinder*>(held.Get());
    if (!finder) return;
    {
        TRecordElement old(record, kPropOutputProfile);
        // The old reference is freed before its element goes, as the element is what names it.
        // From here on, each early return leaves the record without a profile.
        if (old.Present()) finder->FreePersProfileRef(old.value, files);
        record->DeleteElement(kPropOutputProfile);
    }
    TValue profile;
    // A profile that does not suit the record's mode is not remembered. Grey passes this check, so
    // the preferences keep a profile that the other form would drop.
    if (outputProfile.Type() == 0 || !AcquireOutputProfile(&profile, mode)) return;
    TValue standard;
    if (DefaultOutputProfile(&standard, mode) && finder->IsEqual(&profile, files, &standard, files))
        return; // the default needs no remembering
    TValue persistent;
    // The acquired value may be a pair holding a pointer to the list, so a persistent reference is
    // made from it for the record.
    finder->MakePersProfileRef(&profile, files, &persistent);
    record->SetElement(kPropOutputProfile, &persistent, true);
}

} // namespace Pdfwriter
