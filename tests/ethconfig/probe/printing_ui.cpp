/*
 * Turns user-interface calls into text lines on one stdio stream, so the order of the lines is the
 * order of the calls. CreateProgressWindow hands its window the same stream, which must therefore
 * stay open while either object is used. Neither class closes it.
 */
#include "printing_ui.h"

#include <ethconfig/econfig_strings.h>

#include <thread>

namespace vxecfgprobe {

namespace {

class CPrintingProgress : public vxecfg::IProgressWindow {
public:
    explicit CPrintingProgress(std::FILE *out) : m_out(out) {}
    void Start(UINT textId) override
    {
        // The std::string gives %s its terminating zero and lives until fprintf returns.
        std::fprintf(m_out, "progress start %u %s\n", textId, std::string(vxecfg::EConfigText(textId)).c_str());
    }
    void SetRange(int lower, int upper) override { std::fprintf(m_out, "progress range %d %d\n", lower, upper); }
    void SetStep(int step) override { std::fprintf(m_out, "progress step %d\n", step); }
    void StepIt() override { std::fprintf(m_out, "progress stepit\n"); }
    void Close() override { std::fprintf(m_out, "progress close\n"); }

private:
    std::FILE *m_out;
};

} // namespace

void CPrintingUi::MessageBox(std::string_view text, std::string_view caption, vxecfg::MessageIcon, HWND)
{
    std::fprintf(m_out, "%.*s: %.*s\n", int(caption.size()), caption.data(), int(text.size()), text.data());
}

std::optional<std::string> CPrintingUi::ChooseOpenFile(std::string_view defaultExtension, std::string_view filter,
                                                       HWND)
{
    // The views carry no terminator, so their sizes are passed as the precision. A chooser without
    // a file prints "(cancel)" and returns an empty optional.
    std::fprintf(m_out, "choose %.*s %.*s: %s\n", int(defaultExtension.size()), defaultExtension.data(),
                 int(filter.size()), filter.data(), m_file ? m_file->c_str() : "(cancel)");
    return m_file;
}

std::unique_ptr<vxecfg::IProgressWindow> CPrintingUi::CreateProgressWindow()
{
    return std::make_unique<CPrintingProgress>(m_out);
}

// Nothing to keep alive here but the time.
void CPrintingUi::Pause(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

} // namespace vxecfgprobe
