// The parts of the channel dialog's command section and item creation that
// stand without the dialog: offered registers, bounds, masks, names, item
// records and the item tree.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <common/dnh.h>
#include <common/record_access.h>
#include <common/record_tables.h>

#include "../server/api/server_lib.h"
#include "dialogmodels/channel_command_items.h"
#include "mis/module.h"
#include "misdesc.h"

namespace vx::ui {
namespace {

// Registers by index: 0 unbounded kind 0; 1 bounded kind 0 (never offered);
// 2 bounded kind 2 over indexes 2 and 3; 3 the second byte of 2; 4 bounded
// kind 5 (too wide); 5 to 13 fillers; 14 bounded kind 2 (up to 15); 15
// bounded kind 2 (reaches 16). Attribute 0 bounded kind 3 over 0 to 2.
std::string RegisterDesc()
{
    std::string d = R"([module]
kind = io
type_id = 0x01C1
name = VX-REGS
slots = 1
[channel]
type = 0x0081
count = 1
kind = 4
width = 16
[range]
id = 1
blocks = 1
encoding = 1
min = 0
max = 65535
[attribute]
id = 0
name = Wide
kind = 3
low = 1
high = 255
default = 1
[attribute]
id = 1
name = W1
kind = 1
low = 2
high = 3
default = 2
[attribute]
id = 2
name = W2
kind = 1
low = 0
high = 1
default = 0
)";
    // Appends one register section to the description. A low of 0 or more writes bounds; a
    // negative low writes a single command instead, and high is then unused, as for Plain.
    const auto reg = [&](unsigned id, const std::string &name, unsigned kind, int low, int high) {
        d += "[command_register]\nid = " + std::to_string(id) + "\nname = " + name + "\nkind = " +
             std::to_string(kind) + "\n";
        if (low >= 0)
            d += "low = " + std::to_string(low) + "\nhigh = " + std::to_string(high) + "\n";
        else
            d += "[command]\nid = 3\nname = Go\n";
    };
    reg(0, "Plain", 0, -1, 0);
    reg(1, "Kind0", 0, 1, 9);
    reg(2, "Pair", 2, 0x10, 0xFF);
    // Index 3 gives Pair its second byte, so Pair's bounds assemble to 0x01 * 256 + 0x10 = 0x0110
    // and 0x03 * 256 + 0xFF = 0x03FF. Changing either register moves the values the bounds test
    // expects.
    reg(3, "PairHigh", 1, 0x01, 0x03);
    reg(4, "Five", 5, 0, 255);
    for (unsigned i = 5; i < 14; ++i)
        reg(i, "F" + std::to_string(i), 1, 0, 255);
    // A two-byte register here covers indexes 14 and 15, the last two bits of a 16-bit mask. The
    // same kind one index further on would need a bit 16.
    reg(14, "Edge", 2, 0, 255);
    reg(15, "Over", 2, 0, 255);
    return d;
}

// Encodes a description in memory and opens it as text, so these tests need no module file or
// registry. Channel and Reg return references into m_module, so the object must outlive whatever
// they return.
class Module {
public:
    explicit Module(const std::string &desc)
    {
        const std::string text = misgen::Encode(misgen::ParseDescription(desc, "", "test"));
        // ASSERT macros return from the function and cannot stand in a constructor, so a failed
        // open is recorded here and the test goes on.
        EXPECT_EQ(m_module.Open(text, MIS_SOURCE_TEXT), 0u);
    }
    const CChannel &Channel() const { return m_module.Channels().begin()->second; }
    const CCommandReg &Reg(const std::string &name) const
    {
        for (const auto &[id, r] : Channel().CommandRegs())
            if (r.GetName() == name)
                return r;
        // There is no register to refer to, so a mistyped name fails the test through the
        // exception.
        throw std::out_of_range(name);
    }

private:
    CModule m_module;
};

TEST(ChannelCommandItems, OffersRegistersByIndexWithinTheirSpanAndMask)
{
    const Module m(RegisterDesc());
    std::vector<std::string> names;
    for (const CCommandReg *r : OfferedCommandRegisters(m.Channel()))
        names.push_back(r->GetName());
    // Kind0 is missing because a bounded kind 0 register is not offered, Five and Over because
    // they are too wide or reach too far. PairHigh stays in its own right although Pair also
    // covers its index.
    std::vector<std::string> expected = {"Plain", "Pair", "PairHigh"};
    for (unsigned i = 5; i < 14; ++i)
        expected.push_back("F" + std::to_string(i));
    expected.push_back("Edge");
    EXPECT_EQ(names, expected);
}

TEST(ChannelCommandItems, AssemblesBoundsAndMasksFromOneByteIndexes)
{
    const Module m(RegisterDesc());
    // A register without bounds of its own takes the range of one byte.
    EXPECT_EQ(CommandBounds(m.Channel(), m.Reg("Plain")), (ValueBounds{0, 255}));
    EXPECT_EQ(CommandBounds(m.Channel(), m.Reg("Pair")), (ValueBounds{0x0110, 0x03FF}));
    // The high byte comes from Over at index 15: 0xFF * 256 + 0xFF = 0xFFFF. Over is not offered
    // itself, yet its bounds still count for Edge.
    EXPECT_EQ(CommandBounds(m.Channel(), m.Reg("Edge")), (ValueBounds{0, 0xFFFF}));
    EXPECT_EQ(CommandBounds(m.Channel(), m.Reg("Over")), std::nullopt); // index 16 holds none
    EXPECT_EQ(CommandMask(m.Reg("Plain")), 0x0001);
    EXPECT_EQ(CommandMask(m.Reg("Kind0")), 0x0002); // one bit at its own index
    // The mask has one bit for each index covered: bits 2 and 3 give 4 + 8 = 0x000C.
    EXPECT_EQ(CommandMask(m.Reg("Pair")), 0x000C);
    EXPECT_EQ(CommandMask(m.Reg("Edge")), 0xC000);

    const CAttribute &wide = *m.Channel().FindAttribute(0);
    // Kind 3 at id 0 covers ids 0 to 2, so the mask is 1 + 2 + 4 = 7, although ids 1 and 2 are
    // attributes too.
    EXPECT_EQ(AttributeMask(wide), 0x0007);
    EXPECT_EQ(AttributeMask(*m.Channel().FindAttribute(2)), 0x0004);

    const int one[] = {6};
    const int several[] = {0, 1, 15};
    EXPECT_EQ(ChannelMask(one), 0x0040);
    // Channels 0, 1 and 15 give 0x0001 + 0x0002 + 0x8000.
    EXPECT_EQ(ChannelMask(several), 0x8003);
    // The channel mask comes first and the register mask second, each as four upper-case hex
    // digits.
    EXPECT_EQ(SelectorAddress(0x0040, 0x0001), "0040:0001");
    EXPECT_EQ(SelectorAddress(0xABCD, 0x000c), "ABCD:000C");
}

TEST(ChannelCommandItems, ParsesAValueWholeAndWithinItsBounds)
{
    struct Case {
        const char *text;
        ValueBounds bounds;
        std::optional<DWORD> value;
    };
    const ValueBounds pulse{1, 250};
    // The widest range leaves the refusal to the parser: 4294967296 would pass as 0 if it were cut
    // to 32 bits, and -1 as 4294967295 if it wrapped.
    const ValueBounds all{0, 0xFFFFFFFFu};
    const Case cases[] = {
        {"5", pulse, 5},
        {"1", pulse, 1},
        {"250", pulse, 250},
        {"0", pulse, std::nullopt},
        {"300", pulse, std::nullopt},
        {"", pulse, std::nullopt},
        {"2.5x", pulse, std::nullopt},
        {" 5 ", pulse, 5}, // as the dialog's other edits
        {"+5", pulse, 5},
        {"5 5", pulse, std::nullopt},
        {"-1", all, std::nullopt},
        {"0x10", all, std::nullopt},
        {"4294967295", all, 0xFFFFFFFFu},
        {"4294967296", all, std::nullopt},
        {"99999999999999999999999", all, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseBoundedValue(c.text, c.bounds), c.value) << '"' << c.text << '"';
}

TEST(ChannelCommandItems, BuildsCommandAndAttributeItemRecords)
{
    struct Case {
        RecordPtr record;
        long access, onChange, itemType;
    };
    Case cases[] = {
        {CommandItemRecord(1, {0, 255}, "0040:0001", "mixed"), 1, 0, 6},
        {AttributeItemRecord(2, {1, 16}, "0003:0002", "mixed"), 2, 1, 7},
    };
    for (const Case &c : cases) {
        const CRecordReader r(c.record.get());
        ASSERT_TRUE(r.Valid());
        EXPECT_EQ(r.Integer(kItemVersion), 1);
        EXPECT_EQ(r.Integer(kItemAccessRights), c.access);
        // Only zero against nonzero is compared, so the stored form of "true" does not matter.
        EXPECT_EQ(r.Integer(kItemOnDataChange) != 0, c.onChange != 0);
        EXPECT_EQ(r.Integer(kItemClientDataType), 19);
        EXPECT_EQ(r.Integer(kItemCanonicalDataType), 19);
        EXPECT_EQ(r.Real(kItemAdviseRate), 100.0);
        EXPECT_EQ(r.Integer(kItemMaxLength), 0);
        EXPECT_EQ(r.Text(kItemDevice), "mixed");
        EXPECT_EQ(r.Text(kItemUnit), " ");
        EXPECT_EQ(r.IntegerFromEnd(kItemType), c.itemType);
    }
    // The count, both bounds and the address must come back from the fields they were meant for;
    // the bounds are given as minimum, maximum but read here the other way round.
    const CRecordReader attribute(cases[1].record.get());
    EXPECT_EQ(attribute.Integer(kItemCount), 2);
    EXPECT_EQ(attribute.Real(kItemMaxRange), 16.0);
    EXPECT_EQ(attribute.Real(kItemMinRange), 1.0);
    EXPECT_EQ(attribute.Text(kItemAddress), "0003:0002");
}

TEST(ChannelCommandItems, NamesCreatedItemsFreelyWithin255Bytes)
{
    const int six[] = {6};
    const int two[] = {0, 1};
    const std::vector<std::string> none;
    const std::vector<std::string> taken = {"Counter @Ch6", "Counter @Ch6 0", "Counter @Multi", "counter @Ch6 1"};
    EXPECT_EQ(CreatedItemName("Counter", six, none), "Counter @Ch6");
    EXPECT_EQ(CreatedItemName("Counter", six, taken), "Counter @Ch6 1"); // names are case-sensitive
    EXPECT_EQ(CreatedItemName("Counter", two, taken), "Counter @Multi 0");

    // A long (Latin-1) name loses its own end, never the place or number.
    const std::string longName = std::string(300, '\xE9');
    const std::string first = CreatedItemName(longName, six, none);
    // The place " @Ch6" takes 5 bytes, so 250 of the 300 name bytes remain. With " 0" added as
    // well, 248 remain.
    EXPECT_EQ(first.size(), 255u);
    EXPECT_TRUE(first.ends_with("\xE9 @Ch6"));
    const std::vector<std::string> takenLong = {first};
    const std::string second = CreatedItemName(longName, six, takenLong);
    EXPECT_EQ(second.size(), 255u);
    EXPECT_TRUE(second.ends_with("\xE9 @Ch6 0"));
}

Record DeviceLikeRecord()
{
    Record r;
    r.I2(1).Text("device");
    return r;
}

TEST(ChannelCommandItems, AppendsItemsAfterTheLastUnderNodeZero)
{
    SAFEARRAY *none = nullptr;
    // A missing slot and a slot without an array both count as no tree.
    EXPECT_FALSE(HasItemTree(nullptr));
    EXPECT_FALSE(HasItemTree(&none));
    const RecordPtr item = CommandItemRecord(1, {}, "0001:0001", "dev");
    EXPECT_EQ(AppendItem(&none, "x", item.get()), CDNH::kFailed);
    EXPECT_EQ(none, nullptr); // no empty tree made on the way

    RecordPtr tree;
    CDNH dnh;
    ASSERT_EQ(dnh.Attach(tree.put()), 0u);
    // The slot is the array dnh itself works on, so what AppendItem adds through it can be read
    // back through dnh below.
    SAFEARRAY **slot = dnh.GetArray();
    EXPECT_FALSE(HasItemTree(slot)); // empty: no device node
    Record device = DeviceLikeRecord();
    ASSERT_EQ(dnh.SetComm(0, "dev", device.Get()), 0u);
    // "ai0" takes index 0 under node 0, so the two appended items must land at 1 and 2.
    ASSERT_EQ(dnh.SetDevice(0, 0, "ai0", item.get()), 0u);
    EXPECT_TRUE(HasItemTree(slot));

    ASSERT_EQ(AppendItem(slot, "Counter @Ch6", item.get()), 0u);
    ASSERT_EQ(AppendItem(slot, "Counter @Ch6 0", item.get()), 0u);
    EXPECT_EQ(ItemNames(slot), (std::vector<std::string>{"ai0", "Counter @Ch6", "Counter @Ch6 0"}));
    RecordPtr copy;
    ASSERT_EQ(dnh.GetDeviceRecord(0, 2, copy.put()), 0u);
    EXPECT_EQ(CRecordReader(copy.get()).Text(kItemAddress), "0001:0001");
}

} // namespace
} // namespace vx::ui
