#include "uFrmNewXRefSet.h"
