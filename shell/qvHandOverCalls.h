#pragma once
// The program messages of the main window and the requests other programs
// hand over to it.
//
// Messages. Much of the program talks to the main window by numbered
// messages: a worker hands its result to the user-interface thread, a dialog
// asks for a refresh, the start-up chain moves on. Here each number is a
// call: "posted" ones are queued (QTimer::singleShot with 0 or a queued
// invocation) and run after the current event, "sent" ones are direct calls
// that run to completion before the caller goes on. The numbers are kept so
// that traces and outside programs speak of the same message.
//
// Hand-over requests come through the main window's local socket (the frame
// of qvFileRegistration.h: operation code, length, payload; same user only,
// the length checked before anything is read). DecodeHandOverCall turns a
// request into one call of the window, or nothing: a short payload, an
// unknown operation, a location outside the versification or a path that
// names no installable file are dropped (with a trace line by the caller).

#include "qvFileRegistration.h"

#include <QString>

#include <optional>

// WM_USER is 1024; every message is WM_USER + n.
enum TProgramMessage : int {
    WM_LONGOPERATION = 1145,
    WM_MINI_LONGOPERATION = 1146,
    WM_CHECK_FOR_UPDATE = 1147,
    WM_EXECUTE_ORGANIZE_XREFS = 1149,
    WM_MIGRATED_VERSE_LISTS = 1154,
    WM_UPDATE_BOOK_VIEW_ACTIONS = 1155,  // posted
    WM_UNLOAD_MODULE_TOPICS = 1156,      // posted, with the module's id
    WM_CHECK_FOR_NEW_MODULES = 1157,     // sent by WM_CONTINUE_STARTUP
    WM_CHECK_FOR_MODULE_ERRORS = 1162,   // sent by WM_CONTINUE_STARTUP
    WM_CONTINUE_STARTUP = 1163,          // posted by WM_CHECK_FOR_WELCOME_SCREEN
    WM_REFRESH_BIBLE_VIEWS = 1259,
    WM_CHECK_FOR_DONATE_DIALOG = 1261,  // sent by WM_CONTINUE_STARTUP
    WM_SHOW_DONATE_DIALOG = 1262,       // posted
    WM_WRITE_CHECK_FOR_UPDATE = 1263,
    WM_DOLIVESPELLING = 1268,
    WM_CHECK_FOR_WELCOME_SCREEN = 1269,  // posted by the first show
    WM_HOOKCM = 1270,                    // posted to the tip window
    WM_READINGPLANSIDUPDATE = 1271,
    WM_NEWREADINGPLAN = 1272,
    WM_GETVIEWSINFO = 1276,
    WM_COPYDATA = 74,
};

// Operation codes of the hand-over besides COPYDATA_INSTALL_DWDATA.
inline constexpr quint32 COPYDATA_OP_FIRST = 0xFFFF0000;
inline constexpr quint32 COPYDATA_OP_GOTOVERSE = 0xFFFF0001;
inline constexpr quint32 COPYDATA_OP_DCTWORDLOOKUP = 0xFFFF0002;
// The phrase of a word look-up: at most 255 UTF-16 characters.
inline constexpr int DCTWORDLOOKUP_MAX_BYTES = 510;

struct THandOverCall {
    enum Kind { Install, GotoVerse, WordLookup } kind = Install;
    QString path;    // Install: an existing installable file
    int vindex = 0;  // GotoVerse: 1..31102 (a whole chapter: its first verse)
    QString phrase;  // WordLookup: up to the first zero character
};

// The call a request asks for, or none.
std::optional<THandOverCall> DecodeHandOverCall(const THandOverRequest& request);
// The payloads outside programs send (tests and the command line use them).
QByteArray GotoVersePayload(int book, int chapter, int verse);
QByteArray WordLookupPayload(const QString& phrase);
