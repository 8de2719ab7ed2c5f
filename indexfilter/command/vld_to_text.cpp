// vldtotext: prints the text of a Vorlano document, as the desktop search reads it. It stands
// where the search host stands: it loads the desktop-search filter beside it (or the one named
// with --filter) through the server's entry points, asks the class factory for a filter, names
// the file and prints the text chunks in order, a line end after each. Desktop-search tools call
// it with one document file.
//   vldtotext [--filter <server>] <document>
// Exit status: 0 with the text (none for a file that is no document), 1 when the file cannot be
// read or the filter fails, 2 for a wrong command line or a server that does not load.
#include "host/files/program_folder.h"
#include "host/processes/module_loader.h"
#include "host/text/utf_text.h"
#include "indexfilter/filter_server.h"
#include "indexfilter/search_filter_interfaces.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char kServerFileName[] = "indexfilter.so";
constexpr uint32_t kTextBufferChars = 4096;

int Usage() {
    std::fputs("usage: vldtotext [--filter <server>] <document>\n", stderr);
    return 2;
}

std::string ServerBesideCommand() {
    const std::string self = ProgramFile();
    const size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/" +
           kServerFileName;
}

void Fail(const char* what, const std::string& document, HRESULT result) {
    std::fprintf(stderr, "vldtotext: %s %s (0x%08X)\n", what, document.c_str(),
                 static_cast<unsigned>(result));
}

// Writes one chunk's characters, the paragraph ends as line ends.
void PrintText(const std::u16string& text) {
    std::u16string lines(text);
    for (char16_t& c : lines)
        if (c == u'\r') c = u'\n';
    const std::string bytes = HostText::Utf16ToUtf8(lines);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    if (bytes.empty() || bytes.back() != '\n') std::fputc('\n', stdout);
}

// The filter's chunks of the document, printed; the exit status.
int PrintChunks(IFilter* filter, const std::string& document) {
    uint32_t flags = 0;
    HRESULT result = filter->Init(0, 0, nullptr, &flags);
    if (result != kSOK) {
        Fail("cannot read", document, result);
        return 1;
    }
    for (;;) {
        STAT_CHUNK chunk{};
        result = filter->GetChunk(&chunk);
        if (result == kFilterEEndOfChunks) return 0;
        // An empty text block stops nothing: the host goes on with the next chunk.
        if (result == kEFail) continue;
        if (result != kSOK) {
            Fail("cannot read the text of", document, result);
            return 1;
        }
        if ((chunk.flags & kChunkText) == 0) continue;
        std::u16string text;
        char16_t buffer[kTextBufferChars];
        for (;;) {
            uint32_t count = kTextBufferChars;
            result = filter->GetText(&count, buffer);
            if (result == kFilterENoMoreText) break;
            if (result != kSOK && result != kFilterSLastText) {
                Fail("cannot read the text of", document, result);
                return 1;
            }
            text.append(buffer, count);
            if (result == kFilterSLastText) break;
        }
        PrintText(text);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string server;
    std::string document;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--filter") && i + 1 < argc) {
            server = argv[++i];
        } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            Usage();
            return 0;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0' && document.empty() &&
                   std::strcmp(argv[i], "--") != 0) {
            return Usage();
        } else if (!std::strcmp(argv[i], "--") && i + 1 < argc && document.empty()) {
            document = argv[++i];
        } else if (document.empty()) {
            document = argv[i];
        } else {
            return Usage();
        }
    }
    if (document.empty()) return Usage();
    if (server.empty()) server = ServerBesideCommand();

    void* module = LoadModuleFile(server.c_str());
    auto getClassObject =
        reinterpret_cast<TServerGetClassObject>(ModuleSymbol(module, kServerGetClassObjectName));
    if (!getClassObject) {
        std::fprintf(stderr, "vldtotext: the filter %s does not load\n", server.c_str());
        return 2;
    }
    IClassFactory* factory = nullptr;
    HRESULT result =
        getClassObject(CLSID_SearchFilter, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (result != kSOK) {
        Fail("the filter serves no filter for", document, result);
        return 2;
    }
    IFilter* filter = nullptr;
    result = factory->CreateInstance(nullptr, IID_IFilter, reinterpret_cast<void**>(&filter));
    factory->Release();
    if (result != kSOK) {
        Fail("the filter makes no filter for", document, result);
        return 2;
    }
    IPersistFile* file = nullptr;
    result = filter->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    int status = 1;
    if (result == kSOK) {
        const std::u16string name = HostText::FileNameToUtf16(document);
        result = file->Load(name.c_str(), 0);
        file->Release();
    }
    if (result == kSOK)
        status = PrintChunks(filter, document);
    else
        Fail("cannot name", document, result);
    filter->Release();
    std::fflush(stdout);
    return status;
}
