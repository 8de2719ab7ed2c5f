/*
 * Measures a Windows metafile on first need and draws it by giving its data stream to the focus as
 * a metafile shape mapped onto the destination rectangle. The base class does the caching, the
 * drawing and the answers about the picture, while the two concrete classes supply the measuring
 * and the kind of shape. Code that needs the size goes through Frame(), whose result stays until
 * Dispose finds the data item empty. The old-metafile reader learns its kind from that same
 * measurement, so ShapeKind() depends on Frame() too.
 */
#include "extensions/Picture/readers/wmf_reader.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/transfer.h"
#include "core/streams/temp_stream.h"
#include "core/numeric/fixed_point.h"
#include "extensions/Picture/component/pict_types.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/focus/metafile_player.h"
#include "graphics/values/matrix.h"
#include "graphics/values/transform.h"
#include "pictures/wmf/wmf_size_parser.h"

TClass CWMFReader::sClass(kCWMFReaderClassTag, kCPictReaderClassTag, 0, &CWMFReader::RegisterClass);
TClass COldWMFReader::sClass(kCOldWMFReaderClassTag, kCWMFReaderClassTag, 0,
                             &COldWMFReader::RegisterClass);
TClass CEMFReader::sClass(kCEMFReaderClassTag, kCWMFReaderClassTag, 0, &CEMFReader::RegisterClass);

namespace {

// The information flags of a metafile: it takes the draw style's colour when colourised.
constexpr uint16_t kWMFInfoFlags = 0x0001;
// The shape attribute of a picture's metafile shape.
constexpr uint16_t kPictureMetaFileAttribute = 32;

CObject* MakeOldWMFReader(uintptr_t registry) {
    return new COldWMFReader(reinterpret_cast<CBaseTranslators*>(registry));
}

CObject* MakeEMFReader(uintptr_t registry) {
    return new CEMFReader(reinterpret_cast<CBaseTranslators*>(registry));
}

} // namespace

// The base has pure virtual methods and cannot be made, so unlike the two concrete readers it
// registers no maker function.
void CWMFReader::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CWMFReader), nullptr);
}

void COldWMFReader::RegisterClass() {
    // Never stored: no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(COldWMFReader), nullptr);
    RegisterReaderClass(&sClass, &MakeOldWMFReader);
}

void CEMFReader::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CEMFReader), nullptr);
    RegisterReaderClass(&sClass, &MakeEMFReader);
}

CWMFReader::CWMFReader(CBaseTranslators* registry, uint32_t pictureType)
    : CPictReader(registry), pictType(pictureType) {}

CWMFReader::~CWMFReader() = default;

COldWMFReader::COldWMFReader(CBaseTranslators* registry) : CWMFReader(registry, kPictTypeWMF) {}

CEMFReader::CEMFReader(CBaseTranslators* registry) : CWMFReader(registry, kPictTypeEMF) {}

void CWMFReader::Dispose() {
    // The measurement is dropped only when the data are gone; while the item holds bytes, the
    // cached frame still describes them.
    if (DataItem().IsEmpty()) {
        frame = TRect();
        measured = false;
    }
    CPictReader::Dispose();
}

TStream* CWMFReader::CreateStream() {
    auto* transfer = dynamic_cast<CTransfer*>(SourceObject());
    if (!transfer) {
        TStream* stream = CPictReader::CreateStream();
        if (stream) stream->SetTextType(pictType);
        return stream;
    }
    return TransferStream(transfer, pictType, 0);
}

const TRect& CWMFReader::Frame() {
    if (!measured) {
        TTempPRStream data(this);
        AnalyzeWMFInfo(data.Stream());
        data.Stream()->SetPos(0);
        // Set last: if the analysis throws, the frame stays unmeasured and the next call tries
        // again.
        measured = true;
    }
    return frame;
}

void COldWMFReader::AnalyzeWMFInfo(TStream* data) {
    placeable = TWMFSizeParser().GetSizeOfOldWMF(data, &frame);
}

int16_t COldWMFReader::ShapeKind() {
    // Called for its side effect, since placeable is set by the measurement; without it an
    // unmeasured placeable metafile would be taken for a plain one.
    Frame();
    return placeable ? kMetaFilePlaceable : kMetaFilePlain;
}

void CEMFReader::AnalyzeWMFInfo(TStream* data) {
    TWMFSizeParser().GetSizeOfEMF(data, &frame);
}

int16_t CEMFReader::ShapeKind() {
    return kMetaFileEnhanced;
}

void CWMFReader::GetInfo(CPictContents*, TPictInfoICBase* info) {
    if (info && info->kind == kPictInfoDescription) DescribeFrame(info, Frame(), pictType);
}

uint16_t CWMFReader::GetInfoFlags() {
    return ImportFlag() ? uint16_t(kWMFInfoFlags | kPictInfoImport) : kWMFInfoFlags;
}

bool CWMFReader::CheckSkills(uint16_t skill, CPictContents*) {
    return skill == kPictSkillScreen || skill == kPictSkillRepresent;
}

uint32_t CWMFReader::ScreenRepFlavourType() {
    return kScreenRepPNG;
}

bool CWMFReader::Draw(IFocus* focus, TDirectColor*, const TRect& destination, const TRect*,
                      uint32_t, CPictView*, CPictContents*) {
    if (!focus) ThrowError(kStatusPictNoTarget);
    // Frame and kind are settled before the drawing stream is opened, because measuring opens and
    // reads a stream of its own.
    const TRect source = Frame();
    const int16_t kind = ShapeKind();
    TTempPRStream data(this);
    const Fixed sw = source.right - source.left, sh = source.bottom - source.top;
    // A metafile without size is drawn at its own scale.
    const Fixed sx = sw > 0 ? FxDiv(destination.right - destination.left, sw) : kFixedOne;
    // The axes scale independently, so proportions may change: a frame 100 wide drawn into a width
    // of 250 gives sx = 2.5. The test for a positive size also keeps a zero out of the division.
    const Fixed sy = sh > 0 ? FxDiv(destination.bottom - destination.top, sh) : kFixedOne;
    // Saved before the try block, so the restore in the handler has a matching save.
    focus->SaveState();
    try {
        TRect clip = destination;
        focus->ClipShape(kClipIntersect, RShape(kShapeRect, &clip, kShapeCopy), 0);
        TMetaFileInfo info{MetaFileInfoWord(kind),
                           data.Stream()->UnknownInterface(),
                           {uint32_t(source.left), uint32_t(source.top), uint32_t(source.right),
                            uint32_t(source.bottom)}};
        RShape shape;
        shape.SetMetaFile(&info);
        shape.SetAttributes(kPictureMetaFileAttribute);
        // The frame's top-left corner on the destination's, scaled to fill it.
        TSMatrix m;
        m.a = sx;
        m.d = sy;
        // With source.left = 10, sx = 2.5 and destination.left = 50, tx is 50 - 25 = 25, and the
        // left edge lands on 10 * 2.5 + 25 = 50.
        m.tx = destination.left - FixMul(source.left, sx);
        m.ty = destination.top - FixMul(source.top, sy);
        m.UpdateComplexity();
        RTransform transform;
        transform.Init();
        transform.SetMapping(m);
        shape.SetTransform(transform.Record());
        focus->DrawShape(shape);
    } catch (...) {
        focus->RestoreState();
        throw;
    }
    focus->RestoreState();
    return true;
}
