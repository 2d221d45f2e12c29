#include "uFrmPrintPreview.h"

#include <gtest/gtest.h>
