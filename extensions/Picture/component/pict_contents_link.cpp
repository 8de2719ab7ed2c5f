// The link of a picture to its original file: where the file stands, updating the picture from
// it, cancelling the link (the data taken into the document first when they stay in the file),
// and whether the import profile's file is there.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "graphics/colour_management/profile_finder.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "storage/sections/section_list.h"
#include "transfer/files/file_list.h"
#include "transfer/files/file_spec.h"

namespace {

constexpr int32_t kStatusPictLinkMissing = static_cast<int32_t>(0x801F7838);
constexpr int32_t kStatusPictLinkFixed = static_cast<int32_t>(0x8170C8B8);
// The question before a link without a copy is cancelled, and the data size it names.
constexpr uint32_t kPictAskCancelLink = 0x0170CBA7;
constexpr uint32_t kPictElemDataSize = 0x0007D26A;

bool Linked(const TPictDataInfo& info) {
    return (info.contentFlags & kPictContentLinked) != 0;
}

} // namespace

int32_t CPictContents::LocateLinkedFile() {
    CMivoDocument* document = MivoDocument();
    CSectionList* sections = document ? document->ExistingSectionList() : nullptr;
    if (!sections || sectionIndex == 0) return 0;
    uint32_t date = 0;
    return sections->LocateEdition(sectionIndex, &date);
}

bool CPictContents::ImportProfileFileExists() {
    CMivoDocument* document = MivoDocument();
    CFileList* files = document ? document->FileList(false) : nullptr;
    if (!files) return false;
    TFileSpec spec;
    if (!files->GetFileSpec(int32_t(importProfile.payload), &spec)) return false;
    return spec.Exists();
}

bool CPictContents::AskCancelLink(int32_t dataSize) {
    if (!gApplication) return true;
    TRecord record(0);
    TValue size(kTypeInt32, uintptr_t(uint32_t(dataSize)));
    record.SetElement(kPictElemDataSize, &size, true);
    gApplication->AskUser(kPictAskCancelLink, this, &record);
    return true;
}

void CPictContents::ReadLinkedData(TMessage* message) {
    TempRef<CObject> object;
    object.Attach(AcquireLinkReader(false));
    auto* reader = dynamic_cast<CPictReader*>(object.Get());
    if (!reader) ThrowError(kStatusPictLinkMissing);
    SetDataFromPictTranslatorInfo(reader, kPictImportFromLink, message);
    InvalidateLinkAndProfileState();
}

int32_t CPictContents::UpdateFromLink(TMessage* message, bool force) {
    if (!Linked(pictInfo)) return kStatusNotAvailable;
    if (message && message->IsQuery()) return 0;
    CMivoDocument* document = MivoDocument();
    CSectionList* sections = document ? document->ExistingSectionList() : nullptr;
    if (!sections) ThrowError(kStatusMissing);
    sections->UpdateSection(sectionIndex, force, false);
    return 0;
}

int32_t CPictContents::DoUpdateFromLink(TMessage* message, int32_t section, bool force) {
    if (!Linked(pictInfo) || section != sectionIndex) ThrowError(kStatusPictNotLinked);
    // An unchanged file leaves the picture as it is.
    if (!force && LocateLinkedFile() == 1) return 0;
    try {
        ReadLinkedData(message);
    } catch (CException* e) {
        if (!e->IsA(kCErrorExceptionClassTag) ||
            static_cast<CErrorException*>(e)->ErrorCode() != kStatusPictNoPictureReader)
            throw;
        e->Release();
        return kStatusPictBaseGoesOn;
    }
    return 0;
}

int32_t CPictContents::CancelLink(TMessage* message) {
    if (!Linked(pictInfo)) return kStatusNotAvailable;
    if (message && message->IsQuery()) return 0;
    if (pictInfo.infoFlags & kPictInfoLinkFixed) ThrowError(kStatusPictLinkFixed);
    WantChange(0, 0, nullptr);
    if (!(pictInfo.contentFlags & kPictContentKeepsData) &&
        (pictInfo.infoFlags & kPictInfoDataDroppable)) {
        if (!AskCancelLink(OriginalDataSize())) return 0;
        // The file's data come into the document before the link goes.
        pictInfo.contentFlags |= kPictContentKeepsData;
        try {
            ReadLinkedData(message);
        } catch (...) {
            pictInfo.contentFlags &= uint16_t(~kPictContentKeepsData);
            throw;
        }
        pictInfo.contentFlags &= uint16_t(~kPictContentKeepsData);
    }
    SetSectionIndex(0, 0);
    InvalidateLinkAndProfileState();
    return 0;
}

// ---- the import profile ----

namespace {

// The data colour space an import profile must have for the picture's colour space; 0 for the
// colour spaces that take no import profile.
uint32_t WantedProfileSpace(int16_t colorSpace) {
    switch (colorSpace) {
    case 1:
        return 0x52474220; // 'RGB '
    case 2:
        return 0x434D594B; // 'CMYK'
    case 5:
    case 261:
    case 517:
    case 773:
        return 0x4C616220; // 'Lab '
    default:
        return 0;
    }
}

} // namespace

int32_t CPictContents::ValidateImportProfile() {
    if (importProfile.IsEmpty()) return kProfileValid;
    const uint32_t space = WantedProfileSpace(pictInfo.colorSpace);
    if (space == 0) return kProfileValid;
    TempRef<CProfileFinder> finder;
    finder.Attach(AcquireProfileFinder());
    if (!finder.Get()) return kProfileValid;
    CMivoDocument* document = MivoDocument();
    TPFSearchRecord criteria;
    criteria.dataColorSpace = space;
    criteria.searchMask = kSearchDataSpace;
    int32_t answer = kProfileInvalid;
    TValue reference;
    reference.Set(&importProfile, true);
    try {
        answer = finder->ValidateProfile(reference, document ? document->FileList(false) : nullptr,
                                         &criteria);
    } catch (CException* e) {
        // A profile the colour management refuses (a version below 2, unreadable data) is
        // an invalid one: the picture stays as it is.
        e->Release();
        answer = kProfileInvalid;
    }
    profileChecked = true;
    InvalidateLinkAndProfileState();
    return answer;
}

// ---- messages ----

namespace {

constexpr uint32_t kMsgPictUpdateFromLink = 0x01486020;
constexpr uint32_t kMsgPictDoUpdateFromLink = 0x01486044;
constexpr uint32_t kMsgPictCancelLink = 0x01486030;
constexpr uint32_t kMsgPictValidateProfile = 0x0170C864;

uintptr_t Answer(int32_t status) {
    return static_cast<uintptr_t>(static_cast<uint32_t>(status));
}

bool ForceOf(TMessage* message) {
    TempRef<TValue> force(message->LookupElement(kElemSectionForce));
    return force && force->payload != 0;
}

uintptr_t PictUpdateFromLinkHandler(CObject* self, TMessage* message) {
    return Answer(static_cast<CPictContents*>(self)->UpdateFromLink(message, ForceOf(message)));
}

uintptr_t PictDoUpdateFromLinkHandler(CObject* self, TMessage* message) {
    TempRef<TValue> section(message->LookupElement(kElemSectionNumber));
    const int32_t number = section ? int32_t(int16_t(section->payload & 0xFFFF)) : 0;
    return Answer(
        static_cast<CPictContents*>(self)->DoUpdateFromLink(message, number, ForceOf(message)));
}

uintptr_t PictCancelLinkHandler(CObject* self, TMessage* message) {
    return Answer(static_cast<CPictContents*>(self)->CancelLink(message));
}

uintptr_t PictValidateProfileHandler(CObject* self, TMessage*) {
    static_cast<CPictContents*>(self)->ValidateImportProfile();
    return 0;
}

} // namespace

void CPictContents::RegisterLinkMessages() {
    RegisterMessageMethod(&sClass, kMsgPictUpdateFromLink, &PictUpdateFromLinkHandler);
    RegisterMessageMethod(&sClass, kMsgPictDoUpdateFromLink, &PictDoUpdateFromLinkHandler);
    RegisterMessageMethod(&sClass, kMsgPictCancelLink, &PictCancelLinkHandler);
    RegisterMessageMethod(&sClass, kMsgPictValidateProfile, &PictValidateProfileHandler);
}
