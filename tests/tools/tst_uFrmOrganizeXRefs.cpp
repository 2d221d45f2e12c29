#include "uFrmOrganizeXRefs.h"

#include <gtest/gtest.h>
