/*
 * Builds a module information text as one lead character followed by bytes in hex. The constructor
 * writes the lead, the magic and the header with a zero length word, channel records are appended
 * after it, and Finish adds the end mark, fills in the length and appends a checksum. Finish moves
 * the text out, so it is the last call on a writer.
 */
#include "mis/writer.h"

#include <cstdio>

#include "core/status.h"
#include "mis/hexcodec.h"
#include "strings/status_codes.h"

namespace {

constexpr size_t kLengthPos = 7; // after the lead character and the magic
constexpr WORD kQb30TypeId = 0x217;
constexpr BYTE kDualPointSlots = 6;

} // namespace

void WriteModuleHeader(const MisModuleHeader &header, std::string &out)
{
    // The length is written as a single byte, which ends at 255.
    if (header.name.size() > 255)
        ThrowStatus(MIS_FORMAT_ERROR);
    PutHexWord(out, 0);
    PutHexByte(out, header.version);
    PutHexWord(out, header.typeId);
    PutHexByte(out, header.idByte);
    PutHexByte(out, unsigned(header.name.size()));
    PutHexBytes(out, std::string_view(header.name));
    PutHexDword(out, header.reservedDword);
    PutHexByte(out, header.reservedByte);
    PutHexByte(out, header.channelCount);
    PutHexByte(out, header.slotCount);
}

std::string DualPointModelName(WORD typeId)
{
    if (typeId == kQb30TypeId)
        return "VX-QB-30";
    char name[16];
    std::snprintf(name, sizeof name, "VX-DP-%.4X", unsigned(typeId));
    return name;
}

MisModuleHeader DualPointHeader(WORD typeId)
{
    MisModuleHeader h;
    // Type id 0x200 has a low byte of 0 and gets the lead character "0"; 0x217 gets "1".
    h.network = (typeId & 0xFF) == 0;
    h.typeId = typeId;
    h.idByte = BYTE(typeId & 0xFF);
    h.name = DualPointModelName(typeId);
    h.reservedDword = 0xFFFFFFFF;
    h.reservedByte = 0x2D;
    h.channelCount = kDualPointSlots;
    h.slotCount = 12;
    return h;
}

void WriteDualPointHeader(WORD typeId, std::string &out) { WriteModuleHeader(DualPointHeader(typeId), out); }

CModuleTextWriter::CModuleTextWriter(const MisModuleHeader &header)
{
    m_text.push_back(header.network ? '0' : '1');
    PutHexBytes(m_text, std::string_view("GWF"));
    WriteModuleHeader(header, m_text);
}

CModuleTextWriter CModuleTextWriter::DualPoint(WORD typeId) { return CModuleTextWriter(DualPointHeader(typeId)); }

std::string CModuleTextWriter::Finish(std::string_view endMark)
{
    PutHexBytes(m_text, endMark);
    size_t written = m_text.size();
    // The four extra digits are the checksum, which the length word counts although it is not
    // appended yet.
    size_t total = written + 4;
    // Without the lead character the digits must pair up into bytes. The total is then odd, and
    // halving it drops the lead: 101 characters count as 50 bytes.
    if ((written - 1) % 2 != 0 || total / 2 > 0xFFFF)
        ThrowStatus(MIS_FORMAT_ERROR);

    std::string length;
    PutHexWord(length, unsigned(total / 2));
    m_text.replace(kLengthPos, 4, length);

    // The sum covers the length word, so it must follow the patch; it starts after the lead
    // character and leaves itself out.
    unsigned sum = 0;
    for (size_t i = 1; i < written; i += 2)
        sum += HexToByte(std::string_view(m_text).substr(i, 2));
    PutHexWord(m_text, sum & 0xFFFF);
    return std::move(m_text);
}
