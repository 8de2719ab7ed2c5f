// Where the program lives: the folder of the main program library, and the "Resources" folder
// beside it (the program runs in place from its build tree as from an installation).
#pragma once

#include <string>

// The folder that holds the main program library, without a final separator.
std::string ProgramFolder();
// The main program library's file (the module the program's resources belong to).
std::string ProgramLibraryFile();
// "<folder above the program's own>/Resources".
std::string ProgramResourceFolder();
// "<folder above `folder`>/Resources": the resource folder of what lives in `folder`.
std::string ResourceFolderBeside(const std::string& folder);
// The running program's file (/proc/self/exe); empty when unreadable.
std::string ProgramFile();
