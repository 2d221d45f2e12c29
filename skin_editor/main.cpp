// Hueloomery, the skin editor: the application, the editor's skins, the
// main window.
#include "frmMain.h"
#include "qvDebug.h"
#include "qvEditorInspection.h"
#include "qvEditorSkins.h"
#include "qvFolders.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(TSkinEditor::ProgramName);
    qvDebugInitializeAlwaysOn(QApplication::applicationDirPath(), GetAppCacheFolder());
    int result = 0;
    {
        TSkinManager skins;
        RegisterEditorSkins(skins);
        TForm1 form(skins);
        form.show();
        // The editor the reader just started takes the keyboard.
        form.raise();
        form.activateWindow();
        StartEditorInspection();
        result = QApplication::exec();
        StopEditorInspection();
    }
    qvDebugFinalize();
    return result;
}
