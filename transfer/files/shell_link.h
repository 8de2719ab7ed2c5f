// Shell-link files (".lnk") in their public layout: a header, an optional item-id list, the link
// information with the target's local path or its network share and path, and the strings
// (name, relative path, working folder, arguments, icon). Only what leads to the target is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The largest shell-link file read; real ones are a few kilobytes.
constexpr size_t kMostShellLinkBytes = 1 << 20;

struct TShellLinkTarget {
    std::u16string localPath;    // "C:\dir\file.txt"
    std::u16string networkPath;  // "\\server\share\dir\file.txt"
    std::u16string relativePath; // ".\file.txt", relative to the link's folder
    std::u16string workingFolder;
};

// Reads the bytes of a shell-link file; false when they are none or are damaged (every size,
// count and offset is checked against the bytes there are).
bool ReadShellLink(const uint8_t* bytes, size_t size, TShellLinkTarget* target);
