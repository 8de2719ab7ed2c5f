/*
 * Finds resources in a block of Photoshop image resources and turns two kinds of them into memory
 * structures: the resolution record and the clipping path, as cubic contours. The handler keeps
 * one stream and the position it started at; each search goes back there, walks header by header
 * and answers with a substream over the data found. The clipping path takes two searches, first
 * for the resource that holds its name and then for the one so named, whose records ReadClipPath
 * assembles. Numbers are stored high byte first.
 */
#include "pictures/jpeg/photoshop_resources.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/numeric/fixed_geometry.h"
#include "core/numeric/platform_wrappers.h"
#include "core/services/class_factory.h"
#include "core/streams/stream_kinds.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Sorvex {

namespace {

constinit TSequentialReaderMaker sSequentialReaderMaker = nullptr;

// Path coordinates: 8.24 fractions from −16.0 up to just under 16.0.
constexpr int32_t kPathSmallest = static_cast<int32_t>(0xF0000000);
constexpr int32_t kPathLargest = 0x0FFFFFFE;
// The offsets of a record's six coordinates, and of its length-record fields.
constexpr int kCoordinateOffsets[6] = {2, 6, 10, 14, 18, 22};
// Fill modes of a path: not decided yet, the path's inside, everything outside it.
constexpr int32_t kFillUndecided = -1;
constexpr int32_t kFillOutside = 1;

// The unit square, drawn as four straight cubic segments with control points at the thirds:
// appended when the path's fill starts with all pixels, so that even-odd filling selects what
// lies outside the path.
constexpr TPoint kUnitSquare[13] = {{0, 0},
                                    {0x5555, 0},
                                    {0xAAAB, 0},
                                    {0x10000, 0},
                                    {0x10000, 0x5555},
                                    {0x10000, 0xAAAB},
                                    {0x10000, 0x10000},
                                    {0xAAAB, 0x10000},
                                    {0x5555, 0x10000},
                                    {0, 0x10000},
                                    {0, 0xAAAB},
                                    {0, 0x5555},
                                    {0, 0}};

uint16_t Big16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t Big32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

int32_t Remaining(TStream* stream) {
    return stream->EoF() - stream->GetPos();
}

// Reads the next path record; false when the stream has no whole record left or a coordinate
// lies outside the path range.
bool ReadPathRecord(TStream* stream, TPhShopPathRecord* record) {
    uint8_t bytes[kPhShopPathRecordSize];
    // A failing read and a coordinate that PathToFixed refuses both end as false, so a damaged
    // record ends the subpath being read instead of throwing away the contours already built.
    try {
        if (stream->ReadMax(kPhShopPathRecordSize, bytes) != kPhShopPathRecordSize) return false;
        *record = TPhShopPathRecord{};
        record->selector = static_cast<int16_t>(Big16(bytes));
        switch (record->selector) {
        case kPathClosedLength:
        case kPathOpenLength:
            record->count = static_cast<int16_t>(Big16(bytes + 2));
            record->operation = static_cast<int16_t>(Big16(bytes + 4));
            record->word6 = static_cast<int16_t>(Big16(bytes + 6));
            record->count2 = static_cast<int32_t>(Big32(bytes + 8));
            break;
        case kPathClosedLinked:
        case kPathClosedUnlinked:
        case kPathOpenLinked:
        case kPathOpenUnlinked:
            for (int i = 0; i < 6; ++i)
                record->coordinates[i] =
                    PathToFixed(static_cast<int32_t>(Big32(bytes + kCoordinateOffsets[i])));
            break;
        case kPathClipboard:
            for (int i = 0; i < 4; ++i)
                record->coordinates[i] =
                    PathToFixed(static_cast<int32_t>(Big32(bytes + kCoordinateOffsets[i])));
            break;
        case kPathInitialFill:
            record->word6 = static_cast<int16_t>(Big16(bytes + 2));
            break;
        default:
            break;
        }
    } catch (CException* e) {
        e->Release();
        return false;
    }
    return true;
}

bool IsKnotOf(int16_t selector, bool closed) {
    return closed ? selector == kPathClosedLinked || selector == kPathClosedUnlinked
                  : selector == kPathOpenLinked || selector == kPathOpenUnlinked;
}

} // namespace

TSequentialReaderMaker SetPhShopSequentialReaderMaker(TSequentialReaderMaker maker) {
    const TSequentialReaderMaker previous = sSequentialReaderMaker;
    sSequentialReaderMaker = maker;
    return previous;
}

int32_t PathToFixed(int32_t value) {
    if (value < kPathSmallest || value > kPathLargest) ThrowError(kStatusBadParameter);
    // Drops 8 of the 24 fraction bits, rounding to nearest: 0x00800000 (0.5) becomes 0x8000, and
    // 192 becomes 320 >> 8 = 1. The range check before it keeps the addition from overflowing.
    return (value + 128) >> 8;
}

// Length records open a subpath and the knot records after them fill it; the result is one
// SiMalloc block holding the contour count and then, for each contour, its point count and points.
// The caller owns it. Null means that no subpath had two readable knots.
TCubics* ReadClipPath(TStream* pathData) {
    if (!pathData) ThrowError(kStatusMissing);
    // The contours as they are built: each its points (x from the horizontal coordinates, y
    // from the vertical ones).
    std::vector<std::vector<TPoint>> contours;
    int32_t fillMode = kFillUndecided;
    int32_t initialFill = 0;
    bool closed = false;
    // Set when a record read in search of a knot turned out to be something else; the outer loop
    // then handles `record` without reading, even if the stream is already at its end.
    bool pending = false;
    TPhShopPathRecord record;
    for (;;) {
        if (!pending && Remaining(pathData) <= 0) break;
        if (!pending && !ReadPathRecord(pathData, &record)) break;
        pending = false;
        if (record.selector == kPathInitialFill) {
            initialFill = record.word6;
            continue;
        }
        if (record.selector != kPathClosedLength && record.selector != kPathOpenLength) continue;
        closed = record.selector == kPathClosedLength;
        const int32_t knots = std::max<int32_t>(record.count, record.count2);
        if (knots == 1) {
            // One knot makes no segment, so it is read and dropped; a record that is not such a
            // knot goes back to the outer loop.
            TPhShopPathRecord next;
            if (ReadPathRecord(pathData, &next) && !IsKnotOf(next.selector, closed)) {
                record = next;
                pending = true;
            }
            continue;
        }
        if (knots < 2) continue;
        // The first subpath that claims two or more knots and has an operation from 0 to 3 decides
        // for the whole path, and later operations are not looked at. With any other operation the
        // question stays open, if need be until the initial fill settles it after the loop.
        if (fillMode == kFillUndecided) {
            switch (record.operation) {
            case 0:
                fillMode = initialFill;
                break;
            case 1:
                fillMode = 0;
                break;
            case 2:
            case 3:
                fillMode = kFillOutside;
                break;
            default:
                break;
            }
        }
        // The knot count comes from the file: no more knots can follow than whole records are
        // left, so the contour is sized by those.
        const int32_t room = std::max(Remaining(pathData), 0) / kPhShopPathRecordSize;
        const int32_t expected = std::min(knots, room);
        std::vector<TPoint> points;
        points.reserve(size_t(3) * expected + 1);
        TPoint firstControl{};
        int32_t read = 0;
        for (int32_t k = 0; k < knots; ++k) {
            TPhShopPathRecord knot;
            if (!ReadPathRecord(pathData, &knot)) break;
            if (!IsKnotOf(knot.selector, closed)) {
                record = knot;
                pending = true;
                break;
            }
            // The file stores the vertical coordinate of each pair first, so the odd index gives
            // x.
            const TPoint preceding{knot.coordinates[1], knot.coordinates[0]};
            const TPoint anchor{knot.coordinates[3], knot.coordinates[2]};
            const TPoint leaving{knot.coordinates[5], knot.coordinates[4]};
            // The first knot's preceding control point belongs to the segment that returns to that
            // knot, so it is held back until the end.
            if (k == 0)
                firstControl = preceding;
            else
                points.push_back(preceding);
            points.push_back(anchor);
            points.push_back(leaving);
            ++read;
        }
        if (read < 2) continue; // a subpath of fewer than two knots draws nothing
        // The control point of the segment that closes the path comes last.
        points.push_back(firstControl);
        if (closed) {
            // A closed contour repeats its first anchor, giving 3n + 1 points for n knots: 4 knots
            // make 13, as in kUnitSquare. An open one stays at 3n.
            points.push_back(points[0]);
            closed = false;
        }
        contours.push_back(std::move(points));
    }
    if (contours.empty()) return nullptr;
    if (fillMode == kFillUndecided) fillMode = initialFill;
    if (fillMode == kFillOutside)
        contours.emplace_back(std::begin(kUnitSquare), std::end(kUnitSquare));
    // Summed in 64 bits and checked before narrowing. ByteSizeOf also moves the write position
    // below, so it has to cover the 4-byte count and the points of each contour.
    uint64_t bytes = 4;
    for (const auto& c : contours)
        bytes += TPolygon::ByteSizeOf(static_cast<int32_t>(c.size()));
    if (bytes > uint64_t(INT32_MAX)) ThrowError(kStatusBadParameter);
    auto* block = static_cast<uint8_t*>(SiMalloc(static_cast<uint32_t>(bytes)));
    const auto contourCount = static_cast<int32_t>(contours.size());
    std::memcpy(block, &contourCount, 4);
    uint8_t* at = block + 4;
    for (const auto& c : contours) {
        const auto count = static_cast<int32_t>(c.size());
        std::memcpy(at, &count, 4);
        std::memcpy(at + 4, c.data(), c.size() * sizeof(TPoint));
        at += TPolygon::ByteSizeOf(count);
    }
    return reinterpret_cast<TCubics*>(block);
}

// The handler.

XPhShopImgRsrcHandler::XPhShopImgRsrcHandler(TStream* resources) {
    if (!resources) ThrowError(kStatusMissing);
    const uint16_t flags = resources->StreamFlags();
    // FindResource moves back to the start and back over its probe, so a sequential stream not
    // flagged closed goes through the reader maker when one is installed. The reference added
    // first is the one the maker takes over; if the maker throws, it is given back here.
    if ((flags & kStreamSequential) && !(flags & kStreamClosed) && sSequentialReaderMaker) {
        resources->AddRef();
        try {
            stream = sSequentialReaderMaker(resources); // takes over that reference
        } catch (...) {
            resources->Release();
            throw;
        }
    } else {
        resources->AddRef();
        stream = resources;
    }
    try {
        startOffset = stream->GetPos();
    } catch (...) {
        stream->Release();
        throw;
    }
}

XPhShopImgRsrcHandler::~XPhShopImgRsrcHandler() {
    // The stream is put back where the handler found it, as far as it allows; an exception must
    // not leave a destructor.
    try {
        stream->SetPos(startOffset);
    } catch (CException* e) {
        e->Release();
    }
    stream->Release();
}

void XPhShopImgRsrcHandler::ReadResourceHeader(TStream* s, TPhShopResourceHeader* header) {
    uint8_t fixed[7];
    s->Read(7, fixed);
    header->signature = Big32(fixed);
    // A wrong signature throws, so stray bytes where a header should start end a search with an
    // exception, not with null.
    if (header->signature != kPhShopSignature) ThrowError(kStatusBadParameter);
    header->id = Big16(fixed + 4);
    // A name of 4 bytes reads 4 | 1 = 5 and one of 5 reads 5, making 6 with the length byte in
    // both cases; an empty name still has one padding byte.
    header->nameLength = fixed[6];
    // The length byte and the name together take an even number of bytes.
    s->Read(header->nameLength | 1, header->name);
    uint8_t size[4];
    s->Read(4, size);
    header->dataSize = Big32(size);
}

TSubStream* XPhShopImgRsrcHandler::FindResource(int16_t id, const unsigned char* pascalName) {
    stream->SetPos(startOffset);
    for (;;) {
        if (Remaining(stream) < kPhShopSmallestHeader) return nullptr;
        // A stream that does not know its length (one read through a buffer) shows its end
        // only by giving fewer bytes.
        const int32_t headerStart = stream->GetPos();
        uint8_t probe[kPhShopSmallestHeader];
        if (stream->ReadMax(kPhShopSmallestHeader, probe) < kPhShopSmallestHeader) return nullptr;
        stream->SetPos(headerStart);
        TPhShopResourceHeader header;
        ReadResourceHeader(stream, &header);
        // With a name given, the id plays no part. Two empty names match without a comparison, and
        // a result of 1 from VHBlockCompare counts as equal.
        const bool match =
            pascalName ? header.nameLength == pascalName[0] &&
                             (header.nameLength == 0 ||
                              VHBlockCompare(header.name, pascalName + 1, header.nameLength) == 1)
                       : header.id == static_cast<uint16_t>(id);
        const int32_t at = stream->GetPos();
        if (match) {
            // A size past the end of the block is cut there.
            const int32_t length = static_cast<int32_t>(
                std::min<uint64_t>(header.dataSize, uint64_t(Remaining(stream))));
            stream->AddRef();
            try {
                return new TSubStream(stream, true, false, at, length);
            } catch (...) {
                stream->Release();
                throw;
            }
        }
        // Data is padded to an even size, so 5 bytes take 6. In 64 bits a size of 0xFFFFFFFF
        // rounds up to 0x100000000 instead of wrapping to 0.
        const uint64_t padded = (uint64_t(header.dataSize) + 1) & ~uint64_t(1);
        if (padded > uint64_t(Remaining(stream))) return nullptr; // the last resource
        stream->SetPos(static_cast<int32_t>(padded), 1);
    }
}

TSubStream* XPhShopImgRsrcHandler::FindResourceByID(int16_t id) {
    return FindResource(id, nullptr);
}

TSubStream* XPhShopImgRsrcHandler::FindResourceByName(const unsigned char* pascalName) {
    if (!pascalName) ThrowError(kStatusMissing);
    return FindResource(0, pascalName);
}

TPhShopResolutionInfo* XPhShopImgRsrcHandler::ReadResolutionInfo(TPhShopResolutionInfo* out) {
    // Without the resource, `out` is reset and the answer is null, so callers have to test the
    // result, not `out`.
    TSubStream* data = FindResourceByID(static_cast<int16_t>(kPhShopResolutionID));
    if (!data) {
        if (out) *out = TPhShopResolutionInfo{};
        return nullptr;
    }
    uint8_t bytes[kPhShopResolutionSize];
    try {
        // All bytes are read before anything is allocated or `out` is touched, so a failing read
        // leaves neither a lost block nor a half-filled record.
        data->Read(kPhShopResolutionSize, bytes);
    } catch (...) {
        data->Release();
        throw;
    }
    data->Release();
    // A null `out` is replaced by a block from SiMalloc, which the caller then owns.
    TPhShopResolutionInfo* info =
        out ? out : static_cast<TPhShopResolutionInfo*>(SiMalloc(sizeof(TPhShopResolutionInfo)));
    info->hRes = static_cast<int32_t>(Big32(bytes));
    info->hResUnit = static_cast<int16_t>(Big16(bytes + 4));
    info->widthUnit = static_cast<int16_t>(Big16(bytes + 6));
    info->vRes = static_cast<int32_t>(Big32(bytes + 8));
    info->vResUnit = static_cast<int16_t>(Big16(bytes + 12));
    info->heightUnit = static_cast<int16_t>(Big16(bytes + 14));
    return info;
}

TCubics* XPhShopImgRsrcHandler::AcquireClipPath() {
    TSubStream* nameData = FindResourceByID(static_cast<int16_t>(kPhShopClipPathNameID));
    if (!nameData) return nullptr;
    unsigned char name[256];
    try {
        name[0] = nameData->ReadByte();
        if (name[0] == 0) ThrowError(kStatusBadParameter);
        nameData->Read(name[0], name + 1);
    } catch (...) {
        nameData->Release();
        throw;
    }
    nameData->Release();
    TSubStream* path = FindResourceByName(name);
    // No name resource means no clipping path, answered with null; a name that leads nowhere is an
    // error. Null also comes back when the path has no usable contour.
    if (!path) ThrowError(kStatusMissing);
    TCubics* cubics = nullptr;
    try {
        cubics = ReadClipPath(path);
    } catch (...) {
        path->Release();
        throw;
    }
    path->Release();
    return cubics;
}

// The service.

IVLUnknown* XPhotoShopResourceService::CreateHandler(TStream* resources, const TGUID& iid) {
    // The new handler holds one reference of its own, dropped on both ways out; a caller that gets
    // an interface keeps the handler alive through that interface's reference.
    auto* handler = new XPhShopImgRsrcHandler(resources);
    IVLUnknown* answer = nullptr;
    try {
        answer = handler->AcquireInterface(iid);
    } catch (...) {
        handler->Release();
        throw;
    }
    handler->Release(); // gone when it does not offer iid
    return answer;
}

} // namespace Sorvex

namespace {

TSorvexClassFactoryCreater<Sorvex::XPhotoShopResourceService>
    sPhotoShopResourceServiceCreater(Sorvex::CLSID_XPhotoShopResourceService);

} // namespace
