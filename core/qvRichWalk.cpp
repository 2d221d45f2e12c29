#include "qvRichWalk.h"
