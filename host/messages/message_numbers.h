// The numbers of the window messages that the host layers make or look at, the flag words they
// carry, and the kinds of queue input (the queue status bits and wake masks).
#pragma once

#include <cstdint>

constexpr uint32_t kWMNull = 0x0000;
constexpr uint32_t kWMCreate = 0x0001;
constexpr uint32_t kWMDestroy = 0x0002;
constexpr uint32_t kWMMove = 0x0003;
constexpr uint32_t kWMSize = 0x0005;
constexpr uint32_t kWMActivate = 0x0006;
constexpr uint32_t kWMSetFocus = 0x0007;
constexpr uint32_t kWMKillFocus = 0x0008;
constexpr uint32_t kWMEnable = 0x000A;
// Switches a window's drawing off (wParam 0) while it changes a lot, and on again.
constexpr uint32_t kWMSetRedraw = 0x000B;
constexpr uint32_t kWMSetText = 0x000C;
constexpr uint32_t kWMGetText = 0x000D;
constexpr uint32_t kWMGetTextLength = 0x000E;
constexpr uint32_t kWMPaint = 0x000F;
// Draws the window into the context in wParam, as the flags in lParam say (kPRF...).
constexpr uint32_t kWMPrint = 0x0317;
constexpr uintptr_t kPRFCheckVisible = 0x01;
constexpr uintptr_t kPRFNonClient = 0x02;
constexpr uintptr_t kPRFClient = 0x04;
constexpr uintptr_t kPRFEraseBkgnd = 0x08;
constexpr uintptr_t kPRFChildren = 0x10;
constexpr uint32_t kWMClose = 0x0010;
// The clipboard's owner is told that the clipboard is emptied (its data goes).
constexpr uint32_t kWMDestroyClipboard = 0x0307;
constexpr uint32_t kWMQuit = 0x0012;
constexpr uint32_t kWMEraseBkgnd = 0x0014;
constexpr uint32_t kWMShowWindow = 0x0018;
constexpr uint32_t kWMSetCursor = 0x0020;
constexpr uint32_t kWMMouseActivate = 0x0021;
constexpr uint32_t kWMGetMinMaxInfo = 0x0024;
constexpr uint32_t kWMWindowPosChanging = 0x0046;
constexpr uint32_t kWMWindowPosChanged = 0x0047;
constexpr uint32_t kWMNotify = 0x004E;
constexpr uint32_t kWMContextMenu = 0x007B;
constexpr uint32_t kWMStyleChanging = 0x007C;
constexpr uint32_t kWMStyleChanged = 0x007D;
constexpr uint32_t kWMNCCreate = 0x0081;
constexpr uint32_t kWMNCDestroy = 0x0082;
constexpr uint32_t kWMNCCalcSize = 0x0083;
constexpr uint32_t kWMNCHitTest = 0x0084;
constexpr uint32_t kWMNCPaint = 0x0085;
constexpr uint32_t kWMKeyFirst = 0x0100;
constexpr uint32_t kWMKeyDown = 0x0100;
constexpr uint32_t kWMKeyUp = 0x0101;
constexpr uint32_t kWMChar = 0x0102;
constexpr uint32_t kWMDeadChar = 0x0103;
constexpr uint32_t kWMSysKeyDown = 0x0104;
constexpr uint32_t kWMSysKeyUp = 0x0105;
constexpr uint32_t kWMSysChar = 0x0106;
constexpr uint32_t kWMKeyLast = 0x0109;
// Whether the message is one of the keyboard's (keys and the characters they type).
constexpr bool IsKeyboardMessage(uint32_t message) {
    return message >= kWMKeyFirst && message <= kWMKeyLast;
}
constexpr uint32_t kWMTimer = 0x0113;
constexpr uint32_t kWMMouseFirst = 0x0200;
constexpr uint32_t kWMMouseMove = 0x0200;
constexpr uint32_t kWMLButtonDown = 0x0201;
constexpr uint32_t kWMLButtonUp = 0x0202;
constexpr uint32_t kWMLButtonDblClk = 0x0203;
constexpr uint32_t kWMRButtonDown = 0x0204;
constexpr uint32_t kWMRButtonUp = 0x0205;
constexpr uint32_t kWMRButtonDblClk = 0x0206;
constexpr uint32_t kWMMButtonDown = 0x0207;
constexpr uint32_t kWMMButtonUp = 0x0208;
constexpr uint32_t kWMMButtonDblClk = 0x0209;
constexpr uint32_t kWMMouseWheel = 0x020A;
constexpr uint32_t kWMMouseLast = 0x020E;
constexpr uint32_t kWMParentNotify = 0x0210;
constexpr uint32_t kWMCaptureChanged = 0x0215;
constexpr uint32_t kWMMouseLeave = 0x02A3;
// The window manager's messages: activation, the frame, system commands and their loops.
constexpr uint32_t kWMQueryEndSession = 0x0011;
constexpr uint32_t kWMEndSession = 0x0016;
constexpr uint32_t kWMActivateApp = 0x001C;
constexpr uint32_t kWMCancelMode = 0x001F;
constexpr uint32_t kWMHelp = 0x0053;
constexpr uint32_t kWMGetIcon = 0x007F;
constexpr uint32_t kWMSetIcon = 0x0080;
constexpr uint32_t kWMNCActivate = 0x0086;
constexpr uint32_t kWMGetDlgCode = 0x0087;
constexpr uint32_t kWMNCMouseMove = 0x00A0;
constexpr uint32_t kWMNCLButtonDown = 0x00A1;
constexpr uint32_t kWMNCLButtonUp = 0x00A2;
constexpr uint32_t kWMNCLButtonDblClk = 0x00A3;
constexpr uint32_t kWMNCRButtonUp = 0x00A5;
constexpr uint32_t kWMInitDialog = 0x0110;
constexpr uint32_t kWMCommand = 0x0111;
constexpr uint32_t kWMSysCommand = 0x0112;
constexpr uint32_t kWMEnterIdle = 0x0121;
constexpr uint32_t kWMEnterSizeMove = 0x0231;
constexpr uint32_t kWMExitSizeMove = 0x0232;
// Window classes number their own messages from here, the program its private ones from kWMApp.
constexpr uint32_t kWMUser = 0x0400;
constexpr uint32_t kWMApp = 0x8000;

// Buttons and keys held, in the wParam of mouse messages.
constexpr uint32_t kMKLButton = 0x0001;
constexpr uint32_t kMKRButton = 0x0002;
constexpr uint32_t kMKShift = 0x0004;
constexpr uint32_t kMKControl = 0x0008;
constexpr uint32_t kMKMButton = 0x0010;

// Bits of a key message's lParam above the repeat count (low 16 bits).
constexpr uint32_t kKeyScanShift = 16;
constexpr uint32_t kKeyExtended = 0x01000000;
constexpr uint32_t kKeyAltDown = 0x20000000;
constexpr uint32_t kKeyWasDown = 0x40000000;
constexpr uint32_t kKeyReleased = 0x80000000;

// Kinds of queue input: the queue status answers and the wake masks of the message waits.
constexpr uint32_t kQSKey = 0x0001;
constexpr uint32_t kQSMouseMove = 0x0002;
constexpr uint32_t kQSMouseButton = 0x0004;
constexpr uint32_t kQSPostMessage = 0x0008;
constexpr uint32_t kQSTimer = 0x0010;
constexpr uint32_t kQSPaint = 0x0020;
constexpr uint32_t kQSSendMessage = 0x0040;
constexpr uint32_t kQSHotKey = 0x0080;
constexpr uint32_t kQSAllPostMessage = 0x0100;
// Every kind of input, and every kind but the sent messages.
constexpr uint32_t kQSAllInput = 0x00FF;
constexpr uint32_t kQSAllEvents = 0x00BF;

// Whether a look into the queue takes the message out.
constexpr uint32_t kPMNoRemove = 0x0000;
constexpr uint32_t kPMRemove = 0x0001;
