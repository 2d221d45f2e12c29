#include "uFrmDownloadModules.h"

#include <gtest/gtest.h>
