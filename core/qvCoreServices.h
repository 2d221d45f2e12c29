#pragma once
// What the logic libraries ask of the desktop.
//
// The core library links Qt Core only, so that the updater, the restarter
// and every worker thread can use it without a screen. A few of its answers
// still depend on the desktop when there is one: the keys and mouse buttons
// held now, the theme's colours, which fonts have a fixed pitch, the
// interface font, showing a folder or a file in the file manager, asking the reader
// for the details of an error, and setting the translated texts of a form's
// widgets. Those questions go through this one services object.
//
// The widgets library binds the desktop's answers once at start
// (BindWidgetServices); tests that need other answers bind fakes with
// TScopedCoreServices. Unbound, every question gets the answer of a machine
// without a screen: no keys held, the classic light theme, no fixed-pitch
// fonts known, no interface font, nothing opened or shown (a file is shown
// by opening its folder when only that is bound), no details given, and form
// texts set through the objects' own Qt properties only.
//
// Bind on the user-interface thread before any worker starts; the object is
// read without a lock afterwards.

#include "qvColors.h"

#include <QString>
#include <Qt>

#include <functional>
#include <optional>

class QObject;
class TbsPolyglotTranslator;

// What the reader typed into the error-details question.
struct TErrorDetails {
    QString email;    // in: the stored address, out: the typed one
    QString details;  // out: what the user typed
};

struct TCoreServices {
    std::function<Qt::KeyboardModifiers()> keyboardModifiers;
    std::function<bool()> rightMouseButtonDown;
    // The theme's RGB colour of a system-colour index (COLOR_*); empty for
    // an index the theme does not know.
    std::function<std::optional<TColor>(int index)> systemColor;
    std::function<bool(const QString& family)> isFixedPitchFont;
    std::function<QString()> interfaceFontFamily;
    // Opens a local folder in the desktop's file manager.
    std::function<void(const QString& folder)> openFolder;
    // Shows an existing local file selected in its folder in the desktop's
    // file manager (absolute path).
    std::function<void(const QString& file)> showFile;
    // Asks for the details of an error; true when the reader confirmed.
    std::function<bool(TErrorDetails& io)> askErrorDetails;
    // Sets one translated property path ("lblStatus.Caption") below a form;
    // throws EQvException on a bad value. Problems go to the translator.
    std::function<void(QObject* form, const QString& key, const QString& rawValue, TbsPolyglotTranslator* translator)>
        translateFormKey;
};

const TCoreServices& CoreServices();
void BindCoreServices(TCoreServices services);

// Binds other services for the life of a scope (tests), then restores the
// ones bound before.
class TScopedCoreServices {
public:
    explicit TScopedCoreServices(TCoreServices services);
    ~TScopedCoreServices();
    TScopedCoreServices(const TScopedCoreServices&) = delete;
    TScopedCoreServices& operator=(const TScopedCoreServices&) = delete;

private:
    TCoreServices FSaved;
};
