/*
 * Keeps two process-wide maps under one mutex, display names and channel record texts by channel
 * type, and builds descriptions of dual-point bases from the texts. Texts enter from registered
 * files or through AddCisText, which also writes them out; names come from the string table on
 * first use. CreateDualPointMis looks up one record per slot, has the writer finish the text,
 * saves it, then parses that same text into a module for the module map. The mutex is not
 * recursive, so code that holds it must not call another function here that locks it.
 */
#include "mis/cis.h"

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "core/status.h"
#include "mis/hexcodec.h"
#include "mis/infofiles.h"
#include "mis/mapkey.h"
#include "mis/messages.h"
#include "strings/server_strings.h"
#include "strings/string_ids.h"
#include "mis/module.h"
#include "mis/regkey.h"
#include "strings/status_codes.h"
#include "mis/writer.h"

namespace {

struct TypeNameId {
    WORD type;
    UINT stringId;
};

constexpr TypeNameId kTypeNames[] = {
    {0x101, 33449}, {0x102, 33450}, {0x103, 33451}, {0x104, 33452}, {0x105, 33453}, {0x106, 33454},
    {0x107, 33455}, {0x108, 33456}, {0x109, 33457}, {0x10A, 33458}, {0x10B, 33459}, {0x10C, 33460},
    {0x10D, 33461}, {0x110, 33462}, {0x111, 33463}, {0x112, 33464}, {0x118, 33465}, {0x119, 33466},
    {0x11A, 33481}, {0x120, 33467}, {0x121, 33468}, {0x122, 33469}, {0x123, 33470}, {0x124, 33471},
    {0x125, 33472}, {0x126, 33473},
};

constexpr WORD kDiscreteInput = 0x103;
constexpr size_t kSlotCount = 6;

struct Tables {
    std::mutex lock;
    bool namesFilled = false;
    std::map<WORD, std::string> names;
    std::map<WORD, std::string> texts;

    // Callers hold the lock.
    void FillNames()
    {
        for (const TypeNameId &t : kTypeNames)
            names.insert_or_assign(t.type, std::string(ServerStrings().Text(t.stringId)));
        namesFilled = true;
    }
    std::map<WORD, std::string> &Names()
    {
        if (!namesFilled)
            FillNames();
        return names;
    }
};

Tables &TheTables()
{
    static Tables *tables = new Tables; // never destroyed, like the module map
    return *tables;
}

} // namespace

std::string FormatTypeList(std::span<const WORD> words)
{
    std::string text;
    text.reserve(words.size() * 4);
    for (WORD w : words)
        AppendHex(text, w, 4);
    return text;
}

// Each group is read most significant digit first: "01030118" gives 0x103, then 0x118, and 0 for
// the remaining words. A last group of fewer than four digits also counts as 0.
void ParseTypeList(std::string_view text, std::span<WORD> words)
{
    for (size_t i = 0; i < words.size(); ++i) {
        WORD w = 0;
        if (text.size() >= (i + 1) * 4)
            w = WORD(ParseHexNumber(text.substr(i * 4, 4)).value_or(0));
        words[i] = w;
    }
}

void CCis::LoadCisFiles()
{
    CRegKey key;
    if (!OpenListKey(key, ServerStrings().Text(IDS_CIS_FILES_KEY)))
        return;
    ForEachTextValue(key, [](const char *name, std::string path) {
        unsigned channelType = 0;
        std::string text;
        // The value name is the type in hex, so "0118" files its text under 0x118. An unreadable
        // file or a name without a hex number is passed over and the rest still load. The lock is
        // taken only after the file has been read.
        if (ReadWholeFile(path, text) != 0 || std::sscanf(name, "%4X", &channelType) != 1)
            return;
        Tables &t = TheTables();
        std::lock_guard lock(t.lock);
        t.texts.insert_or_assign(WORD(channelType), std::move(text));
    });
}

DWORD CCis::AddCisText(WORD channelType, std::string_view text)
{
    Tables &t = TheTables();
    // Held while saving, so that one type is written and registered once.
    std::lock_guard lock(t.lock);
    // The first text held for a type wins, including one loaded from a file: a later text is
    // dropped without being compared, and the call reports success.
    if (t.texts.count(channelType))
        return 0;
    std::string name;
    AppendHex(name, channelType, 4);
    DWORD saved = WriteInfoFile(text, name, IDS_CIS_FILES_KEY, IDS_CIS_EXTENSION);
    t.texts.emplace(channelType, std::string(text));
    return saved == 0 ? 0 : VX_UNKNOWN_SERVER_ERROR;
}

std::optional<std::string> CCis::GetCisText(WORD channelType)
{
    Tables &t = TheTables();
    std::lock_guard lock(t.lock);
    auto it = t.texts.find(channelType);
    if (it == t.texts.end())
        return std::nullopt;
    return it->second;
}

size_t CCis::GetCisCount()
{
    Tables &t = TheTables();
    std::lock_guard lock(t.lock);
    return t.texts.size();
}

std::string CCis::GetCisTypeAt(size_t n, WORD &channelType)
{
    channelType = 0;
    {
        // The lock ends with this block, because GetTypeName takes the same mutex and would
        // deadlock.
        Tables &t = TheTables();
        std::lock_guard lock(t.lock);
        if (n < 1 || n > t.texts.size())
            return {};
        channelType = std::next(t.texts.begin(), std::ptrdiff_t(n - 1))->first;
    }
    return GetTypeName(channelType);
}

std::string CCis::GetTypeName(WORD channelType)
{
    Tables &t = TheTables();
    std::lock_guard lock(t.lock);
    auto &names = t.Names();
    auto it = names.find(channelType);
    if (it == names.end()) {
        char name[32];
        std::snprintf(name, sizeof name, "DualPoint-%04X", unsigned(channelType));
        it = names.emplace(channelType, name).first;
    }
    return it->second;
}

WORD CCis::FindTypeByName(std::string_view name)
{
    Tables &t = TheTables();
    std::lock_guard lock(t.lock);
    // The map runs in ascending type order, so the first match is the lowest type. A "DualPoint-"
    // name is found only after GetTypeName has entered it.
    for (const auto &[type, typeName] : t.Names()) {
        if (typeName == name)
            return type;
    }
    return 0;
}

std::string CCis::GetDefaultTypeList()
{
    if (!GetCisText(kDiscreteInput))
        ThrowStatus(MIS_END_OF_DATA);
    std::array<WORD, 16> words{};
    for (size_t i = 0; i < 12; ++i)
        words[i] = kDiscreteInput;
    return FormatTypeList(words);
}

DWORD CCis::CreateDualPointMis(DWORD typeId, std::string_view channelTypeList)
{
    std::array<WORD, 16> words{};
    ParseTypeList(channelTypeList, words);

    CModuleTextWriter writer = CModuleTextWriter::DualPoint(WORD(typeId));
    for (size_t slot = 0; slot < kSlotCount; ++slot) {
        // Slots 0 to 5 take words 0, 2, 4, 6, 8 and 10; the odd words reach only the type list in
        // the key below.
        std::optional<std::string> record = GetCisText(words[slot * 2]);
        if (!record) {
            ShowMisMessage(ServerStrings().Text(IDS_QB30_MIS_FAILED), MisMessageIcon::Stop);
            return MIS_END_OF_DATA;
        }
        writer.AppendChannelRecord(*record);
    }
    std::string text;
    try {
        text = writer.Finish();
    } catch (const CHSStatusError &e) {
        return e.code;
    }

    // The list is formatted again from the sixteen parsed words, so a short list still enters the
    // key as 64 digits.
    CMisMapKey key(typeId, FormatTypeList(words));
    key.SaveMisFile(text); // the description is entered even when it could not be saved

    // Read from the text just made: the file may not have been written.
    auto module = std::make_shared<CModule>();
    if (DWORD status = module->Open(text, MIS_SOURCE_TEXT))
        return status;
    return key.LoadModule(std::move(module));
}

void CCis::RemoveAll()
{
    Tables &t = TheTables();
    std::lock_guard lock(t.lock);
    t.texts.clear();
    t.names.clear();
    // Reset together with the map, so that the next Names() call fills the table again.
    t.namesFilled = false;
}
