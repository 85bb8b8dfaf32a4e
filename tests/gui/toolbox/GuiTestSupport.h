#pragma once
// What the Tool Box's GUI tests share: the toolkit started around GoogleTest, assertions of
// the toolkit turned into test failures, modal dialogs answered by the test, and waiting on a
// condition while events are served.

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>

#include <functional>
#include <string>

namespace kelotest {

// Serves events (an idle round and pending deletions included) until `done` holds or
// `timeoutMs` has passed; returns whether it held.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);

// Serves the events that are ready now, idle processing included.
void ServeEvents();

// Answers every modal dialog with `answer(dialog)` instead of showing it, while alive.
class ModalAnswer : public wxModalDialogHook {
public:
    explicit ModalAnswer(std::function<int(wxDialog*)> answer);
    ~ModalAnswer() override;
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    [[nodiscard]] int Count() const { return m_nCount; }

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    std::function<int(wxDialog*)> m_answer;
    int m_nCount = 0;
};

// A directory of its own under /tmp, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::string& Path() const { return m_path; }
    [[nodiscard]] std::string operator/(const std::string& name) const;

    // An SKN mesh of `faces` separate triangles.
    void AddMesh(const std::string& name, int faces) const;
    // A copy of the bundled head bitmap.
    void AddTexture(const std::string& name) const;
    void AddFile(const std::string& name) const;
    void AddDirectory(const std::string& name) const;

private:
    std::string m_path;
};

// Starts the toolkit with `app` (null: the one the program declares), fails the running test
// on any toolkit assertion, runs every test, closes every window and shuts the toolkit down.
// For main().
int RunGuiTests(int argc, char** argv, wxApp* app);

}  // namespace kelotest
