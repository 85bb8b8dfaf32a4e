#pragma once
// The document: it holds no data and is never modified, so closing never asks to save.
// It receives File > "&Open..." (choose a directory of skins).

#include <wx/event.h>

#include <string>

namespace kelo {

class CAppForm;

class CAppDoc : public wxEvtHandler {
public:
    CAppDoc();
    ~CAppDoc() override;
    CAppDoc(const CAppDoc&) = delete;
    CAppDoc& operator=(const CAppDoc&) = delete;

    // Accepts any path; nothing is read.
    bool OnOpenDocument(const std::string& path);
    // Empties the document for a New; there is nothing to empty.
    bool OnNewDocument();
    [[nodiscard]] bool IsModified() const { return false; }
    // The path last "opened" (empty after New); shown nowhere.
    [[nodiscard]] const std::string& PathName() const { return m_strPathName; }

    // File > "&Open...": the directory dialog, then the scan into the view.
    void OnSelectDirectory(wxCommandEvent& event);

    // The view the scan goes to (null: none, the command does nothing); its frame sets it.
    void SetView(CAppForm* view) { m_pView = view; }

private:
    std::string m_strPathName;
    CAppForm* m_pView = nullptr;
};

}  // namespace kelo
