// The probe's user interface: prints every message as "caption: text" and
// every progress call, answers the file chooser with the file named on the
// command line.
#ifndef VX_TESTS_ETHCONFIG_PRINTING_UI_H
#define VX_TESTS_ETHCONFIG_PRINTING_UI_H

#include <ethconfig/config_ui.h>

#include <cstdio>
#include <string>

namespace vxecfgprobe {

class CPrintingUi : public vxecfg::IConfigUi {
public:
    CPrintingUi(std::FILE *out, std::optional<std::string> file) : m_out(out), m_file(std::move(file)) {}

    void MessageBox(std::string_view text, std::string_view caption, vxecfg::MessageIcon icon, HWND owner) override;
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    std::optional<std::string> ChooseOpenFile(std::string_view defaultExtension, std::string_view filter,
                                              HWND owner) override;
    std::unique_ptr<vxecfg::IProgressWindow> CreateProgressWindow() override;
    void Pause(std::chrono::milliseconds time) override;

private:
    std::FILE *m_out;
    std::optional<std::string> m_file;
};

} // namespace vxecfgprobe

#endif
