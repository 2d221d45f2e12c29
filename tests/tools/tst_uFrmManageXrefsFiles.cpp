#include "uFrmManageXrefsFiles.h"

#include <gtest/gtest.h>
