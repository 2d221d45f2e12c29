#include "qvRvActionsInsertHyperlinkEx.h"
