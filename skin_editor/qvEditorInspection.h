#pragma once
// The inspection channel of the end-to-end check (tests/e2e) in the skin
// editor: a test reads what the editor shows while its input comes through
// the window system as real key presses and clicks.
//
// Off unless the environment variable QV_E2E_EDITOR_SOCKET names a path:
// only then does the editor listen there, on a local socket only its own
// user may open. (A variable of its own: the editor started from quorvel's
// Skin menu inherits quorvel's environment and must not take its socket.) The channel only reads and answers; each request is one line of
// JSON with a field "q", each answer one line of JSON:
//   {"q":"ping"}     {"ok":true,"pid":<process id>}
//   {"q":"widgets"}  every visible widget: name, path (the named ancestors
//                    in its window joined by "/"), class, global geometry,
//                    enabled, focus, text where it has one, checked state,
//                    the title of windows, the actions of menu bars and
//                    open menus, the items of list and tree widgets
//   {"q":"state"}    the top-level windows (title, name, class, active,
//                    modal), the active modal window with its labels'
//                    texts, the open popup menu, and "editor": what the
//                    main window reports (SetEditorStateProvider)
//   {"q":"shot","path":P}  a picture of the screen's windows into P

#include <QJsonObject>

#include <functional>

void SetEditorStateProvider(std::function<QJsonObject()> provider);
// Listens when QV_E2E_EDITOR_SOCKET is set; true when it does.
bool StartEditorInspection();
void StopEditorInspection();
