// Where a module information reader takes its characters from: an open file
// or a text in memory. Every read is bounds-checked: a file or text that ends
// before the field does throws MIS_END_OF_DATA, so the record readers never
// run past what they were given.
#ifndef VX_MIS_INFOSOURCE_H
#define VX_MIS_INFOSOURCE_H

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include <platform/wintypes.h>

// Reads count fields of size characters from file into buffer. Throws
// MIS_END_OF_DATA when the file's end was already reached or any field comes
// short; a buffer smaller than size x count is refused with 32838.
void ReadInfoChars(std::span<char> buffer, size_t size, size_t count, FILE *file);

class CInfoSource {
public:
    static CInfoSource FromFile(FILE *file) { return CInfoSource(file); }
    // Reads the text from cursor on.
    static CInfoSource FromText(std::string_view text, size_t cursor = 0) { return CInfoSource(text, cursor); }

    bool IsText() const { return m_file == nullptr; }
    // Characters taken so far (text: the cursor).
    size_t Position() const { return m_pos; }
    // Characters from..to of a text source (empty for a file).
    std::string_view Span(size_t from, size_t to) const;

    // The next n characters; valid until the next call.
    std::string_view Take(size_t n);
    char TakeChar() { return Take(1)[0]; }
    BYTE TakeByte();
    WORD TakeWord();
    DWORD TakeDword();
    // A plain 4-digit number, most significant digit first.
    WORD TakeTypeWord();
    // One length byte, then that many characters.
    std::string TakeText();
    // Skips n bytes (2n digits), which must still be hex digits.
    void SkipBytes(size_t n);

private:
    explicit CInfoSource(FILE *file) : m_file(file) {}
    CInfoSource(std::string_view text, size_t cursor) : m_text(text), m_pos(cursor) {}

    FILE *m_file = nullptr;
    std::string_view m_text;
    size_t m_pos = 0;
    std::string m_buffer; // file fields land here
};

#endif
