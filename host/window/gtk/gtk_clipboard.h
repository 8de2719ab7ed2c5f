// The program's clipboard and the display's CLIPBOARD selection. New data of the program's own
// is offered to other programs as targets and rendered when a peer asks; while another program
// owns the selection, its data is the clipboard's and is fetched when the program asks for a
// format, waiting at most kHostPeerDataWaitMs for the peer (meanwhile the display's events are
// only queued). Formats and targets: Unicode text and text (code page 1252) as UTF8_STRING (and
// the other text targets), a file list as "text/uri-list", an enhanced metafile as
// "image/x-emf", and a registered format as the target of its name. "SorvexDropShape" holds
// pointers within the program: it is never offered out, and refused from others.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/clipboard/clipboard.h"

typedef struct _GdkDisplay GdkDisplay;

constexpr uint32_t kHostPeerDataWaitMs = 2000;
constexpr uint32_t kClipboardEnhancedMetafile = 14;
constexpr char16_t kInProcessFormatName[] = u"SorvexDropShape";

void StartHostClipboardBridge(GdkDisplay* display);
void StopHostClipboardBridge();
// Offers the program's clipboard as the display's selection.
void HostOfferClipboard();
// Hands the offered data to a clipboard manager, so that it stays after the program ends
// (where none runs, nothing keeps it).
void HostFlushClipboard();

// The formats a target of the display gives (none for the selection protocol's own targets
// and for the in-process format), and a format's record made of a target's bytes.
std::vector<uint32_t> HostFormatsOfTarget(const std::string& target);
std::vector<uint8_t> HostRecordOfTarget(uint32_t format, const std::string& bytes);
// The targets a format of ours is offered as (none for the in-process format), and a record's
// bytes for them.
std::vector<std::string> HostTargetsOfFormat(uint32_t format);
std::string HostTargetOfRecord(uint32_t format, const std::vector<uint8_t>& record);

// The conversions between the clipboard's records and the display's forms, for the bridge and
// the drag and drop of files.
std::vector<uint8_t> HostFileListOfUris(const std::string& uriList);
std::string HostUrisOfFileList(const std::vector<uint8_t>& fileList);
std::vector<uint8_t> HostWesternTextOfUtf8(const std::string& text);
std::string HostUtf8OfWesternText(const std::vector<uint8_t>& text);
