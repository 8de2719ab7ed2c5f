#include "core/kernel/actor_links.h"

const IActorLinks* gActorLinks = nullptr;
