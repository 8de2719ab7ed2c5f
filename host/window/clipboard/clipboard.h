// The clipboard within the program: data in formats, each format a number (the standard ones
// below 0xC000, registered names from 0xC000 on). It is opened by one window at a time (or by
// none, with a null window), emptied to take new data, and counts its changes. The clipboard
// calls and the GTK back end build on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/window_types.h"

constexpr uint32_t kClipboardText = 1;
constexpr uint32_t kClipboardUnicodeText = 13;
constexpr uint32_t kClipboardFileList = 15; // a DROPFILES record and its paths
constexpr uint32_t kClipboardFirstRegistered = 0xC000;
constexpr uint32_t kClipboardLastRegistered = 0xFFFF;
// Bounds that keep the clipboard from growing without end.
constexpr size_t kClipboardMaxFormats = 256;
constexpr size_t kClipboardMaxBytes = size_t{1} << 30;
constexpr size_t kClipboardMaxNameLength = 255;

// The paths of a file list record (wide or code-page 1252 paths after its DROPFILES record),
// in order, at most kClipboardMaxFiles; a record too short or with a bad offset has none.
std::vector<std::u16string> HostPathsOfFileList(const std::vector<uint8_t>& fileList);
constexpr size_t kClipboardMaxFiles = 65536;
// The size of the DROPFILES record before the paths: their offset, a point, two flags.
constexpr size_t kClipboardDropFilesSize = 20;

// The number of a format name (case-insensitive), registered on first use; 0 for an empty or
// too long name or when every number is taken.
uint32_t HostRegisterClipboardFormat(const std::u16string& name);
// The name of a registered format; empty for others.
std::u16string HostClipboardFormatName(uint32_t format);

// False when another window holds it open.
bool HostOpenClipboard(HWND owner);
bool HostCloseClipboard();
// Drops all data and makes the opening window the owner; only while open. The owner before
// (a window) is sent kWMDestroyClipboard.
bool HostEmptyClipboard();
// Replaces the data of a format; only while open, and within the bounds.
bool HostSetClipboardData(uint32_t format, std::vector<uint8_t> data);
// The data of a format, into *data; false when it has none. Any thread, open or not.
bool HostGetClipboardData(uint32_t format, std::vector<uint8_t>* data);
bool HostIsClipboardFormatAvailable(uint32_t format);
// The formats with data, in the order they were set.
std::vector<uint32_t> HostClipboardFormats();
HWND HostClipboardOwner();
HWND HostClipboardOpener();
// Grows by one with each emptying and each data set.
uint32_t HostClipboardSequenceNumber();

// Another program's data, rendered when asked for: the display back end installs it while
// another program owns the system clipboard. The program's own data (after an emptying) comes
// first; the source answers only when the clipboard holds none. Called without the clipboard's
// lock, on the thread that asks.
class IHostClipboardSource {
public:
    virtual std::vector<uint32_t> Formats() = 0;
    virtual bool Render(uint32_t format, std::vector<uint8_t>* data) = 0;

protected:
    ~IHostClipboardSource() = default;
};
// Installs the source (null: none); the source outlives its installation.
void SetHostClipboardSource(IHostClipboardSource* source);

// The opening window's own data rendered only when asked for: while open, after an emptying, the
// renderer's formats join the clipboard's, and a format without data of its own is rendered by
// it on the thread that asks. The next emptying drops the renderer, which outlives its
// promise. False when the clipboard is not open.
bool HostPromiseClipboardData(IHostClipboardSource* renderer);
// Renders every promised format that has no data yet into the clipboard's own data and drops
// the renderer, so that the data stays when the renderer goes.
void HostRenderPromisedClipboardData();
// While the clipboard holds the program's own data, asks the display back end to keep it for
// other programs after the program ends (where the platform has a keeper of it).
void HostKeepClipboardData();
