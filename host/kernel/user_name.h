// The login name of the user the program runs as: the name of its password entry, else the
// USER variable of its environment; empty when neither names one.
#pragma once

#include <string>

std::string HostLoginName();
