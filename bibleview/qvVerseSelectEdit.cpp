#include "qvVerseSelectEdit.h"
