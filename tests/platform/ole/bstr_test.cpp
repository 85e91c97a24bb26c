/*
 * Pins down the memory layout and copying of BSTRs and the reallocation cases of the task
 * allocator. BSTRs serve here as byte containers too, so contents are mostly read back through
 * BytesOf, which goes by the stored length and not by a terminator. Bstr, Var and Array own most
 * of what the tests allocate.
 */
#include "ole_test_util.h"

#include <gtest/gtest.h>

using namespace vx::test;

namespace {

TEST(Bstr, ByteLengthPrefixDataAndZeroTail)
{
    for (const std::string_view bytes : {"", "A", "COM", "9600", "RS232/485"}) {
        SCOPED_TRACE(std::string(bytes));
        Bstr b = ByteBstr(bytes);
        ASSERT_NE(b, nullptr);
        const auto n = static_cast<UINT>(bytes.size());
        EXPECT_EQ(SysStringByteLen(b.get()), n);
        // SysStringLen counts 16-bit units and rounds down: the 3 bytes of "COM" give 1.
        EXPECT_EQ(SysStringLen(b.get()), n / 2);
        uint32_t prefix = 0;
        // The byte length lies in the four bytes just before the address that a BSTR holds.
        std::memcpy(&prefix, reinterpret_cast<const char *>(b.get()) - 4, 4);
        EXPECT_EQ(prefix, n);
        const auto *raw = reinterpret_cast<const char *>(b.get());
        EXPECT_EQ(std::string_view(raw, n), bytes);
        EXPECT_EQ(raw[n], 0);
        EXPECT_EQ(raw[n + 1], 0);
    }
}

TEST(Bstr, NullSourceGivesZeroFilledDataAndNullBstrHasNoLength)
{
    Bstr b(SysAllocStringByteLen(nullptr, 5));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(BytesOf(b.get()), std::string(5, '\0'));
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(Bstr, Utf16AllocationAndRealloc)
{
    Bstr b(SysAllocString(u"Varnex"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b.get()), 6u);
    EXPECT_EQ(SysStringByteLen(b.get()), 12u);
    EXPECT_EQ(std::u16string_view(b.get()), u"Varnex");
    EXPECT_EQ(SysAllocString(nullptr), nullptr);

    // The source may lie inside the string being reallocated.
    BSTR raw = b.release();
    // The call may free the old block and store a new address in raw, so b must have given up
    // ownership first. Three units from index 2 of "Varnex" are "rne".
    ASSERT_TRUE(SysReAllocStringLen(&raw, raw + 2, 3));
    b.reset(raw);
    EXPECT_EQ(std::u16string_view(b.get(), SysStringLen(b.get())), u"rne");
    EXPECT_EQ(b.get()[3], 0);
    EXPECT_FALSE(SysReAllocStringLen(nullptr, u"x", 1));
}

// Odd byte lengths must survive every copy a record goes through.
TEST(Bstr, OddByteLengthSurvivesEveryCopy)
{
    // Without the explicit 11 the string would end at the embedded zero, after 9 characters.
    const std::string text("RS232/485\0x", 11); // odd, with an embedded zero
    Var original = Var::Bytes(text);

    Var copied;
    ASSERT_EQ(VariantCopy(copied.get(), original.get()), S_OK);
    // Different addresses show that the copy has its own allocation, so both destructors can free
    // their string.
    EXPECT_NE(copied->bstrVal, original->bstrVal);
    EXPECT_EQ(BytesOf(copied->bstrVal), text);

    Array strings(SafeArrayCreateVector(VT_BSTR, 0, 1));
    LONG i = 0;
    // For VT_BSTR the argument is the BSTR itself, not its address. The array stores a copy, and
    // the get below returns another that the caller must free.
    ASSERT_EQ(SafeArrayPutElement(strings.get(), &i, original->bstrVal), S_OK);
    BSTR out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(strings.get(), &i, &out), S_OK);
    Bstr fromStrings(out);
    EXPECT_EQ(BytesOf(out), text);

    Array variants(SafeArrayCreateVector(VT_VARIANT, 0, 1));
    ASSERT_EQ(SafeArrayPutElement(variants.get(), &i, original.get()), S_OK);
    SAFEARRAY *copyRaw = nullptr;
    ASSERT_EQ(SafeArrayCopy(variants.get(), &copyRaw), S_OK);
    Array copy(copyRaw);
    Var fromCopy;
    ASSERT_EQ(SafeArrayGetElement(copy.get(), &i, fromCopy.get()), S_OK);
    EXPECT_EQ(fromCopy->vt, VT_BSTR);
    EXPECT_EQ(BytesOf(fromCopy->bstrVal), text);

    Var sameType;
    ASSERT_EQ(VariantChangeType(sameType.get(), original.get(), 0, VT_BSTR), S_OK);
    EXPECT_EQ(BytesOf(sameType->bstrVal), text);
}

TEST(TaskAllocator, AllocReallocFree)
{
    auto *p = static_cast<char *>(CoTaskMemAlloc(8));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "abcdefg", 8);
    p = static_cast<char *>(CoTaskMemRealloc(p, 4096));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "abcdefg");
    EXPECT_EQ(CoTaskMemRealloc(p, 0), nullptr); // frees
    // With a null block the realloc acts as a plain allocation.
    void *q = CoTaskMemRealloc(nullptr, 16);
    EXPECT_NE(q, nullptr);
    CoTaskMemFree(q);
    CoTaskMemFree(nullptr);
}

} // namespace
