// The start-up action that makes the application object. It runs at the first start-up point
// and leaves the lists: the program entry deletes the application when quitting.
#pragma once

#include "core/services/startup_actions.h"

class CApplication;

class TAppCreationAction : public Sorvex::TStartupAction {
public:
    bool DoStartup() override;
    // The product installs the maker of its application; without one the framework's
    // application is made. Answers the maker installed before.
    using TMaker = CApplication* (*)();
    static TMaker SetMaker(TMaker maker);
};
