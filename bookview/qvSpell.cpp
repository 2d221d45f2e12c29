#include "qvSpell.h"
