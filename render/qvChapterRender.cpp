#include "qvChapterRender.h"
