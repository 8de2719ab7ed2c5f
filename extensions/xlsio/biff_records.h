// The ids of the BIFF records that the Excel writers write, by their names in the format.
#pragma once

#include <cstdint>

namespace biff {

// Gives the numbers that open BIFF records in the output, each a 16-bit word ahead of the data
// length and the data. The Excel 97 export hands them to its output buffer when it starts a
// record, and for DELTA it writes the number itself as a plain word. Some numbers differ between
// versions of the format, so those peculiar to the BIFF4 worksheet stand apart at the end.
constexpr uint16_t kRecBOF = 0x0809;
constexpr uint16_t kRecEOF = 0x000A;
constexpr uint16_t kRecCodePage = 0x0042;
constexpr uint16_t kRecDSF = 0x0161;
constexpr uint16_t kRecTabId = 0x013D;
constexpr uint16_t kRecWindowProtect = 0x0019;
constexpr uint16_t kRecProtect = 0x0012;
constexpr uint16_t kRecPassword = 0x0013;
constexpr uint16_t kRecProt4Rev = 0x01AF;
constexpr uint16_t kRecProt4RevPass = 0x01BC;
constexpr uint16_t kRecWindow1 = 0x003D;
constexpr uint16_t kRecBackup = 0x0040;
constexpr uint16_t kRecHideObj = 0x008D;
constexpr uint16_t kRecDateMode = 0x0022;
constexpr uint16_t kRecPrecision = 0x000E;
constexpr uint16_t kRecRefreshAll = 0x01B7;
constexpr uint16_t kRecBookBool = 0x00DA;
constexpr uint16_t kRecPalette = 0x0092;
constexpr uint16_t kRecFont = 0x0031;
constexpr uint16_t kRecFormat = 0x041E;
constexpr uint16_t kRecXF = 0x00E0;
constexpr uint16_t kRecStyle = 0x0293;
constexpr uint16_t kRecUseSelfs = 0x0160;
constexpr uint16_t kRecBoundSheet = 0x0085;
constexpr uint16_t kRecSST = 0x00FC;
// Carries on the record before it when the data would pass the size limit of one record; the
// shared string table relies on it.
constexpr uint16_t kRecContinue = 0x003C;
constexpr uint16_t kRecExtSST = 0x00FF;
constexpr uint16_t kRecCalcMode = 0x000D;
constexpr uint16_t kRecCalcCount = 0x000C;
constexpr uint16_t kRecRefMode = 0x000F;
constexpr uint16_t kRecIteration = 0x0011;
constexpr uint16_t kRecDelta = 0x0010;
constexpr uint16_t kRecDefaultRowHeight = 0x0225;
constexpr uint16_t kRecWSBool = 0x0081;
constexpr uint16_t kRecSetup = 0x00A1;
constexpr uint16_t kRecDefColWidth = 0x0055;
constexpr uint16_t kRecColInfo = 0x007D;
constexpr uint16_t kRecIndex = 0x020B;
constexpr uint16_t kRecWindow2 = 0x023E;
constexpr uint16_t kRecMergeCells = 0x00E5;
constexpr uint16_t kRecRow = 0x0208;
constexpr uint16_t kRecDBCell = 0x00D7;
constexpr uint16_t kRecBlank = 0x0201;
constexpr uint16_t kRecBoolErr = 0x0205;
constexpr uint16_t kRecNumber = 0x0203;
constexpr uint16_t kRecLabel = 0x0204;
constexpr uint16_t kRecLabelSST = 0x00FD;
constexpr uint16_t kRecString = 0x0207;
constexpr uint16_t kRecFormula = 0x0406;

// The BIFF4 worksheet's own records.
constexpr uint16_t kRecBOF4 = 0x0409;
// FONT and XF are 0x0231 and 0x0443 here against 0x0031 and 0x00E0 above, so a writer has to take
// the constant of its own format.
constexpr uint16_t kRecFont4 = 0x0231;
constexpr uint16_t kRecXF4 = 0x0443;
constexpr uint16_t kRecBuiltinFmtCount = 0x0056;

} // namespace biff
