#include "app/CChangeDeviceDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <vector>

#include "app/WxText.h"

namespace kelo {

namespace {

// The modes offered for a device: its own fullscreen mode, else the desktop's mode.
std::vector<DisplayMode> ModesOf(const RenderDeviceInfo* device) {
    if (device != nullptr && device->fullscreenMode.width != 0) {
        return {device->fullscreenMode};
    }
    const wxVideoMode mode = wxDisplay().GetCurrentMode();
    const wxRect area = wxDisplay().GetGeometry();
    const int depth = mode.GetDepth() > 0 ? mode.GetDepth() : wxDisplayDepth();
    return {{static_cast<uint32_t>(area.width), static_cast<uint32_t>(area.height),
             static_cast<uint32_t>(depth)}};
}

wxString ModeText(const DisplayMode& mode) {
    return wxString::Format("%ld x %ld x %ld", static_cast<long>(mode.width),
                            static_cast<long>(mode.height), static_cast<long>(mode.bitsPerPixel));
}

}  // namespace

CChangeDeviceDlg::CChangeDeviceDlg(wxWindow* parent, RenderDeviceList& devices,
                                   const RenderDeviceInfo* current)
    : wxDialog(parent, IDD_CHANGEDEVICE, "Change device", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_deviceList(devices) {
    SetFont(wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    SetClientSize(ConvertDialogToPixels(wxSize(182, 81)));
    auto du = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto dus = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };

    new wxStaticBox(this, wxID_ANY, "&Device selection", du(5, 5), dus(120, 34));
    m_pDevices = new wxChoice(this, IDC_DEVICE_COMBO, du(10, 14), dus(110, 12));
    m_pWindowed = new wxCheckBox(this, IDC_WINDOW, "Use desktop &window", du(10, 28), dus(110, 10));
    new wxStaticBox(this, IDC_FULLSCREEN_TEXT, "Fullscreen &modes", du(5, 42), dus(120, 34));
    m_pModes = new wxChoice(this, IDC_MODE_COMBO, du(10, 54), dus(110, 12));
    auto* ok = new wxButton(this, wxID_OK, "OK", du(130, 7), dus(47, 14));
    new wxButton(this, wxID_CANCEL, "Cancel", du(130, 24), dus(47, 14));
    ok->SetDefault();

    RenderDeviceInfo* listed = m_deviceList.RenderDevices();
    int selected = 0;
    for (int i = 0; i < m_deviceList.RenderDeviceCount(); ++i) {
        m_pDevices->Append(ToWx(listed[i].description));
        if (&listed[i] == current) {
            selected = i;
        }
    }
    if (m_pDevices->GetCount() > 0) {
        m_pDevices->SetSelection(selected);
    }
    m_pWindowed->SetValue(current == nullptr || current->windowed);
    FillModes();
    m_pDevices->Bind(wxEVT_CHOICE, &CChangeDeviceDlg::OnDeviceChanged, this);
    m_pWindowed->Bind(wxEVT_CHECKBOX, &CChangeDeviceDlg::OnWindowedChanged, this);
}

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
    m_pModes->Enable(!m_pWindowed->GetValue());
}

void CChangeDeviceDlg::OnDeviceChanged(wxCommandEvent&) {
    FillModes();
}

void CChangeDeviceDlg::OnWindowedChanged(wxCommandEvent&) {
    m_pModes->Enable(!m_pWindowed->GetValue());
}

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
    const bool changed = chosen != *device || chosen->windowed != windowed ||
                         chosen->fullscreenMode.width != mode.width ||
                         chosen->fullscreenMode.height != mode.height ||
                         chosen->fullscreenMode.bitsPerPixel != mode.bitsPerPixel;
    if (!changed) {
        return E_FAIL;
    }
    chosen->windowed = windowed;
    chosen->fullscreenMode = mode;
    *device = chosen;
    return S_OK;
}

}  // namespace kelo
