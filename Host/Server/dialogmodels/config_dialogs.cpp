#include "dialogmodels/config_dialogs.h"

#include <common/record_access.h>
#include <common/record_tables.h>

#include "dialogmodels/device_dialog.h"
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

// The window rule, then the dialog; the dialogs that are not built yet
// answer 32837.
// The window rule and the dialog's presence: 0 and the window, or the status.
DWORD OpenWindowFor(DialogFactory &factory, UINT templateId, std::unique_ptr<WindowScope> &window)
{
    window = factory.OpenWindow();
    if (!window)
        return HS_CANCELLED;
    return factory.Has(templateId) ? 0 : DWORD(HS_NOT_IMPLEMENTED);
}

DWORD MakeDialog(UINT templateId, UINT nameControl, const char *name, std::unique_ptr<CConfigDialog> *out)
{
    DialogFactory &factory = Dialogs();
    std::unique_ptr<WindowScope> window;
    if (const DWORD status = OpenWindowFor(factory, templateId, window))
        return status;
    auto model = std::make_unique<CNamedDialogModel>(templateId, nameControl, name, factory.UI());
    *out = std::make_unique<CConfigDialogRun>(factory, std::move(window), std::move(model));
    return 0;
}

} // namespace
} // namespace vx::ui

using namespace vx::ui;

DWORD CreateCommResourceDialog(char *name, SAFEARRAY **, SAFEARRAY **, std::unique_ptr<CConfigDialog> *out)
{
    return MakeDialog(IDD_COMM_RESOURCE, IDC_COMM_NAME, name, out);
}

DWORD CreateDeviceDialog(const char *commName, SAFEARRAY *commRecord, char *deviceName, SAFEARRAY **deviceRecord,
                         SAFEARRAY **itemTree, std::unique_ptr<CConfigDialog> *out)
{
    if (g_ModuleMap.IsEmpty())
        return VX_MODULE_INFO_UNAVAILABLE;
    // The device dialog opens (and reads the module) before it runs.
    DialogFactory &factory = Dialogs();
    std::unique_ptr<WindowScope> window;
    if (const DWORD status = OpenWindowFor(factory, IDD_DEVICE, window))
        return status;
    auto model = std::make_unique<CDeviceDialog>(commName, commRecord, deviceName, deviceRecord, itemTree, factory.UI());
    model->OnInitDialog();
    *out = std::make_unique<CConfigDialogRun>(factory, std::move(window), std::move(model));
    return 0;
}

DWORD CreateIOPointDialog(const char *, SAFEARRAY *, const char *, SAFEARRAY *deviceRecord, char *itemName,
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
    return MakeDialog(IDD_IOPOINT, IDC_IOPOINT_NAME, itemName, out);
}
