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
        if (document && document->ColorList()) {
            TPictNamedColors colours;
            reader->GetInfo(this, &colours);
        }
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
        SetRepLimit(0, 0, true);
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
