#include "core/kernel/application_hooks.h"

IApplicationHooks* gApplicationHooks = nullptr;
CObject* gDesktop = nullptr;
