/*
 * Identifies a module description by its type id plus, for dual-point ids, its channel-type words,
 * and turns that identity into a file name. Saving and loading both start from GetFileName, and a
 * loaded description is entered in g_ModuleMap under the same key. SaveMisFile and LoadModule turn
 * status exceptions into returned codes, while GetFileName lets them through.
 */
#include "mis/mapkey.h"

#include <cstdio>

#include "core/status.h"
#include "mis/cis.h"
#include "mis/hexcodec.h"
#include "mis/infofiles.h"
#include "strings/server_strings.h"
#include "strings/string_ids.h"
#include "mis/module.h"
#include "mis/modulemap.h"
#include "strings/status_codes.h"

CMisMapKey::CMisMapKey(DWORD typeId, std::string_view channelTypeList) : m_typeId(typeId)
{
    if (IsDualPointModule(typeId))
        ParseTypeList(channelTypeList, m_words);
}

bool CMisMapKey::operator==(const CMisMapKey &other) const
{
    if (m_typeId != other.m_typeId)
        return false;
    return !IsDualPointModule(m_typeId) || m_words == other.m_words;
}

std::string CMisMapKey::GetFileName(bool withExtension) const
{
    char part[16];
    std::snprintf(part, sizeof part, "%.4X", unsigned(m_typeId));
    std::string name = part;
    if (IsDualPointModule(m_typeId)) {
        // Odd words are checked although only even ones reach the name; words 12 to 15 play no
        // part here.
        for (size_t i = 0; i < 12; ++i) {
            if (!IsCisChannelType(m_words[i]))
                ThrowStatus(MIS_END_OF_DATA);
        }
        name += '_';
        for (size_t i = 0; i < 12; i += 2)
            AppendHex(name, m_words[i], 2); // the low byte
    }
    if (withExtension)
        name += ServerStrings().Text(IDS_MIS_EXTENSION);
    return name;
}

DWORD CMisMapKey::SaveMisFile(std::string_view text) const
{
    try {
        return WriteInfoFile(text, GetFileName(false), IDS_MIS_FILES_KEY, IDS_MIS_EXTENSION);
    } catch (const CHSStatusError &e) {
        return e.code;
    }
}

DWORD CMisMapKey::LoadModule(std::shared_ptr<const CModule> module) const
{
    if (!module) {
        std::string path;
        try {
            path = FindGeneratedFile(GetFileName(true));
        } catch (const CHSStatusError &e) {
            return e.code;
        }
        auto fresh = std::make_shared<CModule>();
        DWORD status = fresh->Open(path, MIS_SOURCE_FILE);
        DWORD closed = fresh->Close(path, MIS_SOURCE_FILE);
        // Open's status goes first: after a failed Open no file is held, so Close fails too and
        // would hide the real cause. Either failure leaves the map as it was.
        if (status != 0)
            return status;
        if (closed != 0)
            return closed;
        module = std::move(fresh);
    }
    g_ModuleMap.SetAt(*this, std::move(module));
    return 0;
}
