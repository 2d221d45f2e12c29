#include "qvFootnotes.h"
