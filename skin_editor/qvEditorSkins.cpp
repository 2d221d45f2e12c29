#include "qvEditorSkins.h"
