// One module type's description, read from a module information text: the
// module record's fields, its channel types and the per-point tables.
#ifndef VX_MIS_MODULE_H
#define VX_MIS_MODULE_H

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <platform/wintypes.h>

#include "mis/channel.h"
#include "mis/infosource.h"

// Open and Close modes: the source is a file path, or the text itself.
inline constexpr int MIS_SOURCE_FILE = 0;
inline constexpr int MIS_SOURCE_TEXT = 1;

// At most this many points: the per-point tables and every 16-bit channel mask.
inline constexpr unsigned MIS_MAX_POINTS = 16;

class CModule {
public:
    CModule() = default;
    CModule(const CModule &) = delete;
    CModule &operator=(const CModule &) = delete;

    // Mode 0: reads the file at the path source and keeps it open until Close;
    // a file that ends early (or cannot be read) is reported through the
    // message sink and gives 40000; a format error gives 35000 and closes it.
    // Mode 1: reads the text source; 0, 35000 or 35100.
    DWORD Open(std::string_view source, int mode);
    // Mode 0: closes the file Open opened (40000 when none is open or closing
    // fails). Mode 1: 0.
    DWORD Close(std::string_view source, int mode);

    DWORD ReadFromFile(FILE *file);
    // Reads from text at cursor and advances the cursor past the record.
    DWORD ReadFromText(std::string_view text, size_t &cursor);
    // Throws the status of the first failure.
    void Read(CInfoSource &src);

    DWORD GetTypeId() const { return m_typeId; }
    // The model name, cleaned of characters that no object name may hold.
    const std::string &GetName() const { return m_name; }
    // The 16 point channel types as 16 "%.4X" fields.
    std::string GetChannelTypeList() const;
    WORD GetChannelCount() const { return m_channelCount; }
    WORD GetSlotCount() const { return m_slotCount; }
    WORD GetPointCount() const { return m_pointCount; }
    bool IsNetworkModule() const { return m_network; }
    bool IsIOModule() const { return !m_network; }
    // Channel type and point kind of point i; 0xFFFF outside 0 to 15.
    WORD GetPointType(int i) const;
    WORD GetPointKind(int i) const;
    // The point kind of every point, 0 to the point count - 1.
    std::vector<WORD> PointKinds() const;

    const std::string &GetMagic() const { return m_magic; }
    WORD GetLength() const { return m_length; }
    WORD GetVersion() const { return m_version; }
    WORD GetIdByte() const { return m_idByte; }
    DWORD GetReservedDword() const { return m_reservedDword; }
    WORD GetReservedByte() const { return m_reservedByte; }
    WORD GetChecksum() const { return m_checksum; }

    const std::map<WORD, CChannel> &Channels() const { return m_channels; }
    const CChannel *FindChannel(WORD channelType) const;

    // Drops the characters that object names refuse (NUL, / \ : !).
    static std::string CleanModelName(std::string_view name);

private:
    struct FileCloser {
        void operator()(FILE *f) const { std::fclose(f); }
    };

    std::map<WORD, CChannel> m_channels;
    bool m_network = false;
    WORD m_length = 0;
    WORD m_version = 0;
    std::string m_magic;
    WORD m_typeId = 0;
    WORD m_idByte = 0;
    std::string m_name;
    DWORD m_reservedDword = 0;
    WORD m_reservedByte = 0;
    WORD m_channelCount = 0;
    WORD m_slotCount = 0;
    WORD m_checksum = 0;
    std::unique_ptr<FILE, FileCloser> m_file;
    WORD m_pointCount = 0;
    std::array<WORD, MIS_MAX_POINTS> m_pointTypes{};
    std::array<WORD, MIS_MAX_POINTS> m_pointKinds{};
};

#endif
