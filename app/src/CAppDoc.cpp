/*
 * Keeps the document's path and passes the directory command to the view. Opening only records the
 * path; no file is read here.
 */
#include "app/CAppDoc.h"

#include "app/CAppForm.h"
#include "app/CommandIds.h"
#include "app/DirectoryScan.h"

#include <wx/window.h>

namespace kelo {

CAppDoc::CAppDoc() {
    Bind(wxEVT_MENU, &CAppDoc::OnSelectDirectory, this, WxId(ID_FILE_SELECT_DIR));
}

CAppDoc::~CAppDoc() = default;

bool CAppDoc::OnOpenDocument(const std::string& path) {
    m_strPathName = path;
    return true;
}

bool CAppDoc::OnNewDocument() {
    m_strPathName.clear();
    return true;
}

void CAppDoc::OnSelectDirectory(wxCommandEvent&) {
    // Without a view there is nothing to scan into.
    if (m_pView == nullptr) {
        return;
    }
    SelectAndScanDirectory(*m_pView, wxGetTopLevelParent(m_pView));
}

}  // namespace kelo
