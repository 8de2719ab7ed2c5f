// What the program answers by itself, before anything starts: its usage (--help), its name and
// version (--version), and a command line it does not understand. Everything else on the
// command line (documents, the switches /N, /P and /L, --headless) is the running program's.
#pragma once

#include <string>

// The long options the program takes. --headless chooses the headless run even with a display;
// the other two are answered at once.
constexpr char kOptionHelp[] = "--help";
constexpr char kOptionVersion[] = "--version";

// Whether the argument is a long option ("--" and a name) rather than a document or a switch.
bool IsLongOption(const std::string& argument);

// Answers a command line that asks for the usage or the version (on standard output), or that
// holds a long option the program does not know (on standard error): true, with the exit code
// in *exitCode (kExitNormal or kExitUsageError), when the program is to end at once. A short
// switch that the program does not know is reported on standard error and ignored (the start
// goes on). argv[0] is the program.
bool AnswerProgramOptions(int argc, const char* const* argv, int* exitCode);
