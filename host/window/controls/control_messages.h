// The numbers of our control classes: their class names, styles, messages, notifications and
// the records they fill, as the callers written against the standard controls use them (buttons,
// static texts, scroll bars, progress bars and trackbars).
#pragma once

#include "host/window/window_fonts.h" // WM_SETFONT and WM_GETFONT
#include "host/window/window_types.h"

// Class names (found without regard to letter case).
constexpr char16_t kButtonClass[] = u"Button";
constexpr char16_t kStaticClass[] = u"Static";
constexpr char16_t kScrollBarClass[] = u"ScrollBar";
constexpr char16_t kProgressClass[] = u"msctls_progress32";
constexpr char16_t kTrackbarClass[] = u"msctls_trackbar32";

// Messages a control sends its parent or takes from it.
constexpr uint32_t kWMDrawItem = 0x002B;
constexpr uint32_t kWMHScroll = 0x0114;
constexpr uint32_t kWMVScroll = 0x0115;
constexpr uint32_t kWMCtlColorBtn = 0x0135;
constexpr uint32_t kWMCtlColorScrollBar = 0x0137;
constexpr uint32_t kWMCtlColorStatic = 0x0138;

// WM_GETDLGCODE answers of the controls (the dialog's own keys are in dialog_box.h).
constexpr LRESULT kDlgcDefPushButton = 0x0010;
constexpr LRESULT kDlgcUndefPushButton = 0x0020;
constexpr LRESULT kDlgcRadioButton = 0x0040;
constexpr LRESULT kDlgcStatic = 0x0100;
constexpr LRESULT kDlgcButton = 0x2000;

// Buttons: the kinds in the low four bits of the style, and the other style bits.
constexpr uint32_t kBSPushButton = 0x0000;
constexpr uint32_t kBSDefPushButton = 0x0001;
constexpr uint32_t kBSCheckBox = 0x0002;
constexpr uint32_t kBSAutoCheckBox = 0x0003;
constexpr uint32_t kBSRadioButton = 0x0004;
constexpr uint32_t kBS3State = 0x0005;
constexpr uint32_t kBSAuto3State = 0x0006;
constexpr uint32_t kBSGroupBox = 0x0007;
constexpr uint32_t kBSAutoRadioButton = 0x0009;
constexpr uint32_t kBSOwnerDraw = 0x000B;
constexpr uint32_t kBSTypeMask = 0x000F;
constexpr uint32_t kBSLeftText = 0x0020;
constexpr uint32_t kBSMultiLine = 0x2000;
constexpr uint32_t kBMGetCheck = 0x00F0;
constexpr uint32_t kBMSetCheck = 0x00F1;
constexpr uint32_t kBMGetState = 0x00F2;
constexpr uint32_t kBMSetState = 0x00F3;
constexpr uint32_t kBMSetStyle = 0x00F4;
constexpr uint32_t kBMClick = 0x00F5;
constexpr uintptr_t kBSTUnchecked = 0;
constexpr uintptr_t kBSTChecked = 1;
constexpr uintptr_t kBSTIndeterminate = 2;
constexpr uintptr_t kBSTPushed = 4;
constexpr uintptr_t kBSTFocus = 8;
// The notification code in the high word of WM_COMMAND's wParam.
constexpr uint32_t kBNClicked = 0;

// Owner-drawn buttons, menu items and list entries: WM_DRAWITEM's and WM_MEASUREITEM's records.
constexpr uint32_t kWMMeasureItem = 0x002C;
constexpr uint32_t kODTMenu = 1;
constexpr uint32_t kODTButton = 4;
constexpr uint32_t kODADrawEntire = 0x0001;
constexpr uint32_t kODSSelected = 0x0001;
constexpr uint32_t kODSGrayed = 0x0002;
constexpr uint32_t kODSDisabled = 0x0004;
constexpr uint32_t kODSChecked = 0x0008;
constexpr uint32_t kODSFocus = 0x0010;
struct DRAWITEMSTRUCT {
    uint32_t CtlType = 0;
    uint32_t CtlID = 0;
    uint32_t itemID = 0;
    uint32_t itemAction = 0;
    uint32_t itemState = 0;
    HWND hwndItem = nullptr;
    HDC hDC = nullptr;
    RECT rcItem;
    uintptr_t itemData = 0;
};
struct MEASUREITEMSTRUCT {
    uint32_t CtlType = 0;
    uint32_t CtlID = 0;
    uint32_t itemID = 0;
    uint32_t itemWidth = 0;
    uint32_t itemHeight = 0;
    uintptr_t itemData = 0;
};

// Static texts: the alignment in the low bits of the style.
constexpr uint32_t kSSLeft = 0x0000;
constexpr uint32_t kSSCenter = 0x0001;
constexpr uint32_t kSSRight = 0x0002;
constexpr uint32_t kSSTypeMask = 0x001F;
constexpr uint32_t kSSNotify = 0x0100; // clicks are the text's own

// Scroll bars: the style, the bar a call names, what a record carries, the arrows that
// EnableScrollBar turns off, the request codes in WM_HSCROLL/WM_VSCROLL and the bar's messages.
constexpr uint32_t kSBSHorz = 0x0000;
constexpr uint32_t kSBSVert = 0x0001;
constexpr int32_t kSBHorz = 0; // a window's own bars in its frame (WS_HSCROLL, WS_VSCROLL)
constexpr int32_t kSBVert = 1;
constexpr int32_t kSBCtl = 2;
constexpr uint32_t kSIFRange = 0x0001;
constexpr uint32_t kSIFPage = 0x0002;
constexpr uint32_t kSIFPos = 0x0004;
constexpr uint32_t kSIFDisableNoScroll = 0x0008;
constexpr uint32_t kSIFTrackPos = 0x0010;
constexpr uint32_t kSIFAll = kSIFRange | kSIFPage | kSIFPos | kSIFTrackPos;
constexpr uint32_t kESBEnableBoth = 0x0000;
constexpr uint32_t kESBDisableLtUp = 0x0001;
constexpr uint32_t kESBDisableRtDn = 0x0002;
constexpr uint32_t kESBDisableBoth = 0x0003;
constexpr uint32_t kSBLineUp = 0;
constexpr uint32_t kSBLineDown = 1;
constexpr uint32_t kSBPageUp = 2;
constexpr uint32_t kSBPageDown = 3;
constexpr uint32_t kSBThumbPosition = 4;
constexpr uint32_t kSBThumbTrack = 5;
constexpr uint32_t kSBTop = 6;
constexpr uint32_t kSBBottom = 7;
constexpr uint32_t kSBEndScroll = 8;
constexpr uint32_t kSBMEnableArrows = 0x00E4;
constexpr uint32_t kSBMSetScrollInfo = 0x00E9;
constexpr uint32_t kSBMGetScrollInfo = 0x00EA;
struct SCROLLINFO {
    uint32_t cbSize = sizeof(SCROLLINFO);
    uint32_t fMask = 0;
    int32_t nMin = 0;
    int32_t nMax = 0;
    uint32_t nPage = 0;
    int32_t nPos = 0;
    int32_t nTrackPos = 0;
};

// Progress bars: their messages (positions within the range, 0 to 100 unless set).
constexpr uint32_t kPBMSetRange = kWMUser + 1;
constexpr uint32_t kPBMSetPos = kWMUser + 2;
constexpr uint32_t kPBMDeltaPos = kWMUser + 3;
constexpr uint32_t kPBMSetStep = kWMUser + 4;
constexpr uint32_t kPBMStepIt = kWMUser + 5;
constexpr uint32_t kPBMSetRange32 = kWMUser + 6;
constexpr uint32_t kPBMGetRange = kWMUser + 7;
constexpr uint32_t kPBMGetPos = kWMUser + 8;

// Trackbars: styles, messages and the codes they report in WM_HSCROLL/WM_VSCROLL.
constexpr uint32_t kTBSAutoTicks = 0x0001;
constexpr uint32_t kTBSVert = 0x0002;
constexpr uint32_t kTBSTop = 0x0004; // ticks above, or left of a vertical bar
constexpr uint32_t kTBSBoth = 0x0008;
constexpr uint32_t kTBSNoTicks = 0x0010;
constexpr uint32_t kTBSFixedLength = 0x0040;
constexpr uint32_t kTBMGetPos = kWMUser + 0;
constexpr uint32_t kTBMGetRangeMin = kWMUser + 1;
constexpr uint32_t kTBMGetRangeMax = kWMUser + 2;
constexpr uint32_t kTBMSetPos = kWMUser + 5;
constexpr uint32_t kTBMSetRange = kWMUser + 6;
constexpr uint32_t kTBMGetNumTics = kWMUser + 16;
constexpr uint32_t kTBMSetTicFreq = kWMUser + 20;
constexpr uint32_t kTBMSetPageSize = kWMUser + 21;
constexpr uint32_t kTBMGetPageSize = kWMUser + 22;
constexpr uint32_t kTBMSetLineSize = kWMUser + 23;
constexpr uint32_t kTBMGetLineSize = kWMUser + 24;
constexpr uint32_t kTBMSetThumbLength = kWMUser + 27;
constexpr uint32_t kTBMGetThumbLength = kWMUser + 28;
constexpr uint32_t kTBLineUp = 0;
constexpr uint32_t kTBLineDown = 1;
constexpr uint32_t kTBPageUp = 2;
constexpr uint32_t kTBPageDown = 3;
constexpr uint32_t kTBThumbPosition = 4;
constexpr uint32_t kTBThumbTrack = 5;
constexpr uint32_t kTBTop = 6;
constexpr uint32_t kTBBottom = 7;
constexpr uint32_t kTBEndTrack = 8;

// Edit fields, list boxes and combo boxes.
constexpr char16_t kEditClass[] = u"Edit";
constexpr char16_t kListBoxClass[] = u"ListBox";
constexpr char16_t kComboBoxClass[] = u"ComboBox";
constexpr uint32_t kWMPrintClient = 0x0318; // paint the client into the context in wParam
constexpr uint32_t kWMCtlColorEdit = 0x0133;
constexpr uint32_t kWMCtlColorListBox = 0x0134;
constexpr uint32_t kWMCut = 0x0300;
constexpr uint32_t kWMCopy = 0x0301;
constexpr uint32_t kWMPaste = 0x0302;
constexpr uint32_t kWMClear = 0x0303;
constexpr uint32_t kWMUndo = 0x0304;
constexpr LRESULT kDlgcHasSetSel = 0x0008;

// Edit fields: styles, messages, margins and the notification codes.
constexpr uint32_t kESLeft = 0x0000;
constexpr uint32_t kESCenter = 0x0001;
constexpr uint32_t kESRight = 0x0002;
constexpr uint32_t kESAlignMask = 0x0003;
constexpr uint32_t kESMultiLine = 0x0004;
constexpr uint32_t kESAutoVScroll = 0x0040;
constexpr uint32_t kESAutoHScroll = 0x0080;
constexpr uint32_t kESReadOnly = 0x0800;
constexpr uint32_t kESWantReturn = 0x1000;
constexpr uint32_t kEMGetSel = 0x00B0;
constexpr uint32_t kEMSetSel = 0x00B1;
constexpr uint32_t kEMGetLineCount = 0x00BA;
constexpr uint32_t kEMReplaceSel = 0x00C2;
constexpr uint32_t kEMLimitText = 0x00C5;
constexpr uint32_t kEMCanUndo = 0x00C6;
constexpr uint32_t kEMUndo = 0x00C7;
constexpr uint32_t kEMSetMargins = 0x00D3;
constexpr uint32_t kEMGetMargins = 0x00D4;
constexpr uint32_t kEMGetLimitText = 0x00D5;
constexpr uint32_t kEMSetCueBanner = 0x1501;
constexpr uint32_t kEMGetCueBanner = 0x1502;
constexpr uintptr_t kECLeftMargin = 0x0001;
constexpr uintptr_t kECRightMargin = 0x0002;
constexpr uint32_t kENSetFocus = 0x0100;
constexpr uint32_t kENKillFocus = 0x0200;
constexpr uint32_t kENChange = 0x0300;
constexpr uint32_t kENMaxText = 0x0501;

// List boxes: styles, messages, notification codes and the owner's records.
constexpr uint32_t kLBSNotify = 0x0001;
constexpr uint32_t kLBSOwnerDrawFixed = 0x0010;
constexpr uint32_t kLBSOwnerDrawVariable = 0x0020;
constexpr uint32_t kLBSHasStrings = 0x0040;
constexpr uint32_t kLBAddString = 0x0180;
constexpr uint32_t kLBInsertString = 0x0181;
constexpr uint32_t kLBDeleteString = 0x0182;
constexpr uint32_t kLBResetContent = 0x0184;
constexpr uint32_t kLBSetCurSel = 0x0186;
constexpr uint32_t kLBGetCurSel = 0x0188;
constexpr uint32_t kLBGetText = 0x0189;
constexpr uint32_t kLBGetTextLen = 0x018A;
constexpr uint32_t kLBGetCount = 0x018B;
constexpr uint32_t kLBSelectString = 0x018C;
constexpr uint32_t kLBGetTopIndex = 0x018E;
constexpr uint32_t kLBFindString = 0x018F;
constexpr uint32_t kLBSetTopIndex = 0x0197;
constexpr uint32_t kLBGetItemRect = 0x0198;
constexpr uint32_t kLBGetItemData = 0x0199;
constexpr uint32_t kLBSetItemData = 0x019A;
constexpr uint32_t kLBSetItemHeight = 0x01A0;
constexpr uint32_t kLBGetItemHeight = 0x01A1;
constexpr uint32_t kLBFindStringExact = 0x01A2;
constexpr uint32_t kLBItemFromPoint = 0x01A9;
constexpr LRESULT kLBErr = -1;
constexpr uint32_t kLBNSelChange = 1;
constexpr uint32_t kLBNDblClk = 2;
constexpr uint32_t kODTListBox = 2;
constexpr uint32_t kODTComboBox = 3;
constexpr uint32_t kODASelect = 0x0002;
constexpr uint32_t kODAFocus = 0x0004;
constexpr uint32_t kODSComboBoxEdit = 0x1000;

// Combo boxes: styles, messages, notification codes and what GetComboBoxInfo fills.
constexpr uint32_t kCBSDropDown = 0x0002;
constexpr uint32_t kCBSDropDownList = 0x0003;
constexpr uint32_t kCBSKindMask = 0x0003;
constexpr uint32_t kCBSOwnerDrawFixed = 0x0010;
constexpr uint32_t kCBSOwnerDrawVariable = 0x0020;
constexpr uint32_t kCBSAutoHScroll = 0x0040;
constexpr uint32_t kCBSHasStrings = 0x0200;
constexpr uint32_t kCBGetEditSel = 0x0140;
constexpr uint32_t kCBLimitText = 0x0141;
constexpr uint32_t kCBSetEditSel = 0x0142;
constexpr uint32_t kCBAddString = 0x0143;
constexpr uint32_t kCBDeleteString = 0x0144;
constexpr uint32_t kCBGetCount = 0x0146;
constexpr uint32_t kCBGetCurSel = 0x0147;
constexpr uint32_t kCBGetLBText = 0x0148;
constexpr uint32_t kCBGetLBTextLen = 0x0149;
constexpr uint32_t kCBInsertString = 0x014A;
constexpr uint32_t kCBResetContent = 0x014B;
constexpr uint32_t kCBFindString = 0x014C;
constexpr uint32_t kCBSelectString = 0x014D;
constexpr uint32_t kCBSetCurSel = 0x014E;
constexpr uint32_t kCBShowDropDown = 0x014F;
constexpr uint32_t kCBGetItemData = 0x0150;
constexpr uint32_t kCBSetItemData = 0x0151;
constexpr uint32_t kCBSetItemHeight = 0x0153;
constexpr uint32_t kCBGetItemHeight = 0x0154;
constexpr uint32_t kCBGetDroppedState = 0x0157;
constexpr uint32_t kCBFindStringExact = 0x0158;
constexpr LRESULT kCBErr = -1;
constexpr uint32_t kCBNSelChange = 1;
constexpr uint32_t kCBNSetFocus = 3;
constexpr uint32_t kCBNKillFocus = 4;
constexpr uint32_t kCBNEditChange = 5;
constexpr uint32_t kCBNDropDown = 7;
constexpr uint32_t kCBNCloseUp = 8;
constexpr uint32_t kCBNSelEndOk = 9;
constexpr uint32_t kCBNSelEndCancel = 10;
struct COMBOBOXINFO {
    uint32_t cbSize = sizeof(COMBOBOXINFO);
    RECT rcItem;
    RECT rcButton;
    uint32_t stateButton = 0;
    HWND hwndCombo = nullptr;
    HWND hwndItem = nullptr;
    HWND hwndList = nullptr;
};

// The head of every WM_NOTIFY.
struct NMHDR {
    HWND hwndFrom = nullptr;
    uintptr_t idFrom = 0;
    uint32_t code = 0;
};

// Tab controls ("SysTabControl32"): a row of tabs over a page area. Tabs are numbered from 0.
constexpr char16_t kTabControlClass[] = u"SysTabControl32";
constexpr uint32_t kTCSMultiLine = 0x0200;
constexpr uint32_t kTCMGetItemCount = 0x1304;
constexpr uint32_t kTCMDeleteItem = 0x1308;
constexpr uint32_t kTCMDeleteAllItems = 0x1309;
constexpr uint32_t kTCMGetItemRect = 0x130A;
constexpr uint32_t kTCMGetCurSel = 0x130B;
constexpr uint32_t kTCMSetCurSel = 0x130C;
constexpr uint32_t kTCMAdjustRect = 0x1328;
constexpr uint32_t kTCMGetItemW = 0x133C;
constexpr uint32_t kTCMSetItemW = 0x133D;
constexpr uint32_t kTCMInsertItemW = 0x133E;
// Ours: steps the selection one tab forward (wParam 1) or back (0), round the row, with the
// notices a click gives; the dialog's Ctrl+Tab and Ctrl+Shift+Tab send it.
constexpr uint32_t kTCMStepSelection = kWMUser + 0x0710;
constexpr uint32_t kTCIFText = 0x0001;
constexpr uint32_t kTCIFParam = 0x0008;
constexpr uint32_t kTCNSelChange = static_cast<uint32_t>(-551);
constexpr uint32_t kTCNSelChanging = static_cast<uint32_t>(-552);
struct TCITEMW {
    uint32_t mask = 0;
    uint32_t dwState = 0;
    uint32_t dwStateMask = 0;
    char16_t* pszText = nullptr;
    int32_t cchTextMax = 0;
    int32_t iImage = -1;
    LPARAM lParam = 0;
};

// Date and time pickers ("SysDateTimePick32"): fields of a date or a time of day shown in a
// format, stepped with the keys within a range.
constexpr char16_t kDateTimeClass[] = u"SysDateTimePick32";
constexpr uint32_t kDTSUpDown = 0x0001;
constexpr uint32_t kDTSShowNone = 0x0002;
constexpr uint32_t kDTSTimeFormat = 0x0009;
constexpr uint32_t kDTMGetSystemTime = 0x1001;
constexpr uint32_t kDTMSetSystemTime = 0x1002;
constexpr uint32_t kDTMGetRange = 0x1003;
constexpr uint32_t kDTMSetRange = 0x1004;
constexpr uint32_t kDTMSetFormatW = 0x1032;
constexpr WPARAM kGDTValid = 0;
constexpr WPARAM kGDTNone = 1;
constexpr LRESULT kGDTError = -1;
constexpr WPARAM kGDTRMin = 0x0001;
constexpr WPARAM kGDTRMax = 0x0002;
constexpr uint32_t kDTNDateTimeChange = static_cast<uint32_t>(-759);
struct SYSTEMTIME {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};
// DTN_DATETIMECHANGE's record: GDT_VALID with the new time, or GDT_NONE.
struct NMDATETIMECHANGE {
    NMHDR nmhdr;
    uint32_t dwFlags = 0;
    SYSTEMTIME st;
};

// Month calendars ("SysMonthCal32"): one month's days in a grid below its name, with arrows to
// the months before and after; a day is chosen with a click or the keys (arrows by a day or a
// week, Page Up and Page Down by a month, Home and End to the month's ends), within a range.
// The parent hears MCN_SELCHANGE as the chosen day moves and MCN_SELECT when one is picked (a
// click on it, or Return).
constexpr char16_t kMonthCalClass[] = u"SysMonthCal32";
constexpr uint32_t kMCMGetCurSel = 0x1001;
constexpr uint32_t kMCMSetCurSel = 0x1002;
constexpr uint32_t kMCMGetMinReqRect = 0x1009;
constexpr uint32_t kMCMGetRange = 0x1011;
constexpr uint32_t kMCMSetRange = 0x1012;
constexpr uint32_t kMCNSelChange = static_cast<uint32_t>(-749);
constexpr uint32_t kMCNSelect = static_cast<uint32_t>(-746);
// MCN_SELCHANGE's and MCN_SELECT's record: the day chosen (start and end alike).
struct NMSELCHANGE {
    NMHDR nmhdr;
    SYSTEMTIME stSelStart;
    SYSTEMTIME stSelEnd;
};

// Status bars ("msctls_statusbar32"): a row of parts along the bottom of a window, each with a
// text, drawn by the bar or by its parent (owner drawn), and a size grip at the right end.
// Parts are numbered from 0; SB_SETTEXT's wParam holds the part in its low byte and the drawing
// flags above it.
constexpr char16_t kStatusBarClass[] = u"msctls_statusbar32";
constexpr uint32_t kSBARSSizeGrip = 0x0100;
constexpr uint32_t kSBSetTextA = 0x0401;
constexpr uint32_t kSBSetParts = 0x0404;
constexpr uint32_t kSBGetParts = 0x0406;
constexpr uint32_t kSBGetRect = 0x040A;
constexpr uint32_t kSBSetTextW = 0x040B;
constexpr uint32_t kSBGetTextLengthW = 0x040C;
constexpr uint32_t kSBGetTextW = 0x040D;
constexpr uint32_t kSBTNoBorders = 0x0100;
constexpr uint32_t kSBTOwnerDraw = 0x1000;
constexpr uint32_t kSBTPartMask = 0x00FF;
// The most parts a bar keeps.
constexpr int32_t kStatusBarLargestParts = 255;
