#include "runtime/entry/program_options.h"

#include "host/messages/event_source.h"
#include "runtime/entry/program_entry.h"

#include <cstdio>
#include <cstring>

#ifndef VORLANO_PRODUCT_NAME
#define VORLANO_PRODUCT_NAME "Vorlano"
#endif
#ifndef VORLANO_PRODUCT_VERSION
#define VORLANO_PRODUCT_VERSION "6.0"
#endif

namespace {

constexpr char kUsageText[] =
    "Usage: vorlano [--headless] [/N] [/P] [/L language] [document ...]\n"
    "       vorlano --help | --version\n"
    "\n"
    "Starts Vorlano and opens the documents named (\".vld\" documents, \".vlt\" templates);\n"
    "without a document it makes a new untitled one. When Vorlano runs already, a second start\n"
    "hands its command line to it and ends. A document that cannot be opened (missing, a\n"
    "folder, not a Vorlano document) is reported by an alert naming it; the program runs on.\n"
    "\n"
    "  /N            open no document and make none\n"
    "  /P            print the documents named after it (they are opened read only)\n"
    "  /L language   the language switch: accepted; the language is the one of the build\n"
    "  --headless    run without windows even when a display is set (as without one: the\n"
    "                alerts are lines on standard error)\n"
    "  --help        show this text and end\n"
    "  --version     show the program's name and version and end\n"
    "\n"
    "The switches may also begin with \"-\" (-N, -P, -L). A document whose name begins with\n"
    "\"--\" is named with its folder (./--name.vld).\n"
    "\n"
    "Exit status: 0 when the program ends normally (also a hand-over to the running program,\n"
    "--help and --version), 2 for an option it does not know, 255 when it cannot start.\n";

// A switch: "/" or "-" and one letter (paths are longer).
bool IsShortSwitch(const char* argument) {
    return std::strlen(argument) == 2 && (argument[0] == '/' || argument[0] == '-');
}

// The version line: the product's name and version.
constexpr char kVersionLine[] = VORLANO_PRODUCT_NAME " " VORLANO_PRODUCT_VERSION "\n";

} // namespace

bool IsLongOption(const std::string& argument) {
    return argument.size() > 2 && argument[0] == '-' && argument[1] == '-';
}

bool AnswerProgramOptions(int argc, const char* const* argv, int* exitCode) {
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        const char* argument = argv[i];
        if (IsShortSwitch(argument)) {
            const char letter = argument[1];
            if (letter == 'L' || letter == 'l') {
                ++i; // the language operand
            } else if (letter != 'N' && letter != 'n' && letter != 'P' && letter != 'p') {
                std::fprintf(stderr, "vorlano: the switch \"%s\" is not known and is ignored\n",
                             argument);
            }
            continue;
        }
        if (!IsLongOption(argument)) continue;
        if (std::strcmp(argument, kOptionHelp) == 0) {
            std::fputs(kUsageText, stdout);
            std::fflush(stdout);
            *exitCode = kExitNormal;
            return true;
        }
        if (std::strcmp(argument, kOptionVersion) == 0) {
            std::fputs(kVersionLine, stdout);
            std::fflush(stdout);
            *exitCode = kExitNormal;
            return true;
        }
        if (std::strcmp(argument, kHeadlessArgument) == 0) continue;
        std::fprintf(stderr,
                     "vorlano: the option \"%s\" is not known\n"
                     "Try \"vorlano --help\" for the options.\n",
                     argument);
        *exitCode = kExitUsageError;
        return true;
    }
    return false;
}
