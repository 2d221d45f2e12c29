#pragma once
// The clipboard monitor of the main window: what its popup shows for the
// references of a copied text (the Bible chosen by "text" of section
// "clipview", the links to copy, go to and list the verses), and its
// binding to the program's copy routines, the tray menu's "Parse clipboard
// now" and the two global hot keys (paste back, parse now).
//
// Made after the main window and the tip window, freed before the main
// window. User-interface thread only.

#include "qvVerseParsers.h"
#include "qvVersification.h"

#include <QList>

#include <functional>

class TMainReaderForm;
class TMemIniFile;
class TVolume;

// copyVerses copies verses in the saved copy format (the copy tools, above
// this library).
void CreateClipboardMonitor(TMainReaderForm* form, TMemIniFile* ini,
                            std::function<void(TVolume* vol, const TBCVRs& verses)> copyVerses);
void FreeClipboardMonitor();

// The references of the last parsed text (for the inspection channel).
QList<TBRef> ClipboardMonitorRefs();
