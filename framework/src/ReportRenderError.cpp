/*
 * Turns a render error code and a report kind into text and shows it in a message box. The code
 * picks the main sentence from a table, and the kind adds a closing line and chooses the icon.
 * Only words are produced here: exiting or switching to the software device, as the text
 * announces, is left to the caller.
 */
#include "framework/ReportRenderError.h"

#include "platform/MessageBox.h"

namespace kelo {

namespace {

struct CodeMessage {
    HRESULT code;
    const char* message;
};

// Searched from the top, and the first entry with a matching code wins. A code without an entry
// gets the generic message.
constexpr CodeMessage kMessages[] = {
    {E_OUTOFMEMORY, "Not enough memory!"},
    {ENUMERR_ENUMERATIONFAILED,
     "Enumeration failed. Your system may be in an\nunstable state and need to be rebooted"},
    {ENUMERR_NOCOMPATIBLEDEVICES,
     "Could not find any compatible devices.\n\nTry enabling the reference rasterizer using\n"
     "EnableRefRast.reg."},
    {ENUMERR_NOSUITABLEDEVICE, "Could not find any compatible Direct3D\ndevices."},
    {FWERR_INITIALIZATIONFAILED,
     "Generic initialization error.\n\nEnable debug output for detailed information."},
    {FWERR_NODIRECTDRAW, "No DirectDraw"},
    {FWERR_COULDNTSETCOOPLEVEL, "Could not set Cooperative Level"},
    {FWERR_NODIRECT3D, "No Direct3D"},
    {FWERR_NO3DDEVICE, "No 3D Device"},
    {FWERR_NOZBUFFER, "No ZBuffer"},
    {FWERR_NOPRIMARY, "No primary"},
    {FWERR_NOCLIPPER, "No Clipper"},
    {FWERR_BADDISPLAYMODE, "Bad display mode"},
    {FWERR_NOBACKBUFFER, "No backbuffer"},
    {FWERR_NONZEROREFCOUNT, "Non-zero ref count"},
    {FWERR_NORENDERTARGET, "No render target"},
    {FWERR_INVALIDMODE,
     "This sample requires a 16-bit (or higher) display mode\nto run in a window.\n\nPlease "
     "switch your desktop settings accordingly."},
    {DDERR_OUTOFVIDEOMEMORY, "There was insufficient video memory to use the\nhardware device."},
};

constexpr const char* kGenericMessage =
    "Generic application error.\n\nEnable debug output for detailed information.";

}  // namespace

// Joins the two parts with a blank line: FWERR_NOZBUFFER with REPORT_SWITCHING reads "No ZBuffer",
// then "Switching to software rasterizer."
std::string RenderErrorMessage(HRESULT code, int kind) {
    std::string text = kGenericMessage;
    for (const CodeMessage& entry : kMessages) {
        if (entry.code == code) {
            text = entry.message;
            break;
        }
    }
    switch (kind) {
        case REPORT_FATAL:
            text += "\n\nThis sample will now exit.";
            break;
        case REPORT_SWITCHING:
            text += "\n\nSwitching to software rasterizer.";
            break;
        case REPORT_NOFULLSCREEN:
            text += "\n\nCan't do fullscreen mode.";
            break;
        // Any other kind leaves the message without a closing line.
        default:
            break;
    }
    return text;
}

int ReportRenderError(HRESULT code, int kind) {
    // Only a fatal report gets the error icon; every other kind, unknown ones included, is shown
    // as a warning.
    const unsigned style = platform::MB_OK | (kind == REPORT_FATAL ? platform::MB_ICONERROR
                                                                   : platform::MB_ICONWARNING);
    return platform::ShowMessageBox(RenderErrorMessage(code, kind), "KeloViewer", style, false);
}

}  // namespace kelo
