// Emptying a picture, making it a substitute, cropping it, and its link-and-profile state, each
// change saved in the picture's undo record first.
#include "components/kernel/containers.h"
#include "components/kernel/mivo_sel.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/stream.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value_list.h"
#include "core/persistence/cluster.h"
#include "runtime/application/selections/selection.h"
#include "runtime/application/undo/undoer.h"
#include "storage/documents/document.h"
#include "components/styles/draw_style_list.h"
#include "core/kernel/exception.h"
#include "core/numeric/fixed_point.h"
#include "core/strings/str.h"
#include "extensions/Picture/component/pict_contents.h"
#include "graphics/colour_management/profile_finder.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/component/pict_types.h"
#include "extensions/Picture/component/pict_undoer.h"
#include "storage/documents/mivo_document.h"
#include "transfer/tokens/token_transfer.h"

#include <algorithm>

namespace {

// The pixel types a TIFF substitute gets: grey 8 bits, and the scan placeholder's.
constexpr uint16_t kSubstScanInfo = 0x215A;
constexpr uint16_t kSubstTIFFInfo = 0x694A;
constexpr uint16_t kSubstTIFFGreyInfo = 0x695A;
constexpr uint16_t kSubstTIFFLowByte = 0x5A;
constexpr uint16_t kSubstEPSInfo = 0x0B08;
constexpr uint16_t kSubstOtherInfo = 0x0101;
constexpr uint8_t kPixelHasColour = 0x08;
// The smallest crop: 4 points.
constexpr Fixed kPictMinCrop = 0x40000;

// All four fields at zero mean that no pixel type is known yet; BecomeSubstitute then supplies
// one.
bool PixelTypeIsZero(const TPixelType& p) {
    return p.flags == 0 && p.kind == 0 && p.bitsPerChannel == 0 && p.bitsPerPixel == 0;
}

} // namespace

// The result is null when no undo group is present, so callers have to test it and go on without
// saving, as DoCrop does.
CPictUndoer* CPictContents::Undoer(bool force, uint32_t kind) {
    return undoGroup ? undoGroup->Undoer(force, kind) : nullptr;
}

// Returns the picture to its empty state but keeps its containers, whose picture rectangles are
// zeroed. The order matters: data, container records and section go to the undo record before the
// fields they come from are cleared. With force set, the reset runs even when there is no picture.
void CPictContents::BecomeEmpty(bool force) {
    if (!force && !HasPicture()) return;
    TPictUndoGroup group(this, kPictUndoKindDelete);
    CPictUndoer* undoer = group.Undoer(false);
    if (undoer) undoer->SavePictData();
    SwitchSectBorders(0);
    // Representations still being made for this picture are cancelled before its data is dropped
    // below, so that none is continued on data that is gone.
    if (CPictModule::sPictModule) CPictModule::sPictModule->CancelRepCreation(this);
    if (CContainers* list = Containers()) {
        // Container indexes start at 1 and the list can have invalid entries, so each one is
        // tested before its record is read.
        for (int32_t i = 1; i <= list->Count(); ++i) {
            if (!list->ElementValid(i)) continue;
            TCompletePictContainerInfo info;
            info.index = int16_t(i);
            GetContInfo(&info, true);
            // The undo record receives the old rectangle; the zeroing comes after it. In the other
            // order an undo would bring back an empty rectangle.
            if (undoer) undoer->AddContainerInfo(info);
            info.info.rect = TRect(0, 0, 0, 0);
            PutContInfo(i, info.info);
        }
    }
    if (UsesClipPath()) SwitchDefaultFillStyles(false, 0);
    if (drawStyleIndex != 0) {
        CMivoDocument* document = MivoDocument();
        if (CDrawStyleList* styles = document ? document->DrawStyleList() : nullptr)
            styles->DeleteAt(drawStyleIndex);
        // The index is cleared even if no document or style list was there to delete from, so that
        // it does not point at a style that is no longer the picture's.
        drawStyleIndex = 0;
    }
    // A record that saved the data holds a use of its own.
    DropPictData();
    if (sectionIndex != 0) {
        // The content flags are handed over together with the section, so this must come before
        // the linked flag is cleared and pictInfo is reset. With a record, the index is just
        // forgotten here because the record now owns the section; without one, SetSectionIndex has
        // to let go of it.
        if (undoer) undoer->SetSectionIndex(sectionIndex, pictInfo.contentFlags);
        // The record keeps the section: it goes from the document when the record goes.
        if (undoer)
            sectionIndex = 0;
        else
            SetSectionIndex(0, 0);
        pictInfo.contentFlags &= uint16_t(~(kPictContentLinked | kPictContentMarksSection));
    }
    printProps.followsDocument = 1; // the document's screening again
    pictInfo = TPictDataInfo();
    cropRect = kPictNotCropped;
    SetTypeSubtext(nullptr);
    pictType = 0;
    originalDataSize = 0;
    repFailed = false;
    // The commit is set after the changes are made. If one of them throws, the group ends without
    // having been told to commit.
    group.SetEndAction(kPictUndoCommit);
    InvalidateLinkAndProfileState();
    SetClusterDirty();
}

void CPictContents::BecomeSubstitute(uint32_t type) {
    pictInfo.infoFlags = 0;
    pictType = type;
    pictInfo.contentFlags |= kPictContentSubstitute;
    TPixelType& pixel = pictInfo.pixelType;
    if (type == kPictTypeScanPlaceholder) {
        // The placeholder type is not kept: the picture becomes a TIFF substitute with 1 bit per
        // pixel, and any earlier pixel type is wiped first.
        pictType = kPictTypeSubstTIFF;
        pictInfo.infoFlags = kSubstScanInfo;
        pixel = TPixelType();
        pixel.bitsPerChannel = 1;
        pixel.bitsPerPixel = 1;
    } else if (type == kPictTypeSubstTIFF) {
        // A pixel type that is already known is kept and decides between the colour and the grey
        // flags. Only an unknown one is filled in.
        if (!PixelTypeIsZero(pixel)) {
            pictInfo.infoFlags =
                (pixel.flags & kPixelHasColour) ? kSubstTIFFInfo : kSubstTIFFGreyInfo;
        } else {
            pixel.bitsPerChannel = 8;
            pixel.bitsPerPixel = 8;
            // The high byte of 0x694A joined with the low byte 0x5A gives 0x695A, the same value
            // as the grey flags, which fits the 8 bits set just before.
            pictInfo.infoFlags = uint16_t((kSubstTIFFInfo & 0xFF00) | kSubstTIFFLowByte);
        }
    } else if (type == kPictTypeSubstEPS) {
        pictInfo.infoFlags = kSubstEPSInfo;
    } else {
        pictInfo.infoFlags = kSubstOtherInfo;
    }
    SetDefaultDrawStyle();
    SetClusterDirty();
    InvalidateLinkAndProfileState();
}

// The rectangle comes in the coordinates of the visible part, with its corners in any order, and
// is not written back. The index names the container that is left out of the adjustment below;
// with 0 all valid containers are adjusted. False means that the crop stays as it was.
bool CPictContents::DoCrop(TRect* rect, int32_t index) {
    TRect r = *rect;
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    // The visible part is the old crop limited to the picture. For a picture of 200 by 100 cropped
    // to (20, 10, 120, 90), a rectangle (10, 10, 60, 50) is moved by 20 and 10 and becomes the new
    // crop (30, 20, 80, 60).
    TRect vis(0, 0, pictInfo.size.x, pictInfo.size.y);
    vis.left = std::max(vis.left, cropRect.left);
    vis.top = std::max(vis.top, cropRect.top);
    vis.right = std::min(vis.right, cropRect.right);
    vis.bottom = std::min(vis.bottom, cropRect.bottom);
    // From the visible part's coordinates to the picture's, within the visible part.
    r = TRect(r.left + vis.left, r.top + vis.top, r.right + vis.left, r.bottom + vis.top);
    // Limiting comes before the size test, so a rectangle wholly outside ends up with a negative
    // side. In the example, a left edge of 130 meets a right edge cut to 120, giving -10, and the
    // minimum test throws.
    r.left = std::max(r.left, vis.left);
    r.top = std::max(r.top, vis.top);
    r.right = std::min(r.right, vis.right);
    r.bottom = std::min(r.bottom, vis.bottom);
    if (r.right - r.left < kPictMinCrop || r.bottom - r.top < kPictMinCrop)
        ThrowError(kStatusPictCropTooSmall);
    // An unchanged crop leaves before anything is saved, so it adds no undo record and causes no
    // redraw.
    if (r == cropRect) return false;
    // Saved while cropRect still holds the old crop, and before the placements of the other
    // containers are changed.
    if (CPictUndoer* undoer = Undoer(false, kPictUndoKindCrop)) undoer->SaveCrop(int16_t(index));
    DisposeScreenReps(0);
    // Neither size can be 0 in the divisions below: the new crop lies inside the visible part and
    // is at least 4 points wide and high, so the visible part is too.
    const Fixed visWidth = vis.right - vis.left;
    const Fixed visHeight = vis.bottom - vis.top;
    cropRect = r;
    // Every other container keeps showing the same part at the same scale.
    if (CContainers* list = Containers()) {
        for (int32_t d = 1; d <= list->Count(); ++d) {
            if (d == index || !list->ElementValid(d)) continue;
            TCompletePictContainerInfo info;
            // GetContInfo learns through this field which container is meant, so it must be set
            // before the call.
            info.index = int16_t(d);
            GetContInfo(&info, false);
            const TRect old = info.info.rect;
            // The scale comes from the old visible size. Continuing the example, an old rectangle
            // (0, 0, 200, 160) over 100 by 80 gives a scale of 2, and the new one becomes (20, 20,
            // 120, 100): the kept part stays where it was.
            const Fixed sx = FxDiv(old.right - old.left, visWidth);
            const Fixed sy = FxDiv(old.bottom - old.top, visHeight);
            TRect n(PictFxMulRound(r.left - vis.left, sx), PictFxMulRound(r.top - vis.top, sy),
                    PictFxMulRound(r.right - vis.left, sx), PictFxMulRound(r.bottom - vis.top, sy));
            n = TRect(n.left + old.left, n.top + old.top, n.right + old.left, n.bottom + old.top);
            const TPoint extent = ContainerExtent(d);
            // If too little of the part would show at any side, it is centred on both axes. With
            // an extent of 50 and edges at 60 and 100, the shift is (50 - 100 - 60) / 2 = -55, so
            // the edges move to 5 and 45, around the middle at 25. The size is not changed.
            if (n.right < kPictMinVisible || n.bottom < kPictMinVisible ||
                extent.x - n.left < kPictMinVisible || extent.y - n.top < kPictMinVisible) {
                const Fixed dx = (extent.x - n.right - n.left) / 2;
                const Fixed dy = (extent.y - n.bottom - n.top) / 2;
                n = TRect(n.left + dx, n.top + dy, n.right + dx, n.bottom + dy);
            }
            SetPictDefRect(d, n);
            InvalidateView(int16_t(d));
        }
    }
    InvalidateView(0);
    Changed(0, true);
    return true;
}

uint16_t CPictContents::LinkAndProfileState() {
    // The state is kept until InvalidateLinkAndProfileState clears the valid bit. Code that
    // changes the link, the profile or the flags read here must call that, or the old answer is
    // returned.
    if (linkProfileState & kPictStateValid) return linkProfileState;
    uint16_t state = 0;
    // A picture without a link counts as in order, so this starts as true and only a linked
    // picture can change it.
    bool linkInOrder = true;
    if (pictInfo.contentFlags & kPictContentLinked) {
        const int32_t located = LocateLinkedFile();
        if (located == 1)
            state |= kPictStateLinkUnchanged;
        else if (located == 2)
            state |= kPictStateLinkChanged;
        else
            state |= kPictStateLinkMissing;
        // A changed file is out of order just as a missing one is, although each has a state bit
        // of its own.
        linkInOrder = located == 1;
    }
    uint16_t profile = 0;
    // An embedded profile wins over an imported one, which is then not looked at. An imported
    // profile counts only for a colour-managed picture, and only the file-list form can be
    // reported as missing.
    if (pictInfo.infoFlags & kPictInfoEmbeddedProfile)
        profile = kPictStateOwnProfile;
    else if ((pictInfo.infoFlags & kPictInfoColorManaged) && !importProfile.IsEmpty()) {
        if (importProfile.Type() == kTypeFileListIndex)
            profile =
                ImportProfileFileExists() ? kPictStateProfileFile : kPictStateProfileFileMissing;
        else
            profile = kPictStateImportProfile;
    }
    state |= profile;
    if (linkInOrder) state |= kPictStateLinkInOrder;
    // A colour-managed picture is out of order with a missing profile file, or without any
    // profile while the colour management is on.
    const bool managed = (pictInfo.infoFlags & kPictInfoColorManaged) != 0;
    // An empty picture without a profile is no fault, because the last condition asks for a
    // picture. A missing profile file is a fault even while colour management is off.
    const bool profileFault =
        managed && (profile == kPictStateProfileFileMissing ||
                    (profile == 0 && (CurrentCMStatus() & kPictCMStatusOn) && HasPicture()));
    if (!profileFault) state |= kPictStateProfileInOrder;
    linkProfileState = uint16_t(state | kPictStateValid);
    return linkProfileState;
}

void CPictContents::InvalidateLinkAndProfileState() {
    // Only the valid bit goes; the other bits are rebuilt at the next query. It is cleared before
    // the change is announced, so that anyone who asks for the state during the announcement gets
    // a fresh one.
    linkProfileState = uint16_t(linkProfileState & ~kPictStateValid);
    Changed(kChangePictLinkProfileState, true);
}

// ---- data by token ----

namespace {

constexpr uint32_t kCPictSelectionTag = 0x01715842;
constexpr uint32_t kTypeTokenValue = 0x00064040;
constexpr uint32_t kPictContentsAltTag = 0x0170E042;
constexpr int16_t kPictCloneModeRefused = 3;
constexpr int32_t kStatusPictNotAPicture = static_cast<int32_t>(0x8003B018);
constexpr int32_t kStatusPictModeRefused = static_cast<int32_t>(0x8003B028);
constexpr int32_t kStatusPictOnAPart = static_cast<int32_t>(0x8007D028);
constexpr int32_t kStatusPictNoSuchPart = static_cast<int32_t>(0x8007D048);
constexpr int32_t kStatusPictTypeNotOffered = static_cast<int32_t>(0x8007D078);

bool KeepsLink(int16_t mode) {
    return mode == kPictImportKeepLink || mode == kPictImportKeepLinkIfEmpty ||
           mode == kPictImportKeepLinkToo || mode == kPictImportFromLink;
}

} // namespace

// Answers a property of the picture, a token for it, or the contents object itself. Without a
// result the call is a test: it returns 0 if the request could be met, and still refuses or throws
// if it could not.
int32_t CPictContents::GetData(TMessage*, const TToken* token, const TValue* wanted,
                               TValue* result) {
    // A property of the picture answers its value.
    if (token && token->IsPropertyToken()) {
        TValue value;
        // The part is passed along because a property may belong to a part of the picture. A
        // failure leaves the result untouched.
        const int32_t status = HandleGetProp(token->Property(), &value, token->PartCode(), false);
        if (status >= 0 && result) result->Set(&value, true);
        return status;
    }
    // A caller that names no type gets a token. A named type that matches nothing becomes 0, which
    // the next test refuses.
    uint32_t type = kTypeTokenValue;
    if (wanted) {
        const uint32_t tag = wanted->GetTag();
        if (tag == kCPictContentsClassTag || tag == kPictContentsAltTag)
            type = tag;
        else
            type = HasPicture() && tag == PictType() ? tag : 0;
    }
    if (type != kTypeTokenValue && type != kCPictContentsClassTag) return kStatusPictTypeNotOffered;
    // The start value of -1 stands for the whole picture. If resolving fails with any index but 0,
    // its own status is thrown; a failure with index 0 is reported as a part that does not exist.
    int index = -1;
    const int32_t status = ResolvePartCode(token ? token->PartCode() : nullptr, &index);
    // Only the whole picture is offered: a container, or a part that is not there, is none.
    if (status < 0 && index != 0) ThrowError(status);
    if (index >= 0) ThrowError(kStatusPictNoSuchPart);
    if (!result) return 0;
    if (type == kTypeTokenValue) {
        TToken own(this, nullptr);
        result->Set(&own, true);
    } else {
        result->Set(this, kCPictContentsClassTag);
    }
    return 0;
}

// Replaces this picture's contents with those of another picture and can select it afterwards.
// Requests that do not fit come back as a status before anything is changed, while a bad part or a
// missing document throws.
int32_t CPictContents::SetDataFromToken(TMessage* message, const TToken* target,
                                        const TToken* source, uint32_t type, const int16_t* mode,
                                        bool select) {
    CObject* from = source ? source->Object() : nullptr;
    CPictContents* picture = dynamic_cast<CPictContents*>(from);
    // The source may also be a selection, in which case the picture is the component it belongs
    // to.
    if (!picture && from && from->IsA(kCPictSelectionTag))
        if (auto* sel = dynamic_cast<CMivoSel*>(from))
            picture = dynamic_cast<CPictContents*>(sel->Component());
    if (!picture) return kStatusPictNotAPicture;
    const int16_t m = mode ? *mode : kPictImportNew;
    if (m == kPictCloneModeRefused) return kStatusPictModeRefused;
    // Handing a picture to itself succeeds without any work, unless the mode asks to keep a link,
    // which is refused.
    if (picture == this) return KeepsLink(m) ? kStatusPictNotAPicture : 0;
    if (type != 0 && type != kCPictContentsClassTag) return kStatusPictModeRefused;
    int index = -1;
    const int32_t status = ResolvePartCode(target ? target->PartCode() : nullptr, &index);
    if (status < 0) ThrowError(status);
    if (index >= 0) ThrowError(kStatusPictOnAPart);

    CDocument* document = Document();
    if (!document) ThrowError(kStatusMissing);
    // Both values are read before the copy: cloning can change whether this picture uses a clip
    // path, and the comparison further down needs the earlier answer.
    const bool usedClipPath = UsesClipPath();
    const bool sourceLinked = (picture->pictInfo.contentFlags & kPictContentLinked) != 0;
    TPictUndoGroup group(this, kPictUndoKindToken);
    if (CPictUndoer* undoer = group.Undoer(true)) undoer->SavePictData();
    // The borders are off while the contents are exchanged. They are turned on again when cloning
    // throws and, on success, once the section has been settled.
    SwitchSectBorders(0);
    try {
        // An opened session is closed with either the done or the failed step. The inner catch
        // covers the copying alone, so a failure to open sends no failed step and goes straight to
        // the outer catch, which turns the borders back on.
        document->CloneControl(kCloneStepOpen, m, message);
        try {
            TToken whole(picture, nullptr);
            TToken made;
            // A document without a cloning session of its own makes no clone: the picture then
            // takes the copy's part itself, as the clone pass would.
            if (document->ClonePiece(&whole, &made, this, nullptr) == 0) {
                TClonePB pb;
                pb.destination = document;
                pb.result = this;
                picture->CopyInto(this, &pb);
            }
        } catch (...) {
            document->CloneControl(kCloneStepFailed, m, message);
            throw;
        }
        document->CloneControl(kCloneStepDone, m, message);
    } catch (...) {
        SwitchSectBorders(1);
        throw;
    }
    if (select) DoSelect(-1, nullptr, nullptr, message);
    // The section is dropped only if neither the mode nor the source calls for a link; otherwise
    // the picture would stay tied to a section that no longer fits its contents.
    if (!KeepsLink(m) && !sourceLinked && sectionIndex != 0) SetSectionIndex(0, 0);
    SwitchSectBorders(1);
    // The fill styles are switched only if the use of a clip path really changed, and then for the
    // whole picture.
    if (UsesClipPath() != usedClipPath) SwitchDefaultFillStyles(UsesClipPath(), 0);
    ViewsInvalidate(3);
    InvalidateLinkAndProfileState();
    group.SetEndAction(kPictUndoCommit);
    return 0;
}

// Offers the types of the picture table to the value's transfer and returns a stream of the type
// that matches. Null means no value, no transfer, no common type or no stream. On success the
// caller receives the reference and has to release it.
TStream* CPictContents::MakePictStreamFromValue(const TValue* value) {
    if (!value) return nullptr;
    TempRef<CTransfer> channel(AcquireTransfer(value));
    if (!channel) return nullptr;
    TValue types;
    // The table ends with a row whose type is 0; without that row the loop would run past its end.
    for (int row = 0; PictTypeAt(row).type != 0; ++row)
        types.AddToList(kTypeTag, uintptr_t(PictTypeAt(row).type), true);
    const uint32_t offered = channel->MatchType(*static_cast<const TValueList*>(&types), nullptr);
    if (offered == 0) return nullptr;
    CObject* stream = channel->GetStream(offered, 0);
    // An object of another class is released here, since the caller sees null and could not
    // release it.
    if (stream && !stream->IsA(kTStreamClassTag)) {
        stream->Release();
        return nullptr;
    }
    return static_cast<TStream*>(stream);
}

// ---- the data messages ----

namespace {

// The token lives inside the value that hold keeps, so hold must stay in scope while the pointer
// is used.
const TToken* TokenIn(TMessage* message, uint32_t key, TempRef<TValue>* hold) {
    *hold = TempRef<TValue>(message->LookupElement(key));
    return (*hold && TToken::IsToken(hold->Get())) ? static_cast<const TToken*>(hold->Get())
                                                   : nullptr;
}

// Another picture's token handed to this one (a paste or a drop of a picture).
uintptr_t PictSetDataFromTokenHandler(CObject* self, TMessage* message) {
    TempRef<TValue> targetHold;
    TempRef<TValue> sourceHold;
    const TToken* target = TokenIn(message, kElemTarget, &targetHold);
    const TToken* source = TokenIn(message, kElemSourceToken, &sourceHold);
    TempRef<TValue> type(message->LookupElement(kElemFlavor));
    TempRef<TValue> mode(message->LookupElement(kElemModePointer, kTypeInt16Pointer));
    // The exchange's select switch: the picture is selected once it has the data.
    TempRef<TValue> select(message->LookupElement(kElemNoFlavorSelection));
    // A missing mode arrives in SetDataFromToken as null, which it reads as a new import; a
    // missing type becomes 0, which it accepts as "no particular type".
    const int16_t* modeAt = ExchangeModeAt(mode.Get());
    return StatusAnswer(static_cast<CPictContents*>(self)->SetDataFromToken(
        message, target, source, type ? uint32_t(type->payload) : 0u, modeAt,
        select && !select->IsEmpty() && select->GetBoolean()));
}

// The picture as data: a token of it or the contents themselves, into the result element.
uintptr_t PictGetDataHandler(CObject* self, TMessage* message) {
    TempRef<TValue> tokenHold;
    const TToken* token = TokenIn(message, kElemTarget, &tokenHold);
    TempRef<TValue> wanted(message->LookupElement(kElemSelRequestedType));
    TValue answer;
    const int32_t status =
        static_cast<CPictContents*>(self)->GetData(message, token, wanted.Get(), &answer);
    // The result element is set only for a success that produced a value. The status is returned
    // in any case, so a failed request leaves the message without a new result.
    if (status >= 0 && !answer.IsEmpty()) message->SetElement(kElemResult, &answer, true);
    return StatusAnswer(status);
}

} // namespace

void CPictContents::RegisterDataMessages() {
    RegisterMessageMethod(&sClass, kMsgSetDataFromToken, &PictSetDataFromTokenHandler);
    RegisterMessageMethod(&sClass, kMsgSelGetData, &PictGetDataHandler);
}
