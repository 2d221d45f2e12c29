#include "qvSkinEditor.h"
