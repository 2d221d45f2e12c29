#include "qvCompareVerse.h"
