// The program's own table of default values made live: each row becomes a default of its
// group unless a module of the program registers that key itself.
#pragma once

#include "runtime/entry/registration_table.h"

class TDefaultGroup;

// The group a row of the table belongs to.
TDefaultGroup* RegisteredDefaultGroup(TRegDefaultGroup group);
