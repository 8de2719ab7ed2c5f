// The contents of a picture component: one object per picture placed in a document. It holds
// the description of the picture and its screening properties; the picture bytes live in
// objects of the document container named by its item references, shared by every picture
// whose data are equal (each holder keeping one persistent use).
#pragma once

#include "components/kernel/mivo_component.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "extensions/Picture/component/pict_geometry.h"
#include "extensions/Picture/component/pict_records.h"
#include "extensions/Picture/component/pict_stored_values.h"
#include "extensions/Picture/conversion/pict_export.h"
#include "graphics/shapes/shape.h"

#include <cstdint>
#include <vector>

class CPictReader;
class CPictUndoer;
class TPictUndoGroup;
class CPictView;
struct TLayoutPB;
struct TScreenRepDescription;
struct TScreenRepInfo;
class CStr;
class TFileSpec;
class CPictSelection;
class IFocus;
class TDirectColor;
class TIterator;
class TMessage;
class TRecord;
class TToken;
class TStream;
struct TXferRequest;
class TAddress;

constexpr uint32_t kCPictContentsClassTag = 0x170C842;

// Stored fields of the picture contents.
constexpr uint32_t kFieldPictDrawStyle = 0x170C825;
constexpr uint32_t kFieldPictPrintProps = 0x170C835;
constexpr uint32_t kFieldPictInfo = 0x170C845;
constexpr uint32_t kFieldPictCropRect = 0x170C855;
constexpr uint32_t kFieldPictTransferCurve = 0x170C865;
constexpr uint32_t kFieldPictTypeSubtext = 0x170C875;
constexpr uint32_t kFieldPictRepColorMode = 0x170C885;
constexpr uint32_t kFieldPictOptions = 0x170C895;
constexpr uint32_t kFieldPictSection = 0x170C8A5;
constexpr uint32_t kFieldPictType = 0x170C8D5;
constexpr uint32_t kFieldPictDataItem = 0x170C8B5;
constexpr uint32_t kFieldPictReservedItem = 0x170C8C5;
constexpr uint32_t kFieldPictImportProfile = 0x170C8E5;
constexpr uint32_t kFieldPictRepLimitWidth = 0x170C8F5;
constexpr uint32_t kFieldPictRepLimitHeight = 0x170C905;
constexpr uint32_t kFieldPictNoRepLimit = 0x170C915;

// Copies refused: a class other than 0 or a piece's.
constexpr int32_t kStatusPictCloneClass = static_cast<int32_t>(0x80050818);

// Bits of `options`.
constexpr uint8_t kPictOptionNameAutomatic = 0x01;
constexpr uint8_t kPictOptionClipPathUsed = 0x02;
constexpr uint8_t kPictOptionScreenRangeMask = 0x0C;

// View kinds of GetViewsIterator: views without a container, views of a container.
constexpr uint32_t kPictViewsOwnWindow = 0x014519E7;
constexpr uint32_t kPictViewsInContainer = 0x014519F7;
// The element class of a picture's containers and the property of its whole contents.
constexpr uint32_t kPictContainerElementClass = 0x0170C842;
constexpr uint32_t kPictPropWholeContents = 0x0007D0CA;
// The iterator kind of the print pre-flight.
constexpr uint32_t kPictPreFlightKind = 0x01492017;
// Mode bits of ValidateContInfo: store and announce the change; record it as a script step;
// list a placeholder change.
constexpr uint16_t kPictValidateRecord = 0x0002;
constexpr uint16_t kPictValidateApply = 0x0004;
constexpr uint16_t kPictValidatePlaceholder = 0x0008;
// Parts that name a container: the container number with the high bit.
constexpr uint32_t kPictContainerPart = 0x80000000;
constexpr uint32_t kPictContainerPartMask = 0xFF000000;
// The delta types of a recorded change: a horizontal and a vertical move, a scale factor.
constexpr uint32_t kTypePictDeltaX = 0x014A4000;
constexpr uint32_t kTypePictDeltaY = 0x014A4800;
constexpr uint32_t kTypePictScaleFactor = 0x000B6000;
// The properties a move or resize of a container's picture changes.
constexpr uint32_t kPictPropConnected = 0x0146F81A;
constexpr uint32_t kPictPropHorizontalPos = 0x0007D30A;
constexpr uint32_t kPictPropVerticalPos = 0x0007D32A;
constexpr uint32_t kPictPropHorizontalScale = 0x0007D20A;
constexpr uint32_t kPictPropVerticalScale = 0x0007D21A;
// The section addresses of a picture: a subscriber, a publisher.
constexpr uint32_t kPictAddressSubscriber = 0x01452037;
// The picture's type tag as a property.
constexpr uint32_t kPictPropTypeTag = 0x0170CB2A;
constexpr uint32_t kPictAddressPublisher = 0x01452047;
// A transfer request of the picture's data.
constexpr int16_t kPictXferSize = 2;
constexpr uint32_t kPictXferTypeRefused = 0x00064040;
constexpr uint32_t kPictXferTypeOrgRep = 0x01729040;
constexpr int32_t kStatusPictXferRefused = static_cast<int32_t>(0x8009E828);
constexpr int32_t kStatusPictXferUnknownKind = static_cast<int32_t>(0x8009E818);
constexpr int32_t kStatusPictOtherObject = static_cast<int32_t>(0x8007D048);
constexpr int32_t kStatusPictNotLinked = static_cast<int32_t>(0x8003B018);
// A link whose data are left to the file takes no other update mode than automatic.
constexpr int32_t kStatusPictLinkNotUpdatable = static_cast<int32_t>(0x8170C898);
constexpr int32_t kStatusPictBaseGoesOn = 0x0003B018;
constexpr int32_t kStatusPictAddressKind = static_cast<int32_t>(0x81452018);
// The change announced when the picture's link to a section changes.
constexpr uint32_t kChangePictLink = 0x0007D35A;
// The picture rectangle's change and the layout request a container gets.
constexpr uint32_t kChangePictRect = 0x0007D0BA;
constexpr uint32_t kMsgPictLayoutRequest = 0x00065014;

// How a picture is arranged in its containers: fitted to the container, fitted
// proportionally, the container fitted to the picture; its alignments.
constexpr uint32_t kPictArrangeFit = 0x43506620;               // 'CPf '
constexpr uint32_t kPictArrangeFitProportionally = 0x43506670; // 'CPfp'
constexpr uint32_t kPictArrangeFitContainer = 0x43507020;      // 'CPp '
constexpr uint32_t kPictAlignLeft = 0x43506C20;                // 'CPl '
constexpr uint32_t kPictAlignCentre = 0x43506320;              // 'CPc '
constexpr uint32_t kPictAlignRight = 0x43507220;               // 'CPr '
constexpr uint32_t kPictAlignTop = 0x43507420;                 // 'CPt '
constexpr uint32_t kPictAlignBottom = 0x43506220;              // 'CPb '

// What AcquireOrgReader may use: also the linked file (looked for with the user when moved),
// the linked file only where it is, only the data kept in the document.
constexpr int16_t kPictOrgAny = 0;
constexpr int16_t kPictOrgMustExist = 1;
constexpr int16_t kPictOrgKeptOnly = 2;

// The linked file is read by the picture contents' class but no picture reader reads it.
constexpr int32_t kStatusPictNoPictureReader = static_cast<int32_t>(0x8170C8D8);

// Bits of the link-and-profile state.
constexpr uint16_t kPictStateValid = 0x0001;
constexpr uint16_t kPictStateLinkMask = 0x0006;
constexpr uint16_t kPictStateLinkUnchanged = 0x0002;
constexpr uint16_t kPictStateLinkChanged = 0x0004;
constexpr uint16_t kPictStateLinkMissing = 0x0006;
constexpr uint16_t kPictStateProfileMask = 0x0070;
constexpr uint16_t kPictStateOwnProfile = 0x0010;
constexpr uint16_t kPictStateImportProfile = 0x0020;
constexpr uint16_t kPictStateProfileFile = 0x0030;
constexpr uint16_t kPictStateProfileFileMissing = 0x0040;
constexpr uint16_t kPictStateLinkInOrder = 0x1000;
constexpr uint16_t kPictStateProfileInOrder = 0x2000;
// Bits of the application's colour-management status: on; the rendering in the low three bits;
// the status change of the proof setting.
constexpr uint16_t kPictCMStatusOn = 0x0010;
constexpr uint16_t kPictCMStatusRendering = 0x0007;
constexpr uint16_t kPictCMStatusProof = 0x0002;
// The notice of a changed link-and-profile state.
constexpr uint32_t kChangePictLinkProfileState = 0x0170C04A;
// `infoFlags`: the picture carries its own profile; it is colour-managed with an import profile.
constexpr uint16_t kPictInfoEmbeddedProfile = 0x1000;
constexpr uint16_t kPictInfoColorManaged = 0x4000;
// Picture types a substitute stands for: a scan placeholder (shown as TIFF), TIFF and EPS.
constexpr uint32_t kPictTypeScanPlaceholder = 0x01716840;
constexpr uint32_t kPictTypeSubstTIFF = 0x01717040;
constexpr uint32_t kPictTypeSubstEPS = 0x01718040;
// The framework's pixmap, from which a picture can be made.
constexpr uint32_t kPictTypeQuickDrawPixmap = 0x01717840;
// The undo kinds of the picture's own operations: crop, emptying.
constexpr uint32_t kPictUndoKindCrop = 0x0170C834;
constexpr uint32_t kPictUndoKindDelete = 0x0007D064;
constexpr uint32_t kPictUndoKindToken = 0x0007D1A4;
// A crop narrower or lower than 4 points.
constexpr int32_t kStatusPictCropTooSmall = static_cast<int32_t>(0x8170C828);

// Where imported data come from: a transfer, the undo code, a new picture or a format
// conversion, an update from the linked file.
constexpr int16_t kPictImportTransfer = 0;
constexpr int16_t kPictImportKeepLink = 5;
constexpr int16_t kPictImportKeepLinkIfEmpty = 6;
constexpr int16_t kPictImportNew = 10;
constexpr int16_t kPictImportKeepLinkToo = 25;
constexpr int16_t kPictImportFromLink = 26;
// The import's steering parameters: link the picture to its file, keep a copy of the data, the
// file to link, the link option.
constexpr uint32_t kPictParamLink = 0x0007D297;
constexpr uint32_t kPictParamKeepCopy = 0x0007D27A;
constexpr uint32_t kPictParamLinkFile = 0x0170C867;
constexpr uint32_t kPictParamLinkOption = 0x0170C877;
constexpr uint16_t kPictContentLinkOption = 0x0400;
constexpr uint16_t kPictContentNaturalSizeSet = 0x0200;
// The note posted when linking was asked for but the data have no file (list 6501).
constexpr int16_t kStrListPictNotes = 6501;
constexpr int16_t kStrPictNoLinkFile = 40;
// The note that a picture's legacy transfer curve was removed (^0 the picture's name).
constexpr int16_t kStrPictTransferCurveRemoved = 34;

// The component's name and the other name tag whose write makes the name the user's own.
constexpr uint32_t kPictPropName = 0x0145481B;
constexpr uint32_t kPictPropNameOther = 0x0007D01A;

// Whether the tag is one of the values each container has.
bool IsPictContainerProperty(uint32_t tag);

// A view's use of a representation handed out: the representation object and its quality.
struct TUsedScreenRep {
    uint32_t itemID = 0;
    int32_t quality = 0;
};

// Exported by name: the modules that write pictures out (the web export) read them.
class VL_PICT_EXPORT CPictContents : public CMivoComponent {
    friend class CPictUndoer;

public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A new picture without data, for the owner's document.
    CPictContents(const CObject* owner, int32_t kind);
    // A picture read from its cluster.
    CPictContents(const RItem& item, TClassInstanceSize size);
    // Releases what the object holds; use counts stay (they go with the object's removal).
    ~CPictContents() override;

    // "Picture 1", "Picture 2", ...: numbered by the document's picture counter.
    CStr* CreateDefaultName() override;
    // Hiding also stops the making of representations and keeps only the newest one.
    void ShowHide(bool show) override;
    // A new picture made with a reader as its value takes the picture from the reader; one
    // made with an entry of the document's file list becomes a linked substitute of that file.
    void Initialize(const TValue* value, bool* done, const TValue* properties, bool apply,
                    TMessage* message) override;
    // Leaving the document (the stored item references lose their uses through the cluster's
    // own release); a document format conversion (PNG data turned into TIFF data for the
    // formats 0x300 to 0x3FF); and the clean-up after a load: the older metafile tag, the
    // screening record's settlement and the legacy transfer curve.
    void FlattenExtra(int16_t phase, void* parameter) override;
    // The copy: made as the head of a new cluster of the destination's container (only plain
    // and piece copies, else 0x80050818), sharing the data object within a document and with
    // an equal object of another one, else copying the object with all its values.
    CObject* Clone(TClonePB* pb) override;
    // Gives the picture its own print handler (not a clipboard copy's, and only one).
    void AttachPrintHandler();

    // ---- information ----
    // The picture type: the stored tag, else the type of the first "Varnholtia:PictData" value
    // of the data item whose type the picture-type table knows (then kept); 0 when none.
    uint32_t PictType() const;
    // The natural size; with `cropped`, the size within the crop rectangle (EPS: full size).
    void GetPictureSize(bool cropped, TPoint* size) const;
    void GetPictureResolution(TPoint* resolution) const { *resolution = pictInfo.resolution; }
    // Data in the document, a substitute or a link.
    bool HasPicture() const;
    // Bytes of the original picture data: the data item's "Varnholtia:PictData" value (kept
    // once known); 0 when there is none.
    int32_t OriginalDataSize();
    // Whether the two show the same data: the same object, or a picture of the same document
    // with the same data item, or both linked through the same section.
    bool SharesDataWith(const CPictContents* other) const;
    // Bytes the picture occupies in the document: its data, its original screen
    // representation and each listed screen representation; 0 without a data item.
    int32_t MemSize() const;
    // The name of the picture's colour space from list 6523 into `into` (a new string when
    // null); code 0 names none and leaves `into` as it is.
    CStr* ColorSpaceName(CStr* into) const;
    // The screening record, refreshed from the document first while it follows the document.
    const TPSPrintProps& PrintProps();
    bool NameIsAutomatic() const { return (options & kPictOptionNameAutomatic) != 0; }
    void SetNameAutomatic(bool automatic);

    // ---- readers ----
    // Takes the picture from a reader (`mode` says where the data come from): its description,
    // its named colours when the document keeps a colour list, its data (kept in the document
    // unless linked without a copy), the link to its file when asked for; then the reader adds
    // the rest and learns that the import is done. A failure restores the old picture.
    void SetDataFromPictTranslatorInfo(CPictReader* reader, int16_t mode, TMessage* message);
    // Posts the note that linking was asked for but the data have no file; the base posts it
    // to the user's note alert.
    virtual void PostNoLinkFileNote();
    // The reader of the original data with one access, or null: the stored data's, else
    // (unless `mode` is kPictOrgKeptOnly) the linked file's, which with kPictOrgMustExist is
    // not looked for with the user.
    CPictReader* AcquireOrgReader(int16_t mode);

    // ---- stored fields ----
    const TPictDataInfo& PictInfo() const { return pictInfo; }
    TPictDataInfo& PictInfo() { return pictInfo; }
    const TPSPrintProps& StoredPrintProps() const { return printProps; }
    TPSPrintProps& StoredPrintProps() { return printProps; }
    const TRect& CropRect() const { return cropRect; }
    void SetCropRect(const TRect& crop) { cropRect = crop; }
    int16_t DrawStyleIndex() const { return drawStyleIndex; }
    // The colour of the picture's draw style into `out` (its ink's colour, times its tint
    // unless `withoutTint`); false without draw style or when it comes out black. Colours are
    // not matched to the focus yet.
    bool DrawStyleToColor(IFocus* focus, TDirectColor* out, bool withoutTint);
    // The draw style's colour times its tint; without draw style the colourising default (kind
    // 50, components 1, 0, 0, 0).
    void GetDrawStyleColor(TDirectColor* out);
    // The draw style's tint as a 16-bit grey (0 … 0xFFFF, rounded); 0 without draw style or
    // without tint.
    uint16_t DrawStyleTintAsGray();
    int16_t SectionIndex() const { return sectionIndex; }
    // The stored number alone, as a load or a copy sets it.
    void SetSectionIndex(int16_t index) { sectionIndex = index; }
    // A new section index with its link bits (kPictContentLinked, kPictContentMarksSection):
    // the old section leaves the document's section list, a publisher's dependants are marked
    // changed, and a change of link is announced. No document: 0x80041018.
    void SetSectionIndex(int16_t index, uint16_t bits);
    int8_t RepColorMode() const { return repColorMode; }
    void SetRepColorMode(int8_t mode) { repColorMode = mode; }
    uint8_t Options() const { return options; }

    // ---- clip path ----
    // The clip path lies with the shared picture data ("Varnholtia:ClipPath", low byte first:
    // contour count, then each contour's point count and 16.16 points); each picture decides
    // with its own option bit whether to use it.
    bool HasClipPath() const;
    bool UsesClipPath() const { return HasClipPath() && (options & kPictOptionClipPathUsed); }
    // Stores the path (the data object made when missing) and whether it is used.
    void AddClipPath(const TCubics* path, bool use);
    // The path leaves the shared data, so every picture sharing them loses it; this one's use
    // bit is cleared.
    void RemoveClipPath();
    // The stored path as a cubic shape; empty when there is none or it is malformed.
    RShape ClipPathShape() const;
    void SetOptions(uint8_t value) { options = value; }
    void SetPictType(uint32_t type) { pictType = type; }
    const RItem& PictDataItem() const { return pictDataItem; }
    // Takes `item` as the data item; the caller's use of it passes to the picture.
    void SetPictDataItem(const RItem& item) { pictDataItem = item; }
    // Stores `data` (taken over) as the picture's data of `type` in the document, shared with
    // an equal value there; the old data lose the picture's use.
    void SetPictData(TStream* data, uint32_t type);
    // Stores `data` (taken over) as the original screen representation of `type` in `item`, the
    // picture's data object when null (made when missing); false for no data.
    bool AddOrgScreenRep(TStream* data, uint32_t type, RItem* item);
    // The data lose the picture's use and the reference.
    void DropPictData();
    const RItem& ReservedItem() const { return reservedItem; }
    const RItem& TransferCurveItem() const { return transferCurveItem; }
    // Takes `item` as the legacy transfer curve, with the caller's use of it.
    void SetTransferCurveItem(const RItem& item) { transferCurveItem = item; }
    CStr* TypeSubtext() const { return typeSubtext; }
    // A copy of `subtext` in the picture's cluster becomes the subtext; null clears it.
    void SetTypeSubtext(const CStr* subtext);
    const TSimpleValue& ImportProfile() const { return importProfile; }
    // A copy of `profile` becomes the import profile's reference.
    void SetImportProfile(const TSimpleValue& profile) {
        importProfile.DoSet(const_cast<TSimpleValue*>(&profile), true);
    }
    int16_t RepLimitWidth() const { return repLimitWidth; }
    int16_t RepLimitHeight() const { return repLimitHeight; }
    bool NoRepLimit() const { return noRepLimit != 0; }
    void SetRepLimit(int16_t width, int16_t height, bool none);

protected:
    // Uses the path only when there is one.
    void SetUsesClipPath(bool use);

private:
    // The legacy transfer curve loses the picture's use and its reference; one that was not the
    // identity is reported to the user.
    void RemoveTransferCurve();
    void PostTransferCurveNote();
    // Makes `*targetItem` refer to the object of `source` for `target`: the same object within
    // a document, an equal one of the target's container, else a copy of the whole object
    // (then true). The target's old object loses its use first.
    bool CloneBentoItem(CPictContents* target, const RItem* source, RItem* targetItem,
                        const char* property, const char* type) const;
    // The clone's part of the copy: every field it takes from this picture, and its data.
    void CopyInto(CPictContents* copy, const TClonePB* pb) const;
    // The screen representations of a copied data object, copied into the copy's container
    // too: all of them, or only the newest usable one for a linked picture without its data.
    void CopyScreenReps(CPictContents* copy) const;
    // Turns PNG data into TIFF data for an older document format; failures leave the picture.
    void ConvertPNGData();
    // After a load: a screening record to be settled follows the document when it equals the
    // document's settings, else keeps its own.
    void SettlePrintProps();

    // Stored, in the order of registration.
    int16_t drawStyleIndex = 0;
    TPSPrintProps printProps;
    TPictDataInfo pictInfo;
    TRect cropRect = kPictNotCropped;
    RItem transferCurveItem;
    CStr* typeSubtext = nullptr;
    int8_t repColorMode = 0;
    uint8_t options = kPictOptionNameAutomatic;
    int16_t sectionIndex = 0;
    mutable uint32_t pictType = 0;
    RItem pictDataItem;
    RItem reservedItem;
    TSimpleValue importProfile;
    int16_t repLimitWidth = 0;
    int16_t repLimitHeight = 0;
    uint8_t noRepLimit = 0;

    // Run time only.
    int32_t originalDataSize = 0;

public:
    // ---- screen representations ----
    // The best representation for what the view wants, with an access; null while one is being
    // made (the module is asked) or after a failure (the view is told).
    CPictReader* RequestScreenRep(const TScreenRepInfo& info, CPictView* view);
    // The best usable representation of the list for `desc`: `*quality` the minimum on entry
    // and the quality reached; `*count` the entries of the list; `size` its pixel size.
    CPictReader* GetMatchedReader(TScreenRepDescription* desc, int32_t* quality, int* count,
                                  TPoint* size);
    // The colourising colour of the picture now: its draw style's colour, times the tint.
    TMatchColor ColorizeColor();
    bool CanUseScreenRep(const TScreenRepMatch& match);
    // A new reader of the class the picture-type table names for a value, or null when the
    // program has none.
    virtual CPictReader* NewReaderOfClass(uint32_t readerClass);
    // The reader of the object's first value of `property` with one access: its owner reader,
    // else a new one of its type's class initialised with `options`; null when none.
    CPictReader* AcquireValueReader(const RItem& object, const char* property, uint16_t options);
    // Takes a finished representation object over (an empty item: nothing).
    void AddScreenRep(const RItem& repItem, const TScreenRepDescription* desc, bool quiet);
    // Disposes the usable entries the selection names; 0.
    uint32_t DisposeScreenReps(uint16_t selection);
    // Readers: of the first listed representation, of the original screen representation, of
    // the first source with the skill (the data, then the original representation).
    CPictReader* GetFirstRepReader();
    CPictReader* AcquireOrgRepReader();
    CPictReader* AcquireReaderWithSkill(uint16_t skill);
    // Tells the views of a container index (all for a negative one) to fetch a new reader, or
    // the views drawing with `reader` (all for null) to drop theirs.
    void UpdateReaders(int32_t index);
    void ClearReaderCaches(CPictReader* reader);
    // The views of the document's other pictures sharing the data fetch new readers too.
    void TellSharingPictures();
    // The failure mark: later requests answer from it; a missing link also clears the info
    // flags of the picture and of a substitute.
    void SetRepFailure(bool linkMissing, CStr* text);
    bool RepFailed() const { return repFailed; }
    CStr* RepFailure() const { return repFailure; }
    uint16_t ChangeCount() const { return changeCount; }
    void IncChangeCount() { ++changeCount; }
    const std::vector<TUsedScreenRep>& UsedReps() const { return usedReps; }
    void SetReplaceRepsOnAdd(bool on) { replaceRepsOnAdd = on; }

    // ---- geometry in containers ----
    void GetPictDefRect(int32_t index, TRect* out);
    void SetPictDefRect(int32_t index, const TRect& rect);
    void GetContInfo(TCompletePictContainerInfo* info, bool keepRelative);
    bool IsConnected(int32_t index);
    int32_t SetConnected(int32_t index, bool connected);
    // Stores the info of a container (relative when connected).
    void PutContInfo(int32_t index, const TPictContainerInfo& info);
    TPoint ContainerExtent(int32_t index);
    TPoint Scale(int32_t index, const TPoint& reference);
    bool SetDisplayScale(int32_t index, bool relative, const int32_t* horizontal,
                         const int32_t* vertical);
    bool SetPictAndContSize(int32_t index, const TPoint& size, bool connected,
                            TPictContainerInfo* info);
    void TriggerContainerLayout(int32_t index);
    // The layout's size query of a container (its address's entry, 0 for none).
    void DesiredSize(TLayoutPB* layout, int32_t index);
    // A container's new size.
    int32_t ExtendChanged(int32_t index, const TPoint& extent);
    // The defaults of a new container entry from the document.
    void GetContainerDefaults(TPictContainerInfo* info, uint16_t* entryFlags);
    const TCompletePictContainerInfo* ValidatedContInfo() const { return validatedContInfo; }
    void SetValidatedContInfo(const TCompletePictContainerInfo* live) { validatedContInfo = live; }

    // ---- views ----
    void AddView(CPictView* view);
    void RemoveView(CPictView* view);
    TIterator* GetViewsIterator(const TValue* index, uint32_t viewKind) override;
    // The views that show the picture whole (its own window) take the size of the picture's
    // rectangle, in whole points, where they stand.
    void FitWholeViews();
    // A new view: of the container the address names for kind kPictViewsInContainer, else of
    // the picture alone; its frame is (0, 0, size) or the picture's own rectangle.
    int32_t CreateViewMsg(const TAddress* address, uint32_t kind, const TPoint* size,
                          CObject** out);
    // Every container entry's rectangle after new picture data: emptied with `clear`, else an
    // empty one made the default, a proportional connected one re-fitted, an absolute one
    // resized in proportion to the old picture size.
    void InitializeVisibleBounds(bool clear, const TPoint* oldSize);
    // Makes the picture a subscriber of the file-list entry, without a copy of its data; an
    // entry that the document's list does not hold, or any failure, leaves it unlinked.
    void SubscribeToFileListEntry(int32_t fileIndex);
    // Every view clears its reader cache and is invalidated.
    void ViewsInvalidate(int flags);
    // Every view of the container clears its reader cache and is invalidated.
    void InvalidateView(int16_t index);
    // Every view shows (non-zero) or removes the section border of a linked picture.
    void SwitchSectBorders(int state);
    // Frees a section address: kinds kPictAddressSubscriber and kPictAddressPublisher.
    int32_t FreeAddress(uint32_t kind);
    // The address of the picture in `*out`: kind 0 a plain one, kPictAddressSubscriber or
    // kPictAddressPublisher one of the section `section`; other kinds answer 0x81452018.
    int32_t MakeAddress(const TToken* token, uint32_t kind, int32_t section, TAddress* out);
    // The messages by which containers, selections, addresses, transfers and walks reach the
    // picture.
    static void RegisterContainerMessages();
    // A transfer request of the picture's data: its size, a stream over it or its copy into
    // the request's stream, of the picture's own type or of its original screen
    // representation; other kinds answer 0x8009E818.
    int32_t DoXferRequest(TXferRequest* request);
    // The size of a transfer request (kind kPictXferSize) of a type into `*size`.
    int32_t XferSize(uint32_t type, int32_t* size);
    // Hides (1), shows (2) or removes (3) one container entry; the clip path's default fill is
    // switched back first and on again after a show.
    bool ShowHideFor1Container(int32_t index, int state);
    // The container's default fill follows whether the clip path is used; the module's fill
    // service is asked where there is one.
    virtual void SwitchDefaultFillStyles(bool on, int32_t index);
    // Enters the picture in the container the token names: the entry gets the document's
    // defaults and the default rectangle (absolute, or relative to the container's extent when
    // connected); answers the entry's index.
    int32_t InstallInContainer(const TToken* container);
    // Commits an interactive move or resize of a container's rectangle (mode bit
    // kPictValidateApply stores it and announces the changed properties).
    void ValidateContInfo(const TCompletePictContainerInfo* changed,
                          const TCompletePictContainerInfo* old, CObject* selection, uint16_t mode);

    // ---- selection, tokens and the print pre-flight ----
    // Selects the container the token's part names in the window the second token names; a
    // token of another object throws kStatusBadTokenPosition.
    int32_t Select(TMessage* message, const TToken* token, const TToken* window);
    // Index -1 selects the component in its document; other indices at most 0 do nothing; a
    // container index selects the container in a view of it, when there is one.
    void DoSelect(int32_t index, const TToken* token, CObject* window, TMessage* message);
    // Tokens of the picture's containers (by index) and of its whole contents (property
    // kPictPropWholeContents); the rest as every component answers them.
    int32_t TokenAccessor(int32_t request, void* params) override;
    // A pre-flight iterator for kind kPictPreFlightKind of a linked picture, else null.
    TIterator* CreateTIterator(uint32_t kind);
    // A reader opened on the linked file, with one access. A file that is not found, or that
    // no reader opens, is shown to the user and looked for again until it is found or the user
    // gives up (a cancellation); with `mustExist` the first miss throws instead (0x801F7838
    // for a missing file). A file that changed gives the picture its new data first. Not
    // linked: 0x8003B038.
    virtual CPictReader* AcquireLinkReader(bool mustExist);
    // The picture reader the translators offer for the linked file, not yet initialised (one
    // reference): no translator 0x8170C8C8, none of them a picture reader 0x8170C8D8 when the
    // picture contents matched the file, else 0x8170C8C8.
    virtual CPictReader* MatchLinkReader(const TFileSpec& file);
    // A reader of the picture's type for information only (no file opened) of a linked
    // picture, with one access; null otherwise.
    CPictReader* AcquireLinkReaderInformation();
    // Asks the user where the linked file is now and puts the answer into the file list.
    // Without a file list 0x80041018; a user who gives up cancels.
    virtual void LocateOrgFile();
    // The linked file's specification from the file list (`spec` may be null to ask only
    // whether there is one); false when not linked. `mustExist` lets only a file that is there
    // answer.
    bool Source(TFileSpec* spec, bool mustExist);
    // The file list's text `which` of the linked file (0 its name, -1 its path), or null.
    CStr* GetFileInfoFromFileList(int which);

    // ---- properties ----
    // A part value names the whole picture (index -1, -3 the whole contents, -6 its embedded
    // profile, -2 all containers) or one container (its index); a missing container gives index
    // 0 with 0x8003C048, an unknown tag 0x8003C058, another kind of value 0x8007D048.
    int32_t ResolvePartCode(const TValue* part, int* index);
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* part, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* part) override;
    // The picture's own properties, without part; 0x8003C038 for the others.
    int32_t DoSetOwnProperty(uint32_t tag, const TValue* value);
    // The descriptive properties (texts, offered types, own screening values, colour mode,
    // colourising, fill style) read and the description's writes; 0x8003C038 for others.
    int32_t GetInfoProperty(uint32_t tag, TValue* out, bool flag);
    int32_t SetInfoProperty(uint32_t tag, const TValue* value);
    // The import profile (the embedded profile as a token of the picture, a profile kept in
    // the file list as its entry), the profiles offered for an RGB or CMYK picture and the path
    // of a profile file; 0x8003B038 where the picture has none of them.
    int32_t GetProfileProperty(uint32_t tag, TValue* out);
    // A new import profile for the picture's colour space, kept in the persistent form; the
    // representations of the old colours go.
    int32_t SetImportProfileProp(const TValue* value);
    // The type's name, with the subtext when there is one (empty without picture).
    CStr* GetTypeDescribingString() const;
    // The information text of string `index` of list `list`: ^0 the component's name (parts
    // 2), ^1 the type (parts 1); with a picture ^2 the linked file's information (parts 4) and
    // ^3 the substitute's note (parts 8 with options 1) or `extra` (options 2). Trimmed.
    CStr* InfoText(int16_t list, int32_t index, uint16_t options, uint16_t parts,
                   const CStr* extra) const;
    // The state: absent, present or link not in order, then the clip path and the import
    // profile's kind with its name.
    CStr* StateText();
    // Pictures of one bit per pixel (or grey) can be colourised and take draw styles; the
    // draw style then follows.
    void AdjustTakesFlags();
    // A picture that takes draw styles holds one use of the draw-style list's second standard
    // style; any other holds none.
    void SetDefaultDrawStyle();
    // Whether the picture's data are kept in the document: not linked, linked with a copy, or
    // of a kind whose data cannot be left to the file.
    bool DataStaysInDocument() const;
    // The update mode of the picture's link (a linked picture only, else 0x8003C038): read
    // from its section while the data stay in the document, else answered as automatic and
    // read-only; set through the section, where data left to the file only take automatic
    // (else 0x8170C898).
    // Keeps or drops the copy of a linked picture's file data (property 0x0007D27A): not
    // linked or without picture 0x8003B038, a copy the reader or the link fixes 0x8003C078;
    // unchanged answers SetFlag's status. A failure leaves the flag as it was.
    int32_t HandlePropKeepSrcData(const TValue* value);
    // The copy goes: the link becomes automatic, and the data value leaves the object, or,
    // while other pictures share it, this picture moves to an object of its own holding its
    // representations.
    void DropLinkedCopy();
    int32_t GetLinkUpdateMode(TValue* out);
    int32_t SetLinkUpdateMode(const TValue* value);
    // One container's values: read (with `flag`, a mixed scale reads as a point) and written
    // (absolute, or `relative` as a change); 0x0003C028 for a change, 0 for none.
    int32_t GetContProp(int32_t index, uint32_t tag, TValue* out, bool flag);
    int32_t SetContProp(int32_t index, uint32_t tag, const TValue* value, bool relative);
    // After a write: the change announced, the state word dropped; flag 0x40000000 marks the
    // document (and a published section) changed; 0x80000000 invalidates the views of the
    // container in the low 16 bits (all for none).
    void HandlePropChange(uint32_t tag, uint32_t flags);

    // ---- emptying, substitutes, crop ----
    // Removes the picture (without `force` nothing happens when there is none), undoably.
    void BecomeEmpty(bool force);
    // Stands for data that cannot be had: a placeholder of `type`'s kind.
    void BecomeSubstitute(uint32_t type);
    // Takes the document's settings for a new picture: the default draw style, the document's
    // screening, no crop, the document's representation colour mode; with `fresh` also the
    // document's colourising and screening-range choices, and no copy of linked data.
    void SetupForNewPicture(bool fresh);
    // Sets a new crop rectangle (in the visible part's coordinates) made in container `index`
    // and adapts the other containers; false when it is the current one. Below 4 points:
    // 0x8170C828.
    bool DoCrop(TRect* rect, int32_t index);
    // Arranges the picture in all its containers (message 0x0170C820): no picture 0x8170C818.
    int32_t ArrangePictMsg(TMessage* message, uint32_t mode, uint32_t horizontal,
                           uint32_t vertical);
    // Aligns the picture in the selection's containers (all without one), then fits it to the
    // container, proportionally, or fits the container to it; undoably, and what was arranged
    // before a failure stays. An unknown value throws 0x8007D118.
    void DoArrangePict(uint32_t mode, uint32_t horizontal, uint32_t vertical,
                       CPictSelection* selection);
    // The arrange message of the picture.
    static void RegisterArrangeMessages();

    // ---- data by token ----
    // The picture as data: a property token answers that property; else a token naming it
    // (no type wanted) or the contents themselves
    // (0x0170C842); other types 0x8007D078; a part other than the whole picture throws
    // 0x8007D048.
    int32_t GetData(TMessage* message, const TToken* token, const TValue* wanted, TValue* result);
    // Takes the picture that `source` names (a picture or a picture selection) by cloning it
    // onto this one, undoably: not a picture, or itself in a link-keeping mode, 0x8003B018; mode
    // 3 or a type other than the contents 0x8003B028; a part of this picture throws 0x8007D028.
    int32_t SetDataFromToken(TMessage* message, const TToken* target, const TToken* source,
                             uint32_t type, const int16_t* mode, bool select);
    // A stream of the first picture type (in the order of the picture-type table) that the
    // value's transfer offers (one reference for the caller), or null.
    static TStream* MakePictStreamFromValue(const TValue* value);
    // The messages that hand the picture over as data and take another's (0x0007D024,
    // 0x0007D1A4).
    static void RegisterDataMessages();

    // ---- link and profile state ----
    // The link-and-profile word, cached with bit kPictStateValid.
    uint16_t LinkAndProfileState();
    void InvalidateLinkAndProfileState();
    // How the linked file was located: 1 unchanged, 2 changed, anything else missing. The
    // section list answers it; tests and the base answer that it is missing.
    virtual int32_t LocateLinkedFile();
    // Whether the import profile's file (a file-list reference) exists.
    virtual bool ImportProfileFileExists();
    // The application's colour-management status (bit kPictCMStatusOn: switched on); 0
    // without the application.
    virtual uint16_t CurrentCMStatus();
    // The colour management changed (`tag` names the setting, 0 for all): representations of
    // the old colours go; switching it on or off also drops the profile check and the state
    // word. Always 0.
    int32_t OnCMStatusChanged(TMessage* message, uint32_t tag, const TValue* oldStatus,
                              const TValue* changed);

    // ---- the link ----
    // Reads the linked file's data into the picture (kept or not as the picture keeps them).
    void ReadLinkedData(TMessage* message);
    // AcquireLinkReader's work; `*imported` tells whether a changed file's data came in.
    CPictReader* OpenLinkReader(bool mustExist, bool* imported);
    // Asks the section list to bring the picture up to date: not linked 0x8003B038.
    int32_t UpdateFromLink(TMessage* message, bool force);
    // Brings the picture up to date from its file when it changed (always with `force`); not
    // linked or another section throws 0x8003B018; a file no picture reader reads answers
    // 0x3B018.
    int32_t DoUpdateFromLink(TMessage* message, int32_t section, bool force);
    // Ends the link; data that stayed in the file are read into the document first, once the
    // user agreed. Not linked 0x8003B038; a link that cannot be cancelled throws 0x8170C8B8.
    int32_t CancelLink(TMessage* message);
    // The user's consent to taking `dataSize` bytes into the document; the base asks the user.
    virtual bool AskCancelLink(int32_t dataSize);
    // Checks the import profile against the picture's colour space through the colour
    // management: 0 valid (also without a profile or for a colour space that takes none), 2
    // its file missing, 3 unreadable, 4 of another colour space, 5 invalid.
    int32_t ValidateImportProfile();
    bool ProfileChecked() const { return profileChecked; }
    // The messages that update the picture from its file, cancel its link and check its
    // import profile.
    static void RegisterLinkMessages();

    // ---- undo ----
    TPictUndoGroup* UndoGroup() const { return undoGroup; }
    void SetUndoGroup(TPictUndoGroup* group) { undoGroup = group; }
    // The record of the innermost open group, or null when none is open.
    CPictUndoer* Undoer(bool force, uint32_t kind);

private:
    // Arranges one container; `*changedOut` is set as soon as its entry changed.
    // `fit` is the bounds message of fitting the container to the picture, holding the user's
    // run-around answers; `areaChanged` sends it even when the bounds stay. `clip`, when not
    // null, is the clip path's bounds (in fractions of the picture) that a drawing container
    // follows when it is fitted to the picture.
    void ArrangeOne(int32_t index, uint32_t mode, uint32_t horizontal, uint32_t vertical,
                    CPictUndoer* undoer, bool* changedOut, TMessage* fit, bool areaChanged,
                    const TRect* clip);
    // Fitting a container to the picture along the clip path `clip`: a drawing gets the path
    // over its new `bounds` as `*outline` (when its part reaches 4 points) and the entry's
    // rectangle makes that part fill the container; any other container is cautioned about.
    // False when the user cancelled the caution.
    bool FitsAlongClipPath(int32_t index, const TRect& clip, const TRect& bounds, bool connected,
                           const TPoint& extent, TPictContainerInfo* result,
                           std::vector<uint32_t>* outline);
    // The upper limits of the picture's screen representations after an import, from the
    // importing reader when it makes representations, else from the original representation's
    // reader; none when neither gives them.
    void ComputeRepLimit(CPictReader* reader);
    // The picture's spot colours become extern colours of the document's colour list, listed
    // in its colour-use property; the colours it listed before go first.
    void RebuildSpotColors(CPictReader* reader);
    // Asks the user for the run-around distances of the containers (and whether to follow the
    // clip path) before the containers are fitted to the picture; the answers stay in `fit`.
    // True when a distance was changed. `*useClipPath` comes in as whether the clip path is
    // used and goes out as the user's answer (asked only when there is a path).
    bool AskAreaProperties(const std::vector<int32_t>& indices, TMessage* fit, bool* useClipPath);

    TPictUndoGroup* undoGroup = nullptr;
    uint16_t linkProfileState = 0;
    bool profileChecked = false;
    bool repFailed = false;
    // The last choice found its best entry without a reader that reads it.
    bool unreadableBest = false;
    CStr* repFailure = nullptr;
    uint16_t changeCount = 0;
    bool replaceRepsOnAdd = false;
    std::vector<TUsedScreenRep> usedReps;
    const TCompletePictContainerInfo* validatedContInfo = nullptr;
    CObject* views = nullptr; // the view list holder (views not counted)
    bool viewsIsList = false;
};
