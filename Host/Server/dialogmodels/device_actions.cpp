/*
 * Carries out the hardware operations of the device dialog and turns their status codes into
 * message boxes. A configurator made by MakeConfiguratorOrSay can be handed on, together with the
 * device record, to the reset, snapshot and firmware calls. No state is kept between calls: each
 * operation reports a DWORD status, in which 0 means success.
 */
#include "dialogmodels/device_actions.h"

#include "core/export_frame.h"
#include "strings/server_strings.h"
#include "strings/string_ids.h"
#include "ui/status_text.h"

namespace vx::ui {
namespace {

void ShowStatus(UIServices &ui, UINT textId)
{
    ui.ShowMessage(LoadResourceString(textId), LoadResourceString(IDS_CAPTION_STATUS), MessageIcon::Information);
}

} // namespace

void ShowModuleFailure(UIServices &ui, DWORD status)
{
    std::string text = StatusText(status);
    if (text.empty())
        text = LoadResourceString(IDS_DEVICE_NOT_RESPONDING);
    ui.ShowMessage(text, LoadResourceString(IDS_CAPTION_ERROR), MessageIcon::Exclamation);
}

std::unique_ptr<CVXConfigurator> MakeConfiguratorOrSay(UIServices &ui, const ConfiguratorMaker &make)
{
    std::unique_ptr<CVXConfigurator> configurator;
    // An exception from the maker and a null result both become a non-zero status here, so the
    // user gets a message in either case and the caller only has to test for null.
    const DWORD st = CatchAll([&] {
        configurator = make();
        return configurator ? DWORD(0) : DWORD(HS_GENERAL_ERROR);
    });
    if (st)
        ShowModuleFailure(ui, st);
    return configurator;
}

void ResetModule(UIServices &ui, CVXConfigurator &configurator, SAFEARRAY **record, bool networkModule,
                 BOOL factory)
{
    if (networkModule) {
        const DWORD st = configurator.SetFactoryFlag(factory, record);
        if (st == HS_TIMEOUT)
            ShowStatus(ui, IDS_NO_DEVICE_AT_ADDRESS);
        // A time-out has been shown by now and other failures stay silent, but each must end here,
        // or the module would be reset without its factory flag set.
        if (st)
            return;
    }
    const DWORD st = configurator.Reset(record);
    if (st == 0)
        ShowStatus(ui, IDS_RESET_SUCCESSFUL);
    else if (st == HS_TIMEOUT)
        ShowStatus(ui, IDS_NO_DEVICE_AT_ADDRESS);
    else
        ui.ShowMessage(LoadResourceString(IDS_DEVICE_NOT_RESPONDING), LoadResourceString(IDS_CAPTION_ERROR),
                       MessageIcon::Exclamation);
}

bool AskSnapshot(UIServices &ui)
{
    return ui.ShowMessage(LoadResourceString(IDS_SNAPSHOT_QUESTION), LoadResourceString(IDS_CAPTION_WARNING),
                          MessageIcon::Exclamation, MessageButtons::YesNo) == Button::Yes;
}

void SnapshotModule(UIServices &ui, CVXConfigurator &configurator, SAFEARRAY **record)
{
    const DWORD st = configurator.Snapshot(record);
    if (st == 0)
        ShowStatus(ui, IDS_SNAPSHOT_SUCCESSFUL);
    else if (st == HS_TIMEOUT)
        ShowStatus(ui, IDS_NO_DEVICE_AT_ADDRESS);
}

std::string ReadFirmwareText(CVXConfigurator &configurator, SAFEARRAY **record)
{
    std::string text;
    return configurator.ReadFirmwareRevision(record, text) == 0 ? text : std::string("????");
}

} // namespace vx::ui
