#include <gtest/gtest.h>
TEST(SpModule, Placeholder) {}
