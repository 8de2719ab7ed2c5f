// The messages a sheet answers, as its class record enters them: each message with the name of
// its handler and the description of every parameter the handler receives after the message
// itself, in the order it receives them.
#pragma once

#include <cstdint>
#include <span>

// Value types of the sheet's message parameters.
constexpr uint32_t kSpParamElement = 0x10; // the element itself, as a TValue
constexpr uint32_t kSpParamInt16 = 0x3B880;
constexpr uint32_t kSpParamUInt16 = 0x34080;
constexpr uint32_t kSpParamBool = 0x360C0;
constexpr uint32_t kSpParamEnum = 0x8D000;
constexpr uint32_t kSpParamTag = 0x3E800;
constexpr uint32_t kSpParamIndex = 0x35800;
constexpr uint32_t kSpParamShort = 0x45080;
constexpr uint32_t kSpParamAddressData = 0x147B000;
constexpr uint32_t kSpParamAddressPtr = 0x1452050;
constexpr uint32_t kSpParam3DRangePtr = 0x1659850;
constexpr uint32_t kSpParamPointPtr = 0x74050;
constexpr uint32_t kSpParamViewPtr = 0x65052;
constexpr uint32_t kSpParamWindowPtr = 0x66052;
constexpr uint32_t kSpParamSelectionPtr = 0x87852;
constexpr uint32_t kSpParamTransferPtr = 0x9E852;
constexpr uint32_t kSpParamDraggerPtr = 0xAE852;
constexpr uint32_t kSpParamLayoutPtr = 0xAE050;
constexpr uint32_t kSpParamXferRequestPtr = 0xAB850;
constexpr uint32_t kSpParamTokenPtr = 0x64050;
constexpr uint32_t kSpParamStylesInUsePtr = 0x17D4050;
constexpr uint32_t kSpParamBoolPtr = 0x360D0;
constexpr uint32_t kSpParamShortPtr = 0x3B890;
constexpr uint32_t kSpParamViewOut = 0x65062;
constexpr uint32_t kSpParamIteratorOut = 0xE3861;

// Parameter flags: the result element, and an optional parameter.
constexpr uint16_t kSpParamResult = 0x1;
constexpr uint16_t kSpParamOptional = 0x2;

// Four-character defaults.
constexpr int32_t kSpSortByRows = 0x726F7757;    // 'rowW'
constexpr int32_t kSpFillToBottom = 0x626F7474;  // 'bott'
constexpr int32_t kSpFillAutomatic = 0x66644175; // 'fdAu'

// The sheet's message tags that other parts send.
constexpr uint32_t kMsgSpSortArea = 0x1668810;
constexpr uint32_t kMsgSpFillDown = 0x16450E0;
constexpr uint32_t kMsgSpRecalcThisComp = 0x1454880;
constexpr uint32_t kMsgSpSetDataFromToken = 0x7D1A4;
constexpr uint32_t kMsgSpDesiredSize = 0x65050;
// Its layout block (a TLayoutPB, of type kSpParamLayoutPtr).
constexpr uint32_t kElemSpLayoutBlock = 0x65137;
constexpr uint32_t kMsgSpMoveOffSetOne = 0x1645320;
constexpr uint32_t kMsgSpMoveOffSetFive = 0x1645330;
constexpr uint32_t kMsgSpMoveOffSetEight = 0x1645340;
constexpr uint32_t kMsgSpSetDataFromTransfer = 0x7D1B4;
constexpr uint32_t kMsgSpInstallInContainer = 0x1451814;
// The edited cell left its view: its selection follows it (posted).
constexpr uint32_t kMsgSpStopCellEditing = 0x16450C4;
// Its element: the token of the container.
constexpr uint32_t kElemSpInstallContainer = 0x1451817;
constexpr uint32_t kMsgSpInsertElements = 0x16450A4;
constexpr uint32_t kMsgSpDelete = 0x7D064;
constexpr uint32_t kMsgSpCreateElement = 0x7D0B4;
constexpr uint32_t kMsgSpResizeCR = 0x1645014;
// Its elements: the divider, the change and whether every line takes an equal share.
constexpr uint32_t kElemResizeDivider = 0x16451B7;
constexpr uint32_t kElemResizeChange = 0x16451C7;
constexpr uint32_t kElemResizeDistribute = 0x16451E7;
// The change notice of a moved start of a cell's text chain.
constexpr uint32_t kSpChangedChainOffset = 0x1645019;

// The constructor by tag and its two parameters: the owner and the parameter of the sheet.
constexpr uint32_t kElemSpConstructOwner = 0x3C037;
constexpr uint32_t kElemSpConstructIndex = 0x1454017;
constexpr uint32_t kTypeSpConstructOwner = 0x3C052;

struct TSpMessageParam {
    uint32_t tag;
    uint32_t type;
    uint16_t flags;
    int16_t size;
    int32_t defaultValue;
};

struct TSpMessageRow {
    uint32_t tag;
    const char* handler;
    std::span<const TSpMessageParam> parameters;
};

// The 42 rows in the order they are registered.
std::span<const TSpMessageRow> SpContentsMessageTable();
