/*
 * Works out a set of addresses for a module, starting from a host name or from a search for a free
 * address. OnOK settles ipAddress first and derives the mask and gateway from it, so the public
 * fields form a full set only once it has returned true.
 */
#include <ethconfig/suggest_settings.h>

#include <ethconfig/dialog_ids.h>
#include <ethconfig/econfig_strings.h>

#include <arpa/inet.h>

namespace vxecfg {

namespace {

constexpr ControlTip kTips[] = {
    {kIdHostName, kIdsTipHostName},
    {kIdUseHost, kIdsTipUseHost},
    {kIdSearchAddress, kIdsTipSearch},
};

} // namespace

CSuggestSettingsDialog::CSuggestSettingsDialog(CDialogContext &context)
    : CConfigDialogModel(kSuggestTemplate, context)
{
}

std::span<const ControlTip> CSuggestSettingsDialog::Tooltips() { return kTips; }

bool CSuggestSettingsDialog::OnInit()
{
    m_choice = kUseHost;
    m_hostName.clear();
    ipAddress = dnsServer = subnetMask = gateway = historyServer = timeServer = 0;
    return true;
}

bool CSuggestSettingsDialog::OnOK()
{
    CDialogContext &c = Context();
    CentreOverThis();
    if (m_choice == kSearch) {
        if (!FindUnusedIpAddress(c.resolver, c.ui, c.clock, ipAddress)) {
            Message(kNoFreeAddress, kSuggestCaption, MessageIcon::kWarning);
            return false;
        }
        // A name typed before switching to the search must not end up as the module's comment.
        m_hostName.clear();
    } else {
        if (!ResolveHost(c.resolver, m_hostName, ipAddress)) {
            Message(kHostNotFound, kSuggestCaption, MessageIcon::kWarning);
            return false;
        }
        // An address typed in is no name to remember as the comment.
        if (LooksLikeDottedAddress(m_hostName))
            m_hostName.clear();
    }
    subnetMask = htonl(0xFFFFFF00u);
    gateway = htonl((ntohl(ipAddress) & 0xFFFFFF00u) | 1u);
    dnsServer = 0;
    historyServer = timeServer = ThisComputerAddress(c.resolver);
    return true;
}

} // namespace vxecfg
