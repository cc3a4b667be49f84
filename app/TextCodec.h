// The job's 8-bit text (code page 936, read as GB18030) as the window shows
// it, and edits of the shown text mapped back to bytes. The bytes are never
// replaced by what is shown: a byte that starts no character shows as
// U+FFFD, and an edit keeps the bytes of every character it did not touch.
#pragma once

#include <QString>
#include <string>

// Decodes for display. Plain ASCII passes through unchanged.
QString DecodeCp936(const std::string& bytes);

// The bytes of a cell whose shown text DecodeCp936(oldBytes) was edited
// into `edited`. The characters before and after the changed part keep
// their bytes (an undecodable byte shown as U+FFFD among them too); the
// changed part is encoded in code page 936. False when the changed part
// holds a character code page 936 has no bytes for (U+FFFD included), so
// a replacement character never becomes bytes.
//
// `inserted` receives the changed part's bytes (what was typed or pasted).
bool EditedCp936(const std::string& oldBytes, const QString& edited, std::string& bytes,
                 std::string* inserted = nullptr);

// Code page 936 bytes of a text (the find box). False when a character has
// no code page 936 form.
bool EncodeCp936(const QString& text, std::string& bytes);
