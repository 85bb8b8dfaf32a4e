/*
 * Lets the user pick a render device, windowed or fullscreen use and a fullscreen mode, and stores
 * the choice in the device list. ChangeDeviceDialog runs the dialog and reads the Chosen methods
 * after OK; the list changes only there, so a cancel leaves it as it was. The mode box depends on
 * the chosen device and is refilled whenever that changes, while the check box only enables or
 * disables it.
 */
#include "app/CChangeDeviceDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <vector>

#include "app/CommandIds.h"
#include "app/WxText.h"

namespace kelo {

namespace {

// The modes offered for a device: its own fullscreen mode, else the desktop's mode.
std::vector<DisplayMode> ModesOf(const RenderDeviceInfo* device) {
    // A width of 0 marks a device without a mode of its own. Either way exactly one mode is
    // returned, so the result is never empty; ChosenMode relies on that for front().
    if (device != nullptr && device->fullscreenMode.width != 0) {
        return {device->fullscreenMode};
    }
    const wxVideoMode mode = wxDisplay().GetCurrentMode();
    const wxRect area = wxDisplay().GetGeometry();
    // A depth of 0 means that the display mode does not state one; the toolkit's display depth is
    // used then.
    const int depth = mode.GetDepth() > 0 ? mode.GetDepth() : wxDisplayDepth();
    return {{static_cast<uint32_t>(area.width), static_cast<uint32_t>(area.height),
             static_cast<uint32_t>(depth)}};
}

wxString ModeText(const DisplayMode& mode) {
    // The casts make the arguments match %ld whatever type the fields have. A mode reads like
    // "1920 x 1080 x 24".
    return wxString::Format("%ld x %ld x %ld", static_cast<long>(mode.width),
                            static_cast<long>(mode.height), static_cast<long>(mode.bitsPerPixel));
}

}  // namespace

// Keeps a reference to the list, which must therefore outlive the dialog. The current device may
// be null.
CChangeDeviceDlg::CChangeDeviceDlg(wxWindow* parent, RenderDeviceList& devices,
                                   const RenderDeviceInfo* current)
    : wxDialog(parent, IDD_CHANGEDEVICE, "Change device", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_deviceList(devices) {
    // Set before anything is measured: dialog units are converted by the window's font, so the
    // minimum widths below depend on it.
    SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    auto dus = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };

    // The template's arrangement (two groups on the left, the buttons on the right, its
    // widths in dialog units), laid out by sizers: GTK's combo boxes and check boxes need more
    // height than the template's 12 units, and squeezed into them they are clipped and GTK
    // warns about their sizes.
    auto* deviceBox = new wxStaticBoxSizer(
        new wxStaticBox(this, wxID_ANY, "&Device selection"), wxVERTICAL);
    m_pDevices = new wxChoice(deviceBox->GetStaticBox(), IDC_DEVICE_COMBO);
    m_pWindowed = new wxCheckBox(deviceBox->GetStaticBox(), IDC_WINDOW, "Use desktop &window");
    deviceBox->Add(m_pDevices, 0, wxEXPAND | wxALL, 4);
    deviceBox->Add(m_pWindowed, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    auto* modeBox = new wxStaticBoxSizer(
        new wxStaticBox(this, IDC_FULLSCREEN_TEXT, "Fullscreen &modes"), wxVERTICAL);
    m_pModes = new wxChoice(modeBox->GetStaticBox(), IDC_MODE_COMBO);
    modeBox->Add(m_pModes, 0, wxEXPAND | wxALL, 4);
    auto* groups = new wxBoxSizer(wxVERTICAL);
    groups->Add(deviceBox, 0, wxEXPAND | wxBOTTOM, 4);
    groups->Add(modeBox, 0, wxEXPAND);
    groups->SetMinSize(dus(120, 0));

    auto* ok = new wxButton(this, wxID_OK, "OK");
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(ok, 0, wxEXPAND | wxBOTTOM, 4);
    buttons->Add(cancel, 0, wxEXPAND);
    buttons->SetMinSize(dus(47, 0));
    ok->SetDefault();

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(groups, 1, wxEXPAND | wxALL, 6);
    top->Add(buttons, 0, wxTOP | wxRIGHT | wxBOTTOM, 6);

    RenderDeviceInfo* listed = m_deviceList.RenderDevices();
    int selected = 0;
    for (int i = 0; i < m_deviceList.RenderDeviceCount(); ++i) {
        m_pDevices->Append(ToWx(listed[i].description));
        // Matched by address, so current has to point into this very list; null or a pointer from
        // elsewhere selects the first entry.
        if (&listed[i] == current) {
            selected = i;
        }
    }
    if (m_pDevices->GetCount() > 0) {
        m_pDevices->SetSelection(selected);
    }
    m_pWindowed->SetValue(current == nullptr || current->windowed);
    // Reads both the selected device and the check box, so it comes after they are set, and before
    // the fit, so that the mode's text counts in the dialog's size.
    FillModes();
    SetSizerAndFit(top);
    m_pDevices->Bind(wxEVT_CHOICE, &CChangeDeviceDlg::OnDeviceChanged, this);
    m_pWindowed->Bind(wxEVT_CHECKBOX, &CChangeDeviceDlg::OnWindowedChanged, this);
}

// Gives the list's own entry, not a copy, so a change made through the pointer stays in the list.
// Null when nothing is selected.
RenderDeviceInfo* CChangeDeviceDlg::ChosenDevice() const {
    const int index = m_pDevices->GetSelection();
    if (index < 0 || index >= m_deviceList.RenderDeviceCount()) {
        return nullptr;
    }
    return &m_deviceList.RenderDevices()[index];
}

bool CChangeDeviceDlg::ChosenWindowed() const {
    return m_pWindowed->GetValue();
}

DisplayMode CChangeDeviceDlg::ChosenMode() const {
    // Made anew by the same function that filled the box, so an index in the box is an index here.
    const std::vector<DisplayMode> modes = ModesOf(ChosenDevice());
    const int index = m_pModes->GetSelection();
    return index >= 0 && index < static_cast<int>(modes.size()) ? modes[index] : modes.front();
}

void CChangeDeviceDlg::FillModes() {
    m_pModes->Clear();
    for (const DisplayMode& mode : ModesOf(ChosenDevice())) {
        m_pModes->Append(ModeText(mode));
    }
    m_pModes->SetSelection(0);
    // The mode matters only in fullscreen. Disabled, the box keeps its selection, and ChosenMode
    // still returns it.
    m_pModes->Enable(!m_pWindowed->GetValue());
}

void CChangeDeviceDlg::OnDeviceChanged(wxCommandEvent&) {
    FillModes();
}

void CChangeDeviceDlg::OnWindowedChanged(wxCommandEvent&) {
    m_pModes->Enable(!m_pWindowed->GetValue());
}

// On entry *device is the current device, on S_OK the chosen one. E_FAIL covers a cancel, no
// device and an unchanged choice alike, and leaves *device and the list as they were.
HRESULT ChangeDeviceDialog(wxWindow* parent, RenderDeviceList& devices, RenderDeviceInfo** device) {
    if (device == nullptr) {
        return E_INVALIDARG;
    }
    CChangeDeviceDlg dialog(parent, devices, *device);
    if (dialog.ShowModal() != wxID_OK) {
        return E_FAIL;
    }
    RenderDeviceInfo* chosen = dialog.ChosenDevice();
    if (chosen == nullptr) {
        return E_FAIL;
    }
    const bool windowed = dialog.ChosenWindowed();
    const DisplayMode mode = dialog.ChosenMode();
    // A device whose mode width was 0 is offered the desktop's mode, say 1920 wide; the widths
    // then differ, and a plain OK counts as a change.
    const bool changed = chosen != *device || chosen->windowed != windowed ||
                         chosen->fullscreenMode.width != mode.width ||
                         chosen->fullscreenMode.height != mode.height ||
                         chosen->fullscreenMode.bitsPerPixel != mode.bitsPerPixel;
    if (!changed) {
        return E_FAIL;
    }
    // Stored in the list's entry, so the next dialog offers this mode as the device's own.
    chosen->windowed = windowed;
    chosen->fullscreenMode = mode;
    *device = chosen;
    return S_OK;
}

}  // namespace kelo
