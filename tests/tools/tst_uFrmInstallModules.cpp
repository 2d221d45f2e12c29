#include "uFrmInstallModules.h"

#include <gtest/gtest.h>
