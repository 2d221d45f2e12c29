#pragma once
// The inspection channel of the end-to-end check (tests/e2e): a way for a
// test to read what the running program shows, while the reader's input
// itself comes through the window system as real key presses and clicks.
//
// Off unless the environment variable QV_E2E_SOCKET names a path: only then
// does the program listen there, on a local socket that only its own user
// may open. A normal run has no socket, no listener, nothing.
//
// The channel only reads and answers; it never carries out an action of the
// program. Each request is one line of JSON with a field "q", each answer
// one line of JSON:
//   {"q":"ping"}           {"ok":true,"pid":<the process id>}: a test
//                          tells a program that started itself again
//                          from the one it started
//   {"q":"widgets"}        every visible window and widget: objectName,
//                          class, global geometry, enabled, text or title
//                          where it has one (the floating header: its
//                          column titles joined by "|"; the verse list's
//                          reader: its text), tab texts of tab
//                          bars, the rows of lists with their check marks,
//                          the rows of tree lists ("treeRows": their
//                          columns' texts joined by "|"),
//                          actions with their geometry in menu bars, open
//                          menus and the book menu's grids, the rows in
//                          sight of the Bible tree (text, place, expanded,
//                          selected, geometry),
//                          the X window id of windows
//   {"q":"state"}          the main window (title, status texts, whether it
//                          is minimized and listens for handed-over files,
//                          reference box) and every Bible view: its Bible (title,
//                          short title, file, whether it has headings and
//                          cross references), verse, tab, the tabs' icons
//                          and caption colours, the tab bar's colour, the
//                          Bibles compared, zoom, history,
//                          reader width and horizontal scroll bar, the first
//                          and last verse in sight, the reader's text and
//                          the lines of its word stacks, the hand tool, the
//                          reader's cursor, selection and scroll position,
//                          the verse under the mouse with its marks, the
//                          Bible table's columns and the links in sight
//                          (text, target, place) on the screen; its verse
//                          list once made (the list shown: title, id;
//                          entries with their Bibles and places, current
//                          entry, Save enabled, columns, stored titles,
//                          text); the active
//                          popup and modal window with their text, and the
//                          tip window (shown, where, its text, its screen);
//                          the key presses the program has been given
//                          (a count, and the last key as text, "Esc");
//                          "docks": every view panel (name, caption, dock
//                          or "floating", row, position, maximised,
//                          minimised, active, current, caption shown, its
//                          drawing colour, local buttons, screen place,
//                          caption bar's place), the
//                          caption scheme, the tray and the hot keys
//                          ("xcb" or "unavailable"), the dock guide shown
//                          "copy": the copy window while it is open
//                          (range captions and indexes, count, format,
//                          before pattern, preset mode, preview text), the
//                          program's copy on the clipboard (formats offered,
//                          renders made, still pending) and the verse
//                          popup menu's caption;
//                          "bookViews": every book view (its tabs with
//                          module, check, mark and place, whether in the
//                          chevron; module and topic shown, topic box,
//                          history and its index, back and forward
//                          enabled, zoom, the topic previews' box and
//                          modes, the reader's text, scroll
//                          position and the links in sight with their
//                          screen points)
//                          "searchViews": every Bible search view (name,
//                          active, query, running, verses found, match
//                          counter, range, page, scope, the parsed query
//                          and whether it is invalid, the marked operator
//                          words, the statistics text, the last word
//                          click, zoom, inline text, the visible run notes
//                          with their tooltips, the tree's place and its
//                          first rows: text, static text, count, level,
//                          expanded, place)
//                          "options": the Bible view options dialog
//                          (shown, section, page, its categories with
//                          their places, the page's named controls with
//                          check marks, colours, texts, enabled); each
//                          view's background picture and style
//                          "clipMonitor": the clipboard monitor (shown,
//                          place, paused or not, label, Bible caption,
//                          reader text, current and last reference, zoom,
//                          countdown, the references' parsed texts, and
//                          whether the desktop announces other programs'
//                          clipboard changes)
//                          "formatting": the Bible text formatting toolbar
//                          (commands on, user formatting shown, each split
//                          button's colour) and the marks of the active
//                          view's highlight set in its Bible (verse, value,
//                          type, from, to); "book": the book view
//                          formatting toolbar (shown, aimed at a reader,
//                          editing commands shown, bold on, font and size
//                          boxes) and its reader's caret (bold, size), text
//                          and whether it is read-only
//                          "dailyReading": the daily-readings window once
//                          made (shown, place, its list as text, the
//                          pictures of its lines, the links in sight, the
//                          unread filter, on top, the date shown)
//   {"q":"shot","path":P}  a picture of the whole screen as PNG at P
// Anything else gets {"ok":false,"error":...}.
//
// User-interface thread only: the listener lives in the event loop, so a
// program that hangs stops answering, which the test then reports.

#include <QByteArray>
#include <QString>

// The environment variable that switches the channel on.
inline constexpr char kInspectionSocketVariable[] = "QV_E2E_SOCKET";

// Starts listening when the variable names a path (a stale socket there is
// replaced); nothing otherwise. True when a listener runs afterwards.
bool StartInspectionChannel();
// Stops the listener and removes its socket.
void StopInspectionChannel();
// Whether a listener runs, and where.
bool InspectionChannelActive();
QString InspectionChannelPath();

// While the program block makes its managers and windows, the channel
// answers from an event loop only (a modal window's, then the program's
// own): between those steps the start-up splash lets the window system
// through, and what the program holds then is half made. A request that
// comes then waits for the next loop.
void SetInspectionStartingUp(bool startingUp);

// The answer to one request line (without the line end). Public for tests.
QByteArray AnswerInspectionRequest(const QByteArray& line);
