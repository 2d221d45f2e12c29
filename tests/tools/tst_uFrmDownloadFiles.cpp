#include "uFrmDownloadFiles.h"

#include <gtest/gtest.h>
