// Every key of the accelerator table sends its own command, and only that one.

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <vector>

#include "GuiHarness.h"
#include "app/CAppForm.h"
#include "app/CAppFrameWnd.h"
#include "app/CViewerApp.h"
#include "app/CommandIds.h"
#include "scene/CSceneManager.h"

using namespace kelo;

namespace {

// Records the command of every menu event the program processes.
class CommandLog : public wxEventFilter {
public:
    // The filter list is global to wx and holds a plain pointer, so the destructor has to take
    // this object out again.
    CommandLog() { wxEvtHandler::AddFilter(this); }
    ~CommandLog() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_MENU) {
            commands.push_back(CommandOf(event.GetId()));
        }
        // Event_Skip lets the event go on to its usual handlers, so the commands really run while
        // they are being logged.
        return Event_Skip;
    }
    std::vector<int> commands;
};

}  // namespace

TEST(Accelerators, EachKeySendsItsCommand) {
    struct Row {
        int modifiers;
        int key;
        int command;
    };
    // Keys may share a command, as Ctrl+C and Ctrl+Insert do with 57634, so each row is checked by
    // itself.
    const std::vector<Row> table = {
        {wxMOD_CONTROL, 'B', 32771},      {wxMOD_CONTROL, 'C', 57634},
        {wxMOD_CONTROL, 'N', 57600},      {wxMOD_CONTROL, 'O', 57601},
        {wxMOD_CONTROL, 'P', 57607},      {wxMOD_CONTROL, 'S', 57603},
        {wxMOD_CONTROL, 'V', 57637},      {wxMOD_ALT, WXK_BACK, 57643},
        {wxMOD_SHIFT, WXK_DELETE, 57635}, {wxMOD_NONE, WXK_F6, 57680},
        {wxMOD_SHIFT, WXK_F6, 57681},     {wxMOD_CONTROL, WXK_INSERT, 57634},
        {wxMOD_SHIFT, WXK_INSERT, 57637}, {wxMOD_CONTROL, 'W', 32775},
        {wxMOD_CONTROL, 'X', 57635},      {wxMOD_CONTROL, 'Z', 57643},
    };
    ASSERT_TRUE(FocusView());
    wxUIActionSimulator sim;
    for (const Row& row : table) {
        // A new log for each row keeps the commands of earlier keys out of the comparison.
        CommandLog log;
        DialogAnswers::Clear();
        sim.Char(row.key, row.modifiers);
        ASSERT_TRUE(PumpUntil([&] { return !log.commands.empty(); }, 5000))
            << "key " << row.key << " modifiers " << row.modifiers;
        // Let anything else the key might send arrive before looking.
        PumpFrames(3);
        // The whole list is compared, so a second command fails the row, even a repeat of the
        // right one.
        EXPECT_EQ(log.commands, std::vector<int>{row.command}) << "key " << row.key;
        // A command may have moved the focus, and the next key must go to the view.
        ASSERT_TRUE(FocusView());
    }
    // The scene belongs to the application and outlives this test, so the overlay is left off for
    // those that follow.
    wxGetApp().Scene().Settings().SetWireOverlay(false);
}

TEST(Accelerators, CtrlOIsNotTheDirectoryChoiceItsMenuItemShows) {
    CommandLog log;
    DialogAnswers::Clear();
    ASSERT_TRUE(FocusView());
    wxUIActionSimulator sim;
    sim.Char('O', wxMOD_CONTROL);
    // Waits for the dialog rather than the command, since the dialog's class is what tells a file
    // choice from a directory choice.
    ASSERT_TRUE(PumpUntil([&] { return !DialogAnswers::Seen().empty(); }, 5000));
    PumpFrames(3);
    const std::vector<SeenDialog> seen = DialogAnswers::Seen();
    // Checked with an ASSERT because seen[0] is read next.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].className, "wxFileDialog");
    EXPECT_EQ(log.commands, std::vector<int>{ID_FILE_OPEN});
}
