/*
 * Holds the block dialog's fields and rules apart from any widgets. The view sends an init
 * message, which fills the fields with defaults or from the old block, and then one command per
 * user action, after copying its widgets into the public fields. OK checks the fields in a fixed
 * order and writes accepted values to the new block as it goes. Until m_result has a value the
 * dialog is to stay open; OK sets it to 1 and Cancel to 0.
 */
#include "dialog/block_dialog_model.h"

#include <algorithm>
#include <cstring>

#include "module.h"
#include "osworks.h"
#include "parameters.h"
#include "profile.h"

namespace varnx {
namespace {

constexpr size_t kProfilePathMax = 80;
constexpr size_t kTextMax = 63;   // port, phone and path parameters
constexpr size_t kEditSize = 256; // what the host may write into the tag

// Digits only; saturates so that a long run is simply too large.
std::optional<uint32_t> ParseUnsigned(const std::string &s)
{
    // Empty text is no number, so a cleared field is refused rather than read as 0.
    if (s.empty())
        return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // v is at most 4294967295 before each step, so v * 10 + 9 fits in 64 bits. "99999999999"
        // ends as 4294967295, above every limit in Ok.
        v = std::min<uint64_t>(v * 10 + uint64_t(c - '0'), 0xFFFFFFFFull);
    }
    return uint32_t(v);
}

// A host edit over a copy of a field's text.
struct EditBuffer {
    // Copies up to 255 characters and leaves the zeroed last byte as the end. edit points into
    // this object's own buffer, so a copied EditBuffer would still refer to the original.
    explicit EditBuffer(const std::string &initial)
    {
        std::memcpy(buffer, initial.data(), std::min(initial.size(), sizeof buffer - 1));
        edit = {buffer, sizeof buffer};
    }
    char buffer[kEditSize]{};
    HostEdit edit{};
};

} // namespace

// Built once, in the order of BaudRates(), so a position in the rate list is also an index into
// BaudRates().
const std::vector<std::string> &CBlockDialogModel::RateTexts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (uint32_t r : BaudRates())
            t.push_back(std::to_string(r));
        return t;
    }();
    return texts;
}

CBlockDialogModel::CBlockDialogModel(IBlockDialogUi &ui, BlockDialogMode mode, void *oldBlock, void *newBlock)
    : m_ui(ui), m_mode(mode), m_oldBlock(oldBlock), m_newBlock(newBlock)
{
}

intptr_t CBlockDialogModel::Proc(uint32_t message, uintptr_t wParam, intptr_t)
{
    if (message == kMsgInitDialog) {
        Init();
        return 1;
    }
    if (message != kMsgCommand)
        return 0;
    // The control id is the low word alone: 0x00010434 gives 0x434, which is 1076, kIdBrowse.
    switch (int(wParam & 0xFFFF)) {
    case kIdOk:
        Ok();
        return 1;
    case kIdCancel:
        m_result = 0;
        return 1;
    case kIdBrowse:
        Browse();
        return 1;
    case kIdImport:
        // The view has set the check state; the path and Browse follow it.
        return 1;
    default:
        return 0;
    }
}

void CBlockDialogModel::Init()
{
    const Services &h = Host();
    h.placeDialog(this, h.mainWindow());
    if (h.classIndex(m_newBlock) == 0)
        title = m_mode == BlockDialogMode::Create ? "Create Varnex Secondary" : "Revise Varnex Secondary";

    // Filled before InitRevise, which checks the old port's index against this list.
    ports.clear();
    HostPortList list{&ports, [](void *context, const char *name) {
                          if (name)
                              static_cast<std::vector<std::string> *>(context)->push_back(name);
                      }};
    h.listPorts(&list);

    if (m_mode == BlockDialogMode::Create)
        InitCreate();
    else
        InitRevise();
}

void CBlockDialogModel::InitCreate()
{
    const Services &h = Host();
    EditBuffer tag("");
    h.proposeTag(&tag.edit, "Varnex");
    text[kIdTag] = tag.buffer;

    char path[kEditSize]{};
    h.readProfile(ModuleHandle(), kProfileSection, kProfileKey, "", path, int32_t(sizeof path));
    // A remembered path that does not fit is refused, never cut.
    if (strnlen(path, sizeof path) > kProfilePathMax)
        Refuse(kIdPath);
    else
        text[kIdPath] = path;

    // These defaults pass the limits in Ok; 250 is the lowest timeout it accepts.
    text[kIdPriority] = "8";
    text[kIdRetries] = "4";
    text[kIdSkip] = "5";
    text[kIdTimeout] = "250";
    text[kIdPollRate] = "0:01";
    portIndex = 0;
    rateIndex = int(std::find(BaudRates().begin(), BaudRates().end(), 115200u) - BaudRates().begin());
    importChecked = true;
}

void CBlockDialogModel::InitRevise()
{
    const Services &h = Host();
    void *old = m_oldBlock;
    const char *tag = h.tag(old);
    text[kIdTag] = tag ? tag : "";
    text[kIdPath] = ReadPath(old);
    for (auto [input, control] : {std::pair{kInputPollRate, kIdPollRate}, std::pair{kInputPoll, kIdPoll}}) {
        // The host's text is copied into the field before it is freed; a null expression shows as
        // an empty field.
        char *expression = h.inputExpression(old, input);
        text[control] = expression ? expression : "";
        if (expression)
            h.free(expression);
    }
    text[kIdPriority] = std::to_string(ReadPriority(old));
    int32_t index = 0;
    // An unknown port, or an index outside the list, selects the first entry: with three ports,
    // index 3 becomes 0.
    portIndex = h.portIndex(ReadPort(old).c_str(), &index) && index >= 0 && size_t(index) < ports.size() ? index : 0;
    text[kIdPhone] = ReadPhone(old);
    text[kIdRetries] = std::to_string(ReadRetries(old));
    text[kIdSkip] = std::to_string(ReadSkipCount(old));
    text[kIdTimeout] = std::to_string(ReadTimeoutMs(old));
    const uint32_t baud = ReadBaud(old);
    const auto it = std::find(BaudRates().begin(), BaudRates().end(), baud);
    rateIndex = it == BaudRates().end() ? 0 : int(it - BaudRates().begin());
    // Revising imports again only if the user ticks the box.
    importChecked = false;
}

void CBlockDialogModel::Browse()
{
    if (auto path = m_ui.OpenFile({"Open HSQ File", "HSQ Files(*.hsq)", "*.hsq", "hsq", true}))
        text[kIdPath] = *path;
}

// Marks the field to focus and leaves m_result unset, so the dialog stays open for a correction.
bool CBlockDialogModel::Refuse(int control)
{
    m_ui.Beep();
    focus = control;
    return false;
}

bool CBlockDialogModel::StoreText(int32_t index, const std::string &value)
{
    Host().storeText(m_newBlock, index, 0x10008, value.c_str());
    return true;
}

bool CBlockDialogModel::StoreNumber(int32_t index, double value)
{
    Host().storeNumber(m_newBlock, index, value, 0);
    return true;
}

bool CBlockDialogModel::ValidInput(int32_t input, int control, uint32_t kind)
{
    // The host works on a copy, so anything it writes there does not reach the field.
    EditBuffer edit(text[control]);
    return Host().validInput(m_newBlock, input, &edit.edit, 0, kind) != 0;
}

void CBlockDialogModel::Ok()
{
    const Services &h = Host();
    EditBuffer tag(text[kIdTag]);
    if (h.tagTaken(m_oldBlock, m_newBlock, &tag.edit))
        return;

    // An index outside the list, such as -1 from an empty box, gives an empty name, which is
    // refused below.
    const std::string port = portIndex >= 0 && size_t(portIndex) < ports.size() ? ports[size_t(portIndex)] : "";
    int32_t known = 0;
    if (port.empty() || port.size() > kTextMax || !h.portIndex(port.c_str(), &known))
        return void(Refuse(kIdPort));
    StoreText(kParamPort, port);

    struct Bounded {
        int control;
        int32_t param;
        uint32_t min, max;
    };
    constexpr Bounded kFirst[] = {
        {kIdPriority, kParamPriority, 0, 10}, {kIdRetries, kParamRetries, 0, 10}, {kIdSkip, kParamSkip, 0, 100}};
    for (const auto &b : kFirst) {
        // Both limits are inclusive: priority "10" is stored, "11" is refused.
        const auto v = ParseUnsigned(text[b.control]);
        if (!v || *v < b.min || *v > b.max)
            return void(Refuse(b.control));
        StoreNumber(b.param, double(*v));
    }
    StoreNumber(kParamDialogMark, m_mode == BlockDialogMode::Create ? 1.0 : 0.0);
    const auto timeout = ParseUnsigned(text[kIdTimeout]);
    if (!timeout || *timeout < 250 || *timeout > 30000)
        return void(Refuse(kIdTimeout));
    StoreNumber(kParamTimeout, double(*timeout));
    // Unlike the port, a rate index outside the list is not refused but becomes the first rate.
    const int rate = rateIndex >= 0 && size_t(rateIndex) < BaudRates().size() ? rateIndex : 0;
    StoreNumber(kParamBaud, double(BaudRates()[size_t(rate)]));

    const std::string &phone = text[kIdPhone];
    if (!phone.empty()) {
        if (phone.size() > kTextMax)
            return void(Refuse(kIdPhone));
        StoreText(kParamPhone, phone);
    }
    if (!ValidInput(kInputPollRate, kIdPollRate, 0x30005) || !ValidInput(kInputPoll, kIdPoll, 0x20003))
        return;

    if (importChecked) {
        const std::string &path = text[kIdPath];
        if (path.size() > kTextMax)
            return void(Refuse(kIdPath));
        // An empty path passes here, but SetUpBlock then skips the import.
        StoreText(kParamPath, path);
        StoreNumber(kParamImport, 1.0);
    } else {
        // Without an import, revising carries the old block's path over and ignores the text in
        // the field.
        StoreText(kParamPath, m_mode == BlockDialogMode::Revise ? ReadPath(m_oldBlock) : "");
        StoreNumber(kParamImport, 0.0);
    }
    m_result = 1;
}

} // namespace varnx
