/*
 * Passes the command line to VorlanoMain and returns its exit code unchanged.
 */
#include "runtime/entry/program_entry.h"

int main(int argc, char** argv) {
    return VorlanoMain(argc, argv);
}
