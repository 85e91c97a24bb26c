#include "dialogmodels/config_dialogs.h"

#include <common/record_access.h>
#include <common/record_tables.h>

#include "dialogmodels/comm_dialog.h"
#include "dialogmodels/device_dialog.h"
#include "dialogmodels/item_dialog.h"
#include "dialogmodels/named_model.h"
#include "mis/mapkey.h"
#include "mis/module.h"
#include "mis/modulemap.h"
#include "strings/status_codes.h"
#include "ui/dialog_factory.h"

namespace vx::ui {
namespace {

// One Configure call's dialog: the window scope outlives the model.
class CConfigDialogRun final : public CConfigDialog {
public:
    CConfigDialogRun(DialogFactory &factory, std::unique_ptr<WindowScope> window,
                     std::unique_ptr<CNamedDialogModel> model)
        : m_factory(factory), m_window(std::move(window)), m_model(std::move(model))
    {
    }
    bool DoModal() override { return m_factory.Run(*m_model) == kDialogOk; }
    std::string Name() const override { return m_model->Name(); }

private:
    DialogFactory &m_factory;
    std::unique_ptr<WindowScope> m_window;
    std::unique_ptr<CNamedDialogModel> m_model;
};

// The window rule and the dialog's presence: 0 and the window, or the status.
DWORD OpenWindowFor(DialogFactory &factory, UINT templateId, std::unique_ptr<WindowScope> &window)
{
    window = factory.OpenWindow();
    if (!window)
        return HS_CANCELLED;
    return factory.Has(templateId) ? 0 : DWORD(HS_NOT_IMPLEMENTED);
}

// The window rule, then the dialog of the model makeModel makes; the
// dialogs that are not built yet answer 32837.
template <class MakeModel>
DWORD MakeDialogOf(UINT templateId, std::unique_ptr<CConfigDialog> *out, MakeModel makeModel)
{
    DialogFactory &factory = Dialogs();
    std::unique_ptr<WindowScope> window;
    if (const DWORD status = OpenWindowFor(factory, templateId, window))
        return status;
    std::unique_ptr<CNamedDialogModel> model = makeModel(factory.UI());
    *out = std::make_unique<CConfigDialogRun>(factory, std::move(window), std::move(model));
    return 0;
}

// The item dialog decides what its registry entries and its item allow
// before the dialog is made: a failure is the export's status. The invalid
// item's message waits for the window rule.
DWORD MakeItemDialog(const char *deviceName, SAFEARRAY *deviceRecord, const char *itemName, SAFEARRAY **itemRecord,
                     ModulePtr module, std::unique_ptr<CConfigDialog> *out)
{
    DialogFactory &factory = Dialogs();
    auto model = std::make_unique<CIOPointDialog>(deviceName, deviceRecord, itemName, itemRecord, std::move(module),
                                                  factory.UI());
    const DWORD prepared = model->Prepare();
    if (prepared && prepared != CIOPointDialog::kInvalidItem)
        return prepared;
    std::unique_ptr<WindowScope> window = factory.OpenWindow();
    if (!window)
        return HS_CANCELLED;
    if (prepared == CIOPointDialog::kInvalidItem) {
        model->ShowInvalid(); // and the dialog ends as cancelled
        return HS_CANCELLED;
    }
    if (!factory.Has(IDD_IOPOINT))
        return HS_NOT_IMPLEMENTED;
    *out = std::make_unique<CConfigDialogRun>(factory, std::move(window), std::move(model));
    return 0;
}

} // namespace
} // namespace vx::ui

using namespace vx::ui;

DWORD CreateCommResourceDialog(char *name, SAFEARRAY **record, SAFEARRAY **foundTree,
                               std::unique_ptr<CConfigDialog> *out)
{
    return MakeDialogOf(IDD_COMM_RESOURCE, out, [&](UIServices &ui) {
        return std::make_unique<CCommMgrDialog>(name, record, foundTree, ui);
    });
}

DWORD CreateDeviceDialog(const char *commName, SAFEARRAY *commRecord, char *deviceName, SAFEARRAY **deviceRecord,
                         SAFEARRAY **itemTree, std::unique_ptr<CConfigDialog> *out)
{
    if (g_ModuleMap.IsEmpty())
        return VX_MODULE_INFO_UNAVAILABLE;
    // The device dialog opens (and reads the module) before it runs.
    return MakeDialogOf(IDD_DEVICE, out, [&](UIServices &ui) {
        auto model = std::make_unique<CDeviceDialog>(commName, commRecord, deviceName, deviceRecord, itemTree, ui);
        model->OnInitDialog();
        return model;
    });
}

DWORD CreateIOPointDialog(const char *, SAFEARRAY *, const char *deviceName, SAFEARRAY *deviceRecord, char *itemName,
                          SAFEARRAY **itemRecord, DWORD, std::unique_ptr<CConfigDialog> *out)
{
    if (g_ModuleMap.IsEmpty())
        return VX_MODULE_INFO_UNAVAILABLE;
    const CRecordReader device(deviceRecord);
    const auto typeId = device.IntegerFromEnd(kDeviceModuleTypeId);
    const auto channelTypes = device.TextFromEnd(kDeviceChannelTypeList);
    const auto module = typeId && channelTypes ? g_ModuleMap.Lookup(CMisMapKey(DWORD(*typeId), *channelTypes)) : nullptr;
    if (!module)
        return HS_GENERAL_ERROR;
    if (module->GetTypeId() == kUnconfiguredModuleType) {
        // Nothing to configure; without a record the caller would make an
        // item from none.
        return *itemRecord ? 0 : DWORD(HS_CANCELLED);
    }
    return MakeItemDialog(deviceName, deviceRecord, itemName, itemRecord, module, out);
}
