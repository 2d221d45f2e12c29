#pragma once
// The one lock of spell checking. The spelling dictionaries are loaded on a
// background thread while the book views' editors may already ask whether a
// word is spelled right; both sides hold this lock for the whole of their
// work on the shared checker, so a check never meets a half-loaded
// dictionary.

#include <QMutex>

QMutex& SpellingCriticalSection();
