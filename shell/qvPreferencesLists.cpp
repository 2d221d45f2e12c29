#include "qvPreferencesLists.h"
