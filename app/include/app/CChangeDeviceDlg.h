#pragma once
// Dialog 144, "Change device": the devices of the list, whether to use the desktop window,
// and the fullscreen mode a device would use.

#include <wx/dialog.h>

#include "framework/DeviceList.h"

class wxCheckBox;
class wxChoice;

namespace kelo {

class CChangeDeviceDlg : public wxDialog {
public:

    // Lists the devices enumerated in `devices` (which outlives the dialog) with `current`
    // chosen (null: the first).
    CChangeDeviceDlg(wxWindow* parent, RenderDeviceList& devices, const RenderDeviceInfo* current);

    // The choice made: a device of the list (null when the list is empty), the windowed
    // flag and the fullscreen mode.
    [[nodiscard]] RenderDeviceInfo* ChosenDevice() const;
    [[nodiscard]] bool ChosenWindowed() const;
    [[nodiscard]] DisplayMode ChosenMode() const;

    [[nodiscard]] wxChoice* DeviceCombo() const { return m_pDevices; }
    [[nodiscard]] wxChoice* ModeCombo() const { return m_pModes; }
    [[nodiscard]] wxCheckBox* WindowCheck() const { return m_pWindowed; }

private:
    void FillModes();
    void OnDeviceChanged(wxCommandEvent& event);
    void OnWindowedChanged(wxCommandEvent& event);

    RenderDeviceList& m_deviceList;
    wxChoice* m_pDevices = nullptr;
    wxChoice* m_pModes = nullptr;
    wxCheckBox* m_pWindowed = nullptr;
};

// Shows dialog 144 for `*device` (in/out). S_OK only after OK with a changed choice, which
// is then stored in `*device` (windowed flag and fullscreen mode in its record); E_FAIL
// after Cancel or an unchanged OK, E_INVALIDARG for a null pointer.
HRESULT ChangeDeviceDialog(wxWindow* parent, RenderDeviceList& devices, RenderDeviceInfo** device);

}  // namespace kelo
