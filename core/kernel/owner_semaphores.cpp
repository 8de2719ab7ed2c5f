#include "core/kernel/owner_semaphores.h"

const IOwnerSemaphores* gOwnerSemaphores = nullptr;
