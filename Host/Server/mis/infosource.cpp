/*
 * Hands out runs of characters from a file or a text in memory and decodes them with the hex
 * codec. The typed readers go through Take, which checks bounds and advances the position, so
 * fields must be read in the order they are stored.
 */
#include "mis/infosource.h"

#include <algorithm>

#include "core/status.h"
#include "mis/hexcodec.h"
#include "strings/status_codes.h"

void ReadInfoChars(std::span<char> buffer, size_t size, size_t count, FILE *file)
{
    // Dividing the buffer size avoids the overflow that size * count could have.
    if (file == nullptr || (size != 0 && count > buffer.size() / size))
        ThrowStatus(HS_INTERNAL_ERROR);
    if (size == 0 || count == 0)
        return;
    if (std::feof(file))
        ThrowStatus(MIS_END_OF_DATA);
    if (std::fread(buffer.data(), size, count, file) != count)
        ThrowStatus(MIS_END_OF_DATA);
}

std::string_view CInfoSource::Span(size_t from, size_t to) const
{
    if (!IsText() || from > to || to > m_text.size())
        return {};
    return m_text.substr(from, to - from);
}

std::string_view CInfoSource::Take(size_t n)
{
    if (IsText()) {
        // The first test guards the subtraction, which would wrap for a cursor beyond the end.
        if (m_pos > m_text.size() || n > m_text.size() - m_pos)
            ThrowStatus(MIS_END_OF_DATA);
        std::string_view s = m_text.substr(m_pos, n);
        m_pos += n;
        return s;
    }
    m_buffer.resize(n);
    ReadInfoChars(m_buffer, n, 1, m_file);
    m_pos += n;
    return m_buffer;
}

BYTE CInfoSource::TakeByte() { return HexToByte(Take(2)); }

WORD CInfoSource::TakeWord() { return HexToWord(Take(4)); }

DWORD CInfoSource::TakeDword() { return HexToDword(Take(8)); }

// "0103" gives 0x103 here, but 0x301 through TakeWord.
WORD CInfoSource::TakeTypeWord() { return WORD(HexToNumber(Take(4))); }

std::string CInfoSource::TakeText()
{
    size_t n = TakeByte();
    return HexToText(Take(n * 2), n);
}

void CInfoSource::SkipBytes(size_t n)
{
    constexpr size_t kChunk = 256;
    while (n > 0) {
        size_t part = std::min(n, kChunk);
        // Decoded only to check the digits; 600 bytes go as 256, 256 and 88.
        HexToText(Take(part * 2), part);
        n -= part;
    }
}
