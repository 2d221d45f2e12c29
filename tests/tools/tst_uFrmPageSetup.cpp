#include "uFrmPageSetup.h"

#include <gtest/gtest.h>
