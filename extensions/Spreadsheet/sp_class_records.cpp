// The class and structure records of the spreadsheet module.
#include "extensions/Spreadsheet/sp_registrations.h"

#include "core/kernel/module_record_table.h"
#include "core/kernel/value.h"
#include "text/text_access/text_access.h"

namespace {

// The module's own value type of structure fields (the others are the kernel's).
constexpr uint32_t kCellStyleWord = 0x165F800;

// Structure tags that fields name as their types.
constexpr uint32_t kT3DRange = 0x1659840;
// Serves both as the structure's own tag and as a field type in the cell-style matrix entry and
// the cell styles tree entry, so the one constant keeps all three in step.
constexpr uint32_t kTCellStyle = 0x1655840;
constexpr uint32_t kBorderLine = 0x167A840;
// The border structures nest: a 4-byte line occurs twice in the 12-byte pair, and the pair sits
// behind 2 bytes in the 14-byte border matrix entry. A change to the line's size moves offsets in
// both of the others.
constexpr uint32_t kBorderPair = 0x167A040;
// Base of the three wider matrix entries. It takes 2 bytes, which is why their own fields start at
// offset 2.
constexpr uint32_t kMatrixEntry = 0x1678040;

// Bases of the module's classes.
constexpr uint32_t kCObject = 0x3C042;
// The class rows name a base by its tag, not by its name, so a wrong value here would tie a class
// to another base without any compile error.
constexpr uint32_t kCActor = 0x6A842;
constexpr uint32_t kCView = 0x65042;
constexpr uint32_t kCContainer = 0x65842;
constexpr uint32_t kCControl = 0x71042;
constexpr uint32_t kCUndoer = 0x7F842;
constexpr uint32_t kCTranslator = 0x8A842;
constexpr uint32_t kCPropCommand = 0xA0842;
constexpr uint32_t kCViewBehavior = 0xA8842;
constexpr uint32_t kCList32 = 0xCE842;
constexpr uint32_t kCFixedList = 0xCF842;
constexpr uint32_t kCVarList = 0xD0042;
constexpr uint32_t kCUDict = 0xDF842;
constexpr uint32_t kCUseFixedList = 0xE2042;
constexpr uint32_t kCMivoModule = 0x1450842;
constexpr uint32_t kCRuler = 0x1452842;
constexpr uint32_t kCMivoComponent = 0x1454842;
constexpr uint32_t kCSubRuler = 0x1456842;
constexpr uint32_t kCModuleDocument = 0x1459042;
constexpr uint32_t kCRulerSetting = 0x1465842;
constexpr uint32_t kCMivoView = 0x146B842;
constexpr uint32_t kCCalcInterface = 0x1485842;
constexpr uint32_t kCMivoSel = 0x1487042;
constexpr uint32_t kCMivoPrHdl = 0x1492042;
constexpr uint32_t kCCellDataInterface = 0x1497042;
constexpr uint32_t kCFunctionGroup = 0x1559042;

// The module's own classes that others build on.
constexpr uint32_t kC3DimTree = 0x1648842;
// Each of these tags is used twice in the class table, once as a row's own tag and once or more as
// the base of other rows; the constant keeps the two uses equal.
constexpr uint32_t kCSpContents = 0x1645042;
constexpr uint32_t kCSpView = 0x1646042;
constexpr uint32_t kCSpReferenceList = 0x164C842;
constexpr uint32_t kCSpToBGInterface = 0x1667042;
constexpr uint32_t kCSpMatrixList = 0x166C042;
constexpr uint32_t kCSpNewMatrixList = 0x1671842;
constexpr uint32_t kCSpMatrixDataObject = 0x1672042;

// Each row gives the class name, its own tag and the tag of its base. The rows are sorted by name,
// not by descent, so a derived class can stand before its base: COpenSpView comes ahead of
// CSpView, and CBackgroundTree ahead of CSpMatrixList. Code that walks the rows cannot expect to
// have met the base already. Chains are followed through the tags, for instance CUnionList to
// CSpReferenceList to CUseFixedList.
constexpr TSpClassRow kClasses[] = {
    {"C3DimTree", kC3DimTree, kCObject, 0, true},
    {"CBackgroundTree", 0x1650042, kCSpMatrixList, 0, true},
    {"CBorderDialogHandler", 0x1663042, kCActor, 0, true},
    {"CBorderList", 0x164D842, kCSpMatrixList, 0, true},
    {"CCalcSpInterface", 0x1662040, kCCalcInterface, 0, true},
    {"CCellDataList", 0x166B042, kCVarList, 1, true},
    {"CCellStylesTree", 0x164F842, kCSpMatrixList, 0, true},
    {"CIndToCoordList", 0x1651042, kCFixedList, 0, true},
    {"COpenSpFormulaLine", 0x1670842, kCContainer, 0, true},
    {"COpenSpRuler", 0x1665842, kCRuler, 0, true},
    {"COpenSpView", 0x1646842, kCSpView, 0, true},
    {"CPlaneList", 0x1649042, kCList32, 0, true},
    {"CRangeDepList", 0x1650842, kCObject, 0, true},
    {"CSortSpUnDoer", 0x1668842, kCUndoer, 0, true},
    {"CSpContents", kCSpContents, kCMivoComponent, 3, true},
    {"CSpCoordCommand", 0x167D042, kCPropCommand, 0, true},
    {"CSpFillDownCommand", 0x1680842, kCPropCommand, 0, true},
    {"CSpFunctionGroup", 0x1663842, kCFunctionGroup, 0, true},
    {"CSpMatrixBgStyleList", 0x1673842, kCSpNewMatrixList, 0, true},
    {"CSpMatrixBgStyleObject", 0x1676042, kCSpMatrixDataObject, 0, true},
    {"CSpMatrixBorderList", 0x1677042, kCSpNewMatrixList, 0, true},
    {"CSpMatrixBorderMgr", 0x1676842, kCObject, 0, true},
    {"CSpMatrixBorderObject", 0x1677842, kCSpMatrixDataObject, 0, true},
    {"CSpMatrixCellStyleList", 0x1674042, kCSpNewMatrixList, 0, true},
    {"CSpMatrixCellStyleObject", 0x1674842, kCSpMatrixDataObject, 0, true},
    {"CSpMatrixDataObject", kCSpMatrixDataObject, kCObject, 0, true},
    {"CSpMatrixList", kCSpMatrixList, kCVarList, 0, true},
    {"CSpModule", 0x1644042, kCMivoModule, 0, true},
    {"CSpModuleDocument", 0x1644842, kCModuleDocument, 0, true},
    {"CSpNameDict", 0x1669842, kCUDict, 1, true},
    {"CSpNewMatrixList", kCSpNewMatrixList, kCVarList, 0, true},
    {"CSpPrintHandler", 0x166B842, kCMivoPrHdl, 0, true},
    {"CSpRefAdmin", 0x167B042, kCUseFixedList, 0, true},
    {"CSpReferenceList", kCSpReferenceList, kCUseFixedList, 0, true},
    {"CSpRuler", 0x164A842, kCSubRuler, 0, true},
    {"CSpRulerCorner", 0x166F842, kCRulerSetting, 0, true},
    {"CSpScrap", 0x164E842, kCSpContents, 0, true},
    {"CSpScrapToBGInterface", 0x1668042, kCSpToBGInterface, 0, true},
    {"CSpSelToBGInterface", 0x1667842, kCSpToBGInterface, 0, true},
    {"CSpSelection", 0x164C042, kCMivoSel, 6, true},
    {"CSpSubRulerCorner", 0x167E042, kCView, 0, true},
    {"CSpTextAccess", 0x165F042, kCTextAccessClassTag, 0, true},
    {"CSpTextExporter", 0x1666042, kCTranslator, 0, true},
    {"CSpToBGInterface", kCSpToBGInterface, kCCellDataInterface, 0, true},
    {"CSpValueTree", 0x164A042, kC3DimTree, 0, true},
    {"CSpView", kCSpView, kCMivoView, 0, true},
    {"CToolbarTextProxyView", 0x1682842, kCControl, 0, true},
    {"CUndoSp", 0x1649842, kCUndoer, 0, true},
    {"CUnionList", 0x164E042, kCSpReferenceList, 0, true},
    {"CWinToolbarTextOverlay", 0x1683842, kCViewBehavior, 0, true},
};

// ---- structures ----
constexpr TSpFieldRow kTRefRangeFields[] = {{0x165A015, kTypeIndex, 12, 0},
                                            {0x165A025, kTypeIndex16, 16, 0}};
// In the field rows the third value is the byte offset. Here two 16-bit indexes at 0 and 2 are
// followed by the module's own word at 4, which fills the structure's 8 bytes.
constexpr TSpFieldRow kTCellStyleFields[] = {{0x1655815, kTypeIndex16, 0, 0},
                                             {0x1655825, kTypeIndex16, 2, 0},
                                             {0x1655835, kCellStyleWord, 4, 0}};
constexpr TSpFieldRow kBackgroundTreeEntryFields[] = {{0x166C815, kTypeInt16, 0, 0},
                                                      {0x166C825, kTypeInt16, 2, 0},
                                                      {0x166C835, kTypeIndex16, 4, 0},
                                                      {0x166C845, kTypeUInt16, 6, 0}};
// Same types and offsets as the background tree entry, but with field tags of its own, so the two
// lists cannot be merged.
constexpr TSpFieldRow kBorderListEntryFields[] = {{0x1654815, kTypeInt16, 0, 0},
                                                  {0x1654825, kTypeInt16, 2, 0},
                                                  {0x1654835, kTypeIndex16, 4, 0},
                                                  {0x1654845, kTypeUInt16, 6, 0}};
constexpr TSpFieldRow kBorderLineFields[] = {{0x167A815, kTypeIndex16, 0, 0},
                                             {0x167A825, kTypeUInt16, 2, 0}};
// Two whole border lines at 0 and 4, then a 32-bit value at 8: 4 + 4 + 4 = 12 bytes.
constexpr TSpFieldRow kBorderPairFields[] = {
    {0x167A015, kBorderLine, 0, 0}, {0x167A025, kBorderLine, 4, 0}, {0x167A035, kTypeUInt32, 8, 0}};
constexpr TSpFieldRow kMatrixEntryFields[] = {{0x1678015, kTypeInt16, 0, 0}};
// Only the added field is listed; the 16-bit field at offset 0 comes from the base entry. The
// sizes follow from that: 2 + 12 = 14 here, 2 + 4 = 6 for the 32-bit entry and 2 + 8 = 10 for the
// cell-style entry.
constexpr TSpFieldRow kBorderMatrixEntryFields[] = {{0x1679815, kBorderPair, 2, 0}};
constexpr TSpFieldRow kMatrixEntry32Fields[] = {{0x1678815, kTypeUInt32, 2, 0}};
constexpr TSpFieldRow kCellStyleMatrixEntryFields[] = {{0x1679015, kTCellStyle, 2, 0}};
constexpr TSpFieldRow kTenantEntryFields[] = {{0x1661815, kTypeIndex, 0, 0}};
// Ordered by offset and not by tag: the field with the highest tag, 0x1680065, is the second byte.
// The two bytes and three 16-bit values fill 8 bytes, so the fixed value at 8 is aligned and the
// size is 12.
constexpr TSpFieldRow kViewTitleEntryFields[] = {
    {0x1680015, kTypeUInt8, 0, 0},   {0x1680065, kTypeUInt8, 1, 0}, {0x1680025, kTypeIndex16, 2, 0},
    {0x1680035, kTypeIndex16, 4, 0}, {0x1680045, kTypeInt16, 6, 0}, {0x1680055, kTypeFixed, 8, 0}};
// The index follows directly on the 16-bit value at offset 2, which gives 6 bytes with no padding.
constexpr TSpFieldRow kRefAdminEntryFields[] = {{0x167B815, kTypeUInt16, 0, 0},
                                                {0x167B825, kTypeIndex, 2, 0}};
// The two 16-bit values come first, so the 8-byte cell style starts at 4 and ends at 12, the size
// in the structure's row.
constexpr TSpFieldRow kCellStylesTreeEntryFields[] = {
    {0x166D015, kTypeInt16, 0, 0}, {0x166D025, kTypeInt16, 2, 0}, {0x166D035, kTCellStyle, 4, 0}};
// Four fixed values take bytes 0 to 15 and two 16-bit values the last four, 20 bytes in all.
constexpr TSpFieldRow kTColRowFormFields[] = {
    {0x1656815, kTypeFixed, 0, 0},   {0x1656825, kTypeFixed, 4, 0},
    {0x1656835, kTypeFixed, 8, 0},   {0x1656845, kTypeFixed, 12, 0},
    {0x1656855, kTypeUInt16, 16, 0}, {0x1656865, kTypeUInt16, 18, 0}};

// A row gives the name, the tag, the base's tag or 0, the size in bytes and the fields. TRefRange
// shows how they fit: its own fields start at 12, behind the T3DRange part, and 12 + 4 + 2 makes
// 18. The rows that end in true are those with a 32-bit value at an offset not divisible by four,
// where an ordinary C++ struct would insert padding. Three rows share the name "undo record", so a
// lookup has to go by tag; rows with empty braces record a size but no fields.
constexpr TSpStructRow kStructs[] = {
    {"TRefRange", 0x165A040, kT3DRange, 0, 18, kTRefRangeFields},
    {"TCellStyle", kTCellStyle, 0, 0, 8, kTCellStyleFields},
    {"background tree entry", 0x166C840, 0, 0, 8, kBackgroundTreeEntryFields},
    {"border list entry", 0x1654840, 0, 0, 8, kBorderListEntryFields},
    {"border line", kBorderLine, 0, 0, 4, kBorderLineFields},
    {"border pair", kBorderPair, 0, 0, 12, kBorderPairFields},
    {"matrix entry", kMatrixEntry, 0, 0, 2, kMatrixEntryFields},
    {"border matrix entry", 0x1679840, kMatrixEntry, 0, 14, kBorderMatrixEntryFields, true},
    {"matrix entry with a 32-bit value", 0x1678840, kMatrixEntry, 0, 6, kMatrixEntry32Fields, true},
    {"cell-style matrix entry", 0x1679040, kMatrixEntry, 0, 10, kCellStyleMatrixEntryFields, true},
    {"tenant entry", 0x1661840, 0, 0, 4, kTenantEntryFields},
    {"view title entry", 0x1680240, 0, 0, 12, kViewTitleEntryFields},
    {"reference administration entry", 0x167B840, 0, 0, 6, kRefAdminEntryFields, true},
    {"sort group entry", 0x1669040, 0, 0, 4, {}},
    {"cell styles tree entry", 0x166D040, 0, 0, 12, kCellStylesTreeEntryFields},
    {"TColRowForm", 0x1656840, 0, 0, 20, kTColRowFormFields},
    {"undo record", 0x167E840, 0, 0, 10, {}},
    {"undo record", 0x167C040, 0, 0, 28, {}},
    {"undo record", 0x167C840, 0, 0, 20, {}},
};

// The records of the classes not built yet, and the structure records, linked at load.
const TModuleRecordTable<kClasses, kStructs> gSpRecords;

} // namespace

// Gives all rows, including CSpModule and CSpModuleDocument, which register themselves in
// sp_module.cpp. The span views a constant array, so it stays valid for the whole run.
std::span<const TSpClassRow> SpClassTable() {
    return kClasses;
}

// Goes through gSpRecords, which is linked at load, so a static initialiser in another source file
// cannot count on it being ready.
std::span<const TSpClassRow> SpAwaitingClasses() {
    return gSpRecords.Awaiting();
}

std::span<const TSpStructRow> SpStructTable() {
    return kStructs;
}
