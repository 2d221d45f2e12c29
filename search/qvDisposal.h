#pragma once
// Freeing large things away from the window's thread.
//
// The report of a search over several Bibles holds hundreds of thousands of
// records and a document of as many paragraphs; freeing them is work in
// proportion to their size, and the window does not answer while it runs.
// What is no longer shown has no reader left, so its memory can be given
// back on a pool thread instead, while the window goes on.
//
// Nothing handed over may be reached from the window's side afterwards: the
// caller gives up its last reference.

#include <QThreadPool>

#include <memory>
#include <utility>

class QObject;

namespace Disposal {

// value is moved out and destroyed on a pool thread (at once, in the
// calling thread, when there is no pool: a program that is ending).
template <class T>
void DisposeElsewhere(T&& value)
{
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    QThreadPool* pool = QThreadPool::globalInstance();
    if (!pool) {
        held.reset();
        return;
    }
    pool->start([held]() mutable { held.reset(); });
}

// A QObject of the calling thread is given up by that thread (and by its
// parent) and deleted with its children on a thread kept for this. obj must not be
// shown or connected to anything that still lives in the calling thread
// (the caller disconnects it first).
void DeleteElsewhere(QObject* obj);

}  // namespace Disposal
