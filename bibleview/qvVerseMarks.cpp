#include "qvVerseMarks.h"
