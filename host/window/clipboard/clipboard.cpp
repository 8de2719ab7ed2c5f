/*
 * Keeps one clipboard for the whole program in a single record behind a mutex. Data goes in
 * between an open and a close: an emptying makes the opener the owner, then formats are set as
 * bytes or promised through a renderer, and the close tells the display back end if the sequence
 * number moved. Reading needs no open and looks at the stored bytes first, then the promise, and
 * asks the installed source only when neither exists. Windows, renderers and the back end are
 * called after the lock is released, because the mutex is not recursive and they may call back in
 * here.
 */
#include "host/window/clipboard/clipboard.h"

#include <algorithm>

#include "host/text/code_page.h"
#include "host/window/ascii_names.h"
#include "host/messages/message_numbers.h"
#include "host/window/window_backend.h"
#include "host/window/window_calls.h"
#include <mutex>

namespace {

// Two rules hold between calls: bytes is the sum of the sizes in data, and a format stands in data
// at most once. Code that adds, replaces or drops an entry must change both together under the
// lock.
struct TClipboard {
    std::mutex lock;
    bool open = false;
    HWND opener = nullptr;
    HWND owner = nullptr;
    uint32_t sequence = 0;
    size_t bytes = 0;
    // In the order the formats were first set; replacing a format's bytes keeps its place.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> data;
    std::vector<std::u16string> names; // of the registered formats, from 0xC000
    uint32_t openedAt = 0;             // the sequence when it was opened
    IHostClipboardSource* source = nullptr;
    IHostClipboardSource* promised = nullptr; // the owner's renderer
};

// Created on first use and never destroyed, so code that still runs while the program's statics
// are torn down finds a live mutex.
TClipboard& Board() {
    static auto* board = new TClipboard;
    return *board;
}

} // namespace

uint32_t HostRegisterClipboardFormat(const std::u16string& name) {
    if (name.empty() || name.size() > kClipboardMaxNameLength) return 0;
    TClipboard& board = Board();
    std::lock_guard<std::mutex> hold(board.lock);
    // A format's number is its index plus 0xC000, so the third name gets 0xC002. Names are never
    // removed or reordered, which keeps a number valid for the life of the program.
    for (size_t i = 0; i < board.names.size(); ++i)
        if (SameNameIgnoringCase(board.names[i], name))
            return kClipboardFirstRegistered + static_cast<uint32_t>(i);
    // The range 0xC000 to 0xFFFF has room for 16384 names; with that many registered the next new
    // name gets 0.
    if (board.names.size() > kClipboardLastRegistered - kClipboardFirstRegistered) return 0;
    board.names.push_back(name);
    return kClipboardFirstRegistered + static_cast<uint32_t>(board.names.size() - 1);
}

std::u16string HostClipboardFormatName(uint32_t format) {
    TClipboard& board = Board();
    std::lock_guard<std::mutex> hold(board.lock);
    // The lower bound is tested first, since the unsigned subtraction would wrap for a smaller
    // format.
    if (format < kClipboardFirstRegistered ||
        format - kClipboardFirstRegistered >= board.names.size())
        return {};
    return board.names[format - kClipboardFirstRegistered];
}

// Opens do not nest: the same window may open again, but a single close ends it. Callers with a
// null window count as the same opener.
bool HostOpenClipboard(HWND owner) {
    TClipboard& board = Board();
    std::lock_guard<std::mutex> hold(board.lock);
    if (board.open && board.opener != owner) return false;
    // Taken only on the first open, so a repeated open does not hide changes made since then from
    // the close.
    if (!board.open) board.openedAt = board.sequence;
    board.open = true;
    board.opener = owner;
    return true;
}

bool HostCloseClipboard() {
    TClipboard& board = Board();
    bool changed;
    {
        std::lock_guard<std::mutex> hold(board.lock);
        if (!board.open) return false;
        board.open = false;
        board.opener = nullptr;
        // An open that only read leaves the sequence where it was, and the display is not told.
        changed = board.sequence != board.openedAt;
    }
    // New data of the program's own (or none) goes to the display, for other programs.
    if (changed) HostWindowBackEnd().ClipboardChanged();
    return true;
}

bool HostEmptyClipboard() {
    TClipboard& board = Board();
    HWND previous;
    {
        std::lock_guard<std::mutex> hold(board.lock);
        if (!board.open) return false;
        board.data.clear();
        board.bytes = 0;
        board.promised = nullptr;
        // The new owner is the opener, which is null when the clipboard was opened without a
        // window. A window that already owned the data and empties it again is told like any other
        // previous owner.
        previous = board.owner;
        board.owner = board.opener;
        ++board.sequence;
    }
    // The owner's data is gone: it hears of it (outside the lock, since it may use the
    // clipboard as it answers).
    if (previous && IsWindow(previous)) SendMessageW(previous, kWMDestroyClipboard, 0, 0);
    return true;
}

bool HostSetClipboardData(uint32_t format, std::vector<uint8_t> data) {
    if (format == 0) return false;
    TClipboard& board = Board();
    std::lock_guard<std::mutex> hold(board.lock);
    if (!board.open) return false;
    auto at = std::find_if(board.data.begin(), board.data.end(),
                           [format](const auto& entry) { return entry.first == format; });
    // The old bytes of the format are taken off before the bound is tested: with 100 bytes held,
    // replacing 30 by 50 gives 120. The bytes replaced are part of the total, so the subtraction
    // cannot wrap.
    const size_t replaced = at == board.data.end() ? 0 : at->second.size();
    if (board.bytes - replaced + data.size() > kClipboardMaxBytes) return false;
    if (at == board.data.end()) {
        // The limit on formats counts only for a new one; a full clipboard still accepts new bytes
        // for a format it has.
        if (board.data.size() >= kClipboardMaxFormats) return false;
        board.data.emplace_back(format, std::vector<uint8_t>());
        at = board.data.end() - 1;
    }
    board.bytes = board.bytes - replaced + data.size();
    at->second = std::move(data);
    ++board.sequence;
    return true;
}

// With a null data pointer this only tells whether the format is offered: the source's list is
// searched and nothing is rendered.
bool HostGetClipboardData(uint32_t format, std::vector<uint8_t>* data) {
    TClipboard& board = Board();
    IHostClipboardSource* source;
    bool promised;
    {
        std::lock_guard<std::mutex> hold(board.lock);
        for (const auto& entry : board.data)
            if (entry.first == format) {
                if (data) *data = entry.second;
                return true;
            }
        promised = board.promised != nullptr;
        // A promise outranks the installed source, even for a format the promise lacks. Any stored
        // data also shuts the source out, so two programs' formats never mix.
        source = promised ? board.promised : board.data.empty() ? board.source : nullptr;
    }
    if (!source) return false;
    if (data && promised) {
        // The owner renders a format it promised; a size past the bounds is refused.
        const auto formats = source->Formats();
        if (std::find(formats.begin(), formats.end(), format) == formats.end()) return false;
        if (!source->Render(format, data)) return false;
        if (data->size() <= kClipboardMaxBytes) return true;
        data->clear();
        return false;
    }
    if (data) return source->Render(format, data);
    const auto formats = source->Formats();
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

bool HostIsClipboardFormatAvailable(uint32_t format) {
    return HostGetClipboardData(format, nullptr);
}

std::vector<uint32_t> HostClipboardFormats() {
    TClipboard& board = Board();
    IHostClipboardSource* source;
    std::vector<uint32_t> formats;
    {
        std::lock_guard<std::mutex> hold(board.lock);
        for (const auto& entry : board.data)
            formats.push_back(entry.first);
        // The source is picked under the lock but asked after it, as its Formats may call the
        // clipboard.
        if (board.promised)
            source = board.promised;
        else if (!formats.empty() || !board.source)
            return formats;
        else
            source = board.source;
    }
    // The promised formats follow the data set; a format listed twice stands once.
    for (const uint32_t format : source->Formats())
        if (std::find(formats.begin(), formats.end(), format) == formats.end() &&
            formats.size() < kClipboardMaxFormats)
            formats.push_back(format);
    return formats;
}

bool HostPromiseClipboardData(IHostClipboardSource* renderer) {
    TClipboard& board = Board();
    std::lock_guard<std::mutex> hold(board.lock);
    if (!board.open) return false;
    board.promised = renderer;
    ++board.sequence;
    return true;
}

// Works in three steps: take the renderer under the lock, render everything without it, then lock
// again and store. It does not need the clipboard to be open.
void HostRenderPromisedClipboardData() {
    TClipboard& board = Board();
    IHostClipboardSource* renderer;
    {
        std::lock_guard<std::mutex> hold(board.lock);
        renderer = board.promised;
    }
    if (!renderer) return;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> rendered;
    for (const uint32_t format : renderer->Formats()) {
        std::vector<uint8_t> bytes;
        // Format 0 and formats that fail to render are left out, and the others are still kept.
        if (format != 0 && renderer->Render(format, &bytes))
            rendered.emplace_back(format, std::move(bytes));
    }
    std::lock_guard<std::mutex> hold(board.lock);
    // An emptying while the data was rendered made the promise void.
    if (board.promised != renderer) return;
    board.promised = nullptr;
    for (auto& [format, bytes] : rendered) {
        // Bytes set directly win over rendered ones, and a format the renderer lists twice is
        // stored once. One that breaks a bound is skipped, while a later, smaller one may still
        // fit.
        const bool known = std::any_of(board.data.begin(), board.data.end(),
                                       [f = format](const auto& e) { return e.first == f; });
        if (known || board.data.size() >= kClipboardMaxFormats ||
            board.bytes + bytes.size() > kClipboardMaxBytes)
            continue;
        board.bytes += bytes.size();
        board.data.emplace_back(format, std::move(bytes));
    }
    ++board.sequence;
}

// The owner stands for the program's own data: it is set by an emptying, and while it is null the
// back end is not asked.
void HostKeepClipboardData() {
    HWND owner;
    {
        TClipboard& board = Board();
        std::lock_guard<std::mutex> hold(board.lock);
        owner = board.owner;
    }
    if (owner) HostWindowBackEnd().KeepClipboard();
}

void SetHostClipboardSource(IHostClipboardSource* source) {
    TClipboard& board = Board();
    std::lock_guard<std::mutex> hold(board.lock);
    board.source = source;
}

HWND HostClipboardOwner() {
    TClipboard& board = Board();
    std::lock_guard<std::mutex> hold(board.lock);
    return board.owner;
}

HWND HostClipboardOpener() {
    TClipboard& board = Board();
    std::lock_guard<std::mutex> hold(board.lock);
    return board.open ? board.opener : nullptr;
}

uint32_t HostClipboardSequenceNumber() {
    TClipboard& board = Board();
    std::lock_guard<std::mutex> hold(board.lock);
    return board.sequence;
}

// Reads the path offset from byte 0 and the wide flag from byte 16, both little-endian, then paths
// that each end in a zero, up to an empty path. With offset 20 and the wide bytes 41 00 00 00 00
// 00, the first path is "A", the next is empty, and one path is returned.
std::vector<std::u16string> HostPathsOfFileList(const std::vector<uint8_t>& fileList) {
    std::vector<std::u16string> paths;
    if (fileList.size() < kClipboardDropFilesSize) return paths;
    auto little32 = [&](size_t at) {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(fileList[at + i]) << (8 * i);
        return value;
    };
    const uint32_t offset = little32(0);
    const bool wide = little32(16) != 0;
    // An offset equal to the size is allowed and gives no paths, as the loop below does not start.
    if (offset < kClipboardDropFilesSize || offset > fileList.size()) return paths;
    size_t at = offset;
    while (at < fileList.size() && paths.size() < kClipboardMaxFiles) {
        std::u16string path;
        if (wide) {
            // Needs two bytes for each unit, so an odd last byte is not read. A last path without
            // its zero is still kept.
            while (at + 1 < fileList.size()) {
                const char16_t unit = static_cast<char16_t>(fileList[at] | fileList[at + 1] << 8);
                at += 2;
                if (unit == 0) break;
                path.push_back(unit);
            }
        } else {
            while (at < fileList.size() && fileList[at] != 0)
                path.push_back(HostWesternUnit(fileList[at++]));
            // Steps over the zero; it may pass the end by one, which the outer loop's test
            // catches.
            ++at;
        }
        if (path.empty()) break; // the list's end
        paths.push_back(std::move(path));
    }
    return paths;
}
