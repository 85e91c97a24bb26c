/*
 * Parses one module record from a file or a text into fields, a channel map and per-point tables.
 * Open picks the input, ReadFromFile and ReadFromText wrap it in a CInfoSource, and Read takes the
 * fields strictly in record order, throwing a status that the wrappers return as a code. In file
 * mode a successful Open needs a Close before the object can open again.
 */
#include "mis/module.h"

#include "core/status.h"
#include "mis/cis.h"
#include "mis/hexcodec.h"
#include "mis/messages.h"
#include "strings/server_strings.h"
#include "strings/string_ids.h"
#include "strings/status_codes.h"

DWORD CModule::Open(std::string_view source, int mode)
{
    if (m_file)
        return MIS_FILE_ERROR;
    if (mode == MIS_SOURCE_TEXT) {
        size_t cursor = 0;
        return ReadFromText(source, cursor);
    }
    if (mode != MIS_SOURCE_FILE)
        return MIS_FILE_ERROR;

    std::string path(source);
    m_file.reset(std::fopen(path.c_str(), "r"));
    if (!m_file)
        return MIS_FILE_ERROR;
    DWORD status = ReadFromFile(m_file.get());
    if (status == 0)
        return 0;
    m_file.reset();
    // A format error is returned without a message; other failures, such as a file that ends
    // early, are shown and become MIS_FILE_ERROR, whereas text mode returns the status unchanged.
    if (status == MIS_FORMAT_ERROR)
        return status;
    std::string message = path;
    message += ServerStrings().Text(IDS_MIS_INVALID_FILE);
    ShowMisMessage(message, MisMessageIcon::Information);
    return MIS_FILE_ERROR;
}

DWORD CModule::Close(std::string_view, int mode)
{
    if (mode == MIS_SOURCE_TEXT)
        return 0;
    if (mode != MIS_SOURCE_FILE || !m_file)
        return MIS_FILE_ERROR;
    // Released first because fclose ends the stream even when it fails, and the deleter would
    // discard its result.
    FILE *f = m_file.release();
    return std::fclose(f) == 0 ? 0 : MIS_FILE_ERROR;
}

DWORD CModule::ReadFromFile(FILE *file)
{
    if (file == nullptr)
        return MIS_FILE_ERROR;
    try {
        CInfoSource src = CInfoSource::FromFile(file);
        Read(src);
        return std::ferror(file) ? MIS_FILE_ERROR : 0;
    } catch (const CHSStatusError &e) {
        return e.code;
    }
}

DWORD CModule::ReadFromText(std::string_view text, size_t &cursor)
{
    try {
        CInfoSource src = CInfoSource::FromText(text, cursor);
        Read(src);
        // The cursor moves only after a complete record, so a failed read leaves the caller's
        // position as it was.
        cursor = src.Position();
        return 0;
    } catch (const CHSStatusError &e) {
        return e.code;
    }
}

// Fields are overwritten as they are read, so after a throw the object mixes new and old values
// and must not be used.
void CModule::Read(CInfoSource &src)
{
    m_channels.clear();
    m_pointCount = 0;
    m_pointTypes.fill(0);
    m_pointKinds.fill(0);

    m_network = src.TakeChar() == '0';
    m_magic = HexToText(src.Take(6), 3);
    if (m_magic != "GWF")
        ThrowStatus(MIS_FORMAT_ERROR);
    m_length = src.TakeWord();
    m_version = src.TakeByte();
    if (m_version != 1)
        ThrowStatus(MIS_FORMAT_ERROR);
    m_typeId = src.TakeWord();
    m_idByte = src.TakeByte();
    m_name = CleanModelName(src.TakeText());
    m_reservedDword = src.TakeDword();
    m_reservedByte = src.TakeByte();
    m_channelCount = src.TakeByte();
    m_slotCount = src.TakeByte();

    for (unsigned i = 0; i < m_channelCount; ++i) {
        CChannel channel;
        channel.Read(src);
        unsigned kind = channel.GetKind();
        // Kinds 0 and 1 take width x count points, others one per channel: width 8 and count 2
        // give 16, after which even one more point is refused. m_pointCount stays at most 16, so
        // the subtraction below can't wrap.
        unsigned n = (kind == 0 || kind == 1) ? unsigned(channel.GetWidth()) * channel.GetCount()
                                              : channel.GetCount();
        // The tables and every channel mask stop at 16 points.
        if (n > MIS_MAX_POINTS - m_pointCount)
            ThrowStatus(MIS_FORMAT_ERROR);
        for (unsigned p = m_pointCount; p < m_pointCount + n; ++p) {
            m_pointTypes[p] = channel.GetType();
            m_pointKinds[p] = channel.GetKind();
        }
        m_pointCount = WORD(m_pointCount + n);
        WORD type = channel.GetType();
        // A repeated channel type replaces the earlier channel here, though the points of both
        // stay in the tables.
        m_channels.insert_or_assign(type, std::move(channel));
    }

    std::string end = HexToText(src.Take(6), 3);
    m_magic += end;
    if (end != "PMM")
        ThrowStatus(MIS_FORMAT_ERROR);
    m_checksum = src.TakeWord();
}

std::string CModule::GetChannelTypeList() const { return FormatTypeList(m_pointTypes); }

WORD CModule::GetPointType(int i) const
{
    return (i >= 0 && i < int(MIS_MAX_POINTS)) ? m_pointTypes[size_t(i)] : WORD(0xFFFF);
}

// Points from the point count up to 15 give 0, which is also a real kind, so bound loops by
// GetPointCount.
WORD CModule::GetPointKind(int i) const
{
    return (i >= 0 && i < int(MIS_MAX_POINTS)) ? m_pointKinds[size_t(i)] : WORD(0xFFFF);
}

std::vector<WORD> CModule::PointKinds() const
{
    std::vector<WORD> kinds(m_pointCount);
    for (unsigned p = 0; p < kinds.size(); ++p)
        kinds[p] = GetPointKind(int(p));
    return kinds;
}

// The pointer refers into m_channels and is valid until the next Read or the module's end.
const CChannel *CModule::FindChannel(WORD channelType) const
{
    auto it = m_channels.find(channelType);
    return it == m_channels.end() ? nullptr : &it->second;
}

std::string CModule::CleanModelName(std::string_view name)
{
    std::string clean;
    clean.reserve(name.size());
    for (char c : name) {
        if (c != '\0' && c != '/' && c != '\\' && c != ':' && c != '!')
            clean.push_back(c);
    }
    return clean;
}
