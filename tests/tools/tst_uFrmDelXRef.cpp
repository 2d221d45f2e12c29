#include "uFrmDelXRef.h"

#include <gtest/gtest.h>
