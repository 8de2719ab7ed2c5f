// The program's entry: everything the executable's main does lives in the main library.
#pragma once

int VorlanoMain(int argc, char** argv);
