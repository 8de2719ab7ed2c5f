#include "layout/tests/chains/chain_fixture.h"

#include <gtest/gtest.h>
