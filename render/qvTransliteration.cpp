#include "qvTransliteration.h"
