// The progress dialog's model on the UI-services fake: its caption and
// range, the owner it disables, and the percent line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogmodels/progress_dlg.h"
#include "fake_ui_services.h"

namespace vx::ui {
namespace {

TEST(ProgressDlg, ShowsItsCaptionAndRangeAndGivesTheOwnerBack)
{
    FakeUIServices ui;
    {
        CProgressDlg progress(ui);
        EXPECT_EQ(progress.TemplateId(), 102u);
        ASSERT_TRUE(progress.Create());
        EXPECT_FALSE(ui.OwnerEnabled()) << "the owner is disabled while the dialog shows";
        EXPECT_TRUE(progress.OwnerDisabled());
        const RecordedProgressDialog shown = ui.ProgressDialogs().at(0);
        EXPECT_EQ(shown.caption, "Finding devices...");
        EXPECT_EQ(shown.lower, 0);
        EXPECT_EQ(shown.upper, 256);
        EXPECT_EQ(shown.positions, std::vector<int>{0});
        EXPECT_EQ(progress.Step(), 10);
        progress.DestroyWindow();
        EXPECT_TRUE(ui.OwnerEnabled());
        EXPECT_FALSE(ui.ProgressDialogs().at(0).open);
    }

    // An owner that was disabled already stays so; without an owner nothing
    // is disabled; the destructor closes a window still open.
    ui.SetOwner(true, false);
    {
        CProgressDlg progress(ui, 1219);
        ASSERT_TRUE(progress.Create());
        EXPECT_FALSE(progress.OwnerDisabled());
        EXPECT_EQ(ui.ProgressDialogs().at(1).caption, "Status");
    }
    EXPECT_FALSE(ui.OwnerEnabled());
    EXPECT_FALSE(ui.ProgressDialogs().at(1).open);
    ui.SetOwner(false);
    {
        CProgressDlg progress(ui);
        EXPECT_TRUE(progress.Create());
        EXPECT_FALSE(progress.OwnerDisabled());
    }
}

TEST(ProgressDlg, AWindowThatCannotBeShownEnablesTheOwnerAgain)
{
    FakeUIServices ui;
    ui.RefuseProgressDialogs(true);
    CProgressDlg progress(ui);
    EXPECT_FALSE(progress.Create());
    EXPECT_TRUE(ui.OwnerEnabled());
    EXPECT_FALSE(progress.IsOpen());
    // Without a window the moves still keep the position.
    EXPECT_EQ(progress.StepIt(), 0);
    EXPECT_EQ(progress.Pos(), 10);
}

TEST(ProgressDlg, ThePercentLineFollowsThePositionAndIsWrittenOnlyWhenItChanges)
{
    FakeUIServices ui;
    CProgressDlg progress(ui);
    ASSERT_TRUE(progress.Create());
    progress.SetStatus("Searching address 0 ...");
    EXPECT_TRUE(ui.ProgressDialogs()[0].percentLines.empty()) << "the template's text stays until the first move";

    EXPECT_EQ(progress.StepIt(), 0);
    EXPECT_EQ(progress.StepIt(), 10);
    EXPECT_EQ(progress.SetPos(21), 20); // still 8%
    EXPECT_EQ(progress.OffsetPos(-21), 21);
    EXPECT_EQ(progress.SetPos(256), 0);
    EXPECT_EQ(progress.SetPos(300), 256); // the bar stops at its end
    const RecordedProgressDialog shown = ui.ProgressDialogs()[0];
    EXPECT_EQ(shown.percentLines,
              (std::vector<std::string>{"3% Complete", "7% Complete", "8% Complete", "0% Complete", "100% Complete",
                                        "17% Complete"}));
    EXPECT_EQ(shown.positions, (std::vector<int>{0, 10, 20, 21, 0, 256, 256}));
    EXPECT_EQ(shown.dispatches, 6) << "every move lets the windows handle their events first";
    EXPECT_EQ(shown.statusLines, std::vector<std::string>{"Searching address 0 ..."});

    // Stepping past the end wraps the bar, and the percentage with it.
    progress.SetRange(0, 100);
    EXPECT_EQ(progress.SetStep(30), 10);
    progress.SetPos(90);
    EXPECT_EQ(progress.StepIt(), 90);
    EXPECT_EQ(progress.Pos(), 20);
    EXPECT_EQ(ui.ProgressDialogs()[0].percentLines.back(), "20% Complete");

    // Return and Escape leave it open.
    EXPECT_FALSE(progress.OnOK());
    progress.OnCancel();
    EXPECT_TRUE(progress.IsOpen());
}

TEST(ProgressDlg, TwentyFiveStepsOfASerialSearchEndAtNinetyThreePercent)
{
    FakeUIServices ui;
    CProgressDlg progress(ui);
    ASSERT_TRUE(progress.Create());
    for (int address = 10; address <= 240; address += 10)
        progress.StepIt();
    EXPECT_EQ(ui.ProgressDialogs()[0].percentLines.back(), "93% Complete");
}

} // namespace
} // namespace vx::ui
