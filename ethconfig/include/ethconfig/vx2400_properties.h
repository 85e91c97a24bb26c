// The module property page "General" of the sheet "VX-2400 Properties": one
// module's settings, shown and changed on the caller's record, its factory
// reset and its firmware upgrade.
#ifndef VX_ETHCONFIG_VX2400_PROPERTIES_H
#define VX_ETHCONFIG_VX2400_PROPERTIES_H

#include <ethconfig/dialog_context.h>

#include <span>
#include <string>

namespace vxecfg {

class CVX2400Properties : public CConfigDialogModel {
public:
    static constexpr int kAddressLimit = 15;
    static constexpr int kCommentLimit = 32;

    // record: the caller's, written by every re-query; may be null.
    CVX2400Properties(CDialogContext &context, CEthernetCfg *record);

    static std::span<const ControlTip> Tooltips();
    // The seven edits, in the order Apply reads them.
    static std::span<const UINT> Edits();

    // False: there is no module, the sheet closes.
    bool OnInit();

    // The user typed in one of the seven edits.
    void SetText(UINT control, std::string_view text);
    const std::string &Text(UINT control) const;

    void SuggestValues();
    void ResetModule();
    // Gives false when the apply is refused; the texts stay as typed.
    bool Apply();
    // OK of the sheet: an apply, then the sheet closes when it was accepted.
    bool OnOK() { return Apply(); }
    void Firmware();

    bool Modified() const { return m_modified; }
    bool Dirty() const { return m_dirty; }
    bool FirmwareEnabled() const { return m_firmwareEnabled; }
    // The result of DoConfigDialog: the user applied, reset or upgraded.
    bool Acted() const { return m_acted; }
    const CEthernetCfg *Record() const { return m_record; }

private:
    std::string &TextOf(UINT control);
    void Fill();
    void Changed();
    void Requery(bool reportSilence);
    bool ReadAddresses(uint32_t (&addresses)[6]);

    CEthernetCfg *m_record;
    std::string m_texts[9]; // the seven edits, then MAC and serial
    bool m_modified = false;
    bool m_dirty = false;
    bool m_acted = false;
    bool m_firmwareEnabled = true;
};

// The body of DoConfigDialog: the sheet on record, 1 when the user acted.
int RunConfigDialog(CDialogContext &context, CEthernetCfg *record);

} // namespace vxecfg

#endif
