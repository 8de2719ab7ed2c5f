/*
 * Turns a PICT from a file, a transfer or a stored item into a stream, measures it and draws it
 * scaled into a destination. CreateStream picks the source, and the measuring and drawing steps
 * borrow the stream through a TTempPRStream, which gives it back to the base reader. Frame runs
 * the analysis on first use and keeps the result until Dispose clears it for a reader without a
 * stored item. Draw takes its crop and scale from that frame.
 */
#include "extensions/Picture/readers/mac_pict_reader.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/transfer.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "core/streams/stream_kinds.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "extensions/Picture/component/pict_types.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/matrix.h"
#include "pictures/pict/pict_info_collector.h"
#include "transfer/files/file_spec.h"

TClass CMacPICTReader::sClass(kCMacPICTReaderClassTag, kCPictReaderClassTag, 0,
                              &CMacPICTReader::RegisterClass);

namespace {

// The analysis flags.
constexpr uint8_t kAnalysed = 0x01;
constexpr uint8_t kAnalysedPostScript = 0x04;
constexpr uint8_t kAnalysedText = 0x08;
// The information flags of a PICT, without and with the import flag.
constexpr uint16_t kPICTInfoFlags = 0x0101;
// The draw flag that refuses pictures with PostScript, and the note it leaves.
constexpr uint32_t kDrawNoPostScript = 0x01000000;
constexpr uint16_t kNotePostScriptSkipped = 0x0008;
// The margin the drawn bounds are grown by before they crop the frame.
constexpr Fixed kBoundsMargin = 5 << 16;
// A crop from here to beyond the end covers everything.
constexpr Fixed kCropAllFar = 0x7FFEFFFF;

CObject* MakeMacPICTReader(uintptr_t registry) {
    return new CMacPICTReader(reinterpret_cast<CBaseTranslators*>(registry));
}

} // namespace

void CMacPICTReader::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CMacPICTReader), nullptr);
    RegisterReaderClass(&sClass, &MakeMacPICTReader);
}

CMacPICTReader::CMacPICTReader(CBaseTranslators* registry) : CPictReader(registry) {}

CMacPICTReader::~CMacPICTReader() = default;

// A stored item stays with the reader, so its measurements stay valid and are kept. A file or
// transfer goes with the last access, so its measurements go too and the next source is measured
// afresh.
void CMacPICTReader::Dispose() {
    if (DataItem().IsEmpty()) {
        frame = TRect();
        analysis = 0;
    }
    CPictReader::Dispose();
}

TStream* CMacPICTReader::CreateStream() {
    TStream* stream = nullptr;
    if (auto* transfer = dynamic_cast<CTransfer*>(SourceObject())) {
        stream = TransferStream(transfer, kPictTypePICT, 1);
    } else if (DataItem().IsEmpty() && SrcFileSpec()) {
        TStream* file = const_cast<TFileSpec*>(SrcFileSpec())->Open(kPictReadPermission);
        if (!file) return nullptr;
        TempRef<TStream> held;
        held.Attach(file);
        const int32_t length = file->EoF();
        // A file shorter than the header would give the substream a negative length. A file of
        // 2000 bytes gives 1488 bytes of picture data, and one of exactly 512 an empty stream.
        if (length < kPICTFileHeaderBytes) ThrowError(kStatusBadPICTData);
        stream =
            new TSubStream(file, true, false, kPICTFileHeaderBytes, length - kPICTFileHeaderBytes);
        // The substream has taken over the file by now; until this point a throw lets held release
        // it.
        held.Forget();
        stream->SetBufferSize(kPictStreamBuffer);
    } else {
        stream = CPictReader::CreateStream();
        if (stream) stream->SetTextType(kPictTypePICT);
    }
    if (stream) stream->SetSex(true);
    return stream;
}

void CMacPICTReader::AnalyzePICT(bool crop) {
    // The analysis runs once, so the value of crop at the first call settles the frame until
    // Dispose clears it.
    if (analysis & kAnalysed) return;
    TPictureInfo info;
    {
        TTempPRStream data(this);
        data.Stream()->SetPos(0);
        TPICTInfoCollector().Collect(data.Stream(), &info);
        data.Stream()->SetPos(0);
    }
    frame = TRect(0, 0, info.width, info.height);
    if (crop && !IsEmptyPICTBounds(info.bounds)) {
        TRect bounds = info.bounds;
        // A negative inset grows the rectangle: bounds of 20 to 80 points become 15 to 85, and the
        // intersection below keeps them inside the measured frame.
        if (info.flags & (kPictureInfoText | kPictureInfoShapes)) bounds.Inset(-kBoundsMargin);
        frame &= bounds;
    }
    // Set only once collecting has succeeded, so a throw leaves the picture unanalysed and the
    // next call tries again.
    analysis = kAnalysed;
    if (info.flags & kPictureInfoPostScript) analysis |= kAnalysedPostScript;
    if (info.flags & kPictureInfoText) analysis |= kAnalysedText;
}

const TRect& CMacPICTReader::Frame() {
    AnalyzePICT(ImportFlag());
    return frame;
}

// Collects anew on each call and leaves frame and analysis alone, so asking does not settle the
// crop.
bool CMacPICTReader::HasPostscriptComments() {
    TPictureInfo info;
    TTempPRStream data(this);
    data.Stream()->SetPos(0);
    TPICTInfoCollector().Collect(data.Stream(), &info);
    data.Stream()->SetPos(0);
    return (info.flags & kPictureInfoPostScript) != 0;
}

int32_t CMacPICTReader::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag != kPropPICTFontNames) return CPictReader::GetProperty(tag, out, parameter, flag);
    if (!out) return 0;
    TPictureInfo info;
    info.options = kPictureInfoFontNames;
    TempRef<CStrList> names;
    try {
        TTempPRStream data(this);
        data.Stream()->SetPos(0);
        TPICTInfoCollector().Collect(data.Stream(), &info);
        data.Stream()->SetPos(0);
    } catch (...) {
        if (info.fontNames) info.fontNames->Release();
        throw;
    }
    names.Attach(info.fontNames);
    for (int32_t i = 1; names.Get() && i <= names->Count(); ++i) {
        CStr* name = names->GetAt(i, nullptr);
        if (!name) continue;
        TValue v;
        v.Set(name, kTypeCStr);
        name->Release();
        out->AddToList(&v, true, true);
    }
    return 0;
}

void CMacPICTReader::GetInfo(CPictContents*, TPictInfoICBase* info) {
    if (info && info->kind == kPictInfoDescription) DescribeFrame(info, Frame(), kPictTypePICT);
}

uint16_t CMacPICTReader::GetInfoFlags() {
    return ImportFlag() ? uint16_t(kPICTInfoFlags | kPictInfoImport) : kPICTInfoFlags;
}

bool CMacPICTReader::CheckSkills(uint16_t skill, CPictContents*) {
    // Compares the whole value and not single bits: 0x03, both skills at once, answers false.
    return skill == kPictSkillScreen || skill == kPictSkillRepresent;
}

uint32_t CMacPICTReader::ScreenRepFlavourType() {
    return kScreenRepPNG;
}

bool CMacPICTReader::Draw(IFocus* focus, TDirectColor* background, const TRect& destination,
                          const TRect* crop, uint32_t drawFlags, CPictView*, CPictContents*) {
    if (!focus) ThrowError(kStatusPictNoTarget);
    const TRect& whole = Frame();
    if ((drawFlags & kDrawNoPostScript) && HasPostscriptComments()) {
        AddNotes(kNotePostScriptSkipped);
        return false;
    }
    TRect source = whole;
    const bool coversAll = crop && crop->left < 1 && crop->top < 1 && crop->right > kCropAllFar &&
                           crop->bottom > kCropAllFar;
    if (ImportFlag() && crop && !coversAll) {
        // The crop counts from the frame's top left corner, which cropping to the bounds can have
        // moved away from 0, so it is shifted into picture coordinates first.
        source = *crop + TPoint(whole.left, whole.top);
        source &= whole;
    }
    const Fixed sw = source.right - source.left, sh = source.bottom - source.top;
    const Fixed sx = sw > 0 ? FxDiv(destination.right - destination.left, sw) : kFixedOne;
    const Fixed sy = sh > 0 ? FxDiv(destination.bottom - destination.top, sh) : kFixedOne;
    TTempPRStream data(this);
    data.Stream()->SetPos(0);
    focus->SaveState();
    try {
        // The clip is set before the matrix and so is in destination coordinates. It hides what
        // lies outside source, as the shape carries the whole picture.
        TRect clip = destination;
        focus->ClipShape(kClipIntersect, RShape(kShapeRect, &clip, kShapeCopy), 0);
        RShape shape;
        shape.SetMacPICT(data.Stream());
        if (background) shape.SetInk(RInk(*background).Record());
        // The inner state confines the matrix to this shape. Both states are restored on the
        // normal and the throwing path, or the caller's focus would keep the clip or the scale.
        focus->SaveState();
        try {
            TSMatrix m;
            m.a = sx;
            m.d = sy;
            // Puts the left edge of source on that of the destination. A source 200 wide starting
            // at 50, drawn 100 wide at 10, has scale 0.5 and offset 10 - 25 = -15, so 50 lands at
            // 25 - 15 = 10.
            m.tx = destination.left - FixMul(source.left, sx);
            m.ty = destination.top - FixMul(source.top, sy);
            m.UpdateComplexity();
            focus->ConcatMatrix(m);
            focus->DrawShape(shape);
        } catch (...) {
            focus->RestoreState();
            throw;
        }
        focus->RestoreState();
    } catch (...) {
        focus->RestoreState();
        throw;
    }
    focus->RestoreState();
    return true;
}
