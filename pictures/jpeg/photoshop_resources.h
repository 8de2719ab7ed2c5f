// The Photoshop image-resource service: reads the "8BIM" resource blocks that Photoshop writes
// into other picture formats (a JPEG APP13 segment, a TIFF tag) for the picture's resolution and
// its clipping path. A handler walks the resources of one block from where its stream stood when
// it was made; every search starts there again. All numbers in the block are big-endian.
#pragma once

#include "core/kernel/guid.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/interfaces.h"

#include <cstdint>

class TStream;
class TSubStream;
struct TCubics;

namespace Sorvex {

// {9DFABFB4-CCB6-496F-850B-F037B375FDD0}
inline constexpr TGUID IID_IPhotoShopResourceService = {
    0x9DFABFB4, 0xCCB6, 0x496F, {0x85, 0x0B, 0xF0, 0x37, 0xB3, 0x75, 0xFD, 0xD0}};
// {D00EF9D5-3004-4908-ADDD-0456908A10D1}
inline constexpr TGUID IID_IPhotoShopResourceHandler = {
    0xD00EF9D5, 0x3004, 0x4908, {0xAD, 0xDD, 0x04, 0x56, 0x90, 0x8A, 0x10, 0xD1}};
// {D8788E7D-D65A-4C4D-AB86-946193452BA8}
inline constexpr TGUID CLSID_XPhotoShopResourceService = {
    0xD8788E7D, 0xD65A, 0x4C4D, {0xAB, 0x86, 0x94, 0x61, 0x93, 0x45, 0x2B, 0xA8}};

// The resources this service reads.
constexpr uint16_t kPhShopResolutionID = 1005;
constexpr uint16_t kPhShopClipPathNameID = 2999;
constexpr uint32_t kPhShopSignature = 0x3842494D; // "8BIM"
// The bytes a resource header takes at least: signature, id, an empty name and its pad, size.
constexpr int32_t kPhShopSmallestHeader = 12;
// The bytes of one path record.
constexpr int32_t kPhShopPathRecordSize = 26;

// Path record selectors.
constexpr int16_t kPathClosedLength = 0;
constexpr int16_t kPathClosedLinked = 1;
constexpr int16_t kPathClosedUnlinked = 2;
constexpr int16_t kPathOpenLength = 3;
constexpr int16_t kPathOpenLinked = 4;
constexpr int16_t kPathOpenUnlinked = 5;
constexpr int16_t kPathFillRule = 6;
constexpr int16_t kPathClipboard = 7;
constexpr int16_t kPathInitialFill = 8;

class IPhotoShopResourceService : public IVLUnknown {
public:
    // A handler over the resources in `resources` answering `iid` (null for an interface it
    // does not offer).
    virtual IVLUnknown* CreateHandler(TStream* resources, const TGUID& iid) = 0;

protected:
    ~IPhotoShopResourceService() = default;
};

class IPhotoShopResourceHandler : public IVLUnknown {
public:
    // The clipping path in units of the image size (a block of the memory manager that the
    // caller frees), or null.
    virtual TCubics* AcquireClipPath() = 0;

protected:
    ~IPhotoShopResourceHandler() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IPhotoShopResourceService>) {
    return IID_IPhotoShopResourceService;
}
constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IPhotoShopResourceHandler>) {
    return IID_IPhotoShopResourceHandler;
}

// A resource header in the machine's byte order.
struct TPhShopResourceHeader {
    uint32_t signature = 0;
    uint16_t id = 0;
    uint8_t nameLength = 0;
    uint8_t name[255] = {};
    uint32_t dataSize = 0;
};

// Resource 1005 in the machine's byte order: resolutions in 16.16 pixels per unit, units 1 per
// inch and 2 per centimetre; the width and height units are carried, not interpreted.
struct TPhShopResolutionInfo {
    int32_t hRes = 0;
    int16_t hResUnit = 0;
    int16_t widthUnit = 0;
    int32_t vRes = 0;
    int16_t vResUnit = 0;
    int16_t heightUnit = 0;
};
// The bytes of resource 1005.
constexpr int32_t kPhShopResolutionSize = 16;

// One path record: its selector and the fields of its kind, numbers in the machine's order and
// coordinates as 16.16 fractions of the image size.
struct TPhShopPathRecord {
    int16_t selector = 0;
    int16_t count = 0;     // length records: knot count
    int16_t operation = 0; // length records
    int16_t word6 = 0;     // length records: bytes 6-7; initial fill rule record: the rule
    int32_t count2 = 0;    // length records: second knot count
    // Knots: preceding control, anchor, leaving control (vertical, horizontal each); the
    // clipboard record: its first four.
    int32_t coordinates[6] = {};
};

// Turns an 8.24 path coordinate into 16.16, rounding to the nearest (ties upward); outside
// −16.0 .. under 16.0 throws 0x8003B018.
int32_t PathToFixed(int32_t value);

// Reads the clipping path in `pathData` from its position to its end; null when it holds no
// contour of at least two knots.
TCubics* ReadClipPath(TStream* pathData);

// Builds the stream that a handler reads a forward-only stream through, so that it can go back
// within it. The file-transfer layer installs it; without one the stream is read as it is.
using TSequentialReaderMaker = TStream* (*)(TStream* source);
TSequentialReaderMaker SetPhShopSequentialReaderMaker(TSequentialReaderMaker maker);

class XPhShopImgRsrcHandler final : public XBase<TInterfaceList<IPhotoShopResourceHandler>> {
public:
    // Over the resources from the stream's position on; a null stream throws 0x80041018.
    explicit XPhShopImgRsrcHandler(TStream* resources);
    ~XPhShopImgRsrcHandler() override;

    TCubics* AcquireClipPath() override;

    // Reads a header at the stream's position; a signature other than "8BIM" throws 0x8003B018.
    static void ReadResourceHeader(TStream* stream, TPhShopResourceHeader* header);
    // A stream over the data of the first resource with this id (or Pascal name), or null.
    TSubStream* FindResourceByID(int16_t id);
    TSubStream* FindResourceByName(const unsigned char* pascalName);
    // Resource 1005 into `out`, or into a new block of the memory manager that the caller
    // frees when `out` is null; without the resource `out` is cleared and null answered.
    TPhShopResolutionInfo* ReadResolutionInfo(TPhShopResolutionInfo* out);

private:
    TSubStream* FindResource(int16_t id, const unsigned char* pascalName);

    TStream* stream = nullptr;
    int32_t startOffset = 0;
};

class XPhotoShopResourceService final : public XBase<TInterfaceList<IPhotoShopResourceService>> {
public:
    IVLUnknown* CreateHandler(TStream* resources, const TGUID& iid) override;
};

} // namespace Sorvex
