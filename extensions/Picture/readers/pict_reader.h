// CPictReader: the base of every picture reader. A reader is a translator that the registry
// makes and sends the translate message when the user imports or pastes a picture, and the
// object through which a picture component reads, describes and draws its stored data. It is
// bound to exactly one source (a storage item, a file or a transfer); users hold accesses,
// and the last access to end frees what the reader holds. One stream is kept between uses.
#pragma once

#include "core/kernel/storage_item.h"
#include "core/numeric/fixed_geometry.h"
#include "extensions/Picture/component/pict_records.h"
#include "extensions/Picture/conversion/pict_export.h"
#include "graphics/shapes/shape.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>
#include <vector>

class CFixedList;
class CItemContainer;
class CPictContents;
class CPictView;
class CStr;
class CStrList;
class CTransfer;
class IFocus;
class TDirectColor;
class TFileSpec;
class TMessage;
class TStream;
class TToken;
class TValue;

constexpr uint32_t kCPictReaderClassTag = 0x171F042;
constexpr uint32_t kCBitmapReaderClassTag = 0x172F042;
// The value type of a reader carried in a value, and of a transfer.
constexpr uint32_t kTypePictReader = 0x1721000;
constexpr uint32_t kTypeTransferObject = 0x9E842;
// The property of a transfer that learns its data were taken.
constexpr uint32_t kPropTransferTaken = 0x1F781A;

// Failures.
constexpr int32_t kStatusPictNoData = static_cast<int32_t>(0x8003B038);
constexpr int32_t kStatusPictBadRequest = static_cast<int32_t>(0x8003B018);
constexpr int32_t kStatusPictNoTarget = static_cast<int32_t>(0x80041018);
constexpr int32_t kStatusPictWrongTarget = static_cast<int32_t>(0x8007D078);

// Buffers of the streams the framework makes, and the permission files are read with.
constexpr int32_t kPictStreamBuffer = 1024;
constexpr int16_t kPictReadPermission = 33;
// Bit 10 of Initialize's flags: the reader imports.
constexpr uint16_t kPictInitImport = 0x400;
// Information flags every reader may answer.
constexpr uint16_t kPictInfoImport = 0x0400;
constexpr uint16_t kPictInfoFromFile = 0x0800;
constexpr uint16_t kPictInfoNoColor = 0x0010;
constexpr uint16_t kPictInfoOwnProfile = 0x1000;
constexpr uint16_t kPictInfoColorMatched = 0x4000;
// Skills a component asks of its readers.
constexpr uint16_t kPictSkillScreen = 0x01;
constexpr uint16_t kPictSkillRepresent = 0x02;
constexpr uint16_t kPictSkillPostScript = 0x04;
// Clip states.
constexpr int16_t kClipUnknown = 0;
constexpr int16_t kClipNone = 1;
constexpr int16_t kClipShape = 2;

// Kinds of information requests.
constexpr uint32_t kPictInfoDescription = 0;
constexpr uint32_t kPictInfoNamedColors = 1;
// Bit 0 of a description's flags asks the reader to post its notes.
constexpr uint16_t kPictInfoAskNotes = 0x0001;
// The reader-specific word's bit that asks for an indexed-colour PNG representation.
constexpr uint32_t kPictInfoWantsIndexedPNG = 0x01;

// The information record: the kind, then what the kind asks for.
struct TPictInfoICBase {
    uint32_t kind = kPictInfoDescription;
};

struct TPictDescription : TPictInfoICBase {
    uint16_t flags = 0;
    Fixed width = 0;   // points, 16.16
    Fixed height = 0;  // points, 16.16
    TPoint resolution; // 16.16 dots per inch, 0 for none
    uint32_t type = 0;
    CStr* formatName = nullptr; // replaced by the reader's format name when not null
    uint32_t readerWord = 0;    // bitmap readers: their pixel type
    int16_t colorSpace = 0;
    CStr* documentName = nullptr;
};

struct TPictNamedColors : TPictInfoICBase {
    TPictNamedColors() { kind = kPictInfoNamedColors; }
    CStrList* names = nullptr;
    CFixedList* colors = nullptr;
};

// What the picture component asks of a screen representation (built in memory, never stored
// as such): the pixel size, the depth class (0 any; 1 at most 8 bits without colour; 2 colour at
// 8 bits or less; 3 full colour), the colour-management mode (3: made with source and monitor
// profiles) with the monitor profile to match to, the flags, whether it is the first quick one
// made while nothing existed, and the colourising colour.
struct TScreenRepDescription {
    int16_t width = 0;
    int16_t height = 0;
    int16_t depthClass = 0;
    int16_t colorMode = 0;
    TValue* matchValue = nullptr; // the destination profile, not owned
    uint32_t drawFlags = 0;
    uint8_t pending = 0; // the first quick representation
    // The flattened profiles the representation is made with, compared as stored.
    std::vector<uint8_t> profiles;
    uint16_t profileFlags = 0;
    // The colourising colour: kind and four components.
    int16_t colorKind = 50;
    uint16_t color[4] = {1, 0, 0, 0};
};
// The flag of a description that colourises with the draw style's colour.
constexpr uint32_t kScreenRepColorize = 0x2000000;

// The value types of the two flavours of compressed screen representations.
constexpr uint32_t kScreenRepJPEG = 0x172D840;
constexpr uint32_t kScreenRepPNG = 0x5B840;
constexpr int32_t kScreenRepJPEGQuality = 60;
// Pictures larger than this are drawn straight at the representation's size.
constexpr int64_t kScreenRepMaxOwnPixels = 0x1000000;
// The step by which a scale that overshoots is lowered (0.01).
constexpr Fixed kScreenRepScaleStep = 655;

class CPictReader : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CPictReader(CBaseTranslators* registry = nullptr);
    ~CPictReader() override;

    // The transfer of the picture data (tag kTypeTransferObject, no parameter); else CObject's.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    // ---- accesses and streams ----
    // One reference and one access. A file or transfer reader that let its source go at its
    // last access, or whose file is gone, throws instead.
    CPictReader* AcquireAccess();
    // One access less (the last disposes the reader), then one reference less.
    void ReleaseAccess();
    int16_t AccessCount() const { return accessCount; }
    // The kept stream at position 0, else a new one; null without a source.
    TStream* AcquireStream();
    // Keeps the stream for the next AcquireStream while the reader has accesses and keeps
    // none, else releases it.
    void ReleaseStream(TStream* stream);
    // A stream that takes the real one only when it is read.
    TStream* AcquireLazyStream(CPictContents* contents);
    const TFileSpec* SrcFileSpec() const { return srcFile; }
    const RItem& DataItem() const { return dataItem; }
    CObject* SourceObject() const { return sourceObject; }
    void SetForInformationOnly(bool on) { infoOnly = on; }
    bool ForInformationOnly() const { return infoOnly; }
    // A new copy of the picture's clip path for the caller, or null.
    TCubics* AcquireClipPath();
    // Gives the contents the picture's clip path, when it has one.
    void AddClipPathTo(CPictContents* contents);
    int16_t ClipState() const { return clipState; }
    uint16_t Notes() const { return notes; }
    void AddNotes(uint16_t bits) { notes |= bits; }
    void SetNotes(uint16_t bits) { notes = bits; }
    bool ImportFlag() const { return importFlag != 0; }
    // Marks the reader as the one of an import (another translator's, which hands it the
    // converted picture).
    void MarkImport() { importFlag = 1; }
    bool OwnFile() const { return ownFile != 0; }
    uint16_t Options() const { return options; }
    // The streams lazy streams took from this reader, in order, one reference each.
    const std::vector<TStream*>& HandedOutStreams() const { return handedOut; }
    void AddHandedOutStream(TStream* stream);

    // Posts the heading and the texts of the set bits 3 to 15 of `notes` to the current note
    // alert of a user thread; nothing elsewhere.
    static void PostNotes(int16_t stringList, uint16_t notes, const CStr* name);
    // Writes the picture's screening into PostScript output through the focus's text output:
    // the tone range when it is not the full one, then the screen's frequency and angle with
    // its spot function unless the focus separates without screening.
    static void SendPrintProps(IFocus* focus, const TPSPrintProps* props);

    // ---- the reader's operations ----
    // Binds the reader to the first source given; none throws kStatusPictBadRequest.
    virtual void Initialize(const RItem* data, const TFileSpec* file, CTransfer* transfer,
                            const RItem* extra, uint16_t flags, uint16_t options);
    // A new stream over the whole data at position 0, or null without a source.
    virtual TStream* CreateStream();
    virtual TStream* AcquireEmbeddedProfile() { return nullptr; }
    virtual void ImportRest(CPictContents*) {}
    virtual bool Draw(IFocus* focus, TDirectColor* background, const TRect& frame,
                      const TRect* crop, uint32_t drawFlags, CPictView* view,
                      CPictContents* contents);
    virtual uint32_t CreateTiffRep(RItem*, TScreenRepDescription*, const TRect*, CStr*,
                                   CItemContainer*, CPictContents*) {
        return 0;
    }
    // A JPEG or PNG screen representation drawn at the described size; answers its flavour.
    virtual uint32_t CreateScreenRep(RItem* out, TScreenRepDescription* description,
                                     const TRect* crop, CStr* name, CItemContainer* container,
                                     CPictContents* contents);
    virtual void GetInfo(CPictContents*, TPictInfoICBase*) {}
    virtual uint16_t GetInfoFlags() = 0;
    // The transfer learns its data were taken.
    virtual void ImportDone(CPictContents* contents);
    virtual uint32_t ScreenRepFlavourType() { return 0; }
    virtual bool CheckSkills(uint16_t, CPictContents*) { return false; }
    virtual void AdjustFocusClip(IFocus* focus, const TRect& frame, const TRect& crop,
                                 CPictContents* contents);
    // Where the whole picture lies when its `crop` part fills `frame`: the frame itself for an
    // uncropped picture or one without a size.
    static TRect UncroppedFrame(const TRect& frame, const TRect& crop, CPictContents* contents);
    virtual bool HasTransparency() { return false; }
    // Whether the reader is a bitmap reader (drawn at its own pixel size for representations).
    virtual bool IsBitmapReader() const { return false; }

    // ---- translation ----
    // The translate message's handler.
    int32_t Translate(TMessage* message, uint16_t flags, int16_t mode, TFileSpec* file,
                      CTransfer* transfer, TToken* target, uint32_t targetClass, TValue* result,
                      const TValue* parameter, TFileSpec* destFile, TStream* destStream);
    // The translate message as the registry sends it: its elements drawn and passed to
    // Translate.
    int32_t TranslateMessage(TMessage* message);
    // Registers a concrete reader class: its maker under its class tag with the translators
    // list as parameter, and the translate message's handler.
    static void RegisterReaderClass(TClass* cls, CObject* (*make)(uintptr_t registry));
    // Imports the picture into the target, a new component or a new document; answers the
    // component with one reference.
    CObject* DoTranslate(uint16_t flags, TFileSpec* file, TToken* target, uint32_t targetClass,
                         TValue* result, int16_t mode, CStr* name, TPoint* point,
                         TMessage* message);
    // The placement mode of an import mode: 25 → 5, 26 → 6, any other → 10.
    static int16_t PlacementMode(int16_t importMode);

    // The picture's own pixel size of a description: points times resolution over 72,
    // rounded; the points rounded without a resolution.
    static int32_t PixelsOf(Fixed points, Fixed resolution);
    // The scale of `from` pixels to `to`, lowered by 0.01 when it overshoots.
    static Fixed RepScale(int32_t to, int32_t from);

protected:
    virtual void Dispose();
    virtual TCubics* ReadClipPath() { return nullptr; }
    // The description (kind 0) of a picture measured as a frame: its flags, the frame's size and
    // the type, without resolution, pixel type or colour space. Other kinds are left alone.
    void DescribeFrame(TPictInfoICBase* info, const TRect& frame, uint32_t type);
    // The transfer's stream of the picture type, a sequential one copied into a temporary
    // stream so that the picture can be read again; null when the transfer has none.
    static TStream* TransferStream(CTransfer* transfer, uint32_t type, uint16_t flags);
    // The common import of every reader's translate handler.
    int32_t ImportGraphicsData(TMessage* message, uint16_t flags, int16_t mode, TFileSpec* file,
                               CTransfer* transfer, TToken* target, uint32_t targetClass,
                               TValue* result, TPoint* point);
    // A new picture component in the target's document taking the picture from this reader:
    // kept in a new document, else placed by the target's object; its cluster is deleted when
    // that fails.
    CObject* ImportIntoNewComponent(TToken* target, CObject* targetObject, uint32_t targetClass,
                                    TValue* result, int16_t mode, TMessage* message);
    // Writes the stored data of the target picture component into the file or stream.
    int32_t WriteOut(uint16_t flags, TToken* target, TFileSpec* destFile, TStream* destStream);
    // The file type of written-out data and the bytes written before them.
    virtual const char* WriteOutExtension() const { return nullptr; }

    uint8_t subclassByte = 0;

private:
    RItem dataItem;
    CObject* sourceObject = nullptr;
    TFileSpec* srcFile = nullptr;
    TStream* keptStream = nullptr;
    int16_t accessCount = 0;
    uint16_t notes = 0;
    uint8_t importFlag = 0;
    uint8_t ownFile = 0;
    RShape clipShape;
    int16_t clipState = kClipUnknown;
    uint8_t infoOnly = 0;
    std::vector<TStream*> handedOut;
    uint16_t options = 0;
    // Set when a file or transfer reader let its source go at its last access: it cannot
    // read again, and a new access is refused.
    uint8_t sourceLost = 0;
};

// The focus's output of a resource text with numeric parameters (a text, the parameters'
// value type, their count, then the values), and the module's list of PostScript texts.
constexpr uint32_t kFocusWriteText = 4;
constexpr int16_t kPictStrPostScript = 6504;

// Opens a view of the component (the open message with its token); a refusal is thrown, a
// component without views of its own is left to its document.
void OpenComponentView(CObject* component);

// The elements of a translate message that an import takes (flags, import mode, source file
// or transfer, target token and class), held while the import runs.
class VL_PICT_EXPORT TPictTranslateRequest {
public:
    // A message without flags throws kStatusPictBadRequest; none at all kStatusPictNoTarget.
    explicit TPictTranslateRequest(TMessage* message);
    ~TPictTranslateRequest();
    TPictTranslateRequest(const TPictTranslateRequest&) = delete;
    TPictTranslateRequest& operator=(const TPictTranslateRequest&) = delete;

    // Puts a result that has a type into the message.
    void Answer(TValue* result);

    uint16_t flags = 0;
    int16_t mode = 0;
    TFileSpec* file = nullptr;
    CTransfer* transfer = nullptr;
    TToken* target = nullptr;
    uint32_t targetClass = 0;

private:
    TMessage* message;
    TValue* held[6] = {};
};

// Holds one access to a reader that the caller acquired.
class VL_PICT_EXPORT TTempPictReader {
public:
    explicit TTempPictReader(CPictReader* reader = nullptr) : reader(reader) {}
    ~TTempPictReader();
    TTempPictReader(const TTempPictReader&) = delete;
    TTempPictReader& operator=(CPictReader* other);
    TTempPictReader& operator=(const TTempPictReader& other);
    CPictReader* Get() const { return reader; }
    CPictReader* operator->() const { return reader; }

private:
    CPictReader* reader;
};

// Holds a reader and one of its streams; no stream throws kStatusPictNoData.
class VL_PICT_EXPORT TTempPRStream {
public:
    explicit TTempPRStream(CPictReader* reader);
    ~TTempPRStream();
    TTempPRStream(const TTempPRStream&) = delete;
    TTempPRStream& operator=(const TTempPRStream&) = delete;
    TStream* Stream() const { return stream; }

private:
    CPictReader* reader;
    TStream* stream;
};
