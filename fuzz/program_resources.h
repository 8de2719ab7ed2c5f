// The program's own compiled resources, read in English, opened once for a fuzz target's run.
#pragma once

#include "core/kernel/module_resources.h"
#include "core/tests/test_domain_list.h"
#include "host/files/program_folder.h"

inline void UseProgramResourcesOnce() {
    static const bool language = [] {
        PinUILanguage("EN");
        return true;
    }();
    (void)language;
    static TTestDomainList domains(ProgramResourceFolder());
}
