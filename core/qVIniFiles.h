#pragma once
// The INI access class: the in-memory INI store plus a snapshot index of
// its sections as they were on loading (used by the template merge).

#include "qvMemIniFile.h"

#include <memory>

TIniEncoding GetIniFileEncoding(const QString& fileName);

class TqVMemIniFileAccess : public TMemIniFile {
public:
    explicit TqVMemIniFileAccess(const QString& fileName);
    ~TqVMemIniFileAccess() override;

    struct TSectionEntry {
        QString name;
        QStringList lines;  // "key=value" as loaded
    };
    // The snapshot index: one entry per section in file order.
    const std::vector<TSectionEntry>& GetSections() const { return FSections; }
    // The snapshot lines of a section, or nullptr.
    const QStringList* GetSectionEntries(const QString& section) const;
    int IndexOfSection(const QString& section) const;
    // Creates the section (an empty key is written into it) and adds it to the index.
    QStringList* AddSection(const QString& section);
    void WriteSectionValues(const QString& section, const QStringList& lines, bool clean);
    void RemoveEmptyKeys();

protected:
    void LoadSections();

private:
    std::vector<TSectionEntry> FSections;
};
