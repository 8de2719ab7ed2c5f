// The start-up action that makes the application object. It runs at the first start-up point
// and leaves the lists: the program entry deletes the application when quitting.
#pragma once

#include "core/services/startup_actions.h"

class TAppCreationAction : public Sorvex::TStartupAction {
public:
    bool DoStartup() override;
};
