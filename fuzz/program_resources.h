// The program's own compiled resources, read in English, opened once for a fuzz target's run.
#pragma once

#include "core/tests/test_domain_list.h"
#include "platform/host/program_folder.h"
#include "platform/host/ui_language.h"

inline void UseProgramResourcesOnce() {
    static const bool language = [] {
        SetUserInterfaceLanguage("en");
        return true;
    }();
    (void)language;
    static TTestDomainList domains(ProgramResourceFolder());
}
