// Suggested settings and the host-name helpers behind them, through the
// seam: no look-up leaves the test.
#include "support/dialog_fixture.h"

#include <ethconfig/dialog_ids.h>

namespace {

using namespace vxecfgtest;
using namespace vxecfg;

using SuggestTest = DialogTest;

TEST(HostNames, DottedAddressesAreReadStrictlyForApplyAndLooselyForComments)
{
    EXPECT_EQ(ParseIpAddress("10.1.2.3"), std::optional<uint32_t>(Ip("10.1.2.3")));
    // All bits set is a valid address, so failure is told by an empty optional and not by a
    // special number.
    EXPECT_EQ(ParseIpAddress("255.255.255.255"), std::optional<uint32_t>(0xFFFFFFFFu));
    // Strict reading wants exactly four parts from 0 to 255 with nothing before, between or after
    // them, so a leading blank or an empty part is refused too.
    for (const char *bad : {"", "10.1.2", "10.1.2.3.4", "10.1.2.256", "255.255.255.0x", "a.b.c.d", "10..2.3",
                            "-1.2.3.4", " 10.1.2.3"})
        EXPECT_FALSE(ParseIpAddress(bad)) << bad;
    EXPECT_TRUE(LooksLikeDottedAddress("10.1.2.3"));
    EXPECT_TRUE(LooksLikeDottedAddress("10.1.2.3x")) << "like \"%d.%d.%d.%d\", what follows does not count";
    EXPECT_FALSE(LooksLikeDottedAddress("pump.plant"));
    EXPECT_EQ(IpToText(Ip("192.168.5.20")), "192.168.5.20");
}

TEST_F(SuggestTest, AnAddressProposesItsSubnetAndLeavesNoComment)
{
    resolver.localAddress = Ip("192.168.5.20");
    CEthernetCfg record = RecordOf(SimulatedModule(1));
    CVX2400Properties page(context, &record);
    ASSERT_TRUE(page.OnInit());
    // Starts as true so that the false expected later proves the script ran.
    bool hostEditForSearch = true;
    runner.suggest = [&](CSuggestSettingsDialog &s) {
        EXPECT_TRUE(s.HostEditEnabled());
        s.SetChoice(CSuggestSettingsDialog::kSearch);
        hostEditForSearch = s.HostEditEnabled();
        s.SetChoice(CSuggestSettingsDialog::kUseHost);
        s.SetHostName("10.1.2.3");
        return s.OnOK();
    };
    page.SuggestValues();
    EXPECT_FALSE(hostEditForSearch);
    EXPECT_EQ(page.Text(kIdIpAddress), "10.1.2.3");
    EXPECT_EQ(page.Text(kIdSubnetMask), "255.255.255.0");
    EXPECT_EQ(page.Text(kIdGateway), "10.1.2.1");
    EXPECT_EQ(page.Text(kIdDnsServer), "0.0.0.0");
    EXPECT_EQ(page.Text(kIdTimeServer), "192.168.5.20");
    EXPECT_EQ(page.Text(kIdHistoryServer), "192.168.5.20");
    EXPECT_EQ(page.Text(kIdComment), "");
    EXPECT_TRUE(page.Modified());
    EXPECT_FALSE(page.FirmwareEnabled());
}

TEST_F(SuggestTest, ANameThatResolvesBecomesTheComment)
{
    resolver.names["boiler-house-module-with-a-long-name.plant"] = Ip("10.7.0.40");
    CEthernetCfg record{};
    CVX2400Properties page(context, &record);
    ASSERT_TRUE(page.OnInit());
    // No choice is made here, so using the host name is what the dialog starts with.
    runner.suggest = [&](CSuggestSettingsDialog &s) {
        s.SetHostName("boiler-house-module-with-a-long-name.plant");
        return s.OnOK();
    };
    page.SuggestValues();
    EXPECT_EQ(page.Text(kIdIpAddress), "10.7.0.40");
    EXPECT_EQ(page.Text(kIdGateway), "10.7.0.1");
    EXPECT_EQ(page.Text(kIdTimeServer), "0.0.0.0") << "this computer has no address";
    // The name has 42 characters, and the first 32 end just after "long-".
    EXPECT_EQ(page.Text(kIdComment), "boiler-house-module-with-a-long-") << "bounded by the record's 32 bytes";
}

TEST_F(SuggestTest, AnUnknownNameOrNoFreeAddressKeepsTheDialogOpen)
{
    CSuggestSettingsDialog suggest(context);
    ASSERT_TRUE(suggest.OnInit());
    suggest.SetHostName("nowhere");
    EXPECT_FALSE(suggest.OnOK());
    resolver.localAddress = Ip("192.168.5.20");
    // An address that a reverse look-up finds counts as taken. This takes all 253 candidates, so
    // the search has none left.
    for (uint32_t last = 2; last <= 254; ++last)
        resolver.known.insert(Ip(("192.168.5." + std::to_string(last)).c_str()));
    suggest.SetChoice(CSuggestSettingsDialog::kSearch);
    // The same dialog is used again after a refused OK, which must not leave it unusable.
    EXPECT_FALSE(suggest.OnOK());
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, "Suggest Values: The speficied host could not be found.");
    EXPECT_EQ(ui.messages[1].text, "Suggest Values: No available IP address was found.");
    EXPECT_EQ(ui.messages[1].icon, MessageIcon::kWarning);
    ExpectSettled();
}

TEST_F(SuggestTest, TheSearchTriesTwoTo254OfThisComputersSubnet)
{
    resolver.localAddress = Ip("192.168.5.20");
    // With .2 and .3 taken, .4 is the first free address, and the search stops there after three
    // look-ups.
    resolver.known = {Ip("192.168.5.2"), Ip("192.168.5.3")};
    resolver.names["workstation"] = Ip("127.0.1.1"); // Debian's own entry must not matter
    CSuggestSettingsDialog suggest(context);
    ASSERT_TRUE(suggest.OnInit());
    suggest.SetHostName("left over");
    suggest.SetChoice(CSuggestSettingsDialog::kSearch);
    ASSERT_TRUE(suggest.OnOK());
    EXPECT_EQ(suggest.ipAddress, Ip("192.168.5.4"));
    // A found address has no name, so the text left from before is cleared.
    EXPECT_EQ(suggest.HostName(), "");
    EXPECT_EQ(resolver.reverseLookups,
              (std::vector<uint32_t>{Ip("192.168.5.2"), Ip("192.168.5.3"), Ip("192.168.5.4")}));
    EXPECT_EQ(ui.calls.front(), "progress start 3295");
    EXPECT_EQ(ui.calls[1], "progress range 1 255");
    EXPECT_NE(std::find(ui.calls.begin(), ui.calls.end(), "pause 200"), ui.calls.end());
    ExpectSettled();

    resolver.known.clear();
    // Only .255 is left free. A search that went one too far would accept it and succeed, so the
    // failure proves the upper end. 2 to 254 makes 253 look-ups.
    for (uint32_t last = 0; last <= 255; ++last)
        if (last != 255)
            resolver.known.insert(Ip(("192.168.5." + std::to_string(last)).c_str()));
    // Drops the three look-ups of the first search, which would spoil the count.
    resolver.reverseLookups.clear();
    EXPECT_FALSE(suggest.OnOK());
    ASSERT_EQ(resolver.reverseLookups.size(), 253u);
    EXPECT_EQ(resolver.reverseLookups.front(), Ip("192.168.5.2"));
    EXPECT_EQ(resolver.reverseLookups.back(), Ip("192.168.5.254")) << ".1 and .255 are never looked up";
    ExpectSettled();
}

TEST_F(SuggestTest, WithoutAHostNameTheSearchSaysWhy)
{
    resolver.hostName.reset();
    resolver.hostNameError = 13;
    // The local address is known, yet no look-up is made: a missing host name ends the search
    // before it starts, and the resolver's error number 13 goes into the message.
    resolver.localAddress = Ip("192.168.5.20");
    uint32_t address = 0;
    EXPECT_FALSE(FindUnusedIpAddress(resolver, ui, clock, address));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Varnex Ethernet: Address search failed: Error 13.");
    EXPECT_TRUE(resolver.reverseLookups.empty());
    ExpectSettled();
}

} // namespace
