#include "runtime/semaphore.h"

TClass CSemaphore::sClass(kCSemaphoreClassTag, kCSignalClassTag, 0, &CSemaphore::RegisterClass);
TClass COwnerSemaphore::sClass(kCOwnerSemaphoreClassTag, kCSemaphoreClassTag, 0,
                               &CSemaphore::RegisterClass);
