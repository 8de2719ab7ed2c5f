/*
 * Binds a picture reader to its source, lends out streams over the data and supplies the clipping,
 * note and screening help that concrete readers share. Initialize chooses the source, after which
 * users bracket their work with AcquireAccess and ReleaseAccess, and the last release runs
 * Dispose. Whether dataItem is empty decides what Dispose lets go. In between, streams pass
 * through a single kept slot, and clipState remembers whether a clip path was found. The holder
 * classes at the end pair these calls so that they also balance when something throws.
 */
#include "extensions/Picture/readers/pict_reader.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/transfer.h"
#include "core/streams/temp_stream.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "core/numeric/integer_helpers.h"
#include "core/streams/item_stream.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/Picture/module_entry.h"
#include "extensions/Picture/readers/pict_in_stream.h"
#include "graphics/focus/focus_interfaces.h"
#include "runtime/alerts/note_alert.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "storage/documents/mivo_document.h"
#include "storage/sections/section_list.h"
#include "transfer/channels/transfer_channels.h"
#include "transfer/files/file_spec.h"

#include <algorithm>
#include <cstdint>

TClass CPictReader::sClass(kCPictReaderClassTag, kCTranslatorClassTag, 0,
                           &CPictReader::RegisterClass);

namespace {

// Notes: the heading is text 2, the notes texts 3 to 16; without a name the heading names
// text 71 of the program's list.
constexpr int32_t kNoteHeading = 2;
constexpr int kFirstNoteBit = 3;
constexpr int kLastNoteBit = 15;
constexpr int32_t kStrUnnamedDocument = 71;

} // namespace

void CPictReader::RegisterClass() {
    // Never stored: no fields.
    gClassList->RegisterClass(&sClass, 0, sizeof(CPictReader), nullptr);
}

CPictReader::CPictReader(CBaseTranslators* registry) : CTranslator(registry) {}

CPictReader::~CPictReader() {
    if (keptStream) keptStream->Release();
    // The item must not go on pointing at a reader that is gone; an item whose owner is another
    // object is left alone.
    if (!dataItem.IsEmpty() && dataItem.Owner() == this) dataItem.SetLoaderObject(nullptr);
    if (sourceObject) sourceObject->Release();
    delete srcFile;
    for (TStream* s : handedOut)
        s->Release();
    clipShape.Dispose();
}

// ---- accesses and streams ----

CPictReader* CPictReader::AcquireAccess() {
    // A file or transfer reader lets its source go with its last access: it has nothing to
    // read any more, and must not pretend otherwise.
    if (sourceLost) ThrowError(kStatusPictNoData);
    // Checked only for the first access; while others are open the file is not looked for again.
    if (srcFile && accessCount == 0 && !srcFile->Exists()) ThrowError(kFileSpecNotFound);
    AddRef();
    ++accessCount;
    return this;
}

// The reference goes last on both paths, since Release can destroy the object, and it goes even
// when Dispose throws. Setting the count to 0 keeps a surplus call from leaving it negative.
void CPictReader::ReleaseAccess() {
    --accessCount;
    if (accessCount < 1) {
        accessCount = 0;
        try {
            Dispose();
        } catch (...) {
            Release();
            throw;
        }
    }
    Release();
}

void CPictReader::Dispose() {
    if (keptStream) {
        TStream* s = keptStream;
        keptStream = nullptr;
        s->Release();
    }
    // A stored item stays bound and can be read again. A file or transfer is let go here, and
    // sourceLost then makes AcquireAccess throw until Initialize binds a new source. A reader that
    // had no source is not marked.
    if (dataItem.IsEmpty()) {
        const bool hadSource = sourceObject || srcFile;
        if (sourceObject) {
            CObject* o = sourceObject;
            sourceObject = nullptr;
            o->Release();
        }
        delete srcFile;
        srcFile = nullptr;
        notes = 0;
        importFlag = 0;
        ownFile = 0;
        subclassByte = 0;
        if (hadSource) sourceLost = 1;
    }
    clipShape.Dispose();
    clipState = kClipUnknown;
}

// The kept stream's reference passes to the caller and the slot empties, so a second caller in the
// meantime gets a new stream from CreateStream.
TStream* CPictReader::AcquireStream() {
    if (infoOnly) ThrowError(kStatusPictNoData);
    if (keptStream) {
        TStream* s = keptStream;
        keptStream = nullptr;
        s->SetPos(0);
        return s;
    }
    return CreateStream();
}

// Takes over the caller's reference. With two streams out, the first one back is kept and the
// second released; without an open access nothing is kept.
void CPictReader::ReleaseStream(TStream* stream) {
    if (!stream) return;
    if (!keptStream && accessCount >= 1) {
        keptStream = stream;
        return;
    }
    stream->Release();
}

TStream* CPictReader::AcquireLazyStream(CPictContents* contents) {
    if (infoOnly) ThrowError(kStatusPictNoData);
    return new TPictInStream(this, contents, kPictStreamBuffer);
}

// The list's reference outlasts Dispose and is dropped in the destructor.
void CPictReader::AddHandedOutStream(TStream* stream) {
    stream->AddRef();
    handedOut.push_back(stream);
}

// Looks for the path once and remembers the outcome, also when there is none, until Dispose sets
// the state back to unknown. The caller owns the copy and must pass it to Free.
TCubics* CPictReader::AcquireClipPath() {
    if (clipState == kClipUnknown) {
        TCubics* path = ReadClipPath();
        if (!path) {
            clipState = kClipNone;
            return nullptr;
        }
        clipShape.SetCubics(path, kShapeCopy);
        Free(path);
        clipState = kClipShape;
    }
    // AdjustFocusClip may have filled clipShape from the contents, so its type is checked before
    // it is read as cubics.
    if (clipState != kClipShape || clipShape.Type() != kShapeCubics) return nullptr;
    TCubics* copy = nullptr;
    clipShape.GetCubics(&copy);
    return copy;
}

void CPictReader::AddClipPathTo(CPictContents* contents) {
    if (!contents) return;
    TCubics* path = AcquireClipPath();
    if (!path) return;
    try {
        contents->AddClipPath(path, true);
    } catch (...) {
        Free(path);
        throw;
    }
    Free(path);
}

// ---- the reader's operations ----

void CPictReader::Initialize(const RItem* data, const TFileSpec* file, CTransfer* transfer,
                             const RItem*, uint16_t flags, uint16_t optionWord) {
    if (infoOnly) ThrowError(kStatusPictNoData);
    if (data && !data->IsEmpty()) {
        dataItem = *data;
        dataItem.SetLoaderObject(this);
    } else if (file) {
        delete srcFile;
        srcFile = new TFileSpec(*file);
        ownFile = 1;
    } else if (transfer) {
        // The new reference is taken before the old one goes, so binding the same transfer again
        // cannot drop its last reference.
        transfer->AddRef();
        if (sourceObject) sourceObject->Release();
        sourceObject = transfer;
    } else {
        ThrowError(kStatusPictBadRequest);
    }
    sourceLost = 0;
    options = optionWord;
    importFlag = (flags & kPictInitImport) ? 1 : 0;
}

// A transfer has no branch here and gives null; a reader that takes transfers handles them in its
// override, as CMacPICTReader does.
TStream* CPictReader::CreateStream() {
    if (!dataItem.IsEmpty()) {
        auto* s = new TItemStream(&dataItem);
        s->SetBufferSize(kPictStreamBuffer);
        s->PreferFileAccess();
        return s;
    }
    if (srcFile) {
        TStream* s = srcFile->Open(kPictReadPermission);
        if (s) s->SetBufferSize(kPictStreamBuffer);
        return s;
    }
    return nullptr;
}

void CPictReader::DescribeFrame(TPictInfoICBase* info, const TRect& frame, uint32_t type) {
    if (!info || info->kind != kPictInfoDescription) return;
    auto* d = static_cast<TPictDescription*>(info);
    d->flags = GetInfoFlags();
    d->width = frame.right - frame.left;
    d->height = frame.bottom - frame.top;
    d->resolution = TPoint(0, 0);
    d->readerWord = 0;
    d->colorSpace = 0;
    d->type = type;
}

TStream* CPictReader::TransferStream(CTransfer* transfer, uint32_t type, uint16_t flags) {
    CObject* object = transfer->GetStream(type, flags);
    if (object && !object->IsA(kTStreamClassTag)) {
        object->Release();
        return nullptr;
    }
    auto* stream = static_cast<TStream*>(object);
    // Only a stream that is sequential and not closed needs the copy; null and other streams go
    // back as they came.
    if (!stream ||
        (stream->StreamFlags() & (kStreamSequential | kStreamClosed)) != kStreamSequential)
        return stream;
    TempRef<TStream> sequential;
    sequential.Attach(stream);
    TempRef<TTempStream> copy;
    copy.Attach(new TTempStream());
    sequential->Copy(kStreamNoLimit, copy.Get());
    copy->SetPos(0);
    copy->SetTextType(type);
    return copy.Forget();
}

bool CPictReader::Draw(IFocus*, TDirectColor*, const TRect&, const TRect*, uint32_t, CPictView*,
                       CPictContents*) {
    return false;
}

int32_t CPictReader::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (tag != kTypeTransferObject || parameter)
        return CObject::GetProperty(tag, out, parameter, flag);
    if (!out) return 0;
    CObject* transfer = sourceObject;
    if (transfer) {
        transfer->AddRef();
    } else {
        // A reader of an item or file has no transfer object, so one is built around a stream of
        // the data. If that fails, the stream goes back to the reader for reuse.
        TStream* s = AcquireStream();
        if (!s) return kStatusPictNoData;
        try {
            transfer = new CStreamTransfer(nullptr, s);
        } catch (...) {
            ReleaseStream(s);
            throw;
        }
        // The transfer holds its own reference to the stream.
        s->Release();
    }
    out->Set(transfer, kTypeTransferObject);
    transfer->Release();
    return 0;
}

void CPictReader::ImportDone(CPictContents* contents) {
    if (sourceObject) {
        TValue taken(kTypeBoolean, uintptr_t(1));
        sourceObject->SetProperty(kPropTransferTaken, &taken, nullptr);
        return;
    }
    // A picture linked to the file it was read from notes the file's date in its link.
    if (!srcFile || !contents || !(contents->PictInfo().contentFlags & kPictContentLinked)) return;
    auto* document = dynamic_cast<CMivoDocument*>(contents->Document());
    if (CSectionList* sections = document ? document->SectionList() : nullptr)
        sections->UpdateModDate(contents->SectionIndex());
}

// Scales the whole picture by the factor that makes the crop fill the frame. With a frame of 0 to
// 100, a crop of 50 to 150 and a picture 200 wide, the left edge is 0 - 100 * 50 / 100 = -50 and
// the right edge -50 + 100 * 200 / 100 = 150.
TRect CPictReader::UncroppedFrame(const TRect& frame, const TRect& crop, CPictContents* contents) {
    const bool cropped = crop.left > 0 || crop.top > 0 || crop.right < kPictNotCropped.right ||
                         crop.bottom < kPictNotCropped.bottom;
    if (!cropped || crop.right <= crop.left || crop.bottom <= crop.top) return frame;
    TPoint size;
    if (contents) contents->GetPictureSize(false, &size);
    if (size.x <= 0 || size.y <= 0) return frame;
    // In 64 bits: a narrow crop of a large picture lays the whole picture far beyond what a
    // frame's coordinates can hold, and such a picture is then drawn in its frame uncropped.
    const int64_t cw = int64_t(crop.right) - crop.left;
    const int64_t ch = int64_t(crop.bottom) - crop.top;
    const int64_t w = int64_t(frame.right) - frame.left;
    const int64_t h = int64_t(frame.bottom) - frame.top;
    const auto scaled = [](int64_t a, int64_t b, int64_t c) {
        const int64_t n = a * b; // each below 2^32: no overflow
        // Half the divisor is added away from zero because integer division drops the fraction: -7
        // over 2 gives (-7 - 1) / 2 = -4. The crop check above has made sure that c is positive.
        return (n < 0 ? n - c / 2 : n + c / 2) / c;
    };
    const int64_t x = frame.left - scaled(w, crop.left, cw);
    const int64_t y = frame.top - scaled(h, crop.top, ch);
    const int64_t right = x + scaled(w, size.x, cw);
    const int64_t bottom = y + scaled(h, size.y, ch);
    for (const int64_t edge : {x, y, right, bottom})
        if (edge < INT32_MIN || edge > INT32_MAX) return frame;
    return TRect(Fixed(x), Fixed(y), Fixed(right), Fixed(bottom));
}

void CPictReader::AdjustFocusClip(IFocus* focus, const TRect& frame, const TRect& crop,
                                  CPictContents* contents) {
    // The picture's own clip path counts, and only while the picture uses it.
    if (clipState == kClipUnknown && contents && contents->UsesClipPath()) {
        clipShape = contents->ClipPathShape();
        clipState = clipShape.Record() ? kClipShape : kClipNone;
    }
    if (clipState != kClipShape || !focus) return;
    const TRect whole = UncroppedFrame(frame, crop, contents);
    const Fixed x = whole.left;
    const Fixed y = whole.top;
    const Fixed w = whole.right - whole.left;
    const Fixed h = whole.bottom - whole.top;
    // The path is in units of the whole picture: a copy placed in the frame clips the focus.
    TCubics* placed = nullptr;
    clipShape.GetCubics(&placed);
    if (!placed) return;
    TPolygon* contour = nullptr;
    for (int32_t i = 0; i < placed->contourCount; ++i) {
        contour = placed->NextContour(contour);
        for (int32_t j = 0; j < contour->count; ++j) {
            TPoint& p = contour->points[j];
            // Path coordinates are fractions of the picture, with 0x10000 for its full side:
            // 0x8000 in a picture 200 wide that starts at 10 lands at 110.
            p = TPoint(x + MulDivRound(p.x, w, 0x10000), y + MulDivRound(p.y, h, 0x10000));
        }
    }
    RShape shape;
    // The shape owns the path from here, so it is not passed to Free as in AddClipPathTo.
    shape.SetCubics(placed, kShapeTakeOver);
    focus->ClipShape(kClipIntersect, shape, 0);
}

// ---- notes ----

void CPictReader::PostNotes(int16_t stringList, uint16_t noteBits, const CStr* name) {
    if (!gLoom || !CUIThread::Current()) return;
    TNoteAlert* alert = gLoom->AcquireCurrentNoteAlert();
    if (!alert) return;
    CDomain* domain = PictModuleDomain();
    TempRef<CStr> heading(ResGetString(stringList, kNoteHeading, nullptr, domain));
    TempRef<CStr> unnamed;
    if (!name) unnamed.Attach(ResGetString(kStrListProgram, kStrUnnamedDocument, nullptr, nullptr));
    if (heading.Get()) heading->ReplaceParam(name ? name : unnamed.Get(), 0);
    alert->PostNote(heading.Get(), 0, 0);
    int8_t level = 0;
    // The bit number is also the index of its text, and bits 0 to 2 are passed over. For 0x0028
    // the alert gets text 3 at level 0, then text 5 at level 1.
    for (int bit = kFirstNoteBit; bit <= kLastNoteBit; ++bit) {
        if (!(noteBits & (1u << bit))) continue;
        TempRef<CStr> text(ResGetString(stringList, bit, nullptr, domain));
        alert->PostNote(text.Get(), 0, level);
        level = 1;
    }
}

// ---- screening ----

namespace {

constexpr int32_t kToneFull = 10000;
constexpr int32_t kStrToneRange = 30;
constexpr int32_t kStrSpotRound = 31;
constexpr int32_t kStrSpotLine = 32;
constexpr int32_t kStrScreenEnd = 33;
constexpr int8_t kSpotLine = 2;
constexpr int8_t kSpotRound = 3;
constexpr uint32_t kFocusNoScreening = 0x4000;
// Angles up to this many degrees (16.16) are rounded to hundredths without overflow.
constexpr int64_t kAngleRoundLimit = 21474835;

// A 16.16 fraction of ten-thousandths, rounded.
Fixed ToneFraction(int32_t tenThousandths) {
    return Fixed((int64_t(tenThousandths) * 0x10000 + kToneFull / 2) / kToneFull);
}

void WriteText(IFocus* focus, int32_t index, int32_t count, Fixed a = 0, Fixed b = 0) {
    TempRef<CStr> text(ResGetString(kPictStrPostScript, index, nullptr, PictModuleDomain()));
    if (!text.Get()) return;
    focus->Escape(kFocusWriteText, text.Get(), kTypeFixed, count, a, b);
}

} // namespace

void CPictReader::SendPrintProps(IFocus* focus, const TPSPrintProps* props) {
    if (!focus || !props) return;
    // Tones of 1000 to 9000 send a range of 0.8 and an offset of 0.1. This comes before the
    // screening check, so a focus without screening still gets the tone range.
    if (props->lower != 0 || props->upper != kToneFull) {
        const Fixed range = ToneFraction(props->upper - props->lower);
        const Fixed offset = ToneFraction(kToneFull - props->upper);
        WriteText(focus, kStrToneRange, 2, range, offset);
    }
    if (focus->GetFlags() & kFocusNoScreening) return;
    int32_t text = 0;
    if (props->shape == kSpotLine)
        text = kStrSpotLine;
    else if (props->shape == kSpotRound)
        text = kStrSpotRound;
    else
        return;
    // The screen angle is a 16.16 fraction of a turn: 0x2000, an eighth, becomes 45 degrees.
    // Angles above the limit skip the rounding and are sent as computed.
    int64_t degrees = int64_t(props->screen) * 360;
    if (degrees <= kAngleRoundLimit) {
        // To hundredths of a degree, halves away from zero.
        const int64_t magnitude = degrees < 0 ? -degrees : degrees;
        // A screen angle of 10923 gives 3932280, just over 60 degrees; that becomes 6000
        // hundredths and then 3932160, which is exactly 60. Rounding the magnitude and putting the
        // sign back treats negative angles alike.
        const int64_t hundredths = (magnitude * 100 + 0x8000) >> 16;
        const int64_t rounded = (hundredths * 0x10000 + 50) / 100;
        degrees = degrees < 0 ? -rounded : rounded;
    }
    WriteText(focus, text, 2, props->frequency, Fixed(degrees));
    WriteText(focus, kStrScreenEnd, 0);
}

// ---- holders ----

TTempPictReader::~TTempPictReader() {
    if (reader) reader->ReleaseAccess();
}

// Takes over an access that the caller has already acquired and adds none. The old access ends
// last, when the new reader is already in place, so a throw from its disposal leaves the holder
// consistent.
TTempPictReader& TTempPictReader::operator=(CPictReader* other) {
    CPictReader* old = reader;
    reader = other;
    if (old) old->ReleaseAccess();
    return *this;
}

// Acquires its own access before ending the old one. A refusal leaves this holder unchanged, and
// when both hold the same reader its count does not touch zero in between.
TTempPictReader& TTempPictReader::operator=(const TTempPictReader& other) {
    if (&other == this) return *this;
    CPictReader* taken = other.reader ? other.reader->AcquireAccess() : nullptr;
    CPictReader* old = reader;
    reader = taken;
    if (old) old->ReleaseAccess();
    return *this;
}

TTempPRStream::TTempPRStream(CPictReader* r) : reader(r), stream(nullptr) {
    if (!reader) ThrowError(kStatusPictNoData);
    reader->AddRef();
    try {
        stream = reader->AcquireStream();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the reference is given back by
        // hand here and below.
        reader->Release();
        throw;
    }
    if (!stream) {
        reader->Release();
        ThrowError(kStatusPictNoData);
    }
}

TTempPRStream::~TTempPRStream() {
    // The stream goes back first, as dropping the reference can destroy the reader.
    reader->ReleaseStream(stream);
    reader->Release();
}
