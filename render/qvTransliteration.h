#pragma once
// Original-language words in Latin letters.
//
// Lemmas and the words of tagged Greek and Hebrew texts can be shown
// transliterated: polytonic Greek and pointed Hebrew become a scholarly Latin
// form with combining diacritics (λόγος -> lógos, שָׁלוֹם -> šolôm). The
// markup converter and the word study popup call these; the caller decides
// which of the two applies (Greek or Hebrew letters in the text).
//
// Both operations take any text: a character that no table of the unit names
// (cantillation, Latin letters, digits, other scripts) is copied as it is.
// The result is composed (NFC).
//
// Stateless; every routine may run on any thread.

#include <QString>

class Translit {
public:
    Translit() = delete;

    // Polytonic Greek to Latin: accents stay accents, the circumflex becomes
    // U+0302, the iota subscript a cedilla, the rough breathing an "h" in
    // front of its vowels ("H" before a capital, which becomes small), the
    // smooth breathing an apostrophe; η and ω are ē and ō, γγ/γχ/γξ are
    // ng/nch/nx.
    static QString GreekToTransl(const QString& text);

    // Pointed Hebrew to Latin: the soft letters with their lines and dots
    // (ḇ ḡ ḏ ḵ p̄ ṯ), the hard letters under a dagesh, š and ś from the dots
    // of shin, and the vowel letters written as long vowels (hiriq-yod î,
    // vav-holam ô, shureq û, qamats-he â).
    static QString HebrewToTransl(const QString& text);

    // The letters of a word as the two operations should see them when the
    // word comes from running text: the punctuation around it (a comma, a
    // colon, a sof pasuq) and the Hebrew cantillation marks and meteg go;
    // the letters keep the marks the transliteration reads (accents,
    // breathings, vowel points, dagesh, the dots of shin), and signs between
    // two letters (a maqaf) stay.
    static QString WordLetters(const QString& word);
};
