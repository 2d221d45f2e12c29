#include "uFrmHyperlink.h"
