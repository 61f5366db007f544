// Placeholder until the terminal tests land.
#include <gtest/gtest.h>
