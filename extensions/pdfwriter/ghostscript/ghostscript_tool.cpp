/*
 * Finds Ghostscript, builds the arguments of one conversion and runs them. The search and the runs
 * go through one pair of replaceable hooks held for the whole process, so installed hooks govern
 * the version query as well as the conversion. A caller gets an installation from FindGhostscript,
 * passes it to GhostscriptPDFArguments and hands the vector to RunGhostscript, whose result it
 * must judge itself.
 */
#include "extensions/pdfwriter/ghostscript/ghostscript_tool.h"

#include "host/processes/child_process.h"
#include "host/processes/ghostscript_program.h"

namespace Pdfwriter {

namespace {

TGhostscriptHooks& Hooks() {
    static TGhostscriptHooks hooks;
    return hooks;
}

// The hook is looked up at every call, so a change of hooks takes effect with the next search.
std::string Find(const std::string& name) {
    return Hooks().find ? Hooks().find(name) : HostProcess::FindProgram(name);
}

HostProcess::TRunResult RunTool(const HostProcess::TRunRequest& request) {
    return Hooks().run ? Hooks().run(request) : HostProcess::Run(request);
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
        // 6 (kPresetNone) and any number outside 1 to 5 end here, and the caller then adds no
        // switch.
        return nullptr;
    }
}

} // namespace

int32_t GhostscriptVersionOf(const std::string& text) {
    return HostProcess::GhostscriptVersionOf(text);
}

int32_t FindGhostscript(TGhostscriptInstallation* out) {
    *out = TGhostscriptInstallation();
    const HostProcess::TGhostscriptProgram found = HostProcess::FindGhostscriptProgram(&Find, &RunTool);
    if (found.version <= 0) return kStatusGhostscriptMissing;
    out->version = found.version;
    out->programPath = found.path;
    // 8.00 counts as 800 and is too old, 8.10 as 810 passes.
    return found.version < kOldestGhostscript ? kStatusGhostscriptTooOld : 0;
}

std::string GhostscriptIncludePath(const TGhostscriptInstallation& installation) {
    std::string path;
    for (const std::string* folder :
         {&installation.libraryFolder, &installation.fontsFolder, &installation.resourceFolder}) {
        // Skipping empty folders keeps stray colons out: "/a", "" and "/b" give "/a:/b".
        // FindGhostscript fills none of the three, so its installations get no -I.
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
        // 9.27 counts as 927 and gets the operator; 9.50 counts as 950 and does not.
        arguments.emplace_back("-c");
        arguments.emplace_back(".setpdfwrite");
    }
    // Ends the PostScript code that -c began; otherwise the file name would be read as more code.
    arguments.emplace_back("-f");
    arguments.push_back(postScript);
    return arguments;
}

TGhostscriptHooks SetGhostscriptHooks(const TGhostscriptHooks& hooks) {
    // Must be a copy, since Hooks() answers a reference to what the next line overwrites. Passing
    // it back later restores the earlier hooks.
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
