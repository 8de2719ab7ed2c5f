// The link of a picture to its original file: where the file stands, updating the picture from
// it, cancelling the link (the data taken into the document first when they stay in the file),
// and whether the import profile's file is there.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/streams/item_stream.h"
#include "core/strings/str.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/component/pict_screen_reps.h"
#include "extensions/Picture/component/pict_stored_values.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "graphics/colour_management/profile_finder.h"
#include "product/mivo_app.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "storage/sections/section_list.h"
#include "transfer/files/file_list.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"

namespace {

constexpr int32_t kStatusPictLinkMissing = static_cast<int32_t>(0x801F7838);
constexpr int32_t kStatusPictLinkFixed = static_cast<int32_t>(0x8170C8B8);
constexpr int32_t kStatusPictNoLinkTranslator = static_cast<int32_t>(0x8170C8C8);
// The match parameters of the link reader: the entries listed, the mode and the options.
constexpr uint16_t kLinkMatchListMask = 0xFFFF;
constexpr uint8_t kLinkMatchMode = 1;
constexpr uint8_t kLinkMatchOptions = 0x80;
// The part a link match names: the picture as a tag value.
constexpr uint32_t kPictPartLinkMatch = 0x0007D0CA;
// The question that asks where a moved linked file is, its record's elements (the file's name,
// the picture's property shown with it) and the answer's file.
constexpr uint32_t kPictAskLocateFile = 0x0170C857;
constexpr uint32_t kPictElemLocateName = 0x0007D01A;
constexpr uint32_t kPictPropLocateInfo = 0x0007D15A;
constexpr uint32_t kPictElemLocatedFile = 0x0007D017;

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

bool CPictContents::Source(TFileSpec* spec, bool mustExist) {
    if (!Linked(pictInfo) || sectionIndex == 0) return false;
    CMivoDocument* document = MivoDocument();
    CSectionList* sections = document ? document->ExistingSectionList() : nullptr;
    CFileList* files = document ? document->FileList(false) : nullptr;
    const int16_t index = sections ? sections->LinkIndex(sectionIndex) : 0;
    if (!files || index == 0) return false;
    TFileSpec own;
    const uint16_t flags = mustExist ? uint16_t(kFileListNoAsk | kFileListNoAskToo)
                                     : uint16_t(kFileListNoAsk | kFileListNoExistsTest);
    return files->GetFileSpec(index, spec ? spec : &own, nullptr, nullptr, flags) != nullptr;
}

CStr* CPictContents::GetFileInfoFromFileList(int which) {
    if (!Linked(pictInfo) || sectionIndex == 0) return nullptr;
    CMivoDocument* document = MivoDocument();
    CSectionList* sections = document ? document->ExistingSectionList() : nullptr;
    CFileList* files = document ? document->FileList(false) : nullptr;
    const int16_t index = sections ? sections->LinkIndex(sectionIndex) : 0;
    if (!files || index == 0) return nullptr;
    return files->GetFileInfo(index, which, nullptr);
}

CPictReader* CPictContents::AcquireLinkReaderInformation() {
    if (!Linked(pictInfo)) return nullptr;
    const uint32_t type = PictType();
    const TPictTypeRow& row = PictTypeByTag(type);
    if (type == 0 || row.type == 0) return nullptr;
    CPictReader* reader = NewReaderOfClass(row.readerClass);
    if (!reader) return nullptr;
    reader->SetForInformationOnly(true);
    CPictReader* access = reader->AcquireAccess();
    reader->Release();
    return access;
}

namespace {

// Whether the translator entry makes picture contents (one of its target types).
bool TargetsPictures(const CBaseTranslators* registry, int32_t index) {
    // Type records of 8 bytes: the type (32 bits, low byte first), then its flags.
    constexpr int32_t kRecordSize = 8;
    constexpr int32_t kMostRecords = 64;
    uint8_t records[kRecordSize * kMostRecords];
    const int32_t size = registry->GetDetail(index, kDetailTargetTypes, records, sizeof records);
    for (int32_t at = 0; at + kRecordSize <= size; at += kRecordSize) {
        const uint32_t type = uint32_t(records[at]) | uint32_t(records[at + 1]) << 8 |
                              uint32_t(records[at + 2]) << 16 | uint32_t(records[at + 3]) << 24;
        if (type == kCPictContentsClassTag) return true;
    }
    return false;
}

} // namespace

CPictReader* CPictContents::MatchLinkReader(const TFileSpec& file) {
    CTranslators* registry = CTranslators::List(false);
    if (!registry) ThrowError(kStatusPictNoLinkTranslator);
    TMatchParams params;
    params.SetFile(file);
    params.flags = uint16_t(kMatchSourceFile | kMatchTargetToken);
    // Every kind of entry may be listed; a plain (not a dialog's) match.
    params.listMask = kLinkMatchListMask;
    params.mode = kLinkMatchMode;
    params.options = kLinkMatchOptions;
    TempRef<TValue> part;
    part.Attach(new TValue(kTypeTag, uintptr_t(kPictPartLinkMatch)));
    params.targetToken = new TToken(this, part.Get()); // the parameters release it
    params.GetMatchInfo();
    const int32_t found = registry->Lookup(&params);
    if (found <= 0 || !params.matchList) ThrowError(kStatusPictNoLinkTranslator);
    CPictReader* chosen = nullptr;
    bool forPictures = params.matchedTargetType == kCPictContentsClassTag;
    for (const int32_t index : *params.matchList) {
        if (index <= 0) continue;
        forPictures = forPictures || TargetsPictures(registry, index);
        CObject* made = registry->GetTranslator(index);
        if (!chosen) chosen = dynamic_cast<CPictReader*>(made);
        if (made && made != chosen) made->Release();
    }
    if (!chosen) ThrowError(forPictures ? kStatusPictNoPictureReader : kStatusPictNoLinkTranslator);
    return chosen;
}

namespace {

// The error code a failure carries, 0 for failures without one.
int32_t ErrorCodeOf(CException* e) {
    if (!e->IsA(kCErrorExceptionClassTag)) return 0;
    return static_cast<CErrorException*>(e)->ErrorCode();
}

bool IsCancellation(CException* e) {
    return e->IsA(kCCancelExceptionClassTag);
}

} // namespace

CPictReader* CPictContents::OpenLinkReader(bool mustExist, bool* imported) {
    if (imported) *imported = false;
    if (!Linked(pictInfo)) ThrowError(kStatusNotAvailable);
    int32_t located = LocateLinkedFile();
    for (;;) {
        if (located != 1 && located != 2) {
            if (mustExist) ThrowError(kStatusPictLinkMissing);
            // The user finds the file, or gives up: the cancellation ends the loop.
            LocateOrgFile();
            located = LocateLinkedFile();
            continue;
        }
        TFileSpec file;
        CPictReader* reader = nullptr;
        try {
            if (!Source(&file, false)) ThrowError(kStatusPictLinkMissing);
            reader = MatchLinkReader(file);
            reader->Initialize(nullptr, &file, nullptr, nullptr, kPictInitImport, 0);
        } catch (CException* e) {
            if (reader) reader->Release();
            if (IsCancellation(e) || ErrorCodeOf(e) == kStatusPictNoPictureReader) throw;
            if (!e->ParamText()) e->SetParamText(GetFileInfoFromFileList(0));
            if (mustExist) throw;
            e->ErrorAlert(nullptr, 0);
            e->Release();
            // The file counts as not found: the user is asked for it.
            located = 0;
            continue;
        }
        CPictReader* access = reader->AcquireAccess();
        reader->Release();
        if (located >= 2) {
            // The file changed since the picture last took it: its new data come in first,
            // and the section remembers the file's date so that this happens once.
            try {
                SetDataFromPictTranslatorInfo(access, kPictImportFromLink, nullptr);
            } catch (...) {
                access->ReleaseAccess();
                throw;
            }
            if (CMivoDocument* document = MivoDocument())
                if (CSectionList* sections = document->ExistingSectionList())
                    sections->UpdateModDate(sectionIndex);
            InvalidateLinkAndProfileState();
            if (imported) *imported = true;
        }
        return access;
    }
}

CPictReader* CPictContents::AcquireLinkReader(bool mustExist) {
    return OpenLinkReader(mustExist, nullptr);
}

void CPictContents::LocateOrgFile() {
    TValue info;
    GetProperty(kPictPropLocateInfo, &info, nullptr, false);
    CMivoDocument* document = MivoDocument();
    CFileList* files = document ? document->FileList(false) : nullptr;
    if (!files) ThrowError(kStatusMissing);
    CSectionList* sections = document->ExistingSectionList();
    const int16_t index = sections ? sections->LinkIndex(sectionIndex) : 0;
    TRecord record(0);
    TempRef<CStr> name(index ? files->GetFileInfo(index, 0, nullptr) : nullptr);
    if (name.Get()) {
        TValue text(name.Get(), kCStrClassTag);
        record.SetElement(kPictElemLocateName, &text, true);
    }
    if (!info.IsEmpty()) record.SetElement(kPictPropLocateInfo, &info, true);
    // Without anyone to ask (a script run headless) this cancels at once.
    if (!gApplication) Cancel();
    gApplication->AskUser(kPictAskLocateFile, this, &record);
    TempRef<TValue> answer;
    answer.Attach(record.LookupElement(kPictElemLocatedFile));
    std::string path;
    if (!answer.Get() || answer->Type() != kFileSpecValueType || !PathOfValue(*answer.Get(), &path))
        return;
    TFileSpec found;
    found.SetNativePath(path);
    // The section finds its edition through the file list, which now names the new place.
    if (index != 0) files->Update(index, found, nullptr, false);
    InvalidateLinkAndProfileState();
}

void CPictContents::ReadLinkedData(TMessage* message) {
    bool imported = false;
    TTempPictReader reader(OpenLinkReader(false, &imported));
    if (!reader.Get()) ThrowError(kStatusPictLinkMissing);
    // A changed file was taken already while the reader was opened.
    if (!imported) SetDataFromPictTranslatorInfo(reader.Get(), kPictImportFromLink, message);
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

// ---- the colour-management status ----

namespace {

// The settings whose change concerns RGB and CMYK pictures only, and the proof setting.
constexpr uint32_t kCMTagRGBProfile = 0x0146091A;
constexpr uint32_t kCMTagCMYKProfile = 0x0146092A;
constexpr uint32_t kCMTagProof = 0x0145015A;
// Which representations go: all, or those made with colour management.
constexpr uint16_t kDisposeAllReps = 0;
constexpr uint16_t kDisposeManagedReps = 0x0100;

} // namespace

uint16_t CPictContents::CurrentCMStatus() {
    return gMivoApp ? gMivoApp->CMStatus() : 0;
}

int32_t CPictContents::OnCMStatusChanged(TMessage*, uint32_t tag, const TValue* oldStatus,
                                         const TValue* changed) {
    const int16_t space = pictInfo.colorSpace;
    const bool concerns =
        changed && changed->payload != 0 &&
        (tag == 0 || (space != 1 && space != 2) || (tag == kCMTagRGBProfile && space == 1) ||
         (tag == kCMTagCMYKProfile && space == 2));
    const uint16_t now = CurrentCMStatus();
    if (oldStatus && !oldStatus->IsEmpty()) {
        const uint16_t before = uint16_t(oldStatus->payload & 0xFFFF);
        if ((before & kPictCMStatusOn) != (now & kPictCMStatusOn)) {
            profileChecked = false;
            DisposeScreenReps(kDisposeAllReps);
            InvalidateLinkAndProfileState();
        } else if ((before & kPictCMStatusRendering) != (now & kPictCMStatusRendering)) {
            DisposeScreenReps(kDisposeManagedReps);
        }
        return 0;
    }
    if (concerns || (tag == kCMTagProof && (now & kPictCMStatusProof)))
        DisposeScreenReps(kDisposeManagedReps);
    return 0;
}

// ---- messages ----

namespace {

constexpr uint32_t kMsgPictUpdateFromLink = 0x01486020;
constexpr uint32_t kMsgPictDoUpdateFromLink = 0x01486044;
constexpr uint32_t kMsgPictCancelLink = 0x01486030;
constexpr uint32_t kMsgPictValidateProfile = 0x0170C864;
constexpr uint32_t kMsgPictCMStatusChanged = 0x01451094;
constexpr uint32_t kElemCMStatusTag = 0x0003B017;
constexpr uint32_t kElemCMStatusOld = 0x014510C7;
constexpr uint32_t kElemCMStatusChanged = 0x014510F7;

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

uintptr_t PictCMStatusChangedHandler(CObject* self, TMessage* message) {
    TempRef<TValue> tag(message->LookupElement(kElemCMStatusTag));
    TempRef<TValue> before(message->LookupElement(kElemCMStatusOld));
    TempRef<TValue> changed(message->LookupElement(kElemCMStatusChanged));
    return Answer(static_cast<CPictContents*>(self)->OnCMStatusChanged(
        message, tag ? uint32_t(tag->payload) : 0, before.Get(), changed.Get()));
}

} // namespace

void CPictContents::RegisterLinkMessages() {
    RegisterMessageMethod(&sClass, kMsgPictUpdateFromLink, &PictUpdateFromLinkHandler);
    RegisterMessageMethod(&sClass, kMsgPictDoUpdateFromLink, &PictDoUpdateFromLinkHandler);
    RegisterMessageMethod(&sClass, kMsgPictCancelLink, &PictCancelLinkHandler);
    RegisterMessageMethod(&sClass, kMsgPictValidateProfile, &PictValidateProfileHandler);
    RegisterMessageMethod(&sClass, kMsgPictCMStatusChanged, &PictCMStatusChangedHandler);
}

// ---- keeping or dropping the copy of a linked file's data ----

namespace {

constexpr uint32_t kPropKeepsCopy = 0x0007D27A;
// The copy cannot be kept or dropped: the reader needs its data, or the link was made so.
constexpr int32_t kStatusPictCopyFixed = static_cast<int32_t>(0x8003C078);
constexpr uint32_t kChangeStoredLink = 0x40000000;

} // namespace

int32_t CPictContents::HandlePropKeepSrcData(const TValue* value) {
    if (!HasPicture() || !Linked(pictInfo)) return kStatusNotAvailable;
    if (!(pictInfo.infoFlags & kPictInfoDataDroppable) ||
        (pictInfo.contentFlags & kPictContentLinkOption))
        return kStatusPictCopyFixed;
    uint16_t flags = pictInfo.contentFlags;
    const int32_t result = value->SetFlag(&flags, kPictContentKeepsData);
    if (result == 0) return result;
    pictInfo.contentFlags = flags;
    try {
        if (flags & kPictContentKeepsData)
            ReadLinkedData(nullptr);
        else
            DropLinkedCopy();
    } catch (...) {
        pictInfo.contentFlags ^= kPictContentKeepsData;
        throw;
    }
    SetClusterDirty();
    HandlePropChange(kPropKeepsCopy, kChangeStoredLink);
    return result;
}

void CPictContents::DropLinkedCopy() {
    // Data left to the file are brought up to date whenever the document opens.
    if (CMivoDocument* document = MivoDocument())
        if (CSectionList* sections = document->ExistingSectionList())
            sections->SetUpdateMode(sectionIndex, kSectionModeLinkCode);
    if (CPictModule::sPictModule) CPictModule::sPictModule->CancelRepCreation(this);
    const TPictTypeRow& row = PictTypeByTag(PictType());
    RItem data;
    if (pictDataItem.IsEmpty() || !row.type ||
        !pictDataItem.SubItem(&data, kPropPictData, row.bentoName, false))
        return;
    ClearReaderCaches(nullptr);
    Sorvex::IItemRecord* record = pictDataItem.Record();
    if (!record || record->StoredUseCount() <= 1) {
        data = RItem();
        pictDataItem.Delete(kPropPictData, row.bentoName);
        originalDataSize = 0;
        return;
    }
    // Other pictures keep the shared object: this one takes an object of its own with the
    // original screen representation and the representations, and gives its use back.
    data = RItem();
    CDocument* document = Document();
    CItemContainer* container = document ? document->ItemContainer() : nullptr;
    if (!container) ThrowError(kStatusMissing);
    const std::vector<TScreenRepEntry> reps = ScreenRepEntries(pictDataItem);
    RItem own;
    own.New(container, 0, 0);
    try {
        RItem orgRep;
        if (pictDataItem.SubItem(&orgRep, kPropOriginalScreenRep, kItemMarkerValue, false)) {
            const char* type = orgRep.Type();
            const TPictTypeRow& repRow = PictTypeByName(type ? type : "");
            if (repRow.type != 0) {
                auto* stream = new TItemStream(&orgRep);
                stream->PreferFileAccess();
                AddOrgScreenRep(stream, repRow.type, &own);
            }
        }
        std::vector<RItem> items;
        for (const TScreenRepEntry& entry : reps)
            items.push_back(entry.item);
        WriteScreenRepItems(&own, items);
        for (RItem& item : items)
            if (item.Record()) item.Record()->ChangeUseCount(true);
    } catch (...) {
        if (own.Record()) own.Record()->ChangeUseCount(false);
        throw;
    }
    record->ChangeUseCount(false);
    pictDataItem = own;
    originalDataSize = 0;
}
