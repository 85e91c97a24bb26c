// "Find Devices!" of the communication resource dialog: every network module
// behind the resource, its modules read from the hardware into the found
// tree, which the caller receives when the dialog ends with OK.
#include "dialogmodels/comm_dialog.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <common/record_ptr.h>

#include "configurators/create_configurator.h"
#include "core/status.h"
#include "dialogmodels/found_devices.h"
#include "dialogmodels/progress_dlg.h"
#include "strings/server_strings.h"
#include "strings/status_codes.h"
#include "strings/string_ids.h"
#include "ui/temp_objects.h"

namespace vx::ui {
namespace {

constexpr char kTempCommName[] = "***temp comm***#";

// Serial network modules sit at the tens; the device layer takes addresses up
// to 249, so 240 is the last.
constexpr int kLastSerialNetworkAddress = 240;
constexpr int kSerialAddressStep = 10;

// Lets the windows settle before the progress window goes.
constexpr auto kEndPause = std::chrono::milliseconds(200);

std::string Numbered(std::string_view pattern, const std::string &text, int number)
{
    char line[256];
    std::snprintf(line, sizeof line, std::string(pattern).c_str(), text.c_str(), number);
    return line;
}

} // namespace

LONG CCommMgrDialog::MinimumSearchTimeOut(std::string_view baudRate)
{
    constexpr struct {
        const char *baud;
        LONG minimum;
    } kMinimums[] = {{"300", 2000},  {"1200", 500}, {"2400", 250}, {"9600", 60},
                     {"19200", 30},  {"38400", 15}, {"57600", 10}, {"115200", 10}};
    for (const auto &m : kMinimums)
        if (baudRate == m.baud)
            return m.minimum;
    return 0;
}

DWORD CCommMgrDialog::LoadUnknownModule(int position, CVXConfigurator &configurator, std::string &channelTypeList)
{
    return vx::ui::LoadUnknownModule(position, configurator, channelTypeList);
}

DWORD CCommMgrDialog::AddFoundModules(std::string_view reply, int networkAddress, CVXConfigurator &configurator,
                                      int &deviceCount)
{
    FoundTreeSink sink{m_tree, configurator, Name(), IsEthernet()};
    if (const DWORD st = vx::ui::AddFoundModules(sink, reply, networkAddress, deviceCount))
        return st;
    if (m_foundTree)
        *m_foundTree = m_foundArray;
    return 0;
}

bool CCommMgrDialog::TooShortForSearch() const
{
    LONG typed = 0;
    for (const char c : m_timeOutText) {
        if (c < '0' || c > '9' || typed > kMaxTimeOut)
            return false; // the range check speaks for it
        typed = typed * 10 + (c - '0');
    }
    return !m_timeOutText.empty() && typed < MinimumSearchTimeOut(m_baud);
}

void CCommMgrDialog::SearchFailed()
{
    // The tree is the caller's once handed out; either way nobody keeps it.
    if (m_foundTree && *m_foundTree == m_foundArray)
        *m_foundTree = nullptr;
    (void)DestroyRecord(m_foundArray);
    m_foundArray = nullptr;
}

void CCommMgrDialog::OnFindDevices()
{
    // The progress window lets this dialog's events through while a search
    // runs: a second press waits for the first search.
    if (m_searching)
        return;
    m_searching = true;
    struct Done {
        bool &searching;
        ~Done() { searching = false; }
    } done{m_searching};

    // The minimum for the baud rate is checked on the time-out as typed,
    // before its range: below the range's own lower end the user is told
    // what a search needs rather than what the field takes.
    const bool serial = !IsEthernet();
    if (serial && TooShortForSearch()) {
        UI().ShowMessage(FormatMessageText(LoadText(IDS_FIND_DEVICES_TIMEOUT),
                                           {std::to_string(MinimumSearchTimeOut(m_baud))}),
                         LoadText(IDS_CAPTION_WARNING), MessageIcon::Exclamation);
        m_focusRequest = IDC_COMM_TIMEOUT;
        return;
    }
    if (!SaveAndValidate() || !CheckHost())
        return;
    WaitCursor wait(UI());
    if (m_tree.Attach(&m_foundArray) != 0)
        return;
    RecordPtr commRecord;
    if (BuildCommRecord(commRecord.put()) != 0)
        return;

    const DWORD failed = RunGuarded(UI(), IDS_FIND_DEVICES_FAILED, [&] {
        // The registered resource of the name the dialog opened with is
        // searched with the settings the server runs; a new resource, or one
        // the server does not know (any more), through a temporary one.
        std::optional<CTempServerObject> temporary;
        std::string searched = NameAsOpened();
        HSHandle registered = 0;
        if (!IsStoredResource() || GetHandle(searched.c_str(), nullptr, nullptr, &registered) != 0) {
            RecordPtr copy;
            if (const DWORD st = BuildCommRecord(copy.put()))
                ThrowStatus(st);
            temporary.emplace(CTempServerObject::CommResource(kTempCommName, std::move(copy)));
            searched = kTempCommName;
        }
        if (const DWORD st = m_tree.SetComm(0, Name().c_str(), commRecord.get()))
            ThrowStatus(st);
        const std::unique_ptr<CVXConfigurator> configurator = CreateConfigurator(searched.c_str());
        std::optional<CProgressDlg> progress;
        if (serial) {
            progress.emplace(UI());
            progress->Create();
        }

        const std::string searching = LoadText(IDS_SEARCHING_ADDRESS);
        const std::string found = LoadText(IDS_FOUND_NETWORK_MODULE);
        const int last = serial ? kLastSerialNetworkAddress : 0;
        int deviceCount = 0;
        for (int address = 0; address <= last; address += kSerialAddressStep) {
            if (progress && address != 0)
                progress->StepIt();
            wait.Restore();
            std::string list;
            const DWORD st = configurator->ReadModuleList(address, list);
            if (st == HS_TIMEOUT) {
                if (progress)
                    progress->SetStatus(Numbered("%s %d ...", searching, address));
                continue;
            }
            if (st)
                ThrowStatus(st);
            if (progress)
                progress->SetStatus(Numbered("%s %d", found, address));
            if (const DWORD added = AddFoundModules(list, address, *configurator, deviceCount))
                ThrowStatus(added == HS_TIMEOUT ? DWORD(HS_TIMEOUT) : VX_MODULE_IDENTIFY_ERROR);
        }
        std::this_thread::sleep_for(kEndPause);
        // The progress window, the configurator and a temporary resource go
        // in the reverse order of their making.
    });
    if (failed) {
        SearchFailed();
        return;
    }
    if (!m_foundTree || !*m_foundTree) {
        UI().ShowMessage(LoadText(IDS_NO_MODULES_FOUND), LoadText(IDS_CAPTION_STATUS), MessageIcon::Information);
        SearchFailed();
        return;
    }
    // OK ends the dialog (Confirmed()) with the caller's record replaced.
    m_hostAccepted = true;
    (void)OnOK();
}

} // namespace vx::ui
