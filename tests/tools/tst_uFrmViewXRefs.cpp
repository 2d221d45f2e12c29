#include "uFrmViewXRefs.h"

#include <gtest/gtest.h>
