// The block dialog without widgets: its fields by control id, the create and
// revise filling, Browse and OK's checks in order. The thin Qt dialog and the
// tests drive it through its message entry (CreateVarnxProc), as the host's
// dialog procedure would be driven.
#ifndef VX_HOSTDRIVER_BLOCK_DIALOG_MODEL_H
#define VX_HOSTDRIVER_BLOCK_DIALOG_MODEL_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varnx {

enum BlockDialogControl : int {
    kIdOk = 1,
    kIdCancel = 2,
    kIdPollRate = 634,
    kIdPoll = 635,
    kIdTag = 636,
    kIdPath = 637,
    kIdPort = 650,
    kIdRetries = 1005,
    kIdTimeout = 1007,
    kIdSkip = 1008,
    kIdPriority = 1010,
    kIdRate = 1013,
    kIdPhone = 1020,
    kIdBrowse = 1076,
    kIdImport = 1078,
};
constexpr unsigned kBlockDialogTemplate = 100;

constexpr uint32_t kMsgInitDialog = 0x0110;
constexpr uint32_t kMsgCommand = 0x0111;

// Inputs of the block whose expressions the dialog edits.
constexpr int32_t kInputPollRate = 23;
constexpr int32_t kInputPoll = 22;

struct FileDialogRequest {
    std::string title;
    std::string filterName;
    std::string pattern;
    std::string defaultExtension;
    bool mustExist;
};

class IBlockDialogUi {
public:
    virtual ~IBlockDialogUi() = default;
    virtual void Beep() = 0;
    // The chosen path; nothing when the user cancels.
    virtual std::optional<std::string> OpenFile(const FileDialogRequest &request) = 0;
};

enum class BlockDialogMode { Create, Revise };

class CBlockDialogModel {
public:
    CBlockDialogModel(IBlockDialogUi &ui, BlockDialogMode mode, void *oldBlock, void *newBlock);

    // The dialog procedure: initialisation, and commands by control id in
    // the low word of wParam.
    intptr_t Proc(uint32_t message, uintptr_t wParam, intptr_t lParam);

    // Field state, read and written by the view.
    std::string title = "New Varnex Secondary";
    std::map<int, std::string> text; // edits by control id
    std::vector<std::string> ports;
    int portIndex = 0;
    int rateIndex = 0;
    bool importChecked = false;
    int focus = 0;                   // control to focus, 0 none

    bool PathEnabled() const { return importChecked; }
    std::optional<int> Result() const { return m_result; }
    static const std::vector<std::string> &RateTexts();

private:
    void Init();
    void InitCreate();
    void InitRevise();
    void Browse();
    void Ok();
    bool Refuse(int control);
    bool StoreText(int32_t index, const std::string &value);
    bool StoreNumber(int32_t index, double value);
    bool ValidInput(int32_t input, int control, uint32_t kind);

    IBlockDialogUi &m_ui;
    BlockDialogMode m_mode;
    void *m_oldBlock;
    void *m_newBlock;
    std::optional<int> m_result;
};

} // namespace varnx

#endif
