#pragma once
// Process-wide use counts of texts. The loaders of the original-language word
// databases pass every stored text through Intern, which records how often
// each one was seen.

#include <QHash>
#include <QMutex>
#include <QString>

class TStringIntern {
public:
    // The one instance, made on first use; it lives until the process ends.
    static TStringIntern& GetInstance();

    // Counts a non-empty text once more and returns it; an empty text is
    // returned without being counted.
    QString Intern(const QString& AString);

    // How often the text has been interned (0 when never).
    int Count(const QString& AString) const;

    TStringIntern(const TStringIntern&) = delete;
    TStringIntern& operator=(const TStringIntern&) = delete;

private:
    TStringIntern() = default;

    // The loaders may run in more than one background task at a time, so the
    // pool is guarded even though each caller keeps to one thread.
    mutable QMutex FLock;
    QHash<QString, int> FStringPool;
};
