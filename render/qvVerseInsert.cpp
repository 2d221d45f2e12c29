#include "qvVerseInsert.h"
