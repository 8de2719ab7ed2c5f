#include "runtime/forwarder.h"

TClass CForwarder::sClass(kCForwarderClassTag, kCActorClassTag, 0, &CForwarder::RegisterClass);
