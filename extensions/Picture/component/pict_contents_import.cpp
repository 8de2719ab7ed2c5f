// Taking a picture from a reader: the description, the data kept in the document or only the
// link to the file, the crop and draw style, the representations dropped, all inside one undo
// record that restores the old picture when the import fails.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/component/pict_undoer.h"
#include "extensions/Picture/module_entry.h"
#include "extensions/Picture/readers/pict_reader.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/documents/mivo_document.h"
#include "storage/item_addresses/address.h"
#include "storage/sections/section_list.h"
#include "transfer/files/file_list.h"
#include "transfer/files/file_spec.h"
#include "components/styles/color_list.h"
#include "components/styles/docu_color.h"
#include "core/kernel/token.h"
#include "core/lists/fixed_list.h"
#include "core/strings/str_list.h"
#include "graphics/values/colour.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A boolean parameter of the message, else the document's property of the same tag; read
// failures count as no.
bool AskedFor(TMessage* message, CObject* document, uint32_t tag) {
    if (message) {
        TempRef<TValue> value(message->LookupElement(tag));
        if (value) return value->payload != 0;
    }
    if (!document) return false;
    TValue answer;
    try {
        if (document->GetProperty(tag, &answer, nullptr, false) < 0) return false;
    } catch (CException* e) {
        e->Release();
        return false;
    }
    return answer.payload != 0;
}

// The file-list kind of a picture's linked file.
constexpr uint32_t kPictLinkFileKind = kCPictContentsClassTag;

} // namespace

void CPictContents::PostNoLinkFileNote() {
    if (!gLoom || !CUIThread::Current()) return;
    TNoteAlert* alert = gLoom->AcquireCurrentNoteAlert();
    if (!alert) return;
    TempRef<CStr> text(
        ResGetString(kStrListPictNotes, kStrPictNoLinkFile, nullptr, PictModuleDomain()));
    alert->PostNote(text.Get(), 0, 0);
}

void CPictContents::SetDataFromPictTranslatorInfo(CPictReader* reader, int16_t mode,
                                                  TMessage* message) {
    if (!reader) ThrowError(kStatusMissing);
    const bool had = HasPicture();
    bool keepLink = mode == kPictImportKeepLink || mode == kPictImportKeepLinkToo ||
                    ((mode == kPictImportKeepLinkIfEmpty || mode == kPictImportFromLink) && !had);
    ++changeCount;
    repFailed = false;
    SwitchSectBorders(0);
    try {
        // The record is made even without an undo history: it is what restores the old picture
        // when the import fails.
        TPictUndoGroup group(this, 0);
        CPictUndoer* undoer = group.Undoer(true);
        undoer->SavePictData();
        const bool usedClipPath = UsesClipPath();
        TPoint oldCropped;
        if (had) GetPictureSize(true, &oldCropped);

        DropPictData();
        SetTypeSubtext(nullptr);
        // An automatic name follows the file the picture comes from.
        if (reader->SrcFileSpec() && NameIsAutomatic()) {
            TempRef<CStr> fileName(reader->GetDocName(reader->SrcFileSpec(), nullptr));
            if (fileName.Get()) {
                undoer->SaveCompName();
                TValue value(fileName.Get(), kCStrClassTag);
                SetProperty(kPictPropName, &value, nullptr);
                SetNameAutomatic(true);
            }
        }

        TPictDescription description;
        description.flags = kPictInfoAskNotes;
        TempRef<CStr> name(new CStr);
        GetComponentName(name.Get());
        // A picture without a name gives the reader none (it says "unnamed" itself).
        description.documentName = name->IsEmpty() ? nullptr : name.Get();
        reader->GetInfo(this, &description);
        CMivoDocument* document = MivoDocument();
        const uint16_t readerFlags = reader->GetInfoFlags();

        // Link decision.
        bool linkMode =
            keepLink || mode == kPictImportFromLink || mode == kPictImportKeepLinkIfEmpty;
        bool storeData = true;
        bool decidedHere = false;
        bool linkOption = false;
        if (linkMode) {
            storeData = (pictInfo.contentFlags & kPictContentKeepsData) != 0;
        } else if (AskedFor(message, document, kPictParamLink)) {
            const TFileSpec* file = reader->SrcFileSpec();
            if (file && document) {
                if (readerFlags & kPictInfoDataDroppable) {
                    storeData = AskedFor(message, document, kPictParamKeepCopy);
                    linkOption = AskedFor(message, nullptr, kPictParamLinkOption);
                }
                CFileList* files = document->FileList(true);
                if (!files) ThrowError(kStatusMissing);
                const int32_t fileIndex = files->Create(*file, kPictLinkFileKind);
                TSectionRecord record;
                record.kind = kSectionSubscriber;
                record.fileIndex = int16_t(fileIndex);
                CSectionList* sections = document->SectionList();
                const int32_t section =
                    sections->AddSection(TAddress(this, kPictAddressSubscriber), record);
                sections->UpdateModDate(section);
                // The old link (or none) goes with the record: undo, or a failure of the rest of
                // the import, brings it back, and the record then holds the new section, which
                // leaves the document with it.
                undoer->SetSectionIndex(sectionIndex, pictInfo.contentFlags);
                sectionIndex = 0;
                SetSectionIndex(int16_t(section), kPictContentLinked);
                linkMode = true;
                keepLink = true;
                decidedHere = true;
            } else {
                PostNoLinkFileNote();
            }
        }
        pictInfo.contentFlags = storeData
                                    ? uint16_t(pictInfo.contentFlags | kPictContentKeepsData)
                                    : uint16_t(pictInfo.contentFlags & ~kPictContentKeepsData);
        if (decidedHere)
            pictInfo.contentFlags = linkOption
                                        ? uint16_t(pictInfo.contentFlags | kPictContentLinkOption)
                                        : uint16_t(pictInfo.contentFlags & ~kPictContentLinkOption);

        // The description.
        uint32_t type = description.type;
        if (!type) type = PictTypeByReader(reader->ClassTag()).type;
        pictInfo.size = TPoint(description.width, description.height);
        pictInfo.resolution = description.resolution;
        pictInfo.infoFlags = readerFlags;
        pictInfo.pixelType = TPixelType::FromWord(description.readerWord);
        pictInfo.colorSpace = description.colorSpace;
        pictType = type;

        if (storeData) {
            TStream* data = reader->AcquireStream();
            if (!data) ThrowError(kStatusPictNoData);
            SetPictData(data, type);
            IncDirty();
        }
        // A new picture loses the crop and takes the default draw style; a link update keeps
        // the crop and a style it has, taking or giving back one only as the data now need.
        if (!linkMode || keepLink) {
            SetDefaultDrawStyle();
            cropRect = kPictNotCropped;
        } else if (((pictInfo.infoFlags & kPictInfoTakesStyles) != 0) != (drawStyleIndex != 0)) {
            SetDefaultDrawStyle();
        }

        if (document && document->ColorList()) RebuildSpotColors(reader);

        if (HasPicture()) {
            if (CPictModule::sPictModule) CPictModule::sPictModule->CancelRepCreation(this);
            DisposeScreenReps(0);
        }
        reader->ImportRest(this);
        InitializeVisibleBounds(false, had ? &oldCropped : nullptr);
        if (UsesClipPath() != usedClipPath) SwitchDefaultFillStyles(UsesClipPath(), 0);

        if (!linkMode && sectionIndex != 0) {
            undoer->SetSectionIndex(sectionIndex, pictInfo.contentFlags);
            sectionIndex = 0;
            pictInfo.contentFlags &= uint16_t(~(kPictContentLinked | kPictContentMarksSection));
            Changed(kChangePictLink, false);
        }
        pictInfo.contentFlags &= uint16_t(~(kPictContentSubstitute | kPictContentNaturalSizeSet));
        reader->ImportDone(this);
        ComputeRepLimit(reader);
        group.SetEndAction(kPictUndoCommit);
    } catch (...) {
        SwitchSectBorders(1);
        InvalidateLinkAndProfileState();
        throw;
    }
    originalDataSize = 0;
    SetClusterDirty();
    ViewsInvalidate(3);
    SwitchSectBorders(1);
    Changed(0, true);
    InvalidateLinkAndProfileState();
    if ((pictInfo.contentFlags & kPictContentMarksSection) && sectionIndex != 0)
        if (CMivoDocument* document = MivoDocument())
            if (CSectionList* sections = document->ExistingSectionList())
                sections->SetDirty(sectionIndex);
}

// ---- spot colours ----

namespace {

// The most spot colours one picture adds to its document.
constexpr int32_t kPictMostSpotColors = 4096;
constexpr uint32_t kParamCreateLocation = 0x7D037;
constexpr uint32_t kColorNameElement = 0x7D01A;

// The lists a reader made for its named colours, let go at the end of the scope.
struct TNamedColorLists {
    TPictNamedColors info;
    ~TNamedColorLists() {
        if (info.names) info.names->Release();
        if (info.colors) info.colors->Release();
    }
};

} // namespace

void CPictContents::RebuildSpotColors(CPictReader* reader) {
    CMivoDocument* document = MivoDocument();
    CColorList* colours = document ? document->ColorList() : nullptr;
    if (!colours || !reader) return;
    TNamedColorLists named;
    reader->GetInfo(this, &named.info);
    // The colours listed before go first.
    TValue before;
    ReadProperty(kPictColourUsesList, kPictColourUsesKey, &before);
    if (before.Type() == kTypePictColourUses && before.size > 0) {
        std::vector<int16_t> old(size_t(before.size) / 2);
        if (!old.empty() && before.payload)
            std::memcpy(old.data(), reinterpret_cast<const void*>(before.payload), old.size() * 2);
        for (const int16_t index : old)
            if (index > 0) colours->DeleteExternAt(index);
    }
    before.Dispose();

    std::vector<int16_t> made;
    CStrList* names = named.info.names;
    CFixedList* values = named.info.colors;
    const bool sound = names && values && values->ElementSize() == int32_t(sizeof(TDirectColor));
    const int32_t n = sound ? std::min({names->Count(), values->Count(), kPictMostSpotColors}) : 0;
    for (int32_t i = 1; i <= n; ++i) {
        CStr name;
        TDirectColor colour;
        names->GetAt(i, &name);
        values->GetAt(i, &colour);
        TempRef<TMessage> create(new TMessage(kMsgColorCreateElement, this));
        TValue kind(kTypeTag, uintptr_t(kRespColors));
        TToken where(colours, nullptr);
        TValue externUse(kTypeBoolean, uintptr_t(1));
        TValue mode(kTypeEnumeration, uintptr_t(kColorConflictAsk));
        create->SetElement(kParamCreateClass, &kind, true);
        create->SetElement(kParamCreateLocation, &where, true);
        create->SetElement(kParamColorExternUse, &externUse, true);
        create->SetElement(kParamColorConflictMode, &mode, true);
        TRecord record(kTypeRecord);
        TValue text(&name, kCStrClassTag);
        TValue spot(kTypeEnumeration, uintptr_t(kCodeColorSpot));
        TValue value(kTypeDirectColor, &colour, int16_t(sizeof colour), false);
        record.SetElement(kColorNameElement, &text, true);
        record.SetElement(kColorPropKind, &spot, true);
        record.SetElement(kColorPropValue, &value, true);
        create->SetElement(kParamCreateProperties, &record, true);
        if (colours->CreateElement(create.Get()) < 0) continue;
        TempRef<TValue> result(create->LookupElement(kParamCreateResult));
        const TToken* token = result ? TToken::Verify(result.Get()) : nullptr;
        if (token && token->PartCode()) made.push_back(int16_t(token->PartCode()->payload));
    }
    if (made.empty()) {
        RemoveProperty(kPictColourUsesList, kPictColourUsesKey);
        return;
    }
    TValue uses(kTypePictColourUses, made.data(), int16_t(made.size() * 2), false);
    AddProperty(kPictColourUsesList, kPictColourUsesKey, &uses, 1);
}

// ---- representation limits ----

void CPictContents::ComputeRepLimit(CPictReader* reader) {
    SetRepLimit(0, 0, true);
    CPictModule* module = CPictModule::sPictModule;
    if (!module) return;
    try {
        // The reader that makes representations knows the picture's size; else the reader of
        // the original screen representation gives its own.
        TPoint size = pictInfo.size;
        TPoint resolution = pictInfo.resolution;
        TTempPictReader original;
        if (!reader || !reader->CheckSkills(kPictSkillRepresent, this)) {
            original = AcquireOrgRepReader();
            if (!original.Get()) return;
            TPictDescription description;
            original->GetInfo(this, &description);
            size = TPoint(description.width, description.height);
            resolution = description.resolution;
        }
        int16_t width = 0;
        int16_t height = 0;
        if (module->GetUpperScreenRepLimit(&size, &resolution, &width, &height))
            SetRepLimit(width, height, false);
    } catch (CException* e) {
        // Without a limit representations are made at the size asked for.
        e->Release();
    }
}
