// The settings as the score window reads them: the values of the file through IEditorSettings.
#include <gtest/gtest.h>

#include "editor/app/AppSettings.h"

namespace {

TEST(EditorSettings, TheScoreWindowReadsTheFilesValues)
{
    CAppSettings settings;
    // Reading through the IEditorSettings reference checks the values the score window gets, not
    // only what CAppSettings stores.
    const IEditorSettings& read = settings;
    // Before any text is loaded the defaults show: four pre-measures and no vertical grid.
    EXPECT_EQ(read.GetPreMeasure(), 4);
    EXPECT_FALSE(read.GetShowVertGrid());
    settings.LoadText("[System]\nPreMeasure = 2\n[Synthesis]\nZGNVersion = 100\n[ScoreView]\nShowVertGrid = TRUE\n"
                      "[AutomaticVibrato]\nAutomaticVibrato = 0\nVibratoLength = 131073\nNoteLength = 3\n");
    EXPECT_EQ(read.GetPreMeasure(), 2);
    EXPECT_EQ(read.GetEngineVersion(), 100);
    EXPECT_TRUE(read.GetShowVertGrid());
    const EditorAutoVibrato vibrato = read.GetAutoVibrato();
    EXPECT_EQ(vibrato.on, 0);
    // The file's 131073 equals 0x20001, so the value arrives whole as a decimal number.
    EXPECT_EQ(vibrato.length, 0x20001);
    EXPECT_EQ(vibrato.noteLength, 3);
    // SetAutoVibrato writes the same group that GetAutoVibratoSettings returns, field for field.
    settings.SetAutoVibrato({1, 0x30002, 0x04040002, 2});
    tagAutoVibratoSettings group;
    settings.GetAutoVibratoSettings(group);
    EXPECT_EQ(group, (tagAutoVibratoSettings{1, 0x30002, 0x04040002, 2}));
}

}  // namespace
