#include "qvRvBookUtil.h"
