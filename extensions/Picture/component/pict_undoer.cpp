// The picture's undo record and its bracket.
#include "extensions/Picture/component/pict_undoer.h"

#include "components/kernel/containers.h"
#include "components/styles/draw_style_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/use_var_list.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/component/pict_contents.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/item_document.h"
#include "storage/documents/mivo_document.h"
#include "storage/sections/section_list.h"

#include <utility>

TClass CPictUndoer::sClass(kCPictUndoerClassTag, kCUndoerClassTag, 0, &CPictUndoer::RegisterClass);

// It registers no fields and no messages: it is never stored.
void CPictUndoer::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CPictUndoer), nullptr);
}

namespace {

// The record lives under the document's run-time-only home: it is never stored.
const CObject* UndoerHome(CPictContents* contents) {
    auto* document = dynamic_cast<CItemDocument*>(contents ? contents->Document() : nullptr);
    return document ? static_cast<const CObject*>(document->RuntimeOnlyHome()) : nullptr;
}

CDrawStyleList* DrawStylesOf(CPictContents* contents) {
    CMivoDocument* document = contents ? contents->MivoDocument() : nullptr;
    return document ? document->DrawStyleList() : nullptr;
}

} // namespace

// The zombie hold keeps the pointer testable after the picture dies, since a record in the undo
// history can outlast it. A null picture is accepted: the home is then null and every save does
// nothing.
CPictUndoer::CPictUndoer(CPictContents* picture, uint32_t kind)
    : CUndoer(UndoerHome(picture), kind, true, nullptr, kFrameworkUndoerNumber), contents(picture) {
    if (contents) contents->ZombieHold();
}

// The saved state goes back first, because PersistentDelete still has to ask Picture() through the
// held pointer; only then is the hold released.
CPictUndoer::~CPictUndoer() {
    PersistentDelete();
    if (contents) CObject::ZombieFree(contents);
}

CPictContents* CPictUndoer::Picture() const {
    return static_cast<CPictContents*>(CObject::TestZombie(contents));
}

// Index 0 means no style is held. The index is cleared even when the document's style list can't
// be reached, so the same use is never given back twice.
void CPictUndoer::DropDrawStyleUse() {
    if (drawStyleIndex == 0) return;
    if (CDrawStyleList* styles = DrawStylesOf(Picture())) styles->DeleteAt(drawStyleIndex);
    drawStyleIndex = 0;
}

// Copies the picture's state and takes a use of its own on whatever is counted, so the data item
// and draw style survive while the operation replaces them in the picture. Swap later exchanges
// these copies with the live values.
void CPictUndoer::SavePictData() {
    CPictContents* picture = Picture();
    if (!picture) return;
    // A second save keeps the first state: that is the one before the operation.
    if (kinds & kPictUndoData) return;
    // The use on an earlier item must go back before dataItem is overwritten; afterwards nothing
    // would refer to it.
    if (!dataItem.IsEmpty() && dataItem.Record()) dataItem.Record()->ChangeUseCount(false);
    dataItem = picture->pictDataItem;
    if (!dataItem.IsEmpty() && dataItem.Record()) dataItem.Record()->ChangeUseCount(true);
    if (typeNote) typeNote->Release();
    typeNote = nullptr;
    if (picture->typeSubtext) {
        // Owned by the picture's cluster, as the subtext it may become again.
        typeNote = new CStr(picture);
        *typeNote = *picture->typeSubtext;
    }
    // Same order for the style: release the old use, copy the index, then take a new use for the
    // record.
    DropDrawStyleUse();
    drawStyleIndex = picture->drawStyleIndex;
    if (drawStyleIndex != 0)
        if (CDrawStyleList* styles = DrawStylesOf(picture))
            styles->Elements()->UseAt(drawStyleIndex);
    printProps = picture->printProps;
    pictInfo = picture->pictInfo;
    // The link bits are left out here and come in through SetSectionIndex. That call must follow
    // this one, since the assignment above overwrites pictInfo.
    pictInfo.contentFlags &= uint16_t(~(kPictContentLinked | kPictContentMarksSection));
    cropRect = picture->cropRect;
    repColorMode = picture->repColorMode;
    options = picture->options;
    pictType = picture->pictType;
    originalSize = picture->originalDataSize;
    repFailed = picture->repFailed;
    colourUses.Dispose();
    picture->ReadProperty(kPictColourUsesList, kPictColourUsesKey, &colourUses);
    // The typed value of size 0 records that the picture had no colour uses; Swap tells it from a
    // saved list by its size.
    if (colourUses.IsEmpty()) colourUses.Set(kTypePictColourUses, nullptr, 0, false);
    kinds |= kPictUndoData | kPictUndoCrop;
}

// Records the geometry of every valid container along with the crop, because Swap puts back both.
// Container numbers start at 1; invalid entries are skipped.
void CPictUndoer::SaveCrop(int16_t containerIndex) {
    CPictContents* picture = Picture();
    if (!picture) return;
    cropRect = picture->cropRect;
    cropContainer = containerIndex;
    if (CContainers* list = picture->Containers()) {
        for (int32_t i = 1; i <= list->Count(); ++i) {
            if (!list->ElementValid(i)) continue;
            TCompletePictContainerInfo info;
            info.index = int16_t(i);
            picture->GetContInfo(&info, true);
            infos.push_back(info);
        }
    }
    // The extra bit makes Swap dispose of the screen representations once the crop has been
    // exchanged, as they were made for the other crop.
    kinds |= kPictUndoCrop | kPictUndoDisposeReps;
    options = picture->options;
}

// Stores what UsesClipPath() answers, not the picture's raw option bit, since Swap compares the
// saved bit with that same answer.
void CPictUndoer::SaveClipPathState() {
    CPictContents* picture = Picture();
    if (!picture) return;
    if (picture->UsesClipPath())
        options = uint8_t(options | kPictOptionClipPathUsed);
    else
        options = uint8_t(options & ~kPictOptionClipPathUsed);
}

void CPictUndoer::SaveCompName() {
    CPictContents* picture = Picture();
    if (!picture || nameSaved) return;
    name = new CStr;
    picture->GetComponentName(name);
    // Set even when the name turns out empty, so that a later call can't take a name given by the
    // operation itself for the original one.
    nameSaved = true;
    // A component without a name has none to give back.
    if (name->IsEmpty()) {
        name->Release();
        name = nullptr;
    }
}

void CPictUndoer::SetSectionIndex(int32_t index, uint16_t linkBits) {
    sectionIndex = int16_t(index);
    pictInfo.contentFlags |= uint16_t(linkBits & (kPictContentLinked | kPictContentMarksSection));
    kinds |= kPictUndoSection;
}

// Exchanges each saved kind with the picture's value, so a second call restores what the first
// replaced. With `discard` the picture's current state is not kept for a later redo; the caller
// follows up with PersistentDelete to release what the exchange left in the record.
void CPictUndoer::Swap(bool discard) {
    CPictContents* picture = Picture();
    if (!picture) return;
    if (!hidden.empty()) {
        // Done() is true once the record has been undone, so that call is a redo and hides the
        // containers again; otherwise they are shown. A record with hidden containers exchanges
        // nothing else.
        for (const TCompletePictContainerInfo& info : hidden)
            picture->ShowHideFor1Container(info.index, Done() ? kContHideDeInstall : kContShow);
        picture->IncDirty();
        return;
    }
    // Read before anything is exchanged, because the clip-path step below needs the state the
    // picture had on entry.
    const bool usedClipPath = picture->UsesClipPath();
    if (kinds & kPictUndoData) {
        // Stops pending work on a representation before the data item it belongs to is replaced.
        if (CPictModule::sPictModule) CPictModule::sPictModule->CancelRepCreation(picture);
        RItem current = picture->pictDataItem;
        // On discard the picture's current item isn't moved into the record, so PersistentDelete
        // will not see it and its use has to go back here. Without discard the use simply moves
        // with the item.
        if (discard && !current.IsEmpty() && current.Record())
            current.Record()->ChangeUseCount(false);
        picture->pictDataItem = dataItem;
        dataItem = discard ? RItem() : current;
        // Index and pointers change sides together with the use or reference behind them, so no
        // count changes. After a discard the record holds the picture's former ones and
        // PersistentDelete releases them.
        std::swap(drawStyleIndex, picture->drawStyleIndex);
        std::swap(typeNote, picture->typeSubtext);
        std::swap(printProps, picture->printProps);
        // Each side keeps its own link bits.
        constexpr uint16_t kLinkBits = kPictContentLinked | kPictContentMarksSection;
        // Only the section step may move the link bits. If the whole-struct swap moved them too, a
        // record with both kinds would exchange them twice and end where it began.
        const uint16_t pictureLink = picture->pictInfo.contentFlags & kLinkBits;
        const uint16_t savedLink = pictInfo.contentFlags & kLinkBits;
        std::swap(pictInfo, picture->pictInfo);
        picture->pictInfo.contentFlags =
            uint16_t((picture->pictInfo.contentFlags & ~kLinkBits) | pictureLink);
        pictInfo.contentFlags = uint16_t((pictInfo.contentFlags & ~kLinkBits) | savedLink);
        std::swap(repColorMode, picture->repColorMode);
        std::swap(pictType, picture->pictType);
        std::swap(originalSize, picture->originalDataSize);
        std::swap(repFailed, picture->repFailed);
        // The colour uses: a saved list goes to the picture; else the picture's own comes
        // into the record (and leaves the picture), the marker staying when it has none.
        if (colourUses.Type() == kTypePictColourUses && colourUses.size > 0) {
            picture->AddProperty(kPictColourUsesList, kPictColourUsesKey, &colourUses, 1);
            colourUses.Set(kTypePictColourUses, nullptr, 0, false);
        } else {
            TValue own;
            picture->ReadProperty(kPictColourUsesList, kPictColourUsesKey, &own);
            if (!own.IsEmpty()) {
                picture->RemoveProperty(kPictColourUsesList, kPictColourUsesKey);
                colourUses.Set(&own, true);
            }
        }
        picture->InvalidateLinkAndProfileState();
    }
    // The name: the saved one is set, the current one saved in its place; whether the name is
    // automatic stays as it was.
    if (nameSaved && name) {
        CStr* current = nullptr;
        if (!discard) {
            current = new CStr;
            picture->GetComponentName(current);
        }
        // Read before the name is set and written back afterwards, also when SetProperty throws,
        // so restoring a name does not change how it counts.
        const bool automatic = picture->NameIsAutomatic();
        TValue value(name, kCStrClassTag);
        try {
            picture->SetProperty(kPictPropName, &value, nullptr);
        } catch (CException* e) {
            // A name the component list refuses stays as it is; the rest is still swapped.
            e->Release();
        }
        picture->SetNameAutomatic(automatic);
        name->Release();
        name = current && !current->IsEmpty() ? current : nullptr;
        if (current && !name) current->Release();
    }
    // The clip-path switch.
    const bool savedUse = (options & kPictOptionClipPathUsed) != 0;
    if (savedUse != usedClipPath && picture->HasClipPath()) {
        // Only the clip-path bit changes sides; the other option bits stay put. If the saved bit
        // is on and the picture's use is off, the picture's turns on, the record's turns off, and
        // the next Swap reverses it.
        picture->options = savedUse ? uint8_t(picture->options | kPictOptionClipPathUsed)
                                    : uint8_t(picture->options & ~kPictOptionClipPathUsed);
        options = usedClipPath ? uint8_t(options | kPictOptionClipPathUsed)
                               : uint8_t(options & ~kPictOptionClipPathUsed);
        picture->SwitchDefaultFillStyles(savedUse, 0);
    }
    if (kinds & kPictUndoCrop) {
        std::swap(cropRect, picture->cropRect);
        picture->InvalidateView(0);
    }
    // Index 0 means no section. When neither side has one there is nothing to exchange, and the
    // change notice is not sent either.
    if ((kinds & kPictUndoSection) && (sectionIndex != 0 || picture->sectionIndex != 0)) {
        constexpr uint16_t kLinkBits = kPictContentLinked | kPictContentMarksSection;
        std::swap(sectionIndex, picture->sectionIndex);
        const uint16_t pictureLink = picture->pictInfo.contentFlags & kLinkBits;
        picture->pictInfo.contentFlags = uint16_t((picture->pictInfo.contentFlags & ~kLinkBits) |
                                                  (pictInfo.contentFlags & kLinkBits));
        pictInfo.contentFlags = uint16_t((pictInfo.contentFlags & ~kLinkBits) | pictureLink);
        picture->Changed(kChangePictLink, true);
        picture->InvalidateLinkAndProfileState();
    }
    if (kinds & kPictUndoDisposeReps) picture->DisposeScreenReps(0);
    for (TCompletePictContainerInfo& saved : infos) {
        TCompletePictContainerInfo now;
        now.index = saved.index;
        // The current geometry must be read before PutContInfo overwrites it; it becomes the saved
        // entry for the opposite direction.
        picture->GetContInfo(&now, true);
        picture->PutContInfo(saved.index, saved.info);
        // PutContInfo receives only `info`, so the connected flag, kept in entryFlags, is restored
        // separately.
        if (CContainers* list = picture->Containers())
            CContainers::SetContFlag(list, saved.index, kContConnected,
                                     (saved.entryFlags & kContConnected) != 0);
        if (!discard) saved = now;
        if (property != kPictPropConnected) picture->InvalidateView(saved.index);
    }
    picture->IncChangeCount();
    picture->IncDirty();
}

// An `only` of 0 selects every container in the list; any other value selects just the container
// with that index.
void CPictUndoer::SelectAffectedContainers(const std::vector<TCompletePictContainerInfo>& list,
                                           int16_t only) {
    CPictContents* picture = Picture();
    if (!picture) return;
    for (const TCompletePictContainerInfo& info : list) {
        if (only != 0 && info.index != only) continue;
        picture->DoSelect(info.index, nullptr, nullptr, nullptr);
    }
}

// Serves undo and redo alike. For a crop made in container 2, only container 2 is selected again;
// SavePictData also sets the crop kind but leaves cropContainer at 0, which selects all recorded
// containers. Redoing a delete clears the selection, as its containers are hidden again.
void CPictUndoer::UndoRedo() {
    CPictContents* picture = Picture();
    if (!picture) return;
    const bool wasUndone = Done();
    Swap(false);
    if (!infos.empty())
        SelectAffectedContainers(infos, (kinds & kPictUndoCrop) ? cropContainer : 0);
    if (!hidden.empty()) {
        if (wasUndone)
            picture->RemoveSelections(0);
        else
            SelectAffectedContainers(hidden, 0);
    }
    if (property != 0) picture->Changed(property, true);
    // Flipped last, because Swap reads Done() to choose between showing and hiding.
    SetDone(!wasUndone);
}

// Ends by clearing the kinds, lists and pointers, so another call, such as the destructor's, finds
// nothing left to release. Hidden containers are removed only if the delete still stands; once
// undone they are visible and belong to the picture again.
void CPictUndoer::PersistentDelete() {
    CPictContents* picture = Picture();
    if (!hidden.empty() && !Done() && picture)
        for (const TCompletePictContainerInfo& info : hidden)
            picture->ShowHideFor1Container(info.index, kContRemove);
    hidden.clear();
    if (kinds & kPictUndoData) {
        if (!dataItem.IsEmpty() && dataItem.Record()) dataItem.Record()->ChangeUseCount(false);
        dataItem = RItem();
        // The style list is reached through the picture's document, so with the picture gone the
        // index is just forgotten. The data item's use above needs no picture.
        if (picture) DropDrawStyleUse();
        drawStyleIndex = 0;
    }
    if (typeNote) typeNote->Release();
    typeNote = nullptr;
    if (name) name->Release();
    name = nullptr;
    nameSaved = false;
    // A section the record kept (the picture lost its link) leaves the document with it.
    if ((kinds & kPictUndoSection) && sectionIndex != 0 && picture) {
        if (CMivoDocument* document = picture->MivoDocument())
            if (CSectionList* sections = document->ExistingSectionList())
                sections->DeleteAt(sectionIndex);
        sectionIndex = 0;
    }
    infos.clear();
    kinds = 0;
}

// A record being taken out gives up its held uses at once, after the base class has handled the
// phase.
void CPictUndoer::FlattenExtra(int16_t phase, void* parameter) {
    CUndoer::FlattenExtra(phase, parameter);
    if (phase == kFlattenTakenOut) PersistentDelete();
}

// ---- the bracket ----

TPictUndoGroup::TPictUndoGroup(CPictContents* picture, uint32_t groupKind)
    : contents(picture), enclosing(picture ? picture->UndoGroup() : nullptr), kind(groupKind) {
    // The initialiser list has already read the previous group, so brackets form a chain from
    // innermost to outermost. They must close in reverse order, which stack objects do.
    if (contents) contents->SetUndoGroup(this);
}

// The record is made on first request, by the outermost bracket, and then shared by all nested
// ones. An outer kind wins over an inner one: outer 5 and inner 7 give 5, outer 0 and inner 7 give
// 7.
CPictUndoer* TPictUndoGroup::Undoer(bool force, uint32_t wanted) {
    if (record) return record;
    if (enclosing) {
        // Each bracket in the chain keeps its own reference, matched by the Release in its
        // destructor.
        record = enclosing->Undoer(force, kind != 0 ? kind : wanted);
        if (record) record->AddRef();
        return record;
    }
    if (!contents) return nullptr;
    if (force || contents->UndoBehavior())
        record = new CPictUndoer(contents, kind != 0 ? kind : wanted);
    return record;
}

// Only the outermost bracket carries out its end action; one set on a nested bracket has no effect
// on the shared record. Roll back is the initial action, so leaving early through an exception
// restores the picture unless another action was set before.
TPictUndoGroup::~TPictUndoGroup() {
    if (!enclosing && record) {
        try {
            if (endAction == kPictUndoRollBack) {
                record->Swap(true);
                record->PersistentDelete();
            } else if (endAction == kPictUndoCommit) {
                // A forced record can exist although the document records no undo; with no history
                // to take it, its saved state is released instead.
                if (CUndoBehavior* undo = contents->UndoBehavior())
                    undo->AddUndo(record);
                else
                    record->PersistentDelete();
            } else {
                record->PersistentDelete();
            }
        } catch (CException* e) {
            // A close runs while an exception may pass: its own failure is let go.
            e->Release();
        }
    }
    // Done after the end action, so a bracket opened during a rollback still joins this one and
    // its record. It also runs when that action failed, since the picture must not keep a pointer
    // to a dead stack object.
    if (contents) contents->SetUndoGroup(enclosing);
    if (record) record->Release();
}
