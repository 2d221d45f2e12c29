#include "uFrmAddXref.h"

#include <gtest/gtest.h>
