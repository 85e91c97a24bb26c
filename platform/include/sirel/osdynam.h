// osdynam: the tagged value that the session libraries carry in every
// notification, write and option.
//
// A value is empty, a boolean, a double, a 64-bit integer, an 8-bit
// (ISO-8859-1) text or a wide (UTF-16) text. Texts live in an immutable
// reference-counted body, so copies are cheap and a copy may be handed to
// another thread; one value object itself is not for concurrent use.
//
// Conversions (each returns false and leaves out alone when it cannot be made):
// - GetBool: numbers are true when not 0 (a NaN cannot be converted); texts
//   "true"/"false" in any case, or a number text.
// - GetDouble: booleans 1.0/0.0, integers as doubles, number texts.
// - GetInteger: booleans 1/0; doubles truncated towards zero (NaN, infinite
//   or out of range cannot be converted); integer texts, else number texts
//   truncated.
// - GetAnsi / GetWide: texts as they are (a wide text converts to 8-bit only
//   when every character is below 256); booleans "1"/"0"; integers in decimal;
//   doubles in the shortest form that reads back to the same double.
// Number texts use the invariant form (a point for decimals), with leading and
// trailing blanks allowed.
//
// Equality is numeric among booleans, integers and doubles (true == 1 ==
// 1.0; NaN equals nothing), character by character among texts (an 8-bit text
// equals the wide text of the same characters), and empty equals only empty.
// A text never equals a number.
#ifndef VX_SIREL_OSDYNAM_H
#define VX_SIREL_OSDYNAM_H

#include <platform/wintypes.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

// Type tags. Bit 0x1000 marks a type whose payload is a counted body.
inline constexpr WORD OSD_EMPTY = 1;
inline constexpr WORD OSD_BOOL = 2;
inline constexpr WORD OSD_DOUBLE = 3;
inline constexpr WORD OSD_INTEGER = 4;
inline constexpr WORD OSD_ANSI = 0x1005;
inline constexpr WORD OSD_UNICODE = 0x1006;
inline constexpr WORD OSD_BODY_FLAG = 0x1000;

class VX_EXPORT OsdValue {
public:
    OsdValue() noexcept = default;
    explicit OsdValue(bool v) noexcept : m_v(v) {}
    explicit OsdValue(double v) noexcept : m_v(v) {}
    explicit OsdValue(int64_t v) noexcept : m_v(v) {}
    // Other integer types would pick bool or double silently; be explicit.
    explicit OsdValue(int v) noexcept : m_v(static_cast<int64_t>(v)) {}
    static OsdValue Ansi(std::string_view text);
    static OsdValue Wide(std::u16string_view text);

    OsdValue(const OsdValue &) = default;
    OsdValue(OsdValue &&) noexcept = default;
    OsdValue &operator=(const OsdValue &) = default;
    OsdValue &operator=(OsdValue &&) noexcept = default;
    ~OsdValue() = default;

    WORD Type() const noexcept;
    bool IsEmpty() const noexcept { return m_v.index() == 0; }
    bool IsText() const noexcept { return (Type() & OSD_BODY_FLAG) != 0; }
    bool IsNumber() const noexcept { return !IsEmpty() && !IsText(); }

    void Clear() noexcept { m_v = std::monostate{}; }
    void SetBool(bool v) noexcept { m_v = v; }
    void SetDouble(double v) noexcept { m_v = v; }
    void SetInteger(int64_t v) noexcept { m_v = v; }
    void SetAnsi(std::string_view text);
    void SetWide(std::u16string_view text);

    [[nodiscard]] bool GetBool(bool &out) const;
    [[nodiscard]] bool GetDouble(double &out) const;
    [[nodiscard]] bool GetInteger(int64_t &out) const;
    [[nodiscard]] bool GetAnsi(std::string &out) const;
    [[nodiscard]] bool GetWide(std::u16string &out) const;

    // Length of a text in characters; 0 for every other type.
    size_t TextLength() const noexcept;

    bool Equals(const OsdValue &other) const noexcept;
    friend bool operator==(const OsdValue &a, const OsdValue &b) noexcept { return a.Equals(b); }

private:
    using AnsiBody = std::shared_ptr<const std::string>;
    using WideBody = std::shared_ptr<const std::u16string>;
    std::variant<std::monostate, bool, double, int64_t, AnsiBody, WideBody> m_v;
};

#endif
