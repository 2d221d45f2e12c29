#pragma once
// The SCOP stream cipher over 32-bit words, with the program's one built-in
// key.
//
// The key protects nothing. Its only use is to turn the words, lemmas and
// Strong's values of the original-language word databases into fixed lookup
// keys (their UTF-8 bytes enciphered and written in hexadecimal), so the
// same word always gives the same key in every copy of the program; nothing
// of the reader's is enciphered with it. Changing the key, or a single step
// of the key set-up below, changes every such lookup key and makes the word
// indexes built before unreadable: the tests pin the key stream.
//
// Every call starts from a fresh copy of the key schedule, so no state is
// carried from one buffer to the next and the calls are safe on any thread
// at the same time.

#include <QtGlobal>

// Enciphers length bytes in place: the whole little-endian words in order,
// then a last partial word padded with zeros, of which only the bytes that
// belong to the buffer are written back. Nothing outside the buffer is read
// or written.
void Encrypt(void* buffer, qsizetype length);
// Undoes Encrypt for a length that is a multiple of 4. A last partial word is
// deciphered the same padded way, within the buffer.
void Decrypt(void* buffer, qsizetype length);
