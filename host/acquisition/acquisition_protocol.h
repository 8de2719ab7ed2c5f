// The records and codes through which the program talks to an image-acquisition source manager
// and its sources (scanners, cameras): the published acquisition protocol's triplets (data
// group, data argument type, message), return and condition codes, capability containers and
// transfer records, laid out as the protocol lays them out (two-byte packing).
#pragma once

#include <cstdint>

namespace acquisition {

#pragma pack(push, 2)

// A 34-byte text: at most 33 characters and a terminating zero.
constexpr int kStr32Bytes = 34;

// The value is Whole + Frac / 65536, so 72.5 is Whole 72 with Frac 32768, and -0.5 is Whole -1
// with Frac 32768.
struct TW_FIX32 {
    int16_t Whole;
    uint16_t Frac;
};

struct TW_VERSION {
    uint16_t MajorNum;
    uint16_t MinorNum;
    uint16_t Language;
    uint16_t Country;
    char Info[kStr32Bytes];
};

// Id routes each source call: the SANE-backed manager answers TWCC_BADDEST unless the
// destination's Id matches the open source's. Opening goes by ProductName instead, and an empty
// name takes the first device listed.
struct TW_IDENTITY {
    uint32_t Id;
    TW_VERSION Version;
    uint16_t ProtocolMajor;
    uint16_t ProtocolMinor;
    uint32_t SupportedGroups;
    char Manufacturer[kStr32Bytes];
    char ProductFamily[kStr32Bytes];
    char ProductName[kStr32Bytes];
};

struct TW_USERINTERFACE {
    uint16_t ShowUI;
    uint16_t ModalUI;
    void* hParent;
};

// TWMessage is rewritten by each processed event, with MSG_NULL when nothing waits; MSG_XFERREADY
// is handed out once per enabling.
struct TW_EVENT {
    void* pEvent;
    uint16_t TWMessage;
};

// Must be read straight after the failing call: reading the status clears the condition, and so
// does the next call of another kind.
struct TW_STATUS {
    uint16_t ConditionCode;
    uint16_t Reserved;
};

// A get stores a newly allocated block in hContainer, which the caller then frees with FreeBlock.
// A set only reads the container, whose size is taken from the header before it, so the block must
// come from AllocateBlock.
struct TW_CAPABILITY {
    uint16_t Cap;
    uint16_t ConType;
    void* hContainer;
};

// Item is always 32 bits wide and has to be narrowed by ItemType: a transfer count of -1 travels
// as 0x0000FFFF and is -1 again only as an int16_t.
struct TW_ONEVALUE {
    uint16_t ItemType;
    uint32_t Item;
};

// ItemList runs on past its declared byte, so a container's size is the offset of ItemList plus
// the items: three 16-bit items take 14 + 6 = 20 bytes. CurrentIndex is a position in the list,
// not a value.
struct TW_ENUMERATION {
    uint16_t ItemType;
    uint32_t NumItems;
    uint32_t CurrentIndex;
    uint32_t DefaultIndex;
    uint8_t ItemList[1];
};

struct TW_ARRAY {
    uint16_t ItemType;
    uint32_t NumItems;
    uint8_t ItemList[1];
};

struct TW_RANGE {
    uint16_t ItemType;
    uint32_t MinValue;
    uint32_t MaxValue;
    uint32_t StepSize;
    uint32_t DefaultValue;
    uint32_t CurrentValue;
};

struct TW_IMAGEINFO {
    TW_FIX32 XResolution;
    TW_FIX32 YResolution;
    int32_t ImageWidth;
    // -1 when the device does not know the height beforehand; a native transfer is then refused,
    // while strips still work.
    int32_t ImageLength;
    int16_t SamplesPerPixel;
    int16_t BitsPerSample[8];
    int16_t BitsPerPixel;
    uint16_t Planar;
    int16_t PixelType;
    uint16_t Compression;
};

// Sizes are whole rows: with rows of 2550 bytes, Preferred is 25 rows, 63750 bytes, out of 65536.
// A row longer than the limit is itself the size.
struct TW_SETUPMEMXFER {
    uint32_t MinBufSize;
    uint32_t MaxBufSize;
    uint32_t Preferred;
};

struct TW_MEMORY {
    uint32_t Flags;
    uint32_t Length;
    void* TheMem;
};

// Rows counts complete rows and YOffset the rows handed over before them. The strip answered with
// TWRC_XFERDONE may still carry rows, so it is used like the others.
struct TW_IMAGEMEMXFER {
    uint16_t Compression;
    uint32_t BytesPerRow;
    uint32_t Columns;
    uint32_t Rows;
    uint32_t XOffset;
    uint32_t YOffset;
    uint32_t BytesWritten;
    TW_MEMORY Memory;
};

struct TW_PENDINGXFERS {
    // 0xFFFF means more images may follow, their number unknown; otherwise it is what remains of
    // the requested count, 3 after two images of five.
    uint16_t Count;
    uint32_t Reserved;
};

struct TW_SETUPFILEXFER {
    char FileName[256];
    uint16_t Format;
    int16_t VRefNum;
};

struct TW_ELEMENT8 {
    uint8_t Index;
    uint8_t Channel1;
    uint8_t Channel2;
    uint8_t Channel3;
};

struct TW_PALETTE8 {
    uint16_t NumColors;
    uint16_t PaletteType;
    TW_ELEMENT8 Colors[256];
};

#pragma pack(pop)

static_assert(sizeof(TW_IDENTITY) == 156);
static_assert(sizeof(TW_PALETTE8) == 1028);
// Default alignment would move Item to offset 4 and make this 8 bytes.
static_assert(sizeof(TW_ONEVALUE) == 6);

// The manager's entry: origin, destination (null for the manager itself), data group, data
// argument type, message and the data; answers a return code.
using TAcquisitionEntry = uint16_t (*)(TW_IDENTITY* origin, TW_IDENTITY* destination,
                                       uint32_t group, uint16_t argument, uint16_t message,
                                       void* data);

// Data groups.
constexpr uint32_t DG_CONTROL = 0x0001;
constexpr uint32_t DG_IMAGE = 0x0002;

// Data argument types.
constexpr uint16_t DAT_CAPABILITY = 0x0001;
constexpr uint16_t DAT_EVENT = 0x0002;
constexpr uint16_t DAT_IDENTITY = 0x0003;
constexpr uint16_t DAT_PARENT = 0x0004;
constexpr uint16_t DAT_PENDINGXFERS = 0x0005;
constexpr uint16_t DAT_SETUPMEMXFER = 0x0006;
constexpr uint16_t DAT_SETUPFILEXFER = 0x0007;
constexpr uint16_t DAT_STATUS = 0x0008;
constexpr uint16_t DAT_USERINTERFACE = 0x0009;
constexpr uint16_t DAT_IMAGEINFO = 0x0101;
constexpr uint16_t DAT_IMAGEMEMXFER = 0x0103;
constexpr uint16_t DAT_IMAGENATIVEXFER = 0x0104;
constexpr uint16_t DAT_IMAGEFILEXFER = 0x0105;
constexpr uint16_t DAT_PALETTE8 = 0x010A;

// Messages.
constexpr uint16_t MSG_NULL = 0x0000;
constexpr uint16_t MSG_GET = 0x0001;
constexpr uint16_t MSG_GETCURRENT = 0x0002;
// For identities, this lists devices only if the session has no listing yet, whereas MSG_GETFIRST
// always lists anew.
constexpr uint16_t MSG_GETDEFAULT = 0x0003;
constexpr uint16_t MSG_GETFIRST = 0x0004;
constexpr uint16_t MSG_GETNEXT = 0x0005;
constexpr uint16_t MSG_SET = 0x0006;
constexpr uint16_t MSG_RESET = 0x0007;
constexpr uint16_t MSG_XFERREADY = 0x0101;
constexpr uint16_t MSG_CLOSEDSREQ = 0x0102;
constexpr uint16_t MSG_OPENDSM = 0x0301;
constexpr uint16_t MSG_CLOSEDSM = 0x0302;
constexpr uint16_t MSG_OPENDS = 0x0401;
constexpr uint16_t MSG_CLOSEDS = 0x0402;
constexpr uint16_t MSG_DISABLEDS = 0x0501;
// Capabilities are set before this: a set while the source is enabled fails with TWCC_SEQERROR.
constexpr uint16_t MSG_ENABLEDS = 0x0502;
constexpr uint16_t MSG_PROCESSEVENT = 0x0601;
constexpr uint16_t MSG_ENDXFER = 0x0701;

// Return codes.
constexpr uint16_t TWRC_SUCCESS = 0;
// With condition TWCC_SUCCESS this is no fault: the feeder ran out of sheets and the batch is
// over.
constexpr uint16_t TWRC_FAILURE = 1;
constexpr uint16_t TWRC_CHECKSTATUS = 2;
constexpr uint16_t TWRC_CANCEL = 3;
constexpr uint16_t TWRC_DSEVENT = 4;
constexpr uint16_t TWRC_NOTDSEVENT = 5;
constexpr uint16_t TWRC_XFERDONE = 6;
constexpr uint16_t TWRC_ENDOFLIST = 7;

// Condition codes.
constexpr uint16_t TWCC_SUCCESS = 0;
constexpr uint16_t TWCC_BUMMER = 1;
constexpr uint16_t TWCC_LOWMEMORY = 2;
constexpr uint16_t TWCC_NODS = 3;
constexpr uint16_t TWCC_MAXCONNECTIONS = 4;
constexpr uint16_t TWCC_OPERATIONERROR = 5;
constexpr uint16_t TWCC_BADCAP = 6;
constexpr uint16_t TWCC_BADPROTOCOL = 9;
constexpr uint16_t TWCC_BADVALUE = 10;
constexpr uint16_t TWCC_SEQERROR = 11;
constexpr uint16_t TWCC_BADDEST = 12;

// Container kinds and item types.
constexpr uint16_t TWON_ARRAY = 3;
constexpr uint16_t TWON_ENUMERATION = 4;
constexpr uint16_t TWON_ONEVALUE = 5;
constexpr uint16_t TWON_RANGE = 6;
constexpr uint32_t TWON_DONTCARE32 = 0xFFFFFFFF;
constexpr uint16_t TWTY_INT8 = 0;
constexpr uint16_t TWTY_INT16 = 1;
constexpr uint16_t TWTY_INT32 = 2;
constexpr uint16_t TWTY_UINT8 = 3;
constexpr uint16_t TWTY_UINT16 = 4;
constexpr uint16_t TWTY_UINT32 = 5;
constexpr uint16_t TWTY_BOOL = 6;
constexpr uint16_t TWTY_FIX32 = 7;
constexpr uint16_t TWTY_STR255 = 12;

// Capabilities.
constexpr uint16_t CAP_XFERCOUNT = 0x0001;
constexpr uint16_t ICAP_COMPRESSION = 0x0100;
constexpr uint16_t ICAP_PIXELTYPE = 0x0101;
constexpr uint16_t ICAP_UNITS = 0x0102;
constexpr uint16_t ICAP_XFERMECH = 0x0103;
constexpr uint16_t ICAP_IMAGEFILEFORMAT = 0x110C;
constexpr uint16_t ICAP_BITORDER = 0x111C;
constexpr uint16_t ICAP_PIXELFLAVOR = 0x111F;
constexpr uint16_t ICAP_PLANARCHUNKY = 0x1120;
constexpr uint16_t CAP_FEEDERENABLED = 0x1002;

// Capability values.
constexpr uint16_t TWPT_BW = 0;
constexpr uint16_t TWPT_GRAY = 1;
constexpr uint16_t TWPT_RGB = 2;
constexpr uint16_t TWPT_PALETTE = 3;
constexpr uint16_t TWPT_CMY = 4;
constexpr uint16_t TWPT_CMYK = 5;
constexpr uint16_t TWSX_NATIVE = 0;
constexpr uint16_t TWSX_FILE = 1;
constexpr uint16_t TWSX_MEMORY = 2;
// Zero is black here and white in vanilla. When the negotiated flavour differs from the device's
// own, strip bytes are inverted, 0x0F becoming 0xF0.
constexpr uint16_t TWPF_CHOCOLATE = 0;
constexpr uint16_t TWPF_VANILLA = 1;
constexpr uint16_t TWBO_LSBFIRST = 0;
constexpr uint16_t TWBO_MSBFIRST = 1;
constexpr uint16_t TWPC_CHUNKY = 0;
constexpr uint16_t TWCP_NONE = 0;
constexpr uint16_t TWUN_INCHES = 0;
constexpr uint16_t TWUN_PIXELS = 5;
constexpr uint16_t TWFF_TIFF = 0;
constexpr uint16_t TWFF_PICT = 1;
constexpr uint32_t TWMF_APPOWNS = 0x0001;
constexpr uint32_t TWMF_POINTER = 0x0008;

} // namespace acquisition
