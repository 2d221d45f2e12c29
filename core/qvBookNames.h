#pragma once
// Book names in the reader's language and the book-name patterns that
// recognise a typed or written book name.
//
// Section "Books" of the current language file gives each book a long and a
// short name; section "Search.Patterns" of the chosen language files gives
// the patterns, one per line: pattern|book[|1]. A pattern is stored folded
// (lower case, no diacritics) unless its third piece is 1. In a pattern, the
// characters before a '.' and the first one after it must be typed exactly;
// the others need only appear in order, and the earlier they stand the better
// the match scores. A pattern starting with '-' is an exclusion: that text is
// never a book name. Folding every pattern of every chosen language at each
// start is avoided by a cache file, valid while the chosen languages, their
// files, the built-in English file and the folding rules are unchanged.

#include <QString>
#include <QStringList>
#include <vector>

// One pattern: its text (as stored) and its book (0 for an exclusion).
struct TBookPattern {
    QString pattern;
    int book = 0;
};

// The sorted pattern list.
class TBookPatternList {
public:
    void Clear() { FItems.clear(); }
    void Append(const QString& pattern, int book) { FItems.push_back({pattern, book}); }
    // Sorts case-insensitively, duplicates kept, equal texts in their order.
    void Sort();
    // Where text would be inserted (the first entry not less than it).
    int Find(QStringView text) const;
    int Count() const { return int(FItems.size()); }
    const TBookPattern& operator[](int i) const { return FItems[size_t(i)]; }
    int MinLen() const;

private:
    std::vector<TBookPattern> FItems;
};

extern TBookPatternList gc_bookSearchPatterns_Sorted;
extern int gc_BookSearchPatterns_MinLen;

// Fills the three aliases of every book from section "Books".
void _init_book_names();
// Builds the sorted pattern list for the languages named by "vref.languages"
// ("*" all, empty English and the current one, or a comma list where
// "current" is the current language), from the cache file when it is valid.
void _init_book_search_patters(const QString& languages);
// Reloads names and patterns (at start and before every re-translation).
void _reset_lang();

// The value of "name=" among the first maxLines lines of a UTF-8 file.
QString GetPropertyFromFile(const QString& fileName, const QString& name, int maxLines);
// The ISO 639 code of a Windows language identifier ("en" for 1033).
QString LangNameISO639FromLangID(int lcid);

namespace GlobalUtils {
// The book number of a book name, or -1.
int ParseBookNameW(const QString& bk, const TBookPatternList& books, int minLen);
}  // namespace GlobalUtils

namespace Utils {
// ParseBookNameW against the program's patterns (minimum length 1 when the
// shortest pattern has one character, else 2).
int parseBookNameW(const QString& bk, int minLen = 0);
}  // namespace Utils
