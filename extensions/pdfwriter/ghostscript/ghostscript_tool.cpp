#include "extensions/pdfwriter/ghostscript/ghostscript_tool.h"

#include "host/processes/child_process.h"

namespace Pdfwriter {

namespace {

TGhostscriptHooks& Hooks() {
    static TGhostscriptHooks hooks;
    return hooks;
}

std::string Find(const std::string& name) {
    return Hooks().find ? Hooks().find(name) : HostProcess::FindProgram(name);
}

HostProcess::TRunResult RunTool(const HostProcess::TRunRequest& request) {
    return Hooks().run ? Hooks().run(request) : HostProcess::Run(request);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The preset's switch, or none.
const char* PresetOption(int16_t preset) {
    switch (preset) {
    case 1:
        return "-dPDFSETTINGS=/default";
    case 2:
        return "-dPDFSETTINGS=/screen";
    case 3:
        return "-dPDFSETTINGS=/ebook";
    case 4:
        return "-dPDFSETTINGS=/printer";
    case 5:
        return "-dPDFSETTINGS=/prepress";
    default:
        return nullptr;
    }
}

} // namespace

int32_t GhostscriptVersionOf(const std::string& text) {
    int32_t version = 0;
    size_t at = 0;
    // Whole parts beyond 99 versions would not fit the version's form: they are no version.
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        version = version * 10 + (text[at] - '0') * 100;
        if (version > 1000000) return 0;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (at < text.size() && IsDigit(text[at])) {
            version += (text[at] - '0') * 10;
            ++at;
            if (at < text.size() && IsDigit(text[at])) version += text[at] - '0';
        }
    }
    return version;
}

int32_t FindGhostscript(TGhostscriptInstallation* out) {
    *out = TGhostscriptInstallation();
    const std::string program = Find(kGhostscriptProgram);
    if (program.empty()) return kStatusGhostscriptMissing;
    HostProcess::TRunRequest request;
    request.arguments = {program, "--version"};
    request.output.sink = HostProcess::TSink::kMemory;
    request.output.capBytes = 256;
    request.timeoutMs = kVersionQueryTimeoutMs;
    const HostProcess::TRunResult answer = RunTool(request);
    if (!answer.Succeeded()) return kStatusGhostscriptMissing;
    const int32_t version = GhostscriptVersionOf(answer.output);
    if (version <= 0) return kStatusGhostscriptMissing;
    out->version = version;
    out->programPath = program;
    return version < kOldestGhostscript ? kStatusGhostscriptTooOld : 0;
}

std::string GhostscriptIncludePath(const TGhostscriptInstallation& installation) {
    std::string path;
    for (const std::string* folder :
         {&installation.libraryFolder, &installation.fontsFolder, &installation.resourceFolder}) {
        if (folder->empty()) continue;
        if (!path.empty()) path += ':';
        path += *folder;
    }
    return path;
}

std::vector<std::string> GhostscriptPDFArguments(const TGhostscriptInstallation& installation,
                                                 int16_t preset, const std::string& postScript,
                                                 const std::string& pdf) {
    std::vector<std::string> arguments = {installation.programPath, "-q", "-dNOPAUSE", "-dBATCH"};
    const std::string include = GhostscriptIncludePath(installation);
    if (!include.empty()) arguments.push_back("-I" + include);
    if (const char* option = PresetOption(preset)) arguments.emplace_back(option);
    arguments.emplace_back("-sDEVICE=pdfwrite");
    arguments.push_back("-sOutputFile=" + pdf);
    // Older programs want the PDF device's defaults set up by this operator first.
    if (installation.version < kGhostscriptWithoutSetPDFWrite) {
        arguments.emplace_back("-c");
        arguments.emplace_back(".setpdfwrite");
    }
    arguments.emplace_back("-f");
    arguments.push_back(postScript);
    return arguments;
}

TGhostscriptHooks SetGhostscriptHooks(const TGhostscriptHooks& hooks) {
    const TGhostscriptHooks before = Hooks();
    Hooks() = hooks;
    return before;
}

HostProcess::TRunResult RunGhostscript(const std::vector<std::string>& arguments) {
    HostProcess::TRunRequest request;
    request.arguments = arguments;
    request.output.sink = HostProcess::TSink::kMemory;
    request.output.capBytes = kGhostscriptMessageBytes;
    request.errorsWithOutput = true;
    request.timeoutMs = HostProcess::kWaitForever;
    return RunTool(request);
}

} // namespace Pdfwriter
