#include "uFrmNewXRefSet.h"

#include <gtest/gtest.h>
