// The main window's part in spelling: the first show readies the dictionary
// loader, which starts when a view first wants spelling (its progress shows
// as the busy text of the status bar, LongOperation; a reader only reading
// never carries the dictionaries), and when it is done every book view
// restarts its live spelling; the close gives up a loader still running (the next start loads
// again) rather than wait for it.

#include "qvMainReaderForm.h"

#include "qvSpell.h"

#include <QPointer>

void TMainReaderForm::SpellingShown()
{
    if (!RunSpellChecker)
        return;
    PrepareSpell([window = QPointer<TMainReaderForm>(this)] {
        if (window)
            window->WMDoLiveSpelling();
    });
}

void TMainReaderForm::SpellingClosing()
{
    if (RunSpellChecker)
        AbandonSpellLoad();
}
