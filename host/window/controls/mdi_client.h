// The multiple-document client: the "MDICLIENT" class whose children (made with
// kWSExMDIChild) are document windows with frames of their own, one of them active; it
// arranges them (cascade, tile, icons along its bottom) and maximises and restores them. The
// frame window's and the children's default procedures pass the rest of their part to it.
#pragma once

#include "host/window/window_types.h"

constexpr char16_t kMDIClientClass[] = u"MDICLIENT";
constexpr uint32_t kWSExMDIChild = 0x00000040;
// The client's style: its children may have any style.
constexpr uint32_t kMDISAllChildStyles = 0x0001;

// The client's messages.
constexpr uint32_t kWMMDICreate = 0x0220;
constexpr uint32_t kWMMDIDestroy = 0x0221;
constexpr uint32_t kWMMDIActivate = 0x0222;
constexpr uint32_t kWMMDIRestore = 0x0223;
constexpr uint32_t kWMMDINext = 0x0224;
constexpr uint32_t kWMMDIMaximize = 0x0225;
constexpr uint32_t kWMMDITile = 0x0226;
constexpr uint32_t kWMMDICascade = 0x0227;
constexpr uint32_t kWMMDIIconArrange = 0x0228;
constexpr uint32_t kWMMDIGetActive = 0x0229;
constexpr WPARAM kMDITileVertical = 0;
constexpr WPARAM kMDITileHorizontal = 1;

// The record a client is made with (CREATESTRUCTW's lpCreateParams).
struct CLIENTCREATESTRUCT {
    HANDLE hWindowMenu = nullptr;
    uint32_t idFirstChild = 0;
};

// WM_MDICREATE's record (lParam): the child's class, title, instance, place and size
// (kCWUseDefault: the next cascade place, and the cascade size), style (kWSMaximize and
// kWSMinimize as the child starts) and a value of the caller's. The child's CREATESTRUCTW
// points at this record. Without kMDISAllChildStyles on the client a child gets the standard
// document frame (caption, system menu, sizing frame, minimise and maximise boxes); every
// child is a visible child window.
struct MDICREATESTRUCTW {
    const char16_t* szClass = nullptr;
    const char16_t* szTitle = nullptr;
    HINSTANCE hOwner = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    uint32_t style = 0;
    LPARAM lParam = 0;
};

// The frame's default: its client follows the frame's client area, the focus goes on to the
// client, the rest is DefWindowProcW's.
LRESULT DefFrameProcW(HWND frame, HWND client, uint32_t message, WPARAM wParam, LPARAM lParam);
// A child's default: activation, and the system commands that maximise, restore, minimise and
// close it, go through its client.
LRESULT DefMDIChildProcW(HWND child, uint32_t message, WPARAM wParam, LPARAM lParam);
