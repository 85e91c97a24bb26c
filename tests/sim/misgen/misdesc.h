// Readable descriptions of module and channel information, turned into the
// hex texts the server reads. A description is INI-like: sections [module],
// [channel], [error], [range], [attribute], [setting], [command_register],
// [command] and [include]; each record section belongs to the last section
// that can own it (errors, ranges, attributes and command registers to the
// last channel, settings to the last attribute, commands to the last command
// register). "#" or ";" starts a comment line. Numbers take 0x for hex.
//
// [module]  kind = io|network, type_id, id_byte (default: low byte of
//           type_id), name, reserved_dword (0xFFFFFFFF), reserved_byte
//           (0x2D), slots (12), channel_count (default: the channels given).
//           For damaged fixtures: version (1), end_mark (PMM), truncate = n
//           (keep n characters), patch = position text (overwrite).
// [channel] reserved (0), type, count, kind, width
// [error]   code, text
// [range]   id, blocks, encoding, min, max (numbers, written by the
//           encoding), or min_raw/max_raw (the double word); block (hex digits;
//           default all zero)
// [attribute] id, name, kind, default, and low/high for a bounded one
// [setting] id, name
// [command_register] id, name, kind, and low/high for a bounded one
// [command] id, name
// [include] file: appends the channels of another description (relative to
//           this one's folder).
//
// A description without [module] is a channel information text: its one
// channel record alone.
#ifndef VX_MISGEN_MISDESC_H
#define VX_MISGEN_MISDESC_H

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <platform/wintypes.h>

#include "mis/writer.h"

namespace misgen {

struct Named {
    unsigned id = 0;
    std::string name;
};

struct Error {
    unsigned code = 0;
    std::string text;
};

struct Range {
    unsigned id = 0;
    unsigned blocks = 0;
    unsigned encoding = 0;
    double min = 0;
    double max = 0;
    std::optional<DWORD> minRaw;
    std::optional<DWORD> maxRaw;
    std::optional<std::string> block;
};

struct Attribute {
    unsigned id = 0;
    std::string name;
    unsigned kind = 0;
    unsigned defaultValue = 0;
    std::optional<unsigned> low;
    std::optional<unsigned> high;
    std::vector<Named> settings;
};

struct CommandRegister {
    unsigned id = 0;
    std::string name;
    unsigned kind = 0;
    std::optional<unsigned> low;
    std::optional<unsigned> high;
    std::vector<Named> commands;
};

struct Channel {
    unsigned reserved = 0;
    unsigned type = 0;
    unsigned count = 0;
    unsigned kind = 0;
    unsigned width = 0;
    std::vector<Error> errors;
    std::vector<Range> ranges;
    std::vector<Attribute> attributes;
    std::vector<CommandRegister> commandRegisters;
};

struct Patch {
    size_t position = 0;
    std::string text;
};

struct Description {
    bool isModule = false;
    MisModuleHeader header;
    std::optional<unsigned> channelCount;
    std::string endMark = "PMM";
    std::optional<size_t> truncate;
    std::vector<Patch> patches;
    std::vector<Channel> channels;
};

struct DescriptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads a description file (and the files it includes).
Description ParseDescriptionFile(const std::string &path);
// Parses description text; folder resolves [include] files.
Description ParseDescription(std::string_view text, const std::string &folder, const std::string &where);

std::string EncodeChannel(const Channel &channel);
// The module information text, or for a channel information description the
// channel record text.
std::string Encode(const Description &description);

} // namespace misgen

#endif
