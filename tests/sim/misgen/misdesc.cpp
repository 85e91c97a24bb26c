/*
 * Turns a readable description into hex text in two stages, parsing and then encoding.
 * ParseDescription walks the lines: a section line makes Parser::Open append an empty record, and
 * the key lines after it make Parser::Key fill the newest record, so line order decides which
 * record owns what. An include key parses another file through the same path and takes over its
 * channels. Encode then writes the header and channel records through the module writer and
 * applies patches and truncation last. Problems found on a line are thrown as DescriptionError
 * with the path and line number.
 */
#include "misdesc.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "mis/hexcodec.h"

namespace misgen {
namespace {

// Returns a view into the same characters, so the caller's text must outlive it. Stripping the
// carriage return lets files with CRLF line ends parse too, since ParseDescription splits at the
// newline alone.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The position that parse errors are reported at. It keeps a reference to the path, so that string
// must outlive it; ParseDescription makes a new one for each line.
class LineError {
public:
    LineError(const std::string &where, size_t line) : m_where(where), m_line(line) {}
    [[noreturn]] void Fail(const std::string &what) const
    {
        throw DescriptionError(m_where + ":" + std::to_string(m_line) + ": " + what);
    }

private:
    const std::string &m_where;
    size_t m_line;
};

// Accepts a value from 0 to max inclusive. Base 0 lets the prefix choose the base: 0x10 is 16, and
// a leading zero means octal, so 010 is 8.
unsigned long Number(std::string_view value, const LineError &err, unsigned long max)
{
    std::string s(value);
    char *end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so a value left from an
    // earlier call would reject a good number.
    errno = 0;
    unsigned long v = std::strtoul(s.c_str(), &end, 0);
    // The minus sign needs its own test because strtoul accepts "-1" and wraps it to a huge value.
    // The end test refuses trailing text such as "12x".
    if (s.empty() || *end != '\0' || errno != 0 || s[0] == '-')
        err.Fail("not a number: " + s);
    if (v > max)
        err.Fail("number too large: " + s);
    return v;
}

// Takes fractions and exponents, and like Number refuses a value with text left over, such as "10
// V".
double Real(std::string_view value, const LineError &err)
{
    std::string s(value);
    char *end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (s.empty() || *end != '\0')
        err.Fail("not a number: " + s);
    return v;
}

// Texts take \xHH and \\ escapes, so fixtures can hold any byte.
std::string Text(std::string_view value, const LineError &err)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out.push_back(value[i]);
            continue;
        }
        if (i + 1 < value.size() && value[i + 1] == '\\') {
            out.push_back('\\');
            ++i;
        } else if (i + 3 < value.size() && value[i + 1] == 'x' && HexDigitValue(value[i + 2]) >= 0 &&
                   HexDigitValue(value[i + 3]) >= 0) {
            // For \x41 this gives 4 * 16 + 1 = 65, the letter A. Adding 3 here and 1 in the loop
            // header steps over all four characters of the escape.
            out.push_back(char(HexDigitValue(value[i + 2]) * 16 + HexDigitValue(value[i + 3])));
            i += 3;
        } else {
            err.Fail("bad escape in text");
        }
    }
    // PutText writes the length as one byte, hence the limit. It is tested after the escapes are
    // resolved, so \x41 counts as one character.
    if (out.size() > 255)
        err.Fail("text longer than 255 characters");
    return out;
}

enum class Section { None, Module, Channel, Error, Range, Attribute, Setting, CommandRegister, Command, Include };

// Names match exactly, including case. None is not in the table, so no section line can select it.
Section SectionOf(std::string_view name, const LineError &err)
{
    static const std::pair<std::string_view, Section> kSections[] = {
        {"module", Section::Module},   {"channel", Section::Channel},
        {"error", Section::Error},     {"range", Section::Range},
        {"attribute", Section::Attribute}, {"setting", Section::Setting},
        {"command_register", Section::CommandRegister}, {"command", Section::Command},
        {"include", Section::Include},
    };
    for (const auto &[n, s] : kSections) {
        if (n == name)
            return s;
    }
    err.Fail("unknown section [" + std::string(name) + "]");
}

// Turns a limit into the double word for its encoding. For 10, encoding 1 gives 0x0000000A,
// encoding 2 its negative 0xFFFFFFF6, encoding 3 its complement 0xFFFFFFF5, and an encoding above
// 3 the float bits 0x41200000. Encoding 0 knows just zero and not zero.
DWORD EncodeLimit(double v, unsigned encoding)
{
    switch (encoding) {
    case 0:
        return v != 0 ? 0x10 : 0;
    case 1:
        // lround rounds halves away from zero, so 2.5 becomes 3. Going through LONG keeps negative
        // limits in two's complement: -5 becomes 0xFFFFFFFB.
        return DWORD(LONG(std::lround(v)));
    case 2:
        // The subtraction is unsigned, so it wraps in a defined way where negating the lowest LONG
        // would overflow.
        return DWORD(0u - DWORD(LONG(std::lround(v))));
    case 3:
        return ~DWORD(LONG(std::lround(v)));
    default:
        return std::bit_cast<DWORD>(float(v));
    }
}

// The length comes first, so text must already be within the 255 characters that Text enforces.
void PutText(std::string &out, const std::string &text)
{
    PutHexByte(out, unsigned(text.size()));
    PutHexBytes(out, std::string_view(text));
}

// What has to last from one line to the next. The current record is the back of its vector, with
// no separate cursor. An included file gets a Parser of its own, so its sections do not disturb
// this one.
struct Parser {
    Description d;
    std::string folder;
    bool moduleSeen = false;
    bool idByteSet = false;

    // The reference holds until another channel is appended, which may move the vector's elements.
    Channel &LastChannel(const LineError &err)
    {
        if (d.channels.empty())
            err.Fail("record before any [channel]");
        return d.channels.back();
    }

    // Appends the empty record that Key will fill, so it must run before the section's first key.
    // Repeating a section line starts another record of that type, except for [module], which is
    // refused the second time.
    void Open(Section s, const LineError &err)
    {
        switch (s) {
        case Section::Module:
            if (moduleSeen)
                err.Fail("second [module]");
            moduleSeen = d.isModule = true;
            break;
        case Section::Channel:
            d.channels.emplace_back();
            break;
        case Section::Error:
            LastChannel(err).errors.emplace_back();
            break;
        case Section::Range:
            LastChannel(err).ranges.emplace_back();
            break;
        case Section::Attribute:
            LastChannel(err).attributes.emplace_back();
            break;
        case Section::Setting:
            // A new channel starts with no attributes, so a [setting] cannot reach back to an
            // attribute of the channel before it.
            if (LastChannel(err).attributes.empty())
                err.Fail("[setting] before any [attribute]");
            LastChannel(err).attributes.back().settings.emplace_back();
            break;
        case Section::CommandRegister:
            LastChannel(err).commandRegisters.emplace_back();
            break;
        case Section::Command:
            if (LastChannel(err).commandRegisters.empty())
                err.Fail("[command] before any [command_register]");
            LastChannel(err).commandRegisters.back().commands.emplace_back();
            break;
        // An [include] has no record of its own; its work is done when Key meets the file name.
        default:
            break;
        }
    }

    // Stores one value in the record that Open appended last. The maximum given to Number matches
    // the width of the field, so the narrowing casts lose nothing. A repeated key overwrites the
    // earlier value, while patch and file add to what is there.
    void Key(Section s, std::string_view key, std::string_view value, const LineError &err)
    {
        // Fail throws, so a branch that calls this does not go on.
        auto bad = [&]() { err.Fail("unknown key " + std::string(key)); };
        switch (s) {
        case Section::Module: {
            MisModuleHeader &h = d.header;
            if (key == "kind") {
                if (value != "io" && value != "network")
                    err.Fail("kind is io or network");
                h.network = value == "network";
            } else if (key == "type_id") {
                h.typeId = WORD(Number(value, err, 0xFFFF));
                // Type id 0x0140 gives id byte 0x40. The flag keeps an explicit id_byte in force
                // whichever of the two keys comes first.
                if (!idByteSet)
                    h.idByte = BYTE(h.typeId & 0xFF);
            } else if (key == "id_byte") {
                h.idByte = BYTE(Number(value, err, 0xFF));
                idByteSet = true;
            } else if (key == "name") {
                h.name = Text(value, err);
            } else if (key == "reserved_dword") {
                h.reservedDword = DWORD(Number(value, err, 0xFFFFFFFF));
            } else if (key == "reserved_byte") {
                h.reservedByte = BYTE(Number(value, err, 0xFF));
            } else if (key == "slots") {
                h.slotCount = BYTE(Number(value, err, 0xFF));
            } else if (key == "channel_count") {
                // Kept outside the header so that Encode can tell a given count, even 0, from
                // none.
                d.channelCount = unsigned(Number(value, err, 0xFF));
            } else if (key == "version") {
                h.version = BYTE(Number(value, err, 0xFF));
            } else if (key == "end_mark") {
                d.endMark = Text(value, err);
            } else if (key == "truncate") {
                d.truncate = size_t(Number(value, err, 1u << 20));
            } else if (key == "patch") {
                // The first space ends the position, so "0x10 FF" puts FF at position 16 and
                // further spaces belong to the text.
                size_t space = value.find(' ');
                if (space == std::string_view::npos)
                    err.Fail("patch is: position text");
                d.patches.push_back({size_t(Number(value.substr(0, space), err, 1u << 20)),
                                     std::string(Trim(value.substr(space + 1)))});
            } else {
                bad();
            }
            break;
        }
        case Section::Channel: {
            Channel &c = LastChannel(err);
            if (key == "reserved")
                c.reserved = unsigned(Number(value, err, 0xFFFF));
            else if (key == "type")
                c.type = unsigned(Number(value, err, 0xFFFF));
            else if (key == "count")
                c.count = unsigned(Number(value, err, 0xFF));
            else if (key == "kind")
                c.kind = unsigned(Number(value, err, 0xFF));
            else if (key == "width")
                c.width = unsigned(Number(value, err, 0xFF));
            else
                bad();
            break;
        }
        case Section::Error: {
            Error &e = LastChannel(err).errors.back();
            if (key == "code")
                e.code = unsigned(Number(value, err, 0xFF));
            else if (key == "text")
                e.text = Text(value, err);
            else
                bad();
            break;
        }
        case Section::Range: {
            // The block digits are stored unchecked here, because their required number depends on
            // blocks and on the channel's width, and those keys may still follow.
            Range &r = LastChannel(err).ranges.back();
            if (key == "id")
                r.id = unsigned(Number(value, err, 0xFF));
            else if (key == "blocks")
                r.blocks = unsigned(Number(value, err, 0xFF));
            else if (key == "encoding")
                r.encoding = unsigned(Number(value, err, 0xFF));
            else if (key == "min")
                r.min = Real(value, err);
            else if (key == "max")
                r.max = Real(value, err);
            else if (key == "min_raw")
                r.minRaw = DWORD(Number(value, err, 0xFFFFFFFF));
            else if (key == "max_raw")
                r.maxRaw = DWORD(Number(value, err, 0xFFFFFFFF));
            else if (key == "block")
                r.block = std::string(value);
            else
                bad();
            break;
        }
        case Section::Attribute: {
            Attribute &a = LastChannel(err).attributes.back();
            if (key == "id")
                a.id = unsigned(Number(value, err, 0xFF));
            else if (key == "name")
                a.name = Text(value, err);
            else if (key == "kind")
                a.kind = unsigned(Number(value, err, 0xFF));
            else if (key == "default")
                a.defaultValue = unsigned(Number(value, err, 0xFF));
            else if (key == "low")
                a.low = unsigned(Number(value, err, 0xFF));
            else if (key == "high")
                a.high = unsigned(Number(value, err, 0xFF));
            else
                bad();
            break;
        }
        case Section::Setting:
        case Section::Command: {
            Channel &c = LastChannel(err);
            // Settings and commands have the same two keys, so one branch serves both and picks
            // the newest record of the section in force.
            Named &n = s == Section::Setting ? c.attributes.back().settings.back()
                                             : c.commandRegisters.back().commands.back();
            if (key == "id")
                n.id = unsigned(Number(value, err, 0xFF));
            else if (key == "name")
                n.name = Text(value, err);
            else
                bad();
            break;
        }
        case Section::CommandRegister: {
            CommandRegister &r = LastChannel(err).commandRegisters.back();
            if (key == "id")
                r.id = unsigned(Number(value, err, 0xFF));
            else if (key == "name")
                r.name = Text(value, err);
            else if (key == "kind")
                r.kind = unsigned(Number(value, err, 0xFF));
            else if (key == "low")
                r.low = unsigned(Number(value, err, 0xFF));
            else if (key == "high")
                r.high = unsigned(Number(value, err, 0xFF));
            else
                bad();
            break;
        }
        case Section::Include: {
            if (key != "file")
                bad();
            // The folder already ends in a slash or is empty. The included file resolves its own
            // includes from its own folder.
            Description inc = ParseDescriptionFile(folder + std::string(value));
            // Just the channels are taken over; a module header in the included description is
            // dropped. The last one becomes the current channel, so an [error] after the include
            // belongs to it.
            for (Channel &c : inc.channels)
                d.channels.push_back(std::move(c));
            break;
        }
        case Section::None:
            err.Fail("key outside any section");
        }
    }
};

} // namespace

Description ParseDescriptionFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw DescriptionError(path + ": cannot be read");
    std::stringstream ss;
    ss << in.rdbuf();
    // "a/b.txt" gives the folder "a/", while a path without a slash gives an empty one, so
    // includes resolve from the current directory.
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return ParseDescription(ss.str(), folder, path);
}

Description ParseDescription(std::string_view text, const std::string &folder, const std::string &where)
{
    Parser p;
    p.folder = folder;
    Section section = Section::None;
    size_t lineNo = 0;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = Trim(text.substr(0, nl));
        // A last line without a newline is still handled: the view becomes empty and the loop ends
        // after it.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++lineNo;
        LineError err(where, lineNo);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line.front() == '[') {
            // A line that begins with [ and ends with ] has at least two characters, so the size
            // minus 2 below cannot wrap. A lone [ stops here.
            if (line.back() != ']')
                err.Fail("bad section line");
            section = SectionOf(Trim(line.substr(1, line.size() - 2)), err);
            p.Open(section, err);
            continue;
        }
        // The split is at the first equals sign, so "name = A=B" keeps A=B as its value.
        size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            err.Fail("expected key = value");
        p.Key(section, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)), err);
    }
    // More than one channel without a [module] is refused here; a description with none passes and
    // is refused by Encode.
    if (!p.d.isModule && p.d.channels.size() != 1 && !p.d.channels.empty())
        throw DescriptionError(where + ": a channel information description holds one channel");
    // d is a member and not a local variable, so without the move it would be copied.
    return std::move(p.d);
}

// The order of the writes is the record format. Errors, ranges, attributes and command registers
// follow the fixed fields, with a count byte before each list, even an empty one.
std::string EncodeChannel(const Channel &c)
{
    std::string out;
    PutHexWord(out, c.reserved);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Writes the highest digit first: for type 0x01A4 the shifts 12, 8, 4 and 0 give 0, 1, A and
    // 4.
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(kDigits[(c.type >> shift) & 0xF]);
    PutHexByte(out, c.count);
    PutHexByte(out, c.kind);
    PutHexByte(out, c.width);

    PutHexByte(out, unsigned(c.errors.size()));
    for (const Error &e : c.errors) {
        PutHexByte(out, e.code);
        PutText(out, e.text);
    }

    PutHexByte(out, unsigned(c.ranges.size()));
    for (const Range &r : c.ranges) {
        PutHexByte(out, r.id);
        PutHexByte(out, r.blocks);
        PutHexByte(out, r.encoding);
        // A raw double word takes precedence over the number, for limits that no encoding would
        // produce.
        PutHexDword(out, r.minRaw.value_or(EncodeLimit(r.min, r.encoding)));
        PutHexDword(out, r.maxRaw.value_or(EncodeLimit(r.max, r.encoding)));
        // The bits are rounded up to whole bytes of two digits each: 3 blocks of width 4 are 12
        // bits, so (12 + 7) / 8 = 2 bytes and 4 digits.
        size_t digits = ((size_t(r.blocks) * c.width + 7) / 8) * 2;
        std::string block = r.block.value_or(std::string(digits, '0'));
        // The block goes out with no length of its own, so a wrong number of digits would shift
        // everything after it.
        if (block.size() != digits)
            throw DescriptionError("range " + std::to_string(r.id) + ": block needs " + std::to_string(digits) +
                                   " digits");
        out += block;
    }

    PutHexByte(out, unsigned(c.attributes.size()));
    for (const Attribute &a : c.attributes) {
        PutHexByte(out, a.id);
        PutText(out, a.name);
        PutHexByte(out, a.kind);
        // Tests presence and not value, so low = 0 counts. One bound is enough and the other is
        // then written as 0; settings of a bounded attribute are not written.
        bool bounded = a.low || a.high;
        PutHexByte(out, bounded ? 1 : 0);
        if (bounded) {
            PutHexByte(out, a.low.value_or(0));
            PutHexByte(out, a.high.value_or(0));
        } else {
            PutHexByte(out, unsigned(a.settings.size()));
            for (const Named &s : a.settings) {
                PutHexByte(out, s.id);
                PutText(out, s.name);
            }
        }
        // The default follows either form, after the bounds or after the settings.
        PutHexByte(out, a.defaultValue);
    }

    PutHexByte(out, unsigned(c.commandRegisters.size()));
    for (const CommandRegister &r : c.commandRegisters) {
        PutHexByte(out, r.id);
        PutText(out, r.name);
        PutHexByte(out, r.kind);
        // Same choice as for attributes, with commands in place of settings, but no default value
        // ends the record.
        bool bounded = r.low || r.high;
        PutHexByte(out, bounded ? 1 : 0);
        if (bounded) {
            PutHexByte(out, r.low.value_or(0));
            PutHexByte(out, r.high.value_or(0));
        } else {
            PutHexByte(out, unsigned(r.commands.size()));
            for (const Named &cmd : r.commands) {
                PutHexByte(out, cmd.id);
                PutText(out, cmd.name);
            }
        }
    }
    return out;
}

std::string Encode(const Description &d)
{
    // Returns the bare record, so the end mark, patches and truncation apply to module
    // descriptions alone.
    if (!d.isModule) {
        if (d.channels.size() != 1)
            throw DescriptionError("a channel information description holds one channel");
        return EncodeChannel(d.channels.front());
    }
    MisModuleHeader header = d.header;
    // A given count wins even if it differs from the channels written below, as damaged fixtures
    // need.
    header.channelCount = BYTE(d.channelCount.value_or(unsigned(d.channels.size())));
    CModuleTextWriter writer(header);
    for (const Channel &c : d.channels)
        writer.AppendChannelRecord(EncodeChannel(c));
    std::string text = writer.Finish(d.endMark);
    // Positions count characters of the finished text. A patch replaces as many characters as it
    // has, so later positions do not shift, and where two overlap the later one wins.
    for (const Patch &p : d.patches) {
        if (p.position + p.text.size() > text.size())
            throw DescriptionError("patch beyond the end of the text");
        text.replace(p.position, p.text.size(), p.text);
    }
    // Cutting comes last so that patches are checked against the full length. A length of 0 gives
    // an empty text, and one beyond the end changes nothing.
    if (d.truncate && *d.truncate < text.size())
        text.resize(*d.truncate);
    return text;
}

} // namespace misgen
