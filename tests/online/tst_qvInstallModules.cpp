#include "qvInstallModules.h"

#include <gtest/gtest.h>
