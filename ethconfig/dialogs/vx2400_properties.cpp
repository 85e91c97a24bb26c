/*
 * Edits one module record through the page's texts and sends it to the module. Fill copies the
 * record into the texts; edits stay there until Apply parses them back into the record, configures
 * the module and queries it again. m_dirty marks changes that still have to be sent, and m_acted
 * marks that an operation on the module was started, which RunConfigDialog passes to its caller as
 * a reason to refresh. The record belongs to the caller and is changed in place.
 */
#include <ethconfig/vx2400_properties.h>

#include <ethconfig/dialog_ids.h>
#include <ethconfig/econfig_strings.h>
#include <ethconfig/suggest_settings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vxecfg {

namespace {

constexpr ControlTip kTips[] = {
    {kIdSuggestValues, kIdsTipSuggest}, {kIdResetModule, kIdsTipReset},   {kIdIpAddress, kIdsTipIpAddress},
    {kIdSubnetMask, kIdsTipSubnetMask}, {kIdGateway, kIdsTipGateway},     {kIdDnsServer, kIdsTipDns},
    {kIdMacAddress, kIdsTipMac},        {kIdSerial, kIdsTipSerial},       {kIdComment, kIdsTipComment},
    {kIdHistoryServer, kIdsTipHistory}, {kIdTimeServer, kIdsTipTimeServer}, {kIdFirmware, kIdsTipFirmware},
};

// The controls in the order of the page's texts.
constexpr UINT kControls[] = {kIdIpAddress,     kIdSubnetMask,  kIdGateway, kIdDnsServer, kIdHistoryServer,
                              kIdTimeServer,    kIdComment,     kIdMacAddress, kIdSerial};
// The first seven controls can be edited; the MAC address and serial after them are display only.
// A new edit has to go before those two and raise this count.
constexpr size_t kEditCount = 7;

// The six addresses as the page lists them, with what the refusal calls them.
struct AddressField {
    UINT control;
    DWORD CEthernetCfg::*field;
    const char *name;
};
// The IP address has to stay first, because ReadAddresses tests addresses[0] for zero. Apply also
// pairs values with fields by their position here.
constexpr AddressField kAddresses[] = {
    {kIdIpAddress, &CEthernetCfg::ipAddress, "IP Address"},
    {kIdSubnetMask, &CEthernetCfg::subnetMask, "Subnet Mask"},
    {kIdGateway, &CEthernetCfg::gateway, "Gateway"},
    {kIdDnsServer, &CEthernetCfg::dnsServer, "DNS Server"},
    {kIdHistoryServer, &CEthernetCfg::historyServer, "Historical Database Server"},
    {kIdTimeServer, &CEthernetCfg::timeServer, "Time Server"},
};

std::string Format(std::string_view format, unsigned a, unsigned b)
{
    // snprintf needs a terminated format, which a string_view does not promise, hence the string
    // copy. Longer results are cut to 1023 characters.
    char text[1024];
    std::snprintf(text, sizeof text, std::string(format).c_str(), a, b);
    return text;
}

} // namespace

CVX2400Properties::CVX2400Properties(CDialogContext &context, CEthernetCfg *record)
    : CConfigDialogModel(kGeneralTemplate, context), m_record(record)
{
}

std::span<const ControlTip> CVX2400Properties::Tooltips() { return kTips; }
std::span<const UINT> CVX2400Properties::Edits() { return std::span(kControls, kEditCount); }

namespace {

size_t TextIndex(UINT control)
{
    // The position in kControls is also the index into m_texts, so an unknown control throws
    // before it can index past the end.
    const auto it = std::find(std::begin(kControls), std::end(kControls), control);
    if (it == std::end(kControls))
        throw std::out_of_range("no such control on the page");
    return size_t(it - std::begin(kControls));
}

} // namespace

std::string &CVX2400Properties::TextOf(UINT control) { return m_texts[TextIndex(control)]; }
const std::string &CVX2400Properties::Text(UINT control) const { return m_texts[TextIndex(control)]; }

bool CVX2400Properties::OnInit()
{
    // The other methods dereference m_record without a check, so the page must not open without
    // one.
    if (!m_record) {
        Message(EConfigText(kIdsNoModule), EConfigText(kIdsError), MessageIcon::kStop);
        return false;
    }
    m_acted = false;
    Fill();
    return true;
}

void CVX2400Properties::Fill()
{
    // Writes the texts directly and not through SetText, so showing the record does not mark the
    // page as changed.
    const CEthernetCfg &r = *m_record;
    TextOf(kIdComment) = std::string(BoundedText(r.comment));
    char serial[64];
    std::snprintf(serial, sizeof serial, std::string(EConfigText(kIdsSerialRevision)).c_str(),
                  unsigned(r.serial & 0xFFFFFFu), int(RevisionLetter(r.serial)));
    TextOf(kIdSerial) = serial;
    for (const AddressField &a : kAddresses)
        TextOf(a.control) = IpToText(r.*a.field);
    TextOf(kIdMacAddress) = MacText(r.mac);
}

void CVX2400Properties::SetText(UINT control, std::string_view text)
{
    // TextOf would accept the MAC address and serial too; this check keeps them from being edited.
    if (std::find(kControls, kControls + kEditCount, control) == kControls + kEditCount)
        throw std::out_of_range("not an edit of the page");
    const size_t limit = control == kIdComment ? kCommentLimit : kAddressLimit;
    TextOf(control) = std::string(text.substr(0, limit));
    Changed();
}

void CVX2400Properties::Changed()
{
    m_modified = true;
    // Firmware stays disabled while edits are unsent; Apply enables it after sending them.
    m_firmwareEnabled = false;
    m_dirty = true;
}

void CVX2400Properties::SuggestValues()
{
    CSuggestSettingsDialog suggest(Context());
    if (!Context().runner.RunSuggest(suggest))
        return;
    // The suggestions change the record but not yet the module. Fill has to follow the last
    // assignment to show them, and Changed makes the next Apply send them.
    CEthernetCfg &r = *m_record;
    r.ipAddress = suggest.ipAddress;
    r.dnsServer = suggest.dnsServer;
    r.subnetMask = suggest.subnetMask;
    r.gateway = suggest.gateway;
    r.historyServer = suggest.historyServer;
    r.timeServer = suggest.timeServer;
    SetComment(r, suggest.HostName());
    Fill();
    Changed();
}

void CVX2400Properties::ResetModule()
{
    if (Context().ui.Ask(EConfigText(kIdsResetQuestion), EConfigText(kIdsConfirmReset), MessageIcon::kQuestion,
                         MessageButtons::kOkCancel, Window()) != MessageAnswer::kOk)
        return;
    CWaitCursorScope cursor(Context().ui);
    // Set before the request, so the caller refreshes its list whether or not the reset succeeds.
    m_acted = true;
    CentreOverThis();
    Context().engine.ResetModule(*m_record);
    Requery(true);
}

bool CVX2400Properties::ReadAddresses(uint32_t (&addresses)[6])
{
    // Stops at the first text that does not parse. The values go to the caller's array and not to
    // the record, which therefore stays whole when a later field is refused.
    for (size_t i = 0; i < std::size(kAddresses); ++i) {
        const std::optional<uint32_t> address = ParseIpAddress(Text(kAddresses[i].control));
        if (!address) {
            Message("The " + std::string(kAddresses[i].name) + " is not a valid IP address.", kInvalidIpCaption,
                    MessageIcon::kWarning);
            return false;
        }
        addresses[i] = *address;
    }
    if (addresses[0] == 0) {
        Message(kNeedValidIp, kInvalidIpCaption, MessageIcon::kWarning);
        return false;
    }
    return true;
}

bool CVX2400Properties::Apply()
{
    CWaitCursorScope cursor(Context().ui);
    // With nothing to send, Apply succeeds without contacting the module.
    if (m_dirty) {
        uint32_t addresses[6] = {};
        // Returning here leaves the record untouched and m_dirty set, so the user can correct the
        // text and apply again.
        if (!ReadAddresses(addresses))
            return false;
        m_acted = true;
        CEthernetCfg &r = *m_record;
        for (size_t i = 0; i < std::size(kAddresses); ++i)
            r.*kAddresses[i].field = addresses[i];
        SetComment(r, Text(kIdComment));
        CentreOverThis();
        Context().engine.ConfigureModule(r);
        Requery(true);
        m_firmwareEnabled = true;
    }
    m_modified = false;
    return true;
}

void CVX2400Properties::Requery(bool reportSilence)
{
    // On silence m_dirty stays set, so the next Apply after a change sends the settings again.
    // Otherwise the texts are refilled from the record, which QueryModule was given to update.
    if (Context().engine.QueryModule(m_record) != kResultNoAnswer) {
        m_modified = false;
        m_dirty = false;
        Fill();
    } else if (reportSilence) {
        Message(EConfigText(kIdsModuleNotFound), EConfigText(kIdsError), MessageIcon::kWarning);
    }
}

void CVX2400Properties::Firmware()
{
    const std::string_view caption = EConfigText(kIdsUpgradeCaption);
    // The high byte is the major number and the low byte the minor: 0x0203 gives 2 and 3.
    const unsigned major = m_record->firmwareVersion >> 8;
    const unsigned minor = m_record->firmwareVersion & 0xFFu;
    if (!m_record->configured) {
        Message(Format(EConfigText(kIdsFirmwareNeedsAddress), major, minor), caption, MessageIcon::kWarning);
        return;
    }
    // A version of zero has no numbers worth showing, so it gets a text of its own.
    const std::string question = m_record->firmwareVersion
                                     ? Format(EConfigText(kIdsFirmwareQuestion), major, minor)
                                     : std::string(EConfigText(kIdsFirmwareMissing));
    if (Context().ui.Ask(question, caption, MessageIcon::kQuestion, MessageButtons::kYesNo, Window()) !=
        MessageAnswer::kYes)
        return;
    m_acted = true;
    CentreOverThis();
    Context().engine.UpgradeFirmware(Window(), m_record);
    // Silence is not reported at this point. Requery fills the texts only after an answer, so the
    // Fill below shows the record's state in the silent case as well.
    Requery(false);
    Fill();
}

int RunConfigDialog(CDialogContext &context, CEthernetCfg *record)
{
    CVX2400Properties sheet(context, record);
    context.runner.RunProperties(sheet);
    // 1 means that an operation was started, not that it succeeded.
    return sheet.Acted() ? 1 : 0;
}

} // namespace vxecfg
