// Debian's VST 2.4 plug-ins in a real chain of both engines.
#include <gtest/gtest.h>

TEST(VsthostDebianChain, Placeholder) {}
