// The UI services as dialogs use them, with the scripted fake; and the
// module-information messages routed into them.
#include <gtest/gtest.h>

#include <stdexcept>

#include "fake_ui_services.h"
#include "mis/messages.h"
#include "ui/message_routing.h"

using namespace vx::ui;

TEST(UIServices, FakeAnswersWhatItIsScriptedAndRecordsEachCall)
{
    FakeUIServices fake;
    // Calls go through the base reference, as a dialog makes them, while scripting and reading
    // back use the fake itself.
    UIServices &ui = fake;
    fake.AnswerNext(Button::Yes);
    fake.AnswerNext(Button::Cancel);
    EXPECT_EQ(ui.ShowMessage("Replace the record?", "Warning", MessageIcon::Exclamation, MessageButtons::YesNo),
              Button::Yes);
    EXPECT_EQ(ui.ShowMessage("Find Devices failed.", "Error", MessageIcon::Stop, MessageButtons::RetryCancel),
              Button::Cancel);
    // Both scripted answers were taken in order, so this call falls back to Ok. It also leaves out
    // the buttons argument, which the record below shows as MessageButtons::Ok.
    EXPECT_EQ(ui.ShowMessage("Done.", "Success", MessageIcon::Information), Button::Ok); // script used up
    const std::vector<RecordedMessage> expected = {
        {"Replace the record?", "Warning", MessageIcon::Exclamation, MessageButtons::YesNo},
        {"Find Devices failed.", "Error", MessageIcon::Stop, MessageButtons::RetryCancel},
        {"Done.", "Success", MessageIcon::Information, MessageButtons::Ok},
    };
    EXPECT_EQ(fake.Messages(), expected);

    EXPECT_EQ(ui.LastHelp(), std::nullopt);
    ui.ShowHelp({"varnex.hlp", 1003});
    ui.ShowHelp({"varnex.hlp", 1017});
    // The extra parentheses keep the macro from splitting the braced initializer at its comma.
    EXPECT_EQ(ui.LastHelp(), (HelpRequest{"varnex.hlp", 1017}));
    EXPECT_EQ(fake.HelpRequests().size(), 2u);

    fake.ChooseNext("/data/vx3108.mis");
    EXPECT_EQ(ui.ChooseFile({false, "Open", "/data", "Module information files (*.mis)"}), "/data/vx3108.mis");
    EXPECT_EQ(ui.ChooseFile({true, "Save", "", ""}), std::nullopt); // nothing scripted: cancelled
    // ASSERT, because the lines below index the list. The cancelled request is recorded too, which
    // makes two.
    ASSERT_EQ(fake.FileRequests().size(), 2u);
    EXPECT_TRUE(fake.FileRequests()[1].save);
    EXPECT_EQ(fake.FileRequests()[0].filter, "Module information files (*.mis)");
}

TEST(UIServices, WaitCursorIsRemovedOnEveryExitPath)
{
    FakeUIServices fake;
    {
        WaitCursor outer(fake);
        EXPECT_EQ(fake.WaitCursorDepth(), 1);
        try {
            WaitCursor inner(fake);
            EXPECT_EQ(fake.WaitCursorDepth(), 2);
            // Restore is counted separately and does not stand in for the destructor: unwinding
            // must still bring the depth from 2 to 1.
            inner.Restore();
            throw std::runtime_error("step failed");
        } catch (const std::runtime_error &) {
        }
        EXPECT_EQ(fake.WaitCursorDepth(), 1);
    }
    EXPECT_EQ(fake.WaitCursorDepth(), 0);
    // Only the explicit Restore counts here; the two destructors add nothing.
    EXPECT_EQ(fake.WaitCursorRestores(), 1);
}

TEST(UIServices, ProgressWindowReportsCancelAndHeadlessShowsNothing)
{
    FakeUIServices fake;
    UIServices &ui = fake;
    fake.CancelProgressAt(3);
    {
        auto progress = ui.OpenProgress("Find Devices");
        // OpenProgress can return null, as the headless case below shows, so stop before the
        // pointer is used.
        ASSERT_TRUE(progress);
        progress->SetRange(0, 10);
        int position = 0;
        for (; position < 10 && !progress->Cancelled(); ++position) {
            progress->SetText("Address " + std::to_string(position));
            progress->SetPosition(position);
        }
        // Positions 0 to 3 are set. The loop increment then makes position 4 before Cancelled is
        // asked again and ends the loop.
        EXPECT_EQ(position, 4);
    }
    ASSERT_EQ(fake.Progress().size(), 1u);
    // The window is gone with its scope, but the fake still holds its record.
    const RecordedProgress p = fake.Progress()[0];
    EXPECT_EQ(p.caption, "Find Devices");
    EXPECT_EQ(p.high, 10);
    EXPECT_EQ(p.positions, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(p.texts.back(), "Address 3");

    fake.SetHeadless(true);
    // An answer is scripted on purpose: headless must win over it and give Button::None. The file
    // choice below is overridden in the same way.
    fake.AnswerNext(Button::Yes);
    EXPECT_EQ(ui.ShowMessage("x", "", MessageIcon::None), Button::None);
    EXPECT_EQ(ui.OpenProgress("again"), nullptr);
    fake.ChooseNext("/a");
    EXPECT_EQ(ui.ChooseFile({}), std::nullopt);
}

TEST(MisMessages, GoToTheUIServicesOnceRoutedAndToStandardErrorOtherwise)
{
    FakeUIServices fake;
    RouteMisMessages(&fake);
    ShowMisMessage("Module information file could not be read.", MisMessageIcon::Stop);
    ShowMisMessage("Module VX-3108 was added.", MisMessageIcon::Information);
    const std::vector<RecordedMessage> expected = {
        {"Module information file could not be read.", "", MessageIcon::Stop, MessageButtons::Ok},
        {"Module VX-3108 was added.", "", MessageIcon::Information, MessageButtons::Ok},
    };
    EXPECT_EQ(fake.Messages(), expected);

    // A box that cannot be shown falls back to standard error.
    fake.SetHeadless(true);
    // Capture must start before the message is shown. Reading the text ends the capture, so the
    // second check starts its own.
    testing::internal::CaptureStderr();
    ShowMisMessage("No window for this.", MisMessageIcon::Stop);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "varnex: error: No window for this.\n");
    // Two routed messages plus the headless one, which the fake records although it is not shown.
    EXPECT_EQ(fake.Messages().size(), 3u);

    // The routing outlasts the call that set it, so it must be undone before the fake is
    // destroyed. The count staying at 3 shows the fake is no longer reached.
    RouteMisMessages(nullptr);
    testing::internal::CaptureStderr();
    ShowMisMessage("Back on stderr.", MisMessageIcon::Information);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "varnex: note: Back on stderr.\n");
    EXPECT_EQ(fake.Messages().size(), 3u);
}
