// Writes module information texts: lead character, magic, module header,
// channel records copied as they stand, end mark, then the length word is
// patched in and the checksum appended.
#ifndef VX_MIS_WRITER_H
#define VX_MIS_WRITER_H

#include <string>
#include <string_view>

#include <platform/wintypes.h>

struct MisModuleHeader {
    bool network = false; // lead character "0"
    WORD typeId = 0;
    BYTE idByte = 0;
    std::string name; // at most 255 characters
    DWORD reservedDword = 0xFFFFFFFF;
    BYTE reservedByte = 0x2D;
    BYTE channelCount = 0;
    BYTE slotCount = 12;
    BYTE version = 1;
};

// Appends the module record's fields from the length word (written as 0,
// patched by the writer) through the slot count.
void WriteModuleHeader(const MisModuleHeader &header, std::string &out);

// The model name of a generated dual-point base: "VX-QB-30" for 0x217,
// "VX-DP-%.4X" for any other type id.
std::string DualPointModelName(WORD typeId);
// The header of a generated dual-point description of six slots.
MisModuleHeader DualPointHeader(WORD typeId);
void WriteDualPointHeader(WORD typeId, std::string &out);

class CModuleTextWriter {
public:
    explicit CModuleTextWriter(const MisModuleHeader &header);
    // The lead character of a generated dual-point text is "1" when the type
    // id's low byte is not 0.
    static CModuleTextWriter DualPoint(WORD typeId);

    void AppendChannelRecord(std::string_view record) { m_text += record; }
    // Appends the end mark, patches the length word and appends the checksum.
    // Throws MIS_FORMAT_ERROR when the records are not whole hex bytes or the
    // text is too long for its length word. endMark: tests write damaged ones.
    std::string Finish(std::string_view endMark = "PMM");

private:
    std::string m_text;
};

#endif
