// Virtual-key codes: the numbers by which key messages and the key-state queries name keys
// (the letters and digits are their own upper-case characters, 'A' and '0').
#pragma once

#include <cstdint>

constexpr uint8_t kVKLButton = 0x01;
constexpr uint8_t kVKRButton = 0x02;
constexpr uint8_t kVKCancel = 0x03;
constexpr uint8_t kVKMButton = 0x04;
constexpr uint8_t kVKBack = 0x08;
constexpr uint8_t kVKTab = 0x09;
constexpr uint8_t kVKClear = 0x0C;
constexpr uint8_t kVKReturn = 0x0D;
constexpr uint8_t kVKShift = 0x10;
constexpr uint8_t kVKControl = 0x11;
constexpr uint8_t kVKMenu = 0x12; // Alt
constexpr uint8_t kVKPause = 0x13;
constexpr uint8_t kVKCapital = 0x14; // Caps Lock
constexpr uint8_t kVKEscape = 0x1B;
constexpr uint8_t kVKSpace = 0x20;
constexpr uint8_t kVKPrior = 0x21; // Page Up
constexpr uint8_t kVKNext = 0x22;  // Page Down
constexpr uint8_t kVKEnd = 0x23;
constexpr uint8_t kVKHome = 0x24;
constexpr uint8_t kVKLeft = 0x25;
constexpr uint8_t kVKUp = 0x26;
constexpr uint8_t kVKRight = 0x27;
constexpr uint8_t kVKDown = 0x28;
constexpr uint8_t kVKSnapshot = 0x2C;
constexpr uint8_t kVKInsert = 0x2D;
constexpr uint8_t kVKDelete = 0x2E;
constexpr uint8_t kVKLWin = 0x5B;
constexpr uint8_t kVKRWin = 0x5C;
constexpr uint8_t kVKApps = 0x5D;
constexpr uint8_t kVKNumpad0 = 0x60; // to 0x69 for 9
constexpr uint8_t kVKMultiply = 0x6A;
constexpr uint8_t kVKAdd = 0x6B;
constexpr uint8_t kVKSeparator = 0x6C;
constexpr uint8_t kVKSubtract = 0x6D;
constexpr uint8_t kVKDecimal = 0x6E;
constexpr uint8_t kVKDivide = 0x6F;
constexpr uint8_t kVKF1 = 0x70; // to 0x87 for F24
constexpr uint8_t kVKF10 = 0x79;
constexpr uint8_t kVKF12 = 0x7B;
constexpr uint8_t kVKNumLock = 0x90;
constexpr uint8_t kVKScroll = 0x91;
constexpr uint8_t kVKLShift = 0xA0;
constexpr uint8_t kVKRShift = 0xA1;
constexpr uint8_t kVKLControl = 0xA2;
constexpr uint8_t kVKRControl = 0xA3;
constexpr uint8_t kVKLMenu = 0xA4;
constexpr uint8_t kVKRMenu = 0xA5;
constexpr uint8_t kVKOem1 = 0xBA;      // ; :
constexpr uint8_t kVKOemPlus = 0xBB;   // = +
constexpr uint8_t kVKOemComma = 0xBC;  // , <
constexpr uint8_t kVKOemMinus = 0xBD;  // - _
constexpr uint8_t kVKOemPeriod = 0xBE; // . >
constexpr uint8_t kVKOem2 = 0xBF;      // / ?
constexpr uint8_t kVKOem3 = 0xC0;      // ` ~
constexpr uint8_t kVKOem4 = 0xDB;      // [ {
constexpr uint8_t kVKOem5 = 0xDC;      // \ |
constexpr uint8_t kVKOem6 = 0xDD;      // ] }
constexpr uint8_t kVKOem7 = 0xDE;      // ' "
constexpr uint8_t kVKOem102 = 0xE2;    // < > beside the left Shift
constexpr uint8_t kVKPacket = 0xE7;    // a character from no key of the layout
