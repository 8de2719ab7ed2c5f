// The ask-user service: the one place that shows the program's questions and choice dialogs.
// The user interface installs it; the application asks through it (CApplication::AskUser).
#pragma once

#include <cstdint>

class CObject;
class TRecord;

class IAskUserService {
public:
    virtual ~IAskUserService() = default;
    // Shows the question or dialog with the record's elements and puts the user's answers into
    // the record; throws the cancel exception when the user cancels.
    virtual void AskUser(uint32_t question, CObject* asker, TRecord* record) = 0;
};

// Null until the user interface installs a service; tests put theirs and restore it.
extern IAskUserService* gAskUserService;
