// Feeds raw bytes as another program's "text/uri-list" (a drop or the clipboard) and as a file
// list record: a list made of URIs gives the same list when it is written as URIs and read
// again, and a record of any bytes is read within its size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/window/gtk/gtk_clipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<uint8_t> list = HostFileListOfUris(text);
    const std::string uris = HostUrisOfFileList(list);
    // Paths that are not UTF-8 may change on the way: only a list of clean paths must come back.
    if (HostFileListOfUris(HostUrisOfFileList(HostFileListOfUris(uris))) !=
        HostFileListOfUris(uris))
        std::abort();
    HostUrisOfFileList(std::vector<uint8_t>(data, data + size));
    HostUtf8OfWesternText(std::vector<uint8_t>(data, data + size));
    HostWesternTextOfUtf8(text);
    return 0;
}
